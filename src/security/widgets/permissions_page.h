// The "Permissions" page of the object explorers: a toolbar and the grid of permission states.
#pragma once

#include "security/permissions_editor.h"
#include "shell/security_windows.h"
#include "shell/stick_form.h"

class QAction;
class QTableView;
class QTabWidget;
class QToolBar;

namespace tessaly {

class TPermissionsGridModel;

// Combines the hosting form with the PermissionsPage interface, whose overrides forward to
// m_editor.
class TfrmPermissions : public TStickForm, public PermissionsPage {
    Q_OBJECT
public:
    TfrmPermissions(QWidget* owner, TSQLServer* session, QWidget* hostControl = nullptr);
    ~TfrmPermissions() override;

    // The object the page edits; the owner only for tables, views, procedures and functions.
    void SetObject(int kind, const QString& database, const QString& name, const QString& owner = QString(), int functionType = 0);
    bool LoadPermissions() override;
    void ResetGrid() override;
    bool ConfirmLeave() override;
    int RowCount() const override { return m_editor.RowCount(); }
    QWidget* PageWidget() override { return this; }
    void SetPermissionsSession(TSQLServer* session) override { m_editor.SetSession(session); }
    void SetPermissionsObject(int kind, const QString& database, const QString& name, const QString& owner,
                              int functionType) override
    {
        SetObject(kind, database, name, owner, functionType);
    }
    TZanError& PageError() override { return m_editor.Error(); }
    // IsModified is not virtual; PageModified is the interface's way to reach it.
    bool IsModified() const { return m_editor.Modified(); }
    bool PageModified() const override { return IsModified(); }

    TPermissionsEditor& Editor() { return m_editor; }
    QTableView* grdPermissions() const { return m_grid; }
    QAction* actUpdatePermissions() const { return m_actUpdate; }
    QAction* actShowAll() const { return m_actShowAll; }
    QAction* actShowPermissions() const { return m_actShowPermissions; }
    // Asks questions in tests instead of a box.
    TQuestion Ask;

signals:
    // Emitted on every UpdateActions call, even when the modified state did not change.
    void ModifiedChanged(bool modified);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void grdPermissionsClickCell(const QModelIndex& index);
    void actUpdatePermissionsExecute();
    void ShowObjects(bool all);
    void UpdateActions();
    TQuestionAnswer DefaultAsk(const QString& text, bool withCancel, bool error);

    // Owned by value; the destructor deletes the view and model first because both read it.
    TPermissionsEditor m_editor;
    // Parented to the page, but deleted explicitly in the destructor before m_editor goes.
    TPermissionsGridModel* m_model = nullptr;
    QToolBar* m_toolBar = nullptr;
    QTableView* m_grid = nullptr;
    QAction* m_actUpdate = nullptr;
    QAction* m_actShowAll = nullptr;
    QAction* m_actShowPermissions = nullptr;
};

} // namespace tessaly
