#pragma once

#include "platform/sql/session.h"

namespace tessaly::bench {

// A server session that answers every SELECT with the same generated rows: five mixed columns
// (int, nvarchar(40), decimal(12,2), datetime, float), `rowCount` of them. Serves the benchmark
// from the TDS listener, so both clients read identical data at identical server cost.
class GeneratedRowsSession : public sql::Session {
public:
    GeneratedRowsSession(qint64 rowCount, QString login, QString password)
        : m_rowCount(rowCount), m_login(std::move(login)), m_password(std::move(password)) {}

    void open(const sql::ConnectOptions& options) override;
    void close() override {}
    bool isOpen() const override { return true; }
    sql::Outcome execute(const QString& batch, sql::ResultSink& sink) override;
    sql::Outcome execute(const QString& statement, const QList<sql::Parameter>&, sql::ResultSink& sink) override
    {
        return execute(statement, sink);
    }
    sql::Outcome callProcedure(const QString&, const QList<sql::Parameter>&, sql::ResultSink&) override
    {
        return sql::Outcome::Completed;
    }
    void cancel() override { m_cancel = true; }
    qint64 bulkInsert(const QString&, sql::BulkRowSource&, const sql::BulkOptions&) override { return 0; }
    QString currentDatabase() const override { return QStringLiteral("bench"); }
    int processId() const override { return 51; }
    QString loginName() const override { return m_login; }
    QString serverName() const override { return QStringLiteral("BENCH"); }
    void setQueryTimeout(int) override {}

private:
    qint64 m_rowCount;
    QString m_login;
    QString m_password;
    std::atomic<bool> m_cancel{false};
};

} // namespace tessaly::bench
