/*
 * Drives the query editor and server manager windows against a sandbox holding one database, EdDb,
 * with two tables, a view and a procedure. It checks completion, loading and compiling objects,
 * new-object templates and dropped files. main runs the whole class twice: first against an
 * instance folder opened in process with an integrated login, then against a daemon on a loopback
 * port with the sa login. initTestCase starts the daemon when needed and builds the schema once
 * through a separate session, and init and cleanup give every test function a fresh main window,
 * so editors from one test never reach the next. Message boxes and questions raised by the windows
 * are caught by RecordingMessageBox and ScriptedQuestions instead of being shown.
 */
#include <QListWidget>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTreeWidget>

#include "foundation/options/options.h"
#include "platform/sql/collected_result.h"
#include "platform/sql/session.h"
#include "query/object_editor.h"
#include "server/sql_server.h"
#include "shell/manager_window.h"
#include "shell_test_support.h"
#include "support/recording_message_box.h"
#include "support/sandbox_daemon.h"

using namespace tessaly;

// The editor windows against a sandbox: in-process, and a tessaly-sandboxd started here on a free
// loopback port reached through FreeTDS.
class SandboxEditorTest : public QObject {
    Q_OBJECT
public:
    explicit SandboxEditorTest(bool overTds) : overTds(overTds) {}

private:
    // Chooses the transport; the server name, the login and whether the daemon runs all follow
    // from it.
    const bool overTds;
    // Each test object owns its own temporary folder, which holds the instance files and the files
    // written for dropping.
    QTemporaryDir dir;
    test_support::SandboxDaemon daemon;
    // The same password is given to the daemon for sa and used by every sa login in this class.
    const QString password = QStringLiteral("Edit#Pw1");
    // Recreated in init and destroyed in cleanup.
    std::unique_ptr<TfrmMain> main;

    TRegisteredConnection Connection() const
    {
        TRegisteredConnection c;
        // Over TDS the server is the loopback address with the daemon's port after a comma. In
        // process it is the sandbox: prefix followed by the instance folder, the same folder the
        // daemon is started on.
        c.SetServerName(overTds ? QStringLiteral("127.0.0.1,%1").arg(daemon.Port())
                                : QStringLiteral("sandbox:") + dir.filePath(QStringLiteral("instance")));
        c.SetServerVersion(16);
        // Only the TDS connection carries a login; the in-process one connects without.
        if (overTds) {
            c.SetLoginName(QStringLiteral("sa"));
            c.SetPassword(password);
        }
        return c;
    }

    void Execute(const QStringList& batches)
    {
        sql::ConnectOptions options;
        options.server = Connection().ServerName();
        // The in-process instance is reached with an integrated login, the daemon with sa and the
        // password.
        options.integrated = !overTds;
        options.login = QStringLiteral("sa");
        options.password = password;
        std::unique_ptr<sql::Session> session;
        try {
            session = sql::connect(options);
        } catch (...) {
            // QFAIL only returns from Execute. The daemon's standard error is added so that a
            // daemon which did not come up shows why.
            QFAIL(qPrintable(CurrentExceptionMessage() + QLatin1Char(' ') + daemon.StandardError()));
        }
        // All batches run on one session, so a USE in one batch decides the database of the
        // batches after it.
        for (const QString& batch : batches) {
            sql::CollectedResult result;
            session->execute(batch, result);
            QVERIFY2(!result.hasErrors(), qPrintable(batch + QStringLiteral(": ") + result.errorText()));
        }
    }

    void UseObjectEditors()
    {
        // Makes every editor window the main window opens an object editor bound to the given
        // connection. Tests that open editors through the main window or the manager call this
        // first.
        main->SetEditorWindowFactory([](TfrmMain& frame, const TRegisteredConnection& c) -> TTabSheetMDIChild* {
            return new TfrmEditor(&frame, c);
        });
    }

    TfrmEditor* NewEditor()
    {
        // Created directly on the connection, not through the main window's factory, and shown
        // before OptionsChanged is called.
        auto* w = new TfrmEditor(main.get(), Connection());
        w->SubWindow()->show();
        w->OptionsChanged();
        return w;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Only the TDS run needs a daemon; the in-process run opens the instance folder itself.
        if (overTds) {
            QString error;
            QVERIFY2(daemon.Start(QStringLiteral(TESSALY_SANDBOXD_PATH), dir.filePath(QStringLiteral("instance")), password, &error),
                     qPrintable(error));
        }
        // USE EdDb comes second so that the tables, view and procedure land in EdDb. The
        // procedure's text starts with a comment line that the load test expects to find again.
        Execute({QStringLiteral("CREATE DATABASE EdDb"),
                 QStringLiteral("USE EdDb"),
                 QStringLiteral("CREATE TABLE Orders (OrderID int NOT NULL PRIMARY KEY, Customer nvarchar(40), [Unit Price] money)"),
                 QStringLiteral("CREATE TABLE [Order Details] (OrderID int, Quantity int)"),
                 QStringLiteral("CREATE VIEW BigOrders AS SELECT OrderID FROM Orders"),
                 QStringLiteral("-- lists the orders\nCREATE PROCEDURE ListOrders AS SELECT OrderID FROM Orders")});
    }

    // Stop is called in both runs, including the in-process one where no daemon was started.
    void cleanupTestCase() { daemon.Stop(); }

    void init()
    {
        main = std::make_unique<TfrmMain>();
        main->OpenConnectionsAtStart = false;
        main->SetPasswordStore(nullptr);
        main->show();
    }

    void cleanup() { main.reset(); }

    // What the completion list offers while typing, and what choosing an entry puts in.
    void completion_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("first");      // the first entry, or empty for no list
        QTest::addColumn<QString>("choose");     // the entry chosen with Enter
        QTest::addColumn<QString>("result");
        // After FROM the list starts with the view BigOrders, and a name with a space is put in
        // square brackets when chosen.
        QTest::newRow("all tables and views after FROM") << "SELECT * FROM " << "BigOrders" << "Order Details"
                                                         << "SELECT * FROM [Order Details]";
        // The lowercase orders still finds the Orders table. Its entries show name and type, and
        // Unit Price gets brackets.
        QTest::newRow("columns of a table, in table order") << "SELECT orders." << "OrderID : int" << "Unit Price : money"
                                                            << "SELECT orders.[Unit Price]";
        // The text SELECT x FROM Orders o is set first, the x is removed and o. is typed in its
        // place, so the alias o must be found further right in the text.
        QTest::newRow("columns through an alias") << "SELECT x FROM Orders o|o." << "OrderID : int" << "Customer : nvarchar(40)"
                                                  << "SELECT o.Customer FROM Orders o";
        QTest::newRow("columns of a view") << "SELECT BigOrders." << "OrderID : int" << "OrderID : int"
                                           << "SELECT BigOrders.OrderID";
        // Neither x. nor a dot with nothing before it names anything, so no list appears and the
        // text stays as typed.
        QTest::newRow("neither an object nor an alias") << "SELECT x." << "" << "" << "SELECT x.";
        QTest::newRow("a dot at the very start") << "." << "" << "" << ".";
    }

    void completion()
    {
        QFETCH(QString, typed);
        QFETCH(QString, first);
        QFETCH(QString, choose);
        QFETCH(QString, result);
        test_support::RecordingMessageBox boxes;
        TfrmEditor* w = NewEditor();
        // The database must be set so its object names are loaded before typing; the next check
        // proves ListOrders is among them.
        QVERIFY2(w->SetDatabase(QStringLiteral("EdDb")), qPrintable(w->Error().Message));
        QVERIFY(w->ServerObjectNames().contains(QStringLiteral("ListOrders")));
        editor::SqlEditor* memo = w->Memo();
        // Focus is set because the key clicks that follow are meant for the memo.
        memo->setFocus();
        // "text|typed": the text is put in first and typing goes on in place of its "x".
        const qsizetype bar = typed.indexOf(QLatin1Char('|'));
        if (bar >= 0) {
            const QString before = typed.left(bar);
            typed = typed.mid(bar + 1);
            memo->setPlainText(before);
            QTextCursor cursor(memo->document());
            // The cursor goes to the x of the text put in first, and deleteChar removes it, so the
            // typed text lands where the x was.
            cursor.setPosition(int(before.indexOf(QLatin1Char('x'))));
            cursor.deleteChar();
            memo->setTextCursor(cursor);
        }
        QTest::keyClicks(memo, typed);
        QListWidget* list = w->CompletionList();
        if (first.isEmpty()) {
            // Events are processed once, so a list that was going to open would have done so
            // before it is checked to be hidden.
            QCoreApplication::processEvents();
            QVERIFY(!list->isVisible());
            QVERIFY(memo->isEnabled());
            QCOMPARE(memo->toPlainText(), result);
            QVERIFY(boxes.boxes.isEmpty());
            return;
        }
        // The list may open after a delay, so its visibility is polled. The first entry is current
        // when it opens.
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(list->item(0)->text(), first);
        // The chosen entry must be in the list exactly once. Return inserts it, closes the list
        // and must raise no message box.
        const auto found = list->findItems(choose, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        list->setCurrentItem(found.first());
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(!list->isVisible());
        QCOMPARE(memo->toPlainText(), result);
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    }

    // Escape inserts nothing; F3 shows the tables and views also with the assistant off.
    void escapeAndTablesAndViews()
    {
        TfrmEditor* w = NewEditor();
        QVERIFY(w->SetDatabase(QStringLiteral("EdDb")));
        // With the assistant off, typing after FROM opens no list, yet the object list action
        // still does.
        main->AppOptions().SQLAssistant = false;
        QTest::keyClicks(w->Memo(), QStringLiteral("SELECT * FROM "));
        QCoreApplication::processEvents();
        QVERIFY(!w->CompletionList()->isVisible());
        w->actObjsList->trigger();
        QTRY_VERIFY(w->CompletionList()->isVisible());
        QVERIFY(w->CompletionList()->count() >= 4);
        // Escape closes the list and leaves the text as typed.
        QTest::keyClick(w->CompletionList(), Qt::Key_Escape);
        QVERIFY(!w->CompletionList()->isVisible());
        QCOMPARE(w->Memo()->toPlainText(), QStringLiteral("SELECT * FROM "));
    }

    // An object is loaded, edited and compiled: its text began with a comment and CREATE, so the
    // compile alters it. A second editor for the same object (other letter case) is not opened.
    void loadEditAndCompileAnObject()
    {
        test_support::RecordingMessageBox boxes;
        UseObjectEditors();
        // Opening through the main window uses the factory set above, so the new child is a
        // TfrmEditor.
        QVERIFY2(main->OpenObjectEditor(Connection(), QStringLiteral("EdDb"), QStringLiteral("ListOrders"),
                                        ObjectKind::StoredProcedure),
                 qPrintable(main->Error().Message));
        QCOMPARE(main->EditorCount(), 1);
        auto* w = qobject_cast<TfrmEditor*>(main->Children().value(0));
        QVERIFY(w);
        // A loaded object exists on the server and needs no compile until its text changes.
        QVERIFY(w->Exists);
        QVERIFY(!w->NeedsCompile);
        QVERIFY(w->Memo()->toPlainText().startsWith(QStringLiteral("-- lists the orders\nCREATE PROCEDURE")));
        QCOMPARE(w->TabCaption(), QStringLiteral("EdDb\\ListOrders"));
        // Names given in another letter case find the open editor, so no second one is made and
        // the count stays 1.
        QVERIFY(main->OpenObjectEditor(Connection(), QStringLiteral("eddb"), QStringLiteral("LISTORDERS"),
                                       ObjectKind::StoredProcedure));
        QCOMPARE(main->EditorCount(), 1);

        w->Memo()->moveCursor(QTextCursor::End);
        QTest::keyClicks(w->Memo(), QStringLiteral(" WHERE OrderID > 10"));
        QVERIFY(w->NeedsCompile);
        // Compile succeeds because the procedure text began with CREATE, and NeedsCompile goes
        // back to false.
        QVERIFY2(w->Compile(), qPrintable(w->Error().Message));
        QVERIFY(!w->NeedsCompile);
        QVERIFY(boxes.boxes.isEmpty());

        // Read back by a new editor: the server holds the altered text.
        auto* again = NewEditor();
        // A bracketed name is accepted and reads the procedure as the server now holds it.
        again->PrepareObject(QStringLiteral("EdDb"), QStringLiteral("[ListOrders]"), ObjectKind::StoredProcedure, QString());
        QVERIFY2(again->LoadObject(), qPrintable(again->Error().Message));
        QVERIFY2(again->Memo()->toPlainText().contains(QStringLiteral("WHERE OrderID > 10")),
                 qPrintable(again->Memo()->toPlainText()));

        // A missing object and an unknown kind say so.
        again->PrepareObject(QStringLiteral("EdDb"), QStringLiteral("NoSuchView"), ObjectKind::View, QString());
        QVERIFY(!again->LoadObject());
        QCOMPARE(again->Error().Message, QStringLiteral("View: NoSuchView. Database: EdDb. Cannot find the object"));
        // Table is not a kind the editor loads, so the load fails with this message.
        again->PrepareObject(QStringLiteral("EdDb"), QStringLiteral("Orders"), ObjectKind::Table, QString());
        QVERIFY(!again->LoadObject());
        QCOMPARE(again->Error().Message, QStringLiteral("Editor: Uknown data type"));
    }

    // New on a database's Views, Stored Procedures or User Defined Functions folder in the server
    // manager opens an object editor on that database holding the template of a new object.
    void newObjectFromTheManager_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("firstLine");
        // The kind is kept as an int to fit the int column and is compared with the editor's
        // ObjectKind later.
        QTest::newRow("view") << "Views" << int(ObjectKind::View) << "New View" << "CREATE VIEW [OWNER].[VIEW NAME] AS";
        QTest::newRow("procedure") << "Stored Procedures" << int(ObjectKind::StoredProcedure) << "New Stored Procedure"
                                   << "CREATE PROCEDURE [OWNER].[PROCEDURE NAME] AS";
        QTest::newRow("function") << "User Defined Functions" << int(ObjectKind::UserDefinedFunction)
                                  << "New User Defined Function" << "CREATE FUNCTION [OWNER].[FUNCTION NAME] (PARAMETER LIST)";
    }

    void newObjectFromTheManager()
    {
        QFETCH(QString, folder);
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(QString, firstLine);
        test_support::RecordingMessageBox boxes;
        UseObjectEditors();
        TfrmManager* manager = main->OpenManager(Connection());
        QVERIFY2(manager, qPrintable(main->Error().Message));
        // Nodes are found by their path of captions from the root of the manager tree.
        QTreeWidgetItem* database = manager->FindNode({QStringLiteral("Databases"), QStringLiteral("EdDb")});
        QVERIFY(database);
        database->setExpanded(true);
        QTreeWidgetItem* node = manager->FindNode({QStringLiteral("Databases"), QStringLiteral("EdDb"), folder});
        QVERIFY(node);
        // New is enabled with the folder node current, and triggering it must raise no message
        // box.
        manager->TreeView()->setCurrentItem(node);
        QVERIFY(manager->actCreateNewObject()->isEnabled());
        manager->actCreateNewObject()->trigger();
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));

        QCOMPARE(main->EditorCount(), 1);
        TfrmEditor* editor = nullptr;
        // The loop picks the editor out of the children by its type rather than by their order.
        for (TTabSheetMDIChild* child : main->Children())
            if (auto* e = qobject_cast<TfrmEditor*>(child))
                editor = e;
        QVERIFY(editor);
        QCOMPARE(main->ActiveChild(), editor);
        QCOMPARE(editor->DatabaseName(), QStringLiteral("EdDb"));
        // The editor's name is the template's caption. The object does not exist yet, and its
        // untouched template needs no compile.
        QCOMPARE(editor->ObjectKind, kind);
        QCOMPARE(editor->ObjectName, name);
        QCOMPARE(editor->TabCaption(), QStringLiteral("EdDb\\") + name);
        QVERIFY(!editor->Exists);
        QVERIFY(!editor->NeedsCompile);
        // Only the first line of the template is compared.
        QCOMPARE(editor->Memo()->toPlainText().split(QLatin1Char('\n')).value(0), firstLine);
    }

    // The application's editor factory: a file dropped before any connection was used opens in an
    // unconnected editor named by the file; after one, the editor works on that server.
    void droppedFilesOpenInTheApplicationsEditors()
    {
        test_support::RecordingMessageBox boxes;
        // Uses the application's own factory instead of the one from UseObjectEditors.
        main->SetEditorWindowFactory(&OpenObjectEditorWindow);
        const QString file = dir.filePath(overTds ? QStringLiteral("tds.sql") : QStringLiteral("local.sql"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("SELECT OrderID FROM Orders\n");
        out.close();

        // OpenDroppedFiles returns the number of files it opened, here the one file.
        QCOMPARE(main->OpenDroppedFiles({file}), 1);
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
        auto* unconnected = qobject_cast<TfrmEditor*>(main->ActiveChild());
        QVERIFY(unconnected);
        // No connection has been used yet in this main window, so the editor has no session.
        QVERIFY(!unconnected->Session());
        QCOMPARE(unconnected->Memo()->toPlainText(), QStringLiteral("SELECT OrderID FROM Orders\n"));
        // The tab shows the bare file name, and the window caption shows the full path.
        QCOMPARE(unconnected->TabCaption(), QFileInfo(file).fileName());
        QCOMPARE(unconnected->WindowCaption(), file);
        QVERIFY(!unconnected->NeedsCompile);
        {
            // Closing it asks nothing: there is no object to compile and the file is unchanged.
            test_support::ScriptedQuestions questions;
            // ScriptedQuestions given no answers records any question asked, and none is expected
            // here.
            unconnected->SubWindow()->close();
            QVERIFY(questions.asked.isEmpty());
        }
        // The child goes away after close returns, so the count is polled until it reaches 0.
        QTRY_COMPARE(main->ChildCount(), 0);

        // With a last connection set, the same file opens in an editor that has a session on that
        // server.
        main->SetLastConnection(Connection());
        QCOMPARE(main->OpenDroppedFiles({file}), 1);
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
        auto* connected = qobject_cast<TfrmEditor*>(main->ActiveChild());
        QVERIFY(connected && connected->Session());
        QCOMPARE(connected->Memo()->toPlainText(), QStringLiteral("SELECT OrderID FROM Orders\n"));
    }

    // A new object is created from its text; a compile that fails keeps the window and the text
    // when closing with "Yes".
    void compileFailureKeepsTheText()
    {
        test_support::RecordingMessageBox boxes;
        UseObjectEditors();
        // A new view editor starts on the template, with the name New View.
        QVERIFY(main->OpenNewObjectEditor(Connection(), QStringLiteral("EdDb"), ObjectKind::View));
        auto* w = qobject_cast<TfrmEditor*>(main->Children().value(0));
        QVERIFY(w);
        QCOMPARE(w->ObjectName, QStringLiteral("New View"));
        QCOMPARE(w->Memo()->toPlainText(), QStringLiteral("CREATE VIEW [OWNER].[VIEW NAME] AS"));
        QVERIFY(!w->NeedsCompile);
        // Select all followed by typing replaces the whole template with a view that cannot
        // compile.
        w->Memo()->selectAll();
        QTest::keyClicks(w->Memo(), QStringLiteral("CREATE VIEW dbo.Broken AS SELECT FROM"));
        QVERIFY(w->NeedsCompile);
        {
            // The scripted Yes answers the close question, which asks whether to compile the
            // object, naming it.
            test_support::ScriptedQuestions questions({QMessageBox::Yes});
            w->SubWindow()->close();
            QCOMPARE(questions.asked, QStringList{QStringLiteral("Compile 'New View' ?")});
        }
        // The failed compile shows one box, and the window stays open with the broken text.
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY(boxes.boxes[0].text.startsWith(QStringLiteral("Cannot compile '")));
        QCOMPARE(main->Children().size(), 1);
        QCOMPARE(w->Memo()->toPlainText(), QStringLiteral("CREATE VIEW dbo.Broken AS SELECT FROM"));

        // Mended, it is created; its name and kind come from the text.
        w->Memo()->selectAll();
        QTest::keyClicks(w->Memo(), QStringLiteral("CREATE VIEW dbo.Fixed AS SELECT OrderID FROM Orders"));
        QVERIFY2(w->Compile(), qPrintable(w->Error().Message));
        // The name is taken from the text without its dbo. prefix, so mid(4) leaves Fixed.
        QCOMPARE(w->ObjectName, QStringLiteral("dbo.Fixed").mid(4));
        QCOMPARE(w->ObjectKind, ObjectKind::View);
        QVERIFY(w->Exists);
        // After SetDatabase, the server's object names include the new view.
        QVERIFY(w->SetDatabase(QStringLiteral("EdDb")));
        QVERIFY(w->ServerObjectNames().contains(QStringLiteral("Fixed")));
    }
};

int main(int argc, char** argv)
{
    // Both test objects run with the same arguments, the in-process one first.
    return tessaly::test_support::RunShellTest(argc, argv, [](int c, char** v) {
        SandboxEditorTest inProcess(false);
        SandboxEditorTest overTds(true);
        const int first = QTest::qExec(&inProcess, c, v);
        // qExec returns the number of failed tests, so OR-ing the two gives zero only when both
        // runs passed.
        return first | QTest::qExec(&overTds, c, v);
    });
}
#include "sandbox_editor_test.moc"
