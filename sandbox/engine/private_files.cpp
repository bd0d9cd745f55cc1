// Owner-only folders and files for a sandbox instance: an SQLite VFS over the default one that
// narrows what it opens to 0600, and helpers for the folders and the files written without SQLite.
#include "sandbox/engine/private_files.h"

#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>

namespace tessaly::sandbox {

namespace {

sqlite3_vfs g_private{};
sqlite3_vfs* g_base = nullptr;

int openPrivately(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    const int rc = g_base->xOpen(g_base, name, file, flags, outFlags);
    // The folder is already owner-only, so the moment before the file narrows exposes nothing.
    if (rc == SQLITE_OK && name && !(flags & SQLITE_OPEN_DELETEONCLOSE))
        ::chmod(name, S_IRUSR | S_IWUSR);
    return rc;
}

} // namespace

const char* privateFilesVfs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_base = sqlite3_vfs_find(nullptr);
        g_private = *g_base;
        g_private.zName = "tessaly-private";
        g_private.xOpen = openPrivately;
        g_private.pNext = nullptr;
        sqlite3_vfs_register(&g_private, 0);
    });
    return g_private.zName;
}

bool makePrivateFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    return ::chmod(QFile::encodeName(path).constData(), S_IRWXU) == 0;
}

void makePrivateFile(const QString& path)
{
    ::chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR);
}

} // namespace tessaly::sandbox
