/*
 * Exercises CompoundFile against the file system. Opening a missing path creates the file. Streams
 * written directly or through CompoundStream handles survive close and reopen, and names match
 * without regard to case. An exclusive lock keeps out other openers. An unreadable file stays
 * untouched unless a Rebuild first backs it up. Saving keeps the file mode and leaves no extra
 * files, and olefile reads the result as an independent check.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/storage/compound_file.h"
#include "platform/storage/olefile_oracle.h"

using namespace tessaly::storage;

namespace {

// Returns empty bytes for a file that cannot be opened, so a missing file compares like an empty
// one.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(CompoundFile, StreamsSurviveCloseAndReopen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.cfb"));
    {
        CompoundFile file;
        ASSERT_TRUE(file.open(path)) << file.errorString().toStdString();
        // created() is true here because open made a new file; after the reopen below it is false.
        EXPECT_TRUE(file.created());
        ASSERT_TRUE(file.writeStream(QStringLiteral("Conns"), QByteArray(5000, 'c')));
        ASSERT_TRUE(file.writeStream(QStringLiteral("VerInfo"), "v"));
        ASSERT_TRUE(file.writeStream(QStringLiteral("Zed"), "z"));
        ASSERT_TRUE(file.close()) << file.errorString().toStdString();
    }
    CompoundFile file;
    ASSERT_TRUE(file.open(path));
    EXPECT_FALSE(file.created());
    QStringList names;
    for (const Element& e : file.elements())
        names << e.name;
    // Directory order puts shorter names first: Zed (3), Conns (5), VerInfo (7).
    EXPECT_EQ(names, (QStringList{"Zed", "Conns", "VerInfo"}));
    EXPECT_EQ(file.element(QStringLiteral("conns"))->size, 5000);

    // Replace truncates, names match without regard to case, and the old case is kept.
    ASSERT_TRUE(file.writeStream(QStringLiteral("CONNS"), "short"));
    // The stream now holds just the 5 new bytes, not a 5000-byte stream with its first bytes
    // replaced.
    EXPECT_EQ(file.readStream(QStringLiteral("Conns")).value(), QByteArray("short"));
    EXPECT_FALSE(file.readStream(QStringLiteral("Missing")).has_value());
    EXPECT_FALSE(file.writeStream(QString(32, u'x'), "x"));
    EXPECT_FALSE(file.writeStream(QStringLiteral("a/b"), "x"));
    ASSERT_TRUE(file.close());

    const auto dump = tessaly::test_support::readWithOlefile(path);
    ASSERT_TRUE(dump.error.isEmpty()) << dump.error.toStdString();
    // QMap keys come back sorted, and Conns keeps its original case after the CONNS write.
    EXPECT_EQ(dump.streams.keys(), (QStringList{"Conns", "VerInfo", "Zed"}));
    EXPECT_EQ(dump.streams.value(QStringLiteral("Conns")), QByteArray("short"));
}

TEST(CompoundFile, StreamHandleReadsAndWritesPiecewise)
{
    QTemporaryDir dir;
    CompoundFile file;
    ASSERT_TRUE(file.open(dir.filePath(QStringLiteral("h.cfb"))));
    {
        // The handle lives only in this block, so it is gone before the stream is opened again.
        auto s = CompoundStream::create(file, QStringLiteral("S"));
        ASSERT_TRUE(s.ok());
        s.write("hello ");
        s.write("world");
        EXPECT_EQ(s.size(), 11);
    }
    auto s = CompoundStream::open(file, QStringLiteral("s"));
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s.read(5), QByteArray("hello"));
    // Offset 6 skips "hello "; the read of 100 returns only the 5 bytes that are left.
    s.seek(6);
    EXPECT_EQ(s.read(100), QByteArray("world"));
    EXPECT_TRUE(s.atEnd());
    EXPECT_FALSE(CompoundStream::open(file, QStringLiteral("none")).ok());
}

// The lock is on the open file description: a second object in this process and another process
// are both refused while the first holds the file.
TEST(CompoundFile, SecondOpenerIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.cfb"));
    CompoundFile first;
    ASSERT_TRUE(first.open(path));
    CompoundFile second;
    EXPECT_FALSE(second.open(path));
    EXPECT_FALSE(second.errorString().isEmpty());

    // The script opens the file and asks for an exclusive flock without waiting. Exit code 3 means
    // the request failed because the lock was held.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import fcntl,sys\nf=open(sys.argv[1],'rb')\n"
                                 "try:\n fcntl.flock(f, fcntl.LOCK_EX|fcntl.LOCK_NB)\nexcept OSError:\n sys.exit(3)\n"),
                  path});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 3) << "another process got the lock";

    ASSERT_TRUE(first.close());
    EXPECT_TRUE(second.open(path)) << second.errorString().toStdString();
}

// A file that cannot be read is never replaced: the open fails and the bytes stay as they were.
TEST(CompoundFile, DamagedFileIsLeftAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("damaged.cfb"));
    {
        CompoundFile f;
        ASSERT_TRUE(f.open(path));
        f.writeStream(QStringLiteral("Conns"), QByteArray(3000, 'x'));
        ASSERT_TRUE(f.close());
    }
    const QByteArray valid = contents(path);
    // Three unreadable forms: a valid file cut to 700 bytes, 4096 copies of one byte, and plain
    // text.
    const std::vector<QByteArray> damaged{valid.left(700), QByteArray(4096, '\x5A'), QByteArray("text\n")};
    for (const QByteArray& bytes : damaged) {
        writeBytes(path, bytes);
        CompoundFile f;
        EXPECT_FALSE(f.open(path));
        EXPECT_FALSE(f.errorString().isEmpty());
        // close after a failed open must not write the file either.
        f.close();
        EXPECT_EQ(contents(path), bytes);
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".bak")));
    }

    // An absurdly large file is refused before it is read (a sparse file: no disk is used).
    {
        const QString huge = dir.filePath(QStringLiteral("huge.cfb"));
        QFile big(huge);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // Resizing extends the file with holes, so 300 MiB are reported but no data is written.
        ASSERT_TRUE(big.resize(qint64(300) * 1024 * 1024));
        big.close();
        CompoundFile f;
        EXPECT_FALSE(f.open(huge));
        EXPECT_TRUE(f.errorString().contains(QStringLiteral("too large"))) << f.errorString().toStdString();
        EXPECT_EQ(QFileInfo(huge).size(), qint64(300) * 1024 * 1024);
    }

    // A rebuild may replace it, but keeps the damaged bytes beside the new file first.
    CompoundFile f;
    // The path now holds the last damaged content, text\n, which the backup must keep.
    ASSERT_TRUE(f.open(path, CompoundFile::OpenMode::Rebuild)) << f.errorString().toStdString();
    EXPECT_EQ(f.backupPath(), path + QStringLiteral(".bak"));
    ASSERT_TRUE(f.close());
    EXPECT_EQ(contents(path + QStringLiteral(".bak")), QByteArray("text\n"));
    CompoundFile reopened;
    EXPECT_TRUE(reopened.open(path));
    EXPECT_TRUE(reopened.elements().isEmpty());
}

TEST(CompoundFile, SaveLeavesNoTemporaryFileAndKeepsTheMode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.cfb"));
    CompoundFile f;
    ASSERT_TRUE(f.open(path));
    f.writeStream(QStringLiteral("S"), "data");
    ASSERT_TRUE(f.close());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // A newly created file is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ::chmod(QFile::encodeName(path).constData(), 0640);
    ASSERT_TRUE(f.open(path));
    f.writeStream(QStringLiteral("S"), "more");
    ASSERT_TRUE(f.close());
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Hidden is included so that a leftover dot-file from the save would also be listed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"m.cfb"});

    // Closing without changes does not rewrite the file.
    const auto inodeBefore = st.st_ino;
    ASSERT_TRUE(f.open(path));
    ASSERT_TRUE(f.close());
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_ino, inodeBefore);
}
