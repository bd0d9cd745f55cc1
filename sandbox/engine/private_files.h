// Owner-only folders and files for an instance: an SQLite VFS that creates every file 0600.
#pragma once

#include <QString>

namespace tessaly::sandbox {

// An instance holds data and password hashes: its folders are 0700 and its files 0600, whatever
// the process's umask.

// The name of an SQLite VFS that gives every file it opens (databases, their WAL, journals and
// copies) owner-only access; registered on first use. Pass it to sqlite3_open_v2; attached
// databases inherit it from their connection.
const char* privateFilesVfs();

// Creates `path` (and missing parents) as needed and makes it owner-only. False when it cannot be made.
bool makePrivateFolder(const QString& path);
// Makes an existing file owner-only.
void makePrivateFile(const QString& path);

} // namespace tessaly::sandbox
