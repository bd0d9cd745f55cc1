/*
 * Answers questions about one database's objects and turns them into script text, reading a
 * ScriptCatalogue that LoadAll, LoadObjects or LoadFor fills rather than the server. Objects kept
 * in sysobjects are matched through their sysobjects type codes, while databases, user-defined
 * types, users and roles are looked up in their own catalogue lists. The script_text writers
 * append to a Batches buffer built with the caller's flags, and that buffer's text is what gets
 * returned. A load must come before Resolve, Exists, Objects or Script, since they see only what
 * the catalogue holds.
 */
#include "platform/dmo/scripter.h"

#include "platform/dmo/script_text.h"

namespace tessaly::dmo {

namespace {

// The sysobjects types of each kind that lives in sysobjects; empty for the others.
QStringList sysobjectsTypes(ScriptObjectType type)
{
    // Functions map to three codes, so lookups take a list. Kinds without a case here get the
    // empty list, which Resolve treats as not in sysobjects and LoadFor as never matching.
    switch (type) {
    case ScriptObjectType::Table: return {QStringLiteral("U")};
    case ScriptObjectType::View: return {QStringLiteral("V")};
    case ScriptObjectType::StoredProcedure: return {QStringLiteral("P")};
    case ScriptObjectType::UserDefinedFunction: return {QStringLiteral("FN"), QStringLiteral("IF"), QStringLiteral("TF")};
    case ScriptObjectType::Trigger: return {QStringLiteral("TR")};
    case ScriptObjectType::Rule: return {QStringLiteral("R")};
    case ScriptObjectType::Default: return {QStringLiteral("D")};
    default: return {};
    }
}

bool isSystemUser(const CatalogueUser& user)
{
    // Names are compared case-insensitively, so "DBO" or "Guest" are left out of Objects too.
    static const QStringList names{QStringLiteral("dbo"), QStringLiteral("guest"), QStringLiteral("INFORMATION_SCHEMA"),
                                   QStringLiteral("system_function_schema")};
    return names.contains(user.name, Qt::CaseInsensitive);
}

bool isFixedRole(const CatalogueUser& role)
{
    // A role whose uid is 0 or lies in 16384 to 16393 counts as fixed and is left out of Objects;
    // uid 16394 is listed.
    return role.uid == 0 || (role.uid >= 16384 && role.uid <= 16393);
}

} // namespace

Scripter::Scripter(DatabaseContext context) : m_catalogue(std::move(context)) {}

void Scripter::LoadAll()
{
    m_catalogue.LoadAll();
}

void Scripter::LoadFor(const QList<ScriptTarget>& targets)
{
    // The filter keeps a catalogue object when any target of a sysobjects kind has one of its type
    // codes and the same name, compared case-insensitively. Owners are not compared, so same-named
    // objects under different owners are all loaded. Targets of other kinds add nothing.
    m_catalogue.LoadFor([&targets](const CatalogueObject& object) {
        for (const ScriptTarget& target : targets)
            if (sysobjectsTypes(target.type).contains(object.type)
                && object.name.compare(target.name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    });
}

const CatalogueObject* Scripter::Resolve(const ScriptTarget& target) const
{
    const QStringList types = sysobjectsTypes(target.type);
    // Kinds outside sysobjects never resolve to a row, which is why Exists and Script handle them
    // in their own cases.
    if (types.isEmpty())
        return nullptr;
    const CatalogueObject* object = m_catalogue.Find(types, target.owner, target.name);
    // a default of sysobjects is a bound default only when it has no table
    if (object && target.type == ScriptObjectType::Default && object->parent != 0)
        return nullptr;
    return object;
}

bool Scripter::Exists(const ScriptTarget& target) const
{
    switch (target.type) {
    // A database target exists simply because the catalogue belongs to one; its name is not
    // checked.
    case ScriptObjectType::Database: return true;
    case ScriptObjectType::UserDefinedDatatype:
        // Only types with xusertype above 256 are taken as user-defined, the same test Objects and
        // Script use, so the three agree on which types exist.
        for (const CatalogueType& type : m_catalogue.Types())
            if (type.xusertype > 256 && type.name.compare(target.name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    case ScriptObjectType::User:
    case ScriptObjectType::Role:
        // A user and a role may share a name. The isRole or isAppRole flag must match the target's
        // kind, so a role named X does not make a User target X exist.
        for (const CatalogueUser& user : m_catalogue.Users())
            if (user.name.compare(target.name, Qt::CaseInsensitive) == 0
                && (user.isRole || user.isAppRole) == (target.type == ScriptObjectType::Role))
                return true;
        return false;
    default: return Resolve(target) != nullptr;
    }
}

QList<ScriptTarget> Scripter::Objects(ScriptObjectType type) const
{
    QList<ScriptTarget> targets;
    switch (type) {
    // Returns at once with one target named after the catalogue's database, skipping the sort
    // below.
    case ScriptObjectType::Database: return {ScriptTarget{type, QString(), m_catalogue.DatabaseName()}};
    case ScriptObjectType::UserDefinedDatatype:
        for (const CatalogueType& t : m_catalogue.Types())
            if (t.xusertype > 256)
                targets.append({type, QString(), t.name});
        break;
    case ScriptObjectType::User:
    case ScriptObjectType::Role:
        for (const CatalogueUser& user : m_catalogue.Users()) {
            const bool role = user.isRole || user.isAppRole;
            // Skips entries of the other kind, then fixed roles when listing roles and the
            // built-in users when listing users.
            if (role != (type == ScriptObjectType::Role) || (role ? isFixedRole(user) : isSystemUser(user)))
                continue;
            targets.append({type, QString(), user.name});
        }
        break;
    default:
        // Sysobjects kinds keep the order ObjectsOfType yields. Defaults with a nonzero parent are
        // left out, matching Resolve.
        for (const CatalogueObject* object : m_catalogue.ObjectsOfType(sysobjectsTypes(type)))
            if (type != ScriptObjectType::Default || object->parent == 0)
                targets.append({type, m_catalogue.OwnerName(object->uid), object->name});
        return targets;
    }
    // Types, users and roles are sorted by name case-insensitively; std::sort is not stable, so
    // names that differ only in case may come in either order.
    std::sort(targets.begin(), targets.end(), [](const ScriptTarget& a, const ScriptTarget& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return targets;
}

QString Scripter::Script(const ScriptTarget& target, qint64 flags) const
{
    // A table is its body followed by its foreign keys, each written with its own Batches, so this
    // equals calling ScriptTableBody then ScriptForeignKeys.
    if (target.type == ScriptObjectType::Table)
        return ScriptTableBody(target, flags) + ScriptForeignKeys(target, flags);
    // Every other kind writes into one buffer; when no entry matches, nothing is appended before
    // its text is returned.
    script_text::Batches out(flags);
    switch (target.type) {
    case ScriptObjectType::Database: script_text::scriptDatabase(m_catalogue, out); break;
    case ScriptObjectType::UserDefinedDatatype:
        for (const CatalogueType& type : m_catalogue.Types())
            if (type.xusertype > 256 && type.name.compare(target.name, Qt::CaseInsensitive) == 0) {
                script_text::scriptType(m_catalogue, type, out);
                break;
            }
        break;
    case ScriptObjectType::User:
    case ScriptObjectType::Role:
        // Only the first entry matching both kind and name is scripted.
        for (const CatalogueUser& user : m_catalogue.Users()) {
            const bool role = user.isRole || user.isAppRole;
            if (role != (target.type == ScriptObjectType::Role) || user.name.compare(target.name, Qt::CaseInsensitive) != 0)
                continue;
            if (role)
                script_text::scriptRole(m_catalogue, user, out);
            else
                script_text::scriptUser(m_catalogue, user, out);
            break;
        }
        break;
    default:
        // Sysobjects kinds are written only when the flags include PrimaryObject; without it,
        // nothing from scriptModule reaches the buffer.
        if (const CatalogueObject* object = Resolve(target); object && (flags & ScriptFlag::PrimaryObject))
            script_text::scriptModule(m_catalogue, *object, out);
        break;
    }
    return out.text();
}

// The target goes through Resolve as a table, so a name with no table row gives the text of an
// untouched buffer.
QString Scripter::ScriptTableBody(const ScriptTarget& target, qint64 flags) const
{
    script_text::Batches out(flags);
    if (const CatalogueObject* table = Resolve(target))
        script_text::scriptTableBody(m_catalogue, *table, out);
    return out.text();
}

QString Scripter::ScriptForeignKeys(const ScriptTarget& target, qint64 flags) const
{
    script_text::Batches out(flags);
    if (const CatalogueObject* table = Resolve(target))
        script_text::scriptForeignKeys(m_catalogue, *table, out);
    return out.text();
}

// Each call builds a fresh Scripter and loads only the rows LoadFor selects for this one target
// before scripting; the catalogue is discarded on return.
QString ScriptObject(const DatabaseContext& context, const ScriptTarget& target, qint64 flags)
{
    Scripter scripter(context);
    scripter.LoadFor({target});
    return scripter.Script(target, flags);
}

} // namespace tessaly::dmo
