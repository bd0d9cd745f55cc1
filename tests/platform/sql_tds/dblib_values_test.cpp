/*
 * Tests decoding of db-lib binary values into QVariants. Each input is made by db-lib itself
 * through dbconvert_ps from text, so the bytes are exactly what the library would hand over;
 * valueFromDblib then reads them. Datetimes also go back through dblibDateTime and must match
 * db-lib's own day count and time ticks. The mapping from server column metadata to TypeId is
 * checked last.
 */
#include <cstring>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QUuid>

#include "platform/sql/tds/dblib_parameters.h"
#include "platform/sql/tds/dblib_values.h"
#include "platform/sql/types.h"

using namespace tessaly::sql;
using namespace tessaly::sql::tds;

namespace {

// A value in db-lib's own binary form, made by db-lib from text.
template <typename T>
T fromText(const char* text, int type, int precision = 0, int scale = 0)
{
    T out;
    // Zeroed so any bytes the conversion leaves untouched are the same on every call.
    std::memset(&out, 0, sizeof out);
    // Precision and scale are passed only when precision is non-zero; otherwise a null type-info
    // pointer leaves db-lib's defaults for the target type.
    DBTYPEINFO info{precision, scale};
    const DBINT n = dbconvert_ps(nullptr, SYBCHAR, reinterpret_cast<const BYTE*>(text), DBINT(std::strlen(text)),
                                 type, reinterpret_cast<BYTE*>(&out), sizeof out, precision ? &info : nullptr);
    // A non-positive result means the text did not convert; the test is marked failed, but the
    // zeroed value is still returned.
    EXPECT_GT(n, 0) << text;
    return out;
}

template <typename T>
QVariant read(int type, const T& value)
{
    // Hands the object's raw bytes and size to the decoder, as if db-lib had returned that column.
    return valueFromDblib(type, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

QString decimalText(const QVariant& v)
{
    // Also asserts that the variant holds a Decimal, not a double or a string.
    EXPECT_EQ(v.userType(), qMetaTypeId<Decimal>());
    return v.value<Decimal>().toString();
}

} // namespace

TEST(DblibValues, DecimalsAndMoneyStayExact)
{
    struct Case { const char* text; int precision; int scale; const char* expected; };
    // Scale comes from the column, not the text: 0.1 at scale 4 prints 0.1000, and 0 at scale 2
    // prints 0.00.
    const Case numerics[] = {
        {"12345678901234567890123456789.012345678", 38, 9, "12345678901234567890123456789.012345678"},
        {"-0.000000001", 38, 9, "-0.000000001"},
        {"99999999999999999999999999999999999999", 38, 0, "99999999999999999999999999999999999999"},
        {"0.1", 10, 4, "0.1000"},
        {"0", 5, 2, "0.00"},
    };
    for (const Case& c : numerics)
        EXPECT_EQ(decimalText(read(SYBNUMERIC, fromText<DBNUMERIC>(c.text, SYBNUMERIC, c.precision, c.scale))),
                  QString::fromLatin1(c.expected)) << c.text;

    // Money decodes to a Decimal of scale 4 at both ends of its range, even when the text has
    // fewer places (12.5); == ignores that scale difference.
    for (const char* money : {"922337203685477.5807", "-922337203685477.5808", "0.0001", "12.5"}) {
        const QVariant v = read(SYBMONEY, fromText<DBMONEY>(money, SYBMONEY));
        EXPECT_TRUE(v.value<Decimal>() == Decimal::fromString(QString::fromLatin1(money))) << money;
        EXPECT_EQ(v.value<Decimal>().scale(), 4) << money;
    }
    // smallmoney, the four-byte money form, at its lowest value.
    EXPECT_EQ(decimalText(read(SYBMONEY4, fromText<DBMONEY4>("-214748.3648", SYBMONEY4))), "-214748.3648");
}

TEST(DblibValues, DateTimesKeepTheServersClockTicks)
{
    // datetime counts 1/300 s: .003, .007 and .997 are the values SQL Server shows.
    for (const char* text : {"2026-12-12 23:59:59.997", "1753-01-01 00:00:00.000", "9999-12-31 23:59:59.997",
                             "1900-01-01 00:00:00.003", "2000-02-29 12:34:56.007"}) {
        const QVariant v = read(SYBDATETIME, fromText<DBDATETIME>(text, SYBDATETIME));
        ASSERT_EQ(v.typeId(), QMetaType::QDateTime) << text;
        const QDateTime when = v.toDateTime();
        // Values come back as UTC with no shift, so the printed text equals the input to the
        // millisecond.
        EXPECT_EQ(when.timeSpec(), Qt::UTC);
        EXPECT_EQ(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString(), text);
        // and back, as a parameter carries it
        const DBDATETIME back = dblibDateTime(when);
        const DBDATETIME original = fromText<DBDATETIME>(text, SYBDATETIME);
        EXPECT_EQ(back.dtdays, original.dtdays) << text;
        EXPECT_EQ(back.dttime, original.dttime) << text;
    }
    // smalldatetime keeps only minutes; its latest value is checked.
    const QVariant small = read(SYBDATETIME4, fromText<DBDATETIME4>("2079-06-06 23:59", SYBDATETIME4));
    EXPECT_EQ(small.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")), "2079-06-06 23:59");
}

TEST(DblibValues, FixedTypesTextAndBytes)
{
    // Integers decode across their full range: the int64 and int16 minimums and an unsigned 255
    // for tinyint. bigint stays LongLong and real stays Float instead of widening.
    const qint64 big = std::numeric_limits<qint64>::min();
    EXPECT_EQ(read(SYBINT8, big).toLongLong(), big);
    EXPECT_EQ(read(SYBINT8, big).typeId(), QMetaType::LongLong);
    EXPECT_EQ(read(SYBINT4, qint32(-7)).toInt(), -7);
    EXPECT_EQ(read(SYBINT2, qint16(-32768)).toInt(), -32768);
    EXPECT_EQ(read(SYBINT1, quint8(255)).toInt(), 255);
    EXPECT_EQ(read(SYBBIT, quint8(1)), QVariant(true));
    EXPECT_EQ(read(SYBFLT8, 0.1).toDouble(), 0.1);
    EXPECT_EQ(read(SYBREAL, 1.5f).typeId(), QMetaType::Float);

    // Character data is decoded as UTF-8, including characters outside the basic plane.
    const QByteArray utf8 = QStringLiteral("Grüße, 世界 🙂").toUtf8();
    EXPECT_EQ(valueFromDblib(SYBVARCHAR, reinterpret_cast<const BYTE*>(utf8.constData()), int(utf8.size())).toString(),
              QStringLiteral("Grüße, 世界 🙂"));
    // Zero length with a non-null pointer is an empty string, which is distinct from NULL.
    const QVariant empty = valueFromDblib(SYBVARCHAR, reinterpret_cast<const BYTE*>(""), 0);
    EXPECT_TRUE(empty.isValid() && !empty.isNull() && empty.toString().isEmpty());

    const char bytes[] = {'\0', '\xff', '\x10'};
    EXPECT_EQ(valueFromDblib(SYBIMAGE, reinterpret_cast<const BYTE*>(bytes), 3).toByteArray(), QByteArray(bytes, 3));

    // A null pointer means SQL NULL for every type and gives an invalid QVariant.
    for (int type : {int(SYBINT4), int(SYBVARCHAR), int(SYBNUMERIC), int(SYBDATETIME), int(SYBUNIQUE), int(SYBIMAGE)})
        EXPECT_FALSE(valueFromDblib(type, nullptr, 0).isValid()) << type;
}

TEST(DblibValues, UniqueIdentifierRoundTripsInTheServersByteOrder)
{
    const QUuid id(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    Parameter p;
    p.value = id;
    p.output = true;
    RpcValue v;
    ASSERT_TRUE(encodeParameter(p, 1, &v, nullptr));
    EXPECT_EQ(v.type, SYBUNIQUE);
    // The wire order SQL Server uses: the first three groups little-endian.
    EXPECT_EQ(v.data.toHex(), QByteArray("ff19966f868b11d0b42d00c04fc964ff"));
    // Decoding undoes the byte reordering and gives the same QUuid back.
    EXPECT_EQ(valueFromDblib(SYBUNIQUE, reinterpret_cast<const BYTE*>(v.data.constData()), 16).toUuid(), id);

    p.output = false; // an input goes as text
    ASSERT_TRUE(encodeParameter(p, 1, &v, nullptr));
    EXPECT_EQ(v.type, XSYBNVARCHAR);
    // Input text is lowercase with no braces.
    EXPECT_EQ(v.data, QByteArray("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
}

TEST(DblibValues, ServerTypesMapToTypeIds)
{
    struct Case { int serverType; int size; int userType; int expected; };
    // Nullable fixed types are told apart by size (SYBINTN widths 1, 2, 4 and 8 give tinyint to
    // bigint). XSYBBINARY with user type 80 is a timestamp; with user type 0 it is binary.
    const Case cases[] = {
        {SYBINTN, 1, 0, TypeId::TinyInt},     {SYBINTN, 2, 0, TypeId::SmallInt},
        {SYBINTN, 4, 0, TypeId::Int},         {SYBINTN, 8, 0, TypeId::BigInt},
        {SYBFLTN, 4, 0, TypeId::Real},        {SYBFLTN, 8, 0, TypeId::Float},
        {SYBMONEYN, 4, 0, TypeId::SmallMoney}, {SYBMONEYN, 8, 0, TypeId::Money},
        {SYBDATETIMN, 4, 0, TypeId::SmallDateTime}, {SYBDATETIMN, 8, 0, TypeId::DateTime},
        {SYBBITN, 1, 0, TypeId::Bit},         {SYBUNIQUE, 16, 0, TypeId::UniqueIdentifier},
        {XSYBNVARCHAR, 80, 0, TypeId::NVarChar}, {XSYBVARCHAR, 40, 0, TypeId::VarChar},
        {XSYBNCHAR, 2, 0, TypeId::NChar},     {XSYBBINARY, 8, 80, TypeId::Timestamp},
        {XSYBBINARY, 8, 0, TypeId::Binary},   {SYBNTEXT, 16, 0, TypeId::NText},
        {SYBVARIANT, 8016, 0, TypeId::SqlVariant}, {SYBDECIMAL, 17, 0, TypeId::Decimal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(typeIdForServerType(c.serverType, c.size, c.userType), c.expected) << c.serverType << "/" << c.size;
}
