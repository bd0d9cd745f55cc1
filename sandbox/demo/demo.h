#pragma once

#include <QString>
#include <QStringList>

#include "platform/sql/session.h"

namespace tessaly::sandbox {

// The demo database an embedded sandbox creates on its first start.
QString demoDatabaseName();
// The T-SQL that creates it, as batches (the script's GO lines split them).
QStringList demoBatches();

// Creates the demo database through `session` unless a database of that name exists. Returns false
// with the server's error messages in `error` when a batch fails (the partial database is dropped).
// The session's current database is restored.
bool runDemoScript(sql::Session& session, QString* error = nullptr);

} // namespace tessaly::sandbox
