#include <QDateTime>
#include <QUuid>
#include <gtest/gtest.h>

#include "sandbox/tds/login_messages.h"
#include "sandbox/tds/packet_channel.h"
#include "sandbox/tds/request_parsers.h"
#include "sandbox/tds/tds_constants.h"
#include "sandbox/tds/value_codec.h"

namespace tessaly::sandbox::tds {
namespace {

using sql::ColumnInfo;
using sql::Decimal;
namespace TypeId = sql::TypeId;

QVariant roundTrip(const ColumnInfo& column, const QVariant& value, ValueContext context = ValueContext::Row)
{
    const WireType type = wireTypeFor(column);
    ByteWriter out;
    writeValue(out, type, value);
    ByteReader in(reinterpret_cast<const uint8_t*>(out.buffer().data()), out.size());
    const QVariant back = readValue(in, type, context);
    EXPECT_TRUE(in.atEnd());
    return back;
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

TEST(ValueCodec, ValuesSurviveTheirWireEncoding)
{
    const Decimal big = Decimal::fromString(QStringLiteral("-12345678901234567890123456789.012345678"));
    struct Case {
        const char* what;
        ColumnInfo column;
        QVariant value;
        QVariant expected;
    };
    const QList<Case> cases = {
        {"int", {{}, TypeId::Int, 4}, -2147483647 - 1, -2147483647 - 1},
        {"tinyint", {{}, TypeId::TinyInt, 1}, 255, 255},
        {"smallint", {{}, TypeId::SmallInt, 2}, -32768, -32768},
        {"bigint", {{}, TypeId::BigInt, 8}, qlonglong(-9223372036854775807LL), qlonglong(-9223372036854775807LL)},
        {"bit", {{}, TypeId::Bit, 1}, true, true},
        {"float", {{}, TypeId::Float, 8}, 0.1, 0.1},
        {"real", {{}, TypeId::Real, 4}, 1.5f, 1.5f},
        {"decimal 38 digits", {{}, TypeId::Decimal, 17, 38, 9}, QVariant::fromValue(big), QVariant::fromValue(big)},
        {"numeric rescaled", {{}, TypeId::Numeric, 5, 5, 2}, QVariant::fromValue(Decimal::fromString("1.5")),
         QVariant::fromValue(Decimal::fromString("1.50"))},
        {"money negative", {{}, TypeId::Money, 8}, QVariant::fromValue(Decimal::fromString("-922337203685477.5808")),
         QVariant::fromValue(Decimal::fromString("-922337203685477.5808"))},
        {"smallmoney", {{}, TypeId::SmallMoney, 4}, QVariant::fromValue(Decimal::fromString("-214748.3648")),
         QVariant::fromValue(Decimal::fromString("-214748.3648"))},
        {"datetime ticks", {{}, TypeId::DateTime, 8}, utc(2026, 12, 12, 23, 59, 59, 997), utc(2026, 12, 12, 23, 59, 59, 997)},
        {"datetime before 1900", {{}, TypeId::DateTime, 8}, utc(1753, 1, 1, 0, 0, 0, 0), utc(1753, 1, 1, 0, 0, 0, 0)},
        {"datetime rounds to 1/300 s", {{}, TypeId::DateTime, 8}, utc(2000, 1, 1, 0, 0, 0, 1), utc(2000, 1, 1, 0, 0, 0, 0)},
        {"datetime rounds into the next day", {{}, TypeId::DateTime, 8}, utc(2000, 1, 1, 23, 59, 59, 999),
         utc(2000, 1, 2, 0, 0, 0, 0)},
        {"smalldatetime", {{}, TypeId::SmallDateTime, 4}, utc(2079, 6, 6, 23, 59, 0, 0), utc(2079, 6, 6, 23, 59, 0, 0)},
        {"uniqueidentifier", {{}, TypeId::UniqueIdentifier, 16}, QUuid("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"),
         QUuid("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")},
        {"varchar code page", {{}, TypeId::VarChar, 20}, QStringLiteral("caf\u00e9 \u20ac"), QStringLiteral("caf\u00e9 \u20ac")},
        {"nvarchar unicode", {{}, TypeId::NVarChar, 40}, QStringLiteral("\u65e5\u672c \U0001F600"), QStringLiteral("\u65e5\u672c \U0001F600")},
        {"empty string is not NULL", {{}, TypeId::NVarChar, 40}, QStringLiteral(""), QStringLiteral("")},
        {"varbinary", {{}, TypeId::VarBinary, 10}, QByteArray("\x00\x01\xff", 3), QByteArray("\x00\x01\xff", 3)},
        {"text", {{}, TypeId::Text, 0x7FFFFFFF}, QString(10000, u'x'), QString(10000, u'x')},
        {"ntext", {{}, TypeId::NText, 0x7FFFFFFE}, QStringLiteral("\u00fc"), QStringLiteral("\u00fc")},
        {"image", {{}, TypeId::Image, 0x7FFFFFFF}, QByteArray(9000, '\x7f'), QByteArray(9000, '\x7f')},
        {"variant int", {{}, TypeId::SqlVariant, 8016}, 42, 42},
        {"variant string", {{}, TypeId::SqlVariant, 8016}, QStringLiteral("v"), QStringLiteral("v")},
        {"variant decimal", {{}, TypeId::SqlVariant, 8016}, QVariant::fromValue(Decimal::fromString("-1.25")),
         QVariant::fromValue(Decimal::fromString("-1.25"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QVariant back = roundTrip(c.column, c.value);
        if (c.expected.metaType() == QMetaType::fromType<Decimal>()) {
            ASSERT_EQ(back.metaType(), QMetaType::fromType<Decimal>());
            EXPECT_EQ(back.value<Decimal>().toString(), c.expected.value<Decimal>().toString());
        } else {
            EXPECT_EQ(back, c.expected) << back.toString().left(80).toStdString();
        }
    }
}

TEST(ValueCodec, NullsOfEveryTypeComeBackAsNull)
{
    for (const int typeId : {TypeId::Int, TypeId::Bit, TypeId::Float, TypeId::Decimal, TypeId::Money, TypeId::DateTime,
                             TypeId::UniqueIdentifier, TypeId::VarChar, TypeId::NVarChar, TypeId::VarBinary,
                             TypeId::Text, TypeId::NText, TypeId::Image, TypeId::SqlVariant}) {
        SCOPED_TRACE(typeId);
        EXPECT_FALSE(roundTrip({{}, typeId, 10}, QVariant()).isValid());
    }
}

TEST(ValueCodec, GuidAndMoneyUseTheServersByteOrder)
{
    ByteWriter out;
    writeValue(out, wireTypeFor({{}, TypeId::UniqueIdentifier, 16}), QUuid("{00112233-4455-6677-8899-aabbccddeeff}"));
    EXPECT_EQ(QByteArray::fromStdString(out.buffer()).toHex(), "10332211005544776688" "99aabbccddeeff");
    out.clear();
    // 1.0000 money = 10000 = 0x2710: the high half first, each half little-endian.
    writeValue(out, wireTypeFor({{}, TypeId::Money, 8}), QVariant::fromValue(Decimal::fromString("1")));
    EXPECT_EQ(QByteArray::fromStdString(out.buffer()).toHex(), "080000000010270000");
}

TEST(ValueCodec, MalformedValuesAreRejected)
{
    struct Case {
        const char* what;
        QByteArray bytes; // TYPE_INFO followed by a value, as a parameter
    };
    const QList<Case> cases = {
        {"int of length 3", QByteArray::fromHex("2604" "03010203")},
        {"nvarchar longer than declared", QByteArray::fromHex("e70400" "0904d00034" "0600616263")},
        {"nvarchar of odd length", QByteArray::fromHex("e70a00" "0904d00034" "0300616263")},
        {"decimal precision 0", QByteArray::fromHex("6a110000" "00")},
        {"value cut short", QByteArray::fromHex("e70a00" "0904d00034" "0800" "6100")},
        {"unknown type", QByteArray::fromHex("99")},
        {"plp chunk beyond the data", QByteArray::fromHex("e7ffff" "0904d00034" "0a00000000000000" "0a000000" "61")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ByteReader in(c.bytes);
        EXPECT_THROW(
            {
                const WireType t = readTypeInfo(in);
                readValue(in, t, ValueContext::Parameter);
            },
            ProtocolError);
    }
}

TEST(Login7, PasswordObfuscationIsReversedAndFieldsAreRead)
{
    const QString user = QStringLiteral("sa");
    const QString password = QStringLiteral("p\u00e4ss'; --");
    const QByteArray scrambled = obfuscatePassword(password);
    ByteWriter w;
    const uint32_t fixed = 94;
    const uint32_t total = fixed + uint32_t(user.size() * 2 + scrambled.size());
    w.u32(total);
    w.raw("\x04\x00\x00\x74", 4); // TDS 7.4
    w.u32(8192);
    for (int i = 0; i < 3; ++i)
        w.u32(0);
    w.u8(0); w.u8(0); w.u8(0); w.u8(0);
    w.u32(0); w.u32(0);
    // Offsets and lengths: host, user, password, then the rest empty.
    w.u16(uint16_t(fixed)); w.u16(0);
    w.u16(uint16_t(fixed)); w.u16(uint16_t(user.size()));
    w.u16(uint16_t(fixed + user.size() * 2)); w.u16(uint16_t(password.size()));
    while (w.size() < fixed)
        w.u8(0);
    w.utf16(user);
    w.raw(scrambled);
    const Login7 login = parseLogin7(QByteArray::fromStdString(w.buffer()));
    EXPECT_EQ(login.userName, user);
    EXPECT_EQ(login.password, password);
    EXPECT_EQ(login.packetSize, 8192u);
    EXPECT_EQ(login.tdsVersion >> 24, 0x74u);

    // A field pointing outside the message, or a wrong total length, is refused.
    QByteArray bad = QByteArray::fromStdString(w.buffer());
    bad[44] = char(0xF0);
    EXPECT_THROW(parseLogin7(bad), ProtocolError);
    EXPECT_THROW(parseLogin7(QByteArray::fromStdString(w.buffer()).left(60)), ProtocolError);
}

TEST(Packets, HeadersAndMessagesAreChecked)
{
    const uint8_t tooShort[8] = {1, 1, 0, 7, 0, 0, 1, 0};
    EXPECT_THROW(PacketHeader::parse(tooShort, 4096), ProtocolError);
    const uint8_t tooLong[8] = {1, 1, 0x7F, 0xFF, 0, 0, 1, 0};
    EXPECT_THROW(PacketHeader::parse(tooLong, 4096), ProtocolError);
    const uint8_t fine[8] = {1, 1, 0x10, 0x00, 0, 0, 1, 0};
    EXPECT_EQ(PacketHeader::parse(fine, 4096).length, 4096);

    MessageAssembler assembler(4096, 10);
    Message m;
    PacketHeader first{PacketType::SqlBatch, 0, 14};
    PacketHeader other{PacketType::Rpc, PacketStatus::EndOfMessage, 14};
    EXPECT_FALSE(assembler.add(first, reinterpret_cast<const uint8_t*>("abcdef"), 6, m));
    EXPECT_THROW(assembler.add(other, reinterpret_cast<const uint8_t*>("abcdef"), 6, m), ProtocolError);

    MessageAssembler small(4096, 10);
    EXPECT_FALSE(small.add(first, reinterpret_cast<const uint8_t*>("abcdef"), 6, m));
    EXPECT_THROW(small.add(first, reinterpret_cast<const uint8_t*>("abcdef"), 6, m), ProtocolError);
}

TEST(Requests, InsertBulkNamesItsTable)
{
    const QList<QPair<QString, QString>> cases = {
        {"insert bulk t (a int)", "t"},
        {"  INSERT   BULK [dbo].[a]]b] (x int) with (TABLOCK)", "[dbo].[a]]b]"},
        {"insert bulk db..\"t t\"(a int)", "db..\"t t\""},
        {"/* c */ insert bulk #tmp", "#tmp"},
    };
    for (const auto& [batch, table] : cases)
        EXPECT_EQ(parseInsertBulk(batch).value_or(QStringLiteral("<none>")), table) << batch.toStdString();
    for (const QString& batch : {QStringLiteral("insert into t values (1)"), QStringLiteral("insert bulkx t"),
                                QStringLiteral("insert bulk [unterminated"), QStringLiteral("select 1")})
        EXPECT_FALSE(parseInsertBulk(batch).has_value()) << batch.toStdString();
    EXPECT_TRUE(insertBulkFiresTriggers(QStringLiteral("insert bulk t (a varchar(5)) with (TABLOCK, FIRE_TRIGGERS)")));
    EXPECT_TRUE(insertBulkFiresTriggers(QStringLiteral("INSERT BULK t (a int) WITH (fire_triggers)")));
    EXPECT_FALSE(insertBulkFiresTriggers(QStringLiteral("insert bulk fire_triggers (a int) with (TABLOCK)")));
    EXPECT_FALSE(insertBulkFiresTriggers(QStringLiteral("insert bulk t (fire_triggers int)")));
}

TEST(Requests, RpcCallsAndTheirParametersAreRead)
{
    ByteWriter w;
    // ALL_HEADERS with one transaction descriptor header.
    w.u32(22); w.u32(18); w.u16(2); w.u64(0); w.u32(1);
    w.u16(0xFFFF); w.u16(10); w.u16(0); // sp_executesql by id
    w.bVarChar(QString()); w.u8(0); w.u8(0xE7); w.u16(8000); w.raw(DefaultCollation, 5);
    w.u16(4); w.utf16(QStringLiteral("x;"));
    w.bVarChar(QStringLiteral("@out")); w.u8(1); w.u8(0x26); w.u8(4); w.u8(0); // NULL int, output
    w.u8(0x80);
    w.usVarChar(QStringLiteral("dbo.p")); w.u16(0);
    const QList<RpcCall> calls = parseRpc(QByteArray::fromStdString(w.buffer()), Version::V7_4);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].procedureId, ProcId::ExecuteSql);
    ASSERT_EQ(calls[0].parameters.size(), 2);
    EXPECT_EQ(calls[0].parameters[0].value.toString(), QStringLiteral("x;"));
    EXPECT_TRUE(calls[0].parameters[1].output);
    EXPECT_FALSE(calls[0].parameters[1].value.isValid());
    EXPECT_EQ(calls[1].procedureName, QStringLiteral("dbo.p"));

    // Cut inside the headers, the procedure id, a value or a name, the request is refused rather than misread.
    const QByteArray whole = QByteArray::fromStdString(w.buffer());
    for (const qsizetype cut : {qsizetype(2), qsizetype(10), qsizetype(24), qsizetype(40), whole.size() - 3})
        EXPECT_THROW(parseRpc(whole.left(cut), Version::V7_4), ProtocolError) << cut;
}

} // namespace
} // namespace tessaly::sandbox::tds
