#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <QByteArray>
#include <QString>

namespace tessaly::sandbox::tds {

// The client sent something the protocol does not allow; the connection is closed.
class ProtocolError : public std::runtime_error {
public:
    explicit ProtocolError(const std::string& what) : std::runtime_error(what) {}
};

// The message ended before a value it announced; more bytes may still arrive on a stream.
class TruncatedError : public ProtocolError {
public:
    TruncatedError() : ProtocolError("message ends too early") {}
};

// Reads little-endian values from a buffer it does not own; every read is bounds-checked.
class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    explicit ByteReader(const QByteArray& bytes)
        : m_data(reinterpret_cast<const uint8_t*>(bytes.constData())), m_size(size_t(bytes.size())) {}

    size_t position() const { return m_pos; }
    size_t remaining() const { return m_size - m_pos; }
    bool atEnd() const { return m_pos >= m_size; }
    void seek(size_t position);

    uint8_t u8();
    uint16_t u16();
    uint16_t u16be();
    uint32_t u32();
    uint32_t u32be();
    uint64_t u64();
    const uint8_t* take(size_t count);
    QByteArray bytes(size_t count);
    void skip(size_t count) { take(count); }
    // UTF-16LE text of `chars` characters.
    QString utf16(size_t chars);
    QString bVarChar() { return utf16(u8()); }
    QString usVarChar() { return utf16(u16()); }

    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_pos = 0;
};

// Appends little-endian values to a growing buffer.
class ByteWriter {
public:
    void u8(uint8_t v) { m_buf.push_back(char(v)); }
    void u16(uint16_t v);
    void u16be(uint16_t v);
    void u32(uint32_t v);
    void u32be(uint32_t v);
    void u64(uint64_t v);
    void raw(const void* data, size_t size) { m_buf.append(static_cast<const char*>(data), size); }
    void raw(const QByteArray& bytes) { m_buf.append(bytes.constData(), size_t(bytes.size())); }
    void utf16(const QString& text);
    // B_VARCHAR / US_VARCHAR: a character count (capped to what the length field holds) and the text.
    void bVarChar(const QString& text);
    void usVarChar(const QString& text);
    // Overwrites a 16-bit value written earlier (token lengths).
    void patchU16(size_t at, uint16_t v);

    size_t size() const { return m_buf.size(); }
    std::string& buffer() { return m_buf; }
    const std::string& buffer() const { return m_buf; }
    void clear() { m_buf.clear(); }

private:
    std::string m_buf;
};

} // namespace tessaly::sandbox::tds
