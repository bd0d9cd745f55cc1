#pragma once

#include <QStringList>
#include <QTextStream>

namespace tessaly::cli {

// tessaly-cli exec: runs a script batch by batch on a server (cli_exec.cpp).
int runExec(const QStringList& args, QTextStream& out, QTextStream& err);
// tessaly-cli objects: lists a database's objects of one kind (cli_objects.cpp).
int runObjects(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace tessaly::cli
