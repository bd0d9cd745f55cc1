// Transact-SQL cursors: their rows, position and scope, and the parsing of cursor statements.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/sql/session.h"
#include "sandbox/engine/cursor_statement.h"

namespace tessaly::sandbox {

// A Transact-SQL cursor. Its rows are a snapshot taken when it is opened; when they come from one
// table, each row remembers its rowid so that UPDATE/DELETE … WHERE CURRENT OF reach it.
struct Cursor {
    QString name;
    QString selectText; // the T-SQL query, run at OPEN
    bool global = true;
    bool scroll = false;
    QString kind;       // STATIC, KEYSET, DYNAMIC, FAST_FORWARD or empty
    bool readOnly = false;

    bool open = false;
    QList<sql::ColumnInfo> columns;
    QList<QList<QVariant>> rows; // SQLite storage form
    QList<qint64> rowids;        // empty when the rows are not one table's
    QStringList baseTable;       // the table the rowids belong to, as named in the query
    qint64 position = -1;        // -1 before the first row, rows.size() after the last
};

} // namespace tessaly::sandbox
