/*
 * Builds one script for a request by asking the Scripter for each chosen object's text and joining
 * the texts in a fixed order. The targets are ranked by kind, sorted, then walked once. A table is
 * split into its body and its foreign keys, and the keys are held back until the first object of
 * the last rank or the end, so every table in the choice exists before any key refers to it.
 * Progress is reported after each chosen object and never for the database batch.
 */
#include "platform/dmo/script_generator.h"

#include <algorithm>

namespace tessaly::dmo {

namespace {

// Where a kind goes in a script; the modules share one rank and keep the server's creation order.
int rankOf(ScriptObjectType type)
{
    switch (type) {
    case ScriptObjectType::Role: return 0;
    case ScriptObjectType::User: return 1;
    case ScriptObjectType::Rule: return 2;
    case ScriptObjectType::Default: return 3;
    case ScriptObjectType::UserDefinedDatatype: return 4;
    case ScriptObjectType::Table: return 5;
    default: return 6;
    }
}

struct Placed {
    ScriptTarget target;
    int rank = 0;
    int id = 0; // sysobjects id, the creation order of modules
    int position = 0;
};

} // namespace

QString GenerateScript(const Scripter& scripter, const ScriptRequest& request,
                       const std::function<void(int done)>& progress)
{
    QString script;
    if (request.database)
        script += scripter.Script(ScriptTarget{ScriptObjectType::Database, QString(), QString()}, request.flags);

    QList<Placed> placed;
    for (const ScriptTarget& target : request.objects) {
        const CatalogueObject* object = scripter.Resolve(target);
        // An object that Resolve cannot find gets id 0, so it sorts ahead of the resolved modules
        // of its rank.
        placed.append({target, rankOf(target.type), object ? object->id : 0, int(placed.size())});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        // Rank 6 holds every kind not named in rankOf, and these are ordered by creation id;
        // stable_sort keeps the input order when ids are equal.
        if (a.rank == 6)
            return a.id < b.id;
        const int byName = a.target.name.compare(b.target.name, Qt::CaseInsensitive);
        if (byName != 0)
            return byName < 0;
        return a.target.owner.compare(b.target.owner, Qt::CaseInsensitive) < 0;
    });

    int done = 0;
    QString foreignKeys;
    for (const Placed& item : placed) {
        if (item.target.type == ScriptObjectType::Table) {
            script += scripter.ScriptTableBody(item.target, request.flags);
            foreignKeys += scripter.ScriptForeignKeys(item.target, request.flags);
        } else {
            // The held foreign keys go in just before the first rank-6 object; if there is none,
            // the return appends them at the end.
            if (item.rank == 6 && !foreignKeys.isEmpty()) {
                script += foreignKeys;
                foreignKeys.clear();
            }
            script += scripter.Script(item.target, request.flags);
        }
        if (progress)
            progress(++done);
    }
    return script + foreignKeys;
}

} // namespace tessaly::dmo
