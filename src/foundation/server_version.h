#pragma once

#include <QString>

namespace tessaly {

// The name of a server version code as connections, the manager and the command line show it:
// 1 "6.0 Pre-release", 2 "6.0", 4 "6.5", 8 "7.0", 16 "2000"; any other code is "Unknown".
QString VersionText(int versionCode);

} // namespace tessaly
