#pragma once

#include <cstdint>
#include <initializer_list>
#include <QChar>
#include <QString>

// Character sets and small text helpers shared by the SQL readers.
namespace tessaly::sqlchars {

// A set of characters below 128; no character at or above 128 is ever a member.
class CharSet {
public:
    constexpr CharSet() = default;
    constexpr CharSet(std::initializer_list<char16_t> members)
    {
        for (char16_t c : members)
            Add(c);
    }
    constexpr void Add(char16_t c)
    {
        if (c < 128)
            m_bits[c >> 6] |= std::uint64_t(1) << (c & 63);
    }
    constexpr bool Contains(char16_t c) const
    {
        return c < 128 && (m_bits[c >> 6] >> (c & 63)) & 1;
    }
    bool Contains(QChar c) const { return Contains(c.unicode()); }
    constexpr CharSet operator|(const CharSet& other) const
    {
        CharSet r;
        r.m_bits[0] = m_bits[0] | other.m_bits[0];
        r.m_bits[1] = m_bits[1] | other.m_bits[1];
        return r;
    }
    constexpr bool operator==(const CharSet&) const = default;

private:
    std::uint64_t m_bits[2] = {0, 0};
};

constexpr char16_t Tab = 9;
constexpr char16_t Lf = 10;
constexpr char16_t Cr = 13;

// Characters 32 to 126, space through "~".
inline bool IsPrintable(QChar c)
{
    return c.unicode() >= 32 && c.unicode() <= 126;
}

inline bool IsBlankOrControl(QChar c)
{
    return c.unicode() <= 32;
}

// Removes characters up to and including the space from both ends.
inline QStringView TrimView(QStringView s)
{
    qsizetype start = 0;
    qsizetype end = s.size();
    while (start < end && IsBlankOrControl(s[start]))
        ++start;
    while (end > start && IsBlankOrControl(s[end - 1]))
        --end;
    return s.mid(start, end - start);
}

inline QString Trim(const QString& s)
{
    const QStringView trimmed = TrimView(s);
    return trimmed.size() == s.size() ? s : trimmed.toString();
}

} // namespace tessaly::sqlchars
