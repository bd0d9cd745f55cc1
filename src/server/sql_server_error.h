#pragma once

#include "foundation/zan_object.h"

namespace tessaly {

// The error record of sessions and server dialogs: stores the trimmed message without the object
// model's two message prefixes (the first occurrence of each), trimmed again.
class TSQLServerError : public TZanError {
public:
    void SetError(std::uint16_t code, const QString& message) override;
    QString ClassName() const override { return QStringLiteral("TSQLServerError"); }

    // The message as SetError would store it.
    static QString Clean(const QString& message);
};

} // namespace tessaly
