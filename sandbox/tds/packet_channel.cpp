#include "sandbox/tds/packet_channel.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sandbox/tds/tds_constants.h"

namespace tessaly::sandbox::tds {

bool PacketHeader::endOfMessage() const
{
    return (status & PacketStatus::EndOfMessage) != 0;
}

PacketHeader PacketHeader::parse(const uint8_t* b, int maxPacketSize)
{
    PacketHeader h;
    h.type = b[0];
    h.status = b[1];
    h.length = uint16_t((b[2] << 8) | b[3]);
    h.spid = uint16_t((b[4] << 8) | b[5]);
    h.id = b[6];
    if (h.length < HeaderSize)
        throw ProtocolError("packet shorter than its header");
    if (h.length > maxPacketSize)
        throw ProtocolError("packet larger than the negotiated size");
    return h;
}

bool MessageAssembler::add(const PacketHeader& header, const uint8_t* payload, size_t size, Message& out)
{
    if (!m_open) {
        m_current = Message{header.type, header.status, {}};
        m_open = true;
    } else if (header.type != m_current.type) {
        throw ProtocolError("packet type changed inside a message");
    }
    if (int64_t(m_current.payload.size()) + int64_t(size) > m_maxMessageSize)
        throw ProtocolError("message too large");
    m_current.payload.append(reinterpret_cast<const char*>(payload), qsizetype(size));
    if (!header.endOfMessage())
        return false;
    // A packet with the ignore bit set ends a message the client abandoned.
    const bool ignored = (header.status & PacketStatus::Ignore) != 0;
    m_open = false;
    if (ignored) {
        m_current = Message{};
        return false;
    }
    out = std::move(m_current);
    m_current = Message{};
    return true;
}

bool PacketReader::readExact(uint8_t* into, size_t size)
{
    size_t got = 0;
    while (got < size) {
        if (m_deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*m_deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{m_fd, POLLIN, 0};
            const int r = ::poll(&p, 1, int(std::min<int64_t>(left.count(), 60000)));
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                return false;
            if (r == 0)
                continue; // the loop's own check ends the wait once the deadline has passed
        }
        const ssize_t n = ::recv(m_fd, into + got, size - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    return true;
}

void PacketReader::spend(size_t bytes)
{
    if (m_budget < 0)
        return;
    if (int64_t(bytes) > m_budget)
        throw ProtocolError("more data than a login needs");
    m_budget -= int64_t(bytes);
}

bool PacketReader::readPacket(PacketHeader& header, QByteArray& payload)
{
    uint8_t raw[HeaderSize];
    spend(HeaderSize);
    if (!readExact(raw, HeaderSize))
        return false;
    header = PacketHeader::parse(raw, m_assembler.maxPacketSize());
    spend(size_t(header.length - HeaderSize));
    payload.resize(header.length - HeaderSize);
    return readExact(reinterpret_cast<uint8_t*>(payload.data()), size_t(payload.size()));
}

bool PacketReader::readMessage(Message& out)
{
    PacketHeader header;
    QByteArray payload;
    for (;;) {
        if (!readPacket(header, payload))
            return false;
        if (m_assembler.add(header, reinterpret_cast<const uint8_t*>(payload.constData()), size_t(payload.size()), out))
            return true;
    }
}

void PacketWriter::sendPacket(const char* data, size_t size, bool last)
{
    if (m_broken)
        return;
    char header[HeaderSize];
    const size_t length = size + HeaderSize;
    header[0] = char(m_type);
    header[1] = char(last ? PacketStatus::EndOfMessage : 0);
    header[2] = char(length >> 8);
    header[3] = char(length & 0xFF);
    header[4] = char(m_spid >> 8);
    header[5] = char(m_spid & 0xFF);
    header[6] = char(m_packetId++);
    header[7] = 0;
    iovec parts[2] = {{header, HeaderSize}, {const_cast<char*>(data), size}};
    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = 2;
    size_t sent = 0;
    while (sent < length) {
        const ssize_t n = ::sendmsg(m_fd, &msg, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_broken = true;
            return;
        }
        sent += size_t(n);
        // Advance the iovecs past what went out.
        size_t skip = size_t(n);
        while (msg.msg_iovlen > 0 && skip >= msg.msg_iov[0].iov_len) {
            skip -= msg.msg_iov[0].iov_len;
            ++msg.msg_iov;
            --msg.msg_iovlen;
        }
        if (msg.msg_iovlen > 0) {
            msg.msg_iov[0].iov_base = static_cast<char*>(msg.msg_iov[0].iov_base) + skip;
            msg.msg_iov[0].iov_len -= skip;
        }
    }
}

void PacketWriter::flushFull()
{
    const size_t body = size_t(m_packetSize - HeaderSize);
    std::string& buf = m_out.buffer();
    if (buf.size() <= body)
        return;
    size_t at = 0;
    // Keep at least one byte back so that finish() always has a last packet to mark.
    while (buf.size() - at > body) {
        sendPacket(buf.data() + at, body, false);
        at += body;
    }
    buf.erase(0, at);
}

void PacketWriter::finish()
{
    flushFull();
    std::string& buf = m_out.buffer();
    sendPacket(buf.data(), buf.size(), true);
    buf.clear();
    m_packetId = 1;
}

} // namespace tessaly::sandbox::tds
