/*
 * Turns one collected server result into the object model's query results. The constructor copies
 * the result sets and joins the message texts, SetCurrentResultSet picks the set that every other
 * accessor reads, and the free functions map server type ids to column type codes and render
 * values as text. Row, column and set numbers are 1-based at the interface and shifted to 0-based
 * only when indexing, and every out-of-range number raises dmo::Error.
 */
#include "platform/dmo/query_results.h"

#include <QDateTime>
#include <QUuid>

#include "platform/dmo/dmo_error.h"
#include "platform/sql/types.h"

namespace tessaly::dmo {

// Several server types share a code: decimal, money and smallmoney all give Decimal, binary,
// varbinary and timestamp give Binary, and sql_variant is reported as VarChar. Any id not listed
// gives Unknown (0).
int ColumnTypeOf(int typeId)
{
    using namespace sql::TypeId;
    switch (typeId) {
    case Char: return ColumnTypeCode::Char;
    case VarChar: return ColumnTypeCode::VarChar;
    case Text: return ColumnTypeCode::LongVarChar;
    case NChar: return ColumnTypeCode::WChar;
    case NVarChar: return ColumnTypeCode::WVarChar;
    case NText: return ColumnTypeCode::WLongVarChar;
    case Numeric: return ColumnTypeCode::Numeric;
    case Decimal:
    case Money:
    case SmallMoney: return ColumnTypeCode::Decimal;
    case Int: return ColumnTypeCode::Integer;
    case SmallInt: return ColumnTypeCode::SmallInt;
    case TinyInt: return ColumnTypeCode::TinyInt;
    case BigInt: return ColumnTypeCode::BigInt;
    case Bit: return ColumnTypeCode::Bit;
    case Real: return ColumnTypeCode::Real;
    case Float: return ColumnTypeCode::Double;
    case DateTime: return ColumnTypeCode::Timestamp;
    case SmallDateTime: return ColumnTypeCode::DateTime;
    case Binary:
    case VarBinary:
    case Timestamp: return ColumnTypeCode::Binary;
    case Image: return ColumnTypeCode::LongVarBinary;
    case UniqueIdentifier: return ColumnTypeCode::Guid;
    case SqlVariant: return ColumnTypeCode::VarChar;
    default: return ColumnTypeCode::Unknown;
    }
}

QString ValueText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    // The decimal type is checked before the switch because its meta-type id is a registered
    // custom one that none of the cases below can match.
    if (value.metaType() == QMetaType::fromType<sql::Decimal>())
        return value.value<sql::Decimal>().toString();
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QByteArray:
        // Bytes are hex-encoded in upper case after a 0x prefix, so the two bytes 0xAB and 0x01
        // give "0xAB01".
        return QStringLiteral("0x") + QString::fromLatin1(value.toByteArray().toHex().toUpper());
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    case QMetaType::QUuid:
        return value.toUuid().toString(QUuid::WithoutBraces).toUpper();
    default:
        return value.toString();
    }
}

QString MessagesText(const sql::CollectedResult& result)
{
    QStringList texts;
    for (const auto& m : result.messages)
        texts << m.text;
    return texts.join(QStringLiteral("\r\n"));
}

QueryResults::QueryResults(const sql::CollectedResult& result)
    : m_sets(result.resultSets), m_messages(MessagesText(result))
{
}

// With three result sets, index 3 selects m_sets[2]; 0 or 4 throws and leaves the current set
// unchanged.
void QueryResults::SetCurrentResultSet(int index)
{
    if (index < 1 || index > m_sets.size())
        throw Error(QStringLiteral("Result set %1 is out of range").arg(index));
    m_current = index - 1;
}

const sql::ResultSet* QueryResults::current() const
{
    // A default-constructed object has no sets, so m_current 0 is not below size 0 and the result
    // is null, which the accessors treat as having no current set.
    return m_current < m_sets.size() ? &m_sets[m_current] : nullptr;
}

// Rows and Columns answer 0 when there is no current set, while the column and value accessors
// throw instead.
int QueryResults::Rows() const
{
    const auto* set = current();
    return set ? int(set->rows.size()) : 0;
}

int QueryResults::Columns() const
{
    const auto* set = current();
    return set ? int(set->columns.size()) : 0;
}

const sql::ColumnInfo& QueryResults::ColumnInfo(int column) const
{
    const auto* set = current();
    if (!set || column < 1 || column > set->columns.size())
        throw Error(QStringLiteral("Column %1 is out of range").arg(column));
    return set->columns[column - 1];
}

QString QueryResults::ColumnName(int column) const
{
    return ColumnInfo(column).name;
}

int QueryResults::ColumnType(int column) const
{
    return ColumnTypeOf(ColumnInfo(column).typeId);
}

int QueryResults::ColumnMaxLength(int column) const
{
    return ColumnInfo(column).size;
}

QVariant QueryResults::GetColumnValue(int row, int column) const
{
    const auto* set = current();
    // The row is checked against the current set, and the column against that row's own value
    // count rather than the set's column list.
    if (!set || row < 1 || row > set->rows.size())
        throw Error(QStringLiteral("Row %1 is out of range").arg(row));
    const auto& values = set->rows[row - 1];
    if (column < 1 || column > values.size())
        throw Error(QStringLiteral("Column %1 is out of range").arg(column));
    return values[column - 1];
}

QString QueryResults::GetColumnString(int row, int column) const
{
    return ValueText(GetColumnValue(row, column));
}

qint64 QueryResults::GetColumnLong(int row, int column) const
{
    const QVariant value = GetColumnValue(row, column);
    // Decimals go through double and the cast drops the fraction, so 12.9 gives 12. Text is
    // trimmed first, so " 42 " gives 42, and text that does not parse gives 0.
    if (value.metaType() == QMetaType::fromType<sql::Decimal>())
        return qint64(value.value<sql::Decimal>().toDouble());
    if (value.metaType().id() == QMetaType::QString)
        return value.toString().trimmed().toLongLong();
    return value.toLongLong();
}

} // namespace tessaly::dmo
