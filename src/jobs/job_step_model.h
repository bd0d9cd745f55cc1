// The model of the step dialog: which controls a kind of step shows, the action choices, and the
// transfer between the dialog's fields and a step.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "server/sql_server_job.h"

namespace tessaly {

// The kind of step a type's display name stands for, by what the name contains.
enum class StepKind { Unknown, Script, Command, QueueReader, Sql };
StepKind StepKindOf(const QString& displayName);

// One entry of the success and failure combos: an action, or "go to" another step.
struct TStepActionChoice {
    QString text;
    int action = 0;
    TJobStep* target = nullptr;
};

// What the step dialog's controls hold.
struct TJobStepFields {
    QString name;
    QString typeName;        // the type's display name
    bool jscript = false;    // the language of a script step
    QString command;
    int exitCode = 0;
    QString database;
    int successChoice = -1;  // index into the action choices
    int failureChoice = -1;
    int retryAttempts = 0;
    int retryInterval = 0;
    QString outputFile;
    bool append = false;     // command steps: append, else overwrite
    bool appendToHistory = false;
    QString runAs = QStringLiteral("Self");
};

class TJobStepDialogModel {
public:
    TJobStepDialogModel(TSQLServerJob& job, TJobStep& step, const TJobStepTypeInfo& types, bool isNew);

    bool IsNew() const { return m_isNew; }
    // "New Step", or "Edit Step: 2".
    QString Caption() const;
    // The type display names, sorted.
    QStringList TypeNames() const;
    // The step's action names, then "Goto Step: n - name" for every other step of the job.
    const QList<TStepActionChoice>& ActionChoices() const { return m_choices; }
    // Whether the database box shows for a type.
    static bool ShowsDatabase(const QString& typeName);

    // What the dialog shows: a new step's defaults, or the step as it is.
    TJobStepFields Load() const;
    bool CanApply(const TJobStepFields& fields) const;
    // OK: writes the fields into the step.
    void Save(const TJobStepFields& fields);

private:
    int ChoiceOf(int action, const TJobStep* target) const;
    int FirstChoiceContaining(const QString& text) const;

    TSQLServerJob& m_job;
    TJobStep& m_step;
    const TJobStepTypeInfo& m_types;
    bool m_isNew;
    QList<TStepActionChoice> m_choices;
};

} // namespace tessaly
