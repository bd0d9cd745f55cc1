#pragma once

#include <mutex>
#include <QList>
#include <QString>
#include <sybdb.h>

namespace tessaly::sandbox::tds::testing {

// db-lib's success code; GoogleTest takes over the name SUCCEED for a macro of its own.
constexpr RETCODE DbOk = 1;

// FreeTDS db-lib as an independent client of the listener: the messages it reports are kept here.
struct DbLibMessage {
    int number = 0;
    int severity = 0;
    QString text;
};

class DbLibClient {
public:
    // Writes a freetds.conf with a "listener" entry for `port` into `confPath` and points FreeTDS at it.
    static void configure(const QString& confPath, int port, const char* tdsVersion = "7.4");
    static QList<DbLibMessage> messages();
    static void clearMessages();
    static bool hasMessage(int number);

    DbLibClient() = default;
    ~DbLibClient();
    bool open(const QString& password, const QString& user = QStringLiteral("sa"), const QString& database = {});
    DBPROCESS* handle() const { return m_proc; }
    // Runs a batch and returns the first column of every row of every result set as text.
    QStringList query(const QString& batch);

private:
    DBPROCESS* m_proc = nullptr;
};

} // namespace tessaly::sandbox::tds::testing
