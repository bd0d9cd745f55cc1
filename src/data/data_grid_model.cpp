/*
 * Extends the recordset model with a pending new row. BeginInsert opens an appended record on the
 * recordset and adds one row at InsertRow, just past the visible rows. data, headerData, flags and
 * setData serve that row from the recordset's current field values, and PostInsert or CancelInsert
 * ends it. Recordset failures are caught and reported through the PostFailed signal.
 */
#include "data/data_grid_model.h"

namespace tessaly {

bool TDataGridModel::BeginInsert()
{
    // Calling it again while a record is open keeps the same record.
    if (m_inserting)
        return true;
    ado::Recordset* rs = GetRecordset();
    if (!rs || !rs->Active())
        return false;
    try {
        rs->Append();
    } catch (const std::exception& e) {
        emit PostFailed(QString::fromStdString(e.what()));
        return false;
    }
    // m_inserting changes between begin and end, so rowCount reports the extra row when
    // endInsertRows runs. With 10 visible rows the new row is row 10 and rowCount becomes 11.
    beginInsertRows(QModelIndex(), InsertRow(), InsertRow());
    m_inserting = true;
    endInsertRows();
    return true;
}

bool TDataGridModel::SetInsertValue(int column, const QVariant& value)
{
    if (!m_inserting)
        return false;
    GetRecordset()->SetFieldValue(column, value);
    const QModelIndex changed = index(InsertRow(), column);
    emit dataChanged(changed, changed);
    return true;
}

bool TDataGridModel::PostInsert()
{
    if (!m_inserting)
        return true;
    ado::Recordset* rs = GetRecordset();
    try {
        rs->Post();
    } catch (const std::exception& e) {
        emit PostFailed(QString::fromStdString(e.what()));
        // A failed post leaves the insert open so the user can correct the values.
        return false;
    }
    // The posted record is now the last row of the cache, where the insert row stood.
    m_inserting = false;
    // rowCount stays the same: 10 visible rows plus the insert row become 11 visible rows, now
    // served by the base model.
    SetVisibleRows(VisibleRows() + 1);
    return true;
}

void TDataGridModel::CancelInsert()
{
    if (!m_inserting)
        return;
    beginRemoveRows(QModelIndex(), InsertRow(), InsertRow());
    m_inserting = false;
    GetRecordset()->Cancel();
    endRemoveRows();
}

int TDataGridModel::rowCount(const QModelIndex& parent) const
{
    return RecordsetModel::rowCount(parent) + (m_inserting && !parent.isValid() ? 1 : 0);
}

QVariant TDataGridModel::data(const QModelIndex& index, int role) const
{
    if (m_inserting && index.isValid() && index.row() == InsertRow()) {
        const QVariant value = GetRecordset()->FieldValue(index.column());
        if (role == Qt::EditRole)
            return value;
        if (role == Qt::DisplayRole)
            return PlainText(value, Fields().value(index.column()));
        return QVariant();
    }
    return RecordsetModel::data(index, role);
}

QVariant TDataGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (m_inserting && orientation == Qt::Vertical && role == Qt::DisplayRole && section == InsertRow())
        return QStringLiteral("*");
    return RecordsetModel::headerData(section, orientation, role);
}

Qt::ItemFlags TDataGridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = RecordsetModel::flags(index);
    if (m_inserting && index.isValid() && index.row() != InsertRow())
        f &= ~Qt::ItemIsEditable; // one record at a time
    return f;
}

bool TDataGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (m_inserting && index.isValid() && index.row() == InsertRow() && role == Qt::EditRole) {
        const auto kind = Fields().value(index.column()).Kind;
        const bool text = kind == ado::FieldKind::String || kind == ado::FieldKind::WideString || kind == ado::FieldKind::Memo;
        // For fields that are not text, an empty entry is stored as null, so clearing a numeric or
        // date cell does not store an empty string. Text fields keep the empty string.
        return SetInsertValue(index.column(), !text && value.toString().isEmpty() ? QVariant() : value);
    }
    // While a record is open, edits to any other row are refused.
    if (m_inserting)
        return false;
    return RecordsetModel::setData(index, value, role);
}

} // namespace tessaly
