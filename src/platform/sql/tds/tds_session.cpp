#include "platform/sql/tds/tds_session.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <QDateTime>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUuid>

#include "platform/sql/collected_result.h"
#include "platform/sql/tds/dblib_parameters.h"
#include "platform/sql/tds/dblib_values.h"
#include "platform/sql/tds/kerberos_check.h"
#include "platform/sql/tds/return_status_watch.h"
#include "platform/sql/tds/server_address.h"
#include "platform/sql/types.h"

namespace tessaly::sql::tds {

namespace {


// db-lib's texts name the other server family it also speaks to; ours is always "the server".
QString plainLibraryText(QString text)
{
    text.replace(QLatin1String("Adaptive Server is"), QLatin1String("the server is"));
    text.replace(QLatin1String("Adaptive Server"), QLatin1String("Server"));
    return text;
}

bool isFixedType(int type)
{
    switch (type) {
    case SYBINT1:
    case SYBINT2:
    case SYBINT4:
    case SYBINT8:
    case SYBBIT:
    case SYBREAL:
    case SYBFLT8:
    case SYBDATETIME:
    case SYBMONEY:
        return true;
    default:
        return false;
    }
}

ServerMessage clientMessage(const QString& text)
{
    ServerMessage m;
    m.severity = 16;
    m.text = text;
    return m;
}

} // namespace

TdsSession::TdsSession()
{
    ensureDblib();
}

TdsSession::~TdsSession()
{
    close();
}

void TdsSession::open(const ConnectOptions& options)
{
    close();
    ServerAddress address;
    QString why;
    if (!ServerAddress::parse(options.server, &address, &why))
        throw Error(why);

    LOGINREC* login = dblogin();
    if (!login)
        throw Error(QStringLiteral("db-lib could not prepare a login."));
    auto freeLogin = qScopeGuard([login] { dbloginfree(login); });
    // A login field db-lib refuses must not silently become a default: each setting is checked.
    auto set = [&](RETCODE rc, const char* what) {
        if (rc != SUCCEED)
            throw Error(QStringLiteral("Cannot connect to %1: db-lib refused the %2 of the login.")
                            .arg(options.server, QLatin1String(what)));
    };
    // TDS carries at most 128 characters in a login field
    if (options.database.size() > 128)
        throw Error(QStringLiteral("Cannot connect to %1: the database name '%2' is longer than a login can carry.")
                        .arg(options.server, options.database));
    set(DBSETLAPP(login, options.applicationName.toUtf8().constData()), "application name");
    set(DBSETLCHARSET(login, "UTF-8"), "character set");
    set(dbsetlversion(login, DBVERSION_74), "protocol version"); // the server may answer with an older 7.x
    if (options.integrated) {
        set(DBSETLNETWORKAUTH(login, TRUE), "integrated security");
    } else {
        set(DBSETLUSER(login, options.login.toUtf8().constData()), "login name");
        QByteArray password = options.password.toUtf8();
        const RETCODE rc = DBSETLPWD(login, password.constData());
        password.fill('\0');
        set(rc, "password");
    }
    if (!options.database.isEmpty() && DBSETLDBNAME(login, options.database.toUtf8().constData()) != SUCCEED)
        throw Error(QStringLiteral("Cannot connect to %1: the database name '%2' is too long for a login (at most 128 bytes in UTF-8).")
                        .arg(options.server, options.database));
    if (options.bulkCopy)
        set(BCP_SETL(login, TRUE), "bulk copy setting");

    m_messages.clear();
    m_libraryErrors.clear();
    DBPROCESS* dbproc = nullptr;
    {
        LoginScope scope(this, options.loginTimeoutSeconds);
        dbproc = dbopen(login, address.dbopenName().toUtf8().constData());
    }
    if (!dbproc) {
        QString reason;
        for (const ServerMessage& m : m_messages)
            if (m.isError())
                reason = m.text; // the server's own refusal (18456 …) says most
        if (reason.isEmpty())
            reason = libraryErrorText();
        if (reason.isEmpty())
            reason = QStringLiteral("the server did not answer");
        if (options.integrated) {
            // FreeTDS fails such a login rather than falling back to another kind; say which part is missing.
            const QString missing = missingKerberosPiece();
            reason = missing.isEmpty()
                         ? QStringLiteral("integrated security uses Kerberos; the server did not accept this "
                                          "machine's ticket (does it know the service principal "
                                          "MSSQLSvc/%1?): %2")
                               .arg(address.port ? QStringLiteral("%1:%2").arg(address.host).arg(address.port)
                                                 : address.host,
                                    reason)
                         : QStringLiteral("integrated security uses Kerberos, and %1 (%2)").arg(missing, reason);
        }
        QList<ServerMessage> messages = std::exchange(m_messages, {});
        throw Error(QStringLiteral("Cannot connect to %1: %2").arg(options.server, reason), messages);
    }

    m_dbproc = dbproc;
    attachTarget(m_dbproc, this);
    // db-lib cuts a login field it cannot send whole, and the server then falls back to the
    // login's default database: nothing may run until the session is known to be where it was sent.
    const QString landed = currentDatabase();
    if (!options.database.isEmpty() && landed.compare(options.database, Qt::CaseInsensitive) != 0) {
        close();
        throw Error(QStringLiteral("Cannot connect to %1: the session was opened in database '%2' instead of '%3'; "
                                   "the name could not be sent whole at login.")
                        .arg(options.server, landed, options.database));
    }
    m_server = options.server;
    m_bulkCopy = options.bulkCopy;
    m_queryTimeout = options.queryTimeoutSeconds;
    m_spid = dbspid(m_dbproc);
    m_messages.clear();

    // db-lib asks for 4 KB of text by default; a query tool wants whole values.
    CollectedResult ignored;
    execute(QStringLiteral("SET TEXTSIZE 2147483647"), ignored);
    CollectedResult who;
    execute(QStringLiteral("SELECT SUSER_SNAME()"), who);
    m_login = who.scalar().toString();
    if (m_login.isEmpty() && !options.integrated)
        m_login = options.login;
}

void TdsSession::close()
{
    if (!m_dbproc)
        return;
    detachTarget(m_dbproc);
    dbclose(m_dbproc);
    m_dbproc = nullptr;
}

bool TdsSession::isOpen() const
{
    return m_dbproc && !dbdead(m_dbproc);
}

void TdsSession::requireOpen() const
{
    if (!m_dbproc)
        throw Error(QStringLiteral("The session is not connected."));
    if (dbdead(m_dbproc))
        throw Error(QStringLiteral("The connection to %1 was lost.").arg(m_server));
}

Outcome TdsSession::execute(const QString& batch, ResultSink& sink)
{
    return run(sink, [&] {
        return dbcmd(m_dbproc, batch.toUtf8().constData()) == SUCCEED && dbsqlsend(m_dbproc) == SUCCEED;
    });
}

Outcome TdsSession::execute(const QString& statement, const QList<Parameter>& parameters, ResultSink& sink)
{
    // db-lib sends a zero-length parameter as NULL. An empty input string or binary value is
    // therefore declared inside the statement instead, from a constant, on its first line so
    // that the server's line numbers stay those of the statement.
    QString prologue;
    QStringList declarations;
    QList<RpcValue> values;
    for (int i = 0; i < parameters.size(); ++i) {
        const Parameter& p = parameters[i];
        RpcValue value;
        QString why;
        if (!encodeParameter(p, i + 1, &value, &why)) {
            sink.message(clientMessage(why));
            return Outcome::Completed;
        }
        if (!value.isNull && value.data.isEmpty() && !p.output &&
            (value.type == XSYBNVARCHAR || value.type == SYBNTEXT || value.type == SYBVARBINARY)) {
            const QString name = parameterName(p, i + 1);
            const bool binary = value.type == SYBVARBINARY;
            prologue += QStringLiteral("DECLARE %1 %2 SET %1 = %3 ")
                            .arg(name, binary ? QStringLiteral("varbinary(1)") : QStringLiteral("nvarchar(1)"),
                                 binary ? QStringLiteral("0x") : QStringLiteral("N''"));
            continue;
        }
        declarations << parameterDeclaration(p, i + 1);
        values << value;
    }
    QList<RpcValue> call{statementValue(QStringLiteral("@stmt"), prologue + statement)};
    if (!declarations.isEmpty())
        call << statementValue(QStringLiteral("@params"), declarations.join(QStringLiteral(", ")));
    call << values;
    return run(sink, [&] { return sendRpc(QStringLiteral("sp_executesql"), call); });
}

namespace {

bool isEmptyInput(const Parameter& p)
{
    if (p.output || !p.value.isValid() || p.value.isNull())
        return false;
    if (p.value.typeId() == QMetaType::QString)
        return p.value.toString().isEmpty();
    if (p.value.typeId() == QMetaType::QByteArray)
        return p.value.toByteArray().isEmpty();
    return false;
}

// A procedure name as written in SQL: plain or bracketed parts, separated by dots.
bool isProcedureName(const QString& name)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\[([^\]]|\]\])+\]|[\w@#$]+)(\.(\[([^\]]|\]\])+\]|[\w@#$]*))*$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(name).hasMatch();
}

bool isParameterName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^@?[\w@#$]+$)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(name).hasMatch();
}

// Hands back what a procedure called inside sp_executesql produced as the direct call would:
// the procedure's status instead of sp_executesql's, its outputs under their own names.
class CallThroughExecuteSql : public ResultSink {
public:
    CallThroughExecuteSql(ResultSink& target, QStringList names) : m_target(target), m_names(std::move(names)) {}
    void columns(const QList<ColumnInfo>& c) override { m_target.columns(c); }
    void row(const QList<QVariant>& v) override { m_target.row(v); }
    void endResultSet() override { m_target.endResultSet(); }
    void rowCount(qint64 n) override { m_target.rowCount(n); }
    void message(const ServerMessage& m) override { m_target.message(m); }
    void returnStatus(int) override {}
    void outputParameter(const QString& name, const QVariant& value) override
    {
        if (name.compare(QLatin1String("@rs"), Qt::CaseInsensitive) == 0) {
            if (value.isValid())
                m_target.returnStatus(value.toInt());
            return;
        }
        bool ok = false;
        const int index = name.mid(2).toInt(&ok) - 2; // "@p2" is the first argument
        m_target.outputParameter(ok && index >= 0 && index < m_names.size() ? m_names[index] : name, value);
    }

private:
    ResultSink& m_target;
    QStringList m_names;
};

} // namespace

Outcome TdsSession::callProcedure(const QString& name, const QList<Parameter>& parameters, ResultSink& sink)
{
    if (std::any_of(parameters.begin(), parameters.end(), isEmptyInput))
        return callThroughExecuteSql(name, parameters, sink);
    QList<RpcValue> values;
    for (int i = 0; i < parameters.size(); ++i) {
        RpcValue value;
        QString why;
        if (!encodeParameter(parameters[i], i + 1, &value, &why)) {
            sink.message(clientMessage(why));
            return Outcome::Completed;
        }
        values << value;
    }
    return run(sink, [&] { return sendRpc(name, values); });
}

// db-lib sends a zero-length input as NULL. A call with an empty string or binary input goes
// through sp_executesql instead, which declares that value from a constant.
Outcome TdsSession::callThroughExecuteSql(const QString& name, const QList<Parameter>& parameters, ResultSink& sink)
{
    if (!isProcedureName(name)) {
        sink.message(clientMessage(QStringLiteral("\"%1\" is not a procedure name.").arg(name)));
        return Outcome::Completed;
    }
    Parameter status;
    status.name = QStringLiteral("@rs");
    status.typeId = TypeId::Int;
    status.output = true;
    QList<Parameter> inner{status};
    QStringList arguments;
    QStringList names;
    for (int i = 0; i < parameters.size(); ++i) {
        Parameter p = parameters[i];
        QString argument = QStringLiteral("@p%1").arg(i + 2);
        if (!p.name.isEmpty()) {
            if (!isParameterName(p.name)) {
                sink.message(clientMessage(QStringLiteral("\"%1\" is not a parameter name.").arg(p.name)));
                return Outcome::Completed;
            }
            argument = parameterName(p, i + 1) + QStringLiteral(" = ") + argument;
        }
        if (p.output)
            argument += QStringLiteral(" OUTPUT");
        names << parameterName(p, i + 1);
        p.name.clear();
        arguments << argument;
        inner << p;
    }
    CallThroughExecuteSql through(sink, names);
    return execute(QStringLiteral("EXEC @rs = %1 %2").arg(name, arguments.join(QStringLiteral(", "))), inner, through);
}

bool TdsSession::sendRpc(const QString& procedure, const QList<RpcValue>& values)
{
    if (dbrpcinit(m_dbproc, procedure.toUtf8().constData(), 0) != SUCCEED)
        return false;
    for (const RpcValue& v : values) {
        const DBINT length = v.isNull ? 0 : isFixedType(v.type) ? -1 : DBINT(v.data.size());
        BYTE* data = v.isNull ? nullptr : reinterpret_cast<BYTE*>(const_cast<char*>(v.data.constData()));
        if (dbrpcparam(m_dbproc, v.name.constData(), v.output ? DBRPCRETURN : 0, v.type, v.maxLength, length,
                       data) != SUCCEED)
            return false;
    }
    return dbrpcsend(m_dbproc) == SUCCEED;
}

Outcome TdsSession::run(ResultSink& sink, const std::function<bool()>& send)
{
    requireOpen();
    Command command(this, &sink);
    try {
        return runCommand(sink, send);
    } catch (const Error&) {
        throw;
    } catch (...) {
        // The sink gave up: drop the rest of the batch so that the connection stays usable.
        if (m_dbproc && !dbdead(m_dbproc))
            dbcancel(m_dbproc);
        throw;
    }
}

Outcome TdsSession::runCommand(ResultSink& sink, const std::function<bool()>& send)
{
    if (!send()) {
        if (dbdead(m_dbproc))
            connectionLost();
        sink.message(clientMessage(QStringLiteral("The command could not be sent: %1")
                                       .arg(libraryErrorText().isEmpty() ? QStringLiteral("db-lib refused it")
                                                                         : libraryErrorText())));
        dbcancel(m_dbproc);
        return Outcome::Completed;
    }
    ReturnStatusWatch statuses;
    const auto reportStatus = [&](bool fresh) {
        if (fresh)
            sink.returnStatus(dbretstatus(m_dbproc));
    };
    bool first = true;
    int failuresInARow = 0;
    while (!m_interrupted) {
        // The next command's boundary. dbresults reads on past a procedure's RETURNSTATUS and
        // DONEPROC up to the next result set, whose description makes db-lib forget the status;
        // dbsqlok stops at that DONEPROC. It is used wherever what it stopped at can be told
        // apart: the columns still described are a result set read to its end with rows (a new
        // description has none yet), or there are none.
        const bool byBoundary = first || dbnumcols(m_dbproc) <= 0 || dbrows(m_dbproc) == SUCCEED;
        first = false;
        RETCODE boundary = SUCCEED;
        bool oldColumns = false;
        DBINT countBefore = 0, countAtBoundary = 0;
        bool flagged = false;
        int status = 0;
        if (byBoundary) {
            countBefore = DBCOUNT(m_dbproc);
            m_readingResults = true;
            boundary = dbsqlok(m_dbproc);
            m_readingResults = false;
            if (dbdead(m_dbproc))
                connectionLost();
            oldColumns = dbnumcols(m_dbproc) > 0 && dbrows(m_dbproc) == SUCCEED;
            countAtBoundary = DBCOUNT(m_dbproc);
            flagged = dbhasretstat(m_dbproc) != FALSE;
            status = dbretstatus(m_dbproc);
        }
        RETCODE rc = FAIL; // a boundary with an error ends a failed command: no dbresults for it
        if (!byBoundary || boundary == SUCCEED) {
            m_readingResults = true;
            rc = dbresults(m_dbproc);
            m_readingResults = false;
        }
        const bool columnsFollow = rc == SUCCEED && !oldColumns && dbnumcols(m_dbproc) > 0;
        if (!columnsFollow)
            releaseHeldMessages(sink);
        bool procedureEnded = false;
        if (rc == NO_MORE_RESULTS || !byBoundary) {
            reportStatus(statuses.observe(dbhasretstat(m_dbproc) != FALSE, dbretstatus(m_dbproc)));
        } else {
            const bool sameCount = countBefore == countAtBoundary;
            const bool fresh = statuses.observeAtBoundary(flagged, status, sameCount);
            procedureEnded = fresh && sameCount;
            if (fresh)
                sink.returnStatus(status);
        }
        if (rc == NO_MORE_RESULTS)
            break;
        if (dbdead(m_dbproc))
            connectionLost();
        if (rc != SUCCEED) {
            // A statement failed; its message is in the sink and the batch goes on as the server decides.
            if (dbiscount(m_dbproc))
                sink.rowCount(DBCOUNT(m_dbproc));
            if (++failuresInARow > 100000)
                m_interrupted = true;
            continue;
        }
        failuresInARow = 0;
        if (columnsFollow)
            streamRows(sink);
        if (dbdead(m_dbproc))
            connectionLost();
        // A procedure's DONEPROC carries no count of its own: db-lib shows the one before it.
        if (!m_interrupted && !procedureEnded && dbiscount(m_dbproc))
            sink.rowCount(DBCOUNT(m_dbproc));
        if (columnsFollow)
            reportStatus(statuses.observe(dbhasretstat(m_dbproc) != FALSE, dbretstatus(m_dbproc)));
    }
    if (m_interrupted) {
        dbcancel(m_dbproc); // reads up to the server's acknowledgement, on this thread
        if (dbdead(m_dbproc))
            connectionLost();
        endIfFatal();
        return m_timedOut ? Outcome::TimedOut : Outcome::Cancelled;
    }
    reportOutputs(sink);
    endIfFatal();
    return Outcome::Completed;
}

void TdsSession::streamRows(ResultSink& sink)
{
    const int count = dbnumcols(m_dbproc);
    QList<ColumnInfo> columns;
    QList<int> clientTypes;
    columns.reserve(count);
    for (int c = 1; c <= count; ++c) {
        DBCOL2 info{};
        info.SizeOfStruct = sizeof info;
        const int clientType = dbcoltype(m_dbproc, c);
        ColumnInfo column;
        if (dbtablecolinfo(m_dbproc, c, reinterpret_cast<DBCOL*>(&info)) == SUCCEED) {
            column.name = QString::fromUtf8(info.Name);
            const int serverType = info.ServerType ? info.ServerType : clientType;
            const int serverSize = info.ServerType ? info.ServerMaxLength : info.MaxLength;
            column.typeId = typeIdForServerType(serverType, serverSize, info.UserType);
            column.size = serverSize;
            column.nullable = info.Null != FALSE;
            if (column.typeId == TypeId::Decimal || column.typeId == TypeId::Numeric) {
                column.precision = info.Precision;
                column.scale = info.Scale;
            }
        } else {
            column.name = QString::fromUtf8(dbcolname(m_dbproc, c));
            column.typeId = typeIdForServerType(clientType, dbcollen(m_dbproc, c), 0);
            column.size = dbcollen(m_dbproc, c);
        }
        columns << column;
        clientTypes << clientType;
    }
    sink.columns(columns);
    releaseHeldMessages(sink);

    QList<QVariant> values;
    for (;;) {
        const STATUS status = dbnextrow(m_dbproc);
        if (status == NO_MORE_ROWS || status == FAIL)
            break;
        if (status == REG_ROW) {
            values.clear();
            values.reserve(count);
            for (int c = 1; c <= count; ++c)
                values << valueFromDblib(clientTypes[c - 1], dbdata(m_dbproc, c), dbdatlen(m_dbproc, c));
            sink.row(values);
        }
        if (interruptRequested())
            break;
    }
    sink.endResultSet();
}

void TdsSession::releaseHeldMessages(ResultSink& sink)
{
    const QList<ServerMessage> held = std::exchange(m_heldMessages, {});
    for (const ServerMessage& message : held)
        sink.message(message);
}

void TdsSession::reportOutputs(ResultSink& sink)
{
    const int count = dbnumrets(m_dbproc);
    for (int i = 1; i <= count; ++i) {
        const char* name = dbretname(m_dbproc, i);
        BYTE* data = dbretdata(m_dbproc, i);
        const int length = dbretlen(m_dbproc, i);
        sink.outputParameter(QString::fromUtf8(name ? name : ""),
                             data ? valueFromDblib(dbrettype(m_dbproc, i), data, length) : QVariant());
    }
}

void TdsSession::cancel()
{
    // db-lib reads the connection on the thread running the command; that thread notices the flag
    // between rows, or within a second while it waits on the server (the interrupt poll).
    m_cancelRequested = true;
}

bool TdsSession::interruptRequested()
{
    if (m_interrupted)
        return true;
    if (m_cancelRequested) {
        m_interrupted = true;
        return true;
    }
    const qint64 deadline = m_deadline;
    if (deadline != 0 && steadyMs() >= deadline) {
        m_timedOut = true;
        m_interrupted = true;
        return true;
    }
    return false;
}

void TdsSession::serverMessage(const ServerMessage& message)
{
    if (message.severity >= 20 && m_fatalMessage.isEmpty())
        m_fatalMessage = message.text;
    // db-lib reports a result's columns only once dbresults returns, after the messages it met on
    // the way; the error of a statement whose result was already described belongs after them.
    if (m_sink && m_readingResults && (message.isError() || !m_heldMessages.isEmpty())) {
        m_heldMessages << message;
        return;
    }
    if (m_sink)
        m_sink->message(message);
    else
        m_messages << message;
}

int TdsSession::libraryError(int number, int severity, int osError, const QString& text, const QString& osText)
{
    (void)severity;
    if (number == SYBESMSG)
        return INT_CANCEL; // the server's own message came through the message handler
    if (number == SYBETIME && m_dbproc) {
        if (!m_interrupted) { // a time-out configured in freetds.conf rather than ours
            m_timedOut = true;
            m_interrupted = true;
        }
        return INT_TIMEOUT; // send the attention and keep the connection
    }
    QString line = plainLibraryText(text);
    // errno 0 reads "Success" and a pending connect "Operation now in progress": no news to a user
    if (osError != 0 && osError != EINPROGRESS && !osText.isEmpty() && !line.contains(osText))
        line += QStringLiteral(" (%1)").arg(osText);
    if (!m_libraryErrors.contains(line))
        m_libraryErrors << line;
    return INT_CANCEL;
}

QString TdsSession::libraryErrorText() const
{
    return m_libraryErrors.join(QStringLiteral("; "));
}

// Severity 20 and above is fatal to the connection: the server closes it after the message, so the
// session ends now rather than at the next command.
void TdsSession::endIfFatal()
{
    if (m_fatalMessage.isEmpty())
        return;
    const QString why = std::exchange(m_fatalMessage, {});
    close();
    throw Error(QStringLiteral("The connection to %1 was ended by the server: %2").arg(m_server, why));
}

void TdsSession::connectionLost()
{
    const QString why = libraryErrorText();
    QList<ServerMessage> messages = std::exchange(m_messages, {});
    close();
    throw Error(QStringLiteral("The connection to %1 was lost: %2")
                    .arg(m_server, why.isEmpty() ? QStringLiteral("the server closed it") : why),
                messages);
}

QString TdsSession::currentDatabase() const
{
    if (!m_dbproc)
        return {};
    const char* name = dbname(m_dbproc);
    return name ? QString::fromUtf8(name) : QString();
}

int TdsSession::processId() const
{
    return m_spid;
}

QString TdsSession::loginName() const
{
    return m_login;
}

QString TdsSession::serverName() const
{
    return m_server;
}

void TdsSession::setQueryTimeout(int seconds)
{
    m_queryTimeout = qMax(0, seconds);
}

} // namespace tessaly::sql::tds
