#pragma once

#include <memory>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextDocument>

#include "platform/editor/highlight_rules.h"
#include "platform/editor/text_block.h"

class QPagedPaintDevice;

namespace tessaly::editor {

class LazyHighlighter;
class LineNumberGutter;

// What a search looks for.
struct SearchOptions {
    bool down = true;
    bool wholeWord = false;
    bool matchCase = false;
};

// How the text is printed.
struct PrintOptions {
    bool lineNumbers = false;
    bool plainText = false; // without the highlighting
};

// The SQL editor control: a plain-text editor with highlighting by keywords and start/stop pairs,
// a gutter with line numbers and the one marked execution line, block indent, a background
// picture, search, go to line and printing. Large texts stay fluid: lines are highlighted as they
// come into view and the rest in idle slices.
class SqlEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit SqlEditor(QWidget* parent = nullptr);
    ~SqlEditor() override;

    // --- highlighting ---
    HighlightRules& Rules() { return m_rules; }
    const HighlightRules& Rules() const { return m_rules; }
    // The rules changed: every line is highlighted again (lazily).
    void Rehighlight();
    LazyHighlighter& Highlighter() { return *m_highlighter; }
    // The highlighted stretches of one line as they are shown (the state before it computed).
    QList<HighlightSpan> LineSpans(int line);

    // --- text ---
    // Replaces the text (not undoable); the caret goes to the start and the text is unmodified.
    // A large text shows its first screens at once and is read in to its end in idle slices, the
    // editor read-only meanwhile; LoadFinished() follows.
    void LoadText(const QString& text);
    bool IsLoading() const { return m_loadPosition >= 0; }
    // Reads in the rest of a text being loaded now.
    void FinishLoading();
    int CaretLine() const;   // 0-based
    int CaretColumn() const; // 0-based
    // The word (letters, digits, "_", "@", "#") at or just before the caret.
    QString WordAtCaret() const;
    // Moves the caret to the start of a 1-based line, clamped to the first and last line, and
    // scrolls it into view; returns the line used.
    int GoToLine(int line);
    // Replaces the selection by its upper- or lower-case form, keeping the selection.
    void ChangeCase(bool upper);

    // --- search ---
    // Finds `text` from `from` (a document position) and selects it; false when there is none.
    bool FindFrom(const QString& text, int from, const SearchOptions& options);
    // The next match after the selection (or from the start / end of the text without one).
    bool FindNext(const QString& text, const SearchOptions& options);
    // Whether the selection is `text` (exactly with match case, else without regard to case).
    bool SelectionMatches(const QString& text, bool matchCase) const;
    // Replaces the selection when it matches, else finds and replaces the next match; false when
    // nothing was found.
    bool ReplaceNext(const QString& text, const QString& replacement, const SearchOptions& options);
    // Replaces every match from the caret on (searching down) or before it (up); each search resumes
    // after the text just put in, so a replacement that contains the text cannot loop. The caret
    // goes to where the last replacement started. Returns the number replaced.
    int ReplaceAll(const QString& text, const QString& replacement, const SearchOptions& options);

    // --- block indent ---
    TextBlock& Indenter() { return m_textBlock; }

    // --- gutter ---
    void SetGutterVisible(bool visible);
    bool GutterVisible() const { return m_gutterVisible; }
    void SetLineNumbersVisible(bool visible);
    bool LineNumbersVisible() const { return m_lineNumbers; }
    int GutterWidth() const;
    QWidget* Gutter() const;
    // The line marked in the gutter as the one being executed (0-based), or -1.
    void SetExecutionLine(int line);
    int ExecutionLine() const { return m_executionLine; }

    // --- look ---
    void SetEditorFont(const QFont& font);
    // The text and background colours; an invalid colour keeps the palette's.
    void SetColors(const QColor& text, const QColor& background);
    // A picture drawn in the lower right corner of the text area, or none.
    void SetBackgroundPicture(const QPixmap& picture);
    const QPixmap& BackgroundPicture() const { return m_picture; }
    static QPixmap BuiltInPicture();
    void SetShowSpaces(bool on);
    void SetShowTabs(bool on);
    void SetShowReturns(bool on);
    bool ShowSpaces() const { return m_showSpaces; }
    bool ShowTabs() const { return m_showTabs; }
    bool ShowReturns() const { return m_showReturns; }
    void SetWordWrap(bool on);

    // --- printing ---
    // A copy of the text with the highlighting applied as character formats (the painted formats
    // are not part of the document, so printing the document itself would lose them).
    std::unique_ptr<QTextDocument> PrintDocument(const PrintOptions& options) const;
    void Print(QPagedPaintDevice* device, const PrintOptions& options) const;
    // The options the editor's own print command uses.
    PrintOptions& PrintSettings() { return m_printOptions; }

signals:
    // A text given to LoadText is in completely.
    void LoadFinished();
    // The caret moved or the text scrolled: the completion list hides on these.
    void Scrolled();
    // A key was released with this character or key code (the completion trigger).
    void KeyReleased(int key, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    friend class LineNumberGutter;
    void PaintGutter(QPaintEvent* event);
    void UpdateGutterWidth();
    void UpdateGutter(const QRect& rect, int dy);
    void FormatVisibleBlocks();
    void UpdateWhitespaceOption();
    void UpdateExtraSelections();
    void LoadSlice();
    // Appends the pending text up to `end` (at a line break).
    void AppendPending(qsizetype end);

    HighlightRules m_rules;
    LazyHighlighter* m_highlighter = nullptr;
    LineNumberGutter* m_gutter = nullptr;
    TextBlock m_textBlock;
    bool m_gutterVisible = true;
    bool m_lineNumbers = true;
    int m_executionLine = -1;
    QPixmap m_picture;
    bool m_showSpaces = false;
    bool m_showTabs = false;
    bool m_showReturns = false;
    PrintOptions m_printOptions;
    QString m_pendingText;
    qsizetype m_loadPosition = -1;
    bool m_readOnlyBeforeLoad = false;
};

} // namespace tessaly::editor
