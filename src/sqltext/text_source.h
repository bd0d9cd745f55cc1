#pragma once

#include <QChar>
#include <QString>

namespace tessaly {

// The text of an SQL editor as the SQL readers see it: one flat sequence of characters in which
// every line break counts as the two characters CR LF (13, 10), with zero-based character indexes
// and zero-based line numbers. The last line has no break after it.
//
// Any index outside the text reads as NUL, so a scanner that looks one character past either end
// reads a character that belongs to no token instead of failing.
//
// The selection is an anchor (`SelStart`, the caret when nothing is selected) and a signed length:
// negative when the selection was made backwards from the anchor.
class TextSource {
public:
    virtual ~TextSource() = default;

    virtual qsizetype CharCount() const = 0;
    // The character at `index`; NUL for any index outside [0, CharCount()).
    virtual QChar CharAt(qsizetype index) const = 0;

    virtual int LineCount() const = 0;
    // The text of line `line` without its break; empty outside [0, LineCount()).
    virtual QString LineText(int line) const = 0;
    // Index of the first character of `line`, clamped to the text.
    virtual qsizetype LineStart(int line) const = 0;
    // The line that holds `index` (the number of line breaks before it), clamped to the lines.
    virtual int LineOfPos(qsizetype index) const = 0;

    virtual qsizetype SelStart() const = 0;
    virtual qsizetype SelLength() const = 0;

    // The line that holds the selection start.
    int SelLine() const { return LineOfPos(SelStart()); }
    // The selected characters in text order, whichever way the selection was made.
    QString SelText() const;
    // `count` characters from `from`, clipped to the text.
    virtual QString Mid(qsizetype from, qsizetype count) const;
};

} // namespace tessaly
