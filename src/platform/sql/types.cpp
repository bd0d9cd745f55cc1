/*
 * Maps type ids to SQL Server type names and implements Decimal as a 128-bit unscaled integer plus
 * a scale. Parsing fills both parts, toString rebuilds text from them, and rescaled aligns scales
 * so that equality and ordering compare plain integers.
 */
#include "platform/sql/types.h"

#include <QHash>

namespace tessaly::sql {

QString typeName(int typeId)
{
    static const QHash<int, QString> names = {
        {TypeId::Image, "image"},       {TypeId::Text, "text"},
        {TypeId::UniqueIdentifier, "uniqueidentifier"},
        {TypeId::TinyInt, "tinyint"},   {TypeId::SmallInt, "smallint"},
        {TypeId::Int, "int"},           {TypeId::SmallDateTime, "smalldatetime"},
        {TypeId::Real, "real"},         {TypeId::Money, "money"},
        {TypeId::DateTime, "datetime"}, {TypeId::Float, "float"},
        {TypeId::SqlVariant, "sql_variant"}, {TypeId::NText, "ntext"},
        {TypeId::Bit, "bit"},           {TypeId::Decimal, "decimal"},
        {TypeId::Numeric, "numeric"},   {TypeId::SmallMoney, "smallmoney"},
        {TypeId::BigInt, "bigint"},     {TypeId::VarBinary, "varbinary"},
        {TypeId::VarChar, "varchar"},   {TypeId::Binary, "binary"},
        {TypeId::Char, "char"},         {TypeId::Timestamp, "timestamp"},
        {TypeId::NVarChar, "nvarchar"}, {TypeId::NChar, "nchar"},
    };
    // An id with no entry yields an empty QString.
    return names.value(typeId);
}

namespace {
constexpr int MaxDigits = 38;

// Returns 1 for n <= 0.
__int128 pow10(int n)
{
    __int128 r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}
} // namespace

namespace {
bool isBlank(char16_t c)
{
    // Space plus the control range tab, line feed, vertical tab, form feed and carriage return.
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// Digits with an optional sign and point; leading and trailing blanks ignored.
template <class Char>
bool parseDecimal(const Char* text, qsizetype size, Decimal* out)
{
    qsizetype i = 0;
    while (i < size && isBlank(char16_t(text[i])))
        ++i;
    while (size > i && isBlank(char16_t(text[size - 1])))
        --size;
    bool negative = false;
    if (i < size && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    __int128 value = 0;
    int digits = 0;
    int scale = 0;
    bool seenPoint = false;
    bool any = false;
    for (; i < size; ++i) {
        const char16_t c = char16_t(text[i]);
        // A second point falls through to the digit check and fails the parse.
        if (c == u'.' && !seenPoint) {
            seenPoint = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return false;
        any = true;
        // Leading zeros don't count toward the 38-digit limit, so "0.001" counts one digit while
        // its scale still becomes 3.
        if (value != 0 || c != u'0')
            ++digits;
        if (digits > MaxDigits)
            return false;
        value = value * 10 + (c - u'0');
        if (seenPoint)
            ++scale;
    }
    // Rejects inputs with no digit at all, such as "", "-" or ".", while "5." and ".5" pass.
    if (!any)
        return false;
    // For example, "-12.50" becomes unscaled -1250 with scale 2; out is written only on success.
    if (out)
        *out = Decimal(negative ? -value : value, scale);
    return true;
}
} // namespace

bool Decimal::parse(const QString& input, Decimal* out)
{
    const QString text = input.trimmed();
    return parseDecimal(text.utf16(), text.size(), out);
}

bool Decimal::parseAscii(std::string_view text, Decimal* out)
{
    // Reading the bytes as unsigned keeps values above 127 from turning negative when they are
    // widened to char16_t.
    return parseDecimal(reinterpret_cast<const unsigned char*>(text.data()), qsizetype(text.size()), out);
}

Decimal Decimal::fromString(const QString& text)
{
    Decimal d;
    // When the text doesn't parse, d stays default-constructed.
    parse(text, &d);
    return d;
}

QString Decimal::toString() const
{
    __int128 v = m_unscaled < 0 ? -m_unscaled : m_unscaled;
    QString digits;
    do {
        digits.prepend(QChar(u'0' + int(v % 10)));
        v /= 10;
    } while (v != 0);
    // Pads so at least one digit precedes the point: unscaled -5, scale 2 gives "5", then "005",
    // then "0.05", then "-0.05".
    while (digits.size() <= m_scale)
        digits.prepend(u'0');
    if (m_scale > 0)
        digits.insert(digits.size() - m_scale, u'.');
    if (m_unscaled < 0)
        digits.prepend(u'-');
    return digits;
}

double Decimal::toDouble() const
{
    return toString().toDouble();
}

Decimal Decimal::rescaled(int scale) const
{
    if (scale == m_scale)
        return *this;
    if (scale > m_scale)
        return Decimal(m_unscaled * pow10(scale - m_scale), scale);
    const __int128 divisor = pow10(m_scale - scale);
    __int128 q = m_unscaled / divisor;
    const __int128 r = m_unscaled % divisor;
    // Rounds half away from zero: (125, 2) to scale 1 gives q 12, r 5, and 2*5 >= 10 makes it 13;
    // -125 gives -13.
    if (2 * (r < 0 ? -r : r) >= divisor)
        q += m_unscaled < 0 ? -1 : 1;
    return Decimal(q, scale);
}

bool operator==(const Decimal& a, const Decimal& b)
{
    // Comparing at the larger scale makes 1.5 equal 1.50.
    const int s = std::max(a.m_scale, b.m_scale);
    return a.rescaled(s).m_unscaled == b.rescaled(s).m_unscaled;
}

bool operator<(const Decimal& a, const Decimal& b)
{
    const int s = std::max(a.m_scale, b.m_scale);
    return a.rescaled(s).m_unscaled < b.rescaled(s).m_unscaled;
}

} // namespace tessaly::sql
