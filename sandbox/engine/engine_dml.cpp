// SELECT, SELECT INTO, INSERT, UPDATE, DELETE and TRUNCATE, and the wire form of the values they return.
#include <sqlite3.h>

#include "sandbox/engine/engine_session.h"
#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

#include "sandbox/engine/catalog.h"
#include "sandbox/engine/collect_sink.h"
#include "sandbox/engine/functions.h"
#include "sandbox/engine/instance_impl.h"
#include "sandbox/engine/sql_variant.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace TI = sql::TypeId;

namespace {

// Money travels with four decimals; decimal and numeric with their column's scale.
int wireScale(const sql::ColumnInfo& c)
{
    return c.typeId == TI::Money || c.typeId == TI::SmallMoney ? 4 : c.scale;
}

QVariant toWire(const QVariant& v, const sql::ColumnInfo& c)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (c.typeId) {
    case TI::TinyInt:
    case TI::SmallInt:
    case TI::Int:
        // Integer columns: text that parses as an int becomes an int, and text that does not parse
        // is returned unchanged. Any other value is read as 64-bit and then cast to int.
        if (v.typeId() == QMetaType::QString) {
            bool ok = false;
            const int i = v.toString().toInt(&ok);
            return ok ? QVariant(i) : v;
        }
        return QVariant(int(v.toLongLong()));
    case TI::BigInt:
        return QVariant(qlonglong(v.toLongLong()));
    case TI::Bit:
        // Any non-zero number is true, so 2 and -1 both send true and 0 sends false.
        return QVariant(v.toLongLong() != 0);
    case TI::Real:
        // Real travels in single precision, so the double is narrowed to float here.
        return QVariant(float(v.toDouble()));
    case TI::Float:
        return QVariant(v.toDouble());
    case TI::Decimal:
    case TI::Numeric:
    case TI::Money:
    case TI::SmallMoney: {
        const int scale = wireScale(c);
        QString text;
        // Text is parsed as an exact decimal and rescaled to the wire scale, so "1.5" in a money
        // column goes out with four decimals. Text that does not parse is returned as it was.
        if (v.typeId() == QMetaType::QString) {
            sql::Decimal d;
            if (sql::Decimal::parse(v.toString(), &d))
                return QVariant::fromValue(d.rescaled(scale));
            return v;
        }
        // A 64-bit integer becomes a Decimal of scale 0 before rescaling, so 7 in a decimal(10,2)
        // column goes out at scale 2.
        if (v.typeId() == QMetaType::LongLong)
            return QVariant::fromValue(sql::Decimal(__int128(v.toLongLong()), 0).rescaled(scale));
        // A double is first printed in fixed notation at the wire scale, so 1.2345 at scale 2
        // becomes "1.23" before it is parsed as a Decimal.
        text = QString::number(v.toDouble(), 'f', scale);
        return QVariant::fromValue(sql::Decimal::fromString(text).rescaled(scale));
    }
    case TI::DateTime:
    case TI::SmallDateTime: {
        QDateTime dt;
        // Only text is parsed as a date-time, read in year-month-day order. Other value kinds, and
        // text that fails to parse, pass through unchanged.
        if (v.typeId() == QMetaType::QString && parseDateTime(v.toString(), QStringLiteral("ymd"), &dt))
            return QVariant(dt);
        return v;
    }
    case TI::SqlVariant:
        return variantWireValue(v);
    case TI::UniqueIdentifier: {
        // Text that QUuid cannot parse yields a null uuid, and then the original value is sent
        // unchanged.
        const QUuid u = QUuid::fromString(v.toString());
        return u.isNull() ? v : QVariant(u);
    }
    case TI::Binary:
    case TI::VarBinary:
    case TI::Image:
    case TI::Timestamp:
        // Byte arrays pass through. Any other value is sent as the UTF-8 bytes of its text form.
        if (v.typeId() == QMetaType::QByteArray)
            return v;
        return QVariant(v.toString().toUtf8());
    case TI::Char:
    case TI::VarChar:
    case TI::Text:
    case TI::NChar:
    case TI::NVarChar:
    case TI::NText:
        // A value that is not already a string is turned into text with valueToText.
        if (v.typeId() == QMetaType::QString)
            return v;
        return QVariant(valueToText(v));
    default:
        return v;
    }
}

// Returns a view into SQLite's own buffer for column i. The view stays valid only until the
// statement is stepped or reset, so callers must copy or parse it at once.
std::string_view storedText(sqlite3_stmt* stmt, int i)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    // sqlite3_column_text is called before sqlite3_column_bytes, so the byte count matches the
    // UTF-8 text just fetched. A null text pointer becomes an empty view.
    return std::string_view(text ? text : "", size_t(sqlite3_column_bytes(stmt, i)));
}

// A result column's wire value read straight from the statement: the common stored forms
// (integers, floats, exact decimals, date-times, text) skip the generic value in between, which
// is most of the cost of a large fetch. Anything else goes the generic way.
QVariant wireColumn(sqlite3_stmt* stmt, int i, const sql::ColumnInfo& c)
{
    // The storage class is checked first, so a stored NULL yields a null wire value whatever the
    // column's declared type.
    const int stored = sqlite3_column_type(stmt, i);
    if (stored == SQLITE_NULL)
        return QVariant();
    switch (c.typeId) {
    case TI::TinyInt:
    case TI::SmallInt:
    case TI::Int:
        // The fast path applies only when SQLite stored an integer. An integer column holding text
        // breaks out to the generic path.
        if (stored == SQLITE_INTEGER)
            return QVariant(int(sqlite3_column_int64(stmt, i)));
        break;
    case TI::BigInt:
        if (stored == SQLITE_INTEGER)
            return QVariant(qlonglong(sqlite3_column_int64(stmt, i)));
        break;
    case TI::Real:
        if (stored == SQLITE_FLOAT)
            return QVariant(float(sqlite3_column_double(stmt, i)));
        break;
    case TI::Float:
        if (stored == SQLITE_FLOAT)
            return QVariant(sqlite3_column_double(stmt, i));
        break;
    case TI::Decimal:
    case TI::Numeric:
    case TI::Money:
    case TI::SmallMoney:
        if (stored == SQLITE_TEXT) {
            sql::Decimal d;
            // The decimal is parsed from the raw stored bytes. A parse failure falls through to
            // the generic path rather than failing.
            if (sql::Decimal::parseAscii(storedText(stmt, i), &d))
                return QVariant::fromValue(d.rescaled(wireScale(c)));
        }
        break;
    case TI::DateTime:
    case TI::SmallDateTime:
        if (stored == SQLITE_TEXT) {
            QDateTime dt;
            if (readStoredDateTime(storedText(stmt, i), &dt))
                return QVariant(dt);
        }
        break;
    case TI::Char:
    case TI::VarChar:
    case TI::Text:
    case TI::NChar:
    case TI::NVarChar:
    case TI::NText:
        if (stored == SQLITE_TEXT) {
            const std::string_view text = storedText(stmt, i);
            // Stored text is decoded straight from UTF-8 without first building a generic value.
            return QVariant(QString::fromUtf8(text.data(), qsizetype(text.size())));
        }
        break;
    default:
        break;
    }
    // Every case not handled above is read generically and converted by toWire, so both paths give
    // the same wire types.
    return toWire(columnValue(stmt, i), c);
}

} // namespace

// Makes toWire available outside this file for values that do not come from a statement column.
QVariant wireValue(const QVariant& value, const sql::ColumnInfo& column)
{
    return toWire(value, column);
}

bool isStoredDateTime(const QString& s)
{
    return hasStoredDateTimeShape(s);
}

// ---------------------------------------------------------------- SELECT

QList<sql::ColumnInfo> EngineSession::describe(sqlite3_stmt* stmt, const Plan* plan)
{
    QList<sql::ColumnInfo> cols;
    const int n = sqlite3_column_count(stmt);
    // Hints are matched to columns by position, so they are used only when the plan has no star
    // and there is exactly one hint per result column.
    const bool useHints = plan && !plan->hasStar && plan->columnHints.size() == n;
    for (int i = 0; i < n; ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(stmt, i));
        const char* decl = sqlite3_column_decltype(stmt, i);
        TypeSpec type;
        // The type is taken from the first source that gives one: the source column's declared
        // type, then the plan's hint, then the storage class of the value in the current row.
        if (decl)
            type = TypeSpec::fromDeclaration(QString::fromUtf8(decl));
        if (!type.valid() && useHints && plan->columnHints[i].type.valid())
            type = plan->columnHints[i].type;
        if (!type.valid()) {
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER: {
                const qint64 v = sqlite3_column_int64(stmt, i);
                // The choice rests on the current row alone. A value of 3000000000 exceeds INT_MAX
                // and gives bigint, while a first value of 5 gives int even if later rows are
                // larger.
                type = TypeSpec::parse(v > INT_MAX || v < INT_MIN ? QStringLiteral("bigint") : QStringLiteral("int"));
                break;
            }
            case SQLITE_FLOAT:
                type = TypeSpec::parse(QStringLiteral("float"));
                break;
            case SQLITE_TEXT: {
                const QString s = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
                // Text that has the stored date-time shape is described as datetime; all other
                // text is described as nvarchar(4000).
                type = isStoredDateTime(s) ? TypeSpec::parse(QStringLiteral("datetime")) : TypeSpec::parse(QStringLiteral("nvarchar"), 4000);
                break;
            }
            case SQLITE_BLOB:
                type = TypeSpec::parse(QStringLiteral("varbinary"), 8000);
                break;
            default:
                // With no value to inspect, a String hint gives varchar(1) and anything else falls
                // back to int.
                type = useHints && plan->columnHints[i].kind == Hint::String ? TypeSpec::parse(QStringLiteral("varchar"), 1)
                                                                             : TypeSpec::parse(QStringLiteral("int"));
            }
        }
        bool nullable = true;
        const char* table = sqlite3_column_table_name(stmt, i);
        const char* origin = sqlite3_column_origin_name(stmt, i);
        const char* database = sqlite3_column_database_name(stmt, i);
        // Only columns that trace back to a table column can be checked for NOT NULL. Expressions,
        // and columns whose metadata lookup fails, stay nullable.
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
    // The query is wrapped in LIMIT 0, so it is prepared, bound and stepped without producing
    // rows. Column types then come from declarations and hints, not from row values.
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
    // The SET ROWCOUNT limit is applied by wrapping the query. For example, a limit of 10 gives
    // "SELECT * FROM (q) LIMIT 10". Variable-assigning selects are left unwrapped.
    if (m_rowcountLimit > 0 && plan.assignVariables.isEmpty())
        sqlText = QStringLiteral("SELECT * FROM (%1) LIMIT %2").arg(sqlText).arg(m_rowcountLimit);
    const auto checked = prepareChecked(sqlText);
    Statement& s = *checked;
    s.bindAll(m_params);
    // Each row overwrites the variables, so they end up holding the last row's values. With zero
    // rows they keep their old values, and an undeclared name goes unreported because the check
    // happens only while a row is processed.
    if (!plan.assignVariables.isEmpty()) {
        qint64 rows = 0;
        while (s.step()) {
            ++rows;
            // Variables and columns are paired by position up to the shorter of the two lists.
            // Extras on either side are ignored, and names are matched case-insensitively.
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
    // The first step is taken apart from the loop so that, if it throws, the client still receives
    // the column description and the end of the result set before the error.
    try {
        hasRow = s.step();
    } catch (...) {
        // the server has described the result before the first row fails
        sink.columns(describe(s.handle(), &plan));
        sink.endResultSet();
        throw;
    }
    // Columns are described after the first step, so the storage-class fallback in describe can
    // see the first row's values.
    const QList<sql::ColumnInfo> cols = describe(s.handle(), &plan);
    sink.columns(cols);
    qint64 rows = 0;
    if (hasRow) {
        const int n = int(cols.size());
        QList<QVariant> values(n);
        do {
            for (int i = 0; i < n; ++i)
                values[i] = wireColumn(s.handle(), i, cols[i]);
            sink.row(values);
            ++rows;
            // (rows & 255) == 0 holds at 256, 512 and so on, so the interrupt check runs once
            // every 256 rows instead of on every row.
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
    // One step is taken only so that describe can read the first row's storage classes when a
    // column has no declared type.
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
        // Duplicate names are detected case-insensitively, so "Id" and "ID" together raise error
        // 2705.
        if (seen.contains(c.def.name.toLower()))
            throw SqlError(2705, 16, QStringLiteral("Column names in each table must be unique. Column name '%1' in table '%2' is specified more than once.").arg(c.def.name, plan.intoName.last()));
        seen.insert(c.def.name.toLower());
        // The source column's declared type is preferred. Otherwise the type is rebuilt from the
        // described column: decimal and numeric keep precision and scale, and nchar and nvarchar
        // sizes are halved with a minimum of 1, e.g. 8000 becomes 4000.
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
    // Resetting ends the probing step before the table is created and the same query runs again as
    // the insert's source.
    s.reset();
    createTable(create);
    Translator dummy({}, QString(), nullptr);
    // The new table is resolved again so the insert uses its real SQL name and its column order.
    const TableTarget target = resolveTable(plan.intoName, true);
    QStringList names;
    for (const ColumnDef& c : target.columns)
        names.append(quoteId(c.name));
    QStringList sources;
    for (int i = 0; i < target.columns.size(); ++i)
        sources.append(QStringLiteral("__c%1").arg(i + 1));
    // The query becomes a CTE with positional column names, e.g. __src(__c1,__c2,__c3) for three
    // columns, so the insert maps columns by position whatever names the query produced. Because
    // the query runs again, the parameters are bound again.
    Statement ins(m_db, QStringLiteral("WITH __src(%1) AS (%2) INSERT INTO %3 (%4) SELECT * FROM __src")
                            .arg(sources.join(u','), plan.sql, target.sqlName, names.join(u',')));
    ins.bindAll(m_params);
    ins.run();
    const qint64 n = sqlite3_changes64(m_db);
    // For a non-temporary table, the rows and rowcnt of its index rows with indid below 2 grow by
    // the number of rows inserted.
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
    // Result rows are collected, while the procedure's messages are forwarded to the caller's
    // sink.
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

namespace {

// Keeps sysindexes' row count of a table in step with a statement that added or removed `changes`
// rows, and the counts of the tables its deletes cascaded to.
void countRows(sqlite3* db, const TableTarget& t, Plan::Kind kind, qint64 changes)
{
    // Inserts add changes and every other kind subtracts them, so a delete of 3 rows moves the
    // counts by -3.
    const qint64 delta = kind == Plan::Insert ? changes : -changes;
    Statement upd(db, QStringLiteral("UPDATE %1.sysindexes SET rows = rows + ?1, rowcnt = rowcnt + ?1 WHERE id = ?2 AND indid < 2").arg(quoteId(t.schema)));
    upd.bind(1, delta).bind(2, t.objectId);
    upd.run();
    // Only deletes and truncates can cascade to referencing tables.
    if (kind != Plan::Delete && kind != Plan::Truncate)
        return;
    // Finds every table whose foreign keys reference this one.
    Statement refs(db, QStringLiteral("SELECT DISTINCT r.fkeyid, o.name FROM %1.sysreferences r JOIN %1.sysobjects o ON o.id = r.fkeyid WHERE r.rkeyid = ?1").arg(quoteId(t.schema)));
    refs.bind(1, t.objectId);
    while (refs.step()) {
        // How many rows a cascade removed is not known here, so each referencing table is
        // recounted with count(*) instead of being adjusted by a delta.
        Statement fix(db, QStringLiteral("UPDATE %1.sysindexes SET rows = (SELECT count(*) FROM %1.%2), rowcnt = (SELECT count(*) FROM %1.%2) WHERE id = ?1 AND indid < 2")
                              .arg(quoteId(t.schema), quoteId(refs.text(1))));
        fix.bind(1, refs.integer(0));
        fix.run();
    }
}

} // namespace

void EngineSession::runDml(Plan& plan, sql::ResultSink& sink, int nesting)
{
    TableTarget& t = plan.target;
    // key indexes the per-statement identity state by schema and object id, while identityKey
    // compares against the IDENTITY_INSERT table by lower-cased schema.name.
    const QString key = t.schema + u'.' + QString::number(t.objectId);
    const QString identityKey = (t.schema + u'.' + t.name).toLower();
    if (plan.kind == Plan::Insert) {
        if (plan.explicitIdentity && m_identityInsertTable != identityKey)
            throw SqlError(544, 16, QStringLiteral("Cannot insert explicit value for identity column in table '%1' when IDENTITY_INSERT is set to OFF.").arg(t.name));
        if (!plan.explicitIdentity && !plan.identityColumn.isEmpty() && m_identityInsertTable == identityKey)
            throw SqlError(545, 16, QStringLiteral("Explicit value must be specified for identity column in table '%1' when IDENTITY_INSERT is set to ON.").arg(t.name));
    }
    // Temporary tables keep their identity progress in the session. An increment of 0 is treated
    // as 1, and a table with no entry gets a default IdentityState.
    if (plan.generatesIdentity && t.temporary) {
        const auto temp = m_tempIdentity.constFind(t.name.toLower());
        IdentityState st;
        if (temp != m_tempIdentity.constEnd()) {
            st.increment = temp->increment == 0 ? 1 : temp->increment;
            st.next = temp->hasLast ? temp->last + st.increment : temp->seed;
        }
        m_identity.insert(key, st);
    } else if (plan.generatesIdentity && t.objectId) {
        // This no-op update writes the row before last_value is read, so the read that follows is
        // made by a connection that is already writing.
        Statement lock(m_db, QStringLiteral("UPDATE %1.sysidentities SET last_value = last_value WHERE id = ?1").arg(quoteId(t.schema)));
        lock.bind(1, t.objectId);
        lock.run();
        Statement s(m_db, QStringLiteral("SELECT seed, increment, last_value FROM %1.sysidentities WHERE id = ?1").arg(quoteId(t.schema)));
        s.bind(1, t.objectId);
        IdentityState st;
        if (s.step()) {
            st.increment = s.integer(1) == 0 ? 1 : s.integer(1);
            // A NULL last_value starts from the seed. Otherwise, with seed 100, increment 10 and
            // last value 120, the next value is 130.
            st.next = s.value(2).isValid() ? s.integer(2) + st.increment : s.integer(0);
        }
        m_identity.insert(key, st);
    }
    // INSTEAD OF triggers take the statement's place; values they were given are not kept as identities
    try {
        // The identity state is dropped on both success and failure, so a statement replaced by
        // INSTEAD OF triggers leaves no stale entry behind.
        if (runInsteadOfTriggers(plan, sink, nesting)) {
            m_identity.remove(key);
            return;
        }
    } catch (...) {
        m_identity.remove(key);
        throw;
    }
    // This check is reached only when no INSTEAD OF trigger took the statement, so it rejects
    // inserts and deletes against plain views.
    if (t.view && plan.kind != Plan::Update)
        throw SqlError(40000, 16, QStringLiteral("The sandbox server cannot modify data through the view '%1'.").arg(t.name));
    TriggerCapture capture;
    qint64 changes = 0;
    try {
        if (plan.kind == Plan::Insert && plan.option == QLatin1String("EXEC")) {
            // The procedure runs to completion before capture begins, so its own changes are not
            // captured as this statement's.
            const QList<QList<QVariant>> execRows = rowsOfExecute(plan, sink, nesting);
            beginCapture(capture, plan, false);
            const auto checked = prepareChecked(plan.sql);
            Statement& ins = *checked;
            for (const QList<QVariant>& row : execRows) {
                ins.reset();
                // Bindings are cleared for each row, so a short row cannot reuse values from the
                // row before it. A count mismatch throws before that row runs, after earlier rows
                // have already been inserted.
                sqlite3_clear_bindings(ins.handle());
                for (int i = 0; i < row.size() && i < plan.values.size(); ++i)
                    ins.bind(i + 1, row[i]);
                if (row.size() != plan.values.size())
                    throw SqlError(213, 16, QStringLiteral("Insert Error: Column name or number of supplied values does not match table definition."));
                ins.run();
                ++changes;
            }
        } else if (plan.kind == Plan::Truncate) {
            // TRUNCATE runs as a plain DELETE. Clearing last_value makes the next generated
            // identity start again from the seed.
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
                // The ownership-chain scope covers only the preparation of the statement; it ends
                // at the closing brace, before the statement runs.
                const ModuleOwnerScope chain(*this, plan.throughView.schema, view.uid);
                checked = prepareChecked(limited ? plan.limitedSql : plan.sql);
            } else {
                checked = prepareChecked(limited ? plan.limitedSql : plan.sql);
            }
            Statement& s = *checked;
            s.bindAll(m_params);
            if (limited)
                sqlite3_bind_int64(s.handle(), sqlite3_bind_parameter_index(s.handle(), ":rowcount_limit"), m_rowcountLimit);
            try {
                s.run();
            } catch (const SqliteFailure& f) {
                // Only SQLite's foreign-key failure message is translated. Any other failure, or
                // one where the failing key cannot be identified, is rethrown as it is.
                if (!f.message.startsWith(QLatin1String("FOREIGN KEY constraint failed")))
                    throw;
                const std::optional<ForeignKeyFacts> key = failedForeignKey(plan, s);
                if (!key)
                    throw;
                const QString verb = plan.kind == Plan::Insert ? QStringLiteral("INSERT") : plan.kind == Plan::Update ? QStringLiteral("UPDATE")
                                                                                                                      : QStringLiteral("DELETE");
                // The final flag is true when the conflicting key belongs to the target table
                // itself (compared case-insensitively) and the statement is not a DELETE.
                throw foreignKeyConflict(verb, t.database, *key, compareCaseInsensitive(key->table, t.name) == 0 && plan.kind != Plan::Delete);
            }
            // sqlite3_changes64 counts only rows changed directly by this statement, not rows
            // changed by triggers or foreign-key actions.
            changes = sqlite3_changes64(m_db);
        }
    } catch (...) {
        releaseCapture(capture);
        m_identity.remove(key);
        throw;
    }
    endCapture(capture);
    // After a temporary-table insert that generated values, the last generated value is stored in
    // the session and becomes the last identity.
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
    // Updates never change row counts, and a statement that changed no rows leaves them alone.
    if (t.objectId && changes > 0 && plan.kind != Plan::Update)
        countRows(m_db, t, plan.kind, changes);
    // AFTER triggers fire once for the statement, also when it changed no rows
    try {
        // The capture is released whether the triggers succeed or throw.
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

} // namespace tessaly::sandbox
