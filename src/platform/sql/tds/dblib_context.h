#pragma once

#include "platform/sql/session.h"
#include "platform/sql/tds/dblib.h"

namespace tessaly::sql::tds {

// What db-lib's process-wide handlers deliver to the connection that caused them.
class DblibTarget {
public:
    virtual ~DblibTarget() = default;
    virtual void serverMessage(const ServerMessage& message) = 0;
    // A db-lib (client-side) error; returns the handler's answer (INT_CANCEL, INT_TIMEOUT).
    virtual int libraryError(int number, int severity, int osError, const QString& text, const QString& osText) = 0;
    // Polled about once a second while a command waits on the server: true ends the command.
    virtual bool interruptRequested() = 0;
};

// Initialises db-lib once per process and installs the handlers that route by connection.
void ensureDblib();

// db-lib's handlers find a connection's target through its user data.
void attachTarget(DBPROCESS* dbproc, DblibTarget* target);
void detachTarget(DBPROCESS* dbproc);

// While a login runs there is no user data yet: messages on this thread go to `target`.
// db-lib's login time-out is a process-wide setting, so logins that want different time-outs
// take turns; logins with the same time-out run side by side.
class LoginScope {
public:
    LoginScope(DblibTarget* target, int loginTimeoutSeconds);
    ~LoginScope();
    LoginScope(const LoginScope&) = delete;
    LoginScope& operator=(const LoginScope&) = delete;

private:
    DblibTarget* m_previous;
};

} // namespace tessaly::sql::tds
