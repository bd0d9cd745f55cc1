#pragma once

#include <QString>
#include <QVariant>

namespace tessaly {

// The kind of a dataset field as far as date formatting cares.
enum class TFieldKind { Other, Date, Time, DateTime };

// The part of a dataset that date formatting needs: whether it is open, and its fields with their
// kind and display format. The recordset layer implements it for its datasets.
class TDataSetFields {
public:
    virtual ~TDataSetFields() = default;
    virtual bool IsOpen() const = 0;
    virtual int FieldCount() const = 0;
    virtual TFieldKind FieldKind(int field) const = 0;
    virtual QString DisplayFormat(int field) const = 0;
    virtual void SetDisplayFormat(int field, const QString& format) = 0;
};

// How a field's value reads when it is copied as text: binary and picture fields as "(BLOB)",
// memo fields as "(MEMO)".
enum class TFieldContent { Plain, Binary, Picture, Memo };

// The current record of a dataset, as copying a record or a field needs it. The recordset layer
// implements it for its datasets.
class TDataSetRecord {
public:
    virtual ~TDataSetRecord() = default;
    // False when the dataset is closed or has no current record.
    virtual bool HasCurrentRecord() const = 0;
    virtual int RecordFieldCount() const = 0;
    virtual int FieldDataType(int field) const = 0;
    virtual QString FieldName(int field) const = 0;
    virtual QVariant FieldValue(int field) const = 0;
    virtual TFieldContent FieldContent(int field) const = 0;
    // The field's value as the grid shows it.
    virtual QString FieldText(int field) const = 0;
};

} // namespace tessaly
