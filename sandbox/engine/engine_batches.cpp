// The batch interpreter: runs a batch's statements and control of flow, each statement in its own
// savepoint, and ends what an error ends.
#include <sqlite3.h>

#include "sandbox/engine/engine_session.h"
#include <QDateTime>

#include "sandbox/engine/batch_parser.h"
#include "sandbox/engine/cursors.h"
#include "sandbox/engine/declared_values.h"
#include "sandbox/engine/instance_impl.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace {

// Deeper calls of runBatch report error 217 and run nothing.
constexpr int MaxNesting = 32;
// A batch tokenised into more tokens than this reports error 40000 before it is parsed.
constexpr int MaxTokens = 4 * 1024 * 1024;

} // namespace

// ---------------------------------------------------------------- batches

sql::Outcome EngineSession::execute(const QString& batch, sql::ResultSink& sink)
{
    // A KILL of this session ends the connection before the batch runs, or after it ends. The flag
    // is cleared before close, so the next call does not see it again.
    ensureOpen();
    if (m_killed) {
        m_killed = false;
        close();
        throw sql::Error(QStringLiteral("The connection was ended by KILL."));
    }
    m_cancelled = false;
    m_timedOut = false;
    m_abortBatch = false;
    // The deadline is set only for a positive query timeout, in seconds from the start of the
    // batch.
    m_hasDeadline = m_queryTimeout > 0;
    if (m_hasDeadline)
        m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_queryTimeout);
    m_impl.updateProcess(m_spid, m_database, QStringLiteral("runnable"), QStringLiteral("SELECT"));
    // Catching up before the batch drops caches that other sessions made stale. Catching up after
    // it publishes this session's own changes once they are committed.
    catchUpWithSchemaChanges();
    m_nestLevel = 0;
    m_moduleName.clear();
    const sql::Outcome outcome = runBatch(batch, sink, 0);
    catchUpWithSchemaChanges();
    // A keep count of 0 drops every stored result of multi-statement functions.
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

// What a session caches of the schema is good until a statement changes it: its own (counted as it
// runs), or another session's, published once committed.
void EngineSession::catchUpWithSchemaChanges()
{
    // Own changes are published only outside a transaction. When the instance version then moves
    // by exactly one, only this change happened, and the session keeps its caches.
    if (m_schemaChanges != m_publishedSchemaChanges && sqlite3_get_autocommit(m_db)) {
        m_publishedSchemaChanges = m_schemaChanges;
        if (const quint64 version = m_impl.schemaChanged(); version == m_seenSchemaVersion + 1)
            m_seenSchemaVersion = version; // nobody else's change in between: nothing to drop
    }
    // Any other difference means another session changed the schema. Both counters step together,
    // so the table cache is cleared at the next statement and nothing is published again.
    if (const quint64 version = m_impl.schemaVersion(); version != m_seenSchemaVersion) {
        m_seenSchemaVersion = version;
        ++m_schemaChanges;
        ++m_publishedSchemaChanges;
    }
}

sql::Outcome EngineSession::runBatch(const QString& batch, sql::ResultSink& sink, int nesting)
{
    // Restores m_nestLevel when runBatch returns or throws, so a nested call leaves the caller's
    // level in place.
    struct NestLevel {
        int& level;
        int saved;
        ~NestLevel() { level = saved; }
    } nestLevel{m_nestLevel, m_nestLevel};
    m_nestLevel = nesting;
    // Only the outermost batch refreshes permissions and records its text.
    if (nesting == 0) {
        m_permissions.invalidate(); // users and databases may have changed since the last batch
        m_inputBuffer = batch;      // DBCC INPUTBUFFER
    }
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
        nodes = parseBatch(tokens, batch);
    } catch (const SqlError& e) {
        reportError(e, e.line > 0 ? e.line : 1, sink);
        return sql::Outcome::Completed;
    }
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const auto& n = nodes[i];
        // SET PARSEONLY takes effect while the batch is parsed: what follows ON is only checked
        if (n->kind == BatchNode::Statement && tokens[n->begin].isWord("SET") && n->begin + 2 < tokens.size()
            && tokens[n->begin + 1].isWord("PARSEONLY")) {
            // Only the word ON turns it on. While it is on, every other node, control of flow
            // included, is skipped.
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
        // Break and Continue at the batch's top level just go on to the next node.
        if (f == Flow::Return || f == Flow::Stop)
            break;
    }
    // A cancel caused by a time-out reports TimedOut.
    if (m_cancelled)
        return m_timedOut ? sql::Outcome::TimedOut : sql::Outcome::Cancelled;
    if (m_timedOut)
        return sql::Outcome::TimedOut;
    return sql::Outcome::Completed;
}

bool EngineSession::evaluateCondition(const QList<Token>& tokens, const QString& text, int begin, int end)
{
    // The condition is translated and evaluated inside CASE, so false and NULL both give 0. Tokens
    // left before `end` are a syntax error. Parameters from the previous translation are cleared
    // first.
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
    // Checked before every node. Once a time-out, cancel, batch abort or failed function is
    // flagged, each further node returns Stop, and that unwinds every enclosing block and loop.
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
        // Any flow other than Next (Break, Continue, Return, Goto, Stop) ends the block and passes
        // up.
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
                // A failing condition goes through failStatement like a statement; its flow ends
                // the IF or WHILE, even when the error ends only the statement.
                condition = evaluateCondition(tokens, text, node.condBegin, node.condEnd);
            } catch (const SqlError& e) {
                return failStatement(e, node.line, sink);
            } catch (const SqliteFailure& f) {
                return failStatement(mapSqliteError(f.code, f.message, nullptr), node.line, sink);
            }
            if (node.kind == BatchNode::If) {
                // IF runs its first child when true, and otherwise its ELSE child when one is
                // present.
                if (condition)
                    return runNode(*node.children[0], tokens, text, sink, nesting);
                if (node.children.size() > 1)
                    return runNode(*node.children[1], tokens, text, sink, nesting);
                return Flow::Next;
            }
            if (!condition)
                return Flow::Next;
            const Flow f = runNode(*node.children[0], tokens, text, sink, nesting);
            // BREAK leaves the loop as Next. CONTINUE, like a body that ends normally, goes on to
            // the next test.
            if (f == Flow::Break)
                return Flow::Next;
            if (f == Flow::Return || f == Flow::Stop || f == Flow::Goto)
                return f;
            // Time-out and cancel are checked each iteration, so an endless loop still ends.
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
        // Children before the one holding the label are skipped; that child resumes at the label,
        // and the later children run in order while the flow stays Next.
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
        // The branch holding the label runs without testing the condition.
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
        // After the rest of the body, the WHILE node runs again from its condition test.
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
    // In implicit-transaction mode, the first writing statement opens a transaction counted in
    // m_trancount.
    if (m_implicitTransactions && m_trancount == 0 && writes) {
        execSql(m_db, QStringLiteral("BEGIN"));
        m_trancount = 1;
    }
    if (!writes)
        return;
    // Inside a transaction, a savepoint lets a failed statement undo only its own work; outside
    // one, the statement gets its own transaction.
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
        // Rolling back to the savepoint undoes the statement. RELEASE then removes the savepoint
        // either way, leaving the outer transaction open.
        if (!ok)
            sqlite3_exec(m_db, "ROLLBACK TO tsql_statement", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, "RELEASE tsql_statement", nullptr, nullptr, nullptr);
    } else if (m_statementTransaction) {
        if (ok) {
            const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
            // A failed COMMIT is rolled back and the flags are cleared before the error goes up as
            // SqliteFailure.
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
    // The trigger catalogue takes a snapshot only outside a transaction, at the instance's
    // table-facts version.
    if (sqlite3_get_autocommit(m_db))
        m_triggerCatalog.beginSnapshot(m_impl.tableFactsVersion());
    struct IdleLocks { // a statement that ended the transaction gives its database locks back
        EngineSession& s;
        ~IdleLocks()
        {
            s.publishTableFacts();
            s.releaseLocksIfIdle();
        }
    } idleLocks{*this};
    struct FunctionTablesScope { // the results of multi-statement functions the statement read
        EngineSession& s;
        // Count of function results from before the statement; only those the statement added are
        // dropped.
        qsizetype keep;
        ~FunctionTablesScope() { s.dropFunctionTables(keep); }
    } functionTables{*this, m_functionTables.size()};
    // The table cache is cleared when a schema change was counted since it was filled.
    if (m_tableCacheVersion != m_schemaChanges)
        m_tableCache.clear();
    m_tableCacheVersion = m_schemaChanges;
    Plan plan;
    plan.line = node.line;
    bool begun = false;
    try {
        Translator t(tokens, text, this);
        t.setPosition(node.begin);
        t.limitStatement(node.end);
        plan = t.statement();
        plan.line = node.line;
        // These kinds, plus SELECT ... INTO, take the database write lock and a savepoint or
        // statement transaction.
        static const QSet<int> writes = {Plan::Insert, Plan::Update, Plan::Delete, Plan::Truncate, Plan::CreateTable,
                                         Plan::CreateProcedure, Plan::DropProcedure,
                                         Plan::DropTable, Plan::AlterTable, Plan::CreateView, Plan::DropView,
                                         Plan::CreateIndex, Plan::DropIndex, Plan::Grant};
        bool isWrite = writes.contains(plan.kind) || (plan.kind == Plan::Select && !plan.intoName.isEmpty());
        if (plan.kind == Plan::AlterTable && m_trancount == 0 && sqlite3_get_autocommit(m_db))
            isWrite = false; // ALTER TABLE manages its own transaction to rebuild tables
        // NOEXEC skips every statement but SET options, and FMTONLY skips every one but SELECT and
        // SET options.
        if ((m_noExec || (m_fmtOnly && plan.kind != Plan::Select)) && plan.kind != Plan::SetOption)
            return Flow::Next;
        // When lockForWrite returns true, the statement is translated again from the same tokens,
        // and that plan replaces the first.
        if (isWrite && lockForWrite(plan)) {
            Translator again(tokens, text, this);
            again.setPosition(node.begin);
            again.limitStatement(node.end);
            plan = again.statement();
            plan.line = node.line;
        }
        // Inside a function, RETURN hands back the function's value. Otherwise its expression, if
        // there is one, becomes the return status.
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
        // In implicit-transaction mode, a SELECT whose SQL contains " FROM " also opens the
        // transaction.
        if (m_implicitTransactions && m_trancount == 0 && plan.kind == Plan::Select && plan.sql.contains(QLatin1String(" FROM "))) {
            execSql(m_db, QStringLiteral("BEGIN"));
            m_trancount = 1;
        }
        // every statement but those that only read and write rows may change what is cached of the schema
        static const QSet<int> rowsOnly = {Plan::Select, Plan::Insert, Plan::Update, Plan::Delete, Plan::Truncate,
                                           Plan::Declare, Plan::SetVariable, Plan::SetOption, Plan::Print, Plan::RaisError,
                                           Plan::BeginTran, Plan::CommitTran, Plan::SaveTran, Plan::Return, Plan::Break,
                                           Plan::Continue, Plan::WaitFor, Plan::Nothing, Plan::Checkpoint,
                                           Plan::DeclareCursor, Plan::OpenCursor, Plan::FetchCursor, Plan::CloseCursor,
                                           Plan::DeallocateCursor};
        // The counted change makes the next statement clear the table cache, and it is published
        // to other sessions once committed.
        if (!rowsOnly.contains(plan.kind) || (plan.kind == Plan::Select && !plan.intoName.isEmpty()))
            ++m_schemaChanges;
        static const QSet<int> factsChanging = {Plan::CreateTable, Plan::DropTable, Plan::AlterTable, Plan::CreateView,
                                                Plan::DropView, Plan::CreateProcedure, Plan::DropProcedure, Plan::CreateDatabase,
                                                Plan::DropDatabase, Plan::Maintenance, Plan::Use};
        if (factsChanging.contains(plan.kind))
            tableFactsChanging();
        // Permissions are checked before any savepoint or transaction begins, so a refused
        // statement has nothing to undo.
        authorizeStatement(plan);
        beginStatement(isWrite);
        begun = true;
        runPlan(plan, sink, nesting, text, tokens);
        // begun is cleared before endStatement(true), so a failing COMMIT, which rolls back on its
        // own, is not ended again in a catch.
        begun = false;
        endStatement(true);
        // Each successful statement resets the error number, except PRINT and RAISERROR.
        if (plan.kind != Plan::Print && plan.kind != Plan::RaisError)
            m_error = 0;
        if (plan.kind == Plan::RaisError && m_error == 0) {
        }
        return Flow::Next;
    } catch (const BatchAborted&) {
        // Each catch first rolls back the statement's savepoint or transaction if one was begun;
        // BatchAborted stops the batch with no report.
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
EngineSession::Flow EngineSession::failStatement(const SqlError& raised, int line, sql::ResultSink& sink)
{
    if (raised.number == 0)
        return Flow::Stop; // cancelled: nothing to report
    SqlError error = raised;
    if (m_xactAbort && error.severity > 10 && error.abort == Abort::Statement)
        error.abort = Abort::BatchAndRollback; // SET XACT_ABORT ON: a run-time error ends the batch and its transaction
    reportError(error, line, sink);
    failInTrigger(error);
    // A batch-and-rollback error rolls back the whole transaction but keeps table variables.
    // Statement errors go on to the next statement; every other kind stops the batch.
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
        // Variables are looked up lower-cased, so @X and @x are one variable. The value is cast to
        // the declared type before it is stored, and the row count becomes 1.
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
        // NULL prints as empty text and a stored datetime is reformatted in style 0. The message
        // is cut to 8000 characters.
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
    case Plan::Reconfigure:
        reconfigure(sink);
        return;
    case Plan::Checkpoint:
        // Runs a passive checkpoint of each attached database, which does not wait for readers or
        // writers.
        for (const QString& schema : m_attached)
            sqlite3_wal_checkpoint_v2(m_db, schema.toUtf8().constData(), SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return;
    case Plan::Dbcc:
        runDbcc(plan, sink);
        return;
    case Plan::UpdateStatistics:
        runUpdateStatistics(plan);
        return;
    case Plan::WaitFor: {
        QVariant v = evaluate(plan.sql);
        if (isStoredDateTime(v.toString()))
            v = v.toString().section(u' ', 1); // a datetime variable waits for its time of day
        // Tries H:mm:ss, then H:mm:ss.zzz, then H:mm.
        QTime t = QTime::fromString(v.toString().trimmed(), QStringLiteral("H:mm:ss"));
        if (!t.isValid())
            t = QTime::fromString(v.toString().trimmed(), QStringLiteral("H:mm:ss.zzz"));
        if (!t.isValid())
            t = QTime::fromString(v.toString().trimmed(), QStringLiteral("H:mm"));
        if (!t.isValid())
            throw SqlError(148, 15, QStringLiteral("Incorrect time syntax in time string '%1' used with WAITFOR.").arg(v.toString()));
        // DELAY waits the given span. TIME waits until that time of day, wrapping past midnight:
        // at 23:00, TIME '01:00' gives -79,200,000 + 86,400,000 = 7,200,000 ms, two hours.
        const qint64 ms = plan.option == QLatin1String("DELAY") ? QTime(0, 0).msecsTo(t)
                                                                : (QTime::currentTime().msecsTo(t) + 86400000) % 86400000;
        // Longer waits are refused, with the time in whole seconds rounded up: 1500 ms shows as 2.
        const int limit = m_impl.waitForLimitSeconds();
        if (ms > qint64(limit) * 1000)
            throw SqlError(40000, 16, QStringLiteral("WAITFOR would wait %1 seconds; the sandbox server waits at most %2 seconds.")
                                          .arg((ms + 999) / 1000).arg(limit));
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // Sleeps in 10 ms steps, with checkInterrupted run between them so that a cancel or
        // time-out can end the wait.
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

} // namespace tessaly::sandbox
