// Where a server-side path given in T-SQL may point: always inside the instance folder.
#pragma once

#include <QString>

namespace tessaly::sandbox {

struct SqlError;

// Where a server-side path given in T-SQL (a backup device, a database file to create, attach or
// restore to) may point: always somewhere inside the instance folder.
class ServerPaths {
public:
    explicit ServerPaths(QString instanceFolder);

    // The folder backups go to when a device names no folder: <instance>/Backup.
    QString backupFolder() const;

    // Resolves `requested` (relative paths against `baseFolder`, itself inside the instance) to an
    // absolute path with symbolic links and ".." resolved. Returns an empty string when the result
    // lies outside the instance folder, or when the path itself is a symbolic link (existing or
    // dangling); Windows drive and network paths are outside.
    QString resolve(const QString& requested, const QString& baseFolder) const;

    // As resolve(), but a refused path gives error `number` (severity 16) whose text starts with
    // `prefix` (naming the path) and says it is outside the server's data folder or a link.
    QString require(const QString& requested, const QString& baseFolder, int number, const QString& prefix) const;

    QString instanceFolder() const { return m_folder; }

private:
    QString absolute(const QString& requested, const QString& baseFolder) const;
    QString m_folder; // canonical
};

} // namespace tessaly::sandbox
