#pragma once

#include <atomic>
#include <QDateTime>
#include <QStringList>
#include <QThread>

#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/sql/session.h"
#include "query/result_set_data.h"
#include "sqltext/sql_cmd_extractor.h"

namespace tessaly {

// What a run produced, written by its worker before it reports Done.
struct TQueryRunOutcome {
    bool Succeeded = false;
    bool Cancelled = false;
    QDateTime StartTime;
    QDateTime EndTime;
    QString Error;
    int OpenTransactions = -1;  // -1: not read
    // The result sets of the last batch that produced any, with their row counts.
    QList<TResultSetHandle> Results;
    // The Select & Edit run: the kind of its last batch, whether a recordset is open, rows affected.
    std::uint8_t LastKind = ckNone;
    bool HasRecordset = false;
    qint64 RowsAffected = -1;
};

// A worker that runs one console request on its own thread and reports through queued signals:
// server messages and result rows while it runs, Done at the end. Its inputs are copied in
// before it starts; the console does not touch the session while it runs, except to cancel.
class TQueryWorker : public QThread {
    Q_OBJECT
public:
    using QThread::QThread;
    TQueryRunOutcome Outcome;
    // Set by the console's Cancel: no further batch starts. The console also cancels the session's
    // running statement, again until the worker is done, since a cancel that reaches the session
    // before a statement starts is forgotten by it.
    std::atomic<bool> CancelRequested{false};

signals:
    void ServerMessageArrived(const tessaly::sql::ServerMessage& message);
    // A batch begins; the results of the one before are no longer the last.
    void BatchStarted(int batch);
    void ResultSetStarted(const tessaly::TResultSetHandle& set);
    void RowsArrived(const tessaly::TResultSetHandle& set);
    void Done();

protected:
    void run() final;
    virtual void Job() = 0;
};

// Runs the batches on the console's server session in its database: each batch streams its
// messages and result sets; a batch the server reports an error for ends the run. The session's
// transaction count is read afterwards.
class TDmoCmdThread : public TQueryWorker {
    Q_OBJECT
public:
    TDmoCmdThread(sql::Session& session, QString database, QStringList batches, bool parseOnly, QObject* parent = nullptr);

protected:
    void Job() override;
    // Runs one batch; false with Outcome.Error filled when it failed.
    bool RunBatch(const QString& batch, int number);
    void ReadTransactionCount();

    sql::Session& m_session;
    QString m_database;
    QStringList m_batches;
    bool m_parseOnly = false;
};

// Runs one text as a single batch (the implicit-transaction set-up).
class TExecSQLCmdThread : public TDmoCmdThread {
    Q_OBJECT
public:
    TExecSQLCmdThread(sql::Session& session, QString database, const QString& commandText, QObject* parent = nullptr)
        : TDmoCmdThread(session, std::move(database), QStringList{commandText}, false, parent) {}
};

// Runs the batches through the console's recordset connection, each by its command kind; a SELECT
// (or an EXEC that returns rows) leaves its recordset open for editing.
class TAdoCmdThread : public TQueryWorker {
    Q_OBJECT
public:
    TAdoCmdThread(ado::Connection& connection, ado::Recordset& recordset, QStringList batches, QObject* parent = nullptr);

protected:
    void Job() override;

private:
    ado::Connection& m_connection;
    ado::Recordset& m_recordset;
    QStringList m_batches;
};

// Registers the types the workers' signals carry; called once before the first worker starts.
void RegisterQueryWorkerTypes();

} // namespace tessaly
