/*
 * Finds the version data of an executable and presents it as a string table, a list of flag texts
 * and display names for the ten standard keys. A file name resolves to the compiled-in data only
 * when it names the running program or is blank; any other file gets an empty resource, which
 * makes the constructor throw. Construction runs read(), which checks the resource and fills
 * FlagTexts and KeyNames, after which GetString looks strings up under the first translation.
 */
#include "foundation/ver_info.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace tessaly {

namespace {
// A blank name counts as the running program. Otherwise both paths are made canonical, so a file
// that does not exist (empty canonical path) never matches.
bool isOwnExecutable(const QString& fileName)
{
    if (fileName.trimmed().isEmpty())
        return true;
    // Without a QCoreApplication instance, the path comes from the /proc/self/exe link instead of
    // applicationFilePath().
    const QString own = QCoreApplication::instance()
                            ? QCoreApplication::applicationFilePath()
                            : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString given = QFileInfo(fileName).canonicalFilePath();
    return !given.isEmpty() && given == QFileInfo(own).canonicalFilePath();
}

TVersionResource resourceOf(const QString& fileName)
{
    return isOwnExecutable(fileName) ? ApplicationVersionResource() : TVersionResource();
}
} // namespace

const QStringList& TVerInfo::StringKeys()
{
    static const QStringList keys = {
        QStringLiteral("CompanyName"),     QStringLiteral("FileDescription"), QStringLiteral("FileVersion"),
        QStringLiteral("InternalName"),    QStringLiteral("LegalCopyright"),  QStringLiteral("LegalTrademarks"),
        QStringLiteral("OriginalFilename"), QStringLiteral("ProductName"),    QStringLiteral("ProductVersion"),
        QStringLiteral("Comments"),
    };
    return keys;
}

// read() throws from here, so a TVerInfo exists only for a resource that passed every check.
TVerInfo::TVerInfo(const QString& fileName)
    : FileName(fileName)
    , m_resource(resourceOf(fileName))
{
    read();
}

TVerInfo::TVerInfo(const QString& fileName, const TVersionResource& resource)
    : FileName(fileName)
    , m_resource(resource)
{
    read();
}

// The checks run in a fixed order, so a resource with Size 0 reports ENoVerInfoError even when it
// also lacks translations and fixed information. read() appends to FlagTexts, so it is run once
// per object.
void TVerInfo::read()
{
    if (m_resource.Size == 0)
        throw ENoVerInfoError("No Version Info Available.");
    if (!m_resource.Readable)
        throw EVerInfoError("Cannot obtain version info.");
    if (m_resource.Translations.isEmpty())
        throw EVerInfoError("No language info.");
    if (!m_resource.HasFixedInfo)
        throw eNoFixeVerInfo("No fixed file info");
    m_translation = m_resource.Translations.first();

    // Only flags that are also set in the mask count. For example, flags 0x0B with mask 0x3F give
    // Pre-release, Private build and Debug, in the order of the table below.
    const std::uint32_t flags = m_resource.Fixed.FileFlags & m_resource.Fixed.FileFlagsMask;
    const std::pair<std::uint32_t, const char*> texts[] = {
        {VersionFlags::PreRelease, "Pre-release"},
        {VersionFlags::PrivateBuild, "Private build"},
        {VersionFlags::SpecialBuild, "Special build"},
        {VersionFlags::Debug, "Debug"},
    };
    for (const auto& [flag, text] : texts) {
        if (flags & flag)
            FlagTexts.append(QString::fromLatin1(text));
    }
    KeyNames = {
        QStringLiteral("Company Name"),     QStringLiteral("File Description"), QStringLiteral("File Version"),
        QStringLiteral("Internal Name"),    QStringLiteral("Legal Copyright"),  QStringLiteral("Legal Trademarks"),
        QStringLiteral("Original Filename"), QStringLiteral("Product Name"),    QStringLiteral("Product Version"),
        QStringLiteral("Comments"),
    };
}

QString TVerInfo::GetString(int index) const
{
    // Indexes outside the ten keys give an empty string instead of failing.
    if (index < 0 || index >= StringKeys().size())
        return QString();
    // Language and code page are each written as four lowercase hex digits. For example, 0x0409
    // and 0x04E4 with key 0 give "\StringFileInfo\040904e4\CompanyName".
    const QString path = QStringLiteral("\\StringFileInfo\\%1%2\\%3")
                             .arg(m_translation.Language, 4, 16, QLatin1Char('0'))
                             .arg(m_translation.CodePage, 4, 16, QLatin1Char('0'))
                             .arg(StringKeys()[index]);
    return m_resource.Strings.value(path);
}

} // namespace tessaly
