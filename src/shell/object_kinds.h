#pragma once

#include <QIcon>
#include <QString>

namespace tessaly {

// Object-kind codes carried by tree nodes and name lists: folders are even, the objects inside them
// the next odd number.
namespace Kind {
constexpr int Security = -12;
constexpr int Management = -11;
constexpr int Trigger = -10;
constexpr int Server = 3;
constexpr int Databases = 4;
constexpr int Database = 5;
constexpr int Logins = 9;
constexpr int Users = 18;
constexpr int User = 19;
constexpr int Roles = 20;
constexpr int Role = 21;
constexpr int Tables = 24;
constexpr int Table = 25;
constexpr int Views = 26;
constexpr int View = 27;
constexpr int StoredProcedures = 28;
constexpr int StoredProcedure = 29;
constexpr int Rules = 32;
constexpr int Rule = 33;
constexpr int Defaults = 34;
constexpr int Default = 35;
constexpr int UserDefinedDataTypes = 36;
constexpr int UserDefinedDataType = 37;
constexpr int SqlServerAgent = 38;
constexpr int ServerLogs = 44;
constexpr int ServerLog = 45;
constexpr int Jobs = 50;
constexpr int ServerRoles = 56;
constexpr int Processes = 93;
constexpr int Locks = 98;
constexpr int UserDefinedFunctions = 101;
constexpr int UserDefinedFunction = 102;
constexpr int Column = 180;
} // namespace Kind

// Positions in the image list of object kinds that windows name (tab images, status icons).
namespace Image {
constexpr int Server = 0;
constexpr int Folder = 1;
constexpr int Database = 2;
constexpr int AgentRunning = 46;
constexpr int OpenFolder = 50;
} // namespace Image

// The image position that shows a kind.
int KindImageIndex(int kind);

// Every kind that lives inside a database.
bool IsDatabaseLevelKind(int kind);

// The object folders of a database whose children are listed from the catalogue.
bool IsObjectFolderKind(int kind);

// The icon at a position of the image list: the desktop theme's icon when it has one, else ours.
QIcon ImageListIcon(int index);
inline QIcon KindIcon(int kind) { return ImageListIcon(KindImageIndex(kind)); }

// Icons of commands by name ("refresh", "connect", "options", "tile-horizontal", …).
QIcon CommandIcon(const QString& name);

} // namespace tessaly
