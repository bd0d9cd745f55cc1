/*
 * Helpers for registered connections and a list of them that is read from and written to a
 * connections file. Load and Save never touch the file directly. Each builds a temporary
 * TRegisteredConnections, backed by an in-memory list view, and hands it to a
 * TRegConnectionsStorage together with the list's password store. The entries are copied field by
 * field between that list and this one. Storage errors are copied into this object's error, and a
 * zero code becomes Failure.
 */
#include "shell/registered_connection.h"

#include <QFileInfo>

#include "connections/connections_list_view.h"
#include "connections/reg_connections_storage.h"
#include "connections/registered_connections.h"

namespace tessaly::shell {

QString VersionText(int code)
{
    // Any code other than the five listed, including combinations of them, gives "Unknown".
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
    // A sandbox entry is checked first, so its server text is never split.
    if (IsSandbox())
        return QStringLiteral("Sandbox");
    const int slash = ServerName.indexOf(QLatin1Char('\\'));
    // Only the text after the first backslash is kept, so "HOST\INST" gives "INST"; a name with no
    // backslash is returned whole.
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
    // Only the arguments are trimmed, not the stored names. The match is case-insensitive and the
    // first matching index wins, or -1 when none matches.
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
    // Duplicates are not checked here; callers that want unique entries use IndexOf first.
    m_items.append(connection);
    return int(m_items.size()) - 1;
}

bool RegisteredConnections::Delete(int index)
{
    Error().Clear();
    // An index outside 0..size-1 sets an error and leaves the list unchanged.
    if (index < 0 || index >= m_items.size()) {
        SetError(ErrorCode::Failure, QStringLiteral("Cannot delete connection: %1").arg(QStringLiteral("index out of range")));
        return false;
    }
    m_items.removeAt(index);
    return true;
}

namespace {

// The file keeps the time of the last connection as days since 1899-12-30.
const QDateTime& DayZero()
{
    static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    return zero;
}

double DaysOf(const QDateTime& time)
{
    // An invalid time is stored as 0, and fractional days keep the time of day: noon on 1899-12-31
    // gives 1.5.
    return time.isValid() ? DayZero().msecsTo(time) / 86400000.0 : 0.0;
}

QDateTime TimeOf(double days)
{
    // Zero reads back as an invalid time. Other values round to the nearest millisecond away from
    // zero, so 1.5 gives noon on 1899-12-31.
    return days == 0.0 ? QDateTime() : DayZero().addMSecs(qint64(days * 86400000.0 + (days >= 0 ? 0.5 : -0.5)));
}

} // namespace

bool RegisteredConnections::Load(const QString& fileName)
{
    Error().Clear();
    // The list is emptied before the file check, so a missing file leaves it empty and still
    // counts as success.
    m_items.clear();
    if (!QFileInfo::exists(fileName))
        return true;
    ConnectionsMemoryListView view;
    TRegisteredConnections file;
    file.SetListView(&view);
    TRegConnectionsStorage storage;
    storage.SetConnections(&file);
    storage.SetPasswordStore(m_passwords);
    const bool ok = storage.Load(fileName);
    // A load that fails part-way keeps what it read.
    for (int i = 0; i < file.Count(); ++i) {
        // The index is narrowed to 16 bits to match the file list's accessor.
        const TRegisteredConnection* c = file.Items(std::int16_t(i));
        RegisteredConnection entry;
        entry.ServerName = c->ServerName();
        entry.LoginName = c->LoginName();
        entry.Password = c->Password();
        entry.ServerVersion = c->ServerVersion();
        entry.LastConnected = TimeOf(c->LastConnected());
        // An empty login is taken to mean Windows authentication.
        entry.WindowsAuthentication = c->LoginName().isEmpty();
        // Entries without a server name are dropped.
        if (!entry.ServerName.isEmpty())
            m_items.append(entry);
    }
    if (!ok)
        SetError(storage.Error().Code ? storage.Error().Code : ErrorCode::Failure, storage.Error().Message);
    return ok;
}

bool RegisteredConnections::Save(const QString& fileName)
{
    Error().Clear();
    ConnectionsMemoryListView view;
    TRegisteredConnections file;
    file.SetListView(&view);
    for (const RegisteredConnection& entry : std::as_const(m_items)) {
        auto c = std::make_unique<TRegisteredConnection>();
        c->SetServerName(entry.ServerName);
        // Windows-authenticated entries are written without a login or password, and on loading
        // their empty login marks them as Windows authentication again.
        if (!entry.WindowsAuthentication) {
            c->SetLoginName(entry.LoginName);
            c->SetPassword(entry.Password);
        }
        // The version is narrowed to 16 bits for the file.
        c->SetServerVersion(std::int16_t(entry.ServerVersion));
        c->SetLastConnected(DaysOf(entry.LastConnected));
        file.Append(std::move(c));
    }
    TRegConnectionsStorage storage;
    storage.SetConnections(&file);
    storage.SetPasswordStore(m_passwords);
    if (!storage.Save(fileName)) {
        SetError(storage.Error().Code ? storage.Error().Code : ErrorCode::Failure, storage.Error().Message);
        return false;
    }
    return true;
}

} // namespace tessaly::shell
