// Errors and messages a session reports: SQLite's failures mapped to SQL Server's numbers and texts.
#include <sqlite3.h>

#include "sandbox/engine/engine_session.h"
#include <QRegularExpression>

#include "sandbox/engine/instance_impl.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

// ---------------------------------------------------------------- errors

void EngineSession::reportError(const SqlError& e, int line, sql::ResultSink& sink)
{
    // When reportToFunction takes the error (a function frame is running at the current nesting
    // level and the severity is above 10), the error stays on that frame. No message reaches the
    // sink, m_error is not set, and the batch is not aborted here.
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
    // 217 is the nesting-limit error that nestingExceeded builds. Setting m_abortBatch stops the
    // batch at every nesting level, not only the innermost one.
    if (e.number == 217)
        m_abortBatch = true; // every level of the batch ends
    // Only errors above severity 10 become the session's last error number. Informational messages
    // leave m_error as it was.
    if (e.severity > 10)
        m_error = e.number;
    // For one of these numbers, the follow-up message 3621 (severity 0, state 1, same line) is
    // sent only when the error ends the statement. The 120 and 121 that mapSqliteError builds
    // carry Abort::Batch, so they get no follow-up.
    static const QSet<int> terminating = {2627, 2601, 547, 513, 515, 8152, 544, 545, 8115, 213, 120, 121};
    if (terminating.contains(e.number) && e.abort == Abort::Statement)
        reportInfo(sink, 3621, QStringLiteral("The statement has been terminated."), 0, 1, m.line);
}

// Sends one message with the given number, severity, state and line. Unlike reportError, it never
// diverts to a running function and never touches m_error or m_abortBatch.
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

// Checks run in a fixed order, and the first match wins. First, a message that decodeError
// recognises yields its own SqlError, with 513 passed through ruleConflict. Then come the
// result-code classes, then SQLite's message texts. Anything left over becomes error 40000
// carrying SQLite's own text.
SqlError EngineSession::mapSqliteError(int code, const QString& message, const Plan* plan)
{
    SqlError decoded(0, 0, QString());
    if (decodeError(message, &decoded))
        return decoded.number == 513 ? ruleConflict(decoded) : decoded;
    // Extended result codes keep the primary code in the low byte. For example,
    // SQLITE_BUSY_SNAPSHOT (517) & 0xff is 5, SQLITE_BUSY.
    const int primary = code & 0xff;
    // An interrupt maps to number 0 and severity 0 but still aborts the batch.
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
    // The patterns are compiled once per process. Most are anchored to match SQLite's whole
    // message.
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
    // This verb appears in the 515 and 547 texts. With no plan, or a plan kind other than the four
    // named, it falls back to INSERT.
    const QString verb = plan ? (plan->kind == Plan::Insert ? QStringLiteral("INSERT") : plan->kind == Plan::Update ? QStringLiteral("UPDATE")
                                 : plan->kind == Plan::Delete ? QStringLiteral("DELETE") : plan->kind == Plan::AlterTable ? QStringLiteral("ALTER TABLE")
                                                                                                                          : QStringLiteral("INSERT"))
                              : QStringLiteral("INSERT");
    // The plan's target database is used when the statement named one; otherwise the session's
    // current database is used.
    const QString dbName = plan && !plan->target.database.isEmpty() ? plan->target.database : m_database;
    if ((m = noColumn.match(message)).hasMatch()) {
        QString col = m.captured(1);
        // SQLite may report a qualified name. Only the last part is kept: "t.c" gives "c", and
        // "a.b.c" gives "c".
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
    // Capture 1 is the table and capture 2 the column. For example, "NOT NULL constraint failed:
    // t.c" gives column 'c' in table 'db.dbo.t'. A DELETE is named as UPDATE here.
    if ((m = notNull.match(message)).hasMatch())
        return SqlError(515, 16, QStringLiteral("Cannot insert the value NULL into column '%1', table '%2.dbo.%3'; column does not allow nulls. %4 fails.")
                                     .arg(m.captured(2), dbName, m.captured(1), verb == QLatin1String("DELETE") ? QStringLiteral("UPDATE") : verb),
                        Abort::Statement, 2);
    // The counts come from SQLite's message about the internal __src table. "3 values for 4
    // columns" is fewer, giving 120; any other pair gives 121.
    if ((m = valuesCount.match(message)).hasMatch()) {
        const bool fewer = m.captured(1).toInt() < m.captured(2).toInt();
        return fewer ? SqlError(120, 15, QStringLiteral("The select list for the INSERT statement contains fewer items than the insert list. The number of SELECT values must match the number of INSERT columns."), Abort::Batch)
                     : SqlError(121, 15, QStringLiteral("The select list for the INSERT statement contains more items than the insert list. The number of SELECT values must match the number of INSERT columns."), Abort::Batch);
    }
    // With a known target table, SQLite's column list is matched to the table's own unique index.
    // The index's columns must equal the reported columns as a set, ignoring order and case. For
    // example, "t.A, t.b" gives {a, b}.
    if ((m = unique.match(message)).hasMatch() && plan && plan->target.objectId) {
        QSet<QString> cols;
        for (const QString& c : m.captured(1).split(QStringLiteral(", ")))
            cols.insert(c.section(u'.', -1).toLower());
        const QString schema = plan->target.schema;
        // This lists the table's indexes with status bit 2 and indid 1 to 254. Each is joined to a
        // PK or UQ constraint object of the same name when one exists.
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
            // xtype is trimmed because sysobjects keeps two-character codes that may be padded. A
            // PK or UQ constraint gives 2627 with state 1; a bare unique index gives 2601 with
            // state 3.
            const QString x = s.text(2).trimmed();
            if (x == QLatin1String("PK") || x == QLatin1String("UQ"))
                return SqlError(2627, 14, QStringLiteral("Violation of %1 constraint '%2'. Cannot insert duplicate key in object '%3'.")
                                              .arg(x == QLatin1String("PK") ? QStringLiteral("PRIMARY KEY") : QStringLiteral("UNIQUE KEY"), s.text(1), plan->target.name),
                                Abort::Statement, 1);
            return SqlError(2601, 14, QStringLiteral("Cannot insert duplicate key row in object '%1' with unique index '%2'.")
                                          .arg(plan->target.name, s.text(1)), Abort::Statement, 3);
        }
        // When no index has exactly these columns, SQLite's column list stands in for the index
        // name. The default abort and state are used.
        return SqlError(2601, 14, QStringLiteral("Cannot insert duplicate key row in object '%1' with unique index '%2'.").arg(plan->target.name, m.captured(1)));
    }
    // With no target id, the table is taken from the text before the first dot. For example, "t.a,
    // t.b" gives object 't' and index text "t.a, t.b".
    if ((m = unique.match(message)).hasMatch())
        return SqlError(2601, 14, QStringLiteral("Cannot insert duplicate key row in object '%1' with unique index '%2'.")
                                      .arg(m.captured(1).section(u'.', 0, 0), m.captured(1)));
    if ((m = check.match(message)).hasMatch()) {
        const QString name = m.captured(1);
        QString column;
        // The constraint's info field is read as a column id of its parent table. When a column is
        // found, the message names a COLUMN constraint and ends with ", column 'x'"; otherwise it
        // says TABLE.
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
    // SQLite's message names no constraint, so the first matching row in sysreferences is used.
    // For a DELETE or TRUNCATE, the target is the referenced side (rkeyid) and the message reports
    // the referencing table and its first key column. Otherwise the target is the referencing side
    // and the referenced table is reported.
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
                // An UPDATE on a table with no outgoing reference can only break a reference from
                // another table, so the kind becomes REFERENCE and the name stays empty.
                if (plan->kind == Plan::Update && name.isEmpty()) {
                    kind = QStringLiteral("REFERENCE");
                }
            }
        }
        return SqlError(547, 16, QStringLiteral("%1 statement conflicted with COLUMN %2 constraint '%3'. The conflict occurred in database '%4', table '%5'%6.")
                                     .arg(verb, kind, name, conflictDb, table, column.isEmpty() ? QString() : QStringLiteral(", column '%1'").arg(column)),
                        Abort::Statement, 1);
    }
    // Both aggregate misuse and a missing GROUP BY become 8118, which aborts the batch.
    if (misuse.match(message).hasMatch() || groupBy.match(message).hasMatch())
        return SqlError(8118, 16, QStringLiteral("Column is invalid in the select list because it is not contained in an aggregate function and there is no GROUP BY clause."), Abort::Batch);
    // These last checks match substrings anywhere in SQLite's message rather than whole patterns.
    if (message.contains(QLatin1String("too many terms in compound SELECT")) || message.contains(QLatin1String("Expression tree is too large")))
        return SqlError(191, 15, QStringLiteral("Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into smaller queries."), Abort::Batch);
    if (message.contains(QLatin1String("SELECTs to the left and right of UNION do not have the same number of result columns")))
        return SqlError(205, 16, QStringLiteral("All queries in an SQL statement containing a UNION operator must have an equal number of expressions in their target lists."), Abort::Batch);
    // Error 1101 at severity 17 uses the SqlError constructor's default abort and state.
    if (message.contains(QLatin1String("string or blob too big")))
        return SqlError(1101, 17, QStringLiteral("Could not allocate new page: the value is too large."));
    return SqlError(40000, 16, QStringLiteral("The sandbox server could not run the statement: %1").arg(message), Abort::Statement);
}

} // namespace tessaly::sandbox
