/*
 * Exercises the tabbed MDI frame. Children created against a TTabSheetMDIParent number their
 * captions, mirror captions and the modified mark into a tab bar, merge their menus into the
 * frame's menu bar while active, show status tips in their own status bar, and ask before closing
 * when modified. Each slot builds a fresh frame on the stack and creates children with new,
 * leaving them to the frame's parent chain. After a close, each slot flushes
 * QEvent::DeferredDelete so that ChildCount counts only live children. EditorChild counts
 * SaveChanges calls and can be made to fail, so the save prompt tests can check both outcomes.
 */
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>

#include "shell/tab_sheet_mdi_child.h"
#include "shell/tab_sheet_mdi_parent.h"
#include "shell/manager_window.h"
#include "shell/zan_dialog.h"
#include "shell/shell_support.h"
#include "shell_test_support.h"
#include "support/recording_message_box.h"

using namespace tessaly;
using tessaly::test_support::ScriptedQuestions;

namespace {

// A child whose save can be made to fail.
class EditorChild : public TTabSheetMDIChild {
public:
    using TTabSheetMDIChild::TTabSheetMDIChild;
    // Set to false to make the following saves fail; SaveChanges returns it as its result.
    bool saveResult = true;
    // Counts every SaveChanges call, failed or not, so a test can see that a prompt answer reached
    // the save.
    int saves = 0;
    bool SaveChanges() override
    {
        ++saves;
        // On failure the message goes into the child's Error() before false is returned;
        // savePromptAnswers expects this exact text in the single message box that follows.
        if (!saveResult)
            Error().SetError(ErrorCode::Failure, QStringLiteral("Cannot save the file: disk full"));
        return saveResult;
    }
};

} // namespace

class FrameTest : public QObject {
    Q_OBJECT
private slots:
    // The number depends on how many children exist when a child is created, not on the numbers in
    // use. With three children, closing the second leaves two, so the next child is numbered 3
    // again and 'Query 3' is used twice.
    void captionsNumberByTabCountAtCreation()
    {
        TTabSheetMDIParent frame;
        frame.show();
        auto* a = new EditorChild(&frame, QStringLiteral("Query"));
        auto* b = new EditorChild(&frame, QStringLiteral("Query"));
        auto* c = new EditorChild(&frame, QStringLiteral("Query"));
        QCOMPARE(a->Title(), QStringLiteral("Query 1"));
        QCOMPARE(b->Title(), QStringLiteral("Query 2"));
        QCOMPARE(c->Title(), QStringLiteral("Query 3"));
        // The child is deleted through DeferredDelete, so the posted events are delivered before
        // ChildCount can drop to 2.
        QVERIFY(b->SubWindow()->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(frame.ChildCount(), 2);
        auto* d = new EditorChild(&frame, QStringLiteral("Query"));
        QCOMPARE(d->Title(), QStringLiteral("Query 3"));
        // The new tab is appended at index 2, after the tabs of a and c.
        QCOMPARE(frame.TabBar()->count(), 3);
        QCOMPARE(frame.TabBar()->tabText(2), QStringLiteral("Query 3"));
    }

    // The tab bar stays hidden with no children and shows once there are some; choosing a tab
    // activates its sub-window, and activating a sub-window selects its tab.
    void tabsFollowTheActiveChildBothWaysAndHideWhenEmpty()
    {
        TTabSheetMDIParent frame;
        frame.show();
        // Waiting for exposure lets the visibility checks and the later mouse click act on a
        // mapped window.
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QVERIFY(frame.TabBar()->isHidden());
        auto* a = new EditorChild(&frame, QStringLiteral("A"));
        a->SubWindow()->show();
        auto* b = new EditorChild(&frame, QStringLiteral("B"));
        b->SubWindow()->show();
        QVERIFY(frame.TabBar()->isVisible());

        frame.TabBar()->setCurrentIndex(0);
        QCOMPARE(frame.MdiArea()->activeSubWindow(), a->SubWindow());
        // Activating through the MDI area must move the tab bar's current index to b's tab.
        frame.MdiArea()->setActiveSubWindow(b->SubWindow());
        QCOMPARE(frame.TabBar()->currentIndex(), 1);

        // A minimized child comes back when its tab is chosen.
        a->SubWindow()->showMinimized();
        // A mouse click on tab 0's rectangle goes the way a user's choice goes, rather than
        // setting the index directly.
        QTest::mouseClick(frame.TabBar(), Qt::LeftButton, {}, frame.TabBar()->tabRect(0).center());
        QVERIFY(!a->SubWindow()->isMinimized());

        // Neither child was marked modified, so no save question is raised and no answers need
        // scripting.
        QVERIFY(frame.CloseAllChildren());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(frame.ChildCount(), 0);
        QVERIFY(frame.TabBar()->isHidden());
    }

    // Only the active child's menus are in the frame's menu bar, and they are placed ahead of the
    // frame's Window menu.
    void activeChildMenusMergeIntoTheFrame()
    {
        TTabSheetMDIParent frame;
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        auto* a = new EditorChild(&frame, QStringLiteral("A"));
        // The menu is parented to the child, so it lives and dies with that child.
        auto* menuA = new QMenu(QStringLiteral("&Command"), a);
        a->AddChildMenu(menuA);
        a->SubWindow()->show();
        auto* b = new EditorChild(&frame, QStringLiteral("B"));
        auto* menuB = new QMenu(QStringLiteral("&Query"), b);
        b->AddChildMenu(menuB);
        b->SubWindow()->show();

        frame.MdiArea()->setActiveSubWindow(a->SubWindow());
        // The menu bar holds each top-level menu as its menuAction, so testing for that action
        // tests whether the menu is merged.
        QList<QAction*> bar = frame.menuBar()->actions();
        QVERIFY(bar.contains(menuA->menuAction()));
        QVERIFY(!bar.contains(menuB->menuAction()));
        // Merged menus sit before Window.
        QVERIFY(bar.indexOf(menuA->menuAction()) < bar.indexOf(frame.WindowMenu()->menuAction()));
        // Switching the active child swaps the merged menus: b's menu replaces a's.
        frame.MdiArea()->setActiveSubWindow(b->SubWindow());
        bar = frame.menuBar()->actions();
        QVERIFY(bar.contains(menuB->menuAction()));
        QVERIFY(!bar.contains(menuA->menuAction()));
    }

    // The modified mark is a trailing '*' on both the sub-window title and the tab text. The state
    // panel shows 'Modified ...' while the child is modified and shows the processing text while
    // it is processing.
    void modifiedMarksBothCaptionsAndTheStatePanel()
    {
        TTabSheetMDIParent frame;
        auto* child = new EditorChild(&frame, QStringLiteral("Editor"));
        child->SetModified(true);
        QCOMPARE(child->SubWindow()->windowTitle(), QStringLiteral("Editor 1*"));
        QCOMPARE(frame.TabBar()->tabText(0), QStringLiteral("Editor 1*"));
        QVERIFY(child->StatePanel()->text().contains(QStringLiteral("Modified ...")));
        // Processing text is trimmed: surrounding spaces are dropped before it is stored and
        // shown.
        child->SetProcessingText(QStringLiteral("  Executing ...  "));
        QCOMPARE(child->ProcessingText(), QStringLiteral("Executing ..."));
        QVERIFY(child->StatePanel()->text().contains(QStringLiteral("Executing ...")));
        // Turning processing off clears the text; turning it on without a text uses 'Processing
        // ...'.
        child->SetProcessing(false);
        QVERIFY(child->ProcessingText().isEmpty());
        child->SetProcessing(true);
        QCOMPARE(child->ProcessingText(), QStringLiteral("Processing ..."));
        child->SetProcessing(false);
        // With neither mark nor processing, the state panel is empty and the captions lose their
        // '*'.
        child->SetModified(false);
        QCOMPARE(child->SubWindow()->windowTitle(), QStringLiteral("Editor 1"));
        QCOMPARE(frame.TabBar()->tabText(0), QStringLiteral("Editor 1"));
        QVERIFY(child->StatePanel()->text().isEmpty());
    }

    // RecordingMessageBox keeps every message box raised while it exists, so the count and text of
    // each can be checked.
    void savePromptAnswers()
    {
        test_support::RecordingMessageBox boxes;
        TTabSheetMDIParent frame;
        frame.show();
        auto* plain = new EditorChild(&frame, QStringLiteral("Plain"));
        auto* dirty = new EditorChild(&frame, QStringLiteral("Dirty"));
        // Only the dirty child is modified, so closing the frame asks a single question, which
        // names the numbered caption 'Dirty 2'.
        dirty->SetModified(true);

        {
            // Cancel keeps the child open, and the frame refuses to close in the same attempt.
            ScriptedQuestions questions({QMessageBox::Cancel});
            // Cancel on that one question makes the frame refuse to close, and both children
            // remain.
            QVERIFY(!frame.close());
            QCOMPARE(questions.asked, QStringList{QStringLiteral("Save 'Dirty 2'")});
            QVERIFY(!dirty->CanClose());
            QCOMPARE(frame.ChildCount(), 2);
            QVERIFY(plain->isVisible() || plain->SubWindow());
        }
        {
            // Yes with a failing save keeps it open and shows the error.
            dirty->saveResult = false;
            // With saveResult false, Yes calls SaveChanges once and the save fails. The
            // sub-window's close then returns false, and the error set in SaveChanges is shown in
            // one box.
            ScriptedQuestions questions({QMessageBox::Yes});
            QVERIFY(!dirty->SubWindow()->close());
            QCOMPARE(dirty->saves, 1);
            QCOMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes[0].text, QStringLiteral("Cannot save the file: disk full"));
        }
        {
            // No closes it and clears the mark.
            ScriptedQuestions questions({QMessageBox::No});
            // The QPointer becomes null once the child is deleted, which proves the close
            // destroyed it after the deferred deletes.
            QPointer<EditorChild> guard = dirty;
            QVERIFY(dirty->SubWindow()->close());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(guard.isNull());
            QCOMPARE(frame.ChildCount(), 1);
        }
    }

    // The list keeps five entries, newest first, with surrounding spaces trimmed. Adding a path
    // that matches an existing one when case is ignored moves it to the front with the new
    // spelling instead of adding a duplicate.
    void recentFilesKeepFiveMostRecentFirst()
    {
        TTabSheetMDIParent frame;
        // Six additions push the first path, f1, out of the five places.
        for (int i = 1; i <= 6; ++i)
            frame.AddRecentFile(QStringLiteral(" /tmp/f%1.sql ").arg(i));
        QCOMPARE(frame.RecentFiles(), (QStringList{QStringLiteral("/tmp/f6.sql"), QStringLiteral("/tmp/f5.sql"),
                                                   QStringLiteral("/tmp/f4.sql"), QStringLiteral("/tmp/f3.sql"),
                                                   QStringLiteral("/tmp/f2.sql")}));
        // '/TMP/F3.SQL' matches '/tmp/f3.sql' only when case is ignored; the list stays at five
        // entries and keeps a single f3 entry.
        frame.AddRecentFile(QStringLiteral("/TMP/F3.SQL"));
        QCOMPARE(frame.RecentFiles().size(), 5);
        QCOMPARE(frame.RecentFiles().first(), QStringLiteral("/TMP/F3.SQL"));
        QCOMPARE(frame.RecentFiles().filter(QStringLiteral("f3"), Qt::CaseInsensitive).size(), 1);

        // A child's menu lists them in order.
        auto* child = new EditorChild(&frame, QStringLiteral("Editor"));
        auto* menu = new QMenu(child);
        child->SetRecentFilesMenu(menu);
        // SetRecentFiles takes the address of the frame's own list, and the menu is rebuilt when
        // the frame adds a file later, as the last check shows.
        child->SetRecentFiles(&frame.RecentFiles());
        QCOMPARE(menu->actions().size(), 5);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("/TMP/F3.SQL"));
        // A new distinct path becomes the first menu action without another call to
        // SetRecentFilesMenu.
        frame.AddRecentFile(QStringLiteral("/tmp/new.sql"));
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("/tmp/new.sql"));
    }

    // SetHint splits 'short|long' at the bar into a tool tip and a status tip. A status tip event
    // sent to the frame appears in the active child's status bar, and an empty tip clears it.
    void hintsGoToTheActiveChildStatusBar()
    {
        TTabSheetMDIParent frame;
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        auto* child = new EditorChild(&frame, QStringLiteral("Editor"));
        child->SubWindow()->show();
        frame.MdiArea()->setActiveSubWindow(child->SubWindow());

        QAction action(QStringLiteral("Refresh"));
        SetHint(&action, QStringLiteral("Refresh|Refresh selected item"));
        QCOMPARE(action.toolTip(), QStringLiteral("Refresh"));
        QCOMPARE(action.statusTip(), QStringLiteral("Refresh selected item"));

        // A status tip raised anywhere in the frame (a merged menu, its tool bar) shows in the child.
        QStatusTipEvent tip(QStringLiteral("Refresh selected item"));
        // sendEvent delivers the event at once, so the message is in place when it is checked.
        QCoreApplication::sendEvent(&frame, &tip);
        QCOMPARE(child->ChildStatusBar()->currentMessage(), QStringLiteral("Refresh selected item"));
        // Braces stop the declaration from being parsed as a function that takes a function
        // returning QString.
        QStatusTipEvent empty{QString()};
        QCoreApplication::sendEvent(&frame, &empty);
        QVERIFY(child->ChildStatusBar()->currentMessage().isEmpty());
    }

    // TileHorizontally stacks the two children one above the other with equal widths;
    // TileVertically places them side by side with a on the left.
    void tilingArrangesRealSubWindows()
    {
        TTabSheetMDIParent frame;
        // A fixed size gives the MDI area room for two windows that do not overlap.
        frame.resize(800, 600);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        auto* a = new EditorChild(&frame, QStringLiteral("A"));
        a->SubWindow()->show();
        auto* b = new EditorChild(&frame, QStringLiteral("B"));
        b->SubWindow()->show();
        frame.TileHorizontally();
        QCOMPARE(a->SubWindow()->geometry().width(), b->SubWindow()->geometry().width());
        // a's bottom edge lies above b's top, so the stacked windows do not overlap.
        QVERIFY(a->SubWindow()->geometry().bottom() < b->SubWindow()->geometry().top());
        frame.TileVertically();
        QVERIFY(a->SubWindow()->geometry().right() < b->SubWindow()->geometry().left());
    }

    // TfrmZanDialog appends ' *' with a leading space, unlike the child captions, and setting
    // modified twice must not add a second mark.
    void dialogCaptionMarkIsNotDoubled()
    {
        TfrmZanDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Login Properties"));
        dialog.SetModified(true);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Login Properties *"));
        dialog.SetModified(true);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Login Properties *"));
        dialog.SetModified(false);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Login Properties"));
    }
};

// The .moc include below is needed because FrameTest uses Q_OBJECT and is defined in this source
// file.
TESSALY_SHELL_TEST_MAIN(FrameTest)
#include "frame_test.moc"
