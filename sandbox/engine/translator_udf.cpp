// The translator's side of user-defined functions: calls in expressions and table-valued calls in FROM.
#include "sandbox/engine/errors.h"
#include "sandbox/engine/sqlite_util.h"
#include "sandbox/engine/translator.h"

namespace tessaly::sandbox {

FunctionRef TranslateContext::resolveFunction(const QStringList& parts)
{
    throw err::invalidObject(parts.join(u'.'));
}

QString TranslateContext::tableFunction(const FunctionRef& function, const QList<Expr>&, QList<ColumnDef>*)
{
    throw err::invalidObject(function.name);
}

bool isTableHint(const Token& t)
{
    static const char* const words[] = {"NOLOCK", "READUNCOMMITTED", "READCOMMITTED", "REPEATABLEREAD", "SERIALIZABLE",
                                        "HOLDLOCK", "UPDLOCK", "XLOCK", "TABLOCK", "TABLOCKX", "PAGLOCK", "ROWLOCK",
                                        "NOWAIT", "READPAST", "FASTFIRSTROW", "INDEX", nullptr};
    if (t.kind != Token::Identifier)
        return false;
    for (int i = 0; words[i]; ++i)
        if (t.text.compare(QLatin1String(words[i]), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QList<Expr> Translator::userFunctionArguments(const FunctionRef& function, const QStringList& written)
{
    expectOp("(");
    QList<Expr> args;
    if (!peek().isOp(")")) {
        do {
            if (peek().isWord("DEFAULT")) {
                ++m_pos;
                const int index = int(args.size());
                Expr e;
                if (index < function.parameterDefaults.size() && !function.parameterDefaults[index].isEmpty())
                    e.sql = translateSchemaExpression(function.parameterDefaults[index]);
                else
                    e.sql = QStringLiteral("NULL");
                args.append(e);
                continue;
            }
            args.append(expression());
        } while (acceptOp(","));
    }
    expectOp(")");
    if (!m_ctx || function.deferred)
        return args;
    const QString shown = written.join(u'.');
    if (args.size() > function.parameterTypes.size())
        throw SqlError(8144, 16, QStringLiteral("Procedure or function %1 has too many arguments specified.").arg(shown));
    if (args.size() < function.parameterTypes.size())
        throw SqlError(313, 16, QStringLiteral("An insufficient number of arguments were supplied for the procedure or function %1.").arg(shown));
    return args;
}

Expr Translator::userFunctionCall(const QStringList& parts)
{
    if (!m_ctx) {
        userFunctionArguments(FunctionRef(), parts);
        return Expr{QStringLiteral("NULL"), Hint()};
    }
    const FunctionRef function = m_ctx->resolveFunction(parts);
    if (function.kind != QLatin1String("FN"))
        throw err::notRecognizedFunction(parts.join(u'.'));
    const QList<Expr> args = userFunctionArguments(function, parts);
    QStringList sqls{quoteLiteral(function.database), quoteLiteral(function.name)};
    for (const Expr& e : args)
        sqls.append(e.sql);
    Expr result;
    result.sql = QStringLiteral("tsql_udf(%1)").arg(sqls.join(QStringLiteral(", ")));
    const TypeSpec& type = function.returnType;
    result.hint.kind = type.isString() ? Hint::String : type.isNumeric() ? Hint::Number : Hint::Typed;
    result.hint.type = type;
    if (type.storesDecimalText())
        result.columnType = type; // decimal text that must count as a number, as a decimal column does
    return result;
}

QString Translator::tableFunctionSource(const QStringList& parts)
{
    if (!m_ctx) {
        userFunctionArguments(FunctionRef(), parts);
        return quoteId(parts.last());
    }
    const FunctionRef function = m_ctx->resolveFunction(parts);
    if (function.kind != QLatin1String("IF") && function.kind != QLatin1String("TF"))
        throw err::invalidObject(parts.join(u'.'));
    const QList<Expr> args = userFunctionArguments(function, parts);
    QList<ColumnDef> columns;
    return m_ctx->tableFunction(function, args, &columns);
}

} // namespace tessaly::sandbox
