#pragma once

#include <QIcon>
#include <QString>

#include "server/object_kinds.h"

namespace tessaly {

// The shell's side of the object kinds (server/object_kinds.h): the images that show them and the
// kinds the manager's tree treats alike.

// Positions in the image list of object kinds that windows name (tab images, status icons).
namespace Image {
constexpr int Server = 0;
constexpr int Folder = 1;
constexpr int Database = 2;
constexpr int AgentRunning = 46;
constexpr int OpenFolder = 50;
} // namespace Image

// Every kind that lives inside a database.
bool IsDatabaseLevelKind(int kind);

// The object folders of a database whose children are listed from the catalogue.
bool IsObjectFolderKind(int kind);

// The icon at a position of the image list: the desktop theme's icon when it has one, else ours.
QIcon ImageListIcon(int index);
inline QIcon KindIcon(int kind) { return ImageListIcon(ObjectKindImageIndex(kind)); }

// Icons of commands by name ("refresh", "connect", "options", "tile-horizontal", …).
QIcon CommandIcon(const QString& name);

} // namespace tessaly
