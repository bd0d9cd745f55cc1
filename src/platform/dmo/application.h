#pragma once

#include <QString>

namespace tessaly::dmo {

// The object model's application object: its name and version. Major version 8, so that sessions
// choose between the 7.0 and the 2000 variant by the server's version code.
class Application {
public:
    QString Name() const;
    QString FullName() const;
    int VersionMajor() const { return 8; }
    int VersionMinor() const { return 0; }
    int VersionBuild() const { return 0; }
};

} // namespace tessaly::dmo
