#pragma once

#include <functional>
#include <QList>
#include <QString>

#include "platform/dmo/scripter.h"

namespace tessaly::dmo {

// A choice of objects of one database to script together.
struct ScriptRequest {
    bool database = false;         // CREATE DATABASE first
    QList<ScriptTarget> objects;   // in any order
    qint64 flags = ScriptFlag::WindowDefault;
};

// The script of a choice, in an order that runs on an empty database: the database, roles, users,
// rules, defaults, types, tables (every table before any foreign key), the foreign keys, then
// functions, views, procedures and triggers in the order the server created them; within a kind by
// name, then owner. Objects the
// catalogue no longer holds are left out without a word. `progress` (may be empty) is called with
// the number of chosen objects done so far, once per object.
QString GenerateScript(const Scripter& scripter, const ScriptRequest& request,
                       const std::function<void(int done)>& progress = {});

} // namespace tessaly::dmo
