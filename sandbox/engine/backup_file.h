// The sandbox's backup file: backup sets appended one after another, read and written.
#pragma once

#include <functional>
#include <QDateTime>
#include <QList>
#include <QString>

namespace tessaly::sandbox {

// The sandbox's own backup file format. A file holds one or more backup sets, appended one after
// another (BACKUP … WITH NOINIT adds a set, WITH INIT starts the file anew):
//
//   file header   8 bytes "TSLYBAK1", then a 32-bit little-endian format version (1)
//   each set      4 bytes "TSET", 32-bit length of the set header, the set header (UTF-8 JSON object:
//                 position, name, description, type, database, server, user, start and finish dates,
//                 collation, files), a 64-bit length of the image, the image: a consistent copy of the
//                 database's SQLite file taken with SQLite's online backup
//
// A set cut short (a backup that did not finish) ends the file for readers; it is never reported.
struct BackupFileEntry {
    QString logicalName;
    QString physicalName;
    QString type; // "D" data, "L" log
    QString fileGroup;
    qint64 size = 0;    // bytes
    qint64 maxSize = 0; // bytes; 0 for unlimited growth
};

struct BackupSet {
    int position = 0; // 1-based, in the file
    QString name;
    QString description;
    int type = 1; // 1 database, 2 transaction log
    QString databaseName;
    QString serverName;
    QString userName;
    QDateTime startDate;
    QDateTime finishDate;
    QString collation;
    QList<BackupFileEntry> files;
    qint64 imageOffset = 0; // where the image starts in the file
    qint64 imageSize = 0;
};

class BackupFile {
public:
    enum class State { Missing, Empty, Valid, Foreign };

    // Reads the sets of the file at `path`. Returns Missing or Empty without sets, Foreign for a file
    // that is not a backup file of ours (it is left as it is).
    static State read(const QString& path, QList<BackupSet>* sets);

    // Writes a set whose image is the file `imagePath`: appended to the file's sets, or as the only set
    // of a new file when `initialise` (written to a temporary file and renamed into place). Fills in
    // the set's position, offset and size. Returns an error text, empty on success.
    static QString write(const QString& path, BackupSet& set, const QString& imagePath, bool initialise);

    // Copies the image of `set` out of the backup file to `targetPath`. Returns an error text.
    static QString extractImage(const QString& path, const BackupSet& set, const QString& targetPath,
                                const std::function<bool()>& cancelled);
};

} // namespace tessaly::sandbox
