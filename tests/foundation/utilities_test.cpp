/*
 * Tests several small utility classes. These are a text file writer that commits on close, and the
 * system information reader with its pure helpers for OS kind, hardware names and memory figures.
 * They also include form placement checks, date/time field formatting against a fake dataset, and
 * the version resource reader. The pure helpers get fixed inputs, so their results can be traced
 * by hand, while the live system test checks only properties any host meets. Error paths are
 * checked through each object's ErrorCode and ErrorMessage or through the type of exception
 * thrown.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "foundation/form_params.h"
#include "foundation/ver_info.h"
#include "foundation/zan_date_fields.h"
#include "foundation/zan_sys_info.h"
#include "foundation/zan_text_file.h"

using namespace tessaly;

namespace {
// The "<missing>" marker keeps a file that could not be read apart from one that is simply empty.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// ASSERT_TRUE returns from the current function, so a failed open ends only this helper and the
// calling test carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

TEST(ZanTextFile, WritesUtf8LinesEndedByCrLfAndReplacesTheFileOnClose)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.txt"));
    writeFile(path, "old content that must go\n");

    TZanTextFile file;
    file.SetFileName(QStringLiteral("  ") + path + QStringLiteral(" "));
    EXPECT_EQ(file.FileName(), path);
    ASSERT_TRUE(file.OpenForWriting()) << file.ErrorMessage().toStdString();
    EXPECT_TRUE(file.IsOpen());
    file.SetFileName(dir.filePath(QStringLiteral("other.txt")));
    EXPECT_EQ(file.FileName(), path) << "a new name is ignored while open";

    // The empty QString in the list writes a line with no text, which appears as a bare CRLF in
    // the expected bytes.
    for (const QString& line : {QStringLiteral("id;name"), QStringLiteral("1;Grüße"), QString()}) {
        file.Line = line;
        ASSERT_TRUE(file.WriteLine());
    }
    EXPECT_EQ(contentsOf(path), QByteArray("old content that must go\n")) << "replaced only on close";
    ASSERT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    // ü is C3 BC and ß is C3 9F in UTF-8; the literal is split before "e" because a \x escape
    // would otherwise take the e as one more hex digit.
    EXPECT_EQ(contentsOf(path), QByteArray("id;name\r\n1;Gr\xC3\xBC\xC3\x9F" "e\r\n\r\n"));

    {
        // The object is still open when this block ends, so its destructor has to close it and
        // replace the file.
        TZanTextFile scoped;
        scoped.SetFileName(path);
        ASSERT_TRUE(scoped.OpenForWriting());
        scoped.Line = QStringLiteral("last");
        ASSERT_TRUE(scoped.WriteLine());
    }
    EXPECT_EQ(contentsOf(path), QByteArray("last\r\n")) << "destruction closes the file";
}

TEST(ZanTextFile, FailuresAreReportedAndLeaveTheObjectUsable)
{
    QTemporaryDir dir;
    TZanTextFile file;
    EXPECT_TRUE(file.Close()) << "closing a file never opened succeeds";

    EXPECT_FALSE(file.OpenForWriting());
    // Without a name, Open sets code 1, and the message has an empty path between the prefix and
    // the CRLF.
    EXPECT_EQ(file.ErrorCode(), 1);
    EXPECT_EQ(file.ErrorMessage(), QStringLiteral("Cannot open file: \r\nUnassigned file name.."));

    // Line keeps "x" through the failures below, and that is the line written once a valid file is
    // open.
    file.Line = QStringLiteral("x");
    EXPECT_FALSE(file.WriteLine());
    EXPECT_TRUE(file.ErrorMessage().startsWith(QStringLiteral("Cannot write the value. ")));

    // Unlike the structured storage, the text file does not create a missing folder, so Open
    // fails.
    const QString unreachable = dir.filePath(QStringLiteral("no such folder/out.txt"));
    file.SetFileName(unreachable);
    EXPECT_FALSE(file.OpenForWriting());
    EXPECT_TRUE(file.ErrorMessage().startsWith(QStringLiteral("Cannot open file: ") + unreachable + QStringLiteral("\r\n")))
        << file.ErrorMessage().toStdString();
    EXPECT_FALSE(file.IsOpen());

    // After three failures the same object still opens, writes and closes normally.
    file.SetFileName(dir.filePath(QStringLiteral("out.txt")));
    ASSERT_TRUE(file.OpenForWriting());
    ASSERT_TRUE(file.WriteLine());
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(contentsOf(dir.filePath(QStringLiteral("out.txt"))), QByteArray("x\r\n"));
}

// OSKindOf maps a platform id, major and minor version and service-pack text to a kind number. For
// platform 1 with major 4, minors 0, 10 and 90 give 2, 3 and 5, and minor 3 gives 0. Minor 10 with
// service pack " A " gives 4, but "A" without the blanks gives 3, so the blanks matter. For
// platform 2, versions 3.51 and 4.0 give 6, and 5.0 to 5.2 give 7 to 9. Every other platform or
// version in the table gives 0.
TEST(ZanSysInfo, OSKindFollowsThePlatformAndVersionTable)
{
    struct Case {
        std::uint32_t platform, major, minor;
        const char* servicePack;
        std::uint8_t kind;
        bool nt;
    } cases[] = {
        {1, 4, 0, "", 2, false},       {1, 4, 10, " A ", 4, false}, {1, 4, 10, "", 3, false},
        {1, 4, 10, "A", 3, false},     {1, 4, 90, "", 5, false},    {1, 4, 3, "", 0, false},
        {1, 5, 0, "", 0, false},       {2, 3, 51, "", 6, true}, {2, 4, 0, "Service Pack 6", 6, true},
        {2, 5, 0, "", 7, true},        {2, 5, 1, "", 8, true},      {2, 5, 2, "", 9, true},
        {2, 5, 3, "", 0, false},       {2, 6, 0, "", 0, false},     {2, 10, 0, "", 0, false},
        {0, 6, 1, "#1 SMP", 0, false}, {3, 5, 1, "", 0, false},
    };
    for (const Case& c : cases) {
        const std::uint8_t kind = OSKindOf(c.platform, c.major, c.minor, QString::fromLatin1(c.servicePack));
        EXPECT_EQ(kind, c.kind) << c.platform << " " << c.major << "." << c.minor << " '" << c.servicePack << "'";
        TZanSysInfo info;
        info.OSKind = kind;
        // IsWindowsNT depends only on OSKind; in this table it is true for kinds 6 to 9 and false
        // for the rest.
        EXPECT_EQ(info.IsWindowsNT(), c.nt) << c.platform << " " << c.major << "." << c.minor;
    }
}

TEST(ZanSysInfo, NamesOfKeyboardsArchitecturesAndProcessors)
{
    // Number 8, just past a named keyboard, falls back to "Unknown".
    EXPECT_EQ(KeyboardDescription(7), QStringLiteral("Japanese keyboard"));
    EXPECT_EQ(KeyboardDescription(8), QStringLiteral("Unknown"));
    // Numbers 0 to 3 are named; 4 and up, and negative numbers, fall back to "UNKNOWN".
    const std::pair<int, const char*> architectures[] = {
        {0, "INTEL"}, {1, "MIPS"}, {2, "ALPHA"}, {3, "PPS"}, {4, "UNKNOWN"}, {9, "UNKNOWN"}, {-1, "UNKNOWN"}};
    for (const auto& [number, name] : architectures)
        EXPECT_EQ(ProcessorArchitectureName(number), QString::fromLatin1(name)) << number;
    // Only the listed processor types have names; 686, which is not among them, gives "UNKNOWN".
    const std::pair<int, const char*> processors[] = {
        {386, "386"}, {486, "486"}, {586, "586"}, {4000, "R4000"}, {21046, "21046"}, {21064, "21064"}, {686, "UNKNOWN"}};
    for (const auto& [type, name] : processors)
        EXPECT_EQ(ProcessorNameOf(type), QString::fromLatin1(name)) << type;
}

// MemoryStatusFromMeminfo parses kB figures from meminfo-style text and takes a total and a used
// virtual size. It converts everything to bytes and clamps each figure at the maximum of its type.
// TotalPhys stops at 2147483647, the signed 32-bit maximum, while the unsigned figures stop at
// 4294967295.
TEST(ZanSysInfo, MemoryFiguresSaturateAtTheir32BitMaximum)
{
    const QByteArray large = "MemTotal:       67108864 kB\n"   // 64 GiB
                             "MemFree:         1000000 kB\n"
                             "MemAvailable:   16777216 kB\n"   // 16 GiB
                             "SwapTotal:       1048576 kB\n"
                             "SwapFree:         524288 kB\n";
    // 67108864 kB is 2^36 bytes and MemAvailable is 2^34, both above the caps. The load is (64 −
    // 16) / 64 = 75 percent. The third argument is the used virtual size, and 2^47 − 2^30 left
    // over also saturates.
    const TMemoryStatus big = MemoryStatusFromMeminfo(large, std::uint64_t(1) << 47, 1 << 30);
    EXPECT_EQ(big.TotalPhys, 2147483647);
    EXPECT_EQ(big.AvailPhys, 4294967295u);
    EXPECT_EQ(big.MemoryLoad, 75u);
    EXPECT_EQ(big.TotalPageFile, 4294967295u);
    EXPECT_EQ(big.TotalVirtual, 4294967295u);
    EXPECT_EQ(big.AvailVirtual, 4294967295u);

    // 1024 kB is 1048576 bytes and 256 kB free is 262144 bytes; with no MemAvailable line the load
    // is (1024 − 256) / 1024 = 75 percent.
    const QByteArray small = "MemTotal:  1024 kB\nMemFree: 256 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n";
    const TMemoryStatus little = MemoryStatusFromMeminfo(small, 0xC0000000ull, 0x40000000ull);
    EXPECT_EQ(little.TotalPhys, 1048576);
    EXPECT_EQ(little.AvailPhys, 262144u) << "free memory stands in when no available figure is given";
    EXPECT_EQ(little.MemoryLoad, 75u);
    // TotalPageFile is total physical memory plus total swap, here 1048576 + 0.
    EXPECT_EQ(little.TotalPageFile, 1048576u);
    EXPECT_EQ(little.TotalVirtual, 0xC0000000u);
    // A total of 0xC0000000 minus 0x40000000 used leaves 0x80000000 available.
    EXPECT_EQ(little.AvailVirtual, 0x80000000u);

    // Lines that cannot be parsed give zeros. The load stays 0 with a zero total, and available
    // virtual stays 0 when used (5) exceeds total (0).
    const TMemoryStatus none = MemoryStatusFromMeminfo("garbage\nMemTotal: lots\n", 0, 5);
    EXPECT_EQ(none.TotalPhys, 0);
    EXPECT_EQ(none.MemoryLoad, 0u);
    EXPECT_EQ(none.AvailVirtual, 0u);
}

// The values depend on the host, so only properties any host meets are checked; on this platform
// the kind table gives 0 and no keyboard name is filled in.
TEST(ZanSysInfo, ReadsThisComputer)
{
    TZanSysInfo info;
    EXPECT_EQ(info.ErrorCode(), 0);
    EXPECT_EQ(info.OSKind, 0);
    EXPECT_FALSE(info.IsWindowsNT());
    EXPECT_GT(info.OSMajorVersion, 0);
    EXPECT_FALSE(info.ComputerName.isEmpty());
    // The expected user name comes from the password entry of the effective user id.
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(info.UserName, QString::fromLocal8Bit(user->pw_name));
    EXPECT_GE(info.ProcessorCount, 1);
    EXPECT_NE(info.ActiveProcessorMask, 0u);
    EXPECT_EQ(info.PageSize, static_cast<std::uint32_t>(sysconf(_SC_PAGESIZE)));
    EXPECT_GT(info.TotalPhys, 0);
    EXPECT_LE(info.MemoryLoad, 100u);
    EXPECT_TRUE(info.KeyboardName.isEmpty());
    EXPECT_FALSE(info.ProcessorArchitecture.isEmpty());

    // ReadSystemInfo reads everything again, overwriting fields changed since construction.
    info.ComputerName = QStringLiteral("changed");
    EXPECT_TRUE(info.ReadSystemInfo());
    EXPECT_NE(info.ComputerName, QStringLiteral("changed"));
}

// Validate is true only when Left, Top, Height and Width are all above zero; each failing row
// makes one value zero or negative, and after Clear Validate is false.
TEST(FormParams, AppliedOnlyWhenAllFourValuesArePositive)
{
    struct Case {
        std::int32_t left, top, height, width;
        bool valid;
    } cases[] = {{1, 1, 1, 1, true}, {10, 20, 300, 400, true}, {0, 20, 300, 400, false},
                 {10, 0, 300, 400, false}, {10, 20, -5, 400, false}, {10, 20, 300, 0, false}};
    for (const Case& c : cases) {
        TFormParams params;
        params.Left = c.left;
        params.Top = c.top;
        params.Height = c.height;
        params.Width = c.width;
        EXPECT_EQ(params.Validate(), c.valid) << c.left << "," << c.top << "," << c.height << "," << c.width;
        params.Clear();
        EXPECT_FALSE(params.Validate());
    }
}

namespace {
// Stands in for a dataset with four fields of kinds Date, Time, DateTime and Other, whose formats
// are indexed in the same order. Setting failing makes SetDisplayFormat throw, which drives the
// error path of Apply.
class FakeDataSet : public TDataSetFields {
public:
    bool IsOpen() const override { return open; }
    int FieldCount() const override { return static_cast<int>(kinds.size()); }
    TFieldKind FieldKind(int field) const override { return kinds[field]; }
    QString DisplayFormat(int field) const override { return formats[field]; }
    void SetDisplayFormat(int field, const QString& format) override
    {
        if (failing)
            throw std::runtime_error("field is read-only");
        formats[field] = format;
    }

    bool open = true;
    bool failing = false;
    std::vector<TFieldKind> kinds{TFieldKind::Date, TFieldKind::Time, TFieldKind::DateTime, TFieldKind::Other};
    std::vector<QString> formats{4};
};
} // namespace

TEST(ZanDateFields, FormatsDateTimeFieldsAlone)
{
    FakeDataSet dataSet;
    TZanDateFields dateFields;
    EXPECT_FALSE(dateFields.DisplayFormat().isEmpty()) << "starts as the short date format";
    EXPECT_TRUE(dateFields.Apply()) << "no dataset";
    dateFields.DataSet = &dataSet;
    dateFields.SetDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    // An empty format is ignored, so the previous one stays.
    dateFields.SetDisplayFormat(QString());
    EXPECT_EQ(dateFields.DisplayFormat(), QStringLiteral("dd/MM/yyyy HH:mm:ss"));

    dataSet.open = false;
    // A closed dataset is left untouched, and Apply still reports success.
    EXPECT_TRUE(dateFields.Apply());
    EXPECT_EQ(dataSet.formats, std::vector<QString>(4));

    dataSet.open = true;
    EXPECT_TRUE(dateFields.Apply());
    // Only the DateTime field at index 2 takes the format; the Date, Time and Other fields keep
    // theirs.
    EXPECT_EQ(dataSet.formats,
              (std::vector<QString>{QString(), QString(), QStringLiteral("dd/MM/yyyy HH:mm:ss"), QString()}));

    dataSet.failing = true;
    EXPECT_FALSE(dateFields.Apply());
    // The text of the thrown exception follows the fixed prefix.
    EXPECT_EQ(dateFields.ErrorMessage(), QStringLiteral("Cannot format date/time fields. field is read-only"));
}

TEST(VerInfo, OwnExecutableCarriesTheBuildsVersionData)
{
    // An empty file name reads the version data of the running test executable itself.
    const TVerInfo info(QString{});
    EXPECT_EQ(info.GetString(0), QStringLiteral("Korvane"));
    EXPECT_EQ(info.GetString(7), QStringLiteral("Tessaly"));
    // Only the first two parts of the file version are fixed by this check.
    EXPECT_TRUE(info.GetString(2).startsWith(QStringLiteral("3.4."))) << info.GetString(2).toStdString();
    EXPECT_EQ(info.GetString(9), QString()) << "no comments";
    // Index 10 is past the ten key names, so it yields an empty string.
    EXPECT_EQ(info.GetString(10), QString());
    EXPECT_EQ(info.FirstTranslation().Language, 0x0409);
    ASSERT_EQ(info.KeyNames.size(), 10);
    EXPECT_EQ(info.KeyNames[0], QStringLiteral("Company Name"));
    EXPECT_EQ(info.KeyNames[2], QStringLiteral("File Version"));
    EXPECT_EQ(info.KeyNames[7], QStringLiteral("Product Name"));
    EXPECT_EQ(info.KeyNames[9], QStringLiteral("Comments"));

    QTemporaryDir dir;
    const QString foreign = dir.filePath(QStringLiteral("other"));
    writeFile(foreign, "#!/bin/sh\n");
    // A shell script carries no version resource, so the constructor throws.
    EXPECT_THROW(TVerInfo{foreign}, ENoVerInfoError);
}

// The version resource is built by hand so each failure can be triggered by changing one field.
TEST(VerInfo, FlagsLookupsAndFailures)
{
    TVersionResource resource;
    resource.Size = 100;
    resource.Translations = {{0x0C0A, 0x04B0}, {0x0409, 0x04E4}};
    resource.HasFixedInfo = true;
    resource.Fixed.FileFlagsMask = VersionFlags::Debug | VersionFlags::PreRelease | VersionFlags::SpecialBuild;
    resource.Fixed.FileFlags = VersionFlags::Debug | VersionFlags::PrivateBuild | VersionFlags::SpecialBuild
                               | VersionFlags::PreRelease;
    resource.Strings.insert(QStringLiteral("\\StringFileInfo\\0c0a04b0\\ProductName"), QStringLiteral("Producto"));
    resource.Strings.insert(QStringLiteral("\\StringFileInfo\\040904e4\\ProductName"), QStringLiteral("Product"));

    const TVerInfo info(QStringLiteral("x"), resource);
    // Flag texts come only from flags set in both FileFlags and FileFlagsMask, listed in the order
    // Pre-release, Special build, Debug.
    EXPECT_EQ(info.FlagTexts, (QStringList{QStringLiteral("Pre-release"), QStringLiteral("Special build"),
                                           QStringLiteral("Debug")}))
        << "private build is not in the mask";
    // Lookups build the key from the first translation's language and code page as eight
    // lower-case hex digits, here 0c0a04b0.
    EXPECT_EQ(info.GetString(7), QStringLiteral("Producto")) << "the first translation";
    EXPECT_EQ(info.GetString(0), QString());

    // Returns the caught type and message, or "none" if construction succeeds; the handlers are
    // tried in the order written.
    const auto failure = [](TVersionResource r) -> std::string {
        try {
            TVerInfo broken(QStringLiteral("x"), r);
        } catch (const ENoVerInfoError& e) {
            return std::string("ENoVerInfoError: ") + e.what();
        } catch (const eNoFixeVerInfo& e) {
            return std::string("eNoFixeVerInfo: ") + e.what();
        } catch (const EVerInfoError& e) {
            return std::string("EVerInfoError: ") + e.what();
        }
        return "none";
    };
    // Each case starts again from a copy of the valid resource, so only one input is broken at a
    // time.
    TVersionResource r = resource;
    r.Size = 0;
    EXPECT_EQ(failure(r), "ENoVerInfoError: No Version Info Available.");
    r = resource;
    r.Readable = false;
    EXPECT_EQ(failure(r), "EVerInfoError: Cannot obtain version info.");
    r = resource;
    r.Translations.clear();
    EXPECT_EQ(failure(r), "EVerInfoError: No language info.");
    r = resource;
    r.HasFixedInfo = false;
    EXPECT_EQ(failure(r), "eNoFixeVerInfo: No fixed file info");
}
