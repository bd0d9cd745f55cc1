/*
 * Exercises the object search window and the objects browser on the demo database with Qt Test.
 * main builds one test object for the in-process sandbox and one for TDS and runs each with qExec.
 * initTestCase starts the demo through the base class and cleanupTestCase stops the daemon, so
 * every slot in between shares one running demo. Each slot makes its own shown main window and
 * opens the search window for the base's Connection(). Search sets the database, value, kinds and
 * whole-value box and waits for SearchFinished, and Rows reads the results as
 * name|kind|database|parent lines.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTreeWidget>

#include "server/sql_server.h"
#include "shell/browser/objects_browser.h"
#include "shell/search/object_search_window.h"
#include "demo_sandbox_test_base.h"
#include "shell_test_support.h"
#include "support/recording_message_box.h"

using namespace tessaly;
using shell::SearchKind;

// The object search window and the objects browser on the demo database, on both transports: the sandbox in-process, and
// a tessaly-sandboxd started here on a free loopback port reached through FreeTDS.
class ObjectSearchSandboxTest : public test_support::DemoSandboxTest {
    Q_OBJECT
public:
    using DemoSandboxTest::DemoSandboxTest;

private:
    // A shown main window that keeps the default object view (the base's lists every object).
    std::unique_ptr<TfrmMain> ShownMain() const
    {
        // The window does not open connections at start and has no password store set. The
        // unique_ptr destroys it when the slot ends.
        auto main = std::make_unique<TfrmMain>();
        main->OpenConnectionsAtStart = false;
        main->SetPasswordStore(nullptr);
        main->show();
        return main;
    }

    // Searches `text` in the demo database with only the given kinds and waits for the end.
    static void Search(TfrmObjectSearch* window, const QString& database, const QString& text,
                       std::initializer_list<SearchKind> kinds, bool whole)
    {
        window->cbDatabase->setCurrentText(database);
        window->cbSearchValue->setEditText(text);
        window->cbMatchWholeValue->setChecked(whole);
        // Every kind box is cleared first, so only the kinds passed in take part in the search.
        // KindBoxes is indexed by the SearchKind value.
        for (QCheckBox* box : window->KindBoxes)
            box->setChecked(false);
        for (SearchKind kind : kinds)
            window->KindBoxes[std::size_t(kind)]->setChecked(true);
        // The spy records SearchFinished from its creation on. wait() gives up to a minute for the
        // search to end.
        QSignalSpy finished(window, &TfrmObjectSearch::SearchFinished);
        // A failed QVERIFY returns only from this helper, so the calling slot continues and its
        // own checks then fail.
        QVERIFY(window->actFindObjectsExecute());
        QVERIFY(finished.wait(60000));
    }

    static QStringList Rows(TfrmObjectSearch* window)
    {
        QStringList rows;
        for (int i = 0; i < window->lvObjects->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = window->lvObjects->topLevelItem(i);
            // Reads the first four columns. Objects with no parent end in an empty field, for
            // example PlaceOrder|Stored Procedure Source|<db>|.
            rows << QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}.join(QLatin1Char('|'));
        }
        return rows;
    }

private slots:
    // Runs once before the first slot, so all slots search the same started demo.
    void initTestCase() { StartDemo(); }

    void cleanupTestCase() { daemon.Stop(); }

    void findsAProcedureByAWordInItsTextAndLeavesTheFilterAsItWas()
    {
        test_support::RecordingMessageBox boxes;
        auto main = ShownMain();
        TfrmObjectSearch* window = OpenObjectSearch(*main, Connection());
        QVERIFY2(window, qPrintable(main->Error().Message));
        window->show();
        // The first database entry covers every database. The stored procedure and view searches
        // below pick the demo database by name instead.
        QCOMPARE(window->cbDatabase->itemText(0), QStringLiteral("<All>"));
        // Function source is among the kinds checked when the window opens. Search clears it
        // before searching.
        QVERIFY(window->KindBoxes[std::size_t(SearchKind::UserDefinedFunctionSource)]->isChecked());
        TSQLServer* session = window->Server()->Session();
        // The filter is set on the window's own session, so the check below shows the search
        // leaves it as it was.
        session->SystemObjectFilter = SystemFilter::UserOnly;

        // The spaces around the value do not stop the whole-value source search from finding
        // PlaceOrder. CustomerBalance, which the check below excludes, must not appear.
        Search(window, demo, QStringLiteral("  unitprice "), {SearchKind::StoredProcedureSource, SearchKind::ViewSource}, true);
        const QStringList rows = Rows(window);
        QVERIFY2(rows.contains(QStringLiteral("PlaceOrder|Stored Procedure Source|%1|").arg(demo)), qPrintable(rows.join(';')));
        QVERIFY(!rows.contains(QStringLiteral("CustomerBalance|Stored Procedure Source|%1|").arg(demo)));
        QCOMPARE(window->FoundPanel->text(), QStringLiteral("Found: %1").arg(rows.size()));
        QCOMPARE(session->SystemObjectFilter, SystemFilter::UserOnly);
        // History keeps the value exactly as typed, spaces included.
        QCOMPARE(window->History().value(0), QStringLiteral("  unitprice "));
        QVERIFY(!window->Searching());
        QVERIFY(window->actFindObjects->isEnabled());
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    }

    void wholeValueFindsTheEqualNameOnly()
    {
        test_support::RecordingMessageBox boxes;
        auto main = ShownMain();
        TfrmObjectSearch* window = OpenObjectSearch(*main, Connection());
        QVERIFY(window);
        window->show();
        // With whole value, "orders" matches only the table Orders, regardless of letter case. No
        // column has that exact name, so only one row comes back.
        Search(window, demo, QStringLiteral("orders"), {SearchKind::UserTables, SearchKind::Columns}, true);
        QCOMPARE(Rows(window), QStringList({QStringLiteral("Orders|User Table|%1|").arg(demo)}));
        // Without whole value the text may be part of a name, so both Orders and OrderLines match.
        Search(window, demo, QStringLiteral("ORDER"), {SearchKind::UserTables}, false);
        QCOMPARE(Rows(window).size(), 2); // Orders and OrderLines
        Search(window, demo, QStringLiteral("trOrderLines_Stock"), {SearchKind::Triggers, SearchKind::Indexes}, true);
        // A trigger row names its table in the fourth field.
        QCOMPARE(Rows(window), QStringList({QStringLiteral("trOrderLines_Stock|Trigger|%1|OrderLines").arg(demo)}));
        Search(window, demo, QStringLiteral("PK_Products"), {SearchKind::Indexes}, true);
        QCOMPARE(Rows(window), QStringList({QStringLiteral("PK_Products|Index|%1|Products").arg(demo)}));
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    }

    void stopKeepsTheRowsFoundAndClosingWhileSearchingIsRefused()
    {
        test_support::RecordingMessageBox boxes;
        auto main = ShownMain();
        TfrmObjectSearch* window = OpenObjectSearch(*main, Connection());
        QVERIFY(window);
        window->show();
        // Index 0 is <All>, so the search would cover every database. The kind boxes keep their
        // defaults.
        window->cbDatabase->setCurrentIndex(0); // <All>
        window->cbSearchValue->setEditText(QStringLiteral("id"));
        // The first row stops the search; a close asked meanwhile is refused.
        connect(window->lvObjects->model(), &QAbstractItemModel::rowsInserted, window, [window] {
            if (window->Searching() && !window->StopRequested()) {
                window->actStopSearch->trigger();
                QVERIFY(!window->close());
            }
        });
        QSignalSpy finished(window, &TfrmObjectSearch::SearchFinished);
        QVERIFY(window->actFindObjectsExecute());
        // The actions change right after actFindObjectsExecute returns, which shows the search is
        // still running while the events are processed.
        QVERIFY(!window->actFindObjects->isEnabled());
        QVERIFY(window->actStopSearch->isEnabled());
        QVERIFY(finished.wait(60000));
        // Columns of the first table searched: a handful, not every database's.
        const int rows = window->lvObjects->topLevelItemCount();
        // Fewer than 20 rows shows that the stop took effect after the first table's columns
        // instead of running on through all databases.
        QVERIFY(rows >= 1 && rows < 20);
        QVERIFY(!window->Searching());
        QVERIFY(window->actFindObjects->isEnabled());
        QVERIFY(!window->actStopSearch->isEnabled());
        // The only box is the one from the refused close. The stop itself shows no message.
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Cannot close the window while searching."));
    }

    void findNeedsAValueAKindAndAHeading()
    {
        auto main = ShownMain();
        TfrmObjectSearch* window = OpenObjectSearch(*main, Connection());
        QVERIFY(window);
        window->show();
        // A value of only spaces counts as empty and disables Find.
        window->cbSearchValue->setEditText(QStringLiteral("   "));
        QVERIFY(!window->actFindObjects->isEnabled());
        window->cbSearchValue->setEditText(QStringLiteral("x"));
        QVERIFY(window->actFindObjects->isEnabled());
        // Turning off both group boxes disables Find even though the kind boxes inside stay
        // checked.
        window->gbObjsType->setChecked(false);
        window->gbSourceCode->setChecked(false);
        QVERIFY(!window->actFindObjects->isEnabled());
        QVERIFY(window->KindBoxes[0]->isChecked()); // the boxes keep their state
    }

    void showObjectOpensTheFittingWindow()
    {
        test_support::RecordingMessageBox boxes;
        auto main = ShownMain();
        QStringList opened;
        // The factories record what would be opened instead of opening it. The kind number is
        // checked as the window passes it.
        main->SetDataWindowFactory([&](TfrmMain&, const TRegisteredConnection&, const QString& db, const QString& name, int kind) {
            opened << QStringLiteral("data %1.%2 %3").arg(db, name).arg(kind);
            return true;
        });
        main->SetTableDesignerFactory([&](TfrmMain&, const TRegisteredConnection&, const QString& db, const QString& table) {
            opened << QStringLiteral("designer %1.%2").arg(db, table);
            return true;
        });
        // The editor factory fails like a real one would: it sets an error and returns null, and
        // the result of that call is not checked.
        main->SetEditorWindowFactory([&](TfrmMain& m, const TRegisteredConnection&) -> TTabSheetMDIChild* {
            opened << QStringLiteral("editor");
            m.Error().SetError(ErrorCode::Failure, QStringLiteral("no editor here"));
            return nullptr;
        });
        TfrmObjectSearch* window = OpenObjectSearch(*main, Connection());
        QVERIFY(window);
        window->show();
        // Whole value "OrderTotals" gives two rows: the view and its source. The first row opens a
        // data window, the second an editor.
        Search(window, demo, QStringLiteral("OrderTotals"), {SearchKind::Views, SearchKind::ViewSource, SearchKind::Columns}, true);
        QCOMPARE(Rows(window).size(), 2);
        for (int i = 0; i < 2; ++i) {
            window->lvObjects->setCurrentItem(window->lvObjects->topLevelItem(i));
            window->actShowObjectExecute();
        }
        // A Columns row opens the table designer for the column's table, here OrderLines.
        Search(window, demo, QStringLiteral("Quantity"), {SearchKind::Columns}, true);
        window->lvObjects->setCurrentItem(window->lvObjects->topLevelItem(0));
        QVERIFY(window->actShowObjectExecute());
        QCOMPARE(opened, QStringList({QStringLiteral("data %1.OrderTotals 27").arg(demo), QStringLiteral("editor"),
                                      QStringLiteral("designer %1.OrderLines").arg(demo)}));
    }

    void objectsBrowserShowsColumnsAndParameters()
    {
        test_support::RecordingMessageBox boxes;
        auto main = ShownMain();
        TfrmObjectsBrowser browser;
        QVERIFY2(browser.Open(Connection()), qPrintable(browser.Error().Message));
        // Expands the database and folder nodes, selects the object, then switches to page 1,
        // whose list shows its columns or parameters. Each row is read as '|'-joined cells, and
        // the page goes back to 0 so the next call starts the same way.
        const auto details = [&](const QString& folder, const QString& name) {
            QStringList rows;
            browser.FindNode({QStringLiteral("Databases"), demo})->setExpanded(true);
            QTreeWidgetItem* node = browser.FindNode({QStringLiteral("Databases"), demo, folder});
            node->setExpanded(true);
            browser.TreeView->setCurrentItem(browser.FindNode({QStringLiteral("Databases"), demo, folder, name}));
            browser.PageControl->setCurrentIndex(1);
            for (int i = 0; i < browser.ListView->topLevelItemCount(); ++i) {
                QStringList cells;
                for (int c = 0; c < browser.ListView->columnCount(); ++c)
                    cells << browser.ListView->topLevelItem(i)->text(c);
                rows << cells.join(QLatin1Char('|'));
            }
            browser.PageControl->setCurrentIndex(0);
            return rows;
        };
        const QStringList products = details(QStringLiteral("Tables"), QStringLiteral("Products"));
        QCOMPARE(products.size(), 8);
        // A table column row reads name|type|size (precision,scale)| with the last field empty.
        QCOMPARE(products.first(), QStringLiteral("ProductID|int|4 (10,0)|"));
        QVERIFY2(products.contains(QStringLiteral("UnitPrice|money|8 (19,4)|")), qPrintable(products.join(';')));
        const QStringList placeOrder = details(QStringLiteral("Stored Procedures"), QStringLiteral("PlaceOrder"));
        // A parameter row ends in its direction: Input, or Input/Output for an output parameter.
        QCOMPARE(placeOrder.first(), QStringLiteral("@CustomerID|char|5|Input"));
        QVERIFY2(placeOrder.contains(QStringLiteral("@OrderID|int|4|Input/Output")), qPrintable(placeOrder.join(';')));
        QCOMPARE(details(QStringLiteral("User Defined Functions"), QStringLiteral("LineAmount")).size(), 3);
        QVERIFY(!details(QStringLiteral("Views"), QStringLiteral("OrderTotals")).isEmpty());
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    }
};

int main(int argc, char** argv)
{
    return tessaly::test_support::RunShellTest(argc, argv, [](int c, char** v) {
        // false runs on the sandbox in-process, true through a daemon over TDS. Each object starts
        // its own demo in initTestCase.
        ObjectSearchSandboxTest inProcess(false);
        ObjectSearchSandboxTest overTds(true);
        const int first = QTest::qExec(&inProcess, c, v);
        // The second suite runs even if the first fails. The OR makes the exit code nonzero if
        // either one failed.
        return first | QTest::qExec(&overTds, c, v);
    });
}
#include "browser_search_sandbox_test.moc"
