/*
 * Builds the selected text and a clipped substring from nothing but the virtual CharAt and
 * CharCount.
 */
#include "sqltext/text_source.h"

#include <algorithm>

namespace tessaly {

QString TextSource::SelText() const
{
    const qsizetype length = SelLength();
    // A backward selection ends at the anchor: SelStart 10 with length -4 covers indexes 6 to 9.
    const qsizetype start = length < 0 ? SelStart() + length : SelStart();
    return Mid(start, length < 0 ? -length : length);
}

QString TextSource::Mid(qsizetype from, qsizetype count) const
{
    // Mid(-2, 5) reads indexes 0 to 2; a range that leaves last at or below first gives an empty
    // string.
    const qsizetype first = std::max<qsizetype>(from, 0);
    const qsizetype last = std::min(from + count, CharCount());
    QString result;
    if (last <= first)
        return result;
    result.reserve(last - first);
    for (qsizetype i = first; i < last; ++i)
        result += CharAt(i);
    return result;
}

} // namespace tessaly
