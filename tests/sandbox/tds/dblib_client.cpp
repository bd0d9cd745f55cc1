/*
 * Wraps FreeTDS DB-Library for tests that talk to the listener over TDS. configure writes a
 * freetds.conf that names a "listener" server on a loopback port, points FREETDSCONF at it, and
 * installs the library's handlers once per process. open logs in to that server name, and query
 * returns the first column of every row as text. Both handlers append to one process-wide list
 * under a mutex, so messages from every client collect together until clearMessages is called.
 */
#include "dblib_client.h"

#include <QFile>
#include <cstdlib>

namespace tessaly::sandbox::tds::testing {

namespace {
std::mutex g_mutex;
QList<DbLibMessage> g_messages;

int errorHandler(DBPROCESS*, int severity, int dberr, int, char* text, char*)
{
    std::lock_guard lock(g_mutex);
    // Library errors are stored with a negated number, so they can be told apart from server
    // message numbers in the same list.
    g_messages.append({-dberr, severity, QString::fromUtf8(text ? text : "")});
    // INT_CANCEL makes the failing DB-Library call return FAIL instead of ending the process.
    return INT_CANCEL;
}

int messageHandler(DBPROCESS*, DBINT number, int, int severity, char* text, char*, char*, int)
{
    std::lock_guard lock(g_mutex);
    g_messages.append({int(number), severity, QString::fromUtf8(text ? text : "")});
    return 0;
}
} // namespace

void DbLibClient::configure(const QString& confPath, int port, const char* tdsVersion)
{
    QFile conf(confPath);
    // If the open fails, nothing is written, but FREETDSCONF is still set to the path.
    if (conf.open(QIODevice::WriteOnly | QIODevice::Truncate))
        conf.write(QStringLiteral("[global]\n[listener]\n\thost = 127.0.0.1\n\tport = %1\n\ttds version = %2\n"
                                  "\tclient charset = UTF-8\n")
                       .arg(port)
                       .arg(QString::fromLatin1(tdsVersion))
                       .toUtf8());
    conf.close();
    ::setenv("FREETDSCONF", confPath.toLocal8Bit().constData(), 1);
    static std::once_flag once;
    // dbinit and the handler installation run once per process, however many times configure is
    // called; later calls only rewrite the file and the variable.
    std::call_once(once, [] {
        dbinit();
        dberrhandle(errorHandler);
        dbmsghandle(messageHandler);
    });
}

QList<DbLibMessage> DbLibClient::messages()
{
    std::lock_guard lock(g_mutex);
    return g_messages;
}

void DbLibClient::clearMessages()
{
    std::lock_guard lock(g_mutex);
    g_messages.clear();
}

bool DbLibClient::hasMessage(int number)
{
    std::lock_guard lock(g_mutex);
    for (const auto& m : g_messages)
        if (m.number == number)
            return true;
    return false;
}

DbLibClient::~DbLibClient()
{
    if (m_proc)
        dbclose(m_proc);
}

bool DbLibClient::open(const QString& password, const QString& user, const QString& database)
{
    LOGINREC* login = dblogin();
    DBSETLUSER(login, user.toUtf8().constData());
    DBSETLPWD(login, password.toUtf8().constData());
    DBSETLAPP(login, "listener test");
    DBSETLCHARSET(login, "UTF-8");
    if (!database.isEmpty())
        DBSETLDBNAME(login, database.toUtf8().constData());
    // The server name matches the [listener] section written by configure.
    m_proc = dbopen(login, "listener");
    // The login record is freed whether or not the open succeeded.
    dbloginfree(login);
    return m_proc != nullptr;
}

QStringList DbLibClient::query(const QString& batch)
{
    QStringList out;
    // A failed send or execute returns an empty list, the same as a batch with no rows.
    if (dbcmd(m_proc, batch.toUtf8().constData()) != SUCCEED || dbsqlexec(m_proc) != SUCCEED)
        return out;
    RETCODE rc;
    while ((rc = dbresults(m_proc)) != NO_MORE_RESULTS && rc != FAIL) {
        while (dbnextrow(m_proc) != NO_MORE_ROWS) {
            // Only column 1 is read, and a null data pointer marks a NULL value.
            const BYTE* data = dbdata(m_proc, 1);
            const DBINT length = dbdatlen(m_proc, 1);
            if (!data) {
                out << QStringLiteral("NULL");
                continue;
            }
            char text[512];
            const DBINT n = dbconvert(m_proc, dbcoltype(m_proc, 1), data, length, SYBCHAR,
                                      reinterpret_cast<BYTE*>(text), sizeof text - 1);
            out << QString::fromUtf8(text, n < 0 ? 0 : n);
        }
    }
    return out;
}

} // namespace tessaly::sandbox::tds::testing
