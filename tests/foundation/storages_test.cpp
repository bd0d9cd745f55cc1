/*
 * Checks the settings storages for forms, fonts, list views, file lists and dock clients. Each
 * test saves from or loads into a fake target and compares the settings file that results. Every
 * test first creates a TemporaryConfigHome, so Entries returns only what that test wrote. seed
 * writes values straight through settings::Registry for the load cases, and placeUnderWork sets
 * the SubKey and Section that together make a storage's key. The fakes keep plain fields with
 * known defaults, so any value a load did not apply stays visible.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "foundation/dock_client_storage.h"
#include "foundation/font_storage.h"
#include "foundation/form_storage.h"
#include "foundation/list_view_storage.h"
#include "foundation/ruf_list_storage.h"
#include "foundation/storage_fixture.h"

using namespace tessaly;
using test_support::TemporaryConfigHome;

namespace {

// Shared subkey: a storage with section S writes its values as kWork\S\Name in the settings file.
const QString kWork = QStringLiteral("Software\\Korvane\\Tessaly\\3.4\\Work");

// The defaults 7, 8, 300 and 201 let a test see which values a load left alone. Centring is
// measured against the 1000 by 800 screen.
class FakeForm : public TFormTarget {
public:
    QString ComponentName() const override { return QStringLiteral("frmMain"); }
    std::int32_t Top() const override { return top; }
    std::int32_t Left() const override { return left; }
    std::int32_t Width() const override { return width; }
    std::int32_t Height() const override { return height; }
    TWindowState WindowState() const override { return state; }
    void SetTop(std::int32_t v) override { top = v; }
    void SetLeft(std::int32_t v) override { left = v; }
    void SetWidth(std::int32_t v) override { width = v; }
    void SetHeight(std::int32_t v) override { height = v; }
    void SetWindowState(TWindowState s) override { state = s; }
    QSize ScreenSize() const override { return {1000, 800}; }

    std::int32_t top = 7, left = 8, width = 300, height = 201;
    TWindowState state = TWindowState::Normal;
};

class FakeListView : public TListViewTarget {
public:
    // Every column starts at width 50, the value it keeps when no width is loaded for it.
    explicit FakeListView(int columns) : widths(columns, 50) {}
    QString ComponentName() const override { return QStringLiteral("ListView"); }
    TViewStyle ViewStyle() const override { return style; }
    void SetViewStyle(TViewStyle s) override { style = s; }
    int ColumnCount() const override { return static_cast<int>(widths.size()); }
    std::int32_t ColumnWidth(int c) const override { return widths[c]; }
    void SetColumnWidth(int c, std::int32_t w) override { widths[c] = w; }

    TViewStyle style = TViewStyle::Icon;
    std::vector<std::int32_t> widths;
};

// The storage only reads this client; the dock test shows its values captured at SetTarget.
class FakeDockClient : public TDockClientTarget {
public:
    QString ComponentName() const override { return QStringLiteral("frmObjectsBrowser"); }
    bool IsFloating() const override { return floating; }
    bool IsVisible() const override { return visible; }
    std::int32_t DockSiteTag() const override { return tag; }
    QRect Bounds() const override { return bounds; }
    QSize UndockedSize() const override { return undocked; }

    bool floating = true, visible = false;
    std::int32_t tag = 0;
    QRect bounds{10, 20, 200, 400};
    QSize undocked{250, 380};
};

template <typename Storage>
void placeUnderWork(Storage& storage, const QString& section)
{
    storage.SetSubKey(kWork);
    storage.SetSection(section);
}

// Writes values straight into the store, as an earlier run would have left them.
void seed(const QString& key, const QList<std::pair<QString, QVariant>>& values)
{
    settings::Registry reg;
    // ASSERT_TRUE in a void helper returns only from seed. A failed open therefore skips the
    // writes, and the calling test carries on to fail on its own checks.
    ASSERT_TRUE(reg.OpenKey(u'\\' + key, true));
    for (const auto& [name, value] : values) {
        // Strings are written as strings and everything else as integers, so "junk" can sit where
        // a load expects an integer.
        if (value.typeId() == QMetaType::QString)
            reg.WriteString(name, value.toString());
        else
            reg.WriteInteger(name, value.toInt());
    }
    reg.CloseKey();
}

} // namespace

TEST(FormStorage, SavesThePlacementUnderTheMainFormKeyAndRestoresIt)
{
    TemporaryConfigHome home;
    FakeForm form;
    // Maximized is stored below as Window State "2".
    form.state = TWindowState::Maximized;
    TFormStorage storage;
    storage.SetTarget(&form);
    placeUnderWork(storage, QStringLiteral("Main Form"));
    ASSERT_TRUE(storage.Save()) << storage.ErrorMessage().toStdString();

    const QString key = kWork + QStringLiteral("\\Main Form\\");
    const QMap<QString, QString> expected = {
        {key + QStringLiteral("Top"), QStringLiteral("7")},
        {key + QStringLiteral("Left"), QStringLiteral("8")},
        {key + QStringLiteral("Width"), QStringLiteral("300")},
        {key + QStringLiteral("Height"), QStringLiteral("201")},
        {key + QStringLiteral("Window State"), QStringLiteral("2")},
    };
    // Exactly these five entries, and no others, are in the file.
    EXPECT_EQ(home.Entries(), expected);

    FakeForm restored;
    // Zeroed so that each restored value must come from the file.
    restored.top = restored.left = restored.width = restored.height = 0;
    TFormStorage loader;
    loader.SetTarget(&restored);
    // The loader names the section "main form" and still finds the values saved under "Main Form".
    placeUnderWork(loader, QStringLiteral("main form"));
    ASSERT_TRUE(loader.Load());
    EXPECT_EQ(restored.top, 7);
    EXPECT_EQ(restored.left, 8);
    EXPECT_EQ(restored.width, 300);
    EXPECT_EQ(restored.height, 201);
    EXPECT_EQ(restored.state, TWindowState::Maximized);
}

TEST(FormStorage, FirstRunLeavesTheWindowOrCentresItAndMissingValuesKeepTheirProperty)
{
    TemporaryConfigHome home;
    FakeForm form;
    TFormStorage storage;
    storage.SetTarget(&form);
    placeUnderWork(storage, QStringLiteral("Main Form"));
    // No key exists yet: Load still succeeds, leaves the form where it was and writes nothing.
    ASSERT_TRUE(storage.Load());
    EXPECT_EQ(form.left, 8);
    EXPECT_EQ(form.top, 7);
    EXPECT_TRUE(home.Entries().isEmpty()) << "a load writes nothing";

    storage.CenterIfNew = true;
    ASSERT_TRUE(storage.Load());
    // With CenterIfNew the window is centred on the 1000 by 800 screen: left is 500 - 150 = 350,
    // and top is 400 - 100 = 300 because 201 / 2 truncates to 100.
    EXPECT_EQ(form.left, 1000 / 2 - 300 / 2);
    EXPECT_EQ(form.top, 800 / 2 - 201 / 2);

    // The key now exists, holding Width as a number and Top as a string.
    seed(kWork + QStringLiteral("\\Main Form"),
         {{QStringLiteral("Width"), 640}, {QStringLiteral("Top"), QStringLiteral("junk")}});
    FakeForm partial;
    storage.SetTarget(&partial);
    ASSERT_TRUE(storage.Load());
    EXPECT_EQ(partial.width, 640);
    // Top, stored as "junk", is skipped while Width is applied. With the key present, CenterIfNew
    // does not move the window.
    EXPECT_EQ(partial.top, 7) << "a value that is not an integer is not applied";
    EXPECT_EQ(partial.left, 8) << "an existing key is not centred";
    EXPECT_EQ(partial.height, 201);
}

TEST(FormStorage, NothingIsWrittenWithoutATarget)
{
    TemporaryConfigHome home;
    TFormStorage storage;
    placeUnderWork(storage, QStringLiteral("Main Form"));
    // Save without a target fails with this message and writes nothing.
    EXPECT_FALSE(storage.Save());
    EXPECT_EQ(storage.ErrorMessage(), QStringLiteral("unassigned store object"));
    EXPECT_TRUE(home.Entries().isEmpty());
}

TEST(FontStorage, StylesAreSummedAndTheValuesRoundTrip)
{
    TemporaryConfigHome home;
    // Bold and Underline together, in colour 0x0000FF.
    TFont font{QStringLiteral("DejaVu Sans Mono"), 11, FontStyle::Bold | FontStyle::Underline, 0x0000FF};
    TFontStorage storage;
    storage.SetTarget(&font);
    storage.SetSubKey(QStringLiteral("Software\\Korvane\\Tessaly\\3.4\\Options"));
    storage.SetSection(QStringLiteral("Font"));
    ASSERT_TRUE(storage.Save());

    const QString key = QStringLiteral("Software\\Korvane\\Tessaly\\3.4\\Options\\Font\\");
    // The style flags are stored as their sum, "10", and the colour as the decimal 255.
    const QMap<QString, QString> expected = {
        {key + QStringLiteral("Name"), QStringLiteral("DejaVu Sans Mono")},
        {key + QStringLiteral("Size"), QStringLiteral("11")},
        {key + QStringLiteral("Style"), QStringLiteral("10")},
        {key + QStringLiteral("Color"), QStringLiteral("255")},
    };
    EXPECT_EQ(home.Entries(), expected);

    TFont loaded;
    storage.SetTarget(&loaded);
    EXPECT_TRUE(storage.Load());
    // Loading into a fresh font reproduces the saved one.
    EXPECT_EQ(loaded, font);
}

TEST(FontStorage, AMissingValueStopsTheChainAndReportsFalseWithoutAMessage)
{
    TemporaryConfigHome home;
    const QString key = QStringLiteral("Software\\Korvane\\Tessaly\\3.4\\Options\\Font");
    // No Style value is seeded.
    seed(key, {{QStringLiteral("Name"), QStringLiteral("Liberation Mono")},
               {QStringLiteral("Size"), 14},
               {QStringLiteral("Color"), 255}});
    TFont font;
    TFontStorage storage;
    storage.SetTarget(&font);
    storage.SetSubKey(QStringLiteral("Software\\Korvane\\Tessaly\\3.4\\Options"));
    storage.SetSection(QStringLiteral("Font"));
    // The values are read in the order Name, Size, Style, Color, and the first missing one stops
    // the load. Name and size are set, but style and colour keep their defaults even though Color
    // is stored, and Load returns false with ErrorCode 0.
    EXPECT_FALSE(storage.Load());
    EXPECT_EQ(storage.ErrorCode(), 0);
    EXPECT_EQ(font.Name, QStringLiteral("Liberation Mono"));
    EXPECT_EQ(font.Size, 14);
    EXPECT_EQ(font.Style, 0);
    EXPECT_EQ(font.Color, Colors::Black) << "colour is not read after a missing style";

    TFont untouched;
    storage.SetSection(QStringLiteral("Nothing Here"));
    storage.SetTarget(&untouched);
    // A section with no values fails the same way and leaves the font as constructed.
    EXPECT_FALSE(storage.Load());
    EXPECT_EQ(untouched, TFont());
}

TEST(ListViewStorage, SavesStyleAndWidthsUnderTheirKeys)
{
    TemporaryConfigHome home;
    FakeListView view(3);
    view.style = TViewStyle::SmallIcon;
    view.widths = {120, 80, 200};
    TListViewStorage storage;
    storage.SetTarget(&view);
    storage.SetSubKey(kWork + QStringLiteral("\\Connections Form"));
    storage.SetSection(QStringLiteral("ListView"));
    ASSERT_TRUE(storage.Save());

    const QString key = kWork + QStringLiteral("\\Connections Form\\ListView\\");
    const QMap<QString, QString> expected = {
        {key + QStringLiteral("View Style"), QStringLiteral("Small Icon")},
        {key + QStringLiteral("Columns\\Width\\0"), QStringLiteral("120")},
        {key + QStringLiteral("Columns\\Width\\1"), QStringLiteral("80")},
        {key + QStringLiteral("Columns\\Width\\2"), QStringLiteral("200")},
    };
    EXPECT_EQ(home.Entries(), expected);

    FakeListView many(200);
    storage.SetTarget(&many);
    // With 200 columns, only MaxColumns widths are written. The three from the first save fall
    // among them and are overwritten, so the file holds the style plus MaxColumns widths.
    storage.Save();
    EXPECT_EQ(home.Entries().size(), 1 + TListViewStorage::MaxColumns);
}

TEST(ListViewStorage, LoadMapsTheStyleAndReadsEachWidthByItsIndex)
{
    TemporaryConfigHome home;
    const QString key = kWork + QStringLiteral("\\Connections Form\\ListView");
    TListViewStorage storage;
    storage.SetSubKey(kWork + QStringLiteral("\\Connections Form"));
    storage.SetSection(QStringLiteral("ListView"));

    // No key yet: the style stays as the window set it.
    FakeListView fresh(2);
    fresh.style = TViewStyle::Report;
    storage.SetTarget(&fresh);
    // With no key, Load succeeds and the Report style the window set stays.
    ASSERT_TRUE(storage.Load());
    EXPECT_EQ(fresh.style, TViewStyle::Report);

    const struct {
        const char* stored;
        TViewStyle style;
    } styles[] = {{"report", TViewStyle::Report}, {" LIST ", TViewStyle::List},
                  {"small icon", TViewStyle::SmallIcon}, {"Thumbnails", TViewStyle::Icon}};
    // Stored text is matched regardless of case and surrounding spaces. Unknown text such as
    // "Thumbnails" gives Icon.
    for (const auto& s : styles) {
        seed(key, {{QStringLiteral("View Style"), QString::fromLatin1(s.stored)}});
        FakeListView view(1);
        // The view starts in a style other than the expected one, so a load that changed nothing
        // would fail the check.
        view.style = TViewStyle::List == s.style ? TViewStyle::Report : TViewStyle::List;
        storage.SetTarget(&view);
        ASSERT_TRUE(storage.Load());
        EXPECT_EQ(view.style, s.style) << s.stored;
    }

    // Twelve widths, stored out of order; a gap at 5 keeps that column's width.
    QList<std::pair<QString, QVariant>> widths;
    // Eleven of the twelve indexes are stored, with 5 left out; each width is 100 plus its index.
    for (int i : {11, 10, 2, 1, 0, 9, 8, 7, 6, 4, 3})
        widths.append({QString::number(i), 100 + i});
    seed(key + QStringLiteral("\\Columns\\Width"), widths);
    FakeListView view(12);
    storage.SetTarget(&view);
    ASSERT_TRUE(storage.Load());
    // Widths are matched by name, not by the order they were stored in. Column 5, which has no
    // value, keeps its 50.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(view.widths[i], i == 5 ? 50 : 100 + i) << "column " << i;
}

TEST(RUFListStorage, LoadsEntriesInNumberOrderOnceEach)
{
    TemporaryConfigHome home;
    const QString key = kWork + QStringLiteral("\\RUF");
    QList<std::pair<QString, QVariant>> entries;
    // Built from 11 down to 0, so entries[11] is the entry named "0".
    for (int i = 11; i >= 0; --i)
        entries.append({QString::number(i), QStringLiteral("/data/f%1.sql").arg(i)});
    entries[11].second = QStringLiteral("  /data/f5.sql "); // "0" repeats "5", blanks around it
    // "12" is all blanks and "note" is not a number; neither appears in the result.
    entries.append({QStringLiteral("12"), QStringLiteral("   ")});
    entries.append({QStringLiteral("note"), QStringLiteral("/not/an/entry.sql")});
    seed(key, entries);

    // The stale entry shows that Load replaces the list instead of adding to it.
    QStringList files{QStringLiteral("stale")};
    TRUFListStorage storage;
    storage.SetTarget(&files);
    placeUnderWork(storage, QStringLiteral("RUF"));
    ASSERT_TRUE(storage.Load());
    // Entries load in numeric order. "0" gives /data/f5.sql with its blanks trimmed, so the later
    // "5" repeats it and is dropped. The result is f5, then f1 to f11 without f5.
    QStringList expected{QStringLiteral("/data/f5.sql")};
    for (int i = 1; i <= 11; ++i) {
        if (i != 5)
            expected.append(QStringLiteral("/data/f%1.sql").arg(i));
    }
    EXPECT_EQ(files, expected);
}

TEST(RUFListStorage, SaveWritesNumberedEntriesAndDropsThoseOfALongerList)
{
    TemporaryConfigHome home;
    QStringList files{QStringLiteral("/a.sql"), QStringLiteral("/b.sql"), QStringLiteral("/c.sql")};
    TRUFListStorage storage;
    storage.SetTarget(&files);
    placeUnderWork(storage, QStringLiteral("RUF"));
    ASSERT_TRUE(storage.Save());
    files = {QStringLiteral("/z.sql")};
    // Saving one file removes entries "1" and "2" left by the three-file save, so only "0"
    // remains.
    ASSERT_TRUE(storage.Save());

    const QMap<QString, QString> expected = {{kWork + QStringLiteral("\\RUF\\0"), QStringLiteral("/z.sql")}};
    EXPECT_EQ(home.Entries(), expected);
    QStringList loaded;
    storage.SetTarget(&loaded);
    ASSERT_TRUE(storage.Load());
    EXPECT_EQ(loaded, QStringList{QStringLiteral("/z.sql")});
}

TEST(DockClientStorage, AnEmptyKeyGivesAVisibleDockedBrowserInSiteOne)
{
    TemporaryConfigHome home;
    TDockClientStorage storage;
    placeUnderWork(storage, QStringLiteral("Objects Browser"));
    ASSERT_TRUE(storage.Load()) << "no target needed to load";
    // With an empty key, the defaults are a visible browser docked in site 1, 290 by 345, with the
    // same undocked size, at 0, 0.
    EXPECT_TRUE(storage.Visible);
    EXPECT_TRUE(storage.Docked);
    EXPECT_EQ(storage.DockSiteTag, 1);
    EXPECT_EQ(storage.Width, 290);
    EXPECT_EQ(storage.Height, 345);
    EXPECT_EQ(storage.UndockWidth, 290);
    EXPECT_EQ(storage.UndockHeight, 345);
    EXPECT_EQ(storage.Top, 0);
    EXPECT_EQ(storage.Left, 0);
}

TEST(DockClientStorage, CapturesTheWindowAndRoundTripsTheNineValues)
{
    TemporaryConfigHome home;
    TDockClientStorage storage;
    placeUnderWork(storage, QStringLiteral("Objects Browser"));
    // Without a target, Save fails with the same message as TFormStorage.
    EXPECT_FALSE(storage.Save());
    EXPECT_EQ(storage.ErrorMessage(), QStringLiteral("unassigned store object"));

    FakeDockClient client;
    client.bounds = QRect(-40, 20, 70000, 400); // wider than 16 bits holds
    // SetTarget copies the client's state at once. A floating client gives Docked false, and the
    // width of 70000 is clamped to 32767.
    storage.SetTarget(&client);
    EXPECT_FALSE(storage.Docked);
    EXPECT_FALSE(storage.Visible);
    EXPECT_EQ(storage.Width, 32767);
    ASSERT_TRUE(storage.Save());

    const QString key = kWork + QStringLiteral("\\Objects Browser\\");
    const QMap<QString, QString> expected = {
        {key + QStringLiteral("Visible"), QStringLiteral("0")},
        {key + QStringLiteral("Docked"), QStringLiteral("0")},
        {key + QStringLiteral("Dock Site Tag"), QStringLiteral("0")},
        {key + QStringLiteral("Top"), QStringLiteral("20")},
        {key + QStringLiteral("Left"), QStringLiteral("-40")},
        {key + QStringLiteral("Width"), QStringLiteral("32767")},
        {key + QStringLiteral("Height"), QStringLiteral("400")},
        {key + QStringLiteral("Undock Height"), QStringLiteral("380")},
        {key + QStringLiteral("Undock Width"), QStringLiteral("250")},
    };
    // Nine values, with the booleans as 0, the undocked size from UndockedSize and the clamped
    // width.
    EXPECT_EQ(home.Entries(), expected);

    TDockClientStorage loader;
    placeUnderWork(loader, QStringLiteral("Objects Browser"));
    // A loader with no target reads the saved values back.
    ASSERT_TRUE(loader.Load());
    EXPECT_FALSE(loader.Visible);
    EXPECT_FALSE(loader.Docked);
    EXPECT_EQ(loader.DockSiteTag, 0);
    EXPECT_EQ(loader.Left, -40);
    EXPECT_EQ(loader.UndockWidth, 250);

    // Clearing the target resets the captured values, so UndockWidth goes back to 0. SubKey and
    // Section, and so FullKey, stay.
    loader.SetTarget(nullptr);
    EXPECT_EQ(loader.UndockWidth, 0);
    EXPECT_EQ(loader.FullKey(), kWork + QStringLiteral("\\Objects Browser")) << "keys survive";
}
