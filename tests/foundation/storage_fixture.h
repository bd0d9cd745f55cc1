#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include "platform/settings/ini_file_entries.h"
#include "platform/settings/registry.h"

namespace tessaly::test_support {

// Points the per-user configuration folder at a temporary directory for the lifetime of a test, so
// storages write their settings there and never into the real user's configuration.
class TemporaryConfigHome {
public:
    TemporaryConfigHome() : m_saved(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
    }
    ~TemporaryConfigHome()
    {
        if (m_saved.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_saved);
    }
    TemporaryConfigHome(const TemporaryConfigHome&) = delete;
    TemporaryConfigHome& operator=(const TemporaryConfigHome&) = delete;

    QString SettingsFile() const { return settings::Registry::DefaultFilePath(); }
    // Every value in the settings file by its full path ("Software\…\Main Form\Top").
    QMap<QString, QString> Entries() const { return IniFileEntries(SettingsFile()); }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
};

} // namespace tessaly::test_support
