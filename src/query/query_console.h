#pragma once

#include <memory>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "foundation/zan_object.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/ado/recordset_model.h"
#include "query/query_data_pager.h"
#include "query/query_threads.h"
#include "query/result_cell_text.h"
#include "server/sql_server.h"
#include "sqltext/sql_cmd_extractor.h"

namespace tessaly {

// The options a console reads when it opens.
struct TConsoleSettings {
    QString ProviderName = QStringLiteral("SQLOLEDB.1");
    int CommandTimeout = 30;       // seconds, for the server session's runs
    int AdoConnectTimeout = 15;    // seconds
    int AdoCommandTimeout = 30;    // seconds
    bool ImplicitTransaction = false;
    bool AlwaysShowTime = false;
    QString DateTimeFormat;
    bool ShowGridBands = true;
};

enum class TConsoleRun { Parse, Execute, SelectEdit, ExecuteAll };
enum class TConsolePage { Messages, AdoData, BatchData };
enum class TCloseAnswer { Close, AskCommit, RefuseExecuting };

// Which of the console's commands are available.
struct TConsoleActions {
    bool Parse = false, Execute = false, SelectEdit = false, ExecuteAll = false, Cancel = false;
    bool Commit = false, Rollback = false, ExportData = false, RecordCount = false, RefreshDbList = false;
    bool Copy = false, ChangeDatabase = false, Close = false;
    bool SelectAllMessages = false;
};

// The query console without its window: one server session for the batch runs and one recordset
// connection for Select & Edit, the database it works in, what runs (selection, the command at the
// caret, or all), the run on a worker with cancel, transactions, the result sets of the last batch
// and the texts of the message pane and the status bar. The window only shows what this says.
class TQueryConsole : public QObject, public TZanObject {
    Q_OBJECT
public:
    // The session is connected; `adoFactory` opens the recordset connection (sql::connect when empty).
    TQueryConsole(std::unique_ptr<TSQLServer> session, TConsoleSettings settings, ado::SessionFactory adoFactory = {},
                  QObject* parent = nullptr);
    // The same on a session the console's window owns; it outlives the console.
    TQueryConsole(TSQLServer* session, TConsoleSettings settings, ado::SessionFactory adoFactory = {},
                  QObject* parent = nullptr);
    ~TQueryConsole() override;

    QString ClassName() const override { return QStringLiteral("TQueryConsole"); }

    // --- opening ---
    QString DatabaseName;
    // How the caption names the server; the session's server name when empty.
    QString ServerDisplayName;
    bool OpenConsole();
    bool Connect();
    bool LoadDatabaseList();
    const QStringList& Databases() const { return m_databases; }
    // Switches to another database; on failure the console is back on the previous one and the
    // reason is in Error().
    bool ChangeDatabase(const QString& name);
    bool RefreshDatabaseList();

    // --- the editor ---
    TextSource* Editor = nullptr; // not owned
    int GutterLine() const { return m_gutterLine; } // -1: none marked

    // --- runs ---
    void Execute(TConsoleRun run);
    void CancelQuery();
    bool Executing() const { return m_executing; }
    // Blocks until the running worker (if any) has reported; for closing and tests.
    void WaitForWorker();

    bool CommitTransaction();
    bool RollbackTransaction();
    int OpenTransactions() const { return m_openTransactions; }
    bool ImplicitTransactionOn() const { return m_implicitTransactionOn; }

    TCloseAnswer CloseQuery() const;
    TConsoleActions Actions() const;

    // --- what the window shows ---
    QString Caption() const;
    QString MessageText() const { return m_messages.join(QStringLiteral("\n")); }
    TConsolePage CurrentPage() const { return m_page; }
    bool AdoPageVisible() const { return m_adoPageVisible; }
    bool BatchPageVisible() const { return m_batchPageVisible; }
    QString StatusPanel(int panel) const { return m_status.value(panel); }
    void SetStatusPanel(int panel, const QString& text);
    QString BusyText() const { return m_busyText; }
    const QList<TQueryDataPager*>& ResultPagers() const { return m_pagers; }
    ado::RecordsetModel* AdoModel() { return &m_adoModel; }
    ado::Recordset& AdoQuery() { return m_recordset; }
    TSQLServer* Session() const { return m_session; }
    const TConsoleSettings& Settings() const { return m_settings; }
    const TResultCellText& CellText() const { return m_cellText; }
    bool RecordCount();
    // Before another text is loaded: the results and messages of the last run go.
    void ClearResults();

signals:
    void MessagesReset();
    void MessageAppended(const QString& text);
    void PageChanged();
    void StatusChanged();
    void ActionsChanged();
    void ResultsReset();
    void ResultSetAdded(tessaly::TQueryDataPager* pager);
    void AdoDataReady();
    void DatabaseChanged(const QString& name);
    void GutterChanged(int line);
    void RunFinished();

private:
    void ClearMessages();
    void AppendMessage(const QString& text);
    void ShowPage(TConsolePage page);
    void ResetResults();
    void SetBusy(const QString& text);
    bool GetCommandText(bool executeAll, QStringList& lines);
    void MarkGutter(int line);
    void StartWorker(TQueryWorker* worker, void (TQueryConsole::*done)());
    void RunImplicitTransaction();
    void ShowRunError(const QString& text);
    void DmoDone();
    void AdoDone();
    void OnBatchStarted(int batch);
    void OnResultSetStarted(const TResultSetHandle& set);
    void OnRowsArrived(const TResultSetHandle& set);
    sql::Session* RunSession() const;
    bool EndTransaction(const QString& statement, bool showFailure);
    void FinishRun();

    std::unique_ptr<TSQLServer> m_ownedSession;
    TSQLServer* m_session = nullptr;
    TConsoleSettings m_settings;
    ado::Connection m_adoConnection;
    ado::Recordset m_recordset;
    ado::RecordsetModel m_adoModel;
    TSQLCmdExtractor m_extractor;
    TResultCellText m_cellText;
    QStringList m_databases;
    QStringList m_messages;
    QStringList m_status = QStringList(8);
    QString m_busyText;
    TConsolePage m_page = TConsolePage::Messages;
    bool m_adoPageVisible = false;
    bool m_batchPageVisible = false;
    QList<TQueryDataPager*> m_pagers;
    QPointer<TQueryWorker> m_worker;
    QTimer m_cancelRepeat;
    TConsoleRun m_run = TConsoleRun::Execute;
    bool m_executing = false;
    bool m_implicitTransactionOn = false;
    bool m_implicitRun = false;
    int m_openTransactions = 0;
    int m_gutterLine = -1;
};

} // namespace tessaly
