#pragma once

#include <QMap>
#include <QSettings>
#include <QString>

namespace tessaly::test_support {

// Every value of a settings file, read back with a plain INI reader and named by its full path
// ("Software\Korvane\Tessaly\3.4\Work\Main Form\Top"), so tests can check key paths and value
// names exactly as they land in the file.
inline QMap<QString, QString> IniFileEntries(const QString& path)
{
    QSettings ini(path, QSettings::IniFormat);
    QMap<QString, QString> entries;
    for (const QString& key : ini.allKeys())
        entries.insert(QString(key).replace(u'/', u'\\'), ini.value(key).toString());
    return entries;
}

} // namespace tessaly::test_support
