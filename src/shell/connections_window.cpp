/*
 * Runs the connections dialog: registered connections loaded from a file fill the list, and the
 * selected row or the typed server, authentication, login and password say what to connect to.
 * Connect reuses a registered match or probes a typed server for its version, may register it,
 * asks for a missing password, and on a supported version stores the choice and accepts.
 * OpenChosen then consumes that choice, opens a manager on the main window and stamps the time
 * into the connection's row. The m_allowClose flag lets a failed attempt swallow one accept or
 * close. Layout and connections are saved when the dialog is destroyed.
 */
#include "shell/connections_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedPointer>
#include <QSettings>
#include <QSysInfo>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "connections/password_store.h"
#include "help/help_window.h"
#include "connections/freetds_servers.h"
#include "connections/reg_connections_storage.h"
#include "foundation/list_view_storage.h"
#include "foundation/widgets/tree_view_list_target.h"
#include "shell/connections_tree_list_view.h"
#include "shell/embedded_sandbox.h"
#include "shell/main_window.h"
#include "shell/manager_window.h"
#include "shell/kind_icons.h"
#include "shell/shell_support.h"

namespace tessaly {

namespace {

// Sort tags are bit sets of a kind (SortText, SortDate) plus a direction (Descending, Ascending),
// kept per column in m_sortTags.
constexpr int SortText = 1;
constexpr int SortDate = 4;
constexpr int Descending = 8;
constexpr int Ascending = 16;

// An installed prompt replaces the password input dialog in actConnectExecute; an empty one means
// the input dialog is used.
TfrmConnections::PasswordPrompt& Prompt()
{
    static TfrmConnections::PasswordPrompt prompt;
    return prompt;
}

} // namespace

void TfrmConnections::SetPasswordPrompt(PasswordPrompt prompt)
{
    Prompt() = std::move(prompt);
}

TfrmConnections::TfrmConnections(TfrmMain* main)
    : QDialog(main)
    , m_main(main)
{
    // The list widget must exist before its layout is loaded and before the view wraps it.
    BuildForm();
    LoadListLayout();
    // Rows of the tree are created through the view's AddItem, so the collection is bound to the
    // view before the storage loads.
    m_view = std::make_unique<ConnectionsTreeListView>(*m_listView);
    m_connections.SetListView(m_view.get());
    m_connectionsFile = TRegConnectionsStorage::DefaultFileName();
    m_storage.SetConnections(&m_connections);
    m_storage.SetPasswordStore(main->Passwords());

    // Checked before Load. The embedded sandbox is added only when the file did not exist, and not
    // when a connection with its server and login is already there.
    const bool firstRun = !QFileInfo::exists(m_connectionsFile);
    if (m_storage.Load(m_connectionsFile)) {
        if (firstRun) {
            auto sandbox = std::make_unique<TRegisteredConnection>(shell::EmbeddedSandboxConnection());
            if (!m_connections.Exists(sandbox->ServerName(), sandbox->LoginName()))
                m_connections.Append(std::move(sandbox));
        }
        FillServerList();
    } else {
        ShowMessageBox(MessageBoxKind::Error,
                       QStringLiteral("Cannot load registered connections.\r\n") + m_storage.ErrorMessage());
    }
    // Rows start sorted by name, and the first row, if any, becomes current so the edits show it.
    m_listView->sortItems(0, Qt::AscendingOrder);
    m_listView->clearSelection();
    if (m_listView->topLevelItemCount() > 0) {
        m_listView->setCurrentItem(m_listView->topLevelItem(0));
        m_listView->setFocus();
    }
    FillEditsFromSelection();
}

TfrmConnections::~TfrmConnections()
{
    // With SaveConnections off, this writes an emptied collection (see SaveConnections).
    SaveListLayout();
    SaveConnections();
}

namespace {

QString ListLayoutKey()
{
    // The layout is kept under the main window's work key, in its own "Connections Form" subkey.
    return TTabSheetMDIParent::WorkKey() + QStringLiteral("\\Connections Form");
}

} // namespace

void TfrmConnections::LoadListLayout()
{
    // A layout that cannot be read leaves the default widths; nothing to tell the user.
    try {
        TreeViewListTarget target(*m_listView);
        TListViewStorage storage;
        storage.SetTarget(&target);
        storage.SetSubKey(ListLayoutKey());
        storage.SetSection(QStringLiteral("ListView"));
        storage.Load();
    } catch (...) {
    }
}

void TfrmConnections::SaveListLayout()
{
    // Failures are ignored here too, as on load.
    try {
        TreeViewListTarget target(*m_listView);
        TListViewStorage storage;
        storage.SetTarget(&target);
        storage.SetSubKey(ListLayoutKey());
        storage.SetSection(QStringLiteral("ListView"));
        storage.Save();
    } catch (...) {
    }
}

void TfrmConnections::BuildForm()
{
    setWindowTitle(QStringLiteral("Tessaly Connections"));
    setObjectName(QStringLiteral("frmConnections"));
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    outer->addLayout(top, 1);

    m_listView = new QTreeWidget(this);
    m_listView->setObjectName(QStringLiteral("ListView"));
    m_listView->setHeaderLabels({QStringLiteral("Server"), QStringLiteral("Version"), QStringLiteral("Last Connection")});
    m_listView->setRootIsDecorated(false);
    m_listView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listView->setColumnWidth(0, 150);
    m_listView->setColumnWidth(1, 60);
    m_listView->setColumnWidth(2, 140);
    m_listView->setMinimumWidth(360);
    m_listView->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_listView->header()->setSectionsClickable(true);
    m_listView->header()->setSortIndicatorShown(true);
    // Lets eventFilter catch the Delete key on the list.
    m_listView->installEventFilter(this);
    // Name and version start ascending by text, and Last Connection ascending by date. The first
    // click on any column therefore sorts it descending.
    m_sortTags = {Ascending, Ascending, SortDate + Ascending};
    connect(m_listView->header(), &QHeaderView::sectionClicked, this, &TfrmConnections::HeaderClicked);
    top->addWidget(m_listView, 1);

    auto* group = new QGroupBox(QStringLiteral("Connection"), this);
    auto* form = new QFormLayout(group);
    m_cbServers = new QComboBox(group);
    m_cbServers->setObjectName(QStringLiteral("cbServers"));
    m_cbServers->setEditable(true);
    m_cbServers->setInsertPolicy(QComboBox::NoInsert);
    m_cbServers->setMinimumContentsLength(22);
    m_cbServers->lineEdit()->setMaxLength(255);
    m_loginName = new QLineEdit(group);
    m_loginName->setObjectName(QStringLiteral("LoginName"));
    m_loginName->setMaxLength(128);
    m_password = new QLineEdit(group);
    m_password->setObjectName(QStringLiteral("Password"));
    m_password->setMaxLength(128);
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("&Server"), m_cbServers);
    auto* authentication = new QGroupBox(QStringLiteral("Authentication"), group);
    auto* authLayout = new QVBoxLayout(authentication);
    m_rbWin = new QRadioButton(QStringLiteral("&Windows Integrated"), authentication);
    m_rbSQLServer = new QRadioButton(QStringLiteral("S&QL Server"), authentication);
    authLayout->addWidget(m_rbWin);
    authLayout->addWidget(m_rbSQLServer);
    form->addRow(authentication);
    form->addRow(QStringLiteral("&Login Name"), m_loginName);
    form->addRow(QStringLiteral("&Password"), m_password);
    top->addWidget(group);

    auto* buttons = new QHBoxLayout;
    m_sbHelp = new QToolButton(this);
    m_sbHelp->setText(QStringLiteral("?"));
    m_sbHelp->setToolTip(QStringLiteral("Help"));
    buttons->addWidget(m_sbHelp);
    connect(m_sbHelp, &QToolButton::clicked, this, [this] { help::ShowHelpFor(this); });
    buttons->addStretch(1);
    m_btnOk = new QPushButton(QStringLiteral("&OK"), this);
    m_btnOk->setDefault(true);
    m_btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    buttons->addWidget(m_btnOk);
    buttons->addWidget(m_btnCancel);
    outer->addLayout(buttons);

    m_actConnect = new QAction(CommandIcon(QStringLiteral("connect")), QStringLiteral("Connect"), this);
    SetHint(m_actConnect, QStringLiteral("Connect|Connect to selected SQL server"));
    m_actDeleteConn = new QAction(CommandIcon(QStringLiteral("delete")), QStringLiteral("Delete Connection ..."), this);
    SetHint(m_actDeleteConn, QStringLiteral("Delete Connection|Delete selected server connection"));
    m_listView->addAction(m_actConnect);
    m_listView->addAction(m_actDeleteConn);

    connect(m_actConnect, &QAction::triggered, this, &TfrmConnections::actConnectExecute);
    connect(m_actDeleteConn, &QAction::triggered, this, &TfrmConnections::actDeleteConnExecute);
    // OK and double-click connect only while Connect is enabled, so they do nothing with
    // incomplete edits.
    connect(m_btnOk, &QPushButton::clicked, this, [this] {
        if (m_actConnect->isEnabled())
            actConnectExecute();
    });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] {
        // Set first, so that neither done nor closeEvent holds the dialog open after a failed
        // connect.
        m_allowClose = true;
        ClearEdits();
        reject();
    });
    connect(m_listView, &QTreeWidget::itemSelectionChanged, this, [this] {
        FillEditsFromSelection();
        UpdateSelectionActions();
    });
    connect(m_listView, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (m_actConnect->isEnabled())
            actConnectExecute();
    });
    connect(m_rbWin, &QRadioButton::toggled, this, &TfrmConnections::AuthenticationChanged);
    connect(m_rbSQLServer, &QRadioButton::toggled, this, &TfrmConnections::AuthenticationChanged);
    connect(m_cbServers, &QComboBox::editTextChanged, this, &TfrmConnections::UpdateEditActions);
    connect(m_loginName, &QLineEdit::textEdited, this, &TfrmConnections::UpdateEditActions);
    connect(m_password, &QLineEdit::textEdited, this, &TfrmConnections::UpdateEditActions);
    // Leading and trailing blanks are dropped when editing ends. Comparing first avoids resetting
    // text that has not changed.
    for (QLineEdit* edit : {m_cbServers->lineEdit(), m_loginName, m_password})
        connect(edit, &QLineEdit::editingFinished, edit, [edit] {
            if (edit->text() != edit->text().trimmed())
                edit->setText(edit->text().trimmed());
        });
    resize(640, 300);
}

void TfrmConnections::FillServerList()
{
    // MatchFixedString matches case-insensitively, so "SRV" and "srv" give one entry. Blank names
    // are skipped.
    const auto add = [this](const QString& name) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty() && m_cbServers->findText(trimmed, Qt::MatchFixedString) < 0)
            m_cbServers->addItem(trimmed);
    };
    add(QSysInfo::machineHostName());
    for (int i = 0; i < m_connections.Count(); ++i)
        add(m_connections.Items(std::int16_t(i))->ServerName());
    // The servers of FreeTDS's configuration are the client tools' registered servers here.
    for (const QString& name : FreeTdsConfiguredServers())
        add(name);
    // Sorted once, after all three sources have been added.
    m_cbServers->model()->sort(0);
}

TRegisteredConnection* TfrmConnections::Selected() const
{
    const QList<QTreeWidgetItem*> selected = m_listView->selectedItems();
    // The view hands out a const pointer; the collection is this dialog's member and is edited
    // through it.
    return selected.isEmpty() ? nullptr
                              : const_cast<TRegisteredConnection*>(ConnectionsTreeListView::ConnectionOf(selected.first()));
}

void TfrmConnections::Select(const TRegisteredConnection* connection)
{
    // The collection index is taken as the tree row. An index with no row (e.g. -1 for a pointer
    // not in the collection) selects nothing.
    const int index = m_connections.IndexOfItem(connection);
    if (QTreeWidgetItem* item = m_listView->topLevelItem(index)) {
        m_listView->setCurrentItem(item);
        item->setSelected(true);
    }
}

void TfrmConnections::Prepare()
{
    m_chosen.reset();
    // The last connection is reselected only while the main window has open children; otherwise it
    // is forgotten.
    if (m_main->ChildCount() > 0 && m_currentConnection) {
        Select(m_currentConnection);
        m_listView->setFocus();
    } else {
        m_currentConnection = nullptr;
    }
    FillEditsFromSelection();
    m_cbServers->hidePopup();
    if (m_listView->topLevelItemCount() > 0)
        m_listView->setFocus();
    UpdateSelectionActions();
}

void TfrmConnections::FillEditsFromSelection()
{
    const TRegisteredConnection* selected = Selected();
    if (!selected)
        return;
    const TRegisteredConnection& c = *selected;
    if (m_cbServers->findText(c.ServerName(), Qt::MatchFixedString) < 0)
        m_cbServers->addItem(c.ServerName());
    m_cbServers->setEditText(c.ServerName());
    m_loginName->setText(c.LoginName());
    m_password->setText(c.Password());
    if (c.UsesWindowsAuthentication())
        m_rbWin->setChecked(true);
    else
        m_rbSQLServer->setChecked(true);
    AuthenticationChanged();
}

void TfrmConnections::ClearEdits()
{
    m_cbServers->setEditText(QString());
    m_loginName->clear();
    m_password->clear();
    // Auto-exclusive buttons cannot be unchecked, so exclusivity is dropped for the reset, leaving
    // neither authentication chosen.
    for (QRadioButton* button : {m_rbWin, m_rbSQLServer}) {
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    }
    m_loginName->setEnabled(true);
    m_password->setEnabled(true);
}

void TfrmConnections::AuthenticationChanged()
{
    const bool windows = m_rbWin->isChecked();
    m_loginName->setEnabled(!windows);
    m_password->setEnabled(!windows);
    UpdateEditActions();
}

void TfrmConnections::UpdateSelectionActions()
{
    const bool selected = Selected() != nullptr;
    m_actDeleteConn->setEnabled(selected);
    m_actConnect->setEnabled(selected);
    m_btnOk->setEnabled(selected);
    // Without a selection, the buttons follow what is typed rather than staying disabled.
    if (!selected)
        UpdateEditActions();
}

void TfrmConnections::UpdateEditActions()
{
    // Needs a server and either Windows authentication, or SQL Server with a login. With neither
    // radio button checked, Connect stays disabled. A password is not required.
    const bool enabled = !m_cbServers->currentText().trimmed().isEmpty()
        && (m_rbWin->isChecked() || (!m_loginName->text().trimmed().isEmpty() && m_rbSQLServer->isChecked()));
    m_actConnect->setEnabled(enabled);
    m_btnOk->setEnabled(enabled);
}

bool TfrmConnections::Probe(TRegisteredConnection& connection)
{
    m_error.Clear();
    // The wait cursor is restored on both paths, because every exception is caught.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = true;
    try {
        // The main window's probe returns the connection's version within the configured timeout;
        // e.g. a return of 8 is kept as version 8.
        connection.SetServerVersion(std::int16_t(m_main->Probe()(connection, m_main->AppOptions().ConnectionTimeout)));
    } catch (...) {
        // The reason's own full stop is not doubled.
        m_error.SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot check server version. %s."),
                                                           {ReasonWithoutStop(CurrentExceptionMessage())}));
        ok = false;
    }
    QApplication::restoreOverrideCursor();
    return ok;
}

void TfrmConnections::ReshowWithFocus()
{
    // The next accepting done or close request is then swallowed once, leaving the dialog open
    // with the list focused.
    m_allowClose = false;
    m_listView->setFocus();
}

void TfrmConnections::actConnectExecute()
{
    // Any earlier choice is dropped, so a failed attempt leaves nothing for OpenChosen.
    m_allowClose = true;
    m_chosen.reset();
    m_chosenRegistered = nullptr;
    if (!m_actConnect->isEnabled())
        return;
    // Windows authentication drops the login and password, so the lookup below matches a
    // registration with an empty login.
    if (m_rbWin->isChecked()) {
        m_loginName->clear();
        m_password->clear();
    }
    const QString server = m_cbServers->currentText().trimmed();
    const QString login = m_loginName->text().trimmed();
    // A registered server and login pair is reused as it is, with its stored version and no probe.
    TRegisteredConnection* registered = m_connections.Find(server, login);
    TRegisteredConnection connection;
    if (registered) {
        connection = *registered;
    } else {
        connection.SetServerName(server);
        connection.SetLoginName(login);
        connection.SetPassword(m_password->text());
        // A typed connection is probed. On failure the error is shown and the edits go back to the
        // selected row.
        if (!Probe(connection)) {
            m_error.Show();
            FillEditsFromSelection();
            ReshowWithFocus();
            return;
        }
        if (m_cbServers->findText(server, Qt::MatchFixedString) < 0)
            m_cbServers->addItem(server);
        // Only a server that will be opened is registered: an unsupported version is not kept.
        const bool supported = connection.ServerVersion() == 8 || connection.ServerVersion() == 16;
        // Registered only when SaveConnections is on and the version is 8 or 16.
        if (supported && m_main->AppOptions().SaveConnections) {
            registered = m_connections.Add(std::make_unique<TRegisteredConnection>(connection));
            m_connections.UpdateItem(*registered);
        }
    }
    // The typed password replaces the stored one for this attempt.
    connection.SetPassword(m_password->text());
    // Only a registered SQL Server login with an empty password is asked for one. Cancelling the
    // prompt ends the attempt with nothing chosen.
    if (!connection.UsesWindowsAuthentication() && connection.Password().isEmpty() && registered) {
        std::optional<QString> typed;
        if (Prompt())
            typed = Prompt()(connection);
        else {
            bool ok = false;
            const QString text = QInputDialog::getText(this, windowTitle(),
                                                       QStringLiteral("Password of '%1' on '%2':").arg(connection.LoginName(), connection.ServerName()),
                                                       QLineEdit::Password, QString(), &ok);
            if (ok)
                typed = text;
        }
        if (!typed) {
            ReshowWithFocus();
            return;
        }
        connection.SetPassword(*typed);
    }
    // Version 0 means none could be told. Versions 8 and 16 are accepted, with the choice and its
    // registration (possibly null) kept for OpenChosen. Any other number is refused.
    switch (connection.ServerVersion()) {
    case 0:
        ShowMessageBox(MessageBoxKind::Error, QStringLiteral("Cannot conntect to server '") + connection.ServerName()
                                                  + QStringLiteral("'. ") + QStringLiteral("Unknown server version."));
        ReshowWithFocus();
        return;
    case 8:
    case 16:
        m_chosen = connection;
        m_chosenRegistered = registered;
        accept();
        return;
    default:
        ShowMessageBox(MessageBoxKind::Error,
                       QStringLiteral("Version ") + connection.VersionText() + QStringLiteral(" is not supported"));
        ReshowWithFocus();
        return;
    }
}

bool TfrmConnections::OpenChosen()
{
    // Needs a choice left by actConnectExecute and consumes it, so a second call fails.
    if (!m_chosen) {
        ShowMessageBox(MessageBoxKind::Error, QStringLiteral("Unassigned connection."));
        return false;
    }
    TRegisteredConnection connection = *m_chosen;
    m_chosen.reset();
    // A failed sandbox preparation is reported, but the open still goes ahead.
    if (shell::IsEmbeddedSandbox(connection)) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QString reason;
        const bool prepared = shell::PrepareEmbeddedSandbox(&reason);
        QApplication::restoreOverrideCursor();
        if (!prepared)
            ShowMessageBox(MessageBoxKind::Error, reason);
    }
    if (!m_main->OpenManager(connection)) {
        // A failed open keeps the dialog from closing once.
        m_allowClose = false;
        return false;
    }
    connection.StampLastConnected();
    // The time goes into the row of the connection that was opened, not whatever row is selected.
    TRegisteredConnection* registered = m_chosenRegistered;
    // The registration is checked against the collection again, since it may have been deleted
    // after the choice was made.
    if (registered && m_connections.IndexOfItem(registered) >= 0) {
        registered->SetLastConnected(connection.LastConnected());
        // A typed password is remembered (through the password store) only with a kept registration.
        if (m_main->AppOptions().SaveConnections && !registered->UsesWindowsAuthentication())
            registered->SetPassword(connection.Password());
        m_connections.UpdateItem(*registered);
        m_currentConnection = registered;
    } else {
        // An unregistered connection leaves no current row and clears the edits.
        ClearEdits();
        m_currentConnection = nullptr;
    }
    // Without SaveConnections, typed details are not left in the edits.
    if (!m_main->AppOptions().SaveConnections)
        ClearEdits();
    m_main->SetLastConnection(connection);
    return true;
}

void TfrmConnections::actDeleteConnExecute()
{
    TRegisteredConnection* selected = Selected();
    if (!selected) {
        UpdateSelectionActions();
        return;
    }
    if (AskQuestion(QStringLiteral("Delete connection '") + selected->ServerName() + QStringLiteral("' ?"),
                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
        // Server, login and authentication are copied before Delete, which is handed the pointer.
        const QString server = selected->ServerName();
        const QString login = selected->LoginName();
        const bool forgetPassword = !selected->UsesWindowsAuthentication();
        // Pointers to the deleted connection are dropped, so neither Prepare nor OpenChosen
        // reaches it.
        if (m_currentConnection == selected)
            m_currentConnection = nullptr;
        if (m_chosenRegistered == selected)
            m_chosenRegistered = nullptr;
        m_connections.Delete(selected);
        // The stored password is removed only after a successful delete, and only for a SQL Server
        // login.
        if (m_connections.ErrorCode() == ErrorCode::None) {
            if (m_main->Passwords() && forgetPassword)
                m_main->Passwords()->Remove(server, login);
            ClearEdits();
            m_listView->clearSelection();
            m_listView->setCurrentItem(nullptr);
        } else {
            m_connections.Error().Show();
        }
    }
    UpdateSelectionActions();
}

bool TfrmConnections::SaveConnections()
{
    // With SaveConnections off, the pointers into the collection are reset, then the list and
    // collection are emptied before the storage saves.
    if (!m_main->AppOptions().SaveConnections) {
        m_currentConnection = nullptr;
        m_chosenRegistered = nullptr;
        m_listView->clear();
        m_connections.Clear();
    }
    if (!m_storage.Save(m_connectionsFile)) {
        m_storage.Error().Show();
        return false;
    }
    return true;
}

void TfrmConnections::HeaderClicked(int column)
{
    // Example: column 2 starts at SortDate+Ascending (20). A click keeps SortDate, flips to
    // Descending, stores 12 and sorts descending; the next click stores 20 and sorts ascending.
    // Column 0 goes 16, 9, 17. Rows order themselves through ConnectionItem, so the kind bit is
    // only carried in the tag.
    int tag = m_sortTags.value(column, Ascending);
    const int kind = tag == Ascending || (tag & SortText) ? SortText : (tag & SortDate) ? SortDate : SortText;
    const int direction = (tag & Ascending) ? Descending : Ascending;
    m_sortTags[column] = kind + direction;
    m_listView->sortItems(column, direction == Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TfrmConnections::done(int result)
{
    // A failed connect keeps the window open once; the flag is set back afterwards.
    if (!m_allowClose && result == QDialog::Accepted) {
        m_allowClose = true;
        return;
    }
    // Every other call, Rejected included, closes and sets the flag back to true.
    m_allowClose = true;
    QDialog::done(result);
}

void TfrmConnections::closeEvent(QCloseEvent* event)
{
    // A close request is ignored once after a failed attempt, just as an accept is in done.
    if (!m_allowClose) {
        m_allowClose = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmConnections::keyPressEvent(QKeyEvent* event)
{
    // Enter runs Connect (through OK) rather than closing the dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter never reaches QDialog, so it neither accepts through the default button nor
        // closes. With Connect disabled it does nothing.
        if (m_actConnect->isEnabled())
            actConnectExecute();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmConnections::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_listView && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // Delete removes a connection only while the main window has no open children. The key is
        // consumed either way.
        if (m_main->ChildCount() == 0 && m_actDeleteConn->isEnabled())
            actDeleteConnExecute();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tessaly
