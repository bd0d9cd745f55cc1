#pragma once

#include <functional>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "server/sql_server_tables.h"

namespace tessaly {

// The cells of a row of the table designer's grid.
enum class TableGridColumn {
    Icon = 0,
    Name,
    DataType,
    Length,
    AllowNulls,
    Default,
    Precision,
    Scale,
    Identity,
    IdentitySeed,
    IdentityIncrement,
    RowGuid,
    Count
};

// The row images: a primary-key column, an indexed column of an existing table, any other column.
namespace TableRowImage {
constexpr int Other = 7;
constexpr int PrimaryKey = 8;
constexpr int Indexed = 10;
} // namespace TableRowImage

// What the table designer edits and how: the columns, the primary key, which cells may be edited,
// the naming of new tables and columns, and creating or altering the table through the session.
// Information for the user goes through the message-box hook.
class TableDesignModel {
public:
    static constexpr int MaxColumns = 255;

    enum class Mode { New, Existing };

    TableDesignModel(TSQLServerTables& tables, QString database);

    Mode CurrentMode() const { return m_mode; }
    Mode OpeningMode() const { return m_openingMode; }
    QString Database() const { return m_database; }
    QString TableName() const { return m_tableName; }
    void SetTableName(const QString& name);

    const TZanColumnList& Columns() const { return m_columns; }
    int ColumnCount() const { return int(m_columns.size()); }
    TZanColumn& Column(int row) const { return *m_columns.at(std::size_t(row)); }
    const QStringList& KeyColumns() const { return m_keyColumns; }
    const QStringList& IndexedColumns() const { return m_indexedColumns; }
    const TTableKey& Key() const { return m_key; }
    bool KeyChanged() const { return m_keyChanged; }
    // Any column modified, or the key changed.
    bool IsModified() const;
    // The data types' display texts, sorted, for the type drop-down.
    QStringList DataTypeTexts() const;

    // A new table: "Table" + the smallest number from 1 that names none of `existingTables`.
    void StartNew(const QStringList& existingTables);
    // An existing table: its columns, indexed columns and primary key; false with the session's
    // message (and no columns) when it cannot be loaded.
    bool Open(const QString& table);

    // A column named "Column" + n of type char; refused (with the information) at 255 columns.
    bool AddColumn();
    // Drops a column that exists on the server at once, then takes it out of the key and the list.
    // `inUse` tells whether a data window has the table open. False with the reason shown.
    bool DeleteColumn(int row, const std::function<bool()>& inUse);

    bool IsIndexed(int row) const;
    bool CanEdit(int row, TableGridColumn cell) const;
    // The spin range of a cell: length, precision, scale, seed, increment.
    std::pair<int, int> SpinRange(int row, TableGridColumn cell) const;
    // Whether another row already has the name.
    bool IsNameTaken(int row, const QString& name) const;
    // Writes an edited cell back into the column; false with the reason shown (a name taken, an
    // unknown type). Spin values are held within their range; checking nulls on a key column takes it
    // out of the key; checking identity empties the default and clears nulls.
    bool SetCell(int row, TableGridColumn cell, const QVariant& value);
    QVariant Cell(int row, TableGridColumn cell) const;
    int RowImage(int row) const;

    // Puts the column into the key or takes it out; a nullable column is refused with the
    // information. Only in the new mode.
    bool CanChangeKey() const;
    bool ToggleKey(int row);

    bool CanAddColumn() const { return !m_tableName.isEmpty(); }
    bool CanDeleteColumn() const { return !m_tableName.isEmpty() && ColumnCount() > 0; }
    bool CanCreate() const { return !m_tableName.isEmpty() && ColumnCount() > 0; }
    bool CanAlter() const { return CanCreate() && IsModified(); }
    bool CanSave() const { return m_mode == Mode::New ? CanCreate() : CanAlter(); }

    // Creates the table and its primary key, or alters it (refused while `inUse`), then reloads it.
    // False with the message in Error(); Warnings() holds what failed after a success.
    bool Save(const std::function<bool()>& inUse);
    const QString& ErrorText() const { return m_error; }
    const QString& Warnings() const { return m_warnings; }

private:
    bool Reload();
    const TZanDataType* TypeOf(int row) const;
    bool TypeAllowsNulls(int row) const;
    void RemoveFromKey(const QString& name);

    TSQLServerTables& m_tables;
    QString m_database;
    QString m_tableName;
    Mode m_mode = Mode::New;
    Mode m_openingMode = Mode::New;
    TZanColumnList m_columns;
    QStringList m_indexedColumns;
    QStringList m_keyColumns;
    TTableKey m_key;
    bool m_keyChanged = false;
    QString m_error;
    QString m_warnings;
};

} // namespace tessaly
