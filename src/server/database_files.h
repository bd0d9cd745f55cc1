#pragma once

#include <cstdint>
#include <memory>
#include <vector>
#include <QString>
#include <QStringList>

#include "foundation/zan_object.h"

namespace tessaly {

// A file of a database as the program describes it (used as is for transaction-log files). Every
// setter raises Modified; the growth and limit pairs are coupled so one is always the opposite of
// the other.
class TDbZanFile : public TZanObject {
public:
    TDbZanFile() { Initialize(); }
    QString ClassName() const override { return QStringLiteral("TDbZanFile"); }
    void Initialize() override;

    QString Name() const { return m_name; }
    void SetName(const QString& value);
    int Size() const { return m_size; }
    void SetSize(int value);
    QString Location() const { return m_location; }
    void SetLocation(const QString& value);
    bool AutoGrowth() const { return m_autoGrowth; }
    // Switching automatic growth also sets the growth amount to 0.
    void SetAutoGrowth(bool value);
    bool GrowthInMB() const { return m_growthInMB; }
    void SetGrowthInMB(bool value);
    bool GrowthInPercent() const { return !m_growthInMB; }
    void SetGrowthInPercent(bool value) { SetGrowthInMB(!value); }
    int Growth() const { return m_growth; }
    void SetGrowth(int value);
    bool UnrestrictedGrowth() const { return m_unrestricted; }
    void SetUnrestrictedGrowth(bool value);
    bool RestrictedGrowth() const { return !m_unrestricted; }
    void SetRestrictedGrowth(bool value) { SetUnrestrictedGrowth(!value); }
    int MaximumSize() const { return m_maximumSize; }
    void SetMaximumSize(int value);

    bool New = true;       // the file does not yet exist on the server
    bool Modified = false;

private:
    QString m_name;
    int m_size = 1;
    QString m_location;
    bool m_autoGrowth = true;
    bool m_growthInMB = false;
    int m_growth = 10;
    bool m_unrestricted = true;
    int m_maximumSize = 2;
};

// A data file: adds its file group and whether it is the primary file.
class TDbDataFile : public TDbZanFile {
public:
    TDbDataFile() = default;
    QString ClassName() const override { return QStringLiteral("TDbDataFile"); }

    QString FileGroup() const { return m_fileGroup; }
    void SetFileGroup(const QString& value);
    bool PrimaryFile = false;

private:
    QString m_fileGroup = QStringLiteral("PRIMARY");
};

// What an update of a database is given: its data files, its log files and the data files the user removed.
struct TDbFiles {
    std::vector<std::unique_ptr<TDbDataFile>> DataFiles;
    std::vector<std::unique_ptr<TDbZanFile>> LogFiles;
    std::vector<std::unique_ptr<TDbDataFile>> RemovedDataFiles;
};

// The parameters of one backup or restore. The backup files are a list of server-side paths, each
// passed to the server as a literal of its own.
class TBackupParams : public TZanObject {
public:
    TBackupParams() { Initialize(); }
    QString ClassName() const override { return QStringLiteral("TBackupParams"); }
    void Initialize() override;

    QString DatabaseName;
    QString BackupSetName;
    QString BackupSetDescription;
    int Action = 0; // restore: 0 the database, 2 a transaction log
    bool Init = true; // overwrite the backup file (a new backup) rather than append
    QStringList Files() const { return m_files; }
    // One file, trimmed; an empty name leaves the list empty.
    void SetFile(const QString& name);

private:
    QStringList m_files;
};

// The parameters of one shrink.
class TShrinkParams : public TZanObject {
public:
    TShrinkParams() { Initialize(); }
    QString ClassName() const override { return QStringLiteral("TShrinkParams"); }
    void Initialize() override;

    enum TruncateMode : std::int16_t { DefaultShrink = 0, NoTruncate = 1, TruncateOnly = 2 };
    QString DatabaseName;
    int FreeSpacePercent = 0;
    std::int16_t TruncateMode = DefaultShrink;
};

// The parameters of one data import through bulk copy.
class TZanBulkCopy : public TZanObject {
public:
    TZanBulkCopy() { Initialize(); }
    QString ClassName() const override { return QStringLiteral("TZanBulkCopy"); }
    void Initialize() override;
    void Clear() override { Initialize(); }

    enum DataFileType { CommaDelimited = 1, TabDelimited = 2 };
    QString DatabaseName;
    QString TableName;
    QString DataFilePath;
    int DataFileType = CommaDelimited;
    QString LogFilePath;
    QString ErrorFilePath;
    int FirstRow = 1;
    int LastRow = 1;
    int RowsPerBatch = 1;
    int MaximumErrorsBeforeAbort = 10;
    bool IncludeIdentityValues = false;
    bool UseServerSideBCP = false;
    bool SuspendIndexing = false;
    bool TruncateLog = false;
    int RowsImported = 0;
};

} // namespace tessaly
