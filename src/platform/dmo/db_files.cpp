/*
 * Converts between the server's page-based sysfiles rows and DBFile values in megabytes, and
 * renders file clauses for CREATE and ALTER DATABASE. The readers name the catalogue through the
 * quoted database, so the session's current database is left untouched. The path helpers split and
 * join server paths written with either separator.
 */
#include "platform/dmo/db_files.h"

#include "platform/dmo/quoting.h"

namespace tessaly::dmo {

namespace {

// SQL Server pages are 8 KB, so 128 pages make a megabyte.
constexpr int PagesPerMB = 128;
constexpr int StatusLog = 0x40;
constexpr int StatusPercentGrowth = 0x100000;

QString maxSizeText(const DBFile& f)
{
    // Zero or negative means unlimited: 0 gives "UNLIMITED" and 50 gives "50MB".
    return f.MaximumSize <= 0 ? QStringLiteral("UNLIMITED") : QStringLiteral("%1MB").arg(f.MaximumSize);
}

QString growthText(const DBFile& f)
{
    // Type 1 renders as a percentage, e.g. "10%"; any other type renders as megabytes.
    return f.FileGrowthType == 1 ? QStringLiteral("%1%").arg(f.FileGrowth) : QStringLiteral("%1MB").arg(f.FileGrowth);
}

int megabytes(qint64 pages)
{
    // Rounds up: 128 pages give 1 MB and 129 pages give (129+127)/128 = 2 MB.
    return int((pages + PagesPerMB - 1) / PagesPerMB);
}

} // namespace

QString FileSpec(const DBFile& f, bool withNames)
{
    QStringList parts;
    parts << QStringLiteral("NAME = ") + QuoteString(f.Name);
    if (withNames)
        parts << QStringLiteral("FILENAME = ") + QuoteString(f.PhysicalName);
    parts << QStringLiteral("SIZE = %1MB").arg(f.Size) << QStringLiteral("MAXSIZE = ") + maxSizeText(f)
          << QStringLiteral("FILEGROWTH = ") + growthText(f);
    return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString ModifyFileSql(const QString& database, const DBFile& before, const DBFile& after)
{
    QStringList parts;
    if (after.Size != before.Size)
        parts << QStringLiteral("SIZE = %1MB").arg(after.Size);
    // MAXSIZE is emitted when the file switches between unlimited and limited, or when a limited
    // cap changes. Going from -1 to 0 emits nothing, since both mean unlimited.
    if ((after.MaximumSize <= 0) != (before.MaximumSize <= 0) || (after.MaximumSize > 0 && after.MaximumSize != before.MaximumSize))
        parts << QStringLiteral("MAXSIZE = ") + maxSizeText(after);
    // FILEGROWTH is emitted when the amount changes, or when the type changes while growth is
    // nonzero. Going from 0 MB to 0 % emits nothing.
    if (after.FileGrowth != before.FileGrowth || (after.FileGrowth != 0 && after.FileGrowthType != before.FileGrowthType))
        parts << QStringLiteral("FILEGROWTH = ") + growthText(after);
    if (parts.isEmpty())
        return QString();
    return QStringLiteral("ALTER DATABASE %1 MODIFY FILE (NAME = %2, %3)")
        .arg(QuoteName(database), QuoteString(before.Name), parts.join(QStringLiteral(", ")));
}

QList<DBFile> ReadDatabaseFiles(Connection& connection, const QString& database)
{
    const QString db = QuoteName(database);
    const auto result = connection.runChecked(
        QStringLiteral("SELECT f.fileid, rtrim(f.name), rtrim(f.filename), f.size, f.maxsize, f.growth, f.status, g.groupname "
                       "FROM %1.dbo.sysfiles f LEFT JOIN %1.dbo.sysfilegroups g ON g.groupid = f.groupid ORDER BY f.fileid")
            .arg(db));
    QList<DBFile> files;
    // With no result set, the list is empty.
    if (result.resultSets.isEmpty())
        return files;
    for (const auto& row : result.resultSets.first().rows) {
        DBFile f;
        const int status = row[6].toInt();
        f.PrimaryFile = row[0].toInt() == 1;
        f.Name = row[1].toString().trimmed();
        f.PhysicalName = row[2].toString().trimmed();
        f.Size = megabytes(row[3].toLongLong());
        const qint64 maxPages = row[4].toLongLong();
        // A negative page count stands for unlimited and becomes 0.
        f.MaximumSize = maxPages < 0 ? 0 : megabytes(maxPages);
        f.FileGrowthType = (status & StatusPercentGrowth) ? 1 : 0;
        // Percentage growth is kept as stored; page growth is converted to megabytes.
        f.FileGrowth = f.FileGrowthType == 1 ? row[5].toInt() : megabytes(row[5].toLongLong());
        f.Log = (status & StatusLog) != 0;
        // Log files get no filegroup, whatever the join returned.
        f.FileGroup = f.Log ? QString() : row[7].toString().trimmed();
        files.append(f);
    }
    return files;
}

QStringList ReadFileGroups(Connection& connection, const QString& database)
{
    const auto result = connection.runChecked(
        QStringLiteral("SELECT groupname FROM %1.dbo.sysfilegroups ORDER BY groupid").arg(QuoteName(database)));
    QStringList names;
    if (!result.resultSets.isEmpty())
        for (const auto& row : result.resultSets.first().rows)
            names << row[0].toString().trimmed();
    return names;
}

QString JoinServerPath(const QString& root, const QString& part)
{
    // "/" is used only when the root has "/" and no "\". For example, "/var/data" joined with
    // "a.mdf" gives "/var/data/a.mdf", and an empty root returns the part alone.
    const QChar separator = root.contains(QLatin1Char('/')) && !root.contains(QLatin1Char('\\')) ? QLatin1Char('/') : QLatin1Char('\\');
    QString joined = root.trimmed();
    if (!joined.isEmpty() && !joined.endsWith(separator))
        joined += separator;
    return joined + part;
}

QString ServerFolderOf(const QString& path)
{
    const qsizetype at = qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    // With no separator the folder is empty; "C:\data\a.mdf" gives "C:\data".
    return at < 0 ? QString() : path.left(at);
}

QString ServerFileNameOf(const QString& path)
{
    const qsizetype at = qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    // With no separator, at is -1 and the whole path is returned.
    return path.mid(at + 1);
}

} // namespace tessaly::dmo
