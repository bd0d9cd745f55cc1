#pragma once

#include <QString>

namespace tessaly {

class TPMKeywords;

// Fills a set with Tessaly's own T-SQL highlighting: reserved words, functions, system procedures,
// data types, "Comment" and "String" (start/stop pairs) and an empty "Server Objects" category.
void BuildDefaultKeywords(TPMKeywords& keywords);

// Writes the default set to `fileName` when no file of that name exists (the first run).
// True when the file exists afterwards; false with the reason in `error`.
bool EnsureDefaultKeywordsFile(const QString& fileName, QString* error = nullptr);

} // namespace tessaly
