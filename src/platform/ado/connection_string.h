#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace tessaly::ado {

// A connection string: "Key=Value;" attributes. Values are quoted when they hold a separator, a
// quote or outer blanks, so no value can end its attribute and start another; keys are matched
// without regard to letter case.
class ConnectionString {
public:
    ConnectionString() = default;

    // Parses a connection string; false (and nothing kept) when a quoted value is not closed.
    bool Parse(const QString& text);
    QString Text() const;

    QString Value(const QString& key) const;
    bool Contains(const QString& key) const;
    // Replaces the attribute (keeping its place) or adds it at the end.
    void Set(const QString& key, const QString& value);
    const QList<QPair<QString, QString>>& Attributes() const { return m_attributes; }

    // A value as written in a connection string.
    static QString QuoteValue(const QString& value);

private:
    QList<QPair<QString, QString>> m_attributes;
};

// The console's and the data window's connection string: provider, server, database and either
// integrated security or a login and its password.
QString BuildConnectionString(const QString& provider, const QString& server, const QString& database,
                              const QString& login, const QString& password, bool integratedSecurity);

} // namespace tessaly::ado
