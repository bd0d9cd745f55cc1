/*
 * Checks how T-SQL text is cut into batches at terminator lines through two static calls on
 * TSQLCmdExtractor: SplitBatches over a list of lines with a given terminator, and SplitScript
 * over a whole text. Table-driven cases first pin down which lines count as terminators, then show
 * that comments, strings and quoted or bracketed names hide a terminator inside them. A longer
 * build script is then cut both by SplitScript on the raw text and by SplitLines followed by
 * SplitBatches, and both must give the same five batches. Batches come back joined with CR LF,
 * without their terminator lines.
 */
#include <gtest/gtest.h>

#include "sqltext/sql_cmd_extractor.h"
#include "lines.h"

using namespace tessaly;

// A line cuts only when, trimmed, it equals the trimmed terminator, ignoring case, so " Run "
// matches "run". Any extra text, such as " 2" or ";", leaves it an ordinary line. Batches that are
// empty or hold only blank lines are dropped. Each batch loses its outer whitespace as a whole, so
// "  indented" loses its spaces while "    more" keeps its own.
TEST(SplitBatches, TerminatorLinesCloseBatches)
{
    struct Case {
        QStringList lines;
        QString terminator;
        QStringList batches;
    };
    // Worked case: in {"A","go","B","Go","C","gO"} every casing of GO cuts, giving A, B and C. The
    // trailing "gO" closes C and leaves no empty fourth batch.
    const Case cases[] = {
        {{"A", "GO", "GO", "B"}, "GO", {"A", "B"}},
        {{"A", "go", "B", "Go", "C", "gO"}, "GO", {"A", "B", "C"}},
        {{"A", "  GO  ", "B"}, "GO", {"A", "B"}},
        {{"A", "B", "GO"}, "", {"A\r\nB"}},          // a blank terminator means GO
        {{"A", "GO 2", "B"}, "GO", {"A\r\nGO 2\r\nB"}}, // a repeat count is an ordinary line
        {{"A", "GO;", "B"}, "GO", {"A\r\nGO;\r\nB"}},
        {{"A", "GO", "B"}, "RUN", {"A\r\nGO\r\nB"}},
        {{"A", "run", "B"}, " Run ", {"A", "B"}},
        {{"", "  ", "GO", "", "A", ""}, "GO", {"A"}},
        {{"  indented", "    more", "GO"}, "GO", {"indented\r\n    more"}}, // lines are kept as given
        {{}, "GO", {}},
    };
    // The failing case is identified by its lines joined with "|".
    for (const auto& c : cases)
        EXPECT_EQ(TSQLCmdExtractor::SplitBatches(c.lines, c.terminator), c.batches) << c.lines.join(u'|').toStdString();
}

TEST(SplitBatches, ATerminatorInsideACommentStringOrNameDoesNotCut)
{
    struct Case {
        const char* script;
        QStringList batches;
    };
    const Case cases[] = {
        {"/* x\r\nGO\r\n*/\r\nA\r\nGO\r\nB", {"/* x\r\nGO\r\n*/\r\nA", "B"}},
        {"/* outer /* inner */\r\nGO\r\n*/ A", {"/* outer /* inner */\r\nGO\r\n*/ A"}}, // comments nest
        {"/* a */ /* b\r\nGO\r\n*/", {"/* a */ /* b\r\nGO\r\n*/"}},
        {"SELECT 'a\r\nGO\r\nb'", {"SELECT 'a\r\nGO\r\nb'"}},
        {"SELECT 'it''s\r\nGO\r\n'", {"SELECT 'it''s\r\nGO\r\n'"}},
        {"SELECT 'it''s'\r\nGO\r\nB", {"SELECT 'it''s'", "B"}},
        {"SELECT [a\r\nGO\r\nb]", {"SELECT [a\r\nGO\r\nb]"}},
        {"SELECT \"a\r\nGO\r\nb\"", {"SELECT \"a\r\nGO\r\nb\""}},
        {"-- don't\r\nGO\r\nB", {"-- don't", "B"}},          // an apostrophe in a line comment
        {"SELECT 1 -- /* no comment opens\r\nGO\r\nB", {"SELECT 1 -- /* no comment opens", "B"}},
        {"PRINT '/*'\r\nGO\r\nB", {"PRINT '/*'", "B"}},
        {"PRINT 'GO'\r\nGO\r\nPRINT '--'\r\nGO", {"PRINT 'GO'", "PRINT '--'"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TSQLCmdExtractor::SplitScript(QString::fromUtf8(c.script)), c.batches) << c.script;
}

namespace {

// One CR LF script that puts a GO in each hiding place: a block comment, a string literal spanning
// lines, a bracketed name spanning lines, a PRINT literal and the end of a line comment. It also
// has terminators in several casings, one with blanks around it, and a "GO 2" that is not a
// terminator.
QString OrdersScript()
{
    return JoinCrLf({
        "-- Build script for the orders schema",
        "SET NOCOUNT ON",
        "go",
        "",
        "/* Drop the old procedure.",
        "GO",
        "   the GO above is inside a comment */",
        "IF OBJECT_ID('dbo.usp_Orders') IS NOT NULL",
        "    DROP PROCEDURE dbo.usp_Orders",
        "Go",
        "",
        "CREATE PROCEDURE dbo.usp_Orders",
        "    @CustomerID nchar(5)",
        "AS",
        "BEGIN",
        "    -- says 'GO' and -- twice",
        "    PRINT 'GO'",
        "    PRINT '-- not a comment'",
        "    SELECT OrderID, N'it''s' AS Note, '",
        "GO",
        "' AS MultiLine",
        "    FROM dbo.Orders",
        "    WHERE CustomerID = @CustomerID -- trailing GO",
        "END",
        "GO",
        "EXEC dbo.usp_Orders N'ALFKI'",
        "  GO  ",
        "GO 2",
        "SELECT [odd",
        "GO",
        "name] FROM t",
        "gO",
    });
}

} // namespace

TEST(SplitBatches, AMultiBatchScriptWithProceduresCommentsAndStrings)
{
    const QStringList batches = TSQLCmdExtractor::SplitScript(OrdersScript());
    // On failure, every batch is printed, with a separator line between them.
    ASSERT_EQ(batches.size(), 5) << batches.join(QStringLiteral("\n=====\n")).toStdString();
    EXPECT_EQ(batches[0], JoinCrLf({"-- Build script for the orders schema", "SET NOCOUNT ON"}));
    // The blank line after "go" belongs to this batch but is trimmed away, so the batch starts at
    // the comment.
    EXPECT_EQ(batches[1], JoinCrLf({"/* Drop the old procedure.", "GO", "   the GO above is inside a comment */",
                                    "IF OBJECT_ID('dbo.usp_Orders') IS NOT NULL",
                                    "    DROP PROCEDURE dbo.usp_Orders"}));
    EXPECT_TRUE(batches[2].startsWith(QStringLiteral("CREATE PROCEDURE dbo.usp_Orders\r\n    @CustomerID")));
    EXPECT_TRUE(batches[2].contains(QStringLiteral("'\r\nGO\r\n' AS MultiLine")));
    EXPECT_TRUE(batches[2].endsWith(QStringLiteral("-- trailing GO\r\nEND")));
    EXPECT_EQ(batches[3], QStringLiteral("EXEC dbo.usp_Orders N'ALFKI'"));
    // "GO 2" is ordinary text, so it opens the last batch. The GO inside "[odd ... name]" does not
    // cut, and the final "gO" closes the batch.
    EXPECT_EQ(batches[4], JoinCrLf({"GO 2", "SELECT [odd", "GO", "name] FROM t"}));
}

// SplitLines trims every line, so the procedure body loses its indentation ("BEGIN\r\n-- says"
// rather than four spaces before it). The cuts still fall in the same five places.
TEST(SplitBatches, TheConsolePathThroughTrimmedLinesCutsTheSameWay)
{
    TSQLCmdExtractor extractor;
    ASSERT_TRUE(extractor.SplitLines(OrdersScript()));
    const QStringList batches = TSQLCmdExtractor::SplitBatches(extractor.Lines, QStringLiteral("GO"));
    ASSERT_EQ(batches.size(), 5);
    EXPECT_EQ(batches[3], QStringLiteral("EXEC dbo.usp_Orders N'ALFKI'"));
    EXPECT_TRUE(batches[2].contains(QStringLiteral("@CustomerID nchar(5)\r\nAS\r\nBEGIN\r\n-- says")));
}
