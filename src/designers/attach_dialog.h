#pragma once

#include <functional>
#include <QStringList>

#include "designers/db_events_dialog.h"

class QAction;
class QLineEdit;
class QTreeWidget;

namespace tessaly {

// Attaches a database from its files on the server.
class TfrmAttachDb : public TfrmDbSessionDialog {
    Q_OBJECT
public:
    explicit TfrmAttachDb(QWidget* parent = nullptr);

    // Appends each file not yet listed (ignoring case); a listed one gives an information box.
    void AddFiles(const QStringList& files);
    // Removes the selected files after asking.
    void RemoveSelected();
    QStringList Files() const;
    bool CanApply() const override;
    bool Apply() override;
    bool IsModified() const override { return true; }

    // Asks for database files: the chosen files, none when cancelled.
    std::function<QStringList(const QString& folder)> ChooseFiles;

    QLineEdit* DbName() const { return m_name; }
    QTreeWidget* ListView() const { return m_list; }
    QAction* actAddFile() const { return m_actAdd; }
    QAction* actRemoveFile() const { return m_actRemove; }

private:
    void UpdateActions();

    QString m_folder;
    QLineEdit* m_name = nullptr;
    QTreeWidget* m_list = nullptr;
    QAction* m_actAdd = nullptr;
    QAction* m_actRemove = nullptr;
};

} // namespace tessaly
