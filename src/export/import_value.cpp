/*
 * Converts one text field from a data file into a QVariant for its column, or reports why it
 * cannot. ImportValue handles NULL first, then switches on the column's type id and hands
 * integers, exact numbers, money, dates and hex binary to the helpers above. Each helper trims the
 * text, parses it without the user's locale and checks the column's range, assigning value only on
 * success, so value stays null on every failure. Every type failure gets one common reason naming
 * the text, the type and the column.
 */
#include "export/import_value.h"

#include <cmath>
#include <limits>
#include <QDateTime>
#include <QRegularExpression>
#include <QUuid>

#include "platform/sql/types.h"

namespace tessaly {

namespace {

bool ParseInteger(const QString& text, qint64 low, qint64 high, QVariant& value)
{
    bool ok = false;
    // toLongLong fails on overflow or stray characters; in-range parsing still needs the bound
    // check, e.g. TinyInt '300' parses but fails 300 > 255.
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok || n < low || n > high)
        return false;
    // Only BigInt passes a high bound above the int maximum, so only it yields a qlonglong; the
    // other integer types yield int.
    value = high > std::numeric_limits<int>::max() ? QVariant(qlonglong(n)) : QVariant(int(n));
    return true;
}

bool ParseExact(const QString& text, int precision, int scale, QVariant& value)
{
    sql::Decimal d;
    if (!sql::Decimal::parse(text.trimmed(), &d))
        return false;
    // Rescaling to the column's scale first checks the digits as stored: for decimal(5,2), '123.4'
    // becomes 12340, under the limit 10^5, while '1234.5' becomes 123450 and is rejected.
    d = d.rescaled(scale);
    __int128 magnitude = d.unscaled() < 0 ? -d.unscaled() : d.unscaled();
    // An __int128 holds 10^precision without overflow for any precision up to 38.
    __int128 limit = 1;
    for (int i = 0; i < precision; ++i)
        limit *= 10;
    if (magnitude >= limit)
        return false;
    value = QVariant::fromValue(d);
    return true;
}

bool ParseMoney(const QString& text, const __int128 limit, QVariant& value)
{
    sql::Decimal d;
    if (!sql::Decimal::parse(text.trimmed(), &d))
        return false;
    // Money is held to four decimal places, so the bounds are in ten-thousandths: for SmallMoney
    // the limit 2147483647 allows 214748.3647 and, through -limit - 1, down to -214748.3648.
    d = d.rescaled(4);
    if (d.unscaled() > limit || d.unscaled() < -limit - 1)
        return false;
    value = QVariant::fromValue(d);
    return true;
}

// Digits at text[at, at + count) as a number; -1 when any is not a digit.
int Digits(QStringView text, qsizetype at, int count)
{
    // Too few characters left also gives -1, so a cut-off field fails like a non-digit.
    if (at + count > text.size())
        return -1;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[at + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c - u'0');
    }
    return n;
}

// "yyyy-MM-dd", "yyyyMMdd", then optionally " " or "T" and "hh:mm", ":ss", ".f" to ".fff"; read
// by hand, in UTC, so that no time zone is looked up per value.
bool ParseDateTime(const QString& text, bool small, QVariant& value)
{
    const QStringView t = QStringView(text).trimmed();
    qsizetype at = 0;
    // The character at index 4 decides the form: a dash means the dashed date with any time
    // starting at index 10, otherwise the compact date with any time at index 8.
    int year = Digits(t, 0, 4), month = -1, day = -1;
    if (year >= 0 && t.size() > 4 && t[4] == u'-') {
        month = Digits(t, 5, 2);
        // A missing second dash makes day -1, which fails the check below.
        day = t.size() > 7 && t[7] == u'-' ? Digits(t, 8, 2) : -1;
        at = 10;
    } else {
        month = Digits(t, 4, 2);
        day = Digits(t, 6, 2);
        at = 8;
    }
    const QDate date(year, month, day);
    // Rejects both missing parts and impossible dates such as a thirteenth month.
    if (year < 0 || month < 0 || day < 0 || !date.isValid())
        return false;
    int hour = 0, minute = 0, second = 0, msec = 0;
    // Anything after the date must begin the time with a space or 'T'; seconds and fractions are
    // optional, hours and minutes are not.
    if (at < t.size()) {
        if (t[at] != u' ' && t[at] != u'T')
            return false;
        hour = Digits(t, at + 1, 2);
        minute = t.size() > at + 3 && t[at + 3] == u':' ? Digits(t, at + 4, 2) : -1;
        // at now points just past the minutes, where the optional ':' of the seconds would be.
        at += 6;
        if (at < t.size() && t[at] == u':') {
            second = Digits(t, at + 1, 2);
            at += 3;
            if (at < t.size() && t[at] == u'.') {
                int digits = 0;
                // At most three fraction digits are read and padded to milliseconds: '.5' gives
                // 500, '.05' gives 50; a fourth digit is left over and fails the end check.
                for (++at; at < t.size() && digits < 3 && t[at].isDigit(); ++at, ++digits)
                    msec = msec * 10 + t[at].digitValue();
                if (digits == 0)
                    return false;
                for (; digits < 3; ++digits)
                    msec *= 10;
            }
        }
        // at must land exactly on the end, so any trailing text after the time is refused.
        if (hour < 0 || minute < 0 || second < 0 || at != t.size())
            return false;
    }
    const QTime time(hour, minute, second, msec);
    if (!time.isValid())
        return false;
    const QDateTime dt(date, time, Qt::UTC);
    const QDate low = small ? QDate(1900, 1, 1) : QDate(1753, 1, 1);
    const QDateTime high = small ? QDateTime(QDate(2079, 6, 6), QTime(23, 59), Qt::UTC)
                                 : QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 997), Qt::UTC);
    // The lower bound is compared by date alone and the upper one to the millisecond, so the small
    // type also refuses seconds past its last minute.
    if (date < low || dt > high)
        return false;
    value = dt;
    return true;
}

bool ParseHex(const QString& text, int maxBytes, QVariant& value)
{
    QString t = text.trimmed();
    // The 0x prefix is optional and case-insensitive; what remains must be an even count of ASCII
    // hex digits, two per byte.
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        t = t.mid(2);
    if (t.size() % 2 != 0)
        return false;
    for (QChar c : t)
        if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7F)
            return false;
    const QByteArray bytes = QByteArray::fromHex(t.toLatin1());
    // maxBytes 0, as Image passes, means no length limit; '0x' alone gives an empty byte array.
    if (maxBytes > 0 && bytes.size() > maxBytes)
        return false;
    value = bytes;
    return true;
}

} // namespace

bool ImportValue(const QString& text, const sql::ColumnInfo& column, QVariant& value, QString& reason)
{
    value = QVariant();
    reason.clear();
    // Only a truly empty field is NULL; a field of spaces is not, and is checked by its type's
    // rule.
    if (text.isEmpty()) {
        if (column.nullable)
            return true;
        reason = QStringLiteral("column '%1' does not allow NULL").arg(column.name);
        return false;
    }
    using namespace sql::TypeId;
    bool ok = true;
    switch (column.typeId) {
    case Char:
    case VarChar:
    case NChar:
    case NVarChar: {
        // The N types halve the column size, so a size of 100 allows 50 characters; a size of 0 or
        // less skips the length check.
        const int characters = column.typeId == NChar || column.typeId == NVarChar ? column.size / 2 : column.size;
        if (characters > 0 && text.size() > characters) {
            reason = QStringLiteral("the value is longer than the %1 characters of column '%2'").arg(characters).arg(column.name);
            return false;
        }
        value = text;
        return true;
    }
    case Text:
    case NText:
    case SqlVariant: value = text; return true;
    case TinyInt: ok = ParseInteger(text, 0, 255, value); break;
    case SmallInt: ok = ParseInteger(text, -32768, 32767, value); break;
    case Int: ok = ParseInteger(text, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), value); break;
    case BigInt: ok = ParseInteger(text, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), value); break;
    case Bit: {
        const QString t = text.trimmed();
        if (t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            value = true;
        else if (t == QLatin1String("0") || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            value = false;
        else
            ok = false;
        break;
    }
    case Real:
    case Float: {
        const double d = text.trimmed().toDouble(&ok);
        // Real takes only values within float's range, though the stored value stays a double;
        // infinities and NaN are refused for both types.
        ok = ok && std::isfinite(d) && (column.typeId == Float || std::fabs(d) <= std::numeric_limits<float>::max());
        if (ok)
            value = d;
        break;
    }
    case Decimal:
    // A precision of 0 falls back to 18 digits; the scale is used as given.
    case Numeric: ok = ParseExact(text, column.precision > 0 ? column.precision : 18, column.scale, value); break;
    case sql::TypeId::Money: ok = ParseMoney(text, __int128(std::numeric_limits<qint64>::max()), value); break;
    case SmallMoney: ok = ParseMoney(text, __int128(std::numeric_limits<qint32>::max()), value); break;
    case sql::TypeId::DateTime: ok = ParseDateTime(text, false, value); break;
    case SmallDateTime: ok = ParseDateTime(text, true, value); break;
    case UniqueIdentifier: {
        const QUuid id = QUuid::fromString(text.trimmed());
        // fromString also returns the null GUID for unreadable text, so a null result is accepted
        // only when the text holds nothing but braces, zeros and dashes.
        ok = !id.isNull() || text.trimmed().remove(QRegularExpression(QStringLiteral("[{}0-]"))).isEmpty();
        if (ok)
            value = id;
        break;
    }
    case Binary:
    // Binary and VarBinary cap the byte count at the column size; Image has no cap.
    case VarBinary: ok = ParseHex(text, column.size, value); break;
    case Image: ok = ParseHex(text, 0, value); break;
    // Any other type passes the text through unchecked.
    default: value = text; return true;
    }
    if (!ok)
        reason = QStringLiteral("'%1' is not a valid %2 value for column '%3'")
                     .arg(text.left(40), sql::typeName(column.typeId), column.name);
    return ok;
}

} // namespace tessaly
