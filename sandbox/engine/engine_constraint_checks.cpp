// Foreign keys and checks switched off and on (ALTER TABLE … NOCHECK / CHECK CONSTRAINT), and the
// foreign key a failed statement actually conflicted with, named in its 547.
#include <sqlite3.h>

#include <QSet>

#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace {

// sysobjects.status of a foreign key or check that is not enforced
constexpr int ConstraintDisabled = 2048;

QSet<QString> lowered(const QStringList& names)
{
    QSet<QString> out;
    for (const QString& n : names)
        out.insert(n.toLower());
    return out;
}

} // namespace

// ALTER TABLE … NOCHECK CONSTRAINT and CHECK CONSTRAINT: the named (or all) foreign keys and checks
// of the table, marked disabled or enabled; the table's SQLite form is rebuilt from the marks.
void EngineSession::setConstraintsChecked(const Plan& plan, const TableTarget& target)
{
    const QString q = quoteId(target.schema);
    const bool enable = plan.alterAction == QLatin1String("CHECK");
    QList<qint64> ids;
    if (plan.alterNames.isEmpty()) {
        Statement s(m_db, QStringLiteral("SELECT id FROM %1.sysobjects WHERE parent_obj = ?1 AND xtype IN ('F ','C ')").arg(q));
        s.bind(1, target.objectId);
        while (s.step())
            ids.append(s.integer(0));
    }
    for (const QString& name : plan.alterNames) {
        Statement s(m_db, QStringLiteral("SELECT id, xtype FROM %1.sysobjects WHERE parent_obj = ?1 AND name = ?2 "
                                         "AND xtype IN ('F ','C ','PK','UQ','D ')").arg(q));
        s.bind(1, target.objectId).bind(2, name);
        if (!s.step())
            throw SqlError(4917, 16, QStringLiteral("Constraint '%1' does not exist.").arg(name));
        const QString x = s.text(1).trimmed();
        if (x != QLatin1String("F") && x != QLatin1String("C"))
            throw SqlError(11415, 16, QStringLiteral("Object '%1' cannot be disabled or enabled. This action applies only to foreign key and check constraints.").arg(name));
        ids.append(s.integer(0));
    }
    Statement u(m_db, QStringLiteral("UPDATE %1.sysobjects SET status = %2 WHERE id = ?1")
                          .arg(q, enable ? QStringLiteral("status & ~%1").arg(ConstraintDisabled) : QStringLiteral("status | %1").arg(ConstraintDisabled)));
    for (qint64 id : ids) {
        u.reset();
        u.bind(1, id);
        u.run();
    }
}

// Whether ALTER TABLE checks the rows already in the table: when it adds a constraint (unless WITH
// NOCHECK) and when it enables one WITH CHECK; disabling checks nothing.
bool EngineSession::alterChecksExistingRows(const Plan& plan)
{
    if (plan.alterAction == QLatin1String("NOCHECK"))
        return false;
    if (plan.alterAction == QLatin1String("CHECK"))
        return plan.option == QLatin1String("WITH CHECK");
    return plan.option != QLatin1String("WITH NOCHECK");
}

// The foreign key of `table` that SQLite numbers `fkid`, as the catalogue names it.
EngineSession::ForeignKeyFacts EngineSession::foreignKeyFacts(const QString& schema, const QString& table, int fkid)
{
    ForeignKeyFacts facts;
    QString parent;
    QStringList from;
    {
        Statement s(m_db, QStringLiteral("SELECT \"table\", \"from\" FROM pragma_foreign_key_list(?1, ?2) WHERE id = ?3 ORDER BY seq"));
        s.bind(1, table).bind(2, schema).bind(3, fkid);
        while (s.step()) {
            parent = s.text(0);
            from.append(s.text(1));
        }
    }
    const QString q = quoteId(schema);
    Statement s(m_db, QStringLiteral("SELECT o.id, o.name FROM %1.sysreferences r JOIN %1.sysobjects o ON o.id = r.constid "
                                     "JOIN %1.sysobjects c ON c.id = r.fkeyid JOIN %1.sysobjects p ON p.id = r.rkeyid "
                                     "WHERE c.name = ?1 AND p.name = ?2 ORDER BY o.id").arg(q));
    s.bind(1, table).bind(2, parent);
    while (s.step()) {
        Statement k(m_db, QStringLiteral("SELECT fc.name, rc.name FROM %1.sysforeignkeys f JOIN %1.syscolumns fc ON fc.id = f.fkeyid AND fc.colid = f.fkey "
                                         "JOIN %1.syscolumns rc ON rc.id = f.rkeyid AND rc.colid = f.rkey WHERE f.constid = ?1 ORDER BY f.keyno").arg(q));
        k.bind(1, s.integer(0));
        QStringList columns, referenced;
        while (k.step()) {
            columns.append(k.text(0));
            referenced.append(k.text(1));
        }
        if (lowered(columns) != lowered(from))
            continue;
        facts.name = s.text(1);
        facts.table = table;
        facts.parent = parent;
        if (columns.size() == 1) {
            facts.column = columns.first();
            facts.parentColumn = referenced.first();
        }
        return facts;
    }
    return facts;
}

namespace {

// Rows failing each foreign key of the tables, by (table, SQLite's number of the key).
QHash<QPair<QString, int>, qint64> foreignKeyFailures(sqlite3* db, const QString& schema, const QStringList& tables)
{
    QHash<QPair<QString, int>, qint64> counts;
    for (const QString& table : tables) {
        Statement s(db, QStringLiteral("SELECT fkid, count(*) FROM pragma_foreign_key_check(?1, ?2) GROUP BY fkid"));
        s.bind(1, table).bind(2, schema);
        while (s.step())
            counts.insert({table, int(s.integer(0))}, s.integer(1));
    }
    return counts;
}

} // namespace

// SQLite reports that a foreign key failed, not which: the statement runs once more with the keys
// deferred, inside a savepoint that is rolled back, and the key with new failing rows is the one.
// Only a failed statement pays for this.
std::optional<EngineSession::ForeignKeyFacts> EngineSession::failedForeignKey(const Plan& plan, Statement& statement)
{
    const TableTarget& t = plan.target;
    if (!t.objectId)
        return std::nullopt;
    QStringList tables;
    if (plan.kind != Plan::Delete)
        tables.append(t.name);
    if (plan.kind != Plan::Insert) {
        Statement s(m_db, QStringLiteral("SELECT DISTINCT c.name FROM %1.sysreferences r JOIN %1.sysobjects c ON c.id = r.fkeyid "
                                         "WHERE r.rkeyid = ?1").arg(quoteId(t.schema)));
        s.bind(1, t.objectId);
        while (s.step())
            if (!tables.contains(s.text(0)))
                tables.append(s.text(0));
    }
    const bool deferred = queryValue(m_db, QStringLiteral("PRAGMA defer_foreign_keys")).toInt() != 0;
    std::optional<ForeignKeyFacts> found;
    try {
        execSql(m_db, QStringLiteral("SAVEPOINT tsql_fk_probe"));
    } catch (const SqliteFailure&) {
        return std::nullopt;
    }
    try {
        execSql(m_db, QStringLiteral("PRAGMA defer_foreign_keys = ON"));
        const auto before = foreignKeyFailures(m_db, t.schema, tables);
        statement.reset();
        statement.run();
        const auto after = foreignKeyFailures(m_db, t.schema, tables);
        for (const QString& table : tables) {
            for (auto it = after.constBegin(); it != after.constEnd() && !found; ++it)
                if (it.key().first == table && it.value() > before.value(it.key()))
                    found = foreignKeyFacts(t.schema, table, it.key().second);
            if (found)
                break;
        }
    } catch (...) {
        found.reset();
    }
    sqlite3_exec(m_db, "ROLLBACK TO tsql_fk_probe", nullptr, nullptr, nullptr);
    sqlite3_exec(m_db, "RELEASE tsql_fk_probe", nullptr, nullptr, nullptr);
    sqlite3_exec(m_db, deferred ? "PRAGMA defer_foreign_keys = ON" : "PRAGMA defer_foreign_keys = OFF", nullptr, nullptr, nullptr);
    if (found && found->name.isEmpty())
        found.reset();
    return found;
}

// The 547 of a statement that conflicted with a foreign key: the key's own table and column when
// the statement wrote the referencing rows, the referencing table when it took rows they need.
SqlError EngineSession::foreignKeyConflict(const QString& verb, const QString& database, const ForeignKeyFacts& key, bool referencing)
{
    const QString table = referencing ? key.parent : key.table;
    const QString column = referencing ? key.parentColumn : key.column;
    return SqlError(547, 16, QStringLiteral("%1 statement conflicted with %2 %3 constraint '%4'. The conflict occurred in database '%5', table '%6'%7.")
                                 .arg(verb, column.isEmpty() ? QStringLiteral("TABLE") : QStringLiteral("COLUMN"),
                                      referencing ? QStringLiteral("FOREIGN KEY") : QStringLiteral("REFERENCE"), key.name, database, table,
                                      column.isEmpty() ? QString() : QStringLiteral(", column '%1'").arg(column)),
                    Abort::Statement, 1);
}

} // namespace tessaly::sandbox
