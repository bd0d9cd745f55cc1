/*
 * Encodes values as a one-byte tag followed by a little-endian payload, and reads them back.
 * TaggedWriter appends to its own byte array. TaggedReader keeps a copy and a read position, and
 * throws EStreamError when the next tag is not the kind asked for or the payload runs past the
 * end. No field names are stored, so values must be read in the order and kind they were written.
 * Strings go out as UTF-8 and come back through decodeStoredText.
 */
#include "platform/storage/tagged_value.h"

#include <cstring>
#include <QStringDecoder>

namespace tessaly::storage {

namespace {

// Writes the lowest byte first and only the low `size` bytes: 0x1234 with size 2 appends 0x34,
// then 0x12.
void appendLittleEndian(QByteArray& out, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// The cast to unsigned char keeps bytes at or above 0x80 from sign-extending into the higher bits.
std::uint64_t littleEndian(const char* p, int size)
{
    std::uint64_t v = 0;
    for (int i = 0; i < size; ++i)
        v |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

// Windows-1252 for 0x80..0x9F; the rest of the upper half is Latin-1. Undefined bytes map to
// the C1 control of the same value, as Windows itself does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

// The whole array is decoded as UTF-8 first. A single invalid sequence anywhere drops that result,
// and every byte is then mapped on its own. For example 0x41 0xE9 is not valid UTF-8, so it reads
// as 'A' followed by U+00E9.
QString decodeStoredText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    text.clear();
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text.append(QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b)));
    }
    return text;
}

// Picks the narrowest of three widths. The cast to an unsigned type of that width keeps the
// two's-complement bits: 100 gives Int8 and 0x64, -200 gives Int16 and 0x38 0xFF, and 40000 gives
// Int32 and 0x40 0x9C 0x00 0x00.
void TaggedWriter::writeInteger(std::int32_t value)
{
    if (value >= -128 && value <= 127) {
        m_bytes.append(char(Tag::Int8));
        appendLittleEndian(m_bytes, std::uint64_t(std::uint8_t(value)), 1);
    } else if (value >= -32768 && value <= 32767) {
        m_bytes.append(char(Tag::Int16));
        appendLittleEndian(m_bytes, std::uint64_t(std::uint16_t(value)), 2);
    } else {
        m_bytes.append(char(Tag::Int32));
        appendLittleEndian(m_bytes, std::uint64_t(std::uint32_t(value)), 4);
    }
}

// The UTF-8 byte count, not the character count, decides between the short and the long form.
void TaggedWriter::writeString(const QString& text)
{
    writeBytes(text.toUtf8());
}

// Below 256 the length fits the single length byte; from 256 on it takes four bytes. So 300 bytes
// are written as tag 12, then 0x2C 0x01 0x00 0x00, then the data.
void TaggedWriter::writeBytes(const QByteArray& bytes)
{
    if (bytes.size() < 256) {
        m_bytes.append(char(Tag::ShortString));
        m_bytes.append(char(bytes.size()));
    } else {
        m_bytes.append(char(Tag::LongString));
        appendLittleEndian(m_bytes, std::uint64_t(bytes.size()), 4);
    }
    m_bytes.append(bytes);
}

void TaggedWriter::writeBoolean(bool value)
{
    m_bytes.append(char(value ? Tag::True : Tag::False));
}

// Stores the eight raw bytes of the double; memcpy moves the bits without reading the double
// through a pointer of another type.
void TaggedWriter::writeDate(double value)
{
    m_bytes.append(char(Tag::Date));
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    appendLittleEndian(m_bytes, bits, 8);
}

// Consumes the tag byte; `kind` only names the expected value in the error.
std::uint8_t TaggedReader::tag(const char* kind)
{
    if (atEnd())
        throw EStreamError(std::string("the stream ends where ") + kind + " was expected");
    return static_cast<std::uint8_t>(m_bytes[m_pos++]);
}

const char* TaggedReader::take(qsizetype count)
{
    // Comparing with what is left, rather than adding count to m_pos, cannot overflow. The
    // returned pointer points into m_bytes.
    if (count < 0 || count > m_bytes.size() - m_pos)
        throw EStreamError("the stream ends inside a value");
    const char* p = m_bytes.constData() + m_pos;
    m_pos += count;
    return p;
}

std::int32_t TaggedReader::readInteger()
{
    const std::uint8_t t = tag("an integer");
    // Each width is sign-extended by the cast to the signed type of its size, so an Int8 payload
    // of 0xFF reads as -1. Any of the three widths is accepted, whatever the value.
    switch (t) {
    case Tag::Int8:
        return std::int8_t(littleEndian(take(1), 1));
    case Tag::Int16:
        return std::int16_t(littleEndian(take(2), 2));
    case Tag::Int32:
        return std::int32_t(std::uint32_t(littleEndian(take(4), 4)));
    default:
        throw EStreamError("invalid property value: tag " + std::to_string(t) + " where an integer was expected");
    }
}

QByteArray TaggedReader::readBytes()
{
    const std::uint8_t t = tag("a string");
    qsizetype length = 0;
    if (t == Tag::ShortString)
        length = qsizetype(littleEndian(take(1), 1));
    else if (t == Tag::LongString)
        length = qsizetype(littleEndian(take(4), 4));
    else
        throw EStreamError("invalid property value: tag " + std::to_string(t) + " where a string was expected");
    // The length is checked against what is left before anything is allocated.
    return QByteArray(take(length), length);
}

QString TaggedReader::readString()
{
    return decodeStoredText(readBytes());
}

bool TaggedReader::readBoolean()
{
    const std::uint8_t t = tag("a boolean");
    if (t == Tag::True)
        return true;
    if (t == Tag::False)
        return false;
    throw EStreamError("invalid property value: tag " + std::to_string(t) + " where a boolean was expected");
}

double TaggedReader::readDate()
{
    const std::uint8_t t = tag("a date");
    if (t != Tag::Date)
        throw EStreamError("invalid property value: tag " + std::to_string(t) + " where a date was expected");
    const std::uint64_t bits = littleEndian(take(8), 8);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace tessaly::storage
