// What the translator knows of an expression's type, shared by the files that read expressions and
// statements.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include "sandbox/engine/translator.h"

namespace tessaly::sandbox::translation {

namespace TI = sql::TypeId;

// How deeply statements, expressions and table sources may nest before the reader gives up (191): well
// beyond what the server documents (32 nested subqueries) and what generated queries reach, and well
// within what the reader's recursion may take of a thread's stack.
constexpr int MaxDepth = 400;
// Parentheses a group may open at once before it is evaluated by a statement of its own: SQLite's
// parser holds about thirty levels of "a OR NOT (b AND (…".
constexpr int LiftNesting = 8;

Hint numberHint();
Hint typedHint(const TypeSpec& t);
// Rank of a type when two meet in one result (a CASE's branches): the higher wins.
int typePrecedence(const TypeSpec& t);
// The type of a result that may come from either of two expressions.
Hint widerHint(const Hint& a, const Hint& b);
QString exactLiteral(const QString& digits, const QString& asNumber);
bool isExactTextLiteral(const QString& sql);
Hint branchHint(const Expr& e);
QString numericSource(const Expr& e, const TypeSpec& target);
bool isNumberHint(const Hint& h);
bool isStringHint(const Hint& h);
const QHash<QString, QString>& simpleFunctions();
const QSet<QString>& catalogFunctions();
Hint functionHint(const QString& name);
QString quoteParts(const QStringList& parts);
bool exactShape(const Hint& h, int* p, int* s);
Hint decimalResult(const Hint& a, const Hint& b, char op);
QString arithmeticSql(const Hint& typed, char op, const QString& a, const QString& b, const QString& fallback);
QString variantValue(const Expr& e);
Expr variantOperand(const Expr& e);
Expr dateTimeOperand(const Expr& other, const Expr& e);
QString exactForm(const Expr& e);

// `e` placed where an operand must bind at least as tightly as `least`: parenthesised when it does not.
QString operand(const Expr& e, Binding least);
// The parentheses open at once when `e` is placed there.
int operandNesting(const Expr& e, Binding least);
// `e` as a single term: parenthesised unless it already is one.
Expr atomic(Expr e);
// An expression made by an operator of `binding` over operands that nest `nesting` deep.
Expr composed(QString sql, Hint hint, Binding binding, int nesting);

} // namespace tessaly::sandbox::translation
