#pragma once

#include <functional>
#include <QString>

#include "designers/db_events_dialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QToolButton;

namespace tessaly {

// Restores a database (or a transaction log) from a backup file on the server.
class TfrmRestoreDb : public TfrmSQLServerEventsDialog {
    Q_OBJECT
public:
    explicit TfrmRestoreDb(QWidget* parent = nullptr);

    bool Load(const QString& database);
    // OK needs a database name and a backup file that exists on the server.
    bool CanApply() const override;
    bool Apply() override;

    std::function<QString(const QString& folder)> ChooseBackupFile;

    QComboBox* cbDatabases() const { return m_databases; }
    QLineEdit* FileFullName() const { return m_file; }
    QCheckBox* cbReplace() const { return m_replace; }
    QRadioButton* rbTransactionLog() const { return m_log; }

private:
    void FileChanged();
    void FileClicked();

    bool m_fileExists = false;
    QComboBox* m_databases = nullptr;
    QLineEdit* m_file = nullptr;
    QToolButton* m_fileButton = nullptr;
    QCheckBox* m_replace = nullptr;
    QRadioButton* m_database = nullptr;
    QRadioButton* m_log = nullptr;
};

} // namespace tessaly
