/*
 * Presents a QPlainTextEdit to the SQL readers as one flat text in which each line break is two
 * characters, CR then LF. The document itself counts one separator per break, so a flat position
 * and a document position differ by the number of breaks before them, which is the block number.
 * CharAt keeps the last line it read, and any edit of the document drops that cache.
 */
#include "query/editor_text_source.h"

#include <QPlainTextEdit>
#include <QTextBlock>

namespace tessaly {

EditorTextSource::EditorTextSource(QPlainTextEdit* editor)
    : m_editor(editor)
{
    QObject::connect(editor->document(), &QTextDocument::contentsChange, editor, [this] { m_cacheValid = false; });
}

qsizetype EditorTextSource::CharCount() const
{
    // For "ab\ncd", characterCount is 6, so the result is 6 - 1 + 1 = 6, the length of "ab\r\ncd".
    const QTextDocument* document = m_editor->document();
    // characterCount counts one separator per block, the last one included.
    return document->characterCount() - 1 + (document->blockCount() - 1);
}

int EditorTextSource::LineCount() const
{
    return m_editor->document()->blockCount();
}

qsizetype EditorTextSource::LineStart(int line) const
{
    const QTextDocument* document = m_editor->document();
    line = std::clamp(line, 0, document->blockCount() - 1);
    const QTextBlock block = document->findBlockByNumber(line);
    return block.position() + qsizetype(line);
}

// Binary search for the last line whose flat start is at or before index; mid rounds up, so low
// always moves. An index past the end gives the last line, and a line's CR and LF belong to that
// line.
int EditorTextSource::LineOfPos(qsizetype index) const
{
    const int count = LineCount();
    if (index <= 0)
        return 0;
    int low = 0;
    int high = count - 1;
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (LineStart(mid) <= index)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

QString EditorTextSource::LineText(int line) const
{
    if (line < 0 || line >= LineCount())
        return {};
    return m_editor->document()->findBlockByNumber(line).text();
}

QChar EditorTextSource::CharAt(qsizetype index) const
{
    if (index < 0 || index >= CharCount())
        return QChar(u'\0');
    // A cached line covers its characters and its CR LF.
    if (!m_cacheValid || index < m_cachedStart || index >= m_cachedStart + m_cachedText.size() + 2) {
        const int line = LineOfPos(index);
        const QTextBlock block = m_editor->document()->findBlockByNumber(line);
        m_cachedStart = block.position() + qsizetype(line);
        m_cachedText = block.text();
        m_cacheValid = true;
    }
    // Offset equal to the text length is the CR, and one more is the LF. The last line has no
    // break, but the bound check at the top never lets an index reach it.
    const qsizetype offset = index - m_cachedStart;
    if (offset < m_cachedText.size())
        return m_cachedText.at(offset);
    return offset == m_cachedText.size() ? QChar(u'\r') : QChar(u'\n');
}

qsizetype EditorTextSource::ToFlat(int position) const
{
    const QTextBlock block = m_editor->document()->findBlock(position);
    return position + qsizetype(block.blockNumber());
}

int EditorTextSource::FromFlat(qsizetype flat) const
{
    const int line = LineOfPos(flat);
    const QTextBlock block = m_editor->document()->findBlockByNumber(line);
    // Flat positions on a line's CR or LF clamp to the line's end, since length() - 1 is the text
    // length without the separator. The max with 0 catches a negative flat position.
    const qsizetype offset = std::min<qsizetype>(flat - (block.position() + qsizetype(line)), block.length() - 1);
    return block.position() + int(std::max<qsizetype>(0, offset));
}

qsizetype EditorTextSource::SelStart() const
{
    return ToFlat(m_editor->textCursor().anchor());
}

qsizetype EditorTextSource::SelLength() const
{
    const QTextCursor cursor = m_editor->textCursor();
    // Negative when the anchor lies after the caret, that is, for a selection made backwards.
    return ToFlat(cursor.position()) - ToFlat(cursor.anchor());
}

void EditorTextSource::SetSelection(qsizetype start, qsizetype length)
{
    QTextCursor cursor = m_editor->textCursor();
    cursor.setPosition(FromFlat(start));
    cursor.setPosition(FromFlat(start + length), QTextCursor::KeepAnchor);
    m_editor->setTextCursor(cursor);
}

} // namespace tessaly
