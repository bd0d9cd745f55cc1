#pragma once

#include <cstdint>

#include "foundation/zan_object.h"

namespace tessaly {

// A window's remembered place and size (the memo window of the data windows keeps one).
class TFormParams : public TZanObject {
public:
    TFormParams() { Clear(); }
    QString ClassName() const override { return QStringLiteral("TFormParams"); }

    // All four values 0.
    void Clear() override;
    // True only when all four values are at least 1; anything else is not applied.
    bool Validate() override;

    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Height = 0;
    std::int32_t Width = 0;
};

} // namespace tessaly
