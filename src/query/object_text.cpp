/*
 * Builds the SQL text the object editor works with. AlterObjectText scans the text with the SQL
 * parser over an in-memory source and swaps a leading CREATE for ALTER. ObjectTemplate gives the
 * starting text for a new object of a kind, bracket-quoting names through a local helper.
 */
#include "query/object_text.h"

#include <QStringList>

#include "server/object_kinds.h"
#include "sqltext/memory_text_source.h"
#include "sqltext/sql_parser.h"

namespace tessaly {

QString AlterObjectText(const QString& text)
{
    MemoryTextSource source(text);
    TSQLParser scanner;
    scanner.Editor = &source;
    scanner.Pos = 0;
    // The first token that is not a comment is the verb.
    while (scanner.NextToken()) {
        if (scanner.InComment()) {
            // Pos is moved past the comment token before the next token is asked for.
            ++scanner.Pos;
            continue;
        }
        const QString word = scanner.TokenText.trimmed();
        // Any other first word leaves the text unchanged, e.g. a text that already begins with
        // ALTER, or one that begins with SELECT.
        if (word.compare(QLatin1String("CREATE"), Qt::CaseInsensitive) != 0)
            break;
        // Pos is on the separator after the word (or one past the end).
        const qsizetype end = std::min(scanner.Pos, source.CharCount());
        const qsizetype start = end - word.size();
        QString flat = source.Text();
        flat.replace(start, word.size(), QStringLiteral("ALTER"));
        return flat;
    }
    return source.Text();
}

namespace {

QString Bracketed(const QString& name)
{
    QString quoted = name;
    // A closing bracket inside the name is doubled, so a]b becomes [a]]b].
    quoted.replace(QStringLiteral("]"), QStringLiteral("]]"));
    return QLatin1Char('[') + quoted + QLatin1Char(']');
}

} // namespace

QString ObjectTemplate(int kind, const QString& owner, const QString& table)
{
    // A blank or whitespace-only owner falls back to the literal OWNER; a given owner is used
    // trimmed.
    const QString who = owner.trimmed().isEmpty() ? QStringLiteral("OWNER") : owner.trimmed();
    switch (kind) {
    case ObjectKind::Trigger:
        return QStringList{QStringLiteral("CREATE TRIGGER [TRIGGER NAME] ON %1.%2").arg(Bracketed(who), Bracketed(table.trimmed())),
                           QStringLiteral("FOR INSERT, UPDATE, DELETE"), QStringLiteral("AS")}
            .join(QLatin1Char('\n'));
    case ObjectKind::View:
        return QStringLiteral("CREATE VIEW %1.[VIEW NAME] AS").arg(Bracketed(who));
    case ObjectKind::StoredProcedure:
        return QStringLiteral("CREATE PROCEDURE %1.[PROCEDURE NAME] AS").arg(Bracketed(who));
    case ObjectKind::UserDefinedFunction:
        return QStringList{QStringLiteral("CREATE FUNCTION %1.[FUNCTION NAME] (PARAMETER LIST)").arg(Bracketed(who)),
                           QStringLiteral("RETURNS (return_type_spec)"), QStringLiteral("AS"), QStringLiteral("BEGIN"),
                           QStringLiteral("(FUNCTION BODY)"), QStringLiteral("END")}
            .join(QLatin1Char('\n'));
    default:
        return {};
    }
}

} // namespace tessaly
