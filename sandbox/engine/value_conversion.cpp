// Values between types: the stored date-time form, reading and writing date-times, and the conversion of a value to a column's type.
#include <climits>
#include <cmath>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

#include "sandbox/engine/conversion_support.h"
#include "sandbox/engine/errors.h"
#include "sandbox/engine/functions.h"
#include "sandbox/engine/type_spec.h"

namespace tessaly::sandbox {

namespace TI = sql::TypeId;

// ---------------------------------------------------------------- datetime

namespace {
// The stored form of a date-time: digits where the shape has "d", separators elsewhere.
constexpr char StoredDateTimeShape[] = "dddd-dd-dd dd:dd:dd.ddd";
// Excludes the terminating zero, which gives 23 characters.
constexpr qsizetype StoredDateTimeLength = sizeof(StoredDateTimeShape) - 1;
} // namespace

// Fills a fixed buffer from its end. Each digit position takes the lowest digit of the current
// field and divides that field by ten. Each separator moves on to the previous field. For example,
// a msec of 7 yields "007". Fields with more digits than the shape allows lose their high digits,
// which is why out-of-range years are sent elsewhere.
QString formatStoredDateTime(const QDateTime& v)
{
    // written by position: every date-time stored or compared goes through here
    if (!v.isValid())
        return QString();
    const QDate d = v.date();
    const QTime t = v.time();
    if (d.year() < 0 || d.year() > 9999)
        return v.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); // no longer fixed width
    // The field order matches the order of the digit groups in the shape.
    int fields[7] = {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()};
    char16_t text[StoredDateTimeLength];
    // Starts at index 6 (milliseconds), because the loop runs backwards.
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
    // Checks only the shape: exact length, a digit at each "d", and the exact separator elsewhere.
    // Range checks are left to `dateTimeFromFields`.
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
            // Each separator starts the next field from zero before its digits are added.
            fields[++field] = 0;
        }
    }
    return true;
}

bool storedDateTimeFields(QStringView s, int (&fields)[7])
{
    return storedDateTimeFields(s.utf16(), s.size(), fields);
}

// Rejects invalid calendar dates, years before 1753, and hours, minutes or seconds out of range.
// Milliseconds need no check, because three digits cannot exceed 999. The result is in UTC.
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
    // The bytes are read as unsigned, so a byte of 128 or more compares as a large value and fails
    // the digit test.
    return storedDateTimeFields(reinterpret_cast<const unsigned char*>(s.data()), qsizetype(s.size()), fields)
           && dateTimeFromFields(fields, out);
}

namespace {
const char* const MonthNames[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

// Matches the first three letters without regard to case, so "September" gives 9. Unknown names
// give 0, which makes the caller's QDate invalid.
int monthFromName(const QString& s)
{
    const QString l = s.left(3).toLower();
    for (int i = 0; i < 12; ++i)
        if (l == QLatin1String(MonthNames[i]))
            return i + 1;
    return 0;
}

// Reads hours with optional minutes, seconds, a fraction after "." or ":" (keeping its first three
// digits) and an AM/PM suffix. Empty text means midnight.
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
    // Pads the fraction to milliseconds, so ".5" becomes 500 ms. For ".1234", only "123" was
    // captured.
    while (!ms.isEmpty() && ms.size() < 3)
        ms += u'0';
    const QString ampm = m.captured(5).toLower();
    // 12-hour clock: "1 pm" becomes 13, "12 am" becomes 0, and "12 pm" stays 12.
    if (ampm == QLatin1String("pm") && h < 12)
        h += 12;
    if (ampm == QLatin1String("am") && h == 12)
        h = 0;
    // Impossible times such as "25:00" fail here.
    QTime time(h, mi, s, ms.toInt());
    if (!time.isValid())
        return false;
    *out = time;
    return true;
}

// Years of one or two digits pivot at 50: 49 becomes 2049 and 50 becomes 1950. Longer years are
// kept as written.
int fullYear(int y, int digits)
{
    if (digits <= 2)
        return y < 50 ? 2000 + y : 1900 + y;
    return y;
}
} // namespace

// Tries the exact stored form first, then each text pattern in turn. The first pattern that
// matches decides the date, and whatever follows it is parsed as the time.
bool parseDateTime(const QString& raw, const QString& dateFormat, QDateTime* out)
{
    if (readStoredDateTime(raw, out))
        return true;
    const QString text = raw.trimmed();
    // Blank text becomes 1900-01-01 at midnight.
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
        // A four-digit first group is always year-month-day. Otherwise `dateFormat` sets the
        // order. For "03/04/05": "dmy" gives day 3, month 4, year 2005; "ymd" gives year 2003,
        // month 4, day 5; any other value gives month 3, day 4, year 2005.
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
    // The year range is checked after parsing, so a two-digit year is checked after its expansion.
    if (!date.isValid() || date.year() < 1753 || date.year() > 9999)
        return false;
    QTime time;
    if (!parseTime(rest, &time))
        return false;
    *out = QDateTime(date, time, Qt::UTC);
    return true;
}

// Styles 1 to 14 are treated as 101 to 114 with a two-digit year. For example, style 3 gives
// day/month/yy.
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
    // Uses the C locale, so month abbreviations do not depend on the system language.
    const QString mon = QLocale::c().monthName(d.month(), QLocale::ShortFormat);
    // Hour 0 shows as 12, and the hour is padded with a space. With `seconds`, ":ss:mmm" is added.
    // For example, 13:05 gives " 1:05PM".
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
    // Any style not listed above falls back to this form.
    default: // 0, 100
        return QStringLiteral("%1 %2 %3 %4").arg(mon).arg(d.day(), 2, 10, QLatin1Char(' ')).arg(yr(), ampm(false));
    }
}

// ---------------------------------------------------------------- conversion

QDateTime toDateTime(const QVariant& v, const QString& dateFormat)
{
    // A number counts days since 1900-01-01, and its fraction is the time of day. For example, 1.5
    // gives 1900-01-02 12:00. The result is rounded to the nearest millisecond.
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double) {
        // numbers are days since 1900-01-01
        const double days = v.toDouble();
        const QDateTime base(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC);
        return base.addMSecs(qint64(std::llround(days * 86400000.0)));
    }
    QDateTime out;
    // Anything else is parsed as text. Unreadable text throws the datetime conversion error.
    if (!parseDateTime(v.toString(), dateFormat, &out))
        throw err::datetimeConversion();
    return out;
}

namespace {

// Text that QUuid cannot read throws 8169, which ends the batch and rolls back. Readable text
// comes back upper-case without braces.
QString canonicalUuid(const QString& text)
{
    const QUuid u = QUuid::fromString(text.trimmed());
    if (u.isNull() && text.trimmed() != QLatin1String("00000000-0000-0000-0000-000000000000"))
        throw SqlError(8169, 16, QStringLiteral("Syntax error converting from a character string to uniqueidentifier."),
                       Abort::BatchAndRollback);
    return u.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

// Uses 15 significant digits. When that form needs an exponent, it switches to fixed notation: no
// decimals for magnitudes of 1 or more, and 37 decimals for smaller ones. For example, 1e20
// becomes "100000000000000000000".
QString shortestDecimalText(double d)
{
    const QString g = QString::number(d, 'g', 15);
    if (!g.contains(u'e'))
        return g;
    return std::fabs(d) >= 1 ? QString::number(d, 'f', 0) : QString::number(d, 'f', 37);
}

namespace {

// Integers and bit: text must hold a whole number; binary gives its last eight bytes.
QVariant toInteger(const QVariant& value, const TypeSpec& type)
{
    const int vt = value.typeId();
    const bool isText = vt == QMetaType::QString;
    const bool isBlob = vt == QMetaType::QByteArray;
    QVariant num = value;
    if (isText) {
        // Text must convert to a whole number. Only bit additionally accepts "true" or "false", in
        // any case. Everything else throws a conversion error that names the text.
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
        // Reads the last eight bytes as a big-endian number. For example, bytes 01 02 give 258.
        for (const char c : b.right(8))
            n = (n << 8) | quint8(c);
        num = QVariant(n);
    }
    // For bit, any non-zero double is 1. Other types throw overflow beyond ±9.2e18 and are
    // otherwise truncated toward zero: 3.9 gives 3 and -3.9 gives -3.
    if (num.typeId() == QMetaType::Double) {
        const double d = num.toDouble();
        if (type.typeId == TI::Bit)
            return QVariant(qlonglong(d != 0 ? 1 : 0));
        if (std::fabs(d) > 9.2e18)
            throw err::overflow(type.name);
        num = QVariant(qlonglong(std::trunc(d)));
    }
    const qlonglong n = num.toLongLong();
    // Each smaller integer type is checked against its own range. bigint values pass as they are.
    switch (type.typeId) {
    case TI::Bit: return QVariant(qlonglong(n != 0 ? 1 : 0));
    case TI::TinyInt: if (n < 0 || n > 255) throw err::overflow(type.name); break;
    case TI::SmallInt: if (n < -32768 || n > 32767) throw err::overflow(type.name); break;
    case TI::Int: if (n < INT_MIN || n > INT_MAX) throw err::overflow(type.name); break;
    default: break;
    }
    return QVariant(n);
}

// Decimal, numeric and money for a table: exact decimal text, so no digit is lost on the way.
QVariant toExactText(const QVariant& value, const TypeSpec& type)
{
    const int vt = value.typeId();
    const bool isText = vt == QMetaType::QString;
    const bool isBlob = vt == QMetaType::QByteArray;
    // stored as exact decimal text: no digit is lost on the way to the table
    sql::Decimal exact;
    if (isText) {
        QString t = value.toString().trimmed();
        // Money text may carry thousands separators and a leading dollar sign. For example,
        // "$1,234.5" is read as 1234.5.
        if (type.typeId == TI::Money) {
            t.remove(u',');
            if (t.startsWith(u'$'))
                t = t.mid(1);
        }
        // Blank text counts as zero.
        if (t.isEmpty())
            t = QStringLiteral("0");
        // Text that the exact parser refuses is tried as a double. If that also fails, money
        // reports the value itself, and the other types report a varchar-to-numeric error.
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
        // Integers and booleans become exact values with no decimals.
        exact = sql::Decimal(__int128(value.toLongLong()), 0);
    } else if (value.userType() == qMetaTypeId<sql::Decimal>()) {
        exact = value.value<sql::Decimal>();
    } else {
        const double d = value.toDouble();
        if (!std::isfinite(d) || !sql::Decimal::parse(shortestDecimalText(d), &exact))
            throw err::overflow(type.name);
    }
    // Money always uses 19 digits with 4 decimals, whatever the declaration says.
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
    // Rescales once more so that every stored text carries exactly `scale` decimals.
    stored = stored.rescaled(scale);
    // Money's real range is narrower than its 15 integer digits would allow, so the exact bounds
    // are also checked.
    if (type.typeId == TI::Money) {
        static const sql::Decimal low = sql::Decimal::fromString(QStringLiteral("-922337203685477.5808"));
        static const sql::Decimal high = sql::Decimal::fromString(QStringLiteral("922337203685477.5807"));
        if (stored < low || high < stored)
            throw err::overflow(type.name);
    }
    return QVariant(stored.toString());
}

// Other numbers: a double, exact types rounded half away from zero as the server does.
QVariant toNumber(const QVariant& value, const TypeSpec& type)
{
    const int vt = value.typeId();
    const bool isText = vt == QMetaType::QString;
    const bool isBlob = vt == QMetaType::QByteArray;
    double d = 0;
    // Blank text passes without error and leaves `d` at zero.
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
    // The 15-digit text of the value is rounded exactly to the scale. Multiply-and-round is the
    // fallback. Overflow is at 10 to the power of (precision minus scale), so decimal(5,2) rejects
    // 1000.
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
        // Passing through float gives a real column single precision.
        d = double(float(d));
    }
    return QVariant(d);
}

// Character types: cut to the declared length (trailing blanks first); char and nchar padded.
QVariant toCharacters(const QVariant& value, const TypeSpec& type, bool forStorage, int style)
{
    const int vt = value.typeId();
    const bool isText = vt == QMetaType::QString;
    const bool isBlob = vt == QMetaType::QByteArray;
    QString s;
    // Blobs become text one byte per character.
    if (isBlob)
        s = QString::fromLatin1(value.toByteArray());
    else if (style >= 0 && isText) {
        // With a style, stored date-time text is formatted in that style. Without one, only values
        // not being stored are formatted, in style 0. Values headed for a table keep the stored
        // form.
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
    // text and ntext have no length limit.
    if (type.typeId != TI::Text && type.typeId != TI::NText) {
        const int max = type.characterLength();
        // Trailing blanks are dropped first. For example, 'ab   ' into varchar(3) becomes 'ab '.
        // If the value is still too long, storing it throws. Outside storage, a value that was
        // neither text nor bytes, such as a number, becomes "*". Text and bytes are cut to length.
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
        // char and nchar are padded with blanks to the full length.
        if (type.typeId == TI::Char || type.typeId == TI::NChar)
            s = s.leftJustified(max, u' ');
    }
    return QVariant(s);
}

// datetime and smalldatetime, in the stored form, rounded to each type's precision.
QVariant toStoredDateTime(const QVariant& value, const TypeSpec& type, const QString& dateFormat)
{
    QDateTime dt = toDateTime(value, dateFormat);
    // smalldatetime rounds to the minute, with 30 seconds rounding up. Adding the minutes to
    // midnight lets 23:59:45 roll over to the next day at 00:00.
    if (type.typeId == TI::SmallDateTime) {
        const QTime t = dt.time();
        int minutes = t.hour() * 60 + t.minute() + (t.second() >= 30 ? 1 : 0);
        dt = QDateTime(dt.date(), QTime(0, 0), Qt::UTC).addSecs(qint64(minutes) * 60);
    } else {
        // datetime keeps 1/300 s: round milliseconds to .000, .003, .007
        const int ms = dt.time().msec();
        // Converts milliseconds to whole 1/300 s ticks and back. For example, 998 ms becomes 299
        // ticks, which is 996 ms. 999 ms becomes 300 ticks, which is 1000 ms, and moves into the
        // next second.
        const int rounded = int(std::lround(ms * 0.3)) * 10 / 3;
        dt = dt.addMSecs(rounded - ms);
    }
    return QVariant(formatStoredDateTime(dt));
}

// uniqueidentifier: canonical upper-case text.
QVariant toUniqueIdentifier(const QVariant& value)
{
    const int vt = value.typeId();
    const bool isText = vt == QMetaType::QString;
    const bool isBlob = vt == QMetaType::QByteArray;
    // A 16-byte blob is read in RFC 4122 byte order. Any other value that is not text throws a
    // conversion error.
    if (isBlob && value.toByteArray().size() == 16)
        return QVariant(QUuid::fromRfc4122(value.toByteArray()).toString(QUuid::WithoutBraces).toUpper());
    if (!isText)
        throw err::conversionType(typeNameOfValue(value), QStringLiteral("uniqueidentifier"));
    return QVariant(canonicalUuid(value.toString()));
}

// binary and varbinary: cut or padded to the declared length.
QVariant toBinary(const QVariant& value, const TypeSpec& type, bool forStorage)
{
    const int vt = value.typeId();
    const bool isText = vt == QMetaType::QString;
    const bool isBlob = vt == QMetaType::QByteArray;
    QByteArray b;
    if (isBlob)
        b = value.toByteArray();
    else if (isText)
        b = value.toString().toUtf8();
    else {
        // An integer value gives its low 4 bytes, and any other value gives 8 bytes, both
        // big-endian. For example, 258 as a LongLong gives 00 00 01 02.
        const qlonglong n = value.toLongLong();
        const int bytes = vt == QMetaType::LongLong ? 4 : 8;
        for (int i = bytes - 1; i >= 0; --i)
            b.append(char((n >> (8 * i)) & 0xff));
    }
    // The length limit applies only to binary and varbinary. Storing an over-long value throws,
    // and otherwise it is cut. binary is padded with zero bytes to its length.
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

} // namespace

// Null or invalid input stays null. The order of the checks matters. Integers and bit come first.
// When storing, decimal and money go to exact text. Outside storage, they go through `toNumber` as
// doubles. Types not handled here are returned unchanged.
QVariant coerceValue(const QVariant& value, const TypeSpec& type, bool forStorage, const QString& dateFormat, int style)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    if (type.isInteger() || type.typeId == TI::Bit)
        return toInteger(value, type);
    if (forStorage && type.storesDecimalText())
        return toExactText(value, type);
    if (type.isExactNumeric() || type.typeId == TI::Float || type.typeId == TI::Real)
        return toNumber(value, type);
    if (type.isString())
        return toCharacters(value, type, forStorage, style);
    if (type.isDateTime())
        return toStoredDateTime(value, type, dateFormat);
    if (type.typeId == TI::UniqueIdentifier)
        return toUniqueIdentifier(value);
    if (type.isBinary())
        return toBinary(value, type, forStorage);
    return value;
}

} // namespace tessaly::sandbox
