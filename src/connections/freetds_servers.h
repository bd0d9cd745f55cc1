#pragma once

#include <QStringList>

namespace tessaly {

// The server names FreeTDS's configuration defines (its "[name]" sections, "[global]" aside), read
// from the file named by FREETDSCONF (or FREETDS, a file or a folder holding freetds.conf), the
// user's ~/.freetds.conf and the system file, each name once, in that order.
QStringList FreeTdsConfiguredServers();

// The section names of one configuration text.
QStringList FreeTdsServersIn(const QString& text);

} // namespace tessaly
