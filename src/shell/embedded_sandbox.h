#pragma once

#include "shell/registered_connection.h"

namespace tessaly::shell {

// The sandbox server embedded in Tessaly: an instance folder in the per-user data folder, reached
// in-process with integrated security as the user running the program.
QString EmbeddedSandboxFolder();
TRegisteredConnection EmbeddedSandboxConnection();
bool IsEmbeddedSandbox(const TRegisteredConnection& connection);

// Before the first connection to the embedded sandbox: creates the instance and the demo database.
// Does nothing once the instance folder exists. False with the reason in `error`.
bool PrepareEmbeddedSandbox(QString* error);

} // namespace tessaly::shell
