#pragma once

#include "platform/ado/recordset_model.h"

namespace tessaly {

// The data window's grid model: the recordset's rows, edited in place (a changed cell posts its
// record), and while a record is inserted one more row at the end holding the new record until it
// is posted or cancelled.
class TDataGridModel : public ado::RecordsetModel {
    Q_OBJECT
public:
    using RecordsetModel::RecordsetModel;

    bool Inserting() const { return m_inserting; }
    // Starts a new record at the end; false with the reason in LastError().
    bool BeginInsert();
    // Sets a field of the record being inserted without posting it.
    bool SetInsertValue(int column, const QVariant& value);
    bool PostInsert();
    void CancelInsert();
    int InsertRow() const { return int(VisibleRows()); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    bool m_inserting = false;
};

} // namespace tessaly
