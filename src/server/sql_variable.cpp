/*
 * Builds the DECLARE text for a column variable; the constructor sets name and type through the
 * trimming setters, so stray spaces never reach the script.
 */
#include "server/sql_variable.h"

namespace tessaly {

TSQLVariable::TSQLVariable(const QString& name, const QString& typeName, qint16 size) : Size(size)
{
    SetName(name);
    SetTypeName(typeName);
}

QString TSQLVariable::Declaration() const
{
    QString text = QStringLiteral("DECLARE @") + m_name + QLatin1Char(' ') + m_typeName;
    // A Size of 0 still adds "(0)"; only a negative size leaves the length out, e.g. "id",
    // "varchar", 20 gives "DECLARE @id varchar(20)".
    if (Size >= 0)
        text += QLatin1Char('(') + QString::number(Size) + QLatin1Char(')');
    return text;
}

} // namespace tessaly
