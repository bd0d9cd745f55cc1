/*
 * Keeps the one registry of security windows the shell opens.
 */
#include "shell/security_windows.h"

namespace tessaly {

SecurityWindows& RegisteredSecurityWindows()
{
    static SecurityWindows windows;
    return windows;
}

} // namespace tessaly
