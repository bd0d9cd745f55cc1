// The server's configuration options as sp_configure lists them: their numbers, ranges and defaults.
#pragma once

#include <QList>
#include <QString>

namespace tessaly::sandbox {

struct ConfigOption {
    int number;          // sysconfigures.config
    const char* name;
    int minimum;
    int maximum;
    int defaultValue;
    bool dynamic;        // takes effect at RECONFIGURE, else at the next start
    bool advanced;       // listed only while 'show advanced options' is 1
    const char* comment;
};

// The options a 2000 server lists, by name.
const QList<ConfigOption>& configOptions();
const ConfigOption* findConfigOption(int number);
constexpr int ShowAdvancedOptions = 518;

} // namespace tessaly::sandbox
