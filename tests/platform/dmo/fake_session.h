#pragma once

#include <memory>
#include <ostream>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "platform/dmo/sql_server.h"
#include "platform/sql/session.h"

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace tessaly::test_support {

// A canned answer of the fake server: one result set (when it has columns) and messages.
struct FakeReply {
    QList<sql::ColumnInfo> columns;
    QList<QList<QVariant>> rows;
    QList<sql::ServerMessage> messages;
};

inline sql::ColumnInfo textColumn(const QString& name)
{
    return sql::ColumnInfo{name, sql::TypeId::NVarChar, 256, 0, 0, true};
}

inline sql::ColumnInfo intColumn(const QString& name)
{
    return sql::ColumnInfo{name, sql::TypeId::Int, 4, 0, 0, true};
}

// Rows of text columns; a value that parses as an integer still travels as text, as catalogue
// columns often do (callers read them with GetColumnLong).
inline FakeReply rowsReply(int columnCount, const QList<QStringList>& rows)
{
    FakeReply reply;
    for (int c = 0; c < columnCount; ++c)
        reply.columns << textColumn(QStringLiteral("c%1").arg(c + 1));
    for (const auto& row : rows) {
        QList<QVariant> values;
        for (const auto& value : row)
            values << (value == QLatin1String("<null>") ? QVariant() : QVariant(value));
        reply.rows << values;
    }
    return reply;
}

inline FakeReply errorReply(int number, const QString& text)
{
    FakeReply reply;
    reply.messages << sql::ServerMessage{number, 16, 1, 1, {}, {}, text};
    return reply;
}

// What the fake server knows and everything it was sent; shared by every session it opens.
struct FakeServer {
    QString loginName = QStringLiteral("sa");
    QString openFailure;         // when set, open() throws it as a login failure
    QList<sql::ConnectOptions> opens;
    QStringList batches;         // every batch, in order
    int queryTimeout = -1;
    // Rules: a batch containing `key` (case-insensitively) gets `reply`; the latest rule wins.
    QList<QPair<QString, FakeReply>> rules;

    void on(const QString& key, const FakeReply& reply) { rules.prepend({key, reply}); }
    // Batches sent that contain `key`.
    QStringList sent(const QString& key) const
    {
        QStringList found;
        for (const auto& batch : batches)
            if (batch.contains(key, Qt::CaseInsensitive))
                found << batch;
        return found;
    }
};

class FakeSession : public sql::Session {
public:
    explicit FakeSession(std::shared_ptr<FakeServer> server) : m_server(std::move(server)) {}

    void open(const sql::ConnectOptions& options) override
    {
        m_server->opens << options;
        if (!m_server->openFailure.isEmpty())
            throw sql::Error(m_server->openFailure,
                             {sql::ServerMessage{18456, 14, 1, 1, {}, {}, m_server->openFailure}});
        m_open = true;
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }

    sql::Outcome execute(const QString& batch, sql::ResultSink& sink) override
    {
        m_server->batches << batch;
        static const QRegularExpression use(QStringLiteral("^USE \\[((?:[^\\]]|\\]\\])*)\\]$"));
        const auto match = use.match(batch);
        if (match.hasMatch()) {
            m_database = match.captured(1).replace(QStringLiteral("]]"), QStringLiteral("]"));
            return sql::Outcome::Completed;
        }
        for (const auto& rule : m_server->rules) {
            if (!batch.contains(rule.first, Qt::CaseInsensitive))
                continue;
            const FakeReply& reply = rule.second;
            if (!reply.columns.isEmpty()) {
                sink.columns(reply.columns);
                for (const auto& row : reply.rows)
                    sink.row(row);
                sink.endResultSet();
                sink.rowCount(reply.rows.size());
            }
            for (const auto& message : reply.messages)
                sink.message(message);
            return sql::Outcome::Completed;
        }
        return sql::Outcome::Completed;
    }
    sql::Outcome execute(const QString& statement, const QList<sql::Parameter>&, sql::ResultSink& sink) override
    {
        return execute(statement, sink);
    }
    sql::Outcome callProcedure(const QString& name, const QList<sql::Parameter>&, sql::ResultSink& sink) override
    {
        return execute(QStringLiteral("EXEC ") + name, sink);
    }
    void cancel() override {}
    qint64 bulkInsert(const QString&, sql::BulkRowSource&, const sql::BulkOptions&) override { return 0; }
    QString currentDatabase() const override { return m_database; }
    int processId() const override { return 51; }
    QString loginName() const override { return m_server->loginName; }
    QString serverName() const override { return QStringLiteral("fake"); }
    void setQueryTimeout(int seconds) override { m_server->queryTimeout = seconds; }

private:
    std::shared_ptr<FakeServer> m_server;
    bool m_open = false;
    QString m_database = QStringLiteral("master");
};

// A session factory over a fake server.
inline dmo::SessionFactory fakeFactory(const std::shared_ptr<FakeServer>& server)
{
    return [server](const sql::ConnectOptions& options) {
        auto session = std::make_unique<FakeSession>(server);
        session->open(options);
        return std::unique_ptr<sql::Session>(std::move(session));
    };
}

// The catalogue of a small server: master, tempdb, model, msdb and one user database "Shop".
inline void addStandardDatabases(FakeServer& server, const QList<QStringList>& userDatabases = {
                                                         {QStringLiteral("Shop"), QStringLiteral("sa"), QStringLiteral("5")}})
{
    QList<QStringList> rows{{QStringLiteral("master"), QStringLiteral("sa"), QStringLiteral("1")},
                            {QStringLiteral("model"), QStringLiteral("sa"), QStringLiteral("3")},
                            {QStringLiteral("msdb"), QStringLiteral("sa"), QStringLiteral("4")},
                            {QStringLiteral("tempdb"), QStringLiteral("sa"), QStringLiteral("2")}};
    rows << userDatabases;
    server.on(QStringLiteral("FROM master.dbo.sysdatabases"), rowsReply(3, rows));
}

} // namespace tessaly::test_support
