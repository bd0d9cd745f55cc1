/*
 * Tests how bound parameters become db-lib RPC values. parameterDeclaration builds the type list
 * for sp_executesql, inferring a SQL type from the QVariant when no typeId is given.
 * encodeParameter fills an RpcValue that valueFromDblib can decode back, and reports failure
 * through its return value and optional error text.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QUuid>

#include "platform/sql/tds/dblib_parameters.h"
#include "platform/sql/tds/dblib_values.h"
#include "platform/sql/types.h"

using namespace tessaly::sql;
using namespace tessaly::sql::tds;

namespace {
// Sets every field at once so each case fits on one line; the defaults give an untyped, unsized
// input.
Parameter param(QVariant value, int typeId = 0, int size = 0, int precision = 0, int scale = 0, bool output = false)
{
    Parameter p;
    p.value = std::move(value);
    p.typeId = typeId;
    p.size = size;
    p.precision = precision;
    p.scale = scale;
    p.output = output;
    return p;
}
} // namespace

TEST(DblibParameters, DeclaresTypesForSpExecutesql)
{
    struct Case { Parameter p; const char* expected; };
    // Untyped text over 4000 characters becomes ntext and bytes over 8000 become image; a Decimal
    // takes precision 38 with its own scale (12.340 gives 3); an untyped NULL falls back to
    // nvarchar(4000). An NVarChar size of 80 declares nvarchar(40), so that size counts bytes.
    const Case cases[] = {
        {param(42), "@p1 int"},
        {param(qlonglong(1) << 40), "@p1 bigint"},
        {param(true), "@p1 bit"},
        {param(2.5), "@p1 float"},
        {param(QStringLiteral("x")), "@p1 nvarchar(4000)"},
        {param(QString(4001, u'x')), "@p1 ntext"},
        {param(QByteArray("ab")), "@p1 varbinary(8000)"},
        {param(QByteArray(8001, 'a')), "@p1 image"},
        {param(QDateTime::currentDateTimeUtc()), "@p1 datetime"},
        {param(QUuid::createUuid()), "@p1 uniqueidentifier"},
        {param(QVariant::fromValue(Decimal::fromString("12.340"))), "@p1 decimal(38,3)"},
        {param(QVariant(), TypeId::Numeric, 0, 9, 2), "@p1 numeric(9,2)"},
        {param(QVariant(), TypeId::VarChar, 40), "@p1 varchar(40)"},
        {param(QVariant(), TypeId::NVarChar, 80, 0, 0, true), "@p1 nvarchar(40) OUTPUT"},
        {param(QVariant(), TypeId::Money, 0, 0, 0, true), "@p1 money OUTPUT"},
        {param(QVariant()), "@p1 nvarchar(4000)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parameterDeclaration(c.p, 1).toStdString(), c.expected);

    // An explicit name replaces the positional @pN; without one, the index passed in (here 3)
    // forms the name.
    Parameter named = param(1);
    named.name = QStringLiteral("qty");
    EXPECT_EQ(parameterDeclaration(named, 3), "@qty int");
    EXPECT_EQ(parameterName(param(1), 3), "@p3");
}

TEST(DblibParameters, EncodesValuesExactly)
{
    RpcValue v;
    // Thirty significant digits, twenty before the point and ten after, must survive encoding to
    // SYBDECIMAL and decoding back.
    ASSERT_TRUE(encodeParameter(param(QVariant::fromValue(Decimal::fromString("-98765432109876543210.0123456789"))), 1,
                                &v, nullptr));
    EXPECT_EQ(v.type, SYBDECIMAL);
    const QVariant back = valueFromDblib(SYBDECIMAL, reinterpret_cast<const BYTE*>(v.data.constData()), int(v.data.size()));
    EXPECT_EQ(back.value<Decimal>().toString(), "-98765432109876543210.0123456789");

    // Money's largest value, four decimal places included, must come back exact when the parameter
    // is typed Money.
    ASSERT_TRUE(encodeParameter(param(QVariant::fromValue(Decimal::fromString("922337203685477.5807")), TypeId::Money), 1,
                                &v, nullptr));
    EXPECT_EQ(valueFromDblib(v.type, reinterpret_cast<const BYTE*>(v.data.constData()), int(v.data.size()))
                  .value<Decimal>()
                  .toString(),
              "922337203685477.5807");

    // NULL outputs travel as the nullable form of their type, with its width (db-lib wants it).
    struct Null { int typeId; int type; int width; };
    for (const Null& n : {Null{TypeId::Int, SYBINTN, 4}, Null{TypeId::BigInt, SYBINTN, 8},
                          Null{TypeId::Float, SYBFLTN, 8}, Null{TypeId::DateTime, SYBDATETIMN, 8},
                          Null{TypeId::Bit, SYBBITN, 1}}) {
        ASSERT_TRUE(encodeParameter(param(QVariant(), n.typeId, 0, 0, 0, true), 1, &v, nullptr));
        EXPECT_TRUE(v.isNull);
        EXPECT_EQ(v.type, n.type) << n.typeId;
        EXPECT_EQ(v.maxLength, n.width) << n.typeId;
    }

    // Text is always sent as Unicode, so nothing is lost on the way to a varchar column either.
    ASSERT_TRUE(encodeParameter(param(QStringLiteral("Grüße 世界"), TypeId::VarChar, 40), 1, &v, nullptr));
    // Even with a VarChar typeId the type is XSYBNVARCHAR, and the payload read as UTF-8 gives
    // back the original text.
    EXPECT_EQ(v.type, XSYBNVARCHAR);
    EXPECT_EQ(QString::fromUtf8(v.data), QStringLiteral("Grüße 世界"));
    ASSERT_TRUE(encodeParameter(param(QString()), 1, &v, nullptr));
    EXPECT_FALSE(v.isNull) << "an empty string is not NULL";

    QString error;
    // Each failure returns false and fills the error text when given a pointer: unparsable date
    // text, a non-GUID string for uniqueidentifier, and 1000 into decimal(3,0), which holds at
    // most 999.
    EXPECT_FALSE(encodeParameter(param(QStringLiteral("not a date"), TypeId::DateTime), 1, &v, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(encodeParameter(param(QStringLiteral("zz"), TypeId::UniqueIdentifier), 1, &v, &error));
    EXPECT_FALSE(encodeParameter(param(QVariant::fromValue(Decimal::fromString("1000")), TypeId::Decimal, 0, 3, 0), 1, &v,
                                 &error));
}
