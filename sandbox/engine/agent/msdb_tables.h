// Reads and writes of the agent's msdb tables shared by the job procedures and the agent.
#pragma once

#include <functional>
#include <optional>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include "sandbox/engine/agent/job_schedule.h"

struct sqlite3;

namespace tessaly::sandbox {

// One row of sysjobsteps, as the agent follows it.
struct JobStepRow {
    int stepId = 0;
    QString name;
    QString subsystem;
    QString command;
    QString databaseName;
    QString databaseUserName;
    int onSuccessAction = 1;
    int onSuccessStep = 0;
    int onFailAction = 2;
    int onFailStep = 0;
    int retryAttempts = 0;
    int retryInterval = 0; // minutes
};

// One row of sysjobhistory.
struct JobHistoryRow {
    QString jobId;
    int stepId = 0;
    QString stepName;
    int messageId = 0;
    int severity = 0;
    QString message;
    int runStatus = 0; // 0 failed, 1 succeeded, 2 retry, 3 cancelled, 4 in progress
    QDateTime started;
    qint64 durationSeconds = 0;
    int retries = 0;
};

// The agent's tables of msdb on one connection, attached as `schema`.
class MsdbTables {
public:
    MsdbTables(sqlite3* db, QString schema) : m_db(db), m_schema(std::move(schema)) {}

    QString table(const char* name) const; // "d4"."sysjobs"

    QString loginOfSid(const QByteArray& sid) const; // empty when the login is gone
    QByteArray sidOfLogin(const QString& login) const;
    bool loginIsSysadmin(const QString& login) const;

    QList<JobStepRow> steps(const QString& jobId) const;
    bool isTargetedLocally(const QString& jobId) const;

    // Adds a history row (the caller holds a write transaction).
    void addHistory(const JobHistoryRow& row, const QString& server);
    // The outcome of a step or of the job, kept beside them for sp_help_job and sp_help_jobstep.
    void recordStepOutcome(const QString& jobId, int stepId, int status, const QDateTime& started, qint64 seconds, int retries);
    void recordJobOutcome(const QString& jobId, int status, const QString& message, const QDateTime& started, qint64 seconds);
    void setNextRun(int scheduleId, const std::optional<QDateTime>& next);
    void deleteJob(const QString& jobId);

    // Runs `work` in a write transaction of its own.
    void write(const std::function<void()>& work);

private:
    sqlite3* m_db;
    QString m_schema;
};

QString canonicalJobId(const QString& text); // empty when the text is no uniqueidentifier
QString storedNow(const QDateTime& moment);  // a datetime in the engine's stored form

} // namespace tessaly::sandbox
