// Deep expressions evaluated as statements of their own: the rewriting of a group and tsql_subexpr().
#include "sandbox/engine/lifted_expression.h"

#include <QHash>
#include <QSet>

#include "sandbox/engine/functions.h"

namespace tessaly::sandbox {

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// A column's value given back the affinity (and collation) its column lends to comparisons.
QString typedParameter(int index, const TypeSpec& type)
{
    // Checks run in order: decimal-text types first, compared as text under the decimal collation,
    // then integer and bit, other numerics as REAL, strings as TEXT; an invalid type, as a bare
    // parameter gets, leaves plain ?n. For index 2 of an int column this gives CAST(?2 AS
    // INTEGER).
    const QString p = QStringLiteral("?%1").arg(index);
    if (!type.valid())
        return p;
    if (type.storesDecimalText())
        return QStringLiteral("CAST(%1 AS TEXT) COLLATE %2").arg(p, QLatin1String(DecimalCollationName));
    if (type.isInteger() || type.typeId == sql::TypeId::Bit)
        return QStringLiteral("CAST(%1 AS INTEGER)").arg(p);
    if (type.isNumeric())
        return QStringLiteral("CAST(%1 AS REAL)").arg(p);
    if (type.isString())
        return QStringLiteral("CAST(%1 AS TEXT)").arg(p);
    return p;
}

// Reads a quoted run ('…' or "…", the quote doubled inside) from `i`; returns its content, `i` after it.
QString quoted(const QString& s, qsizetype& i)
{
    // `s[i]` must be the opening quote; an unclosed run returns everything to the end, with `i` at
    // the text's size.
    const QChar q = s[i];
    QString text;
    for (++i; i < s.size(); ++i) {
        if (s[i] != q) {
            text += s[i];
            continue;
        }
        if (i + 1 < s.size() && s[i + 1] == q) {
            text += q;
            ++i;
            continue;
        }
        ++i;
        break;
    }
    return text;
}

// Runs the lifted statement for one row: its parameters after the text are this call's arguments.
void subexprRun(sqlite3_context* ctx, sqlite3_stmt* stmt, int argc, sqlite3_value** argv)
{
    // Argument 0 is the statement text, so argument k binds to ?k, matching the numbers
    // liftedExpression gave.
    for (int i = 1; i < argc; ++i)
        sqlite3_bind_value(stmt, i, argv[i]);
    const int rc = sqlite3_step(stmt);
    // Only the first column of the first row is used; when no row comes back, the connection's
    // error message is reported.
    if (rc == SQLITE_ROW)
        sqlite3_result_value(ctx, sqlite3_column_value(stmt, 0));
    else
        sqlite3_result_error(ctx, sqlite3_errmsg(sqlite3_db_handle(stmt)), -1);
    // Reset and cleared so that the cached statement starts afresh for the next row.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
}

void subexpr(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // The prepared statement is cached as auxiliary data on argument 0, whose text is the same for
    // every row, so it is prepared once per outer statement.
    auto* stmt = static_cast<sqlite3_stmt*>(sqlite3_get_auxdata(ctx, 0));
    if (!stmt) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        sqlite3* db = sqlite3_context_db_handle(ctx);
        if (!text || sqlite3_prepare_v2(db, text, -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
            return;
        }
        sqlite3_set_auxdata(ctx, 0, stmt, [](void* p) { sqlite3_finalize(static_cast<sqlite3_stmt*>(p)); });
        // SQLite may drop the statement at once; it is then read back as null, and this call keeps its own
        stmt = static_cast<sqlite3_stmt*>(sqlite3_get_auxdata(ctx, 0));
        if (!stmt) {
            if (sqlite3_prepare_v2(db, text, -1, &stmt, nullptr) != SQLITE_OK) {
                sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
                return;
            }
            subexprRun(ctx, stmt, argc, argv);
            sqlite3_finalize(stmt);
            return;
        }
    }
    subexprRun(ctx, stmt, argc, argv);
}

} // namespace

QString liftedExpression(const QString& sql, const std::function<TypeSpec(const QStringList&)>& columnType,
                         const std::function<QString(const QString&)>& bind)
{
    static const QSet<QString> aggregates = {"count", "min", "max", "sum", "avg", "total", "group_concat", "tsql_sum", "tsql_avg"};
    QString inner;
    QStringList arguments;
    QHash<QString, int> argumentIndex; // outer text → parameter number
    auto parameter = [&](const QString& outer, const TypeSpec& type) {
        // Keyed by the outer text, so a column or parameter read twice becomes one argument;
        // numbers start at 1 in order of first use.
        int& n = argumentIndex[outer];
        if (n == 0) {
            arguments.append(outer);
            n = int(arguments.size());
        }
        return typedParameter(n, type);
    };
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql[i];
        if (c == u'\'') {
            const qsizetype start = i;
            // String literals are copied with their quotes, so their contents are never taken for
            // columns or words.
            quoted(sql, i);
            inner += QStringView(sql).mid(start, i - start);
        } else if (c == u'"') {
            // a column: "name" or "table"."name"
            const qsizetype start = i;
            // A dotted chain of double-quoted parts such as "t"."a" is one column and so one
            // argument.
            QStringList parts{quoted(sql, i)};
            while (i + 1 < sql.size() && sql[i] == u'.' && sql[i + 1] == u'"') {
                ++i;
                parts.append(quoted(sql, i));
            }
            inner += parameter(sql.mid(start, i - start), columnType(parts));
        } else if (c == u'?') {
            // An outer ?n becomes an argument too, its value passed through without a cast.
            const qsizetype start = i++;
            while (i < sql.size() && sql[i].isDigit())
                ++i;
            inner += parameter(sql.mid(start, i - start), TypeSpec());
        } else if (c == u':' || c == u'@' || c == u'$') {
            // Named parameters cannot be moved, so the whole lifting is refused with an empty
            // result.
            return QString();
        } else if (isWordChar(c)) {
            const qsizetype start = i;
            while (i < sql.size() && isWordChar(sql[i]))
                ++i;
            const QString word = sql.mid(start, i - start);
            qsizetype next = i;
            while (next < sql.size() && sql[next] == u' ')
                ++next;
            // A SELECT means a subquery, and a known aggregate followed by '(' cannot run per row;
            // either one refuses the lifting. Numbers take this branch too and are copied
            // unchanged.
            if (word.compare(QLatin1String("SELECT"), Qt::CaseInsensitive) == 0
                || (next < sql.size() && sql[next] == u'(' && aggregates.contains(word.toLower())))
                return QString();
            inner += word;
        } else {
            inner += c;
            ++i;
        }
    }
    // For "t"."a" > ?1 AND "t"."a" < 5 with an int column, inner is CAST(?1 AS INTEGER) > ?2 AND
    // CAST(?1 AS INTEGER) < 5, and the call becomes tsql_subexpr(<bound text>, "t"."a", ?1).
    arguments.prepend(bind(QStringLiteral("SELECT ") + inner));
    return QStringLiteral("tsql_subexpr(%1)").arg(arguments.join(QStringLiteral(", ")));
}

void registerLiftedExpressions(sqlite3* db)
{
    // Registered with a variable number of arguments (-1) and as a scalar function, since no step
    // or final callbacks are given.
    sqlite3_create_function_v2(db, "tsql_subexpr", -1, SQLITE_UTF8, nullptr, subexpr, nullptr, nullptr, nullptr);
}

} // namespace tessaly::sandbox
