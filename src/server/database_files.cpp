/*
 * Gives the file and parameter objects their defaults and setters. Each Initialize restores the
 * values the constructors use. Every TDbZanFile setter stores its value, trimming names, locations
 * and file groups, and raises Modified.
 */
#include "server/database_files.h"

namespace tessaly {

void TDbZanFile::Initialize()
{
    m_name.clear();
    m_size = 1;
    m_location.clear();
    m_autoGrowth = true;
    m_growthInMB = false;
    m_growth = 10;
    m_unrestricted = true;
    m_maximumSize = 2;
    // A freshly initialised file counts as new and unmodified, even when it previously held loaded
    // values.
    New = true;
    Modified = false;
}

void TDbZanFile::SetName(const QString& value)
{
    m_name = value.trimmed();
    Modified = true;
}

void TDbZanFile::SetSize(int value)
{
    m_size = value;
    Modified = true;
}

void TDbZanFile::SetLocation(const QString& value)
{
    m_location = value.trimmed();
    Modified = true;
}

void TDbZanFile::SetAutoGrowth(bool value)
{
    m_autoGrowth = value;
    // The growth amount is zeroed in both directions. A caller that turns growth on must call
    // SetGrowth afterwards, or the amount stays 0.
    m_growth = 0;
    Modified = true;
}

void TDbZanFile::SetGrowthInMB(bool value)
{
    m_growthInMB = value;
    Modified = true;
}

void TDbZanFile::SetGrowth(int value)
{
    m_growth = value;
    Modified = true;
}

void TDbZanFile::SetUnrestrictedGrowth(bool value)
{
    m_unrestricted = value;
    Modified = true;
}

void TDbZanFile::SetMaximumSize(int value)
{
    m_maximumSize = value;
    Modified = true;
}

void TDbDataFile::SetFileGroup(const QString& value)
{
    m_fileGroup = value.trimmed();
    Modified = true;
}

void TBackupParams::Initialize()
{
    DatabaseName.clear();
    BackupSetName.clear();
    BackupSetDescription.clear();
    Action = 0;
    // By default a backup overwrites its file rather than appending to it.
    Init = true;
    m_files.clear();
}

void TBackupParams::SetFile(const QString& name)
{
    // Replaces any earlier list, so there is at most one file. For example, "  a.bak " gives
    // ["a.bak"], and "   " gives an empty list.
    m_files.clear();
    if (!name.trimmed().isEmpty())
        m_files.append(name.trimmed());
}

void TShrinkParams::Initialize()
{
    DatabaseName.clear();
    FreeSpacePercent = 0;
    TruncateMode = DefaultShrink;
}

void TZanBulkCopy::Initialize()
{
    DatabaseName.clear();
    TableName.clear();
    DataFilePath.clear();
    DataFileType = CommaDelimited;
    LogFilePath.clear();
    ErrorFilePath.clear();
    // FirstRow, LastRow and RowsPerBatch all start at 1.
    FirstRow = 1;
    LastRow = 1;
    RowsPerBatch = 1;
    MaximumErrorsBeforeAbort = 10;
    IncludeIdentityValues = false;
    UseServerSideBCP = false;
    SuspendIndexing = false;
    TruncateLog = false;
    // RowsImported is reset along with the inputs, so a reused object starts its count from zero.
    RowsImported = 0;
}

} // namespace tessaly
