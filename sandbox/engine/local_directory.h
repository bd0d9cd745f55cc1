// The sandbox's stand-in for a Windows domain: the groups and accounts of this machine, named as
// Windows names them ("HOST\Users", "BUILTIN\Administrators").
#pragma once

#include <QList>
#include <QString>

namespace tessaly::sandbox {

struct DirectoryEntry {
    QString name;
    bool group = false;
    QString comment;
};

// The machine's name in capitals: the one domain the directory knows besides BUILTIN.
QString directoryHostName();
QList<DirectoryEntry> localDirectory();
bool findInDirectory(const QString& name, DirectoryEntry* out);

} // namespace tessaly::sandbox
