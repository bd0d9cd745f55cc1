// The cursor statements as the translator reads them.
#pragma once

#include <QList>
#include <QStringList>

#include "sandbox/engine/translator.h"

namespace tessaly::sandbox {

// Reads DECLARE … CURSOR, OPEN, FETCH, CLOSE and DEALLOCATE from the translator's position.
bool isCursorStatement(const Translator& t);
Plan cursorStatement(Translator& t);
// WHERE CURRENT OF [GLOBAL] name, after WHERE: the condition that picks the cursor's current row.
bool isCurrentOf(const Translator& t);
QString currentOfCondition(Translator& t, TranslateContext* context, const QStringList& table);
// The table a query reads when it reads exactly one (its name as written), with the token where its
// FROM begins; -1 when it reads none, several, or through grouping or a union.
int singleTableFrom(const QList<Token>& tokens, QStringList* table);

} // namespace tessaly::sandbox
