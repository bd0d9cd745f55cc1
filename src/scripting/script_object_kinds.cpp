/*
 * Holds the fixed table of the script window's object kinds and looks kinds up in it. The lookups
 * return pointers into a function-local static list that lives until the program ends.
 * ScriptTypeOfKind adds database, user, role and trigger, which have scripts but no place in the
 * window.
 */
#include "scripting/script_object_kinds.h"

#include "server/object_kinds.h"

namespace tessaly {

const QList<ScriptObjectKind>& ScriptWindowKinds()
{
    using T = dmo::ScriptObjectType;
    // Built once, on first use. Pictures 0 to 6 follow the list order, and only the first entry's
    // failure text is used when TScriptGeneration loads its lists.
    static const QList<ScriptObjectKind> kinds{
        {ObjectKind::Table, 0, T::Table, QStringLiteral("All Tables"), QStringLiteral("Cannot load available tables: %s"),
         QStringLiteral("tables")},
        {ObjectKind::View, 1, T::View, QStringLiteral("All Views"), QStringLiteral("Cannot load available views: %s"),
         QStringLiteral("views")},
        {ObjectKind::StoredProcedure, 2, T::StoredProcedure, QStringLiteral("All Stored Procedures"),
         QStringLiteral("Cannot load available stored procedures: %s"), QStringLiteral("procedures")},
        {ObjectKind::Default, 3, T::Default, QStringLiteral("All Defaults"),
         QStringLiteral("Cannot load available defaults: %s"), QStringLiteral("defaults")},
        {ObjectKind::Rule, 4, T::Rule, QStringLiteral("All Rules"), QStringLiteral("Cannot load available rules: %s"),
         QStringLiteral("rules")},
        {ObjectKind::UserDefinedDataType, 5, T::UserDefinedDatatype, QStringLiteral("All User-Defined Data Types"),
         QStringLiteral("Cannot load user-defined data types: %s"), QStringLiteral("types")},
        {ObjectKind::UserDefinedFunction, 6, T::UserDefinedFunction, QStringLiteral("All Functions"),
         QStringLiteral("Cannot load user-defined functions: %s"), QStringLiteral("functions")},
    };
    return kinds;
}

const ScriptObjectKind* ScriptWindowKind(int kind)
{
    // Linear search over the seven entries; a code not in the table gives null.
    for (const ScriptObjectKind& entry : ScriptWindowKinds())
        if (entry.kind == kind)
            return &entry;
    return nullptr;
}

const ScriptObjectKind* ScriptWindowKindNamed(const QString& commandName)
{
    // Command names compare exactly and case-sensitively, so "Tables" does not find the tables
    // entry.
    for (const ScriptObjectKind& entry : ScriptWindowKinds())
        if (entry.commandName == commandName)
            return &entry;
    return nullptr;
}

std::optional<dmo::ScriptObjectType> ScriptTypeOfKind(int kind)
{
    using T = dmo::ScriptObjectType;
    // The four kinds outside the window are tried first. Any other code falls back to the window
    // table, where table, view and the other window kinds resolve.
    switch (kind) {
    case ObjectKind::Database: return T::Database;
    case ObjectKind::User: return T::User;
    case ObjectKind::Role: return T::Role;
    case ObjectKind::Trigger: return T::Trigger;
    default:
        if (const ScriptObjectKind* entry = ScriptWindowKind(kind))
            return entry->type;
        return std::nullopt;
    }
}

} // namespace tessaly
