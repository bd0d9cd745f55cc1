#pragma once

#include <functional>
#include <memory>
#include <vector>
#include <QString>
#include <QStringList>

#include "server/zan_column.h"
#include "server/zan_data_types.h"
#include "server/zan_index.h"

namespace tessaly {

class TSQLServer;
namespace dmo {
class Database;
class QueryResults;
}

using TZanColumnList = std::vector<std::unique_ptr<TZanColumn>>;

// The table operations of a server session: data types, columns, defaults, the primary key and
// indexes. Each returns success and leaves its message in the session's error record.
class TSQLServerTables {
public:
    explicit TSQLServerTables(TSQLServer& session) : m_session(session) {}

    TSQLServer& Session() const { return m_session; }
    TZanDataTypes& DataTypes() { return m_types; }
    // Called with every statement before it is sent.
    std::function<void(const QString&)> OnStatement;
    // What went wrong after a change succeeded (a default that could not be set on a new table).
    QString Warnings;

    bool LoadDataTypes(const QString& database);
    // The columns of a table, loaded with their types (the data types are loaded first), and the
    // names of its primary-key columns.
    bool LoadTableColumns(const QString& database, const QString& table, TZanColumnList& columns,
                          QStringList* keyColumns = nullptr);
    // Names of the table's columns that take part in an index.
    bool GetIndexedColumns(const QString& database, const QString& table, QStringList& names);
    bool GetFileGroups(const QString& database, QStringList& names);
    // Whether the connected login may create and change indexes in the database (sysadmin,
    // db_owner or db_ddladmin).
    bool CanManageIndexes(const QString& database, bool& allowed);

    bool CreateTable(const QString& database, const QString& table, const TZanColumnList& columns);
    // Renames, then alters changed columns, then adds new ones, then replaces changed defaults.
    bool AlterTable(const QString& database, const QString& table, const TZanColumnList& columns);
    bool ApplyDefaults(const QString& database, const QString& table, const TZanColumnList& columns,
                       bool changedOnly);
    bool DropColumn(const QString& database, const QString& table, const QString& column);

    bool CreatePrimaryKey(TTableKey& key);
    // Replaces the table's primary key with the key's columns; with none the key is dropped only.
    bool AlterPrimaryKey(TTableKey& key);
    bool DeletePrimaryKey(const QString& database, const QString& table);
    // Fills name, columns, clustered, fill factor and file group of the table's primary key;
    // false with no error when the table has none (`found` tells).
    bool LoadKeyDetails(TTableKey& key, bool* found = nullptr);
    bool UpdateKey(TTableKey& key);

    bool CreateIndex(const TTableIndex& index);
    bool LoadIndex(TTableIndex& index);
    // Drops and creates the index in one transaction: a create that fails keeps the old index.
    bool UpdateIndex(const TTableIndex& index);
    bool DeleteIndex(const QString& database, const QString& table, const QString& name);
    bool RebuildIndex(const QString& database, const QString& table, const QString& name);

private:
    std::shared_ptr<dmo::Database> Database(const QString& name, const QString& format);
    // Clears the session's record, finds the database and runs `body` in it; what `body` throws
    // becomes the failure in `format`, after the `subject` arguments.
    bool InDatabase(const QString& database, const QString& format, const std::function<void(dmo::Database&)>& body,
                    const QStringList& subject = {});
    void Execute(dmo::Database& database, const QString& command);
    dmo::QueryResults Query(dmo::Database& database, const QString& command);
    // The table's object id, or 0 with "Cannot find table '…'" thrown.
    int TableId(dmo::Database& database, const QString& table);
    // Runs `steps` inside one transaction; rolls back when one throws, then rethrows.
    void InTransaction(dmo::Database& database, const QStringList& steps);
    bool Fail(const QString& format, const QStringList& args);
    bool ReplaceDefault(dmo::Database& database, const QString& table, int tableId, const TZanColumn& column,
                        const QStringList& defaultObjects);
    QString ExistingPrimaryKey(dmo::Database& database, int tableId);

    TSQLServer& m_session;
    TZanDataTypes m_types;
};

} // namespace tessaly
