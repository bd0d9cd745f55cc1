/*
 * Reads and writes "Key=Value;" connection strings kept as an ordered list of key/value pairs.
 * Parse takes a key up to the first "=" that is not doubled, then a value that is either quoted (a
 * doubled quote escapes it) or runs to the next ";". Text writes the list back, doubling "=" in
 * keys and quoting values through QuoteValue, so Parse reads Text's output back to the same pairs.
 * Value, Contains and Set match keys without regard to case, and BuildConnectionString fills one
 * through Set.
 */
#include "platform/ado/connection_string.h"

namespace tessaly::ado {

QString ConnectionString::QuoteValue(const QString& value)
{
    // Quotes are needed for ";", either quote, "=", or blanks at either end, which an unquoted
    // value would lose to trimming.
    const bool needsQuotes = value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('\''))
        || value.contains(QLatin1Char('"')) || value.contains(QLatin1Char('='))
        || value != value.trimmed();
    if (!needsQuotes)
        return value;
    // Double quotes are preferred, then single; only when both kinds occur are inner double quotes
    // doubled, so a'b"c becomes "a'b""c".
    if (!value.contains(QLatin1Char('"')))
        return QLatin1Char('"') + value + QLatin1Char('"');
    if (!value.contains(QLatin1Char('\'')))
        return QLatin1Char('\'') + value + QLatin1Char('\'');
    QString doubled = value;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

bool ConnectionString::Parse(const QString& text)
{
    QList<QPair<QString, QString>> parsed;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Attributes build up in a local list and replace m_attributes only at the end, so a failed
    // parse keeps the previous ones.
    while (i < n) {
        while (i < n && (text[i] == QLatin1Char(';') || text[i].isSpace()))
            ++i;
        if (i >= n)
            break;
        // the key runs to the first "=" that is not doubled
        QString key;
        while (i < n) {
            if (text[i] == QLatin1Char('=')) {
                // A doubled "=" in a key stands for one "=": "a==b=1" gives key "a=b" with value
                // "1".
                if (i + 1 < n && text[i + 1] == QLatin1Char('=')) {
                    key += QLatin1Char('=');
                    i += 2;
                    continue;
                }
                break;
            }
            // A key ended by ";" without "=" gets an empty value: "Flag;" gives Flag with "".
            if (text[i] == QLatin1Char(';'))
                break;
            key += text[i++];
        }
        QString value;
        if (i < n && text[i] == QLatin1Char('=')) {
            ++i;
            while (i < n && text[i].isSpace() && text[i] != QLatin1Char(';'))
                ++i;
            if (i < n && (text[i] == QLatin1Char('"') || text[i] == QLatin1Char('\''))) {
                const QChar quote = text[i++];
                bool closed = false;
                while (i < n) {
                    // Inside quotes a doubled quote is one character: 'it''s' gives it's.
                    if (text[i] == quote) {
                        if (i + 1 < n && text[i + 1] == quote) {
                            value += quote;
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    value += text[i++];
                }
                if (!closed)
                    return false;
                // Anything after the closing quote up to ";" is dropped.
                while (i < n && text[i] != QLatin1Char(';'))
                    ++i;
            } else {
                while (i < n && text[i] != QLatin1Char(';'))
                    value += text[i++];
                // Unquoted values are trimmed; quoted values keep their blanks.
                value = value.trimmed();
            }
        }
        key = key.trimmed();
        // Pieces with no key, such as "=x", are dropped.
        if (key.isEmpty())
            continue;
        bool replaced = false;
        // A repeated key overwrites the earlier value in its first place and spelling: "a=1;A=2"
        // keeps key "a" with "2".
        for (auto& attribute : parsed)
            if (attribute.first.compare(key, Qt::CaseInsensitive) == 0) {
                attribute.second = value;
                replaced = true;
            }
        if (!replaced)
            parsed.append({key, value});
    }
    m_attributes = parsed;
    return true;
}

QString ConnectionString::Text() const
{
    QStringList parts;
    for (const auto& [key, value] : m_attributes) {
        QString escapedKey = key;
        escapedKey.replace(QLatin1Char('='), QStringLiteral("=="));
        parts << escapedKey + QLatin1Char('=') + QuoteValue(value);
    }
    // Joined with ";" and no trailing separator.
    return parts.join(QLatin1Char(';'));
}

QString ConnectionString::Value(const QString& key) const
{
    for (const auto& attribute : m_attributes)
        if (attribute.first.compare(key, Qt::CaseInsensitive) == 0)
            return attribute.second;
    return QString();
}

bool ConnectionString::Contains(const QString& key) const
{
    for (const auto& attribute : m_attributes)
        if (attribute.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void ConnectionString::Set(const QString& key, const QString& value)
{
    for (auto& attribute : m_attributes)
        if (attribute.first.compare(key, Qt::CaseInsensitive) == 0) {
            attribute.second = value;
            return;
        }
    m_attributes.append({key, value});
}

QString BuildConnectionString(const QString& provider, const QString& server, const QString& database,
                              const QString& login, const QString& password, bool integratedSecurity)
{
    ConnectionString s;
    // Attributes appear in the order set, so the text starts with Provider and ends with Data
    // Source.
    s.Set(QStringLiteral("Provider"), provider);
    if (integratedSecurity) {
        s.Set(QStringLiteral("Integrated Security"), QStringLiteral("SSPI"));
    } else {
        s.Set(QStringLiteral("User ID"), login);
        s.Set(QStringLiteral("Password"), password);
    }
    s.Set(QStringLiteral("Persist Security Info"), QStringLiteral("False"));
    s.Set(QStringLiteral("Initial Catalog"), database);
    s.Set(QStringLiteral("Data Source"), server);
    return s.Text();
}

} // namespace tessaly::ado
