// Steps of agent jobs and the kinds of step a server offers.
#include "server/job_step.h"

namespace tessaly {

// Resets the step to a TSQL step that quits with failure when it fails and goes to the next step
// when it succeeds, with no go-to targets and flags set to overwrite.
void TJobStep::Clear()
{
    TZanJobObject::Clear();
    m_cmdExecSuccessCode = 0;
    m_stepId = 0;
    m_subSystem = QStringLiteral("TSQL");
    m_onFailAction = StepAction::QuitWithFailure;
    m_onSuccessAction = StepAction::GotoNextStep;
    m_retryAttempts = 0;
    m_retryInterval = 0;
    m_onFailStep = nullptr;
    m_onSuccessStep = nullptr;
    m_flags = 0;
}

// The flags go back to 0 for every kind. For ActiveScripting, m_databaseName holds the script
// language (IsVBScript reads it), so it is kept while the success code, output file and user are
// emptied. CmdExec drops the database and user, and TSQL drops only the success code. Any other
// subsystem changes only the flags.
void TJobStep::SetSubSystem(const QString& value)
{
    Set(m_subSystem, value);
    m_flags = 0;
    if (IsScriptStep()) {
        m_cmdExecSuccessCode = 0;
        m_outputFileName.clear();
        m_databaseUserName.clear();
    } else if (IsCmdExec()) {
        m_databaseName.clear();
        m_databaseUserName.clear();
    } else if (IsTSQL()) {
        m_cmdExecSuccessCode = 0;
    }
}

void TJobStep::SetDatabaseUserName(const QString& value)
{
    const QString user = value.trimmed();
    // The match is case-insensitive. For example, " SELF " is stored as an empty string.
    Set(m_databaseUserName, user.compare(QLatin1String("Self"), Qt::CaseInsensitive) == 0 ? QString() : user);
}

void TJobStep::SetOnFailStep(TJobStep* step)
{
    m_onFailStep = step;
    // Clearing a target sets the action to GotoNextStep, even if it was a quit action before.
    Set(m_onFailAction, step ? StepAction::GotoStep : StepAction::GotoNextStep);
}

void TJobStep::SetOnSuccessStep(TJobStep* step)
{
    m_onSuccessStep = step;
    Set(m_onSuccessAction, step ? StepAction::GotoStep : StepAction::GotoNextStep);
}

// Checks the two targets independently, so a step whose success and failure both point at `step`
// loses both.
void TJobStep::ForgetTarget(const TJobStep* step)
{
    if (m_onFailStep == step)
        SetOnFailStep(nullptr);
    if (m_onSuccessStep == step)
        SetOnSuccessStep(nullptr);
}

const QList<QPair<QString, int>>& TJobStep::ActionNames()
{
    // Built once and shared. GotoStep is left out because it needs a target step.
    static const QList<QPair<QString, int>> names{{QStringLiteral("Goto Next Step"), StepAction::GotoNextStep},
                                                  {QStringLiteral("Quit With Failure"), StepAction::QuitWithFailure},
                                                  {QStringLiteral("Quit With Success"), StepAction::QuitWithSuccess}};
    return names;
}

QString TJobStep::ActionText(int action, const TJobStep* target) const
{
    switch (action) {
    // Action 0 reads as "Unknown", while any unlisted code reads as "Unknown Action".
    case 0: return QStringLiteral("Unknown");
    case StepAction::QuitWithSuccess: return QStringLiteral("Quit With Success");
    case StepAction::QuitWithFailure: return QStringLiteral("Quit With Failure");
    case StepAction::GotoNextStep: return QStringLiteral("Goto Next Step");
    case StepAction::GotoStep:
        // Example: a target with ID 3 named "Backup" gives "Goto Step: 3 - Backup". GotoStep with
        // no target gives "Unknown step".
        return target ? QStringLiteral("Goto Step: %1 - %2").arg(target->StepID()).arg(target->Name())
                      : QStringLiteral("Unknown step");
    default: return QStringLiteral("Unknown Action");
    }
}

void TJobStepTypeInfo::Add(const QString& subSystem, const QString& displayName)
{
    // Both lists grow together, so an index means the same kind of step in each.
    SubSystems << subSystem;
    DisplayNames << displayName;
}

QString TJobStepTypeInfo::DisplayNameOf(const QString& subSystem) const
{
    // Unlike IsSupported, this lookup is case-sensitive, and with duplicates the first match wins.
    const int index = SubSystems.indexOf(subSystem);
    return index < 0 ? QString() : DisplayNames.value(index);
}

QString TJobStepTypeInfo::SubSystemOf(const QString& displayName) const
{
    const int index = DisplayNames.indexOf(displayName);
    return index < 0 ? QString() : SubSystems.value(index);
}

bool TJobStepTypeInfo::IsSupported(const QString& subSystem)
{
    for (const char* name : {"TSQL", "CmdExec", "ActiveScripting"})
        if (subSystem.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TJobStepTypeInfo::RemoveUnsupported()
{
    // Walking backwards keeps removeAt from shifting the entries still to be visited, and the same
    // index is removed from both lists to keep them paired.
    for (int i = int(SubSystems.size()) - 1; i >= 0; --i)
        if (!IsSupported(SubSystems[i])) {
            SubSystems.removeAt(i);
            DisplayNames.removeAt(i);
        }
}

} // namespace tessaly
