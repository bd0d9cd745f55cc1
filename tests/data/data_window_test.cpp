// The table data window on the sandbox, in-process and over TDS: opening hostile names, editing in
// place, pasting into an identity column, filters, sorts, value search, layouts across reloads,
// the memo window, a table dropped under the window, and closing while busy.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QListWidget>
#include <QTimer>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "data/data_window.h"
#include "data/field_search_value.h"
#include "data/memo_cell_delegate.h"
#include "data/memo_window.h"
#include "query/console_fixture.h"
#include "shell/main_window.h"
#include "support/recording_message_box.h"
#include "tests/shell/shell_test_support.h"

using namespace tessaly;
using namespace tessaly::query_test;

namespace {

// Runs each test once per transport against the sandbox, with a fresh main window around the data
// windows.
class DataWindowTest : public ConsoleFixture {
protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        frame = std::make_unique<TfrmMain>();
        // No connections open at start and no password store, so the frame neither opens saved
        // connections nor uses a keyring.
        frame->OpenConnectionsAtStart = false;
        frame->SetPasswordStore(nullptr);
        frame->resize(1000, 700);
        frame->show();
    }
    void TearDown() override
    {
        // The frame owns the data windows, so resetting it first closes them before the console
        // fixture's own teardown.
        frame.reset();
        ConsoleFixture::TearDown();
    }

    TfrmData* newWindow()
    {
        // The frame is the parent, so the window is deleted with it; the factory comes from the
        // console fixture.
        auto* window = new TfrmData(frame.get(), grid::GridBanding{}, factory());
        window->ServerName = QStringLiteral("sandbox");
        window->DatabaseName = QStringLiteral("Shop");
        window->LoginName = QStringLiteral("sa");
        window->Password = SaPassword;
        window->SubWindow()->show();
        return window;
    }

    // Opens the table and waits up to 20 s for the load job; a failed start is reported with the
    // window's error text.
    TfrmData* open(const QString& table)
    {
        TfrmData* window = newWindow();
        QSignalSpy done(window, &TfrmData::JobFinished);
        EXPECT_TRUE(window->OpenTable(table)) << window->Error().Message.toStdString();
        EXPECT_TRUE(done.wait(20000));
        return window;
    }

    // Checks for a signal already caught first, since a job that ends inside action would
    // otherwise leave wait() blocking for a second JobFinished until the timeout.
    static bool waitFor(TfrmData* window, const std::function<void()>& action)
    {
        QSignalSpy done(window, &TfrmData::JobFinished);
        action();
        return done.count() > 0 || done.wait(20000);
    }

    // Display text of one model cell.
    static QString cell(TfrmData* window, int row, int column)
    {
        return window->Model().index(row, column).data().toString();
    }

    std::unique_ptr<TfrmMain> frame;
};

TEST_P(DataWindowTest, HostileNameOpensEditsAndPastesIntoIdentity)
{
    // Both the table and a column carry a closing bracket, which is doubled in the T-SQL names.
    run(QStringLiteral("CREATE TABLE [a]]b] (id int IDENTITY(1,1) PRIMARY KEY, [na]]me] varchar(20), qty int)\r\n"
                       "INSERT INTO [a]]b] ([na]]me], qty) VALUES ('one', 1)\r\n"
                       "INSERT INTO [a]]b] ([na]]me], qty) VALUES ('two', 2)"), QStringLiteral("Shop"));
    TfrmData* window = open(QStringLiteral("a]b"));
    ASSERT_EQ(window->Model().rowCount(), 2);
    // Captions show the name unescaped.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("sa@sandbox\\Shop\\a]b"));
    EXPECT_EQ(window->TabCaption(), QStringLiteral("Shop\\a]b"));

    // Editing a cell posts to the server at once, as the SELECT right after it shows.
    EXPECT_TRUE(window->Model().setData(window->Model().index(1, 1), QStringLiteral("deux")));
    EXPECT_EQ(run(QStringLiteral("SELECT [na]]me] FROM [a]]b] WHERE id = 2"), QStringLiteral("Shop")).scalar().toString(),
              QStringLiteral("deux"));

    window->dbGrid()->setCurrentIndex(window->Model().index(1, 1));
    ASSERT_TRUE(window->CopyRecord());
    ASSERT_TRUE(window->actPasteRecord->isEnabled());
    // The paste copies row 1, just set to deux, into a new record.
    ASSERT_TRUE(window->PasteRecord());
    EXPECT_EQ(window->Model().rowCount(), 3);
    EXPECT_TRUE(window->Model().data(window->Model().index(2, 0)).toString().isEmpty()); // identity left to the server
    // Posting lets the server fill the identity, which becomes 3 after ids 1 and 2.
    window->Navigate(TfrmData::nbPost);
    EXPECT_FALSE(window->Model().Inserting());
    EXPECT_EQ(cell(window, 2, 0), QStringLiteral("3"));
    EXPECT_EQ(run(QStringLiteral("SELECT COUNT(*) FROM [a]]b] WHERE [na]]me] = 'deux'"), QStringLiteral("Shop")).scalar().toInt(), 2);

    // the same table again activates the open window
    EXPECT_TRUE(frame->FindDataWindow(QStringLiteral("SANDBOX"), QStringLiteral("shop"), QStringLiteral("A]B")));
}

TEST_P(DataWindowTest, FiltersSortsAndRefusesMemoSort)
{
    run(QStringLiteral("CREATE TABLE [Order Details] (id int PRIMARY KEY, product varchar(20), qty int, notes text)\r\n"
                       "INSERT INTO [Order Details] VALUES (1, 'Chai', 5, 'x')\r\n"
                       "INSERT INTO [Order Details] VALUES (2, 'Chang', 20, NULL)\r\n"
                       "INSERT INTO [Order Details] VALUES (3, 'Chang', 30, NULL)\r\n"
                       "INSERT INTO [Order Details] VALUES (4, 'Tofu', 40, NULL)"), QStringLiteral("Shop"));
    // Records message boxes instead of showing them, so the test can read their text and kind.
    test_support::RecordingMessageBox boxes;
    TfrmData* window = open(QStringLiteral("Order Details"));
    ASSERT_EQ(window->Model().rowCount(), 4);
    // Without a filter there is nothing to remove, and without a search value there is no Find
    // Next.
    EXPECT_FALSE(window->actRemove->isEnabled());
    EXPECT_FALSE(window->actFindNextValue->isEnabled());

    // Column 3 is the text memo column: it cannot be filtered, and sorting on it shows an
    // information box without starting a job.
    window->SelectField(3);
    EXPECT_FALSE(window->actAddFilter->isEnabled());
    window->SortAscending();
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Cannot order by the filed 'notes'"));
    EXPECT_EQ(boxes.boxes[0].kind, MessageBoxKind::Information);

    window->SelectField(1);
    ASSERT_TRUE(window->actAddFilter->isEnabled());
    // Filters add up: LIKE Ch% keeps three rows, and qty >= 10 then leaves the two Chang rows.
    ASSERT_TRUE(waitFor(window, [&] { window->ApplyFilter(QStringLiteral("LIKE"), QStringLiteral("Ch%")); }));
    window->SelectField(2);
    ASSERT_TRUE(waitFor(window, [&] { window->ApplyFilter(QStringLiteral(">="), QStringLiteral("10")); }));
    EXPECT_EQ(window->Model().rowCount(), 2);
    EXPECT_TRUE(window->actRemove->isEnabled());

    // In multi-column mode each sort adds a field after the ones already set instead of replacing
    // them.
    window->SetMultiColumnSort(true);
    window->SelectField(1);
    ASSERT_TRUE(waitFor(window, [&] { window->SortAscending(); }));
    window->SelectField(2);
    ASSERT_TRUE(waitFor(window, [&] { window->SortDescending(); }));
    EXPECT_EQ(window->Data().SqlLines().last(), QStringLiteral("ORDER BY [product] ASC,[qty] DESC"));
    // Both rows are Chang, so qty descending decides: 30 comes before 20.
    EXPECT_EQ(cell(window, 0, 2), QStringLiteral("30"));
    EXPECT_EQ(cell(window, 1, 2), QStringLiteral("20"));
    EXPECT_EQ(window->SelectedField(), 2); // the selected field survives the reload

    window->dbGrid()->setCurrentIndex(window->Model().index(1, 2));
    ASSERT_TRUE(waitFor(window, [&] { window->CountRecords(); }));
    // Panel 2 of the status bar holds the count.
    EXPECT_EQ(window->Panel(2), QStringLiteral("Records: 2"));
    EXPECT_EQ(window->dbGrid()->currentIndex(), window->Model().index(1, 2)); // counting keeps the place

    // Clearing filter and sort brings back all four rows and disables Remove again.
    ASSERT_TRUE(waitFor(window, [&] { window->RemoveFilterSort(); }));
    EXPECT_EQ(window->Model().rowCount(), 4);
    EXPECT_FALSE(window->actRemove->isEnabled());
    // No further message boxes appeared after the memo-sort one.
    EXPECT_EQ(boxes.boxes.size(), 1);
}

TEST_P(DataWindowTest, FindNextUsesToleranceAndReturnsAtTheEnd)
{
    run(QStringLiteral("CREATE TABLE Prices (id int PRIMARY KEY, price float, name varchar(10))\r\n"
                       "INSERT INTO Prices VALUES (1, 1.2302, 'a')\r\nINSERT INTO Prices VALUES (2, 1.23004, 'b')\r\n"
                       "INSERT INTO Prices VALUES (3, 9, 'Abc')\r\nINSERT INTO Prices VALUES (4, 1.23, 'd')"),
        QStringLiteral("Shop"));
    test_support::RecordingMessageBox boxes;
    TfrmData* window = open(QStringLiteral("Prices"));
    window->SelectField(0);
    // abc cannot be converted for the integer id column, so a box reports it and no search starts.
    window->FindValue(QStringLiteral("abc"));
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Cannot search invalid value 'abc'"));
    window->FindValue(QStringLiteral("   ")); // blanks: nothing happens
    EXPECT_FALSE(window->Searching());

    window->SelectField(1);
    // Column 1 is price; the rows hold 1.2302, 1.23004, 9 and 1.23.
    ASSERT_TRUE(waitFor(window, [&] { window->FindValue(QStringLiteral("1.23")); }));
    EXPECT_TRUE(window->actFindNextValue->isEnabled());
    EXPECT_EQ(window->dbGrid()->currentIndex().row(), 3); // Find Value: the number itself
    window->Navigate(TfrmData::nbFirst);
    // From the first row, the tolerant comparison skips 1.2302 and stops at 1.23004.
    ASSERT_TRUE(waitFor(window, [&] { window->FindNextValue(); }));
    EXPECT_EQ(window->dbGrid()->currentIndex().row(), 1);
    EXPECT_TRUE(window->Panel(4).isEmpty());
    ASSERT_TRUE(waitFor(window, [&] { window->FindNextValue(); }));
    EXPECT_EQ(window->dbGrid()->currentIndex().row(), 3);
    // No match lies past row 3, so the walk puts the cursor back on the row it began from and the
    // panel reports the end.
    ASSERT_TRUE(waitFor(window, [&] { window->FindNextValue(); }));
    EXPECT_EQ(window->dbGrid()->currentIndex().row(), 3); // back where the walk started
    EXPECT_EQ(window->Panel(4), QStringLiteral(" Reached the end of the recordset"));

    window->SelectField(2);
    EXPECT_FALSE(window->actFindNextValue->isEnabled()); // another column clears the search value
    ASSERT_TRUE(waitFor(window, [&] { window->FindValue(QStringLiteral("zz")); }));
    // A value with no match leaves this text in panel 4.
    EXPECT_EQ(window->Panel(4), QStringLiteral(" Cannot find value 'zz'"));
}

TEST_P(DataWindowTest, LayoutSurvivesReloadAndGainedColumn)
{
    run(QStringLiteral("CREATE TABLE Wide (a int PRIMARY KEY, b int, c int)\r\nINSERT INTO Wide VALUES (1, 2, 3)"),
        QStringLiteral("Shop"));
    TfrmData* window = open(QStringLiteral("Wide"));
    QHeaderView* header = window->dbGrid()->horizontalHeader();
    // Logical column 2 is moved to the front and widened.
    header->moveSection(2, 0);
    header->resizeSection(2, 171);
    ASSERT_TRUE(waitFor(window, [&] { window->CountRecords(); })); // counting keeps the layout
    EXPECT_EQ(header->logicalIndex(0), 2);
    EXPECT_EQ(header->sectionSize(2), 171);

    run(QStringLiteral("ALTER TABLE Wide ADD d int NULL"), QStringLiteral("Shop"));
    // Counts RowsStarted to check that the refresh streamed rows into the grid.
    QSignalSpy started(&window->Data(), &TTableData::RowsStarted);
    ASSERT_TRUE(waitFor(window, [&] { window->Refresh(); }));
    // the grid showed the rows while they were read, and kept that cache when the job ended
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(window->Model().Rows(), window->Data().Query().Rows());
    ASSERT_EQ(window->Model().columnCount(), 4);
    EXPECT_EQ(header->logicalIndex(0), 2);
    EXPECT_EQ(header->sectionSize(2), 171);
    // The added column d, unknown to the captured layout, takes the last visual place.
    EXPECT_EQ(header->visualIndex(3), 3);
}

TEST_P(DataWindowTest, MemoWindowPostsEscapesAndReportsFailure)
{
    run(QStringLiteral("CREATE TABLE Notes (id int PRIMARY KEY, body text)\r\nINSERT INTO Notes VALUES (1, 'old')"),
        QStringLiteral("Shop"));
    TfrmData* window = open(QStringLiteral("Notes"));
    const QModelIndex body = window->Model().index(0, 1);
    // Only the text column gets the memo delegate.
    EXPECT_TRUE(qobject_cast<TMemoCellDelegate*>(window->dbGrid()->itemDelegateForColumn(1))); // its ellipsis button
    EXPECT_FALSE(qobject_cast<TMemoCellDelegate*>(window->dbGrid()->itemDelegateForColumn(0)));
    {
        TfrmMemo memo(body, window);
        memo.SetDataField(QStringLiteral("body"));
        EXPECT_EQ(memo.windowTitle(), QStringLiteral("Memo: body"));
        memo.dbMemo()->setPlainText(QStringLiteral("escaped"));
        // Escape closes without saving, so the server keeps the old text.
        QTest::keyClick(memo.dbMemo(), Qt::Key_Escape);
        EXPECT_FALSE(memo.SaveOnClose);
    }
    EXPECT_EQ(run(QStringLiteral("SELECT body FROM Notes"), QStringLiteral("Shop")).scalar().toString(), QStringLiteral("old"));
    {
        TfrmMemo memo(body, window);
        memo.dbMemo()->setPlainText(QStringLiteral("new text"));
        // Accepting posts the edited text through the grid's model.
        memo.accept();
        EXPECT_EQ(memo.result(), QDialog::Accepted);
    }
    EXPECT_EQ(run(QStringLiteral("SELECT body FROM Notes"), QStringLiteral("Shop")).scalar().toString(), QStringLiteral("new text"));

    // the row went away under the window: the post fails, and "No" keeps the window open
    run(QStringLiteral("DELETE FROM Notes"), QStringLiteral("Shop"));
    test_support::RecordingMessageBox boxes;
    TfrmMemo memo(body, window);
    QStringList questions;
    bool leave = false;
    // Replaces the exit question with a recorder whose answer the test controls through leave.
    memo.AskExitAnyway = [&](const QString& question) { questions << question; return leave; };
    memo.show();
    memo.dbMemo()->setPlainText(QStringLiteral("lost"));
    // The post fails because the row is gone; answering No keeps the memo open.
    memo.accept();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith(QStringLiteral("Cannot save memo changes: ")));
    EXPECT_TRUE(questions[0].endsWith(QStringLiteral("\r\nExit anyway?")));
    EXPECT_TRUE(memo.isVisible());
    leave = true;
    // Answering Yes closes the memo despite the failed post.
    memo.accept();
    EXPECT_FALSE(memo.isVisible());
}

TEST_P(DataWindowTest, DroppedTableClosesAfterItsErrorAndBusyWindowStaysOpen)
{
    run(QStringLiteral("CREATE TABLE Gone (id int PRIMARY KEY)\r\nINSERT INTO Gone VALUES (1)"), QStringLiteral("Shop"));
    test_support::RecordingMessageBox boxes;
    QPointer<TfrmData> window = open(QStringLiteral("Gone"));

    QSignalSpy done(window.data(), &TfrmData::JobFinished);
    window->Refresh();
    // Refresh starts a job and returns at once, leaving the window busy and Refresh disabled.
    ASSERT_TRUE(window->Busy());
    EXPECT_FALSE(window->actRefresh->isEnabled());
    // Closing is refused while the job runs; the message box is checked below.
    EXPECT_FALSE(window->SubWindow()->close());
    ASSERT_TRUE(done.wait(20000));
    ASSERT_FALSE(boxes.boxes.isEmpty());
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Cannot close the data window while executing command."));

    run(QStringLiteral("DROP TABLE Gone"), QStringLiteral("Shop"));
    // Only the first refresh has finished so far.
    ASSERT_TRUE(done.count() == 1);
    window->Refresh();
    ASSERT_TRUE(done.wait(20000));
    ASSERT_EQ(boxes.boxes.size(), 2);
    EXPECT_EQ(boxes.boxes[1].kind, MessageBoxKind::Error);
    // The refresh error names the table; after it the window closes itself.
    EXPECT_TRUE(boxes.boxes[1].text.startsWith(QStringLiteral("Cannot refresh: Gone."))) << boxes.boxes[1].text.toStdString();
    // Runs posted events and then the deferred delete of the closed window, so the QPointer can
    // become null.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Either outcome is accepted: deleted, or closed but not yet deleted.
    EXPECT_TRUE(window.isNull() || !window->isVisible());
}

TEST_P(DataWindowTest, EnablingRulesFollowTheState)
{
    run(QStringLiteral("CREATE TABLE Rules (id int PRIMARY KEY, body text)\r\nINSERT INTO Rules VALUES (1, 'x')"),
        QStringLiteral("Shop"));
    TfrmData* window = newWindow();
    const QList<QAction*> all = {window->actAddFilter, window->actRemove, window->actRefresh, window->actSortAsc,
                                 window->actFindFirstValue, window->actRecordCount, window->actCopyRecord};
    for (QAction* action : all)
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString(); // nothing open yet
    QSignalSpy done(window, &TfrmData::JobFinished);
    // The actions stay off while the opening job runs.
    ASSERT_TRUE(window->OpenTable(QStringLiteral("Rules")));
    for (QAction* action : all)
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString(); // loading
    ASSERT_TRUE(done.wait(20000));

    struct Expect {
        QAction* action;
        bool onNumber;
        bool onMemo;
    };
    // Expected enabled state of each action on the int id column and on the text column. Find
    // Next, Remove, Paste and Stop Search are off on both, since no search, filter, copy or
    // running search exists yet.
    const Expect table[] = {
        {window->actAddFilter, true, false},     {window->actFindFirstValue, true, false},
        {window->actFindNextValue, false, false}, {window->actRemove, false, false},
        {window->actRefresh, true, true},         {window->actSortAsc, true, true},
        {window->actHideColumn, true, true},      {window->actCopyFieldValue, true, true},
        {window->actCopyRecord, true, true},      {window->actPasteRecord, false, false},
        {window->actStopSearch, false, false},    {window->actRecordCount, true, true},
    };
    window->SelectField(0);
    for (const Expect& e : table)
        EXPECT_EQ(e.action->isEnabled(), e.onNumber) << "number: " << e.action->text().toStdString();
    window->SelectField(1);
    for (const Expect& e : table)
        EXPECT_EQ(e.action->isEnabled(), e.onMemo) << "memo: " << e.action->text().toStdString();

    ASSERT_TRUE(window->CopyRecord());
    EXPECT_TRUE(window->actPasteRecord->isEnabled());
    window->Navigate(TfrmData::nbInsert);
    EXPECT_FALSE(window->actPasteRecord->isEnabled()); // one new record at a time
    EXPECT_TRUE(window->NavigatorAction(TfrmData::nbPost)->isEnabled());
    // While a new record is open, Post is on and Insert is off.
    EXPECT_FALSE(window->NavigatorAction(TfrmData::nbInsert)->isEnabled());
    window->Navigate(TfrmData::nbCancel);
    // Cancelling drops the unsaved record.
    EXPECT_EQ(window->Model().rowCount(), 1);
}

TEST_P(DataWindowTest, StoppedSearchHiddenColumnsAndAFailedPaste)
{
    run(QStringLiteral("CREATE TABLE Stock (id int PRIMARY KEY, name varchar(10), qty int)\r\n"
                       "INSERT INTO Stock VALUES (1, 'a', 5)\r\nINSERT INTO Stock VALUES (2, 'b', 7)\r\n"
                       "INSERT INTO Stock VALUES (3, 'c', 7)"), QStringLiteral("Shop"));
    test_support::RecordingMessageBox boxes;
    TfrmData* window = open(QStringLiteral("Stock"));

    // Find Next walks only while the search is on: stopped, it stays where it began and says nothing
    TFieldSearchValue value;
    value.FieldName = QStringLiteral("qty");
    value.SetFieldType(ftInteger);
    value.SetValue(QStringLiteral("7"));
    // Works on the window's recordset directly, outside the window's search job.
    ado::Recordset& query = window->Data().Query();
    query.First();
    const std::atomic<bool> stopped{false}, searching{true};
    // With the flag false the walk returns at once: not found, no message, and the current record
    // stays 1.
    const TValueSearchResult halted = FindNextValue(query, value, stopped);
    EXPECT_FALSE(halted.Found);
    EXPECT_TRUE(halted.Message.isEmpty());
    EXPECT_EQ(query.RecNo(), 1);
    // With the flag true the walk moves past record 1 (qty 5) to record 2, the first with qty 7.
    EXPECT_TRUE(FindNextValue(query, value, searching).Found);
    EXPECT_EQ(query.RecNo(), 2);

    // Hide Column, then the Visible Columns dialog lists it unchecked and shows it again
    window->SelectField(1);
    window->HideColumn();
    QHeaderView* header = window->dbGrid()->horizontalHeader();
    ASSERT_TRUE(header->isSectionHidden(1));
    bool listed = false;
    // The dialog runs modally inside trigger(), so this timer fires inside its event loop to
    // inspect and change it.
    QTimer::singleShot(0, window, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* list = dialog ? dialog->findChild<QListWidget*>(QStringLiteral("clbColumns")) : nullptr;
        if (list && list->count() == 3) {
            // The name column is hidden, so it shows unchecked while id shows checked.
            listed = list->item(1)->checkState() == Qt::Unchecked && list->item(0)->checkState() == Qt::Checked;
            list->item(1)->setCheckState(Qt::Checked);
        }
        if (dialog)
            dialog->reject();
    });
    window->actVisibleColumns->trigger();
    EXPECT_TRUE(listed);
    // Checking the item shows the column at once, and rejecting the dialog does not undo it.
    EXPECT_FALSE(header->isSectionHidden(1));

    // a paste the recordset cannot take says so and adds no record
    window->dbGrid()->setCurrentIndex(window->Model().index(0, 0));
    ASSERT_TRUE(window->CopyRecord());
    // Closing the recordset makes the insert impossible.
    query.Close();
    EXPECT_FALSE(window->PasteRecord());
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].kind, MessageBoxKind::Error);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Error while inserting new record: the record cannot be inserted."));
    EXPECT_FALSE(window->Model().Inserting());
}

// Each test runs once per transport value, named by TransportNamer.
INSTANTIATE_TEST_SUITE_P(Transports, DataWindowTest, ::testing::ValuesIn(sandbox::test::transportValues()),
                         sandbox::test::TransportNamer());

} // namespace

int main(int argc, char** argv)
{
    // Defaults to the offscreen platform so the widgets need no display, unless a platform is
    // already set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // RunShellTest wraps the gtest run and passes it the arguments.
    return test_support::RunShellTest(argc, argv, [](int c, char** v) {
        ::testing::InitGoogleTest(&c, v);
        return RUN_ALL_TESTS();
    });
}
