/*
 * Builds the user, role and add-members dialogs on the shared base dialog. Each binds a model to a
 * session and database, either from its manager in SetManager or directly in SetSession. Each then
 * forwards widget edits into the model and calls Modify to update the OK state. Apply copies the
 * fields into the model and runs the model's Apply through RunApply. The role and add-members
 * dialogs hand the model's user list to a users-list widget whose check changes also call Modify.
 */
#include "security/widgets/database_principal_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "security/widgets/users_list.h"
#include "server/object_kinds.h"
#include "shell/kind_icons.h"
#include "shell/server_browser.h"

namespace tessaly {

namespace {

// Gives null when the dialog has no server, which Bind records as unbound.
TSQLServer* SessionOf(const TfrmSQLServerDialog& dialog)
{
    return dialog.Server() ? dialog.Server()->Session() : nullptr;
}

// Runs a server call with the wait cursor; copies a failure into the dialog's record.
template <class Call>
bool RunApply(TZanError& dialogError, TZanError& modelError, Call call)
{
    dialogError.Clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = call();
    QApplication::restoreOverrideCursor();
    // A model error without a code still fails as ErrorCode::Failure, keeping the model's message.
    if (!ok)
        dialogError.SetError(modelError.Code ? modelError.Code : ErrorCode::Failure, modelError.Message);
    return ok;
}

} // namespace

// --- the user dialog ---

TfrmUserDialog::TfrmUserDialog(QWidget* parent) : TfrmSQLServerDialog(parent)
{
    setObjectName(QStringLiteral("frmUserDialog"));
    setWindowTitle(QStringLiteral("Database User"));
    resize(360, 420);
    auto* form = new QFormLayout;
    m_cbLoginNames = new QComboBox(this);
    m_cbLoginNames->setObjectName(QStringLiteral("cbLoginNames"));
    m_userName = new QLineEdit(this);
    m_userName->setObjectName(QStringLiteral("UserName"));
    m_userName->setMaxLength(128);
    form->addRow(QStringLiteral("Login Name"), m_cbLoginNames);
    form->addRow(QStringLiteral("User Name"), m_userName);
    Body()->addLayout(form);
    auto* group = new QGroupBox(QStringLiteral("Database Role"), this);
    auto* groupLayout = new QVBoxLayout(group);
    m_lvRoles = new QTreeWidget(group);
    m_lvRoles->setObjectName(QStringLiteral("lvRoles"));
    m_lvRoles->setHeaderLabels({QStringLiteral("Name")});
    m_lvRoles->setRootIsDecorated(false);
    m_lvRoles->header()->setSectionResizeMode(QHeaderView::Stretch);
    groupLayout->addWidget(m_lvRoles);
    Body()->addWidget(group, 1);

    // Choosing a login lets the model derive a user name, which is then copied back into the
    // field.
    connect(m_cbLoginNames, &QComboBox::textActivated, this, [this](const QString& login) {
        m_model->ChooseLogin(login);
        m_userName->setText(m_model->UserName);
        Modify();
    });
    // textEdited fires only on typing, not on the setText calls here, so writing the model's value
    // back never loops.
    connect(m_userName, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model->UserName = text;
        Modify();
    });
    connect(m_userName, &QLineEdit::editingFinished, this, [this] {
        if (!m_model)
            return;
        // The model may rewrite the name when the field is left; the field then shows the result.
        m_model->LeaveUserName();
        m_userName->setText(m_model->UserName);
    });
    connect(m_lvRoles, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        // ShowRoles sets check states, which emits itemChanged; m_showing keeps those echoes from
        // reaching the model.
        if (m_showing || !m_model)
            return;
        m_model->SetRoleChecked(m_lvRoles->indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
        ShowRoles(); // "public" ticks itself again
        Modify();
    });
    connect(m_lvRoles, &QTreeWidget::currentItemChanged, this, [this] {
        if (!m_showing && m_model)
            ShowRoles();
    });
}

void TfrmUserDialog::SetManager(TfrmManager* manager)
{
    // The base runs first so Server() and DatabaseName() already give the manager's values when
    // the model is made.
    TfrmSQLServerDialog::SetManager(manager);
    Bind(manager, SessionOf(*this), DatabaseName());
}

void TfrmUserDialog::SetSession(TSQLServer* session, const QString& database)
{
    // No manager is passed, so the model gets no refresh callback.
    Bind(nullptr, session, database);
}

void TfrmUserDialog::ResetModified()
{
    if (m_model) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_model->Load(); // each failure has been shown
        QApplication::restoreOverrideCursor();
        m_showing = true;
        // Logins are listed with none chosen, so the user must pick one.
        m_cbLoginNames->clear();
        m_cbLoginNames->addItems(m_model->Logins);
        m_cbLoginNames->setCurrentIndex(-1);
        m_userName->clear();
        m_showing = false;
        ShowRoles();
    }
    TfrmSQLServerDialog::ResetModified();
}

void TfrmUserDialog::ShowRoles()
{
    m_showing = true;
    const int current = m_lvRoles->indexOfTopLevelItem(m_lvRoles->currentItem());
    // Items are rebuilt only when the role count differs; otherwise the existing items stay and
    // only their checks are set.
    if (m_lvRoles->topLevelItemCount() != int(m_model->Roles.size())) {
        m_lvRoles->clear();
        for (const TRoleChoice& role : m_model->Roles) {
            auto* item = new QTreeWidgetItem(m_lvRoles, {role.Name});
            item->setIcon(0, KindIcon(ObjectKind::Role));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        }
    }
    for (int row = 0; row < int(m_model->Roles.size()); ++row)
        m_lvRoles->topLevelItem(row)->setCheckState(0, m_model->Roles[row].Checked ? Qt::Checked : Qt::Unchecked);
    // The previous current row is restored by index: if row 3 was current before, row 3 is current
    // again as long as it still exists.
    if (current >= 0 && current < m_lvRoles->topLevelItemCount())
        m_lvRoles->setCurrentItem(m_lvRoles->topLevelItem(current));
    m_showing = false;
}

void TfrmUserDialog::Modify()
{
    SetModified(true);
    UpdateOkButton();
}

bool TfrmUserDialog::CanApply() const
{
    // The bound flag is passed to the model, which decides with it; the role and add-members
    // dialogs test the flag themselves.
    return m_model && m_model->CanApply(m_bound);
}

bool TfrmUserDialog::Apply()
{
    // The field's current text is taken so the model applies exactly what is shown.
    m_model->UserName = m_userName->text();
    return RunApply(Error(), m_model->Error(), [this] { return m_model->Apply(); });
}

// --- the role dialog ---

TfrmRoleDialog::TfrmRoleDialog(QWidget* parent) : TfrmSQLServerDialog(parent)
{
    setObjectName(QStringLiteral("frmRoleDialog"));
    setWindowTitle(QStringLiteral("Database Role"));
    resize(360, 440);
    auto* form = new QFormLayout;
    m_roleName = new QLineEdit(this);
    m_roleName->setObjectName(QStringLiteral("RoleName"));
    m_roleName->setMaxLength(100);
    m_cbRoleType = new QComboBox(this);
    m_cbRoleType->setObjectName(QStringLiteral("cbRoleType"));
    // Index 0 is the application role and index 1 the standard role, which is how RoleTypeChanged
    // reads the index.
    m_cbRoleType->addItems({QStringLiteral("Application Role"), QStringLiteral("Standard Role")});
    m_cbRoleType->setCurrentIndex(1);
    form->addRow(QStringLiteral("Name"), m_roleName);
    form->addRow(QStringLiteral("Role Type"), m_cbRoleType);
    Body()->addLayout(form);

    m_panel = new QStackedWidget(this);
    m_usersList = new TfrmUsersList(this, m_panel);
    m_panel->addWidget(m_usersList);
    m_passwordGroup = new QGroupBox(QStringLiteral("Password"), m_panel);
    auto* passwordLayout = new QVBoxLayout(m_passwordGroup);
    m_password = new QLineEdit(m_passwordGroup);
    m_password->setObjectName(QStringLiteral("Password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(50);
    passwordLayout->addWidget(m_password);
    passwordLayout->addStretch();
    m_panel->addWidget(m_passwordGroup);
    Body()->addWidget(m_panel, 1);

    connect(m_roleName, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model->RoleName = text;
        Modify();
    });
    connect(m_roleName, &QLineEdit::editingFinished, this, [this] {
        if (!m_model)
            return;
        m_model->LeaveRoleName();
        m_roleName->setText(m_model->RoleName);
    });
    connect(m_password, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model->Password = text;
        Modify();
    });
    // Connected after the starting index is set, so the constructor's choice does not call
    // RoleTypeChanged.
    connect(m_cbRoleType, &QComboBox::currentIndexChanged, this, &TfrmRoleDialog::RoleTypeChanged);
}

void TfrmRoleDialog::SetManager(TfrmManager* manager)
{
    TfrmSQLServerDialog::SetManager(manager);
    Bind(manager, SessionOf(*this), DatabaseName());
    // BindUsers needs the model that Bind has just made, so it comes second.
    BindUsers(m_usersList, [this] { Modify(); });
}

void TfrmRoleDialog::SetSession(TSQLServer* session, const QString& database)
{
    Bind(nullptr, session, database);
    BindUsers(m_usersList, [this] { Modify(); });
}

void TfrmRoleDialog::ResetModified()
{
    if (m_model) {
        // setCurrentIndex emits nothing when the index is already 1, so RoleTypeChanged is called
        // directly to bring the model and panel in line.
        m_cbRoleType->setCurrentIndex(1);
        RoleTypeChanged(1);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool loaded = m_usersList->LoadUsers();
        QApplication::restoreOverrideCursor();
        // A load failure is shown here, and the reset still goes on.
        if (!loaded)
            m_usersList->Error().Show();
    }
    TfrmSQLServerDialog::ResetModified();
}

void TfrmRoleDialog::RoleTypeChanged(int index)
{
    if (!m_model)
        return;
    m_model->ApplicationRole = index == 0;
    // An application role shows the password box; a standard role shows the users list for its
    // members.
    m_panel->setCurrentWidget(m_model->ApplicationRole ? static_cast<QWidget*>(m_passwordGroup) : m_usersList);
    UpdateOkButton();
}

void TfrmRoleDialog::Modify()
{
    SetModified(true);
    UpdateOkButton();
}

bool TfrmRoleDialog::CanApply() const
{
    return m_model && m_bound && m_model->CanApply();
}

bool TfrmRoleDialog::Apply()
{
    m_model->RoleName = m_roleName->text();
    // Both fields are copied, whichever role type is chosen.
    m_model->Password = m_password->text();
    return RunApply(Error(), m_model->Error(), [this] { return m_model->Apply(); });
}

// --- the add-members dialog ---

TfrmAddRoleMembers::TfrmAddRoleMembers(QWidget* parent) : TfrmSQLServerDialog(parent)
{
    setObjectName(QStringLiteral("frmAddRoleMembers"));
    setWindowTitle(QStringLiteral("Add Role Members"));
    resize(340, 400);
    m_lbRoleName = new QLabel(this);
    m_lbRoleName->setObjectName(QStringLiteral("lbRoleName"));
    Body()->addWidget(m_lbRoleName);
    m_usersList = new TfrmUsersList(this, this);
    Body()->addWidget(m_usersList, 1);
}

void TfrmAddRoleMembers::SetManager(TfrmManager* manager)
{
    TfrmSQLServerDialog::SetManager(manager);
    Bind(manager, SessionOf(*this), DatabaseName());
    BindUsers(m_usersList, [this] { Modify(); });
}

void TfrmAddRoleMembers::SetSession(TSQLServer* session, const QString& database)
{
    Bind(nullptr, session, database);
    BindUsers(m_usersList, [this] { Modify(); });
}

void TfrmAddRoleMembers::Modify()
{
    SetModified(true);
    UpdateOkButton();
}

void TfrmAddRoleMembers::SetRoleName(const QString& name)
{
    if (!m_model)
        return;
    m_model->SetRoleName(name);
    // The label changes only when the model keeps a non-empty name; otherwise it keeps its
    // previous text.
    if (!m_model->RoleName().isEmpty())
        m_lbRoleName->setText(QStringLiteral("Role: ") + m_model->RoleName());
}

bool TfrmAddRoleMembers::LoadUsers()
{
    Error().Clear();
    if (!m_model)
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = m_model->LoadUsers(); // members the role has already are left out
    QApplication::restoreOverrideCursor();
    // The list is redrawn even after a failure, so it shows whatever rows the model holds.
    m_usersList->ShowRows();
    if (!ok)
        Error().SetError(ErrorCode::Failure, m_model->Error().Message);
    return ok;
}

bool TfrmAddRoleMembers::CanApply() const
{
    return m_model && m_bound && m_model->CanApply();
}

bool TfrmAddRoleMembers::Apply()
{
    // A failure's code and message come from the model's error record through RunApply.
    return RunApply(Error(), m_model->Error(), [this] { return m_model->Apply(); });
}

} // namespace tessaly
