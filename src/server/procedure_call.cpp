/*
 * Collects a procedure name and ordered named arguments, each stored as the text it will have in
 * the statement, and joins them into one EXEC line.
 */
#include "server/procedure_call.h"

#include "platform/dmo/quoting.h"

namespace tessaly {

TProcedureCall& TProcedureCall::Add(const QString& name, int value)
{
    return AddRaw(name, QString::number(value));
}

TProcedureCall& TProcedureCall::Add(const QString& name, const QString& value)
{
    return AddRaw(name, dmo::QuoteString(value));
}

TProcedureCall& TProcedureCall::AddRaw(const QString& name, const QString& text)
{
    // Arguments keep call order and duplicates are not merged; Arg and Has see only the first with
    // a given name, compared exactly, letter case included.
    m_args.append({name, text});
    return *this;
}

QStringList TProcedureCall::Names() const
{
    QStringList names;
    for (const auto& arg : m_args)
        names << arg.first;
    return names;
}

QList<QPair<QString, QString>>::const_iterator TProcedureCall::find(const QString& name) const
{
    return std::find_if(m_args.begin(), m_args.end(), [&](const auto& arg) { return arg.first == name; });
}

QString TProcedureCall::Arg(const QString& name) const
{
    const auto it = find(name);
    return it == m_args.end() ? QString() : it->second;
}

QString TProcedureCall::Text() const
{
    QStringList parts;
    for (const auto& arg : m_args)
        parts << arg.first + QStringLiteral(" = ") + arg.second;
    // With no arguments the text is "EXEC " plus the procedure name, with no trailing space.
    return QStringLiteral("EXEC ") + m_procedure + (parts.isEmpty() ? QString() : QLatin1Char(' ') + parts.join(QStringLiteral(", ")));
}

} // namespace tessaly
