// The picker of Windows groups and accounts offered to the login dialog.
#pragma once

#include <optional>
#include <vector>
#include <QDialog>

#include "security/login_dialog_model.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tessaly {

class TfrmWinUserGroups : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWinUserGroups(QWidget* parent = nullptr);
    bool LoadAccounts(const std::vector<TAccountChoice>& choices);
    std::optional<TAccountChoice> Chosen() const;
    QTreeWidget* lvUserGroups() const { return m_list; }

private:
    std::vector<TAccountChoice> m_choices;
    QTreeWidget* m_list = nullptr;
    QLabel* m_total = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace tessaly
