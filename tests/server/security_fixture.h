// A sandbox instance reached in-process or over TDS, with an administrator's session and the
// means to open more sessions under other logins.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/sql/session.h"
#include "sandbox/engine/instance.h"
#include "sandbox/tds/tds_listener.h"
#include "server/sql_server.h"

namespace tessaly::test_support {

// The two ways a test reaches the sandbox; each parameterised test runs once for each value.
enum class Transport { InProcess, Tds };

// Gives each instance of a parameterised test its transport's name as a suffix instead of an
// index.
inline std::string TransportName(const ::testing::TestParamInfo<Transport>& info)
{
    return info.param == Transport::Tds ? "Tds" : "InProcess";
}

class SecuritySandbox : public ::testing::TestWithParam<Transport> {
protected:
    // The instance is opened with this password for sa, and the administrator's session logs in
    // with it.
    static inline const QString SaPassword = QStringLiteral("Sandbox-Pa55!");

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        instance = sandbox::Instance::open(dir.path(), SaPassword);
        if (GetParam() == Transport::Tds) {
            // The listener hands out sessions from newSession(false), while connectAs builds
            // in-process sessions with newSession(true); each lambda holds the shared instance, so
            // it stays alive as long as the lambda does.
            listener = std::make_unique<sandbox::tds::TdsListener>([inst = instance] { return inst->newSession(false); });
            ASSERT_TRUE(listener->start()) << listener->errorText().toStdString();
            // "host,port" points at the listener on loopback; in-process the server is named just
            // "sandbox".
            serverName = QStringLiteral("127.0.0.1,%1").arg(listener->port());
        } else {
            serverName = QStringLiteral("sandbox");
        }
        admin = connectAs(QStringLiteral("sa"), SaPassword);
        // A fatal failure in SetUp keeps the test body from running, so a test may take it that
        // admin is connected and Shop exists.
        ASSERT_TRUE(admin && admin->Connected());
        exec(QStringLiteral("CREATE DATABASE Shop"));
    }

    void TearDown() override
    {
        // The administrator's session is released while the listener still runs, and only then is
        // the listener stopped.
        admin.reset();
        if (listener)
            listener->stop();
    }

    // Over TDS the factory stays empty and serverName alone carries the listener's address. The
    // result of Connect is not checked: a refused login still returns a session, whose Connected()
    // and ErrorMessage() the caller inspects.
    template <class Session = TSQLServer2000>
    std::unique_ptr<Session> connectAs(const QString& login, const QString& password)
    {
        dmo::SessionFactory factory;
        if (GetParam() == Transport::InProcess)
            factory = [inst = instance](const sql::ConnectOptions& options) {
                auto opened = inst->newSession(true);
                opened->open(options);
                return opened;
            };
        auto session = std::make_unique<Session>(factory);
        session->TakeConnection(serverName, login, password, false);
        session->Connect();
        return session;
    }

    // Runs a batch as the administrator; a failure fails the test.
    void exec(const QString& batch, const QString& database = QStringLiteral("master"))
    {
        EXPECT_TRUE(admin->ExecuteSQL(database, batch)) << batch.toStdString() << ": " << admin->ErrorMessage().toStdString();
    }

    // The rows of a query as the administrator, each row's columns joined by "|".
    QStringList rows(const QString& query)
    {
        QStringList out;
        try {
            const auto result = admin->ServerObject()->ExecuteWithResults(query);
            // Rows and columns count from 1; each cell is trimmed before the join, so padded
            // values compare as plain text.
            for (int r = 1; r <= result.Rows(); ++r) {
                QStringList columns;
                for (int c = 1; c <= result.Columns(); ++c)
                    columns << result.GetColumnString(r, c).trimmed();
                out << columns.join(u'|');
            }
        } catch (const std::exception& e) {
            // An exception from the query becomes a non-fatal failure, and the rows read before it
            // are still returned.
            ADD_FAILURE() << query.toStdString() << ": " << e.what();
        }
        return out;
    }

    QTemporaryDir dir;
    std::shared_ptr<sandbox::Instance> instance;
    std::unique_ptr<sandbox::tds::TdsListener> listener;
    QString serverName;
    std::unique_ptr<TSQLServer2000> admin;
};

} // namespace tessaly::test_support
