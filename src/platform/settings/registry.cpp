/*
 * Emulates a registry tree on top of an INI file through QSettings. Keys become '/'-separated
 * settings groups and values become settings keys, and names are percent-encoded where a slash or
 * backslash would split them. Key paths are resolved segment by segment against the stored names
 * without regard to case. The open key is kept as a group path that value reads and writes are
 * joined to. The root decides which file m_settings holds, and flush syncs that file and raises
 * ERegistryException on an access error.
 */
#include "platform/settings/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace tessaly::settings {

namespace {

// QSettings takes both slashes as group separators, so a name that holds one (or the escape
// character itself) is percent-encoded before it becomes a settings key. An empty value name (the
// key's default value) becomes a lone "%", which no encoded name can be.
QString encodeName(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("%");
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c == u'%')
            out += QLatin1String("%25");
        else if (c == u'/')
            out += QLatin1String("%2F");
        else if (c == u'\\')
            out += QLatin1String("%5C");
        else
            out += c;
    }
    return out;
}

QString decodeName(const QString& encoded)
{
    if (encoded == QLatin1String("%"))
        return QString();
    QString out;
    out.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        // Only the three escapes that encodeName writes are undone; any other '%' is copied, so a
        // stored "50%" reads back unchanged.
        if (encoded[i] == u'%' && i + 2 < encoded.size()) {
            const QString hex = encoded.mid(i + 1, 2).toUpper();
            if (hex == QLatin1String("25") || hex == QLatin1String("2F") || hex == QLatin1String("5C")) {
                out += QChar(hex.toUShort(nullptr, 16));
                i += 2;
                continue;
            }
        }
        out += encoded[i];
    }
    return out;
}

QString joinGroup(const QString& parent, const QString& child)
{
    // An empty parent is the root group, which has no leading slash.
    return parent.isEmpty() ? child : parent + u'/' + child;
}

QStringList splitKey(const QString& key)
{
    // Leading, trailing and doubled backslashes give no empty segments: "\A\\B\" gives A and B.
    return key.split(u'\\', Qt::SkipEmptyParts);
}

QString settingsFileFor(const QString& userFile, RootKey root)
{
    // Only LocalMachine gets a second file: "registry.ini" becomes "registry.machine.ini", and a
    // name without ".ini" just gains the suffix.
    if (root != RootKey::LocalMachine)
        return userFile;
    QString base = userFile;
    if (base.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive))
        base.chop(4);
    return base + QLatin1String(".machine.ini");
}

std::unique_ptr<QSettings> openSettings(const QString& path)
{
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    settings->setFallbacksEnabled(false);
    // The next write keeps only what could be read of a damaged file; a copy of it stays beside it.
    if (settings->status() == QSettings::FormatError) {
        const QString copy = path + QLatin1String(".damaged");
        // An existing copy is not overwritten, so the first damaged state is the one kept.
        if (!QFileInfo::exists(copy))
            QFile::copy(path, copy);
    }
    return settings;
}

} // namespace

QString Registry::DefaultFilePath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString folder = base + QLatin1String("/Tessaly");
    // Permissions are set only on a folder created here; an existing folder keeps its own.
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder + QLatin1String("/registry.ini");
}

Registry::Registry(const QString& filePath)
    : m_filePath(filePath)
    , m_settings(openSettings(settingsFileFor(filePath, m_root)))
{
}

Registry::~Registry()
{
    try {
        flush();
    } catch (...) {
        // A destructor must not throw; CloseKey is where a failed write is reported.
    }
}

void Registry::SetRootKey(RootKey root)
{
    if (root == m_root)
        return;
    // The open key is synced to the old file before m_settings changes. If that throws, m_root
    // stays as it was.
    CloseKey();
    m_root = root;
    // With None, the old QSettings stays in place; flush and OpenKey check m_root and leave it
    // alone.
    if (root != RootKey::None)
        m_settings = openSettings(settingsFileFor(m_filePath, root));
}

QString Registry::currentGroup() const
{
    return m_hasCurrentKey ? m_currentGroup : QString();
}

QString Registry::resolveKey(const QString& key, bool create, bool* ok) const
{
    *ok = true;
    // A leading backslash starts from the root group; any other path starts from the open key.
    QString group = key.startsWith(u'\\') ? QString() : currentGroup();
    bool missing = false;
    for (const QString& segment : splitKey(key)) {
        QString match;
        // Once one segment has to be created, nothing below it can exist, so the lookups stop.
        if (!missing) {
            m_settings->beginGroup(group);
            const QStringList children = m_settings->childGroups();
            m_settings->endGroup();
            for (const QString& child : children) {
                // The first child whose decoded name matches ignoring case wins, and its stored
                // spelling goes into the path: "work" opens an existing "Work".
                if (decodeName(child).compare(segment, Qt::CaseInsensitive) == 0) {
                    match = child;
                    break;
                }
            }
        }
        if (match.isEmpty()) {
            if (!create) {
                *ok = false;
                return QString();
            }
            missing = true;
            // A new segment keeps the caller's spelling, encoded. Nothing is written here, so the
            // group shows up in the file only once a value is written below it.
            match = encodeName(segment);
        }
        group = joinGroup(group, match);
    }
    // A path with no segments resolves to the starting group: "\" gives the root, and an empty
    // path gives the open key.
    return group;
}

bool Registry::OpenKey(const QString& key, bool canCreate)
{
    if (m_root == RootKey::None)
        return false;
    bool ok = false;
    const QString group = resolveKey(key, canCreate, &ok);
    if (!ok)
        return false;
    // A sync error throws here, before m_currentGroup changes, so the old key stays open.
    if (m_hasCurrentKey)
        flush();
    m_currentGroup = group;
    m_hasCurrentKey = true;
    return true;
}

void Registry::CloseKey()
{
    if (!m_hasCurrentKey)
        return;
    // The state is cleared before flush, so the key counts as closed even when flush throws.
    m_hasCurrentKey = false;
    m_currentGroup.clear();
    flush();
}

QString Registry::CurrentPath() const
{
    QStringList names;
    // Stored segments are decoded back into key names: the group "A%2FB/C" gives "A/B\C".
    for (const QString& segment : currentGroup().split(u'/', Qt::SkipEmptyParts))
        names.append(decodeName(segment));
    return names.join(u'\\');
}

bool Registry::KeyExists(const QString& key) const
{
    if (m_root == RootKey::None)
        return false;
    bool ok = false;
    resolveKey(key, false, &ok);
    return ok;
}

bool Registry::DeleteKey(const QString& key)
{
    if (m_root == RootKey::None)
        return false;
    bool ok = false;
    const QString group = resolveKey(key, false, &ok);
    // An empty group is the root, which this method does not delete.
    if (!ok || group.isEmpty())
        return false;
    m_settings->remove(group);
    // Synced at once, while value writes and DeleteValue wait for the next flush.
    flush();
    return true;
}

QStringList Registry::GetKeyNames() const
{
    m_settings->beginGroup(currentGroup());
    const QStringList children = m_settings->childGroups();
    m_settings->endGroup();
    QStringList names;
    for (const QString& child : children)
        names.append(decodeName(child));
    return names;
}

QStringList Registry::GetValueNames() const
{
    m_settings->beginGroup(currentGroup());
    const QStringList keys = m_settings->childKeys();
    m_settings->endGroup();
    QStringList names;
    for (const QString& key : keys)
        names.append(decodeName(key));
    return names;
}

QString Registry::findValueKey(const QString& name) const
{
    const QString group = currentGroup();
    // The exact encoded spelling is tried first in one lookup. Only on a miss are all of the key's
    // values scanned with case ignored.
    const QString exact = joinGroup(group, encodeName(name));
    if (m_settings->contains(exact))
        return exact;
    m_settings->beginGroup(group);
    const QStringList keys = m_settings->childKeys();
    m_settings->endGroup();
    for (const QString& key : keys) {
        if (decodeName(key).compare(name, Qt::CaseInsensitive) == 0)
            return joinGroup(group, key);
    }
    return QString();
}

bool Registry::ValueExists(const QString& name) const
{
    return !findValueKey(name).isEmpty();
}

bool Registry::DeleteValue(const QString& name)
{
    const QString key = findValueKey(name);
    if (key.isEmpty())
        return false;
    m_settings->remove(key);
    return true;
}

namespace {
bool toInteger(const QVariant& value, std::int32_t* out)
{
    bool ok = false;
    // Values are converted through their text form, so text that toInt rejects, including a number
    // outside int range, fails.
    const int number = value.toString().toInt(&ok);
    if (ok)
        *out = number;
    return ok;
}

bool toBool(const QVariant& value, bool* out)
{
    std::int32_t number = 0;
    // A number comes first: "0" gives false and any other integer gives true. After that only
    // "true" or "false" in any case, with surrounding spaces trimmed, is accepted.
    if (toInteger(value, &number)) {
        *out = number != 0;
        return true;
    }
    const QString text = value.toString().trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        *out = true;
        return true;
    }
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        *out = false;
        return true;
    }
    return false;
}

[[noreturn]] void invalidData(const QString& name)
{
    throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name).toStdString());
}
} // namespace

bool Registry::IsIntegerValue(const QString& name) const
{
    const QString key = findValueKey(name);
    std::int32_t number = 0;
    return !key.isEmpty() && toInteger(m_settings->value(key), &number);
}

std::int32_t Registry::ReadInteger(const QString& name) const
{
    const QString key = findValueKey(name);
    std::int32_t number = 0;
    // A missing value throws here just as unreadable text does; toInteger writes number only on
    // success.
    if (key.isEmpty() || !toInteger(m_settings->value(key), &number))
        invalidData(name);
    return number;
}

bool Registry::ReadBool(const QString& name) const
{
    const QString key = findValueKey(name);
    bool value = false;
    if (key.isEmpty() || !toBool(m_settings->value(key), &value))
        invalidData(name);
    return value;
}

QString Registry::ReadString(const QString& name) const
{
    const QString key = findValueKey(name);
    return key.isEmpty() ? QString() : m_settings->value(key).toString();
}

std::int32_t Registry::ReadInteger(const QString& name, std::int32_t defaultValue) const
{
    const QString key = findValueKey(name);
    std::int32_t number = defaultValue;
    if (key.isEmpty() || !toInteger(m_settings->value(key), &number))
        return defaultValue;
    return number;
}

bool Registry::ReadBool(const QString& name, bool defaultValue) const
{
    const QString key = findValueKey(name);
    bool value = defaultValue;
    if (key.isEmpty() || !toBool(m_settings->value(key), &value))
        return defaultValue;
    return value;
}

QString Registry::ReadString(const QString& name, const QString& defaultValue) const
{
    const QString key = findValueKey(name);
    return key.isEmpty() ? defaultValue : m_settings->value(key).toString();
}

namespace {
QString writeKey(const QString& existing, const QString& group, const QString& name)
{
    // An existing value is overwritten under its stored spelling, so writing "width" over "Width"
    // adds no second entry.
    return existing.isEmpty() ? joinGroup(group, encodeName(name)) : existing;
}
} // namespace

void Registry::WriteInteger(const QString& name, std::int32_t value)
{
    if (m_root == RootKey::None)
        throw ERegistryException("No registry root key");
    // Not synced here; in this class only flush syncs, through OpenKey, CloseKey, DeleteKey and
    // the destructor.
    m_settings->setValue(writeKey(findValueKey(name), currentGroup(), name), static_cast<int>(value));
}

void Registry::WriteBool(const QString& name, bool value)
{
    // Stored as 1 or 0, which both ReadBool and ReadInteger accept.
    WriteInteger(name, value ? 1 : 0);
}

void Registry::WriteString(const QString& name, const QString& value)
{
    if (m_root == RootKey::None)
        throw ERegistryException("No registry root key");
    m_settings->setValue(writeKey(findValueKey(name), currentGroup(), name), value);
}

void Registry::flush()
{
    if (m_root == RootKey::None)
        return;
    m_settings->sync();
    // Only AccessError counts as a failed write here.
    if (m_settings->status() == QSettings::AccessError) {
        throw ERegistryException(
            QStringLiteral("Cannot write the settings file %1").arg(m_settings->fileName()).toStdString());
    }
}

QString JoinKey(const QString& parent, const QString& child)
{
    // When either side is empty, the other is returned unchanged. Otherwise the backslashes at the
    // seam collapse to one: "A\\" + "\B" gives "A\B".
    if (parent.isEmpty())
        return child;
    if (child.isEmpty())
        return parent;
    QString left = parent;
    while (left.endsWith(u'\\'))
        left.chop(1);
    QString right = child;
    while (right.startsWith(u'\\'))
        right.remove(0, 1);
    return left + u'\\' + right;
}

} // namespace tessaly::settings
