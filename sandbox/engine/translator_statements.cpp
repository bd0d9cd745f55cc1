// DECLARE, SET, RAISERROR, transactions and EXECUTE.
#include "sandbox/engine/translator.h"
#include "sandbox/engine/translator_support.h"

#include "sandbox/engine/errors.h"
#include "sandbox/engine/functions.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

using namespace translation;

// Collects one Plan::Variable per declared name, in order. A table variable instead returns a
// DeclareTable plan.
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
        // TABLE is accepted only for the first variable. The plan then becomes DeclareTable, with
        // the name in option and the columns parsed by tableElements, and it returns without
        // reading further commas.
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
        // CURSOR, or TABLE after another variable, aborts the batch.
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
            // An sql_variant initial value goes through variantValue; any other keeps the
            // expression's text.
            v.init = v.type.typeId == TI::SqlVariant ? variantValue(e) : e.sql;
        }
        plan.variables.append(v);
    } while (acceptOp(","));
    return plan;
}

// Handles "SET @v = expr" as SetVariable and everything else as SetOption, with the upper-cased
// option name in option.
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
        // The variable name goes in option and the value's SQL in sql, using the same sql_variant
        // wrapping as DECLARE.
        plan.sql = m_ctx && m_ctx->variableType(plan.option).typeId == TI::SqlVariant ? variantValue(e) : e.sql;
        return plan;
    }
    plan.kind = Plan::SetOption;
    if (!peek().isName())
        syntaxError(peek());
    plan.option = peek().text.toUpper();
    ++m_pos;
    // Up to three identifier words are joined after ISOLATION LEVEL, stopping at a statement
    // start. For example, "read uncommitted" gives "READ UNCOMMITTED".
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
    // The table name goes in objectName and ON or OFF goes in value.
    if (plan.option == QLatin1String("IDENTITY_INSERT")) {
        plan.objectName = multipartName();
        if (!peek().isWord("ON") && !peek().isWord("OFF"))
            syntaxError(peek());
        plan.value = peek().text.toUpper();
        ++m_pos;
        return plan;
    }
    // The next word joins the option name, so the option becomes "STATISTICS IO".
    if (plan.option == QLatin1String("STATISTICS")) {
        if (!peek().isName())
            syntaxError(peek());
        plan.option += u' ' + peek().text.toUpper();
        ++m_pos;
    }
    // SET a, b, c ON
    QStringList options{plan.option};
    // Several options may share one setting. All of them go in values, and the first stays in
    // option.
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
        // A variable is kept as an expression in sql. Other values are kept as token text in
        // value, with a leading minus restored, so "-1" gives "-1".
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
    // The parenthesised form needs message, severity and state. Any further expressions are
    // substitution arguments.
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
    // LOG and SETERROR set flags, NOWAIT is accepted, and any other word is a syntax error.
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
        // BEGIN DISTRIBUTED TRAN is read as BEGIN TRAN.
        if (peek().isName() && peek().text.compare(QLatin1String("DISTRIBUTED"), Qt::CaseInsensitive) == 0)
            ++m_pos;
    }
    // WORK is accepted only for COMMIT and ROLLBACK. BEGIN and SAVE must say TRAN or TRANSACTION,
    // while a bare COMMIT or ROLLBACK is accepted.
    if (acceptWord("TRAN") || acceptWord("TRANSACTION") || (kind != Plan::BeginTran && kind != Plan::SaveTran && acceptWord("WORK"))) {
        // The optional name is an identifier that does not start the next statement, a variable,
        // or a quoted identifier.
        if (peek().kind == Token::Identifier && !isReservedWord(peek().text) && !isStatementStart(peek())) {
            plan.value = peek().text;
            ++m_pos;
        } else if (peek().kind == Token::Variable || peek().kind == Token::QuotedIdentifier) {
            plan.value = peek().text;
            ++m_pos;
        }
        // After WITH, the next token is skipped unchecked, followed by an optional string.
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
    // "EXEC (expr)" runs a built string: the string expression goes in sql.
    if (acceptOp("(")) {
        plan.kind = Plan::ExecuteString;
        plan.sql = expression().sql;
        expectOp(")");
        return plan;
    }
    // "@r = proc" stores the return status in returnVariable.
    if (peek().kind == Token::Variable && peek(1).isOp("=")) {
        plan.returnVariable = peek().text;
        m_pos += 2;
    }
    // A procedure named by a variable is marked "@", and its name expression goes in sql.
    if (peek().kind == Token::Variable) {
        plan.procedure = QStringLiteral("@") ;
        plan.sql = expression().sql;
    } else {
        plan.procedure = multipartName().join(u'.');
        plan.objectName = splitName(plan.procedure);
    }
    // A procedure with no arguments ends at the next statement or at the end of the input.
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
            // OUTPUT or OUT is allowed only when the argument begins with a variable; otherwise
            // the syntax error points at that keyword.
            if (peek().isWord("OUTPUT") || (peek().isName() && peek().text.compare(QLatin1String("OUT"), Qt::CaseInsensitive) == 0)) {
                ++m_pos;
                if (!variable)
                    syntaxError(m_tokens[m_pos - 1]);
                a.outputVariable = variableName;
            }
        }
        plan.procArguments.append(a);
    } while (acceptOp(","));
    // A WITH option word is consumed and not recorded.
    if (acceptWord("WITH")) {
        if (!peek().isName())
            syntaxError(peek());
        ++m_pos;
    }
    return plan;
}

} // namespace tessaly::sandbox
