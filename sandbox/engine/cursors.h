// Transact-SQL cursors: their rows, position and scope, and the parsing of cursor statements.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/sql/session.h"
#include "sandbox/engine/translator.h"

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

// Reads DECLARE … CURSOR, OPEN, FETCH, CLOSE and DEALLOCATE from the translator's position.
bool isCursorStatement(const Translator& t);
Plan cursorStatement(Translator& t);
// WHERE CURRENT OF [GLOBAL] name, after WHERE: the condition that picks the cursor's current row.
bool isCurrentOf(const Translator& t);
QString currentOfCondition(Translator& t, TranslateContext* context, const QStringList& table);

} // namespace tessaly::sandbox
