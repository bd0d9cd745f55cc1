#pragma once

#include <QString>

#include "designers/database_files_model.h"
#include "shell/sql_server_child.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace tessaly {

class TSQLServer;

// The window in which a database is created or its files altered.
class TfrmDatabase : public TfrmSQLServerChild {
    Q_OBJECT
public:
    enum class Mode { New, Existing };

    TfrmDatabase(TTabSheetMDIParent* frame, const TRegisteredConnection& connection);
    ~TfrmDatabase() override;

    // Works with this session instead of one of its own (tests, or a caller that has one).
    void SetSession(TSQLServer* session) { m_session = session; }
    TSQLServer* Session() const;

    // Reads the server's folder (and collations for 2000), then loads `database` or, when it is
    // empty, starts a new database. False with the reason in Error().
    bool Open(const QString& database);
    bool LoadDatabase(const QString& name);

    // The commands; each asks first (through the question hook) and shows its failure.
    bool CreateDatabase();
    bool AlterDatabase();
    void AddFile();
    void DeleteFile();
    void UpdateActions() override;

    Mode CurrentMode() const { return m_mode; }
    TDatabaseFilesModel& Model() { return m_model; }
    QLineEdit* DbName() const { return m_name; }
    QComboBox* cbCollations() const { return m_collations; }
    QTabWidget* Pages() const { return m_pages; }
    QTableWidget* grdDataFiles() const { return m_dataGrid; }
    QTableWidget* grdLogFiles() const { return m_logGrid; }
    QAction* actCreateDb() const { return m_actCreate; }
    QAction* actAlterDb() const { return m_actAlter; }
    QAction* actAddFile() const { return m_actAdd; }
    QAction* actDeleteFile() const { return m_actDelete; }
    QCheckBox* chkAutoGrow() const { return m_autoGrow; }
    QRadioButton* rbGrowMB() const { return m_growMB; }
    QRadioButton* rbGrowPercent() const { return m_growPercent; }
    QSpinBox* seGrowMB() const { return m_growMBValue; }
    QSpinBox* seGrowPercent() const { return m_growPercentValue; }
    QRadioButton* rbUnrestricted() const { return m_unrestricted; }
    QRadioButton* rbRestricted() const { return m_restricted; }
    QSpinBox* seMaxSize() const { return m_maxSize; }
    QLabel* FilesPanel() const { return m_filesPanel; }

private:
    void BuildForm();
    void BuildActions();
    void NameEdited(const QString& text);
    void FillGrids();
    void FillGrid(bool log);
    void GridEdited(bool log, int row, int column);
    TDbZanFile* CurrentFile() const;
    void ShowFileProperties();
    void PanelChanged();
    bool CellEditable(const TDbZanFile& file, int column, bool log) const;
    bool CheckDataFolder();

    Mode m_mode = Mode::New;
    TSQLServer* m_session = nullptr;
    TDatabaseFilesModel m_model;
    QString m_databaseName;
    QString m_serverFolder;
    bool m_filling = false;
    bool m_windowModified = false;

    QTabWidget* m_pages = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_collationLabel = nullptr;
    QComboBox* m_collations = nullptr;
    QTableWidget* m_dataGrid = nullptr;
    QTableWidget* m_logGrid = nullptr;
    QGroupBox* m_panel = nullptr;
    QCheckBox* m_autoGrow = nullptr;
    QGroupBox* m_growthGroup = nullptr;
    QRadioButton* m_growMB = nullptr;
    QRadioButton* m_growPercent = nullptr;
    QSpinBox* m_growMBValue = nullptr;
    QSpinBox* m_growPercentValue = nullptr;
    QGroupBox* m_maxGroup = nullptr;
    QRadioButton* m_unrestricted = nullptr;
    QRadioButton* m_restricted = nullptr;
    QSpinBox* m_maxSize = nullptr;
    QLabel* m_filesPanel = nullptr;
    QAction* m_actCreate = nullptr;
    QAction* m_actAlter = nullptr;
    QAction* m_actAdd = nullptr;
    QAction* m_actDelete = nullptr;
};

} // namespace tessaly
