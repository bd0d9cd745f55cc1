// sysdepends rows: what a view, procedure, function or trigger names in its own database.
#pragma once

#include <sqlite3.h>
#include <QList>
#include <QString>

#include "sandbox/engine/lexer.h"

namespace tessaly::sandbox {

// sysdepends rows of a view, procedure, function or trigger: what its text names in its own database.
// A table or view gets one row per column the text names (every column when it selects *), marked
// read (readobj) or written (resultobj); a procedure or function it calls gets one row with column 0.
// Objects that do not exist yet (deferred name resolution) get no row.
void recordDependencies(sqlite3* db, const QString& schema, qint64 objectId, const QList<Token>& tokens, int fromToken = 0);
// Removes the rows recorded for `objectId` (before ALTER records them again).
void clearDependencies(sqlite3* db, const QString& schema, qint64 objectId);

} // namespace tessaly::sandbox
