// The server manager's side of the agent's explorers: the job dialog, deleting, starting and
// stopping jobs, and starting, stopping and purging the agent.
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "server/agent_state_poller.h"
#include "server/object_kinds.h"
#include "server/sql_server.h"
#include "server/sql_server_jobs.h"
#include "shell/explorers/model_explorer.h"
#include "shell/kind_icons.h"
#include "shell/main_window.h"
#include "shell/manager_window.h"
#include "shell/server_browser.h"
#include "shell/shell_support.h"

namespace tessaly {

namespace {

bool Confirmed(const QString& question)
{
    return AskQuestion(question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

} // namespace

// Runs one job or agent command against the current server session and does nothing when there is
// none. After a delete, start, stop or purge, the explorer page is reloaded whether or not the
// server call succeeded, so the list always shows what the server now holds.
void TfrmManager::RunJobCommand(ExplorerCommandId id, const QString& job)
{
    TSQLServer* session = Server() ? Server()->Session() : nullptr;
    if (!session)
        return;
    TSQLServerJobs agent(*session);
    // The job is the row selected in the jobs list, whichever page of the explorer is showing.
    QString name = job.trimmed();
    // When the current explorer is a model explorer with at least one page and one list, the
    // selected row's first cell replaces the name passed in. A selection of -1, or one past the
    // end of the rows, gives an empty name, and the job commands below then return without asking.
    if (auto* explorer = qobject_cast<TfrmModelExplorer*>(m_currentExplorer.data());
        explorer && !explorer->Model().Pages().isEmpty() && !explorer->Model().Pages()[0].lists.isEmpty()) {
        const QList<ExplorerRow>& rows = explorer->Model().Pages()[0].lists[0].Rows();
        const int row = explorer->Model().SelectedRow();
        name = row >= 0 && row < rows.size() ? rows[row].cells.value(0).trimmed() : QString();
    }
    // The session's error text is shown only for a failed call; a success stays silent.
    const auto showSession = [session](bool ok) {
        if (!ok)
            ShowMessageBox(MessageBoxKind::Error, session->ErrorMessage());
    };
    switch (id) {
    case ExplorerCommandId::NewJob:
    case ExplorerCommandId::EditJob:
        // NewJob opens the dialog with an empty name, while EditJob needs a selected job. The page
        // reloads only when the dialog returns true; a false result shows the main window's error
        // only if its code is nonzero.
        if (id == ExplorerCommandId::EditJob && name.isEmpty())
            return;
        if (Main()->OpenJobDialog(*this, id == ExplorerCommandId::NewJob ? QString() : name))
            ReloadExplorerPage();
        else if (Main()->Error().Code)
            Main()->Error().Show();
        break;
    case ExplorerCommandId::DeleteJob:
        if (name.isEmpty() || !Confirmed(QStringLiteral("Delete job '") + name + QStringLiteral("' ?")))
            return;
        showSession(agent.DeleteJob(name));
        ReloadExplorerPage();
        break;
    case ExplorerCommandId::StartJob:
        if (name.isEmpty() || !Confirmed(QStringLiteral("Start job '") + name + QStringLiteral("' ?")))
            return;
        showSession(agent.StartJob(name));
        ReloadExplorerPage();
        break;
    case ExplorerCommandId::StopJob:
        if (name.isEmpty() || !Confirmed(QStringLiteral("Stop job '") + name + QStringLiteral("' ?")))
            return;
        showSession(agent.StopJob(name));
        ReloadExplorerPage();
        break;
    case ExplorerCommandId::StartAgent:
    case ExplorerCommandId::StopAgent:
        // Start and Stop share ChangeAgentState, which waits for the agent to reach the requested
        // state.
        ChangeAgentState(id == ExplorerCommandId::StartAgent);
        break;
    case ExplorerCommandId::PurgeJobHistory:
        // Purging applies to the whole agent, so it needs no selected job.
        if (!Confirmed(QStringLiteral("Purge SQL Server agent job history ?")))
            return;
        showSession(agent.PurgeJobHistory());
        ReloadExplorerPage();
        break;
    default:
        break;
    }
}

// Asks the server to start or stop the agent, then hands the wait to a TAgentStatePoller that
// reads the agent status through the same session. Only one poller runs at a time: while
// m_agentPoller is set, any further call returns at once.
void TfrmManager::ChangeAgentState(bool start)
{
    TSQLServer* session = Server() ? Server()->Session() : nullptr;
    if (!session || m_agentPoller)
        return;
    TSQLServerJobs agent(*session);
    if (!(start ? agent.StartAgent() : agent.StopAgent())) {
        ShowMessageBox(MessageBoxKind::Error, session->ErrorMessage());
        return;
    }
    SetProcessingText(start ? QStringLiteral("Starting ...") : QStringLiteral("Stopping ..."));
    // The explorer stays disabled until the finish handler below enables it again.
    if (m_currentExplorer)
        m_currentExplorer->setEnabled(false);
    // The reader builds a fresh TSQLServerJobs on each poll and reports the status through the int
    // reference, returning the call's success.
    m_agentPoller = new TAgentStatePoller(
        [session](int& state) {
            TSQLServerJobs reader(*session);
            return reader.GetAgentStatus(state);
        },
        this);
    // The icon follows the last state read rather than the requested one. The poller is cleared
    // before the UI is restored, so ChangeAgentState accepts a new call as soon as this handler
    // has run.
    connect(m_agentPoller, &TAgentStatePoller::finished, this, [this](bool) {
        const int state = m_agentPoller->LastState();
        m_agentPoller->deleteLater();
        m_agentPoller = nullptr;
        SetProcessing(false);
        if (m_currentExplorer)
            m_currentExplorer->setEnabled(true);
        ShowAgentRunning(state == AgentStatus::Running);
        ReloadExplorerPage();
        UpdateActions();
    });
    // The finish handler is connected before Start, so the signal is caught however soon it comes.
    m_agentPoller->Start(start ? AgentStatus::Running : AgentStatus::Stopped);
}

// Visits every node of the tree and sets the icon of each agent node, using the running image or
// the kind's ordinary icon.
void TfrmManager::ShowAgentRunning(bool running)
{
    for (QTreeWidgetItemIterator it(m_treeView); *it; ++it)
        if (KindOf(*it) == ObjectKind::SqlServerAgent)
            (*it)->setIcon(0, running ? ImageListIcon(Image::AgentRunning) : KindIcon(ObjectKind::SqlServerAgent));
}

} // namespace tessaly
