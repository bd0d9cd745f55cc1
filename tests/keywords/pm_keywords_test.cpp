/*
 * Exercises the keyword set: named categories that each hold a keyword list, a running total of
 * keywords across all categories, modified flags that pass from categories and attributes up to
 * the set, and the option and colour values of a keyword attribute. Names and keywords are trimmed
 * before use. Category names are compared without regard to letter case, while keyword lookup is
 * exact.
 */
#include <gtest/gtest.h>

#include "keywords/pm_keywords.h"

using namespace tessaly;

TEST(PMKeywords, CategoryNamesAreUniqueAndFitTheFile)
{
    TPMKeywords set;
    ASSERT_NE(set.AddCategory(QStringLiteral("New Category")), nullptr);
    // An empty or blank name falls back to the default and takes a numeric suffix. The trimmed "
    // new category " keeps its own case but gets suffix 3, because "new category1" and "new
    // category2" already exist when case is ignored.
    EXPECT_EQ(set.AddCategory(QString())->Name(), QStringLiteral("New Category1"));
    EXPECT_EQ(set.AddCategory(QStringLiteral("  ")) ->Name(), QStringLiteral("New Category2"));
    EXPECT_EQ(set.AddCategory(QStringLiteral(" new category "))->Name(), QStringLiteral("new category3"));
    EXPECT_TRUE(set.CategoryExists(QStringLiteral("NEW CATEGORY1 ")));
    EXPECT_FALSE(set.CategoryExists(QString()));
    EXPECT_TRUE(set.Modified());

    // Names the keywords file cannot hold are refused at once, not dropped at save.
    for (const QString& bad : {QString(32, u'x'), QStringLiteral("a/b"), QStringLiteral("x:y"), QStringLiteral("VerInfo")}) {
        EXPECT_EQ(set.AddCategory(bad), nullptr) << bad.toStdString();
        EXPECT_TRUE(set.ErrorMessage().startsWith(QStringLiteral("Cannot add category: "))) << set.ErrorMessage().toStdString();
    }
    // Thirty-one characters is accepted. A second copy would need the suffix 1, making 32
    // characters, so it is refused rather than shortened.
    ASSERT_NE(set.AddCategory(QString(31, u'y')), nullptr);
    EXPECT_EQ(set.AddCategory(QString(31, u'y')), nullptr) << "the unique name would be 32 characters";

    TKeywordsCategory* c = set.Categories(0);
    c->ClearModified();
    // Returns true, yet keeps the stored spelling and leaves the modified flag clear.
    EXPECT_TRUE(c->SetName(QStringLiteral("NEW CATEGORY")));
    EXPECT_EQ(c->Name(), QStringLiteral("New Category")) << "a change of letter case only is no rename";
    EXPECT_FALSE(c->Modified());
    // Refused because it clashes, ignoring case, with the category added second.
    EXPECT_FALSE(c->SetName(QStringLiteral("new category1")));
    EXPECT_FALSE(c->SetName(QStringLiteral("bad!name")));
    // The message starts with the rejected name followed by a CRLF line break.
    EXPECT_TRUE(c->ErrorMessage().startsWith(QStringLiteral("Cannot rename category: bad!name\r\n")));
    EXPECT_TRUE(c->SetName(QStringLiteral("Keywords")));
    EXPECT_TRUE(c->Modified());
}

TEST(PMKeywords, KeywordsAndTotalStayInStep)
{
    TPMKeywords set;
    TKeywordsCategory* a = set.AddCategory(QStringLiteral("A"));
    TKeywordsCategory* b = set.AddCategory(QStringLiteral("B"));
    a->AddKeyword(QStringLiteral("SELECT"));
    a->AddKeyword(QStringLiteral("Keyword1"));
    b->AddKeyword(QStringLiteral("Keyword2"));
    EXPECT_EQ(set.Total(), 3);
    // Surrounding spaces are trimmed, but letter case must match, so "select" finds nothing.
    EXPECT_EQ(set.CategoryOfKeyword(QStringLiteral(" SELECT ")), QStringLiteral("A"));
    EXPECT_EQ(set.CategoryOfKeyword(QStringLiteral("select")), QString()) << "exact lookup";
    // Keyword1 and Keyword2 are taken across both categories, so the next free number is 3.
    EXPECT_EQ(set.NewKeywordName(), QStringLiteral("Keyword3"));

    EXPECT_FALSE(a->DeleteKeyword(QStringLiteral("  ")));
    EXPECT_EQ(a->ErrorMessage(), QStringLiteral("blank keyword"));
    EXPECT_FALSE(a->DeleteKeyword(QStringLiteral("FROM")));
    EXPECT_EQ(a->ErrorMessage(), QStringLiteral("Keyword: FROM does not exist"));
    // Leading spaces are trimmed before the lookup, and the total drops from 3 to 2.
    EXPECT_TRUE(a->DeleteKeyword(QStringLiteral(" SELECT")));
    EXPECT_EQ(set.Total(), 2);
    EXPECT_TRUE(a->RenameKeyword(0, QStringLiteral("FROM")));
    // Category a holds one keyword, so index 5 is out of range and nothing changes.
    EXPECT_FALSE(a->RenameKeyword(5, QStringLiteral("x")));
    // Removing b also takes its one keyword out of the total, leaving 1.
    EXPECT_TRUE(set.DeleteCategory(b));
    EXPECT_EQ(set.Total(), 1);
    EXPECT_FALSE(set.DeleteCategory(nullptr));

    TPMKeywords copy;
    // The copy receives the categories and keywords but starts unmodified.
    copy.Assign(set);
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.Categories(0)->Keywords(), QStringList{QStringLiteral("FROM")});
    EXPECT_EQ(copy.Total(), 1);
    EXPECT_FALSE(copy.IsModified());
    set.ClearModified();
    EXPECT_FALSE(set.IsModified());
    // 0xFF is narrowed when stored and reads back as 15.
    a->Attribute().SetStyle(0xFF);
    EXPECT_EQ(a->Attribute().Style(), 15);
    EXPECT_TRUE(set.IsModified()) << "an attribute change marks the set";
}

TEST(PMKeywords, AttributeDefaultsAndColours)
{
    TPMKeywordAttribute a;
    // These defaults are fixed values. While transparency is on, EditorBackground reports -1
    // instead of the background colour.
    EXPECT_EQ(a.Options(), 2);
    EXPECT_EQ(a.Style(), 1);
    EXPECT_EQ(a.ContextNumber(), 1);
    EXPECT_EQ(a.Cursor(), -4);
    EXPECT_EQ(a.Background(), KeywordColor::Window);
    EXPECT_EQ(a.EditorBackground(), -1);
    // 7 reads back as 3 after the setter narrows it.
    a.SetOptions(7);
    EXPECT_EQ(a.Options(), 3);
    a.SetTransparent(false);
    EXPECT_EQ(a.EditorBackground(), KeywordColor::Window);
    TPMKeywordAttribute b;
    b.Assign(a);
    EXPECT_EQ(b.Options(), 3);
    EXPECT_FALSE(b.Modified());
    a.Clear();
    EXPECT_FALSE(a.Modified());
    EXPECT_TRUE(a.Transparent());

    // Colours pack red into the lowest byte and blue into the third, so RGB(1,2,3) becomes
    // 0x00030201, and the conversion round-trips through QColor.
    EXPECT_EQ(KeywordColor::ToQColor(KeywordColor::FromRgb(255, 128, 0)), QColor(255, 128, 0));
    EXPECT_EQ(KeywordColor::FromRgb(0, 0, 255), 0x00FF0000);
    EXPECT_EQ(KeywordColor::FromQColor(QColor(1, 2, 3)), 0x00030201);
}
