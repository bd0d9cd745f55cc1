// Expressions: operators, predicates, literals, CASE, function calls and column references, with their types.
#include "sandbox/engine/translator.h"
#include "sandbox/engine/translator_support.h"

#include <optional>

#include <QHash>
#include <QSet>

#include "sandbox/engine/errors.h"
#include "sandbox/engine/functions.h"
#include "sandbox/engine/lifted_expression.h"
#include "sandbox/engine/sqlite_util.h"
#include "sandbox/engine/updatable_view.h"

namespace tessaly::sandbox {

using namespace translation;

// ---------------------------------------------------------------- expressions

Expr Translator::expression()
{
    // The whole expression is read and made atomic first; only when the statement has grouping
    // sets is its exact form offered to groupingSubstitute, with an empty list of name parts, so
    // that an expression matched as a grouping key as a whole is replaced. Otherwise the atomic
    // expression is returned.
    Expr e = atomic(flatExpression());
    if (m_grouping) {
        // an expression the statement groups by, rolled up in the grouping set being read
        if (std::optional<Expr> total = groupingSubstitute(QStringList(), e.hint.type, exactForm(e)))
            return *total;
    }
    return e;
}

Expr Translator::flatExpression()
{
    // The guard is held for the whole read of this level. Each nested level that comes back
    // through flatExpression is read while an outer guard is still held: groups, function
    // arguments, CASE parts and IN list items.
    DepthGuard guard(this);
    return orExpr();
}

Expr Translator::orExpr()
{
    return logicalChain("OR");
}

Expr Translator::andExpr()
{
    return logicalChain("AND");
}

// A run of terms joined by OR (of AND-chains) or by AND (of NOT terms), written as one flat list: both
// are associative, so a group of the same operator joins the list without its parentheses, and a long
// chain never nests in the text SQLite reads.
Expr Translator::logicalChain(const char* word)
{
    // The first letter picks the level. 'O' (OR) reads AND-chains as its terms, and anything else
    // (AND) reads NOT terms. So AND binds more tightly than OR, and both bind more loosely than
    // NOT.
    Expr first = word[0] == 'O' ? andExpr() : notExpr();
    // A single term with no operator after it is returned as it came, with its own binding and
    // nesting untouched.
    if (!peek().isWord(word))
        return first;
    return chainTail(first, word);
}

Expr Translator::chainTail(const Expr& first, const char* word)
{
    const bool isOr = word[0] == 'O';
    const Binding binding = isOr ? Binding::Or : Binding::And;
    // The chain's nesting is the largest nesting among its terms, each measured at the chain's
    // binding. It is not a sum, so a long flat chain adds no level per term.
    QStringList terms{operand(first, binding)};
    int nesting = operandNesting(first, binding);
    // Each further occurrence of the word adds one term. For example, a OR b OR c gives three
    // terms written as "a OR b OR c", with the nesting of the deepest of the three.
    while (acceptWord(word)) {
        const Expr term = isOr ? andExpr() : notExpr();
        terms.append(operand(term, binding));
        nesting = qMax(nesting, operandNesting(term, binding));
    }
    // The chain carries the number hint, like every other predicate built in this file.
    return composed(terms.join(isOr ? QLatin1String(" OR ") : QLatin1String(" AND ")), numberHint(), binding, nesting);
}

Expr Translator::notExpr()
{
    // NOT recurses into notExpr, so NOT NOT x reads as two nested NOTs. The guard counts each one,
    // because a run of NOTs deepens the recursion without passing through flatExpression.
    if (acceptWord("NOT")) {
        DepthGuard guard(this);
        const Expr e = notExpr();
        return composed(QStringLiteral("NOT ") + operand(e, Binding::Not), numberHint(), Binding::Not, operandNesting(e, Binding::Not));
    }
    return predicate();
}

namespace {

// Whether a comparison with `e` on one side is between character data, where the server's collation
// (case and trailing blanks ignored) decides; numbers, decimals and date-times compare as they are
// stored, so that SQLite can use an index on either side.
bool mayBeCharacterData(const Expr& e)
{
    // Any side hinted as a number compares without the collation, whatever its column type.
    if (isNumberHint(e.hint))
        return false;
    // The hint's type comes first. A bare column reference with no typed hint falls back to the
    // column's declared type.
    const TypeSpec& type = e.hint.type.valid() ? e.hint.type : e.columnType;
    // A side with no known type counts as character data. So the collation is dropped only when
    // one side is known to be a number, decimal, date-time or money value.
    return !(type.valid() && (type.isNumeric() || type.isDateTime() || type.typeId == TI::Money || type.typeId == TI::SmallMoney));
}

// A comparison's SQLite form: both sides as operands of the comparison, the collation on the right.
Expr comparison(const Expr& left, const QString& op, const Expr& right)
{
    // = and <> bind as equality; every other comparison operator binds as relational.
    const Binding binding = op == QLatin1String("=") || op == QLatin1String("<>") ? Binding::Equality : Binding::Relational;
    // In the collated form the right side is written as an atom, because SQLite's COLLATE attaches
    // to the operand just before it. That side's nesting is therefore measured at atom binding.
    const int nesting = qMax(operandNesting(left, Binding::Bitwise), operandNesting(right, Binding::Atom));
    // TSQL_CI is added only when both sides may be character data. For example, name = 'x' gets
    // the collation. qty = 5 does not, since the literal 5 carries a number hint.
    if (mayBeCharacterData(left) && mayBeCharacterData(right))
        return composed(QStringLiteral("%1 %2 %3 COLLATE TSQL_CI").arg(operand(left, Binding::Bitwise), op, operand(right, Binding::Atom)),
                        numberHint(), binding, nesting);
    return composed(QStringLiteral("%1 %2 %3").arg(operand(left, Binding::Bitwise), op, operand(right, Binding::Bitwise)), numberHint(),
                    binding, nesting);
}

} // namespace

// Why two functions: the reader recurses through predicate() once per nested group, so its frame
// holds nothing but the left operand; what follows the operand is read in predicateTail().
Expr Translator::predicate()
{
    Expr left = additive();
    const Token& t = peek();
    // A non-comparison operator token, or a NOT not followed by BETWEEN, IN or LIKE, also reaches
    // predicateTail. Finding no predicate there, it returns the operand unchanged.
    if (t.kind == Token::Operator || t.isWord("NOT") || t.isWord("BETWEEN") || t.isWord("IN") || t.isWord("LIKE") || t.isWord("IS"))
        return predicateTail(std::move(left));
    return left;
}

Expr Translator::predicateTail(Expr left)
{
    const Token& t = peek();
    if (t.kind == Token::Operator) {
        // Maps each accepted comparison spelling to its SQLite operator: != becomes <>, !< becomes
        // >=, and !> becomes <=.
        static const QHash<QString, QString> ops = {{"=", "="}, {"<>", "<>"}, {"!=", "<>"}, {"<", "<"}, {">", ">"},
                                                   {"<=", "<="}, {">=", ">="}, {"!<", ">="}, {"!>", "<="}};
        const auto it = ops.constFind(t.text);
        if (it != ops.constEnd()) {
            // The operator token is consumed only once the map has confirmed it is a comparison.
            ++m_pos;
            // ALL, ANY or SOME after the operator compares against a subquery instead of a second
            // operand. The left side is made atomic, because it is spliced into the subquery's
            // text.
            if (peek().isWord("ALL") || peek().isWord("ANY") || peek().isWord("SOME"))
                return quantifiedComparison(atomic(left), *it);
            // The right operand is read, then both sides pass through variantOperand. Each side is
            // then adjusted by dateTimeOperand against the other side as it stood before either
            // adjustment. leftAsWritten keeps that copy, so the right side is not adjusted against
            // an already altered left.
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
            // Both sides must also carry number hints. Both are then wrapped in tsql_dectext and
            // compared under TSQL_DECIMAL, which adds one level of nesting for the calls.
            if ((exactText(left) || exactText(right)) && isNumberHint(left.hint) && isNumberHint(right.hint))
                return composed(QStringLiteral("tsql_dectext(%1) %2 tsql_dectext(%3) COLLATE TSQL_DECIMAL").arg(left.sql, *it, right.sql),
                                numberHint(), *it == QLatin1String("=") || *it == QLatin1String("<>") ? Binding::Equality : Binding::Relational,
                                qMax(left.nesting, right.nesting) + 1);
            return comparison(left, *it, right);
        }
    }
    // NOT is consumed here only when BETWEEN, IN or LIKE follows it. The check looks one token
    // ahead, so a stray NOT stays unread.
    bool negate = false;
    if (t.isWord("NOT") && (peek(1).isWord("BETWEEN") || peek(1).isWord("IN") || peek(1).isWord("LIKE"))) {
        negate = true;
        ++m_pos;
    }
    const QString notText = negate ? QStringLiteral("NOT ") : QString();
    // The subject is written once, at bitwise binding, and shared by the BETWEEN, IN, LIKE and IS
    // forms below.
    const QString subject = operand(left, Binding::Bitwise);
    const int subjectNesting = operandNesting(left, Binding::Bitwise);
    if (acceptWord("BETWEEN")) {
        // Each bound passes through dateTimeOperand with the subject as the other side, as a
        // comparison's right side does. Bounds are read at additive level, so the AND between them
        // ends the low bound.
        const Expr low = dateTimeOperand(left, additive());
        expectWord("AND");
        const Expr high = dateTimeOperand(left, additive());
        // The nesting is the deepest of subject, low bound and high bound, each measured at
        // bitwise binding.
        return composed(QStringLiteral("%1 %2BETWEEN %3 AND %4").arg(subject, notText, operand(low, Binding::Bitwise), operand(high, Binding::Bitwise)),
                        numberHint(), Binding::Equality,
                        qMax(subjectNesting, qMax(operandNesting(low, Binding::Bitwise), operandNesting(high, Binding::Bitwise))));
    }
    if (acceptWord("IN")) {
        expectOp("(");
        // IN with a subquery counts one level deeper than the subject, for the parentheses around
        // the inner query.
        if (peek().isWord("SELECT")) {
            const QString sub = subquery();
            return composed(QStringLiteral("%1 %2IN (%3)").arg(subject, notText, sub), numberHint(), Binding::Equality, subjectNesting + 1);
        }
        QStringList items;
        int nesting = subjectNesting;
        // List items are full expressions, written as their SQL with commas between them. Each
        // counts one level deeper than itself for the list's parentheses. For example, x IN (1, 2)
        // with subject and items at nesting 0 ends at nesting 1.
        do {
            const Expr item = flatExpression();
            items.append(item.sql);
            nesting = qMax(nesting, item.nesting + 1);
        } while (acceptOp(","));
        expectOp(")");
        return composed(QStringLiteral("%1 %2IN (%3)").arg(subject, notText, items.join(QStringLiteral(", "))), numberHint(), Binding::Equality, nesting);
    }
    if (acceptWord("LIKE")) {
        // The pattern and the optional ESCAPE expression are both read at additive level and
        // written at bitwise binding.
        const Expr pattern = additive();
        QString escape;
        if (acceptWord("ESCAPE"))
            escape = QStringLiteral(" ESCAPE ") + operand(additive(), Binding::Bitwise);
        return composed(QStringLiteral("%1 %2LIKE %3%4").arg(subject, notText, operand(pattern, Binding::Bitwise), escape), numberHint(),
                        Binding::Equality, qMax(subjectNesting, operandNesting(pattern, Binding::Bitwise)));
    }
    if (negate)
        syntaxError(peek());
    // IS accepts only NULL, optionally negated; anything else after IS fails in expectWord.
    if (acceptWord("IS")) {
        const bool isNot = acceptWord("NOT");
        expectWord("NULL");
        return composed(QStringLiteral("%1 IS %2NULL").arg(subject, isNot ? QStringLiteral("NOT ") : QString()), numberHint(),
                        Binding::Equality, subjectNesting);
    }
    // No predicate follows, so the operand is returned as it was read.
    return left;
}

// `left` op ALL | ANY | SOME (subquery), after the operator.
Expr Translator::quantifiedComparison(const Expr& left, const QString& op)
{
    // ALL is told apart from the other two words, and ANY and SOME are handled alike. The word is
    // skipped without another check, because the caller has already seen one of the three.
    const bool all = peek().isWord("ALL");
    ++m_pos;
    expectOp("(");
    const QString sub = subquery();
    // The subquery's single column is named __v in a CTE named __q. ALL means no row fails the
    // comparison; ANY and SOME mean some row passes. For example, x > ALL (SELECT n ...) becomes
    // NOT EXISTS a row where NOT (x > __v).
    return Expr{all ? QStringLiteral("(NOT EXISTS (WITH __q(__v) AS (%1) SELECT 1 FROM __q WHERE NOT (%2 %3 __v)))").arg(sub, left.sql, op)
                    : QStringLiteral("(EXISTS (WITH __q(__v) AS (%1) SELECT 1 FROM __q WHERE %2 %3 __v))").arg(sub, left.sql, op),
                numberHint()};
}

namespace {

// A binary operator's SQLite form: the left operand may be of the operator's own binding (they group
// from the left), the right one must bind more tightly.
Expr binary(const Expr& left, const char* op, const Expr& right, Binding binding, Binding rightLeast, Hint hint)
{
    // The result's nesting is the larger of the two operands' nestings, each measured at the
    // binding its side requires.
    return composed(QStringLiteral("%1 %2 %3").arg(operand(left, binding), QLatin1String(op), operand(right, rightLeast)), std::move(hint),
                    binding, qMax(operandNesting(left, binding), operandNesting(right, rightLeast)));
}

// Decimal arithmetic computed exactly, or the plain operator when the operands are not exact numbers.
Expr arithmetic(const Hint& typed, char op, const Expr& left, const Expr& right, Expr plain)
{
    // arithmeticSql returns an empty string when the operands are not exact numbers, and then the
    // plain form built by the caller is used. An exact result is a call, so it is an atom one
    // level deeper than its deeper operand.
    const QString exact = arithmeticSql(typed, op, left.sql, right.sql, QString());
    if (exact.isEmpty())
        return plain;
    return composed(exact, typed, Binding::Atom, qMax(left.nesting, right.nesting) + 1);
}

// A function call over operands: one more level of parentheses.
Expr call(const QString& sql, const Hint& hint, const Expr& a, const Expr& b)
{
    return composed(sql, hint, Binding::Atom, qMax(a.nesting, b.nesting) + 1);
}

} // namespace

Expr Translator::additive()
{
    Expr left = multiplicative();
    const Token& next = peek();
    // Only these five operators continue at this level. Anything else returns the multiplicative
    // operand unchanged, keeping this frame small in deep recursion.
    if (next.isOp("+") || next.isOp("-") || next.isOp("&") || next.isOp("|") || next.isOp("^"))
        return additiveTail(std::move(left));
    return left;
}

Expr Translator::additiveTail(Expr left)
{
    for (;;) {
        const Token& t = peek();
        if (t.isOp("+")) {
            ++m_pos;
            const Expr right = multiplicative();
            // When both sides carry number hints, + is numeric addition. decimalResult gives an
            // exact decimal type when there is one; otherwise the result carries a plain number
            // hint.
            if (isNumberHint(left.hint) && isNumberHint(right.hint)) {
                const Hint typed = decimalResult(left.hint, right.hint, '+');
                const Hint hint = typed.type.valid() ? typed : numberHint();
                left = arithmetic(typed, '+', left, right, binary(left, "+", right, Binding::Additive, Binding::Multiplicative, hint));
            }
            else if (isStringHint(left.hint) && isStringHint(right.hint)) {
                Hint h;
                h.kind = Hint::String;
                h.type = left.hint.type.isUnicode() || right.hint.type.isUnicode()
                    ? TypeSpec::parse("nvarchar", qBound(1, left.hint.type.characterLength() + right.hint.type.characterLength(), 4000))
                    : TypeSpec::parse("varchar", qBound(1, left.hint.type.characterLength() + right.hint.type.characterLength(), 8000));
                left = binary(left, "||", right, Binding::Concat, Binding::Unary, h);
            } else {
                // Unknown or mixed kinds are left to tsql_add at run time. The result keeps the
                // left hint only when the left side is a string and both hints are of the same
                // kind; otherwise it has no hint.
                Hint h;
                if (isStringHint(left.hint) || isStringHint(right.hint))
                    h = isStringHint(left.hint) && left.hint.kind == right.hint.kind ? left.hint : Hint();
                left = call(QStringLiteral("tsql_add(%1, %2)").arg(left.sql, right.sql), h, left, right);
            }
        } else if (t.isOp("-") || t.isOp("&") || t.isOp("|") || t.isOp("^")) {
            ++m_pos;
            const Expr right = multiplicative();
            // The ^ operator is written as (a | b) - (a & b), so each operand appears twice. For
            // example, 6 ^ 3 gives 7 - 2 = 5. The text has two levels of parentheses, which is why
            // nesting is raised once more after call().
            if (t.text == QLatin1String("^")) {
                const QString a = operand(left, Binding::Atom), b = operand(right, Binding::Atom);
                left = call(QStringLiteral("((%1 | %2) - (%1 & %2))").arg(a, b), numberHint(), left, right);
                ++left.nesting;
            } else if (const Hint typed = decimalResult(left.hint, right.hint, '-'); t.text == QLatin1String("-") && typed.type.valid()) {
                left = arithmetic(typed, '-', left, right, binary(left, "-", right, Binding::Additive, Binding::Multiplicative, typed));
            } else {
                // A minus whose left side is a typed date-time gets no hint; every other -, & and
                // | carries a number hint. & and | bind as bitwise operators, with their right
                // side at additive binding.
                const Hint hint = left.hint.kind == Hint::Typed && left.hint.type.isDateTime() ? Hint() : numberHint();
                left = t.text == QLatin1String("-") ? binary(left, "-", right, Binding::Additive, Binding::Multiplicative, hint)
                                                    : binary(left, t.text == QLatin1String("&") ? "&" : "|", right, Binding::Bitwise,
                                                             Binding::Additive, hint);
            }
        } else {
            return left;
        }
    }
}

Expr Translator::multiplicative()
{
    Expr left = unary();
    const Token& next = peek();
    // Only *, / and % continue at this level; otherwise the unary operand is returned unchanged.
    if (next.isOp("*") || next.isOp("/") || next.isOp("%"))
        return multiplicativeTail(std::move(left));
    return left;
}

Expr Translator::multiplicativeTail(Expr left)
{
    for (;;) {
        const Token& t = peek();
        if (t.isOp("*")) {
            ++m_pos;
            // For *, exact decimal multiplication is tried first. The plain form is written at
            // multiplicative binding with its right side at concat binding.
            const Expr right = unary();
            const Hint typed = decimalResult(left.hint, right.hint, '*');
            left = arithmetic(typed, '*', left, right,
                              binary(left, "*", right, Binding::Multiplicative, Binding::Concat, typed.type.valid() ? typed : numberHint()));
        } else if (t.isOp("/") || t.isOp("%")) {
            ++m_pos;
            const Expr right = unary();
            const char op = t.text == QLatin1String("/") ? '/' : '%';
            const Hint typed = decimalResult(left.hint, right.hint, op);
            const Hint hint = typed.type.valid() ? typed : numberHint();
            left = arithmetic(typed, op, left, right,
                              call(QStringLiteral("%1(%2, %3)").arg(op == '/' ? "tsql_div" : "tsql_mod", left.sql, right.sql), hint, left, right));
        } else {
            return left;
        }
    }
}

Expr Translator::unary()
{
    // A leading -, + or ~ is read under a DepthGuard, because a run of signs recurses through
    // unary without passing through flatExpression.
    if (peek().isOp("-") || peek().isOp("+") || peek().isOp("~")) {
        DepthGuard guard(this);
        return unaryOperator();
    }
    // A parenthesis that does not open a SELECT is a group, read here so the recursion skips
    // primary(). A ( followed by SELECT falls to primary as a scalar subquery.
    if (peek().isOp("(") && !peek(1).isWord("SELECT")) {
        ++m_pos;
        return group();
    }
    return primary();
}

// A unary minus, plus or bitwise not and what it applies to.
Expr Translator::unaryOperator()
{
    if (acceptOp("-")) {
        // A minus right before an integer token (no point, no exponent) makes a single negative
        // constant, instead of an operator applied to a positive one.
        if (peek().kind == Token::Number && !peek().text.contains(u'.') && !peek().text.contains(u'e', Qt::CaseInsensitive))
            return negativeInteger();
        const Expr e = unary();
        // For an exact number kept as quoted text, the sign is toggled inside the quotes: '-5'
        // becomes '5', and '5' becomes '-5'.
        if (e.hint.kind == Hint::Number && isExactTextLiteral(e.sql))
            return Expr{e.sql.startsWith(QLatin1String("'-")) ? u'\'' + e.sql.mid(2) : QStringLiteral("'-") + e.sql.mid(1), e.hint};
        // A value stored as decimal text that is not a literal (literalDigits 0) is negated
        // exactly, as 0 minus it, and keeps its hint.
        if (e.hint.kind == Hint::Number && e.hint.type.valid() && e.hint.literalDigits == 0 && e.hint.type.storesDecimalText())
            return call(arithmeticSql(e.hint, '-', QStringLiteral("0"), e.sql, QString()), e.hint, e, e);
        // Otherwise a typed value, or a typed number that is not a literal, keeps its hint;
        // anything else becomes a plain number.
        const Hint hint = e.hint.kind == Hint::Typed || (e.hint.kind == Hint::Number && e.hint.type.valid() && e.hint.literalDigits == 0) ? e.hint : numberHint();
        return composed(QStringLiteral("- ") + operand(e, Binding::Unary), hint, Binding::Unary, operandNesting(e, Binding::Unary));
    }
    // A unary plus changes nothing and is dropped from the SQL.
    if (acceptOp("+"))
        return unary();
    if (acceptOp("~")) {
        const Expr e = unary();
        return composed(QStringLiteral("~ ") + operand(e, Binding::Unary), numberHint(), Binding::Unary, operandNesting(e, Binding::Unary));
    }
    syntaxError(peek());
}

// A negative integer constant is one constant, of the type its digits give it: int down to
// -2147483648, numeric beyond, never a double.
Expr Translator::negativeInteger()
{
    // The token is kept to judge its value after primary() has read it and moved past it.
    const Token t = peek();
    Expr e = primary();
    // Only 2147483648 is special. As a positive literal it exceeds INT_MAX and would be typed
    // numeric, but negated it is int's lowest value. So the hint is reset to int and the text is
    // written as -2147483648.
    if (t.text.toLongLong() == qlonglong(INT_MAX) + 1) {
        e.hint.type = TypeSpec::parse(QStringLiteral("int"));
        return Expr{QStringLiteral("-") + t.text, e.hint};
    }
    // An integer too long for 64 bits, kept as quoted exact text, takes the minus inside its
    // quotes.
    if (isExactTextLiteral(e.sql))
        return Expr{QStringLiteral("'-") + e.sql.mid(1), e.hint};
    // Any other integer is wrapped with its minus and keeps its hint: 5 becomes (-5) as an int,
    // and 3000000000 becomes (-3000000000) as a numeric.
    return Expr{QStringLiteral("(-%1)").arg(e.sql), e.hint};
}

QString Translator::subquery()
{
    // The caller has consumed the opening parenthesis, and this call consumes the closing one;
    // only the plan's SQL is returned.
    Plan p = select(false);
    expectOp(")");
    return p.sql;
}

Expr Translator::caseExpr()
{
    QString sql = QStringLiteral("CASE");
    // A simple CASE writes its operand after CASE, while a searched CASE goes straight to its
    // first WHEN.
    if (!peek().isWord("WHEN"))
        sql += u' ' + flatExpression().sql;
    Hint hint;
    bool first = true;
    while (acceptWord("WHEN")) {
        const Expr when = flatExpression();
        expectWord("THEN");
        const Expr then = flatExpression();
        // The result hint starts from the first THEN branch's hint. Each later THEN branch, and
        // the ELSE if present, widens it through widerHint.
        hint = first ? branchHint(then) : widerHint(hint, branchHint(then));
        first = false;
        sql += QStringLiteral(" WHEN %1 THEN %2").arg(when.sql, then.sql);
    }
    // A CASE with no WHEN at all is a syntax error at the token found instead.
    if (first)
        syntaxError(peek());
    if (acceptWord("ELSE")) {
        const Expr otherwise = flatExpression();
        hint = widerHint(hint, branchHint(otherwise));
        sql += QStringLiteral(" ELSE ") + otherwise.sql;
    }
    expectWord("END");
    return Expr{sql + QStringLiteral(" END"), hint};
}

TypeSpec Translator::dataType(QString* typeNameOut)
{
    const Token& t = peek();
    // The type name must be a name token, and it is consumed before any second word or arguments
    // are read.
    if (!t.isName())
        syntaxError(t);
    QString typeName = t.text;
    ++m_pos;
    // Two-word spellings are joined into one name: double precision, national followed by its next
    // word (plus an optional varying), and char or character varying.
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
    // Each size argument stays -1 when not written. Up to two are read, so decimal(10, 2) gives a1
    // = 10 and a2 = 2, and a bare int leaves both at -1.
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
    // The name is handed back before validation, so the caller has it even when the type is
    // unknown.
    if (typeNameOut)
        *typeNameOut = typeName;
    TypeSpec type = TypeSpec::parse(typeName, a1, a2);
    // If the type with its arguments is invalid but the bare name is valid, the size is at fault.
    // Exact numerics then report a precision over 38 (error 2750), and every other type a size
    // over 8000 (error 131).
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
        // An unknown name is an error only when the caller did not ask for the name. When
        // typeNameOut is given, the invalid TypeSpec is returned for the caller to handle.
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
    // The tokens that dataType consumed are scanned for "(" to learn whether a length was written.
    for (int i = start; i < m_pos; ++i)
        if (m_tokens[i].isOp("("))
            return type;
    static const QStringList sized = {QStringLiteral("char"), QStringLiteral("varchar"), QStringLiteral("nchar"),
                                      QStringLiteral("nvarchar"), QStringLiteral("binary"), QStringLiteral("varbinary")};
    // A type written as sysname is returned as dataType parsed it, without the default length of
    // 30.
    const bool alias = m_tokens[start].text.compare(QLatin1String("sysname"), Qt::CaseInsensitive) == 0;
    // For example, CAST(x AS varchar) gives varchar(30), CAST(x AS varchar(5)) keeps 5, and CAST(x
    // AS int) is unchanged.
    return sized.contains(type.name) && !alias ? TypeSpec::parse(type.name, 30) : type;
}

QString Translator::castValue(const QString& sql, const TypeSpec& type)
{
    return QStringLiteral("tsql_cast(%1, '%2', NULL, 1)").arg(sql, type.text());
}

Expr Translator::functionCall(const QString& rawName)
{
    // Names match upper-cased; the spelling as written is kept for the not-recognized error.
    const QString name = rawName.toUpper();
    // "(" already consumed
    if (name == QLatin1String("GROUPING"))
        return groupingFunction();
    if (name == QLatin1String("CAST")) {
        const Expr e = flatExpression();
        expectWord("AS");
        const TypeSpec type = castTargetType();
        expectOp(")");
        // A sql_variant target keeps the value through variantValue. Any other target passes the
        // value through numericSource, then tsql_cast with the type's text, and the result is
        // typed as the target.
        if (type.typeId == TI::SqlVariant)
            return Expr{variantValue(e), typedHint(type)};
        return Expr{QStringLiteral("tsql_cast(%1, '%2')").arg(numericSource(e, type), type.text()), typedHint(type)};
    }
    // CONVERT reads its target type first, then the value, then an optional style expression
    // written as SQL. With no style, NULL is passed.
    if (name == QLatin1String("CONVERT")) {
        const TypeSpec type = castTargetType();
        expectOp(",");
        const Expr e = flatExpression();
        QString style = QStringLiteral("NULL");
        if (acceptOp(","))
            style = flatExpression().sql;
        expectOp(")");
        if (type.typeId == TI::SqlVariant)
            return Expr{variantValue(e), typedHint(type)};
        // numericSource applies only when the style text is absent or the literal 0. Any other
        // style, even an expression worth 0, passes the value as written.
        const bool defaultStyle = style == QLatin1String("NULL") || style == QLatin1String("0");
        return Expr{QStringLiteral("tsql_cast(%1, '%2', %3)").arg(defaultStyle ? numericSource(e, type) : e.sql, type.text(), style), typedHint(type)};
    }
    if (name == QLatin1String("COUNT") || name == QLatin1String("COUNT_BIG")) {
        // COUNT(*) and COUNT_BIG(*) become count(*); with an argument instead of *, they go on to
        // the general path.
        if (acceptOp("*")) {
            expectOp(")");
            return Expr{QStringLiteral("count(*)"), functionHint(name)};
        }
    }
    if (name == QLatin1String("DATEADD") || name == QLatin1String("DATEDIFF") || name == QLatin1String("DATEPART")
        || name == QLatin1String("DATENAME")) {
        QString part;
        // The date part may be a bare word or a string, and is passed quoted as the first
        // argument. So DATEADD(day, 1, d) becomes a tsql_dateadd call over the quoted part, 1 and
        // d.
        if (peek().kind == Token::Identifier || peek().kind == Token::String || peek().kind == Token::NString) {
            part = peek().text;
            ++m_pos;
        } else {
            syntaxError(peek());
        }
        QStringList args{quoteLiteral(part)};
        while (acceptOp(","))
            args.append(flatExpression().sql);
        expectOp(")");
        // The count includes the part: DATEPART and DATENAME need 2, and DATEADD and DATEDIFF need
        // 3. Any other count raises error 174.
        const int expected = name == QLatin1String("DATEPART") || name == QLatin1String("DATENAME") ? 2 : 3;
        if (args.size() != expected)
            throw SqlError(174, 15, QStringLiteral("The %1 function requires %2 arguments.").arg(name.toLower()).arg(expected), Abort::Batch);
        return Expr{QStringLiteral("tsql_%1(%2)").arg(name.toLower(), args.join(QStringLiteral(", "))), functionHint(name)};
    }
    if (name == QLatin1String("SCOPE_IDENTITY") || name == QLatin1String("@@IDENTITY")) {
        expectOp(")");
        // Both names read the context's @@IDENTITY value and are typed numeric(38,0); with no
        // context the value is NULL.
        return Expr{m_ctx ? m_ctx->systemVariable(QStringLiteral("@@IDENTITY")) : QStringLiteral("NULL"),
                    typedHint(TypeSpec::parse(QStringLiteral("numeric"), 38, 0))};
    }
    QString distinct;
    // Only these six aggregates take DISTINCT or ALL. DISTINCT is written into the call; ALL is
    // accepted and dropped.
    if (name == QLatin1String("COUNT") || name == QLatin1String("SUM") || name == QLatin1String("AVG")
        || name == QLatin1String("MIN") || name == QLatin1String("MAX") || name == QLatin1String("COUNT_BIG")) {
        if (acceptWord("DISTINCT"))
            distinct = QStringLiteral("DISTINCT ");
        else
            acceptWord("ALL");
    }
    QList<Expr> args;
    {
        // an aggregate's arguments are the group's rows, never a grouping set's totals
        const int aggregate = isAggregate(name) ? 1 : 0;
        m_aggregateDepth += aggregate;
        struct Leave {
            int& depth;
            int by;
            ~Leave() { depth -= by; }
        } leave{m_aggregateDepth, aggregate};
        // An empty argument list is allowed; otherwise each comma-separated argument is a full
        // expression.
        if (!peek().isOp(")")) {
            do {
                args.append(flatExpression());
            } while (acceptOp(","));
        }
    }
    expectOp(")");
    QStringList sqls;
    for (const Expr& e : args)
        sqls.append(e.sql);
    if (name == QLatin1String("SQL_VARIANT_PROPERTY")) {
        // This function takes exactly 2 arguments. The first is wrapped by variantValue, and the
        // result is typed sql_variant.
        if (args.size() != 2)
            throw SqlError(174, 15, QStringLiteral("The sql_variant_property function requires 2 arguments."), Abort::Batch);
        return Expr{QStringLiteral("tsql_variant_property(%1, %2)").arg(variantValue(args[0]), args[1].sql),
                    typedHint(TypeSpec::parse(QStringLiteral("sql_variant")))};
    }
    // A name in the simpleFunctions map becomes the mapped SQLite name over the arguments' SQL,
    // with DISTINCT if it was read. The hint is worked out below.
    const auto simple = simpleFunctions().constFind(name);
    if (simple != simpleFunctions().constEnd()) {
        Hint hint = functionHint(name);
        // When the map gives no hint, it comes from the first argument. ISNULL, COALESCE, MIN, MAX
        // and NULLIF take that argument's hint, the string functions take it only if it is a
        // string, and ABS, SUM, ROUND, FLOOR and CEILING take it as is.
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
        // A bare decimal column has no hint but a column type that stores text. For MIN, MAX,
        // ISNULL and COALESCE the type is then taken from that column.
        if ((name == QLatin1String("MIN") || name == QLatin1String("MAX") || name == QLatin1String("ISNULL")
             || name == QLatin1String("COALESCE")) && !args.isEmpty() && hint.kind == Hint::Unknown
            && args.first().columnType.valid() && args.first().columnType.storesDecimalText())
            hint = typedHint(args.first().columnType);
        if ((name == QLatin1String("SUM") || name == QLatin1String("AVG")) && !args.isEmpty()) {
            // decimal totals widen to 38 digits; an average of decimals keeps at least 6 decimals
            const TypeSpec& in = args.first().columnType.valid() ? args.first().columnType : args.first().hint.type;
            // For example, SUM of decimal(10,2) is typed decimal(38,2) and AVG of it
            // decimal(38,6), while AVG of decimal(10,8) keeps scale 8. Money and smallmoney give
            // money, and tinyint and smallint give int. These override any hint set above.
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
            // Only an argument that is not a literal keeps its decimal or money type.
            if (in.valid() && in.storesDecimalText() && args.first().hint.literalDigits == 0)
                hint = typedHint(in);
        }
        // FLOOR and CEILING of an exact numeric other than money keep the precision but drop the
        // scale, so decimal(10,3) becomes decimal(10,0).
        if ((name == QLatin1String("FLOOR") || name == QLatin1String("CEILING")) && hint.type.isExactNumeric()
            && hint.type.typeId != sql::TypeId::Money && hint.type.typeId != sql::TypeId::SmallMoney)
            hint.type = TypeSpec::parse(hint.type.name, hint.type.precision, 0);
        if (name == QLatin1String("DATALENGTH") && args.size() == 1) {
            // Unicode text takes two bytes a character
            const TypeSpec& in = args.first().hint.type.valid() ? args.first().hint.type : args.first().columnType;
            if (in.isUnicode())
                return Expr{QStringLiteral("(tsql_datalength(%1) * 2)").arg(args.first().sql), hint};
        }
        // Argument counts are checked only after the whole call is read. So ISNULL(a) and ROUND(x)
        // fail with error 174, and COALESCE(a) with error 189.
        if (name == QLatin1String("ISNULL") && args.size() != 2)
            throw SqlError(174, 15, QStringLiteral("The isnull function requires 2 arguments."), Abort::Batch);
        if (name == QLatin1String("ROUND") && args.size() < 2)
            throw SqlError(174, 15, QStringLiteral("The round function requires 2 to 3 arguments."), Abort::Batch);
        if (name == QLatin1String("COALESCE") && args.size() < 2)
            throw SqlError(189, 15, QStringLiteral("The coalesce function requires 2 to 255 arguments."), Abort::Batch);
        return Expr{QStringLiteral("%1(%2%3)").arg(*simple, distinct, sqls.join(QStringLiteral(", "))), hint};
    }
    // Catalog functions pass their lower-cased name, quoted, as the first argument of a single
    // tsql_catalog call.
    if (catalogFunctions().contains(name)) {
        sqls.prepend(quoteLiteral(name.toLower()));
        return Expr{QStringLiteral("tsql_catalog(%1)").arg(sqls.join(QStringLiteral(", "))), functionHint(name)};
    }
    // A name found in neither table fails with the not-recognized error, carrying the name as
    // written.
    throw err::notRecognizedFunction(rawName);
}

namespace {

// A number as written: an int, a numeric of its digits, or a float with an exponent.
Expr numberLiteral(const Token& t)
{
    Hint h;
    h.kind = Hint::Number;
    // An exponent makes the literal a float, whatever else is written.
    if (t.text.contains(u'e', Qt::CaseInsensitive))
        h.type = TypeSpec::parse("float");
    else if (t.text.contains(u'.')) {
        // Precision counts every character but the point, clamped to 1..38, and scale counts the
        // digits after the point. So 12.345 is numeric(5,3). A leading or trailing point gets a 0
        // added to the text, so .5 is written as 0.5 and typed numeric(1,1).
        const qsizetype point = t.text.indexOf(u'.');
        const int scale = int(t.text.size() - point - 1);
        h.type = TypeSpec::parse("numeric", qBound(1, int(t.text.size() - 1), 38), qMin(scale, 38));
        const QString literal = t.text.startsWith(u'.') ? u'0' + t.text : (t.text.endsWith(u'.') ? t.text + u'0' : t.text);
        return Expr{exactLiteral(literal, literal), h};
    } else {
        bool ok = false;
        // An integer that fits in 64 bits keeps its text. One that does not is typed numeric of
        // its digit count (at most 38) and carried as exact text with .0 appended.
        const qlonglong v = t.text.toLongLong(&ok);
        if (!ok) {
            h.type = TypeSpec::parse("numeric", qMin<int>(38, int(t.text.size())), 0);
            return Expr{exactLiteral(t.text, t.text + QStringLiteral(".0")), h};
        }
        // Above INT_MAX the type is numeric of the written length, so 3000000000 is numeric(10,0)
        // while 42 is int. literalDigits counts the digits of the parsed value, so 42 gives 2 and
        // 007 gives 1.
        h.type = v > INT_MAX ? TypeSpec::parse("numeric", int(t.text.size()), 0) : TypeSpec::parse("int");
        h.literalDigits = int(QString::number(v).size());
    }
    return Expr{t.text, h};
}

// A money constant ($20.00): its value as the stored exact text of a money column, typed money;
// one that does not fit is refused when the statement is read.
Expr moneyLiteral(const Token& t)
{
    const TypeSpec money = TypeSpec::parse(QStringLiteral("money"));
    // The overflow error is prepared first as a batch abort at the token's line. It replaces
    // whatever error coerceValue raises.
    SqlError overflow = err::overflow(money.name);
    overflow.abort = Abort::Batch;
    overflow.line = t.line;
    QVariant stored;
    try {
        stored = coerceValue(QVariant(t.text), money, true, QString()); // as stored: exact text
    } catch (const SqlError&) {
        throw overflow;
    }
    // The coerced text goes to exactLiteral for both its arguments, as numberLiteral does for a
    // decimal literal.
    const QString digits = stored.toString();
    return Expr{exactLiteral(digits, digits), typedHint(money)};
}

} // namespace

// A word that stands for a value: NULL, CASE, EXISTS, CURRENT_TIMESTAMP, the user and login words,
// and UPDATE() and COLUMNS_UPDATED() inside a trigger. Nothing when `t` is none of them.
std::optional<Expr> Translator::valueWord(const Token& t)
{
    const QString upper = t.text.toUpper();
    if (upper == QLatin1String("NULL")) {
        // Each matched word consumes its own tokens before the rest of its form is read. NULL gets
        // its own hint kind, distinct from an untyped value.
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
        // EXISTS reads its subquery, including the closing parenthesis, and carries a number hint.
        return Expr{QStringLiteral("EXISTS (%1)").arg(sub), numberHint()};
    }
    if (upper == QLatin1String("CURRENT_TIMESTAMP")) {
        ++m_pos;
        return Expr{QStringLiteral("tsql_getdate()"), functionHint(QStringLiteral("GETDATE"))};
    }
    // USER is a value word only when no "(" follows. USER( ) is left to the function path, where
    // primary allows it although it is reserved.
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
        // The three skipped tokens are the word and its empty parentheses. The value is typed
        // varbinary(8000), and it is NULL without a context.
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
    return std::nullopt;
}

// A group nested deep enough to strain SQLite's parser, evaluated by a statement of its own; as it
// is when it cannot be moved (a subquery or an aggregate inside) or when only the syntax is checked.
Expr Translator::lifted(Expr e)
{
    // Without a context, when only the syntax is checked, the group stays as it is.
    if (!m_ctx)
        return e;
    // liftedExpression gets two callbacks: one gives a column's type from its name parts, and one
    // turns text into a literal through the context. An empty result means the group could not be
    // moved.
    const QString call = liftedExpression(e.sql, [this](const QStringList& parts) { return columnTypeOf(parts); },
                                          [this](const QString& text) { return m_ctx->literal(text); });
    if (call.isEmpty())
        return e;
    // A moved group is now a single call, with atom binding and nesting 1, so counting levels
    // restarts from it.
    e.sql = call;
    e.binding = Binding::Atom;
    e.nesting = 1;
    return e;
}

// A parenthesised expression, after its "(": the parentheses are written again only where its place
// needs them. Kept apart from primary() so that the recursion through it stays light.
Expr Translator::group()
{
    Expr e = flatExpression();
    expectOp(")");
    // The column type is cleared, so a parenthesised column no longer counts as a bare column.
    // That matters where columnType is read, as in comparison collation and the typing of MIN,
    // MAX, SUM and AVG.
    e.columnType = TypeSpec();
    // Only a group at or above LiftNesting is offered to lifted(); shallower groups are returned
    // unchanged.
    return e.nesting >= LiftNesting ? lifted(std::move(e)) : e;
}

Expr Translator::primary()
{
    const Token t = peek();
    switch (t.kind) {
    case Token::Number:
        ++m_pos;
        return numberLiteral(t);
    case Token::Money:
        ++m_pos;
        return moneyLiteral(t);
    case Token::String:
    case Token::NString: {
        ++m_pos;
        Hint h;
        h.kind = Hint::String;
        // A string literal is typed by its length, at least 1. N'...' gives nvarchar up to 4000
        // and a plain string varchar up to 8000, so a three-character token gives varchar(3).
        const int len = qMax<int>(1, int(t.text.size()));
        h.type = t.kind == Token::NString ? TypeSpec::parse("nvarchar", qMin(len, 4000)) : TypeSpec::parse("varchar", qMin(len, 8000));
        return Expr{quoteLiteral(t.text), h};
    }
    case Token::Binary: {
        ++m_pos;
        // An odd count of hex digits is padded with a leading 0, so the byte length is half the
        // digit count: 5 digits give varbinary(3).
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
        // Without a context, a variable reads as an untyped NULL. With one, it becomes the
        // context's placeholder, typed when the context knows the variable's type.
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
        // System variables are typed by name. These four are nvarchar: 256 for @@VERSION and 128
        // for the others. @@IDENTITY is numeric(38,0), and every other one is int.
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
            // "(" followed by SELECT is a scalar subquery, written inside parentheses again and
            // unhinted; any other parenthesis opens a group.
            if (peek().isWord("SELECT")) {
                const QString sub = subquery();
                return Expr{QStringLiteral("(%1)").arg(sub), Hint()};
            }
            return group();
        }
        syntaxError(t);
    case Token::Identifier:
    case Token::QuotedIdentifier:
        break;
    default:
        syntaxError(t);
    }
    // Only a plain identifier can be a value word or a function name; a quoted identifier always
    // goes on to be read as a column reference.
    if (t.kind == Token::Identifier) {
        if (const std::optional<Expr> word = valueWord(t))
            return *word;
        const QString upper = t.text.toUpper();
        if (peek(1).isOp("(")) {
            // A reserved word may be called as a function only if it is one of these six; any
            // other reserved word before "(" is a syntax error.
            static const QSet<QString> reservedFunctions = {"CONVERT", "COALESCE", "NULLIF", "LEFT", "RIGHT", "USER"};
            if (isReservedWord(t.text) && !reservedFunctions.contains(upper))
                syntaxError(t);
            // Skipping the name and "(" leaves functionCall at the first argument.
            m_pos += 2;
            return functionCall(t.text);
        }
        // A reserved word not followed by "(" cannot be a column name.
        if (isReservedWord(t.text))
            syntaxError(t);
    }
    // a column reference: name, table.name, owner.table.name, db.owner.table.name
    QStringList parts = multipartName();
    // A multipart name followed by "(", such as dbo.f(x), is a user function call.
    if (parts.size() >= 2 && peek().isOp("("))
        return userFunctionCall(parts);
    // Only the last two parts, table and column, are kept for the lookups and the SQL, so
    // db.owner.t.c is written as t.c.
    if (parts.size() > 2)
        parts = parts.mid(parts.size() - 2);
    // a decimal column holds text: it must still count as a number in arithmetic and concatenation
    const TypeSpec type = columnTypeOf(parts);
    // A column that is a grouping key may be replaced by its grouping-set form. This happens
    // before any view mapping, using the type found under the written names.
    if (const std::optional<Expr> total = groupingSubstitute(parts, type))
        return *total;
    // Inside an updatable view, viewColumnRef rewrites the parts after the type has been looked up
    // under the written names.
    if (m_view)
        parts = viewColumnRef(parts);
    // A typed hint goes to columns whose type stores decimal text or is sql_variant, or to every
    // known column when m_typedColumns is set. The column type is carried either way.
    const bool typed = type.valid() && (type.storesDecimalText() || type.typeId == TI::SqlVariant || m_typedColumns);
    return Expr{quoteParts(parts), typed ? typedHint(type) : Hint(), type};
}

void Translator::pushColumnScope(const QStringList& seedTable)
{
    QList<QPair<QString, QList<ColumnDef>>> scope;
    // The seed table is entered under its last name part. A failure to resolve it is swallowed, so
    // the statement reports it instead.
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
        // The scan looks ahead from m_pos without consuming tokens, and only at parenthesis depth
        // 0. It stops at a ")" that closes the enclosing level, at WHERE, GROUP, ORDER, HAVING or
        // UNION, or at a new statement once inside FROM.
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
            // FROM opens the table list, and after it each JOIN or comma opens another table.
            const bool opens = t.isWord("FROM") || (inFrom && (t.isWord("JOIN") || t.isOp(",")));
            if (!opens)
                continue;
            inFrom = true;
            int k = i + 1;
            QStringList name;
            // A table variable is one token. Otherwise name parts are collected while each is
            // followed by ".", stopping at a reserved word.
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
            // The alias defaults to the last name part.
            QString alias = name.last();
            const bool called = !tableVariable && k < m_tokens.size() && m_tokens[k].isOp("(");
            // A name followed by "(" is a table function. Its argument list is skipped by counting
            // parentheses, so the alias after it can be found.
            if (called) {
                // a function's arguments: the alias follows them
                int open = 0;
                do {
                    open += m_tokens[k].isOp("(") ? 1 : m_tokens[k].isOp(")") ? -1 : 0;
                    ++k;
                } while (open > 0 && k < m_tokens.size() && m_tokens[k].kind != Token::End);
            }
            // An optional AS, then a non-reserved identifier, gives the alias: FROM dbo.T AS x and
            // FROM dbo.T x both give x, while FROM dbo.T WHERE keeps T.
            if (k < m_tokens.size() && m_tokens[k].isWord("AS"))
                ++k;
            if (k < m_tokens.size() && (m_tokens[k].kind == Token::QuotedIdentifier || (m_tokens[k].kind == Token::Identifier && !isReservedWord(m_tokens[k].text))))
                alias = m_tokens[k].text;
            try {
                // Only a plain table or an inline function (kind IF) adds columns; other function
                // kinds add nothing to the scope.
                if (!called) {
                    scope.append({alias, m_ctx->resolveTable(name, true).columns});
                } else if (const FunctionRef function = m_ctx->resolveFunction(name); function.kind == QLatin1String("IF")) {
                    // an inline function's columns keep the types of its SELECT (money stays money)
                    QList<ColumnDef> columns;
                    m_ctx->tableFunction(function, {}, &columns);
                    scope.append({alias, columns});
                }
            } catch (...) {
                // an unknown table is reported when the FROM clause itself is read
            }
        }
    }
    // The scope is pushed even when it is empty, one per call.
    m_columnScopes.append(scope);
}

TypeSpec Translator::columnTypeOf(const QStringList& parts) const
{
    // Scopes are searched from the innermost (last pushed) outwards, and tables in the order they
    // were added. The first column with a matching name wins, and a two-part name must also match
    // the table's alias. An unmatched name gives an invalid TypeSpec.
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

} // namespace tessaly::sandbox
