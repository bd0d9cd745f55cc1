// Views that INSERT, UPDATE and DELETE reach through: one base table, each column one of its own or derived.
#pragma once

#include <functional>
#include <QList>
#include <QString>
#include <QStringList>

#include "sandbox/engine/lexer.h"
#include "sandbox/engine/translator.h"

namespace tessaly::sandbox {

// A view that INSERT, UPDATE and DELETE reach through: one base table, each view column either one
// of its columns or derived.
struct UpdatableView {
    QString name;            // the view's name
    TableTarget base;        // the base table, with its columns
    QString baseAlias;       // the name the view's text gives the base table (alias or table name)
    QStringList columns;     // the view's column names, in order
    QStringList baseColumns; // per view column: the base column, empty when derived or constant
    QString text;            // the view's definition and its tokens, for its WHERE clause
    QList<Token> tokens;
    int whereToken = -1;     // first token of the WHERE condition, -1 for none
    bool checkOption = false;

    // The base column behind a view column; throws 207 for an unknown column and 4406 for a derived one.
    QString baseColumn(const QString& viewColumn) const;
};

// Reads a view's definition. Throws 4405 when the view joins several tables and 4403 when it
// groups, aggregates or combines rows (DISTINCT, TOP, GROUP BY, UNION): rows of such a view cannot
// be changed.
UpdatableView readUpdatableView(const QString& viewName, const QString& definition,
                                const std::function<TableTarget(const QStringList&)>& resolve);

} // namespace tessaly::sandbox
