/*
 * Checks TSQLCmdExtractor on editor text held in a MemoryTextSource: Memo is set to the source,
 * the caret or a selection is placed on the source, and ExtractCurrent fills StartLine, EndLine,
 * Lines and Kind, or sets an error code and message. With a caret, the command is the block of
 * non-blank lines around it; with a selection, it is exactly the selected text. Extracted lines
 * are trimmed and have comments removed, while terminator lines stay so that SplitBatches can cut
 * them later. SplitLines, JoinLines, ClassifyCommand and Clear are also checked on their own.
 */
#include <gtest/gtest.h>

#include "sqltext/memory_text_source.h"
#include "sqltext/sql_cmd_extractor.h"
#include "lines.h"

using namespace tessaly;

namespace {

// A copy of one extraction's results, so that each case needs a single call. Kind is compared
// against the ck constants.
struct Extracted {
    bool ok;
    QStringList lines;
    int kind;
    QString message;
};

// Line and column are zero-based. Memo holds the address of the local source, so every result is
// copied out before the source and extractor go out of scope.
Extracted ExtractAt(const QString& text, int line, int column = 0)
{
    MemoryTextSource source(text);
    source.SetCaret(line, column);
    TSQLCmdExtractor extractor;
    extractor.Memo = &source;
    const bool ok = extractor.ExtractCurrent();
    return {ok, extractor.Lines, extractor.Kind, extractor.ErrorMessage()};
}

} // namespace

TEST(SQLCmdExtractor, CommandAroundTheCaret)
{
    MemoryTextSource source(JoinCrLf({"SELECT 0", "", "  select a  ", "FROM t", "", "SELECT 9"}));
    source.SetCaret(3, 2);
    TSQLCmdExtractor extractor;
    extractor.Memo = &source;
    ASSERT_TRUE(extractor.ExtractCurrent());
    EXPECT_EQ(extractor.StartLine, 2);
    EXPECT_EQ(extractor.EndLine, 3);
    EXPECT_EQ(extractor.Lines, QStringList({"select a", "FROM t"}));
    EXPECT_EQ(extractor.Kind, ckSelect);
    // JoinLines ends every line with CR LF, the last one included.
    EXPECT_EQ(extractor.JoinLines(), QStringLiteral("select a\r\nFROM t\r\n"));

    source.SetCaret(0, 0);
    ASSERT_TRUE(extractor.ExtractCurrent());
    EXPECT_EQ(extractor.StartLine, 0);
    EXPECT_EQ(extractor.EndLine, 0);
    source.SetCaret(5, 8);
    ASSERT_TRUE(extractor.ExtractCurrent());
    EXPECT_EQ(extractor.StartLine, 5);
    EXPECT_EQ(extractor.EndLine, 5);
}

TEST(SQLCmdExtractor, CaretOnABlankLineFindsNoCommand)
{
    const Extracted e = ExtractAt(JoinCrLf({"SELECT 1", " \t", "SELECT 2"}), 1);
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.message, QStringLiteral("Cannot find SQL command at line: 2"));
}

TEST(SQLCmdExtractor, WithoutAnEditor)
{
    TSQLCmdExtractor extractor;
    EXPECT_FALSE(extractor.ExtractCurrent());
    EXPECT_EQ(extractor.ErrorCode(), 1);
    EXPECT_EQ(extractor.ErrorMessage(), QStringLiteral("Unassigned Memo"));
}

TEST(SQLCmdExtractor, APrintBlockRunsOnlyTheCaretLine)
{
    const Extracted e = ExtractAt(JoinCrLf({"PRINT 'a'", "PRINT 'b' "}), 1, 3);
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.kind, ckPrint);
    EXPECT_EQ(e.lines, QStringList({"PRINT 'b'"}));

    // A selection runs as selected, even when it starts with PRINT.
    MemoryTextSource source(JoinCrLf({"PRINT 'a'", "PRINT 'b'"}));
    // The selection runs from offset 0 for CharCount characters, so it covers the whole text.
    source.SetSelection(0, source.CharCount());
    TSQLCmdExtractor extractor;
    extractor.Memo = &source;
    ASSERT_TRUE(extractor.ExtractCurrent());
    EXPECT_EQ(extractor.Kind, ckPrint);
    EXPECT_EQ(extractor.Lines, QStringList({"PRINT 'a'", "PRINT 'b'"}));
}

TEST(SQLCmdExtractor, SelectionRunsTheSelectedTextWhicheverWayItWasMade)
{
    MemoryTextSource source(JoinCrLf({"SELECT 1", "UPDATE t SET a = 1 -- all", "DELETE t"}));
    TSQLCmdExtractor extractor;
    extractor.Memo = &source;
    // Adding 9 skips "UPDATE t ", so the selection starts at "SET". Adding 6 ends it just after
    // "DELETE".
    const qsizetype from = source.LineStart(1) + 9;
    const qsizetype to = source.LineStart(2) + 6;
    // A negative length is a selection made backwards from its anchor, and it must give the same
    // result. The "-- all" comment is removed, and the first word, SET, makes the kind ckOther.
    for (auto [anchor, length] : {std::pair{from, to - from}, std::pair{to, from - to}}) {
        source.SetSelection(anchor, length);
        ASSERT_TRUE(extractor.ExtractCurrent());
        EXPECT_EQ(extractor.StartLine, 1);
        EXPECT_EQ(extractor.EndLine, 2);
        EXPECT_EQ(extractor.Lines, QStringList({"SET a = 1", "DELETE"}));
        EXPECT_EQ(extractor.Kind, ckOther);
    }
}

TEST(SQLCmdExtractor, CommentsAreStripped)
{
    struct Case {
        std::initializer_list<const char*> block;
        QStringList lines;
    };
    const Case cases[] = {
        {{"SELECT a /* note */, b FROM t -- tail"}, {"SELECT a , b FROM t"}},
        {{"SELECT a /* start", "end */ FROM t"}, {"SELECT a", "FROM t"}},
        {{"-- heading", "SELECT 1"}, {"SELECT 1"}},
        {{"/*", "SELECT 0", "*/", "SELECT 1"}, {"SELECT 1"}},
        {{"SELECT a /* x", "still -- inside", "*/"}, {"SELECT a"}},
        {{"SELECT /* a */ x /* b */ FROM t", "WHERE y = 1"}, {"SELECT  x  FROM t", "WHERE y = 1"}},
        {{"SELECT x /* a */ /* b", "c */ FROM t"}, {"SELECT x", "FROM t"}},
        // Comment markers inside strings count like any others.
        {{"SELECT '--' AS a, 1 AS b"}, {"SELECT '"}},
        {{"SELECT '/*' AS a", "SELECT 2"}, {"SELECT '"}},
    };
    for (const auto& c : cases) {
        const Extracted e = ExtractAt(JoinCrLf(c.block), 0);
        ASSERT_TRUE(e.ok) << *c.block.begin();
        EXPECT_EQ(e.lines, c.lines) << *c.block.begin();
    }
}

TEST(SQLCmdExtractor, TerminatorLinesStayAndCutTheCommandIntoBatches)
{
    // "EXEC p" must not become part of the body of p.
    const Extracted e = ExtractAt(JoinCrLf({"CREATE PROC p AS", "SELECT 1", "go", "EXEC p"}), 0);
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.lines, QStringList({"CREATE PROC p AS", "SELECT 1", "go", "EXEC p"}));
    EXPECT_EQ(TSQLCmdExtractor::SplitBatches(e.lines),
              QStringList({"CREATE PROC p AS\r\nSELECT 1", "EXEC p"}));

    const Extracted leading = ExtractAt(JoinCrLf({"GO", "exec sp_who"}), 0);
    // The command opens with a "GO" line, yet its kind comes from "exec" on the next line.
    EXPECT_EQ(leading.kind, ckExecute) << "a terminator line does not classify the command";
}

TEST(SQLCmdExtractor, TheConfiguredTerminatorIsUsed)
{
    MemoryTextSource source(JoinCrLf({"SELECT 1", "GO", "Run", "SELECT 2"}));
    TSQLCmdExtractor extractor;
    extractor.Memo = &source;
    // The terminator is trimmed and compared ignoring case, so "Run" cuts while "GO" stays text in
    // the first batch. All four lines form one block because none is blank.
    extractor.Terminator = QStringLiteral(" RUN ");
    ASSERT_TRUE(extractor.ExtractCurrent());
    EXPECT_EQ(extractor.Lines, QStringList({"SELECT 1", "GO", "Run", "SELECT 2"}));
    EXPECT_EQ(TSQLCmdExtractor::SplitBatches(extractor.Lines, extractor.Terminator),
              QStringList({"SELECT 1\r\nGO", "SELECT 2"}));
}

TEST(SQLCmdExtractor, SplitLinesAndJoinLines)
{
    struct Case {
        const char* text;
        QStringList lines;
    };
    // CR LF, a lone LF and a lone CR each end one line, so "a\r\rb" has an empty line between a
    // and b. Lines are trimmed of spaces and tabs, and inner blank lines stay as empty strings.
    // Leading and trailing blank lines are dropped. Comments are kept. An empty text gives no
    // lines but still succeeds.
    const Case cases[] = {
        {"a\r\nb\r\n\r\nc", {"a", "b", "", "c"}},
        {"  a  \r\n\t b\r\n", {"a", "b"}},
        {"\r\n\r\na\r\n\r\n", {"a"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"-- kept\r\nGO", {"-- kept", "GO"}},
        {"", {}},
    };
    // The same extractor is reused, so each SplitLines call must replace Lines entirely.
    TSQLCmdExtractor extractor;
    for (const auto& c : cases) {
        ASSERT_TRUE(extractor.SplitLines(QString::fromUtf8(c.text)));
        EXPECT_EQ(extractor.Lines, c.lines) << c.text;
    }
    extractor.SplitLines(QStringLiteral("x\r\n\r\ny"));
    // The empty middle line is kept and still gets its own CR LF.
    EXPECT_EQ(extractor.JoinLines(), QStringLiteral("x\r\n\r\ny\r\n"));
}

TEST(SQLCmdExtractor, ClassifyCommandByItsFirstWord)
{
    struct Case {
        const char* text;
        int kind;
    };
    // The first word counts only when whitespace (space, tab or a line break) follows it, so
    // "SELECT*FROM t" is ckOther. Case is ignored and leading blanks are skipped. "EXECUTING" is
    // not EXECUTE, and an empty text is ckOther.
    const Case cases[] = {
        {"SELECT * FROM t", ckSelect}, {"select\r\n1", ckSelect}, {"Select\t1", ckSelect},
        {"  select 1", ckSelect},      {"INSERT t VALUES (1)", ckInsert},
        {"update t set a=1", ckUpdate}, {"DELETE t", ckDelete},
        {"exec sp_who", ckExecute},    {"EXECUTE p", ckExecute},
        {"PRINT 'x'", ckPrint},        {"SET NOCOUNT ON", ckOther},
        {"SELECT*FROM t", ckOther},    {"EXECUTING", ckOther},
        {"", ckOther},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TSQLCmdExtractor::ClassifyCommand(QString::fromUtf8(c.text)), c.kind) << c.text;
}

TEST(SQLCmdExtractor, ClearResetsEverything)
{
    TSQLCmdExtractor extractor;
    extractor.SplitLines(QStringLiteral("a"));
    extractor.SetKind(ckDelete);
    extractor.StartLine = 3;
    extractor.SetError(1, QStringLiteral("Cannot"));
    // After Clear, Lines is empty, Kind is ckNone, StartLine is 0 and the error code is 0.
    extractor.Clear();
    EXPECT_TRUE(extractor.Lines.isEmpty());
    EXPECT_EQ(extractor.Kind, ckNone);
    EXPECT_EQ(extractor.StartLine, 0);
    EXPECT_EQ(extractor.ErrorCode(), 0);
}
