/*
 * Checks MemoryTextSource, an in-memory text that turns every line break into CR LF and maps
 * character positions to lines both ways. Indexes outside the text read as NUL, and a selection is
 * an anchor plus a signed length, clipped to the text.
 */
#include <gtest/gtest.h>

#include "sqltext/memory_text_source.h"

using namespace tessaly;

TEST(MemoryTextSource, EveryLineBreakCountsAsCrLf)
{
    MemoryTextSource source(QStringLiteral("a\nbc\r\n\rd"));
    // \n, \r\n and a lone \r each become \r\n, so a\nbc\r\n\rd has four lines: a, bc, an empty
    // line, d.
    EXPECT_EQ(source.Text(), QStringLiteral("a\r\nbc\r\n\r\nd"));
    ASSERT_EQ(source.LineCount(), 4);
    EXPECT_EQ(source.LineText(1), QStringLiteral("bc"));
    EXPECT_EQ(source.LineText(2), QString());
    EXPECT_EQ(source.LineText(3), QStringLiteral("d"));
    EXPECT_EQ(source.LineText(4), QString()) << "a line past the end reads empty";
    EXPECT_EQ(source.LineStart(1), 3);
    EXPECT_EQ(source.LineStart(3), 9);
    EXPECT_EQ(source.LineStart(9), source.CharCount());
}

TEST(MemoryTextSource, MapsPositionsToLinesBothWays)
{
    MemoryTextSource source(QStringLiteral("ab\r\ncd\r\n"));
    // a b CR LF c d CR LF: the CR and LF of a break belong to the line they end.
    const int expected[] = {0, 0, 0, 0, 1, 1, 1, 1, 2};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(source.LineOfPos(i), expected[i]) << "index " << i;
    EXPECT_EQ(source.LineOfPos(-4), 0);
    EXPECT_EQ(source.LineOfPos(100), 2);
    for (int line = 0; line < source.LineCount(); ++line)
        EXPECT_EQ(source.LineOfPos(source.LineStart(line)), line);
}

TEST(MemoryTextSource, IndexesOutsideTheTextReadAsNul)
{
    MemoryTextSource source(QStringLiteral("xy"));
    EXPECT_EQ(source.CharAt(0), QChar(u'x'));
    EXPECT_EQ(source.CharAt(-1), QChar(u'\0'));
    EXPECT_EQ(source.CharAt(2), QChar(u'\0'));
    EXPECT_EQ(source.CharAt(1000), QChar(u'\0'));
    EXPECT_EQ(MemoryTextSource().CharAt(0), QChar(u'\0'));
}

TEST(MemoryTextSource, SelectionIsAnAnchorAndASignedLength)
{
    MemoryTextSource source(QStringLiteral("SELECT 1\r\nSELECT 2"));
    // Anchor 10 is the start of the second line, after SELECT 1 and CR LF.
    source.SetSelection(10, 8);
    EXPECT_EQ(source.SelText(), QStringLiteral("SELECT 2"));
    EXPECT_EQ(source.SelLine(), 1);
    // A negative length selects backward from the anchor and gives the same text.
    source.SetSelection(18, -8);
    EXPECT_EQ(source.SelText(), QStringLiteral("SELECT 2"));
    EXPECT_EQ(source.SelLine(), 1) << "the line of the anchor";
    source.SetSelection(15, 100);
    EXPECT_EQ(source.SelText(), QStringLiteral("T 2")) << "clipped to the text";
    source.SetCaret(1, 3);
    EXPECT_EQ(source.SelStart(), 13);
    EXPECT_EQ(source.SelLength(), 0);
    EXPECT_EQ(source.SelText(), QString());
}
