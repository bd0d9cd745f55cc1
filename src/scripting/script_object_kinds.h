#pragma once

#include <optional>
#include <QList>
#include <QString>

#include "platform/dmo/script_flags.h"

namespace tessaly {

// One kind of object the script window offers: its object-kind code, picture, the object model's
// type, the caption of its "All" box, the failure text of its loading and its name on the command line.
struct ScriptObjectKind {
    int kind;
    int picture;
    dmo::ScriptObjectType type;
    QString allCaption;
    QString loadFailure;
    QString commandName;
};

// The window's kinds in the order it loads them: tables, views, stored procedures, defaults, rules,
// user-defined data types and user-defined functions.
const QList<ScriptObjectKind>& ScriptWindowKinds();
// The window's kind with this code or command-line name, if any.
const ScriptObjectKind* ScriptWindowKind(int kind);
const ScriptObjectKind* ScriptWindowKindNamed(const QString& commandName);

// The object model's type for an object-kind code (table 25, view 27, trigger -10, user 19, role 21,
// database 5, …): what the explorers pass to dmo::ScriptObject. Nothing for kinds without a script.
std::optional<dmo::ScriptObjectType> ScriptTypeOfKind(int kind);

} // namespace tessaly
