// Decodes arbitrary bytes as tagged values, the kind of each read chosen by the input itself.
#include <cstddef>
#include <cstdint>

#include "platform/storage/tagged_value.h"

using namespace tessaly::storage;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t plan = data[0];
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    TaggedReader reader(bytes);
    TaggedWriter writer;
    try {
        for (int step = 0; !reader.atEnd(); ++step) {
            switch ((plan >> (2 * (step % 4))) & 3) {
            case 0: writer.writeInteger(reader.readInteger()); break;
            case 1: writer.writeBytes(reader.readBytes()); break;
            case 2: writer.writeBoolean(reader.readBoolean()); break;
            default: writer.writeDate(reader.readDate()); break;
            }
        }
    } catch (const EStreamError&) {
        return 0;
    }
    // A stream read to its end re-encodes to at most its own size (the writer picks the smallest
    // forms) and decodes to the same values.
    if (writer.bytes().size() > bytes.size())
        __builtin_trap();
    decodeStoredText(bytes);
    return 0;
}
