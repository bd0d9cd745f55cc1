/*
 * Maps server version codes to display names. Each known code is one bit, so combined codes such
 * as 3 fall through to "Unknown".
 */
#include "foundation/server_version.h"

namespace tessaly {

QString VersionText(int versionCode)
{
    switch (versionCode) {
    case 1: return QStringLiteral("6.0 Pre-release");
    case 2: return QStringLiteral("6.0");
    case 4: return QStringLiteral("6.5");
    case 8: return QStringLiteral("7.0");
    case 16: return QStringLiteral("2000");
    default: return QStringLiteral("Unknown");
    }
}

} // namespace tessaly
