#pragma once

#include <atomic>
#include <chrono>
#include <functional>

#include "platform/sql/session.h"
#include "platform/sql/tds/dblib_context.h"

namespace tessaly::sql::tds {

// A session over FreeTDS db-lib: one DBPROCESS, one server process id.
class TdsSession final : public Session, private DblibTarget {
public:
    TdsSession();
    ~TdsSession() override;

    void open(const ConnectOptions& options) override;
    void close() override;
    bool isOpen() const override;

    Outcome execute(const QString& batch, ResultSink& sink) override;
    Outcome execute(const QString& statement, const QList<Parameter>& parameters, ResultSink& sink) override;
    Outcome callProcedure(const QString& name, const QList<Parameter>& parameters, ResultSink& sink) override;
    void cancel() override;
    qint64 bulkInsert(const QString& table, BulkRowSource& rows, const BulkOptions& options) override;

    QString currentDatabase() const override;
    int processId() const override;
    QString loginName() const override;
    QString serverName() const override;
    void setQueryTimeout(int seconds) override;

private:
    void serverMessage(const ServerMessage& message) override;
    int libraryError(int number, int severity, int osError, const QString& text, const QString& osText) override;
    bool interruptRequested() override;

    class Command;
    void requireOpen() const;
    // Sends what `send` queues and streams every result back; `send` returns false when db-lib
    // refused the command before it reached the server.
    Outcome run(ResultSink& sink, const std::function<bool()>& send);
    Outcome runCommand(ResultSink& sink, const std::function<bool()>& send);
    Outcome callThroughExecuteSql(const QString& name, const QList<Parameter>& parameters, ResultSink& sink);
    void streamRows(ResultSink& sink);
    void reportOutputs(ResultSink& sink);
    void releaseHeldMessages(ResultSink& sink);
    // Per column of `table`: filled in by the server in a bulk copy (identity, timestamp).
    QList<bool> generatedColumns(const QString& table, const QList<ColumnInfo>& columns);
    bool sendRpc(const QString& procedure, const QList<struct RpcValue>& values);
    [[noreturn]] void connectionLost();
    void endIfFatal();
    QString libraryErrorText() const;

    DBPROCESS* m_dbproc = nullptr;
    QString m_server;
    QString m_login;
    bool m_bulkCopy = false;
    int m_spid = 0;
    int m_queryTimeout = 0;

    ResultSink* m_sink = nullptr;            // the running command's sink
    QList<ServerMessage> m_messages;         // messages with no sink (login, bulk copy)
    QString m_fatalMessage;                  // a message of severity 20 or more: the server ends the connection
    bool m_readingResults = false;           // inside dbresults
    QList<ServerMessage> m_heldMessages;     // an error (and what follows it) met while reading a result's start
    QStringList m_libraryErrors;             // db-lib's own errors during the current call
    std::atomic<bool> m_cancelRequested{false};
    std::atomic<bool> m_interrupted{false};  // db-lib was told to stop the command
    std::atomic<qint64> m_deadline{0};       // steady-clock ms; 0: none
    bool m_timedOut = false;
};

inline qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The state of one running command: its sink, its deadline, and a fresh cancel flag.
class TdsSession::Command {
public:
    Command(TdsSession* session, ResultSink* sink) : m_session(session)
    {
        session->m_sink = sink;
        session->m_libraryErrors.clear();
        session->m_cancelRequested = false;
        session->m_interrupted = false;
        session->m_timedOut = false;
        session->m_fatalMessage.clear();
        session->m_deadline = session->m_queryTimeout > 0 ? steadyMs() + qint64(session->m_queryTimeout) * 1000 : 0;
    }
    ~Command()
    {
        m_session->m_sink = nullptr;
        m_session->m_deadline = 0;
        m_session->m_readingResults = false;
        m_session->m_heldMessages.clear();
    }

private:
    TdsSession* m_session;
};

} // namespace tessaly::sql::tds
