/*
 * Backs the job dialog with data from the server session and its job agent. Prepare runs first and
 * fills the owner, category, step type, operator and database lists; General relies on Categories
 * and ConnectedLogin from it. For an existing job the dialog then calls Load, then General to fill
 * its pages. CopyToJob writes the pages back into the job, and Apply creates or alters it on the
 * server. Prepare, Load and Apply each clear Error() first, and on failure leave the session's
 * message there.
 */
#include "jobs/job_dialog_model.h"

#include "server/sql_server.h"

namespace tessaly {

// The agent works on the same session, so the failures of agent calls are read from the session's
// error message.
TJobDialogModel::TJobDialogModel(TSQLServer& session, bool isNew)
    : m_session(session)
    , m_agent(session)
    , m_job(isNew)
    , m_isNew(isNew)
{
}

QString TJobDialogModel::Caption(const QString& serverName) const
{
    return (m_isNew ? QStringLiteral("New Job - ") : QStringLiteral("Edit Job - ")) + serverName;
}

const QList<QPair<QString, int>>& TJobDialogModel::Levels()
{
    static const QList<QPair<QString, int>> levels{{QStringLiteral("When the job succeeds"), NotifyLevel::OnSuccess},
                                                   {QStringLiteral("When the job fails"), NotifyLevel::OnFailure},
                                                   {QStringLiteral("Whenever the job completes"), NotifyLevel::Always}};
    return levels;
}

bool TJobDialogModel::Prepare()
{
    m_error.Clear();
    // Each failure copies the session's last message into the model's error and returns false.
    const auto fail = [this] {
        m_error.SetError(ErrorCode::Failure, m_session.ErrorMessage());
        return false;
    };
    // The login list is fetched with the system-object filter opened to all. The filter is then
    // restored, even when the fetch fails, so the session's setting is unchanged afterwards.
    const std::uint8_t filter = m_session.SystemObjectFilter;
    m_session.SystemObjectFilter = SystemFilter::All;
    const bool listed = m_session.GetLoginsList();
    // NameList is overwritten by every list query, so its names are copied out before the next
    // query runs.
    Owners = m_session.NameList.Names();
    m_session.SystemObjectFilter = filter;
    if (!listed)
        return fail();
    // The BUILTIN\Administrators group is dropped from the owners, whatever its letter case.
    Owners.removeIf([](const QString& name) { return name.compare(QLatin1String("BUILTIN\\Administrators"), Qt::CaseInsensitive) == 0; });
    // A name is added only when it is nonempty and not yet present, ignoring case; for example,
    // "SA" among the logins keeps "sa" from being added a second time.
    const auto addOwner = [this](const QString& name) {
        if (!name.isEmpty() && !Owners.contains(name, Qt::CaseInsensitive))
            Owners << name;
    };
    addOwner(QStringLiteral("sa"));
    // A failed query for the database owners is not an error; those names are simply not added.
    if (m_session.GetDatabaseOwnersList())
        for (const QString& name : m_session.NameList.Names())
            addOwner(name);
    // The connected login comes from the server object when one exists, else from the session's
    // login name.
    ConnectedLogin = m_session.ServerObject() ? m_session.ServerObject()->Login() : m_session.LoginName;
    addOwner(ConnectedLogin);
    Owners.sort(Qt::CaseInsensitive);

    if (!m_agent.GetJobCategories())
        return fail();
    Categories = m_session.NameList.Names();
    if (!m_agent.GetJobStepTypes(StepTypes))
        return fail();
    StepTypes.RemoveUnsupported();
    if (!m_agent.GetOperators(Operators))
        Operators.clear(); // offered as a convenience; the edits take any name
    // Clears any session error left by a failed operator query before the database list is
    // fetched.
    m_session.Error().Clear();
    const std::uint8_t dbFilter = m_session.SystemObjectFilter;
    m_session.SystemObjectFilter = SystemFilter::All;
    const bool databases = m_session.GetDatabasesList();
    Databases = m_session.NameList.Names();
    m_session.SystemObjectFilter = dbFilter;
    // Only a failure of the database query leads to fail here; on success, true is returned
    // without calling it.
    return databases || fail();
}

int TJobDialogModel::CategoryIndex(const QString& name) const
{
    // The given name is trimmed but the entries are not, and the first match wins.
    for (int i = 0; i < Categories.size(); ++i)
        if (Categories[i].compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TJobDialogModel::Load(const QString& name)
{
    m_error.Clear();
    // Both the job's name and StoredName are set to the trimmed name before LoadJob reads the job.
    m_job.SetName(name.trimmed());
    m_job.StoredName = name.trimmed();
    if (!m_agent.LoadJob(m_job)) {
        m_error.SetError(ErrorCode::Failure, m_session.ErrorMessage());
        return false;
    }
    return true;
}

TJobGeneralFields TJobDialogModel::General() const
{
    TJobGeneralFields f;
    // Defaults for a new job: the default category as spelled in Categories (empty when the server
    // lacks it), the connected login as owner, and the struct's own defaults for the rest.
    const int category = CategoryIndex(QLatin1String(DefaultCategory));
    f.category = category >= 0 ? Categories[category] : QString();
    f.owner = ConnectedLogin;
    if (m_isNew)
        return f;
    // Keeps a level only when Levels() lists it. A value of 0, or any unknown value, falls back;
    // for example, an email level of 0 shows as "When the job fails".
    const auto levelOr = [](int level, int fallback) {
        for (const auto& entry : Levels())
            if (entry.second == level)
                return level;
        return fallback;
    };
    f.name = m_job.Name();
    f.owner = m_job.Owner();
    const int index = CategoryIndex(m_job.Category());
    // A category missing from the list is kept as the job spells it.
    f.category = index >= 0 ? Categories[index] : m_job.Category();
    f.description = m_job.Description();
    f.enabled = m_job.Enabled();
    f.emailOperator = m_job.OperatorToEmail();
    f.pageOperator = m_job.OperatorToPage();
    f.netSendOperator = m_job.OperatorToNetSend();
    f.emailLevel = levelOr(m_job.EmailLevel(), NotifyLevel::OnFailure);
    f.pageLevel = levelOr(m_job.PageLevel(), NotifyLevel::OnFailure);
    f.netSendLevel = levelOr(m_job.NetSendLevel(), NotifyLevel::OnFailure);
    // Event log and auto-delete use 0 for off. The checkbox is derived from a nonzero level, and
    // the shown level comes from levelOr, so a delete level of 0 shows unchecked with "When the
    // job succeeds".
    f.writeEventLog = m_job.EventLogLevel() != 0;
    f.eventLogLevel = levelOr(m_job.EventLogLevel(), NotifyLevel::OnFailure);
    f.autoDelete = m_job.DeleteLevel() != 0;
    f.deleteLevel = levelOr(m_job.DeleteLevel(), NotifyLevel::OnSuccess);
    return f;
}

void TJobDialogModel::CopyToJob(const TJobGeneralFields& f)
{
    // Only what differs is set, so an unchanged page leaves the job unmodified.
    const auto text = [](auto getter, auto setter, const QString& value) {
        if (getter() != value)
            setter(value);
    };
    TSQLServerJob& j = m_job;
    // Name, owner and category are trimmed before they are compared; the description is compared
    // as typed.
    text([&] { return j.Name(); }, [&](const QString& v) { j.SetName(v); }, f.name.trimmed());
    text([&] { return j.Owner(); }, [&](const QString& v) { j.SetOwner(v); }, f.owner.trimmed());
    text([&] { return j.Category(); }, [&](const QString& v) { j.SetCategory(v); }, f.category.trimmed());
    text([&] { return j.Description(); }, [&](const QString& v) { j.SetDescription(v); }, f.description);
    if (j.Enabled() != f.enabled)
        j.SetEnabled(f.enabled);
    const auto notify = [](const QString& current, int currentLevel, const QString& value, int level, auto setOperator, auto setLevel) {
        QString name = value.trimmed();
        // An operator name containing "unknown", in any case, counts as no operator.
        if (name.contains(QLatin1String("unknown"), Qt::CaseInsensitive))
            name.clear();
        if (current != name)
            setOperator(name);
        // Without an operator the level is forced to Never, whatever the page chose; for example,
        // a blank email operator with "When the job fails" stores Never.
        const int wanted = name.isEmpty() ? NotifyLevel::Never : level;
        if (currentLevel != wanted)
            setLevel(wanted);
    };
    notify(j.OperatorToEmail(), j.EmailLevel(), f.emailOperator, f.emailLevel,
           [&](const QString& v) { j.SetOperatorToEmail(v); }, [&](int v) { j.SetEmailLevel(v); });
    notify(j.OperatorToPage(), j.PageLevel(), f.pageOperator, f.pageLevel,
           [&](const QString& v) { j.SetOperatorToPage(v); }, [&](int v) { j.SetPageLevel(v); });
    notify(j.OperatorToNetSend(), j.NetSendLevel(), f.netSendOperator, f.netSendLevel,
           [&](const QString& v) { j.SetOperatorToNetSend(v); }, [&](int v) { j.SetNetSendLevel(v); });
    // An unchecked event log or auto-delete stores Never, regardless of the level chosen.
    const int eventLog = f.writeEventLog ? f.eventLogLevel : NotifyLevel::Never;
    if (j.EventLogLevel() != eventLog)
        j.SetEventLogLevel(eventLog);
    const int deleteLevel = f.autoDelete ? f.deleteLevel : NotifyLevel::Never;
    if (j.DeleteLevel() != deleteLevel)
        j.SetDeleteLevel(deleteLevel);
}

bool TJobDialogModel::CanApply(const TJobGeneralFields& f)
{
    // Only name, owner and category are required, each after trimming; the description and
    // operators may be blank.
    return !f.name.trimmed().isEmpty() && !f.owner.trimmed().isEmpty() && !f.category.trimmed().isEmpty();
}

bool TJobDialogModel::Apply()
{
    m_error.Clear();
    // After a successful create, the job is treated as existing, so a second Apply alters it
    // rather than creating it again.
    const bool ok = m_isNew ? m_agent.CreateJob(m_job) : m_agent.AlterJob(m_job);
    if (!ok) {
        m_error.SetError(ErrorCode::Failure, m_session.ErrorMessage());
        return false;
    }
    m_isNew = false;
    return true;
}

QStringList TJobDialogModel::StepRow(const TJobStep& step) const
{
    // A step whose subsystem has no display name shows the raw subsystem instead.
    const QString type = StepTypes.DisplayNameOf(step.SubSystem());
    return {QString::number(step.StepID()), step.Name(), type.isEmpty() ? step.SubSystem() : type, step.SuccessActionText(),
            step.FailureActionText()};
}

QStringList TJobDialogModel::ScheduleRow(const TZanJobSchedule& schedule)
{
    // A schedule not yet saved shows "New" in place of its ID.
    return {schedule.IsNew() ? QStringLiteral("New") : QString::number(schedule.ScheduleID), schedule.Name(),
            schedule.Enabled() ? QStringLiteral("Yes") : QStringLiteral("No"), schedule.Description()};
}

} // namespace tessaly
