/*
 * Copies a TFont to and from a registry key. Save writes the four values from the bound font, and
 * Load reads them back into it in a fixed chain. Both run the base method first and return false
 * when it does. Both use the font without a null check, so SetTarget must bind one first.
 */
#include "foundation/font_storage.h"

namespace tessaly {

namespace {
const QString kName = QStringLiteral("Name");
const QString kSize = QStringLiteral("Size");
const QString kStyle = QStringLiteral("Style");
const QString kColor = QStringLiteral("Color");
} // namespace

void TFontStorage::SetTarget(TFont* font, const QString& name)
{
    m_font = font;
    SetTargetObject(font, name);
}

void TFontStorage::Clear()
{
    TZanObjectStorage::Clear();
    m_font = nullptr;
}

bool TFontStorage::Save()
{
    if (!TZanObjectStorage::Save())
        return false;
    settings::Registry& reg = Registry();
    if (!reg.OpenKey(AbsoluteFullKey(), true))
        return false;
    reg.WriteString(kName, m_font->Name);
    reg.WriteInteger(kSize, m_font->Size);
    // Only the four known style bits are written; for example a Style of 0x1C is stored as 12
    // (italic + bold).
    reg.WriteInteger(kStyle, m_font->Style & FontStyle::All);
    reg.WriteInteger(kColor, m_font->Color);
    reg.CloseKey();
    return true;
}

bool TFontStorage::Load()
{
    if (!TZanObjectStorage::Load())
        return false;
    settings::Registry& reg = Registry();
    if (!reg.OpenKey(AbsoluteFullKey(), true))
        return false;
    // Each value is assigned as soon as it is read, so a chain that stops early leaves the font
    // partly changed. If Name and Size are present but Style is missing, the name and size are
    // updated and false is returned.
    bool complete = false;
    if (reg.ValueExists(kName)) {
        m_font->Name = reg.ReadString(kName);
        if (reg.IsIntegerValue(kSize)) {
            m_font->Size = reg.ReadInteger(kSize);
            if (reg.IsIntegerValue(kStyle)) {
                // Masked to the four style bits before narrowing to 8 bits.
                m_font->Style = static_cast<std::uint8_t>(reg.ReadInteger(kStyle) & FontStyle::All);
                if (reg.IsIntegerValue(kColor)) {
                    m_font->Color = reg.ReadInteger(kColor);
                    complete = true;
                }
            }
        }
    }
    reg.CloseKey();
    return complete;
}

} // namespace tessaly
