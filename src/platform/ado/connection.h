#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/sql/session.h"

namespace tessaly::ado {

// A failed call: the descriptions of the errors the server (or the connection) reported, joined
// by line breaks. The connection's Errors() holds them one by one.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// Opens a session; sql::connect unless a test (or an embedding) supplies its own.
using SessionFactory = std::function<std::unique_ptr<sql::Session>(const sql::ConnectOptions&)>;

// A connection to one database through a connection string ("Provider", "Data Source",
// "Initial Catalog", "User ID", "Password", "Integrated Security"). Calls that fail throw Error and
// leave the server's messages in Errors(). One thread uses it at a time; Cancel may come from any.
class Connection {
public:
    explicit Connection(SessionFactory factory = {});
    ~Connection();

    QString ConnectionString;
    int ConnectionTimeout = 15; // seconds
    int CommandTimeout = 30;    // seconds; 0 waits for ever
    bool LoginPrompt = false;

    void Open();
    void Close();
    bool Connected() const;

    // The errors of the last call that failed, in the order the server sent them.
    const QStringList& Errors() const { return m_errors; }
    void ClearErrors() { m_errors.clear(); }

    // Runs a statement with positional "?" parameters and passes all it produces to `sink`;
    // throws Error when the server reported an error, the run was cancelled or timed out.
    void Run(const QString& statement, const QList<QVariant>& parameters, sql::ResultSink& sink);
    // Runs a statement that returns no rows; the rows it affected (the last count reported, -1 when none).
    qint64 Execute(const QString& statement, const QList<QVariant>& parameters = {});

    // Ends the running statement (a TDS attention); callable from any thread.
    void Cancel();
    // Every informational message (PRINT, row counts excepted) goes here as it arrives, on the
    // thread running the statement.
    std::function<void(const sql::ServerMessage&)> OnMessage;

    sql::Session* Session() const { return m_session.get(); }
    QString DefaultDatabase() const;

private:
    SessionFactory m_factory;
    std::unique_ptr<sql::Session> m_session;
    QStringList m_errors;
};

} // namespace tessaly::ado
