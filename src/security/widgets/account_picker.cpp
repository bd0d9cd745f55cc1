/*
 * Shows a list of account choices to pick from. LoadAccounts copies the choices and adds one row
 * per choice in the same order, so Chosen can map the current row's index back into the copy. OK
 * is enabled only while a row is current, and a double-click accepts at once.
 */
#include "security/widgets/account_picker.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shell/kind_icons.h"

namespace tessaly {

TfrmWinUserGroups::TfrmWinUserGroups(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Select Group or User"));
    resize(460, 380);
    auto* layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lvUserGroups"));
    m_list->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Description")});
    m_list->setRootIsDecorated(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    layout->addWidget(m_list);
    m_total = new QLabel(this);
    layout->addWidget(m_total);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setEnabled(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { m_ok->setEnabled(item != nullptr); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
}

bool TfrmWinUserGroups::LoadAccounts(const std::vector<TAccountChoice>& choices)
{
    m_choices = choices;
    m_list->clear();
    for (const auto& choice : choices) {
        auto* item = new QTreeWidgetItem(m_list, {choice.Name, choice.Comment});
        item->setIcon(0, KindIcon(choice.IsGroup ? ObjectKind::Role : ObjectKind::User));
    }
    m_total->setText(QStringLiteral("Total Items: %1").arg(choices.size()));
    // A freshly loaded list starts with OK disabled, until a row becomes current.
    m_ok->setEnabled(false);
    return true;
}

std::optional<TAccountChoice> TfrmWinUserGroups::Chosen() const
{
    // With no current item the index is -1, which returns nullopt, as does a row beyond the stored
    // choices.
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    if (row < 0 || row >= int(m_choices.size()))
        return std::nullopt;
    return m_choices[row];
}

} // namespace tessaly
