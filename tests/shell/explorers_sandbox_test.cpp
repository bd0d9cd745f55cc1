/*
 * Drives a manager window's explorers against the demo database: each test function opens its own
 * main window and manager, selects a tree node by path, and checks the explorer's title, model
 * pages and list views. The class runs twice from main, once in-process and once over TDS, each
 * instance with its own temporary instance directory, so initTestCase writes a fresh demo database
 * per run and the test functions then share it in declaration order. Tests that add tables drop
 * them before returning, since later functions count the demo's tables. A RecordingMessageBox in
 * each function collects any message box, and most functions end by requiring none.
 */
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTreeWidget>

#include "platform/editor/sql_editor.h"
#include "platform/sql/collected_result.h"
#include "platform/sql/session.h"
#include "sandbox/demo/demo.h"
#include "scripting/object_scripter.h"
#include "server/sql_server.h"
#include "shell/explorers/model_explorer.h"
#include "shell/manager_window.h"
#include "demo_sandbox_test_base.h"
#include "shell_test_support.h"
#include "support/recording_message_box.h"
#include "support/sandbox_daemon.h"

using namespace tessaly;

// The explorers of a manager on the demo database, on both transports: the sandbox in-process,
// and a tessaly-sandboxd started here on a free loopback port reached through FreeTDS.
class ExplorersSandboxTest : public test_support::DemoSandboxTest {
    Q_OBJECT
public:
    explicit ExplorersSandboxTest(bool overTds) : DemoSandboxTest(overTds) {}

private:
    // Finds the first row whose first cell equals the name; the pointer points into the list's
    // rows and stays valid only while the list is not reloaded or sorted. Returns nullptr when no
    // row matches.
    static const ExplorerRow* RowNamed(const ExplorerList& list, const QString& name)
    {
        for (const ExplorerRow& row : list.Rows())
            if (row.cells.value(0) == name)
                return &row;
        return nullptr;
    }

private slots:
    // Runs once per object before its first test function; over TDS the daemon is started and its
    // port read before the demo script connects.
    void initTestCase() { StartDemo(); }

    // Runs after the last test function of this object, for both transports.
    void cleanupTestCase() { daemon.Stop(); }

    void serverExplorerShowsTheVersion()
    {
        // The final check prints the first recorded text; QList::value(0) gives an empty entry
        // when nothing was recorded, so the message is built without an out-of-range index.
        test_support::RecordingMessageBox boxes;
        auto main = MakeMain();
        TfrmManager* manager = main->OpenManager(Connection());
        QVERIFY(manager);
        // Making a child current first turns the move to the root into a change of current item,
        // so the root's explorer is shown even if the root was current already.
        manager->TreeView()->setCurrentItem(manager->RootNode()->child(0));
        manager->TreeView()->setCurrentItem(manager->RootNode());
        auto* explorer = qobject_cast<TfrmModelExplorer*>(manager->CurrentExplorer());
        QVERIFY(explorer);
        QCOMPARE(explorer->Title(), QStringLiteral("Server Explorer"));
        const ExplorerRow* version = RowNamed(explorer->Model().Pages()[0].lists[0], QStringLiteral("Version"));
        QVERIFY(version);
        // Connection() sets server version 16, and the unit test shows ServerVersionText(16, 8, 0)
        // yields this same text.
        QCOMPARE(version->cells[1], QStringLiteral("2000 (Internal 8.0)"));
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    }

    void tablesExplorerFiltersCountsAndSorts()
    {
        test_support::RecordingMessageBox boxes;
        auto main = MakeMain();
        TfrmManager* manager = main->OpenManager(Connection());
        QVERIFY(manager);
        const QStringList tables{QStringLiteral("Databases"), demo, QStringLiteral("Tables")};
        TfrmModelExplorer* explorer = Select(manager, tables);
        QVERIFY(explorer);
        QCOMPARE(explorer->Title(), QStringLiteral("Tables Explorer"));
        const ExplorerList& list = explorer->Model().Pages()[0].lists[0];
        // Before filtering, column 4 of the list still includes system tables.
        QVERIFY(Column(list, 4).contains(QStringLiteral("System")));

        // User objects only: the system tables go, and the caption counts what is left.
        manager->SetSystemObjectFilter(2);
        // Leaving for the database node and coming back reloads the tables explorer under the new
        // filter; `list` is still the earlier reference, so the checks below pass only if the
        // reload refills the same model in place.
        manager->TreeView()->setCurrentItem(manager->FindNode({QStringLiteral("Databases"), demo}));
        explorer = Select(manager, tables);
        QCOMPARE(manager->ListViewInfo()->text(), QStringLiteral("Tables: 8 item(s)"));
        QCOMPARE(Column(list, 4), QStringList(8, QStringLiteral("User")));
        QCOMPARE(explorer->ListViews(0).first()->topLevelItemCount(), 8);

        // A click on "Name" sorts down; on "Rows", up.
        QTreeWidget* view = explorer->ListViews(0).first();
        // Emitting the header's sectionClicked signal makes the explorer sort as on a click; on
        // Name the rows go descending, Suppliers first and Categories last of the eight.
        emit view->header()->sectionClicked(0);
        QCOMPARE(view->topLevelItem(0)->text(0), QStringLiteral("Suppliers"));
        QCOMPARE(view->topLevelItem(7)->text(0), QStringLiteral("Categories"));
        emit view->header()->sectionClicked(1);
        // Ascending order is checked at the ends only, comparing the row counts as integers.
        QVERIFY(view->topLevelItem(0)->text(1).toInt() <= view->topLevelItem(7)->text(1).toInt());
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    }

    void tablePagesColumnsKeysChecksDependenciesAndScript()
    {
        test_support::RecordingMessageBox boxes;
        auto main = MakeMain();
        QList<QPair<QString, qint64>> scripted;
        // The scripter records each request as database.owner.name with its flags and returns text
        // padded with blank lines and spaces, so the Script page check below also shows that the
        // explorer trims it.
        main->SetObjectScripter([&scripted](const ObjectRef& object, qint64 flags) {
            scripted.append({object.database + QLatin1Char('.') + object.owner + QLatin1Char('.') + object.name, flags});
            return QStringLiteral("\n  CREATE TABLE [dbo].[Products] (...)  \n");
        });
        TfrmManager* manager = main->OpenManager(Connection());
        TfrmModelExplorer* explorer = Select(manager, {QStringLiteral("Databases"), demo, QStringLiteral("Tables"), QStringLiteral("Products")});
        QVERIFY(explorer);
        QCOMPARE(explorer->Title(), QStringLiteral("Table"));
        QList<ExplorerPage>& pages = explorer->Model().Pages();
        // Products has eight columns; the first row's cells are checked whole, in the list's
        // column order.
        QCOMPARE(pages[0].lists[0].Rows().size(), 8);
        QCOMPARE(pages[0].lists[0].Rows()[0].cells,
                 QStringList({"ProductID", "PK", "True", "int", "4", "False", ""}));
        QCOMPARE(explorer->CommandAction(ExplorerCommandId::OpenData)->data().toInt(), TfrmObjectExplorer::DefaultCommandTag);

        QTabWidget* tabs = explorer->PageControl();
        // Selects a tab by its caption and returns its index; each page below is read after this
        // switch, and the Script page's text is checked only once its tab is shown.
        const auto page = [&](const QString& caption) {
            const int index = explorer->Model().PageIndex(caption);
            tabs->setCurrentIndex(index);
            return index;
        };
        const int keys = page(QStringLiteral("Keys"));
        const ExplorerRow* foreign = RowNamed(pages[keys].lists[0], QStringLiteral("FK_Products_Suppliers"));
        QVERIFY(foreign);
        QCOMPARE(foreign->cells, QStringList({"FK_Products_Suppliers", "Foreign", "SupplierID", "Suppliers", "PK_Suppliers"}));
        QVERIFY(RowNamed(pages[keys].lists[0], QStringLiteral("PK_Products")));
        const int checks = page(QStringLiteral("Checks"));
        QCOMPARE(pages[checks].lists[0].Rows().value(0).cells.value(0), QStringLiteral("CK_Products_UnitPrice"));
        QCOMPARE(pages[checks].lists[0].Rows().value(0).cells.value(2), QStringLiteral("True"));

        // Products is read by views and procedures; it reads nothing.
        const int dependencies = page(QStringLiteral("Dependencies"));
        const ExplorerRow* catalog = RowNamed(pages[dependencies].lists[0], QStringLiteral("ProductCatalog"));
        QVERIFY(catalog);
        QCOMPARE(catalog->imageKind, int(ObjectKind::View));
        // Column 2 holds 1 here for a direct reader; the function test below shows 2 for one
        // reached through another object.
        QCOMPARE(catalog->cells.value(2), QStringLiteral("1"));
        const ExplorerRow* placeOrder = RowNamed(pages[dependencies].lists[0], QStringLiteral("PlaceOrder"));
        QVERIFY(placeOrder);
        QCOMPARE(placeOrder->imageKind, int(ObjectKind::StoredProcedure));
        QCOMPARE(pages[dependencies].lists[1].Rows().size(), 0);

        page(QStringLiteral("Script"));
        QCOMPARE(explorer->ScriptMemo()->toPlainText(), QStringLiteral("CREATE TABLE [dbo].[Products] (...)"));
        // The scripter ran once, for demo.dbo.Products with flags 336012, so showing the Script
        // page requests a single script.
        QCOMPARE(scripted, (QList<QPair<QString, qint64>>{{demo + QStringLiteral(".dbo.Products"), 336012}}));

        // Commands that open dialogs of later versions say so.
        explorer->CommandAction(ExplorerCommandId::NewIndex)->trigger();
        // The message is the first box recorded, so no box came before it in this function.
        QCOMPARE(boxes.boxes.value(0).text, QStringLiteral("The index dialog is not available yet."));
    }

    void scriptPagesShowTheEnginesScript()
    {
        test_support::RecordingMessageBox boxes;
        auto main = MakeMain();
        // ScriptExplorerObject takes the place of a recording lambda, so the Script page shows
        // text produced from the demo objects themselves.
        main->SetObjectScripter(&ScriptExplorerObject);
        TfrmManager* manager = main->OpenManager(Connection());
        const QList<QStringList> nodes = {
            {QStringLiteral("Tables"), QStringLiteral("Products"), QStringLiteral("CREATE TABLE [dbo].[Products]")},
            {QStringLiteral("Views"), QStringLiteral("ProductCatalog"), QStringLiteral("CREATE VIEW")},
            {QStringLiteral("Stored Procedures"), QStringLiteral("PlaceOrder"), QStringLiteral("CREATE PROCEDURE")},
        };
        for (const QStringList& node : nodes) {
            TfrmModelExplorer* explorer = Select(manager, {QStringLiteral("Databases"), demo, node[0], node[1]});
            QVERIFY2(explorer, qPrintable(node[1]));
            explorer->PageControl()->setCurrentIndex(explorer->Model().PageIndex(QStringLiteral("Script")));
            // The match ignores case, and a failure prints the first 300 characters of the script.
            QVERIFY2(explorer->ScriptMemo()->toPlainText().contains(node[2], Qt::CaseInsensitive),
                     qPrintable(explorer->ScriptMemo()->toPlainText().left(300)));
        }
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    }

    void functionDependenciesAndAMissingScriptEngine()
    {
        test_support::RecordingMessageBox boxes;
        auto main = MakeMain();
        // No scripter is set on this main window, which is why the Script page fails below.
        TfrmManager* manager = main->OpenManager(Connection());
        TfrmModelExplorer* explorer = Select(
            manager, {QStringLiteral("Databases"), demo, QStringLiteral("User Defined Functions"), QStringLiteral("LineAmount")});
        QVERIFY(explorer);
        QCOMPARE(explorer->Title(), QStringLiteral("UDF Expolrer"));
        ExplorerModel& model = explorer->Model();
        // ActivatePage is called on the model directly, not through the tab, so a failure comes
        // back as false with Error() set and, as the last check shows, no message box.
        QVERIFY(model.ActivatePage(model.PageIndex(QStringLiteral("Dependencies"))));
        const ExplorerRow* sales = RowNamed(model.Pages()[1].lists[0], QStringLiteral("ProductSales"));
        QVERIFY(sales);
        QCOMPARE(sales->imageKind, int(ObjectKind::UserDefinedFunction));
        // ProductSales2023 reads LineAmount through ProductSales.
        const ExplorerRow* indirect = RowNamed(model.Pages()[1].lists[0], QStringLiteral("ProductSales2023"));
        QVERIFY(indirect);
        QCOMPARE(indirect->cells.value(2), QStringLiteral("2"));
        QVERIFY(!model.ActivatePage(model.PageIndex(QStringLiteral("Script"))));
        QCOMPARE(model.Error().Message, QStringLiteral("Cannot generate the script. The script engine is not available yet."));
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
    }

    void everyExplorerOfTheDemoLoads_data()
    {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("row");
        // Prefixes a path with the Databases folder and the demo database.
        const auto under = [this](const QStringList& rest) { return QStringList{QStringLiteral("Databases"), demo} + rest; };
        // Each row gives the node path, the expected explorer title, a page caption, the index of
        // a list on that page and a first-cell value that list must hold; the two database rows
        // reach one node through two pages.
        QTest::newRow("databases") << QStringList{QStringLiteral("Databases")} << "Databases Explorer" << "Properties" << 0 << demo;
        QTest::newRow("database files") << under({}) << "Database Explorer" << "Files" << 0 << "LogFiles";
        QTest::newRow("database properties") << under({}) << "Database Explorer" << "Properties" << 0 << "Owner";
        QTest::newRow("views") << under({"Views"}) << "Views Explorer" << "Properties" << 0 << "ProductCatalog";
        QTest::newRow("view columns") << under({"Views", "OrderTotals"}) << "View Explorer" << "Columns" << 0 << "OrderID";
        // List 1 of a view's Dependencies page holds what the view reads, here OrderLines.
        QTest::newRow("view depends on") << under({"Views", "OrderTotals"}) << "View Explorer" << "Dependencies" << 1 << "OrderLines";
        QTest::newRow("procedures") << under({"Stored Procedures"}) << "Stored Procs Explorer" << "Properties" << 0 << "PlaceOrder";
        QTest::newRow("procedure parameters") << under({"Stored Procedures", "PlaceOrder"}) << "Stored Procedure Explorer"
                                              << "Parameters" << 0 << "@OrderID";
        QTest::newRow("functions") << under({"User Defined Functions"}) << "UDFs Explorer" << "Properties" << 0 << "LineAmount";
        QTest::newRow("rules") << under({"Rules"}) << "Rules Explorer" << "Properties" << 0 << "FrenchPostalCode";
        QTest::newRow("rule bound") << under({"Rules", "FrenchPostalCode"}) << "Rule Explorer" << "Bound Columns" << 0
                                    << "Customers.PostalCode";
        QTest::newRow("defaults") << under({"Defaults"}) << "Defaults Explorer" << "Properties" << 0 << "StandardReorderLevel";
        QTest::newRow("default bound") << under({"Defaults", "StandardReorderLevel"}) << "Default Explorer" << "Bound Columns"
                                       << 0 << "Products.ReorderLevel";
        QTest::newRow("types") << under({"User Defined Data Types"}) << "User-Defined Data Types Explorer" << "Properties" << 0
                               << "PostalCode";
        QTest::newRow("type bound") << under({"User Defined Data Types", "PostalCode"}) << "User-Defined Data Type Explorer"
                                    << "Bound Columns" << 0 << "Suppliers.PostalCode";
    }

    void everyExplorerOfTheDemoLoads()
    {
        QFETCH(QStringList, path);
        QFETCH(QString, title);
        QFETCH(QString, page);
        QFETCH(int, list);
        QFETCH(QString, row);
        test_support::RecordingMessageBox boxes;
        auto main = MakeMain();
        TfrmManager* manager = main->OpenManager(Connection());
        TfrmModelExplorer* explorer = Select(manager, path);
        QVERIFY(explorer);
        QCOMPARE(explorer->Title(), title);
        // Selecting the tab loads the page, so boxes are checked before the rows; a missing row
        // fails with the list's first cells joined by commas.
        const int index = explorer->Model().PageIndex(page);
        explorer->PageControl()->setCurrentIndex(index);
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
        const ExplorerList& rows = explorer->Model().Pages()[index].lists[list];
        QVERIFY2(RowNamed(rows, row), qPrintable(Column(rows, 0).join(QLatin1Char(','))));
    }

    void hostileNamesBrowseAndDropAnIndexThroughTheMergedCommands()
    {
        test_support::RecordingMessageBox boxes;
        test_support::ScriptedQuestions questions({QMessageBox::Yes});
        // In bracketed names a doubled ] stands for one, so the column is a]b and the index i]x;
        // the table name keeps its quote, semicolon and comment marker as they are.
        const QString table = QStringLiteral("x';DROP TABLE t--");
        Exec(QStringLiteral("CREATE TABLE [x';DROP TABLE t--] ([a]]b] int NOT NULL)"));
        Exec(QStringLiteral("CREATE INDEX [i]]x] ON [x';DROP TABLE t--] ([a]]b])"));
        auto main = MakeMain();
        TfrmManager* manager = main->OpenManager(Connection());
        TfrmModelExplorer* explorer = Select(manager, {QStringLiteral("Databases"), demo, QStringLiteral("Tables"), table});
        QVERIFY(explorer);
        // The column's first cell shows a]b, with the doubling undone.
        QCOMPARE(explorer->Model().Pages()[0].lists[0].Rows().value(0).cells.value(0), QStringLiteral("a]b"));

        // The explorer's commands sit in the manager's Command menu.
        emit manager->CommandMenu()->aboutToShow();
        QVERIFY(manager->CommandMenu()->actions().contains(explorer->CommandAction(ExplorerCommandId::DeleteIndex)));

        const int indexes = explorer->Model().PageIndex(QStringLiteral("Indexes"));
        explorer->PageControl()->setCurrentIndex(indexes);
        QTreeWidget* view = explorer->ListViews(indexes).first();
        QCOMPARE(view->topLevelItemCount(), 1);
        // Making the index row current before triggering lets the command act on it.
        view->setCurrentItem(view->topLevelItem(0));
        QVERIFY(explorer->CommandAction(ExplorerCommandId::DeleteIndex)->isEnabled());
        // ScriptedQuestions answers the confirmation with Yes, and the question shows the index's
        // unescaped name.
        explorer->CommandAction(ExplorerCommandId::DeleteIndex)->trigger();
        QCOMPARE(questions.asked, QStringList{QStringLiteral("Delete Index 'i]x' ?")});
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
        // After the drop the Indexes page stays current and its list is read again, now empty,
        // while the other tables' nodes remain.
        QCOMPARE(explorer->PageControl()->currentIndex(), indexes);
        QCOMPARE(view->topLevelItemCount(), 0);
        QVERIFY(manager->FindNode({QStringLiteral("Databases"), demo, QStringLiteral("Tables"), QStringLiteral("Products")}));
        // Dropping the table leaves the demo database as the test functions that follow expect.
        Exec(QStringLiteral("DROP TABLE [x';DROP TABLE t--]"));
    }

    void anObjectDroppedAfterListingIsSkippedOrRefused()
    {
        test_support::RecordingMessageBox boxes;
        // The table is created before the manager opens, so it appears in the tree and list; it is
        // dropped only after its node exists.
        Exec(QStringLiteral("CREATE TABLE Scratch (id int)"));
        auto main = MakeMain();
        TfrmManager* manager = main->OpenManager(Connection());
        const QStringList tables{QStringLiteral("Databases"), demo, QStringLiteral("Tables")};
        QVERIFY(Select(manager, tables));
        QVERIFY(manager->FindNode(tables + QStringList{QStringLiteral("Scratch")}));
        Exec(QStringLiteral("DROP TABLE Scratch"));

        // The folder's list reads the catalogue again and just lacks it.
        manager->TreeView()->setCurrentItem(manager->FindNode({QStringLiteral("Databases"), demo}));
        TfrmModelExplorer* explorer = Select(manager, tables);
        QVERIFY(!RowNamed(explorer->Model().Pages()[0].lists[0], QStringLiteral("Scratch")));
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));

        // Its stale node cannot be shown: the message, and the selection goes back to the folder.
        manager->TreeView()->setCurrentItem(manager->FindNode(tables + QStringList{QStringLiteral("Scratch")}));
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Cannot load object. Object is not found."));
        QCOMPARE(manager->TreeView()->currentItem(), manager->FindNode(tables));
    }
};

int main(int argc, char** argv)
{
    // Both instances always run, the second even when the first fails, and OR-ing their results
    // keeps a nonzero failure code from either run.
    return tessaly::test_support::RunShellTest(argc, argv, [](int c, char** v) {
        ExplorersSandboxTest inProcess(false);
        ExplorersSandboxTest overTds(true);
        const int first = QTest::qExec(&inProcess, c, v);
        return first | QTest::qExec(&overTds, c, v);
    });
}
#include "explorers_sandbox_test.moc"
