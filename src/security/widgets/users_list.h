// The check-box list of a database's users, embedded in the role and add-members dialogs.
#pragma once

#include "security/users_list_model.h"
#include "shell/stick_form.h"

class QTreeWidget;

namespace tessaly {

class TfrmUsersList : public TStickForm {
    Q_OBJECT
public:
    explicit TfrmUsersList(QWidget* owner = nullptr, QWidget* hostControl = nullptr);

    // The model the list shows and checks; owned by the dialog.
    void SetModel(TUsersListModel* model) { m_model = model; }
    bool LoadUsers();
    int CheckedCount() const { return m_model ? m_model->CheckedCount() : 0; }
    TZanError& Error() { return m_model ? m_model->Error() : m_noModel; }
    QTreeWidget* lvUsers() const { return m_lvUsers; }
    // Shows the model's rows as they are.
    void ShowRows();

private:
    TUsersListModel* m_model = nullptr;
    TZanError m_noModel;
    QTreeWidget* m_lvUsers = nullptr;
    bool m_showing = false;
};

} // namespace tessaly
