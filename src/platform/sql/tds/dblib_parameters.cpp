#include "platform/sql/tds/dblib_parameters.h"

#include <cstring>

#include <QDateTime>
#include <QUuid>

#include "platform/sql/tds/dblib_values.h"
#include "platform/sql/types.h"

namespace tessaly::sql::tds {

namespace {

constexpr int MaxUnicodeChars = 4000;
constexpr int MaxBytes = 8000;

bool isBinary(int typeId)
{
    return typeId == TypeId::Binary || typeId == TypeId::VarBinary || typeId == TypeId::Image ||
           typeId == TypeId::Timestamp;
}

template <typename T>
QByteArray bytesOf(T value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

QString sizedName(const char* name, int size)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(size);
}

QString typeDeclaration(const Parameter& p, int typeId)
{
    const QString text = p.value.typeId() == QMetaType::QString ? p.value.toString() : QString();
    switch (typeId) {
    case TypeId::Char:
    case TypeId::VarChar:
        return sizedName(typeId == TypeId::Char ? "char" : "varchar", p.size > 0 ? qMin(p.size, MaxBytes) : MaxBytes);
    case TypeId::NChar:
    case TypeId::NVarChar:
        if (p.size > 0)
            return sizedName(typeId == TypeId::NChar ? "nchar" : "nvarchar", qMax(1, qMin(p.size / 2, MaxUnicodeChars)));
        return text.size() > MaxUnicodeChars ? QStringLiteral("ntext") : sizedName("nvarchar", MaxUnicodeChars);
    case TypeId::Binary:
    case TypeId::VarBinary:
        if (p.size > 0)
            return sizedName(typeId == TypeId::Binary ? "binary" : "varbinary", qMin(p.size, MaxBytes));
        return p.value.toByteArray().size() > MaxBytes ? QStringLiteral("image") : sizedName("varbinary", MaxBytes);
    case TypeId::Timestamp: return QStringLiteral("binary(8)");
    case TypeId::Decimal:
    case TypeId::Numeric: {
        int scale = p.scale;
        if (scale == 0 && p.value.canConvert<Decimal>() && p.value.userType() == qMetaTypeId<Decimal>())
            scale = p.value.value<Decimal>().scale();
        const int precision = p.precision > 0 ? p.precision : 38;
        return QStringLiteral("%1(%2,%3)")
            .arg(typeId == TypeId::Decimal ? QLatin1String("decimal") : QLatin1String("numeric"))
            .arg(precision)
            .arg(qMin(scale, precision));
    }
    default: {
        const QString name = typeName(typeId);
        return name.isEmpty() ? sizedName("nvarchar", MaxUnicodeChars) : name;
    }
    }
}

Decimal decimalOf(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<Decimal>())
        return value.value<Decimal>();
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return Decimal::fromString(QString::number(value.toDouble(), 'f', 10));
    return Decimal::fromString(value.toString());
}

} // namespace

QString parameterName(const Parameter& p, int position)
{
    if (p.name.isEmpty())
        return QStringLiteral("@p%1").arg(position);
    return p.name.startsWith(u'@') ? p.name : QLatin1Char('@') + p.name;
}

int effectiveTypeId(const Parameter& p)
{
    if (p.typeId != 0)
        return p.typeId;
    if (p.value.userType() == qMetaTypeId<Decimal>())
        return TypeId::Decimal;
    switch (p.value.typeId()) {
    case QMetaType::Bool: return TypeId::Bit;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return TypeId::Int;
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return TypeId::BigInt;
    case QMetaType::Float: return TypeId::Real;
    case QMetaType::Double: return TypeId::Float;
    case QMetaType::QByteArray: return TypeId::VarBinary;
    case QMetaType::QDate:
    case QMetaType::QDateTime: return TypeId::DateTime;
    case QMetaType::QUuid: return TypeId::UniqueIdentifier;
    default: return TypeId::NVarChar;
    }
}

QString parameterDeclaration(const Parameter& p, int position)
{
    QString text = parameterName(p, position) + QLatin1Char(' ') + typeDeclaration(p, effectiveTypeId(p));
    if (p.output)
        text += QStringLiteral(" OUTPUT");
    return text;
}

RpcValue statementValue(const QString& name, const QString& text)
{
    RpcValue v;
    v.name = name.toUtf8();
    v.type = text.size() > MaxUnicodeChars ? SYBNTEXT : XSYBNVARCHAR;
    v.data = text.toUtf8();
    return v;
}

bool encodeParameter(const Parameter& p, int position, RpcValue* out, QString* error)
{
    RpcValue v;
    v.name = parameterName(p, position).toUtf8();
    v.output = p.output;
    const int typeId = effectiveTypeId(p);
    const QVariant& value = p.value;
    v.isNull = !value.isValid() || value.isNull();

    auto fixed = [&](int type, int nullableType, int width, QByteArray bytes) {
        if (v.isNull) {
            v.type = nullableType;
            v.maxLength = width;
        } else {
            v.type = type;
            v.data = std::move(bytes);
        }
    };

    switch (typeId) {
    case TypeId::TinyInt: fixed(SYBINT1, SYBINTN, 1, bytesOf<quint8>(quint8(value.toInt()))); break;
    case TypeId::SmallInt: fixed(SYBINT2, SYBINTN, 2, bytesOf<qint16>(qint16(value.toInt()))); break;
    case TypeId::Int: fixed(SYBINT4, SYBINTN, 4, bytesOf<qint32>(qint32(value.toInt()))); break;
    case TypeId::BigInt: fixed(SYBINT8, SYBINTN, 8, bytesOf<qint64>(value.toLongLong())); break;
    case TypeId::Bit: fixed(SYBBIT, SYBBITN, 1, bytesOf<quint8>(value.toBool() ? 1 : 0)); break;
    case TypeId::Real: fixed(SYBREAL, SYBFLTN, 4, bytesOf<float>(value.toFloat())); break;
    case TypeId::Float: fixed(SYBFLT8, SYBFLTN, 8, bytesOf<double>(value.toDouble())); break;
    case TypeId::DateTime:
    case TypeId::SmallDateTime: {
        QDateTime when = value.typeId() == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0), Qt::UTC)
                                                             : value.toDateTime();
        if (!v.isNull && !when.isValid()) {
            if (error)
                *error = QStringLiteral("The value of %1 is not a date and time.").arg(QString::fromUtf8(v.name));
            return false;
        }
        fixed(SYBDATETIME, SYBDATETIMN, 8, bytesOf(dblibDateTime(when)));
        break;
    }
    case TypeId::Money:
    case TypeId::SmallMoney:
    case TypeId::Decimal:
    case TypeId::Numeric: {
        const bool money = typeId == TypeId::Money || typeId == TypeId::SmallMoney;
        v.type = money ? SYBMONEYN : typeId == TypeId::Decimal ? SYBDECIMAL : SYBNUMERIC;
        if (money)
            v.maxLength = 8;
        if (v.isNull)
            break;
        const QByteArray text = decimalOf(value).toString().toLatin1();
        if (money) {
            DBMONEY m;
            if (dbconvert(nullptr, SYBCHAR, reinterpret_cast<const BYTE*>(text.constData()), text.size(), SYBMONEY,
                          reinterpret_cast<BYTE*>(&m), sizeof m) < 0) {
                if (error)
                    *error = QStringLiteral("The value of %1 does not fit money.").arg(QString::fromUtf8(v.name));
                return false;
            }
            v.type = SYBMONEY;
            v.maxLength = -1;
            v.data = bytesOf(m);
            break;
        }
        const Decimal d = decimalOf(value);
        DBTYPEINFO info;
        info.precision = p.precision > 0 ? p.precision : 38;
        info.scale = p.scale > 0 ? p.scale : d.scale();
        DBNUMERIC n;
        std::memset(&n, 0, sizeof n);
        if (dbconvert_ps(nullptr, SYBCHAR, reinterpret_cast<const BYTE*>(text.constData()), text.size(), v.type,
                         reinterpret_cast<BYTE*>(&n), sizeof n, &info) < 0) {
            if (error)
                *error = QStringLiteral("The value of %1 does not fit decimal(%2,%3).")
                             .arg(QString::fromUtf8(v.name))
                             .arg(info.precision)
                             .arg(info.scale);
            return false;
        }
        v.data = bytesOf(n);
        break;
    }
    case TypeId::UniqueIdentifier: {
        v.type = SYBUNIQUE;
        v.maxLength = 16;
        if (v.isNull)
            break;
        const QUuid id = value.typeId() == QMetaType::QUuid ? value.toUuid() : QUuid(value.toString());
        if (id.isNull() && !value.toString().startsWith(QLatin1String("{00000000"))) {
            if (error)
                *error = QStringLiteral("The value of %1 is not a uniqueidentifier.").arg(QString::fromUtf8(v.name));
            return false;
        }
        if (!p.output) {
            // db-lib takes a uniqueidentifier only with a width, which it allows outputs alone;
            // an input travels as its text, which the server converts exactly.
            v.type = XSYBNVARCHAR;
            v.data = id.toString(QUuid::WithoutBraces).toUtf8();
            break;
        }
        QByteArray bytes = bytesOf<quint32>(id.data1) + bytesOf<quint16>(id.data2) + bytesOf<quint16>(id.data3);
        bytes.append(reinterpret_cast<const char*>(id.data4), 8);
        v.data = bytes;
        break;
    }
    default:
        if (isBinary(typeId)) {
            v.data = value.toByteArray();
            v.type = v.data.size() > MaxBytes ? SYBIMAGE : SYBVARBINARY;
            if (p.output)
                v.maxLength = p.size > 0 ? p.size : MaxBytes;
        } else {
            // Every character type travels as Unicode; the server converts to the declared type.
            const QString text = value.toString();
            v.data = text.toUtf8();
            v.type = (typeId == TypeId::Text || typeId == TypeId::NText || text.size() > MaxUnicodeChars) ? SYBNTEXT
                                                                                                          : XSYBNVARCHAR;
            if (p.output)
                v.maxLength = p.size > 0 ? p.size : MaxUnicodeChars * 2;
        }
        break;
    }
    if (v.isNull && !v.output) {
        // db-lib takes no width for an input NULL; a NULL needs no type the server cannot convert.
        v.type = XSYBNVARCHAR;
        v.maxLength = -1;
    }
    if (!v.output)
        v.maxLength = -1;
    *out = v;
    return true;
}

} // namespace tessaly::sql::tds
