#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <QList>
#include <QString>
#include <QVariant>

#include "platform/sql/types.h"

namespace tessaly::sql {

// One column of a result set.
struct ColumnInfo {
    QString name;
    int typeId = 0;    // TypeId::…
    int size = 0;      // maximum length in bytes (varchar(40): 40, nvarchar(40): 80, int: 4)
    int precision = 0; // decimal/numeric precision; 0 where it does not apply
    int scale = 0;
    bool nullable = true;
};

// A message from the server: informational (severity 0–10, PRINT) or an error (11 and above).
struct ServerMessage {
    int number = 0;
    int severity = 0;
    int state = 0;
    int line = 0;
    QString procedure;
    QString server;
    QString text;

    bool isError() const { return severity > 10; }
};

// How values travel: NULL is an invalid QVariant(); int types as int / qlonglong, bit as bool,
// real as float, float as double, decimal/numeric/money as sql::Decimal, datetime as QDateTime
// (Qt::UTC, the server's wall-clock time), uniqueidentifier as QUuid, binary/image as QByteArray,
// every character type as QString.

// Receives what a batch produces, in the order the server produces it.
class ResultSink {
public:
    virtual ~ResultSink() = default;
    // A result set begins.
    virtual void columns(const QList<ColumnInfo>& columns) = 0;
    virtual void row(const QList<QVariant>& values) = 0;
    // The current result set (if any) has ended.
    virtual void endResultSet() {}
    // A statement finished and reported how many rows it affected or returned.
    virtual void rowCount(qint64 count) = 0;
    virtual void message(const ServerMessage& message) = 0;
    virtual void returnStatus(int status) { (void)status; }
    virtual void outputParameter(const QString& name, const QVariant& value) { (void)name; (void)value; }
};

// A parameter of a parameterised statement (sent as sp_executesql) or of a procedure call.
struct Parameter {
    QString name;      // "@p1"; generated positionally when empty
    QVariant value;
    int typeId = 0;    // 0: taken from the value
    int size = 0;
    int precision = 0;
    int scale = 0;
    bool output = false;
};

struct ConnectOptions {
    QString server;           // "host", "host\\instance", "host,port", "host:port", "sandbox:DIR"
    QString login;
    QString password;
    bool integrated = false;  // integrated security: the login and password are not used
    QString database;         // initial database; empty for the login's default
    int loginTimeoutSeconds = 15;
    int queryTimeoutSeconds = 0; // 0: no limit
    QString applicationName = QStringLiteral("Tessaly");
    bool bulkCopy = false;    // enable bulk copy on this connection
};

enum class Outcome {
    Completed, // the batch ran to its end or stopped on an error the server reported as a message
    Cancelled, // cancel() ended it
    TimedOut,  // the query time-out ended it
};

// Rows for a bulk insert, pulled one at a time.
class BulkRowSource {
public:
    virtual ~BulkRowSource() = default;
    // Fills `row` with the next row's values (one per column of the target table, in order);
    // false at the end.
    virtual bool next(QList<QVariant>& row) = 0;
};

struct BulkOptions {
    int batchSize = 1000;                       // rows per committed batch; 0: one batch
    std::function<void(qint64 rowsSent)> progress; // after each committed batch
    bool fireTriggers = false;                  // the table's insert triggers fire once per batch
};

// The transport failed: no connection, lost connection, login refused. The messages the server
// sent before failing travel with it.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& text, QList<ServerMessage> messages = {})
        : std::runtime_error(text.toStdString()), m_messages(std::move(messages)) {}
    const QList<ServerMessage>& messages() const { return m_messages; }

private:
    QList<ServerMessage> m_messages;
};

// One connection to a server (one server process id). Not thread-safe except `cancel`.
class Session {
public:
    virtual ~Session() = default;

    // Connects; throws sql::Error with the server's message (18456 …) on failure.
    virtual void open(const ConnectOptions& options) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Runs a batch. Server errors are messages in the sink; the batch goes on or stops as the
    // server decides. Throws sql::Error only when the connection fails (and marks it closed).
    virtual Outcome execute(const QString& batch, ResultSink& sink) = 0;
    // Runs one parameterised statement (sp_executesql with typed declarations).
    virtual Outcome execute(const QString& statement, const QList<Parameter>& parameters,
                            ResultSink& sink) = 0;
    // Calls a stored procedure by name (an RPC); output parameters come back through the sink.
    virtual Outcome callProcedure(const QString& name, const QList<Parameter>& parameters,
                                  ResultSink& sink) = 0;

    // Ends the running batch as soon as possible; callable from any thread, a no-op when idle.
    virtual void cancel() = 0;

    // Bulk-inserts rows into a table (name as written in SQL, may be qualified); returns the count
    // of rows committed. Throws sql::Error on failure, with the server's messages.
    virtual qint64 bulkInsert(const QString& table, BulkRowSource& rows, const BulkOptions& options) = 0;

    virtual QString currentDatabase() const = 0;
    virtual int processId() const = 0;      // @@SPID
    virtual QString loginName() const = 0;  // as the server reports it (SUSER_SNAME())
    virtual QString serverName() const = 0; // as given to open()
    virtual void setQueryTimeout(int seconds) = 0;
};

// Opens a session on the transport the server name selects: "sandbox:DIR" is the in-process
// sandbox instance in DIR; anything else is a TDS server reached through FreeTDS.
std::unique_ptr<Session> connect(const ConnectOptions& options);

} // namespace tessaly::sql
