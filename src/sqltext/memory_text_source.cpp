/*
 * Keeps the text with every line break rewritten as CR LF, plus the offset where each line begins,
 * so a line lookup is an index read and position-to-line is a binary search. SetText rebuilds both
 * and resets the selection. The readers clamp out-of-range input instead of failing.
 */
#include "sqltext/memory_text_source.h"

#include <algorithm>

namespace tessaly {

void MemoryTextSource::SetText(const QString& text)
{
    m_text.clear();
    // Spare room beyond the input's size, since each lone CR or lone LF grows to two characters.
    m_text.reserve(text.size() + text.size() / 32);
    m_lineStarts.clear();
    m_lineStarts.append(0);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            m_text += u'\r';
            m_text += u'\n';
            m_lineStarts.append(m_text.size());
        } else {
            m_text += c;
        }
    }
    m_selStart = 0;
    m_selLength = 0;
}

void MemoryTextSource::SetSelection(qsizetype anchor, qsizetype length)
{
    m_selStart = anchor;
    m_selLength = length;
}

QChar MemoryTextSource::CharAt(qsizetype index) const
{
    if (index < 0 || index >= m_text.size())
        return QChar(u'\0');
    return m_text[index];
}

QString MemoryTextSource::Mid(qsizetype from, qsizetype count) const
{
    const qsizetype first = std::max<qsizetype>(from, 0);
    const qsizetype last = std::min(from + count, m_text.size());
    return last <= first ? QString() : m_text.mid(first, last - first);
}

QString MemoryTextSource::LineText(int line) const
{
    if (line < 0 || line >= m_lineStarts.size())
        return QString();
    const qsizetype start = m_lineStarts[line];
    const qsizetype end = line + 1 < m_lineStarts.size() ? m_lineStarts[line + 1] - 2 : m_text.size();
    return m_text.mid(start, end - start);
}

qsizetype MemoryTextSource::LineStart(int line) const
{
    if (line < 0)
        return 0;
    if (line >= m_lineStarts.size())
        return m_text.size();
    return m_lineStarts[line];
}

int MemoryTextSource::LineOfPos(qsizetype index) const
{
    // The number of line starts at or before `index`, less one: an index on the CR or LF of a
    // break still belongs to the line that the break ends.
    const auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), index);
    return std::max<int>(0, int(it - m_lineStarts.begin()) - 1);
}

} // namespace tessaly
