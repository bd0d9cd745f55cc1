#include "sandbox/tds/tds_connection.h"

#include <exception>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "sandbox/tds/login_messages.h"
#include "sandbox/tds/request_parsers.h"
#include "sandbox/tds/tds_constants.h"

namespace tessaly::sandbox::tds {

namespace {

sql::ServerMessage makeMessage(int number, int severity, int state, const QString& text)
{
    sql::ServerMessage m;
    m.number = number;
    m.severity = severity;
    m.state = state;
    m.text = text;
    return m;
}

uint32_t negotiatedVersion(uint32_t requested)
{
    const uint32_t major = requested >> 24;
    if (major >= 0x74)
        return Version::V7_4;
    if (major == 0x73)
        return Version::V7_3;
    if (major == 0x72)
        return Version::V7_2;
    return Version::V7_1;
}

// The procedure's own name without brackets, owner or database ("master.dbo.sp_executesql").
QString baseProcedureName(const QString& name)
{
    QString last = name.section(u'.', -1);
    if (last.startsWith(u'[') && last.endsWith(u']'))
        last = last.mid(1, last.size() - 2);
    return last.toLower();
}

sql::Parameter toParameter(const RpcParameter& p)
{
    sql::Parameter out;
    out.name = p.name;
    out.value = p.value;
    const sql::ColumnInfo c = columnInfoFor(p.type);
    out.typeId = c.typeId;
    out.size = c.size;
    out.precision = c.precision;
    out.scale = c.scale;
    out.output = p.output;
    return out;
}

// A RETURNVALUE carries a type that can be written without a text pointer.
WireType outputWireType(const WireType& declared)
{
    WireType t = wireTypeFor(columnInfoFor(declared));
    if (t.isLob()) {
        const int typeId = t.wire == Wire::Image ? sql::TypeId::VarBinary
                         : t.wire == Wire::Text  ? sql::TypeId::VarChar
                                                 : sql::TypeId::NVarChar;
        t = wireTypeFor(sql::ColumnInfo{{}, typeId, 8000});
    }
    return t;
}

} // namespace

TdsConnection::TdsConnection(int fd, SessionFactory factory, ConnectionSettings settings, QString peerAddress)
    : m_fd(fd),
      m_factory(std::move(factory)),
      m_settings(std::move(settings)),
      m_reader(fd, MaxPacketSize, MaxMessageSize),
      m_packets(fd, 4096),
      m_tokens(m_packets, Version::V7_1),
      m_peerAddress(std::move(peerAddress))
{
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
}

TdsConnection::~TdsConnection()
{
    closeSocket();
}

void TdsConnection::abort()
{
    m_aborted = true;
    std::lock_guard lock(m_sessionMutex);
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
    if (m_session)
        m_session->cancel();
    m_abortSignal.notify_all();
}

// The socket and the wake-up descriptor go as soon as the client does, so that a connection that
// ended holds no descriptor while it waits for the listener to join its thread.
void TdsConnection::closeSocket()
{
    std::lock_guard lock(m_sessionMutex);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    if (m_fd >= 0) {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
    }
    m_wakeFd = -1;
    m_fd = -1;
}

void TdsConnection::run()
{
    try {
        if (login())
            serve();
    } catch (const ProtocolError&) {
        // A malformed or oversized message ends this connection only.
    } catch (const std::exception&) {
    }
    // The session goes as soon as its client does, not when the listener next tidies up.
    std::unique_ptr<sql::Session> session;
    {
        std::lock_guard lock(m_sessionMutex);
        session = std::move(m_session);
    }
    if (session) {
        try {
            session->close();
        } catch (...) {
        }
        session.reset();
    }
    // Finished before the client can see the socket close, so that a client reconnecting at once
    // finds its previous connection already counted out.
    m_finished = true;
    closeSocket();
}

bool TdsConnection::login()
{
    // One deadline and one byte budget for the whole exchange: a client that trickles bytes or
    // sends a huge first message is dropped before it costs more than a socket and a few KB.
    m_reader.setDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(m_settings.loginTimeoutMs));
    m_reader.setByteBudget(m_settings.loginByteLimit);
    Message message;
    if (!m_reader.readMessage(message))
        return false;
    if (message.type == PacketType::PreLogin) {
        const PreLoginRequest request = parsePreLogin(message.payload);
        m_packets.setType(PacketType::TabularResult);
        m_packets.buffer().raw(preLoginResponse());
        m_packets.finish();
        if (request.encryption == 3) // the client requires encryption, which is not offered
            return false;
        if (!m_reader.readMessage(message))
            return false;
    }
    m_reader.setDeadline(std::nullopt);
    m_reader.setByteBudget(-1);
    if (message.type != PacketType::Login7)
        throw ProtocolError("expected a login");
    const Login7 request = parseLogin7(message.payload);
    if ((request.tdsVersion >> 24) < 0x70)
        throw ProtocolError("protocol version not supported");
    m_version = negotiatedVersion(request.tdsVersion);
    m_tokens.setVersion(m_version);

    if (request.integratedSecurity) {
        sendLoginFailure({makeMessage(18452, 14, 1,
                                      QStringLiteral("Login failed for user ''. The user is not associated with a "
                                                     "trusted SQL Server connection."))});
        return false;
    }

    sql::ConnectOptions options;
    options.server = m_settings.serverName;
    options.login = request.userName;
    options.password = request.password;
    options.database = request.database;
    options.applicationName = request.appName;
    std::unique_ptr<sql::Session> session;
    QList<sql::ServerMessage> refusal;
    try {
        session = m_factory();
        session->open(options);
    } catch (const sql::Error& e) {
        for (const auto& m : e.messages())
            if (m.isError())
                refusal.append(m);
        if (refusal.isEmpty())
            refusal.append(makeMessage(18456, 14, 1, QStringLiteral("Login failed for user '%1'.").arg(request.userName)));
    } catch (const std::exception&) {
        refusal.append(makeMessage(18456, 14, 1, QStringLiteral("Login failed for user '%1'.").arg(request.userName)));
    }
    if (!refusal.isEmpty()) {
        session.reset(); // a refused session frees its database files before the answer goes out
        sendLoginFailure(refusal);
        return false;
    }
    {
        std::lock_guard lock(m_sessionMutex);
        m_session = std::move(session);
    }
    if (m_aborted)
        return false;
    if (m_settings.throttle)
        m_settings.throttle->succeeded(m_peerAddress);

    int packetSize = int(request.packetSize);
    if (packetSize == 0)
        packetSize = 4096;
    packetSize = std::clamp(packetSize, MinPacketSize, MaxPacketSize);

    m_database = m_session->currentDatabase();
    m_packets.setSpid(uint16_t(m_session->processId()));
    m_tokens.envChange(EnvChangeType::Database, m_database, QStringLiteral("master"));
    m_tokens.message(makeMessage(5701, 0, 2, QStringLiteral("Changed database context to '%1'.").arg(m_database)),
                     m_settings.serverName);
    m_tokens.collationChange();
    m_tokens.envChange(EnvChangeType::Language, QStringLiteral("us_english"), QString());
    m_tokens.message(makeMessage(5703, 0, 1, QStringLiteral("Changed language setting to us_english.")),
                     m_settings.serverName);
    m_tokens.loginAck(QStringLiteral("Microsoft SQL Server"));
    m_tokens.envChange(EnvChangeType::PacketSize, QString::number(packetSize), QString::number(request.packetSize));
    if (request.featureExtension && (m_version >> 24) >= 0x74)
        m_tokens.featureExtAck();
    m_tokens.done(Token::Done, DoneStatus::Final, 0);
    m_packets.finish();
    m_packets.setPacketSize(packetSize);
    m_reader.setMaxPacketSize(packetSize);
    return !m_packets.broken();
}

void TdsConnection::sendLoginFailure(const QList<sql::ServerMessage>& messages)
{
    if (m_settings.throttle) {
        // The slot stays taken while the answer waits, even if the client gives up: that is what
        // bounds the rate of guesses from one address.
        const auto delay = m_settings.throttle->failed(m_peerAddress);
        std::unique_lock lock(m_sessionMutex);
        m_abortSignal.wait_for(lock, delay, [this] { return m_aborted.load(); });
    }
    if (m_aborted)
        return;
    m_packets.setType(PacketType::TabularResult);
    for (const auto& m : messages)
        m_tokens.message(m, m_settings.serverName);
    m_tokens.done(Token::Done, DoneStatus::Error, 0);
    m_packets.finish();
}

void TdsConnection::serve()
{
    MessageAssembler assembler(MaxPacketSize, MaxMessageSize);
    PacketHeader header;
    QByteArray payload;
    Message message;
    bool inMessage = false;
    while (!m_aborted && !m_packets.broken()) {
        if (!m_reader.readPacket(header, payload))
            return;
        if (!inMessage && header.type == PacketType::BulkLoad) {
            if (m_pendingBulkTable.isEmpty())
                throw ProtocolError("bulk data without INSERT BULK");
            handleBulkLoad(payload, header.endOfMessage());
            continue;
        }
        m_pendingBulkTable.clear();
        if (!inMessage && header.type == PacketType::Attention) {
            acknowledgeAttention();
            continue;
        }
        inMessage = true;
        if (!assembler.add(header, reinterpret_cast<const uint8_t*>(payload.constData()), size_t(payload.size()), message))
            continue;
        inMessage = false;
        switch (message.type) {
        case PacketType::SqlBatch:
            handleBatch(message);
            break;
        case PacketType::Rpc:
            handleRpc(message);
            break;
        case PacketType::TransactionManager: {
            m_tokens.message(makeMessage(40000, 16, 1, QStringLiteral("Transaction manager requests are not supported.")),
                             m_settings.serverName);
            m_tokens.done(Token::Done, DoneStatus::Error, 0);
            m_packets.finish();
            break;
        }
        default:
            throw ProtocolError("unexpected message type");
        }
    }
}

void TdsConnection::acknowledgeAttention()
{
    m_tokens.done(Token::Done, DoneStatus::Attention, 0);
    m_packets.finish();
}

void TdsConnection::reportDatabaseChange()
{
    const QString db = m_session->currentDatabase();
    if (db != m_database) {
        m_tokens.envChange(EnvChangeType::Database, db, m_database);
        m_database = db;
    }
}

bool TdsConnection::runWatched(const std::function<void()>& execute, const std::function<void(bool)>& finish)
{
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::atomic<bool> attention{false};
    bool keep = true;
    std::thread worker([&] {
        try {
            execute();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        const uint64_t one = 1;
        if (::write(m_wakeFd, &one, sizeof one) < 0) {
        }
    });
    while (!done) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        const int r = ::poll(fds, 2, -1);
        if (r < 0)
            continue;
        if (fds[1].revents)
            break;
        if (!fds[0].revents)
            continue;
        PacketHeader header;
        QByteArray payload;
        bool ok = false;
        try {
            ok = m_reader.readPacket(header, payload);
        } catch (const ProtocolError&) {
            ok = false;
        }
        if (ok && header.type == PacketType::Attention) {
            attention = true;
            m_session->cancel();
            continue;
        }
        // The client left or broke the protocol while the request ran: stop it and close.
        keep = false;
        m_session->cancel();
        ::shutdown(m_fd, SHUT_RDWR);
        break;
    }
    worker.join();
    uint64_t drained;
    if (::read(m_wakeFd, &drained, sizeof drained) < 0) {
    }
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const sql::Error& e) {
            // The session's own connection failed: report it and close.
            m_tokens.message(makeMessage(0, 20, 1, QString::fromUtf8(e.what())), m_settings.serverName);
            m_tokens.done(Token::Done, DoneStatus::Error, 0);
            m_packets.finish();
            return false;
        } catch (const ProtocolError&) {
            throw;
        } catch (const std::exception& e) {
            m_tokens.message(makeMessage(0, 20, 1, QString::fromUtf8(e.what())), m_settings.serverName);
            m_tokens.done(Token::Done, DoneStatus::Error, 0);
            m_packets.finish();
            return false;
        }
    }
    if (!keep)
        return false;
    reportDatabaseChange();
    finish(attention.load());
    m_packets.finish();
    return !m_packets.broken();
}

void TdsConnection::handleBatch(const Message& message)
{
    const QString text = parseSqlBatch(message.payload, m_version);
    if (const auto table = parseInsertBulk(text)) {
        m_pendingBulkTable = *table;
        m_pendingBulkFiresTriggers = insertBulkFiresTriggers(text);
        m_tokens.done(Token::Done, DoneStatus::Final, 0);
        m_packets.finish();
        return;
    }
    TokenResultSink sink(m_tokens, false, m_settings.serverName);
    sink.setDatabaseChangeReporter([this] { reportDatabaseChange(); });
    const bool keep = runWatched([&] { m_session->execute(text, sink); },
                                 [&](bool attention) { sink.finish(attention); });
    if (!keep)
        throw ProtocolError("connection closed during a request");
}

void TdsConnection::handleRpc(const Message& message)
{
    const QList<RpcCall> calls = parseRpc(message.payload, m_version);
    TokenResultSink sink(m_tokens, true, m_settings.serverName);
    sink.setDatabaseChangeReporter([this] { reportDatabaseChange(); });
    const auto execute = [&] {
        for (qsizetype i = 0; i < calls.size(); ++i) {
            QList<TokenResultSink::OutputSlot> outputs;
            for (qsizetype p = 0; p < calls[i].parameters.size(); ++p) {
                const auto& param = calls[i].parameters[p];
                if (param.output)
                    outputs.append({int(p), param.name, outputWireType(param.type)});
            }
            sink.setOutputSlots(outputs);
            executeCall(calls[i], sink);
            if (i + 1 < calls.size())
                sink.finishCall();
        }
    };
    const bool keep = runWatched(execute, [&](bool attention) { sink.finish(attention); });
    if (!keep)
        throw ProtocolError("connection closed during a request");
}

void TdsConnection::executeCall(const RpcCall& call, TokenResultSink& sink)
{
    QString name = call.procedureName;
    switch (call.procedureId) {
    case ProcId::ExecuteSql: name = QStringLiteral("sp_executesql"); break;
    case ProcId::Prepare: name = QStringLiteral("sp_prepare"); break;
    case ProcId::Execute: name = QStringLiteral("sp_execute"); break;
    case ProcId::PrepExec: name = QStringLiteral("sp_prepexec"); break;
    case ProcId::Unprepare: name = QStringLiteral("sp_unprepare"); break;
    case 0: break;
    default:
        sink.message(makeMessage(2812, 16, 62, QStringLiteral("Could not find stored procedure '%1'.").arg(call.procedureId)));
        return;
    }
    const QString base = baseProcedureName(name);
    const auto& ps = call.parameters;
    auto rest = [&](qsizetype from) {
        QList<sql::Parameter> out;
        for (qsizetype i = from; i < ps.size(); ++i)
            out.append(toParameter(ps[i]));
        return out;
    };
    auto missing = [&](const QString& procedure, const QString& parameter) {
        sink.message(makeMessage(201, 16, 4, QStringLiteral("Procedure or Function '%1' expects parameter '%2', which was not supplied.")
                                                 .arg(procedure, parameter)));
    };
    if (base == QLatin1String("sp_executesql")) {
        if (ps.isEmpty()) {
            missing(base, QStringLiteral("@statement"));
            return;
        }
        m_session->execute(ps[0].value.toString(), rest(2), sink);
        return;
    }
    if (base == QLatin1String("sp_prepare") || base == QLatin1String("sp_prepexec")) {
        if (ps.size() < 3) {
            missing(base, ps.size() < 2 ? QStringLiteral("@params") : QStringLiteral("@stmt"));
            return;
        }
        const int handle = m_nextHandle++;
        m_prepared.insert(handle, {ps[2].value.toString(), ps[1].value.toString()});
        sink.outputParameter(ps[0].name, handle);
        if (base == QLatin1String("sp_prepexec"))
            m_session->execute(ps[2].value.toString(), rest(3), sink);
        sink.returnStatus(0);
        return;
    }
    if (base == QLatin1String("sp_execute") || base == QLatin1String("sp_unprepare")) {
        if (ps.isEmpty()) {
            missing(base, QStringLiteral("@handle"));
            return;
        }
        const int handle = ps[0].value.toInt();
        const auto it = m_prepared.constFind(handle);
        if (it == m_prepared.constEnd()) {
            sink.message(makeMessage(8179, 16, 2, QStringLiteral("Could not find prepared statement with handle %1.").arg(handle)));
            return;
        }
        if (base == QLatin1String("sp_unprepare")) {
            m_prepared.remove(handle);
            sink.returnStatus(0);
            return;
        }
        m_session->execute(it->first, rest(1), sink);
        return;
    }
    m_session->callProcedure(name, rest(0), sink);
}

void TdsConnection::handleBulkLoad(const QByteArray& firstPayload, bool complete)
{
    const QString table = m_pendingBulkTable;
    m_pendingBulkTable.clear();
    bool attention = false;
    BulkRowReader rows(firstPayload, complete,
                       [&](QByteArray& appendTo) {
                           PacketHeader header;
                           QByteArray payload;
                           if (!m_reader.readPacket(header, payload))
                               throw ProtocolError("connection closed during a bulk load");
                           if (header.type == PacketType::Attention) {
                               attention = true;
                               return false;
                           }
                           if (header.type != PacketType::BulkLoad)
                               throw ProtocolError("packet type changed inside a bulk load");
                           appendTo.append(payload);
                           return !header.endOfMessage();
                       },
                       m_version);
    rows.readMetadata();
    TokenResultSink sink(m_tokens, false, m_settings.serverName);
    sink.setDatabaseChangeReporter([this] { reportDatabaseChange(); });
    qint64 inserted = 0;
    bool failed = false;
    try {
        sql::BulkOptions options;
        options.batchSize = 0;
        options.fireTriggers = m_pendingBulkFiresTriggers;
        inserted = m_session->bulkInsert(table, rows, options);
    } catch (const sql::Error& e) {
        failed = true;
        for (const auto& m : e.messages())
            sink.message(m);
        if (e.messages().isEmpty())
            sink.message(makeMessage(4866, 16, 1, QString::fromUtf8(e.what())));
    }
    if (!rows.failure().isEmpty())
        throw ProtocolError(rows.failure().toStdString());
    if (!attention)
        rows.drain();
    if (!failed && !attention)
        sink.rowCount(inserted);
    sink.finish(attention);
    m_packets.finish();
}

} // namespace tessaly::sandbox::tds
