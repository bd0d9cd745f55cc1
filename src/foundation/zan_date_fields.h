#pragma once

#include <QString>

#include "foundation/dataset_fields.h"
#include "foundation/zan_object.h"

namespace tessaly {

// Gives the date-time fields of a dataset one display format (a QDateTime format such as
// "dd/MM/yyyy HH:mm:ss"). Date-only and time-only fields are left alone.
class TZanDateFields : public TZanObject {
public:
    // `DisplayFormat` starts as the user's short date format.
    TZanDateFields();
    QString ClassName() const override { return QStringLiteral("TZanDateFields"); }

    // An empty text leaves the format unchanged.
    void SetDisplayFormat(const QString& format);
    const QString& DisplayFormat() const { return m_displayFormat; }

    // True at once when there is no open dataset; otherwise formats every date-time field.
    bool Apply();

    // Not owned; set by the owner after construction.
    TDataSetFields* DataSet = nullptr;

private:
    QString m_displayFormat;
};

} // namespace tessaly
