#pragma once

#include <cstdint>
#include <QDateTime>
#include <QString>

#include "foundation/zan_object.h"

namespace tessaly {

// Dates as the program's files keep them: days since 30 December 1899 by the local calendar, the
// fraction being the local wall-clock time of day (12:00 is .5 in every time zone, on every day,
// daylight saving or not). 0 means never.
QDateTime DateTimeFromDays(double days);
double DaysFromDateTime(const QDateTime& dateTime);

// One registered server connection: what the user picks to reach a server. Windows that are opened
// for a connection keep a copy of it.
class TRegisteredConnection : public TZanObject {
public:
    TRegisteredConnection();
    TRegisteredConnection(const TRegisteredConnection& other);
    TRegisteredConnection& operator=(const TRegisteredConnection& other);
    QString ClassName() const override { return QStringLiteral("TRegisteredConnection"); }

    void Clear() override;
    // Copies the error record and the stored fields into another connection; any other destination
    // is ignored.
    void AssignTo(TPersistent& dest) const override;

    QString ServerName() const { return m_serverName; }
    void SetServerName(const QString& name) { m_serverName = name.trimmed(); }
    QString LoginName() const { return m_loginName; }
    void SetLoginName(const QString& name) { m_loginName = name.trimmed(); }
    // Held in memory only; never written to the connections file.
    QString Password() const { return m_password; }
    void SetPassword(const QString& password) { m_password = password.trimmed(); }
    std::int16_t ServerVersion() const { return m_serverVersion; }
    void SetServerVersion(std::int16_t code) { m_serverVersion = code; }
    double LastConnected() const { return m_lastConnected; }
    void SetLastConnected(double days) { m_lastConnected = days; }
    QString DateTimeFormat() const { return m_dateTimeFormat; }
    void SetDateTimeFormat(const QString& format) { m_dateTimeFormat = format; }

    bool UsesWindowsAuthentication() const { return m_loginName.isEmpty() && m_password.isEmpty(); }
    // The server version code's name (see foundation/server_version.h).
    QString VersionText() const;
    // The instance name of "host\instance", else the whole server name.
    QString ServerShortName() const;
    // `LastConnected` in `DateTimeFormat`, or empty when never connected.
    QString LastConnectedText() const;
    // Stamps `LastConnected` with the current local date and time.
    void StampLastConnected();

    // The embedded sandbox is registered as "sandbox:" followed by its folder.
    bool IsSandbox() const;
    // How lists and captions show the server: the embedded sandbox reads as such.
    QString DisplayName() const;

private:
    QString m_serverName;
    QString m_loginName;
    QString m_password;
    std::int16_t m_serverVersion = 0;
    double m_lastConnected = 0;
    QString m_dateTimeFormat;
};

} // namespace tessaly
