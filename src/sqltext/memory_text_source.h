#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "sqltext/text_source.h"

namespace tessaly {

// A text source over a string held in memory. Line breaks in the given text (CR LF, a lone CR or a
// lone LF) are all stored as CR LF.
class MemoryTextSource : public TextSource {
public:
    MemoryTextSource() { SetText(QString()); }
    explicit MemoryTextSource(const QString& text) { SetText(text); }

    void SetText(const QString& text);
    // The flat text, every line break as CR LF.
    const QString& Text() const { return m_text; }

    // Sets the anchor and the signed length; the caret alone is a selection of length 0.
    void SetSelection(qsizetype anchor, qsizetype length);
    void SetCaret(qsizetype index) { SetSelection(index, 0); }
    void SetCaret(int line, int column) { SetSelection(LineStart(line) + column, 0); }

    qsizetype CharCount() const override { return m_text.size(); }
    QChar CharAt(qsizetype index) const override;
    QString Mid(qsizetype from, qsizetype count) const override;
    int LineCount() const override { return int(m_lineStarts.size()); }
    QString LineText(int line) const override;
    qsizetype LineStart(int line) const override;
    int LineOfPos(qsizetype index) const override;
    qsizetype SelStart() const override { return m_selStart; }
    qsizetype SelLength() const override { return m_selLength; }

private:
    QString m_text;
    QList<qsizetype> m_lineStarts;
    qsizetype m_selStart = 0;
    qsizetype m_selLength = 0;
};

} // namespace tessaly
