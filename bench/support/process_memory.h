#pragma once

// The resident memory of the bench process, as /proc tells it.

#include <QFile>

namespace tessaly::bench {

// Resident memory in bytes, now ("VmRSS:") or at its peak ("VmHWM:").
inline qint64 memoryOf(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

// Starts the peak afresh, so that what ran before (loading the data) does not count.
inline void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace tessaly::bench
