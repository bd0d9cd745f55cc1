#pragma once

#include <QString>

#include "server/database_files.h"

namespace tessaly {

// The files the database window edits: default names and locations that follow the database's
// name, numbering of added files, and the rules for deleting.
class TDatabaseFilesModel {
public:
    // The folder new files go to: the server's folder followed by "Data".
    void SetDataFolder(const QString& folder) { m_dataFolder = folder; }
    QString DataFolder() const { return m_dataFolder; }

    // In the new mode: the first character makes the primary data file and the first log file,
    // later changes rename both (name and location), an empty name removes every file.
    void DatabaseNameChanged(const QString& name);
    QString DatabaseName() const { return m_name; }

    TDbDataFile* AddDataFile();
    TDbZanFile* AddLogFile();
    // False with the reason when the row may not be deleted; an existing data file moves to the
    // removed files, a new one is dropped.
    bool CanDeleteDataFile(int row, QString& reason) const;
    bool CanDeleteLogFile(int row, QString& reason) const;
    void DeleteDataFile(int row);
    void DeleteLogFile(int row);

    // Renames a file and its physical file: the folder of its location, the name, its extension.
    static void RenameFile(TDbZanFile& file, const QString& name);
    static QString Extension(const QString& location);

    bool AnyFileModified() const;
    void Clear();

    TDbFiles& Files() { return m_files; }
    const TDbFiles& Files() const { return m_files; }

private:
    QString NextName(const QString& suffix, int count, bool data) const;
    QString LocationFor(const QString& fileName, const QString& extension) const;

    QString m_dataFolder;
    QString m_name;
    TDbFiles m_files;
};

} // namespace tessaly
