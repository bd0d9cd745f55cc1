/*
 * Keeps the data-file and log-file lists of a database being created or edited, and derives
 * default names and server locations from the database name and the data folder.
 * DatabaseNameChanged creates or renames the first data file and first log file. AddDataFile and
 * AddLogFile number new files with a name no file has yet. The delete checks keep the primary data
 * file and existing log files. Deleted existing data files move to RemovedDataFiles, so the
 * removal still counts as a change and can be sent to the server.
 */
#include "designers/database_files_model.h"

#include "platform/dmo/db_files.h"

namespace tessaly {

QString TDatabaseFilesModel::LocationFor(const QString& fileName, const QString& extension) const
{
    // Example: data folder "…\Data" with "Sales_Log" and ".ldf" gives that folder joined with
    // "Sales_Log.ldf".
    return dmo::JoinServerPath(m_dataFolder, fileName + extension);
}

QString TDatabaseFilesModel::Extension(const QString& location)
{
    // Only the file-name part is searched, so a dot in a folder name is never taken. The dot is
    // kept: "…\Sales_Data.mdf" gives ".mdf", and a name with no dot gives an empty string.
    const QString file = dmo::ServerFileNameOf(location);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : file.mid(dot);
}

void TDatabaseFilesModel::RenameFile(TDbZanFile& file, const QString& name)
{
    // Folder and extension are read from the old location before renaming. A location without a
    // folder becomes just the new name plus the old extension. For example, "…\Data\Old.ndf"
    // renamed to "New" becomes "…\Data\New.ndf".
    const QString folder = dmo::ServerFolderOf(file.Location());
    const QString extension = Extension(file.Location());
    file.SetName(name);
    file.SetLocation(folder.isEmpty() ? name + extension : dmo::JoinServerPath(folder, name + extension));
}

void TDatabaseFilesModel::DatabaseNameChanged(const QString& raw)
{
    const QString name = raw.trimmed();
    m_name = name;
    // A blank name empties every list, removed files included, so the next non-blank name starts
    // over with fresh defaults.
    if (name.isEmpty()) {
        Clear();
        return;
    }
    // The front data file is the one created as primary and later renamed with the database name.
    if (m_files.DataFiles.empty()) {
        auto primary = std::make_unique<TDbDataFile>();
        primary->PrimaryFile = true;
        primary->SetName(name + QStringLiteral("_Data"));
        primary->SetLocation(LocationFor(primary->Name(), QStringLiteral(".mdf")));
        m_files.DataFiles.push_back(std::move(primary));
    } else {
        RenameFile(*m_files.DataFiles.front(), name + QStringLiteral("_Data"));
    }
    if (m_files.LogFiles.empty()) {
        auto log = std::make_unique<TDbZanFile>();
        log->SetName(name + QStringLiteral("_Log"));
        log->SetLocation(LocationFor(log->Name(), QStringLiteral(".ldf")));
        m_files.LogFiles.push_back(std::move(log));
    } else {
        RenameFile(*m_files.LogFiles.front(), name + QStringLiteral("_Log"));
    }
}

// "<name>_Data<n>" with the first n, from the number of files before this one, that no file has yet.
QString TDatabaseFilesModel::NextName(const QString& suffix, int count, bool data) const
{
    const auto taken = [&](const QString& candidate) {
        // Data names are also checked against removed data files, so a new file never takes a name
        // still pending removal. Log names are checked only against the current log files.
        if (data) {
            for (const auto& f : m_files.DataFiles)
                if (f->Name().compare(candidate, Qt::CaseInsensitive) == 0)
                    return true;
            for (const auto& f : m_files.RemovedDataFiles)
                if (f->Name().compare(candidate, Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        }
        for (const auto& f : m_files.LogFiles)
            if (f->Name().compare(candidate, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // Counting starts at the number of files already in the list, but never below 1. For example,
    // "Sales" with data files "Sales_Data" and "Sales_Data2" tries "Sales_Data2", finds it taken,
    // and returns "Sales_Data3".
    for (int n = qMax(1, count);; ++n) {
        const QString candidate = QStringLiteral("%1%2%3").arg(m_name, suffix).arg(n);
        if (!taken(candidate))
            return candidate;
    }
}

TDbDataFile* TDatabaseFilesModel::AddDataFile()
{
    auto file = std::make_unique<TDbDataFile>();
    file->SetName(NextName(QStringLiteral("_Data"), int(m_files.DataFiles.size()), true));
    // Added data files get ".ndf"; only the primary file made by DatabaseNameChanged gets ".mdf".
    file->SetLocation(LocationFor(file->Name(), QStringLiteral(".ndf")));
    m_files.DataFiles.push_back(std::move(file));
    return m_files.DataFiles.back().get();
}

TDbZanFile* TDatabaseFilesModel::AddLogFile()
{
    auto file = std::make_unique<TDbZanFile>();
    file->SetName(NextName(QStringLiteral("_Log"), int(m_files.LogFiles.size()), false));
    file->SetLocation(LocationFor(file->Name(), QStringLiteral(".ldf")));
    m_files.LogFiles.push_back(std::move(file));
    return m_files.LogFiles.back().get();
}

bool TDatabaseFilesModel::CanDeleteDataFile(int row, QString& reason) const
{
    // An out-of-range row, such as -1 when no row is current, fails without a reason, so callers
    // show no message.
    if (row < 0 || row >= int(m_files.DataFiles.size()))
        return false;
    // Row 0 is refused as well as any file flagged primary.
    if (row == 0 || m_files.DataFiles[row]->PrimaryFile) {
        reason = QStringLiteral("Cannot delete primary data file.");
        return false;
    }
    return true;
}

bool TDatabaseFilesModel::CanDeleteLogFile(int row, QString& reason) const
{
    if (row < 0 || row >= int(m_files.LogFiles.size()))
        return false;
    // Only log files added in this window, marked New, may be deleted.
    if (!m_files.LogFiles[row]->New) {
        reason = QStringLiteral("Cannot delete existing transaction log file.");
        return false;
    }
    return true;
}

void TDatabaseFilesModel::DeleteDataFile(int row)
{
    // There is no range check here, so callers must have passed CanDeleteDataFile. An existing
    // file is kept in RemovedDataFiles, and a new one is simply destroyed.
    auto file = std::move(m_files.DataFiles[row]);
    m_files.DataFiles.erase(m_files.DataFiles.begin() + row);
    if (!file->New)
        m_files.RemovedDataFiles.push_back(std::move(file));
}

void TDatabaseFilesModel::DeleteLogFile(int row)
{
    // Only new log files pass CanDeleteLogFile, so nothing needs to be remembered for the server.
    m_files.LogFiles.erase(m_files.LogFiles.begin() + row);
}

bool TDatabaseFilesModel::AnyFileModified() const
{
    // A removed data file counts as a change even when every remaining file is untouched.
    if (!m_files.RemovedDataFiles.empty())
        return true;
    for (const auto& f : m_files.DataFiles)
        if (f->Modified || f->New)
            return true;
    for (const auto& f : m_files.LogFiles)
        if (f->Modified || f->New)
            return true;
    return false;
}

void TDatabaseFilesModel::Clear()
{
    m_files.DataFiles.clear();
    m_files.LogFiles.clear();
    m_files.RemovedDataFiles.clear();
}

} // namespace tessaly
