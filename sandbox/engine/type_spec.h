// T-SQL data types as declared, and their SQLite declarations and wire columns.
#pragma once

#include <QString>

#include "platform/sql/session.h"

namespace tessaly::sandbox {

// A T-SQL data type as declared: varchar(40), decimal(10,2), int …
struct TypeSpec {
    QString name;      // lower-case base name: "varchar"
    int typeId = 0;    // sql::TypeId
    int length = 0;    // bytes (nvarchar(40): 80)
    int precision = 0;
    int scale = 0;
    bool valid() const { return typeId != 0; }

    // Parses "varchar(40)", "decimal(10, 2)", "nvarchar", "double precision"; invalid when unknown.
    static TypeSpec parse(const QString& name, int arg1 = -1, int arg2 = -1);
    // Parses the declaration text kept in SQLite's schema (see sqliteDeclaration()).
    static TypeSpec fromDeclaration(const QString& declaration);
    static TypeSpec parseDeclaration(const QString& declaration);

    bool isString() const;   // char, varchar, nchar, nvarchar, text, ntext
    bool isUnicode() const;  // nchar, nvarchar, ntext
    bool isExactNumeric() const;
    bool storesDecimalText() const; // decimal, numeric and money columns keep exact text // decimal, numeric, money, smallmoney
    bool isInteger() const;  // tinyint, smallint, int, bigint
    bool isNumeric() const;  // any number, bit included
    bool isDateTime() const;
    bool isBinary() const;

    // "varchar(40)", "decimal(10,2)", "int": how the server writes the type.
    QString text() const;
    // The column type put in SQLite's schema: the type text, exact numerics suffixed so that SQLite
    // gives them REAL affinity (never integer, which would turn 10.00 / 3 into integer division).
    QString sqliteDeclaration() const;
    // Characters (or bytes) the type holds: nvarchar(40) → 40.
    int characterLength() const;

    sql::ColumnInfo column(const QString& name, bool nullable = true) const;
};

} // namespace tessaly::sandbox
