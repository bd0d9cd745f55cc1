#pragma once

#include <QStringList>
#include <QTextStream>

namespace tessaly::cli {

// tessaly-cli connections list|add|remove [--file PATH]
int runConnections(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace tessaly::cli
