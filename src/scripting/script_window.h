#pragma once

#include <functional>
#include <memory>
#include <QMap>

#include "connections/registered_connection.h"
#include "scripting/script_generation.h"
#include "shell/manager_window.h"
#include "shell/zan_dialog.h"

class QCheckBox;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace tessaly {

class TfrmMain;
namespace editor {
class SqlEditor;
}
namespace shell {
class ServerBrowser;
}

// "Generate SQL Script": chooses objects of a database, shows their creation script and saves it.
class TfrmScript : public TfrmZanDialog {
    Q_OBJECT
public:
    explicit TfrmScript(QWidget* parent = nullptr);
    ~TfrmScript() override;

    // Copies the connection; "All Functions" shows only for a SQL Server 2000 connection.
    void SetConnection(const TRegisteredConnection& connection);
    void SetDatabase(const QString& name) { m_databaseName = name; }
    // Obtains a connected session from the main window and loads the available objects; false with
    // the reason in Error() ("Cannot init SQL Server. %s", or the loading's own message).
    bool Prepare(TfrmMain& main);
    // The same on a session the caller already has (kept by the window).
    bool PrepareWith(std::unique_ptr<shell::ServerBrowser> server);

    // Runs the generation into the editor; false with the reason in Error() (shown by the caller).
    bool Generate();
    // Asks where to save; replaced by tests. An empty answer cancels the save.
    std::function<QString(const QString& folder)> ChooseSaveFile;

    TScriptGeneration& Generation() { return m_generation; }
    QTabWidget* Pages() const { return m_pages; }
    QCheckBox* cbDatabase() const { return m_cbDatabase; }
    QCheckBox* cbAll(int kind) const { return m_cbAll.value(kind); }
    QTreeWidget* lvAvailableObjs() const { return m_available; }
    QTreeWidget* lvSelectedObjs() const { return m_selected; }
    QPushButton* btnAdd() const { return m_btnAdd; }
    QPushButton* btnRemove() const { return m_btnRemove; }
    editor::SqlEditor* PlusMemo() const { return m_memo; }
    QProgressBar* ProgressBar() const { return m_progress; }
    // The highest progress maximum shown during the last generation (0 when the bar stayed hidden).
    int LastProgressMaximum() const { return m_lastProgressMaximum; }

public slots:
    void accept() override;

private:
    void BuildForm();
    void ResetWindow();
    void FillLists();
    void UpdateButtons();
    void MoveItem(bool add);
    bool SaveScript();

    TRegisteredConnection m_connection;
    QString m_databaseName;
    std::unique_ptr<shell::ServerBrowser> m_server;
    TScriptGeneration m_generation;
    QString m_saveFolder;
    int m_lastProgressMaximum = 0;

    QTabWidget* m_pages = nullptr;
    QWidget* m_tsObjects = nullptr;
    QWidget* m_tsSQLScript = nullptr;
    QCheckBox* m_cbDatabase = nullptr;
    QMap<int, QCheckBox*> m_cbAll;
    QTreeWidget* m_available = nullptr;
    QTreeWidget* m_selected = nullptr;
    QPushButton* m_btnAdd = nullptr;
    QPushButton* m_btnRemove = nullptr;
    editor::SqlEditor* m_memo = nullptr;
    QProgressBar* m_progress = nullptr;
};

// Shows the script window modally for a database; the GUI registers it with the main window.
bool OpenScriptWindow(TfrmMain& main, const TRegisteredConnection& connection, const QString& database);

} // namespace tessaly
