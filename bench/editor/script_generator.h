#pragma once

#include <QByteArray>

namespace tessaly::bench {

// A generated INSERT script of about `bytes` bytes: a commented header, a table, and rows of
// INSERT statements with strings (some holding "--"), numbers, dates and now and then a block
// comment over several lines.
QByteArray GenerateInsertScript(qsizetype bytes);

} // namespace tessaly::bench
