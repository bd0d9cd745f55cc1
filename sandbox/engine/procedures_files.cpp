// Procedures on files: the error log's archives, and attaching, detaching, describing and measuring
// database files.
#include <QFile>
#include <QFileInfo>

#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/functions.h"
#include "sandbox/engine/maintenance_runner.h"
#include "sandbox/engine/procedure_registry.h"

namespace tessaly::sandbox {

struct EngineSession::FileProcedures : ProcedureFamily {

    // the error log names logins and paths: system and security administrators only
    void requireErrorLogReader()
    {
        // Checks only the securityadmin server role, as hasServerRole reports it. Any other caller
        // gets the Execute permission error naming master.dbo and this procedure's own name,
        // before any file is touched.
        if (!session.m_permissions.hasServerRole(QStringLiteral("securityadmin")))
            throw err::objectDenied(PermissionAction::Execute, name, QStringLiteral("master"), QStringLiteral("dbo"));
    }

    // Lists the current log (archive 0, the file ERRORLOG in the log folder) and archives 1 to 6
    // (ERRORLOG.1 to ERRORLOG.6) as one result set. Archives whose files do not exist are skipped,
    // so a folder with only ERRORLOG and ERRORLOG.2 yields rows 0 and 2.
    int xp_enumerrorlogs()
    {
        requireErrorLogReader();
        QList<QList<QVariant>> rows;
        const QString base = session.m_impl.logFolder() + QStringLiteral("/ERRORLOG");
        for (int i = 0; i <= 6; ++i) {
            const QFileInfo f(i == 0 ? base : base + QStringLiteral(".%1").arg(i));
            if (!f.exists())
                continue;
            // The size is clamped to INT_MAX so it fits the int column: a 3 GB file reports
            // 2147483647. The date is the file's last-modified time as MM/dd/yyyy HH:mm text.
            rows.append({i, f.lastModified().toString(QStringLiteral("MM/dd/yyyy HH:mm")), int(qMin<qint64>(f.size(), INT_MAX))});
        }
        // The result set is sent even when no log file exists, with its three columns and no rows.
        session.emitRows(sink, {TypeSpec::parse("int").column(QStringLiteral("Archive #")), TypeSpec::parse("varchar", 16).column(QStringLiteral("Date")),
                        TypeSpec::parse("int").column(QStringLiteral("Log File Size (Byte)"))}, rows);
        return 0;
    }

    // Reads one log file line by line into rows of text, with ContinuationRow always 0.
    int xp_readerrorlog()
    {
        requireErrorLogReader();
        // Argument p1 picks the archive, and an absent or invalid value means 0, the current log.
        // Only 0 to 6 are accepted, the same files xp_enumerrorlogs looks for.
        const int archive = args.value(0, "p1").isValid() ? args.value(0, "p1").toInt() : 0;
        if (archive < 0 || archive > 6)
            throw SqlError(22004, 16, QStringLiteral("Invalid error log number."));
        QFile f(session.m_impl.logFolder() + (archive == 0 ? QStringLiteral("/ERRORLOG") : QStringLiteral("/ERRORLOG.%1").arg(archive)));
        QList<QList<QVariant>> rows;
        // A file that cannot be opened is not an error: the result set is still sent, empty.
        if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            int count = 0;
            // count is incremented before the test, so at most 99,999 lines are read. Each line is
            // decoded as UTF-8 and trimmed, which also drops its line break.
            while (!f.atEnd() && ++count < 100000)
                rows.append({QString::fromUtf8(f.readLine()).trimmed(), 0});
        }
        session.emitRows(sink, {TypeSpec::parse("nvarchar", 4000).column(QStringLiteral("ERRORLOG")), TypeSpec::parse("int").column(QStringLiteral("ContinuationRow"))}, rows);
        return 0;
    }

    // a file argument as text: NULL and missing give an empty name
    QString fileText(int index, const char* param) const
    {
        const QVariant v = args.value(index, param);
        return v.isValid() && !v.isNull() ? valueToText(v) : QString();
    }

    int sp_attach_db()
    {
        // One method serves both registered names. sp_attach_db takes up to 16 files in filename1
        // to filename16 at positions 1 to 16, while sp_attach_single_file_db takes one file in
        // physname at position 1. Position 0 is always dbname.
        const int count = name == QLatin1String("sp_attach_db") ? 16 : 1;
        QStringList fileNames;
        for (int i = 1; i <= count; ++i) {
            const QString f = count == 1 ? fileText(i, "physname") : fileText(i, QStringLiteral("filename%1").arg(i).toLatin1().constData());
            // Names that are empty or only blanks are dropped and the rest are trimmed, so gaps
            // between supplied file arguments leave no holes in the list.
            if (!f.trimmed().isEmpty())
                fileNames.append(f.trimmed());
        }
        // The database name and file list are passed as is to MaintenanceRunner, which handles the
        // attach. The procedures below likewise hand their one name argument to it, with NULL or
        // missing given as an empty string.
        MaintenanceRunner(session, sink, 1).attachDatabase(fileText(0, "dbname"), fileNames);
        return 0;
    }

    int sp_detach_db()
    {
        MaintenanceRunner(session, sink, 1).detachDatabase(fileText(0, "dbname"));
        return 0;
    }

    int sp_helpdb()
    {
        MaintenanceRunner(session, sink, 1).helpDb(fileText(0, "dbname"));
        return 0;
    }

    int sp_helpfile()
    {
        MaintenanceRunner(session, sink, 1).helpFile(fileText(0, "filename"));
        return 0;
    }

    int sp_spaceused()
    {
        MaintenanceRunner(session, sink, 1).spaceUsed(fileText(0, "objname"));
        return 0;
    }
};

void EngineSession::registerFileProcedures(ProcedureRegistry& registry)
{
    // Each entry binds one or more procedure names to a FileProcedures member through
    // runProcedure. The attach entry lists two names, which sp_attach_db tells apart by the called
    // name.
    registry.add({"xp_enumerrorlogs"}, &runProcedure<FileProcedures, &FileProcedures::xp_enumerrorlogs>);
    registry.add({"xp_readerrorlog"}, &runProcedure<FileProcedures, &FileProcedures::xp_readerrorlog>);
    registry.add({"sp_attach_db", "sp_attach_single_file_db"}, &runProcedure<FileProcedures, &FileProcedures::sp_attach_db>);
    registry.add({"sp_detach_db"}, &runProcedure<FileProcedures, &FileProcedures::sp_detach_db>);
    registry.add({"sp_helpdb"}, &runProcedure<FileProcedures, &FileProcedures::sp_helpdb>);
    registry.add({"sp_helpfile"}, &runProcedure<FileProcedures, &FileProcedures::sp_helpfile>);
    registry.add({"sp_spaceused"}, &runProcedure<FileProcedures, &FileProcedures::sp_spaceused>);
}

} // namespace tessaly::sandbox
