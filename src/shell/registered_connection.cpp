#include "shell/registered_connection.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

namespace tessaly::shell {

QString VersionText(int code)
{
    switch (code) {
    case 1: return QStringLiteral("6.0 Pre-release");
    case 2: return QStringLiteral("6.0");
    case 4: return QStringLiteral("6.5");
    case 8: return QStringLiteral("7.0");
    case 16: return QStringLiteral("2000");
    default: return QStringLiteral("Unknown");
    }
}

QString RegisteredConnection::VersionText() const
{
    return shell::VersionText(ServerVersion);
}

QString RegisteredConnection::ServerShortName() const
{
    if (IsSandbox())
        return QStringLiteral("Sandbox");
    const int slash = ServerName.indexOf(QLatin1Char('\\'));
    return slash < 0 ? ServerName : ServerName.mid(slash + 1);
}

bool RegisteredConnection::IsSandbox() const
{
    return ServerName.startsWith(QStringLiteral("sandbox:"), Qt::CaseInsensitive);
}

QString RegisteredConnection::DisplayName() const
{
    return IsSandbox() ? QStringLiteral("Local sandbox") : ServerName;
}

int RegisteredConnections::IndexOf(const QString& server, const QString& login) const
{
    const QString s = server.trimmed();
    const QString l = login.trimmed();
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].ServerName.compare(s, Qt::CaseInsensitive) == 0
            && m_items[i].LoginName.compare(l, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int RegisteredConnections::Add(const RegisteredConnection& connection)
{
    m_items.append(connection);
    return int(m_items.size()) - 1;
}

bool RegisteredConnections::Delete(int index)
{
    Error().Clear();
    if (index < 0 || index >= m_items.size()) {
        SetError(ErrorCode::Failure, QStringLiteral("Cannot delete connection: %1").arg(QStringLiteral("index out of range")));
        return false;
    }
    m_items.removeAt(index);
    return true;
}

bool RegisteredConnections::Load(const QString& fileName)
{
    Error().Clear();
    m_items.clear();
    if (!QFileInfo::exists(fileName))
        return true;
    QSettings file(fileName, QSettings::IniFormat);
    if (file.status() != QSettings::NoError) {
        SetError(ErrorCode::Failure, QStringLiteral("Cannot open the file %1").arg(fileName));
        return false;
    }
    const int count = file.beginReadArray(QStringLiteral("Conns"));
    for (int i = 0; i < count; ++i) {
        file.setArrayIndex(i);
        RegisteredConnection c;
        c.ServerName = file.value(QStringLiteral("Server")).toString().trimmed();
        c.LoginName = file.value(QStringLiteral("Login")).toString().trimmed();
        c.ServerVersion = file.value(QStringLiteral("Version"), 0).toInt();
        c.LastConnected = file.value(QStringLiteral("LastConnection")).toDateTime();
        c.WindowsAuthentication = file.value(QStringLiteral("Integrated"), c.LoginName.isEmpty()).toBool();
        if (!c.ServerName.isEmpty())
            m_items.append(c);
    }
    file.endArray();
    return true;
}

bool RegisteredConnections::Save(const QString& fileName)
{
    Error().Clear();
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    // Written beside and renamed over, so a failed save never leaves half a file.
    const QString temporary = fileName + QStringLiteral(".tmp");
    QFile::remove(temporary);
    {
        QSettings file(temporary, QSettings::IniFormat);
        file.beginWriteArray(QStringLiteral("Conns"), int(m_items.size()));
        for (int i = 0; i < m_items.size(); ++i) {
            file.setArrayIndex(i);
            const RegisteredConnection& c = m_items[i];
            file.setValue(QStringLiteral("Server"), c.ServerName);
            file.setValue(QStringLiteral("Login"), c.LoginName);
            file.setValue(QStringLiteral("Version"), c.ServerVersion);
            file.setValue(QStringLiteral("LastConnection"), c.LastConnected);
            file.setValue(QStringLiteral("Integrated"), c.WindowsAuthentication);
        }
        file.endArray();
        file.sync();
        if (file.status() != QSettings::NoError) {
            SetError(ErrorCode::Failure, QStringLiteral("Cannot save connections: %1").arg(fileName));
            return false;
        }
    }
    QFile::remove(fileName);
    if (!QFile::rename(temporary, fileName)) {
        SetError(ErrorCode::Failure, QStringLiteral("Cannot save connections: %1").arg(fileName));
        return false;
    }
    QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

} // namespace tessaly::shell
