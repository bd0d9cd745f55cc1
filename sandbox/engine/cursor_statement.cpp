// Reading the cursor statements: DECLARE … CURSOR, OPEN, FETCH, CLOSE, DEALLOCATE and WHERE CURRENT OF.
#include "sandbox/engine/cursor_statement.h"

#include "sandbox/engine/errors.h"
#include "sandbox/engine/sqlite_util.h"

namespace tessaly::sandbox {

namespace {

// Matches an identifier token by its text, ignoring case. The cursor code uses it for words such
// as GLOBAL, SCROLL and ONLY.
bool isWordToken(const Token& t, const char* word)
{
    return t.kind == Token::Identifier && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The cursor's name, after an optional GLOBAL.
QString cursorName(Translator& t, bool* global)
{
    *global = false;
    // GLOBAL is taken as a keyword only when a name or variable follows it. So "OPEN GLOBAL" opens
    // a cursor named GLOBAL.
    if (isWordToken(t.peek(), "GLOBAL") && (t.peek(1).isName() || t.peek(1).kind == Token::Variable)) {
        *global = true;
        t.setPosition(t.position() + 1);
    }
    // A variable in the name's place aborts the whole batch with error 40000.
    if (t.peek().kind == Token::Variable)
        throw SqlError(40000, 16, QStringLiteral("The sandbox server does not support cursor variables."), Abort::Batch);
    return t.name();
}

} // namespace

// The table a query reads when it reads exactly one, with the token where its FROM begins.
int singleTableFrom(const QList<Token>& tokens, QStringList* table)
{
    int depth = 0;
    int from = -1;
    // Only tokens at parenthesis depth 0 count, so subqueries and function arguments never
    // disqualify the query. The scan goes past FROM, so a top-level GROUP or UNION after the table
    // still gives -1.
    for (int i = 0; i < tokens.size() && tokens[i].kind != Token::End; ++i) {
        const Token& t = tokens[i];
        if (t.isOp("("))
            ++depth;
        else if (t.isOp(")"))
            --depth;
        if (depth != 0)
            continue;
        if (t.isWord("DISTINCT") || t.isWord("GROUP") || t.isWord("UNION") || t.isWord("JOIN") || t.isWord("HAVING")
            || t.isWord("COMPUTE") || t.isWord("INTO"))
            return -1;
        // Only the first top-level FROM is examined. Its dotted name is gathered into `parts`
        // until a non-name or reserved word appears.
        if (t.isWord("FROM") && from < 0) {
            from = i;
            int k = i + 1;
            QStringList parts;
            while (tokens[k].isName() && !(tokens[k].kind == Token::Identifier && isReservedWord(tokens[k].text))) {
                parts.append(tokens[k].text);
                ++k;
                // "db..t" yields db, an empty part and t. The empty part is added here, and the
                // outer step then skips the second dot.
                while (tokens[k].isOp(".") && tokens[k + 1].isOp(".")) { // db..table
                    parts.append(QString());
                    ++k;
                }
                if (!tokens[k].isOp("."))
                    break;
                ++k;
            }
            if (parts.isEmpty())
                return -1;
            *table = parts;
            // Skips an optional AS, an alias and a WITH (…) table hint list before checking what
            // follows the table.
            if (tokens[k].isWord("AS"))
                ++k;
            if (tokens[k].kind == Token::Identifier && !isReservedWord(tokens[k].text))
                ++k;
            if (tokens[k].isWord("WITH") && tokens[k + 1].isOp("(")) {
                while (tokens[k].kind != Token::End && !tokens[k].isOp(")"))
                    ++k;
                ++k;
            }
            const Token& next = tokens[k];
            // Anything else after the table means a second source, for example a comma in "FROM a,
            // b". The function then returns -1.
            if (!(next.kind == Token::End || next.isWord("WHERE") || next.isWord("ORDER") || next.isWord("FOR") || next.isOp(";")))
                return -1;
        }
    }
    return from;
}

bool isCursorStatement(const Translator& t)
{
    const Token& first = t.peek();
    if (first.isWord("OPEN") || first.isWord("FETCH") || first.isWord("CLOSE") || first.isWord("DEALLOCATE"))
        return true;
    // A DECLARE counts only when a name is followed by CURSOR, INSENSITIVE or SCROLL.
    if (!first.isWord("DECLARE") || !t.peek(1).isName())
        return false;
    const Token& second = t.peek(2);
    return second.isWord("CURSOR") || isWordToken(second, "INSENSITIVE") || isWordToken(second, "SCROLL");
}

Plan cursorStatement(Translator& t)
{
    Plan plan;
    plan.line = t.peek().line;
    if (t.acceptWord("DECLARE")) {
        plan.kind = Plan::DeclareCursor;
        // The cursor name goes to plan.option. Upper-cased option words collect in plan.values,
        // starting with the SQL-92 prefixes before CURSOR.
        plan.option = t.name();
        // SQL-92 form: [INSENSITIVE] [SCROLL] CURSOR; Transact-SQL form: CURSOR [options]
        while (!t.peek().isWord("CURSOR")) {
            if (!isWordToken(t.peek(), "INSENSITIVE") && !isWordToken(t.peek(), "SCROLL"))
                t.syntaxError(t.peek());
            plan.values.append(t.peek().text.toUpper());
            t.setPosition(t.position() + 1);
        }
        t.expectWord("CURSOR");
        static const QStringList options = {"LOCAL", "GLOBAL", "FORWARD_ONLY", "SCROLL", "STATIC", "KEYSET", "DYNAMIC",
                                            "FAST_FORWARD", "READ_ONLY", "SCROLL_LOCKS", "OPTIMISTIC", "TYPE_WARNING"};
        // The option loop stops at the first word not in the list. An unknown option therefore
        // fails at the following expectWord("FOR").
        while (t.peek().kind == Token::Identifier && options.contains(t.peek().text.toUpper())) {
            plan.values.append(t.peek().text.toUpper());
            t.setPosition(t.position() + 1);
        }
        t.expectWord("FOR");
        const int from = t.position();
        // the query is translated when the cursor is opened: its tables may not exist yet
        t.select(false);
        plan.text = t.textBetween(from, t.position());
        // FOR READ ONLY adds READ_ONLY and FOR UPDATE adds FOR_UPDATE. Any OF column list is
        // parsed but its names are dropped.
        if (t.acceptWord("FOR")) {
            if (t.acceptWord("READ")) {
                if (!isWordToken(t.peek(), "ONLY"))
                    t.syntaxError(t.peek());
                t.setPosition(t.position() + 1);
                plan.values.append(QStringLiteral("READ_ONLY"));
            } else {
                t.expectWord("UPDATE");
                if (t.acceptWord("OF")) {
                    do {
                        t.name();
                    } while (t.acceptOp(","));
                }
                plan.values.append(QStringLiteral("FOR_UPDATE"));
            }
        }
        return plan;
    }
    if (t.acceptWord("FETCH")) {
        plan.kind = Plan::FetchCursor;
        plan.value = QStringLiteral("NEXT");
        static const QStringList orientations = {"NEXT", "PRIOR", "FIRST", "LAST", "ABSOLUTE", "RELATIVE"};
        // With an orientation word, FROM is required. Without one, the orientation stays NEXT and
        // FROM is optional, so "FETCH c" and "FETCH FROM c" are the same.
        if (t.peek().kind == Token::Identifier && orientations.contains(t.peek().text.toUpper())) {
            plan.value = t.peek().text.toUpper();
            t.setPosition(t.position() + 1);
            // ABSOLUTE and RELATIVE take a row-number expression, which is kept as translated SQL
            // in plan.sql.
            if (plan.value == QLatin1String("ABSOLUTE") || plan.value == QLatin1String("RELATIVE"))
                plan.sql = t.expression().sql;
            t.expectWord("FROM");
        } else {
            t.acceptWord("FROM");
        }
        bool global = false;
        plan.option = cursorName(t, &global);
        // plan.unique carries whether GLOBAL was written.
        plan.unique = global;
        // Only variables may follow INTO. Their names are stored as written, in order.
        if (t.acceptWord("INTO")) {
            do {
                if (t.peek().kind != Token::Variable)
                    t.syntaxError(t.peek());
                plan.assignVariables.append(t.peek().text);
                t.setPosition(t.position() + 1);
            } while (t.acceptOp(","));
        }
        return plan;
    }
    if (t.acceptWord("OPEN"))
        plan.kind = Plan::OpenCursor;
    else if (t.acceptWord("CLOSE"))
        plan.kind = Plan::CloseCursor;
    else if (t.acceptWord("DEALLOCATE"))
        plan.kind = Plan::DeallocateCursor;
    else
        t.syntaxError(t.peek());
    // OPEN, CLOSE and DEALLOCATE take only the cursor name and the GLOBAL flag.
    bool global = false;
    plan.option = cursorName(t, &global);
    plan.unique = global;
    return plan;
}

bool isCurrentOf(const Translator& t)
{
    return t.peek().isWord("CURRENT") && t.peek(1).isWord("OF");
}

QString currentOfCondition(Translator& t, TranslateContext* context, const QStringList& table)
{
    t.expectWord("CURRENT");
    t.expectWord("OF");
    bool global = false;
    const QString name = cursorName(t, &global);
    // With no context, the condition is the constant 0. SQLite treats it as false, so no row
    // matches.
    if (!context)
        return QStringLiteral("0");
    return context->currentOfCursor(name, global, table);
}

} // namespace tessaly::sandbox
