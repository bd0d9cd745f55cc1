#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <QHash>
#include <QList>
#include <QStringList>

#include "platform/sql/session.h"

namespace tessaly::sandbox::tds::testing {

// What the fake server remembers across its sessions: tables for bulk loads and the batches seen.
struct FakeServer {
    struct Table {
        QList<sql::ColumnInfo> columns;
        QList<QList<QVariant>> rows;
    };
    std::mutex mutex;
    QString password = QStringLiteral("Secret#1");
    QHash<QString, Table> tables; // by lower-case name
    QStringList batches;
    std::atomic<int> openSessions{0};
    std::atomic<int> cancels{0};
    std::atomic<int> runningWaits{0}; // "wait" batches running now
    int nextSpid = 51;

    // Tests wait on these events instead of sleeping: a session opening or closing, a "wait" batch
    // starting, a cancel arriving. `until` is checked after each; false when a minute passes first.
    std::condition_variable changed;
    void notify();
    bool waitUntil(const std::function<bool()>& until);
};

// A small stand-in for the engine, enough to exercise the listener over the wire:
//  - "select ... from T" with a known table T returns its rows ("where 0 = 1" returns none);
//  - "two results" returns two result sets with a PRINT between them;
//  - "raise" reports error 50000 after a row count; "wait" runs until cancelled;
//  - "statements" gives a result set without a count, a return status, a failed statement and a count;
//  - "use D" changes the database; anything else completes with no result.
// Parameterised statements echo their parameters as one row; output parameters come back
// doubled. Procedures: "echo_proc" echoes like a statement and returns status 7.
class FakeSession : public sql::Session {
public:
    explicit FakeSession(std::shared_ptr<FakeServer> server) : m_server(std::move(server)) {}
    ~FakeSession() override;

    void open(const sql::ConnectOptions& options) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    sql::Outcome execute(const QString& batch, sql::ResultSink& sink) override;
    sql::Outcome execute(const QString& statement, const QList<sql::Parameter>& parameters,
                         sql::ResultSink& sink) override;
    sql::Outcome callProcedure(const QString& name, const QList<sql::Parameter>& parameters,
                               sql::ResultSink& sink) override;
    void cancel() override;
    qint64 bulkInsert(const QString& table, sql::BulkRowSource& rows, const sql::BulkOptions& options) override;
    QString currentDatabase() const override { return m_database; }
    int processId() const override { return m_spid; }
    QString loginName() const override { return m_login; }
    QString serverName() const override { return QStringLiteral("FAKE"); }
    void setQueryTimeout(int) override {}

private:
    sql::Outcome echo(const QList<sql::Parameter>& parameters, sql::ResultSink& sink);
    std::shared_ptr<FakeServer> m_server;
    bool m_open = false;
    QString m_login;
    QString m_database = QStringLiteral("master");
    int m_spid = 0;
    std::atomic<bool> m_cancel{false};
};

// The table name a "select … from NAME" batch names, lower-cased without brackets or owner.
QString tableNamed(const QString& text);

} // namespace tessaly::sandbox::tds::testing
