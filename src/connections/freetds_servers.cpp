/*
 * Collects FreeTDS server names from configuration files. ConfigurationFiles lists candidate paths
 * in search order, FreeTdsServersIn pulls section names from one text, and
 * FreeTdsConfiguredServers merges them across files, keeping the first spelling of each name
 * regardless of case.
 */
#include "connections/freetds_servers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tessaly {

namespace {

// A configuration file is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxFileSize = 1 << 20;

QStringList ConfigurationFiles()
{
    QStringList files;
    for (const char* variable : {"FREETDSCONF", "FREETDS"}) {
        const QString named = qEnvironmentVariable(variable);
        if (named.isEmpty())
            continue;
        // A variable naming a folder means the freetds.conf inside it; an unset or empty variable
        // is skipped.
        files << (QFileInfo(named).isDir() ? QDir(named).filePath(QStringLiteral("freetds.conf")) : named);
    }
    files << QDir::home().filePath(QStringLiteral(".freetds.conf"));
    files << QStringLiteral("/etc/freetds/freetds.conf") << QStringLiteral("/etc/freetds.conf")
          << QStringLiteral("/usr/local/etc/freetds.conf");
    return files;
}

} // namespace

QStringList FreeTdsServersIn(const QString& text)
{
    QStringList names;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (!line.startsWith(QLatin1Char('[')))
            continue;
        // The name ends at the first ']', so "[ myserver ] ; note" yields "myserver", while "[]"
        // gives an empty name and is dropped.
        const qsizetype end = line.indexOf(QLatin1Char(']'));
        if (end < 0)
            continue;
        const QString name = line.mid(1, end - 1).trimmed();
        if (!name.isEmpty() && name.compare(QStringLiteral("global"), Qt::CaseInsensitive) != 0
            && !names.contains(name, Qt::CaseInsensitive))
            names << name;
    }
    return names;
}

QStringList FreeTdsConfiguredServers()
{
    QStringList names;
    for (const QString& path : ConfigurationFiles()) {
        QFile file(path);
        // Missing paths, folders, files over 1 MiB and unreadable files are skipped without a
        // message, so one bad candidate never stops the search.
        if (!QFileInfo(path).isFile() || file.size() > kMaxFileSize || !file.open(QIODevice::ReadOnly))
            continue;
        for (const QString& name : FreeTdsServersIn(QString::fromUtf8(file.readAll())))
            if (!names.contains(name, Qt::CaseInsensitive))
                names << name;
    }
    return names;
}

} // namespace tessaly
