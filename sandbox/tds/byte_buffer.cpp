/*
 * Reads and writes the fixed-width integers and UTF-16 text of protocol messages, little-endian
 * except the be variants. Every ByteReader read goes through take, which checks the count against
 * what remains and advances the position, so a short message throws TruncatedError and a bad seek
 * ProtocolError. ByteWriter appends to a std::string and can later overwrite a 16-bit field
 * written earlier, such as a length known only after the body.
 */
#include "sandbox/tds/byte_buffer.h"

#include <cstring>

namespace tessaly::sandbox::tds {

void ByteReader::seek(size_t position)
{
    if (position > m_size)
        throw ProtocolError("offset beyond the end of the message");
    m_pos = position;
}

const uint8_t* ByteReader::take(size_t count)
{
    // Compared against the remaining bytes rather than m_pos + count, so a huge count cannot
    // overflow; seek and take keep m_pos at or below m_size.
    if (count > m_size - m_pos)
        throw TruncatedError();
    const uint8_t* p = m_data + m_pos;
    m_pos += count;
    return p;
}

uint8_t ByteReader::u8()
{
    return *take(1);
}

uint16_t ByteReader::u16()
{
    const uint8_t* p = take(2);
    return uint16_t(p[0] | (p[1] << 8));
}

uint16_t ByteReader::u16be()
{
    const uint8_t* p = take(2);
    return uint16_t((p[0] << 8) | p[1]);
}

uint32_t ByteReader::u32()
{
    const uint8_t* p = take(4);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint32_t ByteReader::u32be()
{
    const uint8_t* p = take(4);
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint64_t ByteReader::u64()
{
    const uint64_t lo = u32();
    const uint64_t hi = u32();
    return lo | (hi << 32);
}

QByteArray ByteReader::bytes(size_t count)
{
    const uint8_t* p = take(count);
    return QByteArray(reinterpret_cast<const char*>(p), qsizetype(count));
}

QString ByteReader::utf16(size_t chars)
{
    // Checked before take so chars * 2 cannot overflow.
    if (chars > (m_size - m_pos) / 2)
        throw TruncatedError();
    const uint8_t* p = take(chars * 2);
    QString s(qsizetype(chars), Qt::Uninitialized);
    for (size_t i = 0; i < chars; ++i)
        s[qsizetype(i)] = QChar(char16_t(p[2 * i] | (p[2 * i + 1] << 8)));
    return s;
}

void ByteWriter::u16(uint16_t v)
{
    const char b[2] = {char(v), char(v >> 8)};
    m_buf.append(b, 2);
}

void ByteWriter::u16be(uint16_t v)
{
    const char b[2] = {char(v >> 8), char(v)};
    m_buf.append(b, 2);
}

void ByteWriter::u32(uint32_t v)
{
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    m_buf.append(b, 4);
}

void ByteWriter::u32be(uint32_t v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    m_buf.append(b, 4);
}

void ByteWriter::u64(uint64_t v)
{
    char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = char(v >> (8 * i));
    m_buf.append(b, 8);
}

void ByteWriter::utf16(const QString& text)
{
    const size_t at = m_buf.size();
    // Grows the buffer once and fills it in place, low byte first per UTF-16 unit.
    m_buf.resize(at + size_t(text.size()) * 2);
    char* p = m_buf.data() + at;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        p[2 * i] = char(c & 0xFF);
        p[2 * i + 1] = char(c >> 8);
    }
}

void ByteWriter::bVarChar(const QString& text)
{
    // Text beyond 255 units is cut so the count fits its byte; usVarChar cuts at 65535.
    const QString t = text.left(255);
    u8(uint8_t(t.size()));
    utf16(t);
}

void ByteWriter::usVarChar(const QString& text)
{
    const QString t = text.left(65535);
    u16(uint16_t(t.size()));
    utf16(t);
}

void ByteWriter::patchU16(size_t at, uint16_t v)
{
    // No bounds check: at + 1 must already lie inside the buffer.
    m_buf[at] = char(v & 0xFF);
    m_buf[at + 1] = char(v >> 8);
}

} // namespace tessaly::sandbox::tds
