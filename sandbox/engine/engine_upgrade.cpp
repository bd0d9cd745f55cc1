// Databases written by earlier sandboxes, brought up to date when a session opens them.
#include <sqlite3.h>
#include <QHash>
#include <QLocale>

#include "sandbox/engine/catalog.h"
#include "sandbox/engine/engine_session.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace {

// Declarations of decimal, numeric and money columns before they kept exact text: "decimal_real(9,2)",
// "money_real", or the bare type.
bool isFloatingDecimal(const QString& declaration)
{
    const TypeSpec type = TypeSpec::fromDeclaration(declaration);
    return type.valid() && type.storesDecimalText() && !declaration.contains(QLatin1String("_text"), Qt::CaseInsensitive);
}

// "1.5e-05" → "0.000015": decimal text has no exponent.
QString plainDigits(const QString& g)
{
    const qsizetype e = g.indexOf(u'e');
    if (e < 0)
        return g;
    QString mantissa = g.left(e);
    const int exponent = g.mid(e + 1).toInt();
    const bool negative = mantissa.startsWith(u'-');
    if (negative)
        mantissa.remove(0, 1);
    const qsizetype point = mantissa.indexOf(u'.');
    QString digits = mantissa;
    digits.remove(u'.');
    const qsizetype newPoint = (point < 0 ? mantissa.size() : point) + exponent;
    if (newPoint <= 0)
        digits = QStringLiteral("0.") + QString(-newPoint, u'0') + digits;
    else if (newPoint >= digits.size())
        digits += QString(newPoint - digits.size(), u'0');
    else
        digits.insert(newPoint, u'.');
    return negative ? u'-' + digits : digits;
}

// tsql_double_digits(x): a double as the shortest decimal text that reads back as the same double,
// which are the digits that were written into it; anything else as it is.
void doubleDigits(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_FLOAT)
        return sqlite3_result_value(ctx, argv[0]);
    const double d = sqlite3_value_double(argv[0]);
    const QByteArray u = plainDigits(QString::number(d, 'g', QLocale::FloatingPointShortest)).toUtf8();
    sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

} // namespace

void EngineSession::upgradeDecimalColumns(const QString& schema)
{
    const QString q = quoteId(schema);
    // a cheap look at the schema's text first: most databases need nothing
    QList<QPair<qint64, QString>> tables;
    {
        Statement s(m_db, QStringLiteral(
                              "SELECT o.id, o.name FROM %1.sqlite_master m JOIN %1.sysobjects o ON o.name = m.name AND rtrim(o.xtype) = 'U' "
                              "WHERE m.type = 'table' AND (instr(lower(m.sql), 'decimal_real(') > 0 OR instr(lower(m.sql), 'numeric_real(') > 0 "
                              "OR instr(lower(m.sql), ' money_real') > 0 OR instr(lower(m.sql), 'decimal(') > 0 OR instr(lower(m.sql), 'numeric(') > 0 "
                              "OR instr(lower(m.sql), ' money ') > 0 OR instr(lower(m.sql), ' money,') > 0 OR instr(lower(m.sql), ' money)') > 0)")
                              .arg(q));
        while (s.step())
            tables.append({s.integer(0), s.text(1)});
    }
    if (!tables.isEmpty())
        sqlite3_create_function_v2(m_db, "tsql_double_digits", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, doubleDigits, nullptr, nullptr, nullptr);
    for (const auto& [id, name] : tables) {
        QHash<QString, QString> copy;
        Statement columns(m_db, QStringLiteral("SELECT name, type FROM pragma_table_info(?1, ?2)"));
        columns.bind(1, name).bind(2, schema);
        while (columns.step()) {
            if (!isFloatingDecimal(columns.text(1)))
                continue;
            // the double's digits, at the column's scale: the value as it was written
            const TypeSpec type = TypeSpec::fromDeclaration(columns.text(1));
            copy.insert(columns.text(0).toLower(),
                        QStringLiteral("tsql_cast(tsql_double_digits(%1), %2, NULL, 1)").arg(quoteId(columns.text(0)), quoteLiteral(type.text())));
        }
        if (copy.isEmpty())
            continue;
        execSql(m_db, QStringLiteral("PRAGMA foreign_keys = OFF"));
        execSql(m_db, QStringLiteral("BEGIN IMMEDIATE"));
        try {
            rebuildTable(schema, id, name, copy);
            execSql(m_db, QStringLiteral("COMMIT"));
        } catch (...) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            execSql(m_db, QStringLiteral("PRAGMA foreign_keys = ON"));
            throw;
        }
        execSql(m_db, QStringLiteral("PRAGMA foreign_keys = ON"));
    }
}

} // namespace tessaly::sandbox
