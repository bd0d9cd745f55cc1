#pragma once

#include <QString>

namespace tessaly::dmo {

// [name] with every "]" doubled: safe for any identifier.
QString QuoteName(const QString& name);
// [owner].[name]; just [name] when the owner is empty.
QString QuoteQualified(const QString& owner, const QString& name);
// N'text' with every "'" doubled.
QString QuoteString(const QString& text);

} // namespace tessaly::dmo
