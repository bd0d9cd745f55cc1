// One sandbox server instance: its folder, its databases and logins, shared by every session on it.
#pragma once

#include <memory>
#include <optional>
#include <QString>

#include "platform/sql/session.h"

namespace tessaly::sandbox {

class InstanceImpl;
class Agent;

// One sandbox server instance: a folder holding master, model, msdb, tempdb and the user databases.
// Shared by every session on it (in-process or through the TDS listener); thread-safe.
class Instance : public std::enable_shared_from_this<Instance> {
public:
    // Opens the instance in `folder`. When the folder holds no instance yet, one is initialised
    // there, and `saPasswordForNewInstance` must be given (there is no built-in password); opening an
    // existing instance ignores it. Throws sql::Error on failure.
    static std::shared_ptr<Instance> open(const QString& folder,
                                          const std::optional<QString>& saPasswordForNewInstance);

    // The same Instance object for every open of one folder within the process.
    static std::shared_ptr<Instance> shared(const QString& folder,
                                            const std::optional<QString>& saPasswordForNewInstance);

    ~Instance();

    // A session on this instance, not yet logged in: call open() with the login's options
    // (integrated security maps to the operating-system user, a member of sysadmin; only the
    // in-process transport offers it: `allowIntegrated` is false for the TDS listener).
    std::unique_ptr<sql::Session> newSession(bool allowIntegrated = true);

    QString folder() const;
    QString serverName() const; // @@SERVERNAME

    // The longest a WAITFOR DELAY or WAITFOR TIME may wait (600 seconds unless set); longer waits
    // are refused.
    void setWaitForLimit(int seconds);

    InstanceImpl& impl();

    // The instance's job agent: running from the open; stopped, with every job run, when the
    // instance closes.
    Agent& agent();

private:
    explicit Instance(std::unique_ptr<InstanceImpl> impl);
    std::unique_ptr<InstanceImpl> m_impl;
    std::unique_ptr<Agent> m_agent; // after m_impl: stopped before the instance's state goes
};

} // namespace tessaly::sandbox
