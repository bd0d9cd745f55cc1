/*
 * Moves a window's placement between a TFormTarget and a registry key. Save reads the five
 * properties off the window and writes them. Load sets each property that is stored as an integer.
 * Both run the base method first and pass on its false. Both use the bound window without a null
 * check, so SetTarget has to come before them.
 */
#include "foundation/form_storage.h"

namespace tessaly {

namespace {
const QString kTop = QStringLiteral("Top");
const QString kLeft = QStringLiteral("Left");
const QString kWidth = QStringLiteral("Width");
const QString kHeight = QStringLiteral("Height");
const QString kWindowState = QStringLiteral("Window State");
} // namespace

void TFormStorage::SetTarget(TFormTarget* form)
{
    m_form = form;
    SetTargetObject(form, form ? form->ComponentName() : QString());
}

void TFormStorage::Clear()
{
    TZanObjectStorage::Clear();
    m_form = nullptr;
}

bool TFormStorage::Save()
{
    if (!TZanObjectStorage::Save())
        return false;
    settings::Registry& reg = Registry();
    // Unlike Load, Save fails when the key cannot be created.
    if (!reg.OpenKey(AbsoluteFullKey(), true))
        return false;
    reg.WriteInteger(kTop, m_form->Top());
    reg.WriteInteger(kLeft, m_form->Left());
    reg.WriteInteger(kWidth, m_form->Width());
    reg.WriteInteger(kHeight, m_form->Height());
    reg.WriteInteger(kWindowState, static_cast<std::int32_t>(m_form->WindowState()));
    reg.CloseKey();
    return true;
}

bool TFormStorage::Load()
{
    if (!TZanObjectStorage::Load())
        return false;
    settings::Registry& reg = Registry();
    // Opened without creating it, so a window that was never saved can be told apart from one that
    // was.
    if (reg.OpenKey(AbsoluteFullKey(), false)) {
        // A value of the wrong type counts as missing: the window keeps that property.
        if (reg.IsIntegerValue(kTop))
            m_form->SetTop(reg.ReadInteger(kTop));
        if (reg.IsIntegerValue(kLeft))
            m_form->SetLeft(reg.ReadInteger(kLeft));
        if (reg.IsIntegerValue(kWidth))
            m_form->SetWidth(reg.ReadInteger(kWidth));
        if (reg.IsIntegerValue(kHeight))
            m_form->SetHeight(reg.ReadInteger(kHeight));
        if (reg.IsIntegerValue(kWindowState)) {
            const std::int32_t state = reg.ReadInteger(kWindowState);
            // Only 0 to 2 map to a TWindowState; any other stored number leaves the state
            // unchanged.
            if (state >= 0 && state <= 2)
                m_form->SetWindowState(static_cast<TWindowState>(state));
        }
        reg.CloseKey();
    } else if (CenterIfNew) {
        const QSize screen = m_form->ScreenSize();
        // Centres using the window's current size: a 1920x1080 screen and an 800x600 window give
        // Left 560 and Top 240.
        m_form->SetLeft(screen.width() / 2 - m_form->Width() / 2);
        m_form->SetTop(screen.height() / 2 - m_form->Height() / 2);
    }
    // Load returns true whether or not the key existed.
    return true;
}

} // namespace tessaly
