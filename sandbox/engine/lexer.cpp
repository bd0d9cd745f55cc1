// The lexer: a batch's text split into T-SQL tokens.
#include "sandbox/engine/lexer.h"

#include <QSet>

namespace tessaly::sandbox {

// True only for a plain Identifier whose text matches `upper` ignoring case, so a bracketed
// [SELECT] or a string never counts as the keyword; the argument may be given in any case.
bool Token::isWord(const char* upper) const
{
    return kind == Identifier && text.compare(QLatin1String(upper), Qt::CaseInsensitive) == 0;
}

namespace {

// '#' may start a name, so temporary table names such as #t and ##t lex as one Identifier.
bool isIdentStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u'#';
}

// '$' and '@' may continue a name but not start one: a leading '@' goes to the variable branch and
// a leading '$' to the money check.
bool isIdentPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'#' || c == u'$' || c == u'@';
}

// The currency symbols a money constant may begin with.
bool isCurrencySymbol(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'$' || (u >= 0xA2 && u <= 0xA5) || u == 0x09F2 || u == 0x09F3 || u == 0x0E3F || u == 0x17DB
        || (u >= 0x20A0 && u <= 0x20B1) || u == 0xFDFC || u == 0xFE69 || u == 0xFF04 || u == 0xFFE0 || u == 0xFFE1
        || u == 0xFFE5 || u == 0xFFE6;
}

// QChar::isDigit also accepts digits of other scripts, while money amounts take only 0 to 9.
bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// The number of a money constant after its currency symbol at `i`: an optional sign, digits and
// decimals; empty text stands for zero. False when the symbol starts no constant (`$name`).
bool readMoney(const QString& s, qsizetype& i, QString* number)
{
    const qsizetype n = s.size();
    // Starts just past the currency symbol. A sign is taken only when a digit or '.' follows it:
    // for "$-x" the '-' is left in place, the amount reads as empty and becomes "0", and '-' lexes
    // next as an operator.
    qsizetype j = i + 1;
    QString sign;
    if (j < n && (s[j] == u'-' || s[j] == u'+') && j + 1 < n && (isAsciiDigit(s[j + 1]) || s[j + 1] == u'.')) {
        if (s[j] == u'-')
            sign = QStringLiteral("-");
        ++j;
    }
    const qsizetype digits = j;
    while (j < n && isAsciiDigit(s[j]))
        ++j;
    if (j < n && s[j] == u'.') {
        ++j;
        while (j < n && isAsciiDigit(s[j]))
            ++j;
    }
    // A name character right after the digits means the symbol began a name, not an amount:
    // "$name" and "$1a" both return false with `i` untouched, and tokenize goes on to its later
    // branches.
    if (j < n && (s[j].isLetter() || s[j] == u'_' || s[j] == u'@' || s[j] == u'#' || s[j] == u'$'))
        return false;
    QString text = s.mid(digits, j - digits);
    // Normalises the amount: "$" and "$." give "0", "$.5" gives "0.5", and "$-3." gives "-3.0".
    if (text.isEmpty() || text == QLatin1String(".")) {
        text = QStringLiteral("0");
    } else {
        if (text.startsWith(u'.'))
            text.prepend(u'0');
        if (text.endsWith(u'.'))
            text.append(u'0');
    }
    *number = sign + text;
    i = j;
    return true;
}

} // namespace

namespace {

// Skips a block comment from its "/*" at `i`, counting the lines it spans; false when it never closes.
bool skipBlockComment(const QString& s, qsizetype& i, int& line)
{
    const qsizetype n = s.size();
    int depth = 0;
    while (i < n) {
        if (s[i] == u'/' && i + 1 < n && s[i + 1] == u'*') {
            ++depth;
            i += 2;
        } else if (s[i] == u'*' && i + 1 < n && s[i + 1] == u'/') {
            i += 2;
            if (--depth == 0)
                return true;
        } else {
            if (s[i] == u'\n')
                ++line;
            ++i;
        }
    }
    // Unclosed: `i` is at the end of the text and `line` has counted every newline of the rest.
    return false;
}

// Reads quoted text after its opening quote up to `close`, a doubled `close` standing for one; leaves
// `i` after the closing quote. False when the text never closes (`text` then holds what was read).
bool readQuoted(const QString& s, qsizetype& i, QChar close, int& line, QString* text)
{
    const qsizetype n = s.size();
    qsizetype run = i;
    while (i < n) {
        const QChar c = s[i];
        // The newline is counted before the close check, so a string or name spanning lines keeps
        // the line numbers of later tokens right.
        if (c == u'\n')
            ++line;
        if (c != close) {
            ++i;
            continue;
        }
        // Text is copied in runs between quotes rather than per character; for 'it''s' the runs
        // "it" and "s" are joined around one quote, giving it's.
        text->append(QStringView(s).mid(run, i - run));
        if (i + 1 < n && s[i + 1] == close) {
            text->append(close);
            i += 2;
            run = i;
            continue;
        }
        ++i;
        return true;
    }
    text->append(QStringView(s).mid(run, i - run));
    return false;
}

} // namespace

QList<Token> tokenize(const QString& s)
{
    QList<Token> out;
    const qsizetype n = s.size();
    out.reserve(n / 5 + 1); // about one token every five characters of T-SQL: no regrowing of the list
    qsizetype i = 0;
    int line = 1;
    // The token's length is taken from the current `i`, so each branch must advance `i` past its
    // token before calling push.
    auto push = [&](Token::Kind kind, QString text, qsizetype start, int startLine) {
        Token t;
        t.kind = kind;
        t.text = std::move(text);
        t.line = startLine;
        t.offset = int(start);
        t.length = int(i - start);
        out.append(std::move(t));
    };
    while (i < n) {
        const QChar c = s[i];
        if (c == u'\n') {
            ++line;
            ++i;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        const int startLine = line;
        // comments
        if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            // Stops on the newline without consuming it, so the main loop still counts that line.
            while (i < n && s[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            // nested block comments, as the server allows
            if (!skipBlockComment(s, i, line))
                push(Token::Invalid, QStringLiteral("/*"), start, startLine);
            continue;
        }
        // strings
        if (c == u'\'' || ((c == u'N' || c == u'n') && i + 1 < n && s[i + 1] == u'\'')) {
            // Only N or n directly before a quote makes a national string; a name like Nancy
            // reaches the identifier branch because its second character is not a quote.
            const bool national = c != u'\'';
            i += national ? 2 : 1;
            QString text;
            // An unclosed string gives an Invalid token holding what was read, its length reaching
            // the end of the batch.
            const bool closed = readQuoted(s, i, u'\'', line, &text);
            if (!closed)
                push(Token::Invalid, text, start, startLine);
            else
                push(national ? Token::NString : Token::String, text, start, startLine);
            continue;
        }
        // quoted identifiers
        if (c == u'[' || c == u'"') {
            // Brackets close on ']' and double quotes on '"', each doubled to stand for itself, so
            // [a]]b] names a]b.
            const QChar close = c == u'[' ? u']' : u'"';
            ++i;
            QString text;
            const bool closed = readQuoted(s, i, close, line, &text);
            push(closed ? Token::QuotedIdentifier : Token::Invalid, text, start, startLine);
            continue;
        }
        // binary literals
        if (c == u'0' && i + 1 < n && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
            i += 2;
            const qsizetype digits = i;
            // Only ASCII hex digits are taken; "0x" with no digits gives a Binary token with empty
            // text, and a following non-hex letter starts a new token.
            while (i < n && isxdigit(s[i].toLatin1()) && s[i].unicode() < 128)
                ++i;
            push(Token::Binary, s.mid(digits, i - digits), start, startLine);
            continue;
        }
        // numbers
        if ((c.isDigit() && c.unicode() < 128) || (c == u'.' && i + 1 < n && s[i + 1].isDigit() && s[i + 1].unicode() < 128)) {
            // Only ASCII digits are taken, with one optional fraction; ".5" gets here because the
            // leading dot was checked to precede a digit.
            while (i < n && s[i].isDigit() && s[i].unicode() < 128)
                ++i;
            if (i < n && s[i] == u'.') {
                ++i;
                while (i < n && s[i].isDigit() && s[i].unicode() < 128)
                    ++i;
            }
            // The exponent is kept only when digits follow the e and its optional sign: "1e3" is
            // one Number, while "1e" gives Number "1" then Identifier "e".
            if (i < n && (s[i] == u'e' || s[i] == u'E')) {
                qsizetype j = i + 1;
                if (j < n && (s[j] == u'+' || s[j] == u'-'))
                    ++j;
                if (j < n && s[j].isDigit() && s[j].unicode() < 128) {
                    i = j;
                    while (i < n && s[i].isDigit() && s[i].unicode() < 128)
                        ++i;
                }
            }
            push(Token::Number, s.mid(start, i - start), start, startLine);
            continue;
        }
        // money constants
        if (isCurrencySymbol(c)) {
            // A currency symbol that starts no amount goes on to the later branches; a lone '$'
            // ends as an Invalid token, since no other branch takes it.
            QString number;
            if (readMoney(s, i, &number)) {
                push(Token::Money, number, start, startLine);
                continue;
            }
        }
        // variables
        if (c == u'@') {
            // "@@" marks a system variable; the token text keeps its at-signs and, like a
            // variable, may run on with further '@' characters.
            const bool system = i + 1 < n && s[i + 1] == u'@';
            i += system ? 2 : 1;
            while (i < n && isIdentPart(s[i]))
                ++i;
            push(system ? Token::SystemVariable : Token::Variable, s.mid(start, i - start), start, startLine);
            continue;
        }
        // Reached only after every literal check, so the N' and 0x prefixes are claimed by the
        // string and binary branches first.
        if (isIdentStart(c)) {
            while (i < n && isIdentPart(s[i]))
                ++i;
            push(Token::Identifier, s.mid(start, i - start), start, startLine);
            continue;
        }
        // operators
        static const char* const twoChar[] = {"<>", "!=", "<=", ">=", "!<", "!>", "::", "+=", "-=", "*=", "/=", nullptr};
        // Two-character operators are tried before single ones, so "<>" is one token rather than
        // '<' then '>'.
        bool matched = false;
        if (i + 1 < n) {
            for (int k = 0; twoChar[k]; ++k) {
                if (s[i] == QLatin1Char(twoChar[k][0]) && s[i + 1] == QLatin1Char(twoChar[k][1])) {
                    i += 2;
                    push(Token::Operator, QString::fromLatin1(twoChar[k]), start, startLine);
                    matched = true;
                    break;
                }
            }
        }
        if (matched)
            continue;
        ++i;
        // Any other character becomes one token: punctuation in this set is an Operator and
        // everything else Invalid, so tokenizing never stops early.
        if (QStringLiteral("(),.;=<>+-*/%&|^~!{}:").contains(c))
            push(Token::Operator, QString(c), start, startLine);
        else
            push(Token::Invalid, QString(c), start, startLine);
    }
    // The End token sits at the batch's length with zero length and the last line number, giving
    // parsers a place to report an unexpected end.
    Token end;
    end.kind = Token::End;
    end.line = line;
    end.offset = int(n);
    out.append(end);
    return out;
}

bool isReservedWord(const QString& word)
{
    static const QSet<QString> words = {
        "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "AUTHORIZATION", "BACKUP", "BEGIN", "BETWEEN",
        "BREAK", "BROWSE", "BULK", "BY", "CASCADE", "CASE", "CHECK", "CHECKPOINT", "CLOSE", "CLUSTERED",
        "COALESCE", "COLLATE", "COLUMN", "COMMIT", "COMPUTE", "CONSTRAINT", "CONTAINS", "CONTAINSTABLE",
        "CONTINUE", "CONVERT", "CREATE", "CROSS", "CURRENT", "CURRENT_DATE", "CURRENT_TIME",
        "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATABASE", "DBCC", "DEALLOCATE", "DECLARE",
        "DEFAULT", "DELETE", "DENY", "DESC", "DISK", "DISTINCT", "DISTRIBUTED", "DOUBLE", "DROP", "DUMMY",
        "DUMP", "ELSE", "END", "ERRLVL", "ESCAPE", "EXCEPT", "EXEC", "EXECUTE", "EXISTS", "EXIT", "FETCH",
        "FILE", "FILLFACTOR", "FOR", "FOREIGN", "FREETEXT", "FREETEXTTABLE", "FROM", "FULL", "FUNCTION",
        "GOTO", "GRANT", "GROUP", "HAVING", "HOLDLOCK", "IDENTITY", "IDENTITY_INSERT", "IDENTITYCOL", "IF",
        "IN", "INDEX", "INNER", "INSERT", "INTERSECT", "INTO", "IS", "JOIN", "KEY", "KILL", "LEFT", "LIKE",
        "LINENO", "LOAD", "NATIONAL", "NOCHECK", "NONCLUSTERED", "NOT", "NULL", "NULLIF", "OF", "OFF",
        "OFFSETS", "ON", "OPEN", "OPENDATASOURCE", "OPENQUERY", "OPENROWSET", "OPENXML", "OPTION", "OR",
        "ORDER", "OUTER", "OVER", "PERCENT", "PLAN", "PRECISION", "PRIMARY", "PRINT", "PROC", "PROCEDURE",
        "PUBLIC", "RAISERROR", "READ", "READTEXT", "RECONFIGURE", "REFERENCES", "REPLICATION", "RESTORE",
        "RESTRICT", "RETURN", "REVOKE", "RIGHT", "ROLLBACK", "ROWCOUNT", "ROWGUIDCOL", "RULE", "SAVE",
        "SCHEMA", "SELECT", "SESSION_USER", "SET", "SETUSER", "SHUTDOWN", "SOME", "STATISTICS",
        "SYSTEM_USER", "TABLE", "TEXTSIZE", "THEN", "TO", "TOP", "TRAN", "TRANSACTION", "TRIGGER",
        "TRUNCATE", "TSEQUAL", "UNION", "UNIQUE", "UPDATE", "UPDATETEXT", "USE", "USER", "VALUES",
        "VARYING", "VIEW", "WAITFOR", "WHEN", "WHERE", "WHILE", "WITH", "WRITETEXT",
    };
    // The word is upper-cased before the lookup, so select and Select both count.
    return words.contains(word.toUpper());
}

} // namespace tessaly::sandbox
