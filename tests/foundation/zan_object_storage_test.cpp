/*
 * Tests the base storage class, which holds a root key, sub key, section and target object and
 * builds the full key path from them. BoundStorage gives the tests a way to attach a target. The
 * tests cover the defaults and how the setters normalise names, and the order in which Load and
 * Save validate their inputs. They also cover the read helpers, working against a key opened in a
 * temporary configuration home.
 */
#include <gtest/gtest.h>

#include "foundation/zan_object_storage.h"
#include "foundation/storage_fixture.h"

using namespace tessaly;

namespace {
class BoundStorage : public TZanObjectStorage {
public:
    // Wraps SetTargetObject so the tests can attach any address as the target, together with the
    // name it should report.
    void Bind(const void* target, const QString& name) { SetTargetObject(target, name); }
};
} // namespace

TEST(ZanObjectStorage, KeysStartAsDefaultsAndFollowTheSetters)
{
    BoundStorage storage;
    EXPECT_EQ(storage.RootKey(), settings::RootKey::CurrentUser);
    EXPECT_EQ(storage.FullKey(), QStringLiteral("Software\\Zan Development\\Tessaly"));

    storage.SetSubKey(QStringLiteral("Software\\Korvane\\Tessaly\\3.4\\Work"));
    // The section is trimmed before use.
    storage.SetSection(QStringLiteral("  Main Form "));
    EXPECT_EQ(storage.FullKey(), QStringLiteral("Software\\Korvane\\Tessaly\\3.4\\Work\\Main Form"));

    // Same names in another letter case change nothing.
    storage.SetSubKey(QStringLiteral("software\\korvane\\tessaly\\3.4\\work"));
    storage.SetSection(QStringLiteral("MAIN FORM"));
    EXPECT_EQ(storage.FullKey(), QStringLiteral("Software\\Korvane\\Tessaly\\3.4\\Work\\Main Form"));

    // An empty section keeps the current one without a target, and takes the target's name with one.
    storage.SetSection(QString());
    EXPECT_EQ(storage.Section(), QStringLiteral("Main Form"));
    int form = 0;
    storage.Bind(&form, QStringLiteral("frmConnections"));
    // A section of blanks only counts as empty, so the target's name is taken.
    storage.SetSection(QStringLiteral("   "));
    EXPECT_EQ(storage.FullKey(), QStringLiteral("Software\\Korvane\\Tessaly\\3.4\\Work\\frmConnections"));
}

// Validation checks the target, then the root key, then the sub key, then the section, and reports
// the first one missing. Load and Save both fail with the same message and code 1, and succeed
// only when all four are set.
TEST(ZanObjectStorage, ValidateReportsTheFirstMissingInput)
{
    int target = 0;
    struct Case {
        bool bound;
        settings::RootKey root;
        QString subKey;
        QString section;
        QString message;
    } cases[] = {
        {false, settings::RootKey::None, {}, {}, QStringLiteral("unassigned store object")},
        {true, settings::RootKey::None, {}, {}, QStringLiteral("unassigned registry root key")},
        {true, settings::RootKey::CurrentUser, {}, QStringLiteral("S"), QStringLiteral("unassigned registry sub key")},
        {true, settings::RootKey::CurrentUser, QStringLiteral("K"), {}, QStringLiteral("unassigned sub key section")},
        {true, settings::RootKey::CurrentUser, QStringLiteral("K"), QStringLiteral("S"), QString()},
    };
    for (const Case& c : cases) {
        BoundStorage storage;
        storage.Clear();
        storage.SetRootKey(c.root);
        storage.SetSubKey(c.subKey);
        storage.SetSection(c.section);
        if (c.bound)
            storage.Bind(&target, QStringLiteral("t"));
        EXPECT_EQ(storage.Load(), c.message.isEmpty()) << c.message.toStdString();
        EXPECT_EQ(storage.ErrorMessage(), c.message);
        EXPECT_EQ(storage.Save(), c.message.isEmpty());
        EXPECT_EQ(storage.ErrorCode(), c.message.isEmpty() ? 0 : 1);
    }
}

TEST(ZanObjectStorage, ReadingAidsUseTheOpenKeyAndTheirDefaults)
{
    test_support::TemporaryConfigHome home;
    BoundStorage storage;
    // The key is opened, and created if absent, directly through Registry(); the read helpers
    // below use that open key.
    ASSERT_TRUE(storage.Registry().OpenKey(QStringLiteral("\\Software\\Korvane\\X"), true));
    storage.Registry().WriteInteger(QStringLiteral("Height"), 12);
    storage.Registry().WriteBool(QStringLiteral("Docked"), false);
    EXPECT_EQ(storage.ReadInteger(QStringLiteral("Height"), 345), 12);
    // Width was never written, so the given default comes back.
    EXPECT_EQ(storage.ReadInteger(QStringLiteral("Width"), 290), 290);
    EXPECT_FALSE(storage.ReadBool(QStringLiteral("Docked"), true));
    EXPECT_TRUE(storage.ReadBool(QStringLiteral("Visible"), true));
    storage.Registry().CloseKey();
    // KeyExists trims blanks, ignores letter case and does not need the leading backslash used
    // when opening.
    EXPECT_TRUE(storage.KeyExists(QStringLiteral("  software\\korvane\\x ")));
    EXPECT_FALSE(storage.KeyExists(QStringLiteral("Software\\Korvane\\Y")));
}
