/*
 * Resolves command-line script choices into a script request. Kind names map to object-model types
 * through the script window's table, plus users, roles and triggers. Request scans a loaded
 * catalogue type by type and keeps each object whose name matches a requested name. Names that
 * matched nothing are reported back.
 */
#include "scripting/script_choice.h"

#include "scripting/script_object_kinds.h"

namespace tessaly {

namespace {

// A bare name matches any owner. "owner.name" is tried only when the target has an owner, and both
// compare case-insensitively, so "DBO.Orders" finds orders owned by dbo.
bool matches(const dmo::ScriptTarget& target, const QString& name)
{
    if (target.name.compare(name, Qt::CaseInsensitive) == 0)
        return true;
    return !target.owner.isEmpty()
        && (target.owner + QLatin1Char('.') + target.name).compare(name, Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<dmo::ScriptObjectType> ScriptChoice::TypeNamed(const QString& name)
{
    if (const ScriptObjectKind* kind = ScriptWindowKindNamed(name))
        return kind->type;
    if (name == QLatin1String("users"))
        return dmo::ScriptObjectType::User;
    if (name == QLatin1String("roles"))
        return dmo::ScriptObjectType::Role;
    if (name == QLatin1String("triggers"))
        return dmo::ScriptObjectType::Trigger;
    return std::nullopt;
}

dmo::ScriptRequest ScriptChoice::Request(const dmo::Scripter& scripter, QStringList* missing) const
{
    dmo::ScriptRequest request;
    request.database = database;
    QList<dmo::ScriptObjectType> scanned = types;
    // With no kinds given, every window kind is scanned (functions only with withFunctions) when
    // names are given or the database is not asked for. A choice of only the database scans
    // nothing.
    if (scanned.isEmpty() && (!names.isEmpty() || !database))
        for (const ScriptObjectKind& kind : ScriptWindowKinds())
            if (withFunctions || kind.type != dmo::ScriptObjectType::UserDefinedFunction)
                scanned.append(kind.type);
    QList<bool> used(names.size(), false);
    for (dmo::ScriptObjectType type : scanned)
        for (const dmo::ScriptTarget& target : scripter.Objects(type)) {
            bool wanted = names.isEmpty();
            // Every name is checked rather than stopping at the first hit, so all names that match
            // this target are marked used. Names are trimmed for matching but reported in
            // `missing` as given.
            for (qsizetype i = 0; i < names.size(); ++i)
                if (matches(target, names[i].trimmed())) {
                    wanted = true;
                    used[i] = true;
                }
            if (wanted)
                request.objects.append(target);
        }
    if (missing)
        for (qsizetype i = 0; i < names.size(); ++i)
            if (!used[i])
                missing->append(names[i]);
    return request;
}

} // namespace tessaly
