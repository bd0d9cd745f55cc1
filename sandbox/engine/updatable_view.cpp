// Views that INSERT, UPDATE and DELETE reach through: one base table, each column one of its own or derived.
#include "sandbox/engine/updatable_view.h"

#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/errors.h"
#include "sandbox/engine/functions.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace {

SqlError multipleTables(const QString& view)
{
    return SqlError(4405, 16, QStringLiteral("View or function '%1' is not updatable because the modification affects multiple base tables.").arg(view));
}

SqlError aggregates(const QString& view)
{
    return SqlError(4403, 16, QStringLiteral("View or function '%1' is not updatable because it contains aggregates.").arg(view));
}

bool isName(const Token& t)
{
    return t.kind == Token::QuotedIdentifier || (t.kind == Token::Identifier && !isReservedWord(t.text));
}

} // namespace

// Compares names case-insensitively and stops at the first match. A matching column whose base is
// empty (a derived or constant item) throws 4406 instead of returning. A name that matches no view
// column throws the invalid-column error.
QString UpdatableView::baseColumn(const QString& viewColumn) const
{
    for (int i = 0; i < columns.size(); ++i) {
        if (compareCaseInsensitive(columns[i], viewColumn) != 0)
            continue;
        if (baseColumns[i].isEmpty())
            throw SqlError(4406, 16, QStringLiteral("Update or insert of view or function '%1' failed because it contains a derived or constant field.").arg(name));
        return baseColumns[i];
    }
    throw err::invalidColumn(viewColumn);
}

// Walks the view's tokens once, using a single index `i`, through four stages: the header up to
// SELECT, the select list, the FROM table, and the tail. Any shape it does not accept throws 4403
// or 4405. `resolve` runs only after every check has passed.
UpdatableView readUpdatableView(const QString& viewName, const QString& definition,
                                const std::function<TableTarget(const QStringList&)>& resolve)
{
    UpdatableView v;
    v.name = viewName;
    v.text = definition;
    v.tokens = tokenize(definition);
    const QList<Token>& t = v.tokens;
    const int n = int(t.size());
    // CREATE VIEW name [(columns)] [WITH …] AS SELECT …
    int i = 0;
    QStringList listed;
    // Only the first parenthesised list whose first token is a name is collected, as the view's
    // column list. For example, `CREATE VIEW v (a, b) AS SELECT x, y FROM t` gives `listed` = a,
    // b.
    while (i < n && !t[i].isWord("SELECT")) {
        if (t[i].isOp("(") && listed.isEmpty() && i + 1 < n && isName(t[i + 1])) {
            for (++i; i < n && !t[i].isOp(")"); ++i)
                if (isName(t[i]))
                    listed.append(t[i].text);
        }
        ++i;
    }
    // Reaching the end without finding SELECT is reported as 4403, like the other unreadable
    // shapes.
    if (i >= n)
        throw aggregates(viewName);
    ++i;
    if (t[i].isWord("DISTINCT") || t[i].isWord("TOP"))
        throw aggregates(viewName);
    if (t[i].isWord("ALL"))
        ++i;
    // the select list: plain columns (optionally qualified or aliased) map to the base table
    QStringList qualifiers;
    for (;;) {
        const int start = i;
        int depth = 0;
        // An item ends at a comma or FROM only at parenthesis depth 0. This keeps `CAST(a AS int),
        // b` as two items rather than splitting inside the call.
        while (i < n && t[i].kind != Token::End && !(depth == 0 && (t[i].isOp(",") || t[i].isWord("FROM")))) {
            if (t[i].isOp("("))
                ++depth;
            else if (t[i].isOp(")"))
                --depth;
            ++i;
        }
        QList<Token> item = t.mid(start, i - start);
        QString alias;
        // Two alias forms are accepted: T-SQL's `alias = expr`, or `expr [AS] alias`, where the
        // last token is a name or a string. The check on the token before it keeps `p.name` from
        // being read as an alias. For example, `price * 2 AS total` gives alias `total` and item
        // `price * 2`.
        if (item.size() >= 3 && isName(item[0]) && item[1].isOp("=")) {
            alias = item[0].text;
            item = item.mid(2);
        } else if (item.size() >= 2 && (isName(item.last()) || item.last().kind == Token::String)
                   && !(item.size() >= 2 && item[item.size() - 2].isOp("."))) {
            alias = item.last().text;
            item.removeLast();
            if (!item.isEmpty() && item.last().isWord("AS"))
                item.removeLast();
        }
        QString base;
        // Only a bare column or a `qualifier.column` maps to a base column. For example, `p.name`
        // gives base `name` and records `p` to be checked against the FROM table later.
        if (item.size() == 1 && isName(item[0])) {
            base = item[0].text;
        } else if (item.size() == 3 && isName(item[0]) && item[1].isOp(".") && isName(item[2])) {
            base = item[2].text;
            qualifiers.append(item[0].text);
        } else {
            // Any other item is derived, and its base stays empty. Its identifiers, other than the
            // listed keywords, are scanned so that an aggregate call anywhere in it throws 4403.
            for (const Token& k : item)
                if (k.kind == Token::Identifier && !k.isWord("CASE") && !k.isWord("WHEN") && !k.isWord("THEN") && !k.isWord("ELSE")
                    && !k.isWord("END") && !k.isWord("AND") && !k.isWord("OR") && !k.isWord("NOT") && !k.isWord("NULL")
                    && !k.isWord("IS") && !k.isWord("AS") && !k.isWord("CAST") && !k.isWord("CONVERT")) {
                    static const QStringList aggregateNames = {"COUNT", "SUM", "AVG", "MIN", "MAX", "COUNT_BIG"};
                    if (aggregateNames.contains(k.text.toUpper()))
                        throw aggregates(viewName);
                }
            if (!item.isEmpty() && item.first().isOp("*"))
                throw aggregates(viewName); // SELECT * views are stored expanded by the server; not read here
        }
        // `columns` and `baseColumns` grow together, one entry per select item, so their indexes
        // stay parallel for `baseColumn`.
        v.columns.append(alias.isEmpty() ? base : alias);
        v.baseColumns.append(base);
        if (i >= n || !t[i].isOp(","))
            break;
        ++i;
    }
    if (i >= n || !t[i].isWord("FROM"))
        throw aggregates(viewName);
    ++i;
    // FROM one table [AS alias]
    QStringList parts;
    // Collects the dotted table name. Each extra dot adds an empty part for a skipped level. For
    // example, `sales..orders` gives the parts sales, "", orders.
    while (i < n && isName(t[i])) {
        parts.append(t[i].text);
        ++i;
        if (i < n && t[i].isOp(".")) {
            ++i;
            while (i < n && t[i].isOp(".")) {
                parts.append(QString());
                ++i;
            }
        } else {
            break;
        }
    }
    if (parts.isEmpty())
        throw multipleTables(viewName);
    // Without an alias, the table's own name is what qualifiers in the select list must use.
    v.baseAlias = parts.last();
    if (i < n && t[i].isWord("AS"))
        ++i;
    if (i < n && isName(t[i]))
        v.baseAlias = t[i++].text;
    // A comma or join keyword after the table means a second table, which throws 4405.
    if (i < n && (t[i].isOp(",") || t[i].isWord("JOIN") || t[i].isWord("INNER") || t[i].isWord("LEFT") || t[i].isWord("RIGHT")
                  || t[i].isWord("FULL") || t[i].isWord("CROSS")))
        throw multipleTables(viewName);
    // Records the index just past WHERE, so the condition can be read later from `tokens`.
    if (i < n && t[i].isWord("WHERE"))
        v.whereToken = i + 1;
    // Scans the rest of the text for grouping or UNION, which throw 4403, and for `WITH CHECK
    // OPTION`.
    for (int k = i; k < n; ++k) {
        if (t[k].isWord("GROUP") || t[k].isWord("HAVING") || t[k].isWord("UNION"))
            throw aggregates(viewName);
        if (t[k].isWord("WITH") && k + 2 < n && t[k + 1].isWord("CHECK") && t[k + 2].isWord("OPTION"))
            v.checkOption = true;
    }
    // Each qualifier must name either the alias or the table. Any other qualifier refers to a
    // second table.
    for (const QString& q : qualifiers)
        if (compareCaseInsensitive(q, v.baseAlias) != 0 && compareCaseInsensitive(q, parts.last()) != 0)
            throw multipleTables(viewName);
    // The header's column list replaces the select-list names only when the counts match.
    // Otherwise the names come from the items and their aliases.
    if (!listed.isEmpty() && listed.size() == v.columns.size())
        v.columns = listed;
    v.base = resolve(parts);
    return v;
}

} // namespace tessaly::sandbox

// ---------------------------------------------------------------- the session's side

namespace tessaly::sandbox {

// Rebuilds the view's definition by concatenating its syscomments rows in `colid` order, then
// parses it.
std::shared_ptr<const UpdatableView> EngineSession::updatableView(const TableTarget& view)
{
    const QVariant text = queryValue(m_db, QStringLiteral("SELECT group_concat(text, '') FROM (SELECT text FROM %1.syscomments WHERE id = ?1 ORDER BY colid)")
                                               .arg(quoteId(view.schema)), {view.objectId});
    const QString database = view.database;
    return std::make_shared<const UpdatableView>(readUpdatableView(view.name, text.toString(), [&](const QStringList& parts) {
        // names in the view's text are read in the view's own database
        QStringList full = parts;
        // Pads the name parts to database, schema and table. A two-part name gets the view's
        // database in front. A one-part name gets an empty schema and then the database, so `t`
        // becomes [database, "", t].
        while (full.size() < 3)
            full.prepend(full.size() == 2 ? database : QString());
        const TableTarget base = resolveTable(full, true);
        // A base that is itself a view is refused with 40000, so only one level is ever reached
        // through.
        if (base.view)
            throw SqlError(40000, 16, QStringLiteral("The sandbox server cannot modify data through the view '%1', which is built on another view.").arg(view.name));
        return base;
    }));
}

} // namespace tessaly::sandbox
