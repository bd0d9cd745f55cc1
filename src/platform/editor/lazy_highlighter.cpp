/*
 * Keeps each line's end state current through a pass that runs in zero-interval timer slices, and
 * puts character formats only on the lines FormatBlocks is given. An edit resets the changed lines
 * and moves the pass start back. The pass then walks forward storing end states, stops where a
 * stored state already agrees, and clears the mark of any line that was formatted from another
 * start state or an older generation. RestyleNeeded then asks for a repaint, in which FormatBlocks
 * redoes those lines.
 */
#include "platform/editor/lazy_highlighter.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextBlockUserData>
#include <QTextDocument>

namespace tessaly::editor {

namespace {

// What a line's present formats were made from.
struct FormatMark : QTextBlockUserData {
    // The start state this line's formats were scanned from; if the line is later reached with a
    // different start state, its formats are stale.
    int inState = 0;
    // Compared with m_generation, which Rehighlight never lets become 0, so 0 can only mean the
    // mark was cleared.
    quint32 generation = 0; // 0: to be redone
};

FormatMark* MarkOf(const QTextBlock& block)
{
    return static_cast<FormatMark*>(block.userData());
}

} // namespace

LazyHighlighter::LazyHighlighter(QTextDocument* document, const HighlightRules* rules, QObject* parent)
    : QObject(parent)
    , m_document(document)
    , m_rules(rules)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &LazyHighlighter::RunSlice);
    connect(document, &QTextDocument::contentsChange, this, &LazyHighlighter::OnContentsChange);
    Rehighlight();
}

// Builds one format per style, at the style's index, as FormatOf expects; bold is only ever set,
// while italic, underline and strike-out are always written.
void LazyHighlighter::RebuildFormats() const
{
    const QList<HighlightStyle>& styles = m_rules->Styles();
    m_formats.clear();
    m_formats.reserve(styles.size());
    for (const HighlightStyle& s : styles) {
        QTextCharFormat f;
        if (s.foreground.isValid())
            f.setForeground(s.foreground);
        if (s.background.isValid())
            f.setBackground(s.background);
        if (s.bold)
            f.setFontWeight(QFont::Bold);
        f.setFontItalic(s.italic);
        f.setFontUnderline(s.underline);
        f.setFontStrikeOut(s.strikeOut);
        m_formats.append(f);
    }
    m_formatsBuiltFor = styles.size();
}

const QTextCharFormat& LazyHighlighter::FormatOf(int style) const
{
    // Rebuilds lazily only when the rules' style count differs from the count last built;
    // Rehighlight rebuilds regardless.
    if (m_formatsBuiltFor != m_rules->Styles().size())
        RebuildFormats();
    return m_formats[style];
}

void LazyHighlighter::Rehighlight()
{
    RebuildFormats();
    ++m_generation;
    // Skipping 0 on wrap-around keeps 0 free as the redo mark, so a cleared mark can never match
    // the current generation.
    if (m_generation == 0)
        ++m_generation;
    m_next = 0;
    // The pass cannot stop at an agreeing line before the last one, so every line's state is
    // recomputed.
    m_noStopBefore = m_document->blockCount();
    Schedule();
    emit RestyleNeeded();
}

void LazyHighlighter::Schedule()
{
    if (m_next >= 0 && !m_timer.isActive())
        m_timer.start();
}

void LazyHighlighter::OnContentsChange(int position, int removed, int added)
{
    (void)removed;
    QTextBlock block = m_document->findBlock(position);
    const int last = m_document->findBlock(position + added).blockNumber();
    if (!block.isValid())
        return;
    const int first = block.blockNumber();
    for (; block.isValid() && block.blockNumber() <= last; block = block.next()) {
        // -1 marks the state as unknown: FormatBlocks does not read it as a start state, and the
        // pass stores the new end state instead of taking it as agreement.
        block.setUserState(-1);
        if (FormatMark* mark = MarkOf(block))
            mark->generation = 0;
    }
    if (m_next < 0 || first < m_next)
        m_next = first;
    Schedule();
}

QList<QTextLayout::FormatRange> LazyHighlighter::FormatsFor(const QString& line, int state, int* endState) const
{
    QList<HighlightSpan> spans;
    const int end = m_rules->ScanLine(line, state, &spans);
    if (endState)
        *endState = end;
    QList<QTextLayout::FormatRange> ranges;
    ranges.reserve(spans.size());
    for (const HighlightSpan& s : spans)
        ranges.append({s.start, s.length, FormatOf(s.style)});
    return ranges;
}

void LazyHighlighter::FormatBlocks(const QTextBlock& first, int count)
{
    QTextBlock block = first;
    int carried = -1; // the end state of the line just formatted
    for (int i = 0; i < count && block.isValid(); ++i, block = block.next()) {
        const QTextBlock previous = block.previous();
        int inState = 0;
        if (previous.isValid())
            inState = previous.userState() >= 0 ? previous.userState() : (carried >= 0 ? carried : 0);
        FormatMark* mark = MarkOf(block);
        // The line is already formatted from this start state in this generation, so it is
        // skipped. Its end state must still be carried forward, by rescanning the line when no
        // state is stored.
        if (mark && mark->generation == m_generation && mark->inState == inState) {
            carried = block.userState() >= 0 ? block.userState() : m_rules->ScanLine(block.text(), inState, nullptr);
            continue;
        }
        if (!mark) {
            mark = new FormatMark;
            // The document takes ownership of the mark.
            block.setUserData(mark);
        }
        block.layout()->setFormats(FormatsFor(block.text(), inState, &carried));
        mark->inState = inState;
        mark->generation = m_generation;
        // Makes the document lay out and repaint the line with its new formats.
        m_document->markContentsDirty(block.position(), block.length());
    }
}

void LazyHighlighter::RunSlice()
{
    RunPass(m_sliceMs);
    Schedule();
}

void LazyHighlighter::FinishPass()
{
    m_timer.stop();
    RunPass(-1);
}

void LazyHighlighter::RunPass(int ms)
{
    if (m_next < 0)
        return;
    QElapsedTimer clock;
    clock.start();
    QTextBlock block = m_document->findBlockByNumber(m_next);
    int inState = 0;
    if (block.previous().isValid())
        inState = std::max(0, block.previous().userState());
    bool restyle = false;
    int done = 0;
    while (block.isValid()) {
        const int number = block.blockNumber();
        // A live mark built from another start state, or in an older generation, is cleared, and a
        // repaint is requested so FormatBlocks redoes the line.
        if (FormatMark* mark = MarkOf(block); mark && mark->generation != 0
                                              && (mark->inState != inState || mark->generation != m_generation)) {
            mark->generation = 0;
            restyle = true;
        }
        const int end = m_rules->ScanLine(block.text(), inState, nullptr);
        const int stored = block.userState();
        if (stored != end)
            block.setUserState(end);
        else if (number >= m_noStopBefore - 1) {
            m_next = -1;
            break;
        }
        inState = end;
        block = block.next();
        if (!block.isValid()) {
            m_next = -1;
            break;
        }
        if (ms >= 0 && (++done & 63) == 0 && clock.elapsed() >= ms) {
            m_next = block.blockNumber();
            break;
        }
    }
    if (!block.isValid())
        m_next = -1;
    if (m_next < 0)
        m_noStopBefore = -1;
    if (restyle || m_next < 0)
        emit RestyleNeeded();
}

} // namespace tessaly::editor
