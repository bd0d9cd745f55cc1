// GRANT, DENY and REVOKE as written, read from the translator's position.
#include "sandbox/engine/grant_statement.h"

#include "sandbox/engine/translator.h"

namespace tessaly::sandbox {

QString GrantStatement::verb() const
{
    return kind == Grant ? QStringLiteral("GRANT") : kind == Deny ? QStringLiteral("DENY") : QStringLiteral("REVOKE");
}

namespace {
// Reads a comma-separated list of names up to and including the closing ")", which it consumes;
// the caller has already consumed the "(". Any token that is not a name raises a syntax error, so
// a returned list never comes back empty.
QStringList columnList(Translator& t)
{
    QStringList columns;
    do {
        if (!t.peek().isName())
            t.syntaxError(t.peek());
        columns.append(t.peek().text);
        t.setPosition(t.position() + 1);
    } while (t.acceptOp(","));
    t.expectOp(")");
    return columns;
}

// Consumes one name token and returns its text as written. Any other token raises a syntax error.
QString name(Translator& t)
{
    if (!t.peek().isName())
        t.syntaxError(t.peek());
    const QString text = t.peek().text;
    t.setPosition(t.position() + 1);
    return text;
}
} // namespace

GrantStatement parseGrantStatement(Translator& t)
{
    GrantStatement g;
    // Any token other than GRANT or DENY is taken as REVOKE, so the caller must place the
    // translator on one of the three verbs.
    g.kind = t.peek().isWord("GRANT") ? GrantStatement::Grant : t.peek().isWord("DENY") ? GrantStatement::Deny : GrantStatement::Revoke;
    t.setPosition(t.position() + 1);
    if (g.kind == GrantStatement::Revoke && t.acceptWord("GRANT")) {
        t.expectWord("OPTION");
        t.expectWord("FOR");
        g.grantOptionFor = true;
    }
    if (t.acceptWord("ALL")) {
        g.all = true;
        t.acceptWord("PRIVILEGES");
    } else {
        do {
            QString permission = name(t).toUpper();
            // CREATE and BACKUP take a second word, so "create table" is stored as "CREATE TABLE".
            if (permission == QLatin1String("CREATE") || permission == QLatin1String("BACKUP"))
                permission += u' ' + name(t).toUpper();
            g.permissions.append(permission);
        } while (t.acceptOp(","));
    }
    if (t.acceptOp("("))
        g.columns = columnList(t);
    if (t.acceptWord("ON")) {
        g.object = t.multipartName();
        // A column list may follow either the permissions or the object name. The second list is
        // read only when the first was absent.
        if (g.columns.isEmpty() && t.acceptOp("("))
            g.columns = columnList(t);
    }
    // FROM is accepted only for REVOKE; GRANT and DENY need TO.
    if (!t.acceptWord("TO") && !(g.kind == GrantStatement::Revoke && t.acceptWord("FROM")))
        t.syntaxError(t.peek());
    do
        g.grantees.append(name(t));
    while (t.acceptOp(","));
    if (g.kind == GrantStatement::Grant && t.acceptWord("WITH")) {
        t.expectWord("GRANT");
        t.expectWord("OPTION");
        g.withGrantOption = true;
    }
    // CASCADE is read only for DENY and REVOKE; after GRANT it is left for the caller.
    if (g.kind != GrantStatement::Grant && t.acceptWord("CASCADE"))
        g.cascade = true;
    if (t.acceptWord("AS"))
        g.as = name(t);
    return g;
}

} // namespace tessaly::sandbox
