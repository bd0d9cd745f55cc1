#pragma once

#include <memory>
#include <QString>

#include "platform/sql/collected_result.h"
#include "platform/sql/session.h"

namespace tessaly::dmo {

// The server connection that a server object and every object it hands out share. Objects keep it
// alive; after DisConnect it has no session and every call fails with "Server is not connected".
class Connection {
public:
    explicit Connection(std::unique_ptr<sql::Session> session) : m_session(std::move(session)) {}

    bool isConnected() const { return m_session && m_session->isOpen(); }
    sql::Session& session(); // throws dmo::Error when not connected
    void close();

    // Runs a batch and returns all it produced; server errors stay in the result.
    sql::CollectedResult run(const QString& batch);
    // Runs a batch and throws dmo::Error with the server's error text when it reported one.
    sql::CollectedResult runChecked(const QString& batch);
    // Makes `database` the session's current database (a USE batch only when it is not already).
    void useDatabase(const QString& database);
    // useDatabase, then runChecked.
    sql::CollectedResult runIn(const QString& database, const QString& batch);

private:
    std::unique_ptr<sql::Session> m_session;
};

using ConnectionPtr = std::shared_ptr<Connection>;

} // namespace tessaly::dmo
