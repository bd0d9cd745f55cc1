/*
 * Checks the text encoders for the wire: Windows-1252 keeps Latin-1 letters and the code page's
 * extra symbols as single bytes and replaces any other character with one '?'. UTF-16 output is
 * little-endian, and an empty string gives no bytes.
 */
#include <gtest/gtest.h>

#include "platform/sql/tds/code_page.h"

using namespace tessaly::sql::tds;

TEST(CodePage, Windows1252KeepsWhatItCanHoldAndMarksTheRest)
{
    EXPECT_EQ(toWindows1252(QStringLiteral("plain ASCII")), QByteArray("plain ASCII"));
    EXPECT_EQ(toWindows1252(QStringLiteral("café ÿ")), QByteArray("caf\xe9 \xff"));
    EXPECT_EQ(toWindows1252(QStringLiteral("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ")),
              QByteArray("\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8e\x91\x92\x93\x94\x95\x96\x97\x98\x99"
                         "\x9a\x9b\x9c\x9e\x9f"));
    // no character for these: one '?' each, even outside the basic plane
    EXPECT_EQ(toWindows1252(QStringLiteral("世🙂x")), QByteArray("??x"));
    // U+0081 has no slot in the code page, so it becomes '?' rather than byte 0x81.
    EXPECT_EQ(toWindows1252(QString(QChar(0x81))), QByteArray("?"));
}

TEST(CodePage, Utf16IsLittleEndian)
{
    EXPECT_EQ(toUtf16Le(QStringLiteral("A€🙂")).toHex(), QByteArray("4100ac203dd842de"));
    EXPECT_TRUE(toUtf16Le(QString()).isEmpty());
}
