/*
 * Builds bracketed identifiers and N-prefixed string literals for SQL text by doubling the closing
 * delimiter.
 */
#include "platform/dmo/quoting.h"

namespace tessaly::dmo {

QString QuoteName(const QString& name)
{
    QString quoted = name;
    // For example a]b becomes [a]]b].
    quoted.replace(QLatin1Char(']'), QStringLiteral("]]"));
    return QLatin1Char('[') + quoted + QLatin1Char(']');
}

QString QuoteQualified(const QString& owner, const QString& name)
{
    if (owner.isEmpty())
        return QuoteName(name);
    return QuoteName(owner) + QLatin1Char('.') + QuoteName(name);
}

QString QuoteString(const QString& text)
{
    QString quoted = text;
    // For example it's becomes N'it''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("N'") + quoted + QLatin1Char('\'');
}

} // namespace tessaly::dmo
