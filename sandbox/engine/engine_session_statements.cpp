// Statements on the session itself: DECLARE, SET, RAISERROR, USE, transactions and KILL.
#include <sqlite3.h>

#include "sandbox/engine/engine_session.h"
#include <QDateTime>

#include "sandbox/engine/catalog.h"
#include "sandbox/engine/declared_values.h"
#include "sandbox/engine/instance_impl.h"
#include "sandbox/engine/server_messages.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace TI = sql::TypeId;

// ---------------------------------------------------------------- variables and options

void EngineSession::runDeclare(const Plan& plan)
{
    for (const Plan::Variable& v : plan.variables) {
        const QString key = v.name.toLower();
        if (m_variables.contains(key))
            throw SqlError(134, 15, QStringLiteral("The variable name '%1' has already been declared. Variable names must be unique within a query batch or stored procedure.").arg(v.name), Abort::Batch);
        Variable var;
        var.type = v.type;
        // Variable names are stored lowercased, so names differing only in case collide; a name
        // already in m_variables raises error 134 and aborts the batch.
        if (!v.init.isEmpty())
            var.value = evaluate(castToDeclared(v.init, v.type));
        m_variables.insert(key, var);
    }
}

// Applies SET statements to the session's flags; nothing is stored for LANGUAGE, which only
// produces an info message.
void EngineSession::runSetOption(const Plan& plan, sql::ResultSink& sink)
{
    (void)sink;
    // Only the exact text "ON" turns an option on; any other value counts as OFF.
    const bool on = plan.value == QLatin1String("ON");
    // IDENTITY_INSERT can be ON for at most one table per session, tracked as a lowercased
    // "schema.name" key in m_identityInsertTable.
    if (plan.option == QLatin1String("IDENTITY_INSERT")) {
        const TableTarget t = resolveTable(plan.objectName, true);
        bool hasIdentity = false;
        for (const ColumnDef& c : t.columns)
            hasIdentity = hasIdentity || c.identity;
        if (!hasIdentity)
            throw SqlError(8106, 16, QStringLiteral("Table '%1' does not have the identity property. Cannot perform SET operation.").arg(t.name));
        const QString key = (t.schema + u'.' + t.name).toLower();
        if (on) {
            // Setting ON again for the same table is accepted; a different table raises 8107, and
            // its message shows only the name part of the stored key.
            if (!m_identityInsertTable.isEmpty() && m_identityInsertTable != key)
                throw SqlError(8107, 16, QStringLiteral("IDENTITY_INSERT is already ON for table '%1'. Cannot perform SET operation for table '%2'.")
                                             .arg(m_identityInsertTable.section(u'.', 1), t.name));
            m_identityInsertTable = key;
        } else if (m_identityInsertTable == key) {
            m_identityInsertTable.clear();
        }
        return;
    }
    // A SET that lists several options applies the same ON/OFF to each; the single-option form
    // falls back to plan.option.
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
        else if (option == QLatin1String("XACT_ABORT"))
            m_xactAbort = on;
        else if (option == QLatin1String("ROWCOUNT")) {
            // The count comes from a literal or an evaluated expression; negatives clamp to 0, so
            // SET ROWCOUNT -5 stores 0.
            m_rowcountLimit = plan.sql.isEmpty() ? plan.value.toLongLong() : evaluate(plan.sql).toLongLong();
            if (m_rowcountLimit < 0)
                m_rowcountLimit = 0;
        } else if (option == QLatin1String("LOCK_TIMEOUT")) {
            const QVariant v = plan.sql.isEmpty() ? QVariant(plan.value) : evaluate(plan.sql);
            bool ok = false;
            // Non-numeric text or anything above the int range raises 1203; every negative value
            // is stored as -1, so -5 becomes -1 and 3000 stays 3000.
            const qlonglong ms = v.toString().trimmed().toLongLong(&ok);
            if (!ok || ms > 2147483647LL)
                throw SqlError(1203, 16, QStringLiteral("Invalid value for SET LOCK_TIMEOUT: '%1'.").arg(v.toString()));
            m_lockTimeoutMs = ms < 0 ? -1 : int(ms);
        } else if (option == QLatin1String("DATEFORMAT")) {
            // Lowercased before the check, so 'DMY' is accepted and stored as "dmy".
            const QString f = (plan.sql.isEmpty() ? plan.value : evaluate(plan.sql).toString()).toLower();
            static const QStringList formats = {"mdy", "dmy", "ymd", "ydm", "myd", "dym"};
            if (!formats.contains(f))
                throw SqlError(1005, 15, QStringLiteral("Line 1: Invalid parameter '%1' for SET DATEFORMAT.").arg(f));
            m_dateFormat = f;
        } else if (option == QLatin1String("LANGUAGE")) {
            const QString lang = plan.sql.isEmpty() ? plan.value : evaluate(plan.sql).toString();
            // Only us_english and english (case-insensitive) are accepted; either one gives the
            // same info message 5703.
            if (lang.compare(QLatin1String("us_english"), Qt::CaseInsensitive) != 0 && lang.compare(QLatin1String("english"), Qt::CaseInsensitive) != 0)
                throw SqlError(2738, 16, QStringLiteral("Language '%1' does not exist.").arg(lang));
            reportInfo(sink, 5703, QStringLiteral("Changed language setting to us_english."), 0, 1, plan.line);
        } else {
            // Options in this set are accepted with no effect on the session; any name not handled
            // above and not listed here raises 195 and aborts the batch.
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

// Arguments 0 to 2 are message, severity and state; any further arguments are substitution values
// for the message text.
void EngineSession::runRaisError(const Plan& plan, sql::ResultSink& sink)
{
    QVariant message = evaluate(plan.arguments.value(0));
    int severity = int(evaluate(plan.arguments.value(1)).toLongLong());
    int state = int(evaluate(plan.arguments.value(2)).toLongLong());
    // A text message is raised as number 50000 unless a number is supplied in plan.value.
    int number = 50000;
    // When plan.value carries a number, severity is forced to 16 and the evaluated severity
    // argument is discarded.
    if (!plan.value.isEmpty()) {
        number = int(evaluate(plan.value).toLongLong());
        severity = 16;
    } else if (message.typeId() == QMetaType::LongLong || message.typeId() == QMetaType::Double) {
        number = int(message.toLongLong());
        if (number < 13000 || number == 50000)
            throw SqlError(2732, 16, QStringLiteral("Error number %1 is invalid. The number must be from 13000 through 2147483647 and it cannot be 50000.").arg(number));
        const std::optional<ServerMessage> stored = findMessage(m_db, schemaForDatabase(QStringLiteral("master")), number);
        if (!stored)
            throw SqlError(18054, 16, QStringLiteral("Error %1, severity %2, state %3 was raised, but no message with that error number was found in sysmessages. If error is larger than 50000, make sure the user-defined message is added using sp_addmessage.")
                                          .arg(number).arg(severity).arg(state));
        message = stored->description;
    }
    // The sysadmin check uses the severity before clamping, so a non-sysadmin asking for 30 is
    // refused, while a sysadmin gets 30 clamped to 25.
    if (severity > 18 && !m_sysadmin)
        throw SqlError(2754, 16, QStringLiteral("Error severity levels greater than 18 can only be specified by members of the sysadmin role, using the WITH LOG option."));
    severity = qBound(0, severity, 25);
    state = qBound(0, state, 127);
    QList<QVariant> arguments;
    for (qsizetype i = 3; i < plan.arguments.size(); ++i)
        arguments.append(evaluate(plan.arguments[i]));
    // Placeholders in the message are filled from arguments 3 onward, then the text is cut to 2047
    // characters below.
    const QString text = formatMessageText(message.toString(), arguments);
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
    // Only severities above 10, or an explicit setError, leave the number in m_error; severity 10
    // with no setError resets it to 0.
    m_error = severity > 10 || plan.setError ? number : 0;
    // Severity 20 or higher marks the session as both killed and cancelled after the message is
    // sent.
    if (severity >= 20) {
        m_killed = true;
        m_cancelled = true;
    }
}

// The sink is optional; with a null sink the database still changes but no 5701 message is sent.
void EngineSession::runUse(const QString& database, sql::ResultSink* sink)
{
    DatabaseEntry entry;
    if (!m_impl.findDatabase(database, &entry))
        throw err::unknownDatabase(database);
    principalIn(entry.name); // a login reaches a database through a user there, or guest

    // The catalog's spelling of the name is stored, not the caller's; an unknown name throws
    // before m_database changes.
    m_database = entry.name;
    if (sink)
        reportInfo(*sink, 5701, QStringLiteral("Changed database context to '%1'.").arg(entry.name), 0, 1, 1);
}

void EngineSession::runTransaction(const Plan& plan)
{
    // Nesting is counted, not real: only the outermost BEGIN opens an SQLite transaction, and only
    // if SQLite is in autocommit. BEGIN, BEGIN, COMMIT leaves m_trancount at 1 and commits
    // nothing.
    switch (plan.kind) {
    case Plan::BeginTran:
        if (m_trancount == 0 && sqlite3_get_autocommit(m_db))
            execSql(m_db, QStringLiteral("BEGIN"));
        ++m_trancount;
        return;
    case Plan::CommitTran:
        if (m_trancount == 0)
            throw SqlError(3902, 16, QStringLiteral("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."));
        // Only the COMMIT that brings the count to 0 reaches SQLite; if that fails, the
        // transaction is rolled back before the error is thrown, and m_trancount is already 0.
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
        // A named rollback first tries the savepoint built with the same "tsql_save_" prefix as
        // SAVE TRANSACTION; on success m_trancount is unchanged.
        if (!plan.value.isEmpty()) {
            const QString sp = QStringLiteral("tsql_save_") + plan.value.toLower();
            const QByteArray sql = QStringLiteral("ROLLBACK TO %1").arg(quoteId(sp)).toUtf8();
            if (rollbackKeepingTableVariables(sql.constData()) == SQLITE_OK)
                return;
        }
        // A plain rollback, or a name that is not a savepoint, undoes the whole transaction and
        // resets the count to 0 whatever the nesting depth.
        rollbackKeepingTableVariables();
        m_trancount = 0;
        return;
    case Plan::SaveTran:
        if (m_trancount == 0)
            throw SqlError(628, 16, QStringLiteral("Cannot issue SAVE TRANSACTION when there is no active transaction."));
        // The savepoint name is lowercased and prefixed here exactly as in the named ROLLBACK
        // above, so the two match case-insensitively.
        execSql(m_db, QStringLiteral("SAVEPOINT %1").arg(quoteId(QStringLiteral("tsql_save_") + plan.value.toLower())));
        return;
    // Other plan kinds are ignored.
    default:
        return;
    }
}

void EngineSession::kill(int spid, sql::ResultSink& sink)
{
    (void)sink;
    // A non-sysadmin needs a non-zero processadmin flag in d1.syslogins; a login with no row reads
    // as 0 and is refused.
    if (!m_sysadmin) {
        const QVariant pa = queryValue(m_db, QStringLiteral("SELECT processadmin FROM d1.syslogins WHERE name = ?1"), {m_login});
        if (pa.toInt() == 0)
            throw SqlError(6102, 14, QStringLiteral("User does not have permission to use the KILL statement."));
    }
    if (spid == m_spid)
        throw SqlError(6104, 16, QStringLiteral("Cannot use KILL to kill your own process."));
    // Spids below 1 are rejected without calling killProcess; a false result from killProcess
    // gives the same 6106 error.
    if (spid < 1 || !m_impl.killProcess(spid))
        throw SqlError(6106, 16, QStringLiteral("Process ID %1 is not an active process ID.").arg(spid));
}

} // namespace tessaly::sandbox
