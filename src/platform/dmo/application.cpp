/*
 * Supplies the fixed short and full display names reported by the object model's application
 * object.
 */
#include "platform/dmo/application.h"

namespace tessaly::dmo {

QString Application::Name() const
{
    return QStringLiteral("Tessaly management objects");
}

QString Application::FullName() const
{
    return QStringLiteral("Tessaly management object model for SQL Server");
}

} // namespace tessaly::dmo
