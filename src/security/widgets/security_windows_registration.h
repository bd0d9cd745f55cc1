#pragma once

namespace tessaly {

// Registers the permissions page, the login, user, role and add-members dialogs and the server
// properties dialog with the shell.
void RegisterSecurityWindows();

} // namespace tessaly
