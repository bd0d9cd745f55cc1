/*
 * Writes TPMKeywords sets to compound files and reads them back, checking stream bytes with a
 * separate reader, test_support::readWithOlefile, and building odd files by hand with
 * storage::TaggedWriter and storage::writeCompoundFile. Each category is saved as a stream named
 * after it, next to a VerInfo stream. A failed load keeps the categories read before the failure
 * and leaves the file's bytes as they were. Saving over a file that is not a compound file keeps
 * its old bytes in a .bak copy. EnsureDefaultKeywordsFile writes the built-in set only where no
 * file exists yet.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "keywords/default_keywords.h"
#include "keywords/pm_keywords.h"
#include "platform/storage/cfb_format.h"
#include "platform/storage/olefile_oracle.h"
#include "platform/storage/tagged_value.h"

using namespace tessaly;

namespace {
// Returns an empty array when the file cannot be opened, so comparing against it also covers a
// missing file.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(KeywordsFile, RoundTripWithExactStreamBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mssql.kwd"));
    TPMKeywords set;
    set.VersionInfo().Assign(TSSVersionInfo::Program());
    TKeywordsCategory* many = set.AddCategory(QStringLiteral("Many"));
    // The 300 numbered words, one word of 300 letters and a non-ASCII word cover many entries, a
    // long length field and text outside ASCII.
    for (int i = 0; i < 300; ++i)
        many->AddKeyword(QStringLiteral("word%1").arg(i));
    many->AddKeyword(QString(300, u'L'));
    many->AddKeyword(QStringLiteral("größe"));
    TKeywordsCategory* comment = set.AddCategory(QStringLiteral("Comment"));
    comment->Attribute().SetTransparent(false);
    comment->Attribute().SetForeground(KeywordColor::FromRgb(0, 128, 0));
    comment->Attribute().SetStyle(2);
    set.AddCategory(QStringLiteral("Server Objects"));
    ASSERT_TRUE(set.SaveToFile(path)) << set.ErrorMessage().toStdString();
    // A successful save clears the modified flag.
    EXPECT_FALSE(set.IsModified());

    const auto dump = test_support::readWithOlefile(path);
    ASSERT_TRUE(dump.error.isEmpty()) << dump.error.toStdString();
    // There is one stream per category plus VerInfo and no other streams.
    EXPECT_EQ(dump.streams.keys(), (QStringList{"Comment", "Many", "Server Objects", "VerInfo"}));
    EXPECT_EQ(dump.streams.value(QStringLiteral("VerInfo")).size(), 22);
    // Options 2, style 2, context 1, clWindow in the 4-byte form, green (32768, just past the 2-byte
    // range), not transparent, no words.
    EXPECT_EQ(dump.streams.value(QStringLiteral("Comment")).toHex(),
              QByteArray("0202" "0202" "0201" "0405000080" "0400800000" "08"));
    const QByteArray manyBytes = dump.streams.value(QStringLiteral("Many"));
    EXPECT_TRUE(manyBytes.contains(QByteArray::fromHex("0c2c010000") + QByteArray(300, 'L'))) << "tag 12 and a 4-byte length";

    TPMKeywords back;
    ASSERT_TRUE(back.LoadFromFile(path)) << back.ErrorMessage().toStdString();
    EXPECT_EQ(back.VersionInfo().Product, QStringLiteral("Tessaly"));
    // The file's own order: shorter names first.
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.Categories(0)->Name(), QStringLiteral("Many"));
    EXPECT_EQ(back.Categories(0)->Keywords(), many->Keywords());
    // The lookup uses lowercase "comment" and still finds "Comment", so category lookup ignores
    // case.
    const TKeywordsCategory* c = back.FindCategory(QStringLiteral("comment"));
    ASSERT_NE(c, nullptr);
    // This attribute was given no background, so it reads back as the window colour.
    EXPECT_EQ(c->Attribute().Background(), KeywordColor::Window);
    EXPECT_FALSE(c->Attribute().Transparent());
    EXPECT_EQ(c->Attribute().Style(), 2);
    // 300 numbered words plus the long word plus "größe" make 302, and the two empty categories
    // add nothing.
    EXPECT_EQ(back.Total(), 302);
    EXPECT_FALSE(back.IsModified());
}

TEST(KeywordsFile, LoadFailures)
{
    QTemporaryDir dir;
    TPMKeywords set;
    const QString missing = dir.filePath(QStringLiteral("none.kwd"));
    // The leading space is trimmed from the path, as FileName shows, and the message names the
    // trimmed path.
    EXPECT_FALSE(set.LoadFromFile(QStringLiteral(" ") + missing));
    EXPECT_EQ(set.ErrorMessage(), QStringLiteral("Cannot load file: ") + missing + QStringLiteral("\r\nfile is not found"));
    EXPECT_EQ(set.FileName(), missing);

    // A storage element is skipped, good categories load, a malformed one stops the load there.
    storage::TaggedWriter ver, good, bad;
    // The version record holds two strings and two integers.
    ver.writeString(QStringLiteral("Korvane"));
    ver.writeString(QStringLiteral("Tessaly"));
    ver.writeInteger(3);
    ver.writeInteger(4);
    for (int v : {2, 1, 1, 0, 255})
        good.writeInteger(v);
    good.writeBoolean(true);
    good.writeString(QStringLiteral("SELECT"));
    for (int v : {2, 1, 1})
        bad.writeInteger(v);
    // A string stands where the bad stream's next integer field belongs, so reading it fails
    // partway through.
    bad.writeString(QStringLiteral("not a colour"));
    storage::CfbEntry root;
    root.type = storage::CfbEntry::Type::Root;
    auto add = [&](const QString& name, storage::CfbEntry::Type type, const QByteArray& data) {
        storage::CfbEntry e;
        e.name = name;
        e.type = type;
        e.data = data;
        root.children.push_back(e);
    };
    add(QStringLiteral("VerInfo"), storage::CfbEntry::Type::Stream, ver.bytes());
    add(QStringLiteral("Good"), storage::CfbEntry::Type::Stream, good.bytes());
    // A storage, not a stream: the load skips it and does not make it a category.
    add(QStringLiteral("Sub"), storage::CfbEntry::Type::Storage, QByteArray());
    add(QStringLiteral("Zbroken"), storage::CfbEntry::Type::Stream, bad.bytes());
    const QString path = dir.filePath(QStringLiteral("mixed.kwd"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(storage::writeCompoundFile(root));
    out.close();
    // The bytes are taken before the load so the test can prove that a failed load writes nothing
    // back.
    const QByteArray before = contents(path);

    EXPECT_FALSE(set.LoadFromFile(path));
    EXPECT_TRUE(set.ErrorMessage().startsWith(QStringLiteral("Cannot load file: ") + path + QStringLiteral("\r\n")))
        << set.ErrorMessage().toStdString();
    ASSERT_GE(set.Count(), 1);
    // Good loads even though the load fails overall, which shows it is read before Zbroken.
    EXPECT_EQ(set.Categories(0)->Name(), QStringLiteral("Good"));
    EXPECT_EQ(set.Categories(0)->Keywords(), QStringList{QStringLiteral("SELECT")});
    EXPECT_FALSE(set.CategoryExists(QStringLiteral("Sub")));
    EXPECT_EQ(contents(path), before);

    // What was read of a damaged file is not written over it at the end of the run, unless edited.
    EXPECT_FALSE(set.ShouldSaveAtExit());
    set.Categories(0)->AddKeyword(QStringLiteral("FROM"));
    // Editing what was read makes the set worth saving at exit.
    EXPECT_TRUE(set.ShouldSaveAtExit());

    // Not a compound file at all, and a compound file without a version record.
    QFile text(path);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
    text.write("SELECT FROM WHERE\n");
    text.close();
    EXPECT_FALSE(set.LoadFromFile(path));
    // A file that is not a compound file fails earlier, at opening, and its text is left as it
    // was.
    EXPECT_TRUE(set.ErrorMessage().startsWith(QStringLiteral("Cannot open the file: "))) << set.ErrorMessage().toStdString();
    EXPECT_EQ(contents(path), QByteArray("SELECT FROM WHERE\n"));
    // The first child added is VerInfo, so the rebuilt file has categories but no version record.
    root.children.erase(root.children.begin());
    ASSERT_TRUE(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
    text.write(storage::writeCompoundFile(root));
    text.close();
    EXPECT_FALSE(set.LoadFromFile(path));
    EXPECT_TRUE(set.ErrorMessage().endsWith(QStringLiteral("the file has no version record")));
}

// Saving over a file that is not a compound file keeps the old bytes beside the new file.
TEST(KeywordsFile, SavingOverADamagedFileKeepsACopy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mssql.kwd"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("garbage");
    f.close();
    TPMKeywords set;
    set.AddCategory(QStringLiteral("A"))->AddKeyword(QStringLiteral("x"));
    ASSERT_TRUE(set.SaveToFile(path)) << set.ErrorMessage().toStdString();
    // The old garbage bytes end up in the file's path with .bak added, and the new file then loads
    // with its one word.
    EXPECT_EQ(contents(path + QStringLiteral(".bak")), QByteArray("garbage"));
    TPMKeywords back;
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(back.Total(), 1);
}

TEST(KeywordsFile, DefaultSetIsWrittenOnceAndReadsBack)
{
    QTemporaryDir dir;
    // The Tessaly folder does not exist yet in the fresh temporary directory, so success means the
    // folder is made along with the file.
    const QString path = dir.filePath(QStringLiteral("Tessaly/mssql.kwd"));
    QString error;
    ASSERT_TRUE(EnsureDefaultKeywordsFile(path, &error)) << error.toStdString();

    TPMKeywords set;
    ASSERT_TRUE(set.LoadFromFile(path)) << set.ErrorMessage().toStdString();
    for (const char* name : {"Reserved Words", "Functions", "System Procedures", "Data Types", "Comment", "String", "Server Objects"})
        EXPECT_TRUE(set.CategoryExists(QString::fromLatin1(name))) << name;
    EXPECT_EQ(set.CategoryOfKeyword(QStringLiteral("SELECT")), QStringLiteral("Reserved Words"));
    EXPECT_EQ(set.CategoryOfKeyword(QStringLiteral("sp_who")), QStringLiteral("System Procedures"));
    EXPECT_EQ(set.CategoryOfKeyword(QStringLiteral("varchar")), QStringLiteral("Data Types"));
    EXPECT_EQ(set.CategoryOfKeyword(QStringLiteral("GETDATE")), QStringLiteral("Functions"));
    EXPECT_TRUE(set.FindCategory(QStringLiteral("Server Objects"))->Keywords().isEmpty());
    // The default set holds more than 300 words, while Server Objects stays empty for object names
    // added later.
    EXPECT_GT(set.Total(), 300);
    EXPECT_EQ(set.VersionInfo().Company, QStringLiteral("Korvane"));

    // A file that exists is the user's: it is never replaced by the default.
    set.Categories(0)->AddKeyword(QStringLiteral("MYWORD"));
    ASSERT_TRUE(set.SaveToFile(path));
    const QByteArray edited = contents(path);
    // The error pointer may be left out here; the call still succeeds and leaves the edited bytes
    // untouched.
    ASSERT_TRUE(EnsureDefaultKeywordsFile(path));
    EXPECT_EQ(contents(path), edited);
}
