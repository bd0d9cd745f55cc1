// Procedures on statistics and plans: sp_updatestats, sp_createstats and sp_recompile. The sandbox
// keeps no statistics or cached plans, so they check their names and report what the server reports.
#include <sqlite3.h>

#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/procedure_registry.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

struct EngineSession::StatisticsProcedures : ProcedureFamily {

    // Sends the text as message number 0, unlike the numbered 15005 message that closes
    // sp_updatestats.
    void print(const QString& text) { session.reportInfo(sink, 0, text, 0, 1, 1); }

    // The schema behind the session's current database, which holds its sysobjects, syscolumns and
    // related tables.
    QString schema() { return session.schemaForDatabase(session.m_database); }

    // The user tables of the current database with their owners, by name.
    QList<QPair<QString, QString>> userTables()
    {
        QList<QPair<QString, QString>> tables;
        // A table whose uid has no sysusers row is reported with owner dbo.
        Statement s(session.m_db, QStringLiteral("SELECT o.name, coalesce(u.name, 'dbo') FROM %1.sysobjects o LEFT JOIN %1.sysusers u ON u.uid = o.uid "
                                                 "WHERE o.xtype = 'U' ORDER BY o.name").arg(quoteId(schema())));
        while (s.step())
            tables.append({s.text(0), s.text(1)});
        return tables;
    }

    int sp_updatestats()
    {
        const QString resample = args.text(0, "resample");
        // Only an empty value or 'resample', in any case, is accepted; anything else raises 15143
        // before any table is touched.
        if (!resample.isEmpty() && resample.compare(QLatin1String("resample"), Qt::CaseInsensitive) != 0)
            throw SqlError(15143, 16, QStringLiteral("'%1' is not a valid option for the @resample parameter. The only valid option is 'resample'.").arg(resample));
        // For each user table, in name order, an "Updating owner.table" line is printed, then a
        // statistics-update plan naming owner and table is run.
        for (const auto& [table, owner] : userTables()) {
            print(QStringLiteral("Updating %1.%2").arg(owner, table));
            Plan update;
            update.kind = Plan::UpdateStatistics;
            update.objectName = {owner, table};
            session.runUpdateStatistics(update);
        }
        session.reportInfo(sink, 15005, QStringLiteral("Statistics for all tables have been updated."), 10, 1, 1);
        return 0;
    }

    int sp_createstats()
    {
        const QString q = quoteId(schema());
        int created = 0;
        for (const auto& [table, owner] : userTables()) {
            Q_UNUSED(owner);
            // columns that lead no index already, of a type statistics can be kept on
            Statement s(session.m_db, QStringLiteral(
                "SELECT c.name FROM %1.syscolumns c JOIN %1.sysobjects o ON o.id = c.id WHERE o.name = ?1 AND o.xtype = 'U' "
                "AND c.xtype NOT IN (34, 35, 99) AND coalesce(c.iscomputed, 0) = 0 AND NOT EXISTS (SELECT 1 FROM %1.sysindexkeys k "
                "WHERE k.id = c.id AND k.colid = c.colid AND k.keyno = 1) ORDER BY c.colid").arg(q));
            // The table name fills ?1, so the query is limited to this table's columns.
            s.bind(1, table);
            QStringList columns;
            while (s.step())
                columns.append(s.text(0));
            // A table with no qualifying column prints nothing at all, not even its heading.
            if (columns.isEmpty())
                continue;
            print(QStringLiteral("Table '%1': Creating statistics for the following columns:").arg(table));
            for (const QString& c : columns)
                print(c);
            // Only counts what is reported; with two tables having 3 and 2 qualifying columns, the
            // closing line says 5.
            created += int(columns.size());
        }
        print(QStringLiteral("Statistics have been created for the %1 indicated columns.").arg(created));
        return 0;
    }

    int sp_recompile()
    {
        const QString name = args.text(0, "objname");
        // Splits on dots and strips one bracket pair from each part. Only the last part is looked
        // up, so "[dbo].[Orders]" looks up Orders and any owner or database prefix is ignored.
        QStringList parts = name.split(u'.');
        for (QString& p : parts)
            if (p.startsWith(u'[') && p.endsWith(u']'))
                p = p.mid(1, p.size() - 2);
        const ObjectInfo o = findObject(session.m_db, schema(), parts.last());
        static const QSet<QString> kinds = {"U", "P", "TR", "V", "FN", "IF", "TF"};
        // An empty name, an object that is not found, or an object of a kind outside the set all
        // raise 15009 with the name exactly as given.
        if (name.isEmpty() || !o.valid() || !kinds.contains(o.xtype))
            throw SqlError(15009, 16, QStringLiteral("The object '%1' does not exist in database '%2'.").arg(name, session.m_database));
        session.reportInfo(sink, 15070, QStringLiteral("Object '%1' was successfully marked for recompilation.").arg(name), 0, 1, 1);
        return 0;
    }
};

void EngineSession::registerStatisticsProcedures(ProcedureRegistry& registry)
{
    using P = StatisticsProcedures;
    // Each name dispatches through runProcedure to the member of the same name.
    registry.add({"sp_updatestats"}, runProcedure<P, &P::sp_updatestats>);
    registry.add({"sp_createstats"}, runProcedure<P, &P::sp_createstats>);
    registry.add({"sp_recompile"}, runProcedure<P, &P::sp_recompile>);
}

} // namespace tessaly::sandbox
