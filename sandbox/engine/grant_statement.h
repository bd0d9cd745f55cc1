// GRANT, DENY and REVOKE as written, read from the translator's position.
#pragma once

#include <QString>
#include <QStringList>

namespace tessaly::sandbox {

class Translator;

// GRANT, DENY or REVOKE as written.
struct GrantStatement {
    enum Kind { Grant, Deny, Revoke };
    Kind kind = Grant;
    bool all = false;
    QStringList permissions; // upper case, one or two words: "SELECT", "CREATE TABLE"
    QStringList object;      // empty for the statement permissions
    QStringList columns;
    QStringList grantees;
    bool withGrantOption = false;
    bool grantOptionFor = false; // REVOKE GRANT OPTION FOR
    bool cascade = false;
    QString as; // AS group or role

    QString verb() const;
};

// Reads GRANT/DENY/REVOKE from the translator's position (on the verb); throws a syntax error.
GrantStatement parseGrantStatement(Translator& t);

} // namespace tessaly::sandbox
