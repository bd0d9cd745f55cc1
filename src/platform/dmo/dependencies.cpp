/*
 * Lists an object's dependencies by loading sysdepends once, walking it breadth first in memory,
 * and then naming the objects found from sysobjects. The direction decides whether edges run from
 * user to used or the reverse. Each result carries its distance as Sequence and a type code mapped
 * from its xtype.
 */
#include "platform/dmo/dependencies.h"

#include <QHash>
#include <QSet>

#include "platform/dmo/query_results.h"

namespace tessaly::dmo {

int LibraryTypeOfTypeCode(const QString& typeCode)
{
    static const QHash<QString, int> types{
        {QStringLiteral("S"), 2},   {QStringLiteral("U"), 8},    {QStringLiteral("V"), 4},
        {QStringLiteral("P"), 16},  {QStringLiteral("X"), 16},   {QStringLiteral("D"), 64},
        {QStringLiteral("R"), 128}, {QStringLiteral("TR"), 256}, {QStringLiteral("FN"), 4096},
        {QStringLiteral("IF"), 4096}, {QStringLiteral("TF"), 4096},
    };
    // Trimming and upper-casing let "u " match "U". Unknown or empty codes give 0.
    return types.value(typeCode.trimmed().toUpper(), 0);
}

QList<Dependency> EnumDependencies(const DatabaseContext& context, int objectId, DependencyDirection direction)
{
    const QueryResults edges(context.connection->runIn(
        context.database, QStringLiteral("SELECT DISTINCT id, depid FROM sysdepends")));
    // object → its neighbours in the direction asked
    QHash<int, QList<int>> next;
    for (int r = 1; r <= edges.Rows(); ++r) {
        const int user = int(edges.GetColumnLong(r, 1));
        const int used = int(edges.GetColumnLong(r, 2));
        // Self-references are skipped, so an object never lists itself.
        if (user == used)
            continue;
        if (direction == DependencyDirection::Parents)
            next[user].append(used);
        else
            next[used].append(user);
    }
    // breadth first: each object once, at the level where it is first met
    QList<QPair<int, int>> found; // id, level
    QSet<int> seen{objectId};
    QList<int> frontier{objectId};
    // If A uses B and B uses C, asking for A's Parents gives B at level 1 and C at level 2. A
    // cycle back to A is ignored, because A is marked seen from the start.
    for (int level = 1; !frontier.isEmpty(); ++level) {
        QList<int> following;
        for (int id : std::as_const(frontier))
            for (int neighbour : next.value(id))
                if (!seen.contains(neighbour)) {
                    seen.insert(neighbour);
                    found.append({neighbour, level});
                    following.append(neighbour);
                }
        frontier = following;
    }
    if (found.isEmpty())
        return {};
    // Every object named anywhere in sysdepends is read, not only those found, which keeps this to
    // one query whatever the result size.
    const QueryResults objects(context.connection->runIn(
        context.database,
        QStringLiteral("SELECT o.id, o.name, USER_NAME(o.uid), o.xtype FROM sysobjects o "
                       "WHERE o.id IN (SELECT id FROM sysdepends UNION SELECT depid FROM sysdepends)")));
    QHash<int, Dependency> byId;
    for (int r = 1; r <= objects.Rows(); ++r)
        byId.insert(int(objects.GetColumnLong(r, 1)),
                    {LibraryTypeOfTypeCode(objects.GetColumnString(r, 4)), objects.GetColumnString(r, 2),
                     objects.GetColumnString(r, 3), 0});
    QList<Dependency> result;
    for (const auto& [id, level] : std::as_const(found)) {
        auto it = byId.find(id);
        // Ids with no sysobjects row are left out of the result.
        if (it == byId.end())
            continue; // dropped since sysdepends named it
        Dependency dependency = *it;
        dependency.Sequence = level;
        result.append(dependency);
    }
    return result;
}

} // namespace tessaly::dmo
