/*
 * A light tokenizer for SQL text, used two ways. NumberPlaceholders rewrites each "?" outside
 * strings and comments as @p1, @p2 and so on. SingleBaseTable returns the table name when a SELECT
 * reads from exactly one table, and an empty string otherwise. Both work on tokens only: no
 * grammar is checked, and the scanner only skips strings and comments.
 */
#include "platform/ado/sql_scan.h"

#include <QStringList>

namespace tessaly::ado {

namespace {

// Reads the text as words, quoted names and punctuation; strings and comments are skipped.
class Scanner {
public:
    // Only a reference to the text is kept, so the text must outlive the scanner.
    explicit Scanner(const QString& text) : m_text(text) {}

    // The next token; empty at the end. Strings come back as "'" alone.
    QString next()
    {
        const qsizetype n = m_text.size();
        while (m_at < n) {
            const QChar c = m_text[m_at];
            if (c.isSpace()) {
                ++m_at;
            } else if (c == QLatin1Char('-') && peek(1) == QLatin1Char('-')) {
                while (m_at < n && m_text[m_at] != QLatin1Char('\n'))
                    ++m_at;
            } else if (c == QLatin1Char('/') && peek(1) == QLatin1Char('*')) {
                const qsizetype end = m_text.indexOf(QStringLiteral("*/"), m_at + 2);
                m_at = end < 0 ? n : end + 2;
            } else {
                break;
            }
        }
        if (m_at >= n)
            return QString();
        const qsizetype start = m_at;
        const QChar c = m_text[m_at];
        // Quoted tokens open with ', " or [. A doubled closing character is part of the token, so
        // [a]]b] is one name. Names come back with their quotes or brackets, while string literals
        // come back as a lone "'" so callers can detect them without seeing their content.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            ++m_at;
            while (m_at < n) {
                if (m_text[m_at] == close) {
                    if (peek(1) == close) {
                        m_at += 2;
                        continue;
                    }
                    ++m_at;
                    break;
                }
                ++m_at;
            }
            return c == QLatin1Char('\'') ? QStringLiteral("'") : m_text.mid(start, m_at - start);
        }
        // Words may contain @, # and $, so variables and temporary tables are single tokens.
        // Numbers split at a dot: 1.5 gives "1", "." and "5".
        if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('@') || c == QLatin1Char('#')
            || c == QLatin1Char('$')) {
            while (m_at < n && (m_text[m_at].isLetterOrNumber() || m_text[m_at] == QLatin1Char('_')
                                || m_text[m_at] == QLatin1Char('@') || m_text[m_at] == QLatin1Char('#')
                                || m_text[m_at] == QLatin1Char('$')))
                ++m_at;
            return m_text.mid(start, m_at - start);
        }
        // Any other character is a token of one character.
        ++m_at;
        return QString(c);
    }
    qsizetype position() const { return m_at; }

private:
    QChar peek(int ahead) const { return m_at + ahead < m_text.size() ? m_text[m_at + ahead] : QChar(); }
    const QString& m_text;
    qsizetype m_at = 0;
};

bool isWord(const QString& token, const char* word)
{
    return token.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

} // namespace

// For example, "a = ? AND b = '?'" becomes "a = @p1 AND b = '?'" with a count of 1. The text
// between placeholders is copied unchanged, and count may be null.
QString NumberPlaceholders(const QString& statement, int* count)
{
    QString out;
    int placeholders = 0;
    Scanner scanner(statement);
    qsizetype copied = 0;
    for (;;) {
        const qsizetype before = scanner.position();
        const QString token = scanner.next();
        if (token.isEmpty())
            break;
        if (token == QLatin1String("?")) {
            // The search starts where this scan began, before the whitespace and comments next
            // skipped.
            const qsizetype at = statement.indexOf(QLatin1Char('?'), before);
            out += statement.mid(copied, at - copied);
            out += QStringLiteral("@p%1").arg(++placeholders);
            copied = at + 1;
        }
    }
    out += statement.mid(copied);
    if (count)
        *count = placeholders;
    return out;
}

// For example, "SELECT a FROM dbo.t WHERE x = 1" gives "dbo.t", and "SELECT * FROM [my table] t"
// gives "[my table]". The depth count skips a FROM inside a parenthesised subquery in the select
// list.
QString SingleBaseTable(const QString& select)
{
    Scanner scanner(select);
    QString token = scanner.next();
    if (!isWord(token, "SELECT"))
        return QString();
    int depth = 0;
    for (token = scanner.next(); !token.isEmpty(); token = scanner.next()) {
        if (token == QLatin1String("("))
            ++depth;
        else if (token == QLatin1String(")"))
            --depth;
        else if (depth == 0 && isWord(token, "FROM"))
            break;
    }
    if (token.isEmpty())
        return QString();
    QString name;
    // Joins name parts with dots until a part is not followed by ".". A derived table "(" or a
    // string in the name gives an empty result.
    for (token = scanner.next(); !token.isEmpty(); token = scanner.next()) {
        if (token == QLatin1String("(") || token == QLatin1String("'"))
            return QString();
        name += token;
        token = scanner.next();
        if (token != QLatin1String("."))
            break;
        name += token;
    }
    if (name.isEmpty() || name.endsWith(QLatin1Char('.')))
        return QString();
    // an alias may follow; a list, a join, a union or a nested query means more than one table
    for (; !token.isEmpty(); token = scanner.next()) {
        if (token == QLatin1String(",") || token == QLatin1String("(") || isWord(token, "JOIN")
            || isWord(token, "UNION") || isWord(token, "APPLY") || isWord(token, "SELECT"))
            return QString();
        if (isWord(token, "WHERE") || isWord(token, "ORDER") || isWord(token, "GROUP"))
            break;
    }
    // GROUP BY is rejected too, because breaking at GROUP leaves that token for this loop. A
    // subquery after WHERE does not reject by itself.
    for (; !token.isEmpty(); token = scanner.next())
        if (isWord(token, "GROUP") || isWord(token, "UNION") || isWord(token, "HAVING"))
            return QString();
    return name;
}

} // namespace tessaly::ado
