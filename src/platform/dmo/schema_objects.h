#pragma once

#include <memory>
#include <optional>
#include <QString>

#include "platform/dmo/collection.h"
#include "platform/dmo/connection.h"

namespace tessaly::dmo {

// Where an object lives: the shared connection and its database.
struct DatabaseContext {
    ConnectionPtr connection;
    QString database;
};

// A column of a table or of a view's column list.
class Column {
public:
    QString Name;
    QString Datatype;   // the type as declared: "varchar", "int", a user-defined type's name
    int Length = 0;     // in characters for character types, in bytes otherwise
    int NumericPrecision = 0;
    int NumericScale = 0;
    bool AllowNulls = true;
    int ID = 0;         // colid
};

// An object of sysobjects: a table, view, procedure, rule, default, function or trigger.
class SchemaObject {
public:
    virtual ~SchemaObject() = default;

    QString Name;
    QString Owner;
    bool SystemObject = false;
    int ID = 0;          // sysobjects.id; 0 for an object not yet on the server
    QString TypeCode;    // sysobjects.type, trimmed ("U", "V", "P", "FN", …)

    // The object's definition; read from syscomments on first use for an object on the server.
    QString Text();
    void SetText(const QString& text) { m_text = text; }

    // [owner].[name], or [name] when no owner is known.
    QString QualifiedName() const;

    void bind(DatabaseContext context) { m_context = std::move(context); }
    const DatabaseContext& context() const { return m_context; }

protected:
    DatabaseContext m_context;

private:
    std::optional<QString> m_text;
};

class Trigger : public SchemaObject {};
class StoredProcedure : public SchemaObject {};
class Rule : public SchemaObject {};
class Default : public SchemaObject {};

class UserDefinedFunction : public SchemaObject {
public:
    // 1 scalar, 2 inline table-valued, 3 multi-statement table-valued.
    int Type() const;
};

class Table : public SchemaObject {
public:
    // The row count the catalogue keeps for the table (sysindexes), read each time it is asked.
    qint64 Rows();
    Collection<Column>& Columns();
    Collection<Trigger>& Triggers();

private:
    std::unique_ptr<Collection<Column>> m_columns;
    std::unique_ptr<Collection<Trigger>> m_triggers;
};

class View : public SchemaObject {
public:
    // The view's columns as the server resolved them.
    Collection<Column>& ListColumns();

private:
    std::unique_ptr<Collection<Column>> m_columns;
};

class User {
public:
    QString Name;
    QString Login;
    bool SystemObject = false;
    int ID = 0;
};

class DatabaseRole {
public:
    QString Name;
    bool IsFixedRole = false;
    bool AppRole = false;
    int ID = 0;
};

class UserDefinedDatatype {
public:
    QString Name;
    QString Owner;
    QString BaseType;
    int Length = 0;
    bool AllowNulls = true;
    int ID = 0; // xusertype
};

class SystemDatatype {
public:
    QString Name;
    int Length = 0;
    int ID = 0; // xusertype
};

// The columns of the object with sysobjects id `id` (one query).
QList<std::shared_ptr<Column>> LoadColumns(const DatabaseContext& context, int id);

// The DDL keyword of a sysobjects type code: "TABLE", "VIEW", "PROCEDURE", "RULE", "DEFAULT",
// "FUNCTION", "TRIGGER"; empty for anything else.
QString DropKeyword(const QString& typeCode);

} // namespace tessaly::dmo
