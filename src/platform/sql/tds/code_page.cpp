#include "platform/sql/tds/code_page.h"

#include <QtEndian>

namespace tessaly::sql::tds {

namespace {
// What 0x80..0x9F stand for in Windows-1252; 0 where the code page has no character.
constexpr char16_t High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};
} // namespace

QByteArray toWindows1252(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.append(char(c));
            continue;
        }
        char mapped = '?';
        for (int k = 0; k < 32; ++k)
            if (High[k] != 0 && High[k] == c)
                mapped = char(0x80 + k);
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i; // one '?' for the whole character
        out.append(mapped);
    }
    return out;
}

QByteArray toUtf16Le(const QString& text)
{
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    char16_t* units = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        units[i] = qToLittleEndian(text[i].unicode());
    return out;
}

} // namespace tessaly::sql::tds
