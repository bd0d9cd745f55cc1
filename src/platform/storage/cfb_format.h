#pragma once

#include <cstdint>
#include <vector>
#include <QByteArray>
#include <QString>

namespace tessaly::storage {

// One element of a compound file held in memory: the root, a storage or a stream.
struct CfbEntry {
    enum class Type : std::uint8_t { Storage = 1, Stream = 2, Root = 5 };

    QString name;
    Type type = Type::Stream;
    QByteArray data;                 // streams only
    std::vector<CfbEntry> children;  // root and storages only
    QByteArray clsid;                // 16 bytes, kept as read
    std::uint32_t stateBits = 0;
    std::uint64_t created = 0;
    std::uint64_t modified = 0;
};

// Element names: at most 31 UTF-16 units, none of '/', '\\', ':', '!'. Returns an empty text when
// the name is acceptable, else the reason.
QString cfbNameProblem(const QString& name);

// The format's own order of siblings: shorter names first, then by upper-cased name.
int cfbCompareNames(const QString& a, const QString& b);

// Reads a whole compound file (version 3 or 4) into `root`. Hostile input gives false and a reason,
// never a crash, a hang, or an allocation larger than the input.
bool parseCompoundFile(const QByteArray& bytes, CfbEntry& root, QString& error);

// Writes a version 3 compound file (512-byte sectors) with every directory node black.
QByteArray writeCompoundFile(const CfbEntry& root);

} // namespace tessaly::storage
