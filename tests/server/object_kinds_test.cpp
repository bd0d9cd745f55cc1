/*
 * Unit tests pin the fixed lookups behind server object kinds: the image index for each kind, the
 * library type and display name for each kind, the binary, date and text column-type pairs for
 * each server version, and the rows of the object kind table. They also check which session class
 * the factory builds for a given rule, version code and library number. Further tests cover how
 * error messages lose their bracketed prefixes, how variable declarations are spelt, and how name
 * lists sort and drop duplicates. Each test builds its own objects, so the tests share no state
 * and can run in any order.
 */
#include <climits>
#include <gtest/gtest.h>

#include "server/object_kinds.h"
#include "server/session_factory.h"
#include "server/sql_server_error.h"
#include "server/sql_variable.h"
#include "server/name_list.h"

using namespace tessaly;

namespace {

// Each pair is a kind and the image index expected for it. Kinds with no entry of their own fall
// back to image 1, and so do the negative kinds -12 and -11, while -10 maps to 48. Unnamed kinds
// on both sides of the named range (-13, 181) are included so the fallback is checked at the edges
// too.
TEST(ObjectKinds, ImageIndexOfEveryKind)
{
    const QList<QPair<int, int>> images{
        {-12, 1}, {-11, 1}, {-10, 48}, {3, 0},   {4, 1},   {5, 2},   {9, 30},  {18, 7},  {19, 7},  {20, 8},
        {21, 8},  {24, 4},  {25, 4},   {26, 5},  {27, 5},  {28, 6},  {29, 6},  {32, 9},  {33, 9},  {34, 10},
        {35, 10}, {36, 11}, {37, 11},  {38, 16}, {44, 27}, {45, 27}, {50, 19}, {56, 31}, {93, 22}, {98, 24},
        {101, 37}, {102, 37}, {180, 1}, {10, 30}, {11, 20}, {12, 20}, {22, 3},  {23, 3},  {30, 6},  {31, 6},
        {39, 36}, {40, 34}, {41, 35},  {42, 12}, {43, 12}, {46, 28}, {47, 17}, {58, 17}, {48, 18}, {59, 18},
        {52, 19}, {54, 33}, {60, 33},  {55, 32}, {57, 31}, {84, 0},  {85, 14}, {86, 15}, {88, 26}, {89, 26},
        {90, 29}, {91, 29}, {92, 21},  {94, 22}, {95, 23}, {96, 23}, {99, 25},
        // Kinds the table does not name.
        {0, 1}, {1, 1}, {6, 1}, {49, 1}, {97, 1}, {100, 1}, {181, 1}, {-1, 1}, {-13, 1}};
    // Declared const so the test also proves that ImageIndex can be called on a const view.
    const TSQLServer7View view;
    for (const auto& [kind, image] : images)
        EXPECT_EQ(view.ImageIndex(kind), image) << "kind " << kind;
}

TEST(ObjectKinds, LibraryTypesAndNames)
{
    // Each tuple is a kind, the library type and the display name expected after SetKind. Kinds
    // without an entry (4, 35, -10) give 16384 and "Unknown".
    const QList<std::tuple<int, int, QString>> kinds{
        {5, 135168, QStringLiteral("Database")},
        {19, 8192, QStringLiteral("User")},
        {21, 225280, QStringLiteral("Role")},
        {25, 8, QStringLiteral("Table")},
        {27, 4, QStringLiteral("View")},
        {29, 16, QStringLiteral("Stored Procedure")},
        {33, 128, QStringLiteral("Rule")},
        {102, 4096, QStringLiteral("User Defined Function")},
        {4, 16384, QStringLiteral("Unknown")},
        {35, 16384, QStringLiteral("Unknown")},
        {-10, 16384, QStringLiteral("Unknown")},
    };
    // A fresh object starts at kind 0 with library type 16384 and an empty name, which differs
    // from the "Unknown" the loop expects after SetKind on an unlisted kind.
    TSQLServerObjectType type;
    EXPECT_EQ(type.Kind(), 0);
    EXPECT_EQ(type.LibraryType(), 16384);
    EXPECT_TRUE(type.Name().isEmpty());
    for (const auto& [kind, libraryType, name] : kinds) {
        // The same object is reused, so each SetKind must overwrite both the library type and the
        // name left by the previous kind. For example, after kind 102 sets "User Defined
        // Function", kind 4 must bring back "Unknown".
        type.SetKind(kind);
        EXPECT_EQ(type.Kind(), kind);
        EXPECT_EQ(type.LibraryType(), libraryType) << "kind " << kind;
        EXPECT_EQ(type.Name(), name) << "kind " << kind;
    }
}

TEST(ObjectKinds, ColumnTypePairsFollowTheVersion)
{
    TSQLServerObjectType type;
    // Versions 8 and 16 must give the same pairs: -4 and -2 are binary, 93 and 11 are date, and -1
    // and -10 are text. The negative checks make sure a binary code is not also taken as a date,
    // and the reverse.
    for (int version : {8, 16}) {
        type.SetVersion(version);
        EXPECT_TRUE(type.IsBinaryType(-4));
        EXPECT_TRUE(type.IsBinaryType(-2));
        EXPECT_TRUE(type.IsDateType(93));
        EXPECT_TRUE(type.IsDateType(11));
        EXPECT_TRUE(type.IsTextType(-1));
        EXPECT_TRUE(type.IsTextType(-10));
        EXPECT_FALSE(type.IsDateType(-2));
        EXPECT_FALSE(type.IsBinaryType(93));
        EXPECT_NE(type.DateType2, type.BinaryType1);
        EXPECT_NE(type.DateType2, type.BinaryType2);
    }
    // Version 4 sets all six pair fields to zero, so their OR is 0. Even so, a column type of 0
    // must not count as date or binary.
    type.SetVersion(4);
    EXPECT_EQ(type.BinaryType1 | type.BinaryType2 | type.DateType1 | type.DateType2 | type.TextType1 | type.TextType2, 0);
    EXPECT_FALSE(type.IsDateType(0));
    EXPECT_FALSE(type.IsBinaryType(0));
}

TEST(SessionFactory, VariantByRuleAndVersionCode)
{
    // One factory call: the rule, the version code, the library number, and the class name
    // expected back.
    struct Case {
        SessionRule rule;
        int code;
        int library;
        QString variant; // empty: no session
    };
    // The cases trace each rule. With library 8, Factory maps 8 to TSQLServer7 and 16 to
    // TSQLServer2000, and gives nothing for 4 or 0. With library 7, Factory returns TSQLServer7
    // even for codes 4 and 16. Designer gives TSQLServer2000 for 16 and 32 but nothing for 15 or
    // 4. BrowserOrEditor falls back to TSQLServer2000 for any code except 8.
    const QList<Case> cases{
        {SessionRule::Factory, 8, 8, QStringLiteral("TSQLServer7")},
        {SessionRule::Factory, 16, 8, QStringLiteral("TSQLServer2000")},
        {SessionRule::Factory, 4, 8, QString()},
        {SessionRule::Factory, 0, 8, QString()},
        {SessionRule::Factory, 4, 7, QStringLiteral("TSQLServer7")},
        {SessionRule::Factory, 16, 7, QStringLiteral("TSQLServer7")},
        {SessionRule::Designer, 8, 8, QStringLiteral("TSQLServer7")},
        {SessionRule::Designer, 16, 8, QStringLiteral("TSQLServer2000")},
        {SessionRule::Designer, 32, 8, QStringLiteral("TSQLServer2000")},
        {SessionRule::Designer, 15, 8, QString()},
        {SessionRule::Designer, 4, 8, QString()},
        {SessionRule::BrowserOrEditor, 8, 8, QStringLiteral("TSQLServer7")},
        {SessionRule::BrowserOrEditor, 4, 8, QStringLiteral("TSQLServer2000")},
        {SessionRule::BrowserOrEditor, 0, 8, QStringLiteral("TSQLServer2000")},
    };
    for (const auto& c : cases) {
        // A null result stands for "no session", which is why it is compared with an empty class
        // name.
        const auto session = NewServerSession(c.rule, c.code, c.library);
        EXPECT_EQ(session ? session->ClassName() : QString(), c.variant) << int(c.rule) << " code " << c.code;
        if (session) {
            // The version code comes from the class that was built, not from the code passed in.
            // Factory with code 4 and library 7 reports 8, and Designer with code 32 reports 16.
            EXPECT_EQ(session->VersionCode(), c.variant == QLatin1String("TSQLServer7") ? 8 : 16);
            // A newly built session carries no error and is not yet connected.
            EXPECT_EQ(session->ErrorCode(), 0) << session->ErrorMessage().toStdString();
            EXPECT_FALSE(session->Connected());
        }
    }
}

TEST(SQLServerError, StripsEachPrefixOnceAndTrims)
{
    // Each pair is a raw message and the text stored for it. Each of the two bracketed tags is
    // removed once, wherever it appears. In the third case, the leading "[SQL Server]" and
    // "[Tessaly]" go, but the trailing "[SQL Server]" stays. Trimming also removes \r, \n and \t.
    // A message made only of tags ends up empty.
    const QList<QPair<QString, QString>> cases{
        {QStringLiteral("  [Tessaly][SQL Server]Invalid object name 't'.  "), QStringLiteral("Invalid object name 't'.")},
        {QStringLiteral("Cannot get tables list. [Tessaly][SQL Server]Denied"), QStringLiteral("Cannot get tables list. Denied")},
        {QStringLiteral("[SQL Server] [Tessaly] x [SQL Server]"), QStringLiteral("x [SQL Server]")},
        {QStringLiteral("\r\n plain \t"), QStringLiteral("plain")},
        {QStringLiteral("[Tessaly][SQL Server]"), QString()},
    };
    for (const auto& [input, stored] : cases) {
        TSQLServerError error;
        error.SetError(1, input);
        EXPECT_EQ(error.Message, stored) << input.toStdString();
        // The code passes through unchanged; only the text is rewritten.
        EXPECT_EQ(error.Code, 1);
    }
    // Through the base class's virtual too.
    TSQLServerError derived;
    // The call goes through a TZanError reference, so the prefix stripping must also happen when
    // the caller holds only the base type.
    TZanError& base = derived;
    base.SetError(1, QStringLiteral("[Tessaly]x"));
    EXPECT_EQ(derived.Message, QStringLiteral("x"));
}

TEST(SQLVariable, Declarations)
{
    // The name and type are trimmed, the name gets an @ prefix, and the length goes in
    // parentheses. A length of -1 leaves the parentheses off, while 0 still gives "(0)".
    EXPECT_EQ(TSQLVariable(QStringLiteral(" name "), QStringLiteral(" varchar "), 40).Declaration(),
              QStringLiteral("DECLARE @name varchar(40)"));
    EXPECT_EQ(TSQLVariable(QStringLiteral("id"), QStringLiteral("int"), -1).Declaration(), QStringLiteral("DECLARE @id int"));
    EXPECT_EQ(TSQLVariable(QStringLiteral("z"), QStringLiteral("binary"), 0).Declaration(), QStringLiteral("DECLARE @z binary(0)"));
}

TEST(NameList, SortedWithoutCaseAndEachNameOnce)
{
    // With the default constructor the list sorts without regard to case. "BETA" is a duplicate of
    // "beta", so it is dropped and index 2 keeps kind 25, not 99. " beta " sorts first because a
    // space comes before letters. A name added without a kind gets 0, and IndexOf also ignores
    // case.
    TNameList list;
    list.AddName(QStringLiteral("beta"), 25);
    list.AddName(QStringLiteral("Alpha"), 27);
    list.AddName(QStringLiteral("BETA"), 99);
    list.AddName(QStringLiteral("gamma"));
    list.AddName(QStringLiteral(" beta "), 5); // another name: spaces are part of it
    EXPECT_EQ(list.Names(), (QStringList{QStringLiteral(" beta "), QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}));
    EXPECT_EQ(list.Kind(0), 5);
    EXPECT_EQ(list.Kind(2), 25);
    EXPECT_EQ(list.Kind(3), 0);
    EXPECT_EQ(list.IndexOf(QStringLiteral("ALPHA")), 1);

    // With false the names stay in insertion order, but "Z" is still dropped as a duplicate of "z"
    // when case is ignored.
    TNameList ordered(false);
    ordered.AddName(QStringLiteral("z"));
    ordered.AddName(QStringLiteral("a"));
    ordered.AddName(QStringLiteral("Z"));
    EXPECT_EQ(ordered.Names(), (QStringList{QStringLiteral("z"), QStringLiteral("a")}));
}

} // namespace

namespace {

// Walks the table in row order and collects the UTF-16 captions of the rows flagged as object
// folders. There must be exactly these nine, in tree order, and each must have a list call and the
// Relistable flag.
TEST(ObjectKindTable, DatabaseFoldersInTreeOrderEachWithItsCatalogueCall)
{
    QStringList folders;
    for (const ObjectKindInfo& row : ObjectKindTable()) {
        if (!(row.flags & KindFlag::ObjectFolder))
            continue;
        folders << QString::fromUtf16(row.folderCaption);
        EXPECT_NE(row.listCall, nullptr) << row.kind;
        EXPECT_TRUE(row.flags & KindFlag::Relistable) << row.kind;
    }
    EXPECT_EQ(folders, QStringList({"Users", "Roles", "Tables", "Views", "Stored Procedures", "Rules", "Defaults",
                                    "User Defined Data Types", "User Defined Functions"}));
    // Among these two folders, only the user defined functions folder is flagged as needing
    // version 2000 or later.
    EXPECT_TRUE(HasKindFlag(ObjectKind::UserDefinedFunctionsFolder, KindFlag::Since2000));
    EXPECT_FALSE(HasKindFlag(ObjectKind::TablesFolder, KindFlag::Since2000));
}

TEST(ObjectKindTable, RowsAreAscendingAndUnknownKindsTakeTheDefaults)
{
    // Starting from INT_MIN lets the first row pass. The strict comparison then requires kinds to
    // be unique as well as ascending.
    int previous = INT_MIN;
    for (const ObjectKindInfo& row : ObjectKindTable()) {
        EXPECT_LT(previous, row.kind);
        previous = row.kind;
    }
    // An unlisted kind gets a default row with image 1 and no flags, the same image 1 that
    // ImageIndex gives for unnamed kinds.
    const ObjectKindInfo& unknown = ObjectKindInfoOf(7777);
    EXPECT_EQ(unknown.image, 1);
    EXPECT_EQ(unknown.flags, 0u);
    // A folder row names the kind it creates: the views folder creates views.
    EXPECT_EQ(ObjectKindInfoOf(ObjectKind::ViewsFolder).createKind, ObjectKind::View);
    EXPECT_EQ(QString::fromUtf16(ObjectKindInfoOf(ObjectKind::Table).deleteNoun), QStringLiteral("table"));
    EXPECT_EQ(QString::fromUtf16(ObjectKindInfoOf(ObjectKind::UserDefinedFunction).explorer), QStringLiteral("UDF Expolrer"));
}

} // namespace
