// The script generation window offscreen, on a database of the in-process sandbox.
#include <QCheckBox>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "connections/password_store.h"
#include "foundation/message_box.h"
#include "platform/dmo/connection.h"
#include "platform/editor/sql_editor.h"
#include "platform/sql/session.h"
#include "scripting/script_choice.h"
#include "scripting/script_window.h"
#include "script_test_support.h"
#include "server/object_kinds.h"
#include "shell/main_window.h"

using namespace tessaly;

// Opens the script window for database Yard in a sandbox instance kept in a temporary directory.
// initTestCase builds the schema once: three tables with one foreign key, a view, a procedure, a
// rule and a function. Each test then opens its own window on that schema.
class ScriptWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // The main window that each script window is prepared against; it is reset in cleanupTestCase
    // before admin.
    std::unique_ptr<TfrmMain> main;
    // Integrated-security session that builds the schema and changes it behind the window's back.
    dmo::ConnectionPtr admin;
    // Text of every message box, gathered by the hook and cleared before each test.
    QStringList messages;

    // The sandbox: prefix followed by a path inside the temporary directory, so the instance lives
    // only as long as dir does.
    QString server() const { return QStringLiteral("sandbox:") + dir.filePath(QStringLiteral("instance")); }

    // Version 16 is the default; one test passes 8 to check what a lower version is offered.
    TRegisteredConnection connection(int version = 16) const
    {
        TRegisteredConnection c;
        c.SetServerName(server());
        c.SetServerVersion(std::int16_t(version));
        return c;
    }

    void exec(const QString& database, const QString& batch)
    {
        const QString errors = test::runBatches(*admin, database, batch);
        // QVERIFY2 returns only from this helper, not from the calling test.
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
    }

    std::unique_ptr<TfrmScript> openWindow(int version = 16)
    {
        auto window = std::make_unique<TfrmScript>();
        window->SetConnection(connection(version));
        window->SetDatabase(QStringLiteral("Yard"));
        // QVERIFY2 expands to a bare return, which cannot compile in a function that returns a
        // pointer, so it is wrapped in a void lambda; on failure the window is still returned and
        // the test goes on.
        [&] { QVERIFY2(window->Prepare(*main), qPrintable(window->Error().Message)); }();
        return window;
    }

    // Each top-level row as name/owner from columns 0 and 1, for example "Lots/dbo".
    static QStringList names(QTreeWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(0) + QLatin1Char('/') + list->topLevelItem(i)->text(1);
        return out;
    }

    static void select(QTreeWidget* list, const QString& name)
    {
        const auto found = list->findItems(name, Qt::MatchExactly, 0);
        // On no match only select returns, and the test goes on with whatever item was current.
        QVERIFY(!found.isEmpty());
        list->setCurrentItem(found.first());
    }

private slots:
    void initTestCase()
    {
        // Test mode keeps settings written during the run out of the user's real standard
        // locations.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(dir.isValid());
        // Installed before anything can show a box, so the text of every box lands in messages.
        SetMessageBoxHook([this](MessageBoxKind, const QString& text) { messages << text; });
        sql::ConnectOptions options;
        options.server = server();
        options.integrated = true;
        auto session = sql::connect(options);
        admin = std::make_shared<dmo::Connection>(std::move(session));
        // The database is made from master first; the schema batches then run inside Yard.
        exec(QStringLiteral("master"), QStringLiteral("CREATE DATABASE Yard"));
        exec(QStringLiteral("Yard"), QStringLiteral(
            "CREATE TABLE Lots (id int NOT NULL PRIMARY KEY)\nCREATE TABLE Cranes (id int NOT NULL)\n"
            "CREATE TABLE Ships (id int NOT NULL, lot int NULL REFERENCES Lots (id))\nGO\n"
            "CREATE VIEW ShipView AS SELECT id FROM Ships\nGO\n"
            "CREATE PROCEDURE Dock AS SELECT 1\nGO\nCREATE RULE Positive AS @v > 0\nGO\n"
            "CREATE FUNCTION Half (@v int) RETURNS int AS BEGIN RETURN @v / 2 END\nGO\n"));
        // Built only after the schema exists, and both settings are made before any window is
        // prepared against it.
        main = std::make_unique<TfrmMain>();
        main->OpenConnectionsAtStart = false;
        main->SetPasswordStore(nullptr);
    }

    void cleanupTestCase()
    {
        // The main window goes before the admin session that served the schema.
        main.reset();
        admin.reset();
    }

    void init() { messages.clear(); }

    void loadsTheObjectsWithTheirOwners()
    {
        auto window = openWindow();
        // Objects of every kind, each owned by dbo, in case-insensitive name order, so Ships comes
        // before ShipView.
        QCOMPARE(names(window->lvAvailableObjs()),
                 (QStringList{"Cranes/dbo", "Dock/dbo", "Half/dbo", "Lots/dbo", "Positive/dbo", "Ships/dbo", "ShipView/dbo"}));
        QVERIFY(window->lvSelectedObjs()->topLevelItemCount() == 0);
        // The title joins server and database with a backslash.
        QCOMPARE(window->windowTitle(), QStringLiteral("Generate SQL Script - %1\\Yard").arg(server()));
        QVERIFY(!window->btnOk()->isEnabled());
        QVERIFY(!window->cbAll(ObjectKind::UserDefinedFunction)->isHidden());
        QCOMPARE(window->Pages()->currentIndex(), 0);
    }

    void aSevenServerOffersNoFunctions()
    {
        // With the lower version the all-functions box is hidden and the function Half is left out
        // of the list.
        auto window = openWindow(8);
        QVERIFY(window->cbAll(ObjectKind::UserDefinedFunction)->isHidden());
        QVERIFY(!names(window->lvAvailableObjs()).contains(QStringLiteral("Half/dbo")));
    }

    void allTablesTakesAndReturnsEveryTable()
    {
        auto window = openWindow();
        select(window->lvAvailableObjs(), QStringLiteral("Lots"));
        QVERIFY(window->btnAdd()->isEnabled());
        window->btnAdd()->click();
        QCOMPARE(names(window->lvSelectedObjs()), QStringList{"Lots/dbo"});
        QVERIFY(window->btnOk()->isEnabled());
        // Ticking all tables also keeps the earlier pick of Lots, and unticking takes every table
        // back, which leaves all 7 objects available.
        window->cbAll(ObjectKind::Table)->setChecked(true);
        QCOMPARE(names(window->lvSelectedObjs()), (QStringList{"Cranes/dbo", "Lots/dbo", "Ships/dbo"}));
        window->cbAll(ObjectKind::Table)->setChecked(false);
        QVERIFY(window->lvSelectedObjs()->topLevelItemCount() == 0);
        QCOMPARE(window->lvAvailableObjs()->topLevelItemCount(), 7);
        // nothing selected: Remove is disabled and does nothing
        QVERIFY(!window->btnRemove()->isEnabled());
    }

    // Three objects: a progress bar up to 3, and the same text as the command line's for that choice.
    void threeObjectsShowProgressAndGiveTheCommandLinesText()
    {
        auto window = openWindow();
        for (const QString& name : {QStringLiteral("Ships"), QStringLiteral("ShipView"), QStringLiteral("Lots")}) {
            select(window->lvAvailableObjs(), name);
            window->btnAdd()->click();
        }
        window->Pages()->setCurrentIndex(1);
        QVERIFY(messages.isEmpty());
        // The maximum equals the number of chosen objects, 3; the bar is hidden again once
        // switching to the script page has produced the text.
        QCOMPARE(window->LastProgressMaximum(), 3);
        QVERIFY(window->ProgressBar()->isHidden());
        const QString text = window->PlusMemo()->toPlainText();

        // A scripter loaded separately through admin, with a ScriptChoice naming the same three
        // objects, must give identical text.
        dmo::Scripter scripter(dmo::DatabaseContext{admin, QStringLiteral("Yard")});
        scripter.LoadAll();
        ScriptChoice choice;
        choice.names = QStringList{QStringLiteral("Ships"), QStringLiteral("ShipView"), QStringLiteral("Lots")};
        QCOMPARE(text, dmo::GenerateScript(scripter, choice.Request(scripter)));
        // Ships' reference to Lots is written inside or after its CREATE TABLE, never before it.
        QVERIFY(text.indexOf(QStringLiteral("CREATE TABLE [dbo].[Ships]")) < text.indexOf(QStringLiteral("REFERENCES [dbo].[Lots]")));
    }

    void anObjectDroppedAfterLoadingIsSkipped()
    {
        auto window = openWindow();
        // Tables are taken while Cranes exists and Gone does not yet exist; the window's list was
        // loaded when it opened.
        window->cbAll(ObjectKind::Table)->setChecked(true);
        exec(QStringLiteral("Yard"), QStringLiteral("CREATE TABLE Gone (id int)"));
        window->cbAll(ObjectKind::Table)->setChecked(false);
        exec(QStringLiteral("Yard"), QStringLiteral("DROP TABLE Cranes"));
        window->cbAll(ObjectKind::Table)->setChecked(true);
        // Cranes was dropped on the server after being listed, and Generate still succeeds and
        // leaves it out.
        QVERIFY(window->Generate());
        const QString text = window->PlusMemo()->toPlainText();
        QVERIFY(!text.contains(QStringLiteral("Cranes")));
        QVERIFY(!text.contains(QStringLiteral("Gone"))); // not loaded, not chosen
        QVERIFY(text.contains(QStringLiteral("CREATE TABLE [dbo].[Lots]")));
        // Puts Yard back to its initial schema for the tests that follow.
        exec(QStringLiteral("Yard"), QStringLiteral("DROP TABLE Gone\nCREATE TABLE Cranes (id int NOT NULL)"));
    }

    void theDatabaseAloneAndSaving()
    {
        auto window = openWindow();
        window->cbDatabase()->setChecked(true);
        QVERIFY(window->btnOk()->isEnabled());
        QString asked;
        // Returning an empty name stands for a cancelled save dialog; the offered folder is
        // recorded in asked.
        window->ChooseSaveFile = [&](const QString& folder) {
            asked = folder;
            return QString();
        };
        window->show();
        // accept generates the script first, although the Objects page is current, and only then
        // asks for a file.
        window->accept(); // generates from the Objects page, then the save is cancelled
        // With the save cancelled, the window stays open.
        QVERIFY(window->isVisible());
        const QString text = window->PlusMemo()->toPlainText();
        QVERIFY(text.startsWith(QStringLiteral("IF NOT EXISTS (SELECT * FROM master.dbo.sysdatabases WHERE name = N'Yard')\n"
                                               "CREATE DATABASE [Yard]")));
        // With only the database chosen, the script has a single GO separator.
        QCOMPARE(text.count(QStringLiteral("\nGO\n")), 1);

        const QString path = dir.filePath(QStringLiteral("yard.sql"));
        window->ChooseSaveFile = [&](const QString&) { return path; };
        // Given a path, accept saves and closes the window; the file must hold exactly the shown
        // text in UTF-8.
        window->accept();
        QVERIFY(!window->isVisible());
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()), text);
    }
};

QTEST_MAIN(ScriptWindowTest)
#include "script_window_test.moc"
