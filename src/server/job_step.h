#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "server/zan_schedule.h"

namespace tessaly {

// What a step does when it succeeds or fails.
namespace StepAction {
constexpr int QuitWithSuccess = 1;
constexpr int QuitWithFailure = 2;
constexpr int GotoNextStep = 3;
constexpr int GotoStep = 4;
} // namespace StepAction

// Where a step's output goes.
namespace StepFlag {
constexpr int Overwrite = 0;
constexpr int AppendToFile = 2;
constexpr int AppendToHistory = 4;
} // namespace StepFlag

// One step of a job. Its go-to targets are steps of the same job, held by reference so that
// renumbering never points them elsewhere.
class TJobStep : public TZanJobObject {
public:
    explicit TJobStep(bool isNew = true) : TZanJobObject(isNew) { Clear(); }
    QString ClassName() const override { return QStringLiteral("TJobStep"); }
    void Clear() override;

    int CmdExecSuccessCode() const { return m_cmdExecSuccessCode; }
    void SetCmdExecSuccessCode(int value) { Set(m_cmdExecSuccessCode, value); }
    int StepID() const { return m_stepId; }
    void SetStepID(int value) { Set(m_stepId, value); }
    QString Name() const { return m_name; }
    void SetName(const QString& value) { Set(m_name, value); }
    QString SubSystem() const { return m_subSystem; }
    // Also resets the flags and empties what the new kind of step does not use.
    void SetSubSystem(const QString& value);
    QString DatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const QString& value) { Set(m_databaseName, value); }
    QString Command() const { return m_command; }
    void SetCommand(const QString& value) { Set(m_command, value); }
    int OnFailAction() const { return m_onFailAction; }
    void SetOnFailAction(int value) { Set(m_onFailAction, value); }
    int OnSuccessAction() const { return m_onSuccessAction; }
    void SetOnSuccessAction(int value) { Set(m_onSuccessAction, value); }
    int RetryAttempts() const { return m_retryAttempts; }
    void SetRetryAttempts(int value) { Set(m_retryAttempts, value); }
    int RetryInterval() const { return m_retryInterval; }
    void SetRetryInterval(int value) { Set(m_retryInterval, value); }
    QString OutputFileName() const { return m_outputFileName; }
    void SetOutputFileName(const QString& value) { Set(m_outputFileName, value); }
    QString DatabaseUserName() const { return m_databaseUserName; }
    // Trimmed; "Self" means the job's owner and is kept empty.
    void SetDatabaseUserName(const QString& value);
    int Flags() const { return m_flags; }
    void SetFlags(int value) { Set(m_flags, value); }

    TJobStep* OnFailStep() const { return m_onFailStep; }
    TJobStep* OnSuccessStep() const { return m_onSuccessStep; }
    // A target makes the action "go to the step", none "go to the next step".
    void SetOnFailStep(TJobStep* step);
    void SetOnSuccessStep(TJobStep* step);
    // The target IDs as read from the server, resolved into references once the job is loaded.
    int LoadedOnFailStepID = 0;
    int LoadedOnSuccessStepID = 0;

    bool IsTSQL() const { return m_subSystem.compare(QLatin1String("TSQL"), Qt::CaseInsensitive) == 0; }
    bool IsCmdExec() const { return m_subSystem.compare(QLatin1String("CmdExec"), Qt::CaseInsensitive) == 0; }
    bool IsScriptStep() const { return m_subSystem.compare(QLatin1String("ActiveScripting"), Qt::CaseInsensitive) == 0; }
    bool IsVBScript() const { return m_databaseName.compare(QLatin1String("VBScript"), Qt::CaseInsensitive) == 0; }
    bool IsJScript() const { return m_databaseName.compare(QLatin1String("JScript"), Qt::CaseInsensitive) == 0; }
    bool IsScript() const { return IsVBScript() || IsJScript(); }
    bool IsOverwrite() const { return m_flags == StepFlag::Overwrite; }
    bool IsAppendToFile() const { return m_flags == StepFlag::AppendToFile; }
    bool IsAppendToHistory() const { return m_flags == StepFlag::AppendToHistory; }

    // "Goto Next Step", "Quit With Failure", "Quit With Success" with their codes, in that order.
    static const QList<QPair<QString, int>>& ActionNames();
    QString ActionText(int action, const TJobStep* target) const;
    QString SuccessActionText() const { return ActionText(m_onSuccessAction, m_onSuccessStep); }
    QString FailureActionText() const { return ActionText(m_onFailAction, m_onFailStep); }

    // Drops a target that is `step` (being removed): the action becomes "go to the next step".
    void ForgetTarget(const TJobStep* step);

private:
    int m_cmdExecSuccessCode = 0;
    int m_stepId = 0;
    QString m_name;
    QString m_subSystem;
    QString m_databaseName;
    QString m_command;
    int m_onFailAction = 0;
    int m_onSuccessAction = 0;
    int m_retryAttempts = 0;
    int m_retryInterval = 0;
    QString m_outputFileName;
    QString m_databaseUserName;
    TJobStep* m_onFailStep = nullptr;
    TJobStep* m_onSuccessStep = nullptr;
    int m_flags = 0;
};

// The kinds of step a server offers: subsystem names and their display names, side by side.
class TJobStepTypeInfo : public TZanObject {
public:
    QString ClassName() const override { return QStringLiteral("TJobStepTypeInfo"); }
    QStringList SubSystems;
    QStringList DisplayNames;

    void Add(const QString& subSystem, const QString& displayName);
    // Empty when unknown.
    QString DisplayNameOf(const QString& subSystem) const;
    QString SubSystemOf(const QString& displayName) const;
    // TSQL, CmdExec and ActiveScripting, in any letter case.
    static bool IsSupported(const QString& subSystem);
    void RemoveUnsupported();
};

} // namespace tessaly
