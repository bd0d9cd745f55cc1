#pragma once

#include <QString>

namespace tessaly {

// The application options the shell reads, loaded at start and saved at exit, over the program's
// options storage.
struct ShellOptions {
    int ObjectsViewType = 0;     // "Objects View Type": 0 all, 1 system only, 2 user only
    bool SaveConnections = true; // "Save Connections"
    int ConnectionTimeout = 15;  // "Connection Timeout", seconds
    QString WorkingDir;          // "Working Dir"

    void Load();
    void Save() const;
};

} // namespace tessaly
