#pragma once

#include <memory>
#include <QString>

#include "platform/sql/session.h"

namespace tessaly::sandbox::tds::testing {

// A session on the sandbox instance in `folder` reached over TDS, through the FreeTDS transport:
// a listener in front of the instance is started on a free loopback port when the folder's first
// session opens, and stops when its last session is gone. `options.server` is filled in.
// Throws sql::Error like any connect.
std::unique_ptr<sql::Session> openSandboxOverTds(const QString& folder, sql::ConnectOptions options);

} // namespace tessaly::sandbox::tds::testing
