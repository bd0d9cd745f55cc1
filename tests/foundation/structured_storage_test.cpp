/*
 * Checks the compound-file storage class end to end. A writer fills its version record, opens the
 * named file, writes the record and closes. The result is then read back both by a test-support
 * reader and by a second storage object. The byte checks pin down the record layout. The other
 * tests cover how Open treats new paths, missing folders, files that are not compound files, a
 * missing name and a file already held open. Each test works in its own temporary folder, so no
 * file outlives it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/storage/olefile_oracle.h"
#include "foundation/structured_storage.h"

using namespace tessaly;

namespace {
// Returns an empty array when the file cannot be opened, so a deleted file also fails the content
// comparison.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(StructuredStorage, VersionRecordHasItsExactBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v.cns"));
    TCOMStructuredStorage s;
    s.VersionInfo().Assign(TSSVersionInfo::Program());
    s.SetFileName(path);
    ASSERT_TRUE(s.Open());
    ASSERT_TRUE(s.WriteVersionInfo());
    ASSERT_TRUE(s.Close());

    // The reader returns a map from stream names to their bytes, plus an error text; an empty
    // error means the file parsed as a compound file.
    const auto dump = test_support::readWithOlefile(path);
    ASSERT_TRUE(dump.error.isEmpty()) << dump.error.toStdString();
    const QByteArray ver = dump.streams.value(QStringLiteral("VerInfo"));
    // 22 bytes: each string is a 06 byte, a length byte of 07 and seven characters (9 bytes each),
    // and each version number is a 02 byte and one value byte (2 each), so 9 + 9 + 2 + 2.
    EXPECT_EQ(ver.size(), 22);
    EXPECT_EQ(ver.toHex(), QByteArray("06") + QByteArray("Korvane").toHex().prepend("07")
                                + "06" + QByteArray("Tessaly").toHex().prepend("07") + "0203" + "0204");

    TCOMStructuredStorage r;
    r.SetFileName(path);
    ASSERT_TRUE(r.Open());
    ASSERT_TRUE(r.ReadVersionInfo());
    EXPECT_EQ(r.VersionInfo().Company, QStringLiteral("Korvane"));
    EXPECT_EQ(r.VersionInfo().MinorVersion, 4);
    r.Close();
}

TEST(StructuredStorage, VersionBeyondOneByteUsesTheTwoByteTag)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v.cns"));
    TCOMStructuredStorage s;
    s.VersionInfo().MajorVersion = 200;
    s.SetFileName(path);
    ASSERT_TRUE(s.Open() && s.WriteVersionInfo() && s.Close());
    const QByteArray ver = test_support::readWithOlefile(path).streams.value(QStringLiteral("VerInfo"));
    // With no strings assigned, each string becomes 06 00; major 200 becomes 03 followed by c8 00,
    // low byte first; the untouched minor version stays 02 00.
    EXPECT_EQ(ver.toHex(), QByteArray("06000600" "03c800" "0200"));

    TCOMStructuredStorage r;
    r.SetFileName(path);
    ASSERT_TRUE(r.Open() && r.ReadVersionInfo());
    EXPECT_EQ(r.VersionInfo().MajorVersion, 200);
}

TEST(StructuredStorage, OpenCreatesOneFolderLevelAndTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new/file.cns"));
    TCOMStructuredStorage s;
    // The blanks around the path are trimmed by SetFileName, as the next check shows.
    s.SetFileName(QStringLiteral("  ") + path + QStringLiteral(" "));
    EXPECT_EQ(s.FileName(), path);
    ASSERT_TRUE(s.Open()) << s.ErrorMessage().toStdString();
    EXPECT_TRUE(s.Created());
    // A freshly created file has no VerInfo stream, so the read fails without setting a message.
    EXPECT_FALSE(s.ReadVersionInfo());
    EXPECT_TRUE(s.ErrorMessage().isEmpty()) << "a missing VerInfo is no error message";
    ASSERT_TRUE(s.Close());
    // A successful Close after Open clears the name; the never-opened Close further down keeps it.
    EXPECT_TRUE(s.FileName().isEmpty());
    EXPECT_TRUE(QFile::exists(path));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(QStringLiteral("new"))).constData(), &st), 0);
    // Only one missing folder level is created, and only its owner may read, write or enter it.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    TCOMStructuredStorage deep;
    deep.SetFileName(dir.filePath(QStringLiteral("a/b/c.cns")));
    // Here two levels, a and b, are missing; they are not created, so Open fails.
    EXPECT_FALSE(deep.Open());
    EXPECT_TRUE(deep.ErrorMessage().startsWith(QStringLiteral("Cannot create directory: ")));

    TCOMStructuredStorage unnamed;
    EXPECT_FALSE(unnamed.Open());
    EXPECT_EQ(unnamed.ErrorMessage(), QStringLiteral("Unassigned file name"));
}

// Unlike the platform's own service, a file that is not a compound file is left alone.
TEST(StructuredStorage, ForeignFileIsNotReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.cns"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a compound file at all");
    f.close();
    TCOMStructuredStorage s;
    s.SetFileName(path);
    EXPECT_FALSE(s.Open());
    EXPECT_FALSE(s.Created());
    EXPECT_TRUE(s.ErrorMessage().startsWith(QStringLiteral("Cannot open the file: ") + path + QStringLiteral("\r\n")))
        << s.ErrorMessage().toStdString();
    // The failed Open must leave the existing bytes exactly as they were.
    EXPECT_EQ(contents(path), QByteArray("not a compound file at all"));
}

TEST(StructuredStorage, CloseOfAClosedStorageAndTheSecondOpener)
{
    TCOMStructuredStorage never;
    never.SetFileName(QStringLiteral("/tmp/whatever.cns"));
    // Closing a storage that was never opened succeeds and leaves its name in place.
    EXPECT_TRUE(never.Close());
    EXPECT_EQ(never.FileName(), QStringLiteral("/tmp/whatever.cns"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lock.cns"));
    TCOMStructuredStorage a, b;
    a.SetFileName(path);
    b.SetFileName(path);
    ASSERT_TRUE(a.Open());
    // While a holds the file open, a second Open of the same path fails.
    EXPECT_FALSE(b.Open());
    EXPECT_TRUE(b.ErrorMessage().startsWith(QStringLiteral("Cannot open the file: "))) << b.ErrorMessage().toStdString();

    TCOMStructuredStorage closed;
    closed.SetFileName(path);
    // WriteVersionInfo without a prior Open fails; the message names the path, then gives the
    // reason on a new line.
    EXPECT_FALSE(closed.WriteVersionInfo());
    EXPECT_EQ(closed.ErrorMessage(), QStringLiteral("Cannot save version info: ") + path + QStringLiteral("\r\nroot storage is nil"));
}
