#include "tds_transport_support.h"

#include <map>
#include <mutex>

#include "sandbox/engine/instance.h"
#include "sandbox/tds/tds_listener.h"

namespace tessaly::sandbox::tds::testing {

namespace {

struct ListenerForFolder {
    std::shared_ptr<Instance> instance;
    std::unique_ptr<TdsListener> listener;
    ~ListenerForFolder()
    {
        if (listener)
            listener->stop();
    }
};

std::shared_ptr<ListenerForFolder> listenerFor(const QString& folder)
{
    static std::mutex mutex;
    static std::map<QString, std::weak_ptr<ListenerForFolder>> running;
    std::lock_guard lock(mutex);
    if (auto existing = running[folder].lock())
        return existing;
    auto entry = std::make_shared<ListenerForFolder>();
    entry->instance = Instance::shared(folder, std::nullopt);
    std::weak_ptr<Instance> instance = entry->instance;
    ListenerOptions options;
    options.connection.serverName = entry->instance->serverName();
    entry->listener = std::make_unique<TdsListener>(
        [instance] {
            auto i = instance.lock();
            if (!i)
                throw sql::Error(QStringLiteral("The sandbox instance is gone."));
            return i->newSession(false);
        },
        options);
    if (!entry->listener->start())
        throw sql::Error(entry->listener->errorText());
    running[folder] = entry;
    return entry;
}

// The FreeTDS session, keeping the listener it talks to alive.
class SessionOverTds : public sql::Session {
public:
    SessionOverTds(std::unique_ptr<sql::Session> inner, std::shared_ptr<ListenerForFolder> listener)
        : m_inner(std::move(inner)), m_listener(std::move(listener))
    {
    }
    ~SessionOverTds() override { m_inner.reset(); }

    void open(const sql::ConnectOptions& options) override { m_inner->open(options); }
    void close() override { m_inner->close(); }
    bool isOpen() const override { return m_inner->isOpen(); }
    sql::Outcome execute(const QString& batch, sql::ResultSink& sink) override { return m_inner->execute(batch, sink); }
    sql::Outcome execute(const QString& statement, const QList<sql::Parameter>& parameters,
                         sql::ResultSink& sink) override
    {
        return m_inner->execute(statement, parameters, sink);
    }
    sql::Outcome callProcedure(const QString& name, const QList<sql::Parameter>& parameters,
                               sql::ResultSink& sink) override
    {
        return m_inner->callProcedure(name, parameters, sink);
    }
    void cancel() override { m_inner->cancel(); }
    qint64 bulkInsert(const QString& table, sql::BulkRowSource& rows, const sql::BulkOptions& options) override
    {
        return m_inner->bulkInsert(table, rows, options);
    }
    QString currentDatabase() const override { return m_inner->currentDatabase(); }
    int processId() const override { return m_inner->processId(); }
    QString loginName() const override { return m_inner->loginName(); }
    QString serverName() const override { return m_inner->serverName(); }
    void setQueryTimeout(int seconds) override { m_inner->setQueryTimeout(seconds); }

private:
    std::unique_ptr<sql::Session> m_inner;
    std::shared_ptr<ListenerForFolder> m_listener;
};

} // namespace

std::unique_ptr<sql::Session> openSandboxOverTds(const QString& folder, sql::ConnectOptions options)
{
    auto listener = listenerFor(folder);
    options.server = QStringLiteral("127.0.0.1:%1").arg(listener->listener->port());
    options.bulkCopy = true;
    return std::make_unique<SessionOverTds>(sql::connect(options), std::move(listener));
}

} // namespace tessaly::sandbox::tds::testing
