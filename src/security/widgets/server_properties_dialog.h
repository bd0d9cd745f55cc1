// The server properties dialog: authentication mode, audit level and default language.
#pragma once

#include <memory>

#include "security/server_properties_model.h"
#include "shell/manager_window.h" // the dialog base keeps a guarded pointer to its manager
#include "shell/zan_dialog.h"

// Declares the server properties dialog, which owns its model through a unique_ptr and keeps plain
// pointers to its two button groups and its language combo. The widgets themselves belong to Qt
// parents. Both IsModified and CanApply are false while no session has produced a model. The
// accessors expose the model and widgets directly to other code.
class QButtonGroup;
class QComboBox;

namespace tessaly {

class TfrmServerProperties : public TfrmSQLServerDialog {
    Q_OBJECT
public:
    explicit TfrmServerProperties(QWidget* parent = nullptr);
    ~TfrmServerProperties() override;

    void SetManager(TfrmManager* manager) override;
    void SetSession(TSQLServer* session);

    void ResetModified() override;
    bool IsModified() const override { return m_model && m_model->IsModified(); }
    bool CanApply() const override { return m_model && m_model->CanApply(); }
    void UpdateOkButton() override;
    bool Apply() override;

    TServerPropertiesModel* Model() const { return m_model.get(); }
    QButtonGroup* Authentication() const { return m_authentication; }
    QButtonGroup* AuditLevel() const { return m_audit; }
    QComboBox* cbLanguages() const { return m_cbLanguages; }

protected:
    void reject() override;

private:
    void ShowModel();

    // Created by SetSession and replaced on each call.
    std::unique_ptr<TServerPropertiesModel> m_model;
    QButtonGroup* m_authentication = nullptr;
    QButtonGroup* m_audit = nullptr;
    QComboBox* m_cbLanguages = nullptr;
    // Raised only while ShowModel writes into the widgets.
    bool m_showing = false;
};

} // namespace tessaly
