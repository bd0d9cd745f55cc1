/*
 * Shows an ExplorerModel in the tabbed explorer window. The constructor builds one tab per model
 * page: a read-only SQL editor for a script page, the registered permissions editor (or a notice)
 * for a permissions page, and tree views for list pages. It then turns the model's commands into
 * actions. Switching tabs goes through PageChanged, which asks the model to activate the page and
 * copies its rows into the views. m_views holds one entry per tab, so tab, page and view indices
 * line up, and m_loading marks tab changes made by the code itself so that they load nothing.
 */
#include "shell/explorers/model_explorer.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/editor/sql_editor.h"
#include "shell/kind_icons.h"
#include "shell/manager_window.h"
#include "shell/security_windows.h"

namespace tessaly {

TfrmModelExplorer::TfrmModelExplorer(TfrmManager* manager, QWidget* hostControl, std::unique_ptr<ExplorerModel> model)
    : TfrmObjectExplorer(manager, hostControl, model->Title())
    , m_model(std::move(model))
{
    // Tabs are built before currentChanged is connected. QTabWidget reports index 0 when its first
    // tab is added, and with this order that report does not load a page during construction.
    BuildPages();
    BuildCommands();
    connect(PageControl(), &QTabWidget::currentChanged, this, &TfrmModelExplorer::PageChanged);
}

TfrmModelExplorer::~TfrmModelExplorer() = default;

void TfrmModelExplorer::BuildPages()
{
    const QList<ExplorerPage>& pages = m_model->Pages();
    for (int p = 0; p < pages.size(); ++p) {
        const ExplorerPage& page = pages[p];
        auto* tab = new QWidget(PageControl());
        auto* layout = new QVBoxLayout(tab);
        layout->setContentsMargins(2, 2, 2, 2);
        QList<QTreeWidget*> views;
        if (page.kind == PageKind::Script) {
            m_scriptMemo = new editor::SqlEditor(tab);
            m_scriptMemo->setObjectName(QStringLiteral("ScriptMemo"));
            m_scriptMemo->setReadOnly(true);
            m_scriptMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
            layout->addWidget(m_scriptMemo);
        } else if (page.kind == PageKind::Permissions && RegisteredSecurityWindows().makePermissionsPage) {
            // The page is created only when a factory is registered. Its tab index is remembered
            // so that LoadPage and PageChanged can route that tab to the permissions editor
            // instead of the model.
            m_permissions = RegisteredSecurityWindows().makePermissionsPage(tab, m_model->Context().session);
            m_permissionsPage = p;
            layout->addWidget(m_permissions->PageWidget());
        } else if (page.kind == PageKind::Permissions) {
            auto* note = new QLabel(QStringLiteral("The permissions editor is not available yet."), tab);
            note->setAlignment(Qt::AlignTop | Qt::AlignLeft);
            layout->addWidget(note);
        } else {
            // A splitter is used only for two or more lists. QSplitter places the widgets created
            // with it as parent by itself, so only a lone view is added to the layout directly.
            QSplitter* splitter = page.lists.size() > 1 ? new QSplitter(Qt::Vertical, tab) : nullptr;
            if (splitter)
                layout->addWidget(splitter);
            for (int l = 0; l < page.lists.size(); ++l) {
                const ExplorerList& list = page.lists[l];
                auto* view = new QTreeWidget(splitter ? static_cast<QWidget*>(splitter) : tab);
                view->setObjectName(list.Name());
                view->setRootIsDecorated(false);
                view->setUniformRowHeights(true);
                view->setSelectionMode(QAbstractItemView::SingleSelection);
                view->setEditTriggers(QAbstractItemView::NoEditTriggers);
                QStringList headers;
                for (const ExplorerColumn& column : list.Columns())
                    headers << column.caption;
                view->setHeaderLabels(headers);
                for (int c = 0; c < list.Columns().size(); ++c)
                    view->setColumnWidth(c, list.Columns()[c].width);
                view->header()->setSectionsClickable(true);
                // The handler captures the page and list indices, not a reference. It looks the
                // list up again in the model, sorts it there and refills the view, so the model's
                // rows stay in the order the view shows.
                connect(view->header(), &QHeaderView::sectionClicked, this, [this, p, l, view](int column) {
                    ExplorerList& sorted = m_model->Pages()[p].lists[l];
                    sorted.SortByColumn(column);
                    FillView(view, sorted);
                });
                connect(view, &QTreeWidget::itemDoubleClicked, this, [this, p] { ItemActivated(p); });
                connect(view, &QTreeWidget::currentItemChanged, this, [this, p, l, view](QTreeWidgetItem* item) {
                    // No current item gives row -1. Only the first list of the first page also
                    // sets the model's own selected row. Actions are then re-enabled against the
                    // new selection.
                    const int row = item ? view->indexOfTopLevelItem(item) : -1;
                    m_model->Pages()[p].lists[l].SetSelected(row);
                    if (p == 0 && l == 0)
                        m_model->SetSelectedRow(row);
                    UpdateActions();
                });
                if (!splitter)
                    layout->addWidget(view);
                views.append(view);
            }
        }
        // An entry is appended for every page, empty for script and permissions pages, so
        // m_views.value(tab index) finds a page's views.
        m_views.append(views);
        PageControl()->addTab(tab, page.caption);
    }
}

void TfrmModelExplorer::BuildCommands()
{
    for (const ExplorerCommand& command : m_model->Commands()) {
        auto* action = new QAction(command.caption, this);
        const QString hint = command.hint;
        // Hints have the form "tooltip|status text". For example, "Open Data|Open table data"
        // gives the tooltip "Open Data" and the status tip "Open table data".
        action->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
        action->setStatusTip(hint.section(QLatin1Char('|'), 1));
        if (command.isDefault)
            action->setData(DefaultCommandTag);
        const ExplorerCommandId id = command.id;
        // The id is captured by value. The manager runs the command on the first cell of the
        // current selection.
        connect(action, &QAction::triggered, this, [this, id] {
            if (Manager())
                Manager()->RunExplorerCommand(id, SelectedItem());
        });
        CmdMenu()->addAction(action);
        m_actions.append({id, action});
    }
}

QAction* TfrmModelExplorer::CommandAction(ExplorerCommandId id) const
{
    for (const auto& [command, action] : m_actions)
        if (command == id)
            return action;
    return nullptr;
}

QString TfrmModelExplorer::SelectedItem() const
{
    // A page without lists (the script) acts on the first page's selection.
    QList<QTreeWidget*> views = m_views.value(PageControl()->currentIndex());
    if (views.isEmpty())
        views = m_views.value(0);
    if (views.isEmpty() || !views.first()->currentItem())
        return QString();
    return views.first()->currentItem()->text(0);
}

void TfrmModelExplorer::ItemActivated(int page)
{
    const QString caption = m_model->Pages()[page].caption;
    // The first command whose defaultInPage equals the page caption decides. For example, a double
    // click on the table explorer's "Indexes" page triggers Alter Index when it is enabled. The
    // search stops at that command even when it is disabled.
    for (const ExplorerCommand& command : m_model->Commands())
        if (command.defaultInPage == caption) {
            if (QAction* action = CommandAction(command.id); action && action->isEnabled())
                action->trigger();
            return;
        }
}

bool TfrmModelExplorer::UpdateActions()
{
    // Without a manager, Open Data is not held back. With a manager, it also needs AdoAvailable.
    // Each flag comes from a fresh Commands() call, so flags the model sets while loading a page
    // take effect here.
    const bool ado = !Manager() || Manager()->AdoAvailable();
    for (const ExplorerCommand& command : m_model->Commands())
        if (QAction* action = CommandAction(command.id))
            action->setEnabled(command.enabled && (command.id != ExplorerCommandId::OpenData || ado));
    return true;
}

void TfrmModelExplorer::SetObject(int kind, const QString& database, const QString& name, const QStringList& children)
{
    TfrmObjectExplorer::SetObject(kind, database, name, children);
    // The model gets the same object with an empty owner.
    m_model->SetObject({kind, database, name, QString(), children});
}

bool TfrmModelExplorer::CheckObject()
{
    if (!m_model->CheckObject()) {
        Error().SetError(ErrorCode::Failure, m_model->Error().Message);
        return false;
    }
    return true;
}

bool TfrmModelExplorer::LoadFirstPage()
{
    return LoadPage(0);
}

bool TfrmModelExplorer::LoadPermissionsPage()
{
    const ExplorerNode& node = m_model->Node();
    // Session and object are set and the grid is reset before loading, so rows of an earlier
    // object are not kept.
    m_permissions->SetPermissionsSession(m_model->Context().session);
    m_permissions->SetPermissionsObject(node.kind, node.database, node.name, node.owner, 0);
    m_permissions->ResetGrid();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = m_permissions->LoadPermissions();
    QApplication::restoreOverrideCursor();
    if (!ok)
        Error().SetError(m_permissions->PageError().Code, m_permissions->PageError().Message);
    // The row count is reported even when loading failed.
    if (Manager())
        Manager()->ShowItemCount(m_permissions->RowCount());
    return ok;
}

bool TfrmModelExplorer::LoadPage(int index)
{
    // Clearing first ties any error reported below to this load.
    Error().Clear();
    if (m_permissions && index == m_permissionsPage)
        return LoadPermissionsPage();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = m_model->ActivatePage(index);
    QApplication::restoreOverrideCursor();
    if (!ok)
        Error().SetError(m_model->Error().Code ? m_model->Error().Code : ErrorCode::Failure, m_model->Error().Message);
    // The page is shown even after a failure, so whatever rows the model holds are displayed.
    ShowPage(index);
    UpdateActions();
    // Only pages with lists report an item count.
    if (Manager() && !m_model->Pages()[index].lists.isEmpty())
        Manager()->ShowItemCount(ItemCount());
    return ok;
}

void TfrmModelExplorer::ShowPage(int index)
{
    const ExplorerPage& page = m_model->Pages()[index];
    if (page.kind == PageKind::Script && m_scriptMemo) {
        m_scriptMemo->LoadText(page.text);
        return;
    }
    const QList<QTreeWidget*> views = m_views.value(index);
    // The loop stops at the shorter of the views and the lists.
    for (int l = 0; l < views.size() && l < page.lists.size(); ++l)
        FillView(views[l], page.lists[l]);
}

void TfrmModelExplorer::FillView(QTreeWidget* view, const ExplorerList& list)
{
    // Updates are suspended and the items are added in one batch, so the view repaints once per
    // fill.
    view->setUpdatesEnabled(false);
    view->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(list.Rows().size());
    for (const ExplorerRow& row : list.Rows()) {
        auto* item = new QTreeWidgetItem(row.cells);
        if (row.imageKind >= 0)
            item->setIcon(0, KindIcon(row.imageKind));
        items.append(item);
    }
    view->addTopLevelItems(items);
    view->setUpdatesEnabled(true);
}

void TfrmModelExplorer::PageChanged(int index)
{
    // Index -1 arrives when the tab widget has no current tab. m_loading skips the signals caused
    // by the setCurrentIndex calls below and in Reload.
    if (m_loading || index < 0)
        return;
    // Leaving the permissions with unsaved changes asks first; staying keeps the tab.
    if (m_permissions && m_lastPage == m_permissionsPage && index != m_permissionsPage && !m_permissions->ConfirmLeave()) {
        // Setting m_loading around the switch back keeps this handler from running again for the
        // restored tab.
        m_loading = true;
        PageControl()->setCurrentIndex(m_permissionsPage);
        m_loading = false;
        return;
    }
    // The previous page is kept so that a refused page can restore both the tab and m_lastPage.
    const int previous = m_lastPage;
    m_lastPage = index;
    if (!LoadPage(index)) {
        // A page that needs a selection refuses with a notice and the explorer stays where it was.
        if (Error().Code == ErrorCode::Notice) {
            m_loading = true;
            PageControl()->setCurrentIndex(previous);
            m_loading = false;
            m_lastPage = previous;
        }
        // Every failure is shown, whether or not the tab was restored.
        Error().Show();
    }
}

bool TfrmModelExplorer::IsModified() const
{
    return TfrmObjectExplorer::IsModified() || (m_permissions && m_permissions->PageModified());
}

bool TfrmModelExplorer::ConfirmLeave()
{
    // The result is true when there is no permissions editor or it has no unsaved changes.
    // Otherwise the editor's own prompt decides.
    return !m_permissions || !m_permissions->PageModified() || m_permissions->ConfirmLeave();
}

bool TfrmModelExplorer::RemoveItem(const QString& name)
{
    const int page = PageControl()->currentIndex();
    QList<ExplorerList>& lists = m_model->Pages()[page].lists;
    const QList<QTreeWidget*> views = m_views.value(page);
    // The model row is removed first. The view is touched only when the model had a row of that
    // name.
    if (lists.isEmpty() || views.isEmpty() || !lists.first().RemoveRow(name))
        return false;
    const QList<QTreeWidgetItem*> items = views.first()->findItems(name, Qt::MatchExactly, 0);
    // Deleting a QTreeWidgetItem takes it out of its tree. Only the first exact match in the first
    // column is removed.
    if (!items.isEmpty())
        delete items.first();
    if (Manager())
        Manager()->ShowItemCount(ItemCount());
    return true;
}

int TfrmModelExplorer::ItemCount() const
{
    return m_model->ItemCount();
}

bool TfrmModelExplorer::Reload()
{
    Error().Clear();
    // The context is refreshed from the manager before the model reloads.
    if (Manager())
        m_model->SetContext(Manager()->ExplorerContextFor());
    for (const QList<QTreeWidget*>& views : std::as_const(m_views))
        for (QTreeWidget* view : views) {
            view->clear();
            // Dragging is set from AllowDrag again on every reload.
            view->setDragEnabled(AllowDrag);
        }
    if (m_scriptMemo)
        m_scriptMemo->LoadText(QString());
    // Returning to the first tab under m_loading keeps PageChanged from loading it.
    // m_model->Reload below does the loading instead.
    m_loading = true;
    PageControl()->setCurrentIndex(0);
    m_loading = false;
    m_lastPage = 0;
    bool ok = m_model->Reload();
    if (!ok)
        Error().SetError(ErrorCode::Failure, m_model->Error().Message);
    ShowPage(0);
    // The item count is reported only after a successful reload.
    if (ok && Manager())
        Manager()->ShowItemCount(ItemCount());
    if (Manager())
        Manager()->MergeCommands();
    return ok;
}

bool TfrmModelExplorer::BeforeRefresh()
{
    Error().Clear();
    if (!m_model->BeforeRefresh()) {
        Error().SetError(ErrorCode::Failure, m_model->Error().Message);
        return false;
    }
    return true;
}

} // namespace tessaly
