/*
 * Supplies the filter dialog's rules without any widgets: which operators a field type offers, how
 * the dialog is prefilled from an existing clause or from the current cell, and whether a typed
 * value fits the field's class. Verify returns an empty string on success, so callers test it with
 * isEmpty.
 */
#include "data/filter_rules.h"

#include <QDateTime>
#include <QLocale>

#include "data/field_types.h"
#include "sqltext/sql_command_clause.h"

namespace tessaly::filter_rules {

QStringList CriteriaFor(TFieldType type)
{
    // Booleans get only equality and the null tests; strings put LIKE first so it is preselected;
    // every other type, unknown ones included, gets the full comparison set.
    if (type == ftBoolean)
        return {QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("IS NULL"), QStringLiteral("IS NOT NULL")};
    if (IsStringClass(type))
        return {QStringLiteral("LIKE"), QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("IS NULL"),
                QStringLiteral("IS NOT NULL")};
    return {QStringLiteral("="),  QStringLiteral("<>"), QStringLiteral(">"),       QStringLiteral("<"),
            QStringLiteral(">="), QStringLiteral("<="), QStringLiteral("IS NULL"), QStringLiteral("IS NOT NULL")};
}

bool IsNullTest(const QString& criterion)
{
    return criterion == QLatin1String("IS NULL") || criterion == QLatin1String("IS NOT NULL");
}

InitialState InitialFor(TFieldType type, const TSQLCommandClause* clause, const QVariant& current, const QString& displayText)
{
    InitialState state;
    const bool boolean = type == ftBoolean;
    if (clause) {
        // The operator is trimmed and upper-cased so it matches a list entry; " like " becomes
        // "LIKE".
        state.Criterion = clause->Operator.trimmed().toUpper();
        if (!clause->IsNullTest()) {
            if (boolean)
                state.BoolIndex = clause->Value.toInt();
            else
                state.Value = clause->Value.toString();
        }
        return state;
    }
    // A cell that is null or holds no value opens on IS NULL with an empty value.
    if (!current.isValid() || current.isNull()) {
        state.Criterion = QStringLiteral("IS NULL");
        return state;
    }
    state.Criterion = CriteriaFor(type).value(0);
    if (boolean)
        state.BoolIndex = current.toBool() ? 1 : 0;
    else
        state.Value = IsStringClass(type) ? displayText + u'%' : displayText;
    return state;
}

QString Verify(TFieldType type, const QString& criterion, const QString& value)
{
    if (IsNullTest(criterion))
        return QString();
    if (IsStringClass(type)) {
        if (value.contains(u'\''))
            return QStringLiteral("Cannot filter value containing an apostrophe character: %1").arg(value);
        return QString();
    }
    if (IsFilterIntegerClass(type)) {
        // A boolean comes from a combo index, so there is no text to check.
        if (type == ftBoolean)
            return QString();
        bool ok = false;
        value.trimmed().toLongLong(&ok);
        return ok ? QString() : QStringLiteral("Invalid integer value: %1").arg(value);
    }
    if (IsDateClass(type)) {
        const bool ok = ParseDateTime(value).isValid();
        return ok ? QString() : QStringLiteral("Invalid date/time value: %1").arg(value);
    }
    if (IsFloatClass(type)) {
        bool ok = false;
        value.trimmed().toDouble(&ok);
        // The C-locale parse is tried first, then the user's locale, so "3.5" passes everywhere
        // and "3,5" passes in a comma-decimal locale.
        if (!ok)
            QLocale().toDouble(value.trimmed(), &ok);
        return ok ? QString() : QStringLiteral("Invalid float value: %1").arg(value);
    }
    // Reached for types in no class, such as bytes, memo or unknown.
    return QStringLiteral("Cannot verify the value. Unknown field type.");
}

} // namespace tessaly::filter_rules
