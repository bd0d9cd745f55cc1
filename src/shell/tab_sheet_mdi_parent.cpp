/*
 * Runs the frame window: a multiple-document area above a bottom tab bar whose tabs match
 * m_children index for index, so a tab index and a child's list position can be used
 * interchangeably. Activation in the area moves the current tab, and a tab change activates the
 * area's window; m_syncing is set around the frame's own tab edits so the two signal paths do not
 * feed each other. Children register through AddChild and leave through ChildDestroyed, and while
 * a child is active its menus are merged into the menu bar. Placement and the recent-files list
 * are loaded and saved below WorkKey(), and the save happens in closeEvent after all children
 * agreed to close.
 */
#include "shell/tab_sheet_mdi_parent.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QVBoxLayout>

#include "foundation/form_storage.h"
#include "foundation/ruf_list_storage.h"
#include "foundation/widgets/widget_form_target.h"
#include "shell/kind_icons.h"
#include "shell/shell_support.h"
#include "shell/tab_sheet_mdi_child.h"

namespace tessaly {

TTabSheetMDIParent::TTabSheetMDIParent(QWidget* parent)
    : QMainWindow(parent)
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_mdiArea = new QMdiArea(central);
    m_mdiArea->setViewMode(QMdiArea::SubWindowView);
    // The order used by the area's window list and by its next/previous activation follows recent
    // use, not creation order.
    m_mdiArea->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_tabBar = new QTabBar(central);
    m_tabBar->setShape(QTabBar::RoundedSouth);
    m_tabBar->setExpanding(false);
    m_tabBar->setFocusPolicy(Qt::NoFocus);
    m_tabBar->setDocumentMode(true);
    m_tabBar->setElideMode(Qt::ElideRight);
    m_tabBar->setObjectName(QStringLiteral("PageControl"));
    // The tab bar is hidden until AddChild adds the first tab, and ChildDestroyed hides it again
    // once the last child is gone.
    m_tabBar->hide();
    layout->addWidget(m_mdiArea, 1);
    layout->addWidget(m_tabBar);
    setCentralWidget(central);

    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &TTabSheetMDIParent::SubWindowActivated);
    connect(m_tabBar, &QTabBar::currentChanged, this, &TTabSheetMDIParent::TabChanged);
    // A click on the current tab still brings a minimized child back.
    connect(m_tabBar, &QTabBar::tabBarClicked, this, &TTabSheetMDIParent::TabChanged);

    m_statusPanel0 = new QLabel(this);
    m_statusPanel0->setMinimumWidth(400);
    m_statusPanel1 = new QLabel(this);
    m_statusPanel1->setMinimumWidth(50);
    statusBar()->addWidget(m_statusPanel0);
    statusBar()->addWidget(m_statusPanel1);

    m_fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    m_actClose = m_fileMenu->addAction(QStringLiteral("&Close"));
    SetHint(m_actClose, QStringLiteral("Close active window"));
    connect(m_actClose, &QAction::triggered, this, [this] {
        if (auto* child = ActiveChild())
            child->SubWindow()->close();
    });
    m_actCloseAll = m_fileMenu->addAction(QStringLiteral("Close &All"));
    SetHint(m_actCloseAll, QStringLiteral("Close all windows"));
    connect(m_actCloseAll, &QAction::triggered, this, [this] { CloseAllChildren(); });
    m_fileMenu->addSeparator();
    m_actExit = m_fileMenu->addAction(QStringLiteral("&Exit"));
    SetHint(m_actExit, QStringLiteral("Exit application"));
    connect(m_actExit, &QAction::triggered, this, &QWidget::close);

    m_windowMenu = menuBar()->addMenu(QStringLiteral("&Window"));
    m_actTileHorizontally = m_windowMenu->addAction(CommandIcon(QStringLiteral("tile-horizontal")),
                                                    QStringLiteral("Tile &Horizontally"));
    connect(m_actTileHorizontally, &QAction::triggered, this, &TTabSheetMDIParent::TileHorizontally);
    m_actTileVertically = m_windowMenu->addAction(CommandIcon(QStringLiteral("tile-vertical")),
                                                  QStringLiteral("Tile &Vertically"));
    connect(m_actTileVertically, &QAction::triggered, this, &TTabSheetMDIParent::TileVertically);
    m_actCascade = m_windowMenu->addAction(CommandIcon(QStringLiteral("cascade")), QStringLiteral("&Cascade"));
    connect(m_actCascade, &QAction::triggered, this, &TTabSheetMDIParent::Cascade);
    m_actArrangeIcons = m_windowMenu->addAction(QStringLiteral("&Arrange Icons"));
    SetHint(m_actArrangeIcons, QStringLiteral("Arrange icons at the bottom of the main window"));
    connect(m_actArrangeIcons, &QAction::triggered, this, &TTabSheetMDIParent::ArrangeIcons);

    m_helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    m_actHelpContents = m_helpMenu->addAction(QStringLiteral("Contents"));
    m_actHelpContents->setShortcut(QKeySequence(Qt::Key_F1));
    connect(m_actHelpContents, &QAction::triggered, this, [this] { HelpContents(); });
    m_helpMenu->addSeparator();
    m_actAbout = m_helpMenu->addAction(QStringLiteral("&About ..."));
    connect(m_actAbout, &QAction::triggered, this, [this] { About(); });

    // Close and arrange actions depend on whether any child exists, so they are re-evaluated each
    // time either menu opens rather than on every child change.
    connect(m_fileMenu, &QMenu::aboutToShow, this, &TTabSheetMDIParent::UpdateMenuStates);
    connect(m_windowMenu, &QMenu::aboutToShow, this, &TTabSheetMDIParent::UpdateMenuStates);
    UpdateMenuStates();

    // This runs the fallback in SetWorkingFolder, so the frame starts with the application folder;
    // no child exists yet to receive it.
    SetWorkingFolder(QCoreApplication::applicationDirPath());
}

TTabSheetMDIParent::~TTabSheetMDIParent()
{
    // Children still present go with the area; neither they nor the area's signals may reach a
    // half-destroyed frame.
    m_mdiArea->disconnect(this);
    m_tabBar->disconnect(this);
    // Each child's frame pointer is cleared so no child keeps a pointer to this frame once it is
    // gone.
    for (TTabSheetMDIChild* child : std::as_const(m_children))
        child->m_frame = nullptr;
    m_children.clear();
}

void TTabSheetMDIParent::SetWorkingFolder(const QString& folder)
{
    const QString trimmed = folder.trimmed();
    // An empty text, or a path that is not an existing directory, falls back to the application
    // folder; e.g. " D:\Data " becomes "D:\Data" only if that folder exists.
    m_workingFolder = trimmed.isEmpty() || !QFileInfo(trimmed).isDir() ? QCoreApplication::applicationDirPath()
                                                                       : trimmed;
    // Every child receives the checked folder, not the text that was passed in.
    for (TTabSheetMDIChild* child : std::as_const(m_children))
        child->SetWorkingFolder(m_workingFolder);
}

QString TTabSheetMDIParent::WorkKey()
{
    return QStringLiteral("Software\\Korvane\\Tessaly\\") + RegistryVersion() + QStringLiteral("\\Work");
}

bool TTabSheetMDIParent::LoadSettings()
{
    // The error is cleared first so a run with no failure leaves no earlier message behind.
    m_error.Clear();
    bool ok = true;
    // Both are attempted; the last failure is the one reported.
    try {
        WidgetFormTarget target(*this);
        TFormStorage placement;
        placement.SetTarget(&target);
        placement.SetSubKey(WorkKey());
        placement.SetSection(PlacementSection());
        if (!placement.KeyExists(placement.FullKey()))
            setWindowState(Qt::WindowMaximized); // nothing saved yet: the whole screen
        else if (!placement.Load()) {
            m_error.SetError(ErrorCode::Failure, placement.Error().Message);
            ok = false;
        }
    } catch (...) {
        m_error.SetError(ErrorCode::Failure, QStringLiteral("Cannot load form position: %1").arg(CurrentExceptionMessage()));
        ok = false;
    }
    try {
        TRUFListStorage ruf;
        ruf.SetTarget(&m_recentFiles, QStringLiteral("RUF"));
        ruf.SetSubKey(WorkKey());
        ruf.SetSection(QStringLiteral("RUF"));
        if (!ruf.Load()) {
            m_error.SetError(ErrorCode::Failure, ruf.Error().Message);
            ok = false;
        }
        // The stored list may be longer than the menu allows; e.g. seven stored names keep the
        // first five, and the last two are dropped.
        while (m_recentFiles.size() > RecentFilesMax)
            m_recentFiles.removeLast();
    } catch (...) {
        m_error.SetError(ErrorCode::Failure, QStringLiteral("Cannot load RUF list: %1").arg(CurrentExceptionMessage()));
        ok = false;
    }
    return ok;
}

bool TTabSheetMDIParent::SaveSettings()
{
    m_error.Clear();
    bool ok = true;
    try {
        WidgetFormTarget target(*this);
        TFormStorage placement;
        placement.SetTarget(&target);
        placement.SetSubKey(WorkKey());
        placement.SetSection(PlacementSection());
        if (!placement.Save()) {
            m_error.SetError(ErrorCode::Failure, placement.Error().Message);
            ok = false;
        }
    } catch (...) {
        m_error.SetError(ErrorCode::Failure, QStringLiteral("Cannot save form position: %1").arg(CurrentExceptionMessage()));
        ok = false;
    }
    try {
        TRUFListStorage ruf;
        ruf.SetTarget(&m_recentFiles, QStringLiteral("RUF"));
        ruf.SetSubKey(WorkKey());
        ruf.SetSection(QStringLiteral("RUF"));
        if (!ruf.Save()) {
            m_error.SetError(ErrorCode::Failure, ruf.Error().Message);
            ok = false;
        }
    } catch (...) {
        m_error.SetError(ErrorCode::Failure, QStringLiteral("Cannot save RUF list: %1").arg(CurrentExceptionMessage()));
        ok = false;
    }
    return ok;
}

bool TTabSheetMDIParent::ActivateEditorForFile(const QString& fileName)
{
    (void)fileName;
    return false;
}

void TTabSheetMDIParent::AddRecentFile(const QString& fileName)
{
    const QString name = fileName.trimmed();
    if (name.isEmpty())
        return;
    // This finds the first case-insensitive match; the loop stops as soon as existing is set.
    qsizetype existing = -1;
    for (qsizetype i = 0; i < m_recentFiles.size() && existing < 0; ++i)
        if (m_recentFiles.at(i).compare(name, Qt::CaseInsensitive) == 0)
            existing = i;
    // A match is removed so the name moves up instead of appearing twice; otherwise a full list
    // drops its oldest, last entry. E.g. [a, b, c, d, e] plus "C" gives [C, a, b, d, e], keeping
    // the new spelling, while [a, b, c, d, e] plus "f" gives [f, a, b, c, d].
    if (existing >= 0)
        m_recentFiles.removeAt(existing);
    else if (m_recentFiles.size() >= RecentFilesMax)
        m_recentFiles.removeLast();
    m_recentFiles.prepend(name);
    // Children show the list in their own recent-files menus, so each one rebuilds its menu from
    // the changed list.
    for (TTabSheetMDIChild* child : std::as_const(m_children))
        child->RebuildRecentFilesMenu();
}

TTabSheetMDIChild* TTabSheetMDIParent::ActiveChild() const
{
    // activeSubWindow() is null while no subwindow is active, e.g. when the frame is not the
    // active window; currentSubWindow() still names the one last active, so hints and the Close
    // action keep a target.
    QMdiSubWindow* active = m_mdiArea->activeSubWindow();
    if (!active)
        active = m_mdiArea->currentSubWindow();
    for (TTabSheetMDIChild* child : m_children)
        if (child->SubWindow() == active)
            return child;
    return nullptr;
}

void TTabSheetMDIParent::ActivateChild(TTabSheetMDIChild* child)
{
    if (!child || !child->SubWindow())
        return;
    // A minimized window is restored first so that activation shows it at its normal size.
    if (child->SubWindow()->isMinimized())
        child->SubWindow()->showNormal();
    m_mdiArea->setActiveSubWindow(child->SubWindow());
    child->SubWindow()->raise();
}

bool TTabSheetMDIParent::CloseAllChildren()
{
    // Closing a subwindow can lead to its child leaving m_children, so the loop walks a copy, last
    // tab first, and the QPointer skips a child that is already destroyed.
    const QList<TTabSheetMDIChild*> children = m_children;
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        QPointer<TTabSheetMDIChild> child = *it;
        // The first refusal stops the loop and returns false; children closed before it stay
        // closed.
        if (child && child->SubWindow() && !child->SubWindow()->close())
            return false;
    }
    return true;
}

QList<QMdiSubWindow*> TTabSheetMDIParent::ArrangeableWindows() const
{
    QList<QMdiSubWindow*> windows;
    for (TTabSheetMDIChild* child : m_children)
        if (child->SubWindow() && !child->SubWindow()->isMinimized() && child->SubWindow()->isVisible())
            windows.append(child->SubWindow());
    return windows;
}

void TTabSheetMDIParent::TileHorizontally()
{
    const QList<QMdiSubWindow*> windows = ArrangeableWindows();
    if (windows.isEmpty())
        return;
    const QRect area = m_mdiArea->viewport()->rect();
    // Each window gets an integer share of the viewport height: e.g. 602 pixels over 4 windows
    // gives 150 each at y = 0, 150, 300 and 450, leaving 2 pixels unused below.
    const int height = area.height() / int(windows.size());
    for (int i = 0; i < windows.size(); ++i) {
        // Each window is restored first, so a maximized window leaves that state before it gets
        // its tile.
        windows[i]->showNormal();
        windows[i]->setGeometry(0, i * height, area.width(), height);
    }
}

void TTabSheetMDIParent::TileVertically()
{
    const QList<QMdiSubWindow*> windows = ArrangeableWindows();
    if (windows.isEmpty())
        return;
    const QRect area = m_mdiArea->viewport()->rect();
    // This is the same split along the width: e.g. 800 pixels over 3 windows gives 266 each at x =
    // 0, 266 and 532.
    const int width = area.width() / int(windows.size());
    for (int i = 0; i < windows.size(); ++i) {
        windows[i]->showNormal();
        windows[i]->setGeometry(i * width, 0, width, area.height());
    }
}

void TTabSheetMDIParent::Cascade()
{
    // Shown windows are restored to normal size first, and then the area's own cascade places
    // them.
    for (QMdiSubWindow* window : ArrangeableWindows())
        window->showNormal();
    m_mdiArea->cascadeSubWindows();
}

void TTabSheetMDIParent::ArrangeIcons()
{
    const QRect area = m_mdiArea->viewport()->rect();
    int x = 0;
    for (TTabSheetMDIChild* child : std::as_const(m_children)) {
        QMdiSubWindow* window = child->SubWindow();
        if (!window || !window->isMinimized())
            continue;
        // Minimized windows line up along the bottom edge from the left, in tab order; e.g. two
        // 160-pixel-wide icons go to x = 0 and x = 160.
        window->move(x, area.height() - window->height());
        x += window->width();
    }
}

void TTabSheetMDIParent::ShowHint(const QString& text)
{
    // With an active child, the text goes to that child's status bar, where an empty text restores
    // the panels.
    if (TTabSheetMDIChild* child = ActiveChild()) {
        child->SetStatusText(text);
        return;
    }
    // Without a child, the frame's status bar shows the trimmed text as a temporary message, and a
    // blank text clears it.
    if (text.trimmed().isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(text.trimmed());
}

void TTabSheetMDIParent::closeEvent(QCloseEvent* event)
{
    // Ask every child first; none is closed when one of them refuses.
    for (TTabSheetMDIChild* child : std::as_const(m_children)) {
        if (!child->CloseQuery()) {
            event->ignore();
            return;
        }
    }
    // Closing can remove children from m_children, so this loop runs over a copy, last tab first.
    const QList<TTabSheetMDIChild*> children = m_children;
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        (*it)->m_queried = true;
        if ((*it)->SubWindow())
            (*it)->SubWindow()->close();
    }
    // Settings are saved only after every child agreed and was closed; a failed save is shown but
    // does not stop the frame from closing.
    if (!SaveSettings())
        m_error.Show();
    event->accept();
}

bool TTabSheetMDIParent::event(QEvent* event)
{
    // Status tips of menus and actions are rerouted to ShowHint so they land in the active child's
    // status bar; returning true keeps QMainWindow from also showing them in the frame's own bar.
    if (event->type() == QEvent::StatusTip) {
        ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

QMdiSubWindow* TTabSheetMDIParent::AddChild(TTabSheetMDIChild* child, const QString& caption)
{
    QMdiSubWindow* window = m_mdiArea->addSubWindow(child);
    // Closing the subwindow deletes it together with the child it holds.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowIcon(child->windowIcon());
    // The child is appended to m_children and to the tab bar together, so its list position equals
    // its tab index.
    m_children.append(child);
    // The first tab added to an empty bar becomes current and emits currentChanged; m_syncing
    // makes TabChanged ignore that signal.
    m_syncing = true;
    const int index = m_tabBar->addTab(caption);
    m_syncing = false;
    m_tabBar->show();
    // This runs outside m_syncing, so when it changes the current tab, TabChanged activates the
    // new child's subwindow.
    m_tabBar->setCurrentIndex(index);
    emit ChildrenChanged();
    return window;
}

void TTabSheetMDIParent::ChildDestroyed(TTabSheetMDIChild* child)
{
    // A child that is not in the list is ignored, so a second call for the same child does
    // nothing.
    const int index = m_children.indexOf(child);
    if (index < 0)
        return;
    m_children.removeAt(index);
    // Removing the current tab moves the current index to a neighbour and emits currentChanged;
    // m_syncing keeps TabChanged from activating that neighbour's window.
    m_syncing = true;
    m_tabBar->removeTab(index);
    m_syncing = false;
    // Afterwards the current tab is set to match whichever child the area considers active.
    if (m_children.isEmpty())
        m_tabBar->hide();
    else if (TTabSheetMDIChild* active = ActiveChild())
        m_tabBar->setCurrentIndex(m_children.indexOf(active));
    emit ChildrenChanged();
    if (!ChildClosed())
        m_error.Show();
}

void TTabSheetMDIParent::SetTabCaption(TTabSheetMDIChild* child, const QString& caption)
{
    const int index = m_children.indexOf(child);
    if (index >= 0)
        m_tabBar->setTabText(index, caption);
}

void TTabSheetMDIParent::SetTabIcon(TTabSheetMDIChild* child, const QIcon& icon)
{
    const int index = m_children.indexOf(child);
    if (index >= 0)
        m_tabBar->setTabIcon(index, icon);
    // The subwindow's icon is set even when the child is not in the list.
    if (child->SubWindow())
        child->SubWindow()->setWindowIcon(icon);
}

void TTabSheetMDIParent::SubWindowActivated(QMdiSubWindow* window)
{
    TTabSheetMDIChild* active = nullptr;
    // window is null when no subwindow is active, and then active stays null.
    for (TTabSheetMDIChild* child : std::as_const(m_children))
        if (child->SubWindow() == window)
            active = child;
    if (active) {
        // m_syncing stops the tab change from calling back into TabChanged and activating the same
        // window again.
        m_syncing = true;
        m_tabBar->setCurrentIndex(m_children.indexOf(active));
        m_syncing = false;
        // An empty status text ends any hint left in the newly active child's status bar and
        // brings back its panels.
        active->SetStatusText(QString());
    }
    // With no active child, this call only undoes the previous merge.
    MergeMenus(active);
}

void TTabSheetMDIParent::TabChanged(int index)
{
    // Tab changes made by the frame itself are ignored, as are indexes with no child, e.g. -1 when
    // the bar becomes empty.
    if (m_syncing || index < 0 || index >= m_children.size())
        return;
    TTabSheetMDIChild* child = m_children.at(index);
    QMdiSubWindow* window = child->SubWindow();
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    // Painting is turned off during activation only when the current window is maximized, so the
    // switch from one maximized window to another is painted in one step.
    const bool maximized = m_mdiArea->activeSubWindow() && m_mdiArea->activeSubWindow()->isMaximized();
    if (maximized)
        setUpdatesEnabled(false);
    m_mdiArea->setActiveSubWindow(window);
    if (maximized)
        setUpdatesEnabled(true);
}

void TTabSheetMDIParent::MergeMenus(TTabSheetMDIChild* child)
{
    // The previous merge is undone first: the child menus inserted last time are removed, and the
    // frame menus they stood in for are shown again. QPointer entries skip menus that were
    // destroyed with their child.
    for (const QPointer<QAction>& action : std::as_const(m_mergedMenus))
        if (action)
            menuBar()->removeAction(action);
    m_mergedMenus.clear();
    for (const QPointer<QAction>& action : std::as_const(m_replacedMenus))
        if (action)
            action->setVisible(true);
    m_replacedMenus.clear();
    if (!child)
        return;
    // Titles are compared without mnemonic ampersands or outer spaces, so "&File" and "File "
    // match.
    auto plain = [](QString text) { return text.remove(QLatin1Char('&')).trimmed(); };
    for (QMenu* menu : child->ChildMenus()) {
        // A child's menu takes the place of the frame's menu of the same title ("File").
        QAction* before = m_windowMenu->menuAction();
        for (QAction* own : menuBar()->actions()) {
            // A menu merged earlier in this loop is never taken as a frame menu to replace, so two
            // child menus with the same title both stay.
            if (own->isVisible() && !m_mergedMenus.contains(own) && plain(own->text()) == plain(menu->title())) {
                own->setVisible(false);
                m_replacedMenus.append(own);
                before = own;
                break;
            }
        }
        // E.g. child menus File and Edit over frame menus File, Window and Help give File (the
        // child's), Edit, Window, Help, with the frame's File hidden.
        menuBar()->insertAction(before, menu->menuAction());
        m_mergedMenus.append(menu->menuAction());
    }
}

void TTabSheetMDIParent::UpdateMenuStates()
{
    // Every action here needs a child to act on.
    const bool any = !m_children.isEmpty();
    m_actClose->setEnabled(any);
    m_actCloseAll->setEnabled(any);
    m_actTileHorizontally->setEnabled(any);
    m_actTileVertically->setEnabled(any);
    m_actCascade->setEnabled(any);
    m_actArrangeIcons->setEnabled(any);
}

} // namespace tessaly
