#pragma once

#include <sqlite3.h>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "sandbox/engine/type_spec.h"

namespace tessaly::sandbox {

class FunctionHost;

// A row of sysobjects.
struct ObjectInfo {
    qint64 id = 0;
    QString name;
    QString xtype; // trimmed: "U", "V", "PK" …
    int uid = 1;
    qint64 parent = 0;
    bool valid() const { return id != 0; }
};

// A column as the catalogue keeps it.
struct ColumnDef {
    QString name;
    TypeSpec type;
    int userType = 0; // systypes.xusertype
    bool nullable = true;
    bool identity = false;
    qint64 seed = 1;
    qint64 increment = 1;
    bool rowGuid = false;
    int colid = 0;
    qint64 defaultId = 0;     // syscolumns.cdefault
    QString defaultText;      // "(getdate())" as written
    QString computedText;     // a computed column's expression, "(a * b)"; empty for a stored column
};

// Facts about the server the catalogue answers with.
namespace server {
QString productVersion(); // "8.00.2039"
QString versionText(const QString& sqliteVersion);
int microsoftVersion();
inline constexpr const char* Collation = "SQL_Latin1_General_CP1_CI_AS";
} // namespace server

// Creates the catalogue tables of a database in `schema` and fills the fixed rows (types, users,
// files). `master` also gets the server-wide tables.
void createCatalog(sqlite3* db, const QString& schema, const QString& databaseName, const QString& dataFile,
                   bool master);

// The engine's own indexes on the catalogue tables, made on creation and on opening a database made
// before they existed (a no-op once they are there).
void createCatalogIndexes(sqlite3* db, const QString& schema);
// Bytes the engine's own catalogue indexes take in `schema`'s file, which page counts leave out, and
// their names as a LIKE pattern with '!' as escape.
qint64 catalogIndexBytes(sqlite3* db, const QString& schema);
QString catalogIndexPattern();

// A table (or view) of the catalogue that every database or master holds: sysobjects, syslogins …
bool isCatalogTable(const QString& name);

// Splits "[db].owner.[na.me]" into its parts (empty parts kept: "db..t" → db, "", t).
QStringList splitName(const QString& name);

// Views written by earlier versions named their tables with the schema the file was attached as
// ("d5".Products); such a view stops the file from opening under any other alias. Strips the alias.
void unqualifyStoredViews(sqlite3* db);

ObjectInfo findObject(sqlite3* db, const QString& schema, const QString& name);
ObjectInfo findObject(sqlite3* db, const QString& schema, qint64 id);
qint64 newObjectId(sqlite3* db, const QString& schema);
// Adds a sysobjects row; returns its id.
qint64 addObject(sqlite3* db, const QString& schema, const QString& name, const QString& xtype, qint64 parent,
                 int uid = 1, int info = 0);
void addComment(sqlite3* db, const QString& schema, qint64 id, const QString& text);
void removeObject(sqlite3* db, const QString& schema, qint64 id); // with its columns, indexes, comments

QList<ColumnDef> tableColumns(sqlite3* db, const QString& schema, qint64 objectId);
void addColumn(sqlite3* db, const QString& schema, qint64 objectId, const ColumnDef& column);
int userTypeId(const TypeSpec& type);

// The T-SQL system functions that read the catalogue (OBJECT_ID, DB_NAME, OBJECTPROPERTY …).
QVariant catalogFunction(FunctionHost& host, const QString& name, const QList<QVariant>& args);

} // namespace tessaly::sandbox
