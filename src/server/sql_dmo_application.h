#pragma once

#include <QString>

#include "foundation/zan_object.h"

namespace tessaly {

// The version of the installed management object model, read once per application.
class TSQLDmoApplication : public TZanObject {
public:
    TSQLDmoApplication() = default;

    QString Name;
    QString FullName;
    int BuildNumber = 0;
    int MajorVersion = 0;
    int MinorVersion = 0;

    // Reads the application object; on failure the error record holds the reason.
    bool Load();
    // "%d.%d.%d" with major, minor and build.
    QString VersionText() const;
    void Clear() override;
    QString ClassName() const override { return QStringLiteral("TSQLDmoApplication"); }
};

} // namespace tessaly
