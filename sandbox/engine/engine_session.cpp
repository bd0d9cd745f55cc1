#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/sql_variant.h"

#include <cmath>
#include <mutex>
#include <pwd.h>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QTimeZone>
#include <QUuid>

#include "sandbox/engine/catalog.h"
#include "sandbox/engine/collect_sink.h"
#include "sandbox/engine/cursors.h"
#include "sandbox/engine/declared_values.h"
#include "sandbox/engine/engine_functions_udf.h"
#include "sandbox/engine/instance.h"
#include "sandbox/engine/private_files.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace TI = sql::TypeId;

// A statement or a control-of-flow construct of a batch, as token ranges.
struct BatchNode {
    enum Kind { Statement, Block, If, While, Label, Goto };
    Kind kind = Statement;
    QString label; // Label, Goto: the label's name
    int begin = 0;
    int end = 0;
    int line = 1;
    int condBegin = 0;
    int condEnd = 0;
    QList<std::shared_ptr<BatchNode>> children; // Block: statements; If: then [, else]; While: body
};

namespace {

constexpr int MaxNesting = 32;
constexpr int MaxTokens = 4 * 1024 * 1024;

// Views of files written by earlier versions may name the alias the file was attached as; they are
// mended on a connection of their own before the first session attaches the file.
void repairStoredViewsOnce(const QString& file)
{
    static std::mutex mutex;
    static QSet<QString> checked;
    const std::lock_guard<std::mutex> lock(mutex);
    if (checked.contains(file))
        return;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, privateFilesVfs()) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        try {
            unqualifyStoredViews(db);
            checked.insert(file);
        } catch (...) {
            // the ATTACH that follows reports what is wrong with the file
        }
    }
    sqlite3_close_v2(db);
}

QString osUserName()
{
    if (const passwd* pw = getpwuid(getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER", QStringLiteral("user"));
}

// Parses a batch into statements and blocks, checking its syntax.
class BatchParser {
public:
    BatchParser(const QList<Token>& tokens, const QString& text) : m_tokens(tokens), m_t(tokens, text, nullptr) {}

    QList<std::shared_ptr<BatchNode>> parse()
    {
        QList<std::shared_ptr<BatchNode>> nodes;
        while (!m_t.atEnd()) {
            if (m_t.acceptOp(";"))
                continue;
            if (m_t.peek().isWord("END") || m_t.peek().isWord("ELSE"))
                m_t.syntaxError(m_t.peek());
            const bool first = nodes.isEmpty();
            auto node = statement(0);
            if (node->kind == BatchNode::Statement) {
                const Token& t = m_tokens[node->begin];
                if (!first && (t.isWord("CREATE") || t.isWord("ALTER"))) {
                    const Token& k = m_tokens[node->begin + 1];
                    for (const char* w : {"VIEW", "PROCEDURE", "PROC", "TRIGGER", "FUNCTION", "RULE", "DEFAULT"})
                        if (k.isWord(w)) {
                            SqlError e(111, 15, QStringLiteral("'%1 %2' must be the first statement in a query batch.").arg(t.text.toUpper(), k.text.toUpper()),
                                       Abort::Batch);
                            e.line = t.line;
                            throw e;
                        }
                }
            }
            nodes.append(node);
        }
        checkLabels();
        return nodes;
    }

private:
    std::shared_ptr<BatchNode> statement(int depth)
    {
        if (depth > 64)
            throw SqlError(191, 15, QStringLiteral("Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into smaller queries."), Abort::Batch);
        while (m_t.acceptOp(";")) {
        }
        auto node = std::make_shared<BatchNode>();
        node->begin = m_t.position();
        node->line = m_t.peek().line;
        const Token& t = m_t.peek();
        if (t.isWord("BEGIN") && !(m_t.peek(1).isWord("TRAN") || m_t.peek(1).isWord("TRANSACTION")
                                   || (m_t.peek(1).isName() && m_t.peek(1).text.compare(QLatin1String("DISTRIBUTED"), Qt::CaseInsensitive) == 0))) {
            m_t.expectWord("BEGIN");
            node->kind = BatchNode::Block;
            while (!m_t.peek().isWord("END")) {
                if (m_t.atEnd())
                    m_t.syntaxError(m_t.peek());
                if (m_t.acceptOp(";"))
                    continue;
                node->children.append(statement(depth + 1));
            }
            m_t.expectWord("END");
        } else if (t.isWord("IF")) {
            m_t.expectWord("IF");
            node->kind = BatchNode::If;
            node->condBegin = m_t.position();
            m_t.expression();
            node->condEnd = m_t.position();
            node->children.append(statement(depth + 1));
            while (m_t.acceptOp(";")) {
            }
            if (m_t.acceptWord("ELSE"))
                node->children.append(statement(depth + 1));
        } else if (t.isWord("WHILE")) {
            m_t.expectWord("WHILE");
            node->kind = BatchNode::While;
            node->condBegin = m_t.position();
            m_t.expression();
            node->condEnd = m_t.position();
            node->children.append(statement(depth + 1));
        } else if (t.kind == Token::Identifier && m_t.peek(1).isOp(":") && !isReservedWord(t.text)) {
            m_t.setPosition(m_t.position() + 2);
            node->kind = BatchNode::Label;
            node->label = t.text;
            if (m_labels.contains(t.text.toLower())) {
                SqlError e(132, 15, QStringLiteral("The label '%1' has already been declared. Label names must be unique within a query batch or stored procedure.").arg(t.text), Abort::Batch);
                e.line = t.line;
                throw e;
            }
            m_labels.insert(t.text.toLower());
        } else if (t.isWord("GOTO")) {
            m_t.expectWord("GOTO");
            node->kind = BatchNode::Goto;
            node->label = m_t.name();
            m_gotos.append({node->label, node->line});
        } else {
            node->kind = BatchNode::Statement;
            m_t.statement();
        }
        node->end = m_t.position();
        return node;
    }

    // every GOTO names a label of the same batch
    void checkLabels() const
    {
        for (const auto& [label, line] : m_gotos)
            if (!m_labels.contains(label.toLower())) {
                SqlError e(133, 15, QStringLiteral("A GOTO statement references the label '%1' but the label has not been declared.").arg(label), Abort::Batch);
                e.line = line;
                throw e;
            }
    }

    const QList<Token>& m_tokens;
    Translator m_t;
    QSet<QString> m_labels; // lower-case
    QList<QPair<QString, int>> m_gotos;
};

} // namespace

void checkBatchSyntax(const QString& batch)
{
    const QList<Token> tokens = tokenize(batch);
    BatchParser(tokens, batch).parse();
}

namespace {

bool containsLabel(const BatchNode& node, const QString& label)
{
    if (node.kind == BatchNode::Label)
        return compareCaseInsensitive(node.label, label) == 0;
    for (const auto& child : node.children)
        if (containsLabel(*child, label))
            return true;
    return false;
}

QVariant toWire(const QVariant& v, const sql::ColumnInfo& c)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (c.typeId) {
    case TI::TinyInt:
    case TI::SmallInt:
    case TI::Int:
        if (v.typeId() == QMetaType::QString) {
            bool ok = false;
            const int i = v.toString().toInt(&ok);
            return ok ? QVariant(i) : v;
        }
        return QVariant(int(v.toLongLong()));
    case TI::BigInt:
        return QVariant(qlonglong(v.toLongLong()));
    case TI::Bit:
        return QVariant(v.toLongLong() != 0);
    case TI::Real:
        return QVariant(float(v.toDouble()));
    case TI::Float:
        return QVariant(v.toDouble());
    case TI::Decimal:
    case TI::Numeric:
    case TI::Money:
    case TI::SmallMoney: {
        const int scale = c.typeId == TI::Money || c.typeId == TI::SmallMoney ? 4 : c.scale;
        QString text;
        if (v.typeId() == QMetaType::QString) {
            sql::Decimal d;
            if (sql::Decimal::parse(v.toString(), &d))
                return QVariant::fromValue(d.rescaled(scale));
            return v;
        }
        if (v.typeId() == QMetaType::LongLong)
            return QVariant::fromValue(sql::Decimal(__int128(v.toLongLong()), 0).rescaled(scale));
        text = QString::number(v.toDouble(), 'f', scale);
        return QVariant::fromValue(sql::Decimal::fromString(text).rescaled(scale));
    }
    case TI::DateTime:
    case TI::SmallDateTime: {
        QDateTime dt;
        if (v.typeId() == QMetaType::QString && parseDateTime(v.toString(), QStringLiteral("ymd"), &dt))
            return QVariant(dt);
        return v;
    }
    case TI::SqlVariant:
        return variantWireValue(v);
    case TI::UniqueIdentifier: {
        const QUuid u = QUuid::fromString(v.toString());
        return u.isNull() ? v : QVariant(u);
    }
    case TI::Binary:
    case TI::VarBinary:
    case TI::Image:
    case TI::Timestamp:
        if (v.typeId() == QMetaType::QByteArray)
            return v;
        return QVariant(v.toString().toUtf8());
    case TI::Char:
    case TI::VarChar:
    case TI::Text:
    case TI::NChar:
    case TI::NVarChar:
    case TI::NText:
        if (v.typeId() == QMetaType::QString)
            return v;
        return QVariant(valueToText(v));
    default:
        return v;
    }
}

} // namespace

QVariant wireValue(const QVariant& value, const sql::ColumnInfo& column)
{
    return toWire(value, column);
}

namespace {

bool isStoredDateTime(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}$"));
    return re.match(s).hasMatch();
}

QString nowText()
{
    const QDateTime n = QDateTime::currentDateTime();
    return formatStoredDateTime(QDateTime(n.date(), n.time(), Qt::UTC));
}

int progressHandler(void* data)
{
    auto* flags = static_cast<std::pair<std::atomic<bool>*, EngineSession*>*>(data);
    (void)flags;
    return 0;
}

} // namespace

// ---------------------------------------------------------------- lifetime

EngineSession::EngineSession(Instance& instance, bool allowIntegrated)
    : m_instance(instance.shared_from_this()), m_impl(instance.impl()), m_allowIntegrated(allowIntegrated)
{
}

EngineSession::~EngineSession()
{
    close();
}

QString EngineSession::serverName() const
{
    return m_serverArg.isEmpty() ? m_impl.serverName() : m_serverArg;
}

void EngineSession::ensureOpen() const
{
    if (!m_db)
        throw sql::Error(QStringLiteral("The connection is closed."));
}

void EngineSession::open(const sql::ConnectOptions& options)
{
    close();
    m_serverArg = options.server;
    QString login;
    bool sysadmin = false;
    sqlite3* db = m_impl.openConnection();
    registerFunctions(db, this);
    registerUserFunctions(db, this);
    m_db = db;
    m_authorizer = std::make_unique<StatementAuthorizer>(db);
    m_attached.clear();
    m_attachOrder.clear();
    // another connection may be checkpointing master: wait for it, within the login time-out
    m_cancelled = false;
    m_timedOut = false;
    m_hasDeadline = true;
    m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.loginTimeoutSeconds > 0 ? options.loginTimeoutSeconds : 15);
    setQueryTimeout(options.queryTimeoutSeconds);
    try {
        DatabaseEntry master;
        m_impl.findDatabase(QStringLiteral("master"), &master);
        attach(master);
        queryValue(m_db, QStringLiteral("SELECT count(*) FROM d1.sysdatabases"));
    } catch (const SqliteFailure& f) {
        sqlite3_close_v2(db);
        m_db = nullptr;
        m_hasDeadline = false;
        throw sql::Error(QStringLiteral("Cannot open the sandbox's master database: %1").arg(f.message));
    } catch (const SqlError& e) {
        // say why, so a refused login can be traced
        sqlite3_close_v2(db);
        m_db = nullptr;
        m_hasDeadline = false;
        throw sql::Error(QStringLiteral("Cannot open the sandbox's master database: %1").arg(e.text));
    } catch (const std::exception&) {
        sqlite3_close_v2(db);
        m_db = nullptr;
        m_hasDeadline = false;
        throw sql::Error(QStringLiteral("Cannot open the sandbox's master database."));
    }
    auto fail = [&](const QString& name, const QString& reason) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        m_impl.log(QStringLiteral("Logon"), QStringLiteral("Login failed for user '%1'. %2").arg(name, reason));
        sql::ServerMessage m;
        m.number = 18456;
        m.severity = 14;
        m.state = 1;
        m.line = 1;
        m.server = m_impl.serverName();
        m.text = QStringLiteral("Login failed for user '%1'.").arg(name);
        throw sql::Error(m.text, {m});
    };
    QString defaultDb = QStringLiteral("master");
    if (options.integrated) {
        if (!m_allowIntegrated)
            fail(QString(), QStringLiteral("Integrated security is only offered in process."));
        login = QSysInfo::machineHostName() + u'\\' + osUserName();
        sysadmin = true;
        try {
            const QVariant known = queryValue(m_db, QStringLiteral("SELECT dbname FROM d1.syslogins WHERE name = ?1"), {login});
            if (!known.isValid()) {
                Statement s(m_db, QStringLiteral(
                    "INSERT INTO d1.syslogins (sid, status, createdate, updatedate, accdate, totcpu, totio, spacelimit, timelimit, "
                    "resultlimit, name, dbname, password, language, denylogin, hasaccess, isntname, isntgroup, isntuser, sysadmin, "
                    "securityadmin, serveradmin, setupadmin, processadmin, diskadmin, dbcreator, bulkadmin, loginname) VALUES "
                    "(?1, 9, ?2, ?2, ?2, 0, 0, 0, 0, 0, ?3, 'master', NULL, 'us_english', 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, ?3)"));
                s.bindAll({QUuid::createUuid().toRfc4122(), nowText(), login});
                s.run();
            } else {
                defaultDb = known.toString();
            }
        } catch (const SqliteFailure&) {
        }
    } else {
        login = options.login;
        Statement s(m_db, QStringLiteral("SELECT password, dbname, denylogin, hasaccess, sysadmin, name FROM d1.syslogins WHERE name = ?1 "
                                         "COLLATE TSQL_CI AND isntname = 0"));
        s.bind(1, login);
        if (!s.step())
            fail(login, QStringLiteral("The login does not exist."));
        const QByteArray stored = s.value(0).toByteArray();
        if (s.integer(2) != 0 || s.integer(3) == 0 || !InstanceImpl::verifyPassword(options.password, stored))
            fail(login, QStringLiteral("The password or the login's access was refused."));
        defaultDb = s.text(1);
        sysadmin = s.integer(4) != 0;
        login = s.text(5);
    }
    m_login = login;
    m_sysadmin = sysadmin;
    m_permissions.reset(m_db, m_login, m_sysadmin);
    m_authorizer->setSecretsVisible(m_sysadmin);
    m_moduleOwners.clear();
    m_spid = m_impl.allocateSpid();
    m_database = QStringLiteral("master");
    m_trancount = 0;
    m_variables.clear();
    m_nocount = false;
    const QString initial = options.database.isEmpty() ? defaultDb : options.database;
    try {
        runUse(initial.isEmpty() ? QStringLiteral("master") : initial, nullptr);
    } catch (const SqlError&) {
        if (!options.database.isEmpty()) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            sql::ServerMessage m;
            m.number = 4060;
            m.severity = 11;
            m.state = 1;
            m.server = m_impl.serverName();
            m.text = QStringLiteral("Cannot open database requested in login '%1'. Login fails.").arg(options.database);
            throw sql::Error(m.text, {m});
        }
        m_database = QStringLiteral("master");
    }
    m_hasDeadline = false;
    try {
        schemaForDatabase(QStringLiteral("tempdb")); // where ##tables live for every session
    } catch (const SqlError&) {
    } catch (const SqliteFailure&) {
    }
    ProcessInfo info;
    info.spid = m_spid;
    info.login = m_login;
    info.database = m_database;
    info.program = options.applicationName;
    info.host = QSysInfo::machineHostName();
    info.loginTime = QDateTime::currentDateTime();
    info.status = QStringLiteral("sleeping");
    info.command = QStringLiteral("AWAITING COMMAND");
    info.kill = [this] {
        m_killed = true;
        cancel();
    };
    m_impl.registerProcess(info);
    m_impl.log(QStringLiteral("Logon"), QStringLiteral("Login succeeded for user '%1'. Connection: %2.")
                                            .arg(m_login, m_allowIntegrated ? QStringLiteral("in-process") : QStringLiteral("network")));
}

void EngineSession::close()
{
    if (!m_db)
        return;
    if (m_trancount > 0)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_trancount = 0;
    dropOwnGlobalTemporaryTables();
    m_globalCursors.clear();
    m_localCursors.clear();
    m_tableVariables.clear();
    m_impl.unregisterProcess(m_spid);
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_impl.locks().releaseAll(m_spid);
}

void EngineSession::cancel()
{
    m_cancelled = true;
    m_impl.locks().wake(); // a writer queued for a database stops waiting
    if (m_db)
        sqlite3_interrupt(m_db);
}

void EngineSession::setQueryTimeout(int seconds)
{
    m_queryTimeout = qMax(0, seconds);
    if (!m_db)
        return;
    sqlite3_busy_handler(
        m_db,
        [](void* self, int count) -> int {
            auto* s = static_cast<EngineSession*>(self);
            if (s->m_cancelled)
                return 0;
            if (s->m_hasDeadline && std::chrono::steady_clock::now() > s->m_deadline)
                return 0;
            if (s->m_lockTimeoutMs >= 0 && count * 5 >= s->m_lockTimeoutMs) {
                s->m_lockWaitExpired = true;
                return 0;
            }
            // without a query time-out, wait at most ten minutes for another writer
            if (!s->m_hasDeadline && count > 120000)
                return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return 1;
        },
        this);
    sqlite3_progress_handler(
        m_db, 4000,
        [](void* self) -> int {
            auto* s = static_cast<EngineSession*>(self);
            if (s->m_cancelled)
                return 1;
            if (s->m_hasDeadline && std::chrono::steady_clock::now() > s->m_deadline) {
                s->m_timedOut = true;
                return 1;
            }
            return 0;
        },
        this);
    (void)progressHandler;
}

void EngineSession::checkInterrupted()
{
    if (m_cancelled)
        throw SqliteFailure(SQLITE_INTERRUPT, QStringLiteral("interrupted"));
    if (m_hasDeadline && std::chrono::steady_clock::now() > m_deadline) {
        m_timedOut = true;
        throw SqliteFailure(SQLITE_INTERRUPT, QStringLiteral("interrupted"));
    }
}

// ---------------------------------------------------------------- databases and names

void EngineSession::attach(const DatabaseEntry& entry)
{
    const QString schema = QStringLiteral("d%1").arg(entry.dbid);
    if (m_attached.contains(entry.name.toLower()))
        return;
    // the alias may still be held under the name of a database since renamed, detached or dropped
    for (auto it = m_attached.begin(); it != m_attached.end(); ++it)
        if (*it == schema && sqlite3_get_autocommit(m_db)) {
            execSql(m_db, QStringLiteral("DETACH DATABASE %1").arg(schema));
            m_attachOrder.removeOne(it.key());
            m_attached.erase(it);
            break;
        }
    if (m_attached.size() >= 9) {
        // detach the least recently used database that is not master or current
        if (m_trancount > 0 || !sqlite3_get_autocommit(m_db))
            throw SqlError(40000, 16, QStringLiteral("The sandbox server cannot open more databases inside a transaction."));
        for (int i = 0; i < m_attachOrder.size(); ++i) {
            const QString victim = m_attachOrder[i];
            if (victim == QLatin1String("master") || victim == QLatin1String("tempdb") || victim == m_database.toLower())
                continue;
            execSql(m_db, QStringLiteral("DETACH DATABASE %1").arg(m_attached.value(victim)));
            m_attached.remove(victim);
            m_attachOrder.removeAt(i);
            break;
        }
    }
    if (!sqlite3_get_autocommit(m_db))
        throw SqlError(40000, 16, QStringLiteral("Database '%1' cannot be opened inside a transaction in the sandbox server; "
                                                 "use it once before the transaction begins.").arg(entry.name));
    repairStoredViewsOnce(entry.file);
    execSql(m_db, QStringLiteral("ATTACH DATABASE %1 AS %2").arg(quoteLiteral(entry.file), schema));
    // the file is in WAL mode since its creation; only the sync level is per connection
    execSql(m_db, QStringLiteral("PRAGMA %1.synchronous = FULL").arg(schema));
    m_attached.insert(entry.name.toLower(), schema);
    m_attachOrder.append(entry.name.toLower());
    upgradeDecimalColumns(schema);
}

QString EngineSession::attachedSchema(const QString& database) const
{
    return m_attached.value(database.toLower());
}

QString EngineSession::schemaForDatabase(const QString& database, bool doAttach)
{
    const QString key = database.toLower();
    DatabaseEntry entry;
    if (!m_impl.findDatabase(database, &entry)) {
        m_attached.remove(key);
        m_attachOrder.removeOne(key);
        throw err::unknownDatabase(database);
    }
    const auto it = m_attached.constFind(key);
    if (it != m_attached.constEnd() && *it == QStringLiteral("d%1").arg(entry.dbid)) {
        m_attachOrder.removeOne(key);
        m_attachOrder.append(key);
        return *it;
    }
    if (it != m_attached.constEnd()) {
        // the name was dropped and created again: the old attachment is stale
        sqlite3_exec(m_db, QStringLiteral("DETACH DATABASE %1").arg(*it).toUtf8().constData(), nullptr, nullptr, nullptr);
        m_attached.remove(key);
        m_attachOrder.removeOne(key);
    }
    if (!doAttach)
        return QString();
    attach(entry);
    return m_attached.value(key);
}

QString EngineSession::databaseOf(const QStringList& parts) const
{
    if (parts.size() >= 3 && !parts[parts.size() - 3].isEmpty())
        return parts[parts.size() - 3];
    return m_database;
}

namespace {
// A table's columns as SQLite declares them, for tables the catalogue does not describe.
QList<ColumnDef> sqliteTableColumns(sqlite3* db, const QString& schema, const QString& table)
{
    QList<ColumnDef> columns;
    Statement s(db, QStringLiteral("SELECT name, type, \"notnull\" FROM pragma_table_info(?1, ?2)"));
    s.bind(1, table).bind(2, schema);
    while (s.step()) {
        ColumnDef c;
        c.name = s.text(0);
        c.type = TypeSpec::fromDeclaration(s.text(1));
        if (!c.type.valid())
            c.type = TypeSpec::parse(QStringLiteral("sql_variant"));
        c.nullable = s.integer(2) == 0;
        c.colid = int(columns.size()) + 1;
        columns.append(c);
    }
    return columns;
}
} // namespace

TableTarget EngineSession::resolveTable(const QStringList& parts, bool withColumns)
{
    if (parts.size() == 1 && parts.first().startsWith(u'@')) {
        TableTarget returned;
        if (functionTableVariable(parts.first(), withColumns, &returned))
            return returned;
    }
    TableTarget t;
    if (triggerTable(parts, &t))
        return t;
    t.name = parts.last();
    if (parts.size() > 3 && !parts.first().isEmpty())
        throw SqlError(7202, 11, QStringLiteral("Could not find server '%1' in sysservers. Execute sp_addlinkedserver to add the server to sysservers.").arg(parts.first()), Abort::Batch);
    if (t.name.startsWith(u'@') && parts.size() == 1)
        return resolveTable({tableVariableName(t.name)}, withColumns);
    if (t.name.startsWith(u'#')) {
        t.temporary = true;
        t.schema = temporarySchema(t.name);
        t.database = QStringLiteral("tempdb");
        t.sqlName = quoteId(t.schema) + u'.' + quoteId(t.name);
        const QVariant exists = queryValue(m_db, QStringLiteral("SELECT sql FROM %1.sqlite_master WHERE type = 'table' AND name = ?1").arg(quoteId(t.schema)), {t.name});
        if (!exists.isValid())
            throw err::invalidObject(parts.join(u'.'));
        if (withColumns) {
            t.columns = sqliteTableColumns(m_db, t.schema, t.name);
            const auto temp = m_tempIdentity.constFind(t.name.toLower());
            for (ColumnDef& c : t.columns)
                if (temp != m_tempIdentity.constEnd() && compareCaseInsensitive(temp->column, c.name) == 0) {
                    c.identity = true;
                    c.seed = temp->seed;
                    c.increment = temp->increment;
                }
        }
        return t;
    }
    t.database = databaseOf(parts);
    if (t.name.compare(QLatin1String("sysprocesses"), Qt::CaseInsensitive) == 0
        && t.database.compare(QLatin1String("master"), Qt::CaseInsensitive) == 0)
        return liveProcesses(withColumns);
    t.schema = schemaForDatabase(t.database);
    principalOfSchema(t.schema); // without access to the database, not even its names are seen
    // within a batch, tables are looked up once until a statement changes the schema
    const QString cacheKey = t.schema + u'.' + t.name.toLower() + (withColumns ? QStringLiteral("+") : QString());
    const auto cached = m_tableCache.constFind(cacheKey);
    if (cached != m_tableCache.constEnd())
        return *cached;
    const ObjectInfo o = findObject(m_db, t.schema, t.name);
    if (!o.valid() || (o.xtype != QLatin1String("U") && o.xtype != QLatin1String("S") && o.xtype != QLatin1String("V")))
        throw err::invalidObject(parts.join(u'.'));
    t.objectId = o.id;
    t.name = o.name;
    t.view = o.xtype == QLatin1String("V");
    t.sqlName = quoteId(t.schema) + u'.' + quoteId(o.name);
    if (withColumns)
        t.columns = tableColumns(m_db, t.schema, o.id);
    if (withColumns && t.columns.isEmpty() && o.xtype == QLatin1String("S"))
        t.columns = sqliteTableColumns(m_db, t.schema, o.name); // the catalogue's tables describe no columns of their own
    m_tableCache.insert(cacheKey, t);
    return t;
}

TableTarget EngineSession::liveProcesses(bool withColumns)
{
    // sysprocesses is the live list of sessions, copied into the session's own temporary table
    static const char* const columns =
        "spid smallint, kpid smallint, blocked smallint, waittype binary(2), waittime int, lastwaittype nchar(32), "
        "waitresource nchar(256), dbid smallint, uid smallint, cpu int, physical_io bigint, memusage int, login_time datetime, "
        "last_batch datetime, ecid smallint, open_tran smallint, status nchar(30), sid binary(86), hostname nchar(128), "
        "program_name nchar(128), hostprocess nchar(8), cmd nchar(16), nt_domain nchar(128), nt_username nchar(128), "
        "net_address nchar(12), net_library nchar(12), loginame nchar(128)";
    if (!queryValue(m_db, QStringLiteral("SELECT 1 FROM temp.sqlite_master WHERE name = 'sysprocesses'")).isValid()) {
        QStringList defs;
        for (const QString& part : QString::fromLatin1(columns).split(QStringLiteral(", "))) {
            const TypeSpec type = TypeSpec::fromDeclaration(part.section(u' ', 1));
            defs.append(quoteId(part.section(u' ', 0, 0)) + u' ' + type.sqliteDeclaration() + (type.isString() ? QStringLiteral(" COLLATE TSQL_CI") : QString()));
        }
        execSql(m_db, QStringLiteral("CREATE TEMP TABLE sysprocesses (%1)").arg(defs.join(QStringLiteral(", "))));
    }
    execSql(m_db, QStringLiteral("DELETE FROM temp.sysprocesses"));
    Statement ins(m_db, QStringLiteral("INSERT INTO temp.sysprocesses (spid, kpid, blocked, waittype, waittime, lastwaittype, waitresource, dbid, uid, "
                                       "cpu, physical_io, memusage, login_time, last_batch, ecid, open_tran, status, sid, hostname, program_name, "
                                       "hostprocess, cmd, nt_domain, nt_username, net_address, net_library, loginame) VALUES (?1, 0, ?11, X'0000', 0, "
                                       "'MISCELLANEOUS', '', ?2, 1, 0, 0, 0, ?3, ?4, 0, ?5, ?6, NULL, ?7, ?8, '', ?9, '', '', '', 'LPC', ?10)"));
    for (const ProcessInfo& p : m_impl.processes()) {
        DatabaseEntry db;
        m_impl.findDatabase(p.database, &db);
        const QDateTime login(p.loginTime.date(), p.loginTime.time(), Qt::UTC);
        ins.reset();
        ins.bindAll({p.spid, db.dbid, formatStoredDateTime(login), formatStoredDateTime(login), p.spid == m_spid ? m_trancount : 0,
                     p.status, p.host, p.program, p.command, p.login, m_impl.locks().blockerOf(p.spid)});
        ins.run();
    }
    TableTarget t;
    t.name = QStringLiteral("sysprocesses");
    t.database = QStringLiteral("master");
    t.schema = QStringLiteral("temp");
    t.temporary = true;
    t.sqlName = QStringLiteral("temp.sysprocesses");
    if (withColumns) {
        int colid = 0;
        for (const QString& part : QString::fromLatin1(columns).split(QStringLiteral(", "))) {
            ColumnDef c;
            c.name = part.section(u' ', 0, 0);
            c.type = TypeSpec::fromDeclaration(part.section(u' ', 1));
            c.colid = ++colid;
            t.columns.append(c);
        }
    }
    return t;
}


QString EngineSession::variable(const QString& name)
{
    const QString key = name.toLower();
    const auto substitution = m_substitutions.constFind(key);
    if (substitution != m_substitutions.constEnd())
        return substitution->first;
    const auto it = m_variables.constFind(key);
    if (it == m_variables.constEnd())
        throw err::mustDeclare(name);
    const auto idx = m_paramIndex.constFind(key);
    if (idx != m_paramIndex.constEnd())
        return QStringLiteral("?%1").arg(*idx);
    m_params.append(exactAsNumber(it->value, it->type));
    const int index = int(m_params.size());
    m_paramIndex.insert(key, index);
    return QStringLiteral("?%1").arg(index);
}

QString EngineSession::literal(const QVariant& value)
{
    m_params.append(value);
    return QStringLiteral("?%1").arg(m_params.size());
}

QString EngineSession::systemVariable(const QString& rawName)
{
    const QString name = rawName.toUpper();
    QVariant v;
    if (name == QLatin1String("@@VERSION"))
        v = server::versionText(QString::fromLatin1(sqlite3_libversion()));
    else if (name == QLatin1String("@@SERVERNAME"))
        v = m_impl.serverName();
    else if (name == QLatin1String("@@SERVICENAME"))
        v = QStringLiteral("MSSQLSERVER");
    else if (name == QLatin1String("@@SPID"))
        v = qlonglong(m_spid);
    else if (name == QLatin1String("@@TRANCOUNT"))
        v = qlonglong(m_trancount);
    else if (name == QLatin1String("@@ROWCOUNT"))
        v = qlonglong(m_rowcount);
    else if (name == QLatin1String("@@ERROR"))
        v = qlonglong(m_error);
    else if (name == QLatin1String("@@IDENTITY"))
        v = m_lastIdentity;
    else if (name == QLatin1String("@@MAX_PRECISION"))
        v = qlonglong(38);
    else if (name == QLatin1String("@@MICROSOFTVERSION"))
        v = qlonglong(server::microsoftVersion());
    else if (name == QLatin1String("@@LANGUAGE"))
        v = QStringLiteral("us_english");
    else if (name == QLatin1String("@@NESTLEVEL"))
        v = qlonglong(m_nestLevel);
    else if (name == QLatin1String("@@FETCH_STATUS"))
        v = qlonglong(m_fetchStatus);
    else if (name == QLatin1String("@@CURSOR_ROWS"))
        v = qlonglong(m_cursorRows);
    else if (name == QLatin1String("@@LANGID") || name == QLatin1String("@@PROCID")
             || name == QLatin1String("@@CONNECTIONS") || name == QLatin1String("@@CPU_BUSY") || name == QLatin1String("@@IDLE")
             || name == QLatin1String("@@IO_BUSY") || name == QLatin1String("@@PACK_RECEIVED") || name == QLatin1String("@@PACK_SENT")
             || name == QLatin1String("@@PACKET_ERRORS") || name == QLatin1String("@@TOTAL_ERRORS") || name == QLatin1String("@@TOTAL_READ")
             || name == QLatin1String("@@TOTAL_WRITE"))
        v = qlonglong(0);
    else if (name == QLatin1String("@@DATEFIRST"))
        v = qlonglong(7);
    else if (name == QLatin1String("@@TEXTSIZE"))
        v = qlonglong(2147483647);
    else if (name == QLatin1String("@@LOCK_TIMEOUT"))
        v = qlonglong(m_lockTimeoutMs);
    else if (name == QLatin1String("@@MAX_CONNECTIONS"))
        v = qlonglong(32767);
    else if (name == QLatin1String("@@OPTIONS"))
        v = qlonglong(5176 | (m_nocount ? 512 : 0) | (m_implicitTransactions ? 2 : 0));
    else if (name == QLatin1String("@@DBTS"))
        v = QByteArray(8, '\0');
    else if (name == QLatin1String("@@REMSERVER"))
        v = QVariant();
    else if (name == QLatin1String("@@TIMETICKS"))
        v = qlonglong(31250);
    else
        throw err::mustDeclare(rawName);
    return literal(v);
}

QVariant EngineSession::nextIdentity(const QString& schema, qint64 objectId)
{
    const QString key = schema + u'.' + QString::number(objectId);
    auto it = m_identity.find(key);
    if (it == m_identity.end())
        throw SqlError(40000, 16, QStringLiteral("Identity value requested outside an insert."));
    const qint64 v = it->next;
    it->next += it->increment;
    it->last = v;
    it->used = true;
    return QVariant(v);
}

QVariant EngineSession::evaluate(const QString& expr)
{
    const auto checked = prepareChecked(QStringLiteral("SELECT ") + expr);
    Statement& s = *checked;
    s.bindAll(m_params);
    if (!s.step())
        return QVariant();
    return s.value(0);
}

// ---------------------------------------------------------------- errors

void EngineSession::reportError(const SqlError& e, int line, sql::ResultSink& sink)
{
    if (reportToFunction(e))
        return; // a function's error ends the function and the statement that called it
    sql::ServerMessage m;
    m.number = e.number;
    m.severity = e.severity;
    m.state = e.state;
    m.line = e.line > 0 ? e.line : line;
    m.server = m_impl.serverName();
    m.procedure = m_moduleName;
    m.text = e.text;
    sink.message(m);
    if (e.number == 217)
        m_abortBatch = true; // every level of the batch ends
    if (e.severity > 10)
        m_error = e.number;
    static const QSet<int> terminating = {2627, 2601, 547, 513, 515, 8152, 544, 545, 8115, 213, 120, 121};
    if (terminating.contains(e.number) && e.abort == Abort::Statement)
        reportInfo(sink, 3621, QStringLiteral("The statement has been terminated."), 0, 1, m.line);
}

void EngineSession::reportInfo(sql::ResultSink& sink, int number, const QString& text, int severity, int state, int line)
{
    sql::ServerMessage m;
    m.number = number;
    m.severity = severity;
    m.state = state;
    m.line = line;
    m.server = m_impl.serverName();
    m.procedure = m_moduleName;
    m.text = text;
    sink.message(m);
}

SqlError EngineSession::mapSqliteError(int code, const QString& message, const Plan* plan)
{
    SqlError decoded(0, 0, QString());
    if (decodeError(message, &decoded))
        return decoded.number == 513 ? ruleConflict(decoded) : decoded;
    const int primary = code & 0xff;
    if (primary == SQLITE_INTERRUPT)
        return SqlError(0, 0, QStringLiteral("interrupted"), Abort::Batch);
    if (primary == SQLITE_LOCKED)
        return SqlError(40000, 16, QStringLiteral("The sandbox server could not run the statement: %1").arg(message), Abort::Statement);
    if (primary == SQLITE_BUSY) {
        // A writer outside the database locks (or a snapshot another session's commit made stale)
        // is not a cycle; waiting longer than the session allows is a lock time-out.
        if (m_timedOut || m_hasDeadline || std::exchange(m_lockWaitExpired, false))
            return SqlError(1222, 16, QStringLiteral("Lock request time out period exceeded."), Abort::Statement, 52);
        return SqlError(1205, 13, QStringLiteral("Transaction (Process ID %1) was deadlocked on lock resources with another "
                                                 "process and has been chosen as the deadlock victim. Rerun the transaction.").arg(m_spid),
                        Abort::BatchAndRollback, 45);
    }
    static const QRegularExpression noColumn(QStringLiteral("^no such column: (.*)$"));
    static const QRegularExpression noTable(QStringLiteral("^no such table: (.*)$"));
    static const QRegularExpression notNull(QStringLiteral("^NOT NULL constraint failed: ([^.]*)\\.(.*)$"));
    static const QRegularExpression unique(QStringLiteral("^UNIQUE constraint failed: (.*)$"));
    static const QRegularExpression check(QStringLiteral("^CHECK constraint failed: (.*)$"));
    static const QRegularExpression ambiguous(QStringLiteral("^ambiguous column name: (.*)$"));
    static const QRegularExpression noFunction(QStringLiteral("^no such function: (.*)$"));
    static const QRegularExpression misuse(QStringLiteral("^misuse of aggregate(?: function)? (.*)\\(\\)$"));
    static const QRegularExpression groupBy(QStringLiteral("a GROUP BY clause is required"));
    static const QRegularExpression valuesCount(QStringLiteral("table __src has (\\d+) values for (\\d+) columns"));
    QRegularExpressionMatch m;
    const QString verb = plan ? (plan->kind == Plan::Insert ? QStringLiteral("INSERT") : plan->kind == Plan::Update ? QStringLiteral("UPDATE")
                                                                                      : plan->kind == Plan::Delete ? QStringLiteral("DELETE") : QStringLiteral("INSERT"))
                              : QStringLiteral("INSERT");
    const QString dbName = plan && !plan->target.database.isEmpty() ? plan->target.database : m_database;
    if ((m = noColumn.match(message)).hasMatch()) {
        QString col = m.captured(1);
        if (col.contains(u'.'))
            col = col.section(u'.', -1);
        return err::invalidColumn(col);
    }
    if ((m = ambiguous.match(message)).hasMatch())
        return SqlError(209, 16, QStringLiteral("Ambiguous column name '%1'.").arg(m.captured(1).section(u'.', -1)), Abort::Batch);
    if ((m = noTable.match(message)).hasMatch())
        return err::invalidObject(m.captured(1).section(u'.', -1));
    if ((m = noFunction.match(message)).hasMatch())
        return err::notRecognizedFunction(m.captured(1));
    if ((m = notNull.match(message)).hasMatch())
        return SqlError(515, 16, QStringLiteral("Cannot insert the value NULL into column '%1', table '%2.dbo.%3'; column does not allow nulls. %4 fails.")
                                     .arg(m.captured(2), dbName, m.captured(1), verb == QLatin1String("DELETE") ? QStringLiteral("UPDATE") : verb),
                        Abort::Statement, 2);
    if ((m = valuesCount.match(message)).hasMatch()) {
        const bool fewer = m.captured(1).toInt() < m.captured(2).toInt();
        return fewer ? SqlError(120, 15, QStringLiteral("The select list for the INSERT statement contains fewer items than the insert list. The number of SELECT values must match the number of INSERT columns."), Abort::Batch)
                     : SqlError(121, 15, QStringLiteral("The select list for the INSERT statement contains more items than the insert list. The number of SELECT values must match the number of INSERT columns."), Abort::Batch);
    }
    if ((m = unique.match(message)).hasMatch() && plan && plan->target.objectId) {
        QSet<QString> cols;
        for (const QString& c : m.captured(1).split(QStringLiteral(", ")))
            cols.insert(c.section(u'.', -1).toLower());
        const QString schema = plan->target.schema;
        Statement s(m_db, QStringLiteral("SELECT i.indid, i.name, o.xtype FROM %1.sysindexes i LEFT JOIN %1.sysobjects o ON o.parent_obj = i.id "
                                         "AND o.name = i.name AND o.xtype IN ('PK','UQ') WHERE i.id = ?1 AND i.indid BETWEEN 1 AND 254 AND (i.status & 2) <> 0")
                                .arg(quoteId(schema)));
        s.bind(1, plan->target.objectId);
        while (s.step()) {
            Statement k(m_db, QStringLiteral("SELECT lower(c.name) FROM %1.sysindexkeys k JOIN %1.syscolumns c ON c.id = k.id AND c.colid = k.colid "
                                             "WHERE k.id = ?1 AND k.indid = ?2").arg(quoteId(schema)));
            k.bind(1, plan->target.objectId).bind(2, s.integer(0));
            QSet<QString> keys;
            while (k.step())
                keys.insert(k.text(0));
            if (keys != cols)
                continue;
            const QString x = s.text(2).trimmed();
            if (x == QLatin1String("PK") || x == QLatin1String("UQ"))
                return SqlError(2627, 14, QStringLiteral("Violation of %1 constraint '%2'. Cannot insert duplicate key in object '%3'.")
                                              .arg(x == QLatin1String("PK") ? QStringLiteral("PRIMARY KEY") : QStringLiteral("UNIQUE KEY"), s.text(1), plan->target.name),
                                Abort::Statement, 1);
            return SqlError(2601, 14, QStringLiteral("Cannot insert duplicate key row in object '%1' with unique index '%2'.")
                                          .arg(plan->target.name, s.text(1)), Abort::Statement, 3);
        }
        return SqlError(2601, 14, QStringLiteral("Cannot insert duplicate key row in object '%1' with unique index '%2'.").arg(plan->target.name, m.captured(1)));
    }
    if ((m = unique.match(message)).hasMatch())
        return SqlError(2601, 14, QStringLiteral("Cannot insert duplicate key row in object '%1' with unique index '%2'.")
                                      .arg(m.captured(1).section(u'.', 0, 0), m.captured(1)));
    if ((m = check.match(message)).hasMatch()) {
        const QString name = m.captured(1);
        QString column;
        if (plan && plan->target.objectId) {
            const QVariant colid = queryValue(m_db, QStringLiteral("SELECT c.name FROM %1.sysobjects o JOIN %1.syscolumns c ON c.id = o.parent_obj AND c.colid = o.info WHERE o.name = ?1")
                                                        .arg(quoteId(plan->target.schema)), {name});
            column = colid.toString();
        }
        return SqlError(547, 16, QStringLiteral("%1 statement conflicted with %2CHECK constraint '%3'. The conflict occurred in database '%4', table '%5'%6.")
                                     .arg(verb, column.isEmpty() ? QStringLiteral("TABLE ") : QStringLiteral("COLUMN "), name, dbName,
                                          plan ? plan->target.name : QString(),
                                          column.isEmpty() ? QString() : QStringLiteral(", column '%1'").arg(column)),
                        Abort::Statement, 1);
    }
    if (message.startsWith(QLatin1String("FOREIGN KEY constraint failed"))) {
        QString name, table = plan ? plan->target.name : QString(), column, kind = QStringLiteral("FOREIGN KEY");
        QString conflictDb = dbName;
        if (plan && plan->target.objectId) {
            const QString q = quoteId(plan->target.schema);
            if (plan->kind == Plan::Delete || plan->kind == Plan::Truncate) {
                kind = QStringLiteral("REFERENCE");
                Statement s(m_db, QStringLiteral("SELECT o.name, t.name, c.name FROM %1.sysreferences r JOIN %1.sysobjects o ON o.id = r.constid "
                                                 "JOIN %1.sysobjects t ON t.id = r.fkeyid JOIN %1.syscolumns c ON c.id = r.fkeyid AND c.colid = r.fkey1 "
                                                 "WHERE r.rkeyid = ?1 LIMIT 1").arg(q));
                s.bind(1, plan->target.objectId);
                if (s.step()) {
                    name = s.text(0);
                    table = s.text(1);
                    column = s.text(2);
                }
            } else {
                Statement s(m_db, QStringLiteral("SELECT o.name, t.name, c.name FROM %1.sysreferences r JOIN %1.sysobjects o ON o.id = r.constid "
                                                 "JOIN %1.sysobjects t ON t.id = r.rkeyid JOIN %1.syscolumns c ON c.id = r.rkeyid AND c.colid = r.rkey1 "
                                                 "WHERE r.fkeyid = ?1 LIMIT 1").arg(q));
                s.bind(1, plan->target.objectId);
                if (s.step()) {
                    name = s.text(0);
                    table = s.text(1);
                    column = s.text(2);
                }
                if (plan->kind == Plan::Update && name.isEmpty()) {
                    kind = QStringLiteral("REFERENCE");
                }
            }
        }
        return SqlError(547, 16, QStringLiteral("%1 statement conflicted with COLUMN %2 constraint '%3'. The conflict occurred in database '%4', table '%5'%6.")
                                     .arg(verb, kind, name, conflictDb, table, column.isEmpty() ? QString() : QStringLiteral(", column '%1'").arg(column)),
                        Abort::Statement, 1);
    }
    if (misuse.match(message).hasMatch() || groupBy.match(message).hasMatch())
        return SqlError(8118, 16, QStringLiteral("Column is invalid in the select list because it is not contained in an aggregate function and there is no GROUP BY clause."), Abort::Batch);
    if (message.contains(QLatin1String("too many terms in compound SELECT")) || message.contains(QLatin1String("Expression tree is too large")))
        return SqlError(191, 15, QStringLiteral("Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into smaller queries."), Abort::Batch);
    if (message.contains(QLatin1String("SELECTs to the left and right of UNION do not have the same number of result columns")))
        return SqlError(205, 16, QStringLiteral("All queries in an SQL statement containing a UNION operator must have an equal number of expressions in their target lists."), Abort::Batch);
    if (message.contains(QLatin1String("string or blob too big")))
        return SqlError(1101, 17, QStringLiteral("Could not allocate new page: the value is too large."));
    return SqlError(40000, 16, QStringLiteral("The sandbox server could not run the statement: %1").arg(message), Abort::Statement);
}

// ---------------------------------------------------------------- batches

sql::Outcome EngineSession::execute(const QString& batch, sql::ResultSink& sink)
{
    ensureOpen();
    if (m_killed) {
        m_killed = false;
        close();
        throw sql::Error(QStringLiteral("The connection was ended by KILL."));
    }
    m_cancelled = false;
    m_timedOut = false;
    m_abortBatch = false;
    m_hasDeadline = m_queryTimeout > 0;
    if (m_hasDeadline)
        m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_queryTimeout);
    m_impl.updateProcess(m_spid, m_database, QStringLiteral("runnable"), QStringLiteral("SELECT"));
    ++m_schemaChanges; // another session may have changed the schema since the last batch
    m_nestLevel = 0;
    m_moduleName.clear();
    const sql::Outcome outcome = runBatch(batch, sink, 0);
    dropFunctionTables(0);
    // a batch's variables end with it; parameters of a parameterised call are read back by the caller
    if (!m_keepVariables) {
        releaseTableVariables({});
        m_variables.clear();
    }
    m_impl.updateProcess(m_spid, m_database, QStringLiteral("sleeping"), QStringLiteral("AWAITING COMMAND"));
    if (m_killed) {
        m_killed = false;
        close();
        throw sql::Error(QStringLiteral("The connection was ended by KILL."));
    }
    return outcome;
}

sql::Outcome EngineSession::runBatch(const QString& batch, sql::ResultSink& sink, int nesting)
{
    struct NestLevel {
        int& level;
        int saved;
        ~NestLevel() { level = saved; }
    } nestLevel{m_nestLevel, m_nestLevel};
    m_nestLevel = nesting;
    if (nesting == 0)
        m_permissions.invalidate(); // users and databases may have changed since the last batch
    if (nesting > MaxNesting) {
        reportError(SqlError(217, 16, QStringLiteral("Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32).")), 1, sink);
        return sql::Outcome::Completed;
    }
    const QList<Token> tokens = tokenize(batch);
    if (tokens.size() > MaxTokens) {
        reportError(SqlError(40000, 16, QStringLiteral("The batch is too large for the sandbox server.")), 1, sink);
        return sql::Outcome::Completed;
    }
    // LOCAL cursors live as long as the batch or procedure that declares them
    struct CursorScope {
        EngineSession* session;
        explicit CursorScope(EngineSession* s) : session(s) { session->pushCursorScope(); }
        ~CursorScope() { session->popCursorScope(); }
    } cursorScope(this);
    QList<std::shared_ptr<BatchNode>> nodes;
    try {
        BatchParser parser(tokens, batch);
        nodes = parser.parse();
    } catch (const SqlError& e) {
        reportError(e, e.line > 0 ? e.line : 1, sink);
        return sql::Outcome::Completed;
    }
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const auto& n = nodes[i];
        // SET PARSEONLY takes effect while the batch is parsed: what follows ON is only checked
        if (n->kind == BatchNode::Statement && tokens[n->begin].isWord("SET") && n->begin + 2 < tokens.size()
            && tokens[n->begin + 1].isWord("PARSEONLY")) {
            m_parseOnly = tokens[n->begin + 2].isWord("ON");
            continue;
        }
        if (m_parseOnly)
            continue;
        Flow f = runNode(*n, tokens, batch, sink, nesting);
        while (f == Flow::Goto) {
            // execution goes on after the label, wherever it stands in the batch
            const QString label = m_gotoLabel;
            i = -1;
            for (int k = 0; k < nodes.size() && i < 0; ++k)
                if (containsLabel(*nodes[k], label))
                    i = k;
            if (i < 0)
                return sql::Outcome::Completed;
            f = resumeAt(*nodes[i], label, tokens, batch, sink, nesting);
        }
        if (f == Flow::Return || f == Flow::Stop)
            break;
    }
    if (m_cancelled)
        return m_timedOut ? sql::Outcome::TimedOut : sql::Outcome::Cancelled;
    if (m_timedOut)
        return sql::Outcome::TimedOut;
    return sql::Outcome::Completed;
}

bool EngineSession::evaluateCondition(const QList<Token>& tokens, const QString& text, int begin, int end)
{
    Translator t(tokens, text, this);
    t.setPosition(begin);
    m_params.clear();
    m_paramIndex.clear();
    const Expr e = t.expression();
    if (t.position() != end)
        t.syntaxError(t.peek());
    const QVariant v = evaluate(QStringLiteral("CASE WHEN %1 THEN 1 ELSE 0 END").arg(e.sql));
    return v.toLongLong() == 1;
}

EngineSession::Flow EngineSession::runNode(const BatchNode& node, const QList<Token>& tokens, const QString& text,
                                           sql::ResultSink& sink, int nesting)
{
    if (m_hasDeadline && !m_timedOut && std::chrono::steady_clock::now() > m_deadline)
        m_timedOut = true;
    if (m_cancelled || m_timedOut || m_abortBatch || functionFailed())
        return Flow::Stop;
    switch (node.kind) {
    case BatchNode::Label:
        return Flow::Next;
    case BatchNode::Goto:
        m_gotoLabel = node.label;
        return Flow::Goto;
    case BatchNode::Statement:
        return runStatement(node, tokens, text, sink, nesting);
    case BatchNode::Block:
        for (const auto& child : node.children) {
            const Flow f = runNode(*child, tokens, text, sink, nesting);
            if (f != Flow::Next)
                return f;
        }
        return Flow::Next;
    case BatchNode::If:
    case BatchNode::While: {
        int iterations = 0;
        for (;;) {
            bool condition = false;
            try {
                condition = evaluateCondition(tokens, text, node.condBegin, node.condEnd);
            } catch (const SqlError& e) {
                return failStatement(e, node.line, sink);
            } catch (const SqliteFailure& f) {
                return failStatement(mapSqliteError(f.code, f.message, nullptr), node.line, sink);
            }
            if (node.kind == BatchNode::If) {
                if (condition)
                    return runNode(*node.children[0], tokens, text, sink, nesting);
                if (node.children.size() > 1)
                    return runNode(*node.children[1], tokens, text, sink, nesting);
                return Flow::Next;
            }
            if (!condition)
                return Flow::Next;
            const Flow f = runNode(*node.children[0], tokens, text, sink, nesting);
            if (f == Flow::Break)
                return Flow::Next;
            if (f == Flow::Return || f == Flow::Stop || f == Flow::Goto)
                return f;
            if (m_hasDeadline && std::chrono::steady_clock::now() > m_deadline)
                m_timedOut = true;
            if (m_cancelled || m_timedOut)
                return Flow::Stop;
            ++iterations;
        }
    }
    }
    return Flow::Next;
}

EngineSession::Flow EngineSession::resumeAt(const BatchNode& node, const QString& label, const QList<Token>& tokens,
                                            const QString& text, sql::ResultSink& sink, int nesting)
{
    switch (node.kind) {
    case BatchNode::Block: {
        qsizetype i = 0;
        while (i < node.children.size() && !containsLabel(*node.children[i], label))
            ++i;
        if (i == node.children.size())
            return Flow::Next;
        Flow f = resumeAt(*node.children[i], label, tokens, text, sink, nesting);
        for (++i; f == Flow::Next && i < node.children.size(); ++i)
            f = runNode(*node.children[i], tokens, text, sink, nesting);
        return f;
    }
    case BatchNode::If:
        for (const auto& child : node.children)
            if (containsLabel(*child, label))
                return resumeAt(*child, label, tokens, text, sink, nesting);
        return Flow::Next;
    case BatchNode::While: {
        // the rest of the body runs, then the loop goes on with its condition
        const Flow f = resumeAt(*node.children[0], label, tokens, text, sink, nesting);
        if (f == Flow::Break)
            return Flow::Next;
        if (f == Flow::Return || f == Flow::Stop || f == Flow::Goto)
            return f;
        return runNode(node, tokens, text, sink, nesting);
    }
    default:
        return Flow::Next;
    }
}

void EngineSession::beginStatement(bool writes)
{
    m_statementSavepoint = false;
    m_statementTransaction = false;
    if (m_implicitTransactions && m_trancount == 0 && writes) {
        execSql(m_db, QStringLiteral("BEGIN"));
        m_trancount = 1;
    }
    if (!writes)
        return;
    if (m_trancount > 0 || !sqlite3_get_autocommit(m_db)) {
        execSql(m_db, QStringLiteral("SAVEPOINT tsql_statement"));
        m_statementSavepoint = true;
    } else {
        // Deferred: the database lock already keeps the engine's other writers out, and an
        // immediate transaction would take every attached database, not just the one written.
        execSql(m_db, QStringLiteral("BEGIN"));
        m_statementTransaction = true;
    }
}

void EngineSession::endStatement(bool ok)
{
    if (m_statementSavepoint) {
        if (!ok)
            sqlite3_exec(m_db, "ROLLBACK TO tsql_statement", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, "RELEASE tsql_statement", nullptr, nullptr, nullptr);
    } else if (m_statementTransaction) {
        if (ok) {
            const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) {
                const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
                m_statementSavepoint = m_statementTransaction = false;
                throw SqliteFailure(rc, message);
            }
        } else {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    m_statementSavepoint = m_statementTransaction = false;
}

EngineSession::Flow EngineSession::runStatement(const BatchNode& node, const QList<Token>& tokens, const QString& text,
                                                sql::ResultSink& sink, int nesting)
{
    m_params.clear();
    m_paramIndex.clear();
    m_unqualifiedSchema.clear();
    struct IdleLocks { // a statement that ended the transaction gives its database locks back
        EngineSession& s;
        ~IdleLocks() { s.releaseLocksIfIdle(); }
    } idleLocks{*this};
    struct FunctionTablesScope { // the results of multi-statement functions the statement read
        EngineSession& s;
        qsizetype keep;
        ~FunctionTablesScope() { s.dropFunctionTables(keep); }
    } functionTables{*this, m_functionTables.size()};
    if (m_tableCacheVersion != m_schemaChanges)
        m_tableCache.clear();
    m_tableCacheVersion = m_schemaChanges;
    Plan plan;
    plan.line = node.line;
    bool begun = false;
    try {
        Translator t(tokens, text, this);
        t.setPosition(node.begin);
        plan = t.statement();
        plan.line = node.line;
        static const QSet<int> writes = {Plan::Insert, Plan::Update, Plan::Delete, Plan::Truncate, Plan::CreateTable,
                                         Plan::CreateProcedure, Plan::DropProcedure,
                                         Plan::DropTable, Plan::AlterTable, Plan::CreateView, Plan::DropView,
                                         Plan::CreateIndex, Plan::DropIndex, Plan::Grant};
        bool isWrite = writes.contains(plan.kind) || (plan.kind == Plan::Select && !plan.intoName.isEmpty());
        if (plan.kind == Plan::AlterTable && m_trancount == 0 && sqlite3_get_autocommit(m_db))
            isWrite = false; // ALTER TABLE manages its own transaction to rebuild tables
        if ((m_noExec || (m_fmtOnly && plan.kind != Plan::Select)) && plan.kind != Plan::SetOption)
            return Flow::Next;
        if (isWrite && lockForWrite(plan)) {
            Translator again(tokens, text, this);
            again.setPosition(node.begin);
            plan = again.statement();
            plan.line = node.line;
        }
        if (plan.kind == Plan::Return) {
            if (returnFromFunction(plan, nesting))
                return Flow::Return;
            if (!plan.sql.isEmpty()) {
                m_returnStatus = int(evaluate(plan.sql).toLongLong());
                m_hasReturnStatus = true;
            }
            return Flow::Return;
        }
        if (plan.kind == Plan::Break)
            return Flow::Break;
        if (plan.kind == Plan::Continue)
            return Flow::Continue;
        if (m_implicitTransactions && m_trancount == 0 && plan.kind == Plan::Select && plan.sql.contains(QLatin1String(" FROM "))) {
            execSql(m_db, QStringLiteral("BEGIN"));
            m_trancount = 1;
        }
        static const QSet<int> schemaChanging = {Plan::CreateTable, Plan::DropTable, Plan::AlterTable, Plan::CreateView,
                                                 Plan::DropView, Plan::CreateIndex, Plan::DropIndex, Plan::CreateDatabase,
                                                 Plan::DropDatabase, Plan::Execute, Plan::ExecuteString, Plan::Use};
        if (schemaChanging.contains(plan.kind) || (plan.kind == Plan::Select && !plan.intoName.isEmpty()))
            ++m_schemaChanges;
        authorizeStatement(plan);
        beginStatement(isWrite);
        begun = true;
        runPlan(plan, sink, nesting, text, tokens);
        begun = false;
        endStatement(true);
        if (plan.kind != Plan::Print && plan.kind != Plan::RaisError)
            m_error = 0;
        if (plan.kind == Plan::RaisError && m_error == 0) {
        }
        return Flow::Next;
    } catch (const BatchAborted&) {
        if (begun)
            endStatement(false);
        return Flow::Stop;
    } catch (const SqlError& e) {
        if (begun)
            endStatement(false);
        return failStatement(e, plan.line, sink);
    } catch (const SqliteFailure& f) {
        if (begun)
            endStatement(false);
        return failStatement(mapSqliteError(f.code, f.message, &plan), plan.line, sink);
    }
}

// Every failed statement or IF/WHILE condition ends here, so that an error ends the same work
// wherever it is raised: the statement, the batch, or the batch and its transaction; inside a
// trigger any error rolls the transaction back and ends the batch.
EngineSession::Flow EngineSession::failStatement(const SqlError& error, int line, sql::ResultSink& sink)
{
    if (error.number == 0)
        return Flow::Stop; // cancelled: nothing to report
    reportError(error, line, sink);
    failInTrigger(error);
    if (error.abort == Abort::BatchAndRollback && m_trancount > 0) {
        rollbackKeepingTableVariables();
        m_trancount = 0;
    }
    return error.abort == Abort::Statement ? Flow::Next : Flow::Stop;
}

void EngineSession::runPlan(Plan& plan, sql::ResultSink& sink, int nesting, const QString& text, const QList<Token>& tokens)
{
    switch (plan.kind) {
    case Plan::Select:
        if (!plan.intoName.isEmpty())
            selectInto(plan, sink);
        else
            runSelect(plan, sink);
        return;
    case Plan::Insert:
    case Plan::Update:
    case Plan::Delete:
    case Plan::Truncate:
        runDml(plan, sink, nesting);
        return;
    case Plan::Declare:
        runDeclare(plan);
        return;
    case Plan::DeclareTable:
        declareTableVariable(plan);
        return;
    case Plan::SetVariable: {
        const auto it = m_variables.find(plan.option.toLower());
        if (it == m_variables.end())
            throw err::mustDeclare(plan.option);
        const QVariant v = evaluate(castToDeclared(plan.sql, it->type));
        m_variables[plan.option.toLower()].value = v;
        m_rowcount = 1;
        return;
    }
    case Plan::SetOption:
        runSetOption(plan, sink);
        return;
    case Plan::Print: {
        const QVariant v = evaluate(plan.sql);
        QString s = v.isValid() ? valueToText(v) : QString();
        if (v.typeId() == QMetaType::QString && isStoredDateTime(s)) {
            QDateTime dt;
            if (parseDateTime(s, QStringLiteral("ymd"), &dt))
                s = formatDateTime(dt, 0);
        }
        reportInfo(sink, 0, s.left(8000), 0, 1, plan.line);
        return;
    }
    case Plan::RaisError:
        runRaisError(plan, sink);
        return;
    case Plan::Use:
        runUse(plan.value, &sink);
        return;
    case Plan::BeginTran:
    case Plan::CommitTran:
    case Plan::RollbackTran:
    case Plan::SaveTran:
        runTransaction(plan);
        return;
    case Plan::CreateTable:
        createTable(plan);
        return;
    case Plan::DropTable:
        dropTables(plan);
        return;
    case Plan::AlterTable:
        alterTable(plan, sink);
        return;
    case Plan::CreateView:
        createView(plan, text, tokens);
        return;
    case Plan::DropView:
        dropViews(plan);
        return;
    case Plan::CreateIndex:
        createIndex(plan);
        return;
    case Plan::DropIndex:
        dropIndexes(plan);
        return;
    case Plan::CreateDatabase:
        createDatabase(plan, sink);
        return;
    case Plan::DropDatabase:
        dropDatabases(plan, sink);
        return;
    case Plan::Execute:
    case Plan::ExecuteString:
        runExecute(plan, sink, nesting);
        return;
    case Plan::Kill:
        kill(int(evaluate(plan.sql).toLongLong()), sink);
        return;
    case Plan::Maintenance:
        runMaintenance(plan, sink);
        return;
    case Plan::Checkpoint:
        for (const QString& schema : m_attached)
            sqlite3_wal_checkpoint_v2(m_db, schema.toUtf8().constData(), SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return;
    case Plan::Dbcc:
        if (plan.value == QLatin1String("CHECKIDENT") || plan.value == QLatin1String("CHECKDB") || plan.value == QLatin1String("CHECKTABLE")
            || plan.value == QLatin1String("UPDATEUSAGE") || plan.value == QLatin1String("SHRINKDATABASE")
            || plan.value == QLatin1String("SHRINKFILE") || plan.value == QLatin1String("FREEPROCCACHE")
            || plan.value == QLatin1String("DROPCLEANBUFFERS") || plan.value == QLatin1String("CHECKCATALOG")) {
            reportInfo(sink, 2528, QStringLiteral("DBCC execution completed. If DBCC printed error messages, contact your system administrator."), 10, 1, plan.line);
            return;
        }
        throw SqlError(2526, 16, QStringLiteral("Incorrect DBCC statement. Check the documentation for the correct DBCC syntax and options."));
    case Plan::WaitFor: {
        QVariant v = evaluate(plan.sql);
        if (isStoredDateTime(v.toString()))
            v = v.toString().section(u' ', 1); // a datetime variable waits for its time of day
        QTime t = QTime::fromString(v.toString().trimmed(), QStringLiteral("H:mm:ss"));
        if (!t.isValid())
            t = QTime::fromString(v.toString().trimmed(), QStringLiteral("H:mm:ss.zzz"));
        if (!t.isValid())
            t = QTime::fromString(v.toString().trimmed(), QStringLiteral("H:mm"));
        if (!t.isValid())
            throw SqlError(148, 15, QStringLiteral("Incorrect time syntax in time string '%1' used with WAITFOR.").arg(v.toString()));
        const qint64 ms = plan.option == QLatin1String("DELAY") ? QTime(0, 0).msecsTo(t)
                                                                : (QTime::currentTime().msecsTo(t) + 86400000) % 86400000;
        const int limit = m_impl.waitForLimitSeconds();
        if (ms > qint64(limit) * 1000)
            throw SqlError(40000, 16, QStringLiteral("WAITFOR would wait %1 seconds; the sandbox server waits at most %2 seconds.")
                                          .arg((ms + 999) / 1000).arg(limit));
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            checkInterrupted();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return;
    }
    case Plan::CreateProcedure:
        createModule(plan, text, tokens);
        return;
    case Plan::DropProcedure:
        dropModules(plan);
        return;
    case Plan::Grant:
        runGrant(plan);
        return;
    case Plan::DeclareCursor:
    case Plan::OpenCursor:
    case Plan::FetchCursor:
    case Plan::CloseCursor:
    case Plan::DeallocateCursor:
        runCursorStatement(plan, sink);
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------- SELECT

QList<sql::ColumnInfo> EngineSession::describe(sqlite3_stmt* stmt, const Plan* plan)
{
    QList<sql::ColumnInfo> cols;
    const int n = sqlite3_column_count(stmt);
    const bool useHints = plan && !plan->hasStar && plan->columnHints.size() == n;
    for (int i = 0; i < n; ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(stmt, i));
        const char* decl = sqlite3_column_decltype(stmt, i);
        TypeSpec type;
        if (decl)
            type = TypeSpec::fromDeclaration(QString::fromUtf8(decl));
        if (!type.valid() && useHints && plan->columnHints[i].type.valid())
            type = plan->columnHints[i].type;
        if (!type.valid()) {
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER: {
                const qint64 v = sqlite3_column_int64(stmt, i);
                type = TypeSpec::parse(v > INT_MAX || v < INT_MIN ? QStringLiteral("bigint") : QStringLiteral("int"));
                break;
            }
            case SQLITE_FLOAT:
                type = TypeSpec::parse(QStringLiteral("float"));
                break;
            case SQLITE_TEXT: {
                const QString s = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
                type = isStoredDateTime(s) ? TypeSpec::parse(QStringLiteral("datetime")) : TypeSpec::parse(QStringLiteral("nvarchar"), 4000);
                break;
            }
            case SQLITE_BLOB:
                type = TypeSpec::parse(QStringLiteral("varbinary"), 8000);
                break;
            default:
                type = useHints && plan->columnHints[i].kind == Hint::String ? TypeSpec::parse(QStringLiteral("varchar"), 1)
                                                                             : TypeSpec::parse(QStringLiteral("int"));
            }
        }
        bool nullable = true;
        const char* table = sqlite3_column_table_name(stmt, i);
        const char* origin = sqlite3_column_origin_name(stmt, i);
        const char* database = sqlite3_column_database_name(stmt, i);
        if (table && origin && database) {
            int notNull = 0;
            if (sqlite3_table_column_metadata(m_db, database, table, origin, nullptr, nullptr, &notNull, nullptr, nullptr) == SQLITE_OK)
                nullable = notNull == 0;
        }
        cols.append(type.column(name, nullable));
    }
    return cols;
}

void EngineSession::runSelect(Plan& plan, sql::ResultSink& sink)
{
    QString sqlText = plan.sql;
    if (m_fmtOnly) {
        // column metadata only
        const auto checked = prepareChecked(QStringLiteral("SELECT * FROM (%1) LIMIT 0").arg(sqlText));
        Statement& s = *checked;
        s.bindAll(m_params);
        s.step();
        sink.columns(describe(s.handle(), &plan));
        sink.endResultSet();
        return;
    }
    if (m_rowcountLimit > 0 && plan.assignVariables.isEmpty())
        sqlText = QStringLiteral("SELECT * FROM (%1) LIMIT %2").arg(sqlText).arg(m_rowcountLimit);
    const auto checked = prepareChecked(sqlText);
    Statement& s = *checked;
    s.bindAll(m_params);
    if (!plan.assignVariables.isEmpty()) {
        qint64 rows = 0;
        while (s.step()) {
            ++rows;
            for (int i = 0; i < plan.assignVariables.size() && i < s.columnCount(); ++i) {
                const QString key = plan.assignVariables[i].toLower();
                auto it = m_variables.find(key);
                if (it == m_variables.end())
                    throw err::mustDeclare(plan.assignVariables[i]);
                it->value = coerceValue(s.value(i), it->type, false, m_dateFormat);
            }
            checkInterrupted();
        }
        m_rowcount = rows;
        if (!m_nocount)
            sink.rowCount(rows);
        return;
    }
    bool hasRow = false;
    try {
        hasRow = s.step();
    } catch (...) {
        // the server has described the result before the first row fails
        sink.columns(describe(s.handle(), &plan));
        sink.endResultSet();
        throw;
    }
    const QList<sql::ColumnInfo> cols = describe(s.handle(), &plan);
    sink.columns(cols);
    qint64 rows = 0;
    if (hasRow) {
        const int n = int(cols.size());
        QList<QVariant> values(n);
        do {
            for (int i = 0; i < n; ++i)
                values[i] = toWire(s.value(i), cols[i]);
            sink.row(values);
            ++rows;
            if ((rows & 255) == 0)
                checkInterrupted();
        } while (s.step());
    }
    sink.endResultSet();
    m_rowcount = rows;
    if (!m_nocount)
        sink.rowCount(rows);
}

void EngineSession::selectInto(Plan& plan, sql::ResultSink& sink)
{
    const auto checked = prepareChecked(plan.sql);
    Statement& s = *checked;
    s.bindAll(m_params);
    const bool hasRow = s.step();
    const QList<sql::ColumnInfo> cols = describe(s.handle(), &plan);
    (void)hasRow;
    // the new table takes the columns' types
    Plan create;
    create.kind = Plan::CreateTable;
    create.objectName = plan.intoName;
    create.table = std::make_shared<TableSpec>();
    QSet<QString> seen;
    for (int i = 0; i < cols.size(); ++i) {
        ColumnSpec c;
        c.def.name = cols[i].name;
        if (c.def.name.isEmpty())
            throw SqlError(1038, 15, QStringLiteral("Cannot use empty object or column names. Use a single space if necessary."), Abort::Batch);
        if (seen.contains(c.def.name.toLower()))
            throw SqlError(2705, 16, QStringLiteral("Column names in each table must be unique. Column name '%1' in table '%2' is specified more than once.").arg(c.def.name, plan.intoName.last()));
        seen.insert(c.def.name.toLower());
        const char* decl = sqlite3_column_decltype(s.handle(), i);
        TypeSpec t = decl ? TypeSpec::fromDeclaration(QString::fromUtf8(decl)) : TypeSpec();
        if (!t.valid()) {
            const int id = cols[i].typeId;
            const QString name = sql::typeName(id);
            if (id == TI::Decimal || id == TI::Numeric)
                t = TypeSpec::parse(name, cols[i].precision, cols[i].scale);
            else if (id == TI::NVarChar || id == TI::NChar)
                t = TypeSpec::parse(name, qMax(1, cols[i].size / 2));
            else
                t = TypeSpec::parse(name, cols[i].size);
        }
        c.def.type = t;
        c.def.nullable = cols[i].nullable;
        create.table->columns.append(c);
    }
    s.reset();
    createTable(create);
    Translator dummy({}, QString(), nullptr);
    const TableTarget target = resolveTable(plan.intoName, true);
    QStringList names;
    for (const ColumnDef& c : target.columns)
        names.append(quoteId(c.name));
    QStringList sources;
    for (int i = 0; i < target.columns.size(); ++i)
        sources.append(QStringLiteral("__c%1").arg(i + 1));
    Statement ins(m_db, QStringLiteral("WITH __src(%1) AS (%2) INSERT INTO %3 (%4) SELECT * FROM __src")
                            .arg(sources.join(u','), plan.sql, target.sqlName, names.join(u',')));
    ins.bindAll(m_params);
    ins.run();
    const qint64 n = sqlite3_changes64(m_db);
    if (!target.temporary) {
        Statement upd(m_db, QStringLiteral("UPDATE %1.sysindexes SET rows = rows + ?1, rowcnt = rowcnt + ?1 WHERE id = ?2 AND indid < 2").arg(quoteId(target.schema)));
        upd.bind(1, n).bind(2, target.objectId);
        upd.run();
    }
    m_rowcount = n;
    if (!m_nocount)
        sink.rowCount(n);
}

// ---------------------------------------------------------------- DML

// The rows INSERT … EXEC takes: the procedure's result sets, its messages going on to the client.
QList<QList<QVariant>> EngineSession::rowsOfExecute(const Plan& plan, sql::ResultSink& sink, int nesting)
{
    CollectSink collected;
    collected.messages = &sink;
    Plan exec;
    exec.kind = Plan::Execute;
    exec.procedure = plan.procedure;
    exec.objectName = splitName(plan.procedure);
    exec.procArguments = plan.procArguments;
    // the procedure's statements must not take over the INSERT's own transaction or savepoint
    struct StatementScope {
        EngineSession& s;
        bool savepoint;
        bool transaction;
        ~StatementScope()
        {
            s.m_statementSavepoint = savepoint;
            s.m_statementTransaction = transaction;
        }
    } keep{*this, m_statementSavepoint, m_statementTransaction};
    runExecute(exec, collected, nesting + 1);
    return collected.rows;
}

void EngineSession::runDml(Plan& plan, sql::ResultSink& sink, int nesting)
{
    TableTarget& t = plan.target;
    const QString key = t.schema + u'.' + QString::number(t.objectId);
    const QString identityKey = (t.schema + u'.' + t.name).toLower();
    if (plan.kind == Plan::Insert) {
        if (plan.explicitIdentity && m_identityInsertTable != identityKey)
            throw SqlError(544, 16, QStringLiteral("Cannot insert explicit value for identity column in table '%1' when IDENTITY_INSERT is set to OFF.").arg(t.name));
        if (!plan.explicitIdentity && !plan.identityColumn.isEmpty() && m_identityInsertTable == identityKey)
            throw SqlError(545, 16, QStringLiteral("Explicit value must be specified for identity column in table '%1' when IDENTITY_INSERT is set to ON.").arg(t.name));
    }
    if (plan.generatesIdentity && t.temporary) {
        const auto temp = m_tempIdentity.constFind(t.name.toLower());
        IdentityState st;
        if (temp != m_tempIdentity.constEnd()) {
            st.increment = temp->increment == 0 ? 1 : temp->increment;
            st.next = temp->hasLast ? temp->last + st.increment : temp->seed;
        }
        m_identity.insert(key, st);
    } else if (plan.generatesIdentity && t.objectId) {
        Statement lock(m_db, QStringLiteral("UPDATE %1.sysidentities SET last_value = last_value WHERE id = ?1").arg(quoteId(t.schema)));
        lock.bind(1, t.objectId);
        lock.run();
        Statement s(m_db, QStringLiteral("SELECT seed, increment, last_value FROM %1.sysidentities WHERE id = ?1").arg(quoteId(t.schema)));
        s.bind(1, t.objectId);
        IdentityState st;
        if (s.step()) {
            st.increment = s.integer(1) == 0 ? 1 : s.integer(1);
            st.next = s.value(2).isValid() ? s.integer(2) + st.increment : s.integer(0);
        }
        m_identity.insert(key, st);
    }
    // INSTEAD OF triggers take the statement's place; values they were given are not kept as identities
    try {
        if (runInsteadOfTriggers(plan, sink, nesting)) {
            m_identity.remove(key);
            return;
        }
    } catch (...) {
        m_identity.remove(key);
        throw;
    }
    if (t.view && plan.kind != Plan::Update)
        throw SqlError(40000, 16, QStringLiteral("The sandbox server cannot modify data through the view '%1'.").arg(t.name));
    TriggerCapture capture;
    qint64 changes = 0;
    try {
        if (plan.kind == Plan::Insert && plan.option == QLatin1String("EXEC")) {
            const QList<QList<QVariant>> execRows = rowsOfExecute(plan, sink, nesting);
            beginCapture(capture, plan, false);
            const auto checked = prepareChecked(plan.sql);
            Statement& ins = *checked;
            for (const QList<QVariant>& row : execRows) {
                ins.reset();
                sqlite3_clear_bindings(ins.handle());
                for (int i = 0; i < row.size() && i < plan.values.size(); ++i)
                    ins.bind(i + 1, row[i]);
                if (row.size() != plan.values.size())
                    throw SqlError(213, 16, QStringLiteral("Insert Error: Column name or number of supplied values does not match table definition."));
                ins.run();
                ++changes;
            }
        } else if (plan.kind == Plan::Truncate) {
            Statement s(m_db, QStringLiteral("DELETE FROM %1").arg(t.sqlName));
            s.run();
            changes = sqlite3_changes64(m_db);
            if (t.objectId) {
                Statement r(m_db, QStringLiteral("UPDATE %1.sysidentities SET last_value = NULL WHERE id = ?1").arg(quoteId(t.schema)));
                r.bind(1, t.objectId);
                r.run();
            }
        } else {
            if (plan.kind == Plan::Update && !plan.setVariables.isEmpty())
                throw SqlError(40000, 16, QStringLiteral("The sandbox server does not support assigning variables in UPDATE."));
            // SET ROWCOUNT n stops UPDATE, DELETE and INSERT … SELECT after n rows
            const bool limited = m_rowcountLimit > 0 && !plan.limitedSql.isEmpty();
            beginCapture(capture, plan, false);
            std::unique_ptr<Statement> checked;
            if (plan.throughView.objectId) {
                // a change through a view takes the permission on the view; the base table is reached
                // through the view's ownership chain
                const ObjectInfo view = findObject(m_db, plan.throughView.schema, plan.throughView.objectId);
                if (!ownershipChains(plan.throughView.schema, view.uid))
                    authorizeObject(principalOfSchema(plan.throughView.schema), view, PermissionAction::Update, QString());
                const ModuleOwnerScope chain(*this, plan.throughView.schema, view.uid);
                checked = prepareChecked(limited ? plan.limitedSql : plan.sql);
            } else {
                checked = prepareChecked(limited ? plan.limitedSql : plan.sql);
            }
            Statement& s = *checked;
            s.bindAll(m_params);
            if (limited)
                sqlite3_bind_int64(s.handle(), sqlite3_bind_parameter_index(s.handle(), ":rowcount_limit"), m_rowcountLimit);
            s.run();
            changes = sqlite3_changes64(m_db);
        }
    } catch (...) {
        releaseCapture(capture);
        m_identity.remove(key);
        throw;
    }
    endCapture(capture);
    if (plan.kind == Plan::Insert && t.temporary) {
        const auto it = m_identity.constFind(key);
        if (it != m_identity.constEnd() && it->used) {
            auto& temp = m_tempIdentity[t.name.toLower()];
            temp.last = it->last;
            temp.hasLast = true;
            m_lastIdentity = QVariant(it->last);
        }
        m_identity.remove(key);
    }
    if (plan.kind == Plan::Insert && t.objectId) {
        const auto it = m_identity.constFind(key);
        if (it != m_identity.constEnd() && it->used) {
            Statement upd(m_db, QStringLiteral("UPDATE %1.sysidentities SET last_value = ?1 WHERE id = ?2").arg(quoteId(t.schema)));
            upd.bind(1, it->last).bind(2, t.objectId);
            upd.run();
            m_lastIdentity = QVariant(it->last);
        } else if (plan.explicitIdentity && !plan.identityColumn.isEmpty()) {
            Statement upd(m_db, QStringLiteral("UPDATE %1.sysidentities SET last_value = (SELECT max(%3) FROM %4) WHERE id = ?1 AND "
                                               "(last_value IS NULL OR last_value < (SELECT max(%3) FROM %4))")
                                    .arg(quoteId(t.schema)).arg(quoteId(plan.identityColumn), t.sqlName));
            upd.bind(1, t.objectId);
            upd.run();
        }
        m_identity.remove(key);
    }
    if (t.objectId && changes > 0 && plan.kind != Plan::Update) {
        const qint64 delta = plan.kind == Plan::Insert ? changes : -changes;
        Statement upd(m_db, QStringLiteral("UPDATE %1.sysindexes SET rows = rows + ?1, rowcnt = rowcnt + ?1 WHERE id = ?2 AND indid < 2").arg(quoteId(t.schema)));
        upd.bind(1, delta).bind(2, t.objectId);
        upd.run();
        // cascaded deletes change other tables' counts too
        if (plan.kind == Plan::Delete || plan.kind == Plan::Truncate) {
            Statement refs(m_db, QStringLiteral("SELECT DISTINCT r.fkeyid, o.name FROM %1.sysreferences r JOIN %1.sysobjects o ON o.id = r.fkeyid WHERE r.rkeyid = ?1").arg(quoteId(t.schema)));
            refs.bind(1, t.objectId);
            while (refs.step()) {
                Statement fix(m_db, QStringLiteral("UPDATE %1.sysindexes SET rows = (SELECT count(*) FROM %1.%2), rowcnt = (SELECT count(*) FROM %1.%2) WHERE id = ?1 AND indid < 2")
                                        .arg(quoteId(t.schema), quoteId(refs.text(1))));
                fix.bind(1, refs.integer(0));
                fix.run();
            }
        }
    }
    // AFTER triggers fire once for the statement, also when it changed no rows
    try {
        fireTriggers(capture, changes, sink, nesting);
    } catch (...) {
        releaseCapture(capture);
        throw;
    }
    releaseCapture(capture);
    m_rowcount = changes;
    if (!m_nocount)
        sink.rowCount(changes);
}

// ---------------------------------------------------------------- variables and options

void EngineSession::runDeclare(const Plan& plan)
{
    for (const Plan::Variable& v : plan.variables) {
        const QString key = v.name.toLower();
        if (m_variables.contains(key))
            throw SqlError(134, 15, QStringLiteral("The variable name '%1' has already been declared. Variable names must be unique within a query batch or stored procedure.").arg(v.name), Abort::Batch);
        Variable var;
        var.type = v.type;
        if (!v.init.isEmpty())
            var.value = evaluate(castToDeclared(v.init, v.type));
        m_variables.insert(key, var);
    }
}

void EngineSession::runSetOption(const Plan& plan, sql::ResultSink& sink)
{
    (void)sink;
    const bool on = plan.value == QLatin1String("ON");
    if (plan.option == QLatin1String("IDENTITY_INSERT")) {
        const TableTarget t = resolveTable(plan.objectName, true);
        bool hasIdentity = false;
        for (const ColumnDef& c : t.columns)
            hasIdentity = hasIdentity || c.identity;
        if (!hasIdentity)
            throw SqlError(8106, 16, QStringLiteral("Table '%1' does not have the identity property. Cannot perform SET operation.").arg(t.name));
        const QString key = (t.schema + u'.' + t.name).toLower();
        if (on) {
            if (!m_identityInsertTable.isEmpty() && m_identityInsertTable != key)
                throw SqlError(8107, 16, QStringLiteral("IDENTITY_INSERT is already ON for table '%1'. Cannot perform SET operation for table '%2'.")
                                             .arg(m_identityInsertTable.section(u'.', 1), t.name));
            m_identityInsertTable = key;
        } else if (m_identityInsertTable == key) {
            m_identityInsertTable.clear();
        }
        return;
    }
    for (const QString& option : plan.values.isEmpty() ? QStringList{plan.option} : plan.values) {
        if (option == QLatin1String("NOCOUNT"))
            m_nocount = on;
        else if (option == QLatin1String("IMPLICIT_TRANSACTIONS"))
            m_implicitTransactions = on;
        else if (option == QLatin1String("PARSEONLY"))
            m_parseOnly = on;
        else if (option == QLatin1String("NOEXEC"))
            m_noExec = on;
        else if (option == QLatin1String("FMTONLY"))
            m_fmtOnly = on;
        else if (option == QLatin1String("ROWCOUNT")) {
            m_rowcountLimit = plan.sql.isEmpty() ? plan.value.toLongLong() : evaluate(plan.sql).toLongLong();
            if (m_rowcountLimit < 0)
                m_rowcountLimit = 0;
        } else if (option == QLatin1String("LOCK_TIMEOUT")) {
            const QVariant v = plan.sql.isEmpty() ? QVariant(plan.value) : evaluate(plan.sql);
            bool ok = false;
            const qlonglong ms = v.toString().trimmed().toLongLong(&ok);
            if (!ok || ms > 2147483647LL)
                throw SqlError(1203, 16, QStringLiteral("Invalid value for SET LOCK_TIMEOUT: '%1'.").arg(v.toString()));
            m_lockTimeoutMs = ms < 0 ? -1 : int(ms);
        } else if (option == QLatin1String("DATEFORMAT")) {
            const QString f = (plan.sql.isEmpty() ? plan.value : evaluate(plan.sql).toString()).toLower();
            static const QStringList formats = {"mdy", "dmy", "ymd", "ydm", "myd", "dym"};
            if (!formats.contains(f))
                throw SqlError(1005, 15, QStringLiteral("Line 1: Invalid parameter '%1' for SET DATEFORMAT.").arg(f));
            m_dateFormat = f;
        } else if (option == QLatin1String("LANGUAGE")) {
            const QString lang = plan.sql.isEmpty() ? plan.value : evaluate(plan.sql).toString();
            if (lang.compare(QLatin1String("us_english"), Qt::CaseInsensitive) != 0 && lang.compare(QLatin1String("english"), Qt::CaseInsensitive) != 0)
                throw SqlError(2738, 16, QStringLiteral("Language '%1' does not exist.").arg(lang));
            reportInfo(sink, 5703, QStringLiteral("Changed language setting to us_english."), 0, 1, plan.line);
        } else {
            static const QSet<QString> accepted = {
                "ANSI_NULLS", "ANSI_WARNINGS", "ANSI_PADDING", "ANSI_NULL_DFLT_ON", "ANSI_NULL_DFLT_OFF", "ANSI_DEFAULTS",
                "QUOTED_IDENTIFIER", "CONCAT_NULL_YIELDS_NULL", "ARITHABORT", "ARITHIGNORE", "XACT_ABORT",
                "NUMERIC_ROUNDABORT", "CURSOR_CLOSE_ON_COMMIT", "TEXTSIZE", "LOCK_TIMEOUT", "DEADLOCK_PRIORITY",
                "TRANSACTION", "DATEFIRST", "STATISTICS IO", "STATISTICS TIME", "STATISTICS PROFILE", "SHOWPLAN_TEXT",
                "SHOWPLAN_ALL", "FORCEPLAN", "QUERY_GOVERNOR_COST_LIMIT", "REMOTE_PROC_TRANSACTIONS", "NO_BROWSETABLE",
                "OFFSETS", "CONTEXT_INFO"};
            if (!accepted.contains(option))
                throw SqlError(195, 15, QStringLiteral("'%1' is not a recognized SET option.").arg(option), Abort::Batch);
        }
    }
}

void EngineSession::runRaisError(const Plan& plan, sql::ResultSink& sink)
{
    QVariant message = evaluate(plan.arguments.value(0));
    int severity = int(evaluate(plan.arguments.value(1)).toLongLong());
    int state = int(evaluate(plan.arguments.value(2)).toLongLong());
    int number = 50000;
    if (!plan.value.isEmpty()) {
        number = int(evaluate(plan.value).toLongLong());
        severity = 16;
    } else if (message.typeId() == QMetaType::LongLong || message.typeId() == QMetaType::Double) {
        number = int(message.toLongLong());
        if (number < 13000 || number == 50000)
            throw SqlError(2732, 16, QStringLiteral("Error number %1 is invalid. The number must be from 13000 through 2147483647 and it cannot be 50000.").arg(number));
        throw SqlError(18054, 16, QStringLiteral("Error %1, severity %2, state %3 was raised, but no message with that error number was found in sysmessages. If error is larger than 50000, make sure the user-defined message is added using sp_addmessage.")
                                      .arg(number).arg(severity).arg(state));
    }
    if (severity > 18 && !m_sysadmin)
        throw SqlError(2754, 16, QStringLiteral("Error severity levels greater than 18 can only be specified by members of the sysadmin role, using the WITH LOG option."));
    severity = qBound(0, severity, 25);
    state = qBound(0, state, 127);
    // printf-style substitution of %s, %d, %i, %u, %x, %%
    const QString format = message.toString();
    QString text;
    int argIndex = 3;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c != u'%' || i + 1 >= format.size()) {
            text += c;
            continue;
        }
        qsizetype j = i + 1;
        if (format[j] == u'%') {
            text += u'%';
            i = j;
            continue;
        }
        QString flags;
        while (j < format.size() && QStringLiteral("-+ 0#").contains(format[j]))
            flags += format[j++];
        int width = 0;
        while (j < format.size() && format[j].isDigit())
            width = width * 10 + format[j++].digitValue();
        int precision = -1;
        if (j < format.size() && format[j] == u'.') {
            ++j;
            precision = 0;
            while (j < format.size() && format[j].isDigit())
                precision = precision * 10 + format[j++].digitValue();
        }
        if (j < format.size() && (format[j] == u'h' || format[j] == u'l'))
            ++j;
        if (j >= format.size()) {
            text += format.mid(i);
            break;
        }
        const QChar type = format[j];
        QString value;
        const QVariant arg = argIndex < plan.arguments.size() ? evaluate(plan.arguments[argIndex]) : QVariant();
        ++argIndex;
        if (type == u's')
            value = arg.isValid() ? valueToText(arg) : QStringLiteral("(null)");
        else if (type == u'd' || type == u'i')
            value = arg.isValid() ? QString::number(arg.toLongLong()) : QStringLiteral("(null)");
        else if (type == u'u')
            value = arg.isValid() ? QString::number(quint32(arg.toLongLong())) : QStringLiteral("(null)");
        else if (type == u'x' || type == u'X' || type == u'o') {
            value = arg.isValid() ? QString::number(quint32(arg.toLongLong()), type == u'o' ? 8 : 16) : QStringLiteral("(null)");
            if (type == u'X')
                value = value.toUpper();
        } else {
            text += format.mid(i, j - i + 1);
            i = j;
            --argIndex;
            continue;
        }
        if (precision >= 0 && type == u's')
            value = value.left(precision);
        if (width > int(value.size()))
            value = flags.contains(u'-') ? value.leftJustified(width, u' ') : value.rightJustified(width, flags.contains(u'0') ? u'0' : u' ');
        text += value;
        i = j;
    }
    if (plan.withLog)
        m_impl.log(QStringLiteral("spid%1").arg(m_spid), QStringLiteral("Error: %1, Severity: %2, State: %3. %4").arg(number).arg(severity).arg(state).arg(text));
    sql::ServerMessage m;
    m.number = number;
    m.severity = severity;
    m.state = state;
    m.line = plan.line;
    m.server = m_impl.serverName();
    m.procedure = m_moduleName;
    m.text = text.left(2047);
    sink.message(m);
    m_error = severity > 10 || plan.setError ? number : 0;
    if (severity >= 20) {
        m_killed = true;
        m_cancelled = true;
    }
}

void EngineSession::runUse(const QString& database, sql::ResultSink* sink)
{
    DatabaseEntry entry;
    if (!m_impl.findDatabase(database, &entry))
        throw err::unknownDatabase(database);
    principalIn(entry.name); // a login reaches a database through a user there, or guest

    m_database = entry.name;
    if (sink)
        reportInfo(*sink, 5701, QStringLiteral("Changed database context to '%1'.").arg(entry.name), 0, 1, 1);
}

void EngineSession::runTransaction(const Plan& plan)
{
    switch (plan.kind) {
    case Plan::BeginTran:
        if (m_trancount == 0 && sqlite3_get_autocommit(m_db))
            execSql(m_db, QStringLiteral("BEGIN"));
        ++m_trancount;
        return;
    case Plan::CommitTran:
        if (m_trancount == 0)
            throw SqlError(3902, 16, QStringLiteral("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."));
        if (--m_trancount == 0) {
            const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) {
                const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
                sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
                throw SqliteFailure(rc, message);
            }
        }
        return;
    case Plan::RollbackTran:
        if (m_trancount == 0)
            throw SqlError(3903, 16, QStringLiteral("The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."));
        if (!plan.value.isEmpty()) {
            const QString sp = QStringLiteral("tsql_save_") + plan.value.toLower();
            const QByteArray sql = QStringLiteral("ROLLBACK TO %1").arg(quoteId(sp)).toUtf8();
            if (rollbackKeepingTableVariables(sql.constData()) == SQLITE_OK)
                return;
        }
        rollbackKeepingTableVariables();
        m_trancount = 0;
        return;
    case Plan::SaveTran:
        if (m_trancount == 0)
            throw SqlError(628, 16, QStringLiteral("Cannot issue SAVE TRANSACTION when there is no active transaction."));
        execSql(m_db, QStringLiteral("SAVEPOINT %1").arg(quoteId(QStringLiteral("tsql_save_") + plan.value.toLower())));
        return;
    default:
        return;
    }
}

void EngineSession::kill(int spid, sql::ResultSink& sink)
{
    (void)sink;
    if (!m_sysadmin) {
        const QVariant pa = queryValue(m_db, QStringLiteral("SELECT processadmin FROM d1.syslogins WHERE name = ?1"), {m_login});
        if (pa.toInt() == 0)
            throw SqlError(6102, 14, QStringLiteral("User does not have permission to use the KILL statement."));
    }
    if (spid == m_spid)
        throw SqlError(6104, 16, QStringLiteral("Cannot use KILL to kill your own process."));
    if (spid < 1 || !m_impl.killProcess(spid))
        throw SqlError(6106, 16, QStringLiteral("Process ID %1 is not an active process ID.").arg(spid));
}

} // namespace tessaly::sandbox
