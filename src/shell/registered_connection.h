#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "foundation/zan_object.h"

namespace tessaly {
class PasswordStore;
}

namespace tessaly::shell {

// One registered server connection as the shell handles it: empty login and password mean
// integrated security. Passwords are never written to the connections file.
struct RegisteredConnection {
    QString ServerName;
    QString LoginName;
    QString Password;
    int ServerVersion = 0; // 8 "7.0", 16 "2000"; 0 unknown
    QDateTime LastConnected;
    bool WindowsAuthentication = false;

    bool UsesWindowsAuthentication() const { return WindowsAuthentication; }
    QString VersionText() const;
    // The part after the first backslash (an instance name), or the whole name.
    QString ServerShortName() const;
    // How lists show the server: the embedded sandbox reads as such.
    QString DisplayName() const;
    bool IsSandbox() const;
    static QString DateTimeFormat() { return QStringLiteral("yyyy-MM-dd HH:mm:ss"); }
};

QString VersionText(int code);

// The registered connections, in registration order.
class RegisteredConnections : public TZanObject {
public:
    QList<RegisteredConnection>& Items() { return m_items; }
    const QList<RegisteredConnection>& Items() const { return m_items; }
    // The connection with the trimmed server and login, compared without regard to letter case.
    int IndexOf(const QString& server, const QString& login) const;
    bool Exists(const QString& server, const QString& login) const { return IndexOf(server, login) >= 0; }
    int Add(const RegisteredConnection& connection);
    bool Delete(int index);
    void Clear() override { m_items.clear(); }

    // The connections file; passwords never go into it, but to the password store when one is given
    // (and come back from it on load).
    bool Load(const QString& fileName);
    bool Save(const QString& fileName);
    void SetPasswordStore(PasswordStore* store) { m_passwords = store; }

private:
    QList<RegisteredConnection> m_items;
    PasswordStore* m_passwords = nullptr;
};

} // namespace tessaly::shell
