// The text of a module (procedure, view, trigger, function) as syscomments keeps it, encrypted or not.
#pragma once

#include <QString>

struct sqlite3;

namespace tessaly::sandbox {

// The text of a module (procedure, view, trigger …) as syscomments keeps it. A module created
// WITH ENCRYPTION keeps no readable text: its rows are marked encrypted, their text column is NULL
// and ctext holds the text scrambled, which only the engine reads back to run it.
void storeModuleText(sqlite3* db, const QString& schema, qint64 id, const QString& text, bool encrypted);
QString moduleText(sqlite3* db, const QString& schema, qint64 id);
bool moduleEncrypted(sqlite3* db, const QString& schema, qint64 id);

} // namespace tessaly::sandbox
