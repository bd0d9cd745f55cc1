/*
 * Builds the SQL editor on QPlainTextEdit, with highlighting delegated to a LazyHighlighter.
 * paintEvent asks the highlighter to format the visible lines just before the base class draws
 * them, and its RestyleNeeded signal repaints the viewport. Large texts are loaded in slices that
 * end at line breaks, fed through the event loop while the editor is read-only and undo is off;
 * line spans, go to line, search and replace all call FinishLoading first. A child gutter widget
 * is sized through viewport margins and painted by the editor itself. Printing builds a separate
 * document that carries the highlighting as character formats.
 */
#include "platform/editor/sql_editor.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include "platform/editor/lazy_highlighter.h"

namespace tessaly::editor {

// The strip left of the text: line numbers and the execution marker.
class LineNumberGutter : public QWidget {
public:
    // Created as a child of the editor, so it is destroyed with it and placed inside the editor's
    // contents rect.
    explicit LineNumberGutter(SqlEditor* editor) : QWidget(editor), m_editor(editor) {}
    QSize sizeHint() const override { return {m_editor->GutterWidth(), 0}; }

protected:
    // The editor paints the strip, since it holds the block geometry and the execution line.
    void paintEvent(QPaintEvent* event) override { m_editor->PaintGutter(event); }

private:
    SqlEditor* m_editor;
};

SqlEditor::SqlEditor(QWidget* parent)
    : QPlainTextEdit(parent)
    , m_textBlock(this)
{
    // With no wrapping each block is one line high, which FormatVisibleBlocks's line count
    // assumes; when SetWordWrap turns wrapping on, fewer blocks fit and the count only overshoots.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setWordWrapMode(QTextOption::NoWrap);
    setCenterOnScroll(false);
    // m_rules is constructed before this, and the highlighter's constructor starts a full pass at
    // once.
    m_highlighter = new LazyHighlighter(document(), &m_rules, this);
    m_gutter = new LineNumberGutter(this);
    // A restyle request repaints the viewport, and paintEvent then reformats the lines whose marks
    // were cleared.
    connect(m_highlighter, &LazyHighlighter::RestyleNeeded, viewport(), qOverload<>(&QWidget::update));
    connect(this, &QPlainTextEdit::blockCountChanged, this, &SqlEditor::UpdateGutterWidth);
    // updateRequest reports viewport scrolls and repaints, and the gutter mirrors them.
    connect(this, &QPlainTextEdit::updateRequest, this, &SqlEditor::UpdateGutter);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &SqlEditor::Scrolled);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &SqlEditor::Scrolled);
    UpdateGutterWidth();
}

SqlEditor::~SqlEditor() = default;

void SqlEditor::Rehighlight()
{
    m_highlighter->Rehighlight();
    viewport()->update();
}

QList<HighlightSpan> SqlEditor::LineSpans(int line)
{
    // Loads the rest and completes the pass so the previous line's stored state is final; only
    // this line is then rescanned. A line number out of range gives no spans.
    FinishLoading();
    m_highlighter->FinishPass();
    const QTextBlock block = document()->findBlockByNumber(line);
    if (!block.isValid())
        return {};
    const QTextBlock previous = block.previous();
    QList<HighlightSpan> spans;
    // A stored -1 (unknown) is read as state 0, the same start state the first line gets.
    m_rules.ScanLine(block.text(), previous.isValid() ? std::max(0, previous.userState()) : 0, &spans);
    return spans;
}

namespace {
// The text shown at once, and the size of each later slice (ends moved to a line break).
constexpr qsizetype kFirstSlice = 128 * 1024;
constexpr qsizetype kSlice = 1024 * 1024;

// Ends a slice at the first line break at or after from + size, or at the end of the text when the
// rest fits or has no later break. Example: with 300,000 characters, from 0 and size 131,072, and
// the next break at 131,100, it returns 131,100, and that break begins the next slice.
qsizetype SliceEnd(const QString& text, qsizetype from, qsizetype size)
{
    if (text.size() - from <= size)
        return text.size();
    const qsizetype lf = text.indexOf(QLatin1Char('\n'), from + size);
    return lf < 0 ? text.size() : lf;
}
} // namespace

void SqlEditor::LoadText(const QString& text)
{
    // A load still under way is dropped. The read-only setting is restored first, so the value
    // saved below is the caller's setting and not the one forced during loading.
    if (IsLoading()) {
        m_loadPosition = -1;
        m_pendingText.clear();
        setReadOnly(m_readOnlyBeforeLoad);
    }
    const qsizetype first = SliceEnd(text, 0, kFirstSlice);
    // Only the first slice goes in now, so the first screens show without waiting for the rest.
    setPlainText(first == text.size() ? text : text.left(first));
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::Start);
    setTextCursor(cursor);
    if (first < text.size()) {
        m_pendingText = text;
        m_loadPosition = first;
        m_readOnlyBeforeLoad = isReadOnly();
        // Read-only so no edit mixes with text that is still being appended at the end.
        setReadOnly(true);
        // Appended slices must not become undo steps; undo is turned back on with the last slice.
        document()->setUndoRedoEnabled(false);
        // Each slice is queued through the event loop, so painting and input run between slices.
        QTimer::singleShot(0, this, &SqlEditor::LoadSlice);
    }
    document()->setModified(false);
    if (!IsLoading())
        emit LoadFinished();
}

void SqlEditor::AppendPending(qsizetype end)
{
    // The text continues after the line break at m_loadPosition.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // The slice starts with the line break left at the previous slice's end, so it opens a new
    // line; only this slice is copied out of the pending text.
    cursor.insertText(QStringView(m_pendingText).mid(m_loadPosition, end - m_loadPosition).toString());
    m_loadPosition = end;
    document()->setModified(false);
    // Past the last slice, undo, the caller's read-only setting and LoadFinished come back.
    if (m_loadPosition >= m_pendingText.size()) {
        m_loadPosition = -1;
        m_pendingText.clear();
        document()->setUndoRedoEnabled(true);
        setReadOnly(m_readOnlyBeforeLoad);
        emit LoadFinished();
    }
}

void SqlEditor::LoadSlice()
{
    // A queued call may arrive after FinishLoading has already completed the load.
    if (!IsLoading())
        return;
    AppendPending(SliceEnd(m_pendingText, m_loadPosition, kSlice));
    if (IsLoading())
        QTimer::singleShot(0, this, &SqlEditor::LoadSlice);
}

void SqlEditor::FinishLoading()
{
    // The rest goes in as one insert, and any queued LoadSlice then finds nothing to do.
    if (IsLoading())
        AppendPending(m_pendingText.size());
}

int SqlEditor::CaretLine() const
{
    return textCursor().blockNumber();
}

int SqlEditor::CaretColumn() const
{
    return textCursor().positionInBlock();
}

QString SqlEditor::WordAtCaret() const
{
    const QTextCursor cursor = textCursor();
    const QString line = cursor.block().text();
    int start = cursor.positionInBlock();
    int end = start;
    // Scans left, then right, from the caret over word characters. With the caret just after a
    // word the left scan alone finds it; the result is empty when neither neighbour is a word
    // character.
    while (start > 0 && HighlightRules::IsWordChar(line.at(start - 1)))
        --start;
    while (end < line.size() && HighlightRules::IsWordChar(line.at(end)))
        ++end;
    return line.mid(start, end - start);
}

int SqlEditor::GoToLine(int line)
{
    // Loads the rest first so lines beyond the loaded part can be reached.
    FinishLoading();
    const int count = document()->blockCount();
    // Example: 0 gives 1, and 500 in a 120-line text gives 120; max(1, count) keeps the range
    // valid.
    const int target = std::clamp(line, 1, std::max(1, count));
    QTextCursor cursor(document()->findBlockByNumber(target - 1));
    setTextCursor(cursor);
    ensureCursorVisible();
    return target;
}

void SqlEditor::ChangeCase(bool upper)
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    // Saved before the insert so the anchor and position can be set again in the same order,
    // keeping the selection and its direction.
    const int anchor = cursor.anchor();
    const int position = cursor.position();
    const QString text = cursor.selectedText();
    cursor.insertText(upper ? text.toUpper() : text.toLower());
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

// --- search ---

namespace {

QTextDocument::FindFlags FlagsOf(const SearchOptions& options)
{
    QTextDocument::FindFlags flags;
    if (!options.down)
        flags |= QTextDocument::FindBackward;
    if (options.wholeWord)
        flags |= QTextDocument::FindWholeWords;
    if (options.matchCase)
        flags |= QTextDocument::FindCaseSensitively;
    return flags;
}

} // namespace

bool SqlEditor::FindFrom(const QString& text, int from, const SearchOptions& options)
{
    // Loads the rest first so matches in text not yet read in are found.
    FinishLoading();
    // An empty search text finds nothing, and no search is made.
    if (text.isEmpty())
        return false;
    const QTextCursor found = document()->find(text, from, FlagsOf(options));
    if (found.isNull())
        return false;
    setTextCursor(found);
    ensureCursorVisible();
    return true;
}

bool SqlEditor::FindNext(const QString& text, const SearchOptions& options)
{
    const QTextCursor cursor = textCursor();
    int from;
    if (cursor.hasSelection())
        from = options.down ? cursor.selectionStart() + 1 : cursor.selectionStart();
    else
        from = options.down ? 0 : document()->characterCount() - 1;
    return FindFrom(text, from, options);
}

bool SqlEditor::SelectionMatches(const QString& text, bool matchCase) const
{
    const QTextCursor cursor = textCursor();
    return cursor.hasSelection()
           && cursor.selectedText().compare(text, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

bool SqlEditor::ReplaceNext(const QString& text, const QString& replacement, const SearchOptions& options)
{
    // A selection that already matches is replaced as it is; otherwise FindNext selects the next
    // match, which is then replaced.
    if (!SelectionMatches(text, options.matchCase) && !FindNext(text, options))
        return false;
    QTextCursor cursor = textCursor();
    cursor.insertText(replacement);
    setTextCursor(cursor);
    return true;
}

int SqlEditor::ReplaceAll(const QString& text, const QString& replacement, const SearchOptions& options)
{
    FinishLoading();
    if (text.isEmpty())
        return 0;
    const QTextDocument::FindFlags flags = FlagsOf(options);
    QTextCursor cursor = textCursor();
    int count = 0;
    int lastStart = -1;
    QTextCursor edit(document());
    // All replacements share one edit block, so they undo as a single step.
    edit.beginEditBlock();
    int from;
    if (SelectionMatches(text, options.matchCase)) {
        // A selection that is itself a match is included, from its start going down or its end
        // going up; otherwise the search begins past the selection, or at the caret when there is
        // none.
        from = options.down ? cursor.selectionStart() : cursor.selectionEnd();
    } else {
        from = options.down ? cursor.selectionEnd() : cursor.selectionStart();
    }
    for (;;) {
        QTextCursor found = document()->find(text, from, flags);
        if (found.isNull())
            break;
        const int start = found.selectionStart();
        found.insertText(replacement);
        ++count;
        lastStart = start;
        // Resume after what was just put in (or before it when searching up).
        from = options.down ? start + int(replacement.size()) : start;
        // A match at position 0 leaves nothing before it to search upward.
        if (!options.down && from == 0)
            break;
    }
    edit.endEditBlock();
    if (lastStart >= 0) {
        QTextCursor caret(document());
        caret.setPosition(lastStart);
        setTextCursor(caret);
        ensureCursorVisible();
    }
    return count;
}

// --- gutter ---

void SqlEditor::SetGutterVisible(bool visible)
{
    // A hidden gutter has width 0, which also drops the viewport margin.
    m_gutterVisible = visible;
    m_gutter->setVisible(visible);
    UpdateGutterWidth();
}

void SqlEditor::SetLineNumbersVisible(bool visible)
{
    m_lineNumbers = visible;
    UpdateGutterWidth();
    m_gutter->update();
}

int SqlEditor::GutterWidth() const
{
    if (!m_gutterVisible)
        return 0;
    // Without line numbers the strip keeps 30 px for the execution marker.
    if (!m_lineNumbers)
        return 30;
    int digits = 1;
    // Counts the decimal digits of the line count. Example: 1,234 lines give 4 digits; with a 9
    // that is 8 px wide, the width is 14 + 32 = 46 px, and it is never less than 30.
    for (int n = std::max(1, blockCount()); n >= 10; n /= 10)
        ++digits;
    return std::max(30, 14 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits);
}

QWidget* SqlEditor::Gutter() const
{
    return m_gutter;
}

void SqlEditor::SetExecutionLine(int line)
{
    m_executionLine = line;
    UpdateExtraSelections();
    m_gutter->update();
}

void SqlEditor::UpdateExtraSelections()
{
    QList<QTextEdit::ExtraSelection> selections;
    const QTextBlock block = document()->findBlockByNumber(m_executionLine);
    // findBlockByNumber gives an invalid block for -1 or a line past the end, and then no band is
    // shown.
    if (m_executionLine >= 0 && block.isValid()) {
        QTextEdit::ExtraSelection line;
        line.format.setBackground(QColor(255, 236, 179));
        // The band spans the viewport width, not just the text.
        line.format.setProperty(QTextFormat::FullWidthSelection, true);
        line.cursor = QTextCursor(block);
        selections.append(line);
    }
    // This list is the editor's only extra selection, so setting it replaces any earlier band.
    setExtraSelections(selections);
}

void SqlEditor::UpdateGutterWidth()
{
    // The margin reserves the space left of the viewport, and the gutter is then placed over it
    // inside the contents rect.
    setViewportMargins(GutterWidth(), 0, 0, 0);
    const QRect r = contentsRect();
    m_gutter->setGeometry(QRect(r.left(), r.top(), GutterWidth(), r.height()));
}

void SqlEditor::UpdateGutter(const QRect& rect, int dy)
{
    // When the text scrolls, the gutter's pixels move with it; any other update repaints the same
    // rows of the strip.
    if (dy)
        m_gutter->scroll(0, dy);
    else
        m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
}

void SqlEditor::resizeEvent(QResizeEvent* event)
{
    // The base class runs first so contentsRect is current when the gutter is placed.
    QPlainTextEdit::resizeEvent(event);
    UpdateGutterWidth();
}

void SqlEditor::PaintGutter(QPaintEvent* event)
{
    QPainter painter(m_gutter);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(m_gutter->width() - 1, event->rect().top(), m_gutter->width() - 1, event->rect().bottom());
    painter.setFont(font());
    QTextBlock block = firstVisibleBlock();
    // This is the top of the first visible block in viewport coordinates; blocks are walked down
    // from there, each step adding that block's own height.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    const int lineHeight = fontMetrics().height();
    // Stops below the dirty rect and skips blocks that end above it.
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        if (block.isVisible() && top + height >= event->rect().top()) {
            if (block.blockNumber() == m_executionLine) {
                // Example: a line height of 16 gives a triangle at (3, top+2), (11, top+8), (3,
                // top+14).
                const int h = std::min(lineHeight, height);
                QPainterPath arrow;
                arrow.moveTo(3, top + 2);
                arrow.lineTo(3 + h / 2, top + h / 2);
                arrow.lineTo(3, top + h - 2);
                arrow.closeSubpath();
                painter.fillPath(arrow, QColor(0, 128, 0));
            }
            if (m_lineNumbers) {
                painter.setPen(palette().color(QPalette::WindowText));
                // Numbers are 1-based and right-aligned 6 px in from the gutter's right edge.
                painter.drawText(0, top, m_gutter->width() - 6, lineHeight, Qt::AlignRight | Qt::AlignVCenter,
                                 QString::number(block.blockNumber() + 1));
            }
        }
        top += height;
        block = block.next();
    }
}

// --- painting ---

void SqlEditor::FormatVisibleBlocks()
{
    const QTextBlock first = firstVisibleBlock();
    const int lineHeight = std::max(1, fontMetrics().height());
    // Example: a 600 px viewport with 16 px lines gives 37 + 2 = 39 lines, which covers the
    // part-lines at the top and bottom.
    const int count = viewport()->height() / lineHeight + 2;
    m_highlighter->FormatBlocks(first, count);
}

void SqlEditor::paintEvent(QPaintEvent* event)
{
    // Formats are put on the visible lines' layouts before the base class draws them.
    FormatVisibleBlocks();
    if (!m_picture.isNull()) {
        QPainter painter(viewport());
        const QRect area = viewport()->rect();
        painter.setOpacity(0.35);
        // Drawn at 35% opacity, 8 px in from the lower right corner, before the text is painted
        // over it.
        painter.drawPixmap(area.right() - m_picture.width() - 8, area.bottom() - m_picture.height() - 8, m_picture);
    }
    QPlainTextEdit::paintEvent(event);
}

void SqlEditor::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+Tab and Alt+Tab are left to the base class.
    const bool tab = event->key() == Qt::Key_Tab && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    const bool backtab = event->key() == Qt::Key_Backtab;
    if ((tab || backtab) && textCursor().hasSelection()) {
        bool beeped = false;
        // Tab alone indents; Shift+Tab and Backtab unindent, and Unindent reports through beeped
        // whether to sound a beep.
        if (tab && !(event->modifiers() & Qt::ShiftModifier))
            m_textBlock.Indent();
        else
            m_textBlock.Unindent(&beeped);
        if (beeped)
            QApplication::beep();
        // Accepted so the base class does not replace the selection with a tab.
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void SqlEditor::keyReleaseEvent(QKeyEvent* event)
{
    QPlainTextEdit::keyReleaseEvent(event);
    emit KeyReleased(event->key(), event->text());
}

// --- look ---

void SqlEditor::SetEditorFont(const QFont& font)
{
    setFont(font);
    m_gutter->setFont(font);
    UpdateGutterWidth();
    // A tab stop is eight spaces wide in the new font.
    setTabStopDistance(fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 8);
}

void SqlEditor::SetColors(const QColor& text, const QColor& background)
{
    QPalette p = palette();
    if (text.isValid())
        p.setColor(QPalette::Text, text);
    if (background.isValid())
        p.setColor(QPalette::Base, background);
    setPalette(p);
}

void SqlEditor::SetBackgroundPicture(const QPixmap& picture)
{
    m_picture = picture;
    viewport()->update();
}

QPixmap SqlEditor::BuiltInPicture()
{
    // A quiet mark of stacked discs (a database) drawn once.
    QPixmap pixmap(96, 96);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill(120, 150, 200, 90);
    const QColor edge(90, 120, 180, 140);
    painter.setPen(QPen(edge, 2));
    painter.setBrush(fill);
    // Three translucent ellipses, drawn from the bottom up so each upper one overlaps the one
    // below it.
    for (int i = 2; i >= 0; --i)
        painter.drawEllipse(QRectF(14, 18 + i * 20, 68, 22));
    return pixmap;
}

void SqlEditor::UpdateWhitespaceOption()
{
    QTextOption option = document()->defaultTextOption();
    QTextOption::Flags flags = option.flags();
    // Spaces and tabs share one Qt flag, so turning on either one shows both.
    flags.setFlag(QTextOption::ShowTabsAndSpaces, m_showSpaces || m_showTabs);
    flags.setFlag(QTextOption::ShowLineAndParagraphSeparators, m_showReturns);
    option.setFlags(flags);
    document()->setDefaultTextOption(option);
}

void SqlEditor::SetShowSpaces(bool on)
{
    m_showSpaces = on;
    UpdateWhitespaceOption();
}

void SqlEditor::SetShowTabs(bool on)
{
    m_showTabs = on;
    UpdateWhitespaceOption();
}

void SqlEditor::SetShowReturns(bool on)
{
    m_showReturns = on;
    UpdateWhitespaceOption();
}

void SqlEditor::SetWordWrap(bool on)
{
    setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setWordWrapMode(on ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    // Wrapped lines fit the width, so the horizontal scroll bar is turned off.
    setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

// --- printing ---

std::unique_ptr<QTextDocument> SqlEditor::PrintDocument(const PrintOptions& options) const
{
    // A fresh document rather than the editor's, with undo off and one edit block, since it is
    // only printed.
    auto copy = std::make_unique<QTextDocument>();
    copy->setDefaultFont(font());
    copy->setUndoRedoEnabled(false);
    QTextCursor out(copy.get());
    out.beginEditBlock();
    const int digits = int(QString::number(document()->blockCount()).size());
    QTextCharFormat plain;
    // The state is carried from line to line starting at 0, independent of the highlighter's pass;
    // plain-text printing does not update it.
    int state = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // A new document already has one empty block, so a break goes only between lines.
        if (block != document()->begin())
            out.insertBlock();
        if (options.lineNumbers)
            out.insertText(QStringLiteral("%1  ").arg(block.blockNumber() + 1, digits), plain);
        const QString text = block.text();
        if (options.plainText) {
            out.insertText(text, plain);
            continue;
        }
        QList<HighlightSpan> spans;
        state = m_rules.ScanLine(text, state, &spans);
        int pos = 0;
        for (const HighlightSpan& s : spans) {
            // A span that starts inside text already written is skipped.
            if (s.start < pos)
                continue;
            if (s.start > pos)
                out.insertText(text.mid(pos, s.start - pos), plain);
            out.insertText(text.mid(s.start, s.length), m_highlighter->FormatOf(s.style));
            pos = s.start + s.length;
        }
        if (pos < text.size())
            out.insertText(text.mid(pos), plain);
    }
    out.endEditBlock();
    return copy;
}

void SqlEditor::Print(QPagedPaintDevice* device, const PrintOptions& options) const
{
    PrintDocument(options)->print(device);
}

} // namespace tessaly::editor
