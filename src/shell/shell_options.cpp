/*
 * Copies the shell's few settings in and out of the program's stored options, under the default
 * subkey.
 */
#include "shell/shell_options.h"

#include "foundation/options/options.h"

namespace tessaly {

namespace {
void Open(TOptions& options)
{
    options.SetSubKey(TOptions::DefaultSubKey());
    options.Load();
}
} // namespace

void ShellOptions::Load()
{
    TOptions options;
    Open(options);
    WorkingDir = options.WorkingDir;
    // A view type above 2 falls back to 0, every object.
    ObjectsViewType = options.ObjectsViewType <= 2 ? options.ObjectsViewType : 0;
    SaveConnections = options.SaveConnections;
    // A negative timeout is read as its magnitude: -15 gives 15.
    ConnectionTimeout = options.ConnectionTimeout < 0 ? -options.ConnectionTimeout : options.ConnectionTimeout;
}

void ShellOptions::Save() const
{
    // The other options are kept as they are stored.
    TOptions options;
    Open(options);
    options.WorkingDir = WorkingDir;
    options.ObjectsViewType = std::uint8_t(ObjectsViewType);
    options.SaveConnections = SaveConnections;
    options.ConnectionTimeout = std::int16_t(ConnectionTimeout);
    options.Save();
}

} // namespace tessaly
