#include "sandbox/engine/functions.h"
#include "sandbox/engine/lifted_expression.h"

#include <limits>
#include <string_view>

#include <atomic>
#include <cmath>
#include <sqlite3.h>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

#include "sandbox/engine/catalog.h"
#include "sandbox/engine/decimal_math.h"
#include "sandbox/engine/errors.h"
#include "sandbox/engine/sql_variant.h"
#include "sandbox/engine/sqlite_util.h"
#include "sandbox/engine/type_spec.h"

namespace tessaly::sandbox {

namespace TI = sql::TypeId;

// ---------------------------------------------------------------- values between SQLite and Qt

namespace {

QVariant argValue(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return QVariant(sqlite3_value_double(v));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v)));
    case SQLITE_BLOB: {
        const QByteArray b(reinterpret_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
        // a decimal or date-time kept in a sql_variant takes part as its base value
        return isTaggedVariant(b) ? variantStorageValue(b) : QVariant(b);
    }
    default: return QVariant();
    }
}

QString argText(sqlite3_value* v)
{
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return QString();
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

void setText(sqlite3_context* ctx, const QString& s)
{
    const QByteArray u = s.toUtf8();
    sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

FunctionHost* host(sqlite3_context* ctx)
{
    return static_cast<FunctionHost*>(sqlite3_user_data(ctx));
}

bool anyNull(int argc, sqlite3_value** argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return true;
    return false;
}

QString typeNameOfValue(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::LongLong: return QStringLiteral("int");
    case QMetaType::Double: return QStringLiteral("float");
    case QMetaType::QByteArray: return QStringLiteral("varbinary");
    default: return QStringLiteral("varchar");
    }
}

// Converts text to a number the way the server does for an implicit conversion to int/float.
bool textToNumber(const QString& raw, QVariant* out)
{
    const QString t = raw.trimmed();
    bool ok = false;
    const qlonglong i = t.toLongLong(&ok);
    if (ok) {
        *out = QVariant(i);
        return true;
    }
    const double d = t.toDouble(&ok);
    if (ok && !t.isEmpty()) {
        *out = QVariant(d);
        return true;
    }
    if (t.isEmpty()) {
        *out = QVariant(qlonglong(0));
        return true;
    }
    return false;
}

template <typename F>
void guarded(sqlite3_context* ctx, F f)
{
    try {
        f();
    } catch (const SqlError& e) {
        resultError(ctx, e);
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

} // namespace

QString valueToText(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qlonglong(d));
        return QString::number(d, 'g', 15);
    }
    case QMetaType::QByteArray:
        return QString::fromLatin1(v.toByteArray());
    default:
        return v.toString();
    }
}

void resultError(sqlite3_context* ctx, const SqlError& e)
{
    const QString encoded = QStringLiteral("\x01%1|%2|%3|%4|%5")
                                .arg(e.number)
                                .arg(e.severity)
                                .arg(e.state)
                                .arg(int(e.abort))
                                .arg(e.text);
    const QByteArray u = encoded.toUtf8();
    sqlite3_result_error(ctx, u.constData(), int(u.size()));
}

bool decodeError(const QString& message, SqlError* out)
{
    if (!message.startsWith(QChar(1)))
        return false;
    const QStringList parts = message.mid(1).split(u'|');
    if (parts.size() < 5)
        return false;
    *out = SqlError(parts[0].toInt(), parts[1].toInt(), QStringList(parts.mid(4)).join(u'|'),
                    Abort(parts[3].toInt()), parts[2].toInt());
    return true;
}

int compareCaseInsensitive(const QString& a, const QString& b)
{
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// ---------------------------------------------------------------- datetime

namespace {
// The stored form of a date-time: digits where the shape has "d", separators elsewhere.
constexpr char StoredDateTimeShape[] = "dddd-dd-dd dd:dd:dd.ddd";
constexpr qsizetype StoredDateTimeLength = sizeof(StoredDateTimeShape) - 1;
} // namespace

QString formatStoredDateTime(const QDateTime& v)
{
    // written by position: every date-time stored or compared goes through here
    if (!v.isValid())
        return QString();
    const QDate d = v.date();
    const QTime t = v.time();
    if (d.year() < 0 || d.year() > 9999)
        return v.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); // no longer fixed width
    int fields[7] = {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()};
    char16_t text[StoredDateTimeLength];
    int field = 6;
    for (qsizetype i = StoredDateTimeLength - 1; i >= 0; --i) {
        if (StoredDateTimeShape[i] == 'd') {
            text[i] = char16_t(u'0' + fields[field] % 10);
            fields[field] /= 10;
        } else {
            text[i] = char16_t(StoredDateTimeShape[i]);
            --field;
        }
    }
    return QString(reinterpret_cast<const QChar*>(text), StoredDateTimeLength);
}

namespace {
// The numbers of text shaped "yyyy-MM-dd HH:mm:ss.zzz"; false for any other shape.
template <class Char>
bool storedDateTimeFields(const Char* s, qsizetype size, int (&fields)[7])
{
    if (size != StoredDateTimeLength)
        return false;
    int field = 0;
    fields[0] = 0;
    for (qsizetype i = 0; i < StoredDateTimeLength; ++i) {
        const char16_t c = char16_t(s[i]);
        if (StoredDateTimeShape[i] == 'd') {
            if (c < u'0' || c > u'9')
                return false;
            fields[field] = fields[field] * 10 + (c - u'0');
        } else if (c != char16_t(StoredDateTimeShape[i])) {
            return false;
        } else {
            fields[++field] = 0;
        }
    }
    return true;
}

bool storedDateTimeFields(QStringView s, int (&fields)[7])
{
    return storedDateTimeFields(s.utf16(), s.size(), fields);
}

bool dateTimeFromFields(const int (&fields)[7], QDateTime* out)
{
    const QDate date(fields[0], fields[1], fields[2]);
    if (!date.isValid() || fields[0] < 1753 || fields[3] > 23 || fields[4] > 59 || fields[5] > 59)
        return false;
    *out = QDateTime(date, QTime(fields[3], fields[4], fields[5], fields[6]), Qt::UTC);
    return true;
}
} // namespace

bool hasStoredDateTimeShape(QStringView text)
{
    int fields[7];
    return storedDateTimeFields(text, fields);
}

bool readStoredDateTime(QStringView s, QDateTime* out)
{
    int fields[7];
    return storedDateTimeFields(s, fields) && dateTimeFromFields(fields, out);
}

bool readStoredDateTime(std::string_view s, QDateTime* out)
{
    int fields[7];
    return storedDateTimeFields(reinterpret_cast<const unsigned char*>(s.data()), qsizetype(s.size()), fields)
           && dateTimeFromFields(fields, out);
}

namespace {
const char* const MonthNames[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

int monthFromName(const QString& s)
{
    const QString l = s.left(3).toLower();
    for (int i = 0; i < 12; ++i)
        if (l == QLatin1String(MonthNames[i]))
            return i + 1;
    return 0;
}

bool parseTime(QString t, QTime* out)
{
    t = t.trimmed();
    if (t.isEmpty()) {
        *out = QTime(0, 0);
        return true;
    }
    static const QRegularExpression re(
        QStringLiteral("^(\\d{1,2})(?::(\\d{1,2}))?(?::(\\d{1,2}))?(?:[.:](\\d{1,3})\\d*)?\\s*([AaPp][Mm])?$"));
    const auto m = re.match(t);
    if (!m.hasMatch())
        return false;
    int h = m.captured(1).toInt();
    const int mi = m.captured(2).toInt();
    const int s = m.captured(3).toInt();
    QString ms = m.captured(4);
    while (!ms.isEmpty() && ms.size() < 3)
        ms += u'0';
    const QString ampm = m.captured(5).toLower();
    if (ampm == QLatin1String("pm") && h < 12)
        h += 12;
    if (ampm == QLatin1String("am") && h == 12)
        h = 0;
    QTime time(h, mi, s, ms.toInt());
    if (!time.isValid())
        return false;
    *out = time;
    return true;
}

int fullYear(int y, int digits)
{
    if (digits <= 2)
        return y < 50 ? 2000 + y : 1900 + y;
    return y;
}
} // namespace

bool parseDateTime(const QString& raw, const QString& dateFormat, QDateTime* out)
{
    if (readStoredDateTime(raw, out))
        return true;
    const QString text = raw.trimmed();
    if (text.isEmpty()) {
        *out = QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC);
        return true;
    }
    QDate date;
    QString rest;
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[T ](.*))?$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(?:[T ](.*))?$"));
    static const QRegularExpression numeric(QStringLiteral("^(\\d{1,4})[/.-](\\d{1,2})[/.-](\\d{1,4})(?:\\s+(.*))?$"));
    static const QRegularExpression monthFirst(QStringLiteral("^([A-Za-z]{3,})\\.?\\s+(\\d{1,2}),?\\s+(\\d{2,4})(?:\\s+(.*))?$"));
    static const QRegularExpression dayFirst(QStringLiteral("^(\\d{1,2})\\s+([A-Za-z]{3,})\\.?,?\\s+(\\d{2,4})(?:\\s+(.*))?$"));
    static const QRegularExpression timeOnly(QStringLiteral("^\\d{1,2}:\\d{1,2}.*$"));
    QRegularExpressionMatch m;
    if ((m = iso.match(text)).hasMatch() || (m = compact.match(text)).hasMatch()) {
        date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        rest = m.captured(4);
    } else if ((m = numeric.match(text)).hasMatch()) {
        const QString a = m.captured(1), b = m.captured(2), c = m.captured(3);
        if (a.size() == 4) {
            date = QDate(a.toInt(), b.toInt(), c.toInt());
        } else {
            const int year = fullYear(c.toInt(), int(c.size()));
            if (dateFormat == QLatin1String("dmy"))
                date = QDate(year, b.toInt(), a.toInt());
            else if (dateFormat == QLatin1String("ymd"))
                date = QDate(fullYear(a.toInt(), int(a.size())), b.toInt(), c.toInt());
            else
                date = QDate(year, a.toInt(), b.toInt());
        }
        rest = m.captured(4);
    } else if ((m = monthFirst.match(text)).hasMatch()) {
        date = QDate(fullYear(m.captured(3).toInt(), int(m.captured(3).size())), monthFromName(m.captured(1)),
                     m.captured(2).toInt());
        rest = m.captured(4);
    } else if ((m = dayFirst.match(text)).hasMatch()) {
        date = QDate(fullYear(m.captured(3).toInt(), int(m.captured(3).size())), monthFromName(m.captured(2)),
                     m.captured(1).toInt());
        rest = m.captured(4);
    } else if (timeOnly.match(text).hasMatch()) {
        date = QDate(1900, 1, 1);
        rest = text;
    } else {
        return false;
    }
    if (!date.isValid() || date.year() < 1753 || date.year() > 9999)
        return false;
    QTime time;
    if (!parseTime(rest, &time))
        return false;
    *out = QDateTime(date, time, Qt::UTC);
    return true;
}

QString formatDateTime(const QDateTime& v, int style)
{
    const QDate d = v.date();
    const QTime t = v.time();
    const bool twoDigit = style >= 1 && style <= 14;
    const int s = twoDigit ? style + 100 : style;
    auto yr = [&]() {
        return twoDigit ? QStringLiteral("%1").arg(d.year() % 100, 2, 10, QLatin1Char('0'))
                        : QString::number(d.year());
    };
    auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    const QString mon = QLocale::c().monthName(d.month(), QLocale::ShortFormat);
    auto ampm = [&](bool seconds) {
        int h = t.hour() % 12;
        if (h == 0)
            h = 12;
        QString r = QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char(' ')).arg(two(t.minute()));
        if (seconds)
            r += QStringLiteral(":%1:%2").arg(two(t.second())).arg(t.msec(), 3, 10, QLatin1Char('0'));
        return r + (t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
    };
    switch (s) {
    case 101: return QStringLiteral("%1/%2/%3").arg(two(d.month()), two(d.day()), yr());
    case 102: return QStringLiteral("%1.%2.%3").arg(yr(), two(d.month()), two(d.day()));
    case 103: return QStringLiteral("%1/%2/%3").arg(two(d.day()), two(d.month()), yr());
    case 104: return QStringLiteral("%1.%2.%3").arg(two(d.day()), two(d.month()), yr());
    case 105: return QStringLiteral("%1-%2-%3").arg(two(d.day()), two(d.month()), yr());
    case 106: return QStringLiteral("%1 %2 %3").arg(two(d.day()), mon, yr());
    case 107: return QStringLiteral("%1 %2, %3").arg(mon, two(d.day()), yr());
    case 108: return t.toString(QStringLiteral("HH:mm:ss"));
    case 109: return QStringLiteral("%1 %2 %3 %4").arg(mon).arg(d.day(), 2, 10, QLatin1Char(' ')).arg(yr(), ampm(true));
    case 110: return QStringLiteral("%1-%2-%3").arg(two(d.month()), two(d.day()), yr());
    case 111: return QStringLiteral("%1/%2/%3").arg(yr(), two(d.month()), two(d.day()));
    case 112: return yr() + two(d.month()) + two(d.day());
    case 113: return QStringLiteral("%1 %2 %3 %4").arg(two(d.day()), mon, yr(), t.toString(QStringLiteral("HH:mm:ss:zzz")));
    case 114: return t.toString(QStringLiteral("HH:mm:ss:zzz"));
    case 120: return v.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case 121: return v.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case 126: return v.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    default: // 0, 100
        return QStringLiteral("%1 %2 %3 %4").arg(mon).arg(d.day(), 2, 10, QLatin1Char(' ')).arg(yr(), ampm(false));
    }
}

// ---------------------------------------------------------------- conversion

namespace {

QDateTime toDateTime(const QVariant& v, const QString& dateFormat)
{
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double) {
        // numbers are days since 1900-01-01
        const double days = v.toDouble();
        const QDateTime base(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC);
        return base.addMSecs(qint64(std::llround(days * 86400000.0)));
    }
    QDateTime out;
    if (!parseDateTime(v.toString(), dateFormat, &out))
        throw err::datetimeConversion();
    return out;
}

QString canonicalUuid(const QString& text)
{
    const QUuid u = QUuid::fromString(text.trimmed());
    if (u.isNull() && text.trimmed() != QLatin1String("00000000-0000-0000-0000-000000000000"))
        throw SqlError(8169, 16, QStringLiteral("Syntax error converting from a character string to uniqueidentifier."),
                       Abort::BatchAndRollback);
    return u.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

namespace {
// A double's 15 significant digits as plain decimal text (no exponent).
QString shortestDecimalText(double d)
{
    const QString g = QString::number(d, 'g', 15);
    if (!g.contains(u'e'))
        return g;
    return std::fabs(d) >= 1 ? QString::number(d, 'f', 0) : QString::number(d, 'f', 37);
}
} // namespace

QVariant coerceValue(const QVariant& value, const TypeSpec& type, bool forStorage, const QString& dateFormat, int style)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    const int vt = value.typeId();
    const bool isText = vt == QMetaType::QString;
    const bool isBlob = vt == QMetaType::QByteArray;
    if (type.isInteger() || type.typeId == TI::Bit) {
        QVariant num = value;
        if (isText) {
            if (!textToNumber(value.toString(), &num) || num.typeId() != QMetaType::LongLong) {
                if (type.typeId == TI::Bit) {
                    const QString t = value.toString().trimmed();
                    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                        return QVariant(qlonglong(1));
                    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                        return QVariant(qlonglong(0));
                }
                throw err::conversion(QStringLiteral("varchar"), value.toString(), type.name);
            }
        } else if (isBlob) {
            const QByteArray b = value.toByteArray();
            qlonglong n = 0;
            for (const char c : b.right(8))
                n = (n << 8) | quint8(c);
            num = QVariant(n);
        }
        if (num.typeId() == QMetaType::Double) {
            const double d = num.toDouble();
            if (type.typeId == TI::Bit)
                return QVariant(qlonglong(d != 0 ? 1 : 0));
            if (std::fabs(d) > 9.2e18)
                throw err::overflow(type.name);
            num = QVariant(qlonglong(std::trunc(d)));
        }
        const qlonglong n = num.toLongLong();
        switch (type.typeId) {
        case TI::Bit: return QVariant(qlonglong(n != 0 ? 1 : 0));
        case TI::TinyInt: if (n < 0 || n > 255) throw err::overflow(type.name); break;
        case TI::SmallInt: if (n < -32768 || n > 32767) throw err::overflow(type.name); break;
        case TI::Int: if (n < INT_MIN || n > INT_MAX) throw err::overflow(type.name); break;
        default: break;
        }
        return QVariant(n);
    }
    if (forStorage && type.storesDecimalText()) {
        // stored as exact decimal text: no digit is lost on the way to the table
        sql::Decimal exact;
        if (isText) {
            QString t = value.toString().trimmed();
            if (type.typeId == TI::Money) {
                t.remove(u',');
                if (t.startsWith(u'$'))
                    t = t.mid(1);
            }
            if (t.isEmpty())
                t = QStringLiteral("0");
            if (!sql::Decimal::parse(t, &exact)) {
                bool ok = false;
                const double d = t.toDouble(&ok);
                if (!ok) {
                    if (type.typeId != TI::Money)
                        throw err::conversionType(QStringLiteral("varchar"), QStringLiteral("numeric"));
                    throw err::conversion(QStringLiteral("varchar"), value.toString(), type.name);
                }
                if (!std::isfinite(d) || !sql::Decimal::parse(shortestDecimalText(d), &exact))
                    throw err::overflow(type.name);
            }
        } else if (isBlob) {
            throw err::conversionType(QStringLiteral("varbinary"), type.name);
        } else if (vt == QMetaType::LongLong || vt == QMetaType::Int || vt == QMetaType::Bool) {
            exact = sql::Decimal(__int128(value.toLongLong()), 0);
        } else if (value.userType() == qMetaTypeId<sql::Decimal>()) {
            exact = value.value<sql::Decimal>();
        } else {
            const double d = value.toDouble();
            if (!std::isfinite(d) || !sql::Decimal::parse(shortestDecimalText(d), &exact))
                throw err::overflow(type.name);
        }
        const int scale = type.typeId == TI::Money ? 4 : type.scale;
        const int precision = type.typeId == TI::Money ? 19 : type.precision;
        // rounding to fewer decimals cannot overflow; the integer digits must then fit the type
        sql::Decimal stored = exact.scale() > scale ? exact.rescaled(scale) : exact;
        QString whole = stored.toString();
        if (whole.startsWith(u'-'))
            whole.remove(0, 1);
        whole = whole.section(u'.', 0, 0);
        while (whole.startsWith(u'0'))
            whole.remove(0, 1);
        if (whole.size() > precision - scale)
            throw err::overflow(type.name);
        stored = stored.rescaled(scale);
        if (type.typeId == TI::Money) {
            static const sql::Decimal low = sql::Decimal::fromString(QStringLiteral("-922337203685477.5808"));
            static const sql::Decimal high = sql::Decimal::fromString(QStringLiteral("922337203685477.5807"));
            if (stored < low || high < stored)
                throw err::overflow(type.name);
        }
        return QVariant(stored.toString());
    }
    if (type.isExactNumeric() || type.typeId == TI::Float || type.typeId == TI::Real) {
        double d = 0;
        if (isText) {
            QString t = value.toString().trimmed();
            if (type.typeId == TI::Money || type.typeId == TI::SmallMoney) {
                t.remove(u',');
                if (t.startsWith(u'$'))
                    t = t.mid(1);
            }
            bool ok = false;
            d = t.toDouble(&ok);
            if (!ok && !t.isEmpty()) {
                if (type.isExactNumeric() && type.typeId != TI::Money && type.typeId != TI::SmallMoney)
                    throw err::conversionType(QStringLiteral("varchar"), QStringLiteral("numeric"));
                throw err::conversion(QStringLiteral("varchar"), value.toString(), type.name);
            }
        } else if (isBlob) {
            throw err::conversionType(QStringLiteral("varbinary"), type.name);
        } else {
            d = value.toDouble();
        }
        if (type.isExactNumeric()) {
            // round the shortest decimal text of the value, half away from zero, as the server does
            sql::Decimal exact;
            if (sql::Decimal::parse(QString::number(d, 'g', 15), &exact))
                d = exact.rescaled(type.scale).toDouble();
            else {
                const double factor = std::pow(10.0, type.scale);
                d = std::round(d * factor) / factor;
            }
            const double limit = std::pow(10.0, type.precision - type.scale);
            if (std::fabs(d) >= limit)
                throw err::overflow(type.name);
        } else if (type.typeId == TI::Real) {
            d = double(float(d));
        }
        return QVariant(d);
    }
    if (type.isString()) {
        QString s;
        if (isBlob)
            s = QString::fromLatin1(value.toByteArray());
        else if (style >= 0 && isText) {
            QDateTime dt;
            // CONVERT(varchar, datetime_text, style)
            if (readStoredDateTime(value.toString(), &dt))
                s = formatDateTime(dt, style);
            else
                s = value.toString();
        } else if (isText) {
            QDateTime dt;
            s = value.toString();
            if (!forStorage && readStoredDateTime(s, &dt))
                s = formatDateTime(dt, 0);
        } else
            s = valueToText(value);
        if (type.typeId != TI::Text && type.typeId != TI::NText) {
            const int max = type.characterLength();
            if (s.size() > max) {
                QString trimmed = s;
                while (trimmed.size() > max && trimmed.endsWith(u' '))
                    trimmed.chop(1);
                if (trimmed.size() > max) {
                    if (forStorage)
                        throw err::truncated();
                    if (!isText && !isBlob)
                        return QStringLiteral("*");
                }
                s = trimmed.left(max);
            }
            if (type.typeId == TI::Char || type.typeId == TI::NChar)
                s = s.leftJustified(max, u' ');
        }
        return QVariant(s);
    }
    if (type.isDateTime()) {
        QDateTime dt = toDateTime(value, dateFormat);
        if (type.typeId == TI::SmallDateTime) {
            const QTime t = dt.time();
            int minutes = t.hour() * 60 + t.minute() + (t.second() >= 30 ? 1 : 0);
            dt = QDateTime(dt.date(), QTime(0, 0), Qt::UTC).addSecs(qint64(minutes) * 60);
        } else {
            // datetime keeps 1/300 s: round milliseconds to .000, .003, .007
            const int ms = dt.time().msec();
            const int rounded = int(std::lround(ms * 0.3)) * 10 / 3;
            dt = dt.addMSecs(rounded - ms);
        }
        return QVariant(formatStoredDateTime(dt));
    }
    if (type.typeId == TI::UniqueIdentifier) {
        if (isBlob && value.toByteArray().size() == 16)
            return QVariant(QUuid::fromRfc4122(value.toByteArray()).toString(QUuid::WithoutBraces).toUpper());
        if (!isText)
            throw err::conversionType(typeNameOfValue(value), QStringLiteral("uniqueidentifier"));
        return QVariant(canonicalUuid(value.toString()));
    }
    if (type.isBinary()) {
        QByteArray b;
        if (isBlob)
            b = value.toByteArray();
        else if (isText)
            b = value.toString().toUtf8();
        else {
            const qlonglong n = value.toLongLong();
            const int bytes = vt == QMetaType::LongLong ? 4 : 8;
            for (int i = bytes - 1; i >= 0; --i)
                b.append(char((n >> (8 * i)) & 0xff));
        }
        if (type.typeId == TI::Binary || type.typeId == TI::VarBinary) {
            if (b.size() > type.length) {
                if (forStorage)
                    throw err::truncated();
                b.truncate(type.length);
            }
            if (type.typeId == TI::Binary)
                b = b.leftJustified(type.length, '\0');
        }
        return QVariant(b);
    }
    return value;
}

// ---------------------------------------------------------------- registered functions

namespace {

void fnAdd(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    (void)argc;
    guarded(ctx, [&] {
        if (anyNull(2, argv)) {
            sqlite3_result_null(ctx);
            return;
        }
        const int ta = sqlite3_value_type(argv[0]), tb = sqlite3_value_type(argv[1]);
        if (ta == SQLITE_TEXT && tb == SQLITE_TEXT) {
            setText(ctx, argText(argv[0]) + argText(argv[1]));
            return;
        }
        if (ta == SQLITE_BLOB && tb == SQLITE_BLOB) {
            QByteArray b = argValue(argv[0]).toByteArray() + argValue(argv[1]).toByteArray();
            sqlite3_result_blob(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            return;
        }
        QVariant a = argValue(argv[0]), b = argValue(argv[1]);
        auto toNum = [&](QVariant& v, const QVariant& other) {
            if (v.typeId() == QMetaType::QString) {
                QVariant n;
                if (!textToNumber(v.toString(), &n))
                    throw err::conversion(QStringLiteral("varchar"), v.toString(),
                                          other.typeId() == QMetaType::Double ? QStringLiteral("float") : QStringLiteral("int"));
                v = n;
            }
        };
        toNum(a, b);
        toNum(b, a);
        if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong) {
            qlonglong r = 0;
            if (__builtin_add_overflow(a.toLongLong(), b.toLongLong(), &r))
                throw err::overflow(QStringLiteral("bigint"));
            sqlite3_result_int64(ctx, r);
        } else {
            sqlite3_result_double(ctx, a.toDouble() + b.toDouble());
        }
    });
}

void fnDivide(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool modulo)
{
    (void)argc;
    guarded(ctx, [&] {
        if (anyNull(2, argv)) {
            sqlite3_result_null(ctx);
            return;
        }
        QVariant a = argValue(argv[0]), b = argValue(argv[1]);
        for (QVariant* v : {&a, &b}) {
            if (v->typeId() == QMetaType::QString) {
                QVariant n;
                if (!textToNumber(v->toString(), &n))
                    throw err::conversion(QStringLiteral("varchar"), v->toString(), QStringLiteral("int"));
                *v = n;
            }
        }
        if (b.toDouble() == 0)
            throw err::divideByZero();
        if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong) {
            const qlonglong x = a.toLongLong(), y = b.toLongLong();
            if (y == -1 && x == LLONG_MIN)
                throw err::overflow(QStringLiteral("bigint"));
            sqlite3_result_int64(ctx, modulo ? x % y : x / y);
        } else {
            sqlite3_result_double(ctx, modulo ? std::fmod(a.toDouble(), b.toDouble()) : a.toDouble() / b.toDouble());
        }
    });
}

void fnDiv(sqlite3_context* ctx, int argc, sqlite3_value** argv) { fnDivide(ctx, argc, argv, false); }
void fnMod(sqlite3_context* ctx, int argc, sqlite3_value** argv) { fnDivide(ctx, argc, argv, true); }

// tsql_cast(value, 'type text', style, forStorage)
void fnCast(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        const TypeSpec type = TypeSpec::fromDeclaration(argText(argv[1]));
        if (type.typeId == TI::SqlVariant)
            return sqlite3_result_value(ctx, argv[0]); // keeps a tagged base value as it is
        const int style = argc > 2 && sqlite3_value_type(argv[2]) != SQLITE_NULL ? sqlite3_value_int(argv[2]) : -1;
        const bool storage = argc > 3 && sqlite3_value_int(argv[3]) != 0;
        setFunctionResult(ctx, coerceValue(argValue(argv[0]), type, storage, host(ctx)->dateFormat(), style));
    });
}

void fnLen(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (anyNull(1, argv))
        return sqlite3_result_null(ctx);
    QString s = valueToText(argValue(argv[0]));
    while (s.endsWith(u' '))
        s.chop(1);
    sqlite3_result_int64(ctx, s.size());
}

void fnDataLength(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: return sqlite3_result_null(ctx);
    case SQLITE_INTEGER: return sqlite3_result_int64(ctx, 4);
    case SQLITE_FLOAT: return sqlite3_result_int64(ctx, 8);
    case SQLITE_BLOB: return sqlite3_result_int64(ctx, sqlite3_value_bytes(argv[0]));
    default: return sqlite3_result_int64(ctx, argText(argv[0]).size());
    }
}

void fnCharIndex(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(ctx);
    const QString needle = argText(argv[0]), hay = argText(argv[1]);
    int start = argc > 2 ? sqlite3_value_int(argv[2]) : 1;
    if (start < 1)
        start = 1;
    if (needle.isEmpty())
        return sqlite3_result_int64(ctx, 0);
    const qsizetype i = hay.indexOf(needle, start - 1, Qt::CaseInsensitive);
    sqlite3_result_int64(ctx, i < 0 ? 0 : i + 1);
}

void fnLeftRight(sqlite3_context* ctx, sqlite3_value** argv, bool left)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(ctx);
    const qlonglong n = sqlite3_value_int64(argv[1]);
    if (n < 0)
        return resultError(ctx, SqlError(536, 16, QStringLiteral("Invalid length parameter passed to the %1 function.").arg(left ? "left" : "right")));
    const QString s = valueToText(argValue(argv[0]));
    setText(ctx, left ? s.left(n) : s.right(n));
}

void fnLeft(sqlite3_context* ctx, int, sqlite3_value** argv) { fnLeftRight(ctx, argv, true); }
void fnRight(sqlite3_context* ctx, int, sqlite3_value** argv) { fnLeftRight(ctx, argv, false); }

void fnSubstring(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (anyNull(3, argv))
        return sqlite3_result_null(ctx);
    qlonglong start = sqlite3_value_int64(argv[1]);
    qlonglong length = sqlite3_value_int64(argv[2]);
    if (length < 0)
        return resultError(ctx, SqlError(536, 16, QStringLiteral("Invalid length parameter passed to the substring function.")));
    if (start < 1) {
        length += start - 1;
        start = 1;
    }
    if (length <= 0)
        return setText(ctx, QString());
    if (sqlite3_value_type(argv[0]) == SQLITE_BLOB) {
        const QByteArray b = argValue(argv[0]).toByteArray().mid(start - 1, length);
        return sqlite3_result_blob(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    setText(ctx, valueToText(argValue(argv[0])).mid(start - 1, length));
}

void fnUpper(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (anyNull(1, argv))
        return sqlite3_result_null(ctx);
    setText(ctx, valueToText(argValue(argv[0])).toUpper());
}

void fnLower(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (anyNull(1, argv))
        return sqlite3_result_null(ctx);
    setText(ctx, valueToText(argValue(argv[0])).toLower());
}

void fnReplace(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (anyNull(3, argv))
        return sqlite3_result_null(ctx);
    QString s = valueToText(argValue(argv[0]));
    const QString from = argText(argv[1]);
    if (from.isEmpty())
        return setText(ctx, s);
    setText(ctx, s.replace(from, argText(argv[2]), Qt::CaseInsensitive));
}

void fnReplicate(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(ctx);
    const QString s = valueToText(argValue(argv[0]));
    const qlonglong n = sqlite3_value_int64(argv[1]);
    if (n < 0)
        return sqlite3_result_null(ctx);
    if (s.size() * n > 8000)
        return setText(ctx, s.repeated(8000 / qMax<qsizetype>(1, s.size())));
    setText(ctx, s.repeated(n));
}

void fnSpace(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (anyNull(1, argv))
        return sqlite3_result_null(ctx);
    const qlonglong n = sqlite3_value_int64(argv[0]);
    if (n < 0)
        return sqlite3_result_null(ctx);
    setText(ctx, QString(int(qMin<qlonglong>(n, 8000)), u' '));
}

void fnReverse(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (anyNull(1, argv))
        return sqlite3_result_null(ctx);
    QString s = valueToText(argValue(argv[0]));
    std::reverse(s.begin(), s.end());
    setText(ctx, s);
}

void fnStuff(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (anyNull(3, argv))
        return sqlite3_result_null(ctx);
    QString s = valueToText(argValue(argv[0]));
    const qlonglong start = sqlite3_value_int64(argv[1]), len = sqlite3_value_int64(argv[2]);
    if (start < 1 || start > s.size() || len < 0)
        return sqlite3_result_null(ctx);
    s.replace(start - 1, len, argText(argv[3]));
    setText(ctx, s);
}

void fnRound(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(ctx);
    const int places = sqlite3_value_int(argv[1]);
    const bool truncate = argc > 2 && sqlite3_value_int(argv[2]) != 0;
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && places >= 0)
        return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
    const double v = sqlite3_value_double(argv[0]);
    const double f = std::pow(10.0, places);
    const double r = truncate ? std::trunc(v * f) / f : std::round(v * f) / f;
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER)
        return sqlite3_result_int64(ctx, qlonglong(r));
    sqlite3_result_double(ctx, r);
}

void fnFloorCeil(sqlite3_context* ctx, sqlite3_value** argv, bool floor)
{
    if (anyNull(1, argv))
        return sqlite3_result_null(ctx);
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER)
        return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
    const double v = sqlite3_value_double(argv[0]);
    sqlite3_result_double(ctx, floor ? std::floor(v) : std::ceil(v));
}
void fnFloor(sqlite3_context* ctx, int, sqlite3_value** argv) { fnFloorCeil(ctx, argv, true); }
void fnCeiling(sqlite3_context* ctx, int, sqlite3_value** argv) { fnFloorCeil(ctx, argv, false); }

void fnMath(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (anyNull(argc, argv))
        return sqlite3_result_null(ctx);
    const QByteArray name(static_cast<const char*>(nullptr));
    (void)name;
}

template <double (*F)(double)>
void fnUnary(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (anyNull(1, argv))
        return sqlite3_result_null(ctx);
    sqlite3_result_double(ctx, F(sqlite3_value_double(argv[0])));
}

void fnPower(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (anyNull(2, argv))
        return sqlite3_result_null(ctx);
    const double r = std::pow(sqlite3_value_double(argv[0]), sqlite3_value_double(argv[1]));
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && std::fabs(r) < 9e18)
        return sqlite3_result_int64(ctx, qlonglong(r));
    sqlite3_result_double(ctx, r);
}

void fnSign(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (anyNull(1, argv))
        return sqlite3_result_null(ctx);
    const double v = sqlite3_value_double(argv[0]);
    sqlite3_result_int64(ctx, v > 0 ? 1 : v < 0 ? -1 : 0);
}

void fnPi(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_double(ctx, M_PI); }

void fnGetDate(sqlite3_context* ctx, int, sqlite3_value**)
{
    QDateTime now = QDateTime::currentDateTime();
    setText(ctx, formatStoredDateTime(QDateTime(now.date(), now.time(), Qt::UTC)));
}

void fnGetUtcDate(sqlite3_context* ctx, int, sqlite3_value**)
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    setText(ctx, formatStoredDateTime(now));
}

// timestamp (rowversion) values: unique and increasing across the process
void fnTimestamp(sqlite3_context* ctx, int, sqlite3_value**)
{
    static std::atomic<quint64> counter{quint64(QDateTime::currentMSecsSinceEpoch()) * 1000};
    const quint64 v = ++counter;
    char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = char((v >> (56 - 8 * i)) & 0xff);
    sqlite3_result_blob(ctx, bytes, 8, SQLITE_TRANSIENT);
}

void fnNewId(sqlite3_context* ctx, int, sqlite3_value**)
{
    setText(ctx, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

QString datePart(const QString& raw)
{
    const QString p = raw.toLower();
    static const QHash<QString, QString> aliases = {
        {"yy", "year"}, {"yyyy", "year"}, {"qq", "quarter"}, {"q", "quarter"}, {"mm", "month"}, {"m", "month"},
        {"dy", "dayofyear"}, {"y", "dayofyear"}, {"dd", "day"}, {"d", "day"}, {"wk", "week"}, {"ww", "week"},
        {"dw", "weekday"}, {"hh", "hour"}, {"mi", "minute"}, {"n", "minute"}, {"ss", "second"}, {"s", "second"},
        {"ms", "millisecond"},
    };
    return aliases.value(p, p);
}

QDateTime argDate(sqlite3_context* ctx, sqlite3_value* v)
{
    return toDateTime(argValue(v), host(ctx)->dateFormat());
}

void badDatePart(const QString& fn, const QString& part)
{
    throw SqlError(155, 15, QStringLiteral("'%1' is not a recognized %2 option.").arg(part, fn), Abort::Batch);
}

void fnDateAdd(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        if (anyNull(3, argv))
            return sqlite3_result_null(ctx);
        const QString part = datePart(argText(argv[0]));
        const qlonglong n = qlonglong(sqlite3_value_double(argv[1]));
        const QDateTime d = argDate(ctx, argv[2]);
        QDateTime r;
        if (part == QLatin1String("year")) r = d.addYears(int(n));
        else if (part == QLatin1String("quarter")) r = d.addMonths(int(n * 3));
        else if (part == QLatin1String("month")) r = d.addMonths(int(n));
        else if (part == QLatin1String("day") || part == QLatin1String("dayofyear") || part == QLatin1String("weekday")) r = d.addDays(n);
        else if (part == QLatin1String("week")) r = d.addDays(n * 7);
        else if (part == QLatin1String("hour")) r = d.addSecs(n * 3600);
        else if (part == QLatin1String("minute")) r = d.addSecs(n * 60);
        else if (part == QLatin1String("second")) r = d.addSecs(n);
        else if (part == QLatin1String("millisecond")) r = d.addMSecs(n);
        else badDatePart(QStringLiteral("dateadd"), argText(argv[0]));
        if (r.date().year() < 1753 || r.date().year() > 9999)
            throw SqlError(517, 16, QStringLiteral("Adding a value to a 'datetime' column caused overflow."));
        setText(ctx, formatStoredDateTime(r));
    });
}

void fnDateDiff(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        if (anyNull(3, argv))
            return sqlite3_result_null(ctx);
        const QString part = datePart(argText(argv[0]));
        const QDateTime a = argDate(ctx, argv[1]), b = argDate(ctx, argv[2]);
        qlonglong r = 0;
        const qlonglong days = a.date().daysTo(b.date());
        if (part == QLatin1String("year")) r = b.date().year() - a.date().year();
        else if (part == QLatin1String("quarter")) r = (b.date().year() * 4 + (b.date().month() - 1) / 3) - (a.date().year() * 4 + (a.date().month() - 1) / 3);
        else if (part == QLatin1String("month")) r = (b.date().year() * 12 + b.date().month()) - (a.date().year() * 12 + a.date().month());
        else if (part == QLatin1String("day") || part == QLatin1String("dayofyear") || part == QLatin1String("weekday")) r = days;
        else if (part == QLatin1String("week")) {
            auto weekStart = [](const QDate& d) { return d.addDays(-(d.dayOfWeek() % 7)); };
            r = weekStart(a.date()).daysTo(weekStart(b.date())) / 7;
        } else if (part == QLatin1String("hour")) r = days * 24 + b.time().hour() - a.time().hour();
        else if (part == QLatin1String("minute")) r = (days * 24 + b.time().hour() - a.time().hour()) * 60 + b.time().minute() - a.time().minute();
        else if (part == QLatin1String("second")) r = ((days * 24 + b.time().hour() - a.time().hour()) * 60 + b.time().minute() - a.time().minute()) * 60 + b.time().second() - a.time().second();
        else if (part == QLatin1String("millisecond")) r = a.msecsTo(b);
        else badDatePart(QStringLiteral("datediff"), argText(argv[0]));
        sqlite3_result_int64(ctx, r);
    });
}

int datePartValue(const QString& part, const QDateTime& d, bool* ok)
{
    *ok = true;
    if (part == QLatin1String("year")) return d.date().year();
    if (part == QLatin1String("quarter")) return (d.date().month() - 1) / 3 + 1;
    if (part == QLatin1String("month")) return d.date().month();
    if (part == QLatin1String("dayofyear")) return d.date().dayOfYear();
    if (part == QLatin1String("day")) return d.date().day();
    if (part == QLatin1String("week")) {
        const QDate jan1(d.date().year(), 1, 1);
        return (d.date().dayOfYear() + (jan1.dayOfWeek() % 7) - 1) / 7 + 1;
    }
    if (part == QLatin1String("weekday")) return d.date().dayOfWeek() % 7 + 1;
    if (part == QLatin1String("hour")) return d.time().hour();
    if (part == QLatin1String("minute")) return d.time().minute();
    if (part == QLatin1String("second")) return d.time().second();
    if (part == QLatin1String("millisecond")) return d.time().msec();
    *ok = false;
    return 0;
}

void fnDatePart(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        if (anyNull(2, argv))
            return sqlite3_result_null(ctx);
        bool ok = false;
        const int v = datePartValue(datePart(argText(argv[0])), argDate(ctx, argv[1]), &ok);
        if (!ok)
            badDatePart(QStringLiteral("datepart"), argText(argv[0]));
        sqlite3_result_int64(ctx, v);
    });
}

void fnDateName(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        if (anyNull(2, argv))
            return sqlite3_result_null(ctx);
        const QString part = datePart(argText(argv[0]));
        const QDateTime d = argDate(ctx, argv[1]);
        if (part == QLatin1String("month"))
            return setText(ctx, QLocale::c().monthName(d.date().month()));
        if (part == QLatin1String("weekday"))
            return setText(ctx, QLocale::c().dayName(d.date().dayOfWeek()));
        bool ok = false;
        const int v = datePartValue(part, d, &ok);
        if (!ok)
            badDatePart(QStringLiteral("datename"), argText(argv[0]));
        setText(ctx, QString::number(v));
    });
}

void fnDateComponent(sqlite3_context* ctx, int, sqlite3_value** argv, const char* part)
{
    guarded(ctx, [&] {
        if (anyNull(1, argv))
            return sqlite3_result_null(ctx);
        bool ok = false;
        sqlite3_result_int64(ctx, datePartValue(QLatin1String(part), argDate(ctx, argv[0]), &ok));
    });
}
void fnYear(sqlite3_context* c, int n, sqlite3_value** a) { fnDateComponent(c, n, a, "year"); }
void fnMonth(sqlite3_context* c, int n, sqlite3_value** a) { fnDateComponent(c, n, a, "month"); }
void fnDay(sqlite3_context* c, int n, sqlite3_value** a) { fnDateComponent(c, n, a, "day"); }

void fnIsDate(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    QDateTime d;
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT)
        return sqlite3_result_int64(ctx, 0);
    sqlite3_result_int64(ctx, parseDateTime(argText(argv[0]), host(ctx)->dateFormat(), &d) ? 1 : 0);
}

void fnIsNumeric(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const int t = sqlite3_value_type(argv[0]);
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT)
        return sqlite3_result_int64(ctx, 1);
    if (t != SQLITE_TEXT)
        return sqlite3_result_int64(ctx, 0);
    bool ok = false;
    argText(argv[0]).trimmed().toDouble(&ok);
    sqlite3_result_int64(ctx, ok ? 1 : 0);
}

void fnStr(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (anyNull(1, argv))
        return sqlite3_result_null(ctx);
    const int length = argc > 1 ? sqlite3_value_int(argv[1]) : 10;
    const int decimals = argc > 2 ? sqlite3_value_int(argv[2]) : 0;
    QString s = QString::number(sqlite3_value_double(argv[0]), 'f', qBound(0, decimals, 16));
    if (s.size() > length)
        s = QString(length, u'*');
    setText(ctx, s.rightJustified(length, u' '));
}

void fnAscii(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const QString s = argText(argv[0]);
    if (s.isEmpty())
        return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx, s.at(0).unicode());
}

void fnChar(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (anyNull(1, argv))
        return sqlite3_result_null(ctx);
    const int c = sqlite3_value_int(argv[0]);
    if (c < 0 || c > 65535)
        return sqlite3_result_null(ctx);
    setText(ctx, QString(QChar(c)));
}

// ------------------------------------------------ session and catalogue functions

void fnSession(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    (void)argc;
    guarded(ctx, [&] {
        FunctionHost* h = host(ctx);
        const QString what = argText(argv[0]);
        if (what == QLatin1String("login"))
            return setText(ctx, h->login());
        if (what == QLatin1String("db"))
            return setText(ctx, h->currentDatabase());
        if (what == QLatin1String("server"))
            return setText(ctx, h->serverName());
        if (what == QLatin1String("spid"))
            return sqlite3_result_int64(ctx, h->spid());
        sqlite3_result_null(ctx);
    });
}

void fnCatalog(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        FunctionHost* h = host(ctx);
        QList<QVariant> args;
        for (int i = 1; i < argc; ++i)
            args.append(argValue(argv[i]));
        setFunctionResult(ctx, catalogFunction(*h, argText(argv[0]), args));
    });
}

void fnIdentity(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] { setFunctionResult(ctx, host(ctx)->nextIdentity(argText(argv[0]), sqlite3_value_int64(argv[1]))); });
}

// LIKE with the server's case-insensitive comparison and its [ ] character classes.
bool likeMatch(const QString& s, qsizetype si, const QString& p, qsizetype pi, QChar escape, int depth)
{
    if (depth > 200)
        return false;
    while (pi < p.size()) {
        QChar c = p[pi];
        if (!escape.isNull() && c == escape && pi + 1 < p.size()) {
            if (si >= s.size() || s[si].toLower() != p[pi + 1].toLower())
                return false;
            pi += 2;
            ++si;
            continue;
        }
        if (c == u'%') {
            while (pi < p.size() && p[pi] == u'%')
                ++pi;
            if (pi == p.size())
                return true;
            for (qsizetype k = si; k <= s.size(); ++k)
                if (likeMatch(s, k, p, pi, escape, depth + 1))
                    return true;
            return false;
        }
        if (si >= s.size())
            return false;
        if (c == u'_') {
            ++si;
            ++pi;
            continue;
        }
        if (c == u'[') {
            const qsizetype close = p.indexOf(u']', pi + 2);
            if (close > 0) {
                QString set = p.mid(pi + 1, close - pi - 1);
                bool negate = set.startsWith(u'^');
                if (negate)
                    set = set.mid(1);
                bool found = false;
                const QChar ch = s[si].toLower();
                for (qsizetype k = 0; k < set.size(); ++k) {
                    if (k + 2 < set.size() && set[k + 1] == u'-') {
                        if (ch >= set[k].toLower() && ch <= set[k + 2].toLower())
                            found = true;
                        k += 2;
                    } else if (set[k].toLower() == ch) {
                        found = true;
                    }
                }
                if (found == negate)
                    return false;
                ++si;
                pi = close + 1;
                continue;
            }
        }
        if (s[si].toLower() != c.toLower())
            return false;
        ++si;
        ++pi;
    }
    return si == s.size();
}

void fnLike(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // like(pattern, string [, escape])
    if (anyNull(2, argv))
        return sqlite3_result_null(ctx);
    QString pattern = argText(argv[0]);
    if (pattern.size() > 4000)
        pattern.truncate(4000);
    const QString s = valueToText(argValue(argv[1]));
    const QString esc = argc > 2 ? argText(argv[2]) : QString();
    sqlite3_result_int(ctx, likeMatch(s, 0, pattern, 0, esc.isEmpty() ? QChar() : esc[0], 0) ? 1 : 0);
}

// Splits decimal text into its sign, integer digits without leading zeros and fraction without
// trailing zeros; false when the text is not a plain decimal number.
bool splitDecimal(const char* p, int n, bool* negative, std::string_view* whole, std::string_view* fraction)
{
    int i = 0;
    while (i < n && p[i] == ' ')
        ++i;
    *negative = false;
    if (i < n && (p[i] == '-' || p[i] == '+'))
        *negative = p[i++] == '-';
    int start = i;
    while (i < n && p[i] >= '0' && p[i] <= '9')
        ++i;
    int end = i;
    while (start < end && p[start] == '0')
        ++start;
    *whole = std::string_view(p + start, size_t(end - start));
    *fraction = std::string_view();
    if (i < n && p[i] == '.') {
        const int f = ++i;
        while (i < n && p[i] >= '0' && p[i] <= '9')
            ++i;
        int fe = i;
        while (fe > f && p[fe - 1] == '0')
            --fe;
        *fraction = std::string_view(p + f, size_t(fe - f));
    }
    while (i < n && p[i] == ' ')
        ++i;
    return i == n && n > 0;
}

int collateDecimal(void*, int la, const void* a, int lb, const void* b)
{
    bool na = false, nb = false;
    std::string_view wa, fa, wb, fb;
    const bool okA = splitDecimal(static_cast<const char*>(a), la, &na, &wa, &fa);
    const bool okB = splitDecimal(static_cast<const char*>(b), lb, &nb, &wb, &fb);
    if (!okA || !okB) {
        const int c = std::string_view(static_cast<const char*>(a), size_t(la)).compare(std::string_view(static_cast<const char*>(b), size_t(lb)));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    const bool zeroA = wa.empty() && fa.empty();
    const bool zeroB = wb.empty() && fb.empty();
    if (zeroA)
        na = false;
    if (zeroB)
        nb = false;
    if (na != nb)
        return na ? -1 : 1;
    int c = 0;
    if (wa.size() != wb.size())
        c = wa.size() < wb.size() ? -1 : 1;
    else if (const int w = wa.compare(wb); w != 0)
        c = w < 0 ? -1 : 1;
    else if (const int f = fa.compare(fb); f != 0)
        c = f < 0 ? -1 : 1;
    return na ? -c : c;
}

int collate(void*, int la, const void* a, int lb, const void* b)
{
    const QString sa = QString::fromUtf8(static_cast<const char*>(a), la);
    const QString sb = QString::fromUtf8(static_cast<const char*>(b), lb);
    // trailing blanks do not count, as in the server's comparisons
    qsizetype ea = sa.size(), eb = sb.size();
    while (ea > 0 && sa[ea - 1] == u' ')
        --ea;
    while (eb > 0 && sb[eb - 1] == u' ')
        --eb;
    return compareCaseInsensitive(sa.left(ea), sb.left(eb));
}

// AVG as the server computes it: integer inputs give an integer (truncated) average.
// SQLite hands the aggregate zeroed memory, so every field starts at zero.
// Decimal columns hold exact text: those are summed exactly, at the largest scale seen.
struct Average {
    double sum;
    __int128 integerSum;
    qint64 count;
    bool sawNonInteger;
    bool sawNonDecimal; // a real value, or text that is not a plain decimal number
    bool overflow;
    __int128 decimalSum;
    int decimalScale;
};

constexpr __int128 DecimalLimit = []() {
    __int128 r = 1;
    for (int i = 0; i < 38; ++i)
        r *= 10;
    return r;
}();

// SQLite's aggregate memory is only 8-byte aligned; the 128-bit sums need 16.
Average* averageOf(sqlite3_context* ctx, bool create)
{
    void* raw = sqlite3_aggregate_context(ctx, create ? int(sizeof(Average) + alignof(Average)) : 0);
    if (!raw)
        return nullptr;
    const auto address = reinterpret_cast<quintptr>(raw);
    return reinterpret_cast<Average*>((address + alignof(Average) - 1) & ~quintptr(alignof(Average) - 1));
}

void avgStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto* a = averageOf(ctx, true);
    if (!a)
        return sqlite3_result_error_nomem(ctx);
    const int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_NULL)
        return;
    if (type == SQLITE_INTEGER)
        a->integerSum += sqlite3_value_int64(argv[0]);
    else
        a->sawNonInteger = true;
    sql::Decimal d;
    if (type == SQLITE_INTEGER)
        d = sql::Decimal(__int128(sqlite3_value_int64(argv[0])), 0);
    else if (type != SQLITE_TEXT
             || !sql::Decimal::parse(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0]))), &d))
        a->sawNonDecimal = true;
    if (!a->sawNonDecimal && !a->overflow) {
        if (d.scale() > a->decimalScale) {
            for (int i = a->decimalScale; i < d.scale() && !a->overflow; ++i) {
                a->decimalSum *= 10;
                a->overflow = a->decimalSum >= DecimalLimit || a->decimalSum <= -DecimalLimit;
            }
            a->decimalScale = d.scale();
        }
        const sql::Decimal v = d.rescaled(a->decimalScale);
        a->decimalSum += v.unscaled();
        a->overflow = a->overflow || a->decimalSum >= DecimalLimit || a->decimalSum <= -DecimalLimit;
    }
    a->sum += sqlite3_value_double(argv[0]);
    ++a->count;
}

void sumFinal(sqlite3_context* ctx)
{
    auto* a = averageOf(ctx, false);
    if (!a || a->count == 0)
        return sqlite3_result_null(ctx);
    if (!a->sawNonInteger) {
        if (a->integerSum > std::numeric_limits<qint64>::max() || a->integerSum < std::numeric_limits<qint64>::min())
            return resultError(ctx, err::overflow(QStringLiteral("bigint")));
        return sqlite3_result_int64(ctx, qint64(a->integerSum));
    }
    if (!a->sawNonDecimal) {
        if (a->overflow)
            return resultError(ctx, err::overflow(QStringLiteral("numeric")));
        const QByteArray text = sql::Decimal(a->decimalSum, a->decimalScale).toString().toUtf8();
        return sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    sqlite3_result_double(ctx, a->sum);
}

void avgFinal(sqlite3_context* ctx)
{
    auto* a = averageOf(ctx, false);
    if (!a || a->count == 0)
        return sqlite3_result_null(ctx);
    if (!a->sawNonInteger)
        return sqlite3_result_int64(ctx, qint64(a->integerSum / a->count));
    if (!a->sawNonDecimal && !a->overflow) {
        // the server's average of decimals keeps at least six decimals, cut rather than rounded
        const int scale = qMax(6, a->decimalScale);
        __int128 quotient = a->decimalSum / a->count;
        __int128 remainder = a->decimalSum % a->count;
        bool fits = true;
        for (int i = a->decimalScale; i < scale && fits; ++i) {
            remainder *= 10;
            quotient = quotient * 10 + remainder / a->count;
            remainder %= a->count;
            fits = quotient < DecimalLimit && quotient > -DecimalLimit;
        }
        if (fits) {
            const QByteArray text = sql::Decimal(quotient, scale).toString().toUtf8();
            return sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
    }
    sqlite3_result_double(ctx, a->sum / double(a->count));
}

// tsql_decop('+', a, b, precision, scale, money): exact decimal arithmetic at the result type the
// translator worked out. A result a double holds exactly travels as a number; a longer one as its text.
sql::Decimal decimalOperand(sqlite3_value* v)
{
    sql::Decimal d;
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return sql::Decimal(__int128(sqlite3_value_int64(v)), 0);
    case SQLITE_FLOAT:
        if (!std::isfinite(sqlite3_value_double(v)) || !sql::Decimal::parse(shortestDecimalText(sqlite3_value_double(v)), &d))
            throw err::overflow(QStringLiteral("numeric"));
        return d;
    default: {
        const QString text = argText(v).trimmed();
        if (!sql::Decimal::parse(text, &d))
            throw err::conversionType(QStringLiteral("varchar"), QStringLiteral("numeric"));
        return d;
    }
    }
}

void fnDecimalOp(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
        const char op = argText(argv[0]).isEmpty() ? '+' : argText(argv[0]).at(0).toLatin1();
        const sql::Decimal a = decimalOperand(argv[1]);
        const sql::Decimal b = decimalOperand(argv[2]);
        const int precision = sqlite3_value_int(argv[3]);
        const int scale = sqlite3_value_int(argv[4]);
        const bool money = sqlite3_value_int(argv[5]) != 0;
        if (op == '/' && b.unscaled() == 0)
            throw err::divideByZero();
        sql::Decimal r;
        if (!decimalArithmetic(op, a, b, precision, scale, &r))
            throw err::overflow(money ? QStringLiteral("money") : QStringLiteral("numeric"));
        if (money) {
            static const sql::Decimal low = sql::Decimal::fromString(QStringLiteral("-922337203685477.5808"));
            static const sql::Decimal high = sql::Decimal::fromString(QStringLiteral("922337203685477.5807"));
            if (r < low || high < r)
                throw err::overflow(QStringLiteral("money"));
        }
        const double d = r.toDouble();
        sql::Decimal back;
        if (std::isfinite(d) && sql::Decimal::parse(shortestDecimalText(d), &back) && back.rescaled(scale) == r) {
            sqlite3_result_double(ctx, d);
            return;
        }
        const QByteArray text = r.toString().toUtf8();
        sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    });
}

// tsql_dectext(x): a number as exact decimal text, for comparing by value under TSQL_DECIMAL.
void fnDecimalText(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: return sqlite3_result_null(ctx);
    case SQLITE_INTEGER: case SQLITE_FLOAT: {
        sql::Decimal d;
        if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER)
            d = sql::Decimal(__int128(sqlite3_value_int64(argv[0])), 0);
        else if (!sql::Decimal::parse(shortestDecimalText(sqlite3_value_double(argv[0])), &d))
            return sqlite3_result_value(ctx, argv[0]);
        const QByteArray text = d.toString().toUtf8();
        return sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    default: return sqlite3_result_value(ctx, argv[0]);
    }
}

} // namespace

void registerFunctions(sqlite3* db, FunctionHost* h)
{
    sqlite3_create_function_v2(db, "tsql_avg", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, h, nullptr, avgStep, avgFinal, nullptr);
    sqlite3_create_function_v2(db, "tsql_sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, h, nullptr, avgStep, sumFinal, nullptr);
    struct Def {
        const char* name;
        int args;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
        bool deterministic;
    };
    static const Def defs[] = {
        {"tsql_add", 2, fnAdd, true},
        {"tsql_decop", 6, fnDecimalOp, true},
        {"tsql_dectext", 1, fnDecimalText, true},
        {"tsql_div", 2, fnDiv, true},
        {"tsql_mod", 2, fnMod, true},
        {"tsql_cast", 2, fnCast, true},
        {"tsql_cast", 3, fnCast, true},
        {"tsql_cast", 4, fnCast, true},
        {"tsql_len", 1, fnLen, true},
        {"tsql_datalength", 1, fnDataLength, true},
        {"tsql_charindex", 2, fnCharIndex, true},
        {"tsql_charindex", 3, fnCharIndex, true},
        {"tsql_left", 2, fnLeft, true},
        {"tsql_right", 2, fnRight, true},
        {"tsql_substring", 3, fnSubstring, true},
        {"tsql_upper", 1, fnUpper, true},
        {"tsql_lower", 1, fnLower, true},
        {"tsql_replace", 3, fnReplace, true},
        {"tsql_replicate", 2, fnReplicate, true},
        {"tsql_space", 1, fnSpace, true},
        {"tsql_reverse", 1, fnReverse, true},
        {"tsql_stuff", 4, fnStuff, true},
        {"tsql_round", 2, fnRound, true},
        {"tsql_round", 3, fnRound, true},
        {"tsql_floor", 1, fnFloor, true},
        {"tsql_ceiling", 1, fnCeiling, true},
        {"tsql_sqrt", 1, fnUnary<std::sqrt>, true},
        {"tsql_exp", 1, fnUnary<std::exp>, true},
        {"tsql_log", 1, fnUnary<std::log>, true},
        {"tsql_log10", 1, fnUnary<std::log10>, true},
        {"tsql_sin", 1, fnUnary<std::sin>, true},
        {"tsql_cos", 1, fnUnary<std::cos>, true},
        {"tsql_power", 2, fnPower, true},
        {"tsql_sign", 1, fnSign, true},
        {"tsql_pi", 0, fnPi, true},
        {"tsql_getdate", 0, fnGetDate, false},
        {"tsql_getutcdate", 0, fnGetUtcDate, false},
        {"tsql_newid", 0, fnNewId, false},
        {"tsql_timestamp", 0, fnTimestamp, false},
        {"tsql_dateadd", 3, fnDateAdd, true},
        {"tsql_datediff", 3, fnDateDiff, true},
        {"tsql_datepart", 2, fnDatePart, true},
        {"tsql_datename", 2, fnDateName, true},
        {"tsql_year", 1, fnYear, true},
        {"tsql_month", 1, fnMonth, true},
        {"tsql_day", 1, fnDay, true},
        {"tsql_isdate", 1, fnIsDate, true},
        {"tsql_isnumeric", 1, fnIsNumeric, true},
        {"tsql_str", 1, fnStr, true},
        {"tsql_str", 2, fnStr, true},
        {"tsql_str", 3, fnStr, true},
        {"tsql_ascii", 1, fnAscii, true},
        {"tsql_char", 1, fnChar, true},
        {"tsql_session", 1, fnSession, false},
        {"tsql_identity", 2, fnIdentity, false},
        {"like", 2, fnLike, true},
        {"like", 3, fnLike, true},
    };
    for (const Def& d : defs)
        sqlite3_create_function_v2(db, d.name, d.args, SQLITE_UTF8 | (d.deterministic ? SQLITE_DETERMINISTIC : 0), h,
                                   d.fn, nullptr, nullptr, nullptr);
    registerVariantFunctions(db, h);
    registerLiftedExpressions(db);
    sqlite3_create_function_v2(db, "tsql_catalog", -1, SQLITE_UTF8, h, fnCatalog, nullptr, nullptr, nullptr);
    sqlite3_create_collation_v2(db, CollationName, SQLITE_UTF8, nullptr, collate, nullptr);
    sqlite3_create_collation_v2(db, DecimalCollationName, SQLITE_UTF8, nullptr, collateDecimal, nullptr);
    (void)fnMath;
}

} // namespace tessaly::sandbox
