/*
 * Turns field kinds and values into the text every export writes, and escapes that text for
 * delimited output, XML or HTML. ExportedFieldOf and PlaceholderText decide for each field whether
 * it is written and how. ExportValueText formats a single value the same way whatever the locale.
 * EscapeEntities, EscapeXml and EscapeHtml share AppendEntity's five-character table, the last two
 * through EscapeMarkup. XmlElementName and IsXmlElementName use the same name-character tests, so
 * a name built by the first passes the second.
 */
#include "export/export_text.h"

#include <charconv>
#include <QDateTime>
#include <QUuid>

#include "platform/sql/types.h"

namespace tessaly {

TExportedField ExportedFieldOf(ado::FieldKind kind)
{
    using K = ado::FieldKind;
    switch (kind) {
    case K::Memo:
    case K::Blob: return TExportedField::Placeholder;
    // char and nchar arrive as String and WideString: fixed-length text is exported like any text
    case K::String:
    case K::WideString:
    case K::SmallInt:
    case K::Word:
    case K::Integer:
    case K::LargeInt:
    case K::Boolean:
    case K::Float:
    case K::Currency:
    case K::BCD:
    case K::DateTime:
    case K::Guid: return TExportedField::Value;
    case K::Bytes:
    case K::Variant:
    case K::Unknown: break;
    }
    // Bytes, Variant, Unknown and any kind not listed above are left out of the line.
    return TExportedField::Left;
}

QString PlaceholderText(ado::FieldKind kind)
{
    switch (kind) {
    case ado::FieldKind::Blob: return QStringLiteral("(BLOB)");
    case ado::FieldKind::Memo: return QStringLiteral("(MEMO)");
    // Every kind other than Blob and Memo gets "(UNKNOWN)", although ExportedFieldOf marks only
    // those two kinds as placeholders.
    default: return QStringLiteral("(UNKNOWN)");
    }
}

namespace {

template <class Number>
QString ShortestText(Number value)
{
    char buffer[64];
    // std::to_chars without a format gives the shortest text that reads back exactly, with "." as
    // the decimal point and no grouping, whatever the locale. For example, 0.1 gives "0.1" and
    // 1e21 gives "1e+21".
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

} // namespace

QString ExportValueText(const QVariant& value)
{
    // An invalid or null variant gives empty text.
    if (!value.isValid() || value.isNull())
        return QString();
    // Decimal is a user type, so it is tested before the switch on typeId.
    if (value.userType() == qMetaTypeId<sql::Decimal>())
        return value.value<sql::Decimal>().toString();
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Float: return ShortestText(value.toFloat());
    case QMetaType::Double: return ShortestText(value.toDouble());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    // The signed and small integer types all go through toLongLong, so a UChar of 200 gives "200";
    // UInt and ULongLong fall through to toString.
    case QMetaType::LongLong: return QString::number(value.toLongLong());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // Milliseconds are written only when they are not zero: 12:30:00.000 gives "12:30:00" and
        // 12:30:00.250 gives "12:30:00.250".
        return dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz") : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QUuid: return value.toUuid().toString(QUuid::WithBraces).toUpper();
    // Bytes become "0x" followed by capital hex, so the bytes 0A FF give "0x0AFF".
    case QMetaType::QByteArray: return QStringLiteral("0x") + QString::fromLatin1(value.toByteArray().toHex().toUpper());
    default: return value.toString();
    }
}

namespace {

// Appends the entity of one of the five characters of the table; false for any other character.
bool AppendEntity(QString& out, QChar c)
{
    switch (c.unicode()) {
    case u'"': out += QLatin1String("&quot;"); return true;
    case u'&': out += QLatin1String("&amp;"); return true;
    case u'\'': out += QLatin1String("&apos;"); return true;
    case u'<': out += QLatin1String("&lt;"); return true;
    case u'>': out += QLatin1String("&gt;"); return true;
    default: return false;
    }
}

bool NeedsWork(const QString& text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // The fast-path test catches control characters, the five entity characters and any unit
        // from 0xD800 up. That range holds the surrogates, U+FFFE and U+FFFF, plus many characters
        // that the loop below copies unchanged.
        if (u < 0x20 || u == u'"' || u == u'&' || u == u'\'' || u == u'<' || u == u'>' || u >= 0xD800)
            return true;
    }
    return false;
}

enum class Markup { Xml, Html };

QString EscapeMarkup(const QString& text, Markup markup)
{
    if (!NeedsWork(text))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (AppendEntity(out, c))
            continue;
        // A valid surrogate pair is copied whole, and i moves past its low half.
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        // A lone surrogate, NUL, U+FFFE and U+FFFF become U+FFFD in both markups.
        if (c.isSurrogate() || u == 0 || u == 0xFFFE || u == 0xFFFF) {
            out += QChar(0xFFFD);
            continue;
        }
        // Tab and LF are kept as they are in both markups.
        if (u == u'\t' || u == u'\n' || u >= 0x20) {
            out += c;
            continue;
        }
        // CR is always written as "&#13;". Other control characters become numeric references in
        // HTML (0x07 gives "&#7;") and U+FFFD in XML.
        if (u == u'\r' || markup == Markup::Html)
            out += QStringLiteral("&#%1;").arg(int(u));
        else
            out += QChar(0xFFFD);
    }
    return out;
}

bool IsNameStartChar(char32_t c)
{
    // ASCII letters, "_" and the listed code-point ranges; ":" is not among them, so no name can
    // carry a prefix.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6)
        || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D)
        || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F)
        || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF)
        || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c)
{
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7
        || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

} // namespace

QString EscapeEntities(const QString& text)
{
    // A quick scan returns text without any of the five characters unchanged, with no copy made.
    bool plain = true;
    for (QChar c : text)
        if (c == u'"' || c == u'&' || c == u'\'' || c == u'<' || c == u'>') {
            plain = false;
            break;
        }
    if (plain)
        return text;
    QString out;
    // Reserved at the input's length; each entity makes the output grow past it.
    out.reserve(text.size());
    for (QChar c : text)
        if (!AppendEntity(out, c))
            out += c;
    return out;
}

QString EscapeXml(const QString& text)
{
    return EscapeMarkup(text, Markup::Xml);
}

QString EscapeHtml(const QString& text)
{
    return EscapeMarkup(text, Markup::Html);
}

QString XmlElementName(const QString& label, int columnNumber)
{
    const QList<uint> points = label.toUcs4();
    // An empty label uses the column number, so column 3 gives "column3".
    if (points.isEmpty())
        return QStringLiteral("column%1").arg(columnNumber);
    QString name;
    // For example, "2nd total" gives "_2nd_total": "2" cannot start a name, so "_" is put first,
    // "2" is kept as a name character and the space becomes "_".
    if (!IsNameStartChar(points.first()))
        name += u'_';
    for (uint c : points) {
        if (IsNameChar(c)) {
            const char32_t one = c;
            // The code point is appended as one or two UTF-16 units.
            name += QString::fromUcs4(&one, 1);
        } else {
            name += u'_';
        }
    }
    return name;
}

bool IsXmlElementName(const QString& text)
{
    const QList<uint> points = text.toUcs4();
    // Fails on empty text or a first character that cannot start a name; after that, every code
    // point must be a name character.
    if (points.isEmpty() || !IsNameStartChar(points.first()))
        return false;
    for (uint c : points)
        if (!IsNameChar(c))
            return false;
    return true;
}

} // namespace tessaly
