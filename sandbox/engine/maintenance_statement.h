// Maintenance statements as the translator reads them: BACKUP, RESTORE, ALTER DATABASE and DBCC on files.
#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "sandbox/engine/translator.h"

namespace tessaly::sandbox {

// A statement that maintains a database as a whole: BACKUP, RESTORE, ALTER DATABASE, and the DBCC
// commands that work on database files. Values are SQL expressions, evaluated when it runs.
struct MaintenanceCommand {
    enum Kind { Backup, Restore, RestoreHeaderOnly, RestoreFileListOnly, RestoreVerifyOnly, AlterDatabase, Dbcc };
    Kind kind = Backup;
    bool log = false;   // BACKUP LOG, RESTORE LOG
    QString database;   // expression
    QList<QPair<QString, QString>> devices; // ("DISK" | "TAPE" | logical device name, expression)
    QList<QPair<QString, QString>> options; // (upper-case word, expression or empty)
    QList<QPair<QString, QString>> moves;   // RESTORE … MOVE logical TO physical (expressions)

    // ALTER DATABASE: "ADD FILE", "ADD LOG FILE", "REMOVE FILE", "MODIFY FILE", "ADD FILEGROUP",
    // "REMOVE FILEGROUP", "MODIFY FILEGROUP", "MODIFY NAME", "SET", "COLLATE"
    QString action;
    QList<QHash<QString, QString>> files; // NAME, FILENAME, SIZE, MAXSIZE, FILEGROWTH as written
    QString target; // file group, file, new name or collation as written

    // DBCC
    QString command;
    QStringList arguments; // expressions
};

bool isMaintenanceDbcc(const QString& command);
// The rows of a system table-valued function (::fn_helpcollations()) as a SQLite subquery; throws 208
// for a function the server does not have.
QString systemTableFunction(const QString& name);
// Reads a maintenance statement at the translator's position.
Plan maintenanceStatement(Translator& t);

} // namespace tessaly::sandbox
