#pragma once

#include <QString>

namespace tessaly::sql {

// The one step before the first connection to an embedded sandbox: creates the instance in `folder`
// and its demo database. Does nothing when the folder already exists. False with the reason in `error`.
bool prepareEmbeddedSandbox(const QString& folder, QString* error = nullptr);

} // namespace tessaly::sql
