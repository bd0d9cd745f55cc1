#include "platform/sql/tds/kerberos_check.h"

#include <cstdint>
#include <dlfcn.h>

namespace tessaly::sql::tds {

namespace {

// The few GSSAPI calls needed, as RFC 2744 defines them. The library is opened at run time: it
// is the one FreeTDS itself loads, and no development files are needed to build against it.
using OmUint32 = std::uint32_t;
struct GssBuffer {
    std::size_t length;
    void* value;
};
using AcquireCred = OmUint32 (*)(OmUint32* minor, void* desiredName, OmUint32 timeRequested, void* desiredMechs,
                                 int usage, void** credential, void** actualMechs, OmUint32* timeReceived);
using ReleaseCred = OmUint32 (*)(OmUint32* minor, void** credential);
using DisplayStatus = OmUint32 (*)(OmUint32* minor, OmUint32 status, int statusType, void* mechanism,
                                   OmUint32* context, GssBuffer* text);
using ReleaseBuffer = OmUint32 (*)(OmUint32* minor, GssBuffer* buffer);

constexpr int GssInitiate = 1;
constexpr int GssMechanismCode = 2;
constexpr OmUint32 GssRoutineErrorMask = 0xffu << 16;

QString mechanismText(void* library, OmUint32 minor)
{
    auto display = reinterpret_cast<DisplayStatus>(dlsym(library, "gss_display_status"));
    auto release = reinterpret_cast<ReleaseBuffer>(dlsym(library, "gss_release_buffer"));
    if (!display || !release || minor == 0)
        return {};
    OmUint32 ignored = 0, context = 0;
    GssBuffer text{0, nullptr};
    if (display(&ignored, minor, GssMechanismCode, nullptr, &context, &text) & GssRoutineErrorMask)
        return {};
    const QString result = QString::fromUtf8(static_cast<const char*>(text.value), qsizetype(text.length));
    release(&ignored, &text);
    return result;
}

} // namespace

QString missingKerberosPiece()
{
    void* library = dlopen("libgssapi_krb5.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return QStringLiteral("the system's GSSAPI library (libgssapi_krb5) is not installed");
    QString missing;
    auto acquire = reinterpret_cast<AcquireCred>(dlsym(library, "gss_acquire_cred"));
    auto release = reinterpret_cast<ReleaseCred>(dlsym(library, "gss_release_cred"));
    if (!acquire || !release) {
        missing = QStringLiteral("the system's GSSAPI library lacks gss_acquire_cred");
    } else {
        OmUint32 minor = 0;
        void* credential = nullptr;
        const OmUint32 major =
            acquire(&minor, nullptr, 0, nullptr, GssInitiate, &credential, nullptr, nullptr);
        if (major & GssRoutineErrorMask) {
            const QString why = mechanismText(library, minor);
            missing = QStringLiteral("there is no Kerberos ticket to log in with%1; get one with kinit")
                          .arg(why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why));
        } else {
            release(&minor, &credential);
        }
    }
    dlclose(library);
    return missing;
}

} // namespace tessaly::sql::tds
