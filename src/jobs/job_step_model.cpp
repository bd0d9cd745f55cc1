/*
 * Backs the job step dialog. It maps a step type's display name to a kind, builds the choices for
 * the success and failure actions, and converts between a step and the dialog's fields. The choice
 * list is built once in the constructor: the standard actions come first, then one "Goto Step"
 * entry for each other step of the job. The fields' successChoice and failureChoice are indexes
 * into that list, so Load and Save read the same entries. Save edits the referenced step in place.
 */
#include "jobs/job_step_model.h"

#include <algorithm>

namespace tessaly {

StepKind StepKindOf(const QString& displayName)
{
    // The tests run in order on the lowercase name and the first match wins. So a name holding
    // both "active" and "sql" is a script, and one holding both "command" and "sql" is a command.
    const QString name = displayName.toLower();
    if (name.contains(QLatin1String("active")))
        return StepKind::Script;
    if (name.contains(QLatin1String("command")))
        return StepKind::Command;
    if (name.contains(QLatin1String("queue reader")))
        return StepKind::QueueReader;
    if (name.contains(QLatin1String("sql")))
        return StepKind::Sql;
    return StepKind::Unknown;
}

TJobStepDialogModel::TJobStepDialogModel(TSQLServerJob& job, TJobStep& step, const TJobStepTypeInfo& types, bool isNew)
    : m_job(job)
    , m_step(step)
    , m_types(types)
    , m_isNew(isNew)
{
    // Choice order is the standard actions first, then the other steps in the job's order. The
    // step being edited is left out, so it cannot jump to itself.
    for (const auto& [text, code] : TJobStep::ActionNames())
        m_choices.append({text, code, nullptr});
    for (const auto& other : job.Steps())
        if (other.get() != &step)
            m_choices.append({QStringLiteral("Goto Step: %1 - %2").arg(other->StepID()).arg(other->Name()),
                              StepAction::GotoStep, other.get()});
}

QString TJobStepDialogModel::Caption() const
{
    return m_isNew ? QStringLiteral("New Step") : QStringLiteral("Edit Step: %1").arg(m_step.StepID());
}

QStringList TJobStepDialogModel::TypeNames() const
{
    QStringList names = m_types.DisplayNames;
    // The names are sorted ignoring case, so Load's pick of the first "sql" type follows
    // alphabetical order.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

bool TJobStepDialogModel::ShowsDatabase(const QString& typeName)
{
    const StepKind kind = StepKindOf(typeName);
    return kind == StepKind::Sql || kind == StepKind::QueueReader;
}

int TJobStepDialogModel::ChoiceOf(int action, const TJobStep* target) const
{
    for (int i = 0; i < m_choices.size(); ++i)
        if (m_choices[i].action == action && (action != StepAction::GotoStep || m_choices[i].target == target))
            return i;
    return -1;
}

int TJobStepDialogModel::FirstChoiceContaining(const QString& text) const
{
    for (int i = 0; i < m_choices.size(); ++i)
        if (m_choices[i].text.contains(text, Qt::CaseInsensitive))
            return i;
    return -1;
}

TJobStepFields TJobStepDialogModel::Load() const
{
    TJobStepFields f;
    if (m_isNew) {
        // A new step defaults to the first type, alphabetically, whose name contains "sql", and to
        // the first choices whose text mentions "next" and "failure". When nothing matches, the
        // type stays empty and the choice is -1.
        for (const QString& name : TypeNames())
            if (name.contains(QLatin1String("sql"), Qt::CaseInsensitive)) {
                f.typeName = name;
                break;
            }
        f.successChoice = FirstChoiceContaining(QStringLiteral("next"));
        f.failureChoice = FirstChoiceContaining(QStringLiteral("failure"));
        return f;
    }
    f.name = m_step.Name();
    f.typeName = m_types.DisplayNameOf(m_step.SubSystem());
    f.command = m_step.Command();
    f.exitCode = m_step.CmdExecSuccessCode();
    // Script steps hold their language where other steps hold a database, which is why Save writes
    // JScript or VBScript into the database name.
    if (m_step.IsScriptStep())
        f.jscript = m_step.IsJScript();
    else
        f.database = m_step.DatabaseName();
    f.successChoice = ChoiceOf(m_step.OnSuccessAction(), m_step.OnSuccessStep());
    f.failureChoice = ChoiceOf(m_step.OnFailAction(), m_step.OnFailStep());
    f.retryAttempts = m_step.RetryAttempts();
    f.retryInterval = m_step.RetryInterval();
    f.outputFile = m_step.OutputFileName();
    f.append = m_step.IsAppendToFile();
    f.appendToHistory = m_step.IsAppendToHistory();
    // An empty database user shows as "Self".
    f.runAs = m_step.DatabaseUserName().isEmpty() ? QStringLiteral("Self") : m_step.DatabaseUserName();
    return f;
}

bool TJobStepDialogModel::CanApply(const TJobStepFields& f) const
{
    // A database is required only for SQL and queue-reader types.
    return !f.name.trimmed().isEmpty() && !f.typeName.isEmpty()
           && (!ShowsDatabase(f.typeName) || !f.database.trimmed().isEmpty()) && !f.command.trimmed().isEmpty();
}

void TJobStepDialogModel::Save(const TJobStepFields& f)
{
    m_step.SetName(f.name.trimmed());
    // The subsystem is set first, because the IsScriptStep, IsCmdExec and IsTSQL tests below read
    // it to decide which fields apply. Fields belonging to the other kinds are left as they were.
    m_step.SetSubSystem(m_types.SubSystemOf(f.typeName));
    if (m_step.IsScriptStep()) {
        m_step.SetDatabaseName(f.jscript ? QStringLiteral("JScript") : QStringLiteral("VBScript"));
    } else if (m_step.IsCmdExec()) {
        m_step.SetCmdExecSuccessCode(f.exitCode);
        m_step.SetOutputFileName(f.outputFile.trimmed());
        m_step.SetFlags(f.append ? StepFlag::AppendToFile : StepFlag::Overwrite);
    } else if (m_step.IsTSQL()) {
        m_step.SetDatabaseName(f.database.trimmed());
        m_step.SetDatabaseUserName(f.runAs);
        m_step.SetOutputFileName(f.outputFile.trimmed());
        m_step.SetFlags(f.appendToHistory ? StepFlag::AppendToHistory : StepFlag::Overwrite);
    }
    m_step.SetCommand(f.command);
    // An out-of-range choice, such as -1, leaves that action unchanged. A Goto choice sets the
    // target step; any other choice clears the target and then sets the action code.
    const auto apply = [this](int choice, bool success) {
        if (choice < 0 || choice >= m_choices.size())
            return;
        const TStepActionChoice& c = m_choices[choice];
        if (c.target)
            success ? m_step.SetOnSuccessStep(c.target) : m_step.SetOnFailStep(c.target);
        else if (success) {
            m_step.SetOnSuccessStep(nullptr);
            m_step.SetOnSuccessAction(c.action);
        } else {
            m_step.SetOnFailStep(nullptr);
            m_step.SetOnFailAction(c.action);
        }
    };
    apply(f.successChoice, true);
    apply(f.failureChoice, false);
    m_step.SetRetryAttempts(f.retryAttempts);
    // The retry interval is written only when there is at least one retry, so zero retries keeps
    // the old interval.
    if (f.retryAttempts > 0)
        m_step.SetRetryInterval(f.retryInterval);
}

} // namespace tessaly
