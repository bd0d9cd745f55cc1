#pragma once

#include <functional>
#include <QDateTime>
#include <QString>

#include "designers/db_events_dialog.h"

class QComboBox;
class QLineEdit;
class QRadioButton;
class QToolButton;

namespace tessaly {

// What the backup dialog proposes for a database: the set's name, its description and the file
// in the server's Backup folder.
struct TBackupProposal {
    QString Name;
    QString Description;
    QString File;
};
TBackupProposal ProposeBackup(const QString& serverRoot, const QString& database, const QDateTime& now);

// Backs a database up into a file on the server, the bar moving with the server's progress.
class TfrmBackupDb : public TfrmSQLServerEventsDialog {
    Q_OBJECT
public:
    explicit TfrmBackupDb(QWidget* parent = nullptr);

    // Reads the server's folder and the databases, selecting `database`; false with the error.
    bool Load(const QString& database);
    bool CanApply() const override;
    bool Apply() override;

    // Asks for the backup file on the folder button: returns the chosen file, empty when cancelled.
    std::function<QString(const QString& folder)> ChooseBackupFile;

    QComboBox* cbDatabases() const { return m_databases; }
    QLineEdit* BackupName() const { return m_name; }
    QLineEdit* BackupDescription() const { return m_description; }
    QLineEdit* FileFullName() const { return m_file; }
    QRadioButton* rbNewBackup() const { return m_newBackup; }
    QRadioButton* rbAppend() const { return m_append; }
    QToolButton* btnFolder() const { return m_folderButton; }
    QString ServerRoot() const { return m_root; }

private:
    void DatabaseChosen();
    void FolderClicked();

    QString m_root;
    QComboBox* m_databases = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_description = nullptr;
    QLineEdit* m_file = nullptr;
    QRadioButton* m_newBackup = nullptr;
    QRadioButton* m_append = nullptr;
    QToolButton* m_folderButton = nullptr;
};

} // namespace tessaly
