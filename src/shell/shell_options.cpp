#include "shell/shell_options.h"

#include <QScopedPointer>
#include <QSettings>

#include "shell/shell_support.h"

namespace tessaly {

void ShellOptions::Load()
{
    QScopedPointer<QSettings> options(OpenWorkSettings(QStringLiteral("Options")));
    WorkingDir = options->value(QStringLiteral("Working Dir"), WorkingDir).toString().trimmed();
    ObjectsViewType = options->value(QStringLiteral("Objects View Type"), ObjectsViewType).toInt();
    if (ObjectsViewType < 0 || ObjectsViewType > 2)
        ObjectsViewType = 0;
    options->beginGroup(QStringLiteral("General"));
    SaveConnections = options->value(QStringLiteral("Save Connections"), SaveConnections).toBool();
    ConnectionTimeout = options->value(QStringLiteral("Connection Timeout"), ConnectionTimeout).toInt();
    if (ConnectionTimeout < 0)
        ConnectionTimeout = -ConnectionTimeout;
}

void ShellOptions::Save() const
{
    QScopedPointer<QSettings> options(OpenWorkSettings(QStringLiteral("Options")));
    options->setValue(QStringLiteral("Working Dir"), WorkingDir);
    options->setValue(QStringLiteral("Objects View Type"), ObjectsViewType);
    options->beginGroup(QStringLiteral("General"));
    options->setValue(QStringLiteral("Save Connections"), SaveConnections);
    options->setValue(QStringLiteral("Connection Timeout"), ConnectionTimeout);
}

} // namespace tessaly
