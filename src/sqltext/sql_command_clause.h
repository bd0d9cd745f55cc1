#pragma once

#include <QSet>
#include <QString>
#include <QVariant>

#include "foundation/zan_object.h"
#include "sqltext/field_type.h"

namespace tessaly {

// One condition of a data filter: a field, a comparison operator and a value, as where-clause
// text. The field name is bracket-quoted; a string value is written as a literal with its
// apostrophes doubled; numbers, booleans and dates become a parameter named ":P" + ParamIndex,
// which the data window binds by position with `Value`.
class TSQLCommandClause : public TZanObject {
public:
    TSQLCommandClause();

    QString ClassName() const override { return QStringLiteral("TSQLCommandClause"); }
    void Clear() override;

    // The field's name as the grid shows it.
    QString FieldName;
    TFieldType FieldType = ftUnknown;
    // A string for string, number and date fields; for a boolean field the chosen index
    // (0 false, 1 true, -1 none).
    QVariant Value;
    // "=", "<>", ">", "<", ">=", "<=", "LIKE", "IS NULL" or "IS NOT NULL", in any letter case.
    QString Operator;
    // The 1-based position of this clause's parameter among the filter's parameters.
    int ParamIndex = 1;
    // The field types whose value travels as a parameter.
    QSet<TFieldType> ParamTypes;

    bool IsNullTest() const;
    // True when ClauseText carries a parameter for Value.
    bool HasParam() const;
    QString ParamName() const;
    // The condition as SQL text; empty for a field type that cannot be filtered or an operator
    // that is not one of the list.
    QString ClauseText() const;

    static bool IsStringType(TFieldType type);
    static bool IsKnownOperator(const QString& op);
};

} // namespace tessaly
