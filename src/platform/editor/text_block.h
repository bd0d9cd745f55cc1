#pragma once

#include <QChar>

class QPlainTextEdit;

namespace tessaly::editor {

// Indents and unindents the lines of an editor's selection as one undo step: the line of the
// selection start and every line after a line break inside it (a break that is the selection's
// last character starts no further line). The same lines stay selected afterwards.
class TextBlock {
public:
    explicit TextBlock(QPlainTextEdit* editor = nullptr) : m_editor(editor) {}

    void SetEditor(QPlainTextEdit* editor) { m_editor = editor; }
    QChar IndentChar() const { return m_indentChar; }
    // Only TAB or space; anything else gives TAB.
    void SetIndentChar(QChar c);
    int IndentCount() const { return m_indentCount; }
    // A value of 0 or less gives 1.
    void SetIndentCount(int count) { m_indentCount = count <= 0 ? 1 : count; }

    // Every selected line that is not blank gets IndentCount indent characters in front. False
    // without a selection.
    bool Indent();
    // Every selected line that starts with TAB or space loses up to IndentCount of them. A
    // non-empty line that starts with another character is left as it is and `beeped` is set
    // (once). False without a selection.
    bool Unindent(bool* beeped = nullptr);

private:
    bool Apply(bool indent, bool* beeped);

    QPlainTextEdit* m_editor;
    QChar m_indentChar = QLatin1Char('\t');
    int m_indentCount = 1;
};

} // namespace tessaly::editor
