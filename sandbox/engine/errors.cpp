// The engine's errors: how far each reaches, and the messages users meet with SQL Server's numbers.
#include "sandbox/engine/errors.h"

namespace tessaly::sandbox::err {

SqlError syntaxNear(const QString& near)
{
    return SqlError(102, 15, QStringLiteral("Incorrect syntax near '%1'.").arg(near), Abort::Batch);
}

SqlError syntaxNearKeyword(const QString& keyword)
{
    return SqlError(156, 15, QStringLiteral("Incorrect syntax near the keyword '%1'.").arg(keyword), Abort::Batch);
}

SqlError syntaxLine(int line, const QString& near)
{
    return SqlError(170, 15, QStringLiteral("Line %1: Incorrect syntax near '%2'.").arg(line).arg(near), Abort::Batch);
}

SqlError invalidColumn(const QString& name)
{
    return SqlError(207, 16, QStringLiteral("Invalid column name '%1'.").arg(name), Abort::Batch, 3);
}

SqlError invalidObject(const QString& name)
{
    return SqlError(208, 16, QStringLiteral("Invalid object name '%1'.").arg(name), Abort::Batch);
}

SqlError alreadyExists(const QString& name)
{
    return SqlError(2714, 16, QStringLiteral("There is already an object named '%1' in the database.").arg(name), Abort::Statement, 6);
}

SqlError unknownDatabase(const QString& name)
{
    return SqlError(911, 16,
                    QStringLiteral("Could not locate entry in sysdatabases for database '%1'. No entry found with "
                                   "that name. Make sure that the name is entered correctly.").arg(name));
}

SqlError mustDeclare(const QString& name)
{
    return SqlError(137, 15, QStringLiteral("Must declare the variable '%1'.").arg(name), Abort::Batch, 2);
}

SqlError divideByZero()
{
    return SqlError(8134, 16, QStringLiteral("Divide by zero error encountered."));
}

SqlError conversion(const QString& fromType, const QString& value, const QString& toType)
{
    return SqlError(245, 16,
                    QStringLiteral("Syntax error converting the %1 value '%2' to a column of data type %3.")
                        .arg(fromType, value, toType),
                    Abort::BatchAndRollback);
}

SqlError conversionType(const QString& fromType, const QString& toType)
{
    return SqlError(8114, 16, QStringLiteral("Error converting data type %1 to %2.").arg(fromType, toType));
}

SqlError datetimeConversion()
{
    return SqlError(241, 16, QStringLiteral("Syntax error converting datetime from character string."),
                    Abort::BatchAndRollback);
}

SqlError overflow(const QString& toType)
{
    return SqlError(8115, 16, QStringLiteral("Arithmetic overflow error converting expression to data type %1.").arg(toType), Abort::Statement, 2);
}

SqlError computedColumn(const QString& name)
{
    return SqlError(271, 16, QStringLiteral("Column '%1' cannot be modified because it is either a computed column or is the result of a UNION operator.").arg(name));
}

SqlError truncated()
{
    return SqlError(8152, 16, QStringLiteral("String or binary data would be truncated."), Abort::Statement, 9);
}

SqlError cannotDrop(const QString& kind, const QString& name)
{
    return SqlError(3701, 11,
                    QStringLiteral("Cannot drop the %1 '%2', because it does not exist in the system catalog.").arg(kind, name), Abort::Statement, 5);
}

SqlError notRecognizedFunction(const QString& name)
{
    return SqlError(195, 15, QStringLiteral("'%1' is not a recognized function name.").arg(name), Abort::Batch, 10);
}

SqlError unknownProcedure(const QString& name)
{
    return SqlError(2812, 16, QStringLiteral("Could not find stored procedure '%1'.").arg(name), Abort::Statement, 62);
}

SqlError general(const QString& text, int number, int severity)
{
    return SqlError(number, severity, text);
}

} // namespace tessaly::sandbox::err
