// The agent job model: its fields, its steps with their targets, its schedules.
#include "server/sql_server_job.h"

namespace tessaly {

namespace {

// An operator value containing 'unknown', in any case, is stored as empty.
QString operatorText(const QString& value)
{
    return value.contains(QLatin1String("unknown"), Qt::CaseInsensitive) ? QString() : value;
}

// Compares by pointer identity, not by value; returns -1 when the item is absent or null.
template <class T>
int indexIn(const std::vector<std::unique_ptr<T>>& list, const T* item)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == item)
            return int(i);
    return -1;
}

} // namespace

// Resets to an enabled job that starts at step 1 with no steps, schedules or pending deletions;
// the loaded counts go to 0, so StepsChanged and SchedulesChanged compare against an empty job.
void TSQLServerJob::Clear()
{
    TZanJobObject::Clear();
    m_enabled = true;
    m_startStepId = 1;
    m_startStep = nullptr;
    m_emailLevel = m_pageLevel = m_netSendLevel = m_eventLogLevel = m_deleteLevel = 0;
    m_steps.clear();
    m_schedules.clear();
    m_deletedSteps.clear();
    m_deletedSchedules.clear();
    LoadedStepCount = LoadedScheduleCount = 0;
}

int TSQLServerJob::StartStepID() const
{
    // The start step pointer takes priority over the stored id, so the answer stays current after
    // renumbering or moving that step.
    return m_startStep ? m_startStep->StepID() : m_startStepId;
}

void TSQLServerJob::SetStartStep(TJobStep* step)
{
    m_startStep = step;
    // A null step resets the stored id to 1.
    Set(m_startStepId, step ? step->StepID() : 1);
}

void TSQLServerJob::SetStartStepID(int id)
{
    Set(m_startStepId, id);
    // An id that matches no step is still kept, but the pointer stays null.
    m_startStep = FindStepByID(id);
}

void TSQLServerJob::SetOperatorToEmail(const QString& value) { Set(m_operatorToEmail, operatorText(value)); }
void TSQLServerJob::SetOperatorToPage(const QString& value) { Set(m_operatorToPage, operatorText(value)); }
void TSQLServerJob::SetOperatorToNetSend(const QString& value) { Set(m_operatorToNetSend, operatorText(value)); }

TJobStep* TSQLServerJob::AddStep(std::unique_ptr<TJobStep> step)
{
    TJobStep* added = step.get();
    m_steps.push_back(std::move(step));
    // The new step goes last, so renumbering gives it the step count as its id; for example, a
    // fourth step becomes 4.
    RenumberSteps();
    return added;
}

TZanJobSchedule* TSQLServerJob::AddSchedule(std::unique_ptr<TZanJobSchedule> schedule)
{
    m_schedules.push_back(std::move(schedule));
    return m_schedules.back().get();
}

void TSQLServerJob::RenumberSteps()
{
    // Ids follow list order from 1, and SetStepID is called only on steps whose id differs.
    for (std::size_t i = 0; i < m_steps.size(); ++i)
        if (m_steps[i]->StepID() != int(i) + 1)
            m_steps[i]->SetStepID(int(i) + 1);
    if (m_startStep)
        m_startStepId = m_startStep->StepID();
}

bool TSQLServerJob::DeleteStep(TJobStep* step)
{
    Error().Clear();
    const int index = indexIn(m_steps, step);
    if (!step || index < 0) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot delete job step. %s."),
                                                   {QStringLiteral("Unassigned step object")}));
        return false;
    }
    std::unique_ptr<TJobStep> removed = std::move(m_steps[std::size_t(index)]);
    m_steps.erase(m_steps.begin() + index);
    for (const auto& other : m_steps)
        other->ForgetTarget(removed.get());
    // Deleting the start step makes the first remaining step the start, with id 1.
    if (m_startStep == removed.get()) {
        m_startStep = m_steps.empty() ? nullptr : m_steps.front().get();
        Set(m_startStepId, 1);
    }
    // A step that was never saved is destroyed here; a saved one waits in m_deletedSteps until
    // MarkSaved.
    if (!removed->IsNew())
        m_deletedSteps.push_back(std::move(removed));
    RenumberSteps();
    return true;
}

bool TSQLServerJob::DeleteSchedule(TZanJobSchedule* schedule)
{
    Error().Clear();
    const int index = indexIn(m_schedules, schedule);
    if (!schedule || index < 0) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot delete job schedule. %s."),
                                                   {QStringLiteral("Unassigned job object")}));
        return false;
    }
    std::unique_ptr<TZanJobSchedule> removed = std::move(m_schedules[std::size_t(index)]);
    m_schedules.erase(m_schedules.begin() + index);
    if (!removed->IsNew())
        m_deletedSchedules.push_back(std::move(removed));
    return true;
}

bool TSQLServerJob::MoveStepUp(TJobStep* step)
{
    Error().Clear();
    const int index = indexIn(m_steps, step);
    if (index < 0) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot move job step up. %s."),
                                                   {QStringLiteral("Unassigned step object")}));
        return false;
    }
    // The first step cannot move up, and that still counts as success.
    if (index > 0) {
        std::swap(m_steps[std::size_t(index)], m_steps[std::size_t(index) - 1]);
        step->SetStepID(step->StepID()); // the move changes the step
        RenumberSteps();
    }
    return true;
}

bool TSQLServerJob::MoveStepDown(TJobStep* step)
{
    Error().Clear();
    const int index = indexIn(m_steps, step);
    if (index < 0) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot move job step down. %s."),
                                                   {QStringLiteral("Unassigned step object")}));
        return false;
    }
    if (index + 1 < int(m_steps.size())) {
        std::swap(m_steps[std::size_t(index)], m_steps[std::size_t(index) + 1]);
        step->SetStepID(step->StepID());
        RenumberSteps();
    }
    return true;
}

int TSQLServerJob::IndexOfStep(const TJobStep* step) const { return indexIn(m_steps, step); }
int TSQLServerJob::IndexOfSchedule(const TZanJobSchedule* schedule) const { return indexIn(m_schedules, schedule); }

TJobStep* TSQLServerJob::FindStepByID(int id) const
{
    if (id <= 0)
        return nullptr;
    for (const auto& step : m_steps)
        if (step->StepID() == id)
            return step.get();
    return nullptr;
}

bool TSQLServerJob::StepsChanged() const
{
    // A count that differs from the loaded count, or any deletion, counts as a change even when no
    // step is flagged.
    if (int(m_steps.size()) != LoadedStepCount || !m_deletedSteps.empty())
        return true;
    for (const auto& step : m_steps)
        if (step->IsModified() || step->IsNew())
            return true;
    return false;
}

bool TSQLServerJob::SchedulesChanged() const
{
    if (int(m_schedules.size()) != LoadedScheduleCount || !m_deletedSchedules.empty())
        return true;
    for (const auto& schedule : m_schedules)
        if (schedule->AnyModified() || schedule->IsNew())
            return true;
    return false;
}

void TSQLServerJob::ResolveStepTargets()
{
    for (const auto& step : m_steps) {
        const int failAction = step->OnFailAction();
        const int successAction = step->OnSuccessAction();
        if (failAction == StepAction::GotoStep)
            step->SetOnFailStep(FindStepByID(step->LoadedOnFailStepID));
        if (successAction == StepAction::GotoStep)
            step->SetOnSuccessStep(FindStepByID(step->LoadedOnSuccessStepID));
        // A target the server no longer has leaves the action as it was read.
        if (failAction == StepAction::GotoStep && !step->OnFailStep())
            step->SetOnFailAction(failAction);
        if (successAction == StepAction::GotoStep && !step->OnSuccessStep())
            step->SetOnSuccessAction(successAction);
    }
    // The start step is resolved from the loaded start id after all targets are set.
    m_startStep = FindStepByID(m_startStepId);
}

void TSQLServerJob::FixLastStep()
{
    // The last step has no next step, so its 'go to next step' becomes quit with success.
    if (!m_steps.empty() && m_steps.back()->OnSuccessAction() == StepAction::GotoNextStep)
        m_steps.back()->SetOnSuccessAction(StepAction::QuitWithSuccess);
}

void TSQLServerJob::ClearNew()
{
    TZanJobObject::ClearNew();
    for (const auto& step : m_steps)
        step->ClearNew();
    for (const auto& schedule : m_schedules)
        schedule->ClearNew();
}

void TSQLServerJob::ClearModified()
{
    TZanJobObject::ClearModified();
    for (const auto& step : m_steps)
        step->ClearModified();
    for (const auto& schedule : m_schedules)
        schedule->ClearModified();
}

void TSQLServerJob::MarkSaved()
{
    // Marks the current state as loaded: trimmed names become the stored names, pending deletions
    // are dropped, counts are taken, and the flags of the job, its steps and its schedules are
    // cleared.
    StoredName = m_name.trimmed();
    for (const auto& schedule : m_schedules)
        schedule->StoredName = schedule->Name().trimmed();
    m_deletedSteps.clear();
    m_deletedSchedules.clear();
    LoadedStepCount = int(m_steps.size());
    LoadedScheduleCount = int(m_schedules.size());
    ClearNew();
    ClearModified();
}

} // namespace tessaly
