#pragma once

#include "connections/registered_connection.h"

namespace tessaly::shell {

// The shell's windows are opened for a registered connection and keep a copy of it.
using RegisteredConnection = TRegisteredConnection;

} // namespace tessaly::shell
