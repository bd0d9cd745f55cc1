// INSERT, UPDATE and DELETE, through views and under SET ROWCOUNT.
#include "sandbox/engine/translator.h"
#include "sandbox/engine/translator_support.h"

#include "sandbox/engine/cursor_statement.h"
#include "sandbox/engine/errors.h"
#include "sandbox/engine/functions.h"
#include "sandbox/engine/sqlite_util.h"
#include "sandbox/engine/updatable_view.h"

namespace tessaly::sandbox {

using namespace translation;

// ---------------------------------------------------------------- DML

namespace {

// One `column = value`, `@variable = value` or `@variable = column = value` of UPDATE's SET list.
struct SetAssignment {
    // Empty when the assignment only sets a variable.
    QString column;
    QString variable;
    // Token index where the value expression begins, so it can be read again later.
    int exprStart = 0;
    QString value; // read without a context
};

// Reads an assignment's target and its `=`; the value is left to read.
SetAssignment readSetTarget(Translator& t)
{
    // Reads one of three target forms. For "@v = qty = qty + 1" it gives variable @v, column qty,
    // and exprStart at the second qty. A name followed by = is what separates this form from "@v =
    // qty + 1".
    SetAssignment a;
    if (t.peek().kind == Token::Variable) {
        a.variable = t.peek().text;
        t.setPosition(t.position() + 1);
        if (!t.acceptOp("="))
            t.syntaxError(t.peek());
        if (t.peek().isName() && t.peek(1).isOp("=")) {
            a.column = t.peek().text;
            t.setPosition(t.position() + 2);
        }
    } else {
        // Only the last part of a multipart column is kept: t.a gives a.
        a.column = t.multipartName().last();
        if (!t.acceptOp("="))
            t.syntaxError(t.peek());
    }
    a.exprStart = t.position();
    return a;
}

} // namespace

// The view a data change names, when it names one the change can go through.
std::shared_ptr<const UpdatableView> Translator::viewTarget(const QStringList& target, Plan::Kind kind)
{
    // Without a context no view can be resolved.
    if (!m_ctx)
        return nullptr;
    TableTarget t;
    try {
        // The table is resolved with false as the second argument; any SqlError here just means no
        // view.
        t = m_ctx->resolveTable(target, false);
    } catch (const SqlError&) {
        return nullptr; // an alias of UPDATE … FROM, or a missing table reported later
    }
    // an INSTEAD OF trigger gets the view's own rows
    return t.view && !m_ctx->viewHasInsteadOfTrigger(t, kind) ? m_ctx->updatableView(t) : nullptr;
}

// Inside a data change through a view, a view column stands for its base column, and the view's name
// or the name its text gives the base table stand for the base table.
QStringList Translator::viewColumnRef(const QStringList& parts) const
{
    // Maps a reference inside a change through m_view. A qualifier equal to the view's name or to
    // baseAlias becomes the base table's name. The column maps through the parallel columns and
    // baseColumns lists: with view v(total) over base t whose baseColumns hold amount, "v.total"
    // and "total" become "t.amount" and "amount".
    const UpdatableView& v = *m_view;
    QStringList out = parts;
    const bool qualified = parts.size() == 2;
    const bool viewQualifier = qualified && compareCaseInsensitive(parts.first(), v.name) == 0;
    if (viewQualifier || (qualified && compareCaseInsensitive(parts.first(), v.baseAlias) == 0))
        out.first() = v.base.name;
    // While reading the view's own WHERE, or under any other qualifier, the column name is left as
    // written.
    if (m_viewWhere || (qualified && !viewQualifier))
        return out;
    // An empty baseColumns entry leaves the name unmapped.
    for (qsizetype i = 0; i < v.columns.size(); ++i)
        if (compareCaseInsensitive(v.columns[i], parts.last()) == 0 && !v.baseColumns[i].isEmpty()) {
            out.last() = v.baseColumns[i];
            break;
        }
    return out;
}

// A data change through a view reaches only the rows the view shows.
QString Translator::viewCondition(const QString& where)
{
    // Re-reads the view's WHERE from the view's own tokens with a reader that shares the context
    // and the view. m_viewWhere is set so its column names are not mapped again.
    if (!m_view || m_view->whereToken < 0)
        return where;
    Translator reader(m_view->tokens, m_view->text, m_ctx);
    reader.m_view = m_view;
    reader.m_viewWhere = true;
    reader.setPosition(m_view->whereToken);
    const QString shown = reader.expression().sql;
    // For example, a where of "qty > 0" and a view condition of "active = 1" give "(qty > 0) AND
    // (active = 1)", in translated form.
    return where.isEmpty() ? shown : QStringLiteral("(%1) AND (%2)").arg(where, shown);
}

QString Translator::columnDefault(const ColumnDef& c)
{
    // A column with no default takes NULL.
    if (c.defaultText.isEmpty())
        return QStringLiteral("NULL");
    return translateSchemaExpression(c.defaultText);
}

QStringList Translator::columnList(bool allowOrder)
{
    expectOp("(");
    QStringList cols;
    do {
        cols.append(name());
        // When allowOrder is set, ASC or DESC may follow each name and is dropped.
        if (allowOrder && !acceptWord("ASC"))
            acceptWord("DESC");
    } while (acceptOp(","));
    expectOp(")");
    return cols;
}

// The columns an INSERT gives values, in the order its values come: the list written, or every column
// that takes one. Notes whether the identity is given or generated.
QList<ColumnDef> Translator::insertTargets(Plan& plan, const QStringList& columns, bool hasList)
{
    // Returns an empty list when there is no context, so nothing is checked then.
    QList<ColumnDef> targets;
    // With several identity columns, the last one found is kept.
    const ColumnDef* identity = nullptr;
    for (const ColumnDef& c : plan.target.columns)
        if (c.identity)
            identity = &c;
    if (m_ctx) {
        // Listed names are checked in order: an unknown name, a computed column and a repeated
        // name each throw. Listing the identity column marks explicitIdentity.
        if (hasList) {
            for (const QString& n : columns) {
                const ColumnDef* found = nullptr;
                for (const ColumnDef& c : plan.target.columns)
                    if (compareCaseInsensitive(c.name, n) == 0)
                        found = &c;
                if (!found)
                    throw err::invalidColumn(n);
                if (!found->computedText.isEmpty())
                    throw err::computedColumn(found->name);
                for (const ColumnDef& already : targets)
                    if (compareCaseInsensitive(already.name, n) == 0)
                        throw SqlError(264, 16, QStringLiteral("Column name '%1' appears more than once in the result column list.").arg(n), Abort::Batch);
                targets.append(*found);
                if (found->identity)
                    plan.explicitIdentity = true;
            }
        } else {
            // Without a list, the targets are every column except identity, timestamp and computed
            // ones, in table order.
            for (const ColumnDef& c : plan.target.columns)
                if (!c.identity && c.type.typeId != sql::TypeId::Timestamp && c.computedText.isEmpty())
                    targets.append(c);
        }
        // The identity is generated whenever it exists and was not listed, which includes every
        // insert without a list.
        if (identity && !plan.explicitIdentity) {
            plan.generatesIdentity = true;
            plan.identityColumn = identity->name;
        } else if (identity) {
            plan.identityColumn = identity->name;
        }
    }
    return targets;
}

// The rows of INSERT … VALUES, each value cast to its column's type; DEFAULT takes the column's default.
QString Translator::insertValueRows(const QList<ColumnDef>& targets, bool hasList, const QString& identityValue)
{
    // Matches values to targets by position. A DEFAULT with no target at its position gives NULL,
    // and values beyond the targets pass through untranslated until the count check below.
    QStringList rows;
    do {
        expectOp("(");
        QStringList values;
        int index = 0;
        do {
            if (peek().isWord("DEFAULT")) {
                ++m_pos;
                values.append(index < targets.size() ? columnDefault(targets[index]) : QStringLiteral("NULL"));
            } else {
                const Expr e = expression();
                // sql_variant columns keep the value's type through variantValue; other columns
                // get numericSource and then a cast to the column's type.
                if (index < targets.size() && targets[index].type.typeId == TI::SqlVariant)
                    values.append(variantValue(e));
                else
                    values.append(index < targets.size() ? castValue(numericSource(e, targets[index].type), targets[index].type) : e.sql);
            }
            ++index;
        } while (acceptOp(","));
        expectOp(")");
        // The count is checked only with a context. Without a list, a mismatch is error 213. With
        // a list, too few values is 109 and too many is 110: (a, b, c) VALUES (1, 2) raises 109.
        if (m_ctx && values.size() != targets.size()) {
            if (!hasList)
                throw SqlError(213, 16, QStringLiteral("Insert Error: Column name or number of supplied values does not match table definition."));
            if (values.size() < targets.size())
                throw SqlError(109, 15, QStringLiteral("There are more columns in the INSERT statement than values specified in the VALUES clause. The number of values in the VALUES clause must match the number of columns specified in the INSERT statement."), Abort::Batch);
            throw SqlError(110, 15, QStringLiteral("There are fewer columns in the INSERT statement than values specified in the VALUES clause. The number of values in the VALUES clause must match the number of columns specified in the INSERT statement."), Abort::Batch);
        }
        // The generated identity or timestamp values go after each row's own values, matching
        // identityName, which is appended after the target names.
        if (!identityValue.isEmpty())
            values.append(identityValue);
        rows.append(QStringLiteral("(%1)").arg(values.join(QStringLiteral(", "))));
    } while (acceptOp(","));
    return rows.join(QStringLiteral(", "));
}

Plan Translator::insertStatement()
{
    Plan plan;
    plan.kind = Plan::Insert;
    plan.line = peek().line;
    expectWord("INSERT");
    acceptWord("INTO");
    const QStringList target = multipartName();
    skipWithTableHints();
    QStringList columns;
    // A parenthesis followed by SELECT starts a parenthesised source query, not a column list.
    bool hasList = peek().isOp("(") && !(peek(1).isWord("SELECT"));
    if (hasList)
        columns = columnList();
    if (m_ctx)
        plan.target = m_ctx->resolveTable(target, true);
    // Through a view, a missing list means the view's columns. Each name becomes its base column,
    // and the insert then counts as listed against the base table, so the checks in insertTargets
    // apply there.
    if (plan.target.view && !m_ctx->viewHasInsteadOfTrigger(plan.target, Plan::Insert)) {
        // through a view: its columns name the base table's
        const auto view = m_ctx->updatableView(plan.target);
        if (!view)
            throw SqlError(40000, 16, QStringLiteral("The sandbox server cannot modify data through the view '%1'.").arg(plan.target.name));
        if (!hasList)
            columns = view->columns;
        for (QString& c : columns)
            c = view->baseColumn(c);
        hasList = true;
        plan.target = view->base;
    }
    const QList<ColumnDef> targets = insertTargets(plan, columns, hasList);
    QStringList targetNames;
    for (const ColumnDef& c : targets)
        targetNames.append(quoteId(c.name));
    QString identityName;
    QString identityValue;
    // The generated identity value is built from the target's schema literal and object id.
    if (plan.generatesIdentity) {
        identityName = quoteId(plan.identityColumn);
        identityValue = QStringLiteral("tsql_identity(%1, %2)").arg(quoteLiteral(plan.target.schema)).arg(plan.target.objectId);
    }
    // a timestamp column takes a new row version on every insert
    for (const ColumnDef& c : plan.target.columns) {
        if (c.type.typeId != sql::TypeId::Timestamp)
            continue;
        // A timestamp column named among the targets is error 273. An unlisted one is appended to
        // identityName and identityValue, so those two strings may carry both the identity and the
        // timestamps, comma-joined.
        bool listed = false;
        for (const ColumnDef& t : targets)
            listed = listed || compareCaseInsensitive(t.name, c.name) == 0;
        if (listed)
            throw SqlError(273, 16, QStringLiteral("Cannot insert a non-null value into a timestamp column. Use INSERT with a column list to exclude the timestamp column, or insert a DEFAULT into the timestamp column."));
        identityName = identityName.isEmpty() ? quoteId(c.name) : identityName + QStringLiteral(", ") + quoteId(c.name);
        identityValue = identityValue.isEmpty() ? QStringLiteral("tsql_timestamp()") : identityValue + QStringLiteral(", tsql_timestamp()");
    }
    auto withIdentity = [&](QStringList names, const QString& extra) {
        if (!extra.isEmpty())
            names.append(extra);
        return names.join(QStringLiteral(", "));
    };
    // With a context the resolved SQLite name is used; without one, the name as written, quoted.
    const QString into = m_ctx ? plan.target.sqlName : quoteParts(target);
    // When identity or timestamp values must be generated, they are inserted as explicit columns
    // instead of using DEFAULT VALUES.
    if (acceptWord("DEFAULT")) {
        expectWord("VALUES");
        if (!identityName.isEmpty())
            plan.sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(into, identityName, identityValue);
        else
            plan.sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(into);
        return plan;
    }
    if (acceptWord("VALUES")) {
        const QString rows = insertValueRows(targets, hasList, identityValue);
        plan.sql = QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(into, withIdentity(targetNames, identityName), rows);
        return plan;
    }
    // INSERT … EXEC takes the procedure and its arguments from executeStatement. plan.values lists
    // the target column names, in the same order as the ?1…?n markers.
    if (peek().isWord("EXEC") || peek().isWord("EXECUTE")) {
        Plan exec = executeStatement();
        plan.procedure = exec.procedure;
        plan.procArguments = exec.procArguments;
        plan.kind = Plan::Insert;
        plan.option = QStringLiteral("EXEC");
        plan.values = QStringList();
        for (const ColumnDef& c : targets)
            plan.values.append(c.name);
        // The placeholders left after the first arg call are filled with the marker list: two
        // targets and a generated identity give VALUES (cast ?1, cast ?2, tsql_identity(…)).
        plan.sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(into, withIdentity(targetNames, identityName));
        QStringList marks;
        for (int i = 0; i < targets.size(); ++i)
            marks.append(castValue(QStringLiteral("?%1").arg(i + 1), targets[i].type));
        if (!identityValue.isEmpty())
            marks.append(identityValue);
        plan.sql = plan.sql.arg(marks.join(QStringLiteral(", ")));
        return plan;
    }
    // The SELECT may be parenthesised. Its columns are named __c1…__cn in a CTE and cast per
    // target from the source column hints: three targets give __src(__c1, __c2, __c3).
    bool parenthesised = acceptOp("(");
    Plan source = select(false);
    if (parenthesised)
        expectOp(")");
    QStringList srcNames, casted;
    for (int i = 0; i < targets.size(); ++i) {
        srcNames.append(QStringLiteral("__c%1").arg(i + 1));
        Expr sourceColumn{QStringLiteral("__c%1").arg(i + 1), i < source.columnHints.size() ? source.columnHints[i] : Hint()};
        casted.append(targets[i].type.typeId == TI::SqlVariant ? variantValue(sourceColumn)
                                                                : castValue(numericSource(sourceColumn, targets[i].type), targets[i].type));
    }
    if (!identityValue.isEmpty())
        casted.append(identityValue);
    plan.sql = QStringLiteral("WITH __src(%1) AS (%2) INSERT INTO %3 (%4) SELECT %5 FROM __src")
                   .arg(srcNames.join(QStringLiteral(", ")), source.sql, into, withIdentity(targetNames, identityName),
                        casted.join(QStringLiteral(", ")));
    // limitedSql appends the row-count parameter for SET ROWCOUNT. plan.value marks the source as
    // a SELECT.
    plan.limitedSql = plan.sql + QStringLiteral(" LIMIT :rowcount_limit");
    plan.value = QStringLiteral("SELECT");
    return plan;
}

namespace {

// UPDATE's SQLite form; with a FROM clause each target row takes its values from its first joined row.
void updateSql(Plan& plan, const QString& table, const QStringList& setColumns, const QStringList& setValues,
               const QString& from, const QString& where, const QString& targetAlias)
{
    // Without FROM, limitedSql limits the update to the rowids of the first :rowcount_limit
    // matching rows. With FROM, each row of __target takes its values from a correlated subquery
    // limited to one row, and only rows that FROM and WHERE reach are updated.
    if (from.isEmpty()) {
        QStringList pairs;
        for (int i = 0; i < setColumns.size(); ++i)
            pairs.append(setColumns[i] + QStringLiteral(" = ") + setValues[i]);
        plan.sql = QStringLiteral("UPDATE %1 SET %2").arg(table, pairs.join(QStringLiteral(", ")));
        plan.limitedSql = plan.sql + QStringLiteral(" WHERE rowid IN (SELECT rowid FROM %1%2 LIMIT :rowcount_limit)")
                                         .arg(table, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
        if (!where.isEmpty())
            plan.sql += QStringLiteral(" WHERE ") + where;
    } else {
        // A missing WHERE becomes the always-true condition 1.
        const QString cond = where.isEmpty() ? QStringLiteral("1") : where;
        plan.sql = QStringLiteral("UPDATE %1 AS __target SET (%2) = (SELECT %3 FROM %4 WHERE (%5) AND %6.rowid = __target.rowid LIMIT 1) "
                                  "WHERE __target.rowid IN (SELECT %6.rowid FROM %4 WHERE %5)")
                       .arg(table, setColumns.join(QStringLiteral(", ")), setValues.join(QStringLiteral(", ")), from, cond,
                            quoteId(targetAlias));
        // With a single column, the parenthesised row-value form is replaced by the plain SET
        // column = form.
        if (setColumns.size() == 1)
            plan.sql.replace(QStringLiteral("SET (%1) =").arg(setColumns.first()), QStringLiteral("SET %1 =").arg(setColumns.first()));
        // Chopping the final ")" puts LIMIT inside the IN subquery: "… WHERE cond)" becomes "…
        // WHERE cond LIMIT :rowcount_limit)".
        plan.limitedSql = plan.sql;
        plan.limitedSql.chop(1);
        plan.limitedSql += QStringLiteral(" LIMIT :rowcount_limit)");
    }
}

} // namespace

// UPDATE alias SET … FROM table alias: the table the alias stands for, read between `from` and `end`;
// the alias itself when no table in FROM takes it.
QStringList Translator::aliasedTable(const QString& alias, int from, int end) const
{
    // Scans for a name, possibly dotted and not itself the alias, that comes right after FROM,
    // JOIN or a comma and is followed by the alias, with an optional AS between them.
    for (int i = from; i < end; ++i) {
        const Token& t = m_tokens[i];
        if (t.isName() && i + 1 < end && compareCaseInsensitive(t.text, alias) != 0) {
            int j = i;
            QStringList parts{t.text};
            // Dotted parts are gathered: with alias o, "FROM dbo.orders o" gives ["dbo",
            // "orders"].
            while (j + 2 < end && m_tokens[j + 1].isOp(".") && m_tokens[j + 2].isName()) {
                parts.append(m_tokens[j + 2].text);
                j += 2;
            }
            int k = j + 1;
            if (k < end && m_tokens[k].isWord("AS"))
                ++k;
            if (k < end && m_tokens[k].isName() && compareCaseInsensitive(m_tokens[k].text, alias) == 0
                && i > 0 && (m_tokens[i - 1].isWord("FROM") || m_tokens[i - 1].isWord("JOIN") || m_tokens[i - 1].isOp(","))) {
                return parts;
            }
        }
    }
    // No table takes the alias, so the name is used as written.
    return {alias};
}

Plan Translator::updateStatement()
{
    Plan plan;
    plan.kind = Plan::Update;
    plan.line = peek().line;
    expectWord("UPDATE");
    const QStringList target = multipartName();
    // m_view is set only when the target is a view the change can go through.
    m_view = viewTarget(target, Plan::Update);
    const ViewGuard viewGuard{this};
    // The target's columns become a column scope for reading the values and the WHERE.
    pushColumnScope(target);
    const ColumnScopeGuard popScope{m_columnScopes};
    skipWithTableHints();
    expectWord("SET");
    // The target may be an alias FROM defines, and the values may name FROM's tables, so FROM is
    // read before the values are translated. Where the statement's end is known, a scan of the
    // tokens finds where the SET list ends; otherwise the list is read for its syntax first (and,
    // with no context to translate against, that reading is the only one).
    const int setStart = m_pos;
    QList<SetAssignment> assignments;
    // Scanning needs both a context and a known statement end.
    const bool scanned = m_ctx && m_statementEnd > setStart;
    if (scanned) {
        m_pos = setListEnd(setStart);
    } else {
        // In the unscanned path, the target text and the value text are both stored. DEFAULT
        // counts only for a column target and is stored as NULL.
        TranslateContext* saved = m_ctx;
        m_ctx = nullptr;
        do {
            SetAssignment a = readSetTarget(*this);
            if (peek().isWord("DEFAULT") && !a.column.isEmpty()) {
                ++m_pos;
                a.value = QStringLiteral("NULL");
            } else {
                a.value = expression().sql;
            }
            assignments.append(a);
        } while (acceptOp(","));
        m_ctx = saved;
    }
    const int afterSet = m_pos;
    QString from, where;
    bool hasFrom = false;
    // A WHERE CURRENT OF cursor becomes the cursor's row condition.
    if (acceptWord("FROM")) {
        hasFrom = true;
        from = fromClause();
    }
    if (acceptWord("WHERE"))
        where = isCurrentOf(*this) ? currentOfCondition(*this, m_ctx, target) : flatExpression().sql;
    const int end = m_pos;
    // OPTION (…) is skipped. end marks the position before it, and stmtEnd the position after it.
    if (peek().isWord("OPTION") && peek(1).isOp("(")) {
        m_pos += 2;
        while (!peek().isOp(")") && !atEnd())
            ++m_pos;
        expectOp(")");
    }
    const int stmtEnd = m_pos;
    QString targetAlias = target.last();
    if (m_ctx) {
        QStringList realTarget = target;
        // A single-part target with FROM may be an alias, so the table it names is looked up among
        // FROM's tokens.
        if (hasFrom && target.size() == 1) {
            realTarget = aliasedTable(target.last(), afterSet, end);
        }
        plan.target = m_ctx->resolveTable(realTarget, true);
        // Through a view, a FROM clause, or a view that viewTarget did not accept, is error 40000.
        // Otherwise throughView keeps the view, the base table becomes the target, and the view's
        // condition narrows the WHERE.
        if (plan.target.view && !m_ctx->viewHasInsteadOfTrigger(plan.target, Plan::Update)) {
            if (!m_view || hasFrom)
                throw SqlError(40000, 16, QStringLiteral("The sandbox server cannot modify data through the view '%1'%2.")
                                              .arg(plan.target.name, hasFrom ? QStringLiteral(" with a FROM clause") : QString()));
            plan.throughView = plan.target;
            plan.target = m_view->base;
            where = viewCondition(where);
        }
        // When the target was not an alias, the resolved table's name is what the FROM form
        // compares rowids against.
        if (realTarget == target && hasFrom)
            targetAlias = plan.target.name;
    }
    // translate assignments
    QStringList setColumns, setValues;
    // The SET list is read again from its start. The scanned path reads each assignment now, with
    // FROM's tables known; the stored path jumps to each value's exprStart.
    m_pos = setStart;
    for (qsizetype i = 0;; ++i) {
        SetAssignment a;
        if (scanned) {
            if (i > 0 && !acceptOp(","))
                break;
            a = readSetTarget(*this);
        } else if (i < assignments.size()) {
            // Stored assignments are replayed in order until they run out.
            a = assignments[i];
            m_pos = a.exprStart;
        } else {
            break;
        }
        // Through a view, the column written is the view's column, so it becomes the base column.
        if (plan.throughView.objectId && !a.column.isEmpty())
            a.column = m_view->baseColumn(a.column);
        QString value;
        const ColumnDef* column = nullptr;
        // With a context, the column must exist and be neither an identity column (error 8102) nor
        // a computed one.
        if (!a.column.isEmpty() && m_ctx) {
            for (const ColumnDef& c : plan.target.columns)
                if (compareCaseInsensitive(c.name, a.column) == 0)
                    column = &c;
            if (!column)
                throw err::invalidColumn(a.column);
            if (column->identity)
                throw SqlError(8102, 16, QStringLiteral("Cannot update identity column '%1'.").arg(column->name));
            if (!column->computedText.isEmpty())
                throw err::computedColumn(column->name);
        }
        // DEFAULT takes the column's default, or NULL when no column was resolved.
        if (peek().isWord("DEFAULT") && !a.column.isEmpty()) {
            ++m_pos;
            value = column ? columnDefault(*column) : QStringLiteral("NULL");
        } else if (!m_ctx) {
            value = a.value;
        } else {
            const Expr e = expression();
            // Without a context, the text stored in the first reading is used.
            value = column && column->type.typeId == TI::SqlVariant ? variantValue(e) : column ? numericSource(e, column->type) : e.sql;
        }
        // For "@v = qty = qty + 1", the variable receives the uncast value, while the column's
        // value is wrapped in a cast to its type.
        if (!a.variable.isEmpty())
            plan.setVariables.append({a.variable, value});
        if (!a.column.isEmpty()) {
            plan.updatedColumns.append(column ? column->name : a.column);
            setColumns.append(quoteId(column ? column->name : a.column));
            setValues.append(column ? castValue(value, column->type) : value);
        }
    }
    // The position returns to the statement's end, because re-reading stopped at the end of the
    // SET list.
    m_pos = stmtEnd;
    // Every timestamp column takes a new row version whenever at least one column is set.
    for (const ColumnDef& c : plan.target.columns)
        if (c.type.typeId == sql::TypeId::Timestamp && !setColumns.isEmpty()) {
            setColumns.append(quoteId(c.name));
            setValues.append(QStringLiteral("tsql_timestamp()"));
        }
    const QString table = m_ctx ? plan.target.sqlName : quoteParts(target);
    updateSql(plan, table, setColumns, setValues, from, where, targetAlias);
    // With only variables assigned, the statement becomes a SELECT over the rows that the WHERE
    // keeps, and it has no row-count-limited form.
    if (setColumns.isEmpty() && !plan.setVariables.isEmpty()) {
        // UPDATE … SET @v = expr only: evaluate over the rows
        plan.sql = QStringLiteral("SELECT %1 FROM %2%3").arg(QStringLiteral("NULL"), table, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
        plan.limitedSql.clear();
    }
    return plan;
}

// Where the SET list of the UPDATE at hand ends: at FROM, WHERE or OPTION (…) outside parentheses,
// or at the statement's end. No value of a SET list holds those words outside parentheses.
int Translator::setListEnd(int from) const
{
    // Tracks parenthesis depth so that only top-level words count: in "SET a = (SELECT b FROM t),
    // c = 1 FROM x" it stops at the second FROM.
    int depth = 0;
    int i = from;
    for (; i < m_statementEnd && m_tokens[i].kind != Token::End; ++i) {
        const Token& t = m_tokens[i];
        if (t.isOp("("))
            ++depth;
        else if (t.isOp(")"))
            --depth;
        else if (depth == 0 && (t.isWord("FROM") || t.isWord("WHERE") || (t.isWord("OPTION") && m_tokens[i + 1].isOp("(")) || t.isOp(";")))
            break;
    }
    // Returns m_statementEnd, or the position of an End token, when no stopping word is found.
    return i;
}

// Reads DELETE [FROM] target [FROM …] [WHERE …]. The first FROM is optional, so a second FROM
// introduces the joined tables.
Plan Translator::deleteStatement()
{
    Plan plan;
    plan.kind = Plan::Delete;
    plan.line = peek().line;
    expectWord("DELETE");
    acceptWord("FROM");
    const QStringList target = multipartName();
    m_view = viewTarget(target, Plan::Delete);
    const ViewGuard viewGuard{this};
    pushColumnScope(target);
    const ColumnScopeGuard popScope{m_columnScopes};
    skipWithTableHints();
    QString from, where;
    bool hasFrom = false;
    // fromStart is the index of the second FROM, and aliasedTable scans from the token after it.
    const int fromStart = m_pos;
    if (acceptWord("FROM")) {
        hasFrom = true;
        from = fromClause();
    }
    if (acceptWord("WHERE"))
        where = isCurrentOf(*this) ? currentOfCondition(*this, m_ctx, target) : flatExpression().sql;
    const int end = m_pos;
    // The alias lookup happens only with a context, FROM and a single-part target.
    const QStringList realTarget = m_ctx && hasFrom && target.size() == 1 ? aliasedTable(target.last(), fromStart + 1, end) : target;
    if (m_ctx)
        plan.target = m_ctx->resolveTable(realTarget, true);
    // A view follows the same rules as in UPDATE: error 40000 with FROM or for a view not
    // accepted, otherwise the base table narrowed by the view's condition.
    if (plan.target.view && !m_ctx->viewHasInsteadOfTrigger(plan.target, Plan::Delete)) {
        if (!m_view || hasFrom)
            throw SqlError(40000, 16, QStringLiteral("The sandbox server cannot modify data through the view '%1'%2.")
                                          .arg(plan.target.name, hasFrom ? QStringLiteral(" with a FROM clause") : QString()));
        plan.target = m_view->base;
        where = viewCondition(where);
    }
    const QString table = m_ctx ? plan.target.sqlName : quoteParts(target);
    if (!hasFrom) {
        plan.sql = QStringLiteral("DELETE FROM %1").arg(table);
        plan.limitedSql = plan.sql + QStringLiteral(" WHERE rowid IN (SELECT rowid FROM %1%2 LIMIT :rowcount_limit)")
                                         .arg(table, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
        if (!where.isEmpty())
            plan.sql += QStringLiteral(" WHERE ") + where;
    } else {
        // The alias used for rowids is the resolved table's name when the target was not an alias
        // and a context exists; otherwise it is the name as written.
        const QString alias = realTarget == target ? (m_ctx ? plan.target.name : target.last()) : target.last();
        plan.sql = QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT %2.rowid FROM %3%4)")
                       .arg(table, quoteId(alias), from, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
        // As in updateSql, chopping the closing ")" places the LIMIT inside the rowid subquery.
        plan.limitedSql = plan.sql;
        plan.limitedSql.chop(1);
        plan.limitedSql += QStringLiteral(" LIMIT :rowcount_limit)");
    }
    return plan;
}

} // namespace tessaly::sandbox
