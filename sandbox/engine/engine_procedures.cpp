// Procedure calls, parameterised statements and bulk inserts.
#include <algorithm>
#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimeZone>
#include <QUuid>

#include "sandbox/engine/catalog.h"
#include "sandbox/engine/dependencies.h"
#include "sandbox/engine/engine_rules.h"
#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/module_text.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace TI = sql::TypeId;

namespace {

// The SQLite storage form of a value a client sends.
QVariant storageValue(const QVariant& v)
{
    // A missing or null client value becomes an invalid QVariant, so later steps see no value at
    // all.
    if (!v.isValid() || v.isNull())
        return QVariant();
    // Every integer width collapses to qlonglong and both floating kinds to double, so storage
    // sees only three numeric shapes. For example, a Bool true becomes 1.
    switch (v.typeId()) {
    case QMetaType::Bool: return QVariant(qlonglong(v.toBool() ? 1 : 0));
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::UChar: case QMetaType::ULongLong:
        return QVariant(v.toLongLong());
    case QMetaType::Float: case QMetaType::Double: return QVariant(v.toDouble());
    case QMetaType::QByteArray: return v;
    // Dates and date-times are stored as the text formatStoredDateTime produces. A bare QDate is
    // first taken as midnight UTC of that day.
    case QMetaType::QDateTime: return QVariant(formatStoredDateTime(v.toDateTime()));
    case QMetaType::QDate: return QVariant(formatStoredDateTime(QDateTime(v.toDate(), QTime(0, 0), Qt::UTC)));
    // UUIDs are stored as upper-case text without braces.
    case QMetaType::QUuid: return QVariant(v.toUuid().toString(QUuid::WithoutBraces).toUpper());
    default: break;
    }
    // exact digits: the parameter's decimal type keeps them as text, a double would round them
    if (v.userType() == qMetaTypeId<sql::Decimal>())
        return QVariant(v.value<sql::Decimal>().toString());
    // Strings and any other unlisted type are stored as their toString text.
    return QVariant(v.toString());
}

// An explicit typeId always decides the type. Only when typeId is zero is the type inferred from
// the value's Qt type, with nvarchar(4000) as the last resort.
TypeSpec typeOfParameter(const sql::Parameter& p)
{
    if (p.typeId) {
        const QString name = sql::typeName(p.typeId);
        if (p.typeId == TI::Decimal || p.typeId == TI::Numeric)
            return TypeSpec::parse(name, p.precision > 0 ? p.precision : 18, p.scale);
        if (p.typeId == TI::NVarChar || p.typeId == TI::NChar)
            return TypeSpec::parse(name, p.size > 0 ? qMin(4000, p.size / 2 > 0 ? p.size / 2 : p.size) : 4000);
        if (p.typeId == TI::VarChar || p.typeId == TI::Char || p.typeId == TI::VarBinary || p.typeId == TI::Binary)
            return TypeSpec::parse(name, p.size > 0 ? qMin(8000, p.size) : 8000);
        return TypeSpec::parse(name);
    }
    switch (p.value.typeId()) {
    case QMetaType::Bool: return TypeSpec::parse(QStringLiteral("bit"));
    // Int and smaller map to int, while UInt goes with the 64-bit kinds to bigint because its
    // range exceeds int.
    case QMetaType::Int: case QMetaType::Short: case QMetaType::UShort: return TypeSpec::parse(QStringLiteral("int"));
    case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong: return TypeSpec::parse(QStringLiteral("bigint"));
    case QMetaType::Double: return TypeSpec::parse(QStringLiteral("float"));
    case QMetaType::Float: return TypeSpec::parse(QStringLiteral("real"));
    case QMetaType::QByteArray: return TypeSpec::parse(QStringLiteral("varbinary"), 8000);
    case QMetaType::QDateTime: case QMetaType::QDate: return TypeSpec::parse(QStringLiteral("datetime"));
    case QMetaType::QUuid: return TypeSpec::parse(QStringLiteral("uniqueidentifier"));
    default: break;
    }
    if (p.value.userType() == qMetaTypeId<sql::Decimal>()) {
        const sql::Decimal d = p.value.value<sql::Decimal>();
        // An untyped Decimal value gets the widest precision, 38, with the scale taken from the
        // value itself.
        return TypeSpec::parse(QStringLiteral("decimal"), 38, d.scale());
    }
    return TypeSpec::parse(QStringLiteral("nvarchar"), 4000);
}

// Unnamed parameters are numbered from 1 by position, so index 0 becomes @p1. A name sent without
// @ gets one, so "x" becomes "@x".
QString parameterName(const sql::Parameter& p, int index)
{
    QString n = p.name.isEmpty() ? QStringLiteral("@p%1").arg(index + 1) : p.name;
    if (!n.startsWith(u'@'))
        n.prepend(u'@');
    return n;
}

} // namespace

// Each parameter becomes a session variable keyed by its lower-cased @name, which makes later
// lookups case-insensitive. A repeated name replaces the earlier entry. The value is first put in
// storage form, then coerced to the declared type.
void EngineSession::declareParameters(const QList<sql::Parameter>& parameters)
{
    for (int i = 0; i < parameters.size(); ++i) {
        Variable v;
        v.type = typeOfParameter(parameters[i]);
        v.value = coerceValue(storageValue(parameters[i].value), v.type, v.type.storesDecimalText(), m_dateFormat);
        m_variables.insert(parameterName(parameters[i], i).toLower(), v);
    }
}

// Sends one complete result set. It sets m_rowcount even when NOCOUNT suppresses the row-count
// message.
void EngineSession::emitRows(sql::ResultSink& sink, const QList<sql::ColumnInfo>& columns, const QList<QList<QVariant>>& rows)
{
    sink.columns(columns);
    for (const auto& r : rows)
        sink.row(r);
    sink.endResultSet();
    m_rowcount = rows.size();
    if (!m_nocount)
        sink.rowCount(rows.size());
}

sql::Outcome EngineSession::execute(const QString& statement, const QList<sql::Parameter>& parameters, sql::ResultSink& sink)
{
    ensureOpen();
    const QHash<QString, Variable> saved = m_variables;
    m_variables.clear();
    try {
        declareParameters(parameters);
    } catch (const SqlError& e) {
        m_variables = saved;
        reportError(e, 1, sink);
        return sql::Outcome::Completed;
    }
    // This flag is true only while the inner execute runs. It is cleared on both the normal path
    // and the exception path.
    m_keepVariables = true;
    sql::Outcome outcome = sql::Outcome::Completed;
    try {
        outcome = execute(statement, sink);
    } catch (...) {
        m_keepVariables = false;
        m_variables = saved;
        throw;
    }
    m_keepVariables = false;
    // Output parameters are read back by the same lower-cased name that declareParameters used.
    // They are converted to client-side types through toWireValue.
    for (int i = 0; i < parameters.size(); ++i) {
        if (!parameters[i].output)
            continue;
        const QString name = parameterName(parameters[i], i);
        const Variable v = m_variables.value(name.toLower());
        sink.outputParameter(name, toWireValue(v.value, v.type));
    }
    // Table variables are released against the saved set before that set becomes current again.
    releaseTableVariables(saved);
    m_variables = saved;
    // a parameterised statement runs as sp_executesql, whose status is 0
    if (m_db)
        sink.returnStatus(0);
    return outcome;
}

// Converts a stored value back to the Qt type a client expects for the declared type. Checks go in
// this order: integer, bit, exact numeric, date-time, uniqueidentifier, float, real. Any other
// type goes back unchanged.
QVariant EngineSession::toWireValue(const QVariant& value, const TypeSpec& type) const
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    const sql::ColumnInfo c = type.column(QString());
    if (type.isInteger())
        return type.typeId == TI::BigInt ? QVariant(value.toLongLong()) : QVariant(int(value.toLongLong()));
    if (type.typeId == TI::Bit)
        return QVariant(value.toLongLong() != 0);
    if (type.isExactNumeric())
        return QVariant::fromValue(sql::Decimal::fromString(QString::number(value.toDouble(), 'f', type.scale)).rescaled(type.scale));
    if (type.isDateTime()) {
        QDateTime dt;
        // Date-time text is parsed in year-month-day order. If parsing fails, the code falls
        // through and the value is returned unchanged at the end.
        if (parseDateTime(value.toString(), QStringLiteral("ymd"), &dt))
            return QVariant(dt);
    }
    if (type.typeId == TI::UniqueIdentifier)
        return QVariant(QUuid::fromString(value.toString()));
    if (type.typeId == TI::Float)
        return QVariant(value.toDouble());
    if (type.typeId == TI::Real)
        return QVariant(float(value.toDouble()));
    (void)c;
    return value;
}

// Handles a procedure call made by name from a client. Cancel, timeout and abort flags are reset
// first, so a previous call's state cannot end this one.
sql::Outcome EngineSession::callProcedure(const QString& name, const QList<sql::Parameter>& parameters, sql::ResultSink& sink)
{
    ensureOpen();
    m_cancelled = false;
    m_timedOut = false;
    m_abortBatch = false;
    QList<QPair<QString, QVariant>> args;
    for (int i = 0; i < parameters.size(); ++i)
        args.append({parameters[i].name.isEmpty() ? QString() : parameterName(parameters[i], i), storageValue(parameters[i].value)});
    int status = 0;
    try {
        m_permissions.invalidate();
        beginStatement(false);
        // Only the last part of a multi-part name is looked up. For example, "db.dbo.proc" becomes
        // "proc".
        status = callSystemProcedure(splitName(name).last(), args, sink, 0);
    } catch (const SqlError& e) {
        reportError(e, 1, sink);
        // An SqlError numbered 2812 is reported, and the call ends at once with no output
        // parameters and no return status. Any other SqlError gives status -6 and continues to the
        // output step.
        status = e.number == 2812 ? 0 : -6;
        if (e.number == 2812)
            return sql::Outcome::Completed;
    } catch (const SqliteFailure& f) {
        // A SQLite failure is mapped to an SqlError and reported only if the mapping yields a
        // nonzero number. The status is -6 either way.
        const SqlError e = mapSqliteError(f.code, f.message, nullptr);
        if (e.number)
            reportError(e, 1, sink);
        status = -6;
    }
    // Table facts are published after every call that reaches this line, failed ones included.
    publishTableFacts();
    for (int i = 0; i < parameters.size(); ++i) {
        // Output values come from args, which callSystemProcedure receives by reference and may
        // rewrite by index.
        if (!parameters[i].output || i >= args.size())
            continue;
        QVariant out = args[i].second;
        const int id = parameters[i].typeId;
        if (!out.isNull() && (id == TI::Money || id == TI::SmallMoney || id == TI::Decimal || id == TI::Numeric)) {
            // an exact number goes back at the scale the caller declared (money: four decimals), as over TDS
            const int scale = id == TI::Money || id == TI::SmallMoney ? 4 : parameters[i].scale;
            sql::Decimal exact;
            if (sql::Decimal::parse(out.toString(), &exact) || sql::Decimal::parse(QString::number(out.toDouble(), 'f', scale), &exact))
                out = QVariant::fromValue(exact.rescaled(scale));
        }
        sink.outputParameter(parameterName(parameters[i], i), out);
    }
    sink.returnStatus(status);
    // Errors were already sent as messages, so only a cancellation during the call changes the
    // outcome.
    return m_cancelled ? sql::Outcome::Cancelled : sql::Outcome::Completed;
}

// Runs EXEC, either of a string of dynamic SQL or of a procedure named in the plan.
void EngineSession::runExecute(Plan& plan, sql::ResultSink& sink, int nesting)
{
    if (plan.kind == Plan::ExecuteString) {
        // The string runs as a nested batch with an empty variable scope and no module name. The
        // caller's variables, module name and database are put back afterwards.
        const QString text = valueToText(evaluate(plan.sql));
        const QHash<QString, Variable> saved = m_variables;
        const QString database = m_database;
        const QString callerModule = m_moduleName;
        m_variables.clear();
        m_moduleName.clear();
        const ModuleOwnerScope dynamic(*this, QString(), -1); // dynamic SQL runs under the caller's own rights
        runBatch(text, sink, nesting + 1);
        m_moduleName = callerModule;
        releaseTableVariables(saved);
        m_variables = saved;
        // A USE inside the dynamic batch is undone only if the caller's database still exists.
        if (compareCaseInsensitive(database, m_database) != 0 && m_impl.findDatabase(database, nullptr))
            runUse(database, nullptr);
        return;
    }
    QString name;
    // The name "@" marks a procedure name held in an expression. It is evaluated, and only its
    // last part is used.
    if (plan.procedure == QLatin1String("@"))
        name = splitName(evaluate(plan.sql).toString()).last();
    else
        name = plan.objectName.last();
    QList<QPair<QString, QVariant>> args;
    for (const Plan::Argument& a : plan.procArguments)
        args.append({a.name, a.isDefault ? QVariant() : evaluate(a.sql)});
    // a procedure named with a database runs in that database
    const QString database = m_database;
    // The database part sits third from the end. For example, db.dbo.proc switches to db. The
    // original database is restored on both success and exception.
    if (plan.objectName.size() >= 3 && !plan.objectName[plan.objectName.size() - 3].isEmpty())
        runUse(plan.objectName[plan.objectName.size() - 3], nullptr);
    int status = 0;
    try {
        status = callSystemProcedure(name, args, sink, nesting);
    } catch (...) {
        if (compareCaseInsensitive(database, m_database) != 0)
            runUse(database, nullptr);
        throw;
    }
    if (compareCaseInsensitive(database, m_database) != 0)
        runUse(database, nullptr);
    // If a trigger ended the batch, output variables and the return status are left untouched.
    if (m_abortBatch)
        return; // the batch ended inside a trigger the procedure fired
    // Output variables receive the values the procedure wrote back into args, coerced to each
    // variable's own declared type. A variable that is not declared is skipped without error.
    for (int i = 0; i < plan.procArguments.size() && i < args.size(); ++i) {
        const QString var = plan.procArguments[i].outputVariable;
        if (var.isEmpty())
            continue;
        auto it = m_variables.find(var.toLower());
        if (it != m_variables.end())
            it->value = coerceValue(args[i].second, it->type, it->type.storesDecimalText(), m_dateFormat);
    }
    // In EXEC @rc = proc, @rc must already be declared. The status is stored in it as a qlonglong.
    if (!plan.returnVariable.isEmpty()) {
        auto it = m_variables.find(plan.returnVariable.toLower());
        if (it == m_variables.end())
            throw err::mustDeclare(plan.returnVariable);
        it->value = QVariant(qlonglong(status));
    }
    sink.returnStatus(status);
}

// The registry is built once on first use and then shared by every session.
const ProcedureRegistry& EngineSession::systemProcedures()
{
    static const ProcedureRegistry registry = [] {
        ProcedureRegistry r;
        registerHelpProcedures(r);
        registerCatalogProcedures(r);
        registerSecurityProcedures(r);
        registerSchemaProcedures(r);
        registerSessionProcedures(r);
        registerFileProcedures(r);
        registerExtendedProcedures(r);
        registerConfigProcedures(r);
        registerLoginProcedures(r);
        registerAgentProcedures(r);
        registerMessageProcedures(r);
        registerClientCatalogProcedures(r);
        registerServerInfoProcedures(r);
        registerStatisticsProcedures(r);
        return r;
    }();
    return registry;
}

// The lower-cased name is looked up in the registry first. If it is not registered, the name falls
// back to a user procedure (xtype P) in the current database's schema. Otherwise the procedure is
// reported as unknown.
int EngineSession::callSystemProcedure(const QString& rawName, QList<QPair<QString, QVariant>>& args, sql::ResultSink& sink, int nesting)
{
    ProcedureCall call{rawName.toLower(), args, sink, nesting};
    if (const ProcedureRegistry::Handler handler = systemProcedures().find(call.name)) {
        // renames, bindings, attaching and the like change what the executor keeps per table;
        // the procedures that only read or run other statements do not
        static const QStringList readOnly = {QStringLiteral("sp_help"), QStringLiteral("sp_who"), QStringLiteral("sp_executesql"),
                                             QStringLiteral("sp_columns"), QStringLiteral("sp_tables"), QStringLiteral("sp_spaceused")};
        // The match is by prefix, so sp_helpindex or sp_helptext also count as read-only. Any
        // other registered name, such as sp_rename, calls tableFactsChanging before its handler
        // runs.
        if (std::none_of(readOnly.begin(), readOnly.end(), [&](const QString& prefix) { return call.name.startsWith(prefix); }))
            tableFactsChanging();
        return handler(*this, call);
    }
    const QString schema = schemaForDatabase(m_database);
    const ObjectInfo o = findObject(m_db, schema, rawName);
    if (o.valid() && o.xtype == QLatin1String("P"))
        return runUserProcedure(schema, o, args, sink, nesting);
    throw err::unknownProcedure(rawName);
}

// Holds one parameter declared in a module header. defaultText keeps the default expression's
// source text, which is evaluated only when a call omits the parameter. An empty defaultText means
// there is no default.
struct ProcedureParameter {
    QString name;
    TypeSpec type;
    QString defaultText;
    bool output = false;
};

namespace {

// Reads a module's header: CREATE kind name [ (params) ] … AS; returns the body's offset in the text.
int readModuleHeader(const QList<Token>& tokens, const QString& text, int start, QList<ProcedureParameter>* parameters,
                     QStringList* onTable, QString* functionKind, bool* encrypted = nullptr)
{
    Translator t(tokens, text, nullptr);
    t.setPosition(start);
    if (!t.acceptWord("ALTER"))
        t.expectWord("CREATE");
    // The word after CREATE or ALTER decides whether an ON table clause and a RETURNS clause are
    // read.
    const Token kind = t.peek();
    t.setPosition(t.position() + 1);
    t.multipartName();
    // In a numbered procedure name such as proc;1, the semicolon and number are skipped and the
    // number is ignored.
    if (t.peek().isOp(";")) { // numbered procedures: name;1
        t.setPosition(t.position() + 1);
        if (t.peek().kind == Token::Number)
            t.setPosition(t.position() + 1);
    }
    if (kind.isWord("TRIGGER")) {
        t.expectWord("ON");
        *onTable = t.multipartName();
    }
    // Procedure parameters may be written with or without parentheses.
    const bool parenthesised = t.acceptOp("(");
    int guard = 0;
    // The guard stops the loop after 2099 parameters.
    while (t.peek().kind == Token::Variable && ++guard < 2100) {
        ProcedureParameter p;
        p.name = t.peek().text;
        t.setPosition(t.position() + 1);
        t.acceptWord("AS");
        QString written;
        p.type = t.dataType(&written);
        // A type the translator cannot read is recorded as sql_variant.
        if (!p.type.valid())
            p.type = TypeSpec::parse(QStringLiteral("sql_variant"));
        if (t.peek().isName() && t.peek().text.compare(QLatin1String("VARYING"), Qt::CaseInsensitive) == 0)
            t.setPosition(t.position() + 1);
        if (t.acceptOp("=")) {
            const int from = t.position();
            t.expression();
            // The default is kept as the source text between the = sign and the end of the
            // expression.
            p.defaultText = t.textBetween(from, t.position());
        }
        // OUT is not a keyword token here. The comma expression advances past it only when it
        // matches.
        if (t.acceptWord("OUTPUT") || (t.peek().isName() && t.peek().text.compare(QLatin1String("OUT"), Qt::CaseInsensitive) == 0
                                       && (t.setPosition(t.position() + 1), true)))
            p.output = true;
        parameters->append(p);
        // The parameter list ends at the first parameter not followed by a comma.
        if (!t.acceptOp(","))
            break;
    }
    if (parenthesised)
        t.expectOp(")");
    // RETURNS TABLE gives IF, RETURNS @variable gives TF, and anything else gives FN. functionKind
    // stays untouched for modules that are not functions.
    if (kind.isWord("FUNCTION") && t.acceptWord("RETURNS") ) {
        if (t.peek().isWord("TABLE"))
            *functionKind = QStringLiteral("IF");
        else if (t.peek().kind == Token::Variable)
            *functionKind = QStringLiteral("TF");
        else
            *functionKind = QStringLiteral("FN");
    }
    // the body follows the AS that ends the header (after WITH RECOMPILE, ENCRYPTION …)
    while (!t.atEnd() && !t.peek().isWord("AS")) {
        // Every token up to AS is skipped. ENCRYPTION is noted only when the caller passed a flag
        // pointer.
        if (encrypted && t.peek().kind == Token::Identifier && t.peek().text.compare(QLatin1String("ENCRYPTION"), Qt::CaseInsensitive) == 0)
            *encrypted = true;
        t.setPosition(t.position() + 1);
    }
    // A header with no AS is a syntax error.
    if (t.atEnd())
        t.syntaxError(t.peek());
    t.setPosition(t.position() + 1);
    // Returns the text offset of the first token after AS.
    return t.peek().offset;
}
} // namespace

// Triggers and functions go to their own routines. Procedures, rules and defaults are created or
// altered here.
void EngineSession::createModule(const Plan& plan, const QString& text, const QList<Token>& tokens)
{
    if (plan.option == QLatin1String("TRIGGER")) {
        createTrigger(plan, text, tokens);
        return;
    }
    if (plan.option == QLatin1String("FUNCTION")) {
        createFunction(plan, text);
        return;
    }
    const QStringList& parts = plan.objectName;
    const QString database = databaseOf(parts);
    const QString schema = schemaForDatabase(database);
    const bool altering = plan.alterAction == QLatin1String("ALTER");
    // The existing object is found by the last name part only, in the schema of the named
    // database.
    const ObjectInfo existing = findObject(m_db, schema, parts.last());
    if (altering && !existing.valid())
        throw err::invalidObject(parts.last());
    // ALTER is accepted only for an existing procedure. Any other object type raises error 2010.
    if (altering && existing.xtype != QLatin1String("P"))
        throw SqlError(2010, 16, QStringLiteral("Cannot perform alter on '%1' because it is an incompatible object type.").arg(existing.name));
    if (!altering && existing.valid())
        throw err::alreadyExists(parts.last());
    QList<ProcedureParameter> parameters;
    QStringList onTable;
    QString functionKind;
    bool encrypted = false;
    // Parsing starts at the token position plan.value holds. The body offset is not needed here.
    readModuleHeader(tokens, text, plan.value.toInt(), &parameters, &onTable, &functionKind, &encrypted);
    if (altering) {
        // the procedure keeps its id (and so its permissions); its text and parameters are replaced
        Statement drop(m_db, QStringLiteral("DELETE FROM %1.syscolumns WHERE id = ?1").arg(quoteId(schema)));
        drop.bind(1, existing.id);
        drop.run();
        storeModuleText(m_db, schema, existing.id, text, encrypted);
        addParameterColumns(schema, existing.id, parameters);
        return;
    }
    QString xtype;
    qint64 parent = 0;
    const QString kind = plan.option;
    if (kind == QLatin1String("PROCEDURE") || kind == QLatin1String("PROC"))
        xtype = QStringLiteral("P");
    else if (kind == QLatin1String("FUNCTION"))
        xtype = functionKind.isEmpty() ? QStringLiteral("FN") : functionKind;
    else if (kind == QLatin1String("TRIGGER")) {
        xtype = QStringLiteral("TR");
        const ObjectInfo table = findObject(m_db, schema, onTable.last());
        if (!table.valid() || (table.xtype != QLatin1String("U") && table.xtype != QLatin1String("V")))
            throw SqlError(8197, 16, QStringLiteral("The object '%1' does not exist or is invalid for this operation.").arg(onTable.join(u'.')));
        parent = table.id;
    } else if (kind == QLatin1String("RULE"))
        xtype = QStringLiteral("R");
    else
        xtype = QStringLiteral("D");
    // Rule and default text is checked before anything is stored. The flag is true for rules.
    if (xtype == QLatin1String("R") || xtype == QLatin1String("D"))
        checkBindableText(xtype == QLatin1String("R"), plan.text);
    // The new object row is created before its text, dependencies and parameter rows, since all of
    // them refer to its id.
    const qint64 id = addObject(m_db, schema, parts.last(), xtype, parent, ownerForNewObject(schema, parts));
    // the text as sent: CREATE comes first in its batch, after the comments that describe it
    storeModuleText(m_db, schema, id, text, encrypted);
    // The dependency scan starts two tokens after the statement's start position.
    recordDependencies(m_db, schema, id, tokens, plan.value.toInt() + 2);
    addParameterColumns(schema, id, parameters);
}

// Parameters become syscolumns rows numbered from 1 in declaration order. Output parameters are
// then flagged with isoutparam = 1 by a separate UPDATE.
void EngineSession::addParameterColumns(const QString& schema, qint64 id, const QList<ProcedureParameter>& parameters)
{
    int colid = 0;
    for (const ProcedureParameter& p : parameters) {
        ColumnDef c;
        c.name = p.name;
        c.type = p.type;
        c.colid = ++colid;
        addColumn(m_db, schema, id, c);
        if (p.output) {
            Statement u(m_db, QStringLiteral("UPDATE %1.syscolumns SET isoutparam = 1 WHERE id = ?1 AND colid = ?2").arg(quoteId(schema)));
            u.bind(1, id).bind(2, c.colid);
            u.run();
        }
    }
}

// The statement kind decides which xtypes may be dropped and which word appears in the error.
void EngineSession::dropModules(const Plan& plan)
{
    const QString kind = plan.option;
    QStringList xtypes;
    QString word;
    if (kind == QLatin1String("PROCEDURE") || kind == QLatin1String("PROC")) {
        xtypes = {"P"};
        word = QStringLiteral("procedure");
    } else if (kind == QLatin1String("FUNCTION")) {
        xtypes = {"FN", "IF", "TF"};
        word = QStringLiteral("function");
    } else if (kind == QLatin1String("TRIGGER")) {
        xtypes = {"TR"};
        word = QStringLiteral("trigger");
    } else if (kind == QLatin1String("RULE")) {
        xtypes = {"R"};
        word = QStringLiteral("rule");
    } else {
        xtypes = {"D"};
        word = QStringLiteral("default");
    }
    for (const QStringList& parts : plan.objectNames) {
        const QString schema = schemaForDatabase(databaseOf(parts));
        const ObjectInfo o = findObject(m_db, schema, parts.last());
        // A name that does not exist, or that names an object of another kind, raises the
        // cannot-drop error for that name.
        if (!o.valid() || !xtypes.contains(o.xtype))
            throw err::cannotDrop(word, parts.join(u'.'));
        // Rules and defaults go through refuseBoundDrop before they are removed.
        if (o.xtype == QLatin1String("R") || o.xtype == QLatin1String("D"))
            refuseBoundDrop(schema, o);
        removeObject(m_db, schema, o.id);
        // Dropping a trigger refreshes the trigger list of its parent table.
        if (o.xtype == QLatin1String("TR"))
            refreshTableTriggers(schema, o.parent);
    }
    // The function cache is cleared after any drop, procedures included.
    m_functionCache.clear();
}

// Runs a stored procedure's text as a nested batch, with its parameters as the only variables.
// Output values are written back into arguments, and the RETURN status is the result.
int EngineSession::runUserProcedure(const QString& schema, const ObjectInfo& procedure, QList<QPair<QString, QVariant>>& arguments,
                                    sql::ResultSink& sink, int nesting)
{
    // Beyond 32 nested levels the whole batch is aborted.
    if (m_nestLevel >= 32)
        throw SqlError(217, 16, QStringLiteral("Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32)."), Abort::Batch);
    authorizeModule(schema, procedure, PermissionAction::Execute);
    // For the rest of this call, the body runs under the procedure owner's rights.
    const ModuleOwnerScope owner(*this, schema, procedure.uid);
    const QString text = moduleText(m_db, schema, procedure.id);
    const QList<Token> tokens = tokenize(text);
    QList<ProcedureParameter> parameters;
    QStringList onTable;
    QString functionKind;
    int bodyOffset = 0;
    try {
        // Stored text whose header cannot be parsed is reported as error 40000 instead of a syntax
        // error.
        bodyOffset = readModuleHeader(tokens, text, 0, &parameters, &onTable, &functionKind);
    } catch (const SqlError&) {
        throw SqlError(40000, 16, QStringLiteral("The text of procedure '%1' cannot be read.").arg(procedure.name));
    }
    QHash<QString, Variable> scope;
    QList<int> argumentOf(parameters.size(), -1);
    // Each parameter binds by name first, and the last matching argument wins. Otherwise it binds
    // by position, if the argument at the same index is unnamed. For example, EXEC p 1, @b = 2
    // against @a, @b binds @a to 1 by position and @b to 2 by name.
    for (int i = 0; i < parameters.size(); ++i) {
        const ProcedureParameter& p = parameters[i];
        int found = -1;
        for (int a = 0; a < arguments.size(); ++a)
            if (arguments[a].first.compare(p.name, Qt::CaseInsensitive) == 0)
                found = a;
        if (found < 0 && i < arguments.size() && arguments[i].first.isEmpty())
            found = i;
        argumentOf[i] = found;
        QVariant value;
        if (found >= 0)
            value = arguments[found].second;
        else if (!p.defaultText.isEmpty())
            value = queryValue(m_db, QStringLiteral("SELECT ") + translateSchemaExpression(p.defaultText));
        else
            throw SqlError(201, 16, QStringLiteral("Procedure '%1' expects parameter '%2', which was not supplied.").arg(procedure.name, p.name), Abort::Statement, 4);
        scope.insert(p.name.toLower(), Variable{p.type, coerceValue(value, p.type, p.type.storesDecimalText(), m_dateFormat), QString()});
    }
    // Unknown argument names are checked after binding, so a missing required parameter is
    // reported first.
    for (const auto& a : arguments)
        if (!a.first.isEmpty()) {
            bool known = false;
            for (const ProcedureParameter& p : parameters)
                known = known || p.name.compare(a.first, Qt::CaseInsensitive) == 0;
            if (!known)
                throw SqlError(8145, 16, QStringLiteral("%1 is not a parameter for procedure %2.").arg(a.first, procedure.name));
        }
    // The caller's variables and RETURN flag are saved. The procedure sees only its own
    // parameters.
    const QHash<QString, Variable> saved = m_variables;
    const bool savedHas = m_hasReturnStatus;
    m_variables = scope;
    m_hasReturnStatus = false;
    // SET options a procedure changes last until it ends
    const bool nocount = m_nocount;
    const qint64 rowcountLimit = m_rowcountLimit;
    const QString dateFormat = m_dateFormat;
    // the body keeps its place in the text, so messages give lines as the procedure's text counts them
    QString body = text;
    for (int i = 0; i < bodyOffset && i < body.size(); ++i)
        if (body[i] != u'\n')
            body[i] = u' ';
    const QString callerModule = m_moduleName;
    m_moduleName = procedure.name;
    runBatch(body, sink, nesting + 1);
    m_moduleName = callerModule;
    m_nocount = nocount;
    m_rowcountLimit = rowcountLimit;
    m_dateFormat = dateFormat;
    // A procedure that never executes RETURN gets status 0.
    const int status = m_hasReturnStatus ? m_returnStatus : 0;
    // Only output parameters matched to an argument are copied back. Ones filled from a default
    // have nowhere to go.
    for (int i = 0; i < parameters.size(); ++i)
        if (parameters[i].output && argumentOf[i] >= 0)
            arguments[argumentOf[i]].second = m_variables.value(parameters[i].name.toLower()).value;
    releaseTableVariables(saved);
    m_variables = saved;
    m_hasReturnStatus = savedHas;
    return status;
}

// Inserts rows from a client bulk copy in batches and returns how many rows were committed.
qint64 EngineSession::bulkInsert(const QString& table, sql::BulkRowSource& rows, const sql::BulkOptions& options)
{
    ensureOpen();
    m_cancelled = false;
    QList<sql::ServerMessage> messages;
    auto failure = [&](const SqlError& e) {
        sql::ServerMessage m;
        m.number = e.number;
        m.severity = e.severity;
        m.state = e.state;
        m.line = 1;
        m.server = m_impl.serverName();
        m.text = e.text;
        messages.append(m);
        return sql::Error(e.text, messages);
    };
    TableTarget t;
    try {
        m_permissions.invalidate();
        t = resolveTable(splitName(table), true);
        // Permission and catalogue checks apply only to permanent tables with an object id.
        if (!t.temporary && t.objectId) {
            // a bulk copy inserts: it takes INSERT permission, and never reaches the catalogue
            if (isCatalogTable(t.name))
                throw err::adHocCatalogUpdate();
            authorizeObject(principalOfSchema(t.schema), findObject(m_db, t.schema, t.objectId), PermissionAction::Insert, QString());
        }
    } catch (const SqlError& e) {
        throw failure(e);
    } catch (const SqliteFailure& f) {
        throw failure(mapSqliteError(f.code, f.message, nullptr));
    }
    QStringList names, values;
    QList<int> positions;
    // Timestamp columns get tsql_timestamp(), and identity columns get tsql_identity for this
    // table. Every other column gets a numbered placeholder cast to its type. positions maps each
    // placeholder to its column. For example, columns (identity, name, timestamp, qty) give
    // positions [1,3] and placeholders ?1 and ?2.
    for (int i = 0; i < t.columns.size(); ++i) {
        const ColumnDef& c = t.columns[i];
        names.append(quoteId(c.name));
        if (c.type.typeId == TI::Timestamp) {
            values.append(QStringLiteral("tsql_timestamp()"));
            continue;
        }
        if (c.identity) {
            values.append(QStringLiteral("tsql_identity(%1, %2)").arg(quoteLiteral(t.schema)).arg(t.objectId));
            continue;
        }
        positions.append(i);
        values.append(QStringLiteral("tsql_cast(?%1, '%2', NULL, 1)").arg(positions.size()).arg(c.type.text()));
    }
    Plan plan;
    plan.kind = Plan::Insert;
    plan.target = t;
    // This key identifies the table's identity state in m_identity for the whole copy.
    const QString key = t.schema + u'.' + QString::number(t.objectId);
    qint64 committed = 0;
    qint64 inBatch = 0;
    // A batch size of zero or less means the entire copy is one batch.
    const int batchSize = options.batchSize > 0 ? options.batchSize : INT_MAX;
    bool open = false;
    // triggers fire only when the caller asks, once per batch
    TriggerCapture capture;
    MessageCollector triggerOutput;
    auto beginBatch = [&]() {
        // Inside a user transaction a savepoint is used, so a failure undoes only the bulk rows.
        // Otherwise the batch gets its own transaction.
        execSql(m_db, m_trancount > 0 ? QStringLiteral("SAVEPOINT tsql_bulk") : QStringLiteral("BEGIN IMMEDIATE"));
        open = true;
        if (options.fireTriggers)
            beginCapture(capture, plan, false);
        if (!t.temporary && t.objectId) {
            Statement s(m_db, QStringLiteral("SELECT seed, increment, last_value FROM %1.sysidentities WHERE id = ?1").arg(quoteId(t.schema)));
            s.bind(1, t.objectId);
            IdentityState st;
            // The next identity value is last_value plus increment, or the seed if no value was
            // used yet, and an increment of 0 is read as 1. For example, seed 1, increment 1 and
            // last 41 give 42.
            if (s.step()) {
                st.increment = s.integer(1) == 0 ? 1 : s.integer(1);
                st.next = s.value(2).isValid() ? s.integer(2) + st.increment : s.integer(0);
            }
            m_identity.insert(key, st);
        }
    };
    // Closes the open batch. It saves the last identity used, adds the batch's rows to the
    // sysindexes counts where indid < 2, fires triggers, then commits and reports progress.
    auto commitBatch = [&]() {
        if (!open)
            return;
        const auto it = m_identity.constFind(key);
        if (it != m_identity.constEnd() && it->used) {
            Statement upd(m_db, QStringLiteral("UPDATE %1.sysidentities SET last_value = ?1 WHERE id = ?2").arg(quoteId(t.schema)));
            upd.bind(1, it->last).bind(2, t.objectId);
            upd.run();
        }
        if (t.objectId) {
            Statement upd(m_db, QStringLiteral("UPDATE %1.sysindexes SET rows = rows + ?1, rowcnt = rowcnt + ?1 WHERE id = ?2 AND indid < 2").arg(quoteId(t.schema)));
            upd.bind(1, inBatch).bind(2, t.objectId);
            upd.run();
        }
        if (capture.active) {
            endCapture(capture);
            const bool nocount = m_nocount;
            // Triggers run with NOCOUNT on. The caller's setting comes back after they finish,
            // even if they abort.
            m_nocount = true;
            try {
                fireTriggers(capture, inBatch, triggerOutput, 0);
            } catch (const BatchAborted&) {
                m_nocount = nocount;
                releaseCapture(capture);
                // Clearing open keeps the outer handler from trying to roll back. The trigger
                // messages go out with error 3609.
                open = false;
                messages.append(triggerOutput.messages);
                throw SqlError(3609, 16, QStringLiteral("The transaction ended in the trigger. The batch has been aborted."));
            }
            m_nocount = nocount;
            releaseCapture(capture);
        }
        execSql(m_db, m_trancount > 0 ? QStringLiteral("RELEASE tsql_bulk") : QStringLiteral("COMMIT"));
        open = false;
        committed += inBatch;
        inBatch = 0;
        if (options.progress)
            options.progress(committed);
    };
    try {
        Statement ins(m_db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t.sqlName, names.join(u','), values.join(u',')));
        QList<QVariant> row;
        while (rows.next(row)) {
            checkInterrupted();
            if (!open)
                beginBatch();
            // Resetting and clearing bindings keeps a previous row's values out of this row.
            ins.reset();
            sqlite3_clear_bindings(ins.handle());
            // a row holds a value for every column, or (as bulk copy clients send it) only for the
            // columns that are neither identity nor timestamp
            const bool shortRow = row.size() == positions.size() && positions.size() != t.columns.size();
            for (int i = 0; i < positions.size(); ++i) {
                const int at = shortRow ? i : positions[i];
                QVariant value = at < row.size() ? row[at] : QVariant();
                // an exact number goes in as its text, which the column keeps digit for digit
                ins.bind(i + 1, value.userType() == qMetaTypeId<sql::Decimal>() ? QVariant(value.value<sql::Decimal>().toString())
                                                                                : storageValue(value));
            }
            ins.run();
            // After every batchSize rows the batch commits, and the next row opens a new one.
            if (++inBatch >= batchSize)
                commitBatch();
            row.clear();
        }
        // The final commit closes any partial batch and does nothing if none is open.
        commitBatch();
    } catch (const SqlError& e) {
        // Only the open batch is rolled back, and batches committed earlier stay. The identity
        // state is dropped on every exit.
        releaseCapture(capture);
        if (open)
            sqlite3_exec(m_db, m_trancount > 0 ? "ROLLBACK TO tsql_bulk; RELEASE tsql_bulk" : "ROLLBACK", nullptr, nullptr, nullptr);
        m_identity.remove(key);
        throw failure(e);
    } catch (const SqliteFailure& f) {
        releaseCapture(capture);
        if (open)
            sqlite3_exec(m_db, m_trancount > 0 ? "ROLLBACK TO tsql_bulk; RELEASE tsql_bulk" : "ROLLBACK", nullptr, nullptr, nullptr);
        m_identity.remove(key);
        const SqlError e = mapSqliteError(f.code, f.message, &plan);
        // A SQLite failure that maps to error number 0 is reported as a cancelled bulk copy.
        throw failure(e.number ? e : SqlError(0, 16, QStringLiteral("The bulk copy was cancelled.")));
    }
    m_identity.remove(key);
    return committed;
}

} // namespace tessaly::sandbox
