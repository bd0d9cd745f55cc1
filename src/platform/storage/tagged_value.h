#pragma once

#include <cstdint>
#include <stdexcept>
#include <QByteArray>
#include <QString>

namespace tessaly::storage {

// The tags of the value encoding every stream of Tessaly's compound files uses.
namespace Tag {
constexpr std::uint8_t Int8 = 2;
constexpr std::uint8_t Int16 = 3;
constexpr std::uint8_t Int32 = 4;
constexpr std::uint8_t ShortString = 6;
constexpr std::uint8_t False = 8;
constexpr std::uint8_t True = 9;
constexpr std::uint8_t LongString = 12;
constexpr std::uint8_t Date = 17;
} // namespace Tag

// A malformed or truncated stream.
class EStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Appends tagged values: the smallest integer tag that holds the value, tag 6 for strings under
// 256 bytes and tag 12 above, 8/9 for booleans, 17 for dates (days since 30 December 1899).
class TaggedWriter {
public:
    void writeInteger(std::int32_t value);
    void writeString(const QString& text);
    void writeBytes(const QByteArray& bytes);
    void writeBoolean(bool value);
    void writeDate(double value);

    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Reads tagged values in order; any other tag than the kind expects, or a value cut short,
// throws EStreamError.
class TaggedReader {
public:
    explicit TaggedReader(const QByteArray& bytes) : m_bytes(bytes) {}

    bool atEnd() const { return m_pos >= m_bytes.size(); }
    qsizetype pos() const { return m_pos; }

    std::int32_t readInteger();
    QString readString();
    QByteArray readBytes();
    bool readBoolean();
    double readDate();

private:
    std::uint8_t tag(const char* kind);
    const char* take(qsizetype count);

    QByteArray m_bytes;
    qsizetype m_pos = 0;
};

// Compound-file strings are UTF-8; bytes that are not valid UTF-8 read as Windows-1252.
QString decodeStoredText(const QByteArray& bytes);

} // namespace tessaly::storage
