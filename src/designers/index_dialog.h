#pragma once

#include <memory>

#include "designers/index_dialog_model.h"
#include "shell/manager_window.h"
#include "shell/zan_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTreeWidget;

namespace tessaly {

class TfrmMain;

// The modal dialog that creates or alters one index, or the primary key, of the table selected in
// a server manager. It opens a session of its own.
class TfrmIndex : public TfrmSQLServerDialog {
    Q_OBJECT
public:
    TfrmIndex(IndexDialogModel::Kind kind, QWidget* parent = nullptr);
    ~TfrmIndex() override;

    // Opens the session, loads the columns, file groups and (when altering) the index; false with
    // the reason in Error(), and the dialog is not to be shown.
    bool Open(TfrmManager& manager, const QString& table, const QString& name);

    IndexDialogModel* Model() const { return m_model.get(); }
    QLineEdit* IndxName() const { return m_name; }
    QTreeWidget* lvColumns() const { return m_columns; }
    QCheckBox* Option(IndexDialogModel::IndexOption option) const;
    QSpinBox* FillFactorSpin() const { return m_fillFactor; }
    QComboBox* cbFileGroups() const { return m_fileGroups; }
    bool Done() const { return m_done; }

    bool IsModified() const override { return m_model && m_model->IsModified(); }
    bool CanApply() const override { return m_model && m_model->CanApply(); }
    bool Apply() override;

private:
    void BuildControls();
    void ShowModel();
    void ShowOrder();

    IndexDialogModel::Kind m_kind;
    std::unique_ptr<TSQLServerTables> m_tables;
    std::unique_ptr<IndexDialogModel> m_model;
    QLineEdit* m_name = nullptr;
    QTreeWidget* m_columns = nullptr;
    QList<QCheckBox*> m_options; // in the order of IndexDialogModel::IndexOption, up to FillFactor
    QSpinBox* m_fillFactor = nullptr;
    QComboBox* m_fileGroups = nullptr;
    QLabel* m_server = nullptr;
    QLabel* m_database = nullptr;
    QLabel* m_table = nullptr;
    bool m_filling = false;
    bool m_done = false;
};

// Shows the index dialog for the manager's selected table; false with the reason in the main
// window's Error() when it cannot open. True when the dialog ran (whether or not it changed anything).
bool OpenIndexDialog(TfrmMain& main, TfrmManager& manager, const QString& table, const QString& name, bool primaryKey);

} // namespace tessaly
