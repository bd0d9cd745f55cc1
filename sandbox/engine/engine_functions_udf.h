// User-defined functions: their definitions read from CREATE FUNCTION, and the tsql_udf() entry point.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "sandbox/engine/catalog.h"
#include "sandbox/engine/lexer.h"
#include "sandbox/engine/type_spec.h"

struct sqlite3;

namespace tessaly::sandbox {

// What runs a scalar function's body while a statement steps (the session).
class ScalarFunctionRunner {
public:
    virtual ~ScalarFunctionRunner() = default;
    // Runs the function; throws its error.
    virtual QVariant callScalarFunction(const QString& database, const QString& name, const QList<QVariant>& arguments) = 0;
};

struct FunctionParameter {
    QString name; // "@v"
    TypeSpec type;
    QString defaultText; // as written; empty for none
};

// A user-defined function's text read into its parts.
struct FunctionDefinition {
    QString xtype; // "FN" scalar, "IF" inline table, "TF" multi-statement table
    QStringList name;
    QList<FunctionParameter> parameters;
    TypeSpec returnType;     // FN
    QString tableVariable;   // TF: "@t"
    QString tableDefinition; // TF: "(col type, …)" as written
    QString text;
    QList<Token> tokens;
    int bodyToken = 0; // FN, TF: the body's first token (BEGIN); IF: the token after RETURN

    // known once the function is in the catalogue
    qint64 id = 0;
    QString database;
    QString schema;
    QString storedName;
    QList<ColumnDef> columns; // IF, TF: the columns of the table it returns

    QString body() const { return text.mid(tokens[bodyToken].offset); }
};

// Reads the text of CREATE FUNCTION or ALTER FUNCTION; throws the server's syntax errors.
FunctionDefinition parseFunctionDefinition(const QString& text);

// Refuses what a function may not do: change tables other than its own table variables, print,
// raise errors, call time-dependent built-ins (443), or return rows to the client (444).
void checkFunctionBody(const FunctionDefinition& function);

// Registers tsql_udf(database, name, arguments…), which runs a scalar function on `runner`.
void registerUserFunctions(sqlite3* db, ScalarFunctionRunner* runner);

} // namespace tessaly::sandbox
