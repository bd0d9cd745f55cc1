// The query console's logic against the sandbox on both transports: what runs, batches and their
// errors, Select & Edit, transactions, database changes and Cancel.
#include <gtest/gtest.h>

#include "console_fixture.h"
#include "sqltext/memory_text_source.h"

using namespace tessaly;
using namespace tessaly::query_test;

namespace {

// Each test runs once per transport on a fresh sandbox from ConsoleFixture, which already holds
// the database Shop.
class ConsoleSandboxTest : public ConsoleFixture {
protected:
    // Runs the editor's text as a user would and waits for the end of the run.
    void runText(TQueryConsole& console, const QString& text, TConsoleRun run, qsizetype selStart = 0, qsizetype selLength = 0)
    {
        // The console reads its text and selection from the editor, so both are set before
        // Execute. The editor is a field because the console keeps only its address.
        editor.SetText(text);
        editor.SetSelection(selStart, selLength);
        console.Editor = &editor;
        console.Execute(run);
        // waitForRun returns at once if the run has already ended; otherwise it waits for
        // RunFinished.
        ASSERT_TRUE(waitForRun(console));
        ASSERT_FALSE(console.Executing());
    }

    // Collects one value per result pager: the first cell of each result set on the batch page.
    static QStringList firstValues(TQueryConsole& console)
    {
        QStringList values;
        for (TQueryDataPager* pager : console.ResultPagers())
            values << pager->Model()->data(pager->Model()->index(0, 0)).toString();
        return values;
    }

    MemoryTextSource editor;
};

TEST_P(ConsoleSandboxTest, RunsTheSelectionTheCommandAtTheCaretOrEverything)
{
    auto console = openConsole();
    // A blank line follows the first command, so first stands alone while second and third form
    // one block; third is the offset of the last line.
    const QString text = QStringLiteral("SELECT 'first' AS c\r\n\r\nSELECT 'second' AS c\r\nSELECT 'third' AS c");
    const qsizetype third = text.indexOf(QStringLiteral("SELECT 'third'"));
    struct Case {
        bool selected;
        TConsoleRun run;
        QStringList results;
        int gutter;
    };
    const QList<Case> cases{
        {false, TConsoleRun::Execute, {QStringLiteral("second"), QStringLiteral("third")}, 2},
        {true, TConsoleRun::Execute, {QStringLiteral("third")}, 3},
        {true, TConsoleRun::ExecuteAll, {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}, 0},
        {false, TConsoleRun::ExecuteAll, {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}, 0},
    };
    for (const Case& c : cases) {
        // The selection runs from the last line to the end of the text, or has length 0 so that
        // only the caret stays there.
        runText(*console, text, c.run, third, c.selected ? text.size() - third : 0);
        EXPECT_EQ(firstValues(*console), c.results) << "selected " << c.selected << ", run " << int(c.run);
        EXPECT_EQ(console->GutterLine(), c.gutter);
        EXPECT_TRUE(console->BatchPageVisible());
        EXPECT_EQ(console->CurrentPage(), TConsolePage::BatchData);
        EXPECT_TRUE(console->MessageText().contains(QStringLiteral("Data Result(s): %1").arg(c.results.size())));
    }
}

TEST_P(ConsoleSandboxTest, BatchesRunInOrderAndTheFirstErrorStopsThem)
{
    run(QStringLiteral("CREATE TABLE T (n int)"), QStringLiteral("Shop"));
    auto console = openConsole();
    // Three batches separated by GO: the first inserts 1 and prints, the second names a missing
    // table, and the third would insert 3.
    runText(*console, QStringLiteral("INSERT INTO T VALUES (1)\r\nPRINT 'one done'\r\nGO\r\nSELECT * FROM Missing\r\n"
                                     "GO\r\nINSERT INTO T VALUES (3)"), TConsoleRun::ExecuteAll);
    const QString messages = console->MessageText();
    EXPECT_TRUE(messages.contains(QStringLiteral("one done"))) << messages.toStdString();
    EXPECT_TRUE(messages.contains(QStringLiteral("Error(s)\n--------------------\nInvalid object name 'Missing'.")))
        << messages.toStdString();
    // The error stops the run, so the third batch never inserts and no success line is written. T
    // holds only the row 1.
    EXPECT_FALSE(messages.contains(QStringLiteral("completed successfully")));
    EXPECT_EQ(run(QStringLiteral("SELECT n FROM T"), QStringLiteral("Shop")).resultSets[0].rows,
              (QList<QList<QVariant>>{{1}}));

    // two batches: both batches' messages, the last batch's rows only
    runText(*console, QStringLiteral("PRINT 'batch one'\r\nSELECT 1 AS a\r\nGO\r\nPRINT 'batch two'\r\nSELECT n FROM T"),
            TConsoleRun::ExecuteAll);
    EXPECT_TRUE(console->MessageText().contains(QStringLiteral("batch one")));
    EXPECT_TRUE(console->MessageText().contains(QStringLiteral("batch two")));
    EXPECT_TRUE(console->MessageText().contains(QStringLiteral("(1 row(s) affected)")));
    // Only the last batch's result set stays, so there is one pager and its field is n from T, not
    // a.
    ASSERT_EQ(console->ResultPagers().size(), 1);
    EXPECT_EQ(console->ResultPagers()[0]->Data()->Fields[0].FieldName, QStringLiteral("n"));
    EXPECT_FALSE(console->StatusPanel(6).isEmpty());
}

TEST_P(ConsoleSandboxTest, PrintOnlyRunsAndSelectEditSkipsIt)
{
    auto console = openConsole();
    // parse only: nothing runs, a syntax error is still found
    runText(*console, QStringLiteral("SELECT 1 AS a\r\nPRINT 'not run'"), TConsoleRun::Parse);
    // Parse checks the text without running it, so there are no result sets and no printed text,
    // only the success line.
    EXPECT_TRUE(console->ResultPagers().isEmpty());
    EXPECT_EQ(console->MessageText(), QStringLiteral("\nThe command(s) completed successfully."));
    runText(*console, QStringLiteral("SELECT FROM WHERE"), TConsoleRun::Parse);
    EXPECT_TRUE(console->MessageText().contains(QStringLiteral("Error(s)")));
    runText(*console, QStringLiteral("SELECT 5 AS n"), TConsoleRun::Execute);
    EXPECT_EQ(firstValues(*console), QStringList{QStringLiteral("5")});

    runText(*console, QStringLiteral("PRINT 'hello'"), TConsoleRun::Execute);
    EXPECT_EQ(console->MessageText(), QStringLiteral("hello\n\nThe command(s) completed successfully."));
    EXPECT_TRUE(console->ResultPagers().isEmpty());
    // Under Select & Edit the PRINT produces nothing, so hello is missing and the Messages page is
    // shown.
    runText(*console, QStringLiteral("PRINT 'hello'"), TConsoleRun::SelectEdit);
    EXPECT_EQ(console->MessageText(), QStringLiteral("\nThe command(s) completed successfully."));
    EXPECT_EQ(console->CurrentPage(), TConsolePage::Messages);
}

TEST_P(ConsoleSandboxTest, SelectAndEditUpdatesAndSelects)
{
    run(QStringLiteral("CREATE TABLE P (id int PRIMARY KEY, v int)\r\nINSERT INTO P VALUES (1, 0)\r\n"
                       "INSERT INTO P VALUES (2, 0)\r\nINSERT INTO P VALUES (3, 0)"), QStringLiteral("Shop"));
    auto console = openConsole();
    // An UPDATE under Select & Edit still runs and reports the rows it changed.
    runText(*console, QStringLiteral("UPDATE P SET v = v + 1"), TConsoleRun::SelectEdit);
    EXPECT_EQ(console->MessageText(), QStringLiteral("\n(3 row(s) affected)"));
    EXPECT_EQ(console->StatusPanel(3), QStringLiteral("3 rows"));

    // A SELECT under Select & Edit fills the editable grid on the AdoData page instead of the
    // batch pagers.
    runText(*console, QStringLiteral("SELECT id, v FROM P ORDER BY id"), TConsoleRun::SelectEdit);
    EXPECT_EQ(console->CurrentPage(), TConsolePage::AdoData);
    ASSERT_EQ(console->AdoModel()->rowCount(), 3);
    EXPECT_TRUE(console->Actions().RecordCount);
    // an edit in the grid is posted to the table at once
    EXPECT_TRUE(console->AdoModel()->setData(console->AdoModel()->index(1, 1), QVariant(42)));
    EXPECT_EQ(run(QStringLiteral("SELECT v FROM P WHERE id = 2"), QStringLiteral("Shop")).scalar().toInt(), 42);

    runText(*console, QStringLiteral("SELECT * FROM Nowhere"), TConsoleRun::SelectEdit);
    EXPECT_TRUE(console->MessageText().contains(QStringLiteral("Error(s)\n--------------------\nInvalid object name 'Nowhere'.")))
        << console->MessageText().toStdString();
}

TEST_P(ConsoleSandboxTest, AnOpenTransactionHoldsUntilCommitted)
{
    run(QStringLiteral("CREATE TABLE T (n int)"), QStringLiteral("Shop"));
    TConsoleSettings settings;
    // With implicit transactions on, the INSERT leaves a transaction open after its batch ends.
    settings.ImplicitTransaction = true;
    auto console = openConsole(settings);
    EXPECT_TRUE(console->ImplicitTransactionOn());
    runText(*console, QStringLiteral("INSERT INTO T VALUES (1)"), TConsoleRun::Execute);
    EXPECT_EQ(console->OpenTransactions(), 1);
    EXPECT_EQ(console->StatusPanel(5), QStringLiteral("Transaction(s): 1"));
    runText(*console, QStringLiteral("SELECT @@TRANCOUNT AS t"), TConsoleRun::Execute); // carries across batches
    EXPECT_EQ(firstValues(*console), QStringList{QStringLiteral("1")});

    // While a transaction is open, Select & Edit and refreshing the database list are refused, the
    // refusal is a Notice, and closing asks whether to commit.
    const TConsoleActions actions = console->Actions();
    EXPECT_FALSE(actions.SelectEdit);
    EXPECT_TRUE(actions.Commit);
    EXPECT_TRUE(actions.Rollback);
    EXPECT_FALSE(console->RefreshDatabaseList());
    EXPECT_EQ(console->ErrorCode(), ErrorCode::Notice);
    EXPECT_EQ(console->CloseQuery(), TCloseAnswer::AskCommit);

    ASSERT_TRUE(console->CommitTransaction()) << console->ErrorMessage().toStdString();
    EXPECT_EQ(console->OpenTransactions(), 0);
    EXPECT_EQ(console->CloseQuery(), TCloseAnswer::Close);
    EXPECT_TRUE(console->Actions().SelectEdit);
    // After the commit the inserted row is visible to the admin session.
    EXPECT_EQ(run(QStringLiteral("SELECT COUNT(*) FROM T"), QStringLiteral("Shop")).scalar().toInt(), 1);

    // nested transactions: one COMMIT leaves the count the server keeps
    runText(*console, QStringLiteral("BEGIN TRANSACTION\r\nBEGIN TRANSACTION"), TConsoleRun::Execute);
    ASSERT_EQ(console->OpenTransactions(), 2);
    // COMMIT lowers the server's count by one, from 2 to 1, and ROLLBACK then ends the level that
    // is left.
    console->CommitTransaction();
    EXPECT_EQ(console->OpenTransactions(), 1);
    EXPECT_TRUE(console->RollbackTransaction());
    EXPECT_EQ(console->OpenTransactions(), 0);
}

TEST_P(ConsoleSandboxTest, ADatabaseThatCannotBeUsedIsRefused)
{
    auto console = openConsole();
    EXPECT_TRUE(console->Databases().contains(QStringLiteral("Shop")));
    // The console stays on Shop and reconnects to it after the refused change.
    EXPECT_FALSE(console->ChangeDatabase(QStringLiteral("NoSuchDb")));
    EXPECT_EQ(console->DatabaseName, QStringLiteral("Shop"));
    EXPECT_FALSE(console->ErrorMessage().isEmpty());
    EXPECT_TRUE(console->Actions().SelectEdit); // connected again to the previous database

    // a hostile name is one database name, in the recordset connection and in the runs
    const QString hostile = QStringLiteral("x'];DROP DATABASE Shop--");
    // Inside the brackets the ] of the name is doubled, so the server creates a single database
    // whose name is the whole hostile text. ChangeDatabase and both kinds of run reach it only if
    // each one quotes the name as one identifier.
    run(QStringLiteral("CREATE DATABASE [x']];DROP DATABASE Shop--]"));
    ASSERT_TRUE(console->ChangeDatabase(hostile)) << console->ErrorMessage().toStdString();
    runText(*console, QStringLiteral("SELECT DB_NAME() AS d"), TConsoleRun::Execute);
    // DB_NAME returns the whole text, so the batch ran in that database; the later change back to
    // Shop shows Shop still exists.
    EXPECT_EQ(firstValues(*console), QStringList{hostile});
    runText(*console, QStringLiteral("SELECT DB_NAME() AS d"), TConsoleRun::SelectEdit);
    EXPECT_EQ(console->AdoModel()->index(0, 0).data().toString(), hostile);
    ASSERT_TRUE(console->ChangeDatabase(QStringLiteral("Shop")));

    // a run in a database that cannot be selected fails instead of running elsewhere
    console->DatabaseName = QStringLiteral("NoSuchDb");
    // Setting DatabaseName directly skips ChangeDatabase's check, so the run itself must fail and
    // show no rows instead of running in whatever database the session was in.
    runText(*console, QStringLiteral("SELECT DB_NAME()"), TConsoleRun::Execute);
    EXPECT_TRUE(console->MessageText().contains(QStringLiteral("Error(s)")));
    EXPECT_TRUE(console->ResultPagers().isEmpty());
}

TEST_P(ConsoleSandboxTest, CancelStopsALongBatchAndTheConsoleStaysUsable)
{
    auto console = openConsole();
    // A one-minute wait keeps the run busy long enough to check the console's state while it
    // executes.
    editor.SetText(QStringLiteral("WAITFOR DELAY '00:01:00'"));
    console->Editor = &editor;
    // The spy is made before Execute so that a RunFinished emitted soon after is not missed.
    QSignalSpy finished(console.get(), &TQueryConsole::RunFinished);
    console->Execute(TConsoleRun::Execute);
    EXPECT_TRUE(console->Executing());
    EXPECT_EQ(console->CloseQuery(), TCloseAnswer::RefuseExecuting);
    EXPECT_TRUE(console->Actions().Cancel);
    EXPECT_FALSE(console->Actions().Execute);
    EXPECT_FALSE(console->Actions().ChangeDatabase);
    console->CancelQuery();
    // The 20-second limit is well below the minute the batch would take, so finishing in time
    // shows the cancel took effect.
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_FALSE(console->Executing());
    EXPECT_TRUE(console->MessageText().contains(QStringLiteral("The query was cancelled."))) << console->MessageText().toStdString();

    // The same console then runs a new batch and returns its rows.
    runText(*console, QStringLiteral("SELECT 7 AS n"), TConsoleRun::Execute);
    EXPECT_EQ(firstValues(*console), QStringList{QStringLiteral("7")});
}

// Creates one instance of every test for each transport value, named by TransportNamer.
INSTANTIATE_TEST_SUITE_P(Transports, ConsoleSandboxTest, ::testing::ValuesIn(sandbox::test::transportValues()),
                         sandbox::test::TransportNamer());

} // namespace
