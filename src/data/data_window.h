#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <QTableView>

#include "data/columns_layout.h"
#include "data/data_grid_model.h"
#include "data/field_search_value.h"
#include "data/table_data.h"
#include "foundation/dataset_fields.h"
#include "foundation/form_params.h"
#include "platform/grid/banding.h"
#include "shell/editor_windows.h"
#include "shell/registered_connection.h"
#include "shell/tab_sheet_mdi_child.h"

class QAction;
class QLabel;
class QTimer;
class QToolBar;

namespace tessaly {

class TfrmMain;
class TfrmFilterClause;

// A child window with its own recordset connection to one database.
class TfrmADOChild : public TTabSheetMDIChild {
    Q_OBJECT
public:
    TfrmADOChild(TTabSheetMDIParent* frame, const QString& caption);

    QString ProviderName = QStringLiteral("SQLOLEDB.1");
    QString ServerName;
    QString DatabaseName;
    bool WindowsAuth = false;
    QString LoginName;
    QString Password;
    int ConnectTimeout() const { return m_connectTimeout; }
    int CommandTimeout() const { return m_commandTimeout; }
    void SetConnectTimeout(int seconds) { m_connectTimeout = std::max(15, seconds); }
    void SetCommandTimeout(int seconds) { m_commandTimeout = std::max(30, seconds); }

    // Opens the connection to the database; false with the reason in Error().
    bool Connect();

protected:
    virtual ado::Connection& AdoConnection() = 0;

private:
    int m_connectTimeout = 15;
    int m_commandTimeout = 30;
};

// The data grid: commits or drops the cell being edited on request.
class TDataGrid : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;
    void CommitEdit();
    void CancelEdit();
    bool Editing() const { return state() == EditingState; }
};

// "Data": the rows of one table or view, edited in place, filtered, sorted and searched.
class TfrmData : public TfrmADOChild, public DataWindow {
    Q_OBJECT
public:
    TfrmData(TTabSheetMDIParent* frame, const grid::GridBanding& banding, ado::SessionFactory factory = {});
    ~TfrmData() override;

    // Connects and starts loading the table; false with the reason in Error().
    bool OpenTable(const QString& name);

    QString DataServer() const override { return ServerName; }
    QString DataDatabase() const override { return DatabaseName; }
    QString DataObjectName() const override { return m_data.TableName; }
    // "login@server\database\table" (the server alone with integrated security); the tab and the
    // rest of the program know the window as "database\table".
    QString GetWindowCaption() const override;
    QString GetTabCaption() const override;

    TTableData& Data() { return m_data; }
    TDataGrid* dbGrid() const { return m_grid; }
    TDataGridModel& Model() { return m_model; }
    QString Panel(int index) const;
    bool Busy() const { return m_data.Busy(); }
    bool Searching() const { return m_searching; }
    TFieldSearchValue& SearchValue() { return m_searchValue; }
    TDBGridColumnsLayout& ColumnsLayout() { return *m_layout; }
    TFormParams& MemoParams() { return m_memoParams; }

    // The selected field (a column of the grid), or -1.
    int SelectedField() const;
    void SelectField(int field);

    // The window's actions.
    void Refresh();
    void RemoveFilterSort();
    void SortAscending() { Sort(1); }
    void SortDescending() { Sort(2); }
    void SetMultiColumnSort(bool on);
    // The filter dialog's outcome for the selected field: creates or updates its clause and reloads.
    void ApplyFilter(const QString& criterion, const QVariant& value);
    void CountRecords();
    // Find Value with the answer already given; Find Next Value; Stop Value Search.
    void FindValue(const QString& answer);
    void FindNextValue();
    void StopSearch();
    bool CopyRecord();
    bool PasteRecord();
    void CopyValue();
    void HideColumn();
    // The memo window on the selected field of the current record.
    void EditMemo();
    void UpdateActions();

    // The navigator.
    void Navigate(int action);
    enum NavigatorAction { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel };
    QAction* NavigatorAction(int action) const { return m_navigator.value(action); }

    QAction* actAddFilter = nullptr;
    QAction* actRemove = nullptr;
    QAction* actRefresh = nullptr;
    QAction* actSortAsc = nullptr;
    QAction* actSortDesc = nullptr;
    QAction* actMultiColumnsSort = nullptr;
    QAction* actFindFirstValue = nullptr;
    QAction* actFindNextValue = nullptr;
    QAction* actStopSearch = nullptr;
    QAction* actCopyFieldValue = nullptr;
    QAction* actExport = nullptr;
    QAction* actRecordCount = nullptr;
    QAction* actCopyRecord = nullptr;
    QAction* actPasteRecord = nullptr;
    QAction* actHideColumn = nullptr;
    QAction* actVisibleColumns = nullptr;

    // Asks before a record is deleted; tests replace it.
    std::function<bool()> ConfirmDelete;

signals:
    // A worker job or a value search ended and the window took its result.
    void JobFinished();

protected:
    ado::Connection& AdoConnection() override { return m_data.Connection(); }
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildActions();
    void BuildLayout();
    void SetPanel(int index, const QString& text);
    void Detach();
    void StartJob(int mode, const QString& status);
    void Reload();
    void Sort(int direction);
    void AddFilter();
    void AskFindValue();
    void StartSearch(bool findFirst);
    void OnJobDone();
    void OnRowsStarted();
    void ShowArrivedRows();
    // After the grid got its rows back: the layout, the remembered field.
    void Reattached();
    // Makes the remembered record and field current when no cell is.
    void RestoreCurrent();
    // Memo columns get the ellipsis button of the memo window.
    void SetMemoButtons();
    void OnSearchDone();
    void ShowPosition();
    void ShowVisibleColumns();
    void RebuildCaption();
    TfrmMain* Main() const;

    TTableData m_data;
    TDataGridModel m_model;
    TDataGrid* m_grid = nullptr;
    grid::GridBanding m_banding;
    std::unique_ptr<TDBGridColumnsLayout> m_layout;
    QList<QLabel*> m_panels;
    QList<QAction*> m_navigator;
    QString m_selectedFieldName;
    int m_selectedRow = 0; // kept across a count or a refresh
    TFieldSearchValue m_searchValue;
    std::atomic<bool> m_searching{false};
    bool m_findFirstMode = false;
    class TValueSearchThread* m_searchThread = nullptr;
    TFormParams m_memoParams;
    QPointer<TfrmFilterClause> m_filterDialog;
    QTimer* m_arrivalTimer = nullptr;
    class TMemoCellDelegate* m_memoDelegate = nullptr;
};

// Opens a data window for an object of a registered connection (the main window's factory).
bool OpenDataWindow(TfrmMain& main, const TRegisteredConnection& connection, const QString& database,
                    const QString& name, int kind);

} // namespace tessaly
