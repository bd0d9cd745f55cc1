// Database file descriptions, maintenance parameters and the SQL the session sends for them.
#include <gtest/gtest.h>

#include "platform/dmo/db_files.h"
#include "server/database_files.h"
#include "server/server_event_sinks.h"
#include "server/sql_server.h"

using namespace tessaly;

// Checks the defaults of a new data file and the setters that change more than one property.
TEST(DatabaseFiles, NewFileDefaultsAndCoupledSetters)
{
    TDbDataFile file;
    EXPECT_EQ(file.Size(), 1);
    EXPECT_TRUE(file.AutoGrowth());
    EXPECT_TRUE(file.GrowthInPercent());
    EXPECT_FALSE(file.GrowthInMB());
    EXPECT_EQ(file.Growth(), 10);
    EXPECT_TRUE(file.UnrestrictedGrowth());
    EXPECT_FALSE(file.RestrictedGrowth());
    // The defaults shown here are 1 MB, growth of 10 percent, unrestricted, with a stored maximum
    // of 2. The file is flagged New and not yet Modified.
    EXPECT_EQ(file.MaximumSize(), 2);
    EXPECT_EQ(file.FileGroup(), QStringLiteral("PRIMARY"));
    EXPECT_FALSE(file.PrimaryFile);
    EXPECT_TRUE(file.New);
    EXPECT_FALSE(file.Modified);

    // Percent and MB growth are opposites, so setting one clears the other, and any setter marks
    // the file Modified.
    file.SetGrowthInMB(true);
    EXPECT_TRUE(file.GrowthInMB());
    EXPECT_FALSE(file.GrowthInPercent());
    EXPECT_TRUE(file.Modified);
    file.SetRestrictedGrowth(true);
    EXPECT_FALSE(file.UnrestrictedGrowth());
    file.SetName(QStringLiteral("  Sales_Data  "));
    EXPECT_EQ(file.Name(), QStringLiteral("Sales_Data"));
    file.SetAutoGrowth(false);
    // Turning auto growth off also sets the growth amount to 0.
    EXPECT_EQ(file.Growth(), 0) << "switching growth clears the amount";
}

TEST(DatabaseFiles, WritingAndReadingLibraryFilesRoundTrip)
{
    struct Case {
        const char* what;
        bool autoGrowth, inMB;
        int growth;
        bool restricted;
        int maximum;
        int libGrowth, libType, libMaximum;
    };
    // Each row gives the settings, then the expected library values for growth, growth type and
    // maximum. From these rows, type 1 is percent and 0 is MB. An unrestricted file is written
    // with a maximum of 0 even though its own maximum stays 2.
    const Case cases[] = {
        {"percent, unrestricted", true, false, 10, false, 2, 10, 1, 0},
        {"megabytes, restricted to 2", true, true, 3, true, 2, 3, 0, 2},
        {"no growth", false, false, 0, false, 2, 0, 1, 0},
    };
    for (const Case& c : cases) {
        TDbDataFile file;
        file.SetName(QStringLiteral("d"));
        file.SetLocation(QStringLiteral("C:\\MSSQL\\Data\\d.mdf"));
        file.SetSize(5);
        file.SetAutoGrowth(c.autoGrowth);
        file.SetGrowthInMB(c.inMB);
        file.SetGrowth(c.growth);
        file.SetRestrictedGrowth(c.restricted);
        file.SetMaximumSize(c.maximum);
        const dmo::DBFile lib = TSQLServer::WriteLibraryFile(file);
        EXPECT_EQ(lib.FileGrowth, c.libGrowth) << c.what;
        // With auto growth off, the growth type is not checked, so it is left unchecked here.
        if (c.autoGrowth)
            EXPECT_EQ(lib.FileGrowthType, c.libType) << c.what;
        EXPECT_EQ(lib.MaximumSize, c.libMaximum) << c.what;
        EXPECT_EQ(lib.Size, 5);

        TDbDataFile back;
        // Reading back must restore the settings and mark the file as neither New nor Modified,
        // because it now describes an existing file.
        TSQLServer::ReadLibraryFileInto(lib, back);
        EXPECT_EQ(back.AutoGrowth(), c.autoGrowth) << c.what;
        EXPECT_EQ(back.Growth(), c.growth) << c.what;
        // The MB and restriction flags only mean something while the file can grow, so they are
        // compared only in that case.
        if (c.autoGrowth) {
            EXPECT_EQ(back.GrowthInMB(), c.inMB) << c.what;
            EXPECT_EQ(back.RestrictedGrowth(), c.restricted) << c.what;
        }
        EXPECT_EQ(back.Location(), file.Location());
        EXPECT_FALSE(back.New);
        EXPECT_FALSE(back.Modified);
    }
}

TEST(DatabaseFiles, FileSpecsAndModifyOnlyWhatChanged)
{
    // Name "it's", a path holding ] and a quote, size 4, growth 10, type 1 (percent) and maximum
    // 0.
    dmo::DBFile before{QStringLiteral("it's"), QStringLiteral("/d/a]b'c.mdf"), QStringLiteral("PRIMARY"), 4, 10, 1, 0, true, false};
    // In N'...' literals single quotes are doubled and ] is left alone. A maximum of 0 is written
    // as UNLIMITED, and type 1 adds a % sign to the growth.
    EXPECT_EQ(dmo::FileSpec(before),
              QStringLiteral("(NAME = N'it''s', FILENAME = N'/d/a]b''c.mdf', SIZE = 4MB, MAXSIZE = UNLIMITED, FILEGROWTH = 10%)"));
    // When nothing changed, no statement is produced at all.
    EXPECT_TRUE(dmo::ModifyFileSql(QStringLiteral("x"), before, before).isEmpty()) << "an unchanged file is left alone";
    dmo::DBFile after = before;
    after.MaximumSize = 20;
    // Only the changed maximum is listed. The database name is bracket-quoted with ] doubled, so
    // a]b becomes [a]]b].
    EXPECT_EQ(dmo::ModifyFileSql(QStringLiteral("a]b"), before, after),
              QStringLiteral("ALTER DATABASE [a]]b] MODIFY FILE (NAME = N'it''s', MAXSIZE = 20MB)"));
    after = before;
    after.Size = 6;
    after.FileGrowthType = 0;
    after.FileGrowth = 2;
    // Three fields changed, but size and growth come out as two clauses; growth type 0 with growth
    // 2 gives FILEGROWTH = 2MB.
    EXPECT_EQ(dmo::ModifyFileSql(QStringLiteral("x"), before, after),
              QStringLiteral("ALTER DATABASE [x] MODIFY FILE (NAME = N'it''s', SIZE = 6MB, FILEGROWTH = 2MB)"));
}

TEST(DatabaseFiles, AttachListIsDeduplicatedAndEachPathQuoted)
{
    // The first two paths differ only in case and spaces, and one entry is empty.
    const QStringList files{QStringLiteral(" /i/Data/a]b.mdf "), QStringLiteral("/i/Data/A]B.MDF"), QString(),
                            QStringLiteral("/i/Data/o'k.ldf")};
    // Paths are trimmed, empty entries are dropped, and duplicates are compared without case,
    // keeping the first spelling.
    EXPECT_EQ(TSQLServer::AttachFileList(files), (QStringList{QStringLiteral("/i/Data/a]b.mdf"), QStringLiteral("/i/Data/o'k.ldf")}));
    // The @filenameN parameters are numbered after duplicates are removed, so two files give
    // @filename1 and @filename2.
    EXPECT_EQ(TSQLServer::AttachSql(QStringLiteral("Sa'les"), files),
              QStringLiteral("EXEC master.dbo.sp_attach_db @dbname = N'Sa''les', @filename1 = N'/i/Data/a]b.mdf', "
                             "@filename2 = N'/i/Data/o''k.ldf'"));
}

TEST(DatabaseFiles, ShrinkModesAndBackupStatements)
{
    TShrinkParams shrink;
    shrink.DatabaseName = QStringLiteral("pu'bs");
    shrink.FreeSpacePercent = 10;
    const QString expected[] = {QStringLiteral("DBCC SHRINKDATABASE (N'pu''bs', 10)"),
                                QStringLiteral("DBCC SHRINKDATABASE (N'pu''bs', 10, NOTRUNCATE)"),
                                QStringLiteral("DBCC SHRINKDATABASE (N'pu''bs', 10, TRUNCATEONLY)")};
    // TruncateMode picks the option: 0 adds nothing, 1 adds NOTRUNCATE and 2 adds TRUNCATEONLY.
    // The mode also indexes the expected list.
    for (std::int16_t mode = 0; mode <= 2; ++mode) {
        shrink.TruncateMode = mode;
        EXPECT_EQ(TSQLServer::ShrinkSql(shrink), expected[mode]);
    }

    TBackupParams backup;
    // A new backup starts with Init on and Action 0, which is a full database backup.
    EXPECT_TRUE(backup.Init);
    EXPECT_EQ(backup.Action, 0);
    // A path of only spaces is ignored, so the file list stays empty.
    backup.SetFile(QStringLiteral("   "));
    EXPECT_TRUE(backup.Files().isEmpty());
    backup.DatabaseName = QStringLiteral("a]b");
    backup.BackupSetName = QStringLiteral("a]b Complete Backup");
    backup.BackupSetDescription = QStringLiteral("it's");
    backup.SetFile(QStringLiteral(" C:\\MSSQL\\Backup\\a]b.bak "));
    // The database name is bracket-quoted while the path and set name stay as given in N''
    // literals. Only the description's quote is doubled, and STATS = 5 is always added.
    EXPECT_EQ(TSQLServer::BackupSql(backup),
              QStringLiteral("BACKUP DATABASE [a]]b] TO DISK = N'C:\\MSSQL\\Backup\\a]b.bak' WITH INIT, NAME = N'a]b Complete Backup', "
                             "DESCRIPTION = N'it''s', STATS = 5"));
    backup.Action = 2;
    // Action 2 restores the log, and the true argument adds REPLACE after STATS.
    EXPECT_EQ(TSQLServer::RestoreSql(backup, true),
              QStringLiteral("RESTORE LOG [a]]b] FROM DISK = N'C:\\MSSQL\\Backup\\a]b.bak' WITH STATS = 5, REPLACE"));
}

TEST(DatabaseFiles, BulkCopyParametersNeverFilledImportRowOneOfACommaFile)
{
    TZanBulkCopy bulk;
    bulk.FirstRow = 7;
    // Clear resets every field this test checks, including FirstRow, which was set to 7 just
    // before.
    bulk.Clear();
    EXPECT_EQ(bulk.DataFileType, TZanBulkCopy::CommaDelimited);
    EXPECT_EQ(bulk.FirstRow, 1);
    EXPECT_EQ(bulk.LastRow, 1);
    EXPECT_EQ(bulk.RowsPerBatch, 1);
    EXPECT_EQ(bulk.MaximumErrorsBeforeAbort, 10);
}

namespace {

// Records the percent events and the completion text that the message sink passes on.
struct RecordingSink : IZanBackupSink {
    QList<int> percents;
    QString completed;
    void PercentComplete(const QString&, int percent) override { percents << percent; }
    void NextMedia(const QString&) override {}
    void Complete(const QString& message) override { completed = message; }
};

} // namespace

TEST(DatabaseFiles, StatsMessagesBecomePercentEvents)
{
    RecordingSink recorded;
    TBackupMessageSink sink(&recorded);
    // The two progress messages become percent events of 10 and 100, taken from their text.
    sink.message({3211, 10, 1, 1, {}, {}, QStringLiteral("10 percent processed.")});
    sink.message({3211, 10, 1, 1, {}, {}, QStringLiteral("100 percent processed.")});
    // The page-count message produces neither a percent event nor a completion.
    sink.message({4035, 10, 1, 1, {}, {}, QStringLiteral("Processed 96 pages for database 'pubs'.")});
    // The completion message is passed on with its leading and trailing spaces removed.
    sink.message({3014, 10, 1, 1, {}, {}, QStringLiteral("  BACKUP DATABASE successfully processed 97 pages.  ")});
    // The severity 16 message is kept in Errors rather than sent on as an event.
    sink.message({3201, 16, 1, 1, {}, {}, QStringLiteral("Cannot open backup device.")});
    EXPECT_EQ(recorded.percents, (QList<int>{10, 100}));
    EXPECT_EQ(recorded.completed, QStringLiteral("BACKUP DATABASE successfully processed 97 pages."));
    EXPECT_EQ(sink.Errors, QStringList{QStringLiteral("Cannot open backup device.")});
}
