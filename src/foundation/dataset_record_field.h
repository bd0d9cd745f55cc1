#pragma once

#include <QString>
#include <QVariant>

#include "foundation/zan_object.h"

namespace tessaly {

// One field of a copied record in the main window's record clipboard.
class TDatasetRecordField : public TZanObject {
public:
    QString ClassName() const override { return QStringLiteral("TDatasetRecordField"); }
    void Clear() override
    {
        TZanObject::Clear();
        DataType = 0;
        Value = QVariant();
        FieldName.clear();
    }

    int DataType = 0;
    QVariant Value;
    QString FieldName;
};

} // namespace tessaly
