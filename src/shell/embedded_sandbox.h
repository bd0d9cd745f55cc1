#pragma once

#include "shell/registered_connection.h"

namespace tessaly::shell {

// The sandbox server embedded in Tessaly: an instance folder in the per-user data folder, reached
// in-process with integrated security as the user running the program.
QString EmbeddedSandboxFolder();
RegisteredConnection EmbeddedSandboxConnection();

} // namespace tessaly::shell
