#pragma once

#include "platform/ado/recordset.h"
#include "platform/ado/row_cache_model.h"

namespace tessaly::ado {

// The editable grid model of an open recordset: editing a cell posts the record at once, and a
// failed post leaves the record as it was with the reason in LastError().
class RecordsetModel : public RowCacheModel {
    Q_OBJECT
public:
    explicit RecordsetModel(QObject* parent = nullptr) : RowCacheModel(parent) {}

    void SetRecordset(Recordset* recordset);
    Recordset* GetRecordset() const { return m_recordset; }

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Deletes the record shown in `row`; false with the reason in LastError().
    bool DeleteRecord(int row);
    QString LastError() const { return m_lastError; }

signals:
    void PostFailed(const QString& reason);

private:
    Recordset* m_recordset = nullptr;
    QString m_lastError;
};

} // namespace tessaly::ado
