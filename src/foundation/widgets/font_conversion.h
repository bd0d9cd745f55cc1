#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

#include "foundation/font.h"

namespace tessaly {

// A stored font as a QFont (face, point size, bold/italic/underline/strike-out) and back.
QFont ToQFont(const TFont& font);
TFont FromQFont(const QFont& font, TColor color = Colors::Black);

// A stored colour (0x00BBGGRR, or a system colour resolved through the palette) as a QColor, and a
// QColor as a stored colour.
QColor ToQColor(TColor color, const QPalette& palette = QPalette());
TColor FromQColor(const QColor& color);

} // namespace tessaly
