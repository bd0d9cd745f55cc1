#include <gtest/gtest.h>

#include "sqltext/sql_token.h"

using namespace tessaly;

namespace {
// A text, its reading direction, and the kind and close text ClassifyToken must return for them;
// close is empty where nothing closes the token.
struct ClassifyCase {
    const char* text;
    bool backward;
    std::uint8_t kind;
    const char* close;
};
} // namespace

TEST(SQLToken, ClassifiesByTextAndDirection)
{
    const ClassifyCase cases[] = {
        {"", false, stEmpty, ""},
        {"-", false, stCommentStart, ""},
        {"/", true, stCommentStart, ""},
        {"'", false, stQuoted, "'"},
        {"\"", true, stQuoted, "\""},
        {"[", false, stBracketed, "]"},
        {"[", true, stWord, ""},
        {"]", true, stBracketed, "["},
        {"]", false, stWord, ""},
        {"/*", false, stBlockComment, "*/"},
        {"/*", true, stWord, ""},
        {"*/", true, stBlockComment, "/*"},
        {"*/", false, stWord, ""},
        {"--", false, stLineComment, ""},
        {".", false, stDot, ""},
        {"FROM", false, stFrom, ""},
        {"DELETE", true, stDelete, ""},
        {"INSERT", false, stInsert, ""},
        {"UPDATE", false, stUpdate, ""},
        {"from", false, stWord, ""}, // exact: texts are upper case by the time they are classified
        {"FROMX", false, stWord, ""},
        {"''", false, stWord, ""},
    };
    for (const auto& c : cases) {
        // Seeded with a non-empty value, so cases expecting empty show that ClassifyToken writes
        // the close text on every call.
        QString close = QStringLiteral("unchanged");
        EXPECT_EQ(TSQLToken::ClassifyToken(QString::fromUtf8(c.text), c.backward, &close), c.kind)
            << c.text << (c.backward ? " backward" : "");
        EXPECT_EQ(close, QString::fromUtf8(c.close)) << c.text;
    }
}

TEST(SQLToken, AWordKeepsItsKindWhileItGrows)
{
    TSQLToken token;
    token.SetText(QStringLiteral(" f "));
    EXPECT_EQ(token.Text, QStringLiteral("F"));
    EXPECT_EQ(token.Kind, stWord);
    token.SetText(QStringLiteral("from"));
    EXPECT_EQ(token.Text, QStringLiteral("FROM"));
    EXPECT_EQ(token.Kind, stWord) << "a word is not reclassified by SetText";
    EXPECT_EQ(token.GetKind(), stFrom);

    TSQLToken dash;
    dash.SetText(QStringLiteral("-"));
    EXPECT_EQ(dash.Kind, stCommentStart);
    // Append reclassifies a lone comment start, so - followed by - becomes a line comment.
    dash.Append(u'-');
    EXPECT_EQ(dash.Kind, stLineComment) << "a lone - is reclassified";
}

TEST(SQLToken, QuotedTextKeepsItsBlanksAndCleanTextDropsTheQuotes)
{
    TSQLToken token;
    token.SetText(QStringLiteral("["));
    EXPECT_EQ(token.Kind, stBracketed);
    token.SetText(QStringLiteral("[my "));
    EXPECT_EQ(token.Text, QStringLiteral("[MY "));
    token.Append(u't');
    token.Append(u']');
    // CleanText strips the brackets and also stores the result back into Text, as the next line
    // checks.
    EXPECT_EQ(token.CleanText(), QStringLiteral("MY T"));
    EXPECT_EQ(token.Text, QStringLiteral("MY T"));
    token.SetText(QStringLiteral(" [a ] "));
    EXPECT_EQ(token.CleanText(), QStringLiteral("A ")) << "trimmed before the brackets go";

    TSQLToken word;
    word.SetText(QStringLiteral("a"));
    word.Append(u' ');
    word.Append(u'b');
    EXPECT_EQ(word.Text, QStringLiteral("AB")) << "an unquoted token is trimmed at every step";
    word.Prepend(u'x');
    EXPECT_EQ(word.Text, QStringLiteral("XAB"));
}

TEST(SQLToken, ClearAndAssign)
{
    TSQLToken a;
    a.Backward = true;
    a.SetText(QStringLiteral("]"));
    // The error set on a must travel to b through AssignTo together with the text.
    a.SetError(1, QStringLiteral("Cannot read"));
    TSQLToken b;
    a.AssignTo(b);
    EXPECT_EQ(b.Text, QStringLiteral("]"));
    EXPECT_EQ(b.Kind, stBracketed);
    EXPECT_EQ(b.CloseText, QStringLiteral("["));
    EXPECT_TRUE(b.Backward);
    EXPECT_EQ(b.ErrorMessage(), QStringLiteral("Cannot read"));
    EXPECT_TRUE(b.IsQuoted());
    b.Clear();
    EXPECT_TRUE(b.Text.isEmpty());
    EXPECT_EQ(b.Kind, stEmpty);
    EXPECT_FALSE(b.Backward);
    EXPECT_EQ(b.ErrorCode(), 0);
}
