/*
 * Holds what the index dialog edits and talks to the server through the shared TSQLServerTables.
 * The constructor fixes the kind, the name and whether the index is new. Open loads the columns,
 * the file groups and the manage right, and when altering it copies the stored index or key into
 * the fields through ShowIndex. Setters mark the model modified only on a real change, and
 * CanApply needs that flag. Apply builds a TTableKey or a TTableIndex from the fields, and each
 * failure leaves the session's message in ErrorText.
 */
#include "designers/index_dialog_model.h"

#include <algorithm>

#include "server/sql_server.h"

namespace tessaly {

// An index is new when the given name is blank after trimming, so "  " gives an empty name and a
// new index.
IndexDialogModel::IndexDialogModel(TSQLServerTables& tables, Kind kind, QString database, QString table, QString name)
    : m_tables(tables), m_kind(kind), m_new(name.trimmed().isEmpty()), m_database(std::move(database)),
      m_table(std::move(table)), m_name(name.trimmed())
{
    // A new primary key gets a default name from the table, so table " Orders " gives "PK_Orders".
    // A primary key starts clustered, and for an existing key Open then overwrites this with the
    // stored value.
    if (m_new && m_kind == Kind::PrimaryKey)
        m_name = QStringLiteral("PK_") + m_table.trimmed();
    if (m_kind == Kind::PrimaryKey)
        m_clustered = true;
}

QString IndexDialogModel::Title() const
{
    if (m_kind == Kind::PrimaryKey)
        return m_new ? QStringLiteral("Create Primary Key") : QStringLiteral("Alter Primary Key");
    return m_new ? QStringLiteral("Create Index") : QStringLiteral("Alter Index");
}

bool IndexDialogModel::Open()
{
    m_error.clear();
    TSQLServer& session = m_tables.Session();
    TZanColumnList columns;
    // The three loads stop at the first failure, so a failed column load leaves the file groups
    // and the manage right untouched.
    if (!m_tables.LoadTableColumns(m_database, m_table, columns) || !m_tables.GetFileGroups(m_database, m_fileGroups)
        || !m_tables.CanManageIndexes(m_database, m_canManage)) {
        m_error = session.ErrorMessage();
        return false;
    }
    m_columns.clear();
    for (const auto& column : columns) {
        ColumnRow row;
        row.name = column->Name();
        row.type = column->TypeName();
        // Precision and scale are shown only when both are positive. Length 9, precision 18 and
        // scale 2 give "9 (18,2)". With scale 0 the text is just "9".
        row.size = column->Precision() > 0 && column->Scale() > 0
                       ? QStringLiteral("%1 (%2,%3)").arg(column->Length()).arg(column->Precision()).arg(column->Scale())
                       : QString::number(column->Length());
        row.nulls = column->AllowNulls();
        m_columns.append(row);
    }
    // The first file group is the default, or empty when there is none. ShowIndex may replace it
    // with the stored group.
    m_fileGroup = m_fileGroups.value(0);
    if (!m_new) {
        if (m_kind == Kind::PrimaryKey) {
            TTableKey key;
            key.DatabaseName = m_database;
            key.SetTableName(m_table);
            bool found = false;
            // A missing key fails even when the load itself succeeded. The fixed text is used only
            // when the session has no message of its own.
            if (!m_tables.LoadKeyDetails(key, &found) || !found) {
                m_error = session.ErrorMessage().isEmpty()
                              ? QStringLiteral("Cannot get key details. Cannot find primary key")
                              : session.ErrorMessage();
                return false;
            }
            m_name = key.Name;
            ShowIndex(key, key.Clustered, false);
        } else {
            TTableIndex index;
            index.DatabaseName = m_database;
            index.SetTableName(m_table);
            index.Name = m_name;
            if (!m_tables.LoadIndex(index)) {
                m_error = session.ErrorMessage();
                return false;
            }
            // Only an index carries NoRecompute. The key passes false, which leaves recompute
            // statistics on.
            ShowIndex(index, index.Type & IndexType::Clustered, index.NoRecompute);
        }
    }
    // Loading stored values counts as no change, so CanApply stays false until a setter changes
    // something.
    m_modified = false;
    return true;
}

bool IndexDialogModel::ShowIndex(const TZanIndex& index, bool clustered, bool noRecompute)
{
    m_clustered = clustered;
    m_ignoreDuplicates = index.Type & IndexType::IgnoreDupKey;
    m_padIndex = index.Type & IndexType::PadIndex;
    m_unique = index.Type & IndexType::Unique;
    m_recompute = !noRecompute;
    // A fill factor of zero or less means none. The option turns off and the spin value keeps its
    // previous value, 80 by default.
    m_fillFactorOn = index.FillFactor > 0;
    if (m_fillFactorOn)
        m_fillFactor = index.FillFactor;
    // A file group the server no longer lists is ignored and the default is kept. The match
    // ignores case.
    if (m_fileGroups.contains(index.FileGroup, Qt::CaseInsensitive))
        m_fileGroup = index.FileGroup;
    m_checked = index.Columns;
    return true;
}

void IndexDialogModel::SetName(const QString& name)
{
    // An existing index or key cannot be renamed. The name is compared after trimming, so added
    // spaces alone count as no change.
    if (!m_new || name.trimmed() == m_name)
        return;
    m_name = name.trimmed();
    Touch();
}

void IndexDialogModel::SetChecked(const QString& column, bool checked)
{
    const bool present = IsChecked(column);
    if (checked == present)
        return;
    // A newly checked column goes to the end, so check order becomes column order. Unchecking
    // removes every match regardless of case, and later columns move up one number.
    if (checked)
        m_checked.append(column);
    else
        m_checked.removeIf([&](const QString& name) { return name.compare(column, Qt::CaseInsensitive) == 0; });
    Touch();
}

bool IndexDialogModel::IsChecked(const QString& column) const
{
    return m_checked.contains(column, Qt::CaseInsensitive);
}

QString IndexDialogModel::OrderText(const QString& column) const
{
    for (int i = 0; i < m_checked.size(); ++i)
        if (m_checked.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return QString::number(i + 1);
    return QString();
}

bool IndexDialogModel::IsOptionEnabled(IndexOption option) const
{
    if (m_kind == Kind::Index)
        return true;
    // A primary key offers only clustered, fill factor and file group, while an index offers every
    // option.
    return option == IndexOption::Clustered || option == IndexOption::FillFactor || option == IndexOption::FileGroup;
}

bool IndexDialogModel::IsOptionSet(IndexOption option) const
{
    switch (option) {
    case IndexOption::Clustered:
        return m_clustered;
    case IndexOption::IgnoreDuplicates:
        return m_ignoreDuplicates;
    case IndexOption::PadIndex:
        return m_padIndex;
    case IndexOption::RecomputeStatistics:
        return m_recompute;
    case IndexOption::Unique:
        return m_unique;
    case IndexOption::FillFactor:
        return m_fillFactorOn;
    default:
        return false;
    }
}

void IndexDialogModel::SetOption(IndexOption option, bool value)
{
    // A disabled option or an unchanged value leaves the model unmodified. FileGroup has no flag
    // here, so the switch ignores it.
    if (!IsOptionEnabled(option) || IsOptionSet(option) == value)
        return;
    switch (option) {
    case IndexOption::Clustered:
        m_clustered = value;
        break;
    case IndexOption::IgnoreDuplicates:
        m_ignoreDuplicates = value;
        break;
    case IndexOption::PadIndex:
        m_padIndex = value;
        break;
    case IndexOption::RecomputeStatistics:
        m_recompute = value;
        break;
    case IndexOption::Unique:
        m_unique = value;
        break;
    case IndexOption::FillFactor:
        m_fillFactorOn = value;
        break;
    default:
        return;
    }
    Touch();
}

void IndexDialogModel::SetFillFactor(int value)
{
    // Values are pulled into 1..100 before the change test, so 0 becomes 1 and 150 becomes 100.
    value = std::clamp(value, 1, 100);
    if (value == m_fillFactor)
        return;
    m_fillFactor = value;
    Touch();
}

void IndexDialogModel::SetFileGroup(const QString& group)
{
    if (group == m_fileGroup)
        return;
    m_fileGroup = group;
    Touch();
}

bool IndexDialogModel::CanApply() const
{
    return m_canManage && !m_name.isEmpty() && !m_checked.isEmpty() && m_modified;
}

bool IndexDialogModel::Apply()
{
    m_error.clear();
    bool ok = false;
    if (m_kind == Kind::PrimaryKey) {
        TTableKey key;
        key.DatabaseName = m_database;
        key.SetTableName(m_table);
        key.Name = m_name;
        key.FileGroup = m_fileGroup.trimmed();
        key.SetFillFactor(m_fillFactorOn ? m_fillFactor : 0);
        key.Columns = m_checked;
        key.Type = 1;
        key.Clustered = m_clustered;
        ok = m_new ? m_tables.CreatePrimaryKey(key) : m_tables.UpdateKey(key);
    } else {
        TTableIndex index;
        index.DatabaseName = m_database;
        index.SetTableName(m_table);
        index.Name = m_name;
        index.FileGroup = m_fileGroup.trimmed();
        index.SetFillFactor(m_fillFactorOn ? m_fillFactor : 0);
        index.Columns = m_checked;
        // The flags are packed into one bit set, the reverse of what ShowIndex reads out.
        index.Type = (m_clustered ? IndexType::Clustered : 0) | (m_ignoreDuplicates ? IndexType::IgnoreDupKey : 0)
                     | (m_padIndex ? IndexType::PadIndex : 0) | (m_unique ? IndexType::Unique : 0);
        index.NoRecompute = !m_recompute;
        ok = m_new ? m_tables.CreateIndex(index) : m_tables.UpdateIndex(index);
    }
    if (!ok)
        m_error = m_tables.Session().ErrorMessage();
    return ok;
}

} // namespace tessaly
