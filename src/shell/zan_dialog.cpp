/*
 * Provides a base dialog with a body layout above OK, Cancel and Help buttons, plus a variant
 * bound to a server. Showing the dialog resets the modified state and enables OK according to
 * CanApply(). OK calls Apply() only when something changed, and if that fails the dialog stays
 * open with its error shown; closing either way clears the controls. The server dialog either
 * borrows a manager window's server or opens its own session for a registered connection, which it
 * holds until the next SetManager or ConnectFor.
 */
#include "shell/zan_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "help/help_window.h"
#include "shell/connections_window.h"
#include "shell/main_window.h"
#include "shell/object_explorer.h"
#include "shell/manager_window.h"
#include "shell/server_browser.h"

namespace tessaly {

TfrmZanDialog::TfrmZanDialog(QWidget* parent)
    : QDialog(parent)
{
    auto* layout = new QVBoxLayout(this);
    m_body = new QVBoxLayout;
    layout->addLayout(m_body, 1);
    m_buttons = new QDialogButtonBox(this);
    m_btnOk = m_buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_btnCancel = m_buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_btnOk->setDefault(true);
    // the guide's page of the dialog, as F1 opens it
    m_buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole)->setAutoDefault(false);
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::helpRequested, this, [this] { help::ShowHelpFor(this); });
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TfrmZanDialog::SetModified(bool value)
{
    m_modified = value;
    QString caption = windowTitle();
    // The marker " *" is added only once: "Options" becomes "Options *", and clearing chops the
    // star and trims the space, giving back "Options".
    if (value && !caption.endsWith(QLatin1Char('*')))
        setWindowTitle(caption + QStringLiteral(" *"));
    else if (!value && caption.endsWith(QLatin1Char('*'))) {
        caption.chop(1);
        setWindowTitle(caption.trimmed());
    }
}

void TfrmZanDialog::ClearControls()
{
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        if (!qobject_cast<QComboBox*>(edit->parentWidget()))
            edit->clear();
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
            const bool exclusive = button->autoExclusive();
            // A checked auto-exclusive button ignores setChecked(false), so exclusivity is
            // switched off for the uncheck and then restored.
            button->setAutoExclusive(false);
            button->setChecked(false);
            button->setAutoExclusive(exclusive);
        }
    }
    for (QComboBox* combo : findChildren<QComboBox*>())
        combo->clear();
    for (QListWidget* list : findChildren<QListWidget*>())
        list->clear();
    for (QTreeWidget* list : findChildren<QTreeWidget*>())
        list->clear();
}

void TfrmZanDialog::UpdateOkButton()
{
    m_btnOk->setEnabled(CanApply());
}

void TfrmZanDialog::showEvent(QShowEvent* event)
{
    ResetModified();
    UpdateOkButton();
    QDialog::showEvent(event);
}

void TfrmZanDialog::accept()
{
    // An unmodified dialog closes without calling Apply().
    if (IsModified() && !Apply()) {
        m_error.Show();
        return;
    }
    QDialog::accept();
}

void TfrmZanDialog::done(int result)
{
    QDialog::done(result);
    // This runs after every close, accepted or rejected, so the next showing starts from empty
    // controls.
    ClearControls();
}

TfrmSQLServerDialog::TfrmSQLServerDialog(QWidget* parent)
    : TfrmZanDialog(parent)
{
}

TfrmSQLServerDialog::~TfrmSQLServerDialog() = default;

void TfrmSQLServerDialog::SetManager(TfrmManager* manager)
{
    m_manager = manager;
    // Any session opened by ConnectFor is dropped; the server now comes from the manager, or is
    // null when there is no manager.
    m_ownServer.reset();
    m_server = manager ? manager->Server() : nullptr;
    m_databaseName = manager ? manager->CurrentDatabaseName() : QString();
}

bool TfrmSQLServerDialog::ConnectFor(const TRegisteredConnection* connection)
{
    Error().Clear();
    if (!connection)
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (m_manager)
        m_manager->SetProcessingText(QStringLiteral("Loading ..."));
    bool ok = false;
    if (TfrmMain* main = TfrmMain::Instance()) {
        // The new session replaces any earlier own session, and m_server points into it.
        m_ownServer = main->CreateServerSession(*connection);
        if (m_ownServer) {
            m_server = m_ownServer.get();
            ok = true;
        } else {
            // The main window's error code is kept when it is set; a zero code becomes Failure.
            Error().SetError(main->Error().Code ? main->Error().Code : ErrorCode::Failure, main->Error().Message);
        }
    }
    // Processing and the wait cursor end on both outcomes.
    if (m_manager)
        m_manager->SetProcessing(false);
    QApplication::restoreOverrideCursor();
    return ok;
}

} // namespace tessaly
