/*
 * Drives TfrmObjectsBrowser through Qt Test against a scripted server that a TfrmMain session
 * factory creates for every opened connection. init resets the call counter, the failure switch
 * and the script before each test. The script lists two user tables and one system table for the
 * tables folder. The tests cover bracketing in insertion text, the folders shown per server
 * version, lazy expansion and refresh, the object filter buttons, and inserting names into a
 * docked SQL editor.
 */
#include <QMainWindow>
#include <QTabWidget>
#include <QTreeWidget>

#include "platform/editor/sql_editor.h"
#include "shell/browser/objects_browser.h"
#include "shell_test_support.h"
#include "support/recording_message_box.h"

using namespace tessaly;
using test_support::FakeServerBrowser;

namespace {

// The scripted server, whose database list can be made to fail.
class FailingDatabasesBrowser : public FakeServerBrowser {
public:
    // The pointer lets a test flip the failure switch after the session exists; the session reads
    // it on every database listing.
    FailingDatabasesBrowser(Script script, const bool* failDatabases) : FakeServerBrowser(std::move(script)), m_fail(failDatabases) {}
    bool ListDatabases(QList<shell::NameEntry>& names) override
    {
        // On failure the error is set and names is left as it was, so the browser keeps the
        // databases it already shows.
        if (*m_fail) {
            SetError(ErrorCode::Failure, QStringLiteral("Cannot list databases: the server went away"));
            return false;
        }
        return FakeServerBrowser::ListDatabases(names);
    }

private:
    const bool* m_fail;
};

} // namespace

class ObjectsBrowserTest : public QObject {
    Q_OBJECT

    QHash<QString, int> calls;
    bool failDatabases = false;
    FakeServerBrowser::Script script;

    // The TfrmMain has to stay alive while a browser opens connections, because its session
    // factory builds each session. Every session gets a copy of the current script and the shared
    // failure switch.
    std::unique_ptr<TfrmMain> MakeMain()
    {
        auto main = std::make_unique<TfrmMain>();
        main->OpenConnectionsAtStart = false;
        main->SetPasswordStore(nullptr);
        main->SetSessionFactory([this](const TRegisteredConnection&, const TfrmMain::SessionSettings&) {
            return std::make_unique<FailingDatabasesBrowser>(script, &failDatabases);
        });
        return main;
    }

    static TRegisteredConnection Connection(int version)
    {
        TRegisteredConnection connection;
        connection.SetServerName(QStringLiteral("PLUTO"));
        connection.SetServerVersion(version);
        return connection;
    }

private slots:
    void init()
    {
        calls.clear();
        failDatabases = false;
        script = {};
        script.calls = &calls;
        script.objects[ObjectKind::TablesFolder] = {{QStringLiteral("Order Details"), QString(), 25}, {QStringLiteral("Orders"), QString(), 25}};
        script.systemObjects[ObjectKind::TablesFolder] = {{QStringLiteral("sysobjects"), QString(), 25}};
    }

    // Insertion text ends in a blank, or in a comma and a blank when Enter was used. A name is put
    // in brackets when it holds a blank, a closing bracket, punctuation or a backslash, or when it
    // starts with a digit; a closing bracket inside is doubled. Names made only of letters, digits
    // and the identifier characters #, _, $ and @ stay as they are.
    void insertionTextBracketsWhatNeedsIt_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("comma");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Orders" << false << "Orders ";
        QTest::newRow("plain, Enter") << "PLUTO" << true << "PLUTO, ";
        QTest::newRow("blank") << "Order Details" << false << "[Order Details] ";
        QTest::newRow("blank, Enter") << "Order Details" << true << "[Order Details], ";
        QTest::newRow("closing bracket") << "a]b" << false << "[a]]b] ";
        QTest::newRow("leading digit") << "1st" << false << "[1st] ";
        QTest::newRow("punctuation") << "x';DROP TABLE t--" << false << "[x';DROP TABLE t--] ";
        QTest::newRow("identifier characters") << "#tmp_$1@" << false << "#tmp_$1@ ";
        QTest::newRow("instance") << "host\\SQL" << true << "[host\\SQL], ";
    }
    void insertionTextBracketsWhatNeedsIt()
    {
        QFETCH(QString, name);
        QFETCH(bool, comma);
        QFETCH(QString, expected);
        QCOMPARE(BrowserInsertionText(name, comma), expected);
    }

    // Each browser is deleted at the end of its pass, so the next version opens a fresh tree.
    void databasesShowSixFoldersOn70AndSevenOn2000()
    {
        auto main = MakeMain();
        for (int version : {8, 16}) {
            auto* browser = new TfrmObjectsBrowser;
            QVERIFY2(browser->Open(Connection(version)), qPrintable(browser->Error().Message));
            QTreeWidgetItem* demo = browser->FindNode({QStringLiteral("Databases"), QStringLiteral("Demo")});
            QVERIFY(demo);
            demo->setExpanded(true);
            // Expanding the database fills its folders: six for version 8 and seven for version
            // 16, with Tables always first.
            QCOMPARE(demo->childCount(), version == 8 ? 6 : 7);
            QCOMPARE(demo->child(0)->text(0), QStringLiteral("Tables"));
            delete browser;
        }
    }

    void expandingListsOnceRefreshListsAgainAndAFailureKeepsTheChildren()
    {
        test_support::RecordingMessageBox boxes;
        auto main = MakeMain();
        TfrmObjectsBrowser browser;
        QVERIFY(browser.Open(Connection(16)));
        QTreeWidgetItem* databases = browser.FindNode({QStringLiteral("Databases")});
        QCOMPARE(databases->childCount(), 2);
        QTreeWidgetItem* tables = browser.FindNode({QStringLiteral("Databases"), QStringLiteral("Demo"), QStringLiteral("Tables")});
        browser.FindNode({QStringLiteral("Databases"), QStringLiteral("Demo")})->setExpanded(true);
        // The folder is looked up again after Demo is expanded, and only this second result is
        // used.
        tables = browser.FindNode({QStringLiteral("Databases"), QStringLiteral("Demo"), QStringLiteral("Tables")});
        tables->setExpanded(true);
        // With no filter the folder holds both user tables and sysobjects.
        QCOMPARE(tables->childCount(), 3);
        tables->setExpanded(false);
        tables->setExpanded(true);
        // Collapsing and expanding again does not ask the server again; only the refresh below
        // does.
        QCOMPARE(calls.value(QStringLiteral("24:Demo")), 1);
        browser.TreeView->setCurrentItem(tables);
        QVERIFY(browser.actRefreshExecute());
        QCOMPARE(calls.value(QStringLiteral("24:Demo")), 2);

        // The server cannot list its databases now: the folder keeps the ones it shows.
        failDatabases = true;
        browser.TreeView->setCurrentItem(databases);
        // A refresh that fails returns false and leaves the server's message in Error().
        QVERIFY(!browser.actRefreshExecute());
        QCOMPARE(browser.Error().Message, QStringLiteral("Cannot list databases: the server went away"));
        QCOMPARE(databases->childCount(), 2);
        QCOMPARE(databases->child(0)->text(0), QStringLiteral("Demo"));
    }

    void filterButtonsReloadAndReleaseEachOther()
    {
        auto main = MakeMain();
        TfrmObjectsBrowser browser;
        QVERIFY(browser.Open(Connection(16)));
        // The scripted server counts master as a system database, Demo as a user one.
        const auto tableNames = [&] {
            // Filter 1 shows only system objects, and the scripted server lists master as a system
            // database, so the lambda expands master in that case and Demo otherwise.
            const QStringList path{QStringLiteral("Databases"), browser.ObjectFilter() == 1 ? QStringLiteral("master") : QStringLiteral("Demo"),
                                   QStringLiteral("Tables")};
            browser.FindNode(path.mid(0, 2))->setExpanded(true);
            QTreeWidgetItem* tables = browser.FindNode(path);
            tables->setExpanded(true);
            QStringList names;
            for (int i = 0; i < tables->childCount(); ++i)
                names << tables->child(i)->text(0);
            return names;
        };
        QCOMPARE(tableNames().size(), 3);
        // The user button sets filter 2, which leaves only the two user tables.
        browser.actShowUserObjects->trigger();
        QCOMPARE(browser.ObjectFilter(), 2);
        QCOMPARE(tableNames(), QStringList({"Order Details", "Orders"}));
        // The system button sets filter 1 and releases the user button.
        browser.actShowSysObjects->trigger();
        QCOMPARE(browser.ObjectFilter(), 1);
        QVERIFY(!browser.actShowUserObjects->isChecked());
        QCOMPARE(tableNames(), QStringList({"sysobjects"}));
        browser.actShowSysObjects->trigger(); // both up: every object
        QCOMPARE(browser.ObjectFilter(), 0);
        QCOMPARE(tableNames().size(), 3);
    }

    // The browser is docked in a main window whose central widget is the SQL editor, and
    // BindEditor is given that editor. DockedEditor then reports the window.
    void detailsTabOnlyForObjectsAndNamesGoIntoTheDockedEditor()
    {
        auto main = MakeMain();
        QMainWindow window;
        auto* memo = new editor::SqlEditor(&window);
        window.setCentralWidget(memo);
        auto* browser = new TfrmObjectsBrowser(&window);
        window.addDockWidget(Qt::LeftDockWidgetArea, browser);
        window.show();
        QVERIFY(browser->Open(Connection(16)));
        browser->BindEditor(memo);
        QCOMPARE(browser->DockedEditor(), &window);

        QTreeWidgetItem* demo = browser->FindNode({QStringLiteral("Databases"), QStringLiteral("Demo")});
        browser->TreeView->setCurrentItem(demo);
        // The tab at index 1 is hidden while a database node is current and shown once a table is
        // current.
        QVERIFY(!browser->PageControl->isTabVisible(1));
        demo->setExpanded(true);
        QTreeWidgetItem* tables = browser->FindNode({QStringLiteral("Databases"), QStringLiteral("Demo"), QStringLiteral("Tables")});
        tables->setExpanded(true);
        QTreeWidgetItem* details = tables->child(0);
        browser->TreeView->setCurrentItem(details);
        QVERIFY(browser->PageControl->isTabVisible(1));

        memo->setPlainText(QStringLiteral("SELECT * FROM "));
        memo->moveCursor(QTextCursor::End);
        // A double-click inserts the bracketed name and a blank at the cursor.
        emit browser->TreeView->itemDoubleClicked(details, 0);
        QCOMPARE(memo->toPlainText(), QStringLiteral("SELECT * FROM [Order Details] "));
        browser->TreeView->setFocus();
        // Releasing Return inserts the name followed by a comma.
        QTest::keyRelease(browser->TreeView, Qt::Key_Return);
        QCOMPARE(memo->toPlainText(), QStringLiteral("SELECT * FROM [Order Details] [Order Details], "));
        // The root node inserts the server name.
        browser->TreeView->setCurrentItem(browser->RootNode());
        QTest::keyRelease(browser->TreeView, Qt::Key_Return);
        QVERIFY(memo->toPlainText().endsWith(QStringLiteral("PLUTO, ")));
        // A folder inserts nothing.
        const QString before = memo->toPlainText();
        browser->TreeView->setCurrentItem(tables);
        QTest::keyRelease(browser->TreeView, Qt::Key_Return);
        QCOMPARE(memo->toPlainText(), before);
    }
};

TESSALY_SHELL_TEST_MAIN(ObjectsBrowserTest)
#include "objects_browser_test.moc"
