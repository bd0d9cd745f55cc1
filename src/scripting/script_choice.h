#pragma once

#include <optional>
#include <QList>
#include <QStringList>

#include "platform/dmo/script_generator.h"

namespace tessaly {

// A choice of objects named the way tessaly-cli script takes them: kinds, names ("name" or
// "owner.name") and the database. No kind and no name means every object of the script window's
// kinds, unless only the database is asked for.
struct ScriptChoice {
    bool database = false;
    QList<dmo::ScriptObjectType> types;
    QStringList names;
    bool withFunctions = true; // servers before 2000 have no user-defined functions

    // The type of a command-line kind name (tables, views, …, users, roles, triggers).
    static std::optional<dmo::ScriptObjectType> TypeNamed(const QString& name);

    // The request for the objects of a loaded catalogue, in the window's order; names that match
    // nothing go to `missing`.
    dmo::ScriptRequest Request(const dmo::Scripter& scripter, QStringList* missing = nullptr) const;
};

} // namespace tessaly
