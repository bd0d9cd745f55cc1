#pragma once

#include <memory>
#include <QDialog>
#include <QPointer>

#include "foundation/zan_object.h"
#include "shell/registered_connection.h"

class QDialogButtonBox;
class QPushButton;
class QVBoxLayout;

namespace tessaly {

class TfrmManager;
namespace shell {
class ServerBrowser;
}

// The modal dialog base: OK and Cancel at the bottom right, a "*" in the caption while modified, and
// OK applying the change, the dialog staying open when the change fails.
class TfrmZanDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfrmZanDialog(QWidget* parent = nullptr);

    virtual bool IsModified() const { return m_modified; }
    virtual void SetModified(bool value);
    // Empties every edit box, check box, radio button, combo box and list.
    virtual void ClearControls();
    virtual void ResetModified() { SetModified(false); }
    virtual bool Apply() { m_error.Clear(); return true; }
    virtual bool CanApply() const { return true; }
    virtual bool CheckInput() { m_error.Clear(); return true; }
    virtual void UpdateOkButton();

    TZanError& Error() { return m_error; }
    QPushButton* btnOk() const { return m_btnOk; }
    QPushButton* btnCancel() const { return m_btnCancel; }
    // Where descendants put their controls, above the buttons.
    QVBoxLayout* Body() const { return m_body; }

public slots:
    void accept() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_modified = false;
    TZanError m_error;
    QVBoxLayout* m_body = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
};

// A dialog that works on a server manager's session and current database, or on a session of its own.
class TfrmSQLServerDialog : public TfrmZanDialog {
    Q_OBJECT
public:
    explicit TfrmSQLServerDialog(QWidget* parent = nullptr);
    ~TfrmSQLServerDialog() override;

    bool CanApply() const override { return m_manager != nullptr; }
    virtual void SetManager(TfrmManager* manager);
    // A new connected session for the connection, asked of the main window.
    virtual bool ConnectFor(const TRegisteredConnection* connection);

    shell::ServerBrowser* Server() const { return m_server; }
    QString DatabaseName() const { return m_databaseName; }
    TfrmManager* Manager() const { return m_manager; }

private:
    shell::ServerBrowser* m_server = nullptr;
    std::unique_ptr<shell::ServerBrowser> m_ownServer;
    QString m_databaseName;
    QPointer<TfrmManager> m_manager;
};

} // namespace tessaly
