// One session of the sandbox engine: its connection, options, variables and transaction, and its batch interpreter.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <QHash>
#include <QSet>
#include <QList>
#include <QString>

#include "platform/sql/session.h"
#include "sandbox/engine/authorization.h"
#include "sandbox/engine/engine_functions_udf.h"
#include "sandbox/engine/engine_triggers.h"
#include "sandbox/engine/errors.h"
#include "sandbox/engine/execution_context.h"
#include "sandbox/engine/functions.h"
#include "sandbox/engine/instance_impl.h"
#include "sandbox/engine/lexer.h"
#include "sandbox/engine/permissions.h"
#include "sandbox/engine/procedure_registry.h"
#include "sandbox/engine/translator.h"
#include "sandbox/engine/trigger_catalog.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tessaly::sandbox {
class Statement;
}

namespace tessaly::sandbox {

class Instance;
class InstanceImpl;
struct BatchNode;
struct ProcedureParameter;
struct Cursor;

// A value in SQLite's storage form as the wire carries it in a column of the given type.
QVariant wireValue(const QVariant& value, const sql::ColumnInfo& column);
// Whether a text is a date and time in the form the engine stores them.
bool isStoredDateTime(const QString& text);

// Checks a batch's syntax without running it; throws the first error.
void checkBatchSyntax(const QString& batch);

// One session of the sandbox engine: one SQLite connection, the session's options, variables and
// transaction, and the executor of T-SQL batches.
class EngineSession : public sql::Session,
                      public FunctionHost,
                      public TranslateContext,
                      public ScalarFunctionRunner,
                      public ExecutionContext {
public:
    EngineSession(Instance& instance, bool allowIntegrated);
    // A session the server opens for itself (the agent's): it does not keep the instance open.
    EngineSession(Instance& instance, bool allowIntegrated, bool keepsInstance);
    ~EngineSession() override;

    // Opens the session for a login without its password, as the server itself does when it
    // acts for a login (a job step runs as its job's owner). The login must exist and have access.
    void openAsLogin(const QString& login, const QString& database, const QString& program);

    // sql::Session
    void open(const sql::ConnectOptions& options) override;
    void close() override;
    bool isOpen() const override { return m_db != nullptr; }
    sql::Outcome execute(const QString& batch, sql::ResultSink& sink) override;
    sql::Outcome execute(const QString& statement, const QList<sql::Parameter>& parameters, sql::ResultSink& sink) override;
    sql::Outcome callProcedure(const QString& name, const QList<sql::Parameter>& parameters, sql::ResultSink& sink) override;
    void cancel() override;
    qint64 bulkInsert(const QString& table, sql::BulkRowSource& rows, const sql::BulkOptions& options) override;
    QString currentDatabase() const override { return m_database; }
    int processId() const override { return m_spid; }
    QString loginName() const override { return m_login; }
    QString serverName() const override;
    void setQueryTimeout(int seconds) override;

    // FunctionHost
    QString attachedSchema(const QString& database) const override;
    int spid() const override { return m_spid; }
    QString login() const override { return m_login; }
    bool isSysadmin() const override { return m_sysadmin; }
    QString dateFormat() const override { return m_dateFormat; }
    sqlite3* connection() const override { return m_db; }
    QVariant nextIdentity(const QString& schema, qint64 objectId) override;

    // ExecutionContext (the rest is above)
    InstanceImpl& instance() const override { return m_impl; }
    FunctionHost& functionHost() override { return *this; }
    bool inTransaction() const override;
    bool cancelRequested() const override { return m_cancelled.load(); }
    void forgetAttachment(const QString& database) override;
    void databaseRenamed(const QString& oldName, const QString& newName) override;
    void databasesChanged() override;

    // TranslateContext
    TableTarget resolveTable(const QStringList& parts, bool withColumns) override;
    QString variable(const QString& name) override;
    TypeSpec variableType(const QString& name) const override { return m_variables.value(name.toLower()).type; }
    TypeSpec userType(const QString& name) override;
    QString systemVariable(const QString& name) override;
    QString literal(const QVariant& value) override;
    QString unqualifiedSchema() const override { return m_unqualifiedSchema; }
    std::shared_ptr<const UpdatableView> updatableView(const TableTarget& view) override;
    QString triggerColumnUpdated(const QString& column) override;
    QString triggerColumnsUpdated() override;
    bool viewHasInsteadOfTrigger(const TableTarget& view, int planKind) override;
    QString currentOfCursor(const QString& name, bool global, const QStringList& table) override;

    struct Variable {
        TypeSpec type;
        QVariant value; // SQLite storage form
        QString table;  // a table variable: its temporary table
    };

    // user-defined functions (engine_functions_udf.cpp)
    FunctionRef resolveFunction(const QStringList& parts) override;
    QString tableFunction(const FunctionRef& function, const QList<Expr>& arguments, QList<ColumnDef>* columns) override;
    // Runs a scalar function's body (tsql_udf() calls it while a statement steps); throws its error.
    QVariant callScalarFunction(const QString& database, const QString& name, const QList<QVariant>& arguments) override;

private:
    enum class Flow { Next, Break, Continue, Return, Stop, Goto };

    sql::Outcome runBatch(const QString& batch, sql::ResultSink& sink, int nesting);
    Flow runNode(const BatchNode& node, const QList<Token>& tokens, const QString& text, sql::ResultSink& sink, int nesting);
    Flow resumeAt(const BatchNode& node, const QString& label, const QList<Token>& tokens, const QString& text,
                  sql::ResultSink& sink, int nesting);
    Flow runStatement(const BatchNode& node, const QList<Token>& tokens, const QString& text, sql::ResultSink& sink, int nesting);
    bool evaluateCondition(const QList<Token>& tokens, const QString& text, int begin, int end);
    void runPlan(Plan& plan, sql::ResultSink& sink, int nesting, const QString& text, const QList<Token>& tokens);
    Flow failStatement(const SqlError& error, int line, sql::ResultSink& sink);
    void reportError(const SqlError& error, int line, sql::ResultSink& sink) override;
    void reportInfo(sql::ResultSink& sink, int number, const QString& text, int severity = 0, int state = 1, int line = 1) override;
    SqlError mapSqliteError(int code, const QString& message, const Plan* plan);
    void checkInterrupted() override;

    // statement kinds
    void runSelect(Plan& plan, sql::ResultSink& sink);
    void selectInto(Plan& plan, sql::ResultSink& sink);
    void runDml(Plan& plan, sql::ResultSink& sink, int nesting);
    QList<QList<QVariant>> rowsOfExecute(const Plan& plan, sql::ResultSink& sink, int nesting);
    void runDeclare(const Plan& plan);
    void runSetOption(const Plan& plan, sql::ResultSink& sink);
    void runRaisError(const Plan& plan, sql::ResultSink& sink);
    void runUse(const QString& database, sql::ResultSink* sink);
    void runTransaction(const Plan& plan);
    void createTable(const Plan& plan);
    ColumnDef resolveUserType(ColumnDef column, const ColumnSpec& spec, const QString& database);
    void createModule(const Plan& plan, const QString& text, const QList<Token>& tokens);
    void addParameterColumns(const QString& schema, qint64 id, const QList<ProcedureParameter>& parameters);
    void dropModules(const Plan& plan);
    int runUserProcedure(const QString& schema, const ObjectInfo& procedure, QList<QPair<QString, QVariant>>& arguments,
                         sql::ResultSink& sink, int nesting);
    void dropTables(const Plan& plan);
    void alterTable(const Plan& plan, sql::ResultSink& sink);
    void addColumns(const Plan& plan, const TableTarget& target, QList<ColumnDef>& columns, QHash<QString, QString>& copy);
    void dropColumns(const Plan& plan, const TableTarget& target, const QList<ColumnDef>& columns);
    void dropConstraints(const Plan& plan, const TableTarget& target);
    // foreign keys and checks switched off and on, and the key a statement conflicted with
    // (engine_constraint_checks.cpp)
    struct ForeignKeyFacts {
        QString name;
        QString table;        // the referencing table
        QString column;       // its column, for a key of one column
        QString parent;       // the referenced table
        QString parentColumn;
    };
    void setConstraintsChecked(const Plan& plan, const TableTarget& target);
    static bool alterChecksExistingRows(const Plan& plan);
    ForeignKeyFacts foreignKeyFacts(const QString& schema, const QString& table, int fkid);
    std::optional<ForeignKeyFacts> failedForeignKey(const Plan& plan, Statement& statement);
    static SqlError foreignKeyConflict(const QString& verb, const QString& database, const ForeignKeyFacts& key, bool referencing);
    void alterColumn(const Plan& plan, const TableTarget& target, const QList<ColumnDef>& columns, QHash<QString, QString>& copy);
    void createView(Plan& plan, const QString& text, const QList<Token>& tokens);
    void dropViews(const Plan& plan);
    void createIndex(const Plan& plan);
    void dropIndexes(const Plan& plan);
    void createDatabase(const Plan& plan, sql::ResultSink& sink);
    void dropDatabases(const Plan& plan, sql::ResultSink& sink);
    void runExecute(Plan& plan, sql::ResultSink& sink, int nesting);
    // System and extended procedures, one family of handlers per procedures_*.cpp file; any other
    // name is a procedure of the current database.
    int callSystemProcedure(const QString& name, QList<QPair<QString, QVariant>>& arguments, sql::ResultSink& sink,
                            int nesting);
    static const ProcedureRegistry& systemProcedures();
    struct HelpProcedures;
    struct CatalogProcedures;
    struct SecurityProcedures;
    struct SchemaProcedures;
    struct SessionProcedures;
    struct FileProcedures;
    struct ExtendedProcedures;
    struct ConfigProcedures;
    struct LoginProcedures;
    struct AgentProcedures;        // the base of the agent's families (agent/agent_procedures.h)
    struct AgentJobProcedures;
    struct AgentStepProcedures;
    struct AgentServiceProcedures;
    static void registerHelpProcedures(ProcedureRegistry& registry);
    static void registerCatalogProcedures(ProcedureRegistry& registry);
    static void registerSecurityProcedures(ProcedureRegistry& registry);
    static void registerSchemaProcedures(ProcedureRegistry& registry);
    static void registerSessionProcedures(ProcedureRegistry& registry);
    static void registerFileProcedures(ProcedureRegistry& registry);
    static void registerExtendedProcedures(ProcedureRegistry& registry);
    static void registerConfigProcedures(ProcedureRegistry& registry);
    // RECONFIGURE, and the master tables read live from the instance (procedures_config.cpp)
    void reconfigure(sql::ResultSink& sink);
    static bool isLiveMasterTable(const QString& name);
    TableTarget liveMasterTable(const QString& name, bool withColumns);
    static void registerLoginProcedures(ProcedureRegistry& registry);
    static void registerAgentProcedures(ProcedureRegistry& registry); // procedures_agent*.cpp
    static void registerAgentStepProcedures(ProcedureRegistry& registry);
    static void registerAgentServiceProcedures(ProcedureRegistry& registry);
    struct MessageProcedures;
    struct ClientCatalogProcedures;
    struct ServerInfoProcedures;
    static void registerMessageProcedures(ProcedureRegistry& registry);
    static void registerClientCatalogProcedures(ProcedureRegistry& registry);
    static void registerServerInfoProcedures(ProcedureRegistry& registry);
    // Catalogue tables answered from live state: master's server tables, syspermissions and the
    // INFORMATION_SCHEMA views (system_snapshots.cpp); false when `parts` names none of them.
    bool systemSnapshot(const QStringList& parts, const QString& database, bool withColumns, TableTarget* out);
    TableTarget snapshotTable(const QString& key, const QString& shownName, const QString& database, const QString& columns,
                              const QList<QList<QVariant>>& rows, bool withColumns);
    // Whether a principal may see an object in the catalogue views: owner, dbo, or any permission on it.
    bool objectVisible(const DatabasePrincipal& p, const ObjectInfo& object);
    void kill(int spid, sql::ResultSink& sink);
    // rules, defaults and user types (engine_rules.cpp)
    bool callBindingProcedure(const QString& name, QList<QPair<QString, QVariant>>& arguments, sql::ResultSink& sink);
    void refreshRuleChecks(const QString& schema, qint64 objectId, const QString& tableName);
    void inheritTypeBindings(const QString& schema, qint64 objectId, int fromColid);
    void refuseBoundDrop(const QString& schema, const ObjectInfo& object);
    SqlError ruleConflict(const SqlError& raised);
    void changeCatalog(const std::function<void()>& work);
    // BACKUP, RESTORE, ALTER DATABASE, DBCC on databases, and the procedures on database files
    // (engine_maintenance.cpp, engine_database_files.cpp)
    void runMaintenance(const Plan& plan, sql::ResultSink& sink);
    // UPDATE STATISTICS and the DBCC commands (engine_statistics_dbcc.cpp)
    void runUpdateStatistics(const Plan& plan);
    void runDbcc(const Plan& plan, sql::ResultSink& sink);
    void showContig(const Plan& plan, sql::ResultSink& sink);
    struct StatisticsProcedures;
    static void registerStatisticsProcedures(ProcedureRegistry& registry);

    // cursors (engine_cursors.cpp)
    void runCursorStatement(Plan& plan, sql::ResultSink& sink);
    void openCursor(Cursor& cursor);
    void fetchCursor(Cursor& cursor, const Plan& plan, sql::ResultSink& sink);
    std::shared_ptr<Cursor> findCursor(const QString& name, bool global) const;
    void pushCursorScope();
    void popCursorScope();

    // table variables and ##tables (engine_control_table_variables.cpp)
    void declareTableVariable(const Plan& plan);
    QString tableVariableName(const QString& variable) const;
    void releaseTableVariables(const QHash<QString, Variable>& kept);
    int rollbackKeepingTableVariables(const char* rollbackSql = "ROLLBACK");
    QString temporarySchema(const QString& name);
    void dropOwnGlobalTemporaryTables();
    TableTarget liveProcesses(bool withColumns);

    // triggers (engine_triggers.cpp)
    void createTrigger(const Plan& plan, const QString& text, const QList<Token>& tokens);
    void refreshTableTriggers(const QString& schema, qint64 tableId);
    void setTriggersEnabled(const Plan& plan);
    int helpTrigger(const QVariant& tableName, const QVariant& triggerType, sql::ResultSink& sink);
    QList<TriggerDef> triggersOf(const TableTarget& table, Plan::Kind action, bool insteadOf);
    // A statement that may change what is kept per table (triggers, columns, bindings) is running.
    void tableFactsChanging() { m_tableFactsChanged = true; }
    // After every statement: tells the instance's sessions when kept table facts went stale.
    void publishTableFacts();
    bool triggerTable(const QStringList& parts, TableTarget* out) const;
    void beginCapture(TriggerCapture& capture, const Plan& plan, bool insteadOf);
    void endCapture(TriggerCapture& capture);
    void releaseCapture(TriggerCapture& capture);
    qint64 capturedRows(const TriggerCapture& capture);
    bool recursiveTriggers(const QString& database);
    void fireTriggers(TriggerCapture& capture, qint64 rows, sql::ResultSink& sink, int nesting);
    void runTriggerBody(const TriggerDef& trigger, const TriggerFrame& frame, sql::ResultSink& sink, int nesting);
    void failInTrigger(const SqlError& error, bool force = false);
    bool runInsteadOfTriggers(Plan& plan, sql::ResultSink& sink, int nesting);

    // authorization (engine_security.cpp)
    struct ModuleOwner {
        QString schema;
        int uid = -1; // -1: dynamic SQL, which breaks every ownership chain
    };
    // The owner of the procedure, trigger or function running, for ownership chains.
    class ModuleOwnerScope {
    public:
        ModuleOwnerScope(EngineSession& session, const QString& schema, int ownerUid);
        ~ModuleOwnerScope();
        ModuleOwnerScope(const ModuleOwnerScope&) = delete;
        ModuleOwnerScope& operator=(const ModuleOwnerScope&) = delete;

    private:
        EngineSession& m_session;
        qsizetype m_depth;
    };
    void syncSecurity();
    void securityChanged(); // this session changed logins, users, roles or permissions
    const DatabasePrincipal& principalOfSchema(const QString& schema); // throws 916
    const DatabasePrincipal& principalIn(const QString& database);     // throws 916
    bool ownershipChains(const QString& schema, int ownerUid) const;
    bool isEngineTrigger(const QString& schema, const QString& name); // a SQLite trigger, not the user's T-SQL
    // Prepares a statement of the user's, then checks every table and column it touches.
    std::unique_ptr<Statement> prepareChecked(const QString& sqlText);
    void checkAccesses(const QList<TableAccess>& accesses);
    void authorizeObject(const DatabasePrincipal& p, const ObjectInfo& object, PermissionAction action, const QString& column);
    void authorizeModule(const QString& schema, const ObjectInfo& module, PermissionAction action);
    void requireStatementPermission(const QString& database, PermissionAction action);
    void requireAlterRights(const QStringList& parts, const QString& kind);
    int ownerForNewObject(const QString& schema, const QStringList& parts);
    void authorizeStatement(const Plan& plan);
    void runGrant(const Plan& plan);

    // helpers
    QVariant evaluate(const QString& sqlExpression) override;
    QString schemaForDatabase(const QString& database, bool attach = true) override;
    QString databaseOf(const QStringList& parts) const;
    void attach(const DatabaseEntry& entry);
    // Decimal, numeric and money columns of databases written before they kept exact text.
    void upgradeDecimalColumns(const QString& schema);
    void rebuildTable(const QString& schema, qint64 objectId, const QString& tableName, const QHash<QString, QString>& copyExpressions);
    QString sqliteTableSql(const QString& schema, qint64 objectId, const QString& sqliteName);
    void addConstraints(const QString& schema, const QString& databaseName, qint64 tableId, const QString& tableName,
                        QList<ColumnDef>& columns, const QList<ConstraintSpec>& constraints);
    void recreateIndexes(const QString& schema, qint64 objectId, const QString& tableName);
    QList<sql::ColumnInfo> describe(sqlite3_stmt* stmt, const Plan* plan);
    void beginStatement(bool writes);
    // Queues for the write lock of the database `plan` writes (engine_locking.cpp); true when the
    // wait made the transaction's snapshot stale and it was started again, so the plan must be rebuilt.
    bool lockForWrite(const Plan& plan);
    void releaseLocksIfIdle();
    void endStatement(bool ok);
    void emitRows(sql::ResultSink& sink, const QList<sql::ColumnInfo>& columns, const QList<QList<QVariant>>& rows) override;
    void declareParameters(const QList<sql::Parameter>& parameters);
    QString newConstraintName(const QString& prefix, const QString& table, const QString& column, qint64 id) const;
    void ensureOpen() const;
    QVariant toWireValue(const QVariant& value, const TypeSpec& type) const;

    // user-defined functions (engine_functions_udf.cpp)
    struct FunctionFrame;
    struct NestedState;
    std::shared_ptr<const FunctionDefinition> functionDefinition(const QString& database, const QString& name);
    QHash<QString, Variable> functionScope(const FunctionDefinition& function, const QList<QVariant>& arguments) const;
    QString runTableFunction(const std::shared_ptr<const FunctionDefinition>& function, const QList<QVariant>& arguments);
    QList<ColumnDef> inlineFunctionColumns(const FunctionDefinition& function);
    void createFunction(const Plan& plan, const QString& batch);
    bool returnFromFunction(const Plan& plan, int nesting);
    bool reportToFunction(const SqlError& error);
    bool functionFailed() const;
    bool functionTableVariable(const QString& name, bool withColumns, TableTarget* out); // the function's RETURNS @table
    void dropFunctionTables(qsizetype keep);
    QList<std::shared_ptr<FunctionFrame>> m_functionFrames;
    QHash<QString, std::shared_ptr<const FunctionDefinition>> m_functionCache;
    quint64 m_functionCacheVersion = 0;
    QHash<QString, QPair<QString, TypeSpec>> m_substitutions; // parameter of an inline function → its argument's SQL
    QStringList m_functionTables; // temporary tables behind multi-statement functions' results
    int m_functionTableCount = 0;

    std::unique_ptr<StatementAuthorizer> m_authorizer;
    Permissions m_permissions;
    quint64 m_securityVersion = 0;
    QList<ModuleOwner> m_moduleOwners;

    std::shared_ptr<Instance> m_instance;
    InstanceImpl& m_impl;
    bool m_allowIntegrated;
    bool m_trustedOpen = false; // openAsLogin: the login's password is not asked for
    sqlite3* m_db = nullptr;
    int m_spid = 0;
    QString m_login;
    bool m_sysadmin = false;
    QString m_database = QStringLiteral("master");
    QString m_serverArg;

    // SET options
    bool m_nocount = false;
    bool m_implicitTransactions = false;
    bool m_parseOnly = false;
    bool m_noExec = false;
    bool m_fmtOnly = false;
    bool m_xactAbort = false;      // SET XACT_ABORT: a run-time error ends the batch and rolls back
    QString m_inputBuffer;         // the batch the client sent last
    qint64 m_rowcountLimit = 0;
    QString m_dateFormat = QStringLiteral("mdy");
    QString m_identityInsertTable; // "schema.name" lower-case
    int m_queryTimeout = 0;
    int m_lockTimeoutMs = -1;      // SET LOCK_TIMEOUT: -1 waits for ever
    bool m_lockWaitExpired = false; // SQLite's busy wait outlasted the lock time-out

    // state
    int m_trancount = 0;
    bool m_statementSavepoint = false;
    bool m_statementTransaction = false;
    QHash<QString, Variable> m_variables; // by lower-case name
    bool m_keepVariables = false; // set while a parameterised statement runs
    QList<QVariant> m_params;
    QHash<QString, int> m_paramIndex;
    QVariant m_lastIdentity;
    qint64 m_rowcount = 0;
    int m_error = 0;
    QHash<QString, QString> m_attached; // lower-case db name → schema
    QList<QString> m_attachOrder;
    QString m_unqualifiedSchema;
    QSet<QString> m_nullGiven; // columns declared NULL explicitly in the statement at hand
    struct IdentityState {
        qint64 next = 1;
        qint64 increment = 1;
        qint64 last = 0;
        bool used = false;
    };
    QHash<QString, IdentityState> m_identity;
    QHash<QString, TableTarget> m_tableCache;
    quint64 m_schemaChanges = 0;
    quint64 m_publishedSchemaChanges = 0; // the changes other sessions have been told of
    quint64 m_seenSchemaVersion = 0;      // the instance's schema version this session last caught up with
    void catchUpWithSchemaChanges();
    quint64 m_tableCacheVersion = 0;
    struct TempIdentity {
        QString column;
        qint64 seed = 1;
        qint64 increment = 1;
        qint64 last = 0;
        bool hasLast = false;
    };
    QHash<QString, TempIdentity> m_tempIdentity; // #table (lower-case) → its identity column
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_killed{false};
    std::chrono::steady_clock::time_point m_deadline;
    bool m_hasDeadline = false;
    bool m_timedOut = false;
    int m_returnStatus = 0;
    bool m_hasReturnStatus = false;
    QList<TriggerFrame> m_triggerFrames; // the triggers running, innermost last
    TriggerCatalog m_triggerCatalog;
    bool m_tableFactsChanged = false; // by a statement of this session's open transaction
    int m_captureDepth = 0;
    bool m_abortBatch = false; // the batch ended inside a trigger
    int m_nestLevel = 0;       // @@NESTLEVEL
    QString m_gotoLabel;      // the label a GOTO jumps to, while the jump unwinds
    QString m_moduleName;     // the procedure running, named in its messages
    int m_fetchStatus = -1;   // @@FETCH_STATUS
    QHash<QString, std::shared_ptr<Cursor>> m_globalCursors;       // by lower-case name
    QList<QHash<QString, std::shared_ptr<Cursor>>> m_localCursors; // one scope per batch or procedure
    QSet<QString> m_tableVariables;   // the temporary tables of live table variables
    QSet<QString> m_globalTempTables; // ##tables this session created
    qint64 m_cursorRows = 0;  // @@CURSOR_ROWS
};

} // namespace tessaly::sandbox
