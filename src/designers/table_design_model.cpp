/*
 * Holds the table designer's editable state and applies its rules: the column list, the primary
 * key's column names, the server's indexed columns and a TTableKey describing the key. StartNew or
 * Open sets the mode. The grid then goes through CanEdit, SpinRange, Cell and SetCell, and through
 * ToggleKey, AddColumn and DeleteColumn. Of these, only DeleteColumn touches the server, dropping
 * an existing column at once; the rest change the in-memory columns. Save creates or alters the
 * table through the session and then reloads it, so afterwards the model mirrors the server. Key
 * membership is kept by column name, compared case-insensitively, so renames must carry over into
 * m_keyColumns.
 */
#include "designers/table_design_model.h"

#include <algorithm>

#include "foundation/message_box.h"
#include "server/sql_server.h"

namespace tessaly {

namespace {

// Shows information to the user through the shared message-box hook, for refusals the caller
// otherwise sees only as a false result.
void Inform(const QString& text)
{
    ShowMessageBox(MessageBoxKind::Information, text);
}

// Holds a spin value in its range, checking the top first; zero and negatives fall to the bottom.
// Example with {1, 8000}: 9000 gives 8000, 0 and -3 give 1, and 50 stays 50. With {0, 1000000} a
// seed of -5 gives 0.
int Clamp(int value, std::pair<int, int> range)
{
    if (value > range.second)
        return range.second;
    if (value < range.first || value <= 0)
        return range.first;
    return value;
}

} // namespace

TableDesignModel::TableDesignModel(TSQLServerTables& tables, QString database)
    : m_tables(tables), m_database(std::move(database))
{
}

// The name can change only while the table is new; for an existing table the call is ignored.
// Surrounding spaces are dropped, so " Orders " becomes "Orders".
void TableDesignModel::SetTableName(const QString& name)
{
    if (m_mode == Mode::New)
        m_tableName = name.trimmed();
}

bool TableDesignModel::IsModified() const
{
    // A key change counts even when no column's Modified flag is set, since ToggleKey and
    // RemoveFromKey put those flags back as they were.
    if (m_keyChanged)
        return true;
    return std::any_of(m_columns.begin(), m_columns.end(), [](const auto& column) { return column->Modified; });
}

QStringList TableDesignModel::DataTypeTexts() const
{
    QStringList texts;
    const TZanDataTypes& types = m_tables.DataTypes();
    for (int i = 0; i < types.Count(); ++i)
        texts.append(types.Item(i)->DisplayText());
    // Sorted case-insensitively, so the drop-down order does not follow the order of the session's
    // type list.
    texts.sort(Qt::CaseInsensitive);
    return texts;
}

void TableDesignModel::StartNew(const QStringList& existingTables)
{
    // Both modes are set: m_openingMode remembers that the window began with a new table even
    // after Save switches m_mode to Existing.
    m_mode = m_openingMode = Mode::New;
    m_columns.clear();
    m_keyColumns.clear();
    m_indexedColumns.clear();
    m_key.Clear();
    m_keyChanged = false;
    // Finds the first free default name, compared case-insensitively: with existing tables Table1
    // and table2, n ends at 3 and the name is Table3.
    int n = 1;
    while (existingTables.contains(QStringLiteral("Table%1").arg(n), Qt::CaseInsensitive))
        ++n;
    m_tableName = QStringLiteral("Table%1").arg(n);
}

bool TableDesignModel::Open(const QString& table)
{
    m_mode = m_openingMode = Mode::Existing;
    m_tableName = table.trimmed();
    return Reload();
}

bool TableDesignModel::Reload()
{
    // The previous error and the key-change flag are cleared first, since a reload after Save
    // starts from what the server now holds.
    m_error.clear();
    m_keyChanged = false;
    // Indexed columns are read before the columns. If either load fails, the columns are emptied
    // so the grid shows nothing, and the session's message is kept in m_error.
    if (!m_tables.GetIndexedColumns(m_database, m_tableName, m_indexedColumns)
        || !m_tables.LoadTableColumns(m_database, m_tableName, m_columns, &m_keyColumns)) {
        m_error = m_tables.Session().ErrorMessage();
        m_columns.clear();
        return false;
    }
    // The key of an existing table is described from the table itself, so that changing it later
    // finds its table.
    m_key.Clear();
    m_key.DatabaseName = m_database;
    m_key.SetTableName(m_tableName);
    bool found = false;
    m_tables.LoadKeyDetails(m_key, &found);
    // When the server reports no key details, the key is built from the key column names that
    // LoadTableColumns returned.
    if (!found) {
        m_key.SetTableName(m_tableName);
        m_key.Columns = m_keyColumns;
    }
    // Clears the session's error so that a successful reload leaves none behind for the next
    // operation that checks it.
    m_tables.Session().Error().Clear();
    return true;
}

bool TableDesignModel::AddColumn()
{
    // MaxColumns is 255, so adding a 256th column is refused with the information.
    if (ColumnCount() >= MaxColumns) {
        Inform(QStringLiteral("Cannot create more than ") + QString::number(MaxColumns) + QStringLiteral(" columns."));
        return false;
    }
    // The default number starts at the count plus one and climbs past names already taken. With
    // Column1, Column2 and Column4, n starts at 4, which is taken, so the new column is Column5.
    // Row -1 excludes no row from the check.
    int n = ColumnCount() + 1;
    while (IsNameTaken(-1, QStringLiteral("Column%1").arg(n)))
        ++n;
    auto column = std::make_unique<TZanColumn>();
    column->SetName(QStringLiteral("Column%1").arg(n));
    column->SetDataType(m_tables.DataTypes().FindByName(QStringLiteral("char")));
    m_columns.push_back(std::move(column));
    return true;
}

bool TableDesignModel::DeleteColumn(int row, const std::function<bool()>& inUse)
{
    // Rows out of range are refused without a message.
    if (row < 0 || row >= ColumnCount())
        return false;
    TZanColumn& column = Column(row);
    // The in-use check comes before any server call, so a table open in a data window is left
    // untouched.
    if (inUse && inUse()) {
        Inform(QStringLiteral("Cannot delete the column '") + column.Name() + QStringLiteral("'.\r\nThe table '")
               + m_tableName + QStringLiteral("' is currently in use."));
        return false;
    }
    // A column that exists on the server is dropped at once by its original name, before the list
    // changes. If the drop fails, the session's error is shown and the design stays as it was. A
    // new column needs no server call.
    if (!column.New && !m_tables.DropColumn(m_database, m_tableName, column.OriginalName)) {
        m_tables.Session().Error().Show();
        return false;
    }
    // Taking a key column out marks the key changed, so a later Save alters the primary key.
    if (m_keyColumns.contains(column.Name(), Qt::CaseInsensitive)) {
        RemoveFromKey(column.Name());
        m_keyChanged = true;
    }
    m_indexedColumns.removeAll(column.Name());
    m_columns.erase(m_columns.begin() + row);
    return true;
}

const TZanDataType* TableDesignModel::TypeOf(int row) const
{
    return Column(row).DataType();
}

bool TableDesignModel::TypeAllowsNulls(int row) const
{
    // A column without a type allows nulls. Otherwise the base system type's flag decides, and a
    // type's own flag is used only when it has no system type.
    const TZanDataType* type = TypeOf(row);
    if (!type)
        return true;
    const TZanSystemDataType* base = type->SystemType();
    return base ? base->AllowNulls : type->AllowNulls;
}

bool TableDesignModel::IsIndexed(int row) const
{
    // Indexes come from the server by original name, so a renamed existing column still counts as
    // indexed, and a new column never does.
    const TZanColumn& column = Column(row);
    return !column.New && m_indexedColumns.contains(column.OriginalName, Qt::CaseInsensitive);
}

bool TableDesignModel::CanEdit(int row, TableGridColumn cell) const
{
    // New columns may change most cells, while an existing column that is indexed keeps its type,
    // length, precision and scale. Rows out of range are never editable.
    if (row < 0 || row >= ColumnCount())
        return false;
    const TZanColumn& column = Column(row);
    const TZanDataType* type = column.DataType();
    const bool isNew = column.New;
    const bool indexed = IsIndexed(row);
    const bool newMode = m_mode == Mode::New;
    const bool userType = type && type->IsUserDefined();
    switch (cell) {
    case TableGridColumn::Name:
        return true;
    case TableGridColumn::DataType:
        // An existing, unindexed column may change type unless IsUnindexableType holds for its
        // type name; in that case only a column whose structure already changed may.
        return isNew || (!indexed && (column.StructureChanged || !IsUnindexableType(column.TypeName())));
    case TableGridColumn::Length:
        // A user-defined type brings its own length.
        return column.TakesLength() && !userType && (isNew || !indexed);
    case TableGridColumn::AllowNulls:
        // A new column's nulls can be set only while the whole table is new. An existing column's
        // nulls can be set only if it is outside the key and unindexed.
        if (isNew)
            return newMode && TypeAllowsNulls(row);
        return !column.InPrimaryKey() && TypeAllowsNulls(row) && !indexed;
    case TableGridColumn::Default:
        // Defaults are refused for user-defined types, timestamp columns and identity columns;
        // SetCell empties the default when identity is turned on.
        return !userType && column.TypeName().compare(QLatin1String("timestamp"), Qt::CaseInsensitive) != 0
               && !column.Identity();
    case TableGridColumn::Precision:
    case TableGridColumn::Scale:
        return column.IsNumeric() && (isNew || !indexed);
    case TableGridColumn::Identity: {
        // Identity is offered only for a new column of a new table whose type allows it, and only
        // while no other column holds identity, so the table has at most one.
        if (!isNew || !newMode || !type || !type->AllowIdentity)
            return false;
        const bool otherIdentity = std::any_of(m_columns.begin(), m_columns.end(), [&](const auto& other) {
            return other.get() != &column && other->Identity();
        });
        return !otherIdentity;
    }
    case TableGridColumn::IdentitySeed:
    case TableGridColumn::IdentityIncrement:
        return isNew && column.Identity();
    case TableGridColumn::RowGuid:
        // Row GUID needs a new column whose base system type is uniqueidentifier.
        return isNew && type && type->SystemType()
               && type->SystemType()->Name.compare(QLatin1String("uniqueidentifier"), Qt::CaseInsensitive) == 0;
    default:
        return false;
    }
}

std::pair<int, int> TableDesignModel::SpinRange(int row, TableGridColumn cell) const
{
    // The type may be null; the ranges below then fall back to an upper bound of 1, or 0 for
    // scale.
    const TZanDataType* type = TypeOf(row);
    switch (cell) {
    case TableGridColumn::Length:
        // Length runs from 1 to the type's maximum, never below 1: a type reporting 0 gives {1,
        // 1}.
        return {1, std::max(1, type ? type->MaximumLength() : 1)};
    case TableGridColumn::Precision:
        return {1, std::max<int>(1, type ? type->Precision : 1)};
    // Example: a type MaxScale of 38 and a column precision of 10 give the range {0, 10}.
    case TableGridColumn::Scale:
        // No more digits after the point than the precision holds.
        return {0, std::min<int>(type ? type->MaxScale : 0, Column(row).Precision())};
    case TableGridColumn::IdentitySeed:
        return {0, 1000000};
    case TableGridColumn::IdentityIncrement:
        return {1, 1000000};
    default:
        // Cells without a spinner get {0, 0}.
        return {0, 0};
    }
}

bool TableDesignModel::IsNameTaken(int row, const QString& name) const
{
    // The candidate is trimmed and compared case-insensitively. The row being renamed is skipped,
    // so changing only the case of a column's own name is allowed.
    for (int i = 0; i < ColumnCount(); ++i)
        if (i != row && Column(i).Name().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TableDesignModel::RemoveFromKey(const QString& name)
{
    // Walks backward so that removeAt does not skip the entry after a match.
    for (int i = m_keyColumns.size() - 1; i >= 0; --i)
        if (m_keyColumns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            m_keyColumns.removeAt(i);
    for (auto& column : m_columns)
        if (column->Name().compare(name, Qt::CaseInsensitive) == 0) {
            // The Modified flag is put back, since a key change is tracked by m_keyChanged rather
            // than per column.
            const bool modified = column->Modified;
            column->SetInPrimaryKey(false);
            column->Modified = modified;
        }
}

bool TableDesignModel::SetCell(int row, TableGridColumn cell, const QVariant& value)
{
    // Each write goes through CanEdit first, so a cell that may not be edited is refused without a
    // message.
    if (!CanEdit(row, cell))
        return false;
    TZanColumn& column = Column(row);
    switch (cell) {
    case TableGridColumn::Name: {
        const QString name = value.toString().trimmed();
        // An empty name, or one another row uses, is refused with the information, and the old
        // name stays.
        if (name.isEmpty() || IsNameTaken(row, name)) {
            Inform(QStringLiteral("Invalid column name '") + name + QLatin1Char('\''));
            return false;
        }
        const QString old = column.Name();
        column.SetName(name);
        // Key entries holding the old name take the new one, since the key is kept by name.
        for (QString& key : m_keyColumns)
            if (key.compare(old, Qt::CaseInsensitive) == 0)
                key = column.Name();
        return true;
    }
    case TableGridColumn::DataType: {
        // The value is the drop-down's display text, looked up among the session's types.
        const TZanDataType* type = m_tables.DataTypes().FindByDisplayText(value.toString());
        if (!type) {
            Inform(QStringLiteral("Cannot find data type '") + value.toString() + QLatin1Char('\''));
            return false;
        }
        const bool wasKey = column.InPrimaryKey();
        column.SetDataType(type);
        // A key column whose new type brought nulls back on is made not-null again, and identity
        // is dropped when the new type cannot carry it.
        if (wasKey && column.AllowNulls())
            column.SetAllowNulls(false);
        if (!type->AllowIdentity)
            column.SetIdentity(false);
        return true;
    }
    case TableGridColumn::Length:
        column.SetLength(Clamp(value.toInt(), SpinRange(row, cell)));
        return true;
    case TableGridColumn::AllowNulls: {
        const bool nulls = value.toBool();
        // Turning nulls on for a key column first takes it out of the key through ToggleKey, whose
        // removal branch works in either mode.
        if (nulls && m_keyColumns.contains(column.Name(), Qt::CaseInsensitive)) {
            Inform(QStringLiteral("The column '") + column.Name() + QStringLiteral("' is in the primary key."));
            ToggleKey(row);
        }
        column.SetAllowNulls(nulls);
        return true;
    }
    case TableGridColumn::Default:
        column.SetDefault(value.toString());
        return true;
    case TableGridColumn::Precision:
        // After precision is lowered, scale is brought down to it: with precision 10 and scale 4,
        // setting precision 2 leaves scale 2.
        column.SetPrecision(std::int16_t(Clamp(value.toInt(), SpinRange(row, cell))));
        if (column.Scale() > column.Precision())
            column.SetScale(column.Precision());
        return true;
    case TableGridColumn::Scale: {
        const auto range = SpinRange(row, cell);
        // Scale uses std::clamp, so 0 stays 0 here; with range {0, 5} a value of 7 becomes 5.
        column.SetScale(std::int16_t(std::clamp(value.toInt(), range.first, range.second)));
        return true;
    }
    case TableGridColumn::Identity:
        // Turning identity on empties the default and clears nulls, in step with CanEdit refusing
        // defaults on identity columns.
        if (value.toBool()) {
            column.SetDefault(QString());
            column.SetAllowNulls(false);
            column.SetIdentity(true);
        } else {
            column.SetIdentity(false);
        }
        return true;
    case TableGridColumn::IdentitySeed:
        // Seed and increment are held by Clamp: a seed runs from 0 to 1000000, an increment from 1
        // to 1000000.
        column.SetIdentitySeed(Clamp(value.toInt(), SpinRange(row, cell)));
        return true;
    case TableGridColumn::IdentityIncrement:
        column.SetIdentityIncrement(Clamp(value.toInt(), SpinRange(row, cell)));
        return true;
    case TableGridColumn::RowGuid:
        column.SetRowGuid(value.toBool());
        return true;
    default:
        return false;
    }
}

QVariant TableDesignModel::Cell(int row, TableGridColumn cell) const
{
    const TZanColumn& column = Column(row);
    switch (cell) {
    case TableGridColumn::Name:
        return column.Name();
    case TableGridColumn::DataType:
        // A column without a type shows an empty type text.
        return column.DataType() ? column.DataType()->DisplayText() : QString();
    case TableGridColumn::Length:
        return column.Length();
    case TableGridColumn::AllowNulls:
        return column.AllowNulls();
    case TableGridColumn::Default:
        return column.Default();
    case TableGridColumn::Precision:
        return int(column.Precision());
    case TableGridColumn::Scale:
        return int(column.Scale());
    case TableGridColumn::Identity:
        return column.Identity();
    case TableGridColumn::IdentitySeed:
        // Seed and increment read as empty when the column has no identity, so those cells show
        // blank.
        return column.Identity() ? QVariant(column.IdentitySeed()) : QVariant();
    case TableGridColumn::IdentityIncrement:
        return column.Identity() ? QVariant(column.IdentityIncrement()) : QVariant();
    case TableGridColumn::RowGuid:
        return column.RowGuid();
    default:
        return {};
    }
}

int TableDesignModel::RowImage(int row) const
{
    // The key image is checked first, so a key column that is also indexed shows as a key.
    if (m_keyColumns.contains(Column(row).Name(), Qt::CaseInsensitive))
        return TableRowImage::PrimaryKey;
    if (IsIndexed(row))
        return TableRowImage::Indexed;
    return TableRowImage::Other;
}

bool TableDesignModel::CanChangeKey() const
{
    // The key can be changed only while the table is new and has at least one column.
    return m_mode == Mode::New && ColumnCount() > 0;
}

bool TableDesignModel::ToggleKey(int row)
{
    if (row < 0 || row >= ColumnCount())
        return false;
    TZanColumn& column = Column(row);
    // Removal is allowed in any mode and marks the key changed; only adding needs CanChangeKey.
    if (m_keyColumns.contains(column.Name(), Qt::CaseInsensitive)) {
        RemoveFromKey(column.Name());
        m_keyChanged = true;
        return true;
    }
    if (!CanChangeKey())
        return false;
    // A nullable column cannot join the key; the user is told and nothing changes.
    if (column.AllowNulls()) {
        Inform(QStringLiteral("Cannot include nullable column '") + column.Name() + QStringLiteral("' in the primary key."));
        return false;
    }
    m_keyColumns.append(column.Name());
    // As in RemoveFromKey, the column's Modified flag survives the change.
    const bool modified = column.Modified;
    column.SetInPrimaryKey(true);
    column.Modified = modified;
    m_keyChanged = true;
    return true;
}

bool TableDesignModel::Save(const std::function<bool()>& inUse)
{
    // Both messages are cleared, so Warnings only reflects this save.
    m_error.clear();
    m_warnings.clear();
    TSQLServer& session = m_tables.Session();
    if (m_mode == Mode::New) {
        // If creation fails, the model stays in the new mode and keeps the session's message.
        if (!m_tables.CreateTable(m_database, m_tableName, m_columns)) {
            m_error = session.ErrorMessage();
            return false;
        }
        m_warnings = m_tables.Warnings;
        // After creation the model is Existing even if the key then fails; that failure goes into
        // m_error and is reported after the reload.
        m_mode = Mode::Existing;
        m_key.Clear();
        m_key.DatabaseName = m_database;
        m_key.SetTableName(m_tableName);
        m_key.Columns = m_keyColumns;
        // A table without key columns gets no primary key call.
        if (!m_key.Columns.isEmpty() && !m_tables.CreatePrimaryKey(m_key))
            m_error = session.ErrorMessage();
        m_keyChanged = false;
    } else {
        // Altering is refused while a data window has the table open.
        if (inUse && inUse()) {
            m_error = QStringLiteral("Cannot alter table '") + m_tableName + QStringLiteral("'.\r\nThe table is currently in use.");
            return false;
        }
        if (!m_tables.AlterTable(m_database, m_tableName, m_columns)) {
            // The edits stay: each step that succeeded already marked its columns as saved.
            m_error = session.ErrorMessage();
            return false;
        }
        m_warnings = m_tables.Warnings;
        // The primary key is altered only when it changed. m_key keeps the table name found by
        // Reload and falls back to the current name.
        if (m_keyChanged) {
            m_key.DatabaseName = m_database;
            if (m_key.TableName().isEmpty())
                m_key.SetTableName(m_tableName);
            m_key.Columns = m_keyColumns;
            if (!m_tables.AlterPrimaryKey(m_key))
                m_error = session.ErrorMessage();
        }
    }
    // Reload clears m_error, so a key failure is saved here and put back; the result is true only
    // when no error remains. If the reload itself fails, its message replaces the key's.
    const QString keyError = m_error;
    if (!Reload())
        return false;
    m_error = keyError;
    return m_error.isEmpty();
}

} // namespace tessaly
