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
#include "connections/reg_connections_storage.h"
#include "foundation/list_view_storage.h"
#include "foundation/widgets/tree_view_list_target.h"
#include "shell/embedded_sandbox.h"
#include "shell/main_window.h"
#include "shell/manager_window.h"
#include "shell/kind_icons.h"
#include "shell/shell_support.h"

namespace tessaly {

namespace {

constexpr int IndexRole = Qt::UserRole;
constexpr int DateRole = Qt::UserRole + 1;
constexpr int SortText = 1;
constexpr int SortDate = 4;
constexpr int Descending = 8;
constexpr int Ascending = 16;

TfrmConnections::PasswordPrompt& Prompt()
{
    static TfrmConnections::PasswordPrompt prompt;
    return prompt;
}

// A list row that compares its "Last Connection" cell as a date and time.
class ConnectionItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        const QVariant mine = data(column, DateRole);
        if (mine.isValid() || other.data(column, DateRole).isValid()) {
            const QDateTime a = mine.toDateTime();
            const QDateTime b = other.data(column, DateRole).toDateTime();
            return (a.isValid() ? a.toMSecsSinceEpoch() : 0) < (b.isValid() ? b.toMSecsSinceEpoch() : 0);
        }
        return QString::localeAwareCompare(text(column), other.text(column)) < 0;
    }
};

} // namespace

void TfrmConnections::SetPasswordPrompt(PasswordPrompt prompt)
{
    Prompt() = std::move(prompt);
}

TfrmConnections::TfrmConnections(TfrmMain* main)
    : QDialog(main)
    , m_main(main)
{
    BuildForm();
    LoadListLayout();
    m_connectionsFile = TRegConnectionsStorage::DefaultFileName();
    m_connections.SetPasswordStore(main->Passwords());

    const bool firstRun = !QFileInfo::exists(m_connectionsFile);
    if (m_connections.Load(m_connectionsFile)) {
        if (firstRun) {
            shell::RegisteredConnection sandbox = shell::EmbeddedSandboxConnection();
            if (!m_connections.Exists(sandbox.ServerName, sandbox.LoginName))
                m_connections.Add(sandbox);
        }
        FillServerList();
    } else {
        ShowMessageBox(MessageBoxKind::Error,
                       QStringLiteral("Cannot load registered connections.\r\n") + m_connections.Error().Message);
    }
    FillList();
    if (m_listView->topLevelItemCount() > 0) {
        m_listView->setCurrentItem(m_listView->topLevelItem(0));
        m_listView->setFocus();
    }
    FillEditsFromSelection();
}

TfrmConnections::~TfrmConnections()
{
    SaveListLayout();
    SaveConnections();
}

namespace {

QString ListLayoutKey()
{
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
    m_listView->installEventFilter(this);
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
    connect(m_btnOk, &QPushButton::clicked, this, [this] {
        if (m_actConnect->isEnabled())
            actConnectExecute();
    });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] {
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
    for (QLineEdit* edit : {m_cbServers->lineEdit(), m_loginName, m_password})
        connect(edit, &QLineEdit::editingFinished, edit, [edit] {
            if (edit->text() != edit->text().trimmed())
                edit->setText(edit->text().trimmed());
        });
    resize(640, 300);
}

void TfrmConnections::FillServerList()
{
    const auto add = [this](const QString& name) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty() && m_cbServers->findText(trimmed, Qt::MatchFixedString) < 0)
            m_cbServers->addItem(trimmed);
    };
    add(QSysInfo::machineHostName());
    for (const shell::RegisteredConnection& c : m_connections.Items())
        add(c.ServerName);
    m_cbServers->model()->sort(0);
}

void TfrmConnections::FillList()
{
    m_listView->clear();
    for (int i = 0; i < m_connections.Items().size(); ++i) {
        auto* item = new ConnectionItem(m_listView);
        item->setData(0, IndexRole, i);
        m_listView->addTopLevelItem(item);
        UpdateItem(i);
    }
    m_listView->sortItems(0, Qt::AscendingOrder);
}

void TfrmConnections::UpdateItem(int index)
{
    QTreeWidgetItem* item = ItemFor(index);
    if (!item)
        return;
    const shell::RegisteredConnection& c = m_connections.Items().at(index);
    item->setText(0, c.DisplayName());
    item->setToolTip(0, c.ServerName + (c.UsesWindowsAuthentication() ? QString() : QStringLiteral(" (") + c.LoginName + QLatin1Char(')')));
    item->setIcon(0, KindIcon(c.IsSandbox() ? ObjectKind::Database : ObjectKind::Server));
    item->setText(1, c.VersionText());
    item->setText(2, c.LastConnected.isValid() ? c.LastConnected.toString(shell::RegisteredConnection::DateTimeFormat()) : QString());
    item->setData(2, DateRole, c.LastConnected);
}

QTreeWidgetItem* TfrmConnections::ItemFor(int index) const
{
    for (int i = 0; i < m_listView->topLevelItemCount(); ++i)
        if (m_listView->topLevelItem(i)->data(0, IndexRole).toInt() == index)
            return m_listView->topLevelItem(i);
    return nullptr;
}

int TfrmConnections::SelectedIndex() const
{
    const QList<QTreeWidgetItem*> selected = m_listView->selectedItems();
    return selected.isEmpty() ? -1 : selected.first()->data(0, IndexRole).toInt();
}

void TfrmConnections::SelectIndex(int index)
{
    if (QTreeWidgetItem* item = ItemFor(index)) {
        m_listView->setCurrentItem(item);
        item->setSelected(true);
    }
}

void TfrmConnections::Prepare()
{
    m_chosen.reset();
    if (m_main->ChildCount() > 0 && m_currentConnection >= 0) {
        SelectIndex(m_currentConnection);
        m_listView->setFocus();
    } else {
        m_currentConnection = -1;
    }
    FillEditsFromSelection();
    m_cbServers->hidePopup();
    if (m_listView->topLevelItemCount() > 0)
        m_listView->setFocus();
    UpdateSelectionActions();
}

void TfrmConnections::FillEditsFromSelection()
{
    const int index = SelectedIndex();
    if (index < 0 || index >= m_connections.Items().size())
        return;
    const shell::RegisteredConnection& c = m_connections.Items().at(index);
    if (m_cbServers->findText(c.ServerName, Qt::MatchFixedString) < 0)
        m_cbServers->addItem(c.ServerName);
    m_cbServers->setEditText(c.ServerName);
    m_loginName->setText(c.LoginName);
    m_password->setText(c.Password);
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
    const bool selected = SelectedIndex() >= 0;
    m_actDeleteConn->setEnabled(selected);
    m_actConnect->setEnabled(selected);
    m_btnOk->setEnabled(selected);
    if (!selected)
        UpdateEditActions();
}

void TfrmConnections::UpdateEditActions()
{
    const bool enabled = !m_cbServers->currentText().trimmed().isEmpty()
        && (m_rbWin->isChecked() || (!m_loginName->text().trimmed().isEmpty() && m_rbSQLServer->isChecked()));
    m_actConnect->setEnabled(enabled);
    m_btnOk->setEnabled(enabled);
}

bool TfrmConnections::Probe(shell::RegisteredConnection& connection)
{
    m_error.Clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = true;
    try {
        connection.ServerVersion = m_main->Probe()(connection, m_main->Options().ConnectionTimeout);
    } catch (...) {
        // The reason's own full stop is not doubled.
        QString reason = CurrentExceptionMessage().trimmed();
        if (reason.endsWith(QLatin1Char('.')))
            reason.chop(1);
        m_error.SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot check server version. %s."), {reason}));
        ok = false;
    }
    QApplication::restoreOverrideCursor();
    return ok;
}

void TfrmConnections::ReshowWithFocus()
{
    m_allowClose = false;
    m_listView->setFocus();
}

void TfrmConnections::actConnectExecute()
{
    m_allowClose = true;
    m_chosen.reset();
    m_chosenIndex = -1;
    if (!m_actConnect->isEnabled())
        return;
    if (m_rbWin->isChecked()) {
        m_loginName->clear();
        m_password->clear();
    }
    const QString server = m_cbServers->currentText().trimmed();
    const QString login = m_loginName->text().trimmed();
    shell::RegisteredConnection connection;
    int index = m_connections.IndexOf(server, login);
    if (index >= 0) {
        connection = m_connections.Items().at(index);
    } else {
        connection.ServerName = server;
        connection.LoginName = login;
        connection.Password = m_password->text();
        connection.WindowsAuthentication = m_rbWin->isChecked();
        if (!Probe(connection)) {
            m_error.Show();
            FillEditsFromSelection();
            ReshowWithFocus();
            return;
        }
        if (m_cbServers->findText(server, Qt::MatchFixedString) < 0)
            m_cbServers->addItem(server);
        // Only a server that will be opened is registered: an unsupported version is not kept.
        const bool supported = connection.ServerVersion == 8 || connection.ServerVersion == 16;
        if (supported && m_main->Options().SaveConnections) {
            index = m_connections.Add(connection);
            auto* item = new ConnectionItem(m_listView);
            item->setData(0, IndexRole, index);
            UpdateItem(index);
            m_listView->clearSelection();
            SelectIndex(index);
        }
    }
    connection.Password = m_password->text();
    if (!connection.UsesWindowsAuthentication() && connection.Password.isEmpty() && index >= 0) {
        std::optional<QString> typed;
        if (Prompt())
            typed = Prompt()(connection);
        else {
            bool ok = false;
            const QString text = QInputDialog::getText(this, windowTitle(),
                                                       QStringLiteral("Password of '%1' on '%2':").arg(connection.LoginName, connection.ServerName),
                                                       QLineEdit::Password, QString(), &ok);
            if (ok)
                typed = text;
        }
        if (!typed) {
            ReshowWithFocus();
            return;
        }
        connection.Password = *typed;
    }
    switch (connection.ServerVersion) {
    case 0:
        ShowMessageBox(MessageBoxKind::Error, QStringLiteral("Cannot conntect to server '") + connection.ServerName
                                                  + QStringLiteral("'. ") + QStringLiteral("Unknown server version."));
        ReshowWithFocus();
        return;
    case 8:
    case 16:
        m_chosen = connection;
        m_chosenIndex = index;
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
    if (!m_chosen) {
        ShowMessageBox(MessageBoxKind::Error, QStringLiteral("Unassigned connection."));
        return false;
    }
    shell::RegisteredConnection connection = *m_chosen;
    m_chosen.reset();
    if (shell::IsEmbeddedSandbox(connection)) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QString reason;
        const bool prepared = shell::PrepareEmbeddedSandbox(&reason);
        QApplication::restoreOverrideCursor();
        if (!prepared)
            ShowMessageBox(MessageBoxKind::Error, reason);
    }
    if (!m_main->OpenManager(connection)) {
        m_allowClose = false;
        return false;
    }
    connection.LastConnected = QDateTime::currentDateTime();
    // The time goes into the row of the connection that was opened, not whatever row is selected.
    if (m_chosenIndex >= 0 && m_chosenIndex < m_connections.Items().size()) {
        shell::RegisteredConnection& registered = m_connections.Items()[m_chosenIndex];
        registered.LastConnected = connection.LastConnected;
        // A typed password is remembered (through the password store) only with a kept registration.
        if (m_main->Options().SaveConnections && !registered.UsesWindowsAuthentication())
            registered.Password = connection.Password;
        UpdateItem(m_chosenIndex);
        m_currentConnection = m_chosenIndex;
    } else {
        ClearEdits();
        m_currentConnection = -1;
    }
    if (!m_main->Options().SaveConnections)
        ClearEdits();
    m_main->SetLastConnection(connection);
    return true;
}

void TfrmConnections::actDeleteConnExecute()
{
    const int index = SelectedIndex();
    if (index < 0) {
        UpdateSelectionActions();
        return;
    }
    const QString server = m_connections.Items().at(index).ServerName;
    if (AskQuestion(QStringLiteral("Delete connection '") + server + QStringLiteral("' ?"),
                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
        const shell::RegisteredConnection gone = m_connections.Items().at(index);
        if (m_connections.Delete(index)) {
            if (m_main->Passwords() && !gone.UsesWindowsAuthentication())
                m_main->Passwords()->Remove(gone.ServerName, gone.LoginName);
            if (m_currentConnection == index)
                m_currentConnection = -1;
            else if (m_currentConnection > index)
                --m_currentConnection;
            FillList();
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
    if (!m_main->Options().SaveConnections)
        m_connections.Clear();
    if (!m_connections.Save(m_connectionsFile)) {
        m_connections.Error().Show();
        return false;
    }
    return true;
}

void TfrmConnections::HeaderClicked(int column)
{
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
    m_allowClose = true;
    QDialog::done(result);
}

void TfrmConnections::closeEvent(QCloseEvent* event)
{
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
        if (m_main->ChildCount() == 0 && m_actDeleteConn->isEnabled())
            actDeleteConnExecute();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tessaly
