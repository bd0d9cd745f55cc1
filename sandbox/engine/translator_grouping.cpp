// GROUP BY … WITH ROLLUP and WITH CUBE, and GROUPING(): the SELECT read once per grouping set, the
// sets joined by UNION ALL and given the server's natural order (each group's rows, then its total).
#include "sandbox/engine/translator.h"
#include "sandbox/engine/translator_support.h"

#include <QSet>

#include "sandbox/engine/errors.h"
#include "sandbox/engine/functions.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

using namespace translation;

namespace {

// The grouping sets of ROLLUP (all columns, then one fewer from the right, down to none) and, for
// CUBE, every other combination after them; each with its place in the natural order.
QList<QPair<QList<bool>, int>> groupingCombinations(int columns, bool cube)
{
    QList<QPair<QList<bool>, int>> sets;
    QSet<int> seen;
    for (int kept = columns; kept >= 0; --kept) {
        QList<bool> rolled(columns, false);
        int mask = 0;
        for (int i = kept; i < columns; ++i) {
            rolled[i] = true;
            mask |= 1 << i;
        }
        seen.insert(mask);
        sets.append({rolled, 0});
    }
    if (!cube)
        return sets;
    int order = 1;
    for (int mask = 1; mask < (1 << columns); ++mask) {
        if (seen.contains(mask))
            continue;
        QList<bool> rolled(columns, false);
        for (int i = 0; i < columns; ++i)
            rolled[i] = (mask >> i) & 1;
        sets.append({rolled, order++});
    }
    return sets;
}

bool sameColumn(const QStringList& a, const QStringList& b)
{
    if (a.isEmpty() || b.isEmpty() || compareCaseInsensitive(a.last(), b.last()) != 0)
        return false;
    return a.size() < 2 || b.size() < 2 || compareCaseInsensitive(a[a.size() - 2], b[b.size() - 2]) == 0;
}

// The GROUP BY column a reference names: by its column, else by its translated text.
int matchingGroup(const QList<GroupColumn>& groups, const QStringList& parts, const QString& sql)
{
    for (int i = 0; i < groups.size(); ++i)
        if ((!parts.isEmpty() && sameColumn(groups[i].parts, parts)) || (!sql.isEmpty() && groups[i].sql == sql))
            return i;
    return -1;
}

} // namespace

bool Translator::isAggregate(const QString& upperName)
{
    static const QSet<QString> names = {"COUNT", "COUNT_BIG", "SUM", "AVG", "MIN", "MAX", "STDEV", "STDEVP", "VAR", "VARP",
                                        "CHECKSUM_AGG", "GROUPING"};
    return names.contains(upperName);
}

QString Translator::groupingSets(Plan& plan, int selectStart, const QList<GroupColumn>& groups, const SelectItems& items)
{
    const bool cube = peek(1).isWord("CUBE");
    if (!items.plain || !plan.assignVariables.isEmpty())
        throw SqlError(40000, 16, QStringLiteral("The sandbox server groups WITH %1 only a select list of named expressions.")
                                      .arg(cube ? QStringLiteral("CUBE") : QStringLiteral("ROLLUP")), Abort::Batch);
    if (groups.size() > 10)
        throw SqlError(40000, 16, QStringLiteral("The sandbox server groups WITH %1 by at most 10 expressions.")
                                      .arg(cube ? QStringLiteral("CUBE") : QStringLiteral("ROLLUP")), Abort::Batch);
    const int scope = int(m_columnScopes.size()) + 1;
    QStringList levels;
    int end = -1;
    for (const auto& [rolledUp, order] : groupingCombinations(int(groups.size()), cube)) {
        auto set = std::make_shared<GroupingSet>();
        set->columns = groups;
        set->rolledUp = rolledUp;
        set->scope = scope;
        m_grouping = set;
        m_pos = selectStart;
        Plan ignoredPlan;
        QString ignoredLimit;
        SelectItems level;
        QString sql;
        try {
            sql = selectCore(ignoredPlan, &ignoredLimit, false, false, &level);
        } catch (...) {
            m_grouping.reset();
            throw;
        }
        m_grouping.reset();
        end = m_pos;
        // the select list renamed, with the keys of the natural order after it
        const bool distinct = sql.startsWith(QLatin1String("SELECT DISTINCT "));
        QStringList columns;
        for (qsizetype c = 0; c < level.exprs.size(); ++c)
            columns.append(QStringLiteral("%1 AS \"__c%2\"").arg(distinct ? exactForm(level.exprs[c]) : level.exprs[c].sql).arg(c + 1));
        for (qsizetype g = 0; g < groups.size(); ++g)
            columns.append(QStringLiteral("%1 AS \"__k%3\", %2 AS \"__g%3\"")
                               .arg(rolledUp[g] ? QStringLiteral("1") : QStringLiteral("0"),
                                    rolledUp[g] ? QStringLiteral("NULL") : groups[g].sql)
                               .arg(g + 1));
        columns.append(QStringLiteral("%1 AS \"__s\"").arg(order));
        sql.replace(level.begin, level.end - level.begin, columns.join(QStringLiteral(", ")));
        levels.append(sql);
    }
    m_pos = end;
    QStringList outer;
    QStringList order{QStringLiteral("\"__s\"")};
    for (qsizetype c = 0; c < items.exprs.size(); ++c)
        outer.append(QStringLiteral("\"__c%1\" AS %2").arg(c + 1).arg(items.aliases[c]));
    for (qsizetype g = 0; g < groups.size(); ++g)
        order.append(QStringLiteral("\"__k%1\", \"__g%1\"").arg(g + 1));
    m_groupedColumns = groups;
    m_groupingOrder = order.join(QStringLiteral(", "));
    // a column the sets read as NULL keeps the type of its values
    for (qsizetype c = 0; c < items.exprs.size() && c < plan.columnHints.size(); ++c)
        if (!plan.columnHints[c].type.valid() && items.exprs[c].columnType.valid())
            plan.columnHints[c] = typedHint(items.exprs[c].columnType);
    return QStringLiteral("SELECT %1 FROM (%2)").arg(outer.join(QStringLiteral(", ")), levels.join(QStringLiteral(" UNION ALL ")));
}

// The GROUP BY of the grouping set being read: the columns it keeps; none for the grand total.
QString Translator::groupingLevelGroupBy()
{
    QStringList kept;
    for (qsizetype i = 0; i < m_grouping->columns.size(); ++i)
        if (!m_grouping->rolledUp[i])
            kept.append(m_grouping->columns[i].sql);
    return kept.isEmpty() ? QString() : QStringLiteral(" GROUP BY ") + kept.join(QStringLiteral(", "));
}

// A reference, in the select list or HAVING of a grouping set, to a column the set rolls up: NULL
// of the column's type. Arguments of aggregates keep the real values.
std::optional<Expr> Translator::groupingSubstitute(const QStringList& parts, const TypeSpec& type, const QString& sql) const
{
    if (!m_grouping || m_groupingScope != int(m_columnScopes.size()) || m_aggregateDepth > 0)
        return std::nullopt;
    const int i = matchingGroup(m_grouping->columns, parts, sql);
    if (i < 0 || !m_grouping->rolledUp[i])
        return std::nullopt;
    Hint h;
    h.kind = Hint::Null;
    if (type.valid())
        h = typedHint(type);
    return Expr{QStringLiteral("NULL"), h};
}

// GROUPING(column), after its "(": 1 where the row's value of the column is a total's NULL.
Expr Translator::groupingFunction()
{
    const int from = m_pos;
    ++m_aggregateDepth;
    Expr e;
    try {
        e = flatExpression();
    } catch (...) {
        --m_aggregateDepth;
        throw;
    }
    --m_aggregateDepth;
    QStringList parts;
    for (int i = from; i < m_pos; ++i) {
        if (m_tokens[i].isName())
            parts.append(m_tokens[i].text);
        else if (!m_tokens[i].isOp(".")) {
            parts.clear();
            break;
        }
    }
    expectOp(")");
    const Hint number = typedHint(TypeSpec::parse(QStringLiteral("int")));
    const QList<GroupColumn>& groups = m_grouping ? m_grouping->columns : m_groupedColumns;
    if (groups.isEmpty()) {
        if (groupingFollows() || !m_ctx)
            return Expr{QStringLiteral("0"), number}; // read again once the grouping sets are known
        throw SqlError(8160, 16, QStringLiteral("A GROUPING function can only be specified when the GROUP BY clause contains CUBE or ROLLUP."), Abort::Batch);
    }
    const int i = matchingGroup(groups, parts, exactForm(e));
    if (i < 0)
        throw SqlError(8161, 16, QStringLiteral("Argument 1 of the GROUPING function does not match any of the expressions in the GROUP BY clause."), Abort::Batch);
    if (m_grouping)
        return Expr{m_grouping->rolledUp[i] ? QStringLiteral("1") : QStringLiteral("0"), number};
    return Expr{QStringLiteral("\"__k%1\"").arg(i + 1), number}; // in the ORDER BY over the sets
}

// Whether a WITH ROLLUP or WITH CUBE comes later in the statement.
bool Translator::groupingFollows() const
{
    const int end = m_statementEnd >= 0 ? m_statementEnd : int(m_tokens.size());
    for (int i = m_pos; i + 1 < end && m_tokens[i].kind != Token::End; ++i)
        if (m_tokens[i].isWord("WITH") && (m_tokens[i + 1].isWord("ROLLUP") || m_tokens[i + 1].isWord("CUBE")))
            return true;
    return false;
}

} // namespace tessaly::sandbox
