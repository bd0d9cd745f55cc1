#pragma once

namespace tessaly {

// Registers the permissions page, the login dialog and the server properties dialog with the shell.
void RegisterSecurityWindows();

} // namespace tessaly
