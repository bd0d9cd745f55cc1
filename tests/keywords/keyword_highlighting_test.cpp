/*
 * Drives KeywordHighlighting against RecordingEditor, a KeywordEditor that only records the calls
 * it receives, to check how a TPMKeywords set turns into editor keywords and start/stop pairs.
 * Apply gives each category's words the category's style, and builds delimiter pairs from the
 * comment and String categories. HighlightServerObjects later swaps only the object-name words and
 * leaves the other words in place. The editor's counters show that update brackets net out to zero
 * and that each pass ends in one rehighlight.
 */
#include <gtest/gtest.h>

#include "keywords/keyword_highlighting.h"
#include "keywords/pm_keywords.h"

using namespace tessaly;

namespace {

// Begin and End move one counter in opposite directions, so a zero afterwards means every begun
// update was ended; rehighlights counts the repaints asked for.
class RecordingEditor : public KeywordEditor {
public:
    // One start/stop key exactly as the highlighter handed it over, kept in call order so the
    // asserts can index it.
    struct Pair {
        QString start, stop;
        bool endsLine;
        EditorKeywordStyle style;
    };
    void BeginKeywordUpdate() override { ++updates; }
    void EndKeywordUpdate() override { --updates; }
    void ClearKeywords() override { words.clear(); }
    void ClearStartStopKeys() override { pairs.clear(); }
    void AddKeyword(const QString& word, const EditorKeywordStyle& style) override { words.append({word, style}); }
    void AddStartStopKey(const QString& start, const QString& stop, bool endsLine, const EditorKeywordStyle& style) override
    {
        pairs.append({start, stop, endsLine, style});
    }
    int KeywordCount() const override { return int(words.size()); }
    // Keeps only the first count words; qMin clamps the count, so a count beyond the list leaves
    // it unchanged instead of growing it.
    void TruncateKeywords(int count) override { words.resize(qMin<qsizetype>(count, words.size())); }
    void Rehighlight() override { ++rehighlights; }

    QList<QPair<QString, EditorKeywordStyle>> words;
    QList<Pair> pairs;
    int updates = 0;
    int rehighlights = 0;
};

} // namespace

TEST(KeywordHighlighting, CategoriesBecomeKeywordsAndPairs)
{
    TPMKeywords set;
    TKeywordsCategory* reserved = set.AddCategory(QStringLiteral("Reserved"));
    reserved->AddKeyword(QStringLiteral("SELECT"));
    reserved->AddKeyword(QStringLiteral("FROM"));
    // The comment category gets a fixed grey background; the String category below stays empty and
    // still produces pairs.
    TKeywordsCategory* comment = set.AddCategory(QStringLiteral("comment"));
    comment->Attribute().SetTransparent(false);
    comment->Attribute().SetBackground(0x00C0C0C0);
    set.AddCategory(QStringLiteral("String"));

    RecordingEditor editor;
    TZanError error;
    // A null object list adds no server-object words, which leaves exactly the two reserved words.
    ASSERT_TRUE(KeywordHighlighting::Apply(set, editor, nullptr, true, error));
    EXPECT_EQ(editor.updates, 0);
    EXPECT_EQ(editor.rehighlights, 1);
    ASSERT_EQ(editor.words.size(), 2);
    // A category left transparent passes -1 as its background, so the editor keeps its own
    // background colour.
    EXPECT_EQ(editor.words[0].second.background, -1) << "transparent";
    EXPECT_EQ(editor.words[0].second.style, 1);
    // Four pairs: the comment category gives a line comment that stops at a newline and a block
    // comment that does not, and String gives the double-quote and single-quote pairs.
    ASSERT_EQ(editor.pairs.size(), 4);
    EXPECT_EQ(editor.pairs[0].start, QStringLiteral("--"));
    EXPECT_EQ(editor.pairs[0].stop, QStringLiteral("\n"));
    EXPECT_TRUE(editor.pairs[0].endsLine);
    EXPECT_EQ(editor.pairs[1].start, QStringLiteral("/*"));
    EXPECT_FALSE(editor.pairs[1].endsLine);
    // Because the comment attribute is not transparent, its grey background reaches both comment
    // pairs.
    EXPECT_EQ(editor.pairs[0].style.background, 0x00C0C0C0);
    EXPECT_EQ(editor.pairs[1].style.background, 0x00C0C0C0);
    EXPECT_EQ(editor.pairs[2].start, QStringLiteral("\""));
    EXPECT_EQ(editor.pairs[3].stop, QStringLiteral("'"));
}

TEST(KeywordHighlighting, SwitchingDatabasesReplacesOnlyTheObjectNames)
{
    TPMKeywords set;
    set.AddCategory(QStringLiteral("Reserved"))->AddKeyword(QStringLiteral("SELECT"));
    set.AddCategory(QStringLiteral("Server Objects"))->Attribute().SetForeground(0x808000);
    RecordingEditor editor;
    TZanError error;
    const QStringList first{QStringLiteral("Orders"), QStringLiteral("Customers")};
    // The two object names follow SELECT, making three words, and they carry the Server Objects
    // foreground.
    ASSERT_TRUE(KeywordHighlighting::Apply(set, editor, &first, true, error));
    ASSERT_EQ(editor.words.size(), 3);
    EXPECT_EQ(editor.words[2].second.foreground, 0x808000);

    // Products replaces Orders and Customers while SELECT stays first, so the list drops from
    // three words to two.
    ASSERT_TRUE(KeywordHighlighting::HighlightServerObjects(set, editor, {QStringLiteral("Products")}, true, error));
    ASSERT_EQ(editor.words.size(), 2);
    EXPECT_EQ(editor.words[0].first, QStringLiteral("SELECT"));
    EXPECT_EQ(editor.words[1].first, QStringLiteral("Products"));

    // Switched off: nothing changes; without the category: the message.
    ASSERT_TRUE(KeywordHighlighting::HighlightServerObjects(set, editor, {QStringLiteral("X")}, false, error));
    EXPECT_EQ(editor.words.size(), 2);
    set.DeleteCategory(set.FindCategory(QStringLiteral("Server Objects")));
    // With the category deleted the call fails, and the message is compared exactly as the code
    // writes it.
    EXPECT_FALSE(KeywordHighlighting::HighlightServerObjects(set, editor, {QStringLiteral("X")}, true, error));
    EXPECT_EQ(error.Message, QStringLiteral("Cannot load server objects keywords. Cannot find server objects category.."));
}
