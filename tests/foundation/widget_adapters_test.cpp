/*
 * Runs the widget adapters against real Qt widgets in a QtTest suite. Each storage class gets a
 * target that wraps a widget and saves its state under a key in a temporary configuration home.
 * The state is then loaded into a second widget that starts out different. The round trips cover
 * form placement and the maximised state, tree view column widths and view style, and dock area,
 * floating and visibility. The other slots check font and colour conversion and the folder browser
 * dialog.
 */
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "foundation/dock_client_storage.h"
#include "foundation/font_storage.h"
#include "foundation/form_storage.h"
#include "foundation/list_view_storage.h"
#include "foundation/storage_fixture.h"
#include "foundation/widgets/dock_widget_target.h"
#include "foundation/widgets/folder_browser.h"
#include "foundation/widgets/font_conversion.h"
#include "foundation/widgets/tree_view_list_target.h"
#include "foundation/widgets/widget_form_target.h"

using namespace tessaly;

namespace {
// Key paths use backslashes as separators, and the storages append their section below this sub
// key.
const QString kWork = QStringLiteral("Software\\Korvane\\Tessaly\\3.4\\Work");
}

class WidgetAdaptersTest : public QObject {
    Q_OBJECT

private slots:
    void formPlacementRoundTrips()
    {
        test_support::TemporaryConfigHome home;
        QWidget saved;
        saved.setObjectName(QStringLiteral("frmMain"));
        saved.move(30, 40);
        saved.resize(500, 300);
        WidgetFormTarget savedTarget(saved);
        TFormStorage storage;
        storage.SetTarget(&savedTarget);
        storage.SetSubKey(kWork);
        storage.SetSection(QStringLiteral("Main Form"));
        QVERIFY(storage.Save());
        // Entries() shows what Save wrote, keyed by full path, with numbers stored as text.
        QCOMPARE(home.Entries().value(kWork + QStringLiteral("\\Main Form\\Width")), QStringLiteral("500"));

        QWidget restored;
        // The widget starts maximised, so the test shows that Load clears that state when the
        // saved form was not maximised.
        restored.setWindowState(Qt::WindowMaximized);
        WidgetFormTarget restoredTarget(restored);
        storage.SetTarget(&restoredTarget);
        QVERIFY(storage.Load());
        QCOMPARE(restored.pos(), QPoint(30, 40));
        QCOMPARE(restored.size(), QSize(500, 300));
        QVERIFY(!(restored.windowState() & Qt::WindowMaximized));

        // The maximised state is saved as well, so a later Load restores it.
        saved.setWindowState(Qt::WindowMaximized);
        storage.SetTarget(&savedTarget);
        QVERIFY(storage.Save());
        storage.SetTarget(&restoredTarget);
        QVERIFY(storage.Load());
        QVERIFY(restored.windowState() & Qt::WindowMaximized);
    }

    void fontsAndColoursConvert()
    {
        // TFont keeps a colour that QFont lacks, so FromQFont takes the colour as a separate
        // argument.
        const TFont font{QStringLiteral("DejaVu Sans Mono"), 12, FontStyle::Bold | FontStyle::StrikeOut, 0x00FF80};
        const QFont qfont = ToQFont(font);
        QCOMPARE(qfont.family(), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(qfont.pointSize(), 12);
        QVERIFY(qfont.bold() && qfont.strikeOut() && !qfont.italic() && !qfont.underline());
        QCOMPARE(FromQFont(qfont, font.Color), font);

        // TColor holds blue, green and red from high byte to low: 0x00FF80 gives red 0x80, green
        // 0xFF and blue 0x00.
        QCOMPARE(ToQColor(0x00FF80), QColor(0x80, 0xFF, 0x00));
        QCOMPARE(FromQColor(QColor(0x80, 0xFF, 0x00)), TColor(0x00FF80));
        QPalette palette;
        palette.setColor(QPalette::Base, QColor(1, 2, 3));
        // Colors::Window is resolved through the Base role of the given palette.
        QCOMPARE(ToQColor(Colors::Window, palette), QColor(1, 2, 3));
    }

    void treeViewWidthsAndStyleRoundTrip()
    {
        test_support::TemporaryConfigHome home;
        QTreeWidget saved;
        saved.setObjectName(QStringLiteral("ListView"));
        saved.setColumnCount(3);
        saved.setColumnWidth(0, 140);
        saved.setColumnWidth(1, 60);
        saved.setColumnWidth(2, 220);
        TreeViewListTarget savedTarget(saved);
        // A QTreeWidget reports the Report style.
        QCOMPARE(savedTarget.ViewStyle(), TViewStyle::Report);
        TListViewStorage storage;
        storage.SetTarget(&savedTarget);
        storage.SetSubKey(kWork + QStringLiteral("\\Connections Form"));
        storage.SetSection(QString()); // takes the view's name
        QVERIFY(storage.Save());
        // Each column width is stored under Columns\Width\<column index> beneath the section,
        // which is the view's name here.
        QCOMPARE(home.Entries().value(kWork + QStringLiteral("\\Connections Form\\ListView\\Columns\\Width\\2")),
                 QStringLiteral("220"));

        QTreeWidget restored;
        restored.setColumnCount(3);
        TreeViewListTarget restoredTarget(restored);
        // The style is set to List first, so Load must restore the saved Report style.
        restoredTarget.SetViewStyle(TViewStyle::List);
        storage.SetTarget(&restoredTarget);
        QVERIFY(storage.Load());
        QCOMPARE(restored.columnWidth(0), 140);
        QCOMPARE(restored.columnWidth(1), 60);
        QCOMPARE(restored.columnWidth(2), 220);
        QCOMPARE(restoredTarget.ViewStyle(), TViewStyle::Report);
    }

    void dockWidgetStateRoundTrips()
    {
        test_support::TemporaryConfigHome home;
        QMainWindow mainWindow;
        mainWindow.setCentralWidget(new QWidget);
        auto* dock = new QDockWidget(QStringLiteral("Objects"), &mainWindow);
        dock->setObjectName(QStringLiteral("Objects Browser"));
        mainWindow.addDockWidget(Qt::RightDockWidgetArea, dock);
        // The target reads the dock's state through both the dock and its main window, which knows
        // the dock area.
        DockWidgetTarget target(*dock, mainWindow);

        TDockClientStorage storage;
        storage.SetSubKey(kWork);
        storage.SetTarget(&target);
        storage.SetSection(QString());
        // With an empty section, the dock's object name becomes the section.
        QCOMPARE(storage.FullKey(), kWork + QStringLiteral("\\Objects Browser"));
        QVERIFY(storage.Docked);
        QVERIFY(storage.Visible);
        // SetTarget copies the dock's state into Docked, Visible and DockSiteTag at that moment;
        // the right area gives tag 2 here.
        QCOMPARE(storage.DockSiteTag, 2);
        QVERIFY(storage.Save());

        QMainWindow otherWindow;
        otherWindow.setCentralWidget(new QWidget);
        auto* other = new QDockWidget(QStringLiteral("Objects"), &otherWindow);
        otherWindow.addDockWidget(Qt::LeftDockWidgetArea, other);
        // The loader has no target: it names the section itself, and ApplyDockClientState applies
        // its loaded fields to another dock.
        TDockClientStorage loader;
        loader.SetSubKey(kWork);
        loader.SetSection(QStringLiteral("Objects Browser"));
        QVERIFY(loader.Load());
        ApplyDockClientState(loader, *other, otherWindow);
        // The other dock started on the left and is moved to the saved right area.
        QCOMPARE(otherWindow.dockWidgetArea(other), Qt::RightDockWidgetArea);
        QVERIFY(!other->isFloating());
        QVERIFY(!other->isHidden());

        dock->setFloating(true);
        dock->hide();
        // SetTarget is called again because the state fields were copied at the earlier call and
        // do not follow the dock.
        storage.SetTarget(&target);
        QCOMPARE(storage.DockSiteTag, 0);
        QVERIFY(!storage.Docked);
        QVERIFY(!storage.Visible);
        QVERIFY(storage.Save());
        QVERIFY(loader.Load());
        ApplyDockClientState(loader, *other, otherWindow);
        QVERIFY(other->isFloating());
        QVERIFY(other->isHidden());
    }

    // A separator is appended only when the folder does not already end with one, so "/" stays as
    // it is.
    void folderWithSlash_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("root") << "/" << "/";
        QTest::newRow("folder") << "/var/backups" << "/var/backups/";
        QTest::newRow("ends with separator") << "/var/backups/" << "/var/backups/";
    }

    void folderWithSlash()
    {
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        TFolderBrowser browser;
        browser.Folder = folder;
        QCOMPARE(browser.FolderWithSlash(), expected);
    }

    void folderBrowserReturnsTheChosenFolderOrNothing()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("data files"));
        QVERIFY(QDir().mkpath(target));

        TFolderBrowser browser;
        QCOMPARE(browser.Title, QStringLiteral("Select Folder"));
        browser.Title = QStringLiteral("Data folder");
        browser.Folder = dir.path();
        QString shownTitle;
        // Execute blocks in the dialog's own event loop. This zero-delay timer fires inside that
        // loop, finds the modal file dialog, picks the folder and accepts it. A failing QVERIFY
        // here returns only from the lambda.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            shownTitle = dialog->windowTitle();
            dialog->setDirectory(target);
            dialog->selectFile(target);
            static_cast<QDialog*>(dialog)->accept();
        });
        QVERIFY(browser.Execute(nullptr));
        QCOMPARE(shownTitle, QStringLiteral("Data folder"));
        // Canonical paths are compared because the dialog may return the same folder spelled
        // differently.
        QCOMPARE(QDir(browser.Folder).canonicalPath(), QDir(target).canonicalPath());

        // Rejecting the dialog makes Execute return false and empties Folder.
        QTimer::singleShot(0, [] {
            if (QWidget* dialog = QApplication::activeModalWidget())
                qobject_cast<QDialog*>(dialog)->reject();
        });
        QVERIFY(!browser.Execute(nullptr));
        QVERIFY(browser.Folder.isEmpty());
    }
};

QTEST_MAIN(WidgetAdaptersTest)
#include "widget_adapters_test.moc"
