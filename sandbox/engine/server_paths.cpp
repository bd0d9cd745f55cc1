// Where a server-side path given in T-SQL may point: always inside the instance folder.
#include "sandbox/engine/server_paths.h"

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "sandbox/engine/errors.h"

namespace tessaly::sandbox {

namespace {
bool isSymbolicLink(const QString& path)
{
    struct stat entry{};
    return ::lstat(QFile::encodeName(path).constData(), &entry) == 0 && S_ISLNK(entry.st_mode);
}

// The canonical form of a path that may not exist yet: its deepest existing ancestor resolved
// (symbolic links followed), the rest appended. Empty when the path itself is a symbolic link, or
// a part of it that does not exist is one (dangling): what is written there would land wherever
// the link points.
QString canonicalise(const QString& cleanAbsolute)
{
    if (isSymbolicLink(cleanAbsolute))
        return QString();
    QString existing = cleanAbsolute;
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        if (isSymbolicLink(existing))
            return QString();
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

// `requested` made absolute and clean, before any link is looked at; empty for a Windows drive or
// network path, or an empty one.
QString ServerPaths::absolute(const QString& requested, const QString& baseFolder) const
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
    return QDir::cleanPath(path);
}

QString ServerPaths::resolve(const QString& requested, const QString& baseFolder) const
{
    const QString path = absolute(requested, baseFolder);
    if (path.isEmpty())
        return QString();
    const QString resolved = canonicalise(path);
    if (resolved.isEmpty() || !resolved.startsWith(m_folder + u'/'))
        return QString();
    return resolved;
}

QString ServerPaths::require(const QString& requested, const QString& baseFolder, int number, const QString& prefix) const
{
    const QString resolved = resolve(requested, baseFolder);
    if (resolved.isEmpty()) {
        const QString path = absolute(requested, baseFolder);
        if (!path.isEmpty() && isSymbolicLink(path))
            throw SqlError(number, 16, QStringLiteral("%1 The path is a symbolic link.").arg(prefix));
        throw SqlError(number, 16, QStringLiteral("%1 The path is outside the server's data folder.").arg(prefix));
    }
    return resolved;
}

} // namespace tessaly::sandbox
