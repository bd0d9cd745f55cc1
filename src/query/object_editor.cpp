/*
 * Edits the source of a server view, stored procedure, user-defined function or trigger as text in
 * the memo editor. PrepareObject or PrepareNewObject first sets the database, name, kind and
 * table. Then LoadObject fetches the existing text from the session, or LoadTemplate fills in a
 * skeleton for a new object. Compile either creates the object (while Exists is false) or runs the
 * altered text, then saves the file if there is one. m_loading keeps TextChanged from setting
 * NeedsCompile during loads, and closeEvent offers to compile when NeedsCompile is still set.
 */
#include "query/object_editor.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMenu>
#include <QTextBlock>
#include <QToolBar>

#include "foundation/message_box.h"
#include "query/object_text.h"
#include "server/sql_server.h"
#include "shell/kind_icons.h"
#include "shell/main_window.h"
#include "shell/shell_support.h"
#include "shell/tab_sheet_mdi_parent.h"

namespace tessaly {

TfrmEditor::TfrmEditor(TTabSheetMDIParent* frame, const TRegisteredConnection& connection, bool connectNow)
    : TfrmSQLServerMemoEditor(frame, connection, QStringLiteral("Editor"), connectNow)
{
    setObjectName(QStringLiteral("frmEditor"));
    actCompile = new QAction(QStringLiteral("&Compile"), this);
    actCompile->setShortcut(QKeySequence(Qt::Key_F5));
    // WidgetWithChildrenShortcut limits F5 to when focus is inside this window, and addAction on
    // the window is what lets the shortcut fire there.
    actCompile->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    actCompile->setToolTip(QStringLiteral("Compile server object"));
    actCompile->setIcon(QIcon::fromTheme(QStringLiteral("system-run")));
    addAction(actCompile);
    connect(actCompile, &QAction::triggered, this, [this] { Compile(); });
    ToolsMenu()->addAction(actCompile);
    ToolBarEdit()->addAction(actCompile);
    RecomputeCaption();
}

// The tab image comes from ObjectKindImageIndex, while the window icon index is picked per kind
// here; any other kind gets icon 0.
void TfrmEditor::SetObject(int kind)
{
    ObjectKind = kind;
    SetTabImage(ObjectKindImageIndex(kind));
    switch (kind) {
    case ObjectKind::View: SetIconIndex(4); break;
    case ObjectKind::StoredProcedure: SetIconIndex(3); break;
    case ObjectKind::UserDefinedFunction: SetIconIndex(5); break;
    case ObjectKind::Trigger: SetIconIndex(7); break;
    default: SetIconIndex(0); break;
    }
}

// Brackets are removed wherever they occur, so " [dbo].[MyProc] " becomes "dbo.MyProc", and the
// caption follows at once.
void TfrmEditor::SetObjectName(const QString& name)
{
    QString clean = name.trimmed();
    clean.remove(QLatin1Char('['));
    clean.remove(QLatin1Char(']'));
    ObjectName = clean;
    RecomputeCaption();
}

// Exists and NeedsCompile are left untouched here; callers load or prepare the text afterwards.
void TfrmEditor::PrepareObject(const QString& database, const QString& name, int kind, const QString& table)
{
    SetDatabase(database);
    Error().Clear();
    SetObjectName(name);
    SetObject(kind);
    TableName = table.trimmed();
}

void TfrmEditor::PrepareNewObject(const QString& database, int kind, const QString& owner, const QString& table)
{
    // The empty name is replaced by a placeholder per kind, and an unknown kind keeps it empty.
    // LoadTemplate runs last because the template depends on the kind and table just set.
    PrepareObject(database, QString(), kind, table);
    switch (kind) {
    case ObjectKind::StoredProcedure: SetObjectName(QStringLiteral("New Stored Procedure")); break;
    case ObjectKind::View: SetObjectName(QStringLiteral("New View")); break;
    case ObjectKind::UserDefinedFunction: SetObjectName(QStringLiteral("New User Defined Function")); break;
    case ObjectKind::Trigger: SetObjectName(QStringLiteral("New Trigger")); break;
    default: break;
    }
    // False makes the next Compile create the object instead of altering it.
    Exists = false;
    LoadTemplate(owner);
}

QString TfrmEditor::GetWindowCaption() const
{
    // An editor holding only a file (dropped, or opened before any object) is named by the file.
    if (ObjectName.isEmpty() && !FileName().isEmpty())
        return FileName();
    // For example, connection "Srv1", database "Sales" and object "MyProc" with file "a.sql" give
    // "Srv1\Sales\MyProc - a.sql".
    QString caption = ConnectionCaption() + QLatin1Char('\\') + DatabaseName() + QLatin1Char('\\') + ObjectName;
    if (!FileName().isEmpty())
        caption += QStringLiteral(" - ") + FileName();
    return caption;
}

QString TfrmEditor::GetTabCaption() const
{
    if (ObjectName.isEmpty() && !FileName().isEmpty())
        return QFileInfo(FileName()).fileName();
    return DatabaseName() + QLatin1Char('\\') + ObjectName;
}

int TfrmEditor::GetFileImageIndex(const QString& fileName) const
{
    // The suffix is lowercased, so "X.SQL" also gets 32; other suffixes fall back to the base.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("sql"))
        return 32;
    if (suffix == QLatin1String("txt"))
        return 33;
    return TfrmSQLServerMemoEditor::GetFileImageIndex(fileName);
}

QString TfrmEditor::FileFilter() const
{
    return QStringLiteral("All Files (*);;Text Files (*.txt);;SQL Scripts (*.sql)");
}

bool TfrmEditor::IsModified() const
{
    // An editor without a file never reports itself modified, so the frame's save prompt is
    // skipped and closeEvent asks about compiling instead.
    return !FileName().isEmpty() && TfrmSQLServerMemoEditor::IsModified();
}

void TfrmEditor::TextChanged()
{
    // An editor holding only a file has no object to compile on close; its file is saved instead.
    if (!m_loading && !ObjectName.isEmpty())
        NeedsCompile = true;
}

// The finish lambda runs on every exit. It clears the modified flag and NeedsCompile, ends loading
// and processing, and returns ok, which is captured by reference and set true only just before the
// last call.
bool TfrmEditor::LoadObject()
{
    Error().Clear();
    SetProcessingText(QStringLiteral("Loading ..."));
    m_loading = true;
    // The text is cleared before connecting, so any failed load leaves the editor empty.
    Memo()->clear();
    bool ok = false;
    auto finish = [this, &ok] {
        SetModified(false);
        NeedsCompile = false;
        m_loading = false;
        SetProcessing(false);
        RecomputeCaption();
        return ok;
    };
    if (!Session() && !Connect())
        return finish();
    TSQLServer* session = Session();
    if (!session) {
        Error().SetError(ErrorCode::Failure, QStringLiteral("Server is not connected."));
        return finish();
    }
    // The kind is checked before any server call, so an unknown kind fails without a lookup; the
    // three %s take the name, the database and the reason.
    QString format;
    switch (ObjectKind) {
    case ObjectKind::StoredProcedure: format = QStringLiteral("Stored procedure: %s. Database: %s. %s"); break;
    case ObjectKind::View: format = QStringLiteral("View: %s. Database: %s. %s"); break;
    case ObjectKind::UserDefinedFunction: format = QStringLiteral("Function: %s. Database: %s. %s"); break;
    case ObjectKind::Trigger: format = QStringLiteral("Trigger: %s. Database: %s. %s"); break;
    default:
        Error().SetError(ErrorCode::Failure, QStringLiteral("Editor: Uknown data type"));
        return finish();
    }
    try {
        std::shared_ptr<dmo::SchemaObject> object;
        switch (ObjectKind) {
        case ObjectKind::StoredProcedure: object = session->FindStoredProcedure(DatabaseName(), ObjectName); break;
        case ObjectKind::View: object = session->FindView(DatabaseName(), ObjectName); break;
        case ObjectKind::Trigger: object = session->GetTrigger(DatabaseName(), TableName, ObjectName); break;
        case ObjectKind::UserDefinedFunction:
            // Functions are looked up only on a TSQLServer2000 session; on any other session the
            // object stays null and "Cannot find the object" is reported.
            if (auto* server2000 = dynamic_cast<TSQLServer2000*>(session))
                object = server2000->FindUserDefinedFunction(DatabaseName(), ObjectName);
            break;
        default: break;
        }
        if (!object) {
            Error().SetError(ErrorCode::Failure, FormatMessage(format, {ObjectName, DatabaseName(),
                                                                        QStringLiteral("Cannot find the object")}));
            return finish();
        }
        QString text = object->Text();
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        Memo()->LoadText(text);
    } catch (...) {
        Error().SetError(ErrorCode::Failure, FormatMessage(format, {ObjectName, DatabaseName(), CurrentExceptionMessage()}));
        return finish();
    }
    Exists = true;
    ok = true;
    return finish();
}

void TfrmEditor::LoadTemplate(const QString& owner)
{
    // m_loading keeps the template text from setting NeedsCompile; an empty template leaves the
    // editor empty after the error box.
    const QString text = ObjectTemplate(ObjectKind, owner, TableName);
    m_loading = true;
    Memo()->clear();
    if (text.isEmpty())
        ShowMessageBox(MessageBoxKind::Error, QStringLiteral("Editor: cannot load a template. Unknown object type."));
    else
        Memo()->LoadText(text);
    SetModified(false);
    m_loading = false;
}

bool TfrmEditor::Compile()
{
    Error().Clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetProcessingText(QStringLiteral("Compiling ..."));
    // Every failure path goes through this lambda, which restores the wait cursor set above, ends
    // processing and shows "Cannot compile '<name>'. <reason>".
    auto fail = [this](const QString& reason) {
        Error().SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot compile '%s'. %s"), {ObjectName, reason}));
        QApplication::restoreOverrideCursor();
        SetProcessing(false);
        Error().Show();
        return false;
    };
    // A failed Connect passes on the message it left in Error().
    if (!Session() && !Connect())
        return fail(Error().Message);
    TSQLServer* session = Session();
    if (!session)
        return fail(QStringLiteral("Server is not connected."));
    // The session reads the object text through the editor's text source, so loading is finished
    // before creating or altering.
    session->SetEditor(&TextSource());
    Memo()->FinishLoading();
    if (!Exists) {
        if (!session->CreateObjectFromEditor(DatabaseName(), TableName)) {
            QString reason = session->ErrorMessage();
            if (reason.isEmpty())
                reason = QStringLiteral("CreateObj: object type not supported.");
            return fail(reason);
        }
        // The kind and name the server extracted from the text replace the placeholder, so the
        // caption and later alters use the real object.
        SetObject(session->Extractor.ObjInfo.Kind);
        SetObjectName(session->Extractor.ObjInfo.Name);
        Exists = true;
    } else {
        Memo()->FinishLoading();
        QStringList lines;
        for (QTextBlock block = Memo()->document()->begin(); block.isValid(); block = block.next())
            lines.append(block.text());
        // The block lines are joined with CRLF and trimmed before AlterObjectText and execution in
        // the object's database.
        const QString text = AlterObjectText(lines.join(QStringLiteral("\r\n")).trimmed());
        if (!session->ExecuteSQL(DatabaseName(), text))
            return fail(session->ErrorMessage());
    }
    QApplication::restoreOverrideCursor();
    SetProcessing(false);
    // The file is saved only after the server accepted the text; a failed save returns false with
    // NeedsCompile and the modified flag still set.
    if (!FileName().isEmpty() && !SaveToFile(FileName())) {
        Error().Show();
        return false;
    }
    SetModified(false);
    NeedsCompile = false;
    RecomputeCaption();
    return true;
}

void TfrmEditor::closeEvent(QCloseEvent* event)
{
    TfrmSQLServerMemoEditor::closeEvent(event);
    // The base handles the close first; the compile question comes only if it accepted the close
    // and there are uncompiled edits.
    if (!event->isAccepted() || !NeedsCompile)
        return;
    // The tab is brought to the front so the question refers to the visible object; answering No
    // lets the window close without compiling.
    if (Frame())
        Frame()->ActivateChild(this);
    if (AskQuestion(QStringLiteral("Compile '") + ObjectName + QStringLiteral("' ?"), QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // A failed compile keeps the window and its text.
    if (!Compile())
        event->ignore();
}

// The editor connects only when the server name is not blank. On failure the error moves to the
// main window (Failure when the code is zero), the editor is deleted and nullptr is returned.
TTabSheetMDIChild* OpenObjectEditorWindow(TfrmMain& main, const TRegisteredConnection& connection)
{
    auto* editor = new TfrmEditor(&main, connection, false);
    if (!connection.ServerName().trimmed().isEmpty() && !editor->Connect()) {
        main.Error().SetError(editor->Error().Code ? editor->Error().Code : ErrorCode::Failure, editor->Error().Message);
        delete editor;
        return nullptr;
    }
    return editor;
}

} // namespace tessaly
