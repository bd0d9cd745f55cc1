#pragma once

#include <memory>
#include <optional>
#include <QString>

namespace tessaly {

// Where remembered passwords live: never in the connections file. Keyed by server and login,
// letter case ignored.
class PasswordStore {
public:
    virtual ~PasswordStore() = default;
    // Nothing when no password is remembered or the store does not answer.
    virtual std::optional<QString> Read(const QString& server, const QString& login) = 0;
    // False (with the reason) when the password could not be remembered.
    virtual bool Write(const QString& server, const QString& login, const QString& password, QString* error) = 0;
    virtual bool Remove(const QString& server, const QString& login) = 0;
    // False once the store has failed to answer: callers stop asking for the rest of a load.
    virtual bool Available() const { return true; }

    static QString KeyOf(const QString& server, const QString& login);
};

// The system keyring through QtKeychain (service "Tessaly"). Each call waits for the keyring's
// answer for at most a few seconds; a keyring that does not answer means "not remembered".
class KeychainPasswordStore : public PasswordStore {
public:
    std::optional<QString> Read(const QString& server, const QString& login) override;
    bool Write(const QString& server, const QString& login, const QString& password, QString* error) override;
    bool Remove(const QString& server, const QString& login) override;
    bool Available() const override { return m_available; }

private:
    bool m_available = true;
};

} // namespace tessaly
