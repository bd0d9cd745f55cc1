// The server's login configuration as master keeps it.
#pragma once

#include <QString>

struct sqlite3;

namespace tessaly::sandbox {

// 1 Windows authentication only, 2 mixed (the default), 0 standard; master must be attached as d1.
int serverLoginMode(sqlite3* db);

} // namespace tessaly::sandbox
