// The table designer driven as a user drives it, on the in-process sandbox.
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTableView>
#include <QtTest>

#include "designers/table_designer.h"
#include "platform/sql/collected_result.h"
#include "platform/sql/session.h"
#include "shell/editor_windows.h"
#include "shell/shell_support.h"
#include "shell/shell_test_support.h"
#include "support/recording_message_box.h"

using namespace tessaly;

namespace {

// A child that shows a table's data, as far as the main window can tell.
class FakeDataWindow : public TTabSheetMDIChild, public DataWindow {
public:
    // Keeps the server and table it is given. The main window sees this child only through the
    // DataWindow answers below.
    FakeDataWindow(TTabSheetMDIParent* frame, QString server, QString table)
        : TTabSheetMDIChild(frame, QStringLiteral("Data")), m_server(std::move(server)), m_table(std::move(table))
    {
    }
    QString DataServer() const override { return m_server; }
    // The database is always Shop, the one initTestCase creates, so two of these windows differ
    // only in server and table.
    QString DataDatabase() const override { return QStringLiteral("Shop"); }
    QString DataObjectName() const override { return m_table; }

private:
    QString m_server;
    QString m_table;
};

} // namespace

// Drives the designer through a real main window against a sandbox instance that lives under the
// temporary folder dir for the whole run.
class TableDesignerTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Builds a fresh value on each call, but always with the same "sandbox:" server name under
    // dir. The designer, Query and initTestCase therefore all reach the same instance.
    TRegisteredConnection Connection() const
    {
        TRegisteredConnection connection;
        connection.SetServerName(QStringLiteral("sandbox:") + dir.filePath(QStringLiteral("instance")));
        connection.SetServerVersion(16);
        return connection;
    }

    // Runs sql in Shop on a session of its own, because "USE Shop " is put in front of it.
    // Collects column 0 of every row of every result set as text, for example ["id", "weight"] for
    // the two-column syscolumns query below.
    QStringList Query(const QString& sql) const
    {
        sql::ConnectOptions options;
        options.server = Connection().ServerName();
        options.integrated = true;
        auto session = sql::connect(options);
        sql::CollectedResult result;
        session->execute(QStringLiteral("USE Shop ") + sql, result);
        QStringList values;
        for (const auto& set : result.resultSets)
            for (const auto& row : set.rows)
                values << row.value(0).toString();
        return values;
    }

    // Returns the first child of main that is a table designer, or nullptr when none is open.
    static TfrmTable* Designer(TfrmMain& main)
    {
        for (TTabSheetMDIChild* child : main.Children())
            if (auto* designer = qobject_cast<TfrmTable*>(child))
                return designer;
        return nullptr;
    }

    // Types into the current cell and moves on with Tab, as the keyboard does.
    static void Type(QTableView* grid, const QString& text)
    {
        // F2 opens the cell editor and moves focus into it, which is why the editor is then found
        // as the focus widget rather than the grid.
        QTest::keyClick(grid, Qt::Key_F2);
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor && editor != grid);
        QTest::keyClicks(editor, text);
        // Tab commits the typed text and moves one column right, so two Type calls in a row fill
        // Name and then the type column.
        QTest::keyClick(editor, Qt::Key_Tab);
    }

private slots:
    // Creates Shop once, before any test, and stops the run with the server's error text if that
    // fails.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        sql::ConnectOptions options;
        options.server = Connection().ServerName();
        options.integrated = true;
        auto session = sql::connect(options);
        sql::CollectedResult result;
        session->execute(QStringLiteral("CREATE DATABASE Shop"), result);
        QVERIFY2(!result.hasErrors(), qPrintable(result.errorText()));
    }

    void createsATableFromTheKeyboardThenRefusesToAlterItWhileItsDataIsOpen()
    {
        test_support::RecordingMessageBox boxes;
        QStringList questions;
        // Records every question and answers Yes, so the create confirmation goes ahead without a
        // modal box waiting for input.
        SetQuestionHook([&](const QString& text, QMessageBox::StandardButtons) {
            questions << text;
            return QMessageBox::Yes;
        });
        TfrmMain main;
        main.OpenConnectionsAtStart = false;
        main.SetPasswordStore(nullptr);
        main.SetTableDesignerFactory(&OpenTableDesigner);
        main.show();
        main.activateWindow();
        // The window must be active before key clicks, or the keys would not reach the focused
        // widgets.
        QVERIFY(QTest::qWaitForWindowActive(&main));
        // An empty table name asks for a new table. The designer is expected to start with the
        // name Table1 and the caption "Shop\New Table".
        QVERIFY2(main.OpenTableDesigner(Connection(), QStringLiteral("Shop"), QString()), qPrintable(main.Error().Message));
        TfrmTable* designer = Designer(main);
        QVERIFY(designer);
        QCOMPARE(designer->Name()->text(), QStringLiteral("Table1"));
        QCOMPARE(designer->GetTabCaption(), QStringLiteral("Shop\\New Table"));

        // The confirmation later quotes 'Parcels' alone, so the typed text replaces Table1 instead
        // of being added to it.
        QTest::keyClicks(designer->Name(), QStringLiteral("Parcels"));
        QTableView* grid = designer->grdColumns();
        // Insert pressed in the name field adds the first column and puts the current cell on its
        // Name column.
        QTest::keyClick(designer->Name(), Qt::Key_Insert);
        QCOMPARE(designer->Design()->ColumnCount(), 1);
        QCOMPARE(grid->currentIndex().column(), int(TableGridColumn::Name));
        Type(grid, QStringLiteral("id"));
        Type(grid, QStringLiteral("int"));
        QCOMPARE(designer->Design()->Column(0).TypeName(), QStringLiteral("int"));
        // This extra Tab skips the column that follows the type, so Space lands on Allow Nulls and
        // clears it.
        QTest::keyClick(grid, Qt::Key_Tab);
        QTest::keyClick(grid, Qt::Key_Space); // Allow Nulls off
        QVERIFY(!designer->Design()->Column(0).AllowNulls());
        QTest::keyClick(grid, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(designer->Design()->KeyColumns(), QStringList{QStringLiteral("id")});

        // Ctrl+A adds a second column. "dec" is expected to come back as "decimal", so the type
        // cell completes a partial type name.
        QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
        Type(grid, QStringLiteral("weight"));
        Type(grid, QStringLiteral("dec"));
        QCOMPARE(designer->Design()->Column(1).TypeName(), QStringLiteral("decimal"));
        QVERIFY(designer->actCreateTable()->isEnabled());
        QVERIFY(designer->IsModified());

        // Ctrl+T must ask exactly one question and show no box. The table then has id and weight
        // in colid order.
        QTest::keyClick(grid, Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(questions, QStringList{QStringLiteral("Create new table 'Parcels' ?")});
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.value(0).text));
        QCOMPARE(Query(QStringLiteral("SELECT name FROM syscolumns WHERE id = OBJECT_ID('Parcels') ORDER BY colid")),
                 (QStringList{QStringLiteral("id"), QStringLiteral("weight")}));
        // After a create, the designer is in Existing mode, its name can no longer be edited, the
        // caption shows the table, and nothing counts as modified.
        QCOMPARE(designer->Design()->CurrentMode(), TableDesignModel::Mode::Existing);
        QVERIFY(designer->Name()->isReadOnly());
        QCOMPARE(designer->GetTabCaption(), QStringLiteral("Shop\\Parcels"));
        QVERIFY(!designer->IsModified());

        // Its data open in another window: the alteration is refused and nothing is lost.
        auto* data = new FakeDataWindow(&main, Connection().ServerName(), QStringLiteral("parcels"));
        data->SubWindow()->show();
        main.ActivateChild(designer);
        // The rename goes straight into the model, bypassing the grid. No key event follows, so
        // the actions are refreshed by hand before the create action runs.
        QVERIFY(designer->Design()->SetCell(1, TableGridColumn::Name, QStringLiteral("mass")));
        designer->UpdateActions();
        designer->actCreateTableExecute();
        QCOMPARE(boxes.boxes.size(), 1);
        // Exactly one box explains the refusal. The rename stays in the model, which is still
        // modified.
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Cannot alter table 'Parcels'.\r\nThe table is currently in use."));
        QCOMPARE(designer->Design()->Column(1).Name(), QStringLiteral("mass"));
        QVERIFY(designer->Design()->IsModified());

        // Asking again for the same table brings its designer forward instead of a second one.
        QVERIFY(main.OpenTableDesigner(Connection(), QStringLiteral("Shop"), QStringLiteral("PARCELS")));
        int designers = 0;
        for (TTabSheetMDIChild* child : main.Children())
            designers += qobject_cast<TfrmTable*>(child) != nullptr;
        QCOMPARE(designers, 1);

        // The data window is closed and the designer marked unmodified so that nothing unsaved is
        // left at teardown. The question hook is emptied so that no later code gets an automatic
        // Yes.
        data->SubWindow()->close();
        designer->SetModified(false);
        SetQuestionHook({});
    }
};

// RunShellTest calls the lambda with the arguments it is given, and the lambda runs this test
// object with QTest.
int main(int argc, char** argv)
{
    return tessaly::test_support::RunShellTest(argc, argv, [](int c, char** v) {
        TableDesignerTest test;
        return QTest::qExec(&test, c, v);
    });
}
#include "table_designer_test.moc"
