/*
 * Checks the INI-backed Registry with GoogleTest. Key paths written with backslashes land verbatim
 * in the file, as read back with IniFileEntries, and names match in any case while keeping their
 * first spelling. Paths are relative to the open key unless they start with a backslash. Strict
 * reads throw ERegistryException while reads with a default fall back to it. Further tests cover
 * Setting<T>, several accessors on one file, root keys, write failures on close, damaged files and
 * the default location. The fixture gives each test a fresh temporary folder, so no test sees
 * another's file.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/settings/ini_file_entries.h"
#include "platform/settings/registry.h"

using namespace tessaly::settings;

namespace {

// Used both as the OpenKey argument and as the prefix expected in the file's entries.
const QString kMainForm = QStringLiteral("Software\\Korvane\\Tessaly\\3.4\\Work\\Main Form");

class RegistryTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("registry.ini")); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(RegistryTest, TypedValuesRoundTripUnderTheVerbatimKeyPath)
{
    {
        Registry reg(path());
        ASSERT_TRUE(reg.OpenKey(kMainForm, true));
        reg.WriteInteger(QStringLiteral("Top"), -12);
        // 2147483647 is the largest 32-bit signed value.
        reg.WriteInteger(QStringLiteral("Width"), 2147483647);
        reg.WriteBool(QStringLiteral("Visible"), true);
        // Leading and trailing spaces, ";" and "=" must survive, although INI syntax could treat
        // them specially.
        reg.WriteString(QStringLiteral("Name"), QStringLiteral("  Courier New; =x  "));
        reg.CloseKey();
    }
    const QMap<QString, QString> expected = {
        {kMainForm + QStringLiteral("\\Top"), QStringLiteral("-12")},
        {kMainForm + QStringLiteral("\\Width"), QStringLiteral("2147483647")},
        {kMainForm + QStringLiteral("\\Visible"), QStringLiteral("1")}, // booleans are integers
        {kMainForm + QStringLiteral("\\Name"), QStringLiteral("  Courier New; =x  ")},
    };
    EXPECT_EQ(tessaly::test_support::IniFileEntries(path()), expected);

    Registry reg(path());
    ASSERT_TRUE(reg.OpenKey(kMainForm, false));
    EXPECT_EQ(reg.CurrentPath(), kMainForm);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Top")), -12);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Width")), 2147483647);
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("Visible")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Name")), QStringLiteral("  Courier New; =x  "));
}

TEST_F(RegistryTest, KeyAndValueNamesIgnoreLetterCaseAndKeepTheirFirstSpelling)
{
    Registry reg(path());
    ASSERT_TRUE(reg.OpenKey(kMainForm, true));
    reg.WriteInteger(QStringLiteral("Window State"), 2);
    reg.CloseKey();

    // A differently cased path opens the same key, and CurrentPath reports the spelling it was
    // created with.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("SOFTWARE\\korvane\\TESSALY\\3.4\\work\\main form"), true));
    EXPECT_EQ(reg.CurrentPath(), kMainForm);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("window state")), 2);
    // Writing under another casing overwrites the value and keeps the name "Window State".
    reg.WriteInteger(QStringLiteral("WINDOW STATE"), 1);
    EXPECT_EQ(reg.GetValueNames(), QStringList{QStringLiteral("Window State")});
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Window State")), 1);
    reg.CloseKey();

    // KeyExists matches an intermediate key in any case. GetKeyNames lists only the direct
    // subkeys, so here only "Work".
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("software\\KORVANE")));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Korvane\\Tessaly\\3.4"), false));
    EXPECT_EQ(reg.GetKeyNames(), QStringList{QStringLiteral("Work")});
}

TEST_F(RegistryTest, PathsAreRelativeToTheOpenKeyUnlessTheyStartWithABackslash)
{
    Registry reg(path());
    // Opening a missing key without create fails and leaves no current key.
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("Software\\Missing"), false));
    EXPECT_FALSE(reg.HasCurrentKey());

    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Korvane"), true));
    // Opened relative to Software\Korvane.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Columns\\Width"), true));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\Korvane\\Columns\\Width"));
    reg.WriteInteger(QStringLiteral("0"), 100);
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("Nowhere"), false));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\Korvane\\Columns\\Width"))
        << "a failed open leaves the open key";
    // A leading backslash makes the path absolute, whatever key is open.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software"), false));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software"));
    // Relative paths resolve under Software, while "\Korvane" looks for Korvane at the top level,
    // which does not exist.
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("Korvane\\Columns\\Width")));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\Software\\Korvane\\Columns")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\Korvane")));
    reg.CloseKey();

    // A created key that never received a value is not kept.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Empty"), true));
    reg.CloseKey();
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Software\\Empty")));
}

TEST_F(RegistryTest, StrictReadsRaiseAndLenientReadsFallBack)
{
    Registry reg(path());
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\T"), true));
    reg.WriteString(QStringLiteral("Text"), QStringLiteral("Report"));
    reg.WriteString(QStringLiteral("Huge"), QStringLiteral("4294967296"));
    reg.WriteString(QStringLiteral("Flag"), QStringLiteral("true"));
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\T"), false));

    // A strict read throws when the value is missing, is not a number or does not fit in 32 bits.
    // ReadBool accepts the text "true", and ReadString of a missing value returns an empty string
    // instead of throwing.
    EXPECT_THROW(reg.ReadInteger(QStringLiteral("Missing")), ERegistryException);
    EXPECT_THROW(reg.ReadInteger(QStringLiteral("Text")), ERegistryException);
    EXPECT_THROW(reg.ReadInteger(QStringLiteral("Huge")), ERegistryException) << "beyond 32 bits";
    EXPECT_THROW(reg.ReadBool(QStringLiteral("Text")), ERegistryException);
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("Flag")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Missing")), QString());

    // With a default, a missing or unreadable value returns the default.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Missing"), 345), 345);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Text"), 7), 7);
    EXPECT_EQ(reg.ReadBool(QStringLiteral("Missing"), true), true);
    EXPECT_EQ(reg.ReadString(QStringLiteral("Missing"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_FALSE(reg.IsIntegerValue(QStringLiteral("Text")));
}

TEST_F(RegistryTest, NamesWithSlashesAndPercentSignsSurvive)
{
    // A slash, backslashes, a literal "%25", non-ASCII letters and brackets, and the empty name.
    // QSettings uses "/" as its separator and percent-escapes INI keys, so any of these could be
    // mangled.
    const QStringList names = {QStringLiteral("a/b"), QStringLiteral("c:\\dir\\file.sql"),
                               QStringLiteral("100%25"), QStringLiteral("ü [x]"), QString()};
    {
        Registry reg(path());
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Odd/Key"), true));
        for (int i = 0; i < names.size(); ++i)
            reg.WriteInteger(names[i], i);
        reg.CloseKey();
    }
    Registry reg(path());
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software"), false));
    // "Odd/Key" comes back as one key name, so the slash is a literal character, not a separator.
    EXPECT_EQ(reg.GetKeyNames(), QStringList{QStringLiteral("Odd/Key")});
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Odd/Key"), false));
    QStringList stored = reg.GetValueNames();
    // Both lists are sorted so the check does not depend on listing order.
    stored.sort();
    QStringList expected = names;
    expected.sort();
    EXPECT_EQ(stored, expected);
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(reg.ReadInteger(names[i]), i) << names[i].toStdString();
}

TEST_F(RegistryTest, DeletingValuesAndKeys)
{
    Registry reg(path());
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\A\\B\\C"), true));
    reg.WriteInteger(QStringLiteral("x"), 1);
    // An absolute path with create reopens an existing key while another key is open.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\A"), true));
    reg.WriteInteger(QStringLiteral("y"), 2);
    reg.WriteInteger(QStringLiteral("z"), 3);
    // DeleteValue ignores letter case; the second delete finds nothing and returns false.
    EXPECT_TRUE(reg.DeleteValue(QStringLiteral("Y")));
    EXPECT_FALSE(reg.DeleteValue(QStringLiteral("y")));
    EXPECT_EQ(reg.GetValueNames(), QStringList{QStringLiteral("z")});
    reg.CloseKey();

    // DeleteKey removes B together with its subkey C and leaves A. Deleting B again returns false.
    EXPECT_TRUE(reg.DeleteKey(QStringLiteral("software\\a\\b")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Software\\A\\B\\C")));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("Software\\A")));
    EXPECT_FALSE(reg.DeleteKey(QStringLiteral("Software\\A\\B")));
}

TEST_F(RegistryTest, SettingsAreDeclaredOnceWithTypeAndDefault)
{
    // Each Setting pairs a value name with its type and default. The QString one is const rather
    // than constexpr.
    static constexpr Setting<bool> kVisible{"Visible", true};
    static constexpr Setting<std::int32_t> kHeight{"Height", 345};
    static constexpr Setting<std::uint8_t> kBlockIndent{"Block Indent", 1};
    const Setting<QString> provider{"Provider", QStringLiteral("SQLOLEDB.1")};

    Registry reg(path());
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\S"), true));
    // Values never written read as their defaults.
    EXPECT_TRUE(kVisible.Read(reg));
    EXPECT_EQ(kHeight.Read(reg), 345);
    EXPECT_EQ(provider.Read(reg), QStringLiteral("SQLOLEDB.1"));
    kVisible.Write(reg, false);
    kHeight.Write(reg, 12);
    kBlockIndent.Write(reg, 4);
    provider.Write(reg, QStringLiteral("x"));
    EXPECT_FALSE(kVisible.Read(reg));
    EXPECT_EQ(kHeight.Read(reg), 12);
    EXPECT_EQ(kBlockIndent.Read(reg), 4);
    EXPECT_EQ(provider.Read(reg), QStringLiteral("x"));
}

TEST_F(RegistryTest, SeveralAccessorsOnOneFileSeeEachOthersWrites)
{
    // Two Registry objects share one file. After the writer's CloseKey, the reader sees the value,
    // even when it opens the key in another case.
    Registry writer(path());
    Registry reader(path());
    ASSERT_TRUE(writer.OpenKey(QStringLiteral("Software\\Shared"), true));
    writer.WriteString(QStringLiteral("0"), QStringLiteral("a.sql"));
    writer.CloseKey();
    ASSERT_TRUE(reader.OpenKey(QStringLiteral("software\\shared"), false));
    EXPECT_EQ(reader.ReadString(QStringLiteral("0")), QStringLiteral("a.sql"));
}

TEST_F(RegistryTest, RootsAreSeparateAndAnUnsetRootOpensNothing)
{
    Registry reg(path());
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\R"), true));
    reg.WriteInteger(QStringLiteral("v"), 1);
    // Changing the root drops the open key, and LocalMachine does not see keys written under
    // CurrentUser.
    reg.SetRootKey(RootKey::LocalMachine);
    EXPECT_FALSE(reg.HasCurrentKey());
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Software\\R")));
    reg.SetRootKey(RootKey::None);
    // With no root, nothing opens, even with create.
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("Software"), true));
    reg.SetRootKey(RootKey::CurrentUser);
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("Software\\R")));
}

TEST_F(RegistryTest, AFileThatCannotBeWrittenIsReportedOnClose)
{
    // The settings folder is an ordinary file, so nothing can be written below it.
    const QString notAFolder = dir.filePath(QStringLiteral("plain"));
    QFile plain(notAFolder);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    Registry reg(notAFolder + QStringLiteral("/registry.ini"));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software"), true));
    // The write itself raises nothing; the failure shows up as an exception from CloseKey.
    reg.WriteInteger(QStringLiteral("v"), 1);
    EXPECT_THROW(reg.CloseKey(), ERegistryException);
}

TEST_F(RegistryTest, ADamagedFileIsCopiedAsideBeforeItIsRewritten)
{
    // A readable section followed by an unterminated header and control bytes.
    const QByteArray damaged("[Software\\Good]\nTop=1\n[broken\n\x01\x02=\xff\n");
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    {
        Registry reg(path());
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Good"), false));
        // The good section stays readable despite the damage after it.
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("Top")), 1);
        reg.WriteInteger(QStringLiteral("Left"), 2);
        reg.CloseKey();
    }
    QFile copy(path() + QStringLiteral(".damaged"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // Before rewriting, the original bytes were copied to path + ".damaged" byte for byte.
    EXPECT_EQ(copy.readAll(), damaged);
    Registry reg(path());
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Good"), false));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Left")), 2);
}

TEST(RegistryLocation, DefaultFileIsInTheUsersConfigFolderWithOwnerOnlyAccess)
{
    QTemporaryDir home;
    // Saves XDG_CONFIG_HOME and restores it at the end. isNull tells "unset" apart from "set to
    // empty".
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    const QString file = Registry::DefaultFilePath();
    EXPECT_EQ(file, home.filePath(QStringLiteral("Tessaly/registry.ini")));
    // After DefaultFilePath, the Tessaly folder exists with no group or other read or write bits.
    EXPECT_EQ(QFile::permissions(home.filePath(QStringLiteral("Tessaly")))
                  & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}
