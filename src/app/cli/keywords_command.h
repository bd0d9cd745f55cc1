#pragma once

#include <QStringList>
#include <QTextStream>

namespace tessaly::cli {

// tessaly-cli keywords list [CATEGORY] [--file PATH]
int runKeywords(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace tessaly::cli
