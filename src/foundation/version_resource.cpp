/*
 * Builds the version resource of the program's own executables once, on first call, from the
 * constants of the generated version data, and returns that same instance on every later call.
 */
#include "foundation/ver_info.h"

#include "foundation/version_resource_data.h"

namespace tessaly {

const TVersionResource& ApplicationVersionResource()
{
    static const TVersionResource resource = [] {
        TVersionResource r;
        // A non-zero Size marks the resource as present, so TVerInfo::read accepts it.
        r.Size = 1;
        r.Translations = {{kVersionLanguage, kVersionCodePage}};
        r.HasFixedInfo = true;
        for (int i = 0; i < 4; ++i) {
            r.Fixed.FileVersion[i] = kFileVersion[i];
            r.Fixed.ProductVersion[i] = kFileVersion[i];
        }
        r.Fixed.FileFlagsMask = kFileFlagsMask;
        r.Fixed.FileFlags = kFileFlags;
        // Uses the same hex key prefix that TVerInfo::GetString builds, so every stored string can
        // be found there.
        const QString prefix = QStringLiteral("\\StringFileInfo\\%1%2\\")
                                   .arg(kVersionLanguage, 4, 16, QLatin1Char('0'))
                                   .arg(kVersionCodePage, 4, 16, QLatin1Char('0'));
        for (const auto& [key, value] : kVersionStrings) {
            // Keys whose value is empty are left out, so GetString returns an empty string for
            // them.
            if (*value)
                r.Strings.insert(prefix + QString::fromUtf8(key), QString::fromUtf8(value));
        }
        return r;
    }();
    return resource;
}

} // namespace tessaly
