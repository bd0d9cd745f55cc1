/*
 * Checks that TSQLServerObjectNameExtractor, reading a MemoryTextSource through its Editor
 * pointer, finds the kind code and the database, owner and name parts after CREATE or ALTER. Every
 * failure must report code 1 with one fixed message. One extractor is reused across texts, so a
 * failed Extract must leave the name empty and a later success must reset the error code.
 * TSQLServerObjInfo is checked on its own for kind texts, splitting of Parts, and what Clear and
 * SetKind keep. TSQLParser is stepped by hand to show where tokens end and how an unclosed block
 * comment is reported.
 */
#include <gtest/gtest.h>

#include "sqltext/memory_text_source.h"
#include "sqltext/sql_server_object_name_extractor.h"

using namespace tessaly;

namespace {

// One text with the kind code and the three name parts expected from it; an empty string means the
// part is absent, and bracketed parts keep their brackets and doubled ]].
struct NameCase {
    const char* text;
    // Kind code as the extractor reports it; the KindText test below pairs 27 View, 29 Procedure,
    // 33 Rule, 102 Function and -10 Trigger.
    int kind;
    const char* database;
    const char* owner;
    const char* name;
};

} // namespace

TEST(SQLServerObjectNameExtractor, ReadsKindAndName)
{
    // Cases cover comments before and inside the header, CR LF and tab layout, blanks around a
    // dot, three-part names, a parameter list after the name, and names that merely contain as or
    // on. A trigger's ON target is not its name: for trg_Ins the owner stays empty although
    // dbo.Orders follows.
    const NameCase cases[] = {
        {"CREATE PROCEDURE dbo.usp_Orders AS SELECT 1", 29, "", "dbo", "usp_Orders"},
        {"ALTER PROC [dbo].[My Proc] AS SELECT 1", 29, "", "[dbo]", "[My Proc]"},
        {"/* header */ CREATE VIEW Sales.dbo.v1 AS SELECT 1", 27, "Sales", "dbo", "v1"},
        {"CREATE TRIGGER trg_Ins ON dbo.Orders FOR INSERT AS SELECT 1", -10, "", "", "trg_Ins"},
        {"CREATE VIEW v AS SELECT 1", 27, "", "", "v"},
        {"CREATE FUNCTION dbo.f() RETURNS int AS BEGIN RETURN 1 END", 102, "", "dbo", "f"},
        {"create rule r_positive as @v > 0", 33, "", "", "r_positive"},
        {"-- made by the script window\r\nCREATE PROCEDURE\r\n\tdbo.p\r\n\t@a int\r\nAS\r\nSELECT @a", 29, "",
         "dbo", "p"},
        {"CREATE PROC dbo . p\r\nAS SELECT 1", 29, "", "dbo", "p"},
        {"CREATE PROC [dbo].[Orders as of today] AS SELECT 1", 29, "", "[dbo]", "[Orders as of today]"},
        {"CREATE VIEW dbo.v(a, b) AS SELECT 1, 2", 27, "", "dbo", "v"},
        {"CREATE /*/ VIEW v AS SELECT 1", 27, "", "", "v"}, // "/*/" is a whole comment
        // "as" and "on" count only as words of their own, outside brackets.
        {"CREATE PROC Jason.p AS SELECT 1", 29, "", "Jason", "p"},
        {"CREATE VIEW Person.dbo.x AS SELECT 1", 27, "Person", "dbo", "x"},
        {"CREATE PROC dbo.Reason @Season int AS SELECT 1", 29, "", "dbo", "Reason"},
        {"CREATE PROC [on].[as] AS SELECT 1", 29, "", "[on]", "[as]"},
        // Inside brackets dots, parentheses and keywords belong to the name.
        {"CREATE VIEW dbo.[v.x] AS SELECT 1", 27, "", "dbo", "[v.x]"},
        {"CREATE VIEW [Sales (2024)] AS SELECT 1", 27, "", "", "[Sales (2024)]"},
        {"CREATE PROC [a]]b].[c]]] AS SELECT 1", 29, "", "[a]]b]", "[c]]]"},
        // A comment between the name and AS is not part of the name.
        {"CREATE PROC p -- v1.2, see dbo.x\r\nAS SELECT 1", 29, "", "", "p"},
        // Names keep their characters above 126.
        {"CREATE PROC dbo.Überprüfung AS SELECT 1", 29, "", "dbo", "Überprüfung"},
        {"CREATE VIEW [Straße].[Größe] AS SELECT 1", 27, "", "[Straße]", "[Größe]"},
    };
    for (const auto& c : cases) {
        // A fresh source and extractor for each case, so nothing is carried from one text to the
        // next.
        MemoryTextSource source(QString::fromUtf8(c.text));
        TSQLServerObjectNameExtractor extractor;
        extractor.Editor = &source;
        // ASSERT ends the test at the first text that cannot be read, printing that text and the
        // extractor's own message.
        ASSERT_TRUE(extractor.Extract()) << c.text << ": " << extractor.ErrorMessage().toStdString();
        EXPECT_EQ(extractor.ObjInfo.Kind, c.kind) << c.text;
        EXPECT_EQ(extractor.ObjInfo.Database, QString::fromUtf8(c.database)) << c.text;
        EXPECT_EQ(extractor.ObjInfo.Owner, QString::fromUtf8(c.owner)) << c.text;
        EXPECT_EQ(extractor.ObjInfo.Name, QString::fromUtf8(c.name)) << c.text;
    }
}

TEST(SQLServerObjectNameExtractor, FailuresSayCannotExtractObjectName)
{
    // Each text has a kind the extractor does not know (TABLE), stops before anything ends the
    // name, leaves a comment open, or has more than three dotted parts.
    const char* const cases[] = {
        "CREATE TABLE t (a int)",
        "CREATE",
        "",
        "   \r\n  ",
        "CREATE PROC",
        "CREATE PROC p",                // nothing ends the name
        "CREATE PROC /* never closed",
        "CREATE /* never closed PROC p AS SELECT 1",
        "CREATE PROC a.b.c.d AS SELECT 1", // four parts name nothing
        "CREATE PROC dbo./* never closed AS",
    };
    for (const char* text : cases) {
        MemoryTextSource source(QString::fromUtf8(text));
        TSQLServerObjectNameExtractor extractor;
        extractor.Editor = &source;
        EXPECT_FALSE(extractor.Extract()) << text;
        EXPECT_EQ(extractor.ErrorCode(), 1) << text;
        EXPECT_EQ(extractor.ErrorMessage(), QStringLiteral("Cannot extract object name")) << text;
    }
}

TEST(SQLServerObjectNameExtractor, WithoutAnEditor)
{
    TSQLServerObjectNameExtractor extractor;
    EXPECT_FALSE(extractor.Extract());
    // With no Editor, Extract fails with its own message rather than the one for unreadable text.
    EXPECT_EQ(extractor.ErrorMessage(), QStringLiteral("unassigned memo"));
}

TEST(SQLServerObjectNameExtractor, AnExtractorIsReusedForTheNextText)
{
    MemoryTextSource first(QStringLiteral("CREATE VIEW a.b AS SELECT 1"));
    MemoryTextSource second(QStringLiteral("CREATE TABLE t (a int)"));
    MemoryTextSource third(QStringLiteral("ALTER PROCEDURE p AS SELECT 1"));
    TSQLServerObjectNameExtractor extractor;
    extractor.Editor = &first;
    ASSERT_TRUE(extractor.Extract());
    extractor.Editor = &second;
    // The failed second read must clear the name left over from the first.
    ASSERT_FALSE(extractor.Extract());
    EXPECT_TRUE(extractor.ObjInfo.Name.isEmpty());
    extractor.Editor = &third;
    ASSERT_TRUE(extractor.Extract());
    // A success after a failure resets the error code to 0.
    EXPECT_EQ(extractor.ErrorCode(), 0);
    EXPECT_EQ(extractor.ObjInfo.Parts, QStringList({"p"}));
    // The owner a from the first text is gone, so each Extract starts from empty parts.
    EXPECT_TRUE(extractor.ObjInfo.Owner.isEmpty());
    EXPECT_EQ(extractor.ObjInfo.Kind, 29);
}

TEST(SQLServerObjInfo, KindTextAndParts)
{
    // Codes outside the five kinds, such as 25 and the default -1, read as Unknown.
    const std::pair<int, const char*> kinds[] = {{27, "View"},     {29, "Procedure"}, {33, "Rule"},
                                                 {102, "Function"}, {-10, "Trigger"}, {25, "Unknown"},
                                                 {-1, "Unknown"}};
    for (auto [code, text] : kinds)
        EXPECT_EQ(TSQLServerObjInfo::KindText(code), QString::fromUtf8(text)) << code;

    TSQLServerObjInfo info;
    EXPECT_EQ(info.Kind, -1);
    info.SetKind(33);
    info.Parts = {"db", "own", "n"};
    // Three parts fill Database, Owner and Name in that order: db, own, n.
    info.FillFromParts();
    EXPECT_EQ(info.Database, QStringLiteral("db"));
    EXPECT_EQ(info.KindText(), QStringLiteral("Rule"));
    // Clear empties the parts and names but leaves Kind.
    info.Clear();
    EXPECT_EQ(info.Kind, 33) << "Clear keeps the kind";
    EXPECT_TRUE(info.Parts.isEmpty());
    EXPECT_TRUE(info.Database.isEmpty());
    // Four parts fill no name at all, matching the extractor's refusal of a.b.c.d.
    info.Parts = {"a", "b", "c", "d"};
    info.FillFromParts();
    EXPECT_TRUE(info.Name.isEmpty());
    info.Name = QStringLiteral("x");
    // SetKind empties a Name that was set before it.
    info.SetKind(27);
    EXPECT_TRUE(info.Name.isEmpty());
}

TEST(SQLParser, WordsEndAtBlanksDotsAndParenthesesAndCommentsAreReadWhole)
{
    MemoryTextSource source(QString::fromUtf8("a.b(c),d;'e' -- x\r\n/* y */z /*/ w "));
    TSQLParser parser;
    parser.Editor = &source;
    QStringList texts;
    QList<int> kinds;
    // Pos runs up to and including CharCount; the test moves Pos on by one each round, and the
    // expected list shows that each token is collected once.
    while (parser.Pos <= source.CharCount()) {
        if (parser.NextToken()) {
            texts << parser.TokenText;
            kinds << parser.TokenKind;
        }
        parser.Pos += 1;
    }
    EXPECT_EQ(texts, QStringList({"a", "b", "c),d;'e'", "-- x", "/* y */", "z", "/*/", "w"}));
    EXPECT_EQ(kinds, QList<int>({1, 1, 1, 2, 3, 1, 3, 1}));

    MemoryTextSource open(QStringLiteral("x /* never"));
    parser.Editor = &open;
    parser.Clear();
    // Pos 2 is the slash of the open comment; TokenText holds only that slash, yet ClassifyToken
    // still reports a block comment.
    parser.Pos = 2;
    parser.TokenText = QStringLiteral("/");
    parser.ClassifyToken();
    ASSERT_EQ(parser.TokenKind, TSQLParser::tkBlockComment);
    EXPECT_FALSE(parser.SkipComment());
    EXPECT_EQ(parser.ErrorMessage(), QStringLiteral("Cannot find the end of the SQL comment: /* never"));
}
