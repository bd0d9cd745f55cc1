// The console window driven as a user would, offscreen, on an in-process sandbox: opened by the main
// window, two batches with Execute All (F7), then a long batch stopped with Cancel (Ctrl+F5).
#include <QApplication>
#include <QComboBox>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "query/query_data_window.h"
#include "query/query_window.h"
#include "sandbox/engine/instance.h"
#include "shell/main_window.h"
#include "tests/shell/shell_test_support.h"

using namespace tessaly;

class ConsoleWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The instance lives under the temporary directory and is held in m_instance for every
        // test; server() builds the "sandbox:" name from the same path.
        m_instance = sandbox::Instance::shared(m_dir.path() + QStringLiteral("/instance"), m_password);
        auto admin = std::make_unique<TSQLServer2000>();
        admin->TakeConnection(server(), QStringLiteral("sa"), m_password, false);
        QVERIFY2(admin->Connect(), qPrintable(admin->ErrorMessage()));
        // Creates the Shop database in master, so the console can later open on it.
        QVERIFY(admin->ExecuteSQL(QStringLiteral("master"), QStringLiteral("CREATE DATABASE Shop")));
    }

    void executeAllThenCancel()
    {
        TfrmMain frame;
        // No saved connections on start and no password store; the factory lets OpenQueryConsole
        // build a query window.
        frame.OpenConnectionsAtStart = false;
        frame.SetPasswordStore(nullptr);
        frame.SetQueryConsoleFactory(&OpenQueryConsoleWindow);
        frame.resize(1000, 700);
        frame.show();
        TRegisteredConnection connection;
        connection.SetServerName(server());
        connection.SetLoginName(QStringLiteral("sa"));
        connection.SetPassword(m_password);
        connection.SetServerVersion(16);
        // The cast gives null if the opened window is not a TfrmQuery; the frame's error message
        // then explains the failure.
        auto* window = qobject_cast<TfrmQuery*>(frame.OpenQueryConsole(connection, QStringLiteral("Shop")));
        QVERIFY2(window, qPrintable(frame.Error().Message));
        TQueryConsole* model = window->Console();
        QCOMPARE(window->cbDatabase()->currentText(), QStringLiteral("Shop"));
        QCOMPARE(window->Title(), QStringLiteral("sa@") + connection.DisplayName());
        frame.activateWindow();
        // The frame must be the active window before key clicks can reach the memo and its
        // shortcuts.
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        window->Memo()->setFocus();

        // One spy serves both runs; each wait returns on the next RunFinished.
        QSignalSpy finished(model, &TQueryConsole::RunFinished);
        window->Memo()->setPlainText(QStringLiteral("PRINT 'batch one'\nSELECT 1 AS a\nGO\nPRINT 'batch two'\nSELECT 2 AS b"));
        QTest::keyClick(window->Memo(), Qt::Key_F7);
        QVERIFY(finished.wait(20000));
        const QString messages = window->MsgMemo()->toPlainText();
        QVERIFY2(messages.contains(QStringLiteral("batch one")) && messages.contains(QStringLiteral("batch two")), qPrintable(messages));
        // Both batches print their messages, yet a single result page is expected, and it holds
        // the second batch's column b.
        QCOMPARE(window->pgBatchResults()->count(), 1);
        QCOMPARE(window->PageControl()->currentWidget(), window->pgBatchResults());
        auto* result = window->ResultWindows().first();
        QCOMPARE(result->DataGrid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("b"));
        QCOMPARE(result->DataGrid()->model()->index(0, 0).data().toString(), QStringLiteral("2"));
        QVERIFY(!result->actFetchNextPage()->isEnabled());
        QCOMPARE(window->Memo()->ExecutionLine(), 0);

        window->Memo()->setPlainText(QStringLiteral("WAITFOR DELAY '00:01:00'"));
        // The run is asynchronous, so the console already reports Executing on the next line. The
        // one-minute WAITFOR outlasts the 20-second wait, so only the cancel can end it in time.
        QTest::keyClick(window->Memo(), Qt::Key_F5);
        QVERIFY(model->Executing());
        QVERIFY(window->actCancelQuery()->isEnabled());
        QVERIFY(!window->actExecDmoCmd()->isEnabled());
        QVERIFY(!window->cbDatabase()->isEnabled());
        // While the run is going, Execute and the database box stay disabled until Cancel ends it.
        QTest::keyClick(window->Memo(), Qt::Key_F5, Qt::ControlModifier);
        QVERIFY(finished.wait(20000));
        QVERIFY(window->MsgMemo()->toPlainText().contains(QStringLiteral("The query was cancelled.")));
        QVERIFY(window->actExecDmoCmd()->isEnabled());
        QVERIFY(!window->actCancelQuery()->isEnabled());
        QVERIFY(window->cbDatabase()->isEnabled());
    }

private:
    // Builds the sandbox server name from the same path the instance was created on.
    QString server() const { return QStringLiteral("sandbox:") + m_dir.path() + QStringLiteral("/instance"); }

    QTemporaryDir m_dir;
    QString m_password = QStringLiteral("Window-test-1");
    std::shared_ptr<sandbox::Instance> m_instance;
};

TESSALY_SHELL_TEST_MAIN(ConsoleWindowTest)
#include "console_window_test.moc"
