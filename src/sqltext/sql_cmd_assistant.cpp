/*
 * Works back from the caret with the parser's PrevToken. A "." makes it read the name before the
 * dot and look that name up first as an object, then as an alias in the command region. A FROM
 * token instead asks for the whole object list. The lookups set FoundName and FoundKind, which the
 * window reads after Run.
 */
#include "sqltext/sql_cmd_assistant.h"

namespace tessaly {

bool TSQLCmdAssistant::Run()
{
    Token().Clear();
    ShowAllObjects = false;
    if (!Memo || !Prepare())
        return false;
    // A "." typed at the very start of the text has nothing before it.
    if (Memo->SelStart() <= 0)
        return false;
    Pos = Memo->SelStart() - 1;
    PrevToken();
    switch (Token().GetKind()) {
    case stDot: {
        // Steps off the ".". For "dbo.Orders." PrevToken then reads "Orders", stopping at the
        // earlier dot.
        Pos -= 1;
        if (Pos < 0)
            return false;
        PrevToken();
        const QString name = Token().CleanText();
        if (name.isEmpty())
            return false;
        if (!FindObject(name))
            FindAlias(name);
        // FindObject clears FoundName and FoundKind before it searches, so a failed lookup leaves
        // them empty here.
        return !FoundName.isEmpty() && FoundKind != 0;
    }
    case stFrom:
        ShowAllObjects = true;
        return true;
    default:
        return false;
    }
}

bool TSQLCmdAssistant::FindObject(const QString& name)
{
    FoundName.clear();
    FoundKind = 0;
    for (const Entry& entry : ObjectList) {
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0) {
            FoundName = entry.name;
            FoundKind = entry.kind;
            return true;
        }
    }
    return false;
}

bool TSQLCmdAssistant::FindAlias(const QString& alias)
{
    if (!Parse())
        return false;
    for (qsizetype i = 0; i < Tokens.size(); ++i) {
        // For "FROM Orders o" the alias "o" follows "Orders", which is then looked up. An alias
        // that is the very first token ends the search.
        if (Tokens.at(i).compare(alias, Qt::CaseInsensitive) != 0)
            continue;
        if (i == 0)
            return false;
        if (FindObject(Tokens.at(i - 1)))
            return true;
    }
    return false;
}

bool TSQLCmdAssistant::NeedsBrackets(const QString& name)
{
    if (name.isEmpty())
        return true;
    const QChar first = name.at(0);
    if (!(first.isLetter() || first == u'_'))
        return true;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'#' || c == u'$'))
            return true;
    return false;
}

QString TSQLCmdAssistant::InsertionText(const QString& entry)
{
    const qsizetype colon = entry.indexOf(u':');
    const QString name = (colon >= 0 ? entry.left(colon) : entry).trimmed();
    if (!NeedsBrackets(name))
        return name;
    QString quoted = name;
    // For "a]b" the result is "[a]]b]".
    quoted.replace(QStringLiteral("]"), QStringLiteral("]]"));
    return QLatin1Char('[') + quoted + QLatin1Char(']');
}

} // namespace tessaly
