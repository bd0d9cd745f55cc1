#pragma once

#include <functional>
#include <memory>
#include <QString>

#include "server/server_event_sinks.h"

class QComboBox;
class QLineEdit;
class QToolButton;
#include "shell/manager_window.h"
#include "shell/zan_dialog.h"

namespace tessaly {

class TSQLServer;
class TfrmProgress;
class TfrmSQLServerEventsDialog;

// The backup and restore dialogs' sink: percent moves the progress form's bar and label, the
// completion message is kept by the dialog. Called on the GUI thread.
class TZanBackupSink : public IZanBackupSink {
public:
    TZanBackupSink(TfrmProgress* progress, TfrmSQLServerEventsDialog* dialog) : m_progress(progress), m_dialog(dialog) {}
    void PercentComplete(const QString& message, int percent) override;
    void NextMedia(const QString&) override {}
    void Complete(const QString& message) override;

private:
    TfrmProgress* m_progress;
    TfrmSQLServerEventsDialog* m_dialog;
};
using TZanRestoreSink = TZanBackupSink;

// A server dialog on a database session: one given here, else the one of its server.
class TfrmDbSessionDialog : public TfrmSQLServerDialog {
    Q_OBJECT
public:
    using TfrmSQLServerDialog::TfrmSQLServerDialog;

    TSQLServer* Session() const;
    void SetSession(TSQLServer* session) { m_session = session; }
    bool CanApply() const override { return Session() != nullptr; }

private:
    TSQLServer* m_session = nullptr;
};

// A server dialog whose operation runs long on the server and reports progress: the operation runs
// on a worker thread with the dialog's session while the progress form shows its events.
class TfrmSQLServerEventsDialog : public TfrmDbSessionDialog {
    Q_OBJECT
public:
    explicit TfrmSQLServerEventsDialog(QWidget* parent = nullptr);
    ~TfrmSQLServerEventsDialog() override;

    QString CompletionMessage() const { return m_completionMessage; }
    void SetCompletionMessage(const QString& message) { m_completionMessage = message.trimmed(); }
    // The progress form while an operation runs, else none.
    TfrmProgress* Progress() const { return m_progress; }

signals:
    // Each percent event after the bar moved (tests and screenshots wait on it).
    void ProgressMoved(int percent);

protected:
    // Shows the progress form captioned `caption` and runs `operation` on a worker thread, waiting
    // for it without blocking the screen; returns its result.
    bool RunWithEvents(const QString& caption, const std::function<bool(IZanBackupSink*)>& operation);
    // The same for any operation: `prepare` sets up the progress form (and makes the sinks that
    // report to it, which must outlive this call); the worker's last queued events are delivered
    // before the form goes.
    bool RunOnWorker(const QString& caption, const std::function<void(TfrmProgress&)>& prepare,
                     const std::function<bool()>& operation);
    // A group holding a file's edit and its "..." button, added to the body.
    void AddFileBox(const QString& title, QLineEdit*& edit, QToolButton*& button);
    // Lists the server's databases (tempdb left out) and selects `database`; false with the error.
    bool FillDatabases(QComboBox* combo, const QString& database);
    // Asks `chooser` for a file starting in the options' backup folder (else `fallback`) and keeps
    // the chosen file's folder as that option; empty when nothing was chosen.
    QString ChooseInBackupFolder(const std::function<QString(const QString&)>& chooser, const QString& fallback);
    // OK runs the operation and keeps the dialog open, whatever the outcome.
    void accept() override;
    bool IsModified() const override { return true; }

private:
    friend class TZanBackupSink;
    QString m_completionMessage;
    TfrmProgress* m_progress = nullptr;
};

} // namespace tessaly
