/*
 * A table model that reads cells from a shared RowCache only when a view asks for them. m_visible
 * caps how many cache rows are exposed, so the cache can hold more rows than the view has been
 * told about. Display and tooltip roles go through the formatter, while the edit role returns the
 * raw cell value.
 */
#include "platform/ado/row_cache_model.h"

#include <QDateTime>
#include <QUuid>

#include "platform/sql/types.h"

namespace tessaly::ado {

RowCacheModel::RowCacheModel(QObject* parent)
    : QAbstractTableModel(parent), m_formatter(&RowCacheModel::PlainText)
{
}

// NULL gives an empty string and bool gives "True" or "False". Bytes give "0x" plus uppercase hex,
// so 0x0A 0xFF reads "0x0AFF". A datetime at exactly midnight shows only its date, and a UUID
// shows braced and uppercase. The field argument is unused.
QString RowCacheModel::PlainText(const QVariant& value, const Field& field)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (value.typeId() == qMetaTypeId<sql::Decimal>())
        return value.value<sql::Decimal>().toString();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QByteArray:
        return QStringLiteral("0x") + QString::fromLatin1(value.toByteArray().toHex().toUpper());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("yyyy-MM-dd"))
                                        : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    }
    case QMetaType::QUuid:
        return value.toUuid().toString(QUuid::WithBraces).toUpper();
    default:
        (void)field;
        return value.toString();
    }
}

void RowCacheModel::SetRows(std::shared_ptr<RowCache> rows, QList<Field> fields)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_fields = std::move(fields);
    // Only the rows present right now are shown; rows appended later appear only through
    // SetVisibleRows.
    m_visible = m_rows ? m_rows->count() : 0;
    endResetModel();
}

void RowCacheModel::SetVisibleRows(qsizetype rows)
{
    // A negative count is treated as 0. Going from 10 to 15 inserts rows 10 to 14, and going from
    // 15 to 10 removes rows 10 to 14.
    rows = std::max<qsizetype>(0, rows);
    if (rows > m_visible) {
        beginInsertRows(QModelIndex(), int(m_visible), int(rows - 1));
        m_visible = rows;
        endInsertRows();
    } else if (rows < m_visible) {
        beginRemoveRows(QModelIndex(), int(rows), int(m_visible - 1));
        m_visible = rows;
        endRemoveRows();
    }
}

void RowCacheModel::Reset()
{
    beginResetModel();
    // The visible count can shrink to the cache size here but never grows.
    if (m_rows)
        m_visible = std::min(m_visible, m_rows->count());
    endResetModel();
}

int RowCacheModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_visible);
}

int RowCacheModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant RowCacheModel::data(const QModelIndex& index, int role) const
{
    // A row past the visible count reads as empty, even when the cache already holds it.
    if (!index.isValid() || !m_rows || index.row() >= m_visible)
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return m_formatter(m_rows->value(index.row(), index.column()), m_fields[index.column()]);
    if (role == Qt::EditRole)
        return m_rows->value(index.row(), index.column());
    return QVariant();
}

QVariant RowCacheModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_fields.size() ? QVariant(m_fields[section].FieldName) : QVariant();
    // Vertical headers are 1-based row numbers.
    return QVariant(section + 1);
}

} // namespace tessaly::ado
