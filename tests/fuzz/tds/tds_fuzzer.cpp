// Feeds arbitrary bytes to the listener's parsers: packet framing, PRELOGIN, LOGIN7, batches,
// RPC requests, typed values and bulk-load row streams. None may crash, hang or over-allocate.
#include <cstddef>
#include <cstdint>
#include <QByteArray>

#include "sandbox/tds/login_messages.h"
#include "sandbox/tds/packet_channel.h"
#include "sandbox/tds/request_parsers.h"
#include "sandbox/tds/tds_constants.h"
#include "sandbox/tds/value_codec.h"

using namespace tessaly::sandbox::tds;

namespace {

void framing(const uint8_t* data, size_t size)
{
    MessageAssembler assembler(4096, 1 << 20);
    Message message;
    size_t at = 0;
    while (size - at >= HeaderSize) {
        const PacketHeader header = PacketHeader::parse(data + at, 4096);
        const size_t body = std::min<size_t>(header.length - HeaderSize, size - at - HeaderSize);
        assembler.add(header, data + at + HeaderSize, body, message);
        at += HeaderSize + body;
    }
}

void bulk(const QByteArray& bytes, uint32_t version)
{
    // Hand the stream over in small pieces, as packets would bring it.
    const qsizetype first = std::min<qsizetype>(bytes.size(), 7);
    qsizetype at = first;
    BulkRowReader reader(bytes.left(first), at >= bytes.size(),
                         [&](QByteArray& appendTo) {
                             appendTo.append(bytes.mid(at, 5));
                             at += 5;
                             return at < bytes.size();
                         },
                         version);
    reader.readMetadata();
    QList<QVariant> row;
    for (int i = 0; i < 10000 && reader.next(row); ++i) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const uint32_t version = (selector & 0x80) ? Version::V7_4 : Version::V7_1;
    try {
        switch (selector & 0x07) {
        case 0: framing(data + 1, size - 1); break;
        case 1: parsePreLogin(rest); break;
        case 2: parseLogin7(rest); break;
        case 3: parseSqlBatch(rest, version); parseInsertBulk(QString::fromUtf8(rest)); break;
        case 4: parseRpc(rest, version); break;
        case 5: bulk(rest, version); break;
        default: {
            ByteReader in(rest);
            while (!in.atEnd()) {
                const WireType type = readTypeInfo(in);
                const QVariant value = readValue(in, type, (selector & 0x08) ? ValueContext::Row : ValueContext::Parameter);
                // What was read can be written back in the type the listener would answer with.
                ByteWriter out;
                writeValue(out, wireTypeFor(columnInfoFor(type)), value);
            }
        }
        }
    } catch (const ProtocolError&) {
    }
    return 0;
}
