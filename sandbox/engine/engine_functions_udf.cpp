// User-defined functions: scalar functions run by tsql_udf() while a statement steps, inline table
// functions expanded into the statement that calls them, multi-statement table functions run into a
// temporary table before the statement that reads them.
#include "sandbox/engine/engine_functions_udf.h"

#include <cmath>
#include <sqlite3.h>

#include "platform/sql/types.h"
#include "sandbox/engine/declared_values.h"
#include "sandbox/engine/dependencies.h"
#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/errors.h"
#include "sandbox/engine/sqlite_util.h"
#include "sandbox/engine/translator.h"

namespace tessaly::sandbox {

namespace {

// Compared against the session's m_nestLevel. The limit matches the 32 quoted in nestingExceeded's
// text.
constexpr int MaxFunctionNesting = 32;

SqlError nestingExceeded()
{
    return SqlError(217, 16, QStringLiteral("Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32)."));
}

SqlError invalidUse(const QString& what)
{
    // Aborts the whole batch. Callers pass the word in lower case for function names and in upper
    // case for statement words.
    return SqlError(443, 16, QStringLiteral("Invalid use of '%1' within a function.").arg(what), Abort::Batch);
}


// Arguments arrive as (database, function name, parameters...), so fewer than two is an error.
// Each exception is turned into an SQLite function error so none crosses SQLite's C callback. An
// SqlError goes through resultError, a SqliteFailure passes its UTF-8 message with an explicit
// byte length, and any other std::exception passes what().
void udfCall(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    auto* runner = static_cast<ScalarFunctionRunner*>(sqlite3_user_data(ctx));
    if (argc < 2) {
        sqlite3_result_error(ctx, "tsql_udf needs a database and a function name", -1);
        return;
    }
    QList<QVariant> args;
    for (int i = 2; i < argc; ++i)
        args.append(functionArgument(argv[i]));
    try {
        setFunctionResult(ctx, runner->callScalarFunction(functionArgument(argv[0]).toString(), functionArgument(argv[1]).toString(), args));
    } catch (const SqlError& e) {
        resultError(ctx, e);
    } catch (const SqliteFailure& f) {
        const QByteArray u = f.message.toUtf8();
        sqlite3_result_error(ctx, u.constData(), int(u.size()));
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// Index of the ")" closing the "(" at `open`, or -1.
int closingParen(const QList<Token>& tokens, int open)
{
    int depth = 0;
    for (int i = open; i < tokens.size() && tokens[i].kind != Token::End; ++i) {
        if (tokens[i].isOp("("))
            ++depth;
        else if (tokens[i].isOp(")") && --depth == 0)
            return i;
    }
    return -1;
}


} // namespace

void registerUserFunctions(sqlite3* db, ScalarFunctionRunner* runner)
{
    // deterministic: a function cannot see the time or change anything, so SQLite may reuse a result
    // within a statement, and CHECK constraints may call it
    sqlite3_create_function_v2(db, "tsql_udf", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, runner, udfCall, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------- reading the text

FunctionDefinition parseFunctionDefinition(const QString& text)
{
    // Only the header is read here: name, parameters, return form and options. The body is left in
    // f.tokens from bodyToken onward for later use.
    FunctionDefinition f;
    f.text = text;
    f.tokens = tokenize(text);
    Translator t(f.tokens, f.text, nullptr);
    if (!t.acceptWord("CREATE"))
        t.expectWord("ALTER");
    t.expectWord("FUNCTION");
    f.name = t.multipartName();
    t.expectOp("(");
    // The guard caps the parameter loop at 1024 entries.
    int guard = 0;
    // Each parameter is @name [AS] type [= default]. The default is kept as its source text, which
    // resolveFunction later hands out as parameterDefaults.
    while (t.peek().kind == Token::Variable && ++guard <= 1024) {
        FunctionParameter p;
        p.name = t.peek().text;
        t.setPosition(t.position() + 1);
        t.acceptWord("AS");
        p.type = t.dataType();
        if (!p.type.valid())
            t.syntaxError(t.peek());
        if (t.acceptOp("=")) {
            const int from = t.position();
            t.expression();
            p.defaultText = t.textBetween(from, t.position());
        }
        f.parameters.append(p);
        if (!t.acceptOp(","))
            break;
    }
    t.expectOp(")");
    if (!t.peek().isName() || t.peek().text.compare(QLatin1String("RETURNS"), Qt::CaseInsensitive) != 0)
        t.syntaxError(t.peek());
    t.setPosition(t.position() + 1);
    // There are three return forms. RETURNS TABLE makes an inline function (IF). RETURNS @var
    // TABLE (...) makes a multi-statement function (TF), whose definition text keeps both
    // parentheses. Any other form must be a scalar type (FN).
    if (t.acceptWord("TABLE")) {
        f.xtype = QStringLiteral("IF");
    } else if (t.peek().kind == Token::Variable) {
        f.xtype = QStringLiteral("TF");
        f.tableVariable = t.peek().text;
        t.setPosition(t.position() + 1);
        t.expectWord("TABLE");
        const int open = t.position();
        const int close = closingParen(f.tokens, open);
        if (!t.peek().isOp("(") || close < 0)
            t.syntaxError(t.peek());
        f.tableDefinition = t.textBetween(open, close + 1);
        t.setPosition(close + 1);
    } else {
        f.xtype = QStringLiteral("FN");
        f.returnType = t.dataType();
        if (!f.returnType.valid())
            t.syntaxError(t.peek());
    }
    // Each WITH option is skipped as a single name, and any name is accepted.
    if (t.acceptWord("WITH")) {
        do {
            if (!t.peek().isName())
                t.syntaxError(t.peek());
            t.setPosition(t.position() + 1); // SCHEMABINDING, ENCRYPTION
        } while (t.acceptOp(","));
    }
    t.acceptWord("AS");
    // An inline body starts just after RETURN. The other forms must start with BEGIN, and
    // bodyToken then points at BEGIN itself.
    if (f.xtype == QLatin1String("IF")) {
        t.expectWord("RETURN");
    } else if (!t.peek().isWord("BEGIN")) {
        t.syntaxError(t.peek());
    }
    f.bodyToken = t.position();
    return f;
}

// This is a token scan rather than a parse. It rejects, with 443 or 444, what a function body may
// not do: call a time-dependent function, change anything but a table variable, print or raise
// errors, or return rows to the client.
void checkFunctionBody(const FunctionDefinition& f)
{
    const QList<Token>& tokens = f.tokens;
    static const QSet<QString> timeDependent = {"GETDATE", "GETUTCDATE", "NEWID", "RAND", "TEXTPTR"};
    int depth = 0;
    QString statement; // the statement word last met outside parentheses
    for (int i = f.bodyToken; i < tokens.size() && tokens[i].kind != Token::End; ++i) {
        const Token& t = tokens[i];
        if (t.isOp("(")) {
            ++depth;
            continue;
        }
        if (t.isOp(")")) {
            --depth;
            continue;
        }
        // These names count only as calls, that is, when the next token is "(".
        if (t.kind == Token::Identifier && i + 1 < tokens.size() && tokens[i + 1].isOp("(") && timeDependent.contains(t.text.toUpper()))
            throw invalidUse(t.text.toLower());
        if (t.kind != Token::Identifier)
            continue;
        // UPDATE right after FOR is a cursor's FOR UPDATE, not a statement.
        const bool afterFor = i > 0 && tokens[i - 1].isWord("FOR");
        // The target, after an optional INTO or FROM, must be a table variable. For example,
        // "DELETE FROM @t" passes, while "UPDATE t SET ..." throws 443 'UPDATE'.
        if (t.isWord("INSERT") || (t.isWord("UPDATE") && !afterFor) || t.isWord("DELETE")) {
            int target = i + 1;
            if (target < tokens.size() && (tokens[target].isWord("INTO") || tokens[target].isWord("FROM")))
                ++target;
            if (target >= tokens.size() || tokens[target].kind != Token::Variable)
                throw invalidUse(t.text.toUpper());
        }
        if (t.isWord("PRINT") || t.isWord("RAISERROR"))
            throw invalidUse(t.text.toUpper());
        // A top-level SELECT in an FN or TF body must assign a variable, as in "SELECT @x = ...".
        // It is exempt when it feeds an INSERT, follows DECLARE, or follows UNION or UNION ALL.
        // DISTINCT or ALL is skipped, and TOP is skipped together with one following token.
        // "SELECT a FROM t" throws 444.
        if (depth == 0 && t.isWord("SELECT") && f.xtype != QLatin1String("IF") && statement != QLatin1String("INSERT")
            && statement != QLatin1String("DECLARE") && !(i > 0 && tokens[i - 1].isWord("UNION"))
            && !(i > 0 && tokens[i - 1].isWord("ALL") && i > 1 && tokens[i - 2].isWord("UNION"))) {
            int k = i + 1;
            if (k < tokens.size() && (tokens[k].isWord("DISTINCT") || tokens[k].isWord("ALL")))
                ++k;
            if (k < tokens.size() && tokens[k].isWord("TOP"))
                k += 2;
            if (!(k + 1 < tokens.size() && tokens[k].kind == Token::Variable && tokens[k + 1].isOp("=")))
                throw SqlError(444, 16, QStringLiteral("Select statements included within a function cannot return data to a client."),
                               Abort::Batch);
        }
        // Only words met outside parentheses update `statement`, so a SELECT inside a subquery
        // does not change which statement is current.
        if (depth == 0 && (t.isWord("SELECT") || t.isWord("INSERT") || t.isWord("UPDATE") || t.isWord("DELETE") || t.isWord("SET")
                           || t.isWord("DECLARE") || t.isWord("IF") || t.isWord("WHILE") || t.isWord("RETURN") || t.isWord("BEGIN")
                           || t.isWord("END") || t.isWord("ELSE") || t.isWord("EXEC") || t.isWord("EXECUTE")))
            statement = t.text.toUpper();
    }
}

// ---------------------------------------------------------------- the session's side

// One function running on the session.
struct EngineSession::FunctionFrame {
    // nesting is the level at which the function's body batch runs, and returnFromFunction and
    // reportToFunction match on it. value holds a scalar function's RETURN result. failed and
    // error keep only the first error the body raised.
    int nesting = 0;
    std::shared_ptr<const FunctionDefinition> function;
    QString table; // TF: the temporary table behind the table variable
    QVariant value;
    bool failed = false;
    SqlError error{0, 0, QString()};
};

// What a function's body may change of the session, restored when it ends.
struct EngineSession::NestedState {
    EngineSession& s;
    QHash<QString, Variable> variables;
    QList<QVariant> params;
    QHash<QString, int> paramIndex;
    QHash<QString, QPair<QString, TypeSpec>> substitutions;
    qint64 rowcount;
    int error;
    QString database;
    QString unqualifiedSchema;
    bool statementSavepoint, statementTransaction, implicitTransactions, nocount, hasReturnStatus;
    int trancount, returnStatus;
    QSet<QString> nullGiven;

    explicit NestedState(EngineSession& session)
        : s(session), variables(s.m_variables), params(s.m_params), paramIndex(s.m_paramIndex), substitutions(s.m_substitutions),
          rowcount(s.m_rowcount), error(s.m_error), database(s.m_database), unqualifiedSchema(s.m_unqualifiedSchema),
          statementSavepoint(s.m_statementSavepoint), statementTransaction(s.m_statementTransaction),
          implicitTransactions(s.m_implicitTransactions), nocount(s.m_nocount), hasReturnStatus(s.m_hasReturnStatus),
          trancount(s.m_trancount), returnStatus(s.m_returnStatus), nullGiven(s.m_nullGiven)
    {
    }
    ~NestedState()
    {
        s.m_variables = variables;
        s.m_params = params;
        s.m_paramIndex = paramIndex;
        s.m_substitutions = substitutions;
        s.m_rowcount = rowcount;
        s.m_error = error;
        s.m_database = database;
        s.m_unqualifiedSchema = unqualifiedSchema;
        s.m_statementSavepoint = statementSavepoint;
        s.m_statementTransaction = statementTransaction;
        s.m_implicitTransactions = implicitTransactions;
        s.m_nocount = nocount;
        s.m_hasReturnStatus = hasReturnStatus;
        s.m_trancount = trancount;
        s.m_returnStatus = returnStatus;
        s.m_nullGiven = nullGiven;
    }
    // The body runs in the function's database, with its parameters as its only variables; the
    // caller's transaction is the caller's to end.
    void enter(const FunctionDefinition& f, const QHash<QString, Variable>& scope)
    {
        // The body sees only the given scope. Its trancount starts at 0 so it cannot commit the
        // caller's transaction. NOCOUNT is forced on for the body.
        s.m_variables = scope;
        s.m_params.clear();
        s.m_paramIndex.clear();
        s.m_substitutions.clear();
        s.m_database = f.database;
        s.m_unqualifiedSchema.clear();
        s.m_trancount = 0;
        s.m_implicitTransactions = false;
        s.m_hasReturnStatus = false;
        s.m_nocount = true;
    }
};

namespace {
// Discards what a function's body sends: it returns no rows, and its errors reach the frame.
class SilentSink : public sql::ResultSink {
public:
    void columns(const QList<sql::ColumnInfo>&) override {}
    void row(const QList<QVariant>&) override {}
    void rowCount(qint64) override {}
    void message(const sql::ServerMessage&) override {}
};
} // namespace

std::shared_ptr<const FunctionDefinition> EngineSession::functionDefinition(const QString& database, const QString& name)
{
    // The cache is dropped whenever m_schemaChanges has moved since it was filled. Any schema
    // change therefore forces a reparse.
    if (m_functionCacheVersion != m_schemaChanges) {
        m_functionCache.clear();
        m_functionCacheVersion = m_schemaChanges;
    }
    const QString schema = schemaForDatabase(database);
    // The key is schema plus the lower-cased name, so lookups ignore case. For example, "dbo" and
    // "MyFn" give "dbo.myfn".
    const QString key = schema + u'.' + name.toLower();
    const auto cached = m_functionCache.constFind(key);
    if (cached != m_functionCache.constEnd())
        return *cached;
    const ObjectInfo o = findObject(m_db, schema, name);
    // A missing object, or one that is not FN, IF or TF, gives null. Callers turn that null into
    // invalidObject.
    if (!o.valid() || (o.xtype != QLatin1String("FN") && o.xtype != QLatin1String("IF") && o.xtype != QLatin1String("TF")))
        return nullptr;
    // The text is rebuilt from its syscomments pieces in colid order.
    const QString text = queryValue(m_db, QStringLiteral("SELECT group_concat(text, '') FROM (SELECT text FROM %1.syscomments WHERE id = ?1 ORDER BY colid)")
                                              .arg(quoteId(schema)), {o.id}).toString();
    auto f = std::make_shared<FunctionDefinition>();
    try {
        *f = parseFunctionDefinition(text);
    } catch (const SqlError&) {
        throw SqlError(40000, 16, QStringLiteral("The text of function '%1' cannot be read.").arg(o.name));
    }
    f->id = o.id;
    f->database = database;
    f->schema = schema;
    f->storedName = o.name;
    // Parameters are stored as syscolumns rows too (see createFunction). Names starting with '@'
    // are skipped so that only returned columns remain.
    for (const ColumnDef& c : tableColumns(m_db, schema, o.id))
        if (!c.name.startsWith(u'@'))
            f->columns.append(c);
    m_functionCache.insert(key, f);
    return f;
}

FunctionRef EngineSession::resolveFunction(const QStringList& parts)
{
    // A four-part name with a server part is refused with 7202.
    if (parts.size() > 3 && !parts.first().isEmpty())
        throw SqlError(7202, 11, QStringLiteral("Could not find server '%1' in sysservers. Execute sp_addlinkedserver to add the server to sysservers.").arg(parts.first()), Abort::Batch);
    const QString database = databaseOf(parts);
    const auto f = functionDefinition(database, parts.last());
    if (!f)
        throw err::invalidObject(parts.join(u'.'));
    // FN needs EXECUTE permission and table functions need SELECT. A definition with id 0 skips
    // the check.
    if (f->id)
        authorizeModule(f->schema, findObject(m_db, f->schema, f->id),
                        f->xtype == QLatin1String("FN") ? PermissionAction::Execute : PermissionAction::Select);
    FunctionRef ref;
    ref.database = database;
    ref.name = f->storedName;
    ref.kind = f->xtype;
    ref.returnType = f->returnType;
    for (const FunctionParameter& p : f->parameters) {
        ref.parameterTypes.append(p.type);
        ref.parameterDefaults.append(p.defaultText);
    }
    return ref;
}

QHash<QString, EngineSession::Variable> EngineSession::functionScope(const FunctionDefinition& f, const QList<QVariant>& args) const
{
    QHash<QString, Variable> scope;
    // Missing arguments become NULL and extra arguments are ignored. Each value is coerced to its
    // parameter's declared type, so a parameter declared int that receives 2.7 holds whatever
    // coerceValue gives for int.
    for (int i = 0; i < f.parameters.size(); ++i) {
        const FunctionParameter& p = f.parameters[i];
        const QVariant v = i < args.size() ? args[i] : QVariant();
        scope.insert(p.name.toLower(), Variable{p.type, coerceValue(v, p.type, false, m_dateFormat), QString()});
    }
    return scope;
}

QVariant EngineSession::callScalarFunction(const QString& database, const QString& name, const QList<QVariant>& args)
{
    // a call kept in a CHECK constraint names no database: the table's, which the statement uses
    const auto f = functionDefinition(database.isEmpty() ? m_database : database, name);
    if (!f || f->xtype != QLatin1String("FN"))
        throw err::invalidObject(name);
    // The check runs before a frame is pushed. A call at level 32 fails with 217.
    if (m_nestLevel >= MaxFunctionNesting)
        throw nestingExceeded();
    // The owner scope lasts until the function returns, so permission checks inside the body use
    // the function owner.
    const ModuleOwnerScope owner(*this, f->schema, findObject(m_db, f->schema, f->id).uid);
    auto frame = std::make_shared<FunctionFrame>();
    frame->nesting = m_nestLevel + 1;
    frame->function = f;
    {
        NestedState state(*this);
        state.enter(*f, functionScope(*f, args));
        m_functionFrames.append(frame);
        SilentSink sink;
        try {
            runBatch(f->body(), sink, frame->nesting);
        } catch (...) {
            m_functionFrames.removeLast();
            throw;
        }
        m_functionFrames.removeLast();
    }
    if (frame->failed)
        throw frame->error;
    // With no RETURN value, frame->value stays a null QVariant before conversion to the declared
    // return type.
    return exactAsNumber(frame->value, f->returnType);
}

QString EngineSession::runTableFunction(const std::shared_ptr<const FunctionDefinition>& function, const QList<QVariant>& args)
{
    const FunctionDefinition& f = *function;
    if (m_nestLevel >= MaxFunctionNesting)
        throw nestingExceeded();
    const ModuleOwnerScope owner(*this, f.schema, findObject(m_db, f.schema, f.id).uid);
    auto frame = std::make_shared<FunctionFrame>();
    frame->nesting = m_nestLevel + 1;
    frame->function = function;
    // The counter makes each call's table unique within the session, for example "#tsql_fn_3" for
    // the third.
    frame->table = QStringLiteral("#tsql_fn_%1").arg(++m_functionTableCount);
    {
        NestedState state(*this);
        state.enter(f, functionScope(f, args));
        // the table variable is a temporary table of its declared columns
        const QString create = QStringLiteral("CREATE TABLE %1 %2").arg(frame->table, f.tableDefinition);
        const QList<Token> tokens = tokenize(create);
        Translator t(tokens, create, this);
        Plan plan = t.statement();
        createTable(plan);
        m_functionTables.append(frame->table);
        m_functionFrames.append(frame);
        SilentSink sink;
        try {
            runBatch(f.body(), sink, frame->nesting);
        } catch (...) {
            m_functionFrames.removeLast();
            throw;
        }
        m_functionFrames.removeLast();
    }
    if (frame->failed)
        throw frame->error;
    return frame->table;
}

// A TF is run now into a temporary table, and the result is its quoted "temp." name. An IF is
// compiled into its SELECT and returned as parenthesised SQL. In both cases, columns receive the
// function's returned columns.
QString EngineSession::tableFunction(const FunctionRef& ref, const QList<Expr>& arguments, QList<ColumnDef>* columns)
{
    const auto f = functionDefinition(ref.database, ref.name);
    if (!f)
        throw err::invalidObject(ref.name);
    *columns = f->columns;
    if (f->xtype == QLatin1String("TF")) {
        // A non-empty m_unqualifiedSchema is treated as compiling a view, where a TF cannot be
        // used.
        if (!m_unqualifiedSchema.isEmpty())
            throw SqlError(40000, 16, QStringLiteral("The sandbox server does not support a view over the multi-statement function '%1' yet.").arg(f->storedName));
        QList<QVariant> values;
        // All arguments are evaluated in one SELECT bound to the session's parameters, and the
        // first row's values are taken.
        if (!arguments.isEmpty()) {
            QStringList sqls;
            for (const Expr& e : arguments)
                sqls.append(e.sql);
            Statement s(m_db, QStringLiteral("SELECT ") + sqls.join(QStringLiteral(", ")));
            s.bindAll(m_params);
            s.step();
            for (int i = 0; i < arguments.size(); ++i)
                values.append(s.value(i));
        }
        return QStringLiteral("temp.") + quoteId(runTableFunction(f, values));
    }
    // an inline function is its SELECT, the arguments standing for the parameters
    if (m_nestLevel + 1 > MaxFunctionNesting)
        throw nestingExceeded();
    QHash<QString, QPair<QString, TypeSpec>> substitutions;
    QHash<QString, Variable> scope;
    for (int i = 0; i < f->parameters.size(); ++i) {
        const FunctionParameter& p = f->parameters[i];
        const QString sql = i < arguments.size() ? arguments[i].sql : QStringLiteral("NULL");
        substitutions.insert(p.name.toLower(), {castToDeclared(QStringLiteral("(%1)").arg(sql), p.type), p.type});
        scope.insert(p.name.toLower(), Variable{p.type, QVariant(), QString()});
    }
    // Only these five fields are swapped, and they are restored on the exception path and the
    // normal path alike.
    const auto savedVariables = m_variables;
    const auto savedIndex = m_paramIndex;
    const auto savedSubstitutions = m_substitutions;
    const QString savedDatabase = m_database;
    const int savedNesting = m_nestLevel;
    m_variables = scope;
    m_paramIndex.clear();
    m_substitutions = substitutions;
    m_database = f->database;
    ++m_nestLevel;
    QString sql;
    try {
        Translator t(f->tokens, f->text, this);
        t.setPosition(f->bodyToken);
        const bool parenthesised = t.acceptOp("(");
        sql = t.select(false).sql;
        if (parenthesised)
            t.expectOp(")");
    } catch (...) {
        m_variables = savedVariables;
        m_paramIndex = savedIndex;
        m_substitutions = savedSubstitutions;
        m_database = savedDatabase;
        m_nestLevel = savedNesting;
        throw;
    }
    m_variables = savedVariables;
    m_paramIndex = savedIndex;
    m_substitutions = savedSubstitutions;
    m_database = savedDatabase;
    m_nestLevel = savedNesting;
    return QStringLiteral("(%1)").arg(sql);
}

bool EngineSession::returnFromFunction(const Plan& plan, int nesting)
{
    // This returns true only when the innermost frame runs at the nesting of the RETURN being
    // executed, so a RETURN in an outer batch is not captured.
    if (m_functionFrames.isEmpty() || m_functionFrames.last()->nesting != nesting)
        return false;
    FunctionFrame& frame = *m_functionFrames.last();
    // For a scalar function, the RETURN expression is cast to the declared return type and
    // evaluated. A RETURN with no expression leaves value unchanged.
    if (frame.function && frame.function->xtype == QLatin1String("FN") && !plan.sql.isEmpty())
        frame.value = evaluate(castToDeclared(plan.sql, frame.function->returnType));
    return true;
}

bool EngineSession::reportToFunction(const SqlError& error)
{
    // Errors at severity 10 or below, and errors raised at another level, are passed back to
    // reportError. The first error kept wins, and later ones are swallowed.
    if (m_functionFrames.isEmpty() || m_functionFrames.last()->nesting != m_nestLevel || error.severity <= 10)
        return false;
    FunctionFrame& frame = *m_functionFrames.last();
    if (!frame.failed) {
        frame.failed = true;
        frame.error = error;
    }
    return true;
}

bool EngineSession::functionFailed() const
{
    return !m_functionFrames.isEmpty() && m_functionFrames.last()->nesting == m_nestLevel && m_functionFrames.last()->failed;
}

bool EngineSession::functionTableVariable(const QString& name, bool withColumns, TableTarget* out)
{
    // The walk goes from the innermost frame outward but stops at the first frame not at the
    // current level. Only the running function's own table variable is found, with its name
    // compared case-insensitively.
    for (auto it = m_functionFrames.crbegin(); it != m_functionFrames.crend(); ++it) {
        const FunctionFrame& frame = **it;
        if (frame.nesting != m_nestLevel)
            break;
        if (!frame.table.isEmpty() && frame.function && compareCaseInsensitive(frame.function->tableVariable, name) == 0) {
            *out = resolveTable({frame.table}, withColumns);
            return true;
        }
    }
    return false;
}

void EngineSession::dropFunctionTables(qsizetype keep)
{
    // Tables are dropped newest first until `keep` remain. Each drop's result is not checked, and
    // the table's identity tracking is removed with it.
    while (m_functionTables.size() > keep) {
        const QString name = m_functionTables.takeLast();
        const QString drop = QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(quoteId(name));
        sqlite3_exec(m_db, drop.toUtf8().constData(), nullptr, nullptr, nullptr);
        m_tempIdentity.remove(name.toLower());
    }
}

// ---------------------------------------------------------------- CREATE / ALTER FUNCTION

void EngineSession::createFunction(const Plan& plan, const QString& batch)
{
    const bool alter = plan.alterAction == QLatin1String("ALTER");
    FunctionDefinition f = parseFunctionDefinition(plan.text);
    // The batch syntax check runs only on FN and TF bodies. An inline function's SELECT is checked
    // when inlineFunctionColumns compiles it.
    if (f.xtype != QLatin1String("IF"))
        checkBatchSyntax(f.body());
    checkFunctionBody(f);
    const QStringList& parts = plan.objectName;
    const QString database = databaseOf(parts);
    const QString schema = schemaForDatabase(database);
    const ObjectInfo existing = findObject(m_db, schema, parts.last());
    if (!alter && existing.valid())
        throw err::alreadyExists(parts.last());
    if (alter && !existing.valid())
        throw err::invalidObject(parts.join(u'.'));
    if (alter && existing.xtype != QLatin1String("FN") && existing.xtype != QLatin1String("IF") && existing.xtype != QLatin1String("TF"))
        throw SqlError(2010, 16, QStringLiteral("Cannot perform alter on '%1' because it is an incompatible object type.").arg(existing.name));
    f.database = database;
    f.schema = schema;
    f.storedName = alter ? existing.name : parts.last();

    // the columns of the table it returns
    QList<ColumnDef> columns;
    if (f.xtype == QLatin1String("TF")) {
        // The TF's returned columns are read by parsing its table definition as a CREATE TABLE
        // under a placeholder name.
        const QString create = QStringLiteral("CREATE TABLE t %1").arg(f.tableDefinition);
        const QList<Token> tokens = tokenize(create);
        Translator t(tokens, create, nullptr);
        const Plan table = t.statement();
        for (const ColumnSpec& c : table.table->columns)
            columns.append(c.def);
    } else if (f.xtype == QLatin1String("IF")) {
        columns = inlineFunctionColumns(f);
    }

    qint64 id = existing.id;
    // ALTER keeps the object id and replaces its text, columns and dependencies. xtype is padded
    // to two characters, and schema_ver is raised by 16.
    if (alter) {
        const QString q = quoteId(schema);
        for (const char* table : {"syscomments", "syscolumns"}) {
            Statement d(m_db, QStringLiteral("DELETE FROM %1.%2 WHERE id = ?1").arg(q, QLatin1String(table)));
            d.bind(1, id);
            d.run();
        }
        clearDependencies(m_db, schema, id);
        Statement u(m_db, QStringLiteral("UPDATE %1.sysobjects SET xtype = ?2, type = ?2, schema_ver = schema_ver + 16 WHERE id = ?1").arg(q));
        u.bindAll({id, f.xtype.leftJustified(2, u' ')});
        u.run();
    } else {
        id = addObject(m_db, schema, parts.last(), f.xtype, 0, ownerForNewObject(schema, parts));
    }
    addComment(m_db, schema, id, batch); // the text as sent, comments before CREATE included
    // colid numbering runs through the parameters first and then continues through the returned
    // columns. For example, 2 parameters and 3 columns give colids 1–2 and 3–5. Returned columns
    // never keep identity.
    int colid = 0;
    for (const FunctionParameter& p : f.parameters) {
        ColumnDef c;
        c.name = p.name;
        c.type = p.type;
        c.colid = ++colid;
        addColumn(m_db, schema, id, c);
    }
    for (ColumnDef c : columns) {
        c.colid = ++colid;
        c.identity = false;
        addColumn(m_db, schema, id, c);
    }
    recordDependencies(m_db, schema, id, f.tokens, f.bodyToken);
    // The whole cache is cleared, so the next functionDefinition call reparses from syscomments.
    m_functionCache.clear();
}

QList<ColumnDef> EngineSession::inlineFunctionColumns(const FunctionDefinition& f)
{
    // the SELECT compiled with every parameter NULL of its type, described without running
    QHash<QString, QPair<QString, TypeSpec>> substitutions;
    QHash<QString, Variable> scope;
    for (const FunctionParameter& p : f.parameters) {
        substitutions.insert(p.name.toLower(), {castToDeclared(QStringLiteral("NULL"), p.type), p.type});
        scope.insert(p.name.toLower(), Variable{p.type, QVariant(), QString()});
    }
    // NestedState restores the session when this method returns or throws. m_substitutions is set
    // after enter because enter clears it.
    NestedState state(*this);
    state.enter(f, scope);
    m_substitutions = substitutions;
    Translator t(f.tokens, f.text, this);
    t.setPosition(f.bodyToken);
    const bool parenthesised = t.acceptOp("(");
    Plan body = t.select(false);
    if (parenthesised)
        t.expectOp(")");
    // Anything left after the SELECT (and its closing parenthesis) is a syntax error.
    if (!t.atEnd())
        t.syntaxError(t.peek());
    // LIMIT 0 lets SQLite describe the result columns without producing rows.
    Statement s(m_db, QStringLiteral("SELECT * FROM (%1) LIMIT 0").arg(body.sql));
    s.bindAll(m_params);
    s.step();
    const QList<sql::ColumnInfo> cols = describe(s.handle(), &body);
    QList<ColumnDef> columns;
    QSet<QString> names;
    for (int i = 0; i < cols.size(); ++i) {
        // An unnamed column gives 4511, with the column's 1-based position. A repeated name,
        // compared case-insensitively, gives 4506.
        if (cols[i].name.isEmpty())
            throw SqlError(4511, 16, QStringLiteral("Create View or Function failed because no column name was specified for column %1.").arg(i + 1));
        if (names.contains(cols[i].name.toLower()))
            throw SqlError(4506, 16, QStringLiteral("Column names in each view or function must be unique. Column name '%1' in view or function '%2' is specified more than once.").arg(cols[i].name, f.name.last()));
        names.insert(cols[i].name.toLower());
        ColumnDef c;
        c.name = cols[i].name;
        const char* decl = sqlite3_column_decltype(s.handle(), i);
        c.type = decl ? TypeSpec::fromDeclaration(QString::fromUtf8(decl)) : TypeSpec();
        // When SQLite reports no declared type, one is built from the described type id. Decimal
        // and numeric keep precision and scale. NVarChar and NChar sizes are halved with a minimum
        // of 1, so size 20 gives length 10.
        if (!c.type.valid()) {
            const int tid = cols[i].typeId;
            const QString n = sql::typeName(tid);
            c.type = tid == sql::TypeId::Decimal || tid == sql::TypeId::Numeric ? TypeSpec::parse(n, cols[i].precision, cols[i].scale)
                   : tid == sql::TypeId::NVarChar || tid == sql::TypeId::NChar ? TypeSpec::parse(n, qMax(1, cols[i].size / 2))
                                                                               : TypeSpec::parse(n, cols[i].size);
        }
        c.nullable = cols[i].nullable;
        columns.append(c);
    }
    return columns;
}

} // namespace tessaly::sandbox
