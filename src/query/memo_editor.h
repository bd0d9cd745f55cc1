#pragma once

#include <functional>
#include <memory>
#include <QPointer>

#include "foundation/options/plus_memo_options.h"
#include "foundation/widgets/sql_editor_options_target.h"
#include "platform/editor/sql_editor.h"
#include "platform/editor/text_file.h"
#include "shell/editor_windows.h"
#include "shell/tab_sheet_mdi_child.h"

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;

namespace tessaly {

class FindReplaceDialog;
class TfrmMain;

// The text-file editor window: the highlighting editor with its gutter, files in the encoding and
// line breaks they were read with, printing, find and replace, go to line, block indent and case
// conversion, and files dropped on it.
class TfrmMemoEditor : public TTabSheetMDIChild, public MemoEditorWindow {
    Q_OBJECT
public:
    explicit TfrmMemoEditor(TTabSheetMDIParent* frame, const QString& caption = QStringLiteral("Memo Editor"));
    ~TfrmMemoEditor() override;

    // --- files ---
    // False with the reason in Error(); a failed load leaves the previous text in place.
    bool LoadFromFile(const QString& fileName);
    // An empty name runs SaveAs; false with the reason in Error() (the text stays modified).
    bool SaveToFile(const QString& fileName);
    // Asks for a name and saves; cancelling counts as success.
    bool SaveAs();
    QString FileName() const { return m_fileName; }
    const editor::TextFileFormat& FileFormat() const { return m_fileFormat; }
    // Several dropped files are refused with a notice; one is loaded.
    bool DropFiles(const QStringList& fileNames);

    // --- editor ---
    // The editor control the window's commands act on (a window with more than one editor may
    // choose); the base gives its own.
    editor::SqlEditor* EditorControl() const override { return m_memo; }
    QString EditorFileName() const override { return m_fileName; }
    bool LoadEditorFile(const QString& fileName) override { return LoadFromFile(fileName); }
    editor::SqlEditor* Memo() const { return m_memo; }
    TPlusMemoOptions& EditorOptions() { return m_editorOptions; }
    // Word wrap, indent, gutter, line numbers and print options from EditorOptions().
    void ApplyEditorOptions();
    // The options, font, colours and keywords of the main window, then ApplyEditorOptions.
    void OptionsChanged() override;

    // --- commands (the actions call them; tests drive them directly) ---
    // Searches for the find dialog's text; shows "Could not find …" when there is none.
    bool FindNext();
    bool ReplaceOne();
    int ReplaceAll();
    // A text of 1 to 7 digits goes to that line (clamped to the text); anything else is dropped and
    // forgets the remembered number.
    bool GoToLineNumber(const QString& text);
    QString LastLineNumber() const { return m_lastLineNumber; }
    void Indent();
    void Unindent();
    FindReplaceDialog* FindDialog();
    FindReplaceDialog* ReplaceDialog();
    // The search text a dialog starts with: the selection of 1 to 63 characters, else the word at
    // the caret.
    QString SearchTextFromEditor() const;

    // --- frame overrides ---
    bool IsModified() const override;
    void SetModified(bool value) override;
    QString GetSaveQuestion() const override;
    bool SaveChanges() override;
    int GetFileImageIndex(const QString& fileName) const override;
    void OpenRecentFile(int index) override;
    void UpdateActions() override;
    QString GetWindowCaption() const override;
    QString GetTabCaption() const override;

    // Asks where to save / what to open; tests replace them.
    std::function<QString()> AskSaveFileName;
    std::function<QString()> AskOpenFileName;

    QAction* actOpen = nullptr;
    QAction* actSave = nullptr;
    QAction* actSaveAs = nullptr;
    QAction* actSaveAll = nullptr;
    QAction* actPrinterSetup = nullptr;
    QAction* actPrint = nullptr;
    QAction* actUndo = nullptr;
    QAction* actRedo = nullptr;
    QAction* actCut = nullptr;
    QAction* actCopy = nullptr;
    QAction* actPaste = nullptr;
    QAction* actClear = nullptr;
    QAction* actSelectAll = nullptr;
    QAction* actUpperCase = nullptr;
    QAction* actLowerCase = nullptr;
    QAction* actIndent = nullptr;
    QAction* actUnindent = nullptr;
    QAction* actFind = nullptr;
    QAction* actFindNext = nullptr;
    QAction* actReplace = nullptr;
    QAction* actGoToLine = nullptr;
    QAction* actShowReturns = nullptr;
    QAction* actShowSpaces = nullptr;
    QAction* actShowTabs = nullptr;

protected:
    TfrmMain* Main() const;
    QToolBar* ToolBarEdit() const { return m_toolBar; }
    QMenu* FileMenu() const { return m_fileMenu; }
    QMenu* EditMenu() const { return m_editMenu; }
    QMenu* SearchMenu() const { return m_searchMenu; }
    QWidget* MemoPanel() const { return m_memoPanel; }
    QLabel* CaretPanel() const { return m_caretPanel; }
    // The file dialogs' filter and default suffix.
    virtual QString FileFilter() const;
    virtual QString DefaultSuffix() const { return QStringLiteral("txt"); }
    // Typing or loading changed the text (the object editor marks it for compiling).
    virtual void TextChanged() {}
    void RecomputeCaption() { RecomputeCaptions(); }
    void SetFileName(const QString& name) { m_fileName = name; }
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildActions();
    void BuildMenus();
    void ShowCaret();
    void ShowFindDialog(bool replace);
    FindReplaceDialog* MakeDialog(bool replace);
    void StoreSearch(FindReplaceDialog* dialog);
    editor::SearchOptions OptionsOf(const FindReplaceDialog* dialog) const;
    void NotFound(const QString& text, bool down);
    void PrintText();
    void ClipboardAction(void (QPlainTextEdit::*what)());
    bool DialogOpen() const;
    // The control the commands act on: EditorControl(), or the window's own editor.
    editor::SqlEditor* Ed() const;

    editor::SqlEditor* m_memo = nullptr;
    std::unique_ptr<SqlEditorOptionsTarget> m_optionsTarget;
    TPlusMemoOptions m_editorOptions;
    QString m_fileName;
    editor::TextFileFormat m_fileFormat;
    QString m_lastLineNumber;
    bool m_searched = false;
    QPointer<FindReplaceDialog> m_findDialog;
    QPointer<FindReplaceDialog> m_replaceDialog;
    FindReplaceDialog* m_lastDialog = nullptr;
    QToolBar* m_toolBar = nullptr;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_editMenu = nullptr;
    QMenu* m_searchMenu = nullptr;
    QMenu* m_recentMenu = nullptr;
    QWidget* m_memoPanel = nullptr;
    QLabel* m_caretPanel = nullptr;
};

} // namespace tessaly
