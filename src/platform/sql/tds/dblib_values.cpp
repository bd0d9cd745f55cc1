#include "platform/sql/tds/dblib_values.h"

#include <cstring>

#include <QDateTime>
#include <QString>
#include <QUuid>

#include "platform/sql/types.h"

namespace tessaly::sql::tds {

namespace {

const QDate BaseDate(1900, 1, 1);
constexpr int UserTypeTimestamp = 80;

// Converts through db-lib's own text form: the exact path for decimal, numeric and money.
QString dblibText(int type, const BYTE* data, int length)
{
    char buffer[160];
    const DBINT written = dbconvert(nullptr, type, data, length, SYBCHAR,
                                    reinterpret_cast<BYTE*>(buffer), sizeof buffer - 1);
    if (written < 0)
        return {};
    buffer[qMin<int>(written, sizeof buffer - 1)] = '\0';
    return QString::fromUtf8(buffer, qstrnlen(buffer, sizeof buffer)).trimmed();
}

QVariant decimalValue(int type, const BYTE* data, int length, int scale)
{
    Decimal value;
    if (!Decimal::parse(dblibText(type, data, length), &value))
        return {};
    if (scale >= 0 && value.scale() != scale)
        value = value.rescaled(scale);
    return QVariant::fromValue(value);
}

template <typename T>
T load(const BYTE* data)
{
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

} // namespace

int typeIdForServerType(int serverType, int serverSize, int userType)
{
    switch (serverType) {
    case SYBINTN:
        switch (serverSize) {
        case 1: return TypeId::TinyInt;
        case 2: return TypeId::SmallInt;
        case 8: return TypeId::BigInt;
        default: return TypeId::Int;
        }
    case SYBINT1: return TypeId::TinyInt;
    case SYBINT2: return TypeId::SmallInt;
    case SYBINT4: return TypeId::Int;
    case SYBINT8: return TypeId::BigInt;
    case SYBBIT:
    case SYBBITN: return TypeId::Bit;
    case SYBREAL: return TypeId::Real;
    case SYBFLT8: return TypeId::Float;
    case SYBFLTN: return serverSize == 4 ? TypeId::Real : TypeId::Float;
    case SYBMONEY: return TypeId::Money;
    case SYBMONEY4: return TypeId::SmallMoney;
    case SYBMONEYN: return serverSize == 4 ? TypeId::SmallMoney : TypeId::Money;
    case SYBDATETIME: return TypeId::DateTime;
    case SYBDATETIME4: return TypeId::SmallDateTime;
    case SYBDATETIMN: return serverSize == 4 ? TypeId::SmallDateTime : TypeId::DateTime;
    case SYBDECIMAL: return TypeId::Decimal;
    case SYBNUMERIC: return TypeId::Numeric;
    case SYBUNIQUE: return TypeId::UniqueIdentifier;
    case SYBVARIANT: return TypeId::SqlVariant;
    case SYBIMAGE: return TypeId::Image;
    case SYBTEXT: return TypeId::Text;
    case SYBNTEXT:
    case SYBMSXML: return TypeId::NText;
    case SYBVARCHAR:
    case XSYBVARCHAR: return TypeId::VarChar;
    case SYBCHAR:
    case XSYBCHAR: return TypeId::Char;
    case SYBNVARCHAR:
    case XSYBNVARCHAR: return TypeId::NVarChar;
    case XSYBNCHAR: return TypeId::NChar;
    case SYBVARBINARY:
    case XSYBVARBINARY: return TypeId::VarBinary;
    case SYBBINARY:
    case XSYBBINARY: return userType == UserTypeTimestamp ? TypeId::Timestamp : TypeId::Binary;
    case SYBMSDATE:
    case SYBMSTIME:
    case SYBMSDATETIME2:
    case SYBMSDATETIMEOFFSET: return TypeId::DateTime;
    default: return TypeId::VarChar;
    }
}

QDateTime dateTimeFromDblib(const DBDATETIME& value)
{
    const qint64 ticks = value.dttime; // 1/300 s since midnight
    const int ms = int((ticks * 10 + 1) / 3);
    return QDateTime(BaseDate.addDays(value.dtdays), QTime::fromMSecsSinceStartOfDay(ms), Qt::UTC);
}

QDateTime dateTimeFromDblib(const DBDATETIME4& value)
{
    return QDateTime(BaseDate.addDays(value.days), QTime(0, 0).addSecs(value.minutes * 60), Qt::UTC);
}

DBDATETIME dblibDateTime(const QDateTime& value)
{
    const QDateTime wall = value.timeSpec() == Qt::UTC ? value : QDateTime(value.date(), value.time(), Qt::UTC);
    DBDATETIME result;
    result.dtdays = DBINT(BaseDate.daysTo(wall.date()));
    result.dttime = DBINT((qint64(wall.time().msecsSinceStartOfDay()) * 3 + 5) / 10);
    return result;
}

QVariant valueFromDblib(int type, const BYTE* data, int length)
{
    if (!data)
        return {};
    switch (type) {
    case SYBINT1: return int(*data);
    case SYBINT2: return int(load<qint16>(data));
    case SYBINT4: return int(load<qint32>(data));
    case SYBINT8: return qlonglong(load<qint64>(data));
    case SYBBIT:
    case SYBBITN: return *data != 0;
    case SYBREAL: return load<float>(data);
    case SYBFLT8: return load<double>(data);
    case SYBMONEY:
    case SYBMONEY4: return decimalValue(type, data, length, 4);
    case SYBDECIMAL:
    case SYBNUMERIC: return decimalValue(type, data, length, load<DBNUMERIC>(data).scale);
    case SYBDATETIME: return dateTimeFromDblib(load<DBDATETIME>(data));
    case SYBDATETIME4: return dateTimeFromDblib(load<DBDATETIME4>(data));
    case SYBUNIQUE: {
        if (length < 16)
            return {};
        // db-lib keeps a GUID as the server does: three little-endian fields, then eight bytes.
        return QUuid(load<quint32>(data), load<quint16>(data + 4), load<quint16>(data + 6), data[8], data[9],
                     data[10], data[11], data[12], data[13], data[14], data[15]);
    }
    case SYBVARIANT:
        // db-lib (FreeTDS 1.3) reads a sql_variant's base type off the wire and keeps it to itself:
        // dbcoltype answers SYBVARIANT, dbdata points at the base value in db-lib's own form (text
        // in the client charset, a decimal as DBNUMERIC whose length dbdatlen gives as the wire's),
        // and dbconvert, dbbind and dbspr1row all refuse the type. Two base types can share these
        // bytes (int and real, varchar and varbinary), so the value is handed on as its bytes rather
        // than read as a guessed type; a query that needs the value typed converts it in SQL.
    case SYBBINARY:
    case SYBVARBINARY:
    case SYBIMAGE:
    case XSYBBINARY:
    case XSYBVARBINARY: return QByteArray(reinterpret_cast<const char*>(data), length);
    case SYBCHAR:
    case SYBVARCHAR:
    case SYBTEXT:
    case SYBNTEXT:
    case SYBNVARCHAR:
    case XSYBCHAR:
    case XSYBVARCHAR:
    case XSYBNCHAR:
    case XSYBNVARCHAR:
    case SYBMSXML: return QString::fromUtf8(reinterpret_cast<const char*>(data), length);
    case SYBMSDATE: {
        const QString text = dblibText(type, data, length);
        return QDateTime(QDate::fromString(text.left(10), Qt::ISODate), QTime(0, 0), Qt::UTC);
    }
    default:
        // Anything else db-lib can turn into text keeps its value as text.
        return dblibText(type, data, length);
    }
}

} // namespace tessaly::sql::tds
