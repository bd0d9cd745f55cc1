/*
 * Wraps one SQL session and turns its outcomes into dmo::Error. run keeps server errors inside the
 * result, runChecked throws on them, and runIn first switches the session's current database so a
 * batch runs in the right context.
 */
#include "platform/dmo/connection.h"

#include "platform/dmo/dmo_error.h"
#include "platform/dmo/quoting.h"

namespace tessaly::dmo {

sql::Session& Connection::session()
{
    if (!isConnected())
        throw Error(QStringLiteral("Server is not connected"));
    return *m_session;
}

void Connection::close()
{
    if (m_session) {
        m_session->close();
        m_session.reset();
    }
}

// A driver-level sql::Error is rethrown with the server prefix. Cancelled and timed-out outcomes
// throw with whatever messages arrived before the stop.
sql::CollectedResult Connection::run(const QString& batch)
{
    sql::CollectedResult result;
    sql::Outcome outcome;
    try {
        outcome = session().execute(batch, result);
    } catch (const sql::Error& e) {
        throw Error::fromServer(QString::fromUtf8(e.what()), e.messages());
    }
    if (outcome == sql::Outcome::Cancelled)
        throw Error(QStringLiteral("The command was cancelled"), result.messages);
    if (outcome == sql::Outcome::TimedOut)
        throw Error(QStringLiteral("Query timeout expired"), result.messages);
    return result;
}

sql::CollectedResult Connection::runChecked(const QString& batch)
{
    sql::CollectedResult result = run(batch);
    if (result.hasErrors())
        throw Error::fromServer(result.errorText(), result.messages);
    return result;
}

void Connection::useDatabase(const QString& database)
{
    // When the names match case-insensitively, no USE batch is sent, which saves a round trip on
    // repeated calls.
    if (session().currentDatabase().compare(database, Qt::CaseInsensitive) == 0)
        return;
    runChecked(QStringLiteral("USE ") + QuoteName(database));
}

sql::CollectedResult Connection::runIn(const QString& database, const QString& batch)
{
    useDatabase(database);
    return runChecked(batch);
}

} // namespace tessaly::dmo
