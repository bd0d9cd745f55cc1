/*
 * A tabbed MDI child that edits one text file in an SQL editor control: open, save, print, drop a
 * file in, find and replace, and go to a line. The constructor creates the editor, then the
 * actions, then the menus and toolbar that show those actions. It wires document and clipboard
 * signals to UpdateActions, which enables each action from the selection, undo state, clipboard
 * and search history. m_fileName and m_fileFormat describe the file on disk, and the document's
 * modified flag is mirrored into the base class. The find and replace dialogs are made on first
 * use; their settings are stored on the main window when they finish and seed the next dialog.
 */
#include "query/memo_editor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "foundation/options/options.h"
#include "query/find_replace_dialog.h"
#include "shell/kind_icons.h"
#include "shell/main_window.h"
#include "shell/shell_support.h"

namespace tessaly {

namespace {

// One printer serves the whole process, so page setup and print dialog choices carry over between
// windows and prints. The margins (left 0.75, top 0.75, right 0.5, bottom 0.75 inch) are set only
// on the first call, so later changes by the user are kept.
QPrinter& SharedPrinter()
{
    static QPrinter printer(QPrinter::HighResolution);
    static bool prepared = false;
    if (!prepared) {
        printer.setPageMargins(QMarginsF(0.75, 0.75, 0.5, 0.75), QPageLayout::Inch);
        prepared = true;
    }
    return printer;
}

// Returns only local files and drops other URLs; a null mime or one without URLs gives an empty
// list.
QStringList LocalFiles(const QMimeData* mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    return files;
}

} // namespace

TfrmMemoEditor::TfrmMemoEditor(TTabSheetMDIParent* frame, const QString& caption)
    : TTabSheetMDIChild(frame, caption)
{
    setObjectName(QStringLiteral("frmMemoEditor"));
    m_memoPanel = new QWidget(this);
    m_memoPanel->setObjectName(QStringLiteral("MemoPanel"));
    auto* layout = new QHBoxLayout(m_memoPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    m_memo = new editor::SqlEditor(m_memoPanel);
    m_memo->setObjectName(QStringLiteral("Memo"));
    layout->addWidget(m_memo);
    setCentralWidget(m_memoPanel);
    // Indenting inserts spaces.
    m_memo->Indenter().SetIndentChar(QLatin1Char(' '));

    m_optionsTarget = std::make_unique<SqlEditorOptionsTarget>(*m_memo);
    // The options reach the editor through this target; the destructor detaches it again.
    m_editorOptions.SetMemo(m_optionsTarget.get());

    m_caretPanel = new QLabel(this);
    m_caretPanel->setMinimumWidth(250);
    statusBar()->addWidget(m_caretPanel);

    // The actions must exist before BuildMenus, which places the same action pointers in the menus
    // and the toolbar.
    BuildActions();
    BuildMenus();

    QTextDocument* document = m_memo->document();
    connect(document, &QTextDocument::modificationChanged, this, [this](bool modified) {
        // A large text being read in is not a change.
        if (m_memo->IsLoading())
            return;
        // Only the base version is called here, because this class's SetModified would write the
        // flag back into the document that just reported it.
        TTabSheetMDIChild::SetModified(modified);
        UpdateActions();
    });
    connect(document, &QTextDocument::contentsChanged, this, [this] { TextChanged(); });
    connect(m_memo, &QPlainTextEdit::cursorPositionChanged, this, &TfrmMemoEditor::ShowCaret);
    connect(m_memo, &QPlainTextEdit::selectionChanged, this, &TfrmMemoEditor::UpdateActions);
    connect(m_memo, &QPlainTextEdit::undoAvailable, this, &TfrmMemoEditor::UpdateActions);
    connect(m_memo, &QPlainTextEdit::redoAvailable, this, &TfrmMemoEditor::UpdateActions);
    // A text change can make the document empty or not, which decides Select All.
    connect(m_memo, &QPlainTextEdit::textChanged, this, &TfrmMemoEditor::UpdateActions);
    // Paste follows the clipboard, which other programs can change.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TfrmMemoEditor::UpdateActions);

    setAcceptDrops(true);
    // The viewport, not the editor, receives drag and drop events. The filter takes drops of URLs
    // before the editor could insert them as text.
    m_memo->viewport()->installEventFilter(this);
    // Another child coming to the front closes this window's find and replace dialogs.
    if (Frame())
        connect(Frame()->MdiArea(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
            // A null window, as when no child is active, leaves the dialogs open.
            if (window && window != SubWindow()) {
                if (m_findDialog)
                    m_findDialog->close();
                if (m_replaceDialog)
                    m_replaceDialog->close();
            }
        });
    // Returns the chosen name, or an empty one when the dialog is cancelled or nothing is
    // selected; SaveAs and SaveChanges treat empty as cancelled. The default suffix is added to a
    // name typed without one.
    AskSaveFileName = [this] {
        QFileDialog dialog(this, QStringLiteral("Save As"), WorkingFolder(), FileFilter());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(DefaultSuffix());
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                       : QString();
    };
    // Empty when cancelled; the Open action then does nothing.
    AskOpenFileName = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Open"), WorkingFolder(), FileFilter());
    };
    ShowCaret();
    UpdateActions();
}

TfrmMemoEditor::~TfrmMemoEditor()
{
    // Detaches the target first, so the options do not keep pointing at m_optionsTarget while the
    // members are destroyed.
    m_editorOptions.SetMemo(nullptr);
}

TfrmMain* TfrmMemoEditor::Main() const
{
    return qobject_cast<TfrmMain*>(Frame());
}

QString TfrmMemoEditor::FileFilter() const
{
    return QStringLiteral("All Files (*)");
}

// --- actions and menus ---

void TfrmMemoEditor::BuildActions()
{
    // Each action is added to this window with WidgetWithChildrenShortcut, so its shortcut fires
    // only while focus is inside this window and does not clash with the same keys in other
    // children. `slot` can be any callable; one that takes a bool receives the checked state.
    auto make = [this](QAction*& action, const QString& text, const QString& icon, const QKeySequence& key,
                       auto slot) {
        action = new QAction(text, this);
        if (!icon.isEmpty())
            action->setIcon(QIcon::fromTheme(icon));
        if (!key.isEmpty())
            action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this, slot);
    };
    // An empty name means the user cancelled, which is not an error.
    make(actOpen, QStringLiteral("&Open..."), QStringLiteral("document-open"), QKeySequence(QStringLiteral("Ctrl+O")), [this] {
        const QString name = AskOpenFileName ? AskOpenFileName() : QString();
        if (!name.isEmpty() && !LoadFromFile(name))
            Error().Show();
    });
    // When there is no file name yet, SaveToFile falls through to SaveAs.
    make(actSave, QStringLiteral("&Save"), QStringLiteral("document-save"), QKeySequence(QStringLiteral("Ctrl+S")), [this] {
        if (!SaveToFile(m_fileName))
            Error().Show();
    });
    make(actSaveAs, QStringLiteral("Save &As..."), QStringLiteral("document-save-as"), QKeySequence(), [this] {
        if (!SaveAs())
            Error().Show();
    });
    make(actSaveAll, QStringLiteral("Save &All"), QString(), QKeySequence(), [] {});
    actSaveAll->setVisible(false);
    make(actPrinterSetup, QStringLiteral("Printer Set&up..."), QString(), QKeySequence(), [this] {
        QPageSetupDialog dialog(&SharedPrinter(), this);
        dialog.exec();
    });
    make(actPrint, QStringLiteral("&Print"), QStringLiteral("document-print"), QKeySequence(), [this] { PrintText(); });
    make(actUndo, QStringLiteral("&Undo"), QStringLiteral("edit-undo"), QKeySequence(QStringLiteral("Ctrl+Z")), [this] { Ed()->undo(); });
    make(actRedo, QStringLiteral("&Redo"), QStringLiteral("edit-redo"), QKeySequence(QStringLiteral("Ctrl+Shift+Z")), [this] { Ed()->redo(); });
    make(actCut, QStringLiteral("Cu&t"), QStringLiteral("edit-cut"), QKeySequence(QStringLiteral("Ctrl+X")),
         [this] { ClipboardAction(&QPlainTextEdit::cut); });
    make(actCopy, QStringLiteral("&Copy"), QStringLiteral("edit-copy"), QKeySequence(QStringLiteral("Ctrl+C")),
         [this] { ClipboardAction(&QPlainTextEdit::copy); });
    make(actPaste, QStringLiteral("&Paste"), QStringLiteral("edit-paste"), QKeySequence(QStringLiteral("Ctrl+V")),
         [this] { ClipboardAction(&QPlainTextEdit::paste); });
    make(actClear, QStringLiteral("Cle&ar"), QStringLiteral("edit-delete"), QKeySequence(), [this] { Ed()->textCursor().removeSelectedText(); });
    make(actSelectAll, QStringLiteral("Select A&ll"), QStringLiteral("edit-select-all"), QKeySequence(QStringLiteral("Ctrl+A")),
         [this] { Ed()->selectAll(); });
    make(actUpperCase, QStringLiteral("Upper Case"), QString(), QKeySequence(), [this] { Ed()->ChangeCase(true); });
    make(actLowerCase, QStringLiteral("Lower Case"), QString(), QKeySequence(), [this] { Ed()->ChangeCase(false); });
    make(actIndent, QStringLiteral("Indent"), QStringLiteral("format-indent-more"), QKeySequence(), [this] { Indent(); });
    make(actUnindent, QStringLiteral("Unindent"), QStringLiteral("format-indent-less"), QKeySequence(), [this] { Unindent(); });
    make(actFind, QStringLiteral("&Find..."), QStringLiteral("edit-find"), QKeySequence(QStringLiteral("Ctrl+F")),
         [this] { ShowFindDialog(false); });
    make(actFindNext, QStringLiteral("Find &Next"), QString(), QKeySequence(QStringLiteral("F3")), [this] { FindNext(); });
    // Find Next stays disabled until a search has run, as recorded in m_searched.
    actFindNext->setEnabled(false);
    make(actReplace, QStringLiteral("R&eplace"), QStringLiteral("edit-find-replace"), QKeySequence(QStringLiteral("Ctrl+R")),
         [this] { ShowFindDialog(true); });
    make(actGoToLine, QStringLiteral("&Go To Line Number"), QString(), QKeySequence(QStringLiteral("Alt+G")), [this] {
        bool ok = false;
        // The field is prefilled with the last accepted line number, which is empty after a
        // refused entry.
        const QString text = QInputDialog::getText(this, QStringLiteral("Go To Line Number"), QStringLiteral("Line:"),
                                                   QLineEdit::Normal, m_lastLineNumber, &ok);
        if (ok)
            GoToLineNumber(text);
    });
    make(actShowReturns, QStringLiteral("Return"), QString(), QKeySequence(), [this](bool on) { Ed()->SetShowReturns(on); });
    make(actShowSpaces, QStringLiteral("Space"), QString(), QKeySequence(), [this](bool on) { Ed()->SetShowSpaces(on); });
    make(actShowTabs, QStringLiteral("Tab"), QString(), QKeySequence(), [this](bool on) { Ed()->SetShowTabs(on); });
    // These actions are made checkable after creation; their triggered signal then passes the new
    // state to the lambda's bool.
    for (QAction* a : {actShowReturns, actShowSpaces, actShowTabs})
        a->setCheckable(true);
}

void TfrmMemoEditor::BuildMenus()
{
    m_fileMenu = new QMenu(QStringLiteral("&File"), this);
    m_fileMenu->addAction(actOpen);
    m_recentMenu = m_fileMenu->addMenu(QStringLiteral("&Reopen"));
    SetRecentFilesMenu(m_recentMenu);
    // The Reopen submenu is handed to the base class and starts disabled.
    m_recentMenu->setEnabled(false);
    m_fileMenu->addAction(actSave);
    m_fileMenu->addAction(actSaveAs);
    m_fileMenu->addAction(actSaveAll);
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(QStringLiteral("&Close"), this, [this] {
        // Closes the MDI subwindow that wraps this child when there is one, and otherwise this
        // widget itself.
        if (SubWindow())
            SubWindow()->close();
        else
            close();
    });
    m_fileMenu->addAction(QStringLiteral("Close All"), this, [this] {
        if (Frame())
            Frame()->CloseAllChildren();
    });
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(actPrinterSetup);
    m_fileMenu->addAction(actPrint);
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(QStringLiteral("E&xit"), this, [this] {
        if (Frame())
            Frame()->close();
    });

    auto* whitespace = new QMenu(QStringLiteral("Whitespace"), this);
    whitespace->addAction(actShowReturns);
    whitespace->addAction(actShowSpaces);
    whitespace->addAction(actShowTabs);
    // The check marks are read from the editor each time the menu opens, so they show its current
    // state rather than the last click.
    connect(whitespace, &QMenu::aboutToShow, this, [this] {
        actShowReturns->setChecked(m_memo->ShowReturns());
        actShowSpaces->setChecked(m_memo->ShowSpaces());
        actShowTabs->setChecked(m_memo->ShowTabs());
    });
    m_editMenu = new QMenu(QStringLiteral("&Edit"), this);
    for (QAction* a : {actUndo, actRedo})
        m_editMenu->addAction(a);
    m_editMenu->addSeparator();
    for (QAction* a : {actCut, actCopy, actPaste, actClear, actSelectAll})
        m_editMenu->addAction(a);
    m_editMenu->addSeparator();
    for (QAction* a : {actUpperCase, actLowerCase, actIndent, actUnindent})
        m_editMenu->addAction(a);
    m_editMenu->addMenu(whitespace);

    m_searchMenu = new QMenu(QStringLiteral("&Search"), this);
    for (QAction* a : {actFind, actFindNext, actReplace, actGoToLine})
        m_searchMenu->addAction(a);

    AddChildMenu(m_fileMenu);
    AddChildMenu(m_editMenu);
    AddChildMenu(m_searchMenu);

    m_toolBar = addToolBar(QStringLiteral("Edit"));
    m_toolBar->setObjectName(QStringLiteral("ToolBarEdit"));
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->addAction(actOpen);
    m_toolBar->addAction(actSave);
    m_toolBar->addSeparator();
    for (QAction* a : {actCut, actCopy, actPaste})
        m_toolBar->addAction(a);
    m_toolBar->addSeparator();
    m_toolBar->addAction(actUndo);
    m_toolBar->addAction(actRedo);
    m_toolBar->addSeparator();
    m_toolBar->addAction(actUpperCase);
    m_toolBar->addAction(actLowerCase);
    m_toolBar->addSeparator();
    m_toolBar->addAction(actIndent);
    m_toolBar->addAction(actUnindent);
    auto* special = new QToolButton(m_toolBar);
    special->setText(QStringLiteral("Whitespace"));
    special->setToolTip(QStringLiteral("Whitespace"));
    special->setMenu(whitespace);
    // InstantPopup opens the whitespace menu on a click, since the button has no action of its
    // own.
    special->setPopupMode(QToolButton::InstantPopup);
    m_toolBar->addWidget(special);
    m_toolBar->addSeparator();
}

void TfrmMemoEditor::UpdateActions()
{
    // Without an editor control, every action added to this window is disabled; make added each
    // action built in BuildActions.
    const editor::SqlEditor* control = EditorControl();
    if (!control) {
        for (QAction* a : actions())
            a->setEnabled(false);
        return;
    }
    // These need no selection and are available whenever an editor exists.
    for (QAction* a : {actOpen, actSave, actSaveAs, actPrinterSetup, actPrint, actFind, actReplace, actGoToLine})
        a->setEnabled(true);
    const bool selection = control->textCursor().hasSelection();
    const QTextDocument* document = control->document();
    actUndo->setEnabled(document->isUndoAvailable());
    actRedo->setEnabled(document->isRedoAvailable());
    for (QAction* a : {actCut, actCopy, actClear, actUpperCase, actLowerCase, actIndent, actUnindent})
        a->setEnabled(selection);
    const QClipboard* clipboard = QApplication::clipboard();
    // Paste needs text on the clipboard; other clipboard formats leave it disabled.
    actPaste->setEnabled(clipboard && !clipboard->text().isEmpty());
    actSelectAll->setEnabled(!document->isEmpty());
    actFindNext->setEnabled(m_searched);
}

void TfrmMemoEditor::ShowCaret()
{
    m_caretPanel->setText(QStringLiteral(" %1 : %2").arg(m_memo->CaretColumn() + 1).arg(m_memo->CaretLine() + 1));
}

bool TfrmMemoEditor::DialogOpen() const
{
    return (m_findDialog && m_findDialog->isVisible()) || (m_replaceDialog && m_replaceDialog->isVisible());
}

// While a find or replace dialog is visible, cut, copy and paste leave the editor untouched.
void TfrmMemoEditor::ClipboardAction(void (QPlainTextEdit::*what)())
{
    if (DialogOpen())
        return;
    (Ed()->*what)();
}

editor::SqlEditor* TfrmMemoEditor::Ed() const
{
    editor::SqlEditor* control = EditorControl();
    // Falls back to m_memo when EditorControl gives null.
    return control ? control : m_memo;
}

// --- options ---

void TfrmMemoEditor::ApplyEditorOptions()
{
    m_editorOptions.Apply();
    // Word wrap is turned off after the options are applied, so no option can turn it on in this
    // window.
    m_memo->SetWordWrap(false);
}

void TfrmMemoEditor::OptionsChanged()
{
    TfrmMain* main = Main();
    if (!main)
        return;
    // Assign copies the application's editor options, and the target is set again afterwards. A
    // failure in ApplyEditorSettings is shown but does not stop the options from being applied.
    m_editorOptions.Assign(main->AppOptions().EditorOptions());
    m_editorOptions.SetMemo(m_optionsTarget.get());
    if (!main->ApplyEditorSettings(m_memo, true))
        main->Error().Show();
    ApplyEditorOptions();
}

// --- files ---

bool TfrmMemoEditor::LoadFromFile(const QString& fileName)
{
    Error().Clear();
    // Blanks around the name are dropped before it is checked or stored.
    const QString name = fileName.trimmed();
    if (!QFileInfo::exists(name)) {
        Error().SetError(ErrorCode::Failure, QStringLiteral("Cannot find the file '") + name + QLatin1Char('\''));
        return false;
    }
    // When another memo window already shows this file, compared by absolute path, that window is
    // brought forward. The call then succeeds without reading anything.
    if (Frame()) {
        const QString wanted = QFileInfo(name).absoluteFilePath();
        for (TTabSheetMDIChild* child : Frame()->Children()) {
            auto* other = dynamic_cast<MemoEditorWindow*>(child);
            if (child != this && other && !other->EditorFileName().isEmpty()
                && QFileInfo(other->EditorFileName()).absoluteFilePath() == wanted) {
                Frame()->ActivateChild(child);
                return true;
            }
        }
    }
    // Only changed text that already has a file name is offered for saving, and a failed save
    // aborts the load. After No, or for unnamed text, the load replaces the text without saving.
    if (IsModified() && !m_fileName.isEmpty()
        && AskQuestion(GetSaveQuestion(), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes
        && !SaveToFile(m_fileName)) {
        Error().Show();
        return false;
    }
    // The wait cursor and the processing text are restored below, on success and failure alike.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetProcessingText(QStringLiteral("Loading ..."));
    QString text;
    editor::TextFileFormat format;
    QString reason;
    const bool ok = editor::TextFile::Read(name, &text, &format, &reason);
    if (ok) {
        m_memo->LoadText(text);
        m_fileFormat = format;
        m_fileName = name;
        if (Frame())
            Frame()->AddRecentFile(name);
        // Loading the text changed the document, so it is marked unchanged again afterwards.
        SetModified(false);
    } else {
        // The reason alone does not say which file, and several may be loaded in one go (dropped).
        const QString failure = QStringLiteral("Cannot read \"%1\". %2").arg(QDir::toNativeSeparators(name), reason);
        Error().SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot load the file '%s'."), {failure}));
    }
    QApplication::restoreOverrideCursor();
    SetProcessing(false);
    RecomputeCaptions();
    RebuildRecentFilesMenu();
    return ok;
}

bool TfrmMemoEditor::SaveToFile(const QString& fileName)
{
    Error().Clear();
    const QString name = fileName.trimmed();
    // There is no name yet, so SaveAs asks for one.
    if (name.isEmpty())
        return SaveAs();
    SetProcessingText(QStringLiteral("Saving ..."));
    const QString folder = QFileInfo(name).absolutePath();
    // The working folder follows the target folder even when the write then fails.
    SetWorkingFolder(folder);
    if (Frame())
        Frame()->SetWorkingFolder(folder);
    // Runs before toPlainText, so the text is not taken while m_memo is still loading.
    m_memo->FinishLoading();
    const QString text = m_memo->toPlainText();
    // Text the file's code page cannot hold is saved as UTF-8 rather than lost.
    if (!editor::TextFile::Fits(text, m_fileFormat))
        m_fileFormat.encoding = editor::TextFileFormat::Encoding::Utf8;
    QString reason;
    // Any switch to UTF-8 above stays in m_fileFormat, so later saves of this file also use UTF-8.
    const bool ok = editor::TextFile::Write(name, text, m_fileFormat, &reason);
    if (ok) {
        m_fileName = name;
        if (Frame())
            Frame()->AddRecentFile(name);
        SetModified(false);
    } else {
        Error().SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot save the file '%s'."), {reason}));
    }
    SetProcessing(false);
    RecomputeCaptions();
    RebuildRecentFilesMenu();
    m_memo->setFocus();
    return ok;
}

bool TfrmMemoEditor::SaveAs()
{
    Error().Clear();
    const QString name = AskSaveFileName ? AskSaveFileName().trimmed() : QString();
    // A cancelled dialog returns true, so the Save As action shows no error; Error() was cleared
    // above.
    if (name.isEmpty())
        return true;
    return SaveToFile(name);
}

bool TfrmMemoEditor::DropFiles(const QStringList& fileNames)
{
    Error().Clear();
    // More than one file is refused with a notice. An empty list, as from a drop of non-local
    // URLs, fails without a message.
    if (fileNames.size() > 1) {
        Error().SetError(ErrorCode::Notice, QStringLiteral("Can accept one file only."));
        Error().Show();
        return false;
    }
    if (fileNames.isEmpty())
        return false;
    if (!LoadFromFile(fileNames.first())) {
        Error().Show();
        return false;
    }
    return true;
}

bool TfrmMemoEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_memo->viewport()) {
        // Drags that carry URLs are accepted on the viewport; returning true keeps the editor from
        // handling them itself.
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            if (drop->mimeData()->hasUrls()) {
                // The drop is accepted whatever DropFiles returns, since it shows its own error
                // where there is one.
                DropFiles(LocalFiles(drop->mimeData()));
                drop->acceptProposedAction();
                return true;
            }
        }
    }
    return TTabSheetMDIChild::eventFilter(watched, event);
}

void TfrmMemoEditor::dragEnterEvent(QDragEnterEvent* event)
{
    // These handle drops outside the editor's viewport, such as on the toolbar or the status bar.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TfrmMemoEditor::dropEvent(QDropEvent* event)
{
    DropFiles(LocalFiles(event->mimeData()));
    event->acceptProposedAction();
}

// --- search ---

QString TfrmMemoEditor::SearchTextFromEditor() const
{
    const QString selected = Ed()->textCursor().selectedText();
    // A selection of 1 to 63 characters is taken as it is; an empty or longer one gives way to the
    // word at the caret.
    if (selected.size() >= 1 && selected.size() <= 63)
        return selected;
    return Ed()->WordAtCaret();
}

FindReplaceDialog* TfrmMemoEditor::MakeDialog(bool replace)
{
    // The dialog is parented to this window, so it is destroyed with it. FindDialog and
    // ReplaceDialog make at most one of each per window.
    auto* dialog = new FindReplaceDialog(replace, this);
    connect(dialog, &FindReplaceDialog::FindNextRequested, this, [this, dialog] {
        // Remembered so that F3 later repeats the search of the dialog used last.
        m_lastDialog = dialog;
        FindNext();
    });
    connect(dialog, &FindReplaceDialog::ReplaceRequested, this, [this] { ReplaceOne(); });
    connect(dialog, &FindReplaceDialog::ReplaceAllRequested, this, [this] { ReplaceAll(); });
    // finished is emitted when the dialog is closed or cancelled, and its settings then go to the
    // main window.
    connect(dialog, &QDialog::finished, this, [this, dialog] { StoreSearch(dialog); });
    return dialog;
}

FindReplaceDialog* TfrmMemoEditor::FindDialog()
{
    if (!m_findDialog)
        m_findDialog = MakeDialog(false);
    return m_findDialog;
}

FindReplaceDialog* TfrmMemoEditor::ReplaceDialog()
{
    if (!m_replaceDialog)
        m_replaceDialog = MakeDialog(true);
    return m_replaceDialog;
}

void TfrmMemoEditor::StoreSearch(FindReplaceDialog* dialog)
{
    TfrmMain* main = Main();
    if (!main || !dialog)
        return;
    // The replace dialog's settings go to ReplaceInfo, and any other dialog's go to FindInfo. A
    // find dialog stores an empty replace text.
    TfrmMain::SearchInfo& info = dialog == m_replaceDialog ? main->ReplaceInfo : main->FindInfo;
    info.findText = dialog->FindText();
    info.replaceText = dialog->ReplaceText();
    info.matchCase = dialog->MatchCase();
    info.wholeWord = dialog->WholeWord();
    info.down = dialog->Down();
}

void TfrmMemoEditor::ShowFindDialog(bool replace)
{
    FindReplaceDialog* dialog = replace ? ReplaceDialog() : FindDialog();
    if (TfrmMain* main = Main()) {
        const TfrmMain::SearchInfo& info = replace ? main->ReplaceInfo : main->FindInfo;
        // The stored search seeds the dialog only while its own find field is empty and something
        // was stored, so text already in the dialog wins.
        if (dialog->FindText().isEmpty() && !info.findText.isEmpty()) {
            dialog->SetFindText(info.findText);
            dialog->SetReplaceText(info.replaceText);
            dialog->SetOptions(info.matchCase, info.wholeWord, info.down);
        }
    }
    // If the field is still empty, the selection or the word at the caret is used.
    if (dialog->FindText().isEmpty())
        dialog->SetFindText(SearchTextFromEditor());
    m_lastDialog = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

editor::SearchOptions TfrmMemoEditor::OptionsOf(const FindReplaceDialog* dialog) const
{
    // The braces fill SearchOptions member by member, so this order must follow its member order.
    return {dialog->Down(), dialog->WholeWord(), dialog->MatchCase()};
}

void TfrmMemoEditor::NotFound(const QString& text, bool down)
{
    ShowMessageBox(MessageBoxKind::Information,
                   QStringLiteral("Could not find '") + text + QStringLiteral("'.\n")
                       + (down ? QStringLiteral("Reached end of the text.") : QStringLiteral("Reached beginning of the text.")));
}

bool TfrmMemoEditor::FindNext()
{
    // Uses the dialog whose Find Next was pressed or which was shown last. Otherwise it creates
    // the find dialog without showing it; its text is then empty and nothing happens.
    FindReplaceDialog* dialog = m_lastDialog ? m_lastDialog : FindDialog();
    const QString text = dialog->FindText();
    if (text.isEmpty())
        return false;
    const editor::SearchOptions options = OptionsOf(dialog);
    const bool found = Ed()->FindNext(text, options);
    if (!found)
        NotFound(text, options.down);
    // Set even when nothing was found, which enables Find Next from now on; an empty search text
    // above leaves it unchanged.
    m_searched = true;
    actFindNext->setEnabled(true);
    Ed()->setFocus();
    return found;
}

bool TfrmMemoEditor::ReplaceOne()
{
    // Replacing always reads the replace dialog, whichever dialog was used last.
    FindReplaceDialog* dialog = ReplaceDialog();
    const QString text = dialog->FindText();
    if (text.isEmpty())
        return false;
    const editor::SearchOptions options = OptionsOf(dialog);
    const bool done = Ed()->ReplaceNext(text, dialog->ReplaceText(), options);
    if (!done)
        NotFound(text, options.down);
    m_searched = true;
    actFindNext->setEnabled(true);
    return done;
}

int TfrmMemoEditor::ReplaceAll()
{
    FindReplaceDialog* dialog = ReplaceDialog();
    const QString text = dialog->FindText();
    if (text.isEmpty())
        return 0;
    const editor::SearchOptions options = OptionsOf(dialog);
    const int count = Ed()->ReplaceAll(text, dialog->ReplaceText(), options);
    // Zero replacements are reported like a failed find.
    if (count == 0)
        NotFound(text, options.down);
    m_searched = true;
    actFindNext->setEnabled(true);
    return count;
}

bool TfrmMemoEditor::GoToLineNumber(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,7}$"));
    const QString trimmed = text.trimmed();
    if (!digits.match(trimmed).hasMatch()) {
        m_lastLineNumber.clear();
        return false;
    }
    m_lastLineNumber = trimmed;
    Ed()->GoToLine(trimmed.toInt());
    Ed()->setFocus();
    return true;
}

void TfrmMemoEditor::Indent()
{
    Ed()->Indenter().Indent();
}

void TfrmMemoEditor::Unindent()
{
    bool beeped = false;
    // The indenter sets `beeped` to ask for a beep, which is played here.
    Ed()->Indenter().Unindent(&beeped);
    if (beeped)
        QApplication::beep();
}

void TfrmMemoEditor::PrintText()
{
    // Runs first so the printed text is not taken while m_memo is still loading; the shared
    // printer keeps the dialog's settings for later prints.
    m_memo->FinishLoading();
    QPrinter& printer = SharedPrinter();
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_memo->Print(&printer, m_memo->PrintSettings());
}

// --- frame overrides ---

bool TfrmMemoEditor::IsModified() const
{
    // Reads the document's own flag, and gives false when there is no editor.
    return m_memo && m_memo->document()->isModified();
}

void TfrmMemoEditor::SetModified(bool value)
{
    // The document's modificationChanged reaches the base class only when the flag really changes
    // and no load is running. The direct base call below covers the other cases.
    m_memo->document()->setModified(value);
    TTabSheetMDIChild::SetModified(value);
}

QString TfrmMemoEditor::GetSaveQuestion() const
{
    // Names the file when there is one, and otherwise the window title.
    return QStringLiteral("Save '") + (m_fileName.isEmpty() ? Title() : m_fileName) + QStringLiteral("' ?");
}

bool TfrmMemoEditor::SaveChanges()
{
    if (m_fileName.isEmpty()) {
        // Text without a file needs a name; cancelling the dialog keeps the window open.
        const QString name = AskSaveFileName ? AskSaveFileName().trimmed() : QString();
        if (name.isEmpty()) {
            Error().Clear();
            return false;
        }
        // A name was given, so the result of SaveToFile decides whether the window may close.
        return SaveToFile(name);
    }
    return SaveToFile(m_fileName);
}

int TfrmMemoEditor::GetFileImageIndex(const QString& fileName) const
{
    (void)fileName;
    // The same image index is used for every file name.
    return 25;
}

void TfrmMemoEditor::OpenRecentFile(int index)
{
    // An index outside the recent-file list is ignored.
    if (!Frame() || index < 0 || index >= Frame()->RecentFiles().size())
        return;
    if (!LoadFromFile(Frame()->RecentFiles().at(index)))
        Error().Show();
}

QString TfrmMemoEditor::GetWindowCaption() const
{
    // The window caption adds the full path after the title; the tab caption below shows only the
    // file name.
    return m_fileName.isEmpty() ? Title() : Title() + QStringLiteral(" - ") + m_fileName;
}

QString TfrmMemoEditor::GetTabCaption() const
{
    return m_fileName.isEmpty() ? Title() : QFileInfo(m_fileName).fileName();
}

void TfrmMemoEditor::changeEvent(QEvent* event)
{
    TTabSheetMDIChild::changeEvent(event);
}

void TfrmMemoEditor::closeEvent(QCloseEvent* event)
{
    // The base class decides whether the window closes, and the dialogs are closed only when it
    // does. Closing a visible dialog emits finished, so its search is stored.
    TTabSheetMDIChild::closeEvent(event);
    if (event->isAccepted()) {
        if (m_findDialog)
            m_findDialog->close();
        if (m_replaceDialog)
            m_replaceDialog->close();
    }
}

} // namespace tessaly
