#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tessaly {

// A call of a system procedure with named arguments, each value an integer or an N'…' literal:
// nothing the user typed reaches the statement except as a quoted literal.
class TProcedureCall {
public:
    explicit TProcedureCall(QString procedure) : m_procedure(std::move(procedure)) {}

    TProcedureCall& Add(const QString& name, int value);
    TProcedureCall& Add(const QString& name, const QString& value);
    // An argument whose text is ours (an output variable).
    TProcedureCall& AddRaw(const QString& name, const QString& text);

    QString Procedure() const { return m_procedure; }
    QStringList Names() const;
    bool Has(const QString& name) const { return m_args.end() != find(name); }
    // The argument's text as sent ("34", "N'x'"); empty when absent.
    QString Arg(const QString& name) const;
    bool IsEmpty() const { return m_args.isEmpty(); }
    // "EXEC msdb.dbo.sp_add_job @job_name = N'x', @enabled = 1"
    QString Text() const;

private:
    QList<QPair<QString, QString>>::const_iterator find(const QString& name) const;

    QString m_procedure;
    QList<QPair<QString, QString>> m_args;
};

} // namespace tessaly
