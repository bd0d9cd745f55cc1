#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/dmo/connection.h"

namespace tessaly::dmo {

// A database file as the server keeps it, in megabytes.
struct DBFile {
    QString Name;
    QString PhysicalName;
    QString FileGroup;      // empty for a log file
    int Size = 0;           // MB
    int FileGrowth = 0;     // MB or percent; 0 the file does not grow
    int FileGrowthType = 0; // 0 megabytes, 1 percent
    int MaximumSize = 0;    // MB; 0 or less: unlimited
    bool PrimaryFile = false;
    bool Log = false;
};

// "(NAME = N'…', FILENAME = N'…', SIZE = 1MB, MAXSIZE = UNLIMITED, FILEGROWTH = 10%)"; without the
// name and physical name for an existing file.
QString FileSpec(const DBFile& file, bool withNames = true);
// The ALTER DATABASE … MODIFY FILE for the properties of `after` that differ from `before`; empty when
// none do (a server rejects a SIZE that is not larger).
QString ModifyFileSql(const QString& database, const DBFile& before, const DBFile& after);

// The files of a database in file order, read from its catalogue.
QList<DBFile> ReadDatabaseFiles(Connection& connection, const QString& database);
// The names of a database's file groups in id order.
QStringList ReadFileGroups(Connection& connection, const QString& database);

// A server path joined the way the root is written: "\" unless the root uses "/".
QString JoinServerPath(const QString& root, const QString& part);
// The folder of a server path, and its last part.
QString ServerFolderOf(const QString& path);
QString ServerFileNameOf(const QString& path);

} // namespace tessaly::dmo
