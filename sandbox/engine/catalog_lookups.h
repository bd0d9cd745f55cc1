// Lookups the help procedures and the clients' catalogue procedures share: owners, columns as they
// describe them, LIKE patterns and result columns.
#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

#include "platform/sql/session.h"
#include "sandbox/engine/catalog.h"
#include "sandbox/engine/type_spec.h"

struct sqlite3;

namespace tessaly::sandbox {

// One column as the help procedures describe it.
struct HelpColumn {
    ColumnDef def;
    QString typeName; // the user type's name when it has one
    int length = 0;   // bytes
    QString collation;
};

// The ODBC facts sp_columns reports for a type (ODBC 2 codes, as sp_columns' default @ODBCVer gives).
struct OdbcType {
    int dataType = 0;
    int precision = 0;
    int length = 0;
    QVariant scale;
    QVariant radix;
    int ssDataType = 0;
    int ssNullableType = 0;
};

OdbcType odbcType(const TypeSpec& t, int byteLength);

bool isCharacterOrBinary(const TypeSpec& t);

// A result column of a procedure: `length` 0 takes the type's own.
sql::ColumnInfo resultColumn(const char* type, int length, const char* name, bool nullable = true);

// A T-SQL LIKE pattern (%, _, [set], [^set]) as an anchored, case-insensitive expression.
QRegularExpression likePattern(const QString& pattern);

// The name of the database user `uid` of the schema (quoted), "dbo" when there is none.
QString ownerName(sqlite3* db, const QString& quotedSchema, int uid);

// The columns of table `id` with their user type names, byte lengths and collations.
QList<HelpColumn> describedColumns(sqlite3* db, const QString& schema, qint64 id);

} // namespace tessaly::sandbox
