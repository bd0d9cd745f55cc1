// The main window's editor operations: opening and finding editor windows, and handing the options
// and the keyword set to every editor control.
#include <QApplication>
#include <QFileInfo>
#include <QMdiSubWindow>

#include "foundation/options/options.h"
#include "foundation/widgets/font_conversion.h"
#include "foundation/widgets/sql_editor_options_target.h"
#include "keywords/keyword_highlighting.h"
#include "keywords/pm_keywords.h"
#include "keywords/sql_editor_keywords.h"
#include "platform/editor/sql_editor.h"
#include "shell/editor_windows.h"
#include "shell/kind_icons.h"
#include "shell/main_window.h"
#include "shell/tab_sheet_mdi_child.h"

namespace tessaly {

// Opens a new editor child through the factory for this connection and returns it, or returns null
// with Error() set when there is no factory or the factory gives no child. The first child opened
// into a window with no children is shown maximized, and later ones at their normal size. Painting
// is paused while the child is created and shown.
QWidget* TfrmMain::OpenEditor(const TRegisteredConnection& connection)
{
    Error().Clear();
    if (!m_editorFactory) {
        Error().SetError(ErrorCode::Failure, QStringLiteral("The object editor is not available."));
        return nullptr;
    }
    // Taken before the factory call, so it reflects only the children that existed beforehand.
    const bool first = ChildCount() == 0;
    setUpdatesEnabled(false);
    TTabSheetMDIChild* child = m_editorFactory(*this, connection);
    if (child && child->SubWindow()) {
        if (first)
            child->SubWindow()->showMaximized();
        else
            child->SubWindow()->show();
    }
    setUpdatesEnabled(true);
    if (!child) {
        // A failing factory may already have set its own error, so the generic message is only
        // used when Error() is still clear.
        if (Error().Code == ErrorCode::None)
            Error().SetError(ErrorCode::Failure, QStringLiteral("Cannot open the object editor."));
        return nullptr;
    }
    // Only a successfully created child gets the shared recent-files list, the working folder and
    // the current options, before the arrange actions are refreshed.
    child->SetRecentFiles(&RecentFiles());
    child->SetWorkingFolder(WorkingFolder());
    child->OptionsChanged();
    UpdateArrangeActions();
    return child;
}

// Activates an existing object editor with the same kind, server, database and object name, and
// returns false, leaving the active child alone, when none matches. Names are compared
// case-insensitively after trimming the given strings, so server " SRV1 " matches an editor on
// "srv1"; the editor's own values are not trimmed. Children that are not object editors are
// skipped.
bool TfrmMain::FindEditor(const QString& server, const QString& database, const QString& name, int kind)
{
    for (TTabSheetMDIChild* child : Children()) {
        auto* editor = dynamic_cast<ObjectEditorWindow*>(child);
        if (!editor || editor->EditedObjectKind() != kind)
            continue;
        if (editor->EditedServer().compare(server.trimmed(), Qt::CaseInsensitive) == 0
            && editor->EditedDatabase().compare(database.trimmed(), Qt::CaseInsensitive) == 0
            && editor->EditedObjectName().compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
            ActivateChild(child);
            return true;
        }
    }
    return false;
}

// Reuses an open editor for the object when FindEditor finds one; otherwise it creates, prepares
// and loads a new one. If loading fails, the editor's error is copied into Error(), with Failure
// used when its code is zero, and the window is destroyed so no empty editor stays open.
bool TfrmMain::OpenObjectEditor(const TRegisteredConnection& connection, const QString& database,
                                const QString& name, int kind, const QString& table)
{
    Error().Clear();
    if (FindEditor(connection.ServerName(), database, name, kind))
        return true;
    ObjectEditorWindow* editor = NewObjectEditorWindow(connection);
    if (!editor)
        return false;
    editor->PrepareObject(database, name, kind, table);
    if (!editor->LoadObject()) {
        Error().SetError(editor->EditorError().Code ? editor->EditorError().Code : ErrorCode::Failure,
                         editor->EditorError().Message);
        delete dynamic_cast<QWidget*>(editor);
        UpdateArrangeActions();
        return false;
    }
    return true;
}

// Unlike OpenObjectEditor, this never looks for an existing editor and loads nothing; the new
// editor is only prepared for an object of the given kind, owner and table. Any error comes from
// NewObjectEditorWindow.
bool TfrmMain::OpenNewObjectEditor(const TRegisteredConnection& connection, const QString& database, int kind,
                                   const QString& owner, const QString& table)
{
    ObjectEditorWindow* editor = NewObjectEditorWindow(connection);
    if (!editor)
        return false;
    editor->PrepareNewObject(database, kind, owner, table);
    return true;
}

// If the factory produced a child that is not an ObjectEditorWindow, the child is deleted, Error()
// is set, and the null cast result is returned.
ObjectEditorWindow* TfrmMain::NewObjectEditorWindow(const TRegisteredConnection& connection)
{
    auto* child = qobject_cast<TTabSheetMDIChild*>(OpenEditor(connection));
    if (!child)
        return nullptr;
    auto* editor = dynamic_cast<ObjectEditorWindow*>(child);
    if (!editor) {
        Error().SetError(ErrorCode::Failure, QStringLiteral("Cannot open the object editor."));
        delete child;
        UpdateArrangeActions();
    }
    return editor;
}

// Loads a file into a window that was just opened. On any failure the window is deleted, so the
// caller must not use it afterwards. The error is taken from the child when it is a memo editor,
// with Failure used when its code is zero, and is a generic message otherwise.
bool TfrmMain::LoadFileIntoNewEditor(QWidget* window, const QString& fileName)
{
    Error().Clear();
    auto* child = qobject_cast<TTabSheetMDIChild*>(window);
    auto* memo = dynamic_cast<MemoEditorWindow*>(child);
    if (memo && memo->LoadEditorFile(fileName))
        return true;
    if (!memo)
        Error().SetError(ErrorCode::Failure, QStringLiteral("Cannot open the file in an editor."));
    else
        Error().SetError(child->Error().Code ? child->Error().Code : ErrorCode::Failure, child->Error().Message);
    delete window;
    UpdateArrangeActions();
    return false;
}

bool TfrmMain::ActivateEditorForFile(const QString& fileName)
{
    // Absolute paths are compared, so a relative name and a full path to the same file match; an
    // empty result returns false at once.
    const QString wanted = QFileInfo(fileName.trimmed()).absoluteFilePath();
    if (wanted.isEmpty())
        return false;
    for (TTabSheetMDIChild* child : Children()) {
        auto* memo = dynamic_cast<MemoEditorWindow*>(child);
        // Memo editors with no file name are skipped, so an editor whose text was never saved
        // never matches.
        if (memo && !memo->EditorFileName().isEmpty() && QFileInfo(memo->EditorFileName()).absoluteFilePath() == wanted) {
            ActivateChild(child);
            return true;
        }
    }
    return false;
}

// Only children that are object editors are counted; other child windows are ignored.
int TfrmMain::EditorCount() const
{
    int count = 0;
    for (TTabSheetMDIChild* child : Children())
        if (dynamic_cast<ObjectEditorWindow*>(child))
            ++count;
    return count;
}

TTabSheetMDIChild* TfrmMain::ActiveMemoEditor() const
{
    TTabSheetMDIChild* child = ActiveChild();
    // Returns the child window itself, while ActiveMemo returns its editor control; both give null
    // when the active child is not a memo editor.
    return dynamic_cast<MemoEditorWindow*>(child) ? child : nullptr;
}

editor::SqlEditor* TfrmMain::ActiveMemo() const
{
    auto* memo = dynamic_cast<MemoEditorWindow*>(ActiveChild());
    return memo ? memo->EditorControl() : nullptr;
}

void TfrmMain::ApplyOptions()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (TTabSheetMDIChild* child : Children()) {
        child->OptionsChanged();
        // Non-input events are processed between children so the window can repaint during a long
        // pass, while clicks and keys wait until the override cursor is restored.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    QApplication::restoreOverrideCursor();
}

// Copies the application font, text and memo colors, and background picture into the editor, then
// loads the keywords if asked. An exception from any step becomes a Failure in Error() carrying
// the exception text, and the method returns false.
bool TfrmMain::ApplyEditorSettings(editor::SqlEditor* editor, bool withKeywords)
{
    Error().Clear();
    if (!editor) {
        Error().SetError(ErrorCode::Failure,
                         FormatMessage(QStringLiteral("Cannot set memo properties. %s."), {QStringLiteral("Unassigned editor")}));
        return false;
    }
    try {
        const TOptions& options = AppOptions();
        editor->SetEditorFont(ToQFont(options.Font));
        editor->SetColors(ToQColor(options.Font.Color, editor->palette()), ToQColor(options.MemoColor, editor->palette()));
        const TPlusMemoOptions& memo = options.EditorOptions();
        // Index 1 selects the built-in picture, 2 the picture file named in the options, and any
        // other value clears the background.
        if (memo.BackImageIndex() == 1)
            editor->SetBackgroundPicture(editor::SqlEditor::BuiltInPicture());
        else if (memo.BackImageIndex() == 2)
            editor->SetBackgroundPicture(QPixmap(memo.BackImageFile()));
        else
            editor->SetBackgroundPicture(QPixmap());
    } catch (...) {
        Error().SetError(ErrorCode::Failure,
                         FormatMessage(QStringLiteral("Cannot set memo properties. %s."), {CurrentExceptionMessage()}));
        return false;
    }
    // With withKeywords set, the result is LoadEditorKeywords' result with no object name list;
    // otherwise it is true.
    return withKeywords ? LoadEditorKeywords(editor, nullptr) : true;
}

bool TfrmMain::LoadEditorKeywords(editor::SqlEditor* editor, const QStringList* objectNames)
{
    Error().Clear();
    if (!editor) {
        Error().SetError(ErrorCode::Failure,
                         FormatMessage(QStringLiteral("Cannot load memo keywords. %s."), {QStringLiteral("Unassigned editor")}));
        return false;
    }
    // The editor is wrapped as a keyword target, and the HighlightServerObjects option decides how
    // KeywordHighlighting uses the given object names.
    SqlEditorKeywords target(*editor);
    return KeywordHighlighting::Apply(Keywords(), target, objectNames, AppOptions().HighlightServerObjects, Error());
}

bool TfrmMain::AddServerObjectKeywords(editor::SqlEditor* editor, const QStringList* objectNames)
{
    Error().Clear();
    // These cases return false with Error() left clear: the window is being destroyed, the editor
    // or name list is null, or server-object highlighting is turned off in the options.
    if (m_destroying || !editor || !objectNames || !AppOptions().HighlightServerObjects)
        return false;
    SqlEditorKeywords target(*editor);
    return KeywordHighlighting::HighlightServerObjects(Keywords(), target, *objectNames, true, Error());
}

} // namespace tessaly
