#pragma once

#include <memory>

#include "platform/sql/session.h"

namespace tessaly::sql {

// The two transports behind connect(); each lives in its own source file.
std::unique_ptr<Session> makeSandboxSession(); // in-process sandbox engine
std::unique_ptr<Session> makeTdsSession();     // FreeTDS db-lib

} // namespace tessaly::sql
