#pragma once

#include <QString>

#include "shell/explorers/explorer_model.h"
#include "shell/registered_connection.h"

class QWidget;

namespace tessaly {

class TfrmMain;
class TfrmManager;

// Opens the database window for a connection: a new database when `database` is empty. None, with
// the reason in the main window's error record, when it cannot.
QWidget* OpenDatabaseWindow(TfrmMain& main, const TRegisteredConnection& connection, const QString& database);
// Shows the backup, restore, attach or shrink dialog for the manager's current database.
void OpenDatabaseDialog(TfrmManager& manager, ExplorerCommandId command);

} // namespace tessaly
