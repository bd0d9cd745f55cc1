#pragma once

#include <QByteArray>
#include <QString>

namespace tessaly::sql::tds {

// Text in Windows-1252, the code page of SQL Server's default collation, as a varchar column's
// bytes travel on the wire; a character the code page lacks becomes '?', as the server makes it.
QByteArray toWindows1252(const QString& text);

// Text as UTF-16LE, as an nvarchar column's bytes travel on the wire.
QByteArray toUtf16Le(const QString& text);

} // namespace tessaly::sql::tds
