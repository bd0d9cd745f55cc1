/*
 * Builds a three-tab dialog for creating or editing a login and keeps its widgets in step with a
 * TLoginDialogModel. Widget signals write into the model and then call Modify or UpdateOkButton.
 * ShowModel and the row-filling methods copy model state back into the widgets while m_showing is
 * true, so the signals raised by that filling change nothing. The model exists only after
 * SetSession, which SetManager calls, and most handlers use it unchecked, so a session (even a
 * null one) must be bound before the widgets are used. ResetModified then loads and shows the
 * model, and Apply copies the final widget texts back before the model writes them.
 */
#include "security/widgets/login_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/message_box.h"
#include "security/widgets/account_picker.h"
#include "shell/kind_icons.h"
#include "shell/manager_window.h"
#include "shell/server_browser.h"

namespace tessaly {

namespace {

// Creates a flat tree widget used as a checklist. It has no expand decorations, selects whole rows
// and stretches its columns to share the width.
QTreeWidget* checkList(const QStringList& headers, QWidget* parent)
{
    auto* list = new QTreeWidget(parent);
    list->setHeaderLabels(headers);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->header()->setSectionResizeMode(QHeaderView::Stretch);
    return list;
}

// The user-checkable flag lets the user toggle the box in column 0, not only see it. Setting the
// state emits itemChanged, so callers set m_showing around this.
void setChecked(QTreeWidgetItem* item, bool checked)
{
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

} // namespace

TfrmLoginDialog::TfrmLoginDialog(QWidget* parent) : TfrmSQLServerDialog(parent)
{
    setObjectName(QStringLiteral("frmLoginDialog"));
    setWindowTitle(QStringLiteral("New Login"));
    resize(520, 500);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    Body()->addWidget(m_pages);
    // Tab order matters: PageChanging treats index 0 as General, 1 as Databases and 2 as Server
    // Roles.
    BuildGeneralPage();
    BuildDatabasesPage();
    BuildServerRolesPage();
    // The connection is made after the tabs are added, so adding the first tab (which makes it
    // current) never reaches PageChanging.
    connect(m_pages, &QTabWidget::currentChanged, this, &TfrmLoginDialog::PageChanging);
    // The default confirmation is a password-mode input box. It returns the text on OK and nullopt
    // on cancel, so an empty answer accepted with OK still comes back as an empty string.
    AskConfirmation = [this]() -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, QStringLiteral("Password Confirmation"), QStringLiteral("Password"),
                                                   QLineEdit::Password, QString(), &ok);
        return ok ? std::optional<QString>(text) : std::nullopt;
    };
}

TfrmLoginDialog::~TfrmLoginDialog() = default;

void TfrmLoginDialog::BuildGeneralPage()
{
    auto* page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("tsGeneral"));
    auto* layout = new QVBoxLayout(page);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("Login Name"), page));
    m_name = new QLineEdit(page);
    m_name->setObjectName(QStringLiteral("Name"));
    nameRow->addWidget(m_name, 1);
    m_sbWinUsers = new QToolButton(page);
    m_sbWinUsers->setText(QStringLiteral("..."));
    m_sbWinUsers->setToolTip(QStringLiteral("Select user or group"));
    nameRow->addWidget(m_sbWinUsers);
    layout->addLayout(nameRow);

    auto* authentication = new QGroupBox(QStringLiteral("Authentication"), page);
    auto* auth = new QFormLayout(authentication);
    m_rbWinAuthent = new QRadioButton(QStringLiteral("Windows Integrated"), authentication);
    m_rbSQLServerAuth = new QRadioButton(QStringLiteral("SQL Server Authentication"), authentication);
    // Windows authentication and Grant are only the initial choices; ShowModel overwrites both
    // from the model.
    m_rbWinAuthent->setChecked(true);
    m_cbDomains = new QComboBox(authentication);
    m_cbDomains->setEditable(false);
    m_password = new QLineEdit(authentication);
    m_password->setObjectName(QStringLiteral("Password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(100);
    auto* access = new QGroupBox(QStringLiteral("Security Access"), authentication);
    auto* accessLayout = new QHBoxLayout(access);
    m_rbDeny = new QRadioButton(QStringLiteral("Deny"), access);
    m_rbGrant = new QRadioButton(QStringLiteral("Grant"), access);
    m_rbGrant->setChecked(true);
    // Ids 0 for Deny and 1 for Grant are the values stored in SecurityAccess, and ShowModel looks
    // the buttons up by the same ids.
    m_securityAccess = new QButtonGroup(this);
    m_securityAccess->addButton(m_rbDeny, 0);
    m_securityAccess->addButton(m_rbGrant, 1);
    accessLayout->addWidget(m_rbDeny);
    accessLayout->addWidget(m_rbGrant);
    auth->addRow(m_rbWinAuthent);
    auth->addRow(QStringLiteral("Domain"), m_cbDomains);
    auth->addRow(access);
    auth->addRow(m_rbSQLServerAuth);
    auth->addRow(QStringLiteral("Password"), m_password);
    layout->addWidget(authentication);

    auto* defaults = new QGroupBox(QStringLiteral("Default"), page);
    auto* def = new QFormLayout(defaults);
    m_cbDatabases = new QComboBox(defaults);
    m_cbDatabases->setObjectName(QStringLiteral("cbDatabases"));
    m_cbLanguages = new QComboBox(defaults);
    m_cbLanguages->setObjectName(QStringLiteral("cbLanguages"));
    def->addRow(QStringLiteral("Database"), m_cbDatabases);
    def->addRow(QStringLiteral("Language"), m_cbLanguages);
    layout->addWidget(defaults);
    layout->addStretch();
    m_pages->addTab(page, QStringLiteral("General"));

    // Each keystroke stores the raw text and marks the dialog modified. On editingFinished the
    // name is trimmed, written back to the box and passed on. For example, "  bob " is held as
    // typed until focus leaves, then becomes "bob".
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model->Name = text;
        Modify();
    });
    connect(m_name, &QLineEdit::editingFinished, this, [this] {
        m_model->Name = m_name->text().trimmed();
        m_name->setText(m_model->Name);
        m_model->PassNameOn();
    });
    // clicked is used rather than toggled because setChecked in ShowModel does not emit it, so
    // only user clicks switch the mode.
    connect(m_rbWinAuthent, &QRadioButton::clicked, this, [this] { SetWindowsMode(true); });
    connect(m_rbSQLServerAuth, &QRadioButton::clicked, this, [this] { SetWindowsMode(false); });
    // SetDomain can rewrite the model's name, so the name box is refreshed from it.
    connect(m_cbDomains, &QComboBox::textActivated, this, [this](const QString& domain) {
        m_model->SetDomain(domain);
        m_name->setText(m_model->Name);
        UpdateOkButton();
    });
    // The password goes through SetPassword rather than a field write, and only the OK button is
    // re-evaluated; Modify is not called here.
    connect(m_password, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model->SetPassword(text);
        UpdateOkButton();
    });
    connect(m_password, &QLineEdit::editingFinished, this, &TfrmLoginDialog::PasswordExit);
    connect(m_securityAccess, &QButtonGroup::idClicked, this, [this](int id) {
        m_model->SecurityAccess = id;
        Modify();
    });
    // textActivated fires only on a user choice; Apply reads both combo texts again anyway.
    connect(m_cbDatabases, &QComboBox::textActivated, this, [this](const QString& text) {
        m_model->DefaultDatabase = text;
        Modify();
    });
    connect(m_cbLanguages, &QComboBox::textActivated, this, [this](const QString& text) {
        m_model->LanguageAlias = text;
        Modify();
    });
    connect(m_sbWinUsers, &QToolButton::clicked, this, &TfrmLoginDialog::sbWinUsersClick);
}

void TfrmLoginDialog::BuildDatabasesPage()
{
    auto* page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("tsDatabases"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Databases which can be accessed by this login"), page));
    // The database checklist sits above the role checklist, which shows the roles of the current
    // database row.
    auto* splitter = new QSplitter(Qt::Vertical, page);
    m_lvDatabases = checkList({QStringLiteral("Database Name"), QStringLiteral("User Name")}, splitter);
    m_lvDatabases->setObjectName(QStringLiteral("lvDatabases"));
    m_lvDbRoles = checkList({QStringLiteral("Database Role")}, splitter);
    m_lvDbRoles->setObjectName(QStringLiteral("lvDbRoles"));
    layout->addWidget(splitter);
    m_actEditDbUserName = new QAction(QStringLiteral("Edit User Name ..."), this);
    m_actEditDbUserName->setToolTip(QStringLiteral("Edit login database user name"));
    // With ActionsContextMenu, a right-click shows the list's own actions, here only the user-name
    // action.
    m_lvDatabases->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_lvDatabases->addAction(m_actEditDbUserName);
    m_pages->addTab(page, QStringLiteral("Databases"));

    connect(m_actEditDbUserName, &QAction::triggered, this, &TfrmLoginDialog::actEditDbUserNameExecute);
    // A double-click obeys the same enabled state as the context menu, which SetNewMode sets on
    // only for new logins.
    connect(m_lvDatabases, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (m_actEditDbUserName->isEnabled())
            actEditDbUserNameExecute();
    });
    // The item's position is the model row, because ShowDatabaseRows appends items in DatabaseRows
    // order. Checking a database can change user names and roles, so the role list is rebuilt.
    connect(m_lvDatabases, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (m_showing)
            return;
        m_model->SetDatabaseChecked(m_lvDatabases->indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
        ShowRoleRows();
        UpdateOkButton();
    });
    // Clearing the list can report a null current item, which is skipped.
    connect(m_lvDatabases, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (m_showing || !item)
            return;
        m_model->SelectDatabaseRow(m_lvDatabases->indexOfTopLevelItem(item));
        ShowRoleRows();
    });
    // The model may keep a different check state than the one clicked, so the box is set back to
    // the model's value for that row.
    connect(m_lvDbRoles, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (m_showing)
            return;
        const int row = m_lvDbRoles->indexOfTopLevelItem(item);
        m_model->SetRoleChecked(row, item->checkState(0) == Qt::Checked);
        // The item stays: the view is still handling the click that changed it.
        m_showing = true;
        // Setting the state emits itemChanged again; with m_showing set, that nested call returns
        // at once. The bounds check covers a row of -1 and a role list that the model shrank.
        if (row >= 0 && row < int(m_model->RoleRows.size()))
            item->setCheckState(0, m_model->RoleRows[row].Checked ? Qt::Checked : Qt::Unchecked);
        m_showing = false;
        UpdateOkButton();
    });
}

void TfrmLoginDialog::BuildServerRolesPage()
{
    auto* page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("tsRoles"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Server roles which can be assigned to this login"), page));
    m_lvServerRoles = checkList({QStringLiteral("Full Name"), QStringLiteral("Description")}, page);
    m_lvServerRoles->setObjectName(QStringLiteral("lvServerRoles"));
    layout->addWidget(m_lvServerRoles);
    m_pages->addTab(page, QStringLiteral("Server Roles"));
    // Each server-role check is passed to the model by its row position, which matches
    // ServerRoleRows order from ShowServerRoleRows.
    connect(m_lvServerRoles, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (m_showing)
            return;
        m_model->SetServerRoleChecked(m_lvServerRoles->indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
        UpdateOkButton();
    });
}

void TfrmLoginDialog::SetManager(TfrmManager* manager)
{
    // The base runs first so Server() reflects the new manager. SetSession replaces the model, so
    // RefreshManager must be attached after it.
    TfrmSQLServerDialog::SetManager(manager);
    SetSession(Server() ? Server()->Session() : nullptr);
    if (m_model && manager)
        m_model->RefreshManager = [manager] { manager->actRefresh()->trigger(); };
}

// Every call replaces the model and drops its earlier state, so a pointer taken from Model()
// before the call no longer refers to the live model. Without a session the account picker is
// hidden and no domains are loaded. Index -1 leaves no domain chosen.
void TfrmLoginDialog::SetSession(TSQLServer* session)
{
    m_session = session;
    m_model = std::make_unique<TLoginDialogModel>(session);
    m_sbWinUsers->setVisible(session != nullptr);
    if (!session)
        return;
    m_model->LoadDomains();
    m_cbDomains->clear();
    m_cbDomains->addItems(m_model->Domains);
    m_cbDomains->setCurrentIndex(-1);
}

// Edit mode locks the name and the authentication kind and hides the picker. Neither branch
// re-enables what an earlier call disabled. The user-name action works only for new logins.
void TfrmLoginDialog::SetNewMode(bool isNew)
{
    if (!m_model)
        return;
    m_model->SetNewMode(isNew);
    m_actEditDbUserName->setEnabled(isNew);
    if (isNew) {
        m_lvDatabases->setToolTip(QStringLiteral("Click right mouse button to change user name"));
    } else {
        m_name->setEnabled(false);
        m_rbWinAuthent->setEnabled(false);
        m_rbSQLServerAuth->setEnabled(false);
        m_sbWinUsers->hide();
    }
}

// A blank or all-space name is ignored. The box shows the model's form of the name, and the
// modified flag is cleared because setting it is not a user edit.
void TfrmLoginDialog::SetLoginName(const QString& name)
{
    if (!m_model || name.trimmed().isEmpty())
        return;
    m_model->SetLoginName(name);
    m_name->setText(m_model->Name);
    SetModified(false);
    setWindowTitle(QStringLiteral("Edit Login - ") + m_model->Name);
}

// A load failure is shown, but the widgets are still filled from whatever the model holds. Focus
// goes to the name for a new login and to the password for an existing SQL Server login. The base
// reset runs last, after the widgets are settled.
void TfrmLoginDialog::ResetModified()
{
    if (!m_model || !m_session)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!m_model->Load())
        m_model->Error().Show();
    QApplication::restoreOverrideCursor();
    ShowModel();
    m_pages->setCurrentIndex(0);
    if (m_model->IsNew)
        m_name->setFocus();
    else if (!m_model->WindowsAuthentication)
        m_password->setFocus();
    TfrmSQLServerDialog::ResetModified();
}

// setText does not emit textEdited, and m_showing silences the list, tab and mode handlers. A
// default database or language missing from its list gives index -1 and an empty combo.
// SetWindowsMode runs after m_showing is cleared but with the model's own value, so only the
// enabled states change. Modified is reset last because filling is not an edit.
void TfrmLoginDialog::ShowModel()
{
    m_showing = true;
    m_name->setText(m_model->Name);
    m_cbDatabases->clear();
    m_cbDatabases->addItems(m_model->Databases);
    m_cbDatabases->setCurrentIndex(int(m_model->Databases.indexOf(m_model->DefaultDatabase)));
    m_cbLanguages->clear();
    m_cbLanguages->addItems(m_model->Languages);
    m_cbLanguages->setCurrentIndex(int(m_model->Languages.indexOf(m_model->LanguageAlias)));
    (m_model->WindowsAuthentication ? m_rbWinAuthent : m_rbSQLServerAuth)->setChecked(true);
    // A negative SecurityAccess leaves the radio buttons as they were.
    if (m_model->SecurityAccess >= 0)
        m_securityAccess->button(m_model->SecurityAccess)->setChecked(true);
    m_password->setText(m_model->Password);
    m_showing = false;
    SetWindowsMode(m_model->WindowsAuthentication);
    m_model->Modified = false;
}

void TfrmLoginDialog::SetWindowsMode(bool windows)
{
    // The model changes only on a real switch made outside ShowModel. The switch may rewrite the
    // name, so the box is refreshed.
    if (!m_showing && windows != m_model->WindowsAuthentication) {
        m_model->SetWindowsMode(windows);
        m_name->setText(m_model->Name);
        Modify();
    }
    // Domains can be picked only for new Windows logins; Grant, Deny and the picker work only in
    // Windows mode, and the password only in SQL Server mode.
    m_cbDomains->setEnabled(windows && m_model->IsNew);
    m_rbDeny->setEnabled(windows);
    m_rbGrant->setEnabled(windows);
    m_sbWinUsers->setEnabled(windows);
    m_password->setEnabled(!windows);
    // clear() does not emit textEdited, so the model's password is not touched here.
    if (windows)
        m_password->clear();
    ShowPasswordState();
}

void TfrmLoginDialog::ShowPasswordState()
{
    // The box turns red only for a changed, non-empty SQL Server password that is not confirmed.
    // For example, typing "abc" and cancelling the confirmation leaves it red.
    const bool confirmed = m_model->WindowsAuthentication || m_model->Password.isEmpty() || m_model->PasswordConfirmed
                           || !m_model->PasswordChanged;
    m_password->setStyleSheet(confirmed ? QString() : QStringLiteral("QLineEdit { background: red; color: white; }"));
}

void TfrmLoginDialog::PasswordExit()
{
    // This runs when focus leaves the password box. Nothing is asked unless the password changed
    // under SQL Server authentication.
    if (!m_model->PasswordChanged || m_model->WindowsAuthentication)
        return;
    m_model->PasswordConfirmed = false;
    // A cancelled or missing confirmation leaves PasswordConfirmed false, so the box stays red. A
    // mismatch clears the box and refocuses it, while the model keeps the typed password because
    // clear() emits no textEdited.
    const std::optional<QString> confirmation = AskConfirmation ? AskConfirmation() : std::nullopt;
    if (confirmation && !m_model->ConfirmPassword(*confirmation)) {
        m_password->clear();
        m_password->setFocus();
    }
    ShowPasswordState();
    UpdateOkButton();
}

// currentChanged fires after the switch, so a blank name forces the tabs back to m_page, the last
// accepted tab. m_showing makes the resulting nested call return. For example, clicking Databases
// with an empty name returns to General and shows the message.
void TfrmLoginDialog::PageChanging(int index)
{
    if (m_showing || !m_model)
        return;
    if (m_model->Name.trimmed().isEmpty() && index != 0) {
        m_showing = true;
        m_pages->setCurrentIndex(m_page);
        m_showing = false;
        ShowMessageBox(MessageBoxKind::Information, QStringLiteral("Login name is required."));
        return;
    }
    m_page = index;
    // The later tabs are filled only when the model reports that their page needs showing.
    if (index == 1 && m_model->ShowDatabasesPage())
        ShowDatabaseRows();
    else if (index == 2 && m_model->ShowServerRolesPage())
        ShowServerRoleRows();
}

// The list is rebuilt in DatabaseRows order, so item positions stay equal to model rows for the
// handlers above.
void TfrmLoginDialog::ShowDatabaseRows()
{
    m_showing = true;
    m_lvDatabases->clear();
    for (const auto& row : m_model->DatabaseRows) {
        auto* item = new QTreeWidgetItem(m_lvDatabases, {row.Database, row.UserName});
        item->setIcon(0, KindIcon(ObjectKind::Database));
        setChecked(item, row.Checked);
    }
    m_showing = false;
    ShowRoleRows();
}

void TfrmLoginDialog::ShowRoleRows()
{
    m_showing = true;
    // Only rows present in both the view and the model get their user name updated; with 3 items
    // and 2 model rows, the first 2 are updated. The role list is then rebuilt entirely.
    for (int r = 0; r < m_lvDatabases->topLevelItemCount() && r < int(m_model->DatabaseRows.size()); ++r)
        m_lvDatabases->topLevelItem(r)->setText(1, m_model->DatabaseRows[r].UserName);
    m_lvDbRoles->clear();
    for (const auto& row : m_model->RoleRows) {
        auto* item = new QTreeWidgetItem(m_lvDbRoles, {row.Name});
        item->setIcon(0, KindIcon(ObjectKind::Role));
        setChecked(item, row.Checked);
    }
    m_showing = false;
}

// The server-role list is rebuilt in model order, one checkable row per role.
void TfrmLoginDialog::ShowServerRoleRows()
{
    m_showing = true;
    m_lvServerRoles->clear();
    for (const auto& row : m_model->ServerRoleRows) {
        auto* item = new QTreeWidgetItem(m_lvServerRoles, {row.FullName, row.Description});
        item->setIcon(0, KindIcon(ObjectKind::ServerRolesFolder));
        setChecked(item, row.Checked);
    }
    m_showing = false;
}

void TfrmLoginDialog::sbWinUsersClick()
{
    std::vector<TAccountChoice> choices;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The domain is taken from the combo text at click time, which is empty when none was chosen.
    m_model->Domain = m_cbDomains->currentText();
    const bool gathered = m_model->GatherAccounts(choices);
    QApplication::restoreOverrideCursor();
    if (!gathered) {
        m_model->Error().Show();
        return;
    }
    TfrmWinUserGroups picker(this);
    picker.LoadAccounts(choices);
    // Cancelling, or accepting with no account chosen, leaves the dialog unchanged. Picking an
    // account can change the name and the database rows, so both are refreshed.
    if (picker.exec() != QDialog::Accepted || !picker.Chosen())
        return;
    m_model->PickAccount(*picker.Chosen());
    m_name->setText(m_model->Name);
    ShowDatabaseRows();
    UpdateOkButton();
}

void TfrmLoginDialog::actEditDbUserNameExecute()
{
    // There is no current item when the row is -1, and then nothing happens. Otherwise the row is
    // used directly in DatabaseRows, whose order the list mirrors.
    const int row = m_lvDatabases->indexOfTopLevelItem(m_lvDatabases->currentItem());
    if (row < 0)
        return;
    bool ok = false;
    const QString name = QInputDialog::getText(this, QStringLiteral("Database: ") + m_model->DatabaseRows[row].Database,
                                               QStringLiteral("Login User Name"), QLineEdit::Normal,
                                               m_model->DatabaseRows[row].UserName, &ok);
    // The view changes only when the user confirms and the model accepts the new name.
    if (ok && m_model->EditUserName(row, name)) {
        ShowRoleRows();
        UpdateOkButton();
    }
}

void TfrmLoginDialog::Modify()
{
    m_model->Modified = true;
    UpdateOkButton();
}

bool TfrmLoginDialog::IsModified() const
{
    // Without a model the dialog is never modified.
    return m_model && m_model->Modified;
}

void TfrmLoginDialog::UpdateOkButton()
{
    // Does nothing when the base dialog has no OK button.
    if (btnOk())
        btnOk()->setEnabled(CanApply());
}

bool TfrmLoginDialog::CanApply() const
{
    // The model's rule is told whether the password box currently has focus.
    return m_model && m_session && m_model->CanApply(m_password->hasFocus());
}

bool TfrmLoginDialog::Apply()
{
    Error().Clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The widget texts are final: the trimmed name and the combo texts are copied even when no
    // activation signal stored them.
    m_model->Name = m_name->text().trimmed();
    m_model->DefaultDatabase = m_cbDatabases->currentText();
    m_model->LanguageAlias = m_cbLanguages->currentText();
    const bool ok = m_model->Apply();
    QApplication::restoreOverrideCursor();
    if (!ok)
        Error().SetError(m_model->Error().Code ? m_model->Error().Code : ErrorCode::Failure, m_model->Error().Message);
    return ok;
}

} // namespace tessaly
