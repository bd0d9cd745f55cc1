/*
 * Runs a dialog's long server operation on a worker thread while a progress form on the GUI thread
 * shows its events. RunWithEvents uses RunOnWorker's prepare step to build a TZanBackupSink that
 * moves the progress form and keeps the completion message, plus a TQueuedBackupSink made from it,
 * which the operation receives. RunOnWorker shows the form, starts the operation with QtConcurrent
 * and spins a local event loop until the future finishes; Progress() points at the form only
 * during that call. The remaining members are helpers the derived dialogs share.
 */
#include "designers/db_events_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include "server/object_kinds.h"
#include "server/sql_server.h"
#include "shell/kind_icons.h"
#include "shell/main_window.h"
#include "shell/manager_window.h"
#include "shell/progress_form.h"
#include "shell/server_browser.h"

namespace tessaly {

// Bar and label move first, then repaint() draws them at once instead of waiting for a paint
// event, then ProgressMoved is emitted; a null form or dialog is skipped.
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

// A session given through SetSession wins; otherwise the server's, or null without a server, which
// makes CanApply false.
TSQLServer* TfrmDbSessionDialog::Session() const
{
    if (m_session)
        return m_session;
    return Server() ? Server()->Session() : nullptr;
}

bool TfrmSQLServerEventsDialog::RunWithEvents(const QString& caption, const std::function<bool(IZanBackupSink*)>& operation)
{
    // Optionals because both sinks need the progress form, which only exists inside RunOnWorker;
    // living in this frame, they outlive the worker as RunOnWorker's prepare rule requires.
    std::optional<TZanBackupSink> sink;
    std::optional<TQueuedBackupSink> queued;
    return RunOnWorker(
        caption,
        [&](TfrmProgress& progress) {
            sink.emplace(&progress, this);
            queued.emplace(*sink, &progress);
        },
        [&] { return operation(&*queued); });
}

bool TfrmSQLServerEventsDialog::RunOnWorker(const QString& caption, const std::function<void(TfrmProgress&)>& prepare,
                                            const std::function<bool()>& operation)
{
    // Cleared so a message left by an earlier run never shows after this one.
    m_completionMessage.clear();
    TfrmProgress progress(this);
    progress.setWindowTitle(caption);
    progress.SetCancelVisible(false);
    // Set before prepare runs, so Progress() answers while sinks are built and the operation runs;
    // reset once the form is closed.
    m_progress = &progress;
    prepare(progress);
    progress.show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QFutureWatcher<bool> watcher;
    QEventLoop loop;
    connect(&watcher, &QFutureWatcher<bool>::finished, &loop, &QEventLoop::quit);
    // Capturing `operation` by reference holds because this function does not return before the
    // future has finished.
    watcher.setFuture(QtConcurrent::run([&operation] { return operation(); }));
    // Skipped when the future has already finished, so exec() is not left waiting for a quit.
    if (!watcher.isFinished())
        loop.exec();
    // the worker's last events are queued behind its end: deliver them before the form goes
    QCoreApplication::sendPostedEvents(&progress);
    QApplication::restoreOverrideCursor();
    progress.close();
    m_progress = nullptr;
    return watcher.result();
}

void TfrmSQLServerEventsDialog::AddFileBox(const QString& title, QLineEdit*& edit, QToolButton*& button)
{
    auto* box = new QGroupBox(title, this);
    auto* layout = new QHBoxLayout(box);
    edit = new QLineEdit(box);
    edit->setObjectName(QStringLiteral("FileFullName"));
    button = new QToolButton(box);
    button->setText(QStringLiteral("..."));
    layout->addWidget(edit, 1);
    layout->addWidget(button);
    Body()->addWidget(box);
}

bool TfrmSQLServerEventsDialog::FillDatabases(QComboBox* combo, const QString& database)
{
    TSQLServer* session = Session();
    // Loads the session's name list; on failure the session's own message is folded into the error
    // text.
    if (!session->GetDatabasesList()) {
        Error().SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot load database list. %s"), {session->ErrorMessage()}));
        return false;
    }
    // Blocks the combo's signals so clearing and refilling fire no selection handlers.
    const QSignalBlocker block(combo);
    combo->clear();
    for (const QString& name : session->NameList.Names())
        if (name.compare(QLatin1String("tempdb"), Qt::CaseInsensitive) != 0)
            combo->addItem(KindIcon(ObjectKind::Database), name);
    // MatchFixedString compares case-insensitively; a name not found gives -1, which qMax turns
    // into 0, the first database.
    combo->setCurrentIndex(qMax(0, combo->findText(database, Qt::MatchFixedString)));
    return true;
}

QString TfrmSQLServerEventsDialog::ChooseInBackupFolder(const std::function<QString(const QString&)>& chooser, const QString& fallback)
{
    TfrmMain* main = TfrmMain::Instance();
    QString folder = main ? main->AppOptions().BackupDir : QString();
    // An empty option falls back to `fallback`; a null chooser yields an empty result and stores
    // nothing.
    if (folder.isEmpty())
        folder = fallback;
    const QString chosen = chooser ? chooser(folder) : QString();
    if (!chosen.isEmpty() && main)
        main->AppOptions().BackupDir = QFileInfo(chosen).absolutePath();
    return chosen;
}

void TfrmSQLServerEventsDialog::accept()
{
    // The base accept is never called, so the dialog stays open after OK whether Apply succeeds or
    // not.
    if (!Apply())
        Error().Show();
}

} // namespace tessaly
