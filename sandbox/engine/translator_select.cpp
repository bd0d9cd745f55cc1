// SELECT: table sources, joins, the select list, GROUP BY, UNION and ORDER BY.
#include "sandbox/engine/translator.h"
#include "sandbox/engine/translator_support.h"

#include "sandbox/engine/errors.h"
#include "sandbox/engine/functions.h"
#include "sandbox/engine/maintenance_statement.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

using namespace translation;

// ---------------------------------------------------------------- SELECT

QString Translator::tableReference(const QStringList& parts)
{
    // Without a context the name parts are quoted exactly as written and nothing is resolved.
    if (!m_ctx)
        return quoteParts(parts);
    // Resolves the name parts against the context to get the schema, the bare name and the SQL
    // name of the table.
    const TableTarget t = m_ctx->resolveTable(parts, false);
    const QString unqualified = m_ctx->unqualifiedSchema();
    // A non-empty unqualifiedSchema requires every reference to resolve into that schema, and the
    // table is then emitted by its bare name. For example, with schema dbo, "dbo.T" becomes quoted
    // T, while "other.T" raises error 4512.
    if (!unqualified.isEmpty()) {
        if (t.schema.compare(unqualified, Qt::CaseInsensitive) != 0)
            throw SqlError(4512, 16, QStringLiteral("Cannot schema bind view because name '%1' is invalid for schema binding. Names must be in two-part format and an object cannot reference itself.").arg(parts.join(u'.')));
        return quoteId(t.name);
    }
    // Outside such a body, the SQL name chosen by the resolver is used.
    return t.sqlName;
}

// Translates one FROM item (a table, a derived table, a table function or a parenthesised join
// list) and appends " AS alias" when an alias applies.
QString Translator::tableSource()
{
    // The guard covers the recursion that runs back through fromClause for parenthesised joins and
    // through subqueries.
    DepthGuard guard(this);
    QString base;
    QString alias; // quoted; empty for none
    // "(" opens either a derived table or a grouped join list. The join list returns at once, so
    // nothing written after "(a JOIN b)" is read as its alias or hints.
    if (acceptOp("(")) {
        if (peek().isWord("SELECT")) {
            base = QStringLiteral("(%1)").arg(subquery());
        } else {
            const QString joined = QStringLiteral("(%1)").arg(fromClause());
            expectOp(")");
            return joined;
        }
    } else if (peek().isOp("::")) {
        // a system table-valued function: ::fn_helpcollations()
        ++m_pos;
        const QString function = name();
        expectOp("(");
        expectOp(")");
        // The function's name doubles as its alias, so its columns can be qualified by that name.
        base = systemTableFunction(function);
        alias = quoteId(function);
    } else {
        const QStringList parts = multipartName();
        // "(" after a name means a function call unless the token after it is a table hint. This
        // keeps "T (NOLOCK)" a table reference.
        const bool function = peek().isOp("(") && !isTableHint(peek(1));
        // A function gets its last name part as its alias. So does a multi-part table name outside
        // a schema-bound body, so that "dbo.T" can still be qualified as "T.col". Inside such a
        // body tableReference already emits the bare name.
        base = function ? tableFunctionSource(parts) : tableReference(parts);
        if (function)
            alias = quoteId(parts.last());
        else if (parts.size() > 1 && (!m_ctx || m_ctx->unqualifiedSchema().isEmpty()))
            alias = quoteId(parts.last());
        // a trigger's inserted and deleted tables keep their names in the statement
        if (parts.size() == 1 && (parts.first().compare(QLatin1String("inserted"), Qt::CaseInsensitive) == 0
                                  || parts.first().compare(QLatin1String("deleted"), Qt::CaseInsensitive) == 0))
            alias = quoteId(parts.first());
    }
    // An explicit AS, or a following non-reserved identifier, overrides any default alias chosen
    // above.
    if (acceptWord("AS"))
        alias = quoteId(name());
    else if (peek().kind == Token::QuotedIdentifier || (peek().kind == Token::Identifier && !isReservedWord(peek().text)))
        alias = quoteId(name());
    // table hints: WITH (NOLOCK), (NOLOCK)
    if ((peek().isWord("WITH") && peek(1).isOp("(")) || (peek().isOp("(") && peek(1).kind == Token::Identifier)) {
        acceptWord("WITH");
        expectOp("(");
        int guardCount = 0;
        while (!peek().isOp(")") && !atEnd() && ++guardCount < 64)
            ++m_pos;
        expectOp(")");
    }
    // For example, "dbo.T x" yields the resolved name followed by " AS " and the quoted x.
    return alias.isEmpty() ? base : base + QStringLiteral(" AS ") + alias;
}

// Table hints after a DML target, "WITH (ROWLOCK, …)": accepted and ignored.
void Translator::skipWithTableHints()
{
    // Only "WITH (" starts hints. A WITH followed by anything else is left for the caller.
    if (!(peek().isWord("WITH") && peek(1).isOp("(")))
        return;
    // Skips WITH and "(", then every token up to ")", with no count limit.
    m_pos += 2;
    while (!peek().isOp(")") && !atEnd())
        ++m_pos;
    expectOp(")");
}

// Builds comma-separated sources and joins left to right into one string, in the order they are
// written.
QString Translator::fromClause()
{
    QString sql = tableSource();
    for (;;) {
        if (acceptOp(",")) {
            sql += QStringLiteral(", ") + tableSource();
            continue;
        }
        QString join;
        if (peek().isWord("JOIN")) {
            ++m_pos;
            join = QStringLiteral("JOIN");
        } else if (peek().isWord("INNER") && peek(1).isWord("JOIN")) {
            m_pos += 2;
            join = QStringLiteral("JOIN");
        } else if (peek().isWord("CROSS") && peek(1).isWord("JOIN")) {
            m_pos += 2;
            join = QStringLiteral("CROSS JOIN");
        } else if (peek().isWord("LEFT") || peek().isWord("RIGHT") || peek().isWord("FULL")) {
            // LEFT, RIGHT and FULL keep their keyword and OUTER is dropped, so "left outer join"
            // becomes "LEFT JOIN".
            const QString kind = peek().text.toUpper();
            ++m_pos;
            acceptWord("OUTER");
            expectWord("JOIN");
            join = kind + QStringLiteral(" JOIN");
        } else {
            // Any other token (WHERE, GROUP and so on) ends the clause and is left for the caller.
            return sql;
        }
        // The right side is a full tableSource, so it may itself be a derived table or a
        // parenthesised join.
        const QString right = tableSource();
        sql += u' ' + join + u' ' + right;
        // Every join except CROSS must have an ON condition.
        if (join != QLatin1String("CROSS JOIN")) {
            expectWord("ON");
            sql += QStringLiteral(" ON ") + flatExpression().sql;
        }
    }
}

// Translates one SELECT block up to HAVING and returns its text. Column names, hints and the TOP
// limit are recorded only when first is set. Variable assignments and INTO are recorded only when
// topLevel and first are both set.
QString Translator::selectCore(Plan& plan, QString* limit, bool topLevel, bool first, SelectItems* itemsOut)
{
    // Kept so that groupingSets can re-read this SELECT from its SELECT keyword.
    const int selectStart = m_pos;
    expectWord("SELECT");
    // Each SELECT has its own column scope. The guard pops it on every exit, exceptions included.
    pushColumnScope();
    const ColumnScopeGuard popScope{m_columnScopes};
    // a grouping set's own SELECT: its select list and HAVING read rolled-up columns as NULL
    const bool groupingLevel = m_grouping && m_grouping->scope == int(m_columnScopes.size());
    // Restores m_groupingScope on every exit, so nested SELECTs cannot leave it changed.
    struct GroupingScope {
        int& scope;
        int saved;
        ~GroupingScope() { scope = saved; }
    } groupingScope{m_groupingScope, m_groupingScope};
    if (groupingLevel)
        m_groupingScope = int(m_columnScopes.size());
    QString sql = QStringLiteral("SELECT ");
    const bool distinct = acceptWord("DISTINCT");
    if (distinct)
        sql += QStringLiteral("DISTINCT ");
    else
        acceptWord("ALL");
    SelectItems listed;
    // The count is kept as text. A variable is replaced by the context's current value, or by "0"
    // without a context.
    if (acceptWord("TOP")) {
        QString n;
        if (acceptOp("(")) {
            n = expression().sql;
            expectOp(")");
        } else if (peek().kind == Token::Number || peek().kind == Token::Variable) {
            n = peek().kind == Token::Variable ? (m_ctx ? m_ctx->variable(peek().text) : QStringLiteral("0")) : peek().text;
            ++m_pos;
        } else {
            syntaxError(peek());
        }
        // PERCENT is carried as a "PERCENT:" prefix, which select() turns into a computed LIMIT.
        // WITH TIES is consumed here.
        if (acceptWord("PERCENT"))
            n = QStringLiteral("PERCENT:") + n;
        if (acceptWord("WITH"))
            expectWord("TIES");
        // Only the first SELECT supplies the limit, because select() applies the LIMIT to the
        // whole statement.
        if (first)
            *limit = n;
    }
    QStringList items;
    do {
        const Token& t = peek();
        // A star makes the list not plain, and that stops unionExactColumns and orderForm from
        // rewriting it.
        if (t.isOp("*")) {
            ++m_pos;
            items.append(QStringLiteral("*"));
            plan.hasStar = true;
            listed.plain = false;
            continue;
        }
        if (t.isName() && peek(1).isOp(".") && peek(2).isOp("*")) {
            m_pos += 3;
            items.append(quoteId(t.text) + QStringLiteral(".*"));
            plan.hasStar = true;
            listed.plain = false;
            continue;
        }
        // For schema.table.*, only the table part is kept. After advancing five tokens, peek(-3)
        // is the table name.
        if (t.isName() && peek(1).isOp(".") && peek(2).isName() && peek(3).isOp(".") && peek(4).isOp("*")) {
            m_pos += 5;
            items.append(quoteId(peek(-3).text) + QStringLiteral(".*"));
            plan.hasStar = true;
            listed.plain = false;
            continue;
        }
        // "@v = expr" assigns to a variable. An sql_variant variable gets its value through
        // variantValue.
        if (t.kind == Token::Variable && peek(1).isOp("=")) {
            m_pos += 2;
            const Expr e = expression();
            if (topLevel && first)
                plan.assignVariables.append(t.text);
            items.append(m_ctx && m_ctx->variableType(t.text).typeId == TI::SqlVariant ? variantValue(e) : e.sql);
            listed.plain = false;
            continue;
        }
        QString alias;
        bool hasAlias = false;
        // "name = expr" gives the alias before the expression; a string may serve as the name.
        if ((t.kind == Token::QuotedIdentifier || t.kind == Token::String || (t.kind == Token::Identifier && !isReservedWord(t.text)))
            && peek(1).isOp("=")) {
            alias = t.text;
            hasAlias = true;
            m_pos += 2;
        }
        const int start = m_pos;
        const Expr e = expression();
        if (!hasAlias) {
            if (acceptWord("AS")) {
                if (peek().kind == Token::String || peek().kind == Token::NString) {
                    alias = peek().text;
                    ++m_pos;
                } else {
                    alias = name();
                }
                hasAlias = true;
            } else if (peek().kind == Token::QuotedIdentifier || peek().kind == Token::String
                       || (peek().kind == Token::Identifier && !isReservedWord(peek().text))) {
                alias = peek().text;
                ++m_pos;
                hasAlias = true;
            }
        }
        // Without an alias, an item made only of names and dots takes its last token as its name,
        // so "t.Price" becomes Price. Any other expression, such as "Price + 1", gets an empty
        // name.
        if (!hasAlias) {
            // a plain column keeps its name; anything else has none
            bool plainColumn = true;
            for (int i = start; i < m_pos; ++i)
                if (!(m_tokens[i].isName() || m_tokens[i].isOp(".")))
                    plainColumn = false;
            alias = plainColumn ? m_tokens[m_pos - 1].text : QString();
        }
        if (first) {
            plan.columnNames.append(alias);
            plan.columnHints.append(e.hint);
        }
        // DISTINCT compares exact numbers by value, whatever form each row's value takes
        const QString item = distinct ? exactForm(e) : e.sql;
        items.append(item + QStringLiteral(" AS ") + quoteId(alias));
        listed.exprs.append(e);
        listed.aliases.append(quoteId(alias));
    } while (acceptOp(","));
    // begin and end mark the item list inside this block's text, after "SELECT " or "SELECT
    // DISTINCT ". unionExactColumns later replaces that span.
    listed.begin = sql.size();
    sql += items.join(QStringLiteral(", "));
    listed.end = sql.size();
    if (itemsOut)
        *itemsOut = listed;
    // The grouping scope ends with the select list, so FROM, WHERE and GROUP BY read the real
    // columns.
    if (groupingLevel)
        m_groupingScope = -1;
    // The INTO target is recorded for the plan only; the clause is not emitted into the SQL.
    if (peek().isWord("INTO")) {
        ++m_pos;
        const QStringList into = multipartName();
        if (topLevel && first)
            plan.intoName = into;
    }
    if (acceptWord("FROM"))
        sql += QStringLiteral(" FROM ") + fromClause();
    if (acceptWord("WHERE"))
        sql += QStringLiteral(" WHERE ") + flatExpression().sql;
    if (peek().isWord("GROUP") && peek(1).isWord("BY")) {
        m_pos += 2;
        acceptWord("ALL");
        QStringList groups;
        QList<GroupColumn> columns;
        do {
            const int from = m_pos;
            GroupColumn column;
            // Each grouping item is put in exact form. parts collects the names of a plain column
            // reference and is emptied for anything else, so "t.Region" gives [t, Region] and
            // "Region + 1" gives [].
            column.sql = exactForm(expression());
            for (int i = from; i < m_pos; ++i) {
                if (m_tokens[i].isName())
                    column.parts.append(m_tokens[i].text);
                else if (!m_tokens[i].isOp(".")) {
                    column.parts.clear();
                    break;
                }
            }
            groups.append(column.sql);
            columns.append(column);
        } while (acceptOp(","));
        // WITH ROLLUP or CUBE on an ordinary SELECT hands the statement to groupingSets, which
        // starts again from selectStart. Its result replaces this block's text.
        if (peek().isWord("WITH") && (peek(1).isWord("ROLLUP") || peek(1).isWord("CUBE"))) {
            if (!groupingLevel) {
                if (itemsOut)
                    itemsOut->plain = false; // the list is the grouping sets' now
                return groupingSets(plan, selectStart, columns, listed);
            }
            // Inside a grouping set's own SELECT, the modifier is skipped and groupingLevelGroupBy
            // supplies the clause.
            m_pos += 2;
            sql += groupingLevelGroupBy();
        } else {
            sql += QStringLiteral(" GROUP BY ") + groups.join(QStringLiteral(", "));
        }
    }
    if (acceptWord("HAVING")) {
        // HAVING reads rolled-up columns as NULL again, just as the select list does.
        if (groupingLevel)
            m_groupingScope = int(m_columnScopes.size());
        sql += QStringLiteral(" HAVING ") + flatExpression().sql;
    }
    return sql;
}

// Translates a whole SELECT statement: its unions, EXCEPT and INTERSECT, ORDER BY, skipped OPTION
// hints and the TOP limit. The result is stored in plan.sql.
Plan Translator::select(bool topLevel)
{
    DepthGuard guard(this);
    Plan plan;
    plan.kind = Plan::Select;
    plan.line = peek().line;
    QString limit;
    QString sql;
    // each SELECT of a UNION with where it starts in `sql`; a parenthesised one has no list of its own
    QList<QPair<qsizetype, SelectItems>> branches;
    bool allListed = true;
    // A leading parenthesised SELECT becomes a derived table. It has no item list of its own, so
    // the exact-number rewrite of the union is turned off.
    if (peek().isOp("(")) {
        // (SELECT …) UNION …
        ++m_pos;
        Plan inner = select(false);
        expectOp(")");
        sql = QStringLiteral("SELECT * FROM (%1)").arg(inner.sql);
        plan.hasStar = true;
        allListed = false;
    } else {
        SelectItems items;
        sql = selectCore(plan, &limit, topLevel, true, &items);
        branches.append({0, items});
    }
    for (;;) {
        if (peek().isWord("UNION")) {
            ++m_pos;
            sql += acceptWord("ALL") ? QStringLiteral(" UNION ALL ") : QStringLiteral(" UNION ");
        } else if (peek().isWord("EXCEPT") || peek().isWord("INTERSECT")) {
            sql += u' ' + peek().text.toUpper() + u' ';
            ++m_pos;
        } else {
            break;
        }
        if (acceptOp("(")) {
            Plan inner = select(false);
            expectOp(")");
            sql += QStringLiteral("SELECT * FROM (%1)").arg(inner.sql);
            allListed = false;
        } else {
            Plan other;
            QString ignored;
            SelectItems items;
            // at is where this branch begins in sql, so adding items.begin and items.end to it
            // locates the branch's item list.
            const qsizetype at = sql.size();
            // Later branches use a throwaway plan and limit, so their names, hints and TOP are
            // discarded.
            sql += selectCore(other, &ignored, false, false, &items);
            branches.append({at, items});
        }
    }
    // The rewrite is done only when there are several branches and every one has its own item
    // list.
    if (branches.size() > 1 && allListed)
        sql = unionExactColumns(sql, branches, plan);
    // grouping sets come in the server's order unless the statement orders them
    const QString groupingOrder = std::exchange(m_groupingOrder, QString());
    struct GroupedColumns {
        QList<GroupColumn>& columns;
        ~GroupedColumns() { columns.clear(); }
    } groupedColumns{m_groupedColumns};
    // The grouping sets' own order is added only for a single SELECT that has no ORDER BY of its
    // own.
    if (!groupingOrder.isEmpty() && branches.size() == 1 && !(peek().isWord("ORDER") && peek(1).isWord("BY")))
        sql += QStringLiteral(" ORDER BY ") + groupingOrder;
    if (peek().isWord("ORDER") && peek(1).isWord("BY")) {
        m_pos += 2;
        QStringList orders;
        do {
            const Expr e = expression();
            // With a single SELECT, orderForm can map an alias back to its item. In a union, items
            // are kept as written.
            QString item = branches.size() == 1 ? orderForm(e, branches.first().second) : e.sql;
            if (acceptWord("DESC"))
                item += QStringLiteral(" DESC");
            else
                acceptWord("ASC");
            orders.append(item);
        } while (acceptOp(","));
        sql += QStringLiteral(" ORDER BY ") + orders.join(QStringLiteral(", "));
    }
    // COMPUTE and FOR XML abort the batch with error 40000.
    if (peek().isWord("COMPUTE") || (peek().isWord("FOR") && peek(1).isWord("XML")))
        throw SqlError(40000, 16, QStringLiteral("The sandbox server does not support %1.").arg(peek().text.toUpper()), Abort::Batch);
    // OPTION query hints are skipped, up to 255 tokens.
    if (peek().isWord("OPTION") && peek(1).isOp("(")) {
        m_pos += 2;
        int guardCount = 0;
        while (!peek().isOp(")") && !atEnd() && ++guardCount < 256)
            ++m_pos;
        expectOp(")");
    }
    if (!limit.isEmpty()) {
        // The row count is computed over the whole statement, which is repeated inside the LIMIT,
        // and the result is rounded up. For example, 7 rows at 50 percent gives (350 + 99.999999)
        // / 100 = 4.49999999, which the cast truncates to 4.
        if (limit.startsWith(QLatin1String("PERCENT:"))) {
            const QString p = limit.mid(8);
            sql = QStringLiteral("SELECT * FROM (%1) LIMIT (SELECT CAST((count(*) * (%2) + 99.999999) / 100 AS INTEGER) FROM (%1))")
                      .arg(sql, p);
        } else {
            // A plain TOP becomes a LIMIT that follows any ORDER BY.
            sql += QStringLiteral(" LIMIT ") + limit;
        }
    }
    plan.sql = sql;
    return plan;
}

// The columns of a UNION where exact numbers meet: each SELECT's value is converted to the
// union's decimal type, so that equal values are one row however each SELECT wrote them.
QString Translator::unionExactColumns(QString sql, const QList<QPair<qsizetype, SelectItems>>& branches, Plan& plan)
{
    // If any branch is not plain or has a different column count from the first, sql is returned
    // unchanged.
    const qsizetype columns = branches.first().second.exprs.size();
    for (const auto& b : branches)
        if (!b.second.plain || b.second.exprs.size() != columns)
            return sql;
    QList<Hint> hints;
    for (qsizetype c = 0; c < columns; ++c) {
        // Each branch column takes its type from columnType when that is valid, and from
        // branchHint otherwise. widerHint then folds these across the branches into one type per
        // column.
        const auto typeOf = [&](qsizetype b) {
            const Expr& e = branches[b].second.exprs[c];
            return e.columnType.valid() ? typedHint(e.columnType) : branchHint(e);
        };
        Hint h = typeOf(0);
        for (qsizetype b = 1; b < branches.size(); ++b)
            h = widerHint(h, typeOf(b));
        hints.append(h);
    }
    // Branches are rewritten from last to first, so replacing one branch does not shift the
    // offsets of the earlier branches still to be rewritten.
    for (qsizetype b = branches.size() - 1; b >= 0; --b) {
        const SelectItems& items = branches[b].second;
        QStringList rewritten;
        bool changed = false;
        for (qsizetype c = 0; c < columns; ++c) {
            const TypeSpec& type = hints[c].type;
            QString item = items.exprs[c].sql;
            // Only a column whose union type stores decimals as text is cast to that type and
            // collated TSQL_DECIMAL. Its alias is kept.
            if (type.valid() && type.storesDecimalText()) {
                item = QStringLiteral("tsql_cast(%1, '%2', NULL, 1) COLLATE TSQL_DECIMAL").arg(numericSource(items.exprs[c], type), type.text());
                changed = true;
            }
            rewritten.append(item + QStringLiteral(" AS ") + items.aliases[c]);
        }
        // Branches with no cast column keep their original text.
        if (changed)
            sql.replace(branches[b].first + items.begin, items.end - items.begin, rewritten.join(QStringLiteral(", ")));
    }
    // The result's hints take the union's decimal type. The size bound covers a plan that recorded
    // fewer hints.
    for (qsizetype c = 0; c < columns && c < plan.columnHints.size(); ++c)
        if (hints[c].type.valid() && hints[c].type.storesDecimalText())
            plan.columnHints[c] = hints[c];
    return sql;
}

// An ORDER BY item of a single SELECT: exact numbers computed by an expression, or named by the
// alias of one, are ordered by value.
QString Translator::orderForm(const Expr& e, const SelectItems& items) const
{
    // An expression that carries its own hint type goes straight to exact form.
    if (e.hint.type.valid())
        return exactForm(e);
    // Otherwise the item's text is matched case-insensitively against the quoted aliases of the
    // select list.
    qsizetype at = -1;
    for (qsizetype i = 0; i < items.aliases.size() && at < 0; ++i)
        if (compareCaseInsensitive(items.aliases[i], e.sql) == 0)
            at = i;
    // Falls back to the text as written when there is no match, when the list is not plain, or
    // when the item is a typed column.
    if (at < 0 || !items.plain || e.columnType.valid())
        return e.sql;
    const Expr& item = items.exprs[at];
    if (!item.hint.type.valid() || !item.hint.type.storesDecimalText() || item.columnType.valid())
        return e.sql;
    // An alias of a decimal-as-text expression is ordered through tsql_dectext, so the ordering
    // follows numeric value.
    return QStringLiteral("(tsql_dectext(%1) COLLATE TSQL_DECIMAL)").arg(e.sql);
}

} // namespace tessaly::sandbox
