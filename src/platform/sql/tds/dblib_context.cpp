#include "platform/sql/tds/dblib_context.h"

#include <condition_variable>
#include <mutex>

namespace tessaly::sql::tds {

namespace {

thread_local DblibTarget* t_loginTarget = nullptr;

DblibTarget* targetFor(DBPROCESS* dbproc)
{
    if (dbproc) {
        if (auto* target = reinterpret_cast<DblibTarget*>(dbgetuserdata(dbproc)))
            return target;
    }
    return t_loginTarget;
}

QString text(const char* s)
{
    return s ? QString::fromUtf8(s).trimmed() : QString();
}

int messageHandler(DBPROCESS* dbproc, DBINT number, int state, int severity, char* message, char* server,
                   char* procedure, int line)
{
    if (DblibTarget* target = targetFor(dbproc)) {
        ServerMessage m;
        m.number = number;
        m.state = state;
        m.severity = severity;
        m.text = text(message);
        m.server = text(server);
        m.procedure = text(procedure);
        m.line = line;
        target->serverMessage(m);
    }
    return 0;
}

int errorHandler(DBPROCESS* dbproc, int severity, int number, int osError, char* message, char* osMessage)
{
    if (DblibTarget* target = targetFor(dbproc))
        return target->libraryError(number, severity, osError, text(message), text(osMessage));
    return INT_CANCEL;
}

int checkInterrupt(void* dbproc)
{
    DblibTarget* target = targetFor(static_cast<DBPROCESS*>(dbproc));
    return target && target->interruptRequested() ? 1 : 0;
}

int handleInterrupt(void*)
{
    return INT_CANCEL; // db-lib raises its time-out, which the target answers with INT_TIMEOUT
}

// Logins sharing a time-out value may run together; another value waits for them to finish.
struct LoginGate {
    std::mutex mutex;
    std::condition_variable changed;
    int active = 0;
    int timeout = -1;

    void enter(int seconds)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return active == 0 || timeout == seconds; });
        if (timeout != seconds) {
            dbsetlogintime(seconds);
            timeout = seconds;
        }
        ++active;
    }
    void leave()
    {
        std::lock_guard lock(mutex);
        --active;
        changed.notify_all();
    }
};

LoginGate& loginGate()
{
    static LoginGate gate;
    return gate;
}

} // namespace

void ensureDblib()
{
    static std::once_flag once;
    std::call_once(once, [] {
        dbinit();
        dberrhandle(errorHandler);
        dbmsghandle(messageHandler);
    });
}

void attachTarget(DBPROCESS* dbproc, DblibTarget* target)
{
    dbsetuserdata(dbproc, reinterpret_cast<BYTE*>(target));
    dbsetinterrupt(dbproc, checkInterrupt, handleInterrupt);
}

void detachTarget(DBPROCESS* dbproc)
{
    dbsetinterrupt(dbproc, nullptr, nullptr);
    dbsetuserdata(dbproc, nullptr);
}

LoginScope::LoginScope(DblibTarget* target, int loginTimeoutSeconds) : m_previous(t_loginTarget)
{
    ensureDblib();
    loginGate().enter(qMax(0, loginTimeoutSeconds));
    t_loginTarget = target;
}

LoginScope::~LoginScope()
{
    t_loginTarget = m_previous;
    loginGate().leave();
}

} // namespace tessaly::sql::tds
