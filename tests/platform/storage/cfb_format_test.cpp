/*
 * Checks the compound-file writer and parser. Files from writeCompoundFile are read back both by
 * the separate olefile reader and by parseCompoundFile, and a file big enough to need DIFAT
 * sectors must round-trip. The name order and name rules are pinned, and damaged or randomly
 * corrupted bytes must make parseCompoundFile fail with an error instead of crashing. The helpers
 * build CfbEntry trees of streams under a Root, fill streams with bytes that can be reproduced,
 * and read or patch 32-bit fields at fixed offsets of the written layout.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <QFile>
#include <QTemporaryDir>

#include "platform/storage/cfb_format.h"
#include "platform/storage/olefile_oracle.h"

using namespace tessaly::storage;
using tessaly::test_support::readWithOlefile;

namespace {

CfbEntry stream(const QString& name, const QByteArray& data)
{
    CfbEntry e;
    e.name = name;
    e.type = CfbEntry::Type::Stream;
    e.data = data;
    return e;
}

// Only the low byte of i*31 + seed*7 + i/251 is kept. The i/251 term shifts the sequence by one
// every 251 bytes, so the bytes do not repeat with the 256-byte period of i*31 alone. The seed
// gives each stream its own bytes.
QByteArray pattern(qsizetype size, int seed)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed * 7 + i / 251) & 0xFF);
    return bytes;
}

CfbEntry rootWith(std::vector<CfbEntry> children)
{
    CfbEntry root;
    root.type = CfbEntry::Type::Root;
    root.children = std::move(children);
    return root;
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT cannot be used in a function that returns
// a value; a failed open is recorded and the path is still returned.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

std::uint32_t get32(const QByteArray& b, qsizetype at)
{
    std::uint32_t v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

void put32(QByteArray& b, qsizetype at, std::uint32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

} // namespace

// Every boundary of the layout: empty, mini-stream sizes, the 4096 cutoff, many entries (the
// directory and the mini FAT span several sectors) and a storage with a stream inside.
TEST(CfbFormat, OlefileReadsWhatWeWriteAndWeReadItBack)
{
    std::vector<CfbEntry> children;
    // The sizes fall on both sides of 64 (one mini sector), 512 (one sector) and 4096, so each
    // boundary is crossed by one byte either way.
    const std::vector<qsizetype> sizes{0, 1, 63, 64, 65, 511, 512, 4095, 4096, 4097, 100000};
    for (std::size_t i = 0; i < sizes.size(); ++i)
        children.push_back(stream(QStringLiteral("Size%1").arg(sizes[i]), pattern(sizes[i], int(i))));
    for (int i = 0; i < 40; ++i)
        children.push_back(stream(QString(i % 7 + 1, QChar(u'a' + i % 26)) + QString::number(i), pattern(300 + i, i)));
    children.push_back(stream(QStringLiteral("Ünïcødé €"), QByteArray("x")));
    // 31 characters is the longest name cfbNameProblem accepts.
    children.push_back(stream(QString(31, u'N'), QByteArray("thirty-one")));
    CfbEntry inner;
    inner.name = QStringLiteral("Nested");
    inner.type = CfbEntry::Type::Storage;
    // 5000 bytes is past the 4096 cutoff, so the path through a storage is also checked for a
    // stream in regular sectors.
    inner.children.push_back(stream(QStringLiteral("Inside"), pattern(5000, 9)));
    children.push_back(inner);
    const CfbEntry root = rootWith(children);

    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("oracle.cfb"), writeCompoundFile(root));
    const auto dump = readWithOlefile(path);
    ASSERT_TRUE(dump.error.isEmpty()) << dump.error.toStdString();
    EXPECT_EQ(dump.streams.size(), int(children.size()));  // 53 root streams + 1 nested, less the storage
    for (const CfbEntry& c : children) {
        if (c.type == CfbEntry::Type::Stream) {
            EXPECT_EQ(dump.streams.value(c.name), c.data) << c.name.toStdString();
        }
    }
    EXPECT_EQ(dump.streams.value(QStringLiteral("Nested/Inside")), pattern(5000, 9));
    EXPECT_EQ(dump.storages, QStringList{QStringLiteral("Nested")});

    CfbEntry back;
    QString error;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(parseCompoundFile(f.readAll(), back, error)) << error.toStdString();
    ASSERT_EQ(back.children.size(), children.size());
    // The parser returns entries in directory order, not in the order they were given, so they are
    // matched by name. Only top-level entries are compared here; the nested stream was checked
    // through olefile.
    for (const CfbEntry& c : back.children) {
        auto it = std::find_if(children.begin(), children.end(), [&](const CfbEntry& o) { return o.name == c.name; });
        ASSERT_NE(it, children.end()) << c.name.toStdString();
        EXPECT_EQ(c.data, it->data);
        EXPECT_EQ(c.type, it->type);
    }
}

// Over 109 allocation-table sectors the header's index overflows into DIFAT sectors.
TEST(CfbFormat, LargeFileNeedsDifatSectors)
{
    // A 512-byte FAT sector indexes 128 sectors and the header lists at most 109 FAT sectors,
    // which covers 109*128*512 = 7,143,424 bytes. 7,500,000 bytes need more FAT sectors, so DIFAT
    // sectors are required.
    const QByteArray big = pattern(7'500'000, 3);
    const CfbEntry root = rootWith({stream(QStringLiteral("Big"), big), stream(QStringLiteral("Small"), "s")});
    const QByteArray bytes = writeCompoundFile(root);
    EXPECT_GT(get32(bytes, 72), 0u) << "DIFAT sector count";

    CfbEntry back;
    QString error;
    ASSERT_TRUE(parseCompoundFile(bytes, back, error)) << error.toStdString();
    ASSERT_EQ(back.children.size(), 2u);
    EXPECT_EQ(back.children[0].data, big); // the shorter name comes first

    QTemporaryDir dir;
    const auto dump = readWithOlefile(writeFile(dir, QStringLiteral("big.cfb"), bytes));
    ASSERT_TRUE(dump.error.isEmpty()) << dump.error.toStdString();
    EXPECT_EQ(dump.streams.value(QStringLiteral("Big")), big);
}

TEST(CfbFormat, NamesOrderAndRules)
{
    QStringList names{QStringLiteral("b"), QStringLiteral("aC"), QStringLiteral("AA"), QStringLiteral("a"),
                      QStringLiteral("Ab")};
    // The order is by length first, then without regard to case, so the one-letter names come
    // first and AA, Ab, aC sort as AA, AB, AC.
    std::sort(names.begin(), names.end(), [](const QString& x, const QString& y) { return cfbCompareNames(x, y) < 0; });
    EXPECT_EQ(names, (QStringList{"a", "b", "AA", "Ab", "aC"}));
    EXPECT_EQ(cfbCompareNames(QStringLiteral("Conns"), QStringLiteral("CONNS")), 0);

    EXPECT_TRUE(cfbNameProblem(QString(31, u'x')).isEmpty());
    for (const QString& bad : {QString(), QString(32, u'x'), QStringLiteral("a/b"), QStringLiteral("a\\b"),
                               QStringLiteral("a:b"), QStringLiteral("a!b")})
        EXPECT_FALSE(cfbNameProblem(bad).isEmpty()) << bad.toStdString();
}

// A file of known layout, damaged in one place at a time: each gives an error, nothing crashes.
// Layout of the fixture: FAT in sector 0, directory in 1, mini FAT in 2, mini stream in 3,
// the big stream in sectors 4..13; entries: 0 root, 1 "Big", 2 "Small" (200 bytes).
TEST(CfbFormat, DamagedFilesAreRefused)
{
    const CfbEntry root =
        rootWith({stream(QStringLiteral("Big"), pattern(5000, 1)), stream(QStringLiteral("Small"), pattern(200, 2))});
    const QByteArray good = writeCompoundFile(root);
    // Header offsets 48 and 60 hold the first directory sector and the first mini FAT sector.
    // These asserts pin the layout that the damage offsets below rely on.
    ASSERT_EQ(get32(good, 48), 1u);
    ASSERT_EQ(get32(good, 60), 2u);
    // Sector n starts at byte 512*(n+1) because the 512-byte header comes first: FAT sector 0 is
    // at 512, the directory at 1024 and the mini FAT at 1536.
    const qsizetype fat = 512, dir = 1024, miniFat = 1536;
    // A directory entry is 128 bytes. Inside it, offset 64 is the name length, 72 the right
    // sibling, 76 the child, 116 the start sector and 120 the size.
    auto entry = [&](int id) { return dir + 128 * id; };
    const int bigId = 1, smallId = 2; // "Big" sorts before "Small" (shorter name)
    // 5000 bytes need ten 512-byte sectors, so Big runs from sector 4 to sector 13.
    ASSERT_EQ(get32(good, entry(bigId) + 116), 4u);

    struct Case {
        const char* what;
        std::function<void(QByteArray&)> damage;
    };
    // Truncating to 512*8 bytes keeps the header and sectors 0 to 6, which ends inside Big. FAT
    // entry 6 set to 4 sends Big's chain back to an earlier sector. FAT entry 5 set to 0 leads
    // into the FAT itself. FAT entry 1 set to 1 makes the directory sector follow itself. Entry 3
    // is the fourth, unused slot of the single directory sector. Small's 200 bytes fill four mini
    // sectors, so mini FAT entry 2 set to 0 loops its chain.
    const std::vector<Case> cases{
        {"shorter than a header", [](QByteArray& b) { b.truncate(300); }},
        {"cut inside the big stream", [](QByteArray& b) { b.truncate(512 * 8); }},
        {"not a compound file", [](QByteArray& b) { b[0] = 'X'; }},
        {"unknown version", [](QByteArray& b) { b[26] = 7; }},
        {"loop in a sector chain", [&](QByteArray& b) { put32(b, fat + 4 * 6, 4); }},
        {"chain into the allocation table", [&](QByteArray& b) { put32(b, fat + 4 * 5, 0); }},
        {"start sector out of range", [&](QByteArray& b) { put32(b, entry(bigId) + 116, 99999); }},
        {"absurd stream size", [&](QByteArray& b) { put32(b, entry(bigId) + 120, 0xFFFFFFF0u); }},
        {"absurd allocation table count", [](QByteArray& b) { put32(b, 44, 0xFFFFFFFFu); }},
        {"directory chain loops", [&](QByteArray& b) { put32(b, fat + 4 * 1, 1); }},
        {"directory cycle", [&](QByteArray& b) { put32(b, entry(bigId) + 72, std::uint32_t(bigId)); }},
        {"directory child out of range", [&](QByteArray& b) { put32(b, entry(0) + 76, 4000); }},
        {"child is an unused entry", [&](QByteArray& b) { put32(b, entry(0) + 76, 3); }},
        {"loop in the mini FAT", [&](QByteArray& b) { put32(b, miniFat + 4 * 2, 0); }},
        {"small stream beyond the mini stream", [&](QByteArray& b) { put32(b, entry(smallId) + 116, 500); }},
        {"two streams share sectors", [&](QByteArray& b) {
             // A size of 5000 moves Small out of the mini stream into regular sectors, and the
             // start set next puts it on Big's first sector.
             put32(b, entry(smallId) + 120, 5000);
             put32(b, entry(smallId) + 116, 4);
         }},
        {"mini stream larger than the file", [&](QByteArray& b) { put32(b, entry(0) + 120, 0x7FFFFFFF); }},
        {"malformed name length", [&](QByteArray& b) { b[entry(bigId) + 64] = char(200); }},
    };
    for (const Case& c : cases) {
        // Each case damages its own copy, so exactly one field is wrong at a time.
        QByteArray bytes = good;
        c.damage(bytes);
        CfbEntry out;
        QString error;
        EXPECT_FALSE(parseCompoundFile(bytes, out, error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
}

// Random corruption of a valid file: any outcome but a crash or a hang is fine (the sanitizers
// and the fuzz target look deeper).
TEST(CfbFormat, RandomCorruptionNeverCrashes)
{
    const CfbEntry root = rootWith({stream(QStringLiteral("VerInfo"), pattern(22, 1)),
                                    stream(QStringLiteral("Conns"), pattern(6000, 2)),
                                    stream(QStringLiteral("Keywords"), pattern(900, 3))});
    const QByteArray good = writeCompoundFile(root);
    // The fixed seed gives every run the same 3000 corruptions, so a failure can be replayed.
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = good;
        const int flips = 1 + int(random() % 8);
        for (int k = 0; k < flips; ++k)
            bytes[qsizetype(random() % std::uint32_t(bytes.size()))] = char(random() & 0xFF);
        CfbEntry out;
        QString error;
        // A parse may still succeed when the changed bytes are stream data or padding. The streams
        // it returns can then hold no more bytes in total than the file itself.
        if (parseCompoundFile(bytes, out, error)) {
            qint64 total = 0;
            for (const CfbEntry& c : out.children)
                total += c.data.size();
            EXPECT_LE(total, bytes.size());
        }
    }
}
