/*
 * Checks TSQLCmdParser, which reads editor text through Memo. Prepare fixes a region (StartLine,
 * StartPos, EndPos) from the caret or selection. Parse then fills Tokens with upper-cased token
 * texts from that region. NextToken and PrevToken step from Pos one token at a time and leave what
 * they read in Token(). A randomized check requires Tokens to equal what stepping with NextToken
 * over the region and taking CleanText gives. Quoted and bracketed tokens keep their delimiters in
 * Text but not in Tokens.
 */
#include <gtest/gtest.h>

#include "sqltext/memory_text_source.h"
#include "sqltext/sql_cmd_parser.h"
#include "lines.h"

using namespace tessaly;

namespace {

// Two blocks: lines 0-1 from 0 to 15 (CR at 16), line 2 blank at 18, lines 3-4 from 20 to 35.
const char* const kTwoBlocks[] = {"SELECT 1", "FROM a", "", "SELECT b", "FROM c"};

QString TwoBlocks()
{
    return JoinCrLf({kTwoBlocks[0], kTwoBlocks[1], kTwoBlocks[2], kTwoBlocks[3], kTwoBlocks[4]});
}

// The region comes from the source's initial caret. None of the texts passed here contains a blank
// line, so the tokens cover the whole text.
QStringList TokensOf(const QString& text)
{
    MemoryTextSource source(text);
    TSQLCmdParser parser;
    parser.Memo = &source;
    EXPECT_TRUE(parser.Parse());
    return parser.Tokens;
}

} // namespace

TEST(SQLCmdParser, RegionIsTheBlockAroundTheCaret)
{
    struct Case {
        int line, column;
        int startLine;
        qsizetype startPos, endPos;
    };
    const Case cases[] = {
        {0, 3, 0, 0, 16},  // first block: ends on the CR of its last line
        {1, 6, 0, 0, 16},  // caret at the end of the block's last line
        {4, 2, 3, 20, 36}, // second block runs to the end: the character count
        {3, 0, 3, 20, 36},
        {2, 0, 3, 20, 36}, // caret on the blank line: the block below, start and end alike
    };
    for (const auto& c : cases) {
        MemoryTextSource source(TwoBlocks());
        source.SetCaret(c.line, c.column);
        TSQLCmdParser parser;
        parser.Memo = &source;
        ASSERT_TRUE(parser.Prepare()) << c.line << ":" << c.column;
        EXPECT_EQ(parser.StartLine, c.startLine) << c.line << ":" << c.column;
        EXPECT_EQ(parser.StartPos, c.startPos) << c.line << ":" << c.column;
        EXPECT_EQ(parser.EndPos, c.endPos) << c.line << ":" << c.column;
    }
}

TEST(SQLCmdParser, CaretInTheLeadingBlanksOfTheFirstLine)
{
    MemoryTextSource source(JoinCrLf({"  \tSELECT 1", "FROM t"}));
    source.SetCaret(0, 1);
    TSQLCmdParser parser;
    parser.Memo = &source;
    ASSERT_TRUE(parser.Parse());
    EXPECT_EQ(parser.StartPos, 0);
    EXPECT_EQ(parser.Tokens, QStringList({"SELECT", "1", "FROM", "T"}));
    source.SetCaret(1, 0);
    ASSERT_TRUE(parser.Parse());
    EXPECT_EQ(parser.StartPos, 3) << "with no blank line above: the first character that is not blank";
}

TEST(SQLCmdParser, MiddleBlockAndCaretOnABlankLineTokenizeTheBlockBelow)
{
    MemoryTextSource source(JoinCrLf({"SELECT a", "", "SELECT b", "FROM t", "  ", "SELECT c"}));
    TSQLCmdParser parser;
    parser.Memo = &source;
    source.SetCaret(3, 2);
    ASSERT_TRUE(parser.Parse());
    EXPECT_EQ(parser.StartLine, 2);
    EXPECT_EQ(parser.StartPos, source.LineStart(2));
    EXPECT_EQ(parser.EndPos, source.LineStart(3) + 6) << "the CR after FROM t";
    EXPECT_EQ(parser.Tokens, QStringList({"SELECT", "B", "FROM", "T"}));

    source.SetCaret(1, 0);
    ASSERT_TRUE(parser.Parse());
    EXPECT_EQ(parser.StartLine, 2);
    EXPECT_EQ(parser.Tokens, QStringList({"SELECT", "B", "FROM", "T"}))
        << "the block above the blank line must not leak into the region";

    source.SetCaret(5, 0);
    ASSERT_TRUE(parser.Parse());
    EXPECT_EQ(parser.Tokens, QStringList({"SELECT", "C"}));
}

TEST(SQLCmdParser, SelectionIsTheRegionWhicheverWayItWasMade)
{
    MemoryTextSource source(TwoBlocks());
    TSQLCmdParser parser;
    parser.Memo = &source;
    // 20 for 8 covers "SELECT b", which occupies offsets 20 to 27, so EndPos is the last selected
    // character, 27. The pair 28 and -8 is the same selection made backwards.
    for (auto [anchor, length] : {std::pair<qsizetype, qsizetype>{20, 8}, {28, -8}}) {
        source.SetSelection(anchor, length);
        ASSERT_TRUE(parser.Parse());
        EXPECT_EQ(parser.StartLine, 3);
        EXPECT_EQ(parser.StartPos, 20);
        EXPECT_EQ(parser.EndPos, 27);
        EXPECT_EQ(parser.Tokens, QStringList({"SELECT", "B"}));
    }
    // Offsets 3 to 16 cover "ECT 1", the line break and "FROM a". The region does not widen to
    // word starts, so the first token is "ECT".
    source.SetSelection(3, 14); // from inside line 0 into line 1
    ASSERT_TRUE(parser.Parse());
    EXPECT_EQ(parser.Tokens, QStringList({"ECT", "1", "FROM", "A"}));
}

TEST(SQLCmdParser, TokenRules)
{
    struct Case {
        const char* text;
        QStringList tokens;
    };
    const Case cases[] = {
        {"SELECT a.b FROM [My Table] t -- note\r\n", {"SELECT", "A", ".", "B", "FROM", "MY TABLE", "T"}},
        {"x /* c */ y", {"X", "Y"}},
        {"/**/ y", {"Y"}},
        {"/*/ y */ z", {"Z"}},
        {"a /* one\r\ntwo */ b", {"A", "B"}},
        {"a -- c\r\nb", {"A", "B"}},
        {"SELECT -- open", {"SELECT", "--"}}, // unterminated on the last line
        {"x /* open", {"X", "/*"}},
        {"'it''s'", {"IT", "S"}},
        {"a-b a/b x--y", {"A-B", "A/B", "X--Y"}},
        {"a - b", {"A", "-", "B"}},
        {"f(x,y)=1*2+3", {"F", "(", "X", ",", "Y", ")", "=", "1", "*", "2", "+", "3"}},
        {"\"My Col\" [a b]", {"MY COL", "A B"}},
        {"'don''t -- stop' z", {"DON", "T -- STOP", "Z"}},
        {"]ab cd", {"ABCD"}}, // a "]" that opens a token runs to the end of the region
        {"a'b c", {"AB", "C"}},
        {"\tx\ty\t", {"X", "Y"}},
        {"café au lait", {"CAF", "AU", "LAIT"}}, // characters above 126 end a token
        {"ab\x01" "cd 'x\ty z'", {"AB", "CD", "XY Z"}}, // control characters end a word, not a string
        {"N'x y' [a\r\nb]", {"NX", "Y", "AB"}},
        {"VALUES (12, 'it', 3.5)", {"VALUES", "(", "12", ",", "IT", ",", "3", ".", "5", ")"}},
        {"", {}},
    };
    // Each case gets its own source and parser through TokensOf.
    for (const auto& c : cases)
        EXPECT_EQ(TokensOf(QString::fromUtf8(c.text)), c.tokens) << c.text;
}

// The token list reads most tokens as slices of the text; whatever the text, it must hold what
// reading the region token by token gives.
TEST(SQLCmdParser, TokensAreWhatReadingTokenByTokenGives)
{
    // Fragments chosen so that random joins cross every token rule: open and doubled quotes,
    // brackets, comment markers, each line break, a non-ASCII letter and a control character.
    const QString pieces[] = {"SELECT", "from", "x1", "_a", "@v", "#t", "$", "!", ";", "<", " ", "  ", "\t", "\r\n", "\n",
                              "(", ")", ",", ".", "=", "*", "+", "-", "/", "--", "/*", "*/", "'", "''", "'ab c'", "\"",
                              "\"q r\"", "[", "]", "[n m]", "é", "\x01", "N'x'", "'a\tb'", "'open"};
    // A fixed seed makes all 2000 texts the same on every run, so a failure repeats. next(bound)
    // takes the high bits of a linear congruential step and returns a value below bound.
    quint32 seed = 12345;
    auto next = [&seed](quint32 bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % bound;
    };
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int count = 1 + int(next(12));
        for (int k = 0; k < count; ++k)
            text += pieces[next(std::size(pieces))];
        MemoryTextSource source(text);
        // On every third round with more than two characters, a selection starts below size - 1
        // and runs 1 to size - from characters, so it never passes the end. In all other rounds
        // the caret lands anywhere from 0 to size, inclusive.
        if (round % 3 == 1 && text.size() > 2) {
            const qsizetype from = next(quint32(text.size() - 1));
            source.SetSelection(from, 1 + next(quint32(text.size() - from)));
        } else {
            source.SetCaret(next(quint32(text.size() + 1)));
        }
        TSQLCmdParser parser;
        parser.Memo = &source;
        ASSERT_TRUE(parser.Parse());
        QStringList expected;
        // The reference list: read from StartPos while Pos is still within EndPos, skip reads with
        // empty Text, and compare CleanText of the rest.
        parser.Pos = parser.StartPos;
        while (parser.Pos <= parser.EndPos && parser.NextToken())
            if (!parser.Token().Text.isEmpty())
                expected << parser.Token().CleanText();
        EXPECT_EQ(parser.Tokens.toStringList(), expected) << text.toStdString();
    }
}

TEST(SQLCmdParser, NextTokenKeepsQuotesInTheTokenText)
{
    MemoryTextSource source(QStringLiteral("'it''s' [x y]"));
    TSQLCmdParser parser;
    parser.Memo = &source;
    ASSERT_TRUE(parser.Prepare());
    parser.Pos = parser.StartPos;
    QStringList texts;
    QList<int> kinds;
    while (parser.Pos <= parser.EndPos && parser.NextToken()) {
        if (!parser.Token().Text.isEmpty()) {
            texts << parser.Token().Text;
            kinds << parser.Token().Kind;
        }
    }
    // Text is upper-cased but keeps its quotes and brackets. The doubled apostrophe splits the
    // string into the quoted tokens 'IT' and 'S'.
    EXPECT_EQ(texts, QStringList({"'IT'", "'S'", "[X Y]"}));
    EXPECT_EQ(kinds, QList<int>({stQuoted, stQuoted, stBracketed}));

    // A Pos before the text or past its end makes NextToken fail.
    parser.Pos = -1;
    EXPECT_FALSE(parser.NextToken());
    parser.Pos = source.CharCount() + 1;
    EXPECT_FALSE(parser.NextToken());
}

TEST(SQLCmdParser, PrevTokenReadsTheWordBeforeTheCaret)
{
    struct Case {
        const char* text;
        QStringList texts; // successive PrevToken reads, stepping one character left after each
        QList<int> kinds;
    };
    // Each case reads first the dot and then the name before it. A bracketed or quoted name keeps
    // its delimiters and kind. Trailing spaces are skipped, and in "a=b" only B is read.
    const Case cases[] = {
        {"SELECT * FROM dbo.Orders.", {".", "ORDERS"}, {stDot, stWord}},
        {"SELECT * FROM [My Table].", {".", "[MY TABLE]"}, {stDot, stBracketed}},
        {"SELECT * FROM \"Q t\".", {".", "\"Q T\""}, {stDot, stQuoted}},
        {"SELECT alias   ", {"ALIAS"}, {stWord}},
        {"WHERE a=b", {"B"}, {stWord}},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        MemoryTextSource source(text);
        source.SetCaret(text.size());
        TSQLCmdParser parser;
        parser.Memo = &source;
        ASSERT_TRUE(parser.Prepare());
        parser.Pos = text.size() - 1;
        for (int i = 0; i < c.texts.size(); ++i) {
            parser.PrevToken();
            EXPECT_EQ(parser.Token().Text, c.texts[i]) << c.text << " read " << i;
            EXPECT_EQ(parser.Token().Kind, c.kinds[i]) << c.text << " read " << i;
            parser.Pos -= 1;
        }
    }
}

// From the region's last character, PrevToken reads back to the token's first character and leaves
// Pos one before it, here -1.
TEST(SQLCmdParser, PrevTokenAtTheStartOfTheRegionRunsPastIt)
{
    MemoryTextSource source(QStringLiteral("abc"));
    source.SetCaret(3);
    TSQLCmdParser parser;
    parser.Memo = &source;
    ASSERT_TRUE(parser.Prepare());
    parser.Pos = 2;
    EXPECT_TRUE(parser.PrevToken());
    EXPECT_EQ(parser.Token().Text, QStringLiteral("ABC"));
    EXPECT_EQ(parser.Pos, -1);
}

TEST(SQLCmdParser, WithoutAnEditorNothingRuns)
{
    // With no Memo, Parse fails with code 1 and StartLine stays -1. Both step methods return
    // false.
    TSQLCmdParser parser;
    EXPECT_FALSE(parser.Parse());
    EXPECT_EQ(parser.ErrorCode(), 1);
    EXPECT_EQ(parser.ErrorMessage(), QStringLiteral("Unassigned Memo object."));
    EXPECT_EQ(parser.StartLine, -1);
    EXPECT_FALSE(parser.NextToken());
    EXPECT_FALSE(parser.PrevToken());
}

TEST(SQLCmdParser, HelpersOverTheText)
{
    MemoryTextSource source(JoinCrLf({"a", " \t ", "b"}));
    TSQLCmdParser parser;
    parser.Memo = &source;
    EXPECT_FALSE(parser.IsBlankLine(0));
    EXPECT_TRUE(parser.IsBlankLine(1));
    EXPECT_FALSE(parser.IsBlankLine(7)) << "a line that cannot be read is not blank";
    EXPECT_EQ(parser.LineOfPos(0), 0);
    EXPECT_EQ(parser.LineOfPos(source.LineStart(2)), 2);
}
