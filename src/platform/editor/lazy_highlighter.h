#pragma once

#include <QList>
#include <QObject>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QTimer>

#include "platform/editor/highlight_rules.h"

class QTextDocument;
class QTextBlock;

namespace tessaly::editor {

// Highlights a large document without ever walking all of it at once. Each line's end state (which
// start/stop pair is open) is kept in the block's user state and brought up to date by a pass that
// runs in idle slices after an edit, from the first changed line until a line ends as it did
// before. Formats are made only for the lines about to be painted, from the state before them (or
// the best guess while the pass has not reached them yet; such a line is redone once the pass has).
class LazyHighlighter : public QObject {
    Q_OBJECT
public:
    LazyHighlighter(QTextDocument* document, const HighlightRules* rules, QObject* parent = nullptr);

    // The rules changed: every line's state and formats are redone.
    void Rehighlight();
    // Formats the `count` lines from `first` that are not formatted for their current state.
    void FormatBlocks(const QTextBlock& first, int count);
    // Whether every line's state is known.
    bool Idle() const { return m_next < 0; }
    // Completes the pass at once.
    void FinishPass();
    // How long one idle slice may run.
    void SetSliceMilliseconds(int ms) { m_sliceMs = ms; }

    // The formats of one line scanned from `state`, as the layout takes them.
    QList<QTextLayout::FormatRange> FormatsFor(const QString& line, int state, int* endState) const;
    const QTextCharFormat& FormatOf(int style) const;

signals:
    // Lines already painted got other formats, or the pass ended.
    void RestyleNeeded();

private:
    void OnContentsChange(int position, int removed, int added);
    void RunSlice();
    // Runs the pass for at most `ms` milliseconds (all of it for a negative value).
    void RunPass(int ms);
    void RebuildFormats() const;
    void Schedule();

    QTextDocument* m_document;
    const HighlightRules* m_rules;
    QTimer m_timer;
    int m_next = -1;          // first line whose state must be computed; -1 when idle
    int m_noStopBefore = -1;  // the pass goes at least this far (after the rules changed)
    quint32 m_generation = 1;
    int m_sliceMs = 8;
    mutable QList<QTextCharFormat> m_formats;
    mutable qsizetype m_formatsBuiltFor = -1;
};

} // namespace tessaly::editor
