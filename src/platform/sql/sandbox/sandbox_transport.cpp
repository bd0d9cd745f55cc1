#include <openssl/rand.h>
#include <QDir>

#include "platform/sql/transports.h"
#include "sandbox/engine/instance.h"

namespace tessaly::sql {

namespace {

// A password nobody knows: an instance created through the transport is reached by integrated
// security (the operating-system user is its administrator); "sa" stays locked until an
// administrator sets a password.
QString randomPassword()
{
    unsigned char bytes[24];
    RAND_bytes(bytes, sizeof bytes);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toBase64());
}

// The in-process transport: opens the instance named by "sandbox:DIR" and forwards to one of its sessions.
class SandboxSession : public Session {
public:
    void open(const ConnectOptions& options) override
    {
        close();
        const QString folder = options.server.mid(QStringLiteral("sandbox:").size());
        if (folder.trimmed().isEmpty())
            throw Error(QStringLiteral("The sandbox server name must give a folder: sandbox:FOLDER."));
        m_instance = sandbox::Instance::shared(QDir::fromNativeSeparators(folder), randomPassword());
        auto session = m_instance->newSession(true);
        session->open(options);
        m_session = std::move(session);
        m_server = options.server;
    }
    void close() override
    {
        if (m_session)
            m_session->close();
        m_session.reset();
    }
    bool isOpen() const override { return m_session && m_session->isOpen(); }
    Outcome execute(const QString& batch, ResultSink& sink) override { return session().execute(batch, sink); }
    Outcome execute(const QString& statement, const QList<Parameter>& parameters, ResultSink& sink) override
    {
        return session().execute(statement, parameters, sink);
    }
    Outcome callProcedure(const QString& name, const QList<Parameter>& parameters, ResultSink& sink) override
    {
        return session().callProcedure(name, parameters, sink);
    }
    void cancel() override
    {
        if (Session* s = m_session.get())
            s->cancel();
    }
    qint64 bulkInsert(const QString& table, BulkRowSource& rows, const BulkOptions& options) override
    {
        return session().bulkInsert(table, rows, options);
    }
    QString currentDatabase() const override { return m_session ? m_session->currentDatabase() : QString(); }
    int processId() const override { return m_session ? m_session->processId() : 0; }
    QString loginName() const override { return m_session ? m_session->loginName() : QString(); }
    QString serverName() const override { return m_server; }
    void setQueryTimeout(int seconds) override
    {
        if (m_session)
            m_session->setQueryTimeout(seconds);
    }

private:
    Session& session()
    {
        if (!m_session)
            throw Error(QStringLiteral("The connection is closed."));
        return *m_session;
    }

    std::shared_ptr<sandbox::Instance> m_instance;
    std::unique_ptr<Session> m_session;
    QString m_server;
};

} // namespace

std::unique_ptr<Session> makeSandboxSession()
{
    return std::make_unique<SandboxSession>();
}

} // namespace tessaly::sql
