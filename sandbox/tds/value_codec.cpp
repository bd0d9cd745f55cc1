#include "sandbox/tds/value_codec.h"

#include <cmath>
#include <cstring>
#include <QDateTime>
#include <QTimeZone>
#include <QUuid>

#include "sandbox/tds/tds_constants.h"

namespace tessaly::sandbox::tds {

using sql::ColumnInfo;
using sql::Decimal;
namespace TypeId = sql::TypeId;

namespace {

constexpr uint32_t PlpNull = 0xFFFFFFFF;
const QDate BaseDate(1900, 1, 1);

// Bytes of the magnitude of a decimal of the given precision.
int decimalBytes(int precision)
{
    if (precision <= 9)
        return 4;
    if (precision <= 19)
        return 8;
    if (precision <= 28)
        return 12;
    return 16;
}

bool isDecimal(const QVariant& v)
{
    return v.metaType() == QMetaType::fromType<Decimal>();
}

Decimal toDecimal(const QVariant& v, int scale)
{
    if (isDecimal(v))
        return v.value<Decimal>().rescaled(scale);
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
        return Decimal(v.toLongLong(), 0).rescaled(scale);
    case QMetaType::Bool:
        return Decimal(v.toBool() ? 1 : 0, 0).rescaled(scale);
    case QMetaType::Double:
    case QMetaType::Float:
        return Decimal::fromString(QString::number(v.toDouble(), 'f', std::min(scale + 1, 38))).rescaled(scale);
    default:
        return Decimal::fromString(v.toString()).rescaled(scale);
    }
}

QDateTime toDateTime(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.metaType().id() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0), Qt::UTC);
    QDateTime dt = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return dt;
}

QUuid toUuid(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QUuid)
        return v.toUuid();
    if (v.metaType().id() == QMetaType::QByteArray && v.toByteArray().size() == 16)
        return QUuid::fromRfc4122(v.toByteArray());
    return QUuid::fromString(v.toString());
}

void writeMagnitude(ByteWriter& out, __int128 magnitude, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.u8(uint8_t(magnitude & 0xFF));
        magnitude >>= 8;
    }
}

__int128 readMagnitude(ByteReader& in, int bytes)
{
    const uint8_t* p = in.take(size_t(bytes));
    unsigned __int128 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    // More than 38 digits cannot be a valid decimal; keep what fits rather than overflow.
    return __int128(v & ((unsigned __int128)(-1) >> 1));
}

void writeDateTime8(ByteWriter& out, const QDateTime& dt)
{
    const QDateTime utc = dt.timeSpec() == Qt::UTC ? dt : dt.toUTC();
    qint64 days = BaseDate.daysTo(utc.date());
    qint64 ticks = (qint64(utc.time().msecsSinceStartOfDay()) * 3 + 5) / 10;
    if (ticks >= 300LL * 86400) {
        ticks = 0;
        ++days;
    }
    out.u32(uint32_t(int32_t(days)));
    out.u32(uint32_t(ticks));
}

void writeDateTime4(ByteWriter& out, const QDateTime& dt)
{
    const QDateTime utc = dt.timeSpec() == Qt::UTC ? dt : dt.toUTC();
    qint64 days = BaseDate.daysTo(utc.date());
    qint64 minutes = (utc.time().msecsSinceStartOfDay() + 30000) / 60000;
    if (minutes >= 1440) {
        minutes = 0;
        ++days;
    }
    out.u16(uint16_t(days));
    out.u16(uint16_t(minutes));
}

QDateTime dateTimeFrom(qint64 days, qint64 msecs)
{
    return QDateTime(BaseDate.addDays(days), QTime(0, 0), Qt::UTC).addMSecs(msecs);
}

QByteArray readPlp(ByteReader& in)
{
    const uint64_t total = in.u64();
    if (total == 0xFFFFFFFFFFFFFFFFULL)
        return QByteArray(); // null marker handled by the caller through isNull
    QByteArray data;
    for (;;) {
        const uint32_t chunk = in.u32();
        if (chunk == 0)
            break;
        if (int64_t(data.size()) + chunk > MaxValueSize)
            throw ProtocolError("value too large");
        data.append(reinterpret_cast<const char*>(in.take(chunk)), qsizetype(chunk));
    }
    if (data.isNull())
        data = QByteArray("");
    return data;
}

QString utf16FromBytes(const QByteArray& bytes)
{
    if (bytes.size() % 2)
        throw ProtocolError("odd length for UTF-16 text");
    ByteReader r(bytes);
    return r.utf16(size_t(bytes.size() / 2));
}

QByteArray utf16Bytes(const QString& text)
{
    ByteWriter w;
    w.utf16(text);
    return QByteArray(w.buffer().data(), qsizetype(w.size()));
}

bool isCharWire(uint8_t wire)
{
    return wire == Wire::BigVarChar || wire == Wire::BigChar || wire == Wire::NVarChar || wire == Wire::NChar
        || wire == Wire::Text || wire == Wire::NText;
}

bool isUnicodeWire(uint8_t wire)
{
    return wire == Wire::NVarChar || wire == Wire::NChar || wire == Wire::NText;
}

QVariant bytesAsValue(uint8_t wire, const QByteArray& data)
{
    if (isUnicodeWire(wire))
        return utf16FromBytes(data);
    if (isCharWire(wire) || wire == Wire::VarChar || wire == Wire::Char)
        return fromCodePage(data);
    return data;
}

// Fixed-size data (the part after any length prefix) of the numeric-like types.
QVariant readFixed(ByteReader& in, uint8_t wire, uint32_t len, const WireType& type)
{
    switch (wire) {
    case Wire::IntN:
    case Wire::Int1:
    case Wire::Int2:
    case Wire::Int4:
    case Wire::Int8:
        switch (len) {
        case 1: return int(in.u8());
        case 2: return int(int16_t(in.u16()));
        case 4: return int(int32_t(in.u32()));
        case 8: return qlonglong(in.u64());
        }
        break;
    case Wire::BitN:
    case Wire::Bit:
        if (len == 1)
            return in.u8() != 0;
        break;
    case Wire::FltN:
    case Wire::Flt4:
    case Wire::Flt8:
        if (len == 4) {
            const uint32_t bits = in.u32();
            float f;
            std::memcpy(&f, &bits, 4);
            return f;
        }
        if (len == 8) {
            const uint64_t bits = in.u64();
            double d;
            std::memcpy(&d, &bits, 8);
            return d;
        }
        break;
    case Wire::MoneyN:
    case Wire::Money:
    case Wire::Money4:
        if (len == 4)
            return QVariant::fromValue(Decimal(int32_t(in.u32()), 4));
        if (len == 8) {
            const int64_t hi = int32_t(in.u32());
            const uint64_t lo = in.u32();
            return QVariant::fromValue(Decimal(__int128((hi << 32) | int64_t(lo)), 4));
        }
        break;
    case Wire::DateTimeN:
    case Wire::DateTime:
    case Wire::DateTime4:
        if (len == 4) {
            const int days = in.u16();
            const int minutes = in.u16();
            return dateTimeFrom(days, qint64(minutes) * 60000);
        }
        if (len == 8) {
            const int32_t days = int32_t(in.u32());
            const uint32_t ticks = in.u32();
            return dateTimeFrom(days, (qint64(ticks) * 10 + 1) / 3);
        }
        break;
    case Wire::DecimalN:
    case Wire::NumericN:
        if (len >= 1 && len <= 17) {
            const uint8_t sign = in.u8();
            const __int128 magnitude = readMagnitude(in, int(len - 1));
            return QVariant::fromValue(Decimal(sign ? magnitude : -magnitude, type.scale));
        }
        break;
    case Wire::Guid:
        if (len == 16) {
            const uint32_t d1 = in.u32();
            const uint16_t d2 = in.u16();
            const uint16_t d3 = in.u16();
            const uint8_t* d4 = in.take(8);
            return QUuid(d1, d2, d3, d4[0], d4[1], d4[2], d4[3], d4[4], d4[5], d4[6], d4[7]);
        }
        break;
    }
    throw ProtocolError("bad value length for its type");
}

int fixedLength(uint8_t wire)
{
    switch (wire) {
    case Wire::Null: return 0;
    case Wire::Int1: case Wire::Bit: return 1;
    case Wire::Int2: return 2;
    case Wire::Int4: case Wire::DateTime4: case Wire::Flt4: case Wire::Money4: return 4;
    case Wire::Money: case Wire::DateTime: case Wire::Flt8: case Wire::Int8: return 8;
    default: return -1;
    }
}

// The time part of date/time types of later protocol versions: a count of 10^-scale seconds.
qint64 readScaledTime(ByteReader& in, int scale)
{
    const int bytes = scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
    const uint8_t* p = in.take(size_t(bytes));
    qint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    qint64 ms = v;
    for (int s = scale; s < 3; ++s)
        ms *= 10;
    for (int s = 3; s < scale; ++s)
        ms /= 10;
    return ms;
}

qint64 readDays3(ByteReader& in)
{
    const uint8_t* p = in.take(3);
    return qint64(p[0]) | (qint64(p[1]) << 8) | (qint64(p[2]) << 16);
}

QVariant variantValue(ByteReader& in, uint32_t total)
{
    const size_t end = in.position() + total;
    if (total < 2 || total > in.remaining())
        throw ProtocolError("bad sql_variant length");
    WireType base;
    base.wire = in.u8();
    const uint8_t props = in.u8();
    const size_t dataLen = total - 2 - props;
    if (props > total - 2)
        throw ProtocolError("bad sql_variant properties");
    switch (base.wire) {
    case Wire::DecimalN: case Wire::NumericN:
        base.precision = in.u8();
        base.scale = in.u8();
        break;
    case Wire::BigVarChar: case Wire::BigChar: case Wire::NVarChar: case Wire::NChar:
        in.skip(5);
        in.skip(2);
        break;
    case Wire::BigVarBinary: case Wire::BigBinary:
        in.skip(2);
        break;
    default:
        in.skip(props);
    }
    if (in.position() + dataLen != end)
        throw ProtocolError("bad sql_variant layout");
    QVariant v;
    switch (base.wire) {
    case Wire::BigVarChar: case Wire::BigChar: case Wire::NVarChar: case Wire::NChar:
    case Wire::BigVarBinary: case Wire::BigBinary:
        v = bytesAsValue(base.wire, in.bytes(dataLen));
        break;
    default:
        v = readFixed(in, base.wire, uint32_t(dataLen), base);
    }
    return v;
}

void writeVariant(ByteWriter& out, const QVariant& value)
{
    ByteWriter body;
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        body.u8(Wire::Bit); body.u8(0); body.u8(value.toBool() ? 1 : 0);
        break;
    case QMetaType::Int: case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::UChar:
        body.u8(Wire::Int4); body.u8(0); body.u32(uint32_t(value.toInt()));
        break;
    case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
        body.u8(Wire::Int8); body.u8(0); body.u64(uint64_t(value.toLongLong()));
        break;
    case QMetaType::Double: case QMetaType::Float: {
        const double d = value.toDouble();
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        body.u8(Wire::Flt8); body.u8(0); body.u64(bits);
        break;
    }
    case QMetaType::QDateTime: case QMetaType::QDate:
        body.u8(Wire::DateTime); body.u8(0); writeDateTime8(body, toDateTime(value));
        break;
    case QMetaType::QUuid: {
        WireType g{Wire::Guid, 16};
        body.u8(Wire::Guid); body.u8(0);
        ByteWriter tmp;
        writeValue(tmp, g, value);
        body.raw(tmp.buffer().data() + 1, 16);
        break;
    }
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray().left(8000);
        body.u8(Wire::BigVarBinary); body.u8(2); body.u16(uint16_t(8000)); body.raw(b);
        break;
    }
    default:
        if (isDecimal(value)) {
            const Decimal d = value.value<Decimal>();
            const __int128 u = d.unscaled();
            body.u8(Wire::NumericN); body.u8(2); body.u8(38); body.u8(uint8_t(d.scale()));
            body.u8(u < 0 ? 0 : 1);
            writeMagnitude(body, u < 0 ? -u : u, 16);
        } else {
            const QString s = value.toString().left(4000);
            body.u8(Wire::NVarChar); body.u8(7); body.raw(DefaultCollation, 5); body.u16(8000);
            body.utf16(s);
        }
    }
    out.u32(uint32_t(body.size()));
    out.raw(body.buffer().data(), body.size());
}

} // namespace

bool WireType::isPlp() const
{
    return maxLength == 0xFFFF
        && (wire == Wire::BigVarChar || wire == Wire::BigVarBinary || wire == Wire::NVarChar
            || wire == Wire::BigChar || wire == Wire::BigBinary || wire == Wire::NChar || wire == Wire::Xml);
}

bool WireType::isLob() const
{
    return wire == Wire::Text || wire == Wire::NText || wire == Wire::Image;
}

WireType wireTypeFor(const ColumnInfo& c)
{
    WireType t;
    std::memcpy(t.collation, DefaultCollation, 5);
    auto sized = [&](int deflt, int max) { return uint32_t(c.size > 0 && c.size <= max ? c.size : deflt); };
    switch (c.typeId) {
    case TypeId::TinyInt: t = {Wire::IntN, 1}; break;
    case TypeId::SmallInt: t = {Wire::IntN, 2}; break;
    case TypeId::Int: t = {Wire::IntN, 4}; break;
    case TypeId::BigInt: t = {Wire::IntN, 8}; break;
    case TypeId::Bit: t = {Wire::BitN, 1}; break;
    case TypeId::Real: t = {Wire::FltN, 4}; break;
    case TypeId::Float: t = {Wire::FltN, 8}; break;
    case TypeId::Money: t = {Wire::MoneyN, 8}; break;
    case TypeId::SmallMoney: t = {Wire::MoneyN, 4}; break;
    case TypeId::DateTime: t = {Wire::DateTimeN, 8}; break;
    case TypeId::SmallDateTime: t = {Wire::DateTimeN, 4}; break;
    case TypeId::UniqueIdentifier: t = {Wire::Guid, 16}; break;
    case TypeId::Decimal:
    case TypeId::Numeric: {
        const int precision = c.precision >= 1 && c.precision <= 38 ? c.precision : 38;
        const int scale = std::clamp(c.scale, 0, precision);
        t = {c.typeId == TypeId::Decimal ? Wire::DecimalN : Wire::NumericN, uint32_t(decimalBytes(precision) + 1),
             uint8_t(precision), uint8_t(scale)};
        break;
    }
    case TypeId::VarChar:
    case TypeId::Char:
        if (c.size > 8000) {
            t = {Wire::Text, 0x7FFFFFFF};
        } else {
            t = {c.typeId == TypeId::VarChar ? Wire::BigVarChar : Wire::BigChar, sized(8000, 8000)};
        }
        std::memcpy(t.collation, DefaultCollation, 5);
        break;
    case TypeId::NVarChar:
    case TypeId::NChar:
        if (c.size > 8000) {
            t = {Wire::NText, 0x7FFFFFFE};
        } else {
            t = {c.typeId == TypeId::NVarChar ? Wire::NVarChar : Wire::NChar, sized(8000, 8000)};
        }
        std::memcpy(t.collation, DefaultCollation, 5);
        break;
    case TypeId::VarBinary:
    case TypeId::Binary:
        if (c.size > 8000)
            t = {Wire::Image, 0x7FFFFFFF};
        else
            t = {c.typeId == TypeId::VarBinary ? Wire::BigVarBinary : Wire::BigBinary, sized(8000, 8000)};
        break;
    case TypeId::Timestamp: t = {Wire::BigBinary, 8}; break;
    case TypeId::Text: t = {Wire::Text, 0x7FFFFFFF}; std::memcpy(t.collation, DefaultCollation, 5); break;
    case TypeId::NText: t = {Wire::NText, 0x7FFFFFFE}; std::memcpy(t.collation, DefaultCollation, 5); break;
    case TypeId::Image: t = {Wire::Image, 0x7FFFFFFF}; break;
    case TypeId::SqlVariant: t = {Wire::Variant, 8016}; break;
    default:
        // A type nobody declared travels as Unicode text.
        t = {Wire::NVarChar, 8000};
        std::memcpy(t.collation, DefaultCollation, 5);
    }
    return t;
}

ColumnInfo columnInfoFor(const WireType& t)
{
    ColumnInfo c;
    auto set = [&](int typeId, int size) { c.typeId = typeId; c.size = size; };
    switch (t.wire) {
    case Wire::Int1: set(TypeId::TinyInt, 1); break;
    case Wire::Int2: set(TypeId::SmallInt, 2); break;
    case Wire::Int4: set(TypeId::Int, 4); break;
    case Wire::Int8: set(TypeId::BigInt, 8); break;
    case Wire::IntN:
        set(t.maxLength == 1 ? TypeId::TinyInt : t.maxLength == 2 ? TypeId::SmallInt
            : t.maxLength == 8 ? TypeId::BigInt : TypeId::Int, int(t.maxLength));
        break;
    case Wire::Bit: case Wire::BitN: set(TypeId::Bit, 1); break;
    case Wire::Flt4: set(TypeId::Real, 4); break;
    case Wire::Flt8: set(TypeId::Float, 8); break;
    case Wire::FltN: set(t.maxLength == 4 ? TypeId::Real : TypeId::Float, int(t.maxLength)); break;
    case Wire::Money: set(TypeId::Money, 8); break;
    case Wire::Money4: set(TypeId::SmallMoney, 4); break;
    case Wire::MoneyN: set(t.maxLength == 4 ? TypeId::SmallMoney : TypeId::Money, int(t.maxLength)); break;
    case Wire::DateTime: set(TypeId::DateTime, 8); break;
    case Wire::DateTime4: set(TypeId::SmallDateTime, 4); break;
    case Wire::DateTimeN: set(t.maxLength == 4 ? TypeId::SmallDateTime : TypeId::DateTime, int(t.maxLength)); break;
    case Wire::Date: case Wire::DateTime2: case Wire::DateTimeOffset: set(TypeId::DateTime, 8); break;
    case Wire::Time: set(TypeId::VarChar, 16); break;
    case Wire::Guid: set(TypeId::UniqueIdentifier, 16); break;
    case Wire::DecimalN: case Wire::NumericN:
        set(t.wire == Wire::DecimalN ? TypeId::Decimal : TypeId::Numeric, int(t.maxLength));
        c.precision = t.precision;
        c.scale = t.scale;
        break;
    case Wire::BigVarChar: case Wire::VarChar:
        if (t.isPlp()) set(TypeId::Text, 0x7FFFFFFF); else set(TypeId::VarChar, int(t.maxLength));
        break;
    case Wire::BigChar: case Wire::Char: set(TypeId::Char, int(t.maxLength)); break;
    case Wire::NVarChar:
        if (t.isPlp()) set(TypeId::NText, 0x7FFFFFFE); else set(TypeId::NVarChar, int(t.maxLength));
        break;
    case Wire::NChar: set(TypeId::NChar, int(t.maxLength)); break;
    case Wire::BigVarBinary: case Wire::VarBinary:
        if (t.isPlp()) set(TypeId::Image, 0x7FFFFFFF); else set(TypeId::VarBinary, int(t.maxLength));
        break;
    case Wire::BigBinary: case Wire::Binary: set(TypeId::Binary, int(t.maxLength)); break;
    case Wire::Text: set(TypeId::Text, 0x7FFFFFFF); break;
    case Wire::NText: case Wire::Xml: set(TypeId::NText, 0x7FFFFFFE); break;
    case Wire::Image: set(TypeId::Image, 0x7FFFFFFF); break;
    case Wire::Variant: set(TypeId::SqlVariant, 8016); break;
    case Wire::Null: set(TypeId::Int, 4); break;
    default: set(TypeId::NVarChar, 8000);
    }
    return c;
}

ColumnInfo columnInfoForValue(const QVariant& v)
{
    ColumnInfo c;
    switch (v.metaType().id()) {
    case QMetaType::Bool: c.typeId = TypeId::Bit; c.size = 1; break;
    case QMetaType::Int: case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::UChar:
        c.typeId = TypeId::Int; c.size = 4; break;
    case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
        c.typeId = TypeId::BigInt; c.size = 8; break;
    case QMetaType::Float: c.typeId = TypeId::Real; c.size = 4; break;
    case QMetaType::Double: c.typeId = TypeId::Float; c.size = 8; break;
    case QMetaType::QDateTime: case QMetaType::QDate: c.typeId = TypeId::DateTime; c.size = 8; break;
    case QMetaType::QUuid: c.typeId = TypeId::UniqueIdentifier; c.size = 16; break;
    case QMetaType::QByteArray:
        c.typeId = v.toByteArray().size() > 8000 ? TypeId::Image : TypeId::VarBinary;
        c.size = v.toByteArray().size() > 8000 ? 0x7FFFFFFF : 8000;
        break;
    default:
        if (isDecimal(v)) {
            c.typeId = TypeId::Decimal;
            c.precision = 38;
            c.scale = v.value<Decimal>().scale();
            c.size = 17;
        } else {
            const bool large = v.toString().size() > 4000;
            c.typeId = large ? TypeId::NText : TypeId::NVarChar;
            c.size = large ? 0x7FFFFFFE : 8000;
        }
    }
    return c;
}

WireType readTypeInfo(ByteReader& in)
{
    WireType t;
    t.wire = in.u8();
    const int fixed = fixedLength(t.wire);
    if (fixed >= 0) {
        t.maxLength = uint32_t(fixed);
        return t;
    }
    switch (t.wire) {
    case Wire::Guid: case Wire::IntN: case Wire::BitN: case Wire::FltN: case Wire::MoneyN: case Wire::DateTimeN:
    case Wire::VarBinary: case Wire::VarChar: case Wire::Binary: case Wire::Char:
        t.maxLength = in.u8();
        return t;
    case Wire::DecimalN: case Wire::NumericN:
        t.maxLength = in.u8();
        t.precision = in.u8();
        t.scale = in.u8();
        if (t.precision < 1 || t.precision > 38 || t.scale > t.precision || t.maxLength < 2 || t.maxLength > 17)
            throw ProtocolError("bad decimal type");
        return t;
    case Wire::BigVarBinary: case Wire::BigBinary:
        t.maxLength = in.u16();
        return t;
    case Wire::BigVarChar: case Wire::BigChar: case Wire::NVarChar: case Wire::NChar:
        t.maxLength = in.u16();
        std::memcpy(t.collation, in.take(5), 5);
        return t;
    case Wire::Text: case Wire::NText:
        t.maxLength = in.u32();
        std::memcpy(t.collation, in.take(5), 5);
        return t;
    case Wire::Image: case Wire::Variant:
        t.maxLength = in.u32();
        return t;
    case Wire::Date:
        t.maxLength = 3;
        return t;
    case Wire::Time: case Wire::DateTime2: case Wire::DateTimeOffset:
        t.scale = in.u8();
        if (t.scale > 7)
            throw ProtocolError("bad time scale");
        return t;
    default:
        throw ProtocolError("unsupported data type");
    }
}

void writeTypeInfo(ByteWriter& out, const WireType& t)
{
    out.u8(t.wire);
    switch (t.wire) {
    case Wire::Guid: case Wire::IntN: case Wire::BitN: case Wire::FltN: case Wire::MoneyN: case Wire::DateTimeN:
        out.u8(uint8_t(t.maxLength));
        break;
    case Wire::DecimalN: case Wire::NumericN:
        out.u8(uint8_t(t.maxLength));
        out.u8(t.precision);
        out.u8(t.scale);
        break;
    case Wire::BigVarBinary: case Wire::BigBinary:
        out.u16(uint16_t(t.maxLength));
        break;
    case Wire::BigVarChar: case Wire::BigChar: case Wire::NVarChar: case Wire::NChar:
        out.u16(uint16_t(t.maxLength));
        out.raw(t.collation, 5);
        break;
    case Wire::Text: case Wire::NText:
        out.u32(t.maxLength);
        out.raw(t.collation, 5);
        break;
    case Wire::Image: case Wire::Variant:
        out.u32(t.maxLength);
        break;
    default:
        break;
    }
}

QVariant readValue(ByteReader& in, const WireType& t, ValueContext context)
{
    const int fixed = fixedLength(t.wire);
    if (fixed == 0)
        return {};
    if (fixed > 0)
        return readFixed(in, t.wire, uint32_t(fixed), t);
    switch (t.wire) {
    case Wire::Guid: case Wire::IntN: case Wire::BitN: case Wire::FltN: case Wire::MoneyN: case Wire::DateTimeN:
    case Wire::DecimalN: case Wire::NumericN: {
        const uint8_t len = in.u8();
        if (len == 0)
            return {};
        return readFixed(in, t.wire, len, t);
    }
    case Wire::VarBinary: case Wire::VarChar: case Wire::Binary: case Wire::Char: {
        const uint8_t len = in.u8();
        if (len == 0xFF)
            return {};
        return bytesAsValue(t.wire, in.bytes(len));
    }
    case Wire::BigVarBinary: case Wire::BigBinary: case Wire::BigVarChar: case Wire::BigChar:
    case Wire::NVarChar: case Wire::NChar: case Wire::Xml: {
        if (t.isPlp() || t.wire == Wire::Xml) {
            const size_t at = in.position();
            if (in.u64() == 0xFFFFFFFFFFFFFFFFULL)
                return {};
            in.seek(at);
            return bytesAsValue(t.wire == Wire::Xml ? Wire::NVarChar : t.wire, readPlp(in));
        }
        const uint16_t len = in.u16();
        if (len == 0xFFFF)
            return {};
        if (len > t.maxLength)
            throw ProtocolError("value longer than its type");
        return bytesAsValue(t.wire, in.bytes(len));
    }
    case Wire::Text: case Wire::NText: case Wire::Image: {
        uint32_t len;
        if (context == ValueContext::Row) {
            const uint8_t ptrLen = in.u8();
            if (ptrLen == 0)
                return {};
            in.skip(ptrLen);
            in.skip(8); // timestamp
            len = in.u32();
        } else {
            len = in.u32();
            if (len == PlpNull)
                return {};
        }
        if (len > uint32_t(MaxValueSize))
            throw ProtocolError("value too large");
        return bytesAsValue(t.wire, in.bytes(len));
    }
    case Wire::Variant: {
        const uint32_t len = in.u32();
        if (len == 0)
            return {};
        return variantValue(in, len);
    }
    case Wire::Date: case Wire::Time: case Wire::DateTime2: case Wire::DateTimeOffset: {
        const uint8_t len = in.u8();
        if (len == 0)
            return {};
        const size_t end = in.position() + len;
        QVariant v;
        if (t.wire == Wire::Time) {
            const qint64 ms = readScaledTime(in, t.scale);
            v = QTime::fromMSecsSinceStartOfDay(int(ms % 86400000)).toString(QStringLiteral("HH:mm:ss.zzz"));
        } else {
            const qint64 ms = t.wire == Wire::Date ? 0 : readScaledTime(in, t.scale);
            const qint64 days = readDays3(in);
            v = QDateTime(QDate(1, 1, 1).addDays(days), QTime(0, 0), Qt::UTC).addMSecs(ms);
            if (t.wire == Wire::DateTimeOffset)
                in.skip(2);
        }
        if (in.position() != end)
            throw ProtocolError("bad date/time length");
        return v;
    }
    default:
        throw ProtocolError("unsupported data type");
    }
}

void writeValue(ByteWriter& out, const WireType& t, const QVariant& v)
{
    const bool null = !v.isValid() || v.isNull();
    switch (t.wire) {
    case Wire::IntN:
        if (null) { out.u8(0); return; }
        out.u8(uint8_t(t.maxLength));
        switch (t.maxLength) {
        case 1: out.u8(uint8_t(v.toLongLong())); break;
        case 2: out.u16(uint16_t(v.toLongLong())); break;
        case 4: out.u32(uint32_t(v.toLongLong())); break;
        default: out.u64(uint64_t(v.toLongLong())); break;
        }
        return;
    case Wire::BitN:
        if (null) { out.u8(0); return; }
        out.u8(1);
        out.u8(v.metaType().id() == QMetaType::QString ? (v.toString() == QLatin1String("1") || v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                                                       : v.toBool());
        return;
    case Wire::FltN:
        if (null) { out.u8(0); return; }
        out.u8(uint8_t(t.maxLength));
        if (t.maxLength == 4) {
            const float f = v.toFloat();
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            out.u32(bits);
        } else {
            const double d = v.toDouble();
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            out.u64(bits);
        }
        return;
    case Wire::MoneyN: {
        if (null) { out.u8(0); return; }
        const __int128 u = toDecimal(v, 4).unscaled();
        out.u8(uint8_t(t.maxLength));
        if (t.maxLength == 4) {
            out.u32(uint32_t(int32_t(u)));
        } else {
            const int64_t m = int64_t(u);
            out.u32(uint32_t(uint64_t(m) >> 32));
            out.u32(uint32_t(uint64_t(m) & 0xFFFFFFFF));
        }
        return;
    }
    case Wire::DateTimeN: {
        const QDateTime dt = null ? QDateTime() : toDateTime(v);
        if (!dt.isValid()) { out.u8(0); return; }
        out.u8(uint8_t(t.maxLength));
        if (t.maxLength == 4)
            writeDateTime4(out, dt);
        else
            writeDateTime8(out, dt);
        return;
    }
    case Wire::DecimalN:
    case Wire::NumericN: {
        if (null) { out.u8(0); return; }
        const __int128 u = toDecimal(v, t.scale).unscaled();
        const __int128 magnitude = u < 0 ? -u : u;
        int bytes = decimalBytes(t.precision);
        if (bytes < 16 && (magnitude >> (bytes * 8)) != 0)
            bytes = 16;
        out.u8(uint8_t(bytes + 1));
        out.u8(u < 0 ? 0 : 1);
        writeMagnitude(out, magnitude, bytes);
        return;
    }
    case Wire::Guid: {
        const QUuid g = null ? QUuid() : toUuid(v);
        if (null) { out.u8(0); return; }
        out.u8(16);
        out.u32(g.data1);
        out.u16(g.data2);
        out.u16(g.data3);
        out.raw(g.data4, 8);
        return;
    }
    case Wire::BigVarChar: case Wire::BigChar: case Wire::NVarChar: case Wire::NChar:
    case Wire::BigVarBinary: case Wire::BigBinary: {
        if (null) { out.u16(0xFFFF); return; }
        QByteArray data = isUnicodeWire(t.wire) ? utf16Bytes(v.toString())
                        : isCharWire(t.wire)    ? toCodePage(v.toString())
                                                : v.toByteArray();
        if (uint32_t(data.size()) > t.maxLength)
            data.truncate(qsizetype(t.maxLength & ~uint32_t(isUnicodeWire(t.wire) ? 1 : 0)));
        out.u16(uint16_t(data.size()));
        out.raw(data);
        return;
    }
    case Wire::Text: case Wire::NText: case Wire::Image: {
        if (null) { out.u8(0); return; }
        const QByteArray data = t.wire == Wire::NText ? utf16Bytes(v.toString())
                              : t.wire == Wire::Text  ? toCodePage(v.toString())
                                                      : v.toByteArray();
        static const uint8_t textPointer[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        static const uint8_t timestamp[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        out.u8(16);
        out.raw(textPointer, 16);
        out.raw(timestamp, 8);
        out.u32(uint32_t(data.size()));
        out.raw(data);
        return;
    }
    case Wire::Variant:
        if (null) { out.u32(0); return; }
        writeVariant(out, v);
        return;
    default:
        throw ProtocolError("cannot write this data type");
    }
}

namespace {
// Windows-1252 characters at 0x80..0x9F; 0 where the code page leaves a hole.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
} // namespace

QByteArray toCodePage(const QString& text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        char b = '?';
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            b = char(c);
        } else {
            for (int k = 0; k < 32; ++k)
                if (Cp1252High[k] == c) {
                    b = char(0x80 + k);
                    break;
                }
        }
        out[i] = b;
    }
    return out;
}

QString fromCodePage(const QByteArray& bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uint8_t b = uint8_t(bytes[i]);
        char16_t c = b;
        if (b >= 0x80 && b < 0xA0)
            c = Cp1252High[b - 0x80] ? Cp1252High[b - 0x80] : b;
        out[i] = QChar(c);
    }
    return out;
}

} // namespace tessaly::sandbox::tds
