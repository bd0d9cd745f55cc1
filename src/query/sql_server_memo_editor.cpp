/*
 * Extends the memo editor with a server session and the SQL assistant. Connect opens a session and
 * registers the editor's text source with it. SetDatabase loads the database's tables and views
 * into the assistant and, when highlighting is on, passes their names to the main window's keyword
 * highlighter. A released space or period runs the assistant, and a hit fills a floating list at
 * the caret with either all objects or the fields of the table or view found. The event filter
 * drives that list from the keyboard and turns drops from item views into inserted names.
 */
#include "query/sql_server_memo_editor.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QToolBar>

#include "foundation/message_box.h"
#include "foundation/options/options.h"
#include "server/sql_server.h"
#include "foundation/widgets/dock_widget_target.h"
#include "shell/browser/objects_browser.h"
#include "shell/kind_icons.h"
#include "shell/main_window.h"
#include "shell/sql_server_child.h"

namespace tessaly {

namespace {
// Item data role that stores each completion entry's object kind next to its text.
constexpr int KindRole = Qt::UserRole + 1;
}

TfrmSQLServerMemoEditor::TfrmSQLServerMemoEditor(TTabSheetMDIParent* frame,
                                                 const TRegisteredConnection& connection,
                                                 const QString& caption, bool connectNow)
    : TfrmMemoEditor(frame, caption)
    , m_connection(connection)
    , m_textSource(Memo())
{
    setObjectName(QStringLiteral("frmSQLServerMemoEditor"));
    // The assistant reads the editor text through m_textSource, the same object Connect hands to
    // the session.
    m_assistant.Memo = &m_textSource;

    m_list = new QListWidget(MemoPanel());
    m_list->setObjectName(QStringLiteral("ListBox"));
    // The list never takes focus by tabbing; ShowAssistList focuses it explicitly.
    m_list->setFocusPolicy(Qt::ClickFocus);
    m_list->resize(249, 89);
    m_list->setIconSize(QSize(16, 16));
    m_list->hide();
    // Keys pressed in the list are routed through eventFilter to accept, cancel or type-through.
    m_list->installEventFilter(this);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { AcceptCompletion(); });
    // Scrolling moves the text away from where the list was placed, so the list hides.
    connect(Memo(), &editor::SqlEditor::Scrolled, this, &TfrmSQLServerMemoEditor::HideCompletion);
    connect(Memo(), &editor::SqlEditor::KeyReleased, this, &TfrmSQLServerMemoEditor::KeyReleased);

    actObjsBrowser = new QAction(QStringLiteral("Objects Browser"), this);
    actObjsBrowser->setShortcut(QKeySequence(Qt::Key_F2));
    actObjsBrowser->setToolTip(QStringLiteral("Objects Browser"));
    actObjsBrowser->setStatusTip(QStringLiteral("Show Objects Browser"));
    actObjsList = new QAction(QStringLiteral("Tables && Views"), this);
    actObjsList->setShortcut(QKeySequence(Qt::Key_F3));
    actObjsList->setToolTip(QStringLiteral("Tables & Views"));
    actObjsList->setStatusTip(QStringLiteral("Show list of available tables and views"));
    // F3 shows the tables and views here; Find Next keeps its menu entry.
    actFindNext->setShortcut(QKeySequence());
    for (QAction* a : {actObjsBrowser, actObjsList}) {
        // The F2 and F3 shortcuts apply only within this window and its children, so several open
        // editors do not clash.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }
    actObjsBrowser->setIcon(KindIcon(ObjectKind::Database));
    actObjsList->setIcon(KindIcon(ObjectKind::Table));
    connect(actObjsBrowser, &QAction::triggered, this, &TfrmSQLServerMemoEditor::OpenObjectsBrowser);
    connect(actObjsList, &QAction::triggered, this, &TfrmSQLServerMemoEditor::ShowTablesAndViews);
    m_toolsMenu = new QMenu(QStringLiteral("&Tools"), this);
    m_toolsMenu->addAction(actObjsBrowser);
    m_toolsMenu->addAction(actObjsList);
    AddChildMenu(m_toolsMenu);
    ToolBarEdit()->addAction(actObjsBrowser);
    ToolBarEdit()->addAction(actObjsList);

    Memo()->viewport()->setAcceptDrops(true);
    // A failed connection does not stop construction; the window stays open without a session and
    // shows the error.
    if (connectNow && !Connect())
        Error().Show();
}

TfrmSQLServerMemoEditor::~TfrmSQLServerMemoEditor()
{
    // The session holds a pointer to m_textSource, so it is cleared before this editor goes away.
    if (TSQLServer* session = Session())
        session->SetEditor(nullptr);
}

TSQLServer* TfrmSQLServerMemoEditor::Session() const
{
    return m_server ? m_server->Session() : nullptr;
}

QString TfrmSQLServerMemoEditor::ConnectionCaption() const
{
    // With Windows authentication or a blank login, the caption is the server name alone;
    // otherwise it is "login@server".
    if (m_connection.UsesWindowsAuthentication() || m_connection.LoginName().trimmed().isEmpty())
        return m_connection.ServerName();
    return m_connection.LoginName() + QLatin1Char('@') + m_connection.ServerName();
}

bool TfrmSQLServerMemoEditor::Connect()
{
    // Detaches from the previous session before replacing it, so the old session keeps no pointer
    // to this editor's text.
    if (TSQLServer* session = Session())
        session->SetEditor(nullptr);
    // On failure OpenSession fills Error() and returns null, so Session() is null and no editor is
    // registered.
    m_server = TfrmSQLServerChild::OpenSession(m_connection, Error());
    if (TSQLServer* session = Session())
        session->SetEditor(&m_textSource);
    return m_server != nullptr;
}

bool TfrmSQLServerMemoEditor::LoadAssistantObjects(QList<TSQLCmdAssistant::Entry>& entries, QString& error)
{
    TSQLServer* session = Session();
    if (!session) {
        error = QStringLiteral("Server is not connected.");
        return false;
    }
    // The session fills its NameList as a side effect, and the entries are copied out before
    // another call overwrites it.
    if (!session->GetTablesAndViewsList(m_databaseName)) {
        error = session->ErrorMessage();
        return false;
    }
    for (const TNameList::Entry& entry : session->NameList)
        entries.append({entry.name, entry.kind});
    return true;
}

bool TfrmSQLServerMemoEditor::LoadAssistantFields(const QString& name, int kind, QStringList& fields)
{
    TSQLServer* session = Session();
    if (!session)
        return false;
    // The name is the catalogue's own spelling; the session looks it up, it never reaches SQL text.
    TNameList list(false);
    // Views use the view field query; every other kind is treated as a table.
    const bool ok = kind == ObjectKind::View ? session->GetViewExtendedFields(m_databaseName, name, list)
                                             : session->GetTableExtendedFields(m_databaseName, name, list);
    if (ok)
        fields = list.Names();
    return ok;
}

bool TfrmSQLServerMemoEditor::LoadOtherObjectNames(QStringList& names)
{
    TSQLServer* session = Session();
    // Refills the session's NameList, which is why SetDatabase copies the table and view entries
    // before calling this.
    if (!session || !session->GetOtherObjectsList(m_databaseName))
        return false;
    names = session->NameList.Names();
    return true;
}

bool TfrmSQLServerMemoEditor::SetDatabase(const QString& name)
{
    Error().Clear();
    m_databaseName = name.trimmed();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetProcessingText(QStringLiteral("Loading ..."));
    // Both lists are emptied first, so a failed load leaves the assistant empty rather than
    // holding the previous database's objects.
    m_assistant.ObjectList.clear();
    m_serverObjectNames.clear();
    QList<TSQLCmdAssistant::Entry> entries;
    QString reason;
    bool ok = LoadAssistantObjects(entries, reason);
    if (ok) {
        m_assistant.ObjectList = entries;
    } else {
        Error().SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot load SQL assistant. %s"), {reason}));
    }
    TfrmMain* main = Main();
    if (ok && main && main->AppOptions().HighlightServerObjects) {
        for (const TSQLCmdAssistant::Entry& entry : entries)
            m_serverObjectNames.append(entry.name);
        QStringList others;
        if (LoadOtherObjectNames(others))
            m_serverObjectNames += others;
        // A false return without an error code on the main window does not count as failure; only
        // a set code fails SetDatabase.
        if (!main->AddServerObjectKeywords(Memo(), &m_serverObjectNames) && main->Error().Code != ErrorCode::None) {
            Error().SetError(main->Error().Code, main->Error().Message);
            ok = false;
        }
    }
    // No return sits between setting and restoring, so the cursor and the processing state are
    // restored on every path.
    QApplication::restoreOverrideCursor();
    SetProcessing(false);
    return ok;
}

void TfrmSQLServerMemoEditor::OptionsChanged()
{
    TfrmMemoEditor::OptionsChanged();
    TfrmMain* main = Main();
    // The base call resets the editor's options, so the server object keywords are added again;
    // this is skipped when none were loaded.
    if (main && !m_serverObjectNames.isEmpty())
        main->AddServerObjectKeywords(Memo(), &m_serverObjectNames);
}

void TfrmSQLServerMemoEditor::OpenObjectsBrowser()
{
    // One browser per editor: later requests show and raise the existing one.
    if (m_browser) {
        m_browser->show();
        m_browser->raise();
        return;
    }
    auto* browser = new TfrmObjectsBrowser(this);
    if (TfrmMain* main = Main())
        ApplyDockClientState(main->DockStorage(), *browser, *this);
    else
        addDockWidget(Qt::LeftDockWidgetArea, browser);
    browser->show();
    // On failure the browser closes and m_browser stays unset, so the next request builds a new
    // one.
    if (!browser->Open(m_connection)) {
        browser->Error().Show();
        browser->close();
        return;
    }
    browser->BindEditor(Memo());
    m_browser = browser;
}

// --- completion ---

void TfrmSQLServerMemoEditor::KeyReleased(int key, const QString& text)
{
    TfrmMain* main = Main();
    if (!main || !main->AppOptions().SQLAssistant)
        return;
    // Checking the text as well catches a period whose key code is not Key_Period.
    if (key == Qt::Key_Space || key == Qt::Key_Period || text == QLatin1String("."))
        RunAssistant();
}

bool TfrmSQLServerMemoEditor::RunAssistant()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The memo is re-enabled and refocused afterwards whether Run returns or throws.
    Memo()->setEnabled(false);
    bool show = false;
    // Any exception from the assistant is swallowed and counts as nothing to show.
    try {
        show = m_assistant.Run();
    } catch (...) {
        show = false;
    }
    QApplication::restoreOverrideCursor();
    Memo()->setEnabled(true);
    Memo()->setFocus();
    if (show)
        QTimer::singleShot(0, this, &TfrmSQLServerMemoEditor::ShowAssistList);
    return show;
}

void TfrmSQLServerMemoEditor::ShowTablesAndViews()
{
    // ShowAssistList resets this flag, so the next assistant run lists fields again.
    m_assistant.ShowAllObjects = true;
    QTimer::singleShot(0, this, &TfrmSQLServerMemoEditor::ShowAssistList);
}

void TfrmSQLServerMemoEditor::ShowAssistList()
{
    struct Item {
        QString text;
        int kind;
    };
    QList<Item> items;
    if (m_assistant.ShowAllObjects) {
        for (const TSQLCmdAssistant::Entry& entry : m_assistant.ObjectList)
            items.append({entry.name, entry.kind});
    } else if (m_assistant.FoundKind == ObjectKind::Table || m_assistant.FoundKind == ObjectKind::View) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QStringList fields;
        const bool ok = LoadAssistantFields(m_assistant.FoundName, m_assistant.FoundKind, fields);
        QApplication::restoreOverrideCursor();
        if (!ok)
            return; // a failure shows nothing
        for (const QString& field : fields)
            items.append({field, ObjectKind::Field});
    }
    m_assistant.ShowAllObjects = false;
    // The typed prefix restarts with each list, because AcceptCompletion replaces exactly that
    // many characters.
    m_typedPrefix.clear();
    m_list->clear();
    for (const Item& item : items) {
        auto* entry = new QListWidgetItem(KindIcon(item.kind), item.text, m_list);
        entry->setData(KindRole, item.kind);
        entry->setSizeHint(QSize(entry->sizeHint().width(), 20));
    }
    if (m_list->count() == 0)
        return;
    PlaceList();
    m_list->setCurrentRow(0);
    m_list->show();
    m_list->raise();
    m_list->setFocus();
}

void TfrmSQLServerMemoEditor::PlaceList()
{
    editor::SqlEditor* memo = Memo();
    const QRect caret = memo->cursorRect();
    const QPoint origin = memo->viewport()->mapTo(MemoPanel(), QPoint(0, 0));
    const int width = m_list->width();
    const int height = m_list->height();
    int x = caret.left();
    int y = caret.bottom();
    int left = x + origin.x();
    int top = y + origin.y();
    // The list goes below the caret, flipping above it past the viewport's bottom and to its left
    // past the right edge. With viewport height 300, caret bottom 250 and list height 89, 339 >
    // 300, so top becomes caret top minus 89.
    if (memo->viewport()->height() < y + height)
        top = origin.y() + caret.top() - height;
    if (memo->viewport()->width() < x + width)
        left = origin.x() + x - width;
    // Clamping keeps a flipped list from starting above or left of the panel.
    m_list->move(std::max(0, left), std::max(0, top));
}

bool TfrmSQLServerMemoEditor::AcceptCompletion()
{
    QListWidgetItem* item = m_list->currentItem();
    // Accepting while the list is hidden or has no current row only hides it.
    if (!m_list->isVisible() || !item) {
        HideCompletion();
        return false;
    }
    const QString text = TSQLCmdAssistant::InsertionText(item->text());
    QTextCursor cursor = Memo()->textCursor();
    // the letters typed while the list was up are replaced by the whole name
    cursor.clearSelection();
    // Selects the typed prefix back from the caret so the insertion replaces it; typing "cu" and
    // then accepting "Customers" leaves no stray "cu".
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, int(m_typedPrefix.size()));
    const int start = cursor.selectionStart();
    cursor.insertText(text);
    // The caret ends up after the inserted text.
    cursor.setPosition(start + int(text.size()));
    Memo()->setTextCursor(cursor);
    HideCompletion();
    return true;
}

// Typing goes on while the list is up: the characters go into the text and narrow the list to the names
// that begin with them; when none does, the list goes away and nothing typed is lost.
void TfrmSQLServerMemoEditor::TypeThrough(const QString& text, bool backspace)
{
    QTextCursor cursor = Memo()->textCursor();
    if (backspace) {
        // Backspace with nothing typed since the list opened closes the list and deletes nothing
        // from the text.
        if (m_typedPrefix.isEmpty()) {
            HideCompletion();
            return;
        }
        cursor.deletePreviousChar();
        m_typedPrefix.chop(1);
    } else {
        cursor.insertText(text);
        m_typedPrefix += text;
    }
    Memo()->setTextCursor(cursor);
    QListWidgetItem* first = nullptr;
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        // Non-matching items are hidden, not removed, so a backspace can bring them back; the
        // prefix "or" keeps both "Orders" and "ORDER_ID".
        const bool match = item->text().startsWith(m_typedPrefix, Qt::CaseInsensitive);
        item->setHidden(!match);
        if (match && !first)
            first = item;
    }
    if (!first) {
        HideCompletion();
        return;
    }
    // The first visible match becomes current, so Enter accepts it.
    m_list->setCurrentItem(first);
}

void TfrmSQLServerMemoEditor::HideCompletion()
{
    // The memo is refocused only when the list was actually visible.
    if (!m_list->isVisible())
        return;
    m_list->hide();
    Memo()->setFocus();
}

QString TfrmSQLServerMemoEditor::DroppedName(const QAbstractItemView* view)
{
    const QString name = view->currentIndex().data(Qt::DisplayRole).toString();
    // Names dragged from the objects browser arrive as they would be inserted there.
    for (const QWidget* w = view; w; w = w->parentWidget())
        if (qobject_cast<const TfrmObjectsBrowser*>(w))
            return name.isEmpty() ? name : BrowserInsertionText(name, false);
    return name;
}

void TfrmSQLServerMemoEditor::InsertDroppedText(const QString& text)
{
    if (text.isEmpty())
        return;
    QTextCursor cursor = Memo()->textCursor();
    cursor.insertText(text);
    Memo()->setTextCursor(cursor);
    // After a drop, the frame activates this editor's tab.
    if (Frame())
        Frame()->ActivateChild(this);
}

bool TfrmSQLServerMemoEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list) {
        if (event->type() == QEvent::KeyPress) {
            auto* press = static_cast<QKeyEvent*>(event);
            const int key = press->key();
            // Space and Tab also accept, and all of these keys are consumed: the space itself
            // never reaches the text.
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Tab) {
                AcceptCompletion();
                return true;
            }
            if (key == Qt::Key_Escape) {
                HideCompletion();
                return true;
            }
            if (key == Qt::Key_Backspace) {
                TypeThrough(QString(), true);
                return true;
            }
            const QString text = press->text();
            // Keys with Control, Alt or Meta, and keys without printable text such as arrows, fall
            // through to the list's own handling, for example moving the selection.
            const bool command = press->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
            if (!command && !text.isEmpty() && text.at(0).isPrint()) {
                TypeThrough(text, false);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Losing focus hides the list directly, without HideCompletion, which would pull focus
            // back to the memo.
            m_list->hide();
        }
        return false;
    }
    if (watched == Memo()->viewport()) {
        const auto type = event->type();
        if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            auto* view = qobject_cast<QAbstractItemView*>(drop->source());
            // URL drops are left to the base handler; only drops from item views become inserted
            // names.
            if (view && !drop->mimeData()->hasUrls()) {
                if (type == QEvent::Drop)
                    InsertDroppedText(DroppedName(view));
                // Drag enter and move must be accepted as well, or the drop itself would never
                // arrive.
                drop->acceptProposedAction();
                return true;
            }
        }
    }
    return TfrmMemoEditor::eventFilter(watched, event);
}

} // namespace tessaly
