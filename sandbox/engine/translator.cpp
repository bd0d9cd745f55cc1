#include "sandbox/engine/translator.h"
#include "sandbox/engine/cursors.h"

#include <iterator>

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include "sandbox/engine/engine_maintenance.h"
#include "sandbox/engine/errors.h"
#include "sandbox/engine/functions.h"
#include "sandbox/engine/grant_statement.h"
#include "sandbox/engine/sqlite_util.h"
#include "sandbox/engine/updatable_view.h"

namespace tessaly::sandbox {

namespace {
constexpr int MaxDepth = 100;
namespace TI = sql::TypeId;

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

// A CASE branch's type; a decimal column, kept as text, must not pass for a string.
Hint branchHint(const Expr& e)
{
    if (e.hint.kind == Hint::Unknown && e.columnType.valid() && e.columnType.storesDecimalText())
        return typedHint(e.columnType);
    return e.hint;
}

// Decimals are kept as text; one converted to an integer or bit is first made a number, so it
// truncates as a decimal rather than failing as a string would.
QString numericSource(const Expr& e, const TypeSpec& target)
{
    if ((target.isInteger() || target.typeId == TI::Bit) && e.hint.type.valid() && e.hint.type.storesDecimalText())
        return QStringLiteral("(%1 + 0)").arg(e.sql);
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
        "IDENT_CURRENT", "HOST_NAME", "APP_NAME", "HAS_DBACCESS", "PERMISSIONS",
    };
    return f;
}

Hint functionHint(const QString& name)
{
    static const QHash<QString, TypeSpec> hints = {
        {"LEN", TypeSpec::parse("int")}, {"DATALENGTH", TypeSpec::parse("int")}, {"CHARINDEX", TypeSpec::parse("int")},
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

} // namespace

Translator::DepthGuard::DepthGuard(Translator* tr) : t(tr)
{
    if (++t->m_depth > MaxDepth)
        throw SqlError(191, 15, QStringLiteral("Some part of your SQL statement is nested too deeply. Rewrite the "
                                               "query or break it up into smaller queries."), Abort::Batch);
}

Translator::Translator(const QList<Token>& tokens, const QString& text, TranslateContext* context)
    : m_tokens(tokens), m_text(text), m_ctx(context)
{
}

const Token& Translator::peek(int ahead) const
{
    const int i = qMin<int>(m_pos + ahead, int(m_tokens.size()) - 1);
    return m_tokens[i];
}

bool Translator::atEnd() const
{
    return peek().kind == Token::End;
}

void Translator::syntaxError(const Token& t) const
{
    if (t.kind == Token::End) {
        const Token& last = m_pos > 0 ? m_tokens[qMin<int>(m_pos, int(m_tokens.size()) - 1) - (m_pos > 0 ? 1 : 0)] : t;
        SqlError e = err::syntaxNear(last.kind == Token::End ? QString() : m_text.mid(last.offset, last.length));
        e.line = last.line;
        throw e;
    }
    if (t.kind == Token::Invalid) {
        if (t.text.startsWith(QLatin1String("/*"))) {
            SqlError e(113, 15, QStringLiteral("Missing end comment mark '*/'."), Abort::Batch);
            e.line = t.line;
            throw e;
        }
        const QString source = m_text.mid(t.offset, t.length);
        if (source.startsWith(u'\'') || source.startsWith(QLatin1String("N'"), Qt::CaseInsensitive)) {
            SqlError e(105, 15, QStringLiteral("Unclosed quotation mark before the character string '%1'.").arg(t.text),
                       Abort::Batch);
            e.line = t.line;
            throw e;
        }
    }
    if (t.kind == Token::Identifier && isReservedWord(t.text)) {
        SqlError e = err::syntaxNearKeyword(t.text.toUpper());
        e.line = t.line;
        throw e;
    }
    const QString near = t.kind == Token::String || t.kind == Token::NString ? t.text : m_text.mid(t.offset, t.length).left(128);
    SqlError e = t.kind == Token::Operator ? err::syntaxNear(near) : err::syntaxLine(t.line, near);
    e.line = t.line;
    throw e;
}

void Translator::expectWord(const char* w)
{
    if (!peek().isWord(w))
        syntaxError(peek());
    ++m_pos;
}

void Translator::expectOp(const char* op)
{
    if (!peek().isOp(op))
        syntaxError(peek());
    ++m_pos;
}

bool Translator::acceptWord(const char* w)
{
    if (peek().isWord(w)) {
        ++m_pos;
        return true;
    }
    return false;
}

bool Translator::acceptOp(const char* op)
{
    if (peek().isOp(op)) {
        ++m_pos;
        return true;
    }
    return false;
}

QString Translator::name()
{
    const Token& t = peek();
    if (t.kind == Token::QuotedIdentifier || (t.kind == Token::Identifier && !isReservedWord(t.text))) {
        ++m_pos;
        if (t.text.size() > 128 && t.kind == Token::QuotedIdentifier) {
            SqlError e(103, 15, QStringLiteral("The identifier that starts with '%1' is too long. Maximum length is 128.").arg(t.text.left(128)), Abort::Batch);
            e.line = t.line;
            throw e;
        }
        return t.text;
    }
    syntaxError(t);
}

QStringList Translator::multipartName()
{
    QStringList parts;
    // a table variable stands where a table's name does
    if (peek().kind == Token::Variable && !peek(1).isOp(".")) {
        parts.append(peek().text);
        ++m_pos;
        return parts;
    }
    // leading empty parts: "db..t"
    parts.append(name());
    while (peek().isOp(".")) {
        ++m_pos;
        if (peek().isOp(".")) {
            parts.append(QString());
            continue;
        }
        parts.append(name());
        if (parts.size() > 4)
            syntaxError(peek());
    }
    return parts;
}

QString Translator::textBetween(int fromToken, int toToken) const
{
    const Token& a = m_tokens[fromToken];
    const Token& b = m_tokens[qMax(fromToken, toToken - 1)];
    return m_text.mid(a.offset, b.offset + b.length - a.offset);
}

bool Translator::isStatementStart(const Token& t) const
{
    static const char* const words[] = {
        "SELECT", "INSERT", "UPDATE", "DELETE", "CREATE", "DROP", "ALTER", "DECLARE", "SET", "PRINT", "RAISERROR",
        "BEGIN", "COMMIT", "ROLLBACK", "SAVE", "IF", "WHILE", "EXEC", "EXECUTE", "USE", "RETURN", "BREAK",
        "CONTINUE", "TRUNCATE", "GRANT", "REVOKE", "DENY", "KILL", "CHECKPOINT", "DBCC", "WAITFOR", "GOTO", "END",
        "BACKUP", "RESTORE",
        "ELSE", "OPEN", "FETCH", "CLOSE", "DEALLOCATE", nullptr};
    for (int i = 0; words[i]; ++i)
        if (t.isWord(words[i]))
            return true;
    return t.isOp(";");
}

// ---------------------------------------------------------------- expressions

Expr Translator::expression()
{
    DepthGuard guard(this);
    return orExpr();
}

Expr Translator::orExpr()
{
    Expr left = andExpr();
    while (acceptWord("OR")) {
        const Expr right = andExpr();
        left = Expr{QStringLiteral("(%1 OR %2)").arg(left.sql, right.sql), numberHint()};
    }
    return left;
}

Expr Translator::andExpr()
{
    Expr left = notExpr();
    while (acceptWord("AND")) {
        const Expr right = notExpr();
        left = Expr{QStringLiteral("(%1 AND %2)").arg(left.sql, right.sql), numberHint()};
    }
    return left;
}

Expr Translator::notExpr()
{
    DepthGuard guard(this);
    if (acceptWord("NOT")) {
        const Expr e = notExpr();
        return Expr{QStringLiteral("(NOT %1)").arg(e.sql), numberHint()};
    }
    return predicate();
}

Expr Translator::predicate()
{
    Expr left = additive();
    const Token& t = peek();
    auto collated = [](const Expr& a, const Expr& b) {
        return isNumberHint(a.hint) || isNumberHint(b.hint) ? b.sql : b.sql + QStringLiteral(" COLLATE TSQL_CI");
    };
    if (t.kind == Token::Operator) {
        static const QHash<QString, QString> ops = {{"=", "="}, {"<>", "<>"}, {"!=", "<>"}, {"<", "<"}, {">", ">"},
                                                   {"<=", "<="}, {">=", ">="}, {"!<", ">="}, {"!>", "<="}};
        const auto it = ops.constFind(t.text);
        if (it != ops.constEnd()) {
            ++m_pos;
            if (peek().isWord("ALL") || peek().isWord("ANY") || peek().isWord("SOME")) {
                const bool all = peek().isWord("ALL");
                ++m_pos;
                expectOp("(");
                const QString sub = subquery();
                const QString op = *it;
                return Expr{all ? QStringLiteral("(NOT EXISTS (WITH __q(__v) AS (%1) SELECT 1 FROM __q WHERE NOT (%2 %3 __v)))").arg(sub, left.sql, op)
                                : QStringLiteral("(EXISTS (WITH __q(__v) AS (%1) SELECT 1 FROM __q WHERE %2 %3 __v))").arg(sub, left.sql, op),
                            numberHint()};
            }
            Expr right = variantOperand(additive());
            left = variantOperand(left);
            const Expr leftAsWritten = left;
            left = dateTimeOperand(right, left);
            right = dateTimeOperand(leftAsWritten, right);
            // an exact decimal result longer than a double travels as text: compare both sides by value
            const auto exactText = [](const Expr& e) {
                return e.sql.contains(QLatin1String("tsql_decop("))
                    || ((e.sql.startsWith(u'?') || e.sql.startsWith(QLatin1String("tsql_udf("))) && e.hint.type.valid()
                        && e.hint.type.storesDecimalText());
            };
            if ((exactText(left) || exactText(right)) && isNumberHint(left.hint) && isNumberHint(right.hint))
                return Expr{QStringLiteral("(tsql_dectext(%1) %2 tsql_dectext(%3) COLLATE TSQL_DECIMAL)").arg(left.sql, *it, right.sql),
                            numberHint()};
            return Expr{QStringLiteral("(%1 %2 %3)").arg(left.sql, *it, collated(left, right)), numberHint()};
        }
    }
    bool negate = false;
    if (t.isWord("NOT") && (peek(1).isWord("BETWEEN") || peek(1).isWord("IN") || peek(1).isWord("LIKE"))) {
        negate = true;
        ++m_pos;
    }
    const QString notText = negate ? QStringLiteral("NOT ") : QString();
    if (acceptWord("BETWEEN")) {
        const Expr low = dateTimeOperand(left, additive());
        expectWord("AND");
        const Expr high = dateTimeOperand(left, additive());
        return Expr{QStringLiteral("(%1 %2BETWEEN %3 AND %4)").arg(left.sql, notText, low.sql, high.sql), numberHint()};
    }
    if (acceptWord("IN")) {
        expectOp("(");
        if (peek().isWord("SELECT")) {
            const QString sub = subquery();
            return Expr{QStringLiteral("(%1 %2IN (%3))").arg(left.sql, notText, sub), numberHint()};
        }
        QStringList items;
        do {
            items.append(expression().sql);
        } while (acceptOp(","));
        expectOp(")");
        return Expr{QStringLiteral("(%1 %2IN (%3))").arg(left.sql, notText, items.join(QStringLiteral(", "))), numberHint()};
    }
    if (acceptWord("LIKE")) {
        const Expr pattern = additive();
        QString escape;
        if (acceptWord("ESCAPE"))
            escape = QStringLiteral(" ESCAPE ") + additive().sql;
        return Expr{QStringLiteral("(%1 %2LIKE %3%4)").arg(left.sql, notText, pattern.sql, escape), numberHint()};
    }
    if (negate)
        syntaxError(peek());
    if (acceptWord("IS")) {
        const bool isNot = acceptWord("NOT");
        expectWord("NULL");
        return Expr{QStringLiteral("(%1 IS %2NULL)").arg(left.sql, isNot ? QStringLiteral("NOT ") : QString()), numberHint()};
    }
    return left;
}

Expr Translator::additive()
{
    Expr left = multiplicative();
    for (;;) {
        const Token& t = peek();
        if (t.isOp("+")) {
            ++m_pos;
            const Expr right = multiplicative();
            if (isNumberHint(left.hint) && isNumberHint(right.hint)) {
                const Hint typed = decimalResult(left.hint, right.hint, '+');
                left = Expr{arithmeticSql(typed, '+', left.sql, right.sql, QStringLiteral("(%1 + %2)").arg(left.sql, right.sql)),
                            typed.type.valid() ? typed : numberHint()};
            }
            else if (isStringHint(left.hint) && isStringHint(right.hint)) {
                Hint h;
                h.kind = Hint::String;
                h.type = left.hint.type.isUnicode() || right.hint.type.isUnicode()
                    ? TypeSpec::parse("nvarchar", qBound(1, left.hint.type.characterLength() + right.hint.type.characterLength(), 4000))
                    : TypeSpec::parse("varchar", qBound(1, left.hint.type.characterLength() + right.hint.type.characterLength(), 8000));
                left = Expr{QStringLiteral("(%1 || %2)").arg(left.sql, right.sql), h};
            } else {
                Hint h;
                if (isStringHint(left.hint) || isStringHint(right.hint))
                    h = isStringHint(left.hint) && left.hint.kind == right.hint.kind ? left.hint : Hint();
                left = Expr{QStringLiteral("tsql_add(%1, %2)").arg(left.sql, right.sql), h};
            }
        } else if (t.isOp("-") || t.isOp("&") || t.isOp("|") || t.isOp("^")) {
            ++m_pos;
            const Expr right = multiplicative();
            if (t.text == QLatin1String("^"))
                left = Expr{QStringLiteral("((%1 | %2) - (%1 & %2))").arg(left.sql, right.sql), numberHint()};
            else if (const Hint typed = decimalResult(left.hint, right.hint, '-'); t.text == QLatin1String("-") && typed.type.valid())
                left = Expr{arithmeticSql(typed, '-', left.sql, right.sql, QStringLiteral("(%1 - %2)").arg(left.sql, right.sql)), typed};
            else
                left = Expr{QStringLiteral("(%1 %2 %3)").arg(left.sql, t.text, right.sql),
                            left.hint.kind == Hint::Typed && left.hint.type.isDateTime() ? Hint() : numberHint()};
        } else {
            return left;
        }
    }
}

Expr Translator::multiplicative()
{
    Expr left = unary();
    for (;;) {
        const Token& t = peek();
        if (t.isOp("*")) {
            ++m_pos;
            const Expr right = unary();
            const Hint typed = decimalResult(left.hint, right.hint, '*');
            left = Expr{arithmeticSql(typed, '*', left.sql, right.sql, QStringLiteral("(%1 * %2)").arg(left.sql, right.sql)),
                        typed.type.valid() ? typed : numberHint()};
        } else if (t.isOp("/") || t.isOp("%")) {
            ++m_pos;
            const Expr right = unary();
            const Hint typed = decimalResult(left.hint, right.hint, t.text == QLatin1String("/") ? '/' : '%');
            const char op = t.text == QLatin1String("/") ? '/' : '%';
            left = Expr{arithmeticSql(typed, op, left.sql, right.sql,
                                      QStringLiteral("%1(%2, %3)").arg(op == '/' ? "tsql_div" : "tsql_mod", left.sql, right.sql)),
                        typed.type.valid() ? typed : numberHint()};
        } else {
            return left;
        }
    }
}

Expr Translator::unary()
{
    DepthGuard guard(this);
    if (acceptOp("-")) {
        if (peek().kind == Token::Number && !peek().text.contains(u'.') && !peek().text.contains(u'e', Qt::CaseInsensitive))
            return negativeInteger();
        const Expr e = unary();
        if (e.hint.kind == Hint::Number && isExactTextLiteral(e.sql))
            return Expr{e.sql.startsWith(QLatin1String("'-")) ? u'\'' + e.sql.mid(2) : QStringLiteral("'-") + e.sql.mid(1), e.hint};
        if (e.hint.kind == Hint::Number && e.hint.type.valid() && e.hint.literalDigits == 0 && e.hint.type.storesDecimalText())
            return Expr{arithmeticSql(e.hint, '-', QStringLiteral("0"), e.sql, QString()), e.hint};
        return Expr{QStringLiteral("(- %1)").arg(e.sql), e.hint.kind == Hint::Typed || (e.hint.kind == Hint::Number && e.hint.type.valid() && e.hint.literalDigits == 0) ? e.hint : numberHint()};
    }
    if (acceptOp("+"))
        return unary();
    if (acceptOp("~")) {
        const Expr e = unary();
        return Expr{QStringLiteral("(~ %1)").arg(e.sql), numberHint()};
    }
    return primary();
}

// A negative integer constant is one constant, of the type its digits give it: int down to
// -2147483648, numeric beyond, never a double.
Expr Translator::negativeInteger()
{
    const Token t = peek();
    Expr e = primary();
    if (t.text.toLongLong() == qlonglong(INT_MAX) + 1) {
        e.hint.type = TypeSpec::parse(QStringLiteral("int"));
        return Expr{QStringLiteral("-") + t.text, e.hint};
    }
    if (isExactTextLiteral(e.sql))
        return Expr{QStringLiteral("'-") + e.sql.mid(1), e.hint};
    return Expr{QStringLiteral("(-%1)").arg(e.sql), e.hint};
}

QString Translator::subquery()
{
    Plan p = select(false);
    expectOp(")");
    return p.sql;
}

Expr Translator::caseExpr()
{
    QString sql = QStringLiteral("CASE");
    if (!peek().isWord("WHEN"))
        sql += u' ' + expression().sql;
    Hint hint;
    bool first = true;
    while (acceptWord("WHEN")) {
        const Expr when = expression();
        expectWord("THEN");
        const Expr then = expression();
        hint = first ? branchHint(then) : widerHint(hint, branchHint(then));
        first = false;
        sql += QStringLiteral(" WHEN %1 THEN %2").arg(when.sql, then.sql);
    }
    if (first)
        syntaxError(peek());
    if (acceptWord("ELSE")) {
        const Expr otherwise = expression();
        hint = widerHint(hint, branchHint(otherwise));
        sql += QStringLiteral(" ELSE ") + otherwise.sql;
    }
    expectWord("END");
    return Expr{sql + QStringLiteral(" END"), hint};
}

TypeSpec Translator::dataType(QString* typeNameOut)
{
    const Token& t = peek();
    if (!t.isName())
        syntaxError(t);
    QString typeName = t.text;
    ++m_pos;
    if (typeName.compare(QLatin1String("double"), Qt::CaseInsensitive) == 0 && acceptWord("PRECISION"))
        typeName = QStringLiteral("double precision");
    else if ((typeName.compare(QLatin1String("national"), Qt::CaseInsensitive) == 0)) {
        if (!peek().isName())
            syntaxError(peek());
        typeName += u' ' + peek().text;
        ++m_pos;
        if (acceptWord("VARYING"))
            typeName += QStringLiteral(" varying");
    } else if ((typeName.compare(QLatin1String("char"), Qt::CaseInsensitive) == 0
                || typeName.compare(QLatin1String("character"), Qt::CaseInsensitive) == 0)
               && acceptWord("VARYING"))
        typeName += QStringLiteral(" varying");
    int a1 = -1, a2 = -1;
    if (acceptOp("(")) {
        if (peek().kind != Token::Number)
            syntaxError(peek());
        a1 = peek().text.toInt();
        ++m_pos;
        if (acceptOp(",")) {
            if (peek().kind != Token::Number)
                syntaxError(peek());
            a2 = peek().text.toInt();
            ++m_pos;
        }
        expectOp(")");
    }
    if (typeNameOut)
        *typeNameOut = typeName;
    TypeSpec type = TypeSpec::parse(typeName, a1, a2);
    if (!type.valid()) {
        const TypeSpec base = TypeSpec::parse(typeName);
        if (base.valid()) {
            SqlError e(131, 15, QStringLiteral("The size (%1) given to the type '%2' exceeds the maximum allowed for any data type (8000).")
                                    .arg(a1).arg(typeName), Abort::Batch);
            if (base.isExactNumeric())
                e = SqlError(2750, 16, QStringLiteral("Column or parameter #1: Specified column precision %1 is greater than the maximum precision of 38.").arg(a1), Abort::Batch);
            e.line = t.line;
            throw e;
        }
        if (!typeNameOut) {
            SqlError e(243, 16, QStringLiteral("Type %1 is not a defined system type.").arg(typeName), Abort::Batch);
            e.line = t.line;
            throw e;
        }
    }
    return type;
}

// CAST and CONVERT give a character or binary type written without a length 30, not 1.
TypeSpec Translator::castTargetType()
{
    const int start = m_pos;
    const TypeSpec type = dataType();
    for (int i = start; i < m_pos; ++i)
        if (m_tokens[i].isOp("("))
            return type;
    static const QStringList sized = {QStringLiteral("char"), QStringLiteral("varchar"), QStringLiteral("nchar"),
                                      QStringLiteral("nvarchar"), QStringLiteral("binary"), QStringLiteral("varbinary")};
    const bool alias = m_tokens[start].text.compare(QLatin1String("sysname"), Qt::CaseInsensitive) == 0;
    return sized.contains(type.name) && !alias ? TypeSpec::parse(type.name, 30) : type;
}

QString Translator::castValue(const QString& sql, const TypeSpec& type)
{
    return QStringLiteral("tsql_cast(%1, '%2', NULL, 1)").arg(sql, type.text());
}

Expr Translator::functionCall(const QString& rawName)
{
    const QString name = rawName.toUpper();
    // "(" already consumed
    if (name == QLatin1String("CAST")) {
        const Expr e = expression();
        expectWord("AS");
        const TypeSpec type = castTargetType();
        expectOp(")");
        if (type.typeId == TI::SqlVariant)
            return Expr{variantValue(e), typedHint(type)};
        return Expr{QStringLiteral("tsql_cast(%1, '%2')").arg(numericSource(e, type), type.text()), typedHint(type)};
    }
    if (name == QLatin1String("CONVERT")) {
        const TypeSpec type = castTargetType();
        expectOp(",");
        const Expr e = expression();
        QString style = QStringLiteral("NULL");
        if (acceptOp(","))
            style = expression().sql;
        expectOp(")");
        if (type.typeId == TI::SqlVariant)
            return Expr{variantValue(e), typedHint(type)};
        const bool defaultStyle = style == QLatin1String("NULL") || style == QLatin1String("0");
        return Expr{QStringLiteral("tsql_cast(%1, '%2', %3)").arg(defaultStyle ? numericSource(e, type) : e.sql, type.text(), style), typedHint(type)};
    }
    if (name == QLatin1String("COUNT") || name == QLatin1String("COUNT_BIG")) {
        if (acceptOp("*")) {
            expectOp(")");
            return Expr{QStringLiteral("count(*)"), functionHint(name)};
        }
    }
    if (name == QLatin1String("DATEADD") || name == QLatin1String("DATEDIFF") || name == QLatin1String("DATEPART")
        || name == QLatin1String("DATENAME")) {
        QString part;
        if (peek().kind == Token::Identifier || peek().kind == Token::String || peek().kind == Token::NString) {
            part = peek().text;
            ++m_pos;
        } else {
            syntaxError(peek());
        }
        QStringList args{quoteLiteral(part)};
        while (acceptOp(","))
            args.append(expression().sql);
        expectOp(")");
        const int expected = name == QLatin1String("DATEPART") || name == QLatin1String("DATENAME") ? 2 : 3;
        if (args.size() != expected)
            throw SqlError(174, 15, QStringLiteral("The %1 function requires %2 arguments.").arg(name.toLower()).arg(expected), Abort::Batch);
        return Expr{QStringLiteral("tsql_%1(%2)").arg(name.toLower(), args.join(QStringLiteral(", "))), functionHint(name)};
    }
    if (name == QLatin1String("SCOPE_IDENTITY") || name == QLatin1String("@@IDENTITY")) {
        expectOp(")");
        return Expr{m_ctx ? m_ctx->systemVariable(QStringLiteral("@@IDENTITY")) : QStringLiteral("NULL"),
                    typedHint(TypeSpec::parse(QStringLiteral("numeric"), 38, 0))};
    }
    QString distinct;
    if (name == QLatin1String("COUNT") || name == QLatin1String("SUM") || name == QLatin1String("AVG")
        || name == QLatin1String("MIN") || name == QLatin1String("MAX") || name == QLatin1String("COUNT_BIG")) {
        if (acceptWord("DISTINCT"))
            distinct = QStringLiteral("DISTINCT ");
        else
            acceptWord("ALL");
    }
    QList<Expr> args;
    if (!peek().isOp(")")) {
        do {
            args.append(expression());
        } while (acceptOp(","));
    }
    expectOp(")");
    QStringList sqls;
    for (const Expr& e : args)
        sqls.append(e.sql);
    if (name == QLatin1String("SQL_VARIANT_PROPERTY")) {
        if (args.size() != 2)
            throw SqlError(174, 15, QStringLiteral("The sql_variant_property function requires 2 arguments."), Abort::Batch);
        return Expr{QStringLiteral("tsql_variant_property(%1, %2)").arg(variantValue(args[0]), args[1].sql),
                    typedHint(TypeSpec::parse(QStringLiteral("sql_variant")))};
    }
    const auto simple = simpleFunctions().constFind(name);
    if (simple != simpleFunctions().constEnd()) {
        Hint hint = functionHint(name);
        if (hint.kind == Hint::Unknown) {
            if ((name == QLatin1String("ISNULL") || name == QLatin1String("COALESCE") || name == QLatin1String("MIN")
                 || name == QLatin1String("MAX") || name == QLatin1String("NULLIF")) && !args.isEmpty())
                hint = args.first().hint;
            else if (name == QLatin1String("LTRIM") || name == QLatin1String("RTRIM") || name == QLatin1String("UPPER")
                     || name == QLatin1String("LOWER") || name == QLatin1String("LEFT") || name == QLatin1String("RIGHT")
                     || name == QLatin1String("SUBSTRING") || name == QLatin1String("REPLACE"))
                hint = !args.isEmpty() && args.first().hint.kind == Hint::String ? args.first().hint : Hint();
            else if (name == QLatin1String("ABS") || name == QLatin1String("SUM") || name == QLatin1String("ROUND")
                     || name == QLatin1String("FLOOR") || name == QLatin1String("CEILING"))
                hint = !args.isEmpty() ? args.first().hint : Hint();
        }
        if ((name == QLatin1String("MIN") || name == QLatin1String("MAX") || name == QLatin1String("ISNULL")
             || name == QLatin1String("COALESCE")) && !args.isEmpty() && hint.kind == Hint::Unknown
            && args.first().columnType.valid() && args.first().columnType.storesDecimalText())
            hint = typedHint(args.first().columnType);
        if ((name == QLatin1String("SUM") || name == QLatin1String("AVG")) && !args.isEmpty()) {
            // decimal totals widen to 38 digits; an average of decimals keeps at least 6 decimals
            const TypeSpec& in = args.first().columnType.valid() ? args.first().columnType : args.first().hint.type;
            if (in.typeId == sql::TypeId::Decimal || in.typeId == sql::TypeId::Numeric)
                hint = typedHint(TypeSpec::parse(QStringLiteral("decimal"), 38, name == QLatin1String("AVG") ? qMax(6, in.scale) : in.scale));
            else if (in.typeId == sql::TypeId::Money || in.typeId == sql::TypeId::SmallMoney)
                hint = typedHint(TypeSpec::parse(QStringLiteral("money")));
            else if (in.typeId == sql::TypeId::TinyInt || in.typeId == sql::TypeId::SmallInt)
                hint = typedHint(TypeSpec::parse(QStringLiteral("int")));
        }
        if (name == QLatin1String("SIGN") && !args.isEmpty()) {
            // the sign of a decimal or money value keeps the argument's type
            const TypeSpec& in = args.first().columnType.valid() ? args.first().columnType : args.first().hint.type;
            if (in.valid() && in.storesDecimalText() && args.first().hint.literalDigits == 0)
                hint = typedHint(in);
        }
        if ((name == QLatin1String("FLOOR") || name == QLatin1String("CEILING")) && hint.type.isExactNumeric()
            && hint.type.typeId != sql::TypeId::Money && hint.type.typeId != sql::TypeId::SmallMoney)
            hint.type = TypeSpec::parse(hint.type.name, hint.type.precision, 0);
        if (name == QLatin1String("ISNULL") && args.size() != 2)
            throw SqlError(174, 15, QStringLiteral("The isnull function requires 2 arguments."), Abort::Batch);
        if (name == QLatin1String("ROUND") && args.size() < 2)
            throw SqlError(174, 15, QStringLiteral("The round function requires 2 to 3 arguments."), Abort::Batch);
        if (name == QLatin1String("COALESCE") && args.size() < 2)
            throw SqlError(189, 15, QStringLiteral("The coalesce function requires 2 to 255 arguments."), Abort::Batch);
        return Expr{QStringLiteral("%1(%2%3)").arg(*simple, distinct, sqls.join(QStringLiteral(", "))), hint};
    }
    if (catalogFunctions().contains(name)) {
        sqls.prepend(quoteLiteral(name.toLower()));
        return Expr{QStringLiteral("tsql_catalog(%1)").arg(sqls.join(QStringLiteral(", "))), functionHint(name)};
    }
    throw err::notRecognizedFunction(rawName);
}

Expr Translator::primary()
{
    const Token t = peek();
    switch (t.kind) {
    case Token::Number: {
        ++m_pos;
        Hint h;
        h.kind = Hint::Number;
        if (t.text.contains(u'e', Qt::CaseInsensitive))
            h.type = TypeSpec::parse("float");
        else if (t.text.contains(u'.')) {
            const qsizetype point = t.text.indexOf(u'.');
            const int scale = int(t.text.size() - point - 1);
            h.type = TypeSpec::parse("numeric", qBound(1, int(t.text.size() - 1), 38), qMin(scale, 38));
            const QString literal = t.text.startsWith(u'.') ? u'0' + t.text : (t.text.endsWith(u'.') ? t.text + u'0' : t.text);
            return Expr{exactLiteral(literal, literal), h};
        } else {
            bool ok = false;
            const qlonglong v = t.text.toLongLong(&ok);
            if (!ok) {
                h.type = TypeSpec::parse("numeric", qMin<int>(38, int(t.text.size())), 0);
                return Expr{exactLiteral(t.text, t.text + QStringLiteral(".0")), h};
            }
            h.type = v > INT_MAX ? TypeSpec::parse("numeric", int(t.text.size()), 0) : TypeSpec::parse("int");
            h.literalDigits = int(QString::number(v).size());
        }
        return Expr{t.text, h};
    }
    case Token::String:
    case Token::NString: {
        ++m_pos;
        Hint h;
        h.kind = Hint::String;
        const int len = qMax<int>(1, int(t.text.size()));
        h.type = t.kind == Token::NString ? TypeSpec::parse("nvarchar", qMin(len, 4000)) : TypeSpec::parse("varchar", qMin(len, 8000));
        return Expr{quoteLiteral(t.text), h};
    }
    case Token::Binary: {
        ++m_pos;
        QString hex = t.text;
        if (hex.size() % 2)
            hex.prepend(u'0');
        Hint h;
        h.kind = Hint::Typed;
        h.type = TypeSpec::parse("varbinary", qMax<int>(1, int(hex.size() / 2)));
        return Expr{QStringLiteral("X'%1'").arg(hex), h};
    }
    case Token::Variable:
        ++m_pos;
        if (!m_ctx)
            return Expr{QStringLiteral("NULL"), Hint()};
        {
            const QString placeholder = m_ctx->variable(t.text);
            const TypeSpec type = m_ctx->variableType(t.text);
            return Expr{placeholder, type.valid() ? typedHint(type) : Hint()};
        }
    case Token::SystemVariable: {
        ++m_pos;
        Hint h;
        const QString upper = t.text.toUpper();
        if (upper == QLatin1String("@@VERSION") || upper == QLatin1String("@@SERVERNAME") || upper == QLatin1String("@@SERVICENAME")
            || upper == QLatin1String("@@LANGUAGE")) {
            h.kind = Hint::String;
            h.type = TypeSpec::parse("nvarchar", upper == QLatin1String("@@VERSION") ? 256 : 128);
        } else if (upper == QLatin1String("@@IDENTITY")) {
            h.kind = Hint::Typed;
            h.type = TypeSpec::parse("numeric", 38, 0);
        } else {
            h.kind = Hint::Number;
            h.type = TypeSpec::parse("int");
        }
        return Expr{m_ctx ? m_ctx->systemVariable(t.text) : QStringLiteral("NULL"), h};
    }
    case Token::Operator:
        if (t.isOp("(")) {
            ++m_pos;
            if (peek().isWord("SELECT")) {
                const QString sub = subquery();
                return Expr{QStringLiteral("(%1)").arg(sub), Hint()};
            }
            const Expr e = expression();
            expectOp(")");
            return Expr{QStringLiteral("(%1)").arg(e.sql), e.hint};
        }
        syntaxError(t);
    case Token::Identifier:
    case Token::QuotedIdentifier:
        break;
    default:
        syntaxError(t);
    }
    if (t.kind == Token::Identifier) {
        const QString upper = t.text.toUpper();
        if (upper == QLatin1String("NULL")) {
            ++m_pos;
            Hint h;
            h.kind = Hint::Null;
            return Expr{QStringLiteral("NULL"), h};
        }
        if (upper == QLatin1String("CASE")) {
            ++m_pos;
            return caseExpr();
        }
        if (upper == QLatin1String("EXISTS")) {
            ++m_pos;
            expectOp("(");
            const QString sub = subquery();
            return Expr{QStringLiteral("EXISTS (%1)").arg(sub), numberHint()};
        }
        if (upper == QLatin1String("CURRENT_TIMESTAMP")) {
            ++m_pos;
            return Expr{QStringLiteral("tsql_getdate()"), functionHint(QStringLiteral("GETDATE"))};
        }
        if (upper == QLatin1String("CURRENT_USER") || upper == QLatin1String("SESSION_USER")
            || (upper == QLatin1String("USER") && !peek(1).isOp("("))) {
            ++m_pos;
            return Expr{QStringLiteral("tsql_catalog('user_name')"), functionHint(QStringLiteral("USER_NAME"))};
        }
        if (upper == QLatin1String("SYSTEM_USER")) {
            ++m_pos;
            return Expr{QStringLiteral("tsql_session('login')"), functionHint(QStringLiteral("SUSER_SNAME"))};
        }
        if (upper == QLatin1String("UPDATE") && peek(1).isOp("(")) {
            // UPDATE(column) inside a trigger
            m_pos += 2;
            const QString column = name();
            expectOp(")");
            if (!m_ctx)
                return Expr{QStringLiteral("0"), numberHint()};
            const QString value = m_ctx->triggerColumnUpdated(column);
            if (value.isEmpty())
                syntaxError(t);
            return Expr{value, numberHint()};
        }
        if (upper == QLatin1String("COLUMNS_UPDATED") && peek(1).isOp("(") && peek(2).isOp(")")) {
            m_pos += 3;
            Hint h;
            h.kind = Hint::Typed;
            h.type = TypeSpec::parse("varbinary", 8000);
            if (!m_ctx)
                return Expr{QStringLiteral("NULL"), h};
            const QString value = m_ctx->triggerColumnsUpdated();
            if (value.isEmpty())
                syntaxError(t);
            return Expr{value, h};
        }
        if (peek(1).isOp("(")) {
            static const QSet<QString> reservedFunctions = {"CONVERT", "COALESCE", "NULLIF", "LEFT", "RIGHT", "USER"};
            if (isReservedWord(t.text) && !reservedFunctions.contains(upper))
                syntaxError(t);
            m_pos += 2;
            return functionCall(t.text);
        }
        if (isReservedWord(t.text))
            syntaxError(t);
    }
    // a column reference: name, table.name, owner.table.name, db.owner.table.name
    QStringList parts = multipartName();
    if (parts.size() >= 2 && peek().isOp("("))
        return userFunctionCall(parts);
    if (parts.size() > 2)
        parts = parts.mid(parts.size() - 2);
    // a decimal column holds text: it must still count as a number in arithmetic and concatenation
    const TypeSpec type = columnTypeOf(parts);
    if (m_view)
        parts = viewColumnRef(parts);
    const bool typed = type.valid() && (type.storesDecimalText() || type.typeId == TI::SqlVariant || m_typedColumns);
    return Expr{quoteParts(parts), typed ? typedHint(type) : Hint(), type};
}

void Translator::pushColumnScope(const QStringList& seedTable)
{
    QList<QPair<QString, QList<ColumnDef>>> scope;
    if (m_ctx && !seedTable.isEmpty()) {
        try {
            scope.append({seedTable.last(), m_ctx->resolveTable(seedTable, true).columns});
        } catch (...) {
            // an unknown table is reported by the statement itself
        }
    }
    if (m_ctx) {
        int depth = 0;
        bool inFrom = false;
        for (int i = m_pos; i < m_tokens.size() && m_tokens[i].kind != Token::End; ++i) {
            const Token& t = m_tokens[i];
            if (t.isOp("(")) {
                ++depth;
                continue;
            }
            if (t.isOp(")")) {
                if (--depth < 0)
                    break;
                continue;
            }
            if (depth != 0)
                continue;
            if (t.isWord("WHERE") || t.isWord("GROUP") || t.isWord("ORDER") || t.isWord("HAVING") || t.isWord("UNION")
                || (inFrom && isStatementStart(t)))
                break;
            const bool opens = t.isWord("FROM") || (inFrom && (t.isWord("JOIN") || t.isOp(",")));
            if (!opens)
                continue;
            inFrom = true;
            int k = i + 1;
            QStringList name;
            const bool tableVariable = m_tokens[k].kind == Token::Variable;
            if (tableVariable) {
                name.append(m_tokens[k].text);
                ++k;
            }
            while (!tableVariable && k < m_tokens.size() && (m_tokens[k].kind == Token::QuotedIdentifier || (m_tokens[k].kind == Token::Identifier && !isReservedWord(m_tokens[k].text)))) {
                name.append(m_tokens[k].text);
                ++k;
                if (k < m_tokens.size() && m_tokens[k].isOp("."))
                    ++k;
                else
                    break;
            }
            if (name.isEmpty())
                continue;
            QString alias = name.last();
            if (k < m_tokens.size() && m_tokens[k].isWord("AS"))
                ++k;
            if (k < m_tokens.size() && (m_tokens[k].kind == Token::QuotedIdentifier || (m_tokens[k].kind == Token::Identifier && !isReservedWord(m_tokens[k].text))))
                alias = m_tokens[k].text;
            try {
                scope.append({alias, m_ctx->resolveTable(name, true).columns});
            } catch (...) {
                // an unknown table is reported when the FROM clause itself is read
            }
        }
    }
    m_columnScopes.append(scope);
}

TypeSpec Translator::columnTypeOf(const QStringList& parts) const
{
    for (auto scope = m_columnScopes.crbegin(); scope != m_columnScopes.crend(); ++scope)
        for (const auto& table : *scope) {
            if (parts.size() == 2 && compareCaseInsensitive(table.first, parts.first()) != 0)
                continue;
            for (const ColumnDef& c : table.second)
                if (compareCaseInsensitive(c.name, parts.last()) == 0)
                    return c.type;
        }
    return TypeSpec();
}

// ---------------------------------------------------------------- SELECT

QString Translator::tableReference(const QStringList& parts)
{
    if (!m_ctx)
        return quoteParts(parts);
    const TableTarget t = m_ctx->resolveTable(parts, false);
    const QString unqualified = m_ctx->unqualifiedSchema();
    if (!unqualified.isEmpty()) {
        if (t.schema.compare(unqualified, Qt::CaseInsensitive) != 0)
            throw SqlError(4512, 16, QStringLiteral("Cannot schema bind view because name '%1' is invalid for schema binding. Names must be in two-part format and an object cannot reference itself.").arg(parts.join(u'.')));
        return quoteId(t.name);
    }
    return t.sqlName;
}

QString Translator::tableSource()
{
    DepthGuard guard(this);
    QString base;
    QString alias; // quoted; empty for none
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
        base = systemTableFunction(function);
        alias = quoteId(function);
    } else {
        const QStringList parts = multipartName();
        const bool function = peek().isOp("(") && !isTableHint(peek(1));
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
    return alias.isEmpty() ? base : base + QStringLiteral(" AS ") + alias;
}

// Table hints after a DML target, "WITH (ROWLOCK, …)": accepted and ignored.
void Translator::skipWithTableHints()
{
    if (!(peek().isWord("WITH") && peek(1).isOp("(")))
        return;
    m_pos += 2;
    while (!peek().isOp(")") && !atEnd())
        ++m_pos;
    expectOp(")");
}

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
            const QString kind = peek().text.toUpper();
            ++m_pos;
            acceptWord("OUTER");
            expectWord("JOIN");
            join = kind + QStringLiteral(" JOIN");
        } else {
            return sql;
        }
        const QString right = tableSource();
        sql += u' ' + join + u' ' + right;
        if (join != QLatin1String("CROSS JOIN")) {
            expectWord("ON");
            sql += QStringLiteral(" ON ") + expression().sql;
        }
    }
}

QString Translator::selectCore(Plan& plan, QString* limit, bool topLevel, bool first, SelectItems* itemsOut)
{
    expectWord("SELECT");
    pushColumnScope();
    const ColumnScopeGuard popScope{m_columnScopes};
    QString sql = QStringLiteral("SELECT ");
    const bool distinct = acceptWord("DISTINCT");
    if (distinct)
        sql += QStringLiteral("DISTINCT ");
    else
        acceptWord("ALL");
    SelectItems listed;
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
        if (acceptWord("PERCENT"))
            n = QStringLiteral("PERCENT:") + n;
        if (acceptWord("WITH"))
            expectWord("TIES");
        if (first)
            *limit = n;
    }
    QStringList items;
    do {
        const Token& t = peek();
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
        if (t.isName() && peek(1).isOp(".") && peek(2).isName() && peek(3).isOp(".") && peek(4).isOp("*")) {
            m_pos += 5;
            items.append(quoteId(peek(-3).text) + QStringLiteral(".*"));
            plan.hasStar = true;
            listed.plain = false;
            continue;
        }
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
    listed.begin = sql.size();
    sql += items.join(QStringLiteral(", "));
    listed.end = sql.size();
    if (itemsOut)
        *itemsOut = listed;
    if (peek().isWord("INTO")) {
        ++m_pos;
        const QStringList into = multipartName();
        if (topLevel && first)
            plan.intoName = into;
    }
    if (acceptWord("FROM"))
        sql += QStringLiteral(" FROM ") + fromClause();
    if (acceptWord("WHERE"))
        sql += QStringLiteral(" WHERE ") + expression().sql;
    if (peek().isWord("GROUP") && peek(1).isWord("BY")) {
        m_pos += 2;
        acceptWord("ALL");
        QStringList groups;
        do {
            groups.append(exactForm(expression()));
        } while (acceptOp(","));
        sql += QStringLiteral(" GROUP BY ") + groups.join(QStringLiteral(", "));
    }
    if (acceptWord("HAVING"))
        sql += QStringLiteral(" HAVING ") + expression().sql;
    return sql;
}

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
            const qsizetype at = sql.size();
            sql += selectCore(other, &ignored, false, false, &items);
            branches.append({at, items});
        }
    }
    if (branches.size() > 1 && allListed)
        sql = unionExactColumns(sql, branches, plan);
    if (peek().isWord("ORDER") && peek(1).isWord("BY")) {
        m_pos += 2;
        QStringList orders;
        do {
            const Expr e = expression();
            QString item = branches.size() == 1 ? orderForm(e, branches.first().second) : e.sql;
            if (acceptWord("DESC"))
                item += QStringLiteral(" DESC");
            else
                acceptWord("ASC");
            orders.append(item);
        } while (acceptOp(","));
        sql += QStringLiteral(" ORDER BY ") + orders.join(QStringLiteral(", "));
    }
    if (peek().isWord("COMPUTE") || (peek().isWord("FOR") && peek(1).isWord("XML")))
        throw SqlError(40000, 16, QStringLiteral("The sandbox server does not support %1.").arg(peek().text.toUpper()), Abort::Batch);
    if (peek().isWord("OPTION") && peek(1).isOp("(")) {
        m_pos += 2;
        int guardCount = 0;
        while (!peek().isOp(")") && !atEnd() && ++guardCount < 256)
            ++m_pos;
        expectOp(")");
    }
    if (!limit.isEmpty()) {
        if (limit.startsWith(QLatin1String("PERCENT:"))) {
            const QString p = limit.mid(8);
            sql = QStringLiteral("SELECT * FROM (%1) LIMIT (SELECT CAST((count(*) * (%2) + 99.999999) / 100 AS INTEGER) FROM (%1))")
                      .arg(sql, p);
        } else {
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
    const qsizetype columns = branches.first().second.exprs.size();
    for (const auto& b : branches)
        if (!b.second.plain || b.second.exprs.size() != columns)
            return sql;
    QList<Hint> hints;
    for (qsizetype c = 0; c < columns; ++c) {
        const auto typeOf = [&](qsizetype b) {
            const Expr& e = branches[b].second.exprs[c];
            return e.columnType.valid() ? typedHint(e.columnType) : branchHint(e);
        };
        Hint h = typeOf(0);
        for (qsizetype b = 1; b < branches.size(); ++b)
            h = widerHint(h, typeOf(b));
        hints.append(h);
    }
    for (qsizetype b = branches.size() - 1; b >= 0; --b) {
        const SelectItems& items = branches[b].second;
        QStringList rewritten;
        bool changed = false;
        for (qsizetype c = 0; c < columns; ++c) {
            const TypeSpec& type = hints[c].type;
            QString item = items.exprs[c].sql;
            if (type.valid() && type.storesDecimalText()) {
                item = QStringLiteral("tsql_cast(%1, '%2', NULL, 1) COLLATE TSQL_DECIMAL").arg(numericSource(items.exprs[c], type), type.text());
                changed = true;
            }
            rewritten.append(item + QStringLiteral(" AS ") + items.aliases[c]);
        }
        if (changed)
            sql.replace(branches[b].first + items.begin, items.end - items.begin, rewritten.join(QStringLiteral(", ")));
    }
    for (qsizetype c = 0; c < columns && c < plan.columnHints.size(); ++c)
        if (hints[c].type.valid() && hints[c].type.storesDecimalText())
            plan.columnHints[c] = hints[c];
    return sql;
}

// An ORDER BY item of a single SELECT: exact numbers computed by an expression, or named by the
// alias of one, are ordered by value.
QString Translator::orderForm(const Expr& e, const SelectItems& items) const
{
    if (e.hint.type.valid())
        return exactForm(e);
    qsizetype at = -1;
    for (qsizetype i = 0; i < items.aliases.size() && at < 0; ++i)
        if (compareCaseInsensitive(items.aliases[i], e.sql) == 0)
            at = i;
    if (at < 0 || !items.plain || e.columnType.valid())
        return e.sql;
    const Expr& item = items.exprs[at];
    if (!item.hint.type.valid() || !item.hint.type.storesDecimalText() || item.columnType.valid())
        return e.sql;
    return QStringLiteral("(tsql_dectext(%1) COLLATE TSQL_DECIMAL)").arg(e.sql);
}

// ---------------------------------------------------------------- DML

// The view a data change names, when it names one the change can go through.
std::shared_ptr<const UpdatableView> Translator::viewTarget(const QStringList& target, Plan::Kind kind)
{
    if (!m_ctx)
        return nullptr;
    TableTarget t;
    try {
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
    const UpdatableView& v = *m_view;
    QStringList out = parts;
    const bool qualified = parts.size() == 2;
    const bool viewQualifier = qualified && compareCaseInsensitive(parts.first(), v.name) == 0;
    if (viewQualifier || (qualified && compareCaseInsensitive(parts.first(), v.baseAlias) == 0))
        out.first() = v.base.name;
    if (m_viewWhere || (qualified && !viewQualifier))
        return out;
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
    if (!m_view || m_view->whereToken < 0)
        return where;
    Translator reader(m_view->tokens, m_view->text, m_ctx);
    reader.m_view = m_view;
    reader.m_viewWhere = true;
    reader.setPosition(m_view->whereToken);
    const QString shown = reader.expression().sql;
    return where.isEmpty() ? shown : QStringLiteral("(%1) AND (%2)").arg(where, shown);
}

QString Translator::columnDefault(const ColumnDef& c)
{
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
        if (allowOrder && !acceptWord("ASC"))
            acceptWord("DESC");
    } while (acceptOp(","));
    expectOp(")");
    return cols;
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
    bool hasList = peek().isOp("(") && !(peek(1).isWord("SELECT"));
    if (hasList)
        columns = columnList();
    if (m_ctx)
        plan.target = m_ctx->resolveTable(target, true);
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
    // the columns that receive values
    QList<ColumnDef> targets;
    const ColumnDef* identity = nullptr;
    for (const ColumnDef& c : plan.target.columns)
        if (c.identity)
            identity = &c;
    if (m_ctx) {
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
            for (const ColumnDef& c : plan.target.columns)
                if (!c.identity && c.type.typeId != sql::TypeId::Timestamp && c.computedText.isEmpty())
                    targets.append(c);
        }
        if (identity && !plan.explicitIdentity) {
            plan.generatesIdentity = true;
            plan.identityColumn = identity->name;
        } else if (identity) {
            plan.identityColumn = identity->name;
        }
    }
    QStringList targetNames;
    for (const ColumnDef& c : targets)
        targetNames.append(quoteId(c.name));
    QString identityName;
    QString identityValue;
    if (plan.generatesIdentity) {
        identityName = quoteId(identity->name);
        identityValue = QStringLiteral("tsql_identity(%1, %2)").arg(quoteLiteral(plan.target.schema)).arg(plan.target.objectId);
    }
    // a timestamp column takes a new row version on every insert
    for (const ColumnDef& c : plan.target.columns) {
        if (c.type.typeId != sql::TypeId::Timestamp)
            continue;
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
    const QString into = m_ctx ? plan.target.sqlName : quoteParts(target);
    if (acceptWord("DEFAULT")) {
        expectWord("VALUES");
        if (!identityName.isEmpty())
            plan.sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(into, identityName, identityValue);
        else
            plan.sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(into);
        return plan;
    }
    if (acceptWord("VALUES")) {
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
                    if (index < targets.size() && targets[index].type.typeId == TI::SqlVariant)
                        values.append(variantValue(e));
                    else
                        values.append(index < targets.size() ? castValue(numericSource(e, targets[index].type), targets[index].type) : e.sql);
                }
                ++index;
            } while (acceptOp(","));
            expectOp(")");
            if (m_ctx && values.size() != targets.size()) {
                if (!hasList)
                    throw SqlError(213, 16, QStringLiteral("Insert Error: Column name or number of supplied values does not match table definition."));
                if (values.size() < targets.size())
                    throw SqlError(109, 15, QStringLiteral("There are more columns in the INSERT statement than values specified in the VALUES clause. The number of values in the VALUES clause must match the number of columns specified in the INSERT statement."), Abort::Batch);
                throw SqlError(110, 15, QStringLiteral("There are fewer columns in the INSERT statement than values specified in the VALUES clause. The number of values in the VALUES clause must match the number of columns specified in the INSERT statement."), Abort::Batch);
            }
            if (!identityValue.isEmpty())
                values.append(identityValue);
            rows.append(QStringLiteral("(%1)").arg(values.join(QStringLiteral(", "))));
        } while (acceptOp(","));
        plan.sql = QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(into, withIdentity(targetNames, identityName), rows.join(QStringLiteral(", ")));
        return plan;
    }
    if (peek().isWord("EXEC") || peek().isWord("EXECUTE")) {
        Plan exec = executeStatement();
        plan.procedure = exec.procedure;
        plan.procArguments = exec.procArguments;
        plan.kind = Plan::Insert;
        plan.option = QStringLiteral("EXEC");
        plan.values = QStringList();
        for (const ColumnDef& c : targets)
            plan.values.append(c.name);
        plan.sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(into, withIdentity(targetNames, identityName));
        QStringList marks;
        for (int i = 0; i < targets.size(); ++i)
            marks.append(castValue(QStringLiteral("?%1").arg(i + 1), targets[i].type));
        if (!identityValue.isEmpty())
            marks.append(identityValue);
        plan.sql = plan.sql.arg(marks.join(QStringLiteral(", ")));
        return plan;
    }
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
    plan.limitedSql = plan.sql + QStringLiteral(" LIMIT :rowcount_limit");
    plan.value = QStringLiteral("SELECT");
    return plan;
}

Plan Translator::updateStatement()
{
    Plan plan;
    plan.kind = Plan::Update;
    plan.line = peek().line;
    expectWord("UPDATE");
    const QStringList target = multipartName();
    m_view = viewTarget(target, Plan::Update);
    const ViewGuard viewGuard{this};
    pushColumnScope(target);
    const ColumnScopeGuard popScope{m_columnScopes};
    skipWithTableHints();
    expectWord("SET");
    // the target may be an alias defined in FROM; resolve after reading FROM, so remember positions
    const int setStart = m_pos;
    // first pass to find FROM: parse assignments syntactically without context
    struct Assignment {
        QString column;
        QString variable;
        int exprStart;
    };
    QList<Assignment> assignments;
    TranslateContext* saved = m_ctx;
    m_ctx = nullptr;
    do {
        Assignment a;
        if (peek().kind == Token::Variable) {
            a.variable = peek().text;
            ++m_pos;
            if (peek().isOp("=")) {
                ++m_pos;
            } else {
                syntaxError(peek());
            }
            if (peek().isName() && peek(1).isOp("=")) {
                a.column = peek().text;
                m_pos += 2;
            }
        } else {
            QStringList col = multipartName();
            a.column = col.last();
            if (!acceptOp("=")) {
                if (peek().isOp("+=") || peek().isOp("-=") || peek().isOp("*=") || peek().isOp("/="))
                    syntaxError(peek());
                syntaxError(peek());
            }
        }
        a.exprStart = m_pos;
        if (peek().isWord("DEFAULT") && !a.column.isEmpty())
            ++m_pos;
        else
            expression();
        assignments.append(a);
    } while (acceptOp(","));
    const int afterSet = m_pos;
    m_ctx = saved;
    (void)setStart;
    QString from, where;
    bool hasFrom = false;
    if (acceptWord("FROM")) {
        hasFrom = true;
        from = fromClause();
    }
    if (acceptWord("WHERE"))
        where = isCurrentOf(*this) ? currentOfCondition(*this, m_ctx, target) : expression().sql;
    const int end = m_pos;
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
        if (hasFrom && target.size() == 1) {
            // UPDATE alias SET … FROM table alias: find the table the alias stands for
            Translator scan(m_tokens, m_text, nullptr);
            for (int i = afterSet; i < end; ++i) {
                const Token& t = m_tokens[i];
                if (t.isName() && i + 1 < end && compareCaseInsensitive(t.text, target.last()) != 0) {
                    int j = i;
                    QStringList parts{t.text};
                    while (j + 2 < end && m_tokens[j + 1].isOp(".") && m_tokens[j + 2].isName()) {
                        parts.append(m_tokens[j + 2].text);
                        j += 2;
                    }
                    int k = j + 1;
                    if (k < end && m_tokens[k].isWord("AS"))
                        ++k;
                    if (k < end && m_tokens[k].isName() && compareCaseInsensitive(m_tokens[k].text, target.last()) == 0
                        && i > 0 && (m_tokens[i - 1].isWord("FROM") || m_tokens[i - 1].isWord("JOIN") || m_tokens[i - 1].isOp(","))) {
                        realTarget = parts;
                        break;
                    }
                }
            }
        }
        plan.target = m_ctx->resolveTable(realTarget, true);
        if (plan.target.view && !m_ctx->viewHasInsteadOfTrigger(plan.target, Plan::Update)) {
            if (!m_view || hasFrom)
                throw SqlError(40000, 16, QStringLiteral("The sandbox server cannot modify data through the view '%1'%2.")
                                              .arg(plan.target.name, hasFrom ? QStringLiteral(" with a FROM clause") : QString()));
            plan.throughView = plan.target;
            plan.target = m_view->base;
            for (Assignment& a : assignments)
                if (!a.column.isEmpty())
                    a.column = m_view->baseColumn(a.column);
            where = viewCondition(where);
        }
        if (realTarget == target && hasFrom)
            targetAlias = plan.target.name;
    }
    // translate assignments
    QStringList setColumns, setValues;
    for (const Assignment& a : assignments) {
        m_pos = a.exprStart;
        QString value;
        const ColumnDef* column = nullptr;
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
        if (peek().isWord("DEFAULT") && !a.column.isEmpty()) {
            ++m_pos;
            value = column ? columnDefault(*column) : QStringLiteral("NULL");
        } else {
            const Expr e = expression();
            value = column && column->type.typeId == TI::SqlVariant ? variantValue(e) : column ? numericSource(e, column->type) : e.sql;
        }
        if (!a.variable.isEmpty())
            plan.setVariables.append({a.variable, value});
        if (!a.column.isEmpty()) {
            plan.updatedColumns.append(column ? column->name : a.column);
            setColumns.append(quoteId(column ? column->name : a.column));
            setValues.append(column ? castValue(value, column->type) : value);
        }
    }
    m_pos = stmtEnd;
    for (const ColumnDef& c : plan.target.columns)
        if (c.type.typeId == sql::TypeId::Timestamp && !setColumns.isEmpty()) {
            setColumns.append(quoteId(c.name));
            setValues.append(QStringLiteral("tsql_timestamp()"));
        }
    const QString table = m_ctx ? plan.target.sqlName : quoteParts(target);
    if (!hasFrom) {
        QStringList pairs;
        for (int i = 0; i < setColumns.size(); ++i)
            pairs.append(setColumns[i] + QStringLiteral(" = ") + setValues[i]);
        plan.sql = QStringLiteral("UPDATE %1 SET %2").arg(table, pairs.join(QStringLiteral(", ")));
        plan.limitedSql = plan.sql + QStringLiteral(" WHERE rowid IN (SELECT rowid FROM %1%2 LIMIT :rowcount_limit)")
                                         .arg(table, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
        if (!where.isEmpty())
            plan.sql += QStringLiteral(" WHERE ") + where;
    } else {
        const QString cond = where.isEmpty() ? QStringLiteral("1") : where;
        plan.sql = QStringLiteral("UPDATE %1 AS __target SET (%2) = (SELECT %3 FROM %4 WHERE (%5) AND %6.rowid = __target.rowid LIMIT 1) "
                                  "WHERE __target.rowid IN (SELECT %6.rowid FROM %4 WHERE %5)")
                       .arg(table, setColumns.join(QStringLiteral(", ")), setValues.join(QStringLiteral(", ")), from, cond,
                            quoteId(targetAlias));
        if (setColumns.size() == 1)
            plan.sql.replace(QStringLiteral("SET (%1) =").arg(setColumns.first()), QStringLiteral("SET %1 =").arg(setColumns.first()));
        plan.limitedSql = plan.sql;
        plan.limitedSql.chop(1);
        plan.limitedSql += QStringLiteral(" LIMIT :rowcount_limit)");
    }
    if (setColumns.isEmpty() && !plan.setVariables.isEmpty()) {
        // UPDATE … SET @v = expr only: evaluate over the rows
        plan.sql = QStringLiteral("SELECT %1 FROM %2%3").arg(QStringLiteral("NULL"), table, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
        plan.limitedSql.clear();
    }
    return plan;
}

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
    const int fromStart = m_pos;
    if (acceptWord("FROM")) {
        hasFrom = true;
        from = fromClause();
    }
    if (acceptWord("WHERE"))
        where = isCurrentOf(*this) ? currentOfCondition(*this, m_ctx, target) : expression().sql;
    const int end = m_pos;
    QStringList realTarget = target;
    if (m_ctx && hasFrom && target.size() == 1) {
        for (int i = fromStart + 1; i < end; ++i) {
            const Token& t = m_tokens[i];
            if (!t.isName())
                continue;
            int j = i;
            QStringList parts{t.text};
            while (j + 2 < end && m_tokens[j + 1].isOp(".") && m_tokens[j + 2].isName()) {
                parts.append(m_tokens[j + 2].text);
                j += 2;
            }
            int k = j + 1;
            if (k < end && m_tokens[k].isWord("AS"))
                ++k;
            if (k < end && m_tokens[k].isName() && compareCaseInsensitive(m_tokens[k].text, target.last()) == 0
                && (m_tokens[i - 1].isWord("FROM") || m_tokens[i - 1].isWord("JOIN") || m_tokens[i - 1].isOp(","))) {
                realTarget = parts;
                break;
            }
        }
    }
    if (m_ctx)
        plan.target = m_ctx->resolveTable(realTarget, true);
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
        const QString alias = realTarget == target ? (m_ctx ? plan.target.name : target.last()) : target.last();
        plan.sql = QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT %2.rowid FROM %3%4)")
                       .arg(table, quoteId(alias), from, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
        plan.limitedSql = plan.sql;
        plan.limitedSql.chop(1);
        plan.limitedSql += QStringLiteral(" LIMIT :rowcount_limit)");
    }
    return plan;
}

// ---------------------------------------------------------------- DDL

Expr Translator::computedColumn(const QString& text, const QList<ColumnDef>& columns)
{
    const QList<Token> tokens = tokenize(text);
    Translator t(tokens, text, nullptr);
    t.m_columnScopes.append({{QString(), columns}});
    t.m_typedColumns = true;
    Expr e = t.expression();
    if (!t.atEnd())
        t.syntaxError(t.peek());
    TypeSpec type = e.hint.type.valid() ? e.hint.type : e.columnType;
    if (!type.valid()) // arithmetic of integers; anything else untyped is a float
        type = TypeSpec::parse(text.contains(u'.') || e.hint.kind != Hint::Number ? QStringLiteral("float") : QStringLiteral("int"));
    e.hint.type = type;
    return e;
}

ColumnSpec Translator::columnDefinition()
{
    ColumnSpec c;
    c.def.name = name();
    if (acceptWord("AS")) {
        // a computed column: typed and translated once the table's columns are known
        const int start = m_pos;
        Translator check(m_tokens, m_text, nullptr);
        check.setPosition(m_pos);
        check.expression();
        m_pos = check.position();
        c.def.computedText = u'(' + textBetween(start, m_pos) + u')';
        c.def.type = TypeSpec::parse(QStringLiteral("sql_variant"));
        return c;
    }
    c.def.type = dataType(&c.typeName);
    c.def.userType = 0;
    return c;
}

void Translator::columnConstraints(ColumnSpec& column, QList<ConstraintSpec>& constraints)
{
    for (;;) {
        if (acceptWord("COLLATE")) {
            name();
            continue;
        }
        if (acceptWord("IDENTITY")) {
            column.def.identity = true;
            if (acceptOp("(")) {
                auto signedNumber = [&]() {
                    const bool negative = acceptOp("-");
                    if (peek().kind != Token::Number)
                        syntaxError(peek());
                    const qlonglong v = peek().text.toLongLong();
                    ++m_pos;
                    return negative ? -v : v;
                };
                column.def.seed = signedNumber();
                expectOp(",");
                column.def.increment = signedNumber();
                expectOp(")");
            }
            if (peek().isWord("NOT") && peek(1).isWord("FOR")) {
                m_pos += 2;
                expectWord("REPLICATION");
            }
            column.def.nullable = false;
            continue;
        }
        if (acceptWord("ROWGUIDCOL")) {
            column.def.rowGuid = true;
            continue;
        }
        if (acceptWord("NULL")) {
            column.def.nullable = true;
            column.nullGiven = true;
            continue;
        }
        if (peek().isWord("NOT") && peek(1).isWord("NULL")) {
            m_pos += 2;
            column.def.nullable = false;
            column.nullGiven = true;
            continue;
        }
        ConstraintSpec con;
        if (acceptWord("CONSTRAINT"))
            con.name = name();
        if (acceptWord("DEFAULT")) {
            const int start = m_pos;
            TranslateContext* saved = m_ctx;
            m_ctx = nullptr;
            expression();
            m_ctx = saved;
            con.kind = ConstraintSpec::Default;
            con.text = textBetween(start, m_pos);
            con.forColumn = column.def.name;
            constraints.append(con);
            continue;
        }
        if (peek().isWord("PRIMARY") || peek().isWord("UNIQUE")) {
            con.kind = peek().isWord("PRIMARY") ? ConstraintSpec::PrimaryKey : ConstraintSpec::Unique;
            ++m_pos;
            if (con.kind == ConstraintSpec::PrimaryKey)
                expectWord("KEY");
            if (acceptWord("CLUSTERED")) {
                con.clustered = true;
                con.clusteredGiven = true;
            } else if (acceptWord("NONCLUSTERED")) {
                con.clusteredGiven = true;
            }
            con.columns = QStringList{column.def.name};
            if (acceptWord("WITH")) {
                acceptWord("FILLFACTOR");
                expectOp("=");
                ++m_pos;
            }
            if (acceptWord("ON"))
                name();
            constraints.append(con);
            continue;
        }
        if (peek().isWord("FOREIGN") || peek().isWord("REFERENCES")) {
            if (acceptWord("FOREIGN"))
                expectWord("KEY");
            expectWord("REFERENCES");
            con.kind = ConstraintSpec::ForeignKey;
            con.columns = QStringList{column.def.name};
            con.refTable = multipartName();
            if (peek().isOp("("))
                con.refColumns = columnList();
            while (acceptWord("ON")) {
                const bool del = acceptWord("DELETE");
                if (!del)
                    expectWord("UPDATE");
                bool cascade = false;
                if (acceptWord("CASCADE"))
                    cascade = true;
                else {
                    expectWord("NO");
                    if (!peek().isName() || peek().text.compare(QLatin1String("ACTION"), Qt::CaseInsensitive) != 0)
                        syntaxError(peek());
                    ++m_pos;
                }
                (del ? con.deleteCascade : con.updateCascade) = cascade;
            }
            if (peek().isWord("NOT") && peek(1).isWord("FOR")) {
                m_pos += 2;
                expectWord("REPLICATION");
            }
            constraints.append(con);
            continue;
        }
        if (acceptWord("CHECK")) {
            if (peek().isWord("NOT") && peek(1).isWord("FOR")) {
                m_pos += 2;
                expectWord("REPLICATION");
            }
            expectOp("(");
            const int start = m_pos;
            TranslateContext* saved = m_ctx;
            m_ctx = nullptr;
            expression();
            m_ctx = saved;
            con.text = u'(' + textBetween(start, m_pos) + u')';
            expectOp(")");
            con.kind = ConstraintSpec::Check;
            con.forColumn = column.def.name;
            constraints.append(con);
            continue;
        }
        if (!con.name.isEmpty())
            syntaxError(peek());
        return;
    }
}

ConstraintSpec Translator::tableConstraint()
{
    ConstraintSpec con;
    if (acceptWord("CONSTRAINT"))
        con.name = name();
    if (peek().isWord("PRIMARY") || peek().isWord("UNIQUE")) {
        con.kind = peek().isWord("PRIMARY") ? ConstraintSpec::PrimaryKey : ConstraintSpec::Unique;
        ++m_pos;
        if (con.kind == ConstraintSpec::PrimaryKey)
            expectWord("KEY");
        if (acceptWord("CLUSTERED")) {
            con.clustered = true;
            con.clusteredGiven = true;
        } else if (acceptWord("NONCLUSTERED")) {
            con.clusteredGiven = true;
        }
        con.columns = columnList(true);
        if (acceptWord("WITH")) {
            acceptWord("FILLFACTOR");
            expectOp("=");
            ++m_pos;
        }
        if (acceptWord("ON"))
            name();
        return con;
    }
    if (acceptWord("FOREIGN")) {
        expectWord("KEY");
        con.kind = ConstraintSpec::ForeignKey;
        con.columns = columnList();
        expectWord("REFERENCES");
        con.refTable = multipartName();
        if (peek().isOp("("))
            con.refColumns = columnList();
        while (acceptWord("ON")) {
            const bool del = acceptWord("DELETE");
            if (!del)
                expectWord("UPDATE");
            bool cascade = false;
            if (acceptWord("CASCADE"))
                cascade = true;
            else {
                expectWord("NO");
                ++m_pos;
            }
            (del ? con.deleteCascade : con.updateCascade) = cascade;
        }
        if (peek().isWord("NOT") && peek(1).isWord("FOR")) {
            m_pos += 2;
            expectWord("REPLICATION");
        }
        return con;
    }
    if (acceptWord("CHECK")) {
        if (peek().isWord("NOT") && peek(1).isWord("FOR")) {
            m_pos += 2;
            expectWord("REPLICATION");
        }
        expectOp("(");
        const int start = m_pos;
        TranslateContext* saved = m_ctx;
        m_ctx = nullptr;
        expression();
        m_ctx = saved;
        con.text = u'(' + textBetween(start, m_pos) + u')';
        expectOp(")");
        con.kind = ConstraintSpec::Check;
        return con;
    }
    if (acceptWord("DEFAULT")) {
        const int start = m_pos;
        TranslateContext* saved = m_ctx;
        m_ctx = nullptr;
        expression();
        m_ctx = saved;
        con.kind = ConstraintSpec::Default;
        con.text = textBetween(start, m_pos);
        expectWord("FOR");
        con.forColumn = name();
        return con;
    }
    syntaxError(peek());
}

void Translator::tableElements(TableSpec& spec, bool alter)
{
    do {
        if (peek().isWord("CONSTRAINT") || peek().isWord("PRIMARY") || peek().isWord("UNIQUE") || peek().isWord("FOREIGN")
            || peek().isWord("CHECK") || (alter && peek().isWord("DEFAULT"))) {
            spec.constraints.append(tableConstraint());
            continue;
        }
        ColumnSpec c = columnDefinition();
        columnConstraints(c, spec.constraints);
        spec.columns.append(c);
    } while (acceptOp(","));
}

Plan Translator::createStatement()
{
    Plan plan;
    plan.line = peek().line;
    const int start = m_pos;
    expectWord("CREATE");
    if (acceptWord("TABLE")) {
        plan.kind = Plan::CreateTable;
        plan.objectName = multipartName();
        plan.table = std::make_shared<TableSpec>();
        expectOp("(");
        tableElements(*plan.table, false);
        expectOp(")");
        if (acceptWord("ON"))
            name();
        if (peek().isName() && peek().text.compare(QLatin1String("TEXTIMAGE_ON"), Qt::CaseInsensitive) == 0) {
            ++m_pos;
            name();
        }
        return plan;
    }
    if (acceptWord("VIEW")) {
        plan.kind = Plan::CreateView;
        plan.objectName = multipartName();
        if (peek().isOp("("))
            plan.viewColumns = columnList();
        if (acceptWord("WITH")) {
            do {
                name();
            } while (acceptOp(","));
        }
        expectWord("AS");
        TranslateContext* saved = m_ctx;
        m_ctx = nullptr;
        const int bodyStart = m_pos;
        select(false);
        m_ctx = saved;
        if (peek().isWord("WITH")) {
            ++m_pos;
            expectWord("CHECK");
            expectWord("OPTION");
        }
        plan.text = textBetween(start, m_pos);
        plan.value = QString::number(bodyStart);
        return plan;
    }
    if (peek().isWord("UNIQUE") || peek().isWord("CLUSTERED") || peek().isWord("NONCLUSTERED") || peek().isWord("INDEX")) {
        plan.kind = Plan::CreateIndex;
        for (;;) {
            if (acceptWord("UNIQUE"))
                plan.unique = true;
            else if (acceptWord("CLUSTERED"))
                plan.clustered = true;
            else if (acceptWord("NONCLUSTERED"))
                ;
            else
                break;
        }
        expectWord("INDEX");
        plan.option = name();
        expectWord("ON");
        plan.objectName = multipartName();
        plan.indexColumns = columnList(true);
        if (acceptWord("WITH")) {
            do {
                name();
                if (acceptOp("="))
                    ++m_pos;
            } while (acceptOp(","));
        }
        if (acceptWord("ON"))
            name();
        return plan;
    }
    if (acceptWord("DATABASE")) {
        plan.kind = Plan::CreateDatabase;
        plan.objectName = QStringList{name()};
        auto fileSpecs = [&](bool log) {
            do {
                if (peek().isWord("PRIMARY"))
                    ++m_pos;
                if (peek().isName() && peek().text.compare(QLatin1String("FILEGROUP"), Qt::CaseInsensitive) == 0) {
                    ++m_pos;
                    name();
                }
                expectOp("(");
                QStringList file{QString(), QString(), QString(), QString(), QString(), log ? "log" : "data"};
                do {
                    if (!peek().isName())
                        syntaxError(peek());
                    const QString key = peek().text.toUpper();
                    ++m_pos;
                    expectOp("=");
                    QString value;
                    if (peek().kind == Token::String || peek().kind == Token::NString || peek().isName())
                        value = peek().text;
                    else if (peek().kind == Token::Number)
                        value = peek().text;
                    else
                        syntaxError(peek());
                    ++m_pos;
                    if (peek().kind == Token::Identifier && (peek().text.compare(QLatin1String("MB"), Qt::CaseInsensitive) == 0
                                                             || peek().text.compare(QLatin1String("KB"), Qt::CaseInsensitive) == 0
                                                             || peek().text.compare(QLatin1String("GB"), Qt::CaseInsensitive) == 0)) {
                        value += peek().text.toUpper();
                        ++m_pos;
                    } else if (acceptOp("%")) {
                        value += u'%';
                    }
                    static const QStringList keys = {"NAME", "FILENAME", "SIZE", "MAXSIZE", "FILEGROWTH"};
                    const qsizetype k = keys.indexOf(key);
                    if (k < 0)
                        syntaxError(m_tokens[m_pos - 2]);
                    file[k] = value;
                } while (acceptOp(","));
                expectOp(")");
                plan.files.append(file);
            } while (acceptOp(","));
        };
        if (acceptWord("ON"))
            fileSpecs(false);
        if (peek().isName() && peek().text.compare(QLatin1String("LOG"), Qt::CaseInsensitive) == 0) {
            ++m_pos;
            expectWord("ON");
            fileSpecs(true);
        }
        if (acceptWord("COLLATE"))
            name();
        if (acceptWord("FOR")) {
            if (!peek().isName())
                syntaxError(peek());
            plan.option = peek().text.toUpper();
            ++m_pos;
        }
        return plan;
    }
    const Token moduleKind = peek();
    if (acceptWord("PROCEDURE") || acceptWord("PROC") || acceptWord("TRIGGER") || acceptWord("FUNCTION")
        || acceptWord("RULE") || acceptWord("DEFAULT")) {
        plan.kind = Plan::CreateProcedure;
        plan.option = moduleKind.text.toUpper();
        plan.value = QString::number(start);
        plan.objectName = multipartName();
        plan.text = m_text.mid(m_tokens[start].offset);
        while (!atEnd())
            ++m_pos;
        return plan;
    }
    syntaxError(peek());
}

Plan Translator::dropStatement()
{
    Plan plan;
    plan.line = peek().line;
    expectWord("DROP");
    const Token kind = peek();
    if (acceptWord("TABLE"))
        plan.kind = Plan::DropTable;
    else if (acceptWord("VIEW"))
        plan.kind = Plan::DropView;
    else if (acceptWord("INDEX"))
        plan.kind = Plan::DropIndex;
    else if (acceptWord("DATABASE"))
        plan.kind = Plan::DropDatabase;
    else if (acceptWord("PROCEDURE") || acceptWord("PROC") || acceptWord("TRIGGER") || acceptWord("FUNCTION")
             || acceptWord("RULE") || acceptWord("DEFAULT")) {
        plan.kind = Plan::DropProcedure;
        plan.option = kind.text.toUpper();
    } else
        syntaxError(peek());
    do {
        plan.objectNames.append(multipartName());
    } while (acceptOp(","));
    return plan;
}

Plan Translator::alterStatement()
{
    Plan plan;
    plan.kind = Plan::AlterTable;
    plan.line = peek().line;
    const int start = m_pos;
    expectWord("ALTER");
    // ALTER TRIGGER, PROCEDURE and FUNCTION replace an existing module's text, read as CREATE reads it
    const bool proc = peek().isWord("PROCEDURE") || peek().isWord("PROC");
    if (proc || peek().isWord("TRIGGER") || peek().isWord("FUNCTION")) {
        plan.option = proc ? QStringLiteral("PROCEDURE") : peek().text.toUpper();
        ++m_pos;
        plan.kind = Plan::CreateProcedure;
        plan.alterAction = QStringLiteral("ALTER");
        plan.value = QString::number(start);
        plan.objectName = multipartName();
        plan.text = m_text.mid(m_tokens[start].offset);
        while (!atEnd())
            ++m_pos;
        return plan;
    }
    if (!peek().isWord("TABLE")) {
        if (peek().isWord("DATABASE") || peek().isWord("VIEW") || peek().isWord("TRIGGER"))
            throw SqlError(40000, 16, QStringLiteral("The sandbox server does not support ALTER %1 yet.").arg(peek().text.toUpper()), Abort::Batch);
        syntaxError(peek());
    }
    ++m_pos;
    plan.objectName = multipartName();
    plan.table = std::make_shared<TableSpec>();
    if (acceptWord("WITH")) {
        if (!acceptWord("CHECK"))
            expectWord("NOCHECK");
    }
    if (acceptWord("ADD")) {
        plan.alterAction = QStringLiteral("ADD");
        tableElements(*plan.table, true);
        return plan;
    }
    if (acceptWord("DROP")) {
        if (acceptWord("COLUMN")) {
            plan.alterAction = QStringLiteral("DROP COLUMN");
        } else {
            acceptWord("CONSTRAINT");
            plan.alterAction = QStringLiteral("DROP CONSTRAINT");
        }
        do {
            if (plan.alterAction == QLatin1String("DROP CONSTRAINT"))
                acceptWord("CONSTRAINT");
            else
                acceptWord("COLUMN");
            plan.alterNames.append(name());
        } while (acceptOp(","));
        return plan;
    }
    if (acceptWord("ALTER")) {
        expectWord("COLUMN");
        plan.alterAction = QStringLiteral("ALTER COLUMN");
        ColumnSpec c = columnDefinition();
        QList<ConstraintSpec> ignored;
        if (acceptWord("COLLATE"))
            name();
        if (acceptWord("NULL")) {
            c.def.nullable = true;
            c.nullGiven = true;
        } else if (peek().isWord("NOT") && peek(1).isWord("NULL")) {
            m_pos += 2;
            c.def.nullable = false;
            c.nullGiven = true;
        }
        plan.table->columns.append(c);
        return plan;
    }
    if ((peek().isWord("ENABLE") || peek().isWord("DISABLE")) && peek(1).isWord("TRIGGER")) {
        plan.alterAction = peek().text.toUpper() + QStringLiteral(" TRIGGER");
        m_pos += 2;
        if (!acceptWord("ALL")) {
            do {
                plan.alterNames.append(name());
            } while (acceptOp(","));
        }
        return plan;
    }
    if (acceptWord("NOCHECK") || acceptWord("CHECK")) {
        plan.alterAction = QStringLiteral("CHECK");
        expectWord("CONSTRAINT");
        if (!acceptWord("ALL")) {
            do {
                plan.alterNames.append(name());
            } while (acceptOp(","));
        }
        return plan;
    }
    syntaxError(peek());
}

Plan Translator::declareStatement()
{
    Plan plan;
    plan.kind = Plan::Declare;
    plan.line = peek().line;
    expectWord("DECLARE");
    do {
        if (peek().kind != Token::Variable)
            syntaxError(peek());
        Plan::Variable v;
        v.name = peek().text;
        ++m_pos;
        acceptWord("AS");
        if (peek().isWord("TABLE") && plan.variables.isEmpty()) {
            // a table variable: a table of its own, declared alone
            ++m_pos;
            plan.kind = Plan::DeclareTable;
            plan.option = v.name;
            plan.table = std::make_shared<TableSpec>();
            expectOp("(");
            tableElements(*plan.table, false);
            expectOp(")");
            return plan;
        }
        if (peek().isWord("CURSOR") || peek().isWord("TABLE"))
            throw SqlError(40000, 16, QStringLiteral("The sandbox server does not support %1 variables.").arg(peek().text.toLower()), Abort::Batch);
        QString written;
        v.type = dataType(&written);
        // a user type is known once the statement runs
        if (!v.type.valid() && m_ctx)
            v.type = m_ctx->userType(written);
        if (!v.type.valid() && m_ctx)
            throw SqlError(2715, 16, QStringLiteral("Column or parameter #1: Cannot find data type %1.").arg(written), Abort::Batch);
        if (acceptOp("=")) {
            const Expr e = expression();
            v.init = v.type.typeId == TI::SqlVariant ? variantValue(e) : e.sql;
        }
        plan.variables.append(v);
    } while (acceptOp(","));
    return plan;
}

Plan Translator::setStatement()
{
    Plan plan;
    plan.line = peek().line;
    expectWord("SET");
    if (peek().kind == Token::Variable) {
        plan.kind = Plan::SetVariable;
        plan.option = peek().text;
        ++m_pos;
        expectOp("=");
        const Expr e = expression();
        plan.sql = m_ctx && m_ctx->variableType(plan.option).typeId == TI::SqlVariant ? variantValue(e) : e.sql;
        return plan;
    }
    plan.kind = Plan::SetOption;
    if (!peek().isName())
        syntaxError(peek());
    plan.option = peek().text.toUpper();
    ++m_pos;
    if (plan.option == QLatin1String("TRANSACTION")) {
        expectWord("ISOLATION");
        if (!peek().isName() || peek().text.compare(QLatin1String("LEVEL"), Qt::CaseInsensitive) != 0)
            syntaxError(peek());
        ++m_pos;
        QStringList words;
        while (peek().kind == Token::Identifier && !isStatementStart(peek()) && words.size() < 3) {
            words.append(peek().text.toUpper());
            ++m_pos;
        }
        plan.value = words.join(u' ');
        return plan;
    }
    if (plan.option == QLatin1String("IDENTITY_INSERT")) {
        plan.objectName = multipartName();
        if (!peek().isWord("ON") && !peek().isWord("OFF"))
            syntaxError(peek());
        plan.value = peek().text.toUpper();
        ++m_pos;
        return plan;
    }
    if (plan.option == QLatin1String("STATISTICS")) {
        if (!peek().isName())
            syntaxError(peek());
        plan.option += u' ' + peek().text.toUpper();
        ++m_pos;
    }
    // SET a, b, c ON
    QStringList options{plan.option};
    while (acceptOp(",")) {
        if (!peek().isName())
            syntaxError(peek());
        options.append(peek().text.toUpper());
        ++m_pos;
    }
    plan.values = options;
    const Token& v = peek();
    if (v.isWord("ON") || v.isWord("OFF")) {
        plan.value = v.text.toUpper();
        ++m_pos;
    } else if (v.kind == Token::Number || v.kind == Token::String || v.kind == Token::NString || v.kind == Token::Variable
               || (v.kind == Token::Identifier && !isReservedWord(v.text)) || v.kind == Token::QuotedIdentifier
               || v.isOp("-")) {
        if (v.kind == Token::Variable)
            plan.sql = expression().sql;
        else {
            const bool negative = acceptOp("-");
            plan.value = (negative ? QStringLiteral("-") : QString()) + peek().text;
            ++m_pos;
        }
    } else {
        syntaxError(v);
    }
    return plan;
}

Plan Translator::raiserrorStatement()
{
    Plan plan;
    plan.kind = Plan::RaisError;
    plan.line = peek().line;
    expectWord("RAISERROR");
    if (acceptOp("(")) {
        plan.arguments.append(expression().sql);
        expectOp(",");
        plan.arguments.append(expression().sql);
        expectOp(",");
        plan.arguments.append(expression().sql);
        while (acceptOp(","))
            plan.arguments.append(expression().sql);
        expectOp(")");
    } else {
        // RAISERROR 50001 'text'
        if (peek().kind != Token::Number && peek().kind != Token::Variable)
            syntaxError(peek());
        const Expr number = primary();
        const Expr text = primary();
        plan.arguments = {text.sql, QStringLiteral("16"), QStringLiteral("1")};
        plan.value = number.sql;
    }
    if (acceptWord("WITH")) {
        do {
            if (!peek().isName())
                syntaxError(peek());
            const QString o = peek().text.toUpper();
            if (o == QLatin1String("LOG"))
                plan.withLog = true;
            else if (o == QLatin1String("SETERROR"))
                plan.setError = true;
            else if (o != QLatin1String("NOWAIT"))
                syntaxError(peek());
            ++m_pos;
        } while (acceptOp(","));
    }
    return plan;
}

Plan Translator::transactionStatement(Plan::Kind kind)
{
    Plan plan;
    plan.kind = kind;
    plan.line = peek().line;
    ++m_pos; // BEGIN / COMMIT / ROLLBACK / SAVE
    if (kind == Plan::BeginTran) {
        if (peek().isName() && peek().text.compare(QLatin1String("DISTRIBUTED"), Qt::CaseInsensitive) == 0)
            ++m_pos;
    }
    if (acceptWord("TRAN") || acceptWord("TRANSACTION") || (kind != Plan::BeginTran && kind != Plan::SaveTran && acceptWord("WORK"))) {
        if (peek().kind == Token::Identifier && !isReservedWord(peek().text) && !isStatementStart(peek())) {
            plan.value = peek().text;
            ++m_pos;
        } else if (peek().kind == Token::Variable || peek().kind == Token::QuotedIdentifier) {
            plan.value = peek().text;
            ++m_pos;
        }
        if (kind == Plan::BeginTran && acceptWord("WITH")) {
            ++m_pos;
            if (peek().kind == Token::String || peek().kind == Token::NString)
                ++m_pos;
        }
    } else if (kind == Plan::BeginTran || kind == Plan::SaveTran) {
        syntaxError(peek());
    }
    return plan;
}

Plan Translator::executeStatement()
{
    Plan plan;
    plan.kind = Plan::Execute;
    plan.line = peek().line;
    ++m_pos; // EXEC / EXECUTE (or an implicit first-statement call)
    if (acceptOp("(")) {
        plan.kind = Plan::ExecuteString;
        plan.sql = expression().sql;
        expectOp(")");
        return plan;
    }
    if (peek().kind == Token::Variable && peek(1).isOp("=")) {
        plan.returnVariable = peek().text;
        m_pos += 2;
    }
    if (peek().kind == Token::Variable) {
        plan.procedure = QStringLiteral("@") ;
        plan.sql = expression().sql;
    } else {
        plan.procedure = multipartName().join(u'.');
        plan.objectName = splitName(plan.procedure);
    }
    if (atEnd() || isStatementStart(peek()))
        return plan;
    do {
        Plan::Argument a;
        if (peek().kind == Token::Variable && peek(1).isOp("=")) {
            a.name = peek().text;
            m_pos += 2;
        }
        if (peek().isWord("DEFAULT")) {
            ++m_pos;
            a.isDefault = true;
        } else if (peek().kind == Token::Identifier && !isReservedWord(peek().text) && !peek(1).isOp("(")
                   && !peek(1).isOp(".")) {
            // bare words are strings: EXEC sp_helpdb master
            a.sql = quoteLiteral(peek().text);
            ++m_pos;
        } else {
            const bool variable = peek().kind == Token::Variable;
            const QString variableName = peek().text;
            a.sql = expression().sql;
            if (peek().isWord("OUTPUT") || (peek().isName() && peek().text.compare(QLatin1String("OUT"), Qt::CaseInsensitive) == 0)) {
                ++m_pos;
                if (!variable)
                    syntaxError(m_tokens[m_pos - 1]);
                a.outputVariable = variableName;
            }
        }
        plan.procArguments.append(a);
    } while (acceptOp(","));
    if (acceptWord("WITH")) {
        if (!peek().isName())
            syntaxError(peek());
        ++m_pos;
    }
    return plan;
}

Plan Translator::statement()
{
    DepthGuard guard(this);
    const Token& t = peek();
    if (t.isWord("SELECT") || (t.isOp("(") && peek(1).isWord("SELECT")))
        return select(true);
    if (t.isWord("INSERT"))
        return insertStatement();
    if (t.isWord("UPDATE"))
        return updateStatement();
    if (t.isWord("DELETE"))
        return deleteStatement();
    if (t.isWord("CREATE"))
        return createStatement();
    if (t.isWord("DROP"))
        return dropStatement();
    if (t.isWord("BACKUP") || t.isWord("RESTORE") || (t.isWord("ALTER") && peek(1).isWord("DATABASE"))
        || (t.isWord("DBCC") && isMaintenanceDbcc(peek(1).text)))
        return maintenanceStatement(*this);
    if (t.isWord("ALTER"))
        return alterStatement();
    if (isCursorStatement(*this))
        return cursorStatement(*this);
    if (t.isWord("DECLARE"))
        return declareStatement();
    if (t.isWord("SET"))
        return setStatement();
    if (t.isWord("RAISERROR"))
        return raiserrorStatement();
    if (t.isWord("EXEC") || t.isWord("EXECUTE"))
        return executeStatement();
    if (t.isWord("COMMIT"))
        return transactionStatement(Plan::CommitTran);
    if (t.isWord("ROLLBACK"))
        return transactionStatement(Plan::RollbackTran);
    if (t.isWord("SAVE"))
        return transactionStatement(Plan::SaveTran);
    if (t.isWord("BEGIN") && (peek(1).isWord("TRAN") || peek(1).isWord("TRANSACTION")
                              || (peek(1).isName() && peek(1).text.compare(QLatin1String("DISTRIBUTED"), Qt::CaseInsensitive) == 0)))
        return transactionStatement(Plan::BeginTran);
    Plan plan;
    plan.line = t.line;
    if (t.isWord("PRINT")) {
        ++m_pos;
        plan.kind = Plan::Print;
        plan.sql = expression().sql;
        return plan;
    }
    if (t.isWord("USE")) {
        ++m_pos;
        plan.kind = Plan::Use;
        plan.value = name();
        return plan;
    }
    if (t.isWord("TRUNCATE")) {
        ++m_pos;
        expectWord("TABLE");
        plan.kind = Plan::Truncate;
        plan.objectName = multipartName();
        if (m_ctx)
            plan.target = m_ctx->resolveTable(plan.objectName, true);
        return plan;
    }
    if (t.isWord("RETURN")) {
        ++m_pos;
        plan.kind = Plan::Return;
        if (!atEnd() && !isStatementStart(peek()))
            plan.sql = expression().sql;
        return plan;
    }
    if (t.isWord("BREAK") || t.isWord("CONTINUE")) {
        ++m_pos;
        plan.kind = t.isWord("BREAK") ? Plan::Break : Plan::Continue;
        return plan;
    }
    if (t.isWord("KILL")) {
        ++m_pos;
        plan.kind = Plan::Kill;
        plan.sql = expression().sql;
        return plan;
    }
    if (t.isWord("CHECKPOINT")) {
        ++m_pos;
        plan.kind = Plan::Checkpoint;
        return plan;
    }
    if (t.isWord("DBCC")) {
        ++m_pos;
        plan.kind = Plan::Dbcc;
        plan.value = name().toUpper();
        if (acceptOp("(")) {
            int depth = 1;
            while (!atEnd() && depth > 0) {
                if (peek().isOp("("))
                    ++depth;
                else if (peek().isOp(")"))
                    --depth;
                ++m_pos;
            }
        }
        if (acceptWord("WITH")) {
            do {
                name();
            } while (acceptOp(","));
        }
        return plan;
    }
    if (t.isWord("WAITFOR")) {
        ++m_pos;
        plan.kind = Plan::WaitFor;
        if (!peek().isName())
            syntaxError(peek());
        plan.option = peek().text.toUpper();
        if (plan.option != QLatin1String("DELAY") && plan.option != QLatin1String("TIME"))
            syntaxError(peek());
        ++m_pos;
        plan.sql = expression().sql;
        return plan;
    }
    if (t.isWord("GRANT") || t.isWord("REVOKE") || t.isWord("DENY")) {
        plan.kind = Plan::Grant;
        plan.option = t.text.toUpper();
        plan.grant = std::make_shared<const GrantStatement>(parseGrantStatement(*this));
        return plan;
    }
    if (t.kind == Token::Identifier && !isReservedWord(t.text) && m_pos == 0) {
        // a procedure name alone as the first statement of a batch is a call
        --m_pos;
        Plan exec = executeStatement();
        return exec;
    }
    if (t.kind == Token::QuotedIdentifier && m_pos == 0) {
        --m_pos;
        return executeStatement();
    }
    syntaxError(t);
}

// ---------------------------------------------------------------- schema expressions

namespace {
class SchemaContext : public TranslateContext {
public:
    TableTarget resolveTable(const QStringList& parts, bool) override
    {
        throw SqlError(1046, 15, QStringLiteral("Subqueries are not allowed in this context. Only scalar expressions are allowed.").arg(parts.join(u'.')), Abort::Batch);
    }
    QString variable(const QString& name) override
    {
        throw SqlError(128, 15, QStringLiteral("The name '%1' is not permitted in this context. Only constants, expressions, or variables allowed here. Column names are not permitted.").arg(name), Abort::Batch);
    }
    QString systemVariable(const QString& name) override
    {
        return variable(name);
    }
    QString literal(const QVariant& value) override
    {
        return quoteLiteral(value.toString());
    }
    QString unqualifiedSchema() const override { return QStringLiteral("-"); }
    FunctionRef resolveFunction(const QStringList& parts) override
    {
        // checked when the constraint was created; found in the table's database when it runs
        FunctionRef f;
        f.name = parts.last();
        f.kind = QStringLiteral("FN");
        f.deferred = true;
        return f;
    }
};
} // namespace

QString translateSchemaExpression(const QString& text)
{
    const QList<Token> tokens = tokenize(text);
    SchemaContext ctx;
    Translator t(tokens, text, &ctx);
    const Expr e = t.expression();
    if (!t.atEnd())
        t.syntaxError(t.peek());
    return e.sql;
}

} // namespace tessaly::sandbox
