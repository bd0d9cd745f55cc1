#pragma once

#include <memory>
#include <QList>

#include "platform/grid/banding.h"
#include "query/query_console.h"
#include "query/sql_server_memo_editor.h"
#include "shell/registered_connection.h"

class QAction;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QTableView;
class QToolBar;

namespace tessaly {

class TfrmQueryData;

// The SQL console window: the SQL Server editor with the database box, the execution actions, the
// message pane, the editable grid of Select & Edit and the tabs of the result sets. Its logic is
// TQueryConsole on the editor's own session; the window shows what the console says and passes on
// what the user does.
class TfrmQuery : public TfrmSQLServerMemoEditor {
    Q_OBJECT
public:
    TfrmQuery(TTabSheetMDIParent* frame, const TRegisteredConnection& connection, TConsoleSettings settings,
              const grid::GridBanding& banding);
    ~TfrmQuery() override;

    // Connects the editor's session, opens the console's recordset connection in `database` and
    // loads the database list; false with the reason in Error().
    bool OpenConsole(const QString& database);
    // None until OpenConsole has connected.
    TQueryConsole* Console() const { return m_console.get(); }
    QPlainTextEdit* MsgMemo() const { return m_msgMemo; }
    QComboBox* cbDatabase() const { return m_cbDatabase; }
    QTabWidget* PageControl() const { return m_pageControl; }
    QTabWidget* pgBatchResults() const { return m_pgBatchResults; }
    QTableView* dbgData() const { return m_dbgData; }
    QLabel* StatusPanel(int panel) const { return m_panels.value(panel); }
    QAction* actExecDmoCmd() const { return m_actExecDmoCmd; }
    QAction* actExecDmoAllCmd() const { return m_actExecDmoAllCmd; }
    QAction* actCancelQuery() const { return m_actCancelQuery; }
    QAction* actSelectEdit() const { return m_actSelectEdit; }
    QList<TfrmQueryData*> ResultWindows() const;

    void UpdateActions() override;
    // The editor's options, and the grids' bands as the options set them.
    void OptionsChanged() override;
    // A recent file replaces the text: the last run's results and messages go first.
    void OpenRecentFile(int index) override;
    // Runs one of the execution actions on the editor's text.
    void Execute(TConsoleRun run);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool LoadAssistantFields(const QString& name, int kind, QStringList& fields) override;

private:
    void BuildActions();
    void BuildLayout();
    void ConnectConsole();
    void ShowPage();
    void ShowStatus();
    void FillDatabaseBox();
    void AddResultWindow(TQueryDataPager* pager);
    void ClearResultWindows();
    void MarkLine(int line);
    void NavigateAdo(int how);

    TConsoleSettings m_settings;
    std::unique_ptr<TQueryConsole> m_console;
    grid::GridBanding m_banding;
    QPlainTextEdit* m_msgMemo = nullptr;
    QComboBox* m_cbDatabase = nullptr;
    QSplitter* m_hSplitter = nullptr;
    QTabWidget* m_pageControl = nullptr;
    QWidget* m_tsMessages = nullptr;
    QWidget* m_tsAdoData = nullptr;
    QWidget* m_tsBatchData = nullptr;
    QTabWidget* m_pgBatchResults = nullptr;
    QTableView* m_dbgData = nullptr;
    QToolBar* m_toolBar = nullptr;
    QList<QLabel*> m_panels;
    bool m_fillingBox = false;

    QAction* m_actParseSQLCmd = nullptr;
    QAction* m_actExecDmoCmd = nullptr;
    QAction* m_actSelectEdit = nullptr;
    QAction* m_actExecDmoAllCmd = nullptr;
    QAction* m_actCancelQuery = nullptr;
    QAction* m_actCommitTrans = nullptr;
    QAction* m_actRollBackTrans = nullptr;
    QAction* m_actExportData = nullptr;
    QAction* m_actRefreshDbList = nullptr;
    QAction* m_actRecordCount = nullptr;
    QAction* m_actCopyFieldValue = nullptr;
    QAction* m_actCopyMsgTextToClipboard = nullptr;
    QAction* m_actSelectAllMsgText = nullptr;
};

// Opens a console window in the main window for the connection and database: its own server
// session and recordset connection. None (the reason in the main window's Error()) on failure.
class TfrmMain;
QWidget* OpenQueryConsoleWindow(TfrmMain& main, const TRegisteredConnection& connection, const QString& database);

} // namespace tessaly
