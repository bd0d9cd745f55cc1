// The registry of system and extended procedures: a procedure's name to the handler that runs it.
#pragma once

#include <initializer_list>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include "platform/sql/session.h"
#include "sandbox/engine/procedure_arguments.h"

namespace tessaly::sandbox {

class EngineSession;

// One call of a system procedure: its lower-case name, its arguments (output values are written
// back into them), where its results go, and how deep in procedure calls it runs.
struct ProcedureCall {
    QString name;
    QList<QPair<QString, QVariant>>& arguments;
    sql::ResultSink& sink;
    int nesting = 0;
};

// Families of procedures register their handlers by name; the session looks a called name up here
// before it looks for a procedure of the database. A handler returns the procedure's status.
class ProcedureRegistry {
public:
    using Handler = int (*)(EngineSession& session, ProcedureCall& call);

    void add(std::initializer_list<const char*> names, Handler handler)
    {
        for (const char* name : names)
            m_handlers.insert(QString::fromLatin1(name), handler);
    }
    Handler find(const QString& lowerName) const { return m_handlers.value(lowerName, nullptr); }

private:
    QHash<QString, Handler> m_handlers;
};

// What every family's handlers share: the session, the call, and its arguments read by position or name.
struct ProcedureFamily {
    EngineSession& session;
    ProcedureCall& call;
    const QString& name = call.name;
    sql::ResultSink& sink = call.sink;
    QList<QPair<QString, QVariant>>& arguments = call.arguments;
    const ProcedureArguments args{arguments};
};

// Runs one handler of a family: the family object holds the call's shared lookups for its handlers.
template <typename Family, int (Family::*Method)()>
int runProcedure(EngineSession& session, ProcedureCall& call)
{
    Family family{{session, call}};
    return (family.*Method)();
}

} // namespace tessaly::sandbox
