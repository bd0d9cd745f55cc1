/*
 * Base and fallback panes that the server manager shows beside its tree. The manager hands a pane
 * its node through SetObject and then calls Reload or LoadFirstPage. Reload goes back to the first
 * page, loads it when an object is set, and then always has the manager merge this pane's Command
 * menu into its own. CheckObject and the load calls report failure through the pane's TZanError,
 * which each load clears first. The placeholder pane has one Properties page that lists the node's
 * children and reports their count to the manager.
 */
#include "shell/object_explorer.h"

#include <QAction>

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QVBoxLayout>

#include "shell/manager_window.h"
#include "shell/kind_icons.h"

namespace tessaly {

QString ExplorerTitle(int kind)
{
    // The title is read as UTF-16 from the kind's info record.
    return QString::fromUtf16(ObjectKindInfoOf(kind).explorer);
}

TfrmObjectExplorer::TfrmObjectExplorer(TfrmManager* manager, QWidget* hostControl, const QString& title)
    : TStickForm(manager, hostControl)
    , m_manager(manager)
    , m_title(title)
{
    // The object name is the title, so each explorer can be found by its caption.
    setObjectName(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pageControl = new QTabWidget(this);
    layout->addWidget(m_pageControl);
    // The menu starts empty; subclasses add the commands that the manager merges.
    m_cmdMenu = new QMenu(QStringLiteral("Command"), this);
}

QAction* TfrmObjectExplorer::DefaultCommand() const
{
    // Only the first non-separator action that carries the tag counts, and the search follows menu
    // order.
    for (QAction* action : m_cmdMenu->actions())
        if (!action->isSeparator() && action->data().toInt() == DefaultCommandTag)
            return action;
    return nullptr;
}

void TfrmObjectExplorer::SetObject(int kind, const QString& database, const QString& name, const QStringList& children)
{
    m_kind = kind;
    m_database = database;
    m_name = name;
    m_children = children;
    // Nothing here ever clears the flag, so after the first SetObject call CheckObject always
    // passes.
    m_hasObject = true;
}

bool TfrmObjectExplorer::CheckObject()
{
    if (m_hasObject)
        return true;
    m_error.SetError(ErrorCode::Failure, QStringLiteral("Cannot load object. Object is not found."));
    return false;
}

bool TfrmObjectExplorer::LoadFirstPage()
{
    m_error.Clear();
    // A pane with no pages fails without setting any error text, while a missing object sets one
    // through CheckObject.
    if (m_pageControl->count() == 0 || !CheckObject())
        return false;
    LoadProperties();
    return true;
}

bool TfrmObjectExplorer::Reload()
{
    m_error.Clear();
    m_pageControl->setCurrentIndex(0);
    const bool ok = CheckObject() ? LoadFirstPage() : false;
    // The merge runs even when loading failed, so the menus still match the pane that is shown.
    if (m_manager)
        m_manager->MergeCommands();
    return ok;
}

TfrmPlaceholderExplorer::TfrmPlaceholderExplorer(TfrmManager* manager, QWidget* hostControl, const QString& title)
    : TfrmObjectExplorer(manager, hostControl, title)
{
    auto* page = new QWidget(PageControl());
    auto* pageLayout = new QVBoxLayout(page);
    m_note = new QLabel(page);
    m_note->setWordWrap(true);
    m_list = new QListWidget(page);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    pageLayout->addWidget(m_note);
    pageLayout->addWidget(m_list, 1);
    PageControl()->addTab(page, QStringLiteral("Properties"));
}

void TfrmPlaceholderExplorer::LoadProperties()
{
    TfrmObjectExplorer::LoadProperties();
    m_list->clear();
    // Folders are even codes and their objects the next odd one, so the children of Tables (24)
    // get the Table (25) icon. The children of other nodes take the node's own icon.
    const int childKind = m_kind + 1;
    for (const QString& child : std::as_const(m_children))
        new QListWidgetItem(KindIcon(IsObjectFolderKind(m_kind) ? childKind : m_kind), child, m_list);
    // Both values are HTML-escaped because the label renders rich text.
    m_note->setText(QStringLiteral("<b>%1</b> — %2<br>The full pane for this kind of object comes in a later version.")
                        .arg(Title().toHtmlEscaped(), m_name.toHtmlEscaped()));
    if (Manager())
        Manager()->ShowItemCount(ItemCount());
}

int TfrmPlaceholderExplorer::ItemCount() const
{
    return m_list->count();
}

bool TfrmPlaceholderExplorer::Reload()
{
    // The list is emptied before the base reload, so it stays empty if the object check fails.
    m_list->clear();
    return TfrmObjectExplorer::Reload();
}

} // namespace tessaly
