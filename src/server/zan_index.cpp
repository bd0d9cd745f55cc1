/*
 * Implements the index and primary-key objects the index dialog edits, plus the formatting of
 * catalogue flag sets as words. TTableKey derives its name from the table name. Its Validate
 * reports only the first missing field. The TSQLServerColumnInfo functions turn sysindexes status
 * bits and key-type codes into comma-joined words in a fixed order.
 */
#include "server/zan_index.h"

#include <algorithm>

#include "platform/dmo/quoting.h"

namespace tessaly {

void TZanIndex::Clear()
{
    TZanObject::Clear();
    DatabaseName.clear();
    m_tableName.clear();
    Name.clear();
    FileGroup.clear();
    // Clear returns the fill factor to 80, the same value the field starts with.
    FillFactor = 80;
    Type = 0;
    Columns.clear();
}

void TZanIndex::SetFillFactor(int value)
{
    // For example, 120 becomes 100 and -5 becomes 0.
    FillFactor = std::clamp(value, 0, 100);
}

QString TZanIndex::ColumnsText() const
{
    QStringList quoted;
    for (const QString& column : Columns)
        quoted.append(dmo::QuoteName(column));
    // The quoted names are joined without spaces.
    return quoted.join(QLatin1Char(','));
}

void TTableIndex::Clear()
{
    TZanIndex::Clear();
    NoRecompute = false;
}

void TTableKey::Clear()
{
    TZanIndex::Clear();
    Primary = true;
    Clustered = true;
}

void TTableKey::SetTableName(const QString& name)
{
    TZanIndex::SetTableName(name);
    // Setting the table name overwrites any name given earlier, so a custom key name must be set
    // afterwards. An empty table name leaves the key unnamed.
    Name = m_tableName.isEmpty() ? QString() : QStringLiteral("PK_") + m_tableName;
}

bool TTableKey::Validate()
{
    Error().Clear();
    QString reason;
    // The checks run in order: database, table, name, then columns. A blank database or key name
    // fails; the table name is already trimmed.
    if (DatabaseName.trimmed().isEmpty())
        reason = QStringLiteral("Unassigned database name");
    else if (m_tableName.isEmpty())
        reason = QStringLiteral("Unassigned table name");
    else if (Name.trimmed().isEmpty())
        reason = QStringLiteral("Unassigned key name");
    else if (Columns.isEmpty())
        reason = QStringLiteral("Unassigned key columns");
    if (reason.isEmpty())
        return true;
    SetError(ErrorCode::Failure, reason);
    return false;
}

namespace TSQLServerColumnInfo {

QString IndexTypeText(std::uint32_t type)
{
    // Zero alone gives the single word "Nonclustered".
    if (type == 0)
        return QStringLiteral("Nonclustered");
    QStringList words;
    // "DRIIndex" comes first when either DRI key bit is set.
    if (type & (IndexType::DRIPrimaryKey | IndexType::DRIUniqueKey))
        words << QStringLiteral("DRIIndex");
    const std::pair<std::uint32_t, const char*> bits[] = {
        {IndexType::DRIPrimaryKey, "DRIPrimaryKey"}, {IndexType::DRIUniqueKey, "DRIUniqueKey"},
        {IndexType::IgnoreDupKey, "IgnoreDupKey"},   {IndexType::Unique, "Unique"},
        {IndexType::Clustered, "Clustered"},         {IndexType::PadIndex, "PadIndex"},
        {IndexType::SortedData, "SortedData"},       {IndexType::SortedDataReorg, "SortedDataReorg"},
        {IndexType::DropExist, "DropExist"},         {IndexType::Hypothetical, "Hypothetical"},
        {IndexType::NoRecompute, "NoRecompute"}};
    for (const auto& [bit, word] : bits)
        if (type & bit)
            words << QString::fromLatin1(word);
    // "Valid" is added only when every bit of its mask is present, and it always comes last.
    if ((type & IndexType::Valid) == IndexType::Valid)
        words << QStringLiteral("Valid");
    return words.join(QLatin1Char(','));
}

QString KeyTypeText(int type)
{
    QStringList words;
    if (type & 1)
        words << QStringLiteral("PrimaryKey");
    if (type & 2)
        words << QStringLiteral("UniqueKey");
    // A type of 3 yields "PrimaryKey,UniqueKey,ForeignKey".
    if ((type & 3) == 3)
        words << QStringLiteral("ForeignKey");
    return words.join(QLatin1Char(','));
}

} // namespace TSQLServerColumnInfo

} // namespace tessaly
