/*
 * Checks TSQLScriptReader, which reads a script from a QIODevice in blocks of BlockSize bytes and
 * returns one batch per Next call. The cuts must match what SplitScript gives for the whole text.
 * Cases cover the three line-break styles, a custom terminator, and block edges falling inside a
 * CR LF pair or a terminator line. Other cases cover bytes that are not UTF-8 (read as
 * Windows-1252), a UTF-8 byte-order mark, UTF-16 in both byte orders and a pipe. Two cases check
 * that the first batch needs no more than the first block.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <QBuffer>
#include <QFile>

#include "sqltext/sql_cmd_extractor.h"
#include "sqltext/sql_script_reader.h"

using namespace tessaly;

namespace {

// Drains the reader and requires no error. Next must keep returning false once the script is done.
QStringList ReadAll(QIODevice& device, const QString& terminator = QStringLiteral("GO"))
{
    TSQLScriptReader reader(device, terminator);
    QStringList batches;
    QString batch;
    while (reader.Next(batch))
        batches << batch;
    EXPECT_TRUE(reader.ErrorString().isEmpty());
    EXPECT_FALSE(reader.Next(batch));
    return batches;
}

QStringList ReadBytes(const QByteArray& bytes, const QString& terminator = QStringLiteral("GO"))
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return ReadAll(buffer, terminator);
}

} // namespace

TEST(SQLScriptReader, CutsAsTheWholeScriptSplitterDoes)
{
    // The scripts use LF-only and CR-only breaks, a lowercase terminator, terminators hidden in a
    // comment or string, only terminators and blanks (no batches), and an empty script.
    const char* scripts[] = {
        "A\r\nGO\r\nB",
        "A\nGO\nB\n",
        "A\rgo\rB\r",
        "/* x\r\nGO\r\n*/\r\nA\r\nGO\r\nB",
        "SELECT 'a\r\nGO\r\nb'\r\nGO\r\n",
        "GO\r\n\r\n  \r\nGO",
        "",
        "PRINT 1\r\nGO",
    };
    for (const char* script : scripts)
        EXPECT_EQ(ReadBytes(script), TSQLCmdExtractor::SplitScript(QString::fromUtf8(script))) << script;
    EXPECT_EQ(ReadBytes("PRINT 1\r\nrun\r\nPRINT 2", QStringLiteral("run")), QStringList({"PRINT 1", "PRINT 2"}));
}

// Line breaks, a CR LF pair and a UTF-8 sequence cut by the edge of a block read, at every offset
// around it.
TEST(SQLScriptReader, BlockEdgesCutNothing)
{
    for (qsizetype shift = 0; shift < 8; ++shift) {
        // The CR lands at offset BlockSize - 4 + shift. Over shifts 0 to 7, the first block edge
        // falls after "GO", inside "GO", between LF and "G", between CR and LF, just before the
        // CR, and then among the x bytes.
        QByteArray script(TSQLScriptReader::BlockSize - 4 + shift, 'x');
        script += "\r\nGO\r\nPRINT N'\xc3\xa9t\xc3\xa9'\r\nGO\r\nz";
        const QStringList batches = ReadBytes(script);
        ASSERT_EQ(batches.size(), 3) << shift;
        // The first batch is exactly the run of x bytes, the count before the first CR.
        EXPECT_EQ(batches[0].size(), script.indexOf('\r'));
        EXPECT_EQ(batches[1], QStringLiteral("PRINT N'\u00e9t\u00e9'"));
        EXPECT_EQ(batches[2], QStringLiteral("z"));
    }
}

TEST(SQLScriptReader, AScriptThatIsNotUtf8IsReadAsWindows1252)
{
    // Bytes 0xE9 and 0x80 do not form valid UTF-8, so the whole script is read as Windows-1252,
    // giving é and €.
    EXPECT_EQ(ReadBytes("PRINT 'caf\xe9 \x80'\r\nGO"), QStringList({QStringLiteral("PRINT 'caf\u00e9 \u20ac'")}));
    // a sequence cut off at the very end is not UTF-8 either
    EXPECT_EQ(ReadBytes("PRINT 'a'\r\nGO\r\n--\xc3"), QStringList({"PRINT 'a'", QStringLiteral("--\u00c3")}));
    // The leading EF BB BF bytes are dropped and do not reach the batch.
    EXPECT_EQ(ReadBytes("\xef\xbb\xbfPRINT 1"), QStringList({"PRINT 1"})); // a byte-order mark is no text
}

TEST(SQLScriptReader, TheFirstBatchComesBeforeTheRestIsRead)
{
    QByteArray script = "PRINT 1\r\nGO\r\n";
    // The script grows past eight blocks. After the first Next, buffer.pos() shows that at most
    // one block was read.
    while (script.size() < 8 * TSQLScriptReader::BlockSize)
        script += "INSERT INTO t VALUES (1, 'a')\r\nGO\r\n";
    QBuffer buffer(&script);
    buffer.open(QIODevice::ReadOnly);
    TSQLScriptReader reader(buffer, QStringLiteral("GO"));
    QString batch;
    ASSERT_TRUE(reader.Next(batch));
    EXPECT_EQ(batch, QStringLiteral("PRINT 1"));
    EXPECT_LE(buffer.pos(), TSQLScriptReader::BlockSize);
}

TEST(SQLScriptReader, APipeIsReadWhole)
{
    const QByteArray script = "A\r\nGO\r\nB caf\xe9";
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The whole script is written, and the write end is closed so the reader sees the end of the
    // data.
    ASSERT_EQ(write(ends[1], script.constData(), size_t(script.size())), script.size());
    close(ends[1]);
    QFile pipeEnd;
    ASSERT_TRUE(pipeEnd.open(ends[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    // isSequential is asserted so that the case uses a device that cannot seek. The last batch's
    // 0xE9 comes back as é.
    ASSERT_TRUE(pipeEnd.isSequential());
    EXPECT_EQ(ReadAll(pipeEnd), QStringList({"A", QStringLiteral("B caf\u00e9")}));
}

namespace {

// Writes the byte-order mark for the chosen order, then each QChar, one UTF-16 code unit, as two
// bytes in that order.
QByteArray Utf16(const QString& text, bool bigEndian)
{
    QByteArray out(bigEndian ? "\xfe\xff" : "\xff\xfe", 2);
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xff);
        out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return out;
}

} // namespace

// A UTF-16 script (as Windows tools save them) is streamed like any other: its first batch comes
// from the first block, and the batches after it come whole across the edges of later blocks.
TEST(SQLScriptReader, AUtf16ScriptIsStreamedInItsByteOrder)
{
    for (const bool bigEndian : {false, true}) {
        QString text = QStringLiteral("PRINT N'\u00e9t\u00e9 \u20ac'\r\nGO\r\n");
        // The text grows until its UTF-16 form, two bytes per unit, passes three blocks.
        while (text.size() * 2 < 3 * TSQLScriptReader::BlockSize)
            text += QStringLiteral("INSERT INTO t VALUES (N'\u00fc')\r\nGO\r\n");
        text += QStringLiteral("PRINT 'z'");
        QByteArray script = Utf16(text, bigEndian);
        QBuffer buffer(&script);
        buffer.open(QIODevice::ReadOnly);
        TSQLScriptReader reader(buffer, QStringLiteral("GO"));
        QString batch;
        ASSERT_TRUE(reader.Next(batch));
        EXPECT_EQ(batch, QStringLiteral("PRINT N'\u00e9t\u00e9 \u20ac'"));
        EXPECT_LE(buffer.pos(), TSQLScriptReader::BlockSize);
        QStringList rest;
        while (reader.Next(batch))
            rest << batch;
        EXPECT_EQ(rest.last(), QStringLiteral("PRINT 'z'")) << bigEndian;
        // Every batch but the last must be the whole INSERT line, so no batch is split or merged
        // at a block edge.
        EXPECT_EQ(rest.count(QStringLiteral("INSERT INTO t VALUES (N'\u00fc')")), rest.size() - 1) << bigEndian;
    }
}
