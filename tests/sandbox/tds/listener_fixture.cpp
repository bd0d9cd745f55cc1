/*
 * Gives each test a fresh FakeServer, a TdsListener whose session factory builds a FakeSession
 * over that server, and a temporary directory for the FreeTDS tools' configuration and files.
 * TearDown stops the listener.
 */
#include "listener_fixture.h"

#include <QFile>
#include <QProcess>

namespace tessaly::sandbox::tds::testing {

void ListenerFixture::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    server = std::make_shared<FakeServer>();
    auto s = server;
    // The factory captures its own copy of the shared pointer, so sessions keep the server alive
    // even if the fixture's pointer is reset.
    listener = std::make_unique<TdsListener>([s] { return std::make_unique<FakeSession>(s); });
    ASSERT_TRUE(listener->start()) << listener->errorText().toStdString();
    ASSERT_NE(listener->port(), 0);
}

void ListenerFixture::TearDown()
{
    // listener is still null when an assertion in SetUp returned before creating it.
    if (listener)
        listener->stop();
}

ToolRun ListenerFixture::runTool(const QString& program, const QStringList& arguments, const QByteArray& input,
                                 const QString& tdsVersion)
{
    return runFreeTdsTool(dir, program, arguments, input, tdsVersion);
}

ToolRun ListenerFixture::tsql(const QString& script, const QString& password, const QString& tdsVersion)
{
    return runTool(QStringLiteral("tsql"),
                   {QStringLiteral("-H"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                    QString::number(listener->port()), QStringLiteral("-U"), QStringLiteral("sa"),
                    QStringLiteral("-P"), password.isEmpty() ? server->password : password},
                   script.toUtf8(), tdsVersion);
}

} // namespace tessaly::sandbox::tds::testing
