#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <QByteArray>

#include "sandbox/tds/byte_buffer.h"

namespace tessaly::sandbox::tds {

struct PacketHeader {
    uint8_t type = 0;
    uint8_t status = 0;
    uint16_t length = 0; // header included
    uint16_t spid = 0;
    uint8_t id = 0;

    bool endOfMessage() const;
    // Validates the eight header bytes; throws ProtocolError when the length is impossible or
    // larger than `maxPacketSize`.
    static PacketHeader parse(const uint8_t* bytes, int maxPacketSize);
};

// A message: the payloads of its packets, joined.
struct Message {
    uint8_t type = 0;
    uint8_t status = 0; // of the first packet (reset-connection bits)
    QByteArray payload;
};

// Joins packets into messages; the parsing half of the reader, kept apart from the socket so
// that it can be fed bytes directly.
class MessageAssembler {
public:
    explicit MessageAssembler(int maxPacketSize, int64_t maxMessageSize)
        : m_maxPacketSize(maxPacketSize), m_maxMessageSize(maxMessageSize) {}
    // Adds one packet; true when it completed a message, which is moved into `out`.
    bool add(const PacketHeader& header, const uint8_t* payload, size_t size, Message& out);
    void setMaxPacketSize(int size) { m_maxPacketSize = size; }
    int maxPacketSize() const { return m_maxPacketSize; }

private:
    int m_maxPacketSize;
    int64_t m_maxMessageSize;
    bool m_open = false;
    Message m_current;
};

// Reads packets and messages from a connected socket.
class PacketReader {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    PacketReader(int fd, int maxPacketSize, int64_t maxMessageSize)
        : m_fd(fd), m_assembler(maxPacketSize, maxMessageSize) {}

    // One packet; false when the peer closed the connection or the deadline passed. Throws
    // ProtocolError on a malformed header or when the packet would overrun the byte budget.
    bool readPacket(PacketHeader& header, QByteArray& payload);
    // One whole message; false when the connection ended first.
    bool readMessage(Message& out);
    void setMaxPacketSize(int size) { m_assembler.setMaxPacketSize(size); }
    // Every read from now on gives up at `deadline` (none: wait for ever).
    void setDeadline(std::optional<Deadline> deadline) { m_deadline = deadline; }
    // At most `bytes` more bytes, headers included, are accepted (negative: no limit).
    void setByteBudget(int64_t bytes) { m_budget = bytes; }
    int fd() const { return m_fd; }

private:
    bool readExact(uint8_t* into, size_t size);
    void spend(size_t bytes);
    int m_fd;
    MessageAssembler m_assembler;
    std::optional<Deadline> m_deadline;
    int64_t m_budget = -1;
};

// Writes a response as packets of the negotiated size: tokens go into `buffer()`, full packets leave
// as soon as they fill, and `finish()` sends the rest with the end-of-message bit.
// A write failure (client gone) marks the writer broken; later output is dropped.
class PacketWriter {
public:
    PacketWriter(int fd, int packetSize) : m_fd(fd), m_packetSize(packetSize) {}

    ByteWriter& buffer() { return m_out; }
    void setPacketSize(int size) { m_packetSize = size; }
    void setSpid(uint16_t spid) { m_spid = spid; }
    void setType(uint8_t type) { m_type = type; }
    // Sends the full packets the buffer holds.
    void flushFull();
    // Sends everything; the last packet ends the message.
    void finish();
    bool broken() const { return m_broken.load(); }

private:
    void sendPacket(const char* data, size_t size, bool last);
    int m_fd;
    int m_packetSize;
    uint8_t m_type = 4;
    uint16_t m_spid = 0;
    uint8_t m_packetId = 1;
    ByteWriter m_out;
    std::atomic<bool> m_broken{false};
};

} // namespace tessaly::sandbox::tds
