// What the statement runners of a session may see and change of it: its connection, its instance, who is logged in where, its attached databases and its messages.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include "platform/sql/session.h"
#include "sandbox/engine/errors.h"

struct sqlite3;

namespace tessaly::sandbox {

class FunctionHost;
class InstanceImpl;

// A session as the classes that run one kind of statement for it see it (maintenance today).
// They are handed the context by reference for the statement at hand and keep none of its state.
class ExecutionContext {
public:
    virtual ~ExecutionContext() = default;

    virtual sqlite3* connection() const = 0;
    // The session as the catalogue's built-in functions see it.
    virtual FunctionHost& functionHost() = 0;
    virtual InstanceImpl& instance() const = 0;
    virtual int spid() const = 0;
    virtual QString login() const = 0;
    virtual bool isSysadmin() const = 0;
    virtual QString currentDatabase() const = 0;
    // A transaction of the user's or SQLite's is open.
    virtual bool inTransaction() const = 0;
    // The running batch was cancelled (checked by long copies between pages).
    virtual bool cancelRequested() const = 0;
    // Throws when the batch was cancelled or ran out of time.
    virtual void checkInterrupted() = 0;

    // The SQLite schema a database is attached as on this connection, attaching it when asked.
    virtual QString schemaForDatabase(const QString& database, bool attach = true) = 0;
    // The schema a database is attached as, or nothing when it is not attached.
    virtual QString attachedSchema(const QString& database) const = 0;
    // Forgets the attachment of a database this connection has detached.
    virtual void forgetAttachment(const QString& database) = 0;
    // A database was renamed: its attachment, and the session's current database, follow it.
    virtual void databaseRenamed(const QString& oldName, const QString& newName) = 0;
    // Databases came or went: what the session knows of tables is read again.
    virtual void databasesChanged() = 0;

    // The value of a T-SQL expression translated to SQLite's.
    virtual QVariant evaluate(const QString& sqlExpression) = 0;
    virtual void emitRows(sql::ResultSink& sink, const QList<sql::ColumnInfo>& columns, const QList<QList<QVariant>>& rows) = 0;
    virtual void reportError(const SqlError& error, int line, sql::ResultSink& sink) = 0;
    virtual void reportInfo(sql::ResultSink& sink, int number, const QString& text, int severity = 0, int state = 1, int line = 1) = 0;
};

} // namespace tessaly::sandbox
