// What the translator knows of an expression's type: hints, result types of arithmetic and CASE,
// and the functions it maps one to one onto SQLite's.
#include "sandbox/engine/translator_support.h"

#include <iterator>

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox::translation {

Hint numberHint()
{
    Hint h;
    h.kind = Hint::Number;
    return h;
}

Hint typedHint(const TypeSpec& t)
{
    Hint h;
    h.kind = t.isString() ? Hint::String : t.isNumeric() ? Hint::Number : Hint::Typed;
    h.type = t;
    return h;
}

// Rank of a type when two meet in one result (a CASE's branches): the higher wins.
int typePrecedence(const TypeSpec& t)
{
    static const int order[] = {TI::Binary, TI::VarBinary, TI::Char, TI::VarChar, TI::NChar, TI::NVarChar,
                                TI::UniqueIdentifier, TI::Timestamp, TI::Image, TI::Text, TI::NText, TI::Bit,
                                TI::TinyInt, TI::SmallInt, TI::Int, TI::BigInt, TI::SmallMoney, TI::Money,
                                TI::Numeric, TI::Decimal, TI::Real, TI::Float, TI::SmallDateTime, TI::DateTime};
    for (int i = 0; i < int(std::size(order)); ++i)
        if (order[i] == t.typeId)
            return i;
    return -1;
}

// The type of a result that may come from either of two expressions.
Hint widerHint(const Hint& a, const Hint& b)
{
    const bool aTyped = a.type.valid() && a.kind != Hint::Null;
    const bool bTyped = b.type.valid() && b.kind != Hint::Null;
    // an untyped number outranks any string; a NULL branch takes the other's type
    if (!aTyped)
        return bTyped && a.kind != Hint::Number ? b : a;
    if (!bTyped)
        return b.kind == Hint::Number && a.type.isString() ? b : a;
    const TypeSpec& ta = a.type;
    const TypeSpec& tb = b.type;
    if (ta.isString() && tb.isString()) {
        const TypeSpec& wider = typePrecedence(ta) >= typePrecedence(tb) ? ta : tb;
        if (wider.typeId == TI::Text || wider.typeId == TI::NText)
            return typedHint(wider);
        const bool unicode = ta.isUnicode() || tb.isUnicode();
        const int length = qMax(ta.characterLength(), tb.characterLength());
        const bool fixed = (ta.typeId == TI::Char || ta.typeId == TI::NChar) && (tb.typeId == TI::Char || tb.typeId == TI::NChar);
        const char* name = unicode ? (fixed ? "nchar" : "nvarchar") : (fixed ? "char" : "varchar");
        return typedHint(TypeSpec::parse(QString::fromLatin1(name), qMin(length, unicode ? 4000 : 8000)));
    }
    if ((ta.typeId == TI::Decimal || ta.typeId == TI::Numeric || ta.isInteger())
        && (tb.typeId == TI::Decimal || tb.typeId == TI::Numeric || tb.isInteger())
        && (ta.typeId == TI::Decimal || ta.typeId == TI::Numeric || tb.typeId == TI::Decimal || tb.typeId == TI::Numeric)) {
        auto digits = [](const Hint& h) {
            if (h.type.isInteger())
                return h.literalDigits > 0 ? h.literalDigits : h.type.typeId == TI::BigInt ? 19 : h.type.typeId == TI::Int ? 10 : h.type.typeId == TI::SmallInt ? 5 : 3;
            return h.type.precision - h.type.scale;
        };
        const int scale = qMax(ta.scale, tb.scale);
        const int precision = qMin(38, qMax(digits(a), digits(b)) + scale);
        // decimal when either side is one; constants and numeric alone stay numeric
        const bool decimal = ta.typeId == TI::Decimal || tb.typeId == TI::Decimal;
        return typedHint(TypeSpec::parse(decimal ? QStringLiteral("decimal") : QStringLiteral("numeric"), precision, scale));
    }
    return typePrecedence(ta) >= typePrecedence(tb) ? a : b;
}

// A decimal constant with more digits than a double holds travels as its text, which SQLite still
// reads as a number in arithmetic and which decimal columns store and compare exactly.
QString exactLiteral(const QString& digits, const QString& asNumber)
{
    int significant = 0;
    bool leading = true;
    for (const QChar c : digits) {
        if (!c.isDigit() || (leading && c == u'0'))
            continue;
        leading = false;
        ++significant;
    }
    return significant > 15 ? u'\'' + digits + u'\'' : asNumber;
}

bool isExactTextLiteral(const QString& sql)
{
    static const QRegularExpression re(QStringLiteral("^'-?[0-9]+(\\.[0-9]*)?'$"));
    return re.match(sql).hasMatch();
}

// A CASE branch's type: a column's own (a decimal column, kept as text, must not pass for a
// string, and a character column's length counts towards the CASE's).
Hint branchHint(const Expr& e)
{
    if (e.hint.kind == Hint::Unknown && e.columnType.valid())
        return typedHint(e.columnType);
    return e.hint;
}

// Decimals are kept as text; one converted to an integer or bit is first made a number, so it
// truncates as a decimal rather than failing as a string would.
QString numericSource(const Expr& e, const TypeSpec& target)
{
    if ((target.isInteger() || target.typeId == TI::Bit) && e.hint.type.valid() && e.hint.type.storesDecimalText())
        return QStringLiteral("(%1 + 0)").arg(operand(e, Binding::Additive));
    // money becomes text with two decimals, as the server's default style writes it
    if (target.isString() && (e.hint.type.typeId == TI::Money || e.hint.type.typeId == TI::SmallMoney))
        return QStringLiteral("tsql_cast(%1, 'decimal(19,2)', NULL, 1)").arg(e.sql);
    return e.sql;
}

bool isNumberHint(const Hint& h)
{
    return h.kind == Hint::Number;
}

bool isStringHint(const Hint& h)
{
    return h.kind == Hint::String;
}

// Functions translated one to one onto a registered or built-in SQLite function.
const QHash<QString, QString>& simpleFunctions()
{
    static const QHash<QString, QString> f = {
        {"LEN", "tsql_len"}, {"DATALENGTH", "tsql_datalength"}, {"CHARINDEX", "tsql_charindex"},
        {"LEFT", "tsql_left"}, {"RIGHT", "tsql_right"}, {"SUBSTRING", "tsql_substring"},
        {"UPPER", "tsql_upper"}, {"LOWER", "tsql_lower"}, {"REPLACE", "tsql_replace"},
        {"REPLICATE", "tsql_replicate"}, {"SPACE", "tsql_space"}, {"REVERSE", "tsql_reverse"},
        {"STUFF", "tsql_stuff"}, {"ROUND", "tsql_round"}, {"FLOOR", "tsql_floor"}, {"CEILING", "tsql_ceiling"},
        {"SQRT", "tsql_sqrt"}, {"EXP", "tsql_exp"}, {"LOG", "tsql_log"}, {"LOG10", "tsql_log10"},
        {"SIN", "tsql_sin"}, {"COS", "tsql_cos"}, {"POWER", "tsql_power"}, {"SIGN", "tsql_sign"},
        {"PI", "tsql_pi"}, {"GETDATE", "tsql_getdate"}, {"GETUTCDATE", "tsql_getutcdate"}, {"NEWID", "tsql_newid"},
        {"YEAR", "tsql_year"}, {"MONTH", "tsql_month"}, {"DAY", "tsql_day"}, {"ISDATE", "tsql_isdate"},
        {"ISNUMERIC", "tsql_isnumeric"}, {"STR", "tsql_str"}, {"ASCII", "tsql_ascii"}, {"UNICODE", "tsql_ascii"},
        {"CHAR", "tsql_char"}, {"NCHAR", "tsql_char"}, {"ABS", "abs"}, {"COALESCE", "coalesce"},
        {"NULLIF", "nullif"}, {"LTRIM", "ltrim"}, {"RTRIM", "rtrim"}, {"ISNULL", "ifnull"},
        {"COUNT", "count"}, {"COUNT_BIG", "count"}, {"SUM", "tsql_sum"}, {"AVG", "tsql_avg"}, {"MIN", "min"}, {"MAX", "max"},
    };
    return f;
}

const QSet<QString>& catalogFunctions()
{
    static const QSet<QString> f = {
        "OBJECT_ID", "OBJECT_NAME", "DB_NAME", "DB_ID", "TYPE_NAME", "TYPE_ID", "COL_NAME", "COL_LENGTH",
        "USER_NAME", "USER_ID", "SUSER_SNAME", "SUSER_NAME", "SUSER_SID", "IS_SRVROLEMEMBER", "IS_MEMBER",
        "OBJECTPROPERTY", "COLUMNPROPERTY", "INDEXPROPERTY", "DATABASEPROPERTYEX", "DATABASEPROPERTY",
        "SERVERPROPERTY", "FILEGROUP_NAME", "FILEGROUP_ID", "FILE_NAME", "FILE_ID", "IDENT_SEED", "IDENT_INCR",
        "IDENT_CURRENT", "HOST_NAME", "APP_NAME", "HAS_DBACCESS", "PERMISSIONS", "FORMATMESSAGE",
    };
    return f;
}

Hint functionHint(const QString& name)
{
    static const QHash<QString, TypeSpec> hints = {
        {"LEN", TypeSpec::parse("int")}, {"FORMATMESSAGE", TypeSpec::parse("nvarchar", 2047)}, {"DATALENGTH", TypeSpec::parse("int")}, {"CHARINDEX", TypeSpec::parse("int")},
        {"GETDATE", TypeSpec::parse("datetime")}, {"GETUTCDATE", TypeSpec::parse("datetime")},
        {"DATEADD", TypeSpec::parse("datetime")}, {"DATEDIFF", TypeSpec::parse("int")}, {"DATEPART", TypeSpec::parse("int")},
        {"DATENAME", TypeSpec::parse("nvarchar", 30)},
        {"YEAR", TypeSpec::parse("int")}, {"MONTH", TypeSpec::parse("int")}, {"DAY", TypeSpec::parse("int")},
        {"NEWID", TypeSpec::parse("uniqueidentifier")}, {"COUNT", TypeSpec::parse("int")},
        {"COUNT_BIG", TypeSpec::parse("bigint")}, {"ISDATE", TypeSpec::parse("int")}, {"ISNUMERIC", TypeSpec::parse("int")},
        {"OBJECT_ID", TypeSpec::parse("int")}, {"OBJECT_NAME", TypeSpec::parse("sysname")}, {"DB_NAME", TypeSpec::parse("nvarchar", 128)},
        {"DB_ID", TypeSpec::parse("smallint")}, {"TYPE_NAME", TypeSpec::parse("sysname")}, {"USER_NAME", TypeSpec::parse("nvarchar", 256)},
        {"SUSER_SNAME", TypeSpec::parse("nvarchar", 128)}, {"SUSER_NAME", TypeSpec::parse("nvarchar", 128)},
        {"IS_SRVROLEMEMBER", TypeSpec::parse("int")}, {"IS_MEMBER", TypeSpec::parse("int")},
        {"OBJECTPROPERTY", TypeSpec::parse("int")}, {"COLUMNPROPERTY", TypeSpec::parse("int")},
        {"INDEXPROPERTY", TypeSpec::parse("int")}, {"USER_ID", TypeSpec::parse("int")}, {"TYPE_ID", TypeSpec::parse("int")},
        {"FILEGROUP_NAME", TypeSpec::parse("sysname")}, {"COL_NAME", TypeSpec::parse("sysname")},
        {"COL_LENGTH", TypeSpec::parse("int")}, {"HOST_NAME", TypeSpec::parse("nvarchar", 128)},
        {"APP_NAME", TypeSpec::parse("nvarchar", 128)}, {"SUSER_SID", TypeSpec::parse("varbinary", 85)},
        {"ASCII", TypeSpec::parse("int")}, {"UNICODE", TypeSpec::parse("int")}, {"CHAR", TypeSpec::parse("char", 1)},
        // SERVERPROPERTY and DATABASEPROPERTYEX are described by the type of the value they return, which
        // every client reads; only columns and explicit casts travel as sql_variant
        {"NCHAR", TypeSpec::parse("nchar", 1)}, {"DATABASEPROPERTY", TypeSpec::parse("int")},
    };
    const auto it = hints.constFind(name);
    if (it == hints.constEnd())
        return Hint();
    return typedHint(*it);
}

QString quoteParts(const QStringList& parts)
{
    QStringList q;
    for (const QString& p : parts)
        q.append(quoteId(p));
    return q.join(u'.');
}

// Precision and scale of a number for decimal arithmetic: integers count as numeric(p, 0).
bool exactShape(const Hint& h, int* p, int* s)
{
    if (!h.type.valid())
        return false;
    const TypeSpec& t = h.type;
    if (h.literalDigits > 0) { *p = qMin(38, h.literalDigits); *s = 0; return true; }
    if (t.typeId == sql::TypeId::Int) { *p = 10; *s = 0; return true; }
    if (t.typeId == sql::TypeId::SmallInt) { *p = 5; *s = 0; return true; }
    if (t.typeId == sql::TypeId::TinyInt) { *p = 3; *s = 0; return true; }
    if (t.typeId == sql::TypeId::BigInt) { *p = 19; *s = 0; return true; }
    if (t.typeId == sql::TypeId::Decimal || t.typeId == sql::TypeId::Numeric) { *p = t.precision; *s = t.scale; return true; }
    return false;
}

// The server's result type of decimal arithmetic; invalid when an operand is not exact or both are integers.
Hint decimalResult(const Hint& a, const Hint& b, char op)
{
    const auto isMoney = [](const Hint& h) {
        return h.type.typeId == sql::TypeId::Money || h.type.typeId == sql::TypeId::SmallMoney;
    };
    const auto isDecimal = [](const Hint& h) {
        return h.literalDigits == 0 && (h.type.typeId == sql::TypeId::Decimal || h.type.typeId == sql::TypeId::Numeric);
    };
    if ((isMoney(a) || isMoney(b)) && op != '%') {
        // money with money or an integer stays money; with a decimal it becomes a decimal(19,4)
        const Hint& other = isMoney(a) ? b : a;
        if (isMoney(other) || other.type.isInteger())
            return typedHint(TypeSpec::parse(QStringLiteral("money")));
        if (isDecimal(other)) {
            Hint asDecimal;
            asDecimal.kind = Hint::Number;
            asDecimal.type = TypeSpec::parse(QStringLiteral("decimal"), 19, 4);
            return isMoney(a) ? decimalResult(asDecimal, b, op) : decimalResult(a, asDecimal, op);
        }
        return Hint();
    }
    int p1, s1, p2, s2;
    if (!exactShape(a, &p1, &s1) || !exactShape(b, &p2, &s2))
        return Hint();
    const bool integers = a.type.isInteger() && b.type.isInteger();
    if (integers)
        return op == '/' || op == '%' ? a : Hint();
    int p = 0, s = 0;
    switch (op) {
    case '+': case '-':
        s = qMax(s1, s2);
        p = s + qMax(p1 - s1, p2 - s2) + 1;
        break;
    case '*':
        p = p1 + p2 + 1;
        s = s1 + s2;
        break;
    case '/':
        s = qMax(6, s1 + p2 + 1);
        p = p1 - s1 + s2 + s;
        break;
    default:
        return Hint();
    }
    if (p > 38) {
        s = qMax(qMin(s, 38 - (p - s)), qMin(s, 6));
        p = 38;
    }
    Hint h;
    h.kind = Hint::Number;
    // decimal operands give a decimal; constants alone are numeric
    const bool decimal = (a.literalDigits == 0 && a.type.typeId == sql::TypeId::Decimal)
        || (b.literalDigits == 0 && b.type.typeId == sql::TypeId::Decimal);
    h.type = TypeSpec::parse(decimal ? QStringLiteral("decimal") : QStringLiteral("numeric"), p, qMax(0, s));
    return h;
}

// Decimal, numeric and money results are computed exactly rather than through doubles.
QString arithmeticSql(const Hint& typed, char op, const QString& a, const QString& b, const QString& fallback)
{
    if (!typed.type.valid() || !typed.type.storesDecimalText() || op == '%')
        return fallback;
    const bool money = typed.type.typeId == sql::TypeId::Money;
    return QStringLiteral("tsql_decop('%1', %2, %3, %4, %5, %6)")
        .arg(QChar::fromLatin1(op), a, b)
        .arg(money ? 19 : typed.type.precision)
        .arg(money ? 4 : typed.type.scale)
        .arg(money ? 1 : 0);
}

// A value put into a sql_variant keeps its base type: the expression's type, when it is known.
QString variantValue(const Expr& e)
{
    const TypeSpec& base = e.hint.type.valid() ? e.hint.type : e.columnType;
    if (base.typeId == TI::SqlVariant)
        return e.sql;
    return QStringLiteral("tsql_variant(%1, '%2')").arg(e.sql, base.valid() ? base.text() : QString());
}

// A sql_variant column compared with a value: its base value, decimals and date-times included.
Expr variantOperand(const Expr& e)
{
    if (e.columnType.typeId != TI::SqlVariant)
        return e;
    return Expr(QStringLiteral("tsql_variant_value(%1)").arg(e.sql), e.hint, e.columnType);
}

// A character string compared with a date-time is converted to date-time first, as SQL Server's type
// precedence does ('20230101' and 'Jan 1 2023' are dates there, not text compared letter by letter).
Expr dateTimeOperand(const Expr& other, const Expr& e)
{
    const TypeSpec& type = other.columnType.valid() ? other.columnType : other.hint.type;
    if (!type.valid() || !type.isDateTime())
        return e;
    const TypeSpec& own = e.columnType.valid() ? e.columnType : e.hint.type;
    if (e.hint.kind != Hint::String && !(own.valid() && own.isString()))
        return e;
    Hint hint;
    hint.kind = Hint::Typed;
    hint.type = type;
    return Expr(QStringLiteral("tsql_cast(%1, '%2')").arg(e.sql, type.text()), hint, TypeSpec());
}

// An exact number an expression computes is a double or, when longer, decimal text: grouping,
// DISTINCT and sorting see it as decimal text compared by value. A decimal column already is one.
QString exactForm(const Expr& e)
{
    if (!e.hint.type.valid() || !e.hint.type.storesDecimalText() || e.columnType.valid())
        return e.sql;
    return QStringLiteral("(tsql_dectext(%1) COLLATE TSQL_DECIMAL)").arg(e.sql);
}

QString operand(const Expr& e, Binding least)
{
    return e.binding < least ? u'(' + e.sql + u')' : e.sql;
}

int operandNesting(const Expr& e, Binding least)
{
    return e.nesting + (e.binding < least ? 1 : 0);
}

Expr atomic(Expr e)
{
    if (e.binding == Binding::Atom)
        return e;
    e.sql = operand(e, Binding::Atom);
    ++e.nesting;
    e.binding = Binding::Atom;
    return e;
}

Expr composed(QString sql, Hint hint, Binding binding, int nesting)
{
    Expr e(std::move(sql), std::move(hint), binding);
    e.nesting = nesting;
    return e;
}

} // namespace tessaly::sandbox::translation
