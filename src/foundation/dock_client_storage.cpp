/*
 * Keeps a dockable window's docking state in public fields and moves it between the window and the
 * registry. SetTarget copies the window's state into the fields, and Save writes them under the
 * object's key. Load fills the fields from the key for the caller to apply and never touches the
 * window, so it works with no target bound. Positions and sizes are clamped into 16-bit fields
 * both when captured and when read.
 */
#include "foundation/dock_client_storage.h"

#include <algorithm>
#include <limits>

namespace tessaly {

namespace {
const QString kVisible = QStringLiteral("Visible");
const QString kDocked = QStringLiteral("Docked");
const QString kDockSiteTag = QStringLiteral("Dock Site Tag");
const QString kTop = QStringLiteral("Top");
const QString kLeft = QStringLiteral("Left");
const QString kWidth = QStringLiteral("Width");
const QString kHeight = QStringLiteral("Height");
const QString kUndockHeight = QStringLiteral("Undock Height");
const QString kUndockWidth = QStringLiteral("Undock Width");

// The 16-bit fields take larger stored or captured values at their limit rather than wrapping.
std::int16_t to16(std::int32_t value)
{
    // Example: a width of 40000 is kept as 32767, and -40000 as -32768.
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(
        value, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}
} // namespace

void TDockClientStorage::clearFields()
{
    Docked = false;
    DockSiteTag = 0;
    Height = Width = Top = Left = 0;
    Visible = false;
    UndockHeight = UndockWidth = 0;
}

void TDockClientStorage::Clear()
{
    // The base keys are cleared first, then the window pointer and every field are reset.
    TZanObjectStorage::Clear();
    m_client = nullptr;
    clearFields();
}

void TDockClientStorage::SetTarget(TDockClientTarget* client)
{
    m_client = client;
    // Registers the window with the base under its component name; a null window registers an
    // empty name and zeroes the fields.
    SetTargetObject(client, client ? client->ComponentName() : QString());
    if (!client) {
        clearFields();
        return;
    }
    // Docked is the inverse of floating.
    Docked = !client->IsFloating();
    Visible = client->IsVisible();
    DockSiteTag = client->DockSiteTag();
    const QRect bounds = client->Bounds();
    Top = to16(bounds.top());
    Left = to16(bounds.left());
    Height = to16(bounds.height());
    Width = to16(bounds.width());
    const QSize undocked = client->UndockedSize();
    UndockHeight = to16(undocked.height());
    UndockWidth = to16(undocked.width());
}

bool TDockClientStorage::Load()
{
    // The fields are zeroed first, so an unopenable key leaves them at zero rather than at stale
    // values; Load still returns true then.
    clearFields();
    Error().Clear();
    settings::Registry& reg = Registry();
    if (!reg.OpenKey(AbsoluteFullKey(), true))
        return true;
    Docked = reg.ReadBool(kDocked, true);
    // Defaults apply per missing value: dock site 1, position 0,0, 290 wide by 345 high, docked
    // and visible.
    DockSiteTag = reg.ReadInteger(kDockSiteTag, 1);
    Top = to16(reg.ReadInteger(kTop, 0));
    Left = to16(reg.ReadInteger(kLeft, 0));
    Height = to16(reg.ReadInteger(kHeight, 345));
    Width = to16(reg.ReadInteger(kWidth, 290));
    Visible = reg.ReadBool(kVisible, true);
    UndockHeight = to16(reg.ReadInteger(kUndockHeight, 345));
    UndockWidth = to16(reg.ReadInteger(kUndockWidth, 290));
    reg.CloseKey();
    return true;
}

bool TDockClientStorage::Save()
{
    // The base Save decides whether anything is written, and its false is passed on.
    if (!TZanObjectStorage::Save())
        return false;
    settings::Registry& reg = Registry();
    // A key that cannot be opened is skipped without a message, and Save still returns true.
    if (reg.OpenKey(AbsoluteFullKey(), true)) {
        reg.WriteBool(kVisible, Visible);
        reg.WriteBool(kDocked, Docked);
        reg.WriteInteger(kDockSiteTag, DockSiteTag);
        reg.WriteInteger(kTop, Top);
        reg.WriteInteger(kLeft, Left);
        reg.WriteInteger(kWidth, Width);
        reg.WriteInteger(kHeight, Height);
        reg.WriteInteger(kUndockHeight, UndockHeight);
        reg.WriteInteger(kUndockWidth, UndockWidth);
        reg.CloseKey();
    }
    return true;
}

} // namespace tessaly
