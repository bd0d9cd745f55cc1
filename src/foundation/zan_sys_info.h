#pragma once

#include <cstdint>
#include <QByteArray>
#include <QString>

#include "foundation/zan_object.h"

namespace tessaly {

// Operating-system families as version records number them; anything else (Linux included) is
// another platform.
namespace OSPlatform {
constexpr std::uint32_t Windows9x = 1;
constexpr std::uint32_t WindowsNT = 2;
} // namespace OSPlatform

// The operating-system kind code of a platform and version: 2 Windows 95, 3 Windows 98, 4 Windows 98
// second edition, 5 Windows Me, 6 Windows NT, 7 Windows 2000, 8 Windows XP, 9 Windows Server 2003,
// 0 anything else.
std::uint8_t OSKindOf(std::uint32_t platform, std::uint32_t major, std::uint32_t minor,
                      const QString& servicePack);
// The standard description of keyboard types 1 to 7; "Unknown" for others.
QString KeyboardDescription(int type);
// "INTEL" 0, "MIPS" 1, "ALPHA" 2, "PPS" 3, "UNKNOWN" for any other architecture number.
QString ProcessorArchitectureName(int architecture);
// "386", "486", "586", "R4000", "21046", "21064" by processor type, else "UNKNOWN".
QString ProcessorNameOf(int processorType);

// Memory figures as the system information keeps them: bytes, each held at its 32-bit maximum when
// larger, and the load in percent.
struct TMemoryStatus {
    std::uint32_t MemoryLoad = 0;
    std::int32_t TotalPhys = 0;
    std::uint32_t AvailPhys = 0;
    std::uint32_t TotalVirtual = 0;
    std::uint32_t AvailVirtual = 0;
    std::uint32_t TotalPageFile = 0;
    std::uint32_t AvailPageFile = 0;
};
// From the text of /proc/meminfo (physical memory and swap; the page file is memory plus swap) and
// the process's address space: its size and what it uses.
TMemoryStatus MemoryStatusFromMeminfo(const QByteArray& meminfo, std::uint64_t addressSpace,
                                      std::uint64_t addressSpaceUsed);

// A snapshot of facts about the computer and the operating system, read from Linux: the kernel's
// name and version (uname), /proc/meminfo, /proc/cpuinfo, the user and host names. The kind code
// is computed from the platform and version as on any system, so it is 0 here.
class TZanSysInfo : public TZanObject {
public:
    // Reads everything at once.
    TZanSysInfo();
    QString ClassName() const override { return QStringLiteral("TZanSysInfo"); }

    // All strings empty, all numbers 0.
    void Clear() override;
    // Gathers everything anew; false with "Cannot get system info: %s" when a step fails.
    bool ReadSystemInfo();
    // True exactly for the Windows NT family kinds 6 to 9.
    bool IsWindowsNT() const { return OSKind >= 6 && OSKind <= 9; }

    std::uint8_t OSKind = 0;
    std::uint16_t OSMajorVersion = 0;
    std::uint16_t OSMinorVersion = 0;
    std::uint16_t OSBuildNumber = 0;
    QString OSServicePack;
    QString ComputerName;
    QString UserName;
    QString SystemDir;
    QString WindowsDir;
    QString KeyboardName;
    std::int16_t KeyboardType = 0;
    std::int16_t FunctionKeys = 0;
    QString ProcessorArchitecture;
    std::uint32_t PageSize = 0;
    std::uint32_t MinAppAddress = 0;
    std::uint32_t MaxAppAddress = 0;
    std::uint32_t ActiveProcessorMask = 0;
    std::uint16_t ProcessorCount = 0;
    QString ProcessorName;
    std::uint32_t AllocationGranularity = 0;
    std::int32_t TotalPhys = 0;
    std::uint32_t MemoryLoad = 0;
    std::uint32_t AvailPhys = 0;
    std::uint32_t TotalVirtual = 0;
    std::uint32_t AvailVirtual = 0;
    std::uint32_t TotalPageFile = 0;
    std::uint32_t AvailPageFile = 0;

private:
    void readProcessor();
    void readMemory();
    void readUserName();
    void readKeyboard();
    void readVersion();
    void readComputerName();
    void readFolders();
};

} // namespace tessaly
