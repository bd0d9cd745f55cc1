// Databases, files and maintenance through the session against the sandbox, on both transports.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "platform/dmo/db_files.h"
#include "sandbox/support/sandbox_fixture.h"
#include "server/server_event_sinks.h"
#include "server/sql_server.h"

using namespace tessaly;
using sandbox::test::SandboxFixture;

namespace {

// Records what a backup or restore reports, so a test can check the progress sequence and the
// final message afterwards; NextMedia is ignored.
struct RecordingSink : IZanBackupSink {
    // Every percentage in the order it was reported; the tests require the list to end at 100 and
    // never go down.
    QList<int> percents;
    // The last completion message; it stays empty if Complete is never called.
    QString completed;
    void PercentComplete(const QString&, int percent) override { percents << percent; }
    void NextMedia(const QString&) override {}
    void Complete(const QString& message) override { completed = message; }
};

// Parameterised on the transport, so every test below runs once for each value of transportValues
// against the sandbox instance folder that SandboxFixture provides.
class DatabaseSandbox : public SandboxFixture {
protected:
    void SetUp() override
    {
        SandboxFixture::SetUp();
        const auto transport = GetParam();
        const QString instanceFolder = folder();
        // The factory captures the transport and the instance folder by value because it outlives
        // SetUp's locals; it turns the login, password and database of each connection request
        // into a sandbox session.
        session = std::make_unique<TSQLServer2000>([transport, instanceFolder](const sql::ConnectOptions& options) {
            return sandbox::test::openSession(transport, instanceFolder, options.login, options.password, options.database);
        });
        // The connection details are given before Connect, which uses them; the trailing false is
        // passed as it stands.
        session->TakeConnection(QStringLiteral("sandbox"), QStringLiteral("sa"), SaPassword, false);
        ASSERT_TRUE(session->Connect()) << session->ErrorMessage().toStdString();
        // Paths are built from the root the server reports rather than from folder(); the first
        // test checks that both name the same place, and data is that root joined with "Data".
        ASSERT_TRUE(session->GetSQLRootPath(root)) << session->ErrorMessage().toStdString();
        data = dmo::JoinServerPath(root, QStringLiteral("Data"));
    }

    void TearDown() override
    {
        // The session is destroyed before the base tears the sandbox down, so it never outlives
        // the instance it is connected to.
        session.reset();
        SandboxFixture::TearDown();
    }

    // Builds a data or log file with only a name and a location set, leaving every other property
    // at its default.
    template <class File>
    static std::unique_ptr<File> newFile(const QString& name, const QString& location)
    {
        auto file = std::make_unique<File>();
        file->SetName(name);
        file->SetLocation(location);
        return file;
    }

    // A database of two data files and two log files whose names hold "]" and "'".
    bool createSales(const QString& name = QStringLiteral("Sa]l'es"))
    {
        // Both lists are cleared first, so a second call in one test starts from an empty layout
        // instead of appending to the first.
        dataFiles.clear();
        logFiles.clear();
        // The primary file's path carries the "]" and "'" too, so the file-system path, not only
        // the database name, has to survive quoting.
        dataFiles.push_back(newFile<TDbDataFile>(QStringLiteral("Sales_Data"), data + QStringLiteral("/Sa]l'es_Data.mdf")));
        dataFiles.back()->PrimaryFile = true;
        dataFiles.push_back(newFile<TDbDataFile>(QStringLiteral("Sales_Data1"), data + QStringLiteral("/Sales_Data1.ndf")));
        // The second data file grows by 2 MB at a time and is capped at a maximum size of 20; the
        // read-back test expects all four values back unchanged.
        dataFiles.back()->SetGrowthInMB(true);
        dataFiles.back()->SetGrowth(2);
        dataFiles.back()->SetRestrictedGrowth(true);
        dataFiles.back()->SetMaximumSize(20);
        logFiles.push_back(newFile<TDbZanFile>(QStringLiteral("Sales_Log"), data + QStringLiteral("/Sales_Log.ldf")));
        logFiles.push_back(newFile<TDbZanFile>(QStringLiteral("Sales_Log1"), data + QStringLiteral("/Sales_Log1.ldf")));
        // A vector of unique_ptr cannot be copied, so the files are passed by reference and stay
        // in dataFiles and logFiles after the call.
        return session->CreateDatabase({name}, dataFiles, logFiles);
    }

    bool exec(const QString& database, const QString& sql)
    {
        const bool ok = session->ExecuteSQL(database, sql);
        // EXPECT rather than ASSERT: a failed statement is reported with its SQL and the server's
        // message, and the test goes on; callers that must stop check the returned flag.
        EXPECT_TRUE(ok) << sql.toStdString() << ": " << session->ErrorMessage().toStdString();
        return ok;
    }

    // Created fresh in every SetUp and connected as sa before any test body runs.
    std::unique_ptr<TSQLServer2000> session;
    // root is the instance root the server reports; data is its Data subfolder, where the tests
    // place their database files.
    QString root, data;
    std::vector<std::unique_ptr<TDbDataFile>> dataFiles;
    std::vector<std::unique_ptr<TDbZanFile>> logFiles;
};

TEST_P(DatabaseSandbox, RootIsTheInstanceAndItsDataFolderIsOnTheServer)
{
    // canonicalFilePath resolves links and relative parts, so the server's root and the fixture's
    // folder compare equal even when they are spelled differently.
    EXPECT_EQ(QFileInfo(root).canonicalFilePath(), QFileInfo(folder()).canonicalFilePath());
    bool exists = false;
    // ServerFolderExists returns whether the query itself worked and gives the answer through
    // exists, so the two are checked separately.
    ASSERT_TRUE(session->ServerFolderExists(data, exists));
    EXPECT_TRUE(exists);
    ASSERT_TRUE(session->ServerFolderExists(data + QStringLiteral("/missing"), exists));
    EXPECT_FALSE(exists);
    ASSERT_TRUE(session->ServerFolderExists(QStringLiteral("/etc"), exists));
    EXPECT_FALSE(exists) << "a folder outside the instance is not shown to clients";
}

TEST_P(DatabaseSandbox, CreatedFilesReadBackAsWrittenAndAlterSendsOnlyChanges)
{
    ASSERT_TRUE(createSales()) << session->ErrorMessage().toStdString();
    std::vector<std::unique_ptr<TDbDataFile>> readData;
    std::vector<std::unique_ptr<TDbZanFile>> readLogs;
    // The name is passed with its "]" and "'" as they are; the lookup has to quote it on its own.
    ASSERT_TRUE(session->GetDatabaseFiles(QStringLiteral("Sa]l'es"), readData, readLogs)) << session->ErrorMessage().toStdString();
    ASSERT_EQ(readData.size(), 2u);
    ASSERT_EQ(readLogs.size(), 2u);
    // Read-back order matches creation order: index 0 is the primary file and index 1 is
    // Sales_Data1.
    EXPECT_TRUE(readData[0]->PrimaryFile);
    EXPECT_EQ(readData[1]->Name(), QStringLiteral("Sales_Data1"));
    // No file group was set on creation, so the file lands in PRIMARY.
    EXPECT_EQ(readData[1]->FileGroup(), QStringLiteral("PRIMARY"));
    EXPECT_TRUE(readData[1]->GrowthInMB());
    EXPECT_EQ(readData[1]->Growth(), 2);
    EXPECT_TRUE(readData[1]->RestrictedGrowth());
    EXPECT_EQ(readData[1]->MaximumSize(), 20);
    EXPECT_EQ(readLogs[1]->Name(), QStringLiteral("Sales_Log1"));
    // The file exists on disk under its literal name, so quoting did not alter the path.
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/Sa]l'es_Data.mdf")));

    // growth changed, size untouched: a real server refuses an unchanged SIZE, so none is sent
    TDbFiles files;
    files.DataFiles = std::move(readData);
    files.LogFiles = std::move(readLogs);
    // The only real change is that Sales_Data1 now grows by 25 in percent instead of by MB; the
    // read-back below expects GrowthInPercent to be true.
    files.DataFiles[1]->SetGrowthInMB(false);
    files.DataFiles[1]->SetGrowth(25);
    // Writes back the size that was just read, so the size is set but not changed.
    files.DataFiles[1]->SetSize(files.DataFiles[1]->Size());
    // A third data file is added in the same update as the growth change.
    files.DataFiles.push_back(newFile<TDbDataFile>(QStringLiteral("Sales_Data2"), data + QStringLiteral("/Sales_Data2.ndf")));
    ASSERT_TRUE(session->UpdateDatabase(QStringLiteral("Sa]l'es"), files)) << session->ErrorMessage().toStdString();
    // Moving the added file into RemovedDataFiles and popping it from DataFiles makes the second
    // update drop it, so the read-back sees two data files again.
    files.RemovedDataFiles.push_back(std::move(files.DataFiles.back()));
    files.DataFiles.pop_back();
    ASSERT_TRUE(session->UpdateDatabase(QStringLiteral("Sa]l'es"), files)) << session->ErrorMessage().toStdString();

    std::vector<std::unique_ptr<TDbDataFile>> again;
    // readLogs was moved into files.LogFiles above and is refilled here; only the data files are
    // checked.
    ASSERT_TRUE(session->GetDatabaseFiles(QStringLiteral("Sa]l'es"), again, readLogs));
    ASSERT_EQ(again.size(), 2u);
    EXPECT_TRUE(again[1]->GrowthInPercent());
    EXPECT_EQ(again[1]->Growth(), 25);
}

TEST_P(DatabaseSandbox, FailuresSayWhyAndLeaveNothingBehind)
{
    // Each case gives the file group and the location of the single data file, plus a fragment
    // that the error message must contain.
    struct Case {
        const char* what;
        QString group, location, expected;
    };
    const QList<Case> cases = {
        {"unknown file group", QStringLiteral("Archive"), data + QStringLiteral("/x.ndf"),
         QStringLiteral("Cannot create new database. Cannot add database data files. Cannot find file group 'Archive'")},
        {"outside the instance", QStringLiteral("PRIMARY"), QStringLiteral("/tmp/tessaly-outside/x.ndf"),
         QStringLiteral("The path is outside the server's data folder")},
    };
    for (const Case& c : cases) {
        dataFiles.clear();
        logFiles.clear();
        dataFiles.push_back(newFile<TDbDataFile>(QStringLiteral("Bad_Data"), c.location));
        dataFiles.back()->SetFileGroup(c.group);
        logFiles.push_back(newFile<TDbZanFile>(QStringLiteral("Bad_Log"), data + QStringLiteral("/Bad_Log.ldf")));
        // CreateDatabase must fail, explain why, and leave no database named Bad behind.
        EXPECT_FALSE(session->CreateDatabase({QStringLiteral("Bad")}, dataFiles, logFiles)) << c.what;
        EXPECT_TRUE(session->ErrorMessage().contains(c.expected)) << c.what << ": " << session->ErrorMessage().toStdString();
        EXPECT_FALSE(session->FindDatabase(QStringLiteral("Bad"))) << c.what;
        // Checked for every case, so even the unknown-group case must not create the outside
        // folder.
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/tessaly-outside"))) << c.what;
    }
    // dataFiles still holds the last case's file, which lies outside the instance, yet with an
    // empty log list the message must be exactly the log-file one.
    EXPECT_FALSE(session->CreateDatabase({QStringLiteral("Bad")}, dataFiles, {}));
    EXPECT_EQ(session->ErrorMessage(), QStringLiteral("Cannot create new database. No log files found."));

    // A backup of master to a file outside the instance, with no sink given: the error must name
    // the backup device, and no file may appear.
    TBackupParams backup;
    backup.DatabaseName = QStringLiteral("master");
    backup.SetFile(QStringLiteral("/tmp/tessaly-outside.bak"));
    EXPECT_FALSE(session->BackupDatabase(backup, nullptr));
    EXPECT_TRUE(session->ErrorMessage().startsWith(QStringLiteral("Cannot backup database 'master'. Cannot open backup device")))
        << session->ErrorMessage().toStdString();
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/tessaly-outside.bak")));
}

TEST_P(DatabaseSandbox, BackupChangeRestoreBringsTheRowBack)
{
    // The database is named Shop but keeps the file names and paths that createSales builds.
    ASSERT_TRUE(createSales(QStringLiteral("Shop")));
    // Two statements in one batch; the row 'before' is what the restore must bring back.
    exec(QStringLiteral("Shop"), QStringLiteral("CREATE TABLE t (id int, name varchar(20)) INSERT t VALUES (1, 'before')"));
    TBackupParams backup;
    backup.DatabaseName = QStringLiteral("Shop");
    backup.BackupSetName = QStringLiteral("Shop Complete Backup");
    // The backup file goes under the instance's Backup folder, built from the server's root like
    // every other path.
    backup.SetFile(dmo::JoinServerPath(root, QStringLiteral("Backup/Shop.bak")));
    RecordingSink progress;
    ASSERT_TRUE(session->BackupDatabase(backup, &progress)) << session->ErrorMessage().toStdString();
    ASSERT_FALSE(progress.percents.isEmpty());
    EXPECT_EQ(progress.percents.last(), 100);
    // is_sorted allows repeats, so progress may report the same percentage twice but may never go
    // back.
    EXPECT_TRUE(std::is_sorted(progress.percents.begin(), progress.percents.end()));
    EXPECT_TRUE(progress.completed.startsWith(QStringLiteral("BACKUP DATABASE successfully processed"))) << progress.completed.toStdString();

    // Changed after the backup, so a later 'before' can only come from the restore.
    exec(QStringLiteral("Shop"), QStringLiteral("UPDATE t SET name = 'after'"));
    RecordingSink restored;
    ASSERT_TRUE(session->RestoreDatabase(backup, true, &restored)) << session->ErrorMessage().toStdString();
    // value() returns 0 for an index out of range, so an empty list fails this check instead of
    // reading past the end: with no reports size() - 1 is -1, and value(-1) gives 0.
    EXPECT_EQ(restored.percents.value(restored.percents.size() - 1), 100);
    // The plain query must succeed first, so if the restore leaves the database unusable, this
    // fails with the server's message.
    ASSERT_TRUE(session->ExecuteSQL(QStringLiteral("Shop"), QStringLiteral("SELECT name FROM t")));
    auto db = session->FindDatabase(QStringLiteral("Shop"));
    ASSERT_TRUE(db);
    // Row and column numbers start at 1, so (1, 1) is the first column of the first row.
    EXPECT_EQ(db->ExecuteWithResults(QStringLiteral("SELECT name FROM t")).GetColumnString(1, 1), QStringLiteral("before"));
}

TEST_P(DatabaseSandbox, ShrinkTruncateDetachAttachAndDelete)
{
    ASSERT_TRUE(createSales()) << session->ErrorMessage().toStdString();
    TShrinkParams shrink;
    shrink.DatabaseName = QStringLiteral("Sa]l'es");
    // One shrink for each truncate mode 0, 1 and 2 on the same database; each one must succeed.
    for (std::int16_t mode = 0; mode <= 2; ++mode) {
        shrink.TruncateMode = mode;
        EXPECT_TRUE(session->ShrinkDatabase(shrink)) << mode << ": " << session->ErrorMessage().toStdString();
    }
    double size = 0, available = 0;
    // Size and free space come back through the references; only a positive size is checked.
    EXPECT_TRUE(session->GetDatabaseSpace(QStringLiteral("Sa]l'es"), size, available)) << session->ErrorMessage().toStdString();
    EXPECT_GT(size, 0);
    EXPECT_TRUE(session->TruncateLog(QStringLiteral("Sa]l'es"))) << session->ErrorMessage().toStdString();
    // An unknown database fails with exactly the message below.
    EXPECT_FALSE(session->TruncateLog(QStringLiteral("nope")));
    EXPECT_EQ(session->ErrorMessage(), QStringLiteral("Cannot truncate trunsaction log. cannot find database: nope."));

    // After the detach, the database is gone from the session, but its files stay on disk for the
    // attach below.
    ASSERT_TRUE(session->DetachDatabase(QStringLiteral("Sa]l'es"))) << session->ErrorMessage().toStdString();
    EXPECT_FALSE(session->FindDatabase(QStringLiteral("Sa]l'es")));
    const QString primary = data + QStringLiteral("/Sa]l'es_Data.mdf");
    // The second entry is the primary path again, lower-cased and with a leading space; the attach
    // must still succeed under a new name that holds a quote.
    ASSERT_TRUE(session->AttachDatabase(QStringLiteral("Back'Again"), {primary, QStringLiteral(" ") + primary.toUpper().toLower()}))
        << session->ErrorMessage().toStdString();
    EXPECT_TRUE(session->FindDatabase(QStringLiteral("Back'Again")));
    // The delete also removes the database from the session's list.
    ASSERT_TRUE(session->DeleteDatabase(QStringLiteral("Back'Again"))) << session->ErrorMessage().toStdString();
    EXPECT_FALSE(session->FindDatabase(QStringLiteral("Back'Again")));
}

TEST_P(DatabaseSandbox, ConfigurationHidesAdvancedOptionsUntilShownAndInstallsOnReconfigure)
{
    auto master = session->FindDatabase(QStringLiteral("master"));
    ASSERT_TRUE(master);
    // Reruns sp_configure on each call, so every check sees the current option names from the
    // first column.
    auto listed = [&] {
        QStringList names;
        const auto rows = master->ExecuteWithResults(QStringLiteral("EXEC sp_configure"));
        for (int row = 1; row <= rows.Rows(); ++row)
            names << rows.GetColumnString(row, 1);
        return names;
    };
    EXPECT_TRUE(listed().contains(QStringLiteral("show advanced options")));
    // Advanced options stay out of the list while show advanced options is off.
    EXPECT_FALSE(listed().contains(QStringLiteral("max degree of parallelism")));
    EXPECT_TRUE(exec(QStringLiteral("master"), QStringLiteral("EXEC sp_configure 'show advanced options', 1")));
    // Setting the option only stores it: the list does not change until RECONFIGURE.
    EXPECT_FALSE(listed().contains(QStringLiteral("max degree of parallelism"))) << "shown only once installed";
    // Row 518 reads 1 in sysconfigures but 0 in syscurconfigs; the two differ until the
    // reconfigure below.
    EXPECT_EQ(master->ExecuteWithResults(QStringLiteral("SELECT value FROM master.dbo.sysconfigures WHERE config = 518")).GetColumnString(1, 1),
              QStringLiteral("1"));
    EXPECT_EQ(master->ExecuteWithResults(QStringLiteral("SELECT value FROM master.dbo.syscurconfigs WHERE config = 518")).GetColumnString(1, 1),
              QStringLiteral("0"));
    // Installing with RECONFIGURE WITH OVERRIDE brings the advanced options into the list.
    EXPECT_TRUE(exec(QStringLiteral("master"), QStringLiteral("RECONFIGURE WITH OVERRIDE")));
    EXPECT_TRUE(listed().contains(QStringLiteral("max degree of parallelism")));

    // A value out of range is refused, and the message names both the value and the option.
    EXPECT_FALSE(session->ExecuteSQL(QStringLiteral("master"), QStringLiteral("EXEC sp_configure 'nested triggers', 5")));
    EXPECT_TRUE(session->ErrorMessage().contains(QStringLiteral("'5' is not a valid value for configuration option 'nested triggers'.")))
        << session->ErrorMessage().toStdString();

    // an ordinary login reads the options but changes none
    exec(QStringLiteral("master"), QStringLiteral("EXEC sp_addlogin 'joe', 'Joe-pass-123'"));
    auto joe = connect(QStringLiteral("joe"), QStringLiteral("Joe-pass-123"));
    const auto refused = sandbox::test::run(*joe, QStringLiteral("EXEC sp_configure 'allow updates', 1"));
    // The refused change raises exactly one error, number 15247; RECONFIGURE by the same login
    // must raise at least that one.
    EXPECT_EQ(sandbox::test::errorNumbers(refused), QList<int>{15247});
    EXPECT_TRUE(sandbox::test::errorNumbers(sandbox::test::run(*joe, QStringLiteral("RECONFIGURE"))).contains(15247));
}

TEST_P(DatabaseSandbox, MasterListsEveryDatabaseFileAndTheSystemDevices)
{
    ASSERT_TRUE(createSales());
    auto master = session->FindDatabase(QStringLiteral("master"));
    // The four files that createSales made give four rows; the quote in the name is doubled inside
    // the N'' literal, while "]" needs no escaping there.
    const auto files = master->ExecuteWithResults(
        QStringLiteral("SELECT rtrim(filename) FROM master.dbo.sysaltfiles WHERE dbid = db_id(N'Sa]l''es') ORDER BY fileid"));
    ASSERT_EQ(files.Rows(), 4);
    QStringList names;
    for (int row = 1; row <= files.Rows(); ++row)
        names << files.GetColumnString(row, 1);
    // The stored path of a secondary file must match exactly, as the server spells it under the
    // data folder.
    EXPECT_TRUE(names.contains(data + QStringLiteral("/Sales_Data1.ndf"))) << names.join(',').toStdString();
    // rtrim strips trailing blanks from the stored value before it is compared.
    const auto devices = master->ExecuteWithResults(QStringLiteral("SELECT rtrim(phyname) FROM master.dbo.sysdevices WHERE name = 'master'"));
    ASSERT_EQ(devices.Rows(), 1);
    // Only the folders are compared: the master device must sit directly in the instance root.
    EXPECT_EQ(QFileInfo(devices.GetColumnString(1, 1)).absolutePath(), QFileInfo(root + QStringLiteral("/master.mdf")).absolutePath());
}

} // namespace

// Each test above runs once per transport value, named by TransportNamer.
INSTANTIATE_TEST_SUITE_P(Transports, DatabaseSandbox, ::testing::ValuesIn(sandbox::test::transportValues()),
                         sandbox::test::TransportNamer());
