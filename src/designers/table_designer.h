#pragma once

#include <memory>

#include "designers/table_columns_item_model.h"
#include "designers/table_design_model.h"
#include "shell/editor_windows.h"
#include "shell/sql_server_child.h"

class QAction;
class QLineEdit;
class QTableView;
class QLabel;

namespace tessaly {

class TfrmMain;

// The table designer: creates a table, or alters an existing one, column by column, with its
// primary key. Owns its own session.
class TfrmTable : public TfrmSQLServerChild, public TableWindow {
    Q_OBJECT
public:
    TfrmTable(TTabSheetMDIParent* frame, const TRegisteredConnection& connection, const QString& database);
    ~TfrmTable() override;

    // Connects, loads the data types and either proposes a new table's name (empty `table`) or
    // loads the table; false with the reason in Error().
    bool OpenTable(const QString& table);

    QString DesignedServer() const override { return Connection().ServerName(); }
    QString DesignedDatabase() const override { return m_database; }
    // Empty until the table exists: a proposed name is not a table yet.
    QString DesignedTable() const override
    {
        return m_design && m_design->CurrentMode() == TableDesignModel::Mode::Existing ? m_design->TableName() : QString();
    }

    TableDesignModel* Design() const { return m_design.get(); }
    QTableView* grdColumns() const { return m_grid; }
    QLineEdit* Name() const { return m_name; }
    QAction* actCreateTable() const { return m_actCreate; }
    QAction* actAlterTable() const { return m_actAlter; }
    QAction* actAddColumn() const { return m_actAdd; }
    QAction* actDeleteColumn() const { return m_actDelete; }
    QAction* actInsetColumn() const { return m_actInset; }
    QAction* actChangePrmKey() const { return m_actKey; }

    void UpdateActions() override;
    // Creates or alters the table without asking (the close question asked already).
    bool SaveChanges() override;
    QString GetWindowCaption() const override;
    QString GetTabCaption() const override;

    // The commands, as the actions run them (tests call them directly).
    void actCreateTableExecute();
    void actAddColumnExecute();
    void actDeleteColumnExecute();
    void actChangePrmKeyExecute();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildActions();
    void BuildControls();
    void ShowMode();
    void Refresh();
    int CurrentRow() const;
    bool TableInUse();

    QString m_database;
    std::unique_ptr<TSQLServerTables> m_tables;
    std::unique_ptr<TableDesignModel> m_design;
    TableColumnsItemModel* m_items = nullptr;
    QLineEdit* m_name = nullptr;
    QTableView* m_grid = nullptr;
    QLabel* m_countPanel = nullptr;
    QAction* m_actCreate = nullptr;
    QAction* m_actAlter = nullptr;
    QAction* m_actAdd = nullptr;
    QAction* m_actDelete = nullptr;
    QAction* m_actInset = nullptr;
    QAction* m_actKey = nullptr;
    QAction* m_saveButtonAction = nullptr;
};

// Opens a designer for a new table (empty `table`) or an existing one; an open designer of the
// same table is brought forward instead. False with the reason in the main window's Error().
bool OpenTableDesigner(TfrmMain& main, const TRegisteredConnection& connection, const QString& database,
                       const QString& table);

} // namespace tessaly
