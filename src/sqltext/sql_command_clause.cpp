/*
 * Builds the where-clause text of one filter condition from a field name, an operator and a value.
 * The operator is checked against a fixed list and the name is bracket-quoted. The value becomes
 * either an inline string literal or a reference to a positional parameter.
 */
#include "sqltext/sql_command_clause.h"

#include <QStringList>

namespace tessaly {

namespace {

QString QuoteName(const QString& name)
{
    // Example: "a]b" becomes "[a]]b]", so a bracket in the name cannot close the quoting early.
    QString quoted = name;
    quoted.replace(u']', QStringLiteral("]]"));
    return u'[' + quoted + u']';
}

} // namespace

TSQLCommandClause::TSQLCommandClause()
{
    ParamTypes = {ftSmallint, ftInteger, ftWord,     ftBoolean, ftAutoInc, ftLargeint,
                  ftFloat,    ftCurrency, ftBCD,     ftDate,    ftTime,    ftDateTime};
}

void TSQLCommandClause::Clear()
{
    TZanObject::Clear();
    FieldName.clear();
    Operator.clear();
    FieldType = ftUnknown;
    Value = QVariant();
}

bool TSQLCommandClause::IsNullTest() const
{
    const QString op = Operator.trimmed();
    return op.compare(u"IS NULL", Qt::CaseInsensitive) == 0
        || op.compare(u"IS NOT NULL", Qt::CaseInsensitive) == 0;
}

bool TSQLCommandClause::IsStringType(TFieldType type)
{
    // Fixed-length character fields compare as strings like the variable-length ones.
    return type == ftString || type == ftWideString || type == ftFixedChar;
}

bool TSQLCommandClause::IsKnownOperator(const QString& op)
{
    static const QStringList known = {QStringLiteral("="),    QStringLiteral("<>"),      QStringLiteral(">"),
                                      QStringLiteral("<"),    QStringLiteral(">="),      QStringLiteral("<="),
                                      QStringLiteral("LIKE"), QStringLiteral("IS NULL"), QStringLiteral("IS NOT NULL")};
    return known.contains(op.trimmed(), Qt::CaseInsensitive);
}

bool TSQLCommandClause::HasParam() const
{
    // HasParam makes the same tests, in the same order, as the parameter branch of ClauseText, so
    // it is true exactly when that text ends in ":" and ParamName.
    return IsKnownOperator(Operator) && !IsNullTest() && !IsStringType(FieldType)
        && ParamTypes.contains(FieldType);
}

QString TSQLCommandClause::ParamName() const
{
    // A ParamIndex of 3 gives "P3"; ClauseText puts the colon in front of it.
    return QStringLiteral("P") + QString::number(ParamIndex);
}

QString TSQLCommandClause::ClauseText() const
{
    // The operator goes into the text as it stands, so only the listed ones are accepted.
    if (!IsKnownOperator(Operator))
        return QString();
    const QString head = QuoteName(FieldName) + u' ' + Operator.trimmed();
    // The null test is checked before the field type, so a null test gives "[Name] IS NULL" for
    // any field type, even one that would otherwise give empty text.
    if (IsNullTest())
        return head;
    if (IsStringType(FieldType)) {
        QString value = Value.toString();
        value.replace(u'\'', QStringLiteral("''"));
        // Example: an ftWideString field "Name" with operator "like" and value "O'Hara" gives
        // "[Name] like N'O''Hara'"; the operator keeps its letter case.
        const QString prefix = FieldType == ftWideString ? QStringLiteral("N'") : QStringLiteral("'");
        return head + u' ' + prefix + value + u'\'';
    }
    if (ParamTypes.contains(FieldType))
        return head + QStringLiteral(" :") + ParamName();
    return QString();
}

} // namespace tessaly
