// The server's configuration options: the list, ranges and defaults a 2000 server reports.
#include "sandbox/engine/server_configuration.h"

namespace tessaly::sandbox {

const QList<ConfigOption>& configOptions()
{
    // Built once, on the first call. Each entry is number, name, minimum, maximum, default,
    // dynamic, advanced and comment, and the entries are in alphabetical order of name. The
    // minimum of affinity mask is written as -2147483647 - 1 because the literal 2147483648 does
    // not fit in int. Some defaults sit at the edge of their range; for example, max server memory
    // (MB) defaults to its maximum.
    static const QList<ConfigOption> options = {
        {1547, "affinity mask", -2147483647 - 1, 2147483647, 0, false, true, "affinity mask"},
        {102, "allow updates", 0, 1, 0, true, false, "Allow updates to system tables"},
        {1569, "awe enabled", 0, 1, 0, false, true, "AWE enabled in the server"},
        {1538, "c2 audit mode", 0, 1, 0, false, true, "c2 audit mode"},
        {400, "cost threshold for parallelism", 0, 32767, 5, true, true, "cost threshold for parallelism"},
        {1576, "cross db ownership chaining", 0, 1, 0, true, false, "Allow cross db ownership chaining"},
        {1531, "cursor threshold", -1, 2147483647, -1, true, true, "cursor threshold"},
        {1126, "default full-text language", 0, 2147483647, 1033, true, true, "default full-text language"},
        {124, "default language", 0, 9999, 0, true, false, "default language"},
        {1505, "fill factor (%)", 0, 100, 0, false, true, "Default fill factor percentage"},
        {1568, "index create memory (KB)", 704, 2147483647, 0, true, true, "Memory for index create sorts (kBytes)"},
        {106, "locks", 5000, 2147483647, 0, false, true, "Number of locks for all users"},
        {1539, "max degree of parallelism", 0, 32, 0, true, true, "maximum degree of parallelism"},
        {1544, "max server memory (MB)", 4, 2147483647, 2147483647, true, true, "Maximum size of server memory (MB)"},
        {1536, "max text repl size (B)", 0, 2147483647, 65536, true, false, "Maximum size of a text field in replication."},
        {503, "max worker threads", 32, 32767, 255, false, true, "Maximum worker threads"},
        {1550, "media retention", 0, 365, 0, false, true, "Tape retention period in days"},
        {1540, "min memory per query (KB)", 512, 2147483647, 1024, true, true, "minimum memory per query (kBytes)"},
        {1543, "min server memory (MB)", 0, 2147483647, 0, true, true, "Minimum size of server memory (MB)"},
        {115, "nested triggers", 0, 1, 1, true, false, "Allow triggers to be invoked within triggers"},
        {505, "network packet size (B)", 512, 65536, 4096, true, true, "Network packet size"},
        {107, "open objects", 0, 2147483647, 0, false, true, "Number of open database objects"},
        {1516, "priority boost", 0, 1, 0, false, true, "Priority boost"},
        {1545, "query governor cost limit", 0, 2147483647, 0, true, true, "Maximum estimated cost allowed by query governor"},
        {1541, "query wait (s)", -1, 2147483647, -1, true, true, "maximum time to wait for query memory (s)"},
        {101, "recovery interval (min)", 0, 32767, 0, true, true, "Maximum recovery interval in minutes"},
        {117, "remote access", 0, 1, 1, false, false, "Allow remote access"},
        {1520, "remote login timeout (s)", 0, 2147483647, 20, true, false, "remote login timeout"},
        {542, "remote proc trans", 0, 1, 0, true, false, "Create DTC transaction for remote procedures"},
        {1519, "remote query timeout (s)", 0, 2147483647, 600, true, false, "remote query timeout"},
        {518, "show advanced options", 0, 1, 0, true, false, "show advanced options"},
        {1127, "two digit year cutoff", 1753, 9999, 2049, true, true, "two digit year cutoff"},
        {103, "user connections", 0, 32767, 0, false, true, "Number of user connections allowed"},
        {1534, "user options", 0, 32767, 0, true, false, "user options"},
    };
    // A reference to the function-local static, which stays valid for the rest of the program;
    // C++11 makes its first initialisation thread-safe.
    return options;
}

// A linear search by number that returns a pointer into the static list; an unlisted number gives
// nullptr, and 518 gives show advanced options.
const ConfigOption* findConfigOption(int number)
{
    for (const ConfigOption& o : configOptions())
        if (o.number == number)
            return &o;
    return nullptr;
}

} // namespace tessaly::sandbox
