/*
 * Builds a two-tab dialog that edits a server's authentication mode, audit level and language
 * through a TServerPropertiesModel created from the manager's session. User clicks and choices
 * write straight into the model and then refresh the OK button. ShowModel copies the model back
 * into the widgets while m_showing is raised, and the handlers ignore that window. ResetModified
 * reloads the model and then shows it. Closing with unsaved changes asks whether to save them
 * first.
 */
#include "security/widgets/server_properties_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "shell/manager_window.h"
#include "shell/server_browser.h"

namespace tessaly {

namespace {

// Pairs texts[i] with ids[i], so ids needs at least as many entries as texts. The group belongs to
// owner, while the buttons and layout belong to box.
QButtonGroup* radioGroup(QGroupBox* box, const QStringList& texts, const QList<int>& ids, QObject* owner)
{
    auto* group = new QButtonGroup(owner);
    auto* layout = new QVBoxLayout(box);
    for (int i = 0; i < texts.size(); ++i) {
        auto* button = new QRadioButton(texts[i], box);
        group->addButton(button, ids[i]);
        layout->addWidget(button);
    }
    return group;
}

// Exclusivity is switched off for the loop because an exclusive group will not uncheck its checked
// button. With it off, an id that matches no button leaves every button unchecked.
void choose(QButtonGroup* group, int id)
{
    group->setExclusive(false);
    for (auto* button : group->buttons())
        button->setChecked(group->id(button) == id);
    group->setExclusive(true);
}

} // namespace

TfrmServerProperties::TfrmServerProperties(QWidget* parent) : TfrmSQLServerDialog(parent)
{
    setObjectName(QStringLiteral("frmServerProperties"));
    setWindowTitle(QStringLiteral("Configure SQL Server"));
    auto* pages = new QTabWidget(this);
    auto* security = new QWidget(pages);
    auto* securityLayout = new QVBoxLayout(security);
    auto* authentication = new QGroupBox(QStringLiteral("Authentication"), security);
    // The button ids are the SecurityMode values, so a clicked id can go to the model's SetMode
    // unchanged.
    m_authentication = radioGroup(authentication, {QStringLiteral("SQL Server and Windows"), QStringLiteral("Windows only")},
                                  {SecurityMode::Mixed, SecurityMode::WindowsOnly}, this);
    auto* audit = new QGroupBox(QStringLiteral("Audit Level"), security);
    // Audit ids 0 to 3 follow the button order: None, Success, Failure, All.
    m_audit = radioGroup(audit, {QStringLiteral("None"), QStringLiteral("Success"), QStringLiteral("Failure"), QStringLiteral("All")},
                         {0, 1, 2, 3}, this);
    securityLayout->addWidget(authentication);
    securityLayout->addWidget(audit);
    securityLayout->addStretch();
    pages->addTab(security, QStringLiteral("Security"));
    auto* other = new QWidget(pages);
    auto* otherLayout = new QFormLayout(other);
    m_cbLanguages = new QComboBox(other);
    m_cbLanguages->setObjectName(QStringLiteral("cbLanguages"));
    otherLayout->addRow(QStringLiteral("Language"), m_cbLanguages);
    pages->addTab(other, QStringLiteral("Other"));
    Body()->addWidget(pages);

    // Without a model every handler does nothing, so the widgets can be used before a session is
    // set.
    connect(m_authentication, &QButtonGroup::idClicked, this, [this](int id) {
        if (!m_showing && m_model) {
            m_model->SetMode(id);
            UpdateOkButton();
        }
    });
    connect(m_audit, &QButtonGroup::idClicked, this, [this](int id) {
        if (!m_showing && m_model) {
            m_model->SetAuditLevel(id);
            UpdateOkButton();
        }
    });
    connect(m_cbLanguages, &QComboBox::textActivated, this, [this](const QString& alias) {
        if (!m_showing && m_model) {
            m_model->SetLanguage(alias);
            UpdateOkButton();
        }
    });
}

TfrmServerProperties::~TfrmServerProperties() = default;

void TfrmServerProperties::SetManager(TfrmManager* manager)
{
    TfrmSQLServerDialog::SetManager(manager);
    // A manager with no server leaves the dialog with no model.
    SetSession(Server() ? Server()->Session() : nullptr);
    // This must follow SetSession, because SetSession replaces the model and the new model would
    // otherwise lack the refresh callback. The callback holds the manager pointer as given.
    if (m_model && manager)
        m_model->RefreshManager = [manager] { manager->actRefresh()->trigger(); };
}

void TfrmServerProperties::SetSession(TSQLServer* session)
{
    // Each call discards the previous model. A null session leaves none, and then IsModified and
    // CanApply are false.
    m_model = session ? std::make_unique<TServerPropertiesModel>(session) : nullptr;
    if (session)
        setWindowTitle(QStringLiteral("SQL Server - ") + session->ServerName);
}

void TfrmServerProperties::ResetModified()
{
    // A failed load shows its error, but the widgets are still filled from whatever the model
    // holds.
    if (m_model && !m_model->Load())
        m_model->Error().Show();
    ShowModel();
    UpdateOkButton();
}

void TfrmServerProperties::ShowModel()
{
    if (!m_model)
        return;
    m_showing = true;
    choose(m_authentication, m_model->Mode());
    choose(m_audit, m_model->AuditLevel());
    m_cbLanguages->clear();
    m_cbLanguages->addItems(m_model->Languages);
    // indexOf gives -1 when the model's language is not in the list, which leaves the combo with
    // no current item.
    m_cbLanguages->setCurrentIndex(int(m_model->Languages.indexOf(m_model->Language())));
    // The combo is disabled when the model lists no languages.
    m_cbLanguages->setEnabled(m_cbLanguages->count() > 0);
    m_showing = false;
}

void TfrmServerProperties::UpdateOkButton()
{
    if (btnOk())
        btnOk()->setEnabled(CanApply());
}

// Expects a model to exist. reject calls this only after CanApply, which is false when there is no
// model.
bool TfrmServerProperties::Apply()
{
    Error().Clear();
    if (m_model->Apply())
        return true;
    // The model's message is copied into the dialog's own error under the Failure code, so callers
    // show the dialog's Error().
    Error().SetError(ErrorCode::Failure, m_model->Error().Message);
    return false;
}

void TfrmServerProperties::reject()
{
    // Cancel keeps the dialog open and No closes it without saving. Yes closes it only after a
    // successful apply; otherwise the error is shown and the dialog stays open.
    if (IsModified()) {
        const auto answer = QMessageBox::question(this, windowTitle(), QStringLiteral("Save SQL Server changes ?"),
                                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return;
        if (answer == QMessageBox::Yes) {
            if (!CanApply() || !Apply()) {
                Error().Show();
                return;
            }
        }
    }
    TfrmSQLServerDialog::reject();
}

} // namespace tessaly
