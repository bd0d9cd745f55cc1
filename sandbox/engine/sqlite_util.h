// Small helpers over SQLite's C API: prepared statements, one-value queries, quoting and failures.
#pragma once

#include <sqlite3.h>
#include <QList>
#include <QString>
#include <QVariant>

namespace tessaly::sandbox {

// A prepared SQLite statement; failures throw SqliteFailure with SQLite's message.
struct SqliteFailure : std::exception {
    int code;
    QString message;
    SqliteFailure(int code, QString message) : code(code), message(std::move(message)) {}
    const char* what() const noexcept override { return "sqlite failure"; }
};

class Statement {
public:
    Statement(sqlite3* db, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const QVariant& value); // 1-based
    Statement& bindAll(const QList<QVariant>& values);
    bool step();                  // true: a row is ready
    void run() { while (step()) {} }
    void reset();
    QVariant value(int column) const;
    qint64 integer(int column) const;
    QString text(int column) const;
    int columnCount() const;
    sqlite3_stmt* handle() const { return m_stmt; }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// Runs SQL with no result (several statements allowed); throws SqliteFailure.
void execSql(sqlite3* db, const QString& sql);
// The first column of the first row, or an invalid QVariant when there is no row.
QVariant queryValue(sqlite3* db, const QString& sql, const QList<QVariant>& args = {});

// Binds a Qt value in SQLite's storage form.
void bindValue(sqlite3_stmt* stmt, int index, const QVariant& value);
QVariant columnValue(sqlite3_stmt* stmt, int column);
// An application function's argument as a Qt value, and its result from one.
QVariant functionArgument(sqlite3_value* v);
void setFunctionResult(sqlite3_context* ctx, const QVariant& v);

// "name" quoted for SQLite.
QString quoteId(const QString& name);
QString quoteLiteral(const QString& text);

} // namespace tessaly::sandbox
