#include "sandbox/engine/server_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "sandbox/engine/errors.h"

namespace tessaly::sandbox {

namespace {
// The canonical form of a path that may not exist yet: its deepest existing ancestor resolved
// (symbolic links followed), the rest appended.
QString canonicalise(const QString& cleanAbsolute)
{
    QString existing = cleanAbsolute;
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const int slash = existing.lastIndexOf(u'/');
        if (slash <= 0)
            return QString();
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    return QDir::cleanPath(canonical + rest);
}
} // namespace

ServerPaths::ServerPaths(QString instanceFolder)
{
    const QString canonical = QFileInfo(instanceFolder).canonicalFilePath();
    m_folder = canonical.isEmpty() ? QDir::cleanPath(instanceFolder) : canonical;
}

QString ServerPaths::backupFolder() const
{
    return m_folder + QStringLiteral("/Backup");
}

QString ServerPaths::resolve(const QString& requested, const QString& baseFolder) const
{
    QString path = requested.trimmed();
    if (path.isEmpty() || path.contains(QChar(0)))
        return QString();
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (drive.match(path).hasMatch() || path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//")))
        return QString();
    path.replace(u'\\', u'/');
    if (QDir::isRelativePath(path))
        path = baseFolder + u'/' + path;
    // ".." is removed before anything is looked up, so the path opened is the one checked
    const QString resolved = canonicalise(QDir::cleanPath(path));
    if (resolved.isEmpty() || !resolved.startsWith(m_folder + u'/'))
        return QString();
    return resolved;
}

QString ServerPaths::require(const QString& requested, const QString& baseFolder, int number, const QString& prefix) const
{
    const QString resolved = resolve(requested, baseFolder);
    if (resolved.isEmpty())
        throw SqlError(number, 16, QStringLiteral("%1 The path is outside the server's data folder.").arg(prefix));
    return resolved;
}

} // namespace tessaly::sandbox
