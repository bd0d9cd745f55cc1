#pragma once

#include <memory>
#include <gtest/gtest.h>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/sql/session.h"
#include "sandbox/engine/instance.h"
#include "sandbox/tds/tds_listener.h"
#include "server/sql_server.h"
#include "server/sql_server_tables.h"

namespace tessaly::test_support {

enum class Transport { InProcess, Tds };

inline std::string TransportName(const ::testing::TestParamInfo<Transport>& info)
{
    return info.param == Transport::InProcess ? "InProcess" : "Tds";
}

// A sandbox with the database "Shop", a session connected to it as sa (in-process, or over TDS
// through FreeTDS to a listener on a free loopback port), and the session's table operations,
// recording every statement they send.
class SandboxTables : public ::testing::TestWithParam<Transport> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        instance = sandbox::Instance::open(dir.path(), password());
        server = QStringLiteral("sandbox");
        if (GetParam() == Transport::Tds) {
            listener = std::make_unique<sandbox::tds::TdsListener>([inst = instance] { return inst->newSession(false); });
            ASSERT_TRUE(listener->start()) << listener->errorText().toStdString();
            server = QStringLiteral("127.0.0.1,%1").arg(listener->port());
        } else {
            factory = [inst = instance](const sql::ConnectOptions& options) {
                auto opened = inst->newSession(true);
                opened->open(options);
                return opened;
            };
        }
        session = connectAs(QStringLiteral("sa"), password());
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->ExecuteSQL(QStringLiteral("master"), QStringLiteral("CREATE DATABASE Shop")))
            << session->ErrorMessage().toStdString();
        tables = std::make_unique<TSQLServerTables>(*session);
        tables->OnStatement = [this](const QString& text) { sent.append(text); };
    }

    void TearDown() override
    {
        tables.reset();
        session.reset();
        if (listener)
            listener->stop();
    }

    static QString password() { return QStringLiteral("Sandbox-Pa55!"); }

    // Another session on the same sandbox for a login; none (with a failure) when it cannot connect.
    std::unique_ptr<TSQLServer2000> connectAs(const QString& login, const QString& loginPassword)
    {
        auto opened = std::make_unique<TSQLServer2000>(factory);
        opened->TakeConnection(server, login, loginPassword, false);
        if (!opened->Connect()) {
            ADD_FAILURE() << opened->ErrorMessage().toStdString();
            return nullptr;
        }
        return opened;
    }

    void exec(const QString& sql)
    {
        EXPECT_TRUE(session->ExecuteSQL(QStringLiteral("Shop"), sql)) << sql.toStdString() << ": "
                                                                       << session->ErrorMessage().toStdString();
    }

    // The first column of every row a query returns, as text.
    QStringList column(const QString& sql)
    {
        QStringList values;
        auto db = session->FindDatabase(QStringLiteral("Shop"));
        if (!db)
            return values;
        const dmo::QueryResults rows = db->ExecuteWithResults(sql);
        for (int r = 1; r <= rows.Rows(); ++r)
            values.append(rows.GetColumnString(r, 1));
        return values;
    }

    QTemporaryDir dir;
    std::shared_ptr<sandbox::Instance> instance;
    std::unique_ptr<sandbox::tds::TdsListener> listener;
    QString server;
    dmo::SessionFactory factory;
    std::unique_ptr<TSQLServer2000> session;
    std::unique_ptr<TSQLServerTables> tables;
    QStringList sent;
};

} // namespace tessaly::test_support
