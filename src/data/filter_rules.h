#pragma once

#include <QStringList>
#include <QVariant>

#include "sqltext/field_type.h"

namespace tessaly {

class TSQLCommandClause;

// What the filter dialog offers and accepts for one field, without the dialog.
namespace filter_rules {

// The operators offered for a field type, the first one preselected.
QStringList CriteriaFor(TFieldType type);
bool IsNullTest(const QString& criterion);

// How the dialog opens: the criterion, the value text and, for a boolean, the entry (-1 none).
struct InitialState {
    QString Criterion;
    QString Value;
    int BoolIndex = -1;
};
// From the field's clause when there is one, else from its value in the current record.
InitialState InitialFor(TFieldType type, const TSQLCommandClause* clause, const QVariant& current, const QString& displayText);

// Checks the value by the field's class; empty when it passes, else the message. The null tests
// need no value and pass whatever the text.
QString Verify(TFieldType type, const QString& criterion, const QString& value);

} // namespace filter_rules

} // namespace tessaly
