/*
 * Packs each row into one contiguous run inside large chunks: a 4-byte cell count, then each cell
 * as a one-byte Tag followed by its payload. store sizes a row with encodedSize and then writes it
 * with encode, so the two must agree byte for byte; readers walk the cells with decode and skip.
 * Every public method takes m_lock. Rows are pointers into the chunks, so replace and remove leave
 * old bytes in place until the cache is destroyed.
 */
#include "platform/ado/row_cache.h"

#include <cstring>
#include <QByteArray>
#include <QDateTime>
#include <QMutexLocker>
#include <QUuid>

#include "platform/sql/types.h"

namespace tessaly::ado {

namespace {

// The position of each tag is the byte written for it, and encode and decode both rely on this
// order.
enum Tag : std::uint8_t {
    Null, False, True, Int32, Int64, Float32, Float64, String, Bytes, DateTime, Uuid, Decimal, Other
};

// Chunks are 1 MiB, unless a single row needs more.
constexpr qsizetype ChunkSize = 1 << 20;

// Gives the exact bytes encode writes for the value: one tag byte plus payload. Text is 1 + 4
// length bytes + 2 per UTF-16 unit, so "abc" takes 11. Short and UChar take the Int32 form, UInt
// the Int64 form. A Decimal is 1 + 16 + 1 = 18.
qsizetype encodedSize(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return 1;
    switch (v.typeId()) {
    case QMetaType::Bool: return 1;
    case QMetaType::Int: case QMetaType::Short: case QMetaType::UChar: return 5;
    case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong: return 9;
    case QMetaType::Float: return 5;
    case QMetaType::Double: return 9;
    case QMetaType::QString: return 5 + qsizetype(v.toString().size()) * 2;
    case QMetaType::QByteArray: return 5 + v.toByteArray().size();
    case QMetaType::QDateTime: return 9;
    case QMetaType::QUuid: return 17;
    default:
        if (v.typeId() == qMetaTypeId<sql::Decimal>())
            return 18;
        return 5 + qsizetype(v.toString().size()) * 2;
    }
}

// memcpy is used because cells are packed without alignment, so a value may start at any byte.
template <class T>
char* put(char* at, const T& value)
{
    std::memcpy(at, &value, sizeof(T));
    return at + sizeof(T);
}

template <class T>
T take(const char*& at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    at += sizeof(T);
    return value;
}

// The length counts UTF-16 code units, and the units are copied raw in host byte order.
char* putText(char* at, Tag tag, const QString& text)
{
    *at++ = char(tag);
    at = put<std::uint32_t>(at, std::uint32_t(text.size()));
    std::memcpy(at, text.constData(), size_t(text.size()) * 2);
    return at + text.size() * 2;
}

// Writes one cell and returns the byte just past it. UInt and ULongLong are written as signed
// 64-bit. A QDateTime keeps only its milliseconds since the epoch, so it decodes in UTC.
char* encode(char* at, const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        *at++ = char(Null);
        return at;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        *at++ = char(v.toBool() ? True : False);
        return at;
    case QMetaType::Int: case QMetaType::Short: case QMetaType::UChar:
        *at++ = char(Int32);
        return put<std::int32_t>(at, v.toInt());
    case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
        *at++ = char(Int64);
        return put<std::int64_t>(at, v.toLongLong());
    case QMetaType::Float:
        *at++ = char(Float32);
        return put<float>(at, v.toFloat());
    case QMetaType::Double:
        *at++ = char(Float64);
        return put<double>(at, v.toDouble());
    case QMetaType::QString:
        return putText(at, String, v.toString());
    case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        *at++ = char(Bytes);
        at = put<std::uint32_t>(at, std::uint32_t(bytes.size()));
        std::memcpy(at, bytes.constData(), size_t(bytes.size()));
        return at + bytes.size();
    }
    case QMetaType::QDateTime:
        *at++ = char(DateTime);
        return put<std::int64_t>(at, v.toDateTime().toMSecsSinceEpoch());
    case QMetaType::QUuid: {
        *at++ = char(Uuid);
        // The 16 bytes are in RFC 4122 order, with no length prefix.
        const QByteArray raw = v.toUuid().toRfc4122();
        std::memcpy(at, raw.constData(), 16);
        return at + 16;
    }
    default:
        if (v.typeId() == qMetaTypeId<sql::Decimal>()) {
            const auto d = v.value<sql::Decimal>();
            *at++ = char(Decimal);
            // A 16-byte unscaled integer, then the scale in one byte.
            at = put<__int128>(at, d.unscaled());
            *at++ = char(d.scale());
            return at;
        }
        // Any other type is kept as its text under Other, and it decodes as a QString, not its
        // original type.
        return putText(at, Other, v.toString());
    }
}

QString takeText(const char*& at)
{
    const auto length = take<std::uint32_t>(at);
    QString text(qsizetype(length), Qt::Uninitialized);
    std::memcpy(text.data(), at, size_t(length) * 2);
    at += qsizetype(length) * 2;
    return text;
}

// Reads one cell and leaves `at` on the next cell. String and Other both come back as QString.
QVariant decode(const char*& at)
{
    const auto tag = Tag(std::uint8_t(*at++));
    switch (tag) {
    case Null: return QVariant();
    case False: return QVariant(false);
    case True: return QVariant(true);
    case Int32: return QVariant(take<std::int32_t>(at));
    case Int64: return QVariant(qlonglong(take<std::int64_t>(at)));
    case Float32: return QVariant(take<float>(at));
    case Float64: return QVariant(take<double>(at));
    case String: case Other: return QVariant(takeText(at));
    case Bytes: {
        const auto length = take<std::uint32_t>(at);
        QByteArray bytes(at, qsizetype(length));
        at += length;
        return QVariant(bytes);
    }
    case DateTime: return QVariant(QDateTime::fromMSecsSinceEpoch(take<std::int64_t>(at), Qt::UTC));
    case Uuid: {
        const QUuid id = QUuid::fromRfc4122(QByteArrayView(at, 16));
        at += 16;
        return QVariant(id);
    }
    case Decimal: {
        const auto unscaled = take<__int128>(at);
        const int scale = std::uint8_t(*at++);
        return QVariant::fromValue(sql::Decimal(unscaled, scale));
    }
    }
    return QVariant();
}

// Cells vary in width and no offsets are kept, so skipping means decoding. Reaching column n
// therefore costs n decodes.
void skip(const char*& at)
{
    (void)decode(at);
}

} // namespace

// The size starts at 4 for the cell count. When the row does not fit the current chunk, a new
// chunk is taken and the old chunk's tail stays unused. For example, with 900000 of 1048576 bytes
// used, a 200000-byte row opens a new 1 MiB chunk. A row larger than 1 MiB gets a chunk of exactly
// its size.
const char* RowCache::store(const QList<QVariant>& values)
{
    qsizetype size = 4;
    for (const QVariant& v : values)
        size += encodedSize(v);
    if (m_chunks.empty() || m_chunkUsed + size > m_chunkSize) {
        m_chunkSize = std::max(ChunkSize, size);
        // every byte is written before it is read: no need to clear a chunk first
        m_chunks.push_back(std::make_unique_for_overwrite<char[]>(size_t(m_chunkSize)));
        m_chunkUsed = 0;
        m_bytes += m_chunkSize;
    }
    char* start = m_chunks.back().get() + m_chunkUsed;
    // The pointer stays valid as the vector grows, because only the unique_ptrs move, never the
    // buffers.
    char* at = put<std::uint32_t>(start, std::uint32_t(values.size()));
    for (const QVariant& v : values)
        at = encode(at, v);
    m_chunkUsed += at - start;
    return start;
}

void RowCache::append(const QList<QVariant>& values)
{
    QMutexLocker lock(&m_lock);
    m_rows.push_back(store(values));
}

QList<QVariant> RowCache::row(qsizetype index) const
{
    QMutexLocker lock(&m_lock);
    if (index < 0 || index >= qsizetype(m_rows.size()))
        return {};
    const char* at = m_rows[size_t(index)];
    const auto count = take<std::uint32_t>(at);
    QList<QVariant> values;
    values.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        values << decode(at);
    return values;
}

QVariant RowCache::value(qsizetype index, int column) const
{
    QMutexLocker lock(&m_lock);
    if (index < 0 || index >= qsizetype(m_rows.size()) || column < 0)
        return {};
    const char* at = m_rows[size_t(index)];
    const auto count = take<std::uint32_t>(at);
    // A column at or past the row's cell count gives an invalid QVariant.
    if (std::uint32_t(column) >= count)
        return {};
    for (int i = 0; i < column; ++i)
        skip(at);
    return decode(at);
}

void RowCache::replace(qsizetype index, const QList<QVariant>& values)
{
    QMutexLocker lock(&m_lock);
    if (index >= 0 && index < qsizetype(m_rows.size()))
        m_rows[size_t(index)] = store(values);
}

void RowCache::insert(qsizetype index, const QList<QVariant>& values)
{
    QMutexLocker lock(&m_lock);
    // A negative index inserts at the front, and one past the end appends.
    index = std::clamp<qsizetype>(index, 0, qsizetype(m_rows.size()));
    m_rows.insert(m_rows.begin() + index, store(values));
}

void RowCache::remove(qsizetype index)
{
    QMutexLocker lock(&m_lock);
    // Only the row pointer is erased; its bytes remain in their chunk.
    if (index >= 0 && index < qsizetype(m_rows.size()))
        m_rows.erase(m_rows.begin() + index);
}

qsizetype RowCache::count() const
{
    QMutexLocker lock(&m_lock);
    return qsizetype(m_rows.size());
}

void RowCache::setComplete()
{
    QMutexLocker lock(&m_lock);
    m_complete = true;
}

bool RowCache::isComplete() const
{
    QMutexLocker lock(&m_lock);
    return m_complete;
}

qsizetype RowCache::bytesHeld() const
{
    QMutexLocker lock(&m_lock);
    // Counts whole chunks plus the row pointer array's capacity.
    return m_bytes + qsizetype(m_rows.capacity() * sizeof(const char*));
}

} // namespace tessaly::ado
