// The model of the job dialog: the lists it offers (owners, categories, step types, databases,
// operators), the job it edits, the rows of its step and schedule lists, and create or alter.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "foundation/zan_object.h"
#include "server/sql_server_jobs.h"

namespace tessaly {

class TSQLServer;

// What the "General" and "Notifications" pages hold.
struct TJobGeneralFields {
    QString name;
    QString owner;
    QString category;
    QString description;
    bool enabled = true;
    QString emailOperator, pageOperator, netSendOperator;
    int emailLevel = NotifyLevel::OnFailure;
    int pageLevel = NotifyLevel::OnFailure;
    int netSendLevel = NotifyLevel::OnFailure;
    bool writeEventLog = false;
    int eventLogLevel = NotifyLevel::OnFailure;
    bool autoDelete = false;
    int deleteLevel = NotifyLevel::Always;
};

class TJobDialogModel {
public:
    TJobDialogModel(TSQLServer& session, bool isNew);

    TZanError& Error() { return m_error; }
    bool IsNew() const { return m_isNew; }
    TSQLServerJob& Job() { return m_job; }
    TSQLServerJobs& Agent() { return m_agent; }
    // "New Job - server" or "Edit Job - server".
    QString Caption(const QString& serverName) const;

    // "When the job succeeds" 1, "When the job fails" 2, "Whenever the job completes" 3.
    static const QList<QPair<QString, int>>& Levels();
    // The category the server calls "[Uncategorized (Local)]", found whatever its letter case.
    static constexpr const char* DefaultCategory = "[Uncategorized (Local)]";

    // Fills the lists once; a failure leaves its message in Error().
    bool Prepare();
    QStringList Owners;
    QString ConnectedLogin;
    QStringList Categories;
    QStringList Databases;
    QStringList Operators;
    TJobStepTypeInfo StepTypes;
    // The index of a category in Categories, compared without regard to case; -1 when absent.
    int CategoryIndex(const QString& name) const;

    // An existing job by name: LoadJob through the session.
    bool Load(const QString& name);
    // What the pages show: the new job's defaults or the loaded job.
    TJobGeneralFields General() const;
    // Copies the pages into the job; a notification without an operator gets level 0.
    void CopyToJob(const TJobGeneralFields& fields);
    static bool CanApply(const TJobGeneralFields& fields);
    // Create (a new job, after which the model edits it as existing) or alter.
    bool Apply();

    // The lists' rows: ID, name, type, success and failure actions; ID, name, enabled, description.
    QStringList StepRow(const TJobStep& step) const;
    static QStringList ScheduleRow(const TZanJobSchedule& schedule);

private:
    TSQLServer& m_session;
    TSQLServerJobs m_agent;
    TSQLServerJob m_job;
    bool m_isNew;
    TZanError m_error;
};

} // namespace tessaly
