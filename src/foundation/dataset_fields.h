#pragma once

#include <QString>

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

} // namespace tessaly
