#pragma once

#include <QString>

#include "shell/explorers/explorer_model.h"

namespace tessaly {

// The script engine behind the explorers' script pages: one object's creation script, read through
// the manager's session, with the flags the page asks for. Throws with the reason when the object's
// kind has no script or the server is not connected.
QString ScriptExplorerObject(const ObjectRef& object, qint64 flags);

} // namespace tessaly
