#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include "foundation/zan_object.h"

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTabBar;
class QAction;

namespace tessaly {

class TTabSheetMDIChild;

// The frame of the program: child windows in a multiple-document area with a row of tabs along the
// bottom, one tab per child, kept in step with the active child both ways. It keeps the recent-files
// list, arranges its children, shows hints in the active child's status bar and saves its placement.
class TTabSheetMDIParent : public QMainWindow {
    Q_OBJECT
public:
    explicit TTabSheetMDIParent(QWidget* parent = nullptr);
    ~TTabSheetMDIParent() override;

    virtual void SetWorkingFolder(const QString& folder);
    QString WorkingFolder() const { return m_workingFolder; }
    // Loads the placement and the recent files; a failure leaves the reason in Error().
    virtual bool LoadSettings();
    virtual bool SaveSettings();
    // Called after a child has gone; a false result shows Error().
    virtual bool ChildClosed() { return true; }
    virtual bool ActivateEditorForFile(const QString& fileName);

    // The name goes to the top; an existing entry (compared without regard to letter case) moves up;
    // the list keeps at most RecentFilesMax entries.
    void AddRecentFile(const QString& fileName);
    const QStringList& RecentFiles() const { return m_recentFiles; }
    static constexpr int RecentFilesMax = 5;

    // Children in tab order; the active child or none.
    QList<TTabSheetMDIChild*> Children() const { return m_children; }
    int ChildCount() const { return m_children.size(); }
    TTabSheetMDIChild* ActiveChild() const;
    // Restores a minimized child and brings it to the front.
    void ActivateChild(TTabSheetMDIChild* child);
    // Closes the children from the last to the first; false when one refused.
    bool CloseAllChildren();

    void TileHorizontally();
    void TileVertically();
    void Cascade();
    void ArrangeIcons();

    // A hint's long text: in the active child's status bar, or the frame's own without a child.
    void ShowHint(const QString& text);

    TZanError& Error() { return m_error; }
    QMdiArea* MdiArea() const { return m_mdiArea; }
    QTabBar* TabBar() const { return m_tabBar; }
    QMenu* FileMenu() const { return m_fileMenu; }
    QMenu* WindowMenu() const { return m_windowMenu; }
    QMenu* HelpMenu() const { return m_helpMenu; }
    QAction* actClose() const { return m_actClose; }
    QAction* actCloseAll() const { return m_actCloseAll; }
    QAction* actExit() const { return m_actExit; }
    QAction* actAbout() const { return m_actAbout; }
    QAction* actHelpContents() const { return m_actHelpContents; }

    // The key of the windows' settings, "Software\Korvane\Tessaly\3.4\Work"; the frame's and the
    // other windows' layouts are kept below it.
    static QString WorkKey();

signals:
    // A child was added or has gone.
    void ChildrenChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    // The frame's placement below the windows' settings key.
    virtual QString PlacementSection() const { return QStringLiteral("Main Form"); }
    virtual void HelpContents() {}
    virtual void About() {}

private:
    friend class TTabSheetMDIChild;
    QMdiSubWindow* AddChild(TTabSheetMDIChild* child, const QString& caption);
    void ChildDestroyed(TTabSheetMDIChild* child);
    void SetTabCaption(TTabSheetMDIChild* child, const QString& caption);
    void SetTabIcon(TTabSheetMDIChild* child, const QIcon& icon);
    void SubWindowActivated(QMdiSubWindow* window);
    void TabChanged(int index);
    void MergeMenus(TTabSheetMDIChild* child);
    void UpdateMenuStates();
    QList<QMdiSubWindow*> ArrangeableWindows() const;

    QString m_workingFolder;
    TZanError m_error;
    QStringList m_recentFiles;
    QList<TTabSheetMDIChild*> m_children;
    QMdiArea* m_mdiArea = nullptr;
    QTabBar* m_tabBar = nullptr;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_windowMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QAction* m_actClose = nullptr;
    QAction* m_actCloseAll = nullptr;
    QAction* m_actExit = nullptr;
    QAction* m_actTileHorizontally = nullptr;
    QAction* m_actTileVertically = nullptr;
    QAction* m_actCascade = nullptr;
    QAction* m_actArrangeIcons = nullptr;
    QAction* m_actHelpContents = nullptr;
    QAction* m_actAbout = nullptr;
    QList<QPointer<QAction>> m_mergedMenus;
    // The frame's own menus a child's menu of the same title stands in for while it is active.
    QList<QPointer<QAction>> m_replacedMenus;
    QLabel* m_statusPanel0 = nullptr;
    QLabel* m_statusPanel1 = nullptr;
    bool m_syncing = false;
};

} // namespace tessaly
