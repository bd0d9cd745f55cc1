#pragma once

#include "connections/field_scrambler.h"
#include "connections/password_store.h"
#include "connections/registered_connections.h"
#include "foundation/structured_storage.h"

namespace tessaly {

// Reads and writes the connections file: streams "VerInfo" and "Conns". Names and logins are
// scrambled; the password field is always written empty, and a remembered password goes to the
// password store instead.
class TRegConnectionsStorage : public TCOMStructuredStorage {
public:
    // Scrambler parameters from the settings file of the current user.
    TRegConnectionsStorage();
    explicit TRegConnectionsStorage(const TFieldScrambler::Parameters& scramblerParameters);
    QString ClassName() const override { return QStringLiteral("TRegConnectionsStorage"); }

    TRegisteredConnections* Connections() const { return m_connections; }
    void SetConnections(TRegisteredConnections* connections) { m_connections = connections; }
    // Not owned; without one, passwords are neither remembered nor recalled.
    void SetPasswordStore(PasswordStore* store) { m_passwords = store; }
    PasswordStore* Passwords() const { return m_passwords; }
    const TFieldScrambler& Scrambler() const { return m_scrambler; }

    // A load that fails part-way keeps the connections read before the failure.
    bool Load(const QString& fileName) override;
    // After a failed load of the same file, the file is first copied beside itself (see
    // BackupFileName), so that records that were never read are not lost.
    bool Save(const QString& fileName) override;
    // Where the last Save kept the previous file; empty when it did not need to.
    QString SavedBackup() const { return m_savedBackup; }

    // The per-user location of the connections file: <config>/Tessaly/Tessaly.cns.
    static QString DefaultFileName();

private:
    bool readConnections(const QByteArray& bytes);

    TRegisteredConnections* m_connections = nullptr;
    PasswordStore* m_passwords = nullptr;
    TFieldScrambler m_scrambler;
    QString m_failedLoad;
    QString m_savedBackup;
};

} // namespace tessaly
