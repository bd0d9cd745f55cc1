/*
 * Turns one explorer object into its creation script by mapping its kind to an object-model type,
 * then handing its session's connection, database, owner, name and flags to dmo::ScriptObject.
 */
#include "scripting/object_scripter.h"

#include <stdexcept>

#include "platform/dmo/scripter.h"
#include "platform/dmo/sql_server.h"
#include "scripting/script_object_kinds.h"
#include "server/sql_server.h"

namespace tessaly {

QString ScriptExplorerObject(const ObjectRef& object, qint64 flags)
{
    const auto type = ScriptTypeOfKind(object.kind);
    if (!type)
        throw std::runtime_error("Objects of this kind have no script.");
    // An object with no session gets the same "not connected" error as a session whose server
    // object has no connection.
    dmo::SQLServer* server = object.session ? object.session->ServerObject() : nullptr;
    if (!server || !server->connection())
        throw std::runtime_error("Server is not connected");
    const dmo::DatabaseContext context{server->connection(), object.database};
    return dmo::ScriptObject(context, {*type, object.owner, object.name}, flags);
}

} // namespace tessaly
