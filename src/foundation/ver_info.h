#pragma once

#include <cstdint>
#include <stdexcept>
#include <QMap>
#include <QString>
#include <QStringList>

namespace tessaly {

class EVerInfoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The file carries no version data.
class ENoVerInfoError : public EVerInfoError {
public:
    using EVerInfoError::EVerInfoError;
};
// The version data has no fixed file information.
class eNoFixeVerInfo : public EVerInfoError {
public:
    using EVerInfoError::EVerInfoError;
};

// Version data as an executable carries it: translations, fixed information and a string table
// keyed by path ("\StringFileInfo\040904e4\ProductName").
struct TVersionResource {
    struct Translation {
        std::uint16_t Language = 0;
        std::uint16_t CodePage = 0;
    };
    struct FixedFileInfo {
        std::uint16_t FileVersion[4] = {0, 0, 0, 0};
        std::uint16_t ProductVersion[4] = {0, 0, 0, 0};
        std::uint32_t FileFlagsMask = 0;
        std::uint32_t FileFlags = 0;
    };

    // Size 0: no version data at all.
    std::uint32_t Size = 0;
    bool Readable = true;
    QList<Translation> Translations;
    bool HasFixedInfo = false;
    FixedFileInfo Fixed;
    QMap<QString, QString> Strings;
};

// Version flags of the fixed information.
namespace VersionFlags {
constexpr std::uint32_t Debug = 0x01;
constexpr std::uint32_t PreRelease = 0x02;
constexpr std::uint32_t PrivateBuild = 0x08;
constexpr std::uint32_t SpecialBuild = 0x20;
} // namespace VersionFlags

// The version data of Tessaly's own programs, generated from the build's project version.
const TVersionResource& ApplicationVersionResource();

// The version data of one executable. Tessaly's programs carry theirs compiled in; any other file
// has none.
class TVerInfo {
public:
    // The ten standard string keys, in their standard order.
    static const QStringList& StringKeys();

    // Reads the version data of a file: Tessaly's own executable (or an empty name) gives the
    // compiled-in data. Raises ENoVerInfoError, EVerInfoError or eNoFixeVerInfo.
    explicit TVerInfo(const QString& fileName);
    TVerInfo(const QString& fileName, const TVersionResource& resource);

    // The string of key `index` (0 company name, 2 file version, 7 product name, 9 comments) in the
    // first translation; empty when missing.
    QString GetString(int index) const;

    const TVersionResource::Translation& FirstTranslation() const { return m_translation; }
    const TVersionResource::FixedFileInfo& FixedInfo() const { return m_resource.Fixed; }

    QString FileName;
    // "Pre-release", "Private build", "Special build", "Debug" for flags set in both the flags and
    // their mask, in that order.
    QStringList FlagTexts;
    // A display name for each string key ("Company Name", …, "Comments").
    QStringList KeyNames;

private:
    void read();

    TVersionResource m_resource;
    TVersionResource::Translation m_translation;
};

} // namespace tessaly
