/*
 * Builds a batch from lines fed one at a time, tracking across lines whether the scan is inside a
 * block comment, a string or a bracketed name. A terminator line cuts only when the scan is
 * outside all of them. AddLine checks for the terminator before it scans the line, Close hands out
 * the trimmed batch, and Finish must come last to collect whatever batch is left.
 */
#include "sqltext/sql_batch_splitter.h"

#include "sqltext/sql_chars.h"

namespace tessaly {

using namespace sqlchars;

TSQLBatchSplitter::TSQLBatchSplitter(const QString& terminator)
    : m_terminator(Trim(terminator).isEmpty() ? QStringLiteral("GO") : Trim(terminator))
{
}

bool TSQLBatchSplitter::AddLine(QStringView line, QString& batch)
{
    // A terminator line that cuts is not added to any batch.
    if (Outside() && TrimView(line).compare(m_terminator, Qt::CaseInsensitive) == 0)
        return Close(batch);
    m_current += line;
    m_current += QStringLiteral("\r\n");
    // The state changes only after the line is added, so it decides how the next line is treated.
    Scan(line);
    return false;
}

bool TSQLBatchSplitter::Finish(QString& batch)
{
    return Close(batch);
}

bool TSQLBatchSplitter::Close(QString& batch)
{
    const QStringView trimmed = TrimView(m_current);
    const bool any = !trimmed.isEmpty();
    if (any)
        batch = trimmed.size() == m_current.size() ? std::move(m_current) : trimmed.toString();
    m_current.clear();
    return any;
}

void TSQLBatchSplitter::Scan(QStringView line)
{
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line[i];
        const QChar next = i + 1 < n ? line[i + 1] : QChar();
        if (m_commentDepth > 0) {
            if (c == u'/' && next == u'*') {
                ++m_commentDepth;
                ++i;
            } else if (c == u'*' && next == u'/') {
                --m_commentDepth;
                ++i;
            }
        } else if (!m_closer.isNull()) {
            // Inside a string or a name, a doubled closer such as 'it''s' or [a]]b] is text and
            // does not end it.
            if (c == m_closer) {
                if (next == m_closer)
                    ++i;
                else
                    m_closer = QChar();
            }
        } else if (c == u'-' && next == u'-') {
            // A line comment cannot span lines, so the rest of this line can change no state.
            return;
        } else if (c == u'/' && next == u'*') {
            m_commentDepth = 1;
            ++i;
        } else if (c == u'\'' || c == u'"') {
            m_closer = c;
        } else if (c == u'[') {
            m_closer = u']';
        }
    }
}

} // namespace tessaly
