#pragma once

#include <memory>
#include <vector>
#include <QString>

#include "server/job_step.h"
#include "server/zan_schedule.h"

namespace tessaly {

// Notification levels of a job.
namespace NotifyLevel {
constexpr int Never = 0;
constexpr int OnSuccess = 1;
constexpr int OnFailure = 2;
constexpr int Always = 3;
} // namespace NotifyLevel

// An agent job with its steps and schedules, edited offline and sent by create or alter. The
// start step is held by reference: deleting or moving other steps keeps it.
class TSQLServerJob : public TZanJobObject {
public:
    explicit TSQLServerJob(bool isNew = true) : TZanJobObject(isNew) { Clear(); }
    QString ClassName() const override { return QStringLiteral("TSQLServerJob"); }
    void Clear() override;

    QString Name() const { return m_name; }
    void SetName(const QString& value) { Set(m_name, value); }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value) { Set(m_enabled, value); }
    QString Category() const { return m_category; }
    void SetCategory(const QString& value) { Set(m_category, value); }
    QString Owner() const { return m_owner; }
    void SetOwner(const QString& value) { Set(m_owner, value); }
    QString Description() const { return m_description; }
    void SetDescription(const QString& value) { Set(m_description, value); }
    QString DateCreated;       // read only, as the server shows it
    QString DateLastModified;  // read only

    // The start step's position (1-based); 1 when the job has no steps.
    int StartStepID() const;
    TJobStep* StartStep() const { return m_startStep; }
    void SetStartStep(TJobStep* step);
    // The step at that position becomes the start step (kept as a number until steps exist).
    void SetStartStepID(int id);

    // An operator text containing "unknown" (the server's "(unknown)") is kept empty.
    QString OperatorToEmail() const { return m_operatorToEmail; }
    void SetOperatorToEmail(const QString& value);
    int EmailLevel() const { return m_emailLevel; }
    void SetEmailLevel(int value) { Set(m_emailLevel, value); }
    QString OperatorToPage() const { return m_operatorToPage; }
    void SetOperatorToPage(const QString& value);
    int PageLevel() const { return m_pageLevel; }
    void SetPageLevel(int value) { Set(m_pageLevel, value); }
    QString OperatorToNetSend() const { return m_operatorToNetSend; }
    void SetOperatorToNetSend(const QString& value);
    int NetSendLevel() const { return m_netSendLevel; }
    void SetNetSendLevel(int value) { Set(m_netSendLevel, value); }
    int EventLogLevel() const { return m_eventLogLevel; }
    void SetEventLogLevel(int value) { Set(m_eventLogLevel, value); }
    int DeleteLevel() const { return m_deleteLevel; }
    void SetDeleteLevel(int value) { Set(m_deleteLevel, value); }

    const std::vector<std::unique_ptr<TJobStep>>& Steps() const { return m_steps; }
    const std::vector<std::unique_ptr<TZanJobSchedule>>& Schedules() const { return m_schedules; }
    const std::vector<std::unique_ptr<TJobStep>>& DeletedSteps() const { return m_deletedSteps; }
    const std::vector<std::unique_ptr<TZanJobSchedule>>& DeletedSchedules() const { return m_deletedSchedules; }
    QString StoredName;
    int LoadedStepCount = 0;
    int LoadedScheduleCount = 0;

    // Appends (the job takes it) and renumbers.
    TJobStep* AddStep(std::unique_ptr<TJobStep> step);
    TZanJobSchedule* AddSchedule(std::unique_ptr<TZanJobSchedule> schedule);
    void RenumberSteps();
    // Removes a step; steps that went to it go to the next step instead, and a removed start step
    // passes the start to the first step.
    bool DeleteStep(TJobStep* step);
    bool DeleteSchedule(TZanJobSchedule* schedule);
    bool MoveStepUp(TJobStep* step);
    bool MoveStepDown(TJobStep* step);
    int IndexOfStep(const TJobStep* step) const;
    int IndexOfSchedule(const TZanJobSchedule* schedule) const;
    // None for an ID of 0 or less, or one no step has.
    TJobStep* FindStepByID(int id) const;
    bool StepsChanged() const;
    bool SchedulesChanged() const;
    // Anything at all to send: the job's own fields, its steps or its schedules.
    bool AnythingChanged() const { return IsModified() || StepsChanged() || SchedulesChanged(); }
    // Turns each step's loaded target IDs into references, and the start step number likewise.
    void ResolveStepTargets();
    // The last step cannot go to a next step: it quits with success instead.
    void FixLastStep();
    void ClearNew() override;
    void ClearModified() override;
    // After a load or a successful save: the stored names and counts follow the model, nothing is
    // new or modified, and the deleted lists are empty.
    void MarkSaved();

private:
    QString m_name;
    bool m_enabled = true;
    QString m_category;
    QString m_owner;
    QString m_description;
    int m_startStepId = 1;
    TJobStep* m_startStep = nullptr;
    QString m_operatorToEmail;
    int m_emailLevel = 0;
    QString m_operatorToPage;
    int m_pageLevel = 0;
    QString m_operatorToNetSend;
    int m_netSendLevel = 0;
    int m_eventLogLevel = 0;
    int m_deleteLevel = 0;
    std::vector<std::unique_ptr<TJobStep>> m_steps;
    std::vector<std::unique_ptr<TZanJobSchedule>> m_schedules;
    std::vector<std::unique_ptr<TJobStep>> m_deletedSteps;
    std::vector<std::unique_ptr<TZanJobSchedule>> m_deletedSchedules;
};

} // namespace tessaly
