// Values cast to a declared type (variables, parameters, function results), exact decimals kept exact.
#include "sandbox/engine/declared_values.h"

#include <cmath>

#include "platform/sql/types.h"

namespace tessaly::sandbox {

QString castToDeclared(const QString& sql, const TypeSpec& type)
{
    // Types that store decimal text get the four-argument form with NULL and 1 appended; the
    // type's text is passed quoted in either form.
    return type.storesDecimalText() ? QStringLiteral("tsql_cast(%1, '%2', NULL, 1)").arg(sql, type.text())
                                    : QStringLiteral("tsql_cast(%1, '%2')").arg(sql, type.text());
}

QVariant exactAsNumber(const QVariant& value, const TypeSpec& type)
{
    if (!type.storesDecimalText() || value.typeId() != QMetaType::QString)
        return value;
    sql::Decimal exact;
    if (!sql::Decimal::parse(value.toString(), &exact))
        return value;
    // The text becomes a double only when the double, printed with 15 significant digits and
    // parsed back, equals the decimal at its own scale. For example 0.10 gives 0.1, which rescales
    // back to 0.10.
    const double d = exact.toDouble();
    sql::Decimal back;
    if (std::isfinite(d) && sql::Decimal::parse(QString::number(d, 'g', 15), &back) && back.rescaled(exact.scale()) == exact)
        return QVariant(d);
    return value;
}

} // namespace tessaly::sandbox
