#pragma once

#include "sqltext/text_source.h"

class QPlainTextEdit;

namespace tessaly {

// The SQL readers' view of an editor control: flat character positions in which every line break
// counts as CR LF, and the editor's selection in those positions.
class EditorTextSource : public TextSource {
public:
    explicit EditorTextSource(QPlainTextEdit* editor);

    qsizetype CharCount() const override;
    QChar CharAt(qsizetype index) const override;
    int LineCount() const override;
    QString LineText(int line) const override;
    qsizetype LineStart(int line) const override;
    int LineOfPos(qsizetype index) const override;
    qsizetype SelStart() const override;
    qsizetype SelLength() const override;

    // A document position as a flat position, and back (a position inside a CR LF pair maps to the
    // end of its line).
    qsizetype ToFlat(int position) const;
    int FromFlat(qsizetype flat) const;
    // Selects `length` flat characters from `start` (negative: backwards).
    void SetSelection(qsizetype start, qsizetype length);

private:
    QPlainTextEdit* m_editor;
    // The line last read by CharAt: scanners read character after character, so most reads fall
    // in it. Every change of the text drops it.
    mutable bool m_cacheValid = false;
    mutable qsizetype m_cachedStart = 0;
    mutable QString m_cachedText;
};

} // namespace tessaly
