/*
 * Checks that the options are stored as named values under one root key in a settings store and
 * read back correctly. The tests cover first-run defaults, the different fallbacks used when a
 * "General" key already exists, exact value names and types, picture-file rules for the editor
 * options, and loading without an editor. Each test points the per-user configuration folder at a
 * fresh temporary directory, so every test starts with an empty store. An options object is given
 * its sub key before Load or Save. When an editor target is set, it receives the editor options
 * each time they are applied.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include "foundation/options/options.h"
#include "platform/settings/registry.h"
#include "support/recording_message_box.h"

using namespace tessaly;

namespace {

// The per-user configuration folder points into a temporary directory while a test runs.
class ConfigHome {
public:
    // Saves the previous value first so the destructor can restore it. qgetenv returns a null
    // array when the variable is unset.
    ConfigHome() : m_saved(qgetenv("XDG_CONFIG_HOME")) { qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8()); }
    ~ConfigHome()
    {
        // A null saved value means the variable was absent, so it is removed rather than set to
        // empty.
        if (m_saved.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_saved);
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

private:
    // Declared first, so the directory exists before the environment points at it. It is removed
    // only after the destructor body has restored the variable.
    QTemporaryDir m_dir;
    QByteArray m_saved;
};

class RecordingMemo : public MemoOptionsTarget {
public:
    void ApplyMemoOptions(const TPlusMemoOptions& options) override
    {
        // Counts applications so tests can check that each Load applies the options exactly once.
        ++applied;
        lastIndex = options.BackImageIndex();
    }
    int applied = 0;
    int lastIndex = -1;
};

// Options keyed as the options dialog keys them, bound to a sample editor.
struct BoundOptions {
    // Declared before options, so it is destroyed after the options object that holds a pointer to
    // it.
    RecordingMemo memo;
    TOptions options;
    BoundOptions()
    {
        options.SetSubKey(TOptions::DefaultSubKey());
        options.SetEditor(&memo);
    }
};

// Root of the keys written by Save. Tests open sub keys under it directly to plant or inspect
// values.
const QString kRoot = QStringLiteral("\\Software\\Korvane\\Tessaly\\3.4\\Options");

} // namespace

TEST(Options, FirstRunDefaultsAndTheGeneralKeyDefaults)
{
    ConfigHome home;
    {
        BoundOptions b;
        // With an empty store, Load succeeds, fills in the first-run defaults, then applies them
        // to the bound editor once.
        ASSERT_TRUE(b.options.Load()) << b.options.ErrorMessage().toStdString();
        EXPECT_EQ(b.options.ConnectionTimeout, 30);
        EXPECT_FALSE(b.options.AlwaysShowTime());
        EXPECT_EQ(b.options.Provider, QStringLiteral("SQLOLEDB.1"));
        EXPECT_EQ(b.options.WorkingDir, QStringLiteral("c:\\"));
        EXPECT_EQ(b.options.Font.Name, QStringLiteral("Courier New"));
        EXPECT_EQ(b.options.EditorOptions().BackImageIndex(), 1) << "the built-in picture survives a load";
        EXPECT_EQ(b.memo.applied, 1);
    }
    // A "General" key that lacks the values: 15 seconds and the time always shown.
    {
        settings::Registry reg;
        // Opening with true creates the key. Only Command Timeout is written, so the other General
        // values are absent.
        ASSERT_TRUE(reg.OpenKey(kRoot + QStringLiteral("\\General"), true));
        reg.WriteInteger(QStringLiteral("Command Timeout"), 45);
        reg.CloseKey();
    }
    BoundOptions b;
    ASSERT_TRUE(b.options.Load());
    // When the key exists but lacks a value, the fallbacks differ from first run: 15 instead of
    // 30, the time shown, and an empty provider.
    EXPECT_EQ(b.options.ConnectionTimeout, 15);
    EXPECT_EQ(b.options.CommandTimeout, 45);
    EXPECT_TRUE(b.options.AlwaysShowTime());
    EXPECT_TRUE(b.options.Provider.isEmpty());
    const QLocale locale = QLocale::system();
    // With the time shown, the format is the system short date, a space, then the long time.
    // Turning the time off leaves only the short date.
    EXPECT_EQ(b.options.DateTimeFormat(),
              locale.dateFormat(QLocale::ShortFormat) + u' ' + locale.timeFormat(QLocale::LongFormat));
    b.options.SetAlwaysShowTime(false);
    EXPECT_EQ(b.options.DateTimeFormat(), locale.dateFormat(QLocale::ShortFormat));
}

TEST(Options, SaveWritesTheExactNamesAndLoadReadsThemBack)
{
    ConfigHome home;
    {
        BoundOptions b;
        b.options.WorkingDir = QStringLiteral("/srv/sql");
        b.options.HighlightServerObjects = false;
        b.options.ConnectionTimeout = 120;
        b.options.SetAlwaysShowTime(true);
        b.options.GridBandsColor2 = 0x00C0FFEE;
        b.options.Font.Name = QStringLiteral("DejaVu Sans Mono");
        b.options.Font.Style = FontStyle::Bold | FontStyle::Underline;
        b.options.EditorOptions().SetPrintPlainText(true);
        b.options.EditorOptions().SetBlockIndent(4);
        // Runs in its own scope so the options and editor are gone before the store is inspected
        // and reloaded.
        ASSERT_TRUE(b.options.Save()) << b.options.ErrorMessage().toStdString();
    }
    settings::Registry reg;
    const struct {
        const char* key;
        const char* value;
        bool integer;
    } names[] = {
        {"Tessaly", "Working Dir", false},        {"Tessaly", "Backup Dir", false},
        {"Tessaly", "Memo Color", true},          {"Tessaly", "Objects View Type", true},
        {"General", "Provider", false},           {"General", "Connection Timeout", true},
        {"General", "Command Timeout", true},     {"General", "Always Show Time", true},
        {"General", "Save Connections", true},    {"General", "SQL Assistant", true},
        {"General", "Implicit Transaction", true}, {"General", "Show Grid Bands", true},
        {"General", "Grid Bands Color1", true},   {"General", "Grid Bands Color2", true},
        {"General", "Highlight server objects", true},
        {"Editor", "Block Indent", true},         {"Editor", "Show Gutter", true},
        {"Editor", "Line Numbers", true},         {"Editor", "Back Image Index", true},
        {"Editor", "Back Image File", false},     {"Editor", "Print Line Numbers", true},
        {"Editor", "Print Plain Text", true},
        {"Font", "Name", false},                  {"Font", "Size", true},
        {"Font", "Style", true},                  {"Font", "Color", true},
    };
    // Each name must exist under its key and be stored as an integer or as text exactly as listed.
    // Renaming a value or changing its type would break reading existing data.
    for (const auto& n : names) {
        ASSERT_TRUE(reg.OpenKey(kRoot + u'\\' + QString::fromLatin1(n.key), false)) << n.key;
        const QStringList values = reg.GetValueNames();
        EXPECT_TRUE(values.contains(QString::fromLatin1(n.value))) << n.key << "\\" << n.value;
        EXPECT_EQ(reg.IsIntegerValue(QString::fromLatin1(n.value)), n.integer) << n.value;
        reg.CloseKey();
    }
    ASSERT_TRUE(reg.OpenKey(kRoot + QStringLiteral("\\Font"), false));
    // Bold together with Underline is stored as the integer 10.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Style")), 10);
    reg.CloseKey();

    BoundOptions b;
    ASSERT_TRUE(b.options.Load());
    EXPECT_EQ(b.options.WorkingDir, QStringLiteral("/srv/sql"));
    EXPECT_FALSE(b.options.HighlightServerObjects) << "turning it off survives a restart";
    EXPECT_EQ(b.options.ConnectionTimeout, 120);
    EXPECT_TRUE(b.options.AlwaysShowTime());
    EXPECT_EQ(b.options.GridBandsColor2, 0x00C0FFEE);
    EXPECT_EQ(b.options.Font.Name, QStringLiteral("DejaVu Sans Mono"));
    EXPECT_TRUE(b.options.EditorOptions().PrintPlainText());
    // Only PrintPlainText was set, so PrintLineNumbers keeps its default after the reload.
    EXPECT_FALSE(b.options.EditorOptions().PrintLineNumbers());
    EXPECT_EQ(b.options.EditorOptions().BlockIndent(), 4);

    TOptions copy;
    // Assign copies the plain fields, the time flag that drives DateTimeFormat, the font and the
    // editor options.
    copy.Assign(b.options);
    EXPECT_EQ(copy.WorkingDir, QStringLiteral("/srv/sql"));
    EXPECT_TRUE(copy.AlwaysShowTime());
    EXPECT_EQ(copy.DateTimeFormat(), b.options.DateTimeFormat());
    EXPECT_EQ(copy.Font, b.options.Font);
    EXPECT_TRUE(copy.EditorOptions().PrintPlainText());
}

TEST(Options, BackgroundPictureRules)
{
    ConfigHome home;
    TPlusMemoOptions editor;
    // A blank file name selects index 0.
    editor.SetBackImageFile(QStringLiteral("  "));
    EXPECT_EQ(editor.BackImageIndex(), 0);
    editor.SetBackImageIndex(2);
    // The file name is trimmed when stored.
    editor.SetBackImageFile(QStringLiteral(" /pics/a.png "));
    EXPECT_EQ(editor.BackImageFile(), QStringLiteral("/pics/a.png"));
    // Selecting index 1 drops any stored file name.
    editor.SetBackImageIndex(1);
    EXPECT_TRUE(editor.BackImageFile().isEmpty());

    // Assigning keeps a picture file and the two printing options apart.
    const QString picture = home.path(QStringLiteral("back.png"));
    // Opening for writing creates an empty file, so the path exists.
    QFile(picture).open(QIODevice::WriteOnly);
    TPlusMemoOptions source, target;
    source.SetBackImageIndex(2);
    source.SetBackImageFile(picture);
    source.SetPrintLineNumbers(true);
    target.SetPrintPlainText(true);
    // Both printing flags are copied as they stand in the source, so the target's PrintPlainText
    // is overwritten with false.
    target.Assign(source);
    EXPECT_EQ(target.BackImageIndex(), 2);
    EXPECT_EQ(target.BackImageFile(), picture);
    EXPECT_TRUE(target.PrintLineNumbers());
    EXPECT_FALSE(target.PrintPlainText());

    // A picture file that went away: the built-in picture and a message.
    test_support::RecordingMessageBox boxes;
    RecordingMemo memo;
    source.SetSubKey(TOptions::DefaultSubKey());
    source.SetMemo(&memo);
    source.SetBackImageFile(home.path(QStringLiteral("gone.png")));
    source.SetBackImageIndex(2);
    ASSERT_TRUE(source.Save());
    // The saved file no longer exists, so Load falls back to index 1, shows one message naming the
    // missing path, and applies index 1 to the memo.
    ASSERT_TRUE(source.Load());
    EXPECT_EQ(source.BackImageIndex(), 1);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Cannot find image file: ") + home.path(QStringLiteral("gone.png")));
    EXPECT_EQ(memo.lastIndex, 1);

    // Assigning to another kind of object is refused with a message, nothing thrown.
    TOptions options;
    // EditorOptions cannot be assigned into a TOptions. The call returns normally, records an
    // error and shows a second message box.
    EXPECT_NO_THROW(options.EditorOptions().AssignTo(options));
    EXPECT_EQ(options.EditorOptions().ErrorMessage(), QStringLiteral("Cannot assign memo options: wrong destination type."));
    EXPECT_EQ(boxes.boxes.size(), 2);
}

TEST(Options, LoadAndSaveNeedNoEditor)
{
    // The options are loaded at start, before any editor exists: the editor options and the font
    // behind them must still be read and written.
    ConfigHome home;
    {
        TOptions options;
        options.SetSubKey(TOptions::DefaultSubKey());
        options.Font.Name = QStringLiteral("DejaVu Sans Mono");
        options.Font.Size = 13;
        options.EditorOptions().SetBlockIndent(4);
        // Save works with no editor set, because the font and editor options are written from the
        // options object itself.
        ASSERT_TRUE(options.Save()) << options.ErrorMessage().toStdString();
    }
    TOptions options;
    options.SetSubKey(TOptions::DefaultSubKey());
    ASSERT_TRUE(options.Load()) << options.ErrorMessage().toStdString();
    EXPECT_EQ(options.Font.Name, QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(options.Font.Size, 13);
    EXPECT_EQ(options.EditorOptions().BlockIndent(), 4);
    // Applying is what needs the editor.
    EXPECT_FALSE(options.EditorOptions().Apply());
    // Apply fails without a memo target and records this message.
    EXPECT_EQ(options.EditorOptions().ErrorMessage(), QStringLiteral("unassigned memo object"));
}
