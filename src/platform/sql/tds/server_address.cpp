#include "platform/sql/tds/server_address.h"

namespace tessaly::sql::tds {

namespace {

bool parsePort(const QString& text, int* port)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 1 || value > 65535)
        return false;
    *port = value;
    return true;
}

QString localHostAlias(const QString& host)
{
    if (host == QLatin1String(".") || host.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("127.0.0.1");
    return host;
}

} // namespace

bool ServerAddress::parse(const QString& input, ServerAddress* out, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString text = input.trimmed();
    if (text.isEmpty())
        return fail(QStringLiteral("No server name was given."));

    ServerAddress address;
    QString rest = text;

    if (rest.startsWith(u'[')) {
        // [v6-address] with an optional ":port" or ",port"
        const qsizetype close = rest.indexOf(u']');
        if (close < 2)
            return fail(QStringLiteral("The server name \"%1\" has an unclosed '['.").arg(text));
        address.host = rest.mid(1, close - 1);
        rest = rest.mid(close + 1);
        if (!rest.isEmpty()) {
            if (rest[0] != u':' && rest[0] != u',')
                return fail(QStringLiteral("Unexpected text after the address in \"%1\".").arg(text));
            if (!parsePort(rest.mid(1), &address.port))
                return fail(QStringLiteral("The port in \"%1\" is not a number from 1 to 65535.").arg(text));
        }
    } else {
        // A port after ',' (or ':') wins over an instance name, as SQL Server's own clients do.
        qsizetype sep = rest.lastIndexOf(u',');
        if (sep < 0 && rest.count(u':') == 1)
            sep = rest.indexOf(u':');
        if (sep >= 0) {
            if (!parsePort(rest.mid(sep + 1), &address.port))
                return fail(QStringLiteral("The port in \"%1\" is not a number from 1 to 65535.").arg(text));
            rest = rest.left(sep);
        }
        const qsizetype backslash = rest.indexOf(u'\\');
        if (backslash >= 0) {
            address.instance = rest.mid(backslash + 1).trimmed();
            rest = rest.left(backslash);
            if (address.instance.isEmpty() || address.instance.contains(u'\\'))
                return fail(QStringLiteral("The instance name in \"%1\" is not valid.").arg(text));
            if (address.port != 0)
                address.instance.clear(); // an explicit port needs no browser look-up
        }
        address.host = rest.trimmed();
    }

    if (address.host.isEmpty())
        return fail(QStringLiteral("The server name \"%1\" has no host.").arg(text));
    for (QChar c : address.host)
        if (c.isSpace() || c.unicode() < 0x20 || c == u'\\' || c == u'/' || c == u';' || c == u'=')
            return fail(QStringLiteral("The host in \"%1\" is not a valid host name.").arg(text));
    address.host = localHostAlias(address.host);
    *out = address;
    return true;
}

QString ServerAddress::dbopenName() const
{
    const bool v6 = host.contains(u':');
    const QString h = v6 ? QStringLiteral("[%1]").arg(host) : host;
    if (port != 0 || (v6 && instance.isEmpty()))
        return QStringLiteral("%1:%2").arg(h).arg(port != 0 ? port : 1433);
    if (!instance.isEmpty())
        return QStringLiteral("%1\\%2").arg(h, instance);
    return h;
}

} // namespace tessaly::sql::tds
