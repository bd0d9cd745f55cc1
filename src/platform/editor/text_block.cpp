/*
 * Indents or unindents every line that an editor selection touches, inside one edit block so that
 * a single undo reverts the whole change. Indent and Unindent both go through Apply. Apply edits
 * the lines in order and sums how many characters each line gained or lost. It then rebuilds the
 * selection from those sums and puts the caret back at the end where it was.
 */
#include "platform/editor/text_block.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace tessaly::editor {

void TextBlock::SetIndentChar(QChar c)
{
    m_indentChar = (c == QLatin1Char(' ')) ? c : QChar(QLatin1Char('\t'));
}

bool TextBlock::Indent()
{
    return Apply(true, nullptr);
}

bool TextBlock::Unindent(bool* beeped)
{
    return Apply(false, beeped);
}

bool TextBlock::Apply(bool indent, bool* beeped)
{
    if (beeped)
        *beeped = false;
    if (!m_editor)
        return false;
    QTextCursor cursor = m_editor->textCursor();
    if (!cursor.hasSelection())
        return false;
    QTextDocument* document = m_editor->document();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    // Remembered so that the rebuilt selection puts the caret back at the start when it was there.
    const bool caretAtStart = cursor.position() == start;
    const QTextBlock firstBlock = document->findBlock(start);
    // A break that is the selection's last character starts no further line.
    const QTextBlock lastBlock = document->findBlock(end > start ? end - 1 : end);
    const int firstLineStart = firstBlock.position();

    int deltaFirst = 0;
    int deltaTotal = 0;
    bool beep = false;
    QTextCursor edit(document);
    edit.beginEditBlock();
    for (QTextBlock block = firstBlock; block.isValid() && block.blockNumber() <= lastBlock.blockNumber();
         block = block.next()) {
        const QString text = block.text();
        int delta = 0;
        if (indent) {
            // Blank and whitespace-only lines get no indent, so indenting adds no trailing
            // whitespace, and they add nothing to the deltas.
            if (text.trimmed().isEmpty())
                continue;
            edit.setPosition(block.position());
            edit.insertText(QString(m_indentCount, m_indentChar));
            delta = m_indentCount;
        } else {
            int n = 0;
            // Counts leading TABs and spaces in any mix, up to m_indentCount: with a count of 4,
            // the text "\t  x" gives n = 3.
            while (n < m_indentCount && n < text.size()
                   && (text.at(n) == QLatin1Char('\t') || text.at(n) == QLatin1Char(' ')))
                ++n;
            if (n == 0) {
                // An empty line has nothing to remove and does not beep; only a line that starts
                // with another character does.
                if (!text.isEmpty())
                    beep = true;
                continue;
            }
            edit.setPosition(block.position());
            edit.setPosition(block.position() + n, QTextCursor::KeepAnchor);
            edit.removeSelectedText();
            delta = -n;
        }
        // Only the first line's change moves the selection start, while every line's change moves
        // the end.
        if (block == firstBlock)
            deltaFirst = delta;
        deltaTotal += delta;
    }
    edit.endEditBlock();

    // A start at the line's beginning stays there, so inserted indent falls inside the selection.
    // Otherwise the start shifts with the first line but is clamped to that line's start: starting
    // 2 characters in and removing 4 gives start - 4, which is clamped to firstLineStart.
    int newStart = start == firstLineStart ? start : std::max(firstLineStart, start + deltaFirst);
    int newEnd = std::max(newStart, end + deltaTotal);
    QTextCursor selection(document);
    if (caretAtStart) {
        selection.setPosition(newEnd);
        selection.setPosition(newStart, QTextCursor::KeepAnchor);
    } else {
        selection.setPosition(newStart);
        selection.setPosition(newEnd, QTextCursor::KeepAnchor);
    }
    m_editor->setTextCursor(selection);
    if (beeped)
        *beeped = beep;
    return true;
}

} // namespace tessaly::editor
