#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <QList>
#include <QStringList>

#include "platform/sql/session.h"

namespace tessaly::tdstest {

// What the scripted server saw, for the tests to check.
struct ScriptedServerLog {
    std::mutex mutex;
    QStringList batches;
    QList<QList<QVariant>> bulkRows;
    QString bulkTable;
    std::atomic<int> cancels{0};
    // signalled when a batch is logged and when a cancel arrives
    std::condition_variable changed;
};

// A server behind the TDS listener that answers a few fixed batches, so the FreeTDS transport
// is tested over the real wire without depending on the sandbox engine:
//   "ping"        one row, one int
//   "sets"        a result set, a PRINT, a second result set, an error, a row count
//   "types"       one row of every type, then a row of NULLs
//   "wait"        runs until cancelled (or 30 s)
//   "rows N"      N rows of (int, nvarchar)
//   "exec"        a procedure's status, a result set, a result described then failing, a result set
//   "fatal"       the session fails: the listener reports it at severity 20 and closes
// A parameterised statement echoes its parameters as one row; a procedure call doubles its
// first parameter into the second (an output) and returns 7.
class ScriptedSession : public sql::Session {
public:
    explicit ScriptedSession(std::shared_ptr<ScriptedServerLog> log) : m_log(std::move(log)) {}

    void open(const sql::ConnectOptions& options) override;
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    sql::Outcome execute(const QString& batch, sql::ResultSink& sink) override;
    sql::Outcome execute(const QString& statement, const QList<sql::Parameter>& parameters,
                         sql::ResultSink& sink) override;
    sql::Outcome callProcedure(const QString& name, const QList<sql::Parameter>& parameters,
                               sql::ResultSink& sink) override;
    void cancel() override;
    qint64 bulkInsert(const QString& table, sql::BulkRowSource& rows, const sql::BulkOptions& options) override;
    QString currentDatabase() const override { return QStringLiteral("master"); }
    int processId() const override { return 53; }
    QString loginName() const override { return m_login; }
    QString serverName() const override { return QStringLiteral("SCRIPTED"); }
    void setQueryTimeout(int) override {}

private:
    std::shared_ptr<ScriptedServerLog> m_log;
    std::atomic<bool> m_cancel{false};
    bool m_open = false;
    QString m_login;
};

} // namespace tessaly::tdstest
