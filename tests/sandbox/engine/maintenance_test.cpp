// Backups, restores, detach and attach through sql::Session on every transport: what a database
// administrator relies on, with the files they leave in the instance folder.
#include <sys/stat.h>
#include <chrono>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "platform/sql/collected_result.h"
#include "sandbox/engine/instance.h"
#include "sandbox/support/sandbox_fixture.h"

namespace tessaly::sandbox::test {
namespace {

// Every test here gets connect() and folder() from SandboxFixture and runs once per transport,
// through the instantiation at the end of the file.
class MaintenanceTest : public SandboxFixture {
protected:
    // Builds database shop with table items holding two rows, (1, 'pen') and (2, 'ink'), which
    // later tests count and compare against. An ASSERT in this void helper returns only from the
    // helper, so the calling test goes on after a failed setup.
    void createShop(sql::Session& s)
    {
        // Each table is made through EXEC ('...'), a separate batch that runs only when that
        // statement is reached, after CREATE DATABASE has already run.
        const auto r = run(s, QStringLiteral("CREATE DATABASE shop\n"
                                             "EXEC ('CREATE TABLE shop.dbo.items (id int PRIMARY KEY, name varchar(20))')\n"
                                             "INSERT INTO shop.dbo.items VALUES (1, 'pen')\n"
                                             "INSERT INTO shop.dbo.items VALUES (2, 'ink')"));
        // The server's error text is streamed so that a failed setup shows why it failed.
        ASSERT_TRUE(errorNumbers(r).isEmpty()) << r.errorText().toStdString();
    }
};

// Backs shop up, changes it, tries a restore while another session is in the database, waits for
// that session to leave the server, then restores with REPLACE and checks the rows and the backup
// set's own description.
TEST_P(MaintenanceTest, RestoreBringsBackTheBackedUpState)
{
    auto sa = connect();
    createShop(*sa);
    // The relative device 'shop.bak' lands in the instance's Backup subfolder, as the next check
    // shows. NAME and DESCRIPTION are stored in the backup set and read back later through RESTORE
    // HEADERONLY.
    auto backup = run(*sa, QStringLiteral("BACKUP DATABASE shop TO DISK = 'shop.bak' WITH INIT, NAME = 'nightly', DESCRIPTION = 'before the sale'"));
    ASSERT_TRUE(errorNumbers(backup).isEmpty()) << backup.errorText().toStdString();
    EXPECT_TRUE(QFile::exists(folder() + QStringLiteral("/Backup/shop.bak")));
    // Three changes after the backup, a renamed row, a deleted row and a new table, each of which
    // the restore must undo.
    run(*sa, QStringLiteral("UPDATE shop.dbo.items SET name = 'sold' WHERE id = 1\nDELETE FROM shop.dbo.items WHERE id = 2\n"
                            "EXEC ('CREATE TABLE shop.dbo.later (x int)')"));

    // another session in the database keeps the restore out
    auto other = connect(QStringLiteral("sa"), SaPassword, QStringLiteral("shop"));
    // A plain RESTORE, without REPLACE, while `other` is connected to shop.
    const auto refused = run(*sa, QStringLiteral("RESTORE DATABASE shop FROM DISK = 'shop.bak'"));
    // QList equality is ordered, so the refusal must be exactly 3101 followed by 3013 and nothing
    // else.
    EXPECT_EQ(errorNumbers(refused), (QList<int>{3101, 3013}));
    // The spid is read before reset, since reset destroys the session object.
    const int otherSpid = other->processId();
    // Destroying the session closes its connection; the server side may still list it for a while.
    other.reset();

    // a session closed over TDS leaves the server a moment later: wait until it is gone from
    // master..sysprocesses (within a generous deadline), then restore
    const QString otherListed = QStringLiteral("SELECT count(*) FROM master..sysprocesses WHERE spid = %1").arg(otherSpid);
    // Polls every 5 ms; the ASSERT_LT ends the test once 30 s have gone by with the spid still
    // listed.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (run(*sa, otherListed).scalar().toInt() != 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the closed session never left the server";
        QThread::msleep(5);
    }
    // REPLACE lets the restore overwrite the existing shop, which now holds the changed rows.
    const sql::CollectedResult restored = run(*sa, QStringLiteral("RESTORE DATABASE shop FROM DISK = 'shop.bak' WITH REPLACE"));
    ASSERT_TRUE(errorNumbers(restored).isEmpty()) << restored.errorText().toStdString();
    // Ordering by id makes row 0 id 1 and row 1 id 2, so the names can be compared by position.
    const auto rows = run(*sa, QStringLiteral("SELECT id, name FROM shop.dbo.items ORDER BY id"));
    ASSERT_EQ(rows.resultSets.size(), 1);
    ASSERT_EQ(rows.resultSets[0].rows.size(), 2);
    EXPECT_EQ(rows.resultSets[0].rows[0][1].toString(), QStringLiteral("pen"));
    EXPECT_EQ(rows.resultSets[0].rows[1][1].toString(), QStringLiteral("ink"));
    // OBJECT_ID of the table made after the backup yields NULL, which scalar() returns as an
    // invalid QVariant.
    EXPECT_EQ(run(*sa, QStringLiteral("SELECT OBJECT_ID('shop.dbo.later')")).scalar(), QVariant());

    // the backup set describes itself
    const auto header = run(*sa, QStringLiteral("RESTORE HEADERONLY FROM DISK = 'shop.bak'"));
    // Header columns are found by name rather than by position, so the test does not depend on
    // their order.
    ASSERT_EQ(header.resultSets.size(), 1);
    const auto& h = header.resultSets[0];
    ASSERT_EQ(h.rows.size(), 1);
    QStringList names;
    for (const auto& c : h.columns)
        names.append(c.name);
    // Each required column must be present before indexOf is used below; a missing one would give
    // index -1.
    for (const char* column : {"BackupName", "BackupDescription", "BackupType", "Position", "DatabaseName", "BackupStartDate"})
        ASSERT_TRUE(names.contains(QLatin1String(column))) << column;
    EXPECT_EQ(h.rows[0][names.indexOf(QStringLiteral("BackupName"))].toString(), QStringLiteral("nightly"));
    EXPECT_EQ(h.rows[0][names.indexOf(QStringLiteral("BackupDescription"))].toString(), QStringLiteral("before the sale"));
    EXPECT_EQ(h.rows[0][names.indexOf(QStringLiteral("BackupType"))].toInt(), 1);
    EXPECT_EQ(h.rows[0][names.indexOf(QStringLiteral("DatabaseName"))].toString(), QStringLiteral("shop"));
    // Only validity is checked, since the start time depends on when the test runs.
    EXPECT_TRUE(h.rows[0][names.indexOf(QStringLiteral("BackupStartDate"))].toDateTime().isValid());

    // The backup holds two files: the first row has logical name shop, type D and filegroup
    // PRIMARY, the second type L.
    const auto files = run(*sa, QStringLiteral("RESTORE FILELISTONLY FROM DISK = 'shop.bak'"));
    ASSERT_EQ(files.resultSets.size(), 1);
    ASSERT_EQ(files.resultSets[0].rows.size(), 2);
    EXPECT_EQ(files.resultSets[0].rows[0][0].toString(), QStringLiteral("shop"));
    EXPECT_EQ(files.resultSets[0].rows[0][2].toString(), QStringLiteral("D"));
    EXPECT_EQ(files.resultSets[0].rows[0][3].toString(), QStringLiteral("PRIMARY"));
    EXPECT_EQ(files.resultSets[0].rows[1][2].toString(), QStringLiteral("L"));
}

// Detaching keeps the data file in the instance folder, and attaching that file under another name
// brings the same rows back.
TEST_P(MaintenanceTest, DetachedDatabaseAttachesUnderAnotherName)
{
    auto sa = connect();
    createShop(*sa);
    // sp_detach_db drops shop from the instance but leaves shop.mdf on disk, as the check below
    // shows.
    const auto detached = run(*sa, QStringLiteral("EXEC sp_detach_db 'shop'"));
    ASSERT_TRUE(errorNumbers(detached).isEmpty()) << detached.errorText().toStdString();
    // The detached name can no longer be reached and is reported as 911.
    EXPECT_EQ(errorNumbers(run(*sa, QStringLiteral("SELECT count(*) FROM shop.dbo.items"))), QList<int>{911});
    EXPECT_TRUE(QFile::exists(folder() + QStringLiteral("/shop.mdf")));

    // The file name is relative and is taken inside the instance folder; the database comes back
    // as store with both rows.
    const auto attached = run(*sa, QStringLiteral("EXEC sp_attach_db @dbname = N'store', @filename1 = N'shop.mdf'"));
    ASSERT_TRUE(errorNumbers(attached).isEmpty()) << attached.errorText().toStdString();
    EXPECT_EQ(run(*sa, QStringLiteral("SELECT count(*) FROM store.dbo.items")).scalar().toInt(), 2);
    EXPECT_EQ(run(*sa, QStringLiteral("SELECT count(*) FROM master.dbo.sysdatabases WHERE name = 'store'")).scalar().toInt(), 1);

    // a database in use is not detached; a file in use is not attached twice
    auto user = connect(QStringLiteral("sa"), SaPassword, QStringLiteral("store"));
    // `user` is connected to store, so detaching it is refused with 3703; shop.mdf is already
    // attached as store, so attaching it again as 'again' is refused with 1834.
    EXPECT_EQ(errorNumbers(run(*sa, QStringLiteral("EXEC sp_detach_db 'store'"))), QList<int>{3703});
    EXPECT_EQ(errorNumbers(run(*sa, QStringLiteral("EXEC sp_attach_db 'again', 'shop.mdf'"))), QList<int>{1834});
}

// Every BACKUP, RESTORE and attach path must stay inside the instance folder, whether it is given
// absolute, relative, through a link or in a drive-letter form.
TEST_P(MaintenanceTest, ServerPathsStayInsideTheInstance)
{
    auto sa = connect();
    createShop(*sa);
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    // a link inside the instance that leads out of it is outside too
    ASSERT_TRUE(QFile::link(outside.path(), folder() + QStringLiteral("/Backup/elsewhere")));
    // Four devices, each leading outside: an absolute path into a temporary folder, a path through
    // the Backup/elsewhere link, a relative climb out, and a drive-letter path.
    for (const QString& device : {outside.path() + QStringLiteral("/shop.bak"), QStringLiteral("elsewhere/shop.bak"),
                                  QStringLiteral("../../shop.bak"), QStringLiteral("C:\\Backup\\shop.bak")}) {
        // Each single quote in the device is doubled so that it cannot end the N'...' literal
        // early.
        const auto r = run(*sa, QStringLiteral("BACKUP DATABASE shop TO DISK = N'%1'").arg(QString(device).replace(u'\'', QStringLiteral("''"))));
        // Every device must be refused with 3201 then 3013, and the message must name the data
        // folder as the reason.
        EXPECT_EQ(errorNumbers(r), (QList<int>{3201, 3013})) << device.toStdString();
        EXPECT_TRUE(r.errorText().contains(QStringLiteral("outside the server's data folder"))) << r.errorText().toStdString();
    }
    // The temporary folder outside must stay empty after all four attempts.
    EXPECT_TRUE(QDir(outside.path()).entryList(QDir::Files).isEmpty());
    // nor may a backup overwrite the server's own files or a file that is not a backup
    EXPECT_EQ(errorNumbers(run(*sa, QStringLiteral("BACKUP DATABASE shop TO DISK = '../master.mdf' WITH INIT"))), (QList<int>{3201, 3013}));
    // A file in Backup that is not a backup set; BACKUP WITH INIT onto it must be refused with
    // 3241 and leave its bytes untouched.
    QFile foreign(folder() + QStringLiteral("/Backup/notes.txt"));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("keep me");
    foreign.close();
    EXPECT_EQ(errorNumbers(run(*sa, QStringLiteral("BACKUP DATABASE shop TO DISK = 'notes.txt' WITH INIT"))), (QList<int>{3241, 3013}));
    ASSERT_TRUE(foreign.open(QIODevice::ReadOnly));
    EXPECT_EQ(foreign.readAll(), QByteArray("keep me"));
    // Attaching a file outside the instance is refused with 5105.
    EXPECT_EQ(errorNumbers(run(*sa, QStringLiteral("EXEC sp_attach_db 'x', '/etc/hosts'"))), QList<int>{5105});
    // A restore reading through the link that leads out is refused just like a backup writing
    // through it.
    EXPECT_EQ(errorNumbers(run(*sa, QStringLiteral("RESTORE DATABASE y FROM DISK = 'elsewhere/shop.bak'"))), (QList<int>{3201, 3013}));
}

// A symbolic link as the file itself, dangling or not, would let the server write wherever it points.
TEST_P(MaintenanceTest, ServerPathsThatAreSymbolicLinksAreRefused)
{
    auto sa = connect();
    createShop(*sa);
    // A real backup is made first so that inside.bak points at an existing file within the
    // instance.
    ASSERT_TRUE(errorNumbers(run(*sa, QStringLiteral("BACKUP DATABASE shop TO DISK = 'shop.bak' WITH INIT"))).isEmpty());
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    // `target` is never created, so x.bak, evil.mdf and moved.mdf are dangling links to it.
    const QString target = outside.filePath(QStringLiteral("landed"));
    ASSERT_TRUE(QFile::link(target, folder() + QStringLiteral("/Backup/x.bak")));
    ASSERT_TRUE(QFile::link(target, folder() + QStringLiteral("/evil.mdf")));
    ASSERT_TRUE(QFile::link(target, folder() + QStringLiteral("/moved.mdf")));
    // inside.bak points to a real backup inside the instance and is still expected to be refused:
    // the link itself is the reason, not where it points.
    ASSERT_TRUE(QFile::link(folder() + QStringLiteral("/Backup/shop.bak"), folder() + QStringLiteral("/Backup/inside.bak")));
    // Each case names what it tries and the batch that tries it; the name labels failures through
    // SCOPED_TRACE.
    const struct {
        const char* what;
        QString batch;
    } cases[] = {
        {"backup to a dangling link", QStringLiteral("BACKUP DATABASE shop TO DISK = 'x.bak' WITH INIT")},
        {"backup to a link that points inside", QStringLiteral("BACKUP DATABASE shop TO DISK = 'inside.bak'")},
        {"create a database on a dangling link",
         QStringLiteral("CREATE DATABASE evil ON (NAME = evil, FILENAME = 'evil.mdf')")},
        {"restore moving a file onto a dangling link",
         QStringLiteral("RESTORE DATABASE copy FROM DISK = 'shop.bak' WITH MOVE 'shop' TO 'moved.mdf', MOVE 'shop_log' TO 'copy_log.ldf'")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = run(*sa, c.batch);
        // Any error counts, as long as the message names a symbolic link as the reason.
        EXPECT_FALSE(errorNumbers(r).isEmpty());
        EXPECT_TRUE(r.errorText().contains(QStringLiteral("symbolic link"))) << r.errorText().toStdString();
    }
    // Had any statement followed a link, `target` would now exist.
    EXPECT_FALSE(QFile::exists(target));
    // Neither the database made on a link nor the restored copy may be registered.
    EXPECT_EQ(run(*sa, QStringLiteral("SELECT count(*) FROM master.dbo.sysdatabases WHERE name IN ('evil', 'copy')")).scalar().toInt(), 0);
}

// Databases hold data and password hashes: nothing in the instance is open to other users, whatever
// the umask of the process that made it.
TEST(InstanceFiles, FoldersAreOwnerOnlyAndFilesTooUnderUmask022)
{
    // Under umask 022 a default-created file would be 0644 and a folder 0755, so permissions of
    // 0600 and 0700 can only come from the instance setting them itself.
    const mode_t previous = ::umask(022);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The instance folder does not exist yet; Instance::open with a password creates it.
    const QString folder = dir.filePath(QStringLiteral("instance"));
    {
        // The inner scope ends the session and the instance before the umask is put back.
        auto instance = Instance::open(folder, SandboxFixture::SaPassword);
        auto sa = openSession(Transport::InProcess, folder, QStringLiteral("sa"), SandboxFixture::SaPassword);
        // One batch touches every way of making a file: a new database, a backup and a restored
        // copy with moved files.
        const auto r = run(*sa, QStringLiteral("CREATE DATABASE shop\n"
                                               "EXEC ('CREATE TABLE shop.dbo.items (id int)')\n"
                                               "INSERT INTO shop.dbo.items VALUES (1)\n"
                                               "BACKUP DATABASE shop TO DISK = 'shop.bak'\n"
                                               "RESTORE DATABASE copy FROM DISK = 'shop.bak' WITH MOVE 'shop' TO 'copy.mdf', "
                                               "MOVE 'shop_log' TO 'copy_log.ldf'\n"
                                               "SELECT count(*) FROM copy.dbo.items"));
        ASSERT_TRUE(errorNumbers(r).isEmpty()) << r.errorText().toStdString();
        QStringList names;
        // Walks every entry, hidden and system ones included, through all subfolders.
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat entry{};
            // lstat checks a link itself rather than what it points to.
            ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &entry), 0);
            // Masking with 0777 drops the file type and special bits: a folder must be 0700 and
            // anything else 0600; a file left at 0644 would fail here.
            EXPECT_EQ(entry.st_mode & 0777, S_ISDIR(entry.st_mode) ? 0700u : 0600u) << path.toStdString();
            names << it.fileName();
        }
        // LOG and Backup are folders, the rest files; the list printed on failure shows what was
        // actually found.
        for (const char* expected : {"master.mdf", "master.mdf-wal", "shop.mdf", "copy.mdf", "ERRORLOG", "shop.bak", "LOG", "Backup"})
            EXPECT_TRUE(names.contains(QLatin1String(expected))) << expected << " " << names.join(u' ').toStdString();
        struct stat top{};
        ::stat(QFile::encodeName(folder).constData(), &top);
        EXPECT_EQ(top.st_mode & 0777, 0700u);
    }
    ::umask(previous);
}

// sp_helpdb, sp_helpfile and sp_spaceused report on a database that has gained a third file.
TEST_P(MaintenanceTest, HelpProceduresDescribeDatabasesAndFiles)
{
    auto sa = connect();
    createShop(*sa);
    // The added file has size 2 MB, maximum 4 MB and growth 1 MB, which sp_helpdb later shows in
    // KB as 2048, 4096 and 1024.
    run(*sa, QStringLiteral("ALTER DATABASE shop ADD FILE (NAME = shop_more, FILENAME = 'shop_more.ndf', SIZE = 2MB, MAXSIZE = 4MB, FILEGROWTH = 1MB)"));
    const auto db = run(*sa, QStringLiteral("EXEC sp_helpdb 'shop'"));
    // sp_helpdb for one database returns two sets: the database row, then one row per file.
    ASSERT_EQ(db.resultSets.size(), 2) << db.errorText().toStdString();
    const auto& info = db.resultSets[0];
    ASSERT_EQ(info.rows.size(), 1);
    EXPECT_EQ(info.rows[0][0].toString(), QStringLiteral("shop"));
    // The size text is trimmed before comparing, as it may carry padding.
    EXPECT_EQ(info.rows[0][1].toString().trimmed(), QStringLiteral("3.50 MB"));
    EXPECT_EQ(info.rows[0][2].toString(), QStringLiteral("sa"));
    EXPECT_TRUE(info.rows[0][5].toString().contains(QStringLiteral("Recovery=FULL"))) << info.rows[0][5].toString().toStdString();
    const auto& files = db.resultSets[1];
    // Three files: the added one is the third row and the log the second, marked "log only" in its
    // usage column.
    ASSERT_EQ(files.rows.size(), 3);
    EXPECT_EQ(files.rows[2][0].toString().trimmed(), QStringLiteral("shop_more"));
    // The file was given as a relative name but is reported as a full path under the instance
    // folder.
    EXPECT_EQ(files.rows[2][2].toString().trimmed(), folder() + QStringLiteral("/shop_more.ndf"));
    EXPECT_EQ(files.rows[2][4].toString(), QStringLiteral("2048 KB"));
    EXPECT_EQ(files.rows[2][5].toString(), QStringLiteral("4096 KB"));
    EXPECT_EQ(files.rows[2][6].toString(), QStringLiteral("1024 KB"));
    EXPECT_EQ(files.rows[1][7].toString(), QStringLiteral("log only"));
    // An unknown database name is reported as 15010.
    EXPECT_EQ(errorNumbers(run(*sa, QStringLiteral("EXEC sp_helpdb 'nosuch'"))), QList<int>{15010});

    // Without an argument sp_helpdb returns a single set with one row per database of the
    // instance.
    const auto all = run(*sa, QStringLiteral("EXEC sp_helpdb"));
    ASSERT_EQ(all.resultSets.size(), 1);
    EXPECT_EQ(all.resultSets[0].rows.size(), 5);

    // USE shop comes first since sp_helpfile and sp_spaceused report on the current database; the
    // session stays in shop for sp_spaceused.
    const auto file = run(*sa, QStringLiteral("USE shop\nEXEC sp_helpfile 'shop_log'"));
    ASSERT_EQ(file.resultSets.size(), 1);
    ASSERT_EQ(file.resultSets[0].rows.size(), 1);
    EXPECT_EQ(file.resultSets[0].rows[0][1].toInt(), 2);
    // The log file's growth is reported as a percentage, 10%.
    EXPECT_EQ(file.resultSets[0].rows[0][6].toString(), QStringLiteral("10%"));
    const auto space = run(*sa, QStringLiteral("EXEC sp_spaceused"));
    ASSERT_EQ(space.resultSets.size(), 2);
    EXPECT_EQ(space.resultSets[0].rows[0][0].toString(), QStringLiteral("shop"));
    // sp_spaceused gives the same 3.50 MB that sp_helpdb gave for shop.
    EXPECT_EQ(space.resultSets[0].rows[0][1].toString(), QStringLiteral("3.50 MB"));
}

// A rename done by one session is seen by a session that had already used the old name.
TEST_P(MaintenanceTest, RenamedDatabaseIsReachedByItsNewNameFromEverySession)
{
    auto sa = connect();
    createShop(*sa);
    auto other = connect();
    // `other` reaches shop under its old name before the rename.
    EXPECT_EQ(run(*other, QStringLiteral("SELECT count(*) FROM shop.dbo.items")).scalar().toInt(), 2);
    const auto renamed = run(*sa, QStringLiteral("ALTER DATABASE shop MODIFY NAME = store"));
    ASSERT_TRUE(errorNumbers(renamed).isEmpty()) << renamed.errorText().toStdString();
    const auto reached = run(*other, QStringLiteral("SELECT count(*) FROM store.dbo.items"));
    EXPECT_TRUE(errorNumbers(reached).isEmpty()) << reached.errorText().toStdString();
    EXPECT_EQ(reached.scalar().toInt(), 2);
    // The old name no longer resolves and is reported as 911.
    EXPECT_EQ(errorNumbers(run(*other, QStringLiteral("SELECT count(*) FROM shop.dbo.items"))), QList<int>{911});
}

// Runs each MaintenanceTest once per transport, named by TransportNamer.
INSTANTIATE_TEST_SUITE_P(Transports, MaintenanceTest, ::testing::ValuesIn(transportValues()), TransportNamer());

} // namespace
} // namespace tessaly::sandbox::test
