// Small helpers over SQLite's C API: prepared statements, one-value queries, quoting and failures.
#include "sandbox/engine/sqlite_util.h"

#include <QDateTime>
#include <QUuid>

#include "platform/sql/types.h"

namespace tessaly::sandbox {

// sqlite3_prepare_v2 compiles only the first statement in `sql`; the rest is ignored. SQL holding
// only whitespace or comments prepares to a null statement, which step() treats as having no rows.
Statement::Statement(sqlite3* db, const QString& sql) : m_db(db)
{
    const QByteArray u = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db, u.constData(), int(u.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite's message is copied before finalising. The statement is finalised here because
        // the destructor does not run when a constructor throws.
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw SqliteFailure(rc, message);
    }
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

Statement& Statement::bind(int index, const QVariant& value)
{
    bindValue(m_stmt, index, value);
    return *this;
}

// Values are bound to parameters 1, 2, … in list order. reset() does not clear earlier bindings,
// so a parameter beyond the list keeps its previous value.
Statement& Statement::bindAll(const QList<QVariant>& values)
{
    for (int i = 0; i < values.size(); ++i)
        bindValue(m_stmt, i + 1, values[i]);
    return *this;
}

// A null statement has no rows. Any result other than ROW or DONE, busy included, throws with the
// connection's current message.
bool Statement::step()
{
    if (!m_stmt)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw SqliteFailure(rc, QString::fromUtf8(sqlite3_errmsg(m_db)));
}

// Rewinds the statement so it can be stepped again; its bindings are kept.
void Statement::reset()
{
    sqlite3_reset(m_stmt);
}

QVariant Statement::value(int column) const
{
    return columnValue(m_stmt, column);
}

// Uses SQLite's own conversion, so NULL reads 0 and numeric text reads as its number.
qint64 Statement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

// Goes through columnValue, so a NULL reads as an empty string and a number as Qt's text for it.
QString Statement::text(int column) const
{
    return value(column).toString();
}

int Statement::columnCount() const
{
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

// Unlike Statement, this runs every statement in `sql`. SQLite's error string is preferred and is
// released with sqlite3_free.
void execSql(sqlite3* db, const QString& sql)
{
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_free(error);
        throw SqliteFailure(rc, message);
    }
}

// Only the first row is read. A NULL first value and an absent row both give an invalid QVariant.
QVariant queryValue(sqlite3* db, const QString& sql, const QList<QVariant>& args)
{
    Statement s(db, sql);
    s.bindAll(args);
    if (!s.step())
        return QVariant();
    return s.value(0);
}

// Every integral Qt type, bool included, is bound as int64. Date-times are bound as text with
// milliseconds, and UUIDs as upper-case text without braces.
void bindValue(sqlite3_stmt* stmt, int index, const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
        sqlite3_bind_int64(stmt, index, v.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(stmt, index, v.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QDateTime: {
        const QByteArray u = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
        sqlite3_bind_text(stmt, index, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QUuid: {
        const QByteArray u = v.toUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8();
        sqlite3_bind_text(stmt, index, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        return;
    }
    default:
        break;
    }
    // sql::Decimal is recognised by its exact user type and bound as a double; any remaining type
    // is bound as its string form.
    if (v.canConvert<sql::Decimal>() && v.userType() == qMetaTypeId<sql::Decimal>()) {
        sqlite3_bind_double(stmt, index, v.value<sql::Decimal>().toDouble());
        return;
    }
    const QByteArray u = v.toString().toUtf8();
    sqlite3_bind_text(stmt, index, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

// NULL and unknown column types give an invalid QVariant. Text is built from its byte count, so
// embedded zero characters are kept.
QVariant columnValue(sqlite3_stmt* stmt, int c)
{
    switch (sqlite3_column_type(stmt, c)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(stmt, c)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt, c));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                          sqlite3_column_bytes(stmt, c)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, c)), sqlite3_column_bytes(stmt, c)));
    default: return QVariant();
    }
}

// Embedded double quotes are doubled: a"b becomes "a""b".
QString quoteId(const QString& name)
{
    QString n = name;
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

// Embedded single quotes are doubled: O'Brien becomes 'O''Brien'.
QString quoteLiteral(const QString& text)
{
    QString n = text;
    n.replace(u'\'', QStringLiteral("''"));
    return u'\'' + n + u'\'';
}

// The same mapping as columnValue, applied to a function argument.
QVariant functionArgument(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return QVariant(sqlite3_value_double(v));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(reinterpret_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
    default: return QVariant();
    }
}

// Only LongLong, Int, Bool and UInt become integers; every other type not matched here is returned
// as its string form.
void setFunctionResult(sqlite3_context* ctx, const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_result_null(ctx);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::LongLong: case QMetaType::Int: case QMetaType::Bool: case QMetaType::UInt:
        sqlite3_result_int64(ctx, v.toLongLong());
        return;
    case QMetaType::Double: case QMetaType::Float:
        sqlite3_result_double(ctx, v.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_result_blob(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QByteArray u = v.toString().toUtf8();
        sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
    }
}

} // namespace tessaly::sandbox
