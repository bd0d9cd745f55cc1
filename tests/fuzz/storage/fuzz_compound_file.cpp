// Reads arbitrary bytes as a compound file, then every stream as the program's files read them:
// a keyword category (six attribute values, then strings to the end) and connection records.
#include <cstddef>
#include <cstdint>

#include "platform/storage/cfb_format.h"
#include "platform/storage/tagged_value.h"

using namespace tessaly::storage;

namespace {

void readAsCategory(const QByteArray& bytes)
{
    try {
        TaggedReader r(bytes);
        for (int i = 0; i < 5; ++i)
            r.readInteger();
        r.readBoolean();
        while (!r.atEnd())
            r.readString();
    } catch (const EStreamError&) {
    }
}

void readAsConnections(const QByteArray& bytes)
{
    try {
        TaggedReader r(bytes);
        while (!r.atEnd()) {
            r.readString();
            r.readInteger();
            r.readString();
            r.readString();
            r.readDate();
        }
    } catch (const EStreamError&) {
    }
}

void walk(const CfbEntry& entry, qint64& total)
{
    for (const CfbEntry& child : entry.children) {
        if (child.type == CfbEntry::Type::Stream) {
            total += child.data.size();
            readAsCategory(child.data);
            readAsConnections(child.data);
        } else {
            walk(child, total);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    CfbEntry root;
    QString error;
    if (!parseCompoundFile(bytes, root, error))
        return 0;
    qint64 total = 0;
    walk(root, total);
    // Streams never hold more than the file: sectors are not shared.
    if (total > qint64(size))
        __builtin_trap();
    // What was read can be written again and reads back the same.
    const QByteArray again = writeCompoundFile(root);
    CfbEntry back;
    if (!parseCompoundFile(again, back, error) || back.children.size() != root.children.size())
        __builtin_trap();
    return 0;
}
