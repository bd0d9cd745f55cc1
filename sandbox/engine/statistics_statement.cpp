// Reading UPDATE STATISTICS in all its forms, and the arguments and options of a DBCC command.
#include "sandbox/engine/translator.h"

namespace tessaly::sandbox {

// UPDATE STATISTICS table [index | (statistics [, …])]
//     [WITH [FULLSCAN | SAMPLE n {PERCENT | ROWS} | RESAMPLE] [[,] ALL | COLUMNS | INDEX] [[,] NORECOMPUTE]]
Plan updateStatisticsStatement(Translator& t)
{
    // The plan records the table, any index or statistics names, and the WITH options by keyword
    // only.
    Plan plan;
    plan.kind = Plan::UpdateStatistics;
    plan.line = t.peek().line;
    t.expectWord("UPDATE");
    t.expectWord("STATISTICS");
    plan.objectName = t.multipartName();
    // Either a parenthesised list of statistics names, or a single index name. A lone name is
    // taken only if it is not WITH and cannot begin the next statement.
    if (t.acceptOp("(")) {
        do {
            plan.alterNames.append(t.name());
        } while (t.acceptOp(","));
        t.expectOp(")");
    } else if (t.peek().isName() && !t.peek().isWord("WITH") && !t.isStatementStart(t.peek())) {
        plan.alterNames.append(t.name());
    }
    if (t.acceptWord("WITH")) {
        do {
            if (t.acceptWord("SAMPLE")) {
                // SAMPLE needs a number or a variable, which is skipped over and not recorded.
                if (t.peek().kind != Token::Number && t.peek().kind != Token::Variable)
                    t.syntaxError(t.peek());
                t.setPosition(t.position() + 1);
                // PERCENT is consumed by acceptWord. ROWS is only checked by its text; if PERCENT
                // was not the token just consumed, ROWS matched and is stepped past here.
                if (!t.acceptWord("PERCENT") && !(t.peek().isName() && t.peek().text.compare(QLatin1String("ROWS"), Qt::CaseInsensitive) == 0))
                    t.syntaxError(t.peek());
                if (!t.peek(-1).isWord("PERCENT"))
                    t.setPosition(t.position() + 1);
                plan.values.append(QStringLiteral("SAMPLE"));
                continue;
            }
            // Each option is matched case by case against this null-terminated list; anything else
            // is a syntax error.
            static const char* const options[] = {"FULLSCAN", "RESAMPLE", "ALL", "COLUMNS", "INDEX", "NORECOMPUTE", nullptr};
            bool known = false;
            for (int i = 0; options[i] && !known; ++i)
                if (t.acceptWord(options[i])) {
                    plan.values.append(QString::fromLatin1(options[i]));
                    known = true;
                }
            // Options may be separated by commas or simply follow one another, as long as the next
            // name does not begin a new statement.
            if (!known)
                t.syntaxError(t.peek());
        } while (t.acceptOp(",") || (t.peek().isName() && !t.isStatementStart(t.peek()) && !t.atEnd()));
    }
    return plan;
}

// DBCC name [(argument [, …])] [WITH option [, …]]: `value` the command, `values` the arguments as
// written (strings unquoted), `arguments` the options, upper-case.
void readDbccCommand(Translator& t, Plan& plan)
{
    plan.value = t.name().toUpper();
    if (t.acceptOp("(")) {
        // `from` marks the first token of the current argument. An argument ends at a comma at
        // nesting depth 1, or at the closing parenthesis.
        int depth = 1;
        int from = t.position();
        while (!t.atEnd() && depth > 0) {
            const Token& k = t.peek();
            if (k.isOp("("))
                ++depth;
            else if (k.isOp(")"))
                --depth;
            if (depth == 0 || (depth == 1 && k.isOp(","))) {
                // An argument made of a single string or quoted-identifier token is kept as its
                // unquoted text; any other argument keeps its source text. An empty argument is
                // skipped. For CHECKDB('pubs', NOINDEX) this gives "pubs", then "NOINDEX".
                if (t.position() == from + 1 && (t.peek(-1).kind == Token::String || t.peek(-1).kind == Token::NString
                                                 || t.peek(-1).kind == Token::QuotedIdentifier))
                    plan.values.append(t.peek(-1).text);
                else if (t.position() > from)
                    plan.values.append(t.textBetween(from, t.position()).trimmed());
                from = t.position() + 1;
            }
            t.setPosition(t.position() + 1);
        }
        // Running out of tokens before the closing parenthesis is a syntax error.
        if (depth > 0)
            t.syntaxError(t.peek());
    }
    if (t.acceptWord("WITH")) {
        do {
            // Option names are upper-cased, and commas between them are required.
            plan.arguments.append(t.name().toUpper());
        } while (t.acceptOp(","));
    }
}

} // namespace tessaly::sandbox
