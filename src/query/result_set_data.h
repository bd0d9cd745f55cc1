#pragma once

#include <memory>
#include <QList>
#include <QMetaType>

#include "platform/ado/field.h"
#include "platform/ado/row_cache.h"

namespace tessaly {

// One result set of a batch as it arrives: its fields and the row cache the worker fills.
struct TResultSetData {
    int Index = 0; // 1-based within its batch
    QList<ado::Field> Fields;
    std::shared_ptr<ado::RowCache> Rows = std::make_shared<ado::RowCache>();
};

using TResultSetHandle = std::shared_ptr<TResultSetData>;

} // namespace tessaly

Q_DECLARE_METATYPE(tessaly::TResultSetHandle)
