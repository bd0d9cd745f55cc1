/*
 * Loads the catalogue tables of one database into in-memory indexes for scripting and answers
 * lookups from them without further queries. loadShared reads sysobjects, users, role memberships,
 * types, foreign keys and files in one batch and rebuilds the name and parent indexes.
 * loadPerObject reads columns, module texts, indexes and index keys in a second batch, either for
 * the whole database or filtered by id. The per-object lookups return empty or null until a load
 * that runs loadPerObject has completed.
 */
#include "platform/dmo/script_catalogue.h"

#include <algorithm>

#include "platform/dmo/dmo_error.h"
#include "platform/sql/collected_result.h"

namespace tessaly::dmo {

namespace {

// The kinds of sysobjects rows a script can be made of or refers to.
const QString kObjectQuery = QStringLiteral(
    "SELECT o.id, o.name, o.uid, o.type, o.parent_obj, o.status, o.info, "
    "CASE WHEN o.type IN ('U','V','P','FN','IF','TF','TR') THEN OBJECTPROPERTY(o.id, N'IsMSShipped') ELSE 0 END, "
    "CASE WHEN o.type = 'F' THEN OBJECTPROPERTY(o.id, N'CnstIsDeleteCascade') ELSE 0 END, "
    "CASE WHEN o.type = 'F' THEN OBJECTPROPERTY(o.id, N'CnstIsUpdateCascade') ELSE 0 END "
    "FROM dbo.sysobjects o WHERE o.type IN ('U','V','P','FN','IF','TF','TR','R','D','C','F','PK','UQ')\n"
    "SELECT u.uid, u.name, u.issqlrole, u.isapprole, SUSER_SNAME(u.sid) FROM dbo.sysusers u\n"
    "SELECT m.memberuid, m.groupuid FROM dbo.sysmembers m\n"
    "SELECT t.xusertype, t.name, t.xtype, t.length, t.xprec, t.xscale, t.allownulls, t.tdefault, t.domain "
    "FROM dbo.systypes t\n"
    "SELECT f.constid, f.fkeyid, f.rkeyid, f.fkey, f.rkey FROM dbo.sysforeignkeys f ORDER BY f.constid, f.keyno\n"
    "SELECT f.fileid, f.groupid, f.size, f.maxsize, f.growth, f.status, f.name, f.filename, g.groupname "
    "FROM dbo.sysfiles f LEFT JOIN dbo.sysfilegroups g ON g.groupid = f.groupid ORDER BY f.fileid");

// Columns, texts and indexes; %1 is empty or " AND x.id IN (…)" with the alias of each table.
const QString kPerObjectQuery = QStringLiteral(
    "SELECT c.id, c.colid, c.name, c.xtype, c.xusertype, c.length, c.xprec, c.xscale, c.isnullable, "
    "c.iscomputed, c.cdefault, c.domain, c.colstat, "
    "CASE WHEN (c.colstat & 1) = 1 THEN IDENT_SEED(N'[' + REPLACE(USER_NAME(o.uid), N']', N']]') + N'].[' "
    "+ REPLACE(o.name, N']', N']]') + N']') END, "
    "CASE WHEN (c.colstat & 1) = 1 THEN IDENT_INCR(N'[' + REPLACE(USER_NAME(o.uid), N']', N']]') + N'].[' "
    "+ REPLACE(o.name, N']', N']]') + N']') END "
    "FROM dbo.syscolumns c JOIN dbo.sysobjects o ON o.id = c.id WHERE o.type = 'U'%1 ORDER BY c.id, c.colid\n"
    "SELECT m.id, m.number, m.text FROM dbo.syscomments m WHERE 1 = 1%2 ORDER BY m.id, m.number, m.colid\n"
    "SELECT i.id, i.indid, i.name, i.status, i.OrigFillFactor FROM dbo.sysindexes i "
    "WHERE i.indid BETWEEN 1 AND 254%3 ORDER BY i.id, i.indid\n"
    "SELECT k.id, k.indid, k.colid FROM dbo.sysindexkeys k WHERE 1 = 1%4 ORDER BY k.id, k.indid, k.keyno");

// QList::value yields an invalid QVariant past the end of the row, so a missing column reads as an
// empty string here and as 0 in integer.
QString text(const QList<QVariant>& row, int column)
{
    return row.value(column).toString();
}

int integer(const QList<QVariant>& row, int column)
{
    return row.value(column).toInt();
}

// Statistics and hypothetical indexes are not part of a table's definition.
bool isStatistics(int status)
{
    // An index row with any of these three status bits set is left out of m_indexes.
    return (status & 0x20) || (status & 0x40) || (status & 0x800000);
}

const sql::ResultSet& resultSet(const sql::CollectedResult& result, int index)
{
    // Both batches must return a fixed number of result sets; with only four sets, asking for
    // index 5 throws "returned 4 result sets instead of 6".
    if (index >= result.resultSets.size())
        throw Error(QStringLiteral("The catalogue query returned %1 result sets instead of %2")
                        .arg(result.resultSets.size())
                        .arg(index + 1));
    return result.resultSets[index];
}

} // namespace

ScriptCatalogue::ScriptCatalogue(DatabaseContext context) : m_context(std::move(context))
{
    // Every load dereferences the connection, so a context without one is refused here rather than
    // at the first load.
    if (!m_context.connection)
        throw Error(QStringLiteral("The database is not on a server"));
}

void ScriptCatalogue::LoadAll()
{
    // The shared batch must come first: the text loop in loadPerObject looks up m_objects to tell
    // table rows from module rows.
    loadShared();
    loadPerObject(QString());
}

void ScriptCatalogue::LoadObjects()
{
    // Only the shared batch runs, so per-object data from any earlier load is kept as it was.
    loadShared();
}

void ScriptCatalogue::LoadFor(const std::function<bool(const CatalogueObject&)>& wanted)
{
    loadShared();
    // This set collects the wanted objects, their child objects, and the tables their foreign keys
    // reference. A QSet lists an id reached twice only once.
    QSet<int> ids;
    for (const CatalogueObject& object : std::as_const(m_objects)) {
        if (!wanted(object))
            continue;
        ids.insert(object.id);
        for (int child : m_children.value(object.id))
            ids.insert(child);
        for (const CatalogueForeignKey& key : m_foreignKeys.value(object.id))
            ids.insert(key.rkeyid);
    }
    // When nothing is wanted, the per-object batch is skipped, so its maps keep the contents of
    // any earlier load.
    if (ids.isEmpty())
        return;
    QStringList list;
    for (int id : std::as_const(ids))
        list << QString::number(id);
    // The ids are sorted as text, which gives a stable batch: 9 and 12 are listed as 12,9.
    std::sort(list.begin(), list.end());
    // The filter keeps %1 as a placeholder that loadPerObject replaces with each query's alias,
    // for example " AND %1.id IN (12,9)".
    loadPerObject(QStringLiteral(" AND %1.id IN (") + list.join(QLatin1Char(',')) + QLatin1Char(')'));
}

void ScriptCatalogue::loadShared()
{
    // The catalogue queries use dbo-qualified tables without a database name, so the connection is
    // switched to this database first.
    m_context.connection->useDatabase(m_context.database);
    const sql::CollectedResult result = m_context.connection->runChecked(kObjectQuery);
    ++m_roundTrips;
    m_objects.clear();
    // Index 0 of the batch is the sysobjects query. Types are trimmed and upper-cased so that
    // later comparisons against "U", "TR" and the like match exactly.
    for (const auto& row : resultSet(result, 0).rows) {
        CatalogueObject object;
        object.id = integer(row, 0);
        object.name = text(row, 1);
        object.uid = integer(row, 2);
        object.type = text(row, 3).trimmed().toUpper();
        object.parent = integer(row, 4);
        object.status = integer(row, 5);
        object.info = integer(row, 6);
        object.shipped = integer(row, 7) != 0;
        object.deleteCascade = integer(row, 8) != 0;
        object.updateCascade = integer(row, 9) != 0;
        m_objects.insert(object.id, object);
    }
    m_byName.clear();
    m_children.clear();
    // Both indexes are rebuilt from the fresh m_objects, which lets Find dereference every id it
    // gets from m_byName.
    for (const CatalogueObject& object : std::as_const(m_objects)) {
        m_byName[object.name.toLower()].append(object.id);
        if (object.parent != 0)
            m_children[object.parent].append(object.id);
    }
    // Hash iteration order is unspecified, so child ids are sorted to make Children return them by
    // id.
    for (auto& ids : m_children)
        std::sort(ids.begin(), ids.end());
    m_users.clear();
    for (const auto& row : resultSet(result, 1).rows)
        m_users.append({integer(row, 0), text(row, 1), integer(row, 2) != 0, integer(row, 3) != 0, text(row, 4)});
    // Users and types are sorted by uid and xusertype so that Users() and Types() list them in a
    // stable order.
    std::sort(m_users.begin(), m_users.end(), [](const auto& a, const auto& b) { return a.uid < b.uid; });
    m_members.clear();
    for (const auto& row : resultSet(result, 2).rows)
        m_members.append({integer(row, 0), integer(row, 1)});
    m_types.clear();
    for (const auto& row : resultSet(result, 3).rows) {
        CatalogueType type;
        type.xusertype = integer(row, 0);
        type.name = text(row, 1);
        type.xtype = integer(row, 2);
        type.length = integer(row, 3);
        type.precision = integer(row, 4);
        type.scale = integer(row, 5);
        type.allowNulls = integer(row, 6) != 0;
        type.defaultId = integer(row, 7);
        type.ruleId = integer(row, 8);
        m_types.append(type);
    }
    std::sort(m_types.begin(), m_types.end(), [](const auto& a, const auto& b) { return a.xusertype < b.xusertype; });
    m_foreignKeys.clear();
    // Key rows arrive ordered by constid, then keyno, and are grouped under the referencing table.
    // A new key starts whenever the constid differs from that table's last key, and each row adds
    // one column pair; for example, two rows of constraint 50 on table 7 give one key of table 7
    // with two pairs.
    for (const auto& row : resultSet(result, 4).rows) {
        const int constid = integer(row, 0);
        const int fkeyid = integer(row, 1);
        QList<CatalogueForeignKey>& keys = m_foreignKeys[fkeyid];
        if (keys.isEmpty() || keys.last().constid != constid)
            keys.append({constid, fkeyid, integer(row, 2), {}});
        keys.last().columns.append({integer(row, 3), integer(row, 4)});
    }
    for (auto& keys : m_foreignKeys)
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.constid < b.constid; });
    m_files.clear();
    for (const auto& row : resultSet(result, 5).rows) {
        CatalogueFile file;
        file.fileid = integer(row, 0);
        file.groupid = integer(row, 1);
        file.size = row.value(2).toLongLong();
        file.maxsize = row.value(3).toLongLong();
        file.growth = row.value(4).toLongLong();
        file.status = integer(row, 5);
        file.name = text(row, 6).trimmed();
        file.filename = text(row, 7).trimmed();
        file.groupName = text(row, 8).trimmed();
        m_files.append(file);
    }
}

void ScriptCatalogue::loadPerObject(const QString& idFilter)
{
    // Each per-object query gets the filter with its own alias; with an empty filter, every query
    // runs unrestricted.
    auto filter = [&idFilter](const char* alias) {
        return idFilter.isEmpty() ? QString() : QString(idFilter).replace(QStringLiteral("%1"), QLatin1String(alias));
    };
    // The four filtered strings fill %1 to %4 of the batch, one each for the column, text, index
    // and index-key queries.
    const QString batch = kPerObjectQuery.arg(filter("c"), filter("m"), filter("i"), filter("k"));
    const sql::CollectedResult result = m_context.connection->runChecked(batch);
    ++m_roundTrips;
    m_columns.clear();
    for (const auto& row : resultSet(result, 0).rows) {
        CatalogueColumn column;
        column.colid = integer(row, 1);
        column.name = text(row, 2);
        column.xtype = integer(row, 3);
        column.xusertype = integer(row, 4);
        column.length = integer(row, 5);
        column.precision = integer(row, 6);
        column.scale = integer(row, 7);
        column.nullable = integer(row, 8) != 0;
        column.computed = integer(row, 9) != 0;
        column.defaultId = integer(row, 10);
        column.ruleId = integer(row, 11);
        const int colstat = integer(row, 12);
        column.identity = (colstat & 1) != 0;
        column.rowGuid = (colstat & 0x20) != 0;
        column.seed = text(row, 13);
        column.increment = text(row, 14);
        // Columns are grouped by table id in colid order, the order of the query.
        m_columns[integer(row, 0)].append(column);
    }
    m_texts.clear();
    m_computed.clear();
    // Text rows are joined in id, number, colid order. A table's row is keyed by id shifted 16
    // bits with the number added, so table 5 number 3 becomes 327683, the same key that
    // ComputedText builds.
    for (const auto& row : resultSet(result, 1).rows) {
        const int id = integer(row, 0);
        const int number = integer(row, 1);
        const auto object = m_objects.constFind(id);
        // a table's rows are the expressions of its computed columns, numbered by column
        if (object != m_objects.constEnd() && object->type == QLatin1String("U"))
            m_computed[qint64(id) << 16 | number] += text(row, 2);
        else
            m_texts[id] += text(row, 2);
    }
    m_indexes.clear();
    for (const auto& row : resultSet(result, 2).rows) {
        CatalogueIndex index;
        index.indid = integer(row, 1);
        index.name = text(row, 2);
        index.status = integer(row, 3);
        index.fillFactor = integer(row, 4);
        // Index keys are attached below only to the indexes kept here, so keys of excluded index
        // rows find no index and are dropped.
        if (!isStatistics(index.status))
            m_indexes[integer(row, 0)].append(index);
    }
    for (const auto& row : resultSet(result, 3).rows) {
        auto found = m_indexes.find(integer(row, 0));
        // Keys of tables with no kept index are skipped.
        if (found == m_indexes.end())
            continue;
        for (CatalogueIndex& index : *found)
            if (index.indid == integer(row, 1))
                index.keys.append(integer(row, 2));
    }
}

// An unknown uid gives an empty owner name, which Find and ObjectsOfType compare like any other
// name.
QString ScriptCatalogue::OwnerName(int uid) const
{
    const CatalogueUser* user = User(uid);
    return user ? user->name : QString();
}

const CatalogueObject* ScriptCatalogue::Object(int id) const
{
    const auto found = m_objects.constFind(id);
    return found == m_objects.constEnd() ? nullptr : &*found;
}

const CatalogueObject* ScriptCatalogue::Find(const QStringList& types, const QString& owner, const QString& name) const
{
    const CatalogueObject* best = nullptr;
    // Candidates come from the lower-cased name index and are checked again for type and name.
    // When an owner is given, the first candidate whose owner matches, ignoring case, is returned.
    for (int id : m_byName.value(name.toLower())) {
        const CatalogueObject& object = *m_objects.constFind(id);
        if (!types.contains(object.type) || object.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const QString objectOwner = OwnerName(object.uid);
        if (!owner.isEmpty()) {
            if (objectOwner.compare(owner, Qt::CaseInsensitive) == 0)
                return &object;
            continue;
        }
        // With no owner, a dbo-owned candidate replaces the current best; any other candidate
        // replaces it only when the best is not dbo-owned and has a higher id.
        if (!best || objectOwner == QLatin1String("dbo") || (OwnerName(best->uid) != QLatin1String("dbo") && object.id < best->id))
            best = &object;
    }
    return best;
}

QList<const CatalogueObject*> ScriptCatalogue::ObjectsOfType(const QStringList& types) const
{
    QList<const CatalogueObject*> objects;
    // Objects marked as shipped are left out, and the rest are ordered by name, then by owner
    // name, both ignoring case.
    for (const CatalogueObject& object : m_objects)
        if (types.contains(object.type) && !object.shipped)
            objects.append(&object);
    std::sort(objects.begin(), objects.end(), [this](const CatalogueObject* a, const CatalogueObject* b) {
        const int byName = a->name.compare(b->name, Qt::CaseInsensitive);
        if (byName != 0)
            return byName < 0;
        return OwnerName(a->uid).compare(OwnerName(b->uid), Qt::CaseInsensitive) < 0;
    });
    return objects;
}

QList<const CatalogueObject*> ScriptCatalogue::Children(int parent, const QString& type) const
{
    QList<const CatalogueObject*> children;
    for (int id : m_children.value(parent)) {
        const CatalogueObject* object = Object(id);
        if (object && object->type == type)
            children.append(object);
    }
    return children;
}

// Users, types and memberships are searched linearly, and the first match wins.
const CatalogueUser* ScriptCatalogue::User(int uid) const
{
    for (const CatalogueUser& user : m_users)
        if (user.uid == uid)
            return &user;
    return nullptr;
}

// Scans every (member, role) pair and returns the role uids in ascending order.
QList<int> ScriptCatalogue::RolesOf(int uid) const
{
    QList<int> roles;
    for (const auto& [member, role] : m_members)
        if (member == uid)
            roles.append(role);
    std::sort(roles.begin(), roles.end());
    return roles;
}

const CatalogueType* ScriptCatalogue::Type(int xusertype) const
{
    for (const CatalogueType& type : m_types)
        if (type.xusertype == xusertype)
            return &type;
    return nullptr;
}

// Looks up the table's column list first and then scans it for colid. The result is null when
// either is absent, including before any per-object load.
const CatalogueColumn* ScriptCatalogue::Column(int id, int colid) const
{
    const auto found = m_columns.constFind(id);
    if (found == m_columns.constEnd())
        return nullptr;
    for (const CatalogueColumn& column : *found)
        if (column.colid == colid)
            return &column;
    return nullptr;
}

} // namespace tessaly::dmo
