// The local directory the sandbox answers integrated-security questions from.
#include "sandbox/engine/local_directory.h"

#include <QSysInfo>

namespace tessaly::sandbox {

QString directoryHostName()
{
    // Upper-cased so that the account and group names built on it come out in Windows-style
    // capitals.
    return QSysInfo::machineHostName().toUpper();
}

QList<DirectoryEntry> localDirectory()
{
    const QString host = directoryHostName();
    // The account running the sandbox, or Administrator when USER is unset or empty.
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = QStringLiteral("Administrator");
    QList<DirectoryEntry> out = {
        {QStringLiteral("BUILTIN\\Administrators"), true, QStringLiteral("Administrators have complete and unrestricted access to the computer/domain")},
        {QStringLiteral("BUILTIN\\Users"), true, QStringLiteral("Users are prevented from making accidental or intentional system-wide changes")},
        {QStringLiteral("BUILTIN\\Guests"), true, QStringLiteral("Guests have the same access as members of the Users group by default")},
        {host + QStringLiteral("\\Administrators"), true, QStringLiteral("Administrators of this computer")},
        {host + QStringLiteral("\\Users"), true, QStringLiteral("Users of this computer")},
        {host + QStringLiteral("\\Guests"), true, QStringLiteral("Guests of this computer")},
        {host + QStringLiteral("\\Administrator"), false, QStringLiteral("Built-in account for administering the computer")},
        {host + QStringLiteral("\\Guest"), false, QStringLiteral("Built-in account for guest access to the computer")},
        {host + QStringLiteral("\\Operator"), false, QString()},
    };
    // Skipped for Administrator, so HOST\Administrator is not listed twice.
    if (user.compare(QLatin1String("Administrator"), Qt::CaseInsensitive) != 0)
        out.append({host + u'\\' + user, false, QString()});
    return out;
}

bool findInDirectory(const QString& name, DirectoryEntry* out)
{
    // The list is rebuilt on each call; the first name equal to `name` ignoring case wins, and
    // `out` is left untouched when nothing matches.
    for (const DirectoryEntry& e : localDirectory())
        if (e.name.compare(name, Qt::CaseInsensitive) == 0) {
            *out = e;
            return true;
        }
    return false;
}

} // namespace tessaly::sandbox
