/*
 * Builds a group box holding a single-column list of users with check boxes, and keeps it in step
 * with a TUsersListModel that the dialog owns. ShowRows rebuilds the items from the model's rows
 * in order, and each check toggle is written back to the model by row index. m_showing is raised
 * during the rebuild because setCheckState emits itemChanged, which would otherwise echo every row
 * back into the model.
 */
#include "security/widgets/users_list.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "server/object_kinds.h"
#include "shell/kind_icons.h"

namespace tessaly {

TfrmUsersList::TfrmUsersList(QWidget* owner, QWidget* hostControl) : TStickForm(owner, hostControl)
{
    setObjectName(QStringLiteral("frmUsersList"));
    setWindowTitle(QStringLiteral("Users List"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(QStringLiteral("Users"), this);
    auto* groupLayout = new QVBoxLayout(group);
    m_lvUsers = new QTreeWidget(group);
    m_lvUsers->setObjectName(QStringLiteral("lvUsers"));
    m_lvUsers->setHeaderLabels({QStringLiteral("Name")});
    m_lvUsers->setRootIsDecorated(false);
    m_lvUsers->header()->setSectionResizeMode(QHeaderView::Stretch);
    groupLayout->addWidget(m_lvUsers);
    layout->addWidget(group);
    // The top-level index is used as the model row. This holds because ShowRows adds exactly one
    // item per row, in row order.
    connect(m_lvUsers, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (!m_showing && m_model)
            m_model->SetChecked(m_lvUsers->indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
    });
}

bool TfrmUsersList::LoadUsers()
{
    // With no model, the error is kept in m_noModel, which is what Error() returns in that case.
    if (!m_model) {
        m_noModel.SetError(ErrorCode::Failure, QStringLiteral("Cannot load users list: SQLServer = nil"));
        return false;
    }
    const bool ok = m_model->LoadUsers();
    // The rows are redrawn even after a failed load, so the list always matches the model.
    ShowRows();
    return ok;
}

void TfrmUsersList::ShowRows()
{
    m_showing = true;
    m_lvUsers->clear();
    for (const TUserRow& row : m_model->Rows) {
        auto* item = new QTreeWidgetItem(m_lvUsers, {row.Name});
        item->setIcon(0, KindIcon(ObjectKind::User));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, row.Checked ? Qt::Checked : Qt::Unchecked);
    }
    m_showing = false;
}

} // namespace tessaly
