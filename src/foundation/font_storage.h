#pragma once

#include "foundation/font.h"
#include "foundation/zan_object_storage.h"

namespace tessaly {

// Saves and restores a font: "Name" (string), "Size" (points), "Style" (bold 8 + italic 4 +
// underline 2 + strike-out 1) and "Color" under `FullKey`.
class TFontStorage : public TZanObjectStorage {
public:
    QString ClassName() const override { return QStringLiteral("TFontStorage"); }

    // The font is not owned; `name` is what an empty section takes.
    virtual void SetTarget(TFont* font, const QString& name = QString());
    TFont* Font() const { return m_font; }
    void Clear() override;

    bool Save() override;
    // Reads the values in a chain: "Size" only after "Name", "Style" only after "Size", "Color" only
    // after "Style". True only when all four were there; a missing one gives false with no message.
    bool Load() override;

private:
    TFont* m_font = nullptr;
};

} // namespace tessaly
