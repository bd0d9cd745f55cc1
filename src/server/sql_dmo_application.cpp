/*
 * Reads the name, full name and version numbers of the installed object model into plain fields
 * and formats them as a dotted version. Load clears first, so after a failed read the fields are
 * empty or zero and the error record holds the exception's text.
 */
#include "server/sql_dmo_application.h"

#include <QStringList>

#include "platform/dmo/application.h"

namespace tessaly {

bool TSQLDmoApplication::Load()
{
    Clear();
    try {
        const dmo::Application application;
        Name = application.Name().trimmed();
        FullName = application.FullName().trimmed();
        BuildNumber = application.VersionBuild();
        MajorVersion = application.VersionMajor();
        MinorVersion = application.VersionMinor();
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, CurrentExceptionMessage());
        return false;
    }
}

QString TSQLDmoApplication::VersionText() const
{
    // Major 1, minor 2 and build 3 give "1.2.3".
    return FormatMessage(QStringLiteral("%d.%d.%d"), QStringList{QString::number(MajorVersion),
                                                                 QString::number(MinorVersion),
                                                                 QString::number(BuildNumber)});
}

void TSQLDmoApplication::Clear()
{
    // The base Clear runs first so the error record is reset along with the fields.
    TZanObject::Clear();
    Name.clear();
    FullName.clear();
    BuildNumber = 0;
    MajorVersion = 0;
    MinorVersion = 0;
}

} // namespace tessaly
