/*
 * Holds one remembered connection: server name, version, login, password and last-connected time.
 * The time is kept as a day count with fractions of a day, counted from 30 December 1899.
 * DateTimeFromDays and DaysFromDateTime convert that count to and from local wall-clock time.
 * Copying goes through AssignTo, with the display format copied separately.
 */
#include "connections/registered_connection.h"

#include "foundation/server_version.h"

#include <cmath>
#include <QLocale>

namespace tessaly {

namespace {
const QDate kDayZero(1899, 12, 30);
}

QDateTime DateTimeFromDays(double days)
{
    // Non-finite counts, or counts beyond 3 million days, give an invalid QDateTime. The fraction
    // is taken above the floor, so -1.25 is 28 December 1899 at 18:00; a fraction that rounds to a
    // full day carries into the next day.
    if (!std::isfinite(days) || std::fabs(days) > 3e6)
        return QDateTime();
    double whole = std::floor(days);
    qint64 msecs = qint64(std::llround((days - whole) * 86400000.0));
    if (msecs >= 86400000) {
        whole += 1;
        msecs = 0;
    }
    // The wall-clock time of that day, not midnight plus elapsed time: on a day the clocks change
    // the two differ by the change.
    return QDateTime(kDayZero.addDays(qint64(whole)), QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

double DaysFromDateTime(const QDateTime& dateTime)
{
    // An invalid time maps to 0, the value LastConnectedText shows as empty. Example: 2 January
    // 1900 at 06:00 local gives 3 + 0.25 = 3.25.
    if (!dateTime.isValid())
        return 0;
    const QDateTime local = dateTime.toLocalTime();
    const qint64 days = kDayZero.daysTo(local.date());
    return double(days) + local.time().msecsSinceStartOfDay() / 86400000.0;
}

TRegisteredConnection::TRegisteredConnection()
{
    const QLocale locale = QLocale::system();
    // The format is fixed from the system locale at construction and travels with copies through
    // operator=.
    m_dateTimeFormat = locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.timeFormat(QLocale::LongFormat);
}

TRegisteredConnection::TRegisteredConnection(const TRegisteredConnection& other)
    : TZanObject()
{
    *this = other;
}

TRegisteredConnection& TRegisteredConnection::operator=(const TRegisteredConnection& other)
{
    if (this != &other) {
        // AssignTo copies the data fields and the error but not the date format, so the format is
        // copied here.
        other.AssignTo(*this);
        m_dateTimeFormat = other.m_dateTimeFormat;
    }
    return *this;
}

void TRegisteredConnection::Clear()
{
    TZanObject::Clear();
    m_serverName.clear();
    m_loginName.clear();
    m_password.clear();
    m_serverVersion = 0;
    m_lastConnected = 0;
}

void TRegisteredConnection::AssignTo(TPersistent& dest) const
{
    auto* other = dynamic_cast<TRegisteredConnection*>(&dest);
    // Destinations of any other type are left untouched.
    if (!other)
        return;
    other->Error().SetError(Error().Code, Error().Message);
    other->m_serverName = m_serverName;
    other->m_serverVersion = m_serverVersion;
    other->m_loginName = m_loginName;
    other->m_password = m_password;
    other->m_lastConnected = m_lastConnected;
}

QString TRegisteredConnection::VersionText() const
{
    return ::tessaly::VersionText(m_serverVersion);
}

bool TRegisteredConnection::IsSandbox() const
{
    return m_serverName.startsWith(QStringLiteral("sandbox:"), Qt::CaseInsensitive);
}

QString TRegisteredConnection::DisplayName() const
{
    return IsSandbox() ? QStringLiteral("Local sandbox") : m_serverName;
}

void TRegisteredConnection::StampLastConnected()
{
    m_lastConnected = DaysFromDateTime(QDateTime::currentDateTime());
}

QString TRegisteredConnection::ServerShortName() const
{
    if (IsSandbox())
        return QStringLiteral("Sandbox");
    const qsizetype slash = m_serverName.indexOf(QLatin1Char('\\'));
    // Only the part after the first backslash is kept: "HOST\INST" gives "INST".
    return slash < 0 ? m_serverName : m_serverName.mid(slash + 1);
}

QString TRegisteredConnection::LastConnectedText() const
{
    // Zero means never connected and shows as empty text.
    if (m_lastConnected == 0)
        return QString();
    return QLocale::system().toString(DateTimeFromDays(m_lastConnected), m_dateTimeFormat);
}

} // namespace tessaly
