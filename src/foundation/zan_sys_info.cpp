/*
 * Gathers a snapshot of machine and system facts from Linux sources and puts them into fields
 * shaped like Windows version and memory records. ReadSystemInfo clears every field, then runs the
 * read steps in a fixed order inside one try block, so an exception in any step skips the rest and
 * sets a failure message. Free helpers parse /proc text, clamp 64-bit figures into the 32-bit
 * fields and turn numeric codes into names; they take plain inputs and need no TZanSysInfo.
 */
#include "foundation/zan_sys_info.h"

#include <algorithm>
#include <limits>

#include <pwd.h>
#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

namespace tessaly {

namespace {

// Clamps instead of truncating: 5 GiB (5368709120) becomes 4294967295 rather than wrapping to
// 1073741824.
std::uint32_t saturate32(std::uint64_t value)
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

std::int32_t saturateSigned32(std::uint64_t value)
{
    return static_cast<std::int32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // /proc files report a size of 0; read up to a bound rather than trusting it.
    return file.read(1 << 20);
}

// The value of "Name:   1234 kB" lines, in bytes; -1 when absent.
qint64 meminfoBytes(const QByteArray& meminfo, const char* name)
{
    const QByteArray prefix = QByteArray(name) + ':';
    for (const QByteArray& line : meminfo.split('\n')) {
        if (!line.startsWith(prefix))
            continue;
        const QList<QByteArray> parts = line.mid(prefix.size()).simplified().split(' ');
        bool ok = false;
        const qint64 number = parts.value(0).toLongLong(&ok);
        if (!ok || number < 0)
            return -1;
        // Example: "MemTotal:       16384 kB" splits into "16384" and "kB", giving 16777216 bytes;
        // a value with no unit is taken as bytes.
        const bool kilobytes = parts.value(1).toLower() == "kb";
        // Multiplying would overflow qint64, so the largest value is returned instead.
        if (kilobytes && number > std::numeric_limits<qint64>::max() / 1024)
            return std::numeric_limits<qint64>::max();
        return kilobytes ? number * 1024 : number;
    }
    return -1;
}

// First "name : value" of /proc/cpuinfo.
QString cpuinfoValue(const QByteArray& cpuinfo, const char* name)
{
    for (const QByteArray& line : cpuinfo.split('\n')) {
        const int colon = line.indexOf(':');
        // colon > 0 skips lines that have no colon or begin with one; keys are compared after
        // trimming the tab padding, so "cpu family\t: 6" yields "6".
        if (colon > 0 && line.left(colon).trimmed() == name)
            return QString::fromUtf8(line.mid(colon + 1).trimmed());
    }
    return QString();
}

// Architecture numbers of the version records for the machine names uname reports.
int architectureNumber(const QString& machine)
{
    static const QRegularExpression x86(QStringLiteral("^i[3-6]86$"));
    // Matches i386 through i686 only; the numbers returned feed ProcessorArchitectureName, where 9
    // and 12 come out as "UNKNOWN".
    if (x86.match(machine).hasMatch())
        return 0;
    if (machine.startsWith(QLatin1String("mips")))
        return 1;
    if (machine.startsWith(QLatin1String("alpha")))
        return 2;
    if (machine.startsWith(QLatin1String("ppc")) || machine.startsWith(QLatin1String("powerpc")))
        return 3;
    if (machine == QLatin1String("x86_64"))
        return 9;
    if (machine == QLatin1String("aarch64"))
        return 12;
    return -1;
}

} // namespace

std::uint8_t OSKindOf(std::uint32_t platform, std::uint32_t major, std::uint32_t minor,
                      const QString& servicePack)
{
    if (platform == OSPlatform::Windows9x && major == 4) {
        if (minor == 0)
            return 2;
        // For minor 10 the second character of the service-pack text decides: " A" gives 4,
        // anything shorter or different gives 3.
        if (minor == 10)
            return servicePack.size() >= 2 && servicePack[1] == u'A' ? 4 : 3;
        if (minor == 90)
            return 5;
        return 0;
    }
    if (platform == OSPlatform::WindowsNT) {
        // Every NT version up to 4 is one kind; only 5.0, 5.1 and 5.2 have kinds of their own, and
        // NT 6 and later fall through to 0.
        if (major <= 4)
            return 6;
        if (major == 5) {
            switch (minor) {
            case 0:
                return 7;
            case 1:
                return 8;
            case 2:
                return 9;
            default:
                return 0;
            }
        }
    }
    return 0;
}

QString KeyboardDescription(int type)
{
    switch (type) {
    case 1:
        return QStringLiteral("IBM PC/XT or compatible (83-key) keyboard");
    case 2:
        return QStringLiteral("Olivetti \"ICO\" (102-key) keyboard");
    case 3:
        return QStringLiteral("IBM PC/AT (84-key) or similar keyboard");
    case 4:
        return QStringLiteral("IBM enhanced (101- or 102-key) keyboard");
    case 5:
        return QStringLiteral("Nokia 1050 and similar keyboards");
    case 6:
        return QStringLiteral("Nokia 9140 and similar keyboards");
    case 7:
        return QStringLiteral("Japanese keyboard");
    default:
        return QStringLiteral("Unknown");
    }
}

QString ProcessorArchitectureName(int architecture)
{
    switch (architecture) {
    case 0:
        return QStringLiteral("INTEL");
    case 1:
        return QStringLiteral("MIPS");
    case 2:
        return QStringLiteral("ALPHA");
    case 3:
        return QStringLiteral("PPS");
    default:
        return QStringLiteral("UNKNOWN");
    }
}

QString ProcessorNameOf(int processorType)
{
    switch (processorType) {
    case 386:
        return QStringLiteral("386");
    case 486:
        return QStringLiteral("486");
    case 586:
        return QStringLiteral("586");
    case 4000:
        return QStringLiteral("R4000");
    case 21046:
        return QStringLiteral("21046");
    case 21064:
        return QStringLiteral("21064");
    default:
        return QStringLiteral("UNKNOWN");
    }
}

TMemoryStatus MemoryStatusFromMeminfo(const QByteArray& meminfo, std::uint64_t addressSpace,
                                      std::uint64_t addressSpaceUsed)
{
    const auto field = [&](const char* name) {
        const qint64 bytes = meminfoBytes(meminfo, name);
        return bytes < 0 ? std::uint64_t(0) : std::uint64_t(bytes);
    };
    const std::uint64_t total = field("MemTotal");
    std::uint64_t available = field("MemAvailable");
    // Falls back to MemFree only when MemAvailable is missing or unreadable; a MemAvailable of 0
    // is kept.
    if (meminfoBytes(meminfo, "MemAvailable") < 0)
        available = field("MemFree");
    // Available is capped at total so total - available below cannot wrap; swap free is capped at
    // swap total the same way.
    available = std::min(available, total);
    const std::uint64_t swapTotal = field("SwapTotal");
    const std::uint64_t swapFree = std::min(field("SwapFree"), swapTotal);

    TMemoryStatus status;
    status.TotalPhys = saturateSigned32(total);
    status.AvailPhys = saturate32(available);
    // The load comes from the 64-bit values before clamping: total 1000 and available 250 give 750
    // * 100 / 1000 = 75 percent; a total of 0 gives 0 instead of a division by zero.
    status.MemoryLoad = total == 0 ? 0 : static_cast<std::uint32_t>((total - available) * 100 / total);
    status.TotalPageFile = saturate32(total + swapTotal);
    status.AvailPageFile = saturate32(available + swapFree);
    status.TotalVirtual = saturate32(addressSpace);
    // Used is capped at the size first, so a process reporting more than the assumed space has 0
    // available rather than a wrapped figure.
    status.AvailVirtual = saturate32(addressSpace - std::min(addressSpace, addressSpaceUsed));
    return status;
}

TZanSysInfo::TZanSysInfo()
{
    // The object is filled on construction; a failure shows only through ErrorCode and
    // ErrorMessage.
    ReadSystemInfo();
}

void TZanSysInfo::Clear()
{
    TZanObject::Clear();
    OSKind = 0;
    OSMajorVersion = OSMinorVersion = OSBuildNumber = 0;
    OSServicePack.clear();
    ComputerName.clear();
    UserName.clear();
    SystemDir.clear();
    WindowsDir.clear();
    KeyboardName.clear();
    KeyboardType = FunctionKeys = 0;
    ProcessorArchitecture.clear();
    PageSize = MinAppAddress = MaxAppAddress = ActiveProcessorMask = 0;
    ProcessorCount = 0;
    ProcessorName.clear();
    AllocationGranularity = 0;
    TotalPhys = 0;
    MemoryLoad = AvailPhys = TotalVirtual = AvailVirtual = TotalPageFile = AvailPageFile = 0;
}

bool TZanSysInfo::ReadSystemInfo()
{
    // Clearing first means a second call keeps nothing from the previous read; steps after a
    // failing one keep their cleared values.
    Clear();
    try {
        readProcessor();
        readMemory();
        readUserName();
        readKeyboard();
        readVersion();
        readComputerName();
        readFolders();
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure,
                 FormatMessage(QStringLiteral("Cannot get system info: %s"), {CurrentExceptionMessage()}));
        return false;
    }
}

void TZanSysInfo::readProcessor()
{
    const long pageSize = sysconf(_SC_PAGESIZE);
    // A non-positive sysconf result leaves the page size 0, which AllocationGranularity and the
    // MinAppAddress fallback then copy.
    PageSize = pageSize > 0 ? saturate32(std::uint64_t(pageSize)) : 0;
    // Memory is mapped in whole pages; there is no coarser granularity.
    AllocationGranularity = PageSize;
    bool ok = false;
    const qint64 minAddress = readFile(QStringLiteral("/proc/sys/vm/mmap_min_addr")).trimmed().toLongLong(&ok);
    MinAppAddress = ok && minAddress >= 0 ? saturate32(std::uint64_t(minAddress)) : PageSize;
    // On 64-bit builds the true maximum does not fit, so the field holds the 32-bit maximum.
    MaxAppAddress = sizeof(void*) >= 8 ? std::numeric_limits<std::uint32_t>::max() : 0xBFFFFFFFu;

    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    ProcessorCount = online > 0 ? static_cast<std::uint16_t>(std::min<long>(online, 0xFFFF)) : 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        // Only CPUs 0 to 31 fit the 32-bit mask; higher ones are left out even when allowed, and a
        // failed affinity call leaves the mask 0.
        for (int cpu = 0; cpu < 32; ++cpu) {
            if (CPU_ISSET(cpu, &set))
                ActiveProcessorMask |= 1u << cpu;
        }
    }

    struct utsname names {};
    const int architecture = uname(&names) == 0 ? architectureNumber(QString::fromUtf8(names.machine)) : -1;
    ProcessorArchitecture = ProcessorArchitectureName(architecture);
    int processorType = 0;
    // The cpu family is read only for the two x86 numbers: family 6 gives 586, family 3 gives 386,
    // and any other machine keeps type 0, named "UNKNOWN".
    if (architecture == 0 || architecture == 9) {
        const int family = cpuinfoValue(readFile(QStringLiteral("/proc/cpuinfo")), "cpu family").toInt();
        processorType = family == 3 ? 386 : family == 4 ? 486 : family >= 5 ? 586 : 0;
    }
    ProcessorName = ProcessorNameOf(processorType);
}

void TZanSysInfo::readMemory()
{
    const QByteArray meminfo = readFile(QStringLiteral("/proc/meminfo"));
    if (meminfo.isEmpty())
        return;
    // The process's own address space: the user half of a 64-bit space, or 3 GiB on 32 bits.
    const std::uint64_t addressSpace = sizeof(void*) >= 8 ? (std::uint64_t(1) << 47) : 0xC0000000ull;
    // VmSize is given in kB like meminfo, so the same parser yields bytes; when it is missing the
    // process counts as using nothing.
    const qint64 used = meminfoBytes(readFile(QStringLiteral("/proc/self/status")), "VmSize");
    const TMemoryStatus status = MemoryStatusFromMeminfo(meminfo, addressSpace, used < 0 ? 0 : std::uint64_t(used));
    MemoryLoad = status.MemoryLoad;
    TotalPhys = status.TotalPhys;
    AvailPhys = status.AvailPhys;
    TotalVirtual = status.TotalVirtual;
    AvailVirtual = status.AvailVirtual;
    TotalPageFile = status.TotalPageFile;
    AvailPageFile = status.AvailPageFile;
}

void TZanSysInfo::readUserName()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(size > 0 ? size : 16384, '\0');
    struct passwd entry {};
    struct passwd* result = nullptr;
    // Falls back to the USER environment variable when no passwd entry is found; either name is
    // cut to 256 characters.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_name)
        UserName = QString::fromLocal8Bit(result->pw_name).left(256);
    else
        UserName = qEnvironmentVariable("USER").left(256);
}

void TZanSysInfo::readKeyboard()
{
    // Linux reports no keyboard type, which counts as type 0: the keyboard fields stay empty.
}

void TZanSysInfo::readVersion()
{
    struct utsname names {};
    if (uname(&names) != 0)
        return;
    // "6.1.0-18-amd64": major, minor and the third number as the build.
    const QString release = QString::fromUtf8(names.release);
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = numbers.match(release);
    const auto part = [&](int i) {
        // A missing part captures an empty string, which converts to 0: "5.15-rc1" gives major 5,
        // minor 15, build 0; parts above 65535 are capped.
        return static_cast<std::uint16_t>(std::min(match.captured(i).toUInt(), 0xFFFFu));
    };
    if (match.hasMatch()) {
        OSMajorVersion = part(1);
        OSMinorVersion = part(2);
        OSBuildNumber = part(3);
    }
    // The kernel's version text from uname is stored as the service-pack string.
    OSServicePack = QString::fromUtf8(names.version);
    // Platform 0 is neither 9x nor NT, so OSKind is always 0 here and IsWindowsNT is false.
    OSKind = OSKindOf(0, OSMajorVersion, OSMinorVersion, OSServicePack);
}

void TZanSysInfo::readComputerName()
{
    char name[257] = {};
    if (gethostname(name, sizeof(name) - 1) == 0)
        ComputerName = QString::fromLocal8Bit(name);
    if (ComputerName.isEmpty())
        ComputerName = QSysInfo::machineHostName();
}

void TZanSysInfo::readFolders()
{
    // The nearest Linux counterparts of the system folder and the operating system's own folder.
    SystemDir = QStringLiteral("/usr/lib");
    WindowsDir = QStringLiteral("/usr");
}

} // namespace tessaly
