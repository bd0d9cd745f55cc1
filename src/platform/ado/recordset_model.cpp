/*
 * Connects a Recordset to a grid. SetRecordset shows the recordset's row cache. setData turns one
 * cell edit into SetRecNo, Edit, SetFieldValue and Post, and DeleteRecord moves to the row and
 * deletes it. Any exception is caught, stored for LastError and sent through PostFailed, and false
 * is returned.
 */
#include "platform/ado/recordset_model.h"

namespace tessaly::ado {

void RecordsetModel::SetRecordset(Recordset* recordset)
{
    m_recordset = recordset;
    // When the model already shows this same cache object with the same column count, only the
    // rows beyond those visible are announced, instead of resetting the whole model.
    if (recordset && recordset->Active() && recordset->Rows() == Rows() && recordset->Fields().size() == Fields().size()) {
        // The rows shown while they were read: the view keeps its place, the rest is added.
        SetVisibleRows(recordset->Rows()->count());
        return;
    }
    if (recordset && recordset->Active())
        SetRows(recordset->Rows(), recordset->Fields());
    else
        SetRows(nullptr, {});
}

Qt::ItemFlags RecordsetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = RowCacheModel::flags(index);
    if (m_recordset && index.isValid() && !Fields().value(index.column()).IsLong())
        f |= Qt::ItemIsEditable;
    return f;
}

bool RecordsetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!m_recordset || !index.isValid() || role != Qt::EditRole)
        return false;
    m_lastError.clear();
    try {
        // View rows are 0-based and RecNo is 1-based, so row 0 is record 1.
        m_recordset->SetRecNo(index.row() + 1);
        m_recordset->Edit();
        // An empty string typed into a non-text column is stored as NULL. For example, clearing an
        // integer cell sets an invalid QVariant rather than "". String and WideString columns keep
        // the empty string.
        const QVariant stored = value.typeId() == QMetaType::QString && value.toString().isEmpty()
                && Fields()[index.column()].Kind != FieldKind::String && Fields()[index.column()].Kind != FieldKind::WideString
            ? QVariant() : value;
        m_recordset->SetFieldValue(index.column(), stored);
        m_recordset->Post();
    } catch (const std::exception& e) {
        // This also runs when SetRecNo or Edit threw, so Cancel is reached before any field was
        // set.
        m_recordset->Cancel();
        m_lastError = QString::fromStdString(e.what());
        emit PostFailed(m_lastError);
        return false;
    }
    // Columns 0 through the last are signalled, so views repaint the entire record and not only
    // the edited cell.
    emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(columnCount() - 1));
    return true;
}

bool RecordsetModel::DeleteRecord(int row)
{
    if (!m_recordset)
        return false;
    m_lastError.clear();
    try {
        m_recordset->SetRecNo(row + 1);
        m_recordset->Delete();
    } catch (const std::exception& e) {
        m_lastError = QString::fromStdString(e.what());
        emit PostFailed(m_lastError);
        return false;
    }
    // Reset clamps the visible count to the cache's current size and redraws the views.
    Reset();
    return true;
}

} // namespace tessaly::ado
