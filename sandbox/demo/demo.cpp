/*
 * Provides the demo database's name, splits the embedded DemoScript into batches at GO lines, and
 * runs those batches through a session to build the database once. runDemoScript checks DB_ID
 * first so an existing database is left alone, stops at the first batch that reports errors,
 * switches the session back to the database it was in, and drops the demo database when a batch
 * failed.
 */
#include "sandbox/demo/demo.h"

#include <QRegularExpression>

#include "platform/sql/collected_result.h"
#include "sandbox/demo/demo_script.h"

namespace tessaly::sandbox {

QString demoDatabaseName()
{
    return QStringLiteral("Greenfield");
}

QStringList demoBatches()
{
    QStringList batches;
    QStringList current;
    static const QRegularExpression go(QStringLiteral("^\\s*GO\\s*$"), QRegularExpression::CaseInsensitiveOption);
    for (const QString& line : QString::fromUtf8(DemoScript).split(u'\n')) {
        if (go.match(line).hasMatch()) {
            // A batch of blank lines only, such as two GO lines in a row, is skipped rather than
            // sent empty.
            if (!current.join(QString()).trimmed().isEmpty())
                batches.append(current.join(u'\n'));
            current.clear();
        } else {
            current.append(line);
        }
    }
    if (!current.join(QString()).trimmed().isEmpty())
        batches.append(current.join(u'\n'));
    return batches;
}

bool runDemoScript(sql::Session& session, QString* error)
{
    const QString previous = session.currentDatabase();
    sql::CollectedResult exists;
    session.execute(QStringLiteral("SELECT DB_ID(N'%1')").arg(demoDatabaseName()), exists);
    if (exists.scalar().isValid())
        return true;
    bool ok = true;
    for (const QString& batch : demoBatches()) {
        sql::CollectedResult r;
        session.execute(batch, r);
        if (r.hasErrors()) {
            if (error)
                *error = r.errorText();
            ok = false;
            break;
        }
    }
    sql::CollectedResult back;
    if (!previous.isEmpty())
        session.execute(QStringLiteral("USE [%1]").arg(QString(previous).replace(u']', QStringLiteral("]]"))), back);
    if (!ok) {
        sql::CollectedResult drop;
        session.execute(QStringLiteral("DROP DATABASE [%1]").arg(demoDatabaseName()), drop);
    }
    return ok;
}

} // namespace tessaly::sandbox
