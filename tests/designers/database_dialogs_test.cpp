// The database window and the maintenance dialogs offscreen, on the sandbox through both transports.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "designers/attach_dialog.h"
#include "designers/backup_dialog.h"
#include "designers/database_files_model.h"
#include "designers/database_window.h"
#include "designers/restore_dialog.h"
#include "designers/shrink_dialog.h"
#include "platform/dmo/db_files.h"
#include "sandbox/engine/instance.h"
#include "sandbox/support/sandbox_fixture.h"
#include "server/sql_server.h"
#include "shell/shell_support.h"
#include "support/recording_message_box.h"

using namespace tessaly;
using sandbox::test::Transport;

// Registers Transport with Qt's metatype system so it can sit in a QTest data column and be read
// back with QFETCH.
Q_DECLARE_METATYPE(Transport)

class DatabaseDialogsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Created once in initTestCase and kept for the whole run, so every test and every transport
    // row works on the same instance folder.
    std::shared_ptr<sandbox::Instance> instance;
    const QString password = QStringLiteral("Sandbox-test-1");

    // The instance folder sits inside the temporary directory, so whatever the sandbox writes
    // there goes away with dir.
    QString folder() const { return dir.filePath(QStringLiteral("instance")); }

    // Builds a TSQLServer2000 whose factory opens a sandbox session over the given transport with
    // the options' login, password and database, then logs in as sa with the fixture password. A
    // failed Connect only logs a warning, so the caller's Connected check is what fails the test.
    std::unique_ptr<TSQLServer2000> connect(Transport transport)
    {
        // Copied into a local so the lambda captures the folder string by value, not through this.
        const QString instanceFolder = folder();
        auto session = std::make_unique<TSQLServer2000>([transport, instanceFolder](const sql::ConnectOptions& options) {
            return sandbox::test::openSession(transport, instanceFolder, options.login, options.password, options.database);
        });
        session->TakeConnection(QStringLiteral("sandbox"), QStringLiteral("sa"), password, false);
        if (!session->Connect())
            qWarning() << session->ErrorMessage();
        return session;
    }

    // Adds one data row per transport, named by transportName, so a test with this _data function
    // runs once for each transport.
    static void addTransports()
    {
        QTest::addColumn<Transport>("transport");
        for (Transport t : sandbox::test::allTransports())
            QTest::newRow(sandbox::test::transportName(t).c_str()) << t;
    }

    // Returns row 1, column 1 of the query's result as text. FindDatabase's result is dereferenced
    // unchecked, so the database must already exist.
    static QString scalar(TSQLServer& session, const QString& database, const QString& query)
    {
        return session.FindDatabase(database)->ExecuteWithResults(query).GetColumnString(1, 1);
    }

private slots:
    void initTestCase()
    {
        // Test mode makes QStandardPaths point at test locations instead of the user's own
        // folders.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(dir.isValid());
        instance = sandbox::Instance::shared(folder(), password);
        // Answers every question prompt with Yes, so steps that ask for confirmation go ahead with
        // no user.
        SetQuestionHook([](const QString&, QMessageBox::StandardButtons) { return QMessageBox::Yes; });
    }

    void filesFollowTheNameAndAreNumbered()
    {
        TDatabaseFilesModel model;
        model.SetDataFolder(QStringLiteral("C:\\MSSQL\\Data"));
        // Typing "S" and then "Sales" leaves a single data file named after the latest name, so
        // renaming the database renames its files rather than adding more.
        model.DatabaseNameChanged(QStringLiteral("S"));
        model.DatabaseNameChanged(QStringLiteral("Sales"));
        auto& files = model.Files();
        QCOMPARE(files.DataFiles.size(), size_t(1));
        QCOMPARE(files.DataFiles[0]->Name(), QStringLiteral("Sales_Data"));
        QCOMPARE(files.DataFiles[0]->Location(), QStringLiteral("C:\\MSSQL\\Data\\Sales_Data.mdf"));
        QVERIFY(files.DataFiles[0]->PrimaryFile);
        QCOMPARE(files.LogFiles[0]->Location(), QStringLiteral("C:\\MSSQL\\Data\\Sales_Log.ldf"));
        // Added files are numbered from 1, and data and log files keep separate counters.
        QCOMPARE(model.AddDataFile()->Name(), QStringLiteral("Sales_Data1"));
        QCOMPARE(model.AddLogFile()->Name(), QStringLiteral("Sales_Log1"));
        QCOMPARE(model.AddDataFile()->Name(), QStringLiteral("Sales_Data2"));

        QString reason;
        QVERIFY(!model.CanDeleteDataFile(0, reason));
        QCOMPARE(reason, QStringLiteral("Cannot delete primary data file."));
        // Marking the first log file as existing makes it undeletable, while the new second log
        // file can still go.
        files.LogFiles[0]->New = false;
        QVERIFY(!model.CanDeleteLogFile(0, reason));
        QCOMPARE(reason, QStringLiteral("Cannot delete existing transaction log file."));
        QVERIFY(model.CanDeleteLogFile(1, reason));

        // Sales_Data1 is marked existing, so deleting it records it in RemovedDataFiles. The
        // second delete at index 1 then hits Sales_Data2, which is new.
        files.DataFiles[1]->New = false;
        model.DeleteDataFile(1);
        QCOMPARE(files.RemovedDataFiles.size(), size_t(1));
        model.DeleteDataFile(1);
        QVERIFY2(files.RemovedDataFiles.size() == 1, "a new file is dropped, not removed");
        QVERIFY2(model.AddDataFile()->Name() == QStringLiteral("Sales_Data2"), "the removed Sales_Data1 keeps its name taken");

        // RenameFile is static and rebuilds the location from the new name, keeping the folder and
        // the .mdf extension.
        TDatabaseFilesModel::RenameFile(*files.DataFiles[0], QStringLiteral("Main"));
        QCOMPARE(files.DataFiles[0]->Location(), QStringLiteral("C:\\MSSQL\\Data\\Main.mdf"));
        // An empty database name clears both file lists.
        model.DatabaseNameChanged(QString());
        QVERIFY(files.DataFiles.empty() && files.LogFiles.empty());
    }

    void backupProposesTheServersBackupFolder()
    {
        const TBackupProposal p = ProposeBackup(QStringLiteral("C:\\MSSQL"), QStringLiteral("pubs"), QDateTime::currentDateTime());
        QCOMPARE(p.File, QStringLiteral("C:\\MSSQL\\Backup\\pubs.bak"));
        QCOMPARE(p.Name, QStringLiteral("pubs Complete Backup"));
        QVERIFY(p.Description.startsWith(QStringLiteral("Occurred at: ")));
        // A root with a trailing separator does not get it doubled, a forward-slash root keeps
        // forward slashes, and an invalid date is accepted.
        QCOMPARE(ProposeBackup(QStringLiteral("/srv/i/"), QStringLiteral("pubs"), QDateTime()).File, QStringLiteral("/srv/i/Backup/pubs.bak"));
    }

    void createBackupChangeRestore_data() { addTransports(); }
    void createBackupChangeRestore()
    {
        QFETCH(Transport, transport);
        // The transport's name goes into the database name so the rows for each transport don't
        // collide on the shared instance.
        const QString name = QStringLiteral("Sales_") + QString::fromStdString(sandbox::test::transportName(transport));
        auto session = connect(transport);
        QVERIFY(session->Connected());

        // the database window: two data files, created on the server
        TfrmDatabase window(nullptr, TRegisteredConnection());
        window.SetSession(session.get());
        QVERIFY2(window.Open(QString()), qPrintable(window.Error().Message));
        // keyClicks types one character at a time, so the model sees every partial name, as in the
        // model test above.
        QTest::keyClicks(window.DbName(), name);
        QCOMPARE(window.grdDataFiles()->rowCount(), 1);
        QCOMPARE(window.grdDataFiles()->item(0, 1)->text(), name + QStringLiteral("_Data"));
        window.actAddFile()->trigger();
        QCOMPARE(window.grdDataFiles()->item(1, 1)->text(), name + QStringLiteral("_Data1"));
        // The growth choice lands on the second data file, the one just added.
        window.rbGrowMB()->setChecked(true);
        QVERIFY(window.Model().Files().DataFiles[1]->GrowthInMB());
        QVERIFY(window.actCreateDb()->isEnabled());
        QVERIFY2(window.CreateDatabase(), qPrintable(window.Error().Message));
        QCOMPARE(window.CurrentMode(), TfrmDatabase::Mode::Existing);
        // After creation the session is back in master, not in the new database.
        QCOMPARE(session->ServerObject()->connection()->session().currentDatabase(), QStringLiteral("master"));
        QVERIFY(!window.actAlterDb()->isEnabled());
        // Expected to equal the two data files the window created.
        QCOMPARE(scalar(*session, name, QStringLiteral("SELECT count(*) FROM sysfiles WHERE status & 64 = 0")), QStringLiteral("2"));

        // A row written before the backup lets the restore be checked later by its value.
        session->ExecuteSQL(name, QStringLiteral("CREATE TABLE t (id int, v varchar(10)) INSERT t VALUES (1, 'before')"));

        // backup: a folder that is not on the server fails before the server is asked to back up
        test_support::RecordingMessageBox boxes;
        TfrmBackupDb backup;
        backup.SetSession(session.get());
        QVERIFY2(backup.Load(name), qPrintable(backup.Error().Message));
        QCOMPARE(backup.cbDatabases()->currentText(), name);
        QCOMPARE(backup.BackupName()->text(), name + QStringLiteral(" Complete Backup"));
        // Built with JoinServerPath from the server root so the comparison holds whatever
        // separator the root uses.
        const QString proposed = dmo::JoinServerPath(dmo::JoinServerPath(backup.ServerRoot(), QStringLiteral("Backup")), name + QStringLiteral(".bak"));
        QCOMPARE(backup.FileFullName()->text(), proposed);
        backup.FileFullName()->setText(dmo::JoinServerPath(backup.ServerRoot(), QStringLiteral("nowhere/x.bak")));
        QVERIFY(!backup.Apply());
        QVERIFY(backup.Error().Message.startsWith(QStringLiteral("Cannot find directory '")));
        // The failed Apply must not have created the missing folder.
        QVERIFY(!QFileInfo::exists(folder() + QStringLiteral("/nowhere")));
        // The description is changed by hand before the next Apply, and it must survive that Apply
        // unchanged.
        backup.BackupDescription()->setText(QStringLiteral("typed by hand"));
        backup.FileFullName()->setText(proposed);
        QVERIFY(backup.btnOk()->isEnabled());
        QSignalSpy moved(&backup, &TfrmSQLServerEventsDialog::ProgressMoved);
        QVERIFY2(backup.Apply(), qPrintable(backup.Error().Message));
        QVERIFY(!moved.isEmpty());
        QCOMPARE(moved.last().at(0).toInt(), 100);
        QCOMPARE(backup.BackupDescription()->text(), QStringLiteral("typed by hand"));
        QVERIFY(backup.CompletionMessage().startsWith(QStringLiteral("BACKUP DATABASE successfully processed")));
        // One box in total across both Apply calls.
        QCOMPARE(boxes.boxes.size(), 1);

        // Changed after the backup, so reading 'before' after the restore proves the backup's
        // contents came back.
        session->ExecuteSQL(name, QStringLiteral("UPDATE t SET v = 'after'"));

        TfrmRestoreDb restore;
        restore.SetSession(session.get());
        QVERIFY(restore.Load(name));
        // A backup file that doesn't exist keeps OK disabled.
        restore.FileFullName()->setText(proposed + QStringLiteral(".missing"));
        QVERIFY(!restore.btnOk()->isEnabled());
        restore.FileFullName()->setText(proposed);
        QVERIFY(restore.btnOk()->isEnabled());
        QSignalSpy restoring(&restore, &TfrmSQLServerEventsDialog::ProgressMoved);
        QVERIFY2(restore.Apply(), qPrintable(restore.Error().Message));
        QVERIFY(!restoring.isEmpty());
        QCOMPARE(scalar(*session, name, QStringLiteral("SELECT v FROM t")), QStringLiteral("before"));

        // shrink in each mode, then detach and attach again from the listed files
        TfrmShrinkDb shrink;
        shrink.SetSession(session.get());
        QVERIFY2(shrink.Load(name), qPrintable(shrink.Error().Message));
        QVERIFY(shrink.lbSize()->text().endsWith(QStringLiteral(" (MB)")));
        // Modes 0 to 2 map one to one onto the radio buttons and TruncateMode. Each is applied in
        // turn to the same database.
        for (int mode = 0; mode < 3; ++mode) {
            shrink.rbMode(mode)->setChecked(true);
            QCOMPARE(shrink.TruncateMode(), mode);
            QVERIFY2(shrink.Apply(), qPrintable(shrink.Error().Message));
        }

        // Detaching first leaves the files free for the attach dialog to take them again.
        QVERIFY(session->DetachDatabase(name));
        TfrmAttachDb attach;
        attach.SetSession(session.get());
        const QString primary = window.Model().Files().DataFiles[0]->Location();
        boxes.boxes.clear();
        // The same path given twice, the second time in upper case, is listed once and produces
        // one box naming the upper-case copy, so duplicate paths are matched without regard to
        // case.
        attach.AddFiles({primary, primary.toUpper()});
        QCOMPARE(attach.ListView()->topLevelItemCount(), 1);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("File '%1' is already included.").arg(primary.toUpper()));
        // OK stays disabled until a database name is entered.
        QVERIFY(!attach.btnOk()->isEnabled());
        attach.DbName()->setText(name);
        QVERIFY(attach.btnOk()->isEnabled());
        QVERIFY2(attach.Apply(), qPrintable(attach.Error().Message));
        QCOMPARE(scalar(*session, name, QStringLiteral("SELECT v FROM t")), QStringLiteral("before"));
    }
};

QTEST_MAIN(DatabaseDialogsTest)
#include "database_dialogs_test.moc"
