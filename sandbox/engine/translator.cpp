// The translator's reading of tokens and its dispatch of one statement to the reader of its kind.
#include "sandbox/engine/translator.h"
#include "sandbox/engine/translator_support.h"

#include "sandbox/engine/cursor_statement.h"
#include "sandbox/engine/errors.h"
#include "sandbox/engine/functions.h"
#include "sandbox/engine/grant_statement.h"
#include "sandbox/engine/maintenance_statement.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

using namespace translation;

// Counts one more level of nesting on entry and throws error 191 once the count passes MaxDepth,
// so a call at exactly MaxDepth still runs; the destructor in the header takes the level back off
// when the guarded reader returns or throws.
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
    // Any look past the list's end is clamped to the last token, so reading ahead near the end
    // keeps returning that token instead of indexing out of range; the list must hold at least one
    // token.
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
        // At the end of input the error names the token before the current position instead. For
        // example, with six tokens and m_pos 5 it reports token 4. At position 0 it falls back to
        // the end token itself.
        const Token& last = m_pos > 0 ? m_tokens[qMin<int>(m_pos, int(m_tokens.size()) - 1) - (m_pos > 0 ? 1 : 0)] : t;
        // If even that token is the end marker, the message is built with no text.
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
        // The raw source is checked, not the token text, so an unclosed string written as N'…' is
        // caught too.
        if (source.startsWith(u'\'') || source.startsWith(QLatin1String("N'"), Qt::CaseInsensitive)) {
            SqlError e(105, 15, QStringLiteral("Unclosed quotation mark before the character string '%1'.").arg(t.text),
                       Abort::Batch);
            e.line = t.line;
            throw e;
        }
    }
    // A reserved word read where a name was needed is reported as a keyword, upper-cased.
    if (t.kind == Token::Identifier && isReservedWord(t.text)) {
        SqlError e = err::syntaxNearKeyword(t.text.toUpper());
        e.line = t.line;
        throw e;
    }
    // String tokens are quoted by their text; other tokens by up to 128 characters of source. Only
    // operators get the plain "near" message, and all other tokens get the form that carries the
    // line.
    const QString near = t.kind == Token::String || t.kind == Token::NString ? t.text : m_text.mid(t.offset, t.length).left(128);
    SqlError e = t.kind == Token::Operator ? err::syntaxNear(near) : err::syntaxLine(t.line, near);
    e.line = t.line;
    throw e;
}

// The expect readers throw at the current token when it does not match. The accept readers leave
// the position unchanged on a mismatch and report whether they consumed the token.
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
    // A quoted identifier may be any word, but a bare one must not be reserved.
    if (t.kind == Token::QuotedIdentifier || (t.kind == Token::Identifier && !isReservedWord(t.text))) {
        ++m_pos;
        // Only quoted identifiers are length-checked here. The message shows their first 128
        // characters.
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
        // The variable's text becomes the whole name, with a single part.
        parts.append(peek().text);
        ++m_pos;
        return parts;
    }
    // leading empty parts: "db..t"
    parts.append(name());
    while (peek().isOp(".")) {
        ++m_pos;
        // Two dots in a row add an empty part. For example, "db..t" reads as "db", then "" at the
        // second dot, then "t", giving three parts. The first part is always a real name.
        if (peek().isOp(".")) {
            parts.append(QString());
            continue;
        }
        parts.append(name());
        // A fifth part is a syntax error at the token after it.
        if (parts.size() > 4)
            syntaxError(peek());
    }
    return parts;
}

QString Translator::textBetween(int fromToken, int toToken) const
{
    // toToken is exclusive: tokens 2 to 5 give the source from token 2's start through token 4's
    // end. If toToken is not past fromToken, only fromToken's own text is returned.
    const Token& a = m_tokens[fromToken];
    const Token& b = m_tokens[qMax(fromToken, toToken - 1)];
    return m_text.mid(a.offset, b.offset + b.length - a.offset);
}

bool Translator::isStatementStart(const Token& t) const
{
    // RETURN uses these words to tell whether a value follows it. The null entry ends the scan.
    static const char* const words[] = {
        "SELECT", "INSERT", "UPDATE", "DELETE", "CREATE", "DROP", "ALTER", "DECLARE", "SET", "PRINT", "RAISERROR",
        "BEGIN", "COMMIT", "ROLLBACK", "SAVE", "IF", "WHILE", "EXEC", "EXECUTE", "USE", "RETURN", "BREAK",
        "CONTINUE", "TRUNCATE", "GRANT", "REVOKE", "DENY", "KILL", "CHECKPOINT", "RECONFIGURE", "DBCC", "WAITFOR", "GOTO", "END",
        "BACKUP", "RESTORE",
        "ELSE", "OPEN", "FETCH", "CLOSE", "DEALLOCATE", nullptr};
    for (int i = 0; words[i]; ++i)
        if (t.isWord(words[i]))
            return true;
    return t.isOp(";");
}


Plan Translator::statement()
{
    // Each nested statement read through here adds a level to the depth count.
    DepthGuard guard(this);
    const Token& t = peek();
    // A parenthesised SELECT at statement start is read as a query too.
    if (t.isWord("SELECT") || (t.isOp("(") && peek(1).isWord("SELECT")))
        return select(true);
    if (t.isWord("INSERT"))
        return insertStatement();
    // UPDATE STATISTICS must be tested before plain UPDATE, or updateStatement would take it.
    if (t.isWord("UPDATE") && peek(1).isWord("STATISTICS"))
        return updateStatisticsStatement(*this);
    if (t.isWord("UPDATE"))
        return updateStatement();
    if (t.isWord("DELETE"))
        return deleteStatement();
    if (t.isWord("CREATE"))
        return createStatement();
    if (t.isWord("DROP"))
        return dropStatement();
    // This test comes before the general ALTER test, so ALTER DATABASE goes to the maintenance
    // reader and any other ALTER goes to alterStatement. A DBCC command outside isMaintenanceDbcc
    // falls through to readDbccCommand below.
    if (t.isWord("BACKUP") || t.isWord("RESTORE") || (t.isWord("ALTER") && peek(1).isWord("DATABASE"))
        || (t.isWord("DBCC") && isMaintenanceDbcc(peek(1).text)))
        return maintenanceStatement(*this);
    if (t.isWord("ALTER"))
        return alterStatement();
    // Tested before DECLARE, so a statement that isCursorStatement accepts never reaches
    // declareStatement.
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
    // BEGIN counts as a transaction only before TRAN, TRANSACTION or DISTRIBUTED. DISTRIBUTED is
    // matched as any name, case-insensitively.
    if (t.isWord("BEGIN") && (peek(1).isWord("TRAN") || peek(1).isWord("TRANSACTION")
                              || (peek(1).isName() && peek(1).text.compare(QLatin1String("DISTRIBUTED"), Qt::CaseInsensitive) == 0)))
        return transactionStatement(Plan::BeginTran);
    // The remaining kinds are built here, carrying the line of their first token.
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
        // Without a context (a syntax-only pass) the target is left empty. The true argument asks
        // for the table's columns.
        if (m_ctx)
            plan.target = m_ctx->resolveTable(plan.objectName, true);
        return plan;
    }
    if (t.isWord("RETURN")) {
        ++m_pos;
        plan.kind = Plan::Return;
        // RETURN's value is optional: none is read when the input ends or the next token starts
        // another statement.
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
    if (t.isWord("RECONFIGURE")) {
        ++m_pos;
        plan.kind = Plan::Reconfigure;
        // WITH is allowed only when OVERRIDE follows it.
        if (acceptWord("WITH"))
            expectWord("OVERRIDE");
        return plan;
    }
    if (t.isWord("DBCC")) {
        ++m_pos;
        plan.kind = Plan::Dbcc;
        readDbccCommand(*this, plan);
        return plan;
    }
    if (t.isWord("WAITFOR")) {
        ++m_pos;
        plan.kind = Plan::WaitFor;
        if (!peek().isName())
            syntaxError(peek());
        plan.option = peek().text.toUpper();
        // WAITFOR must name DELAY or TIME. The upper-cased word is kept as the option, and the
        // expression that follows is kept as the SQL.
        if (plan.option != QLatin1String("DELAY") && plan.option != QLatin1String("TIME"))
            syntaxError(peek());
        ++m_pos;
        plan.sql = expression().sql;
        return plan;
    }
    if (t.isWord("GRANT") || t.isWord("REVOKE") || t.isWord("DENY")) {
        // The position is not advanced, so parseGrantStatement starts reading at the verb itself.
        // The option keeps which of the three verbs it was.
        plan.kind = Plan::Grant;
        plan.option = t.text.toUpper();
        plan.grant = std::make_shared<const GrantStatement>(parseGrantStatement(*this));
        return plan;
    }
    // This applies only when the statement begins at the batch's first token. The position is
    // stepped back one before executeStatement reads the name as a call.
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
    // Any other leading token is a syntax error at that token.
    syntaxError(t);
}

// ---------------------------------------------------------------- schema expressions

namespace {
// This context is for stored default and check expressions. A table reference fails with 1046. A
// variable or system variable fails with 128. Literals are written inline, and functions are left
// to be resolved later.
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
        // The value is written into the SQL as a quoted string through quoteLiteral, so the stored
        // text needs no bound placeholder.
        return quoteLiteral(value.toString());
    }
    QString unqualifiedSchema() const override { return QStringLiteral("-"); }
    FunctionRef resolveFunction(const QStringList& parts) override
    {
        // checked when the constraint was created; found in the table's database when it runs
        FunctionRef f;
        // Only the last part of the written name is kept; database and schema parts are dropped.
        f.name = parts.last();
        f.kind = QStringLiteral("FN");
        f.deferred = true;
        return f;
    }
};
} // namespace

QString translateSchemaExpression(const QString& text)
{
    // One whole expression is translated under SchemaContext. Any token left over is a syntax
    // error at that token: for example, "1 + 2 x" fails at x.
    const QList<Token> tokens = tokenize(text);
    SchemaContext ctx;
    Translator t(tokens, text, &ctx);
    const Expr e = t.expression();
    if (!t.atEnd())
        t.syntaxError(t.peek());
    return e.sql;
}

} // namespace tessaly::sandbox
