#include "designers/db_events_dialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include "server/sql_server.h"
#include "shell/manager_window.h"
#include "shell/progress_form.h"
#include "shell/server_browser.h"

namespace tessaly {

void TZanBackupSink::PercentComplete(const QString& message, int percent)
{
    if (m_progress) {
        m_progress->SetPosition(percent);
        m_progress->SetLabel(message);
        m_progress->repaint();
    }
    if (m_dialog)
        emit m_dialog->ProgressMoved(percent);
}

void TZanBackupSink::Complete(const QString& message)
{
    if (m_dialog)
        m_dialog->SetCompletionMessage(message);
}

TfrmSQLServerEventsDialog::TfrmSQLServerEventsDialog(QWidget* parent) : TfrmDbSessionDialog(parent) {}

TfrmSQLServerEventsDialog::~TfrmSQLServerEventsDialog() = default;

TSQLServer* TfrmDbSessionDialog::Session() const
{
    if (m_session)
        return m_session;
    return Server() ? Server()->Session() : nullptr;
}

bool TfrmSQLServerEventsDialog::RunWithEvents(const QString& caption, const std::function<bool(IZanBackupSink*)>& operation)
{
    m_completionMessage.clear();
    TfrmProgress progress(this);
    progress.setWindowTitle(caption);
    progress.SetCancelVisible(false);
    m_progress = &progress;
    TZanBackupSink sink(&progress, this);
    TQueuedBackupSink queued(sink, &progress);
    progress.show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QFutureWatcher<bool> watcher;
    QEventLoop loop;
    connect(&watcher, &QFutureWatcher<bool>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([&operation, &queued] { return operation(&queued); }));
    if (!watcher.isFinished())
        loop.exec();
    // the worker's last events are queued behind its end: deliver them before the form goes
    QCoreApplication::sendPostedEvents(&progress);
    QApplication::restoreOverrideCursor();
    progress.close();
    m_progress = nullptr;
    return watcher.result();
}

void TfrmSQLServerEventsDialog::accept()
{
    if (!Apply())
        Error().Show();
}

} // namespace tessaly
