/*
 * Converts between the stored font and colour records and Qt's QFont and QColor.
 */
#include "foundation/widgets/font_conversion.h"

#include <QApplication>

namespace tessaly {

QFont ToQFont(const TFont& font)
{
    QFont result(font.Name);
    // A size of zero or less keeps QFont's default point size.
    if (font.Size > 0)
        result.setPointSize(font.Size);
    result.setBold(font.Style & FontStyle::Bold);
    result.setItalic(font.Style & FontStyle::Italic);
    result.setUnderline(font.Style & FontStyle::Underline);
    result.setStrikeOut(font.Style & FontStyle::StrikeOut);
    return result;
}

TFont FromQFont(const QFont& font, TColor color)
{
    TFont result;
    result.Name = font.family();
    // pointSize() is not positive when the size was set in pixels, so the rounded floating-point
    // size is used instead.
    result.Size = font.pointSize() > 0 ? font.pointSize() : qRound(font.pointSizeF());
    result.Style = (font.bold() ? FontStyle::Bold : 0) | (font.italic() ? FontStyle::Italic : 0)
                   | (font.underline() ? FontStyle::Underline : 0)
                   | (font.strikeOut() ? FontStyle::StrikeOut : 0);
    result.Color = color;
    return result;
}

QColor ToQColor(TColor color, const QPalette& palette)
{
    // System colours keep a role number in the low byte. The numbers handled below map to palette
    // roles, and every other number gives the Window colour.
    if (color & Colors::SystemFlag) {
        switch (color & 0xFF) {
        case 5: // window background
            return palette.color(QPalette::Base);
        case 8: // window text
            return palette.color(QPalette::Text);
        case 13:
            return palette.color(QPalette::Highlight);
        case 14:
            return palette.color(QPalette::HighlightedText);
        case 15:
            return palette.color(QPalette::Button);
        case 18:
            return palette.color(QPalette::ButtonText);
        default:
            return palette.color(QPalette::Window);
        }
    }
    // Plain colours are 0x00BBGGRR. For example, 0x0000FF80 gives red 0x80, green 0xFF and blue
    // 0x00.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

TColor FromQColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    // Alpha is dropped. toRgb() first converts HSV, HSL or CMYK colours to RGB.
    return rgb.red() | (rgb.green() << 8) | (rgb.blue() << 16);
}

} // namespace tessaly
