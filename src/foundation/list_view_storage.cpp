/*
 * Stores a list view's view style as text under the object's key. Its column widths go under a
 * Columns\Width subkey, with one integer value per column named by its index. ViewStyleText and
 * ViewStyleFromText convert between the enum and its stored name, with Icon as the fallback. Save
 * and Load both run the base method first, then work through the bound list view without a null
 * check.
 */
#include "foundation/list_view_storage.h"

#include <algorithm>

namespace tessaly {

namespace {
const QString kViewStyle = QStringLiteral("View Style");
const QString kColumnsWidth = QStringLiteral("Columns\\Width");
} // namespace

QString ViewStyleText(TViewStyle style)
{
    switch (style) {
    case TViewStyle::SmallIcon:
        return QStringLiteral("Small Icon");
    case TViewStyle::List:
        return QStringLiteral("List");
    case TViewStyle::Report:
        return QStringLiteral("Report");
    case TViewStyle::Icon:
        break;
    }
    return QStringLiteral("Icon");
}

TViewStyle ViewStyleFromText(const QString& text)
{
    // Trimmed and compared case-insensitively, so " report " loads as Report; empty or unknown
    // text gives Icon.
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("Report"), Qt::CaseInsensitive) == 0)
        return TViewStyle::Report;
    if (t.compare(QLatin1String("List"), Qt::CaseInsensitive) == 0)
        return TViewStyle::List;
    if (t.compare(QLatin1String("Small Icon"), Qt::CaseInsensitive) == 0)
        return TViewStyle::SmallIcon;
    return TViewStyle::Icon;
}

void TListViewStorage::SetTarget(TListViewTarget* listView)
{
    m_listView = listView;
    SetTargetObject(listView, listView ? listView->ComponentName() : QString());
}

void TListViewStorage::Clear()
{
    TZanObjectStorage::Clear();
    m_listView = nullptr;
}

QString TListViewStorage::WidthsKey() const
{
    return settings::JoinKey(FullKey(), kColumnsWidth);
}

bool TListViewStorage::Save()
{
    if (!TZanObjectStorage::Save())
        return false;
    settings::Registry& reg = Registry();
    if (reg.OpenKey(AbsoluteFullKey(), true)) {
        reg.WriteString(kViewStyle, ViewStyleText(m_listView->ViewStyle()));
        reg.CloseKey();
    }
    if (reg.OpenKey(AbsoluteKey(kColumnsWidth), true)) {
        // Only the first MaxColumns columns are saved, under the value names "0", "1" and onward.
        const int count = std::min(m_listView->ColumnCount(), MaxColumns);
        for (int i = 0; i < count; ++i)
            reg.WriteInteger(QString::number(i), m_listView->ColumnWidth(i));
        reg.CloseKey();
    }
    return true;
}

bool TListViewStorage::Load()
{
    if (!TZanObjectStorage::Load())
        return false;
    settings::Registry& reg = Registry();
    // Checked before opening, because OpenKey with create set to true makes the key exist. A new
    // key leaves the view's current style in place instead of forcing Icon.
    const bool existed = reg.KeyExists(AbsoluteFullKey());
    if (reg.OpenKey(AbsoluteFullKey(), true)) {
        if (existed)
            m_listView->SetViewStyle(ViewStyleFromText(reg.ReadString(kViewStyle)));
        reg.CloseKey();
    }
    if (reg.OpenKey(AbsoluteKey(kColumnsWidth), true)) {
        const int count = std::min(m_listView->ColumnCount(), MaxColumns);
        for (int i = 0; i < count; ++i) {
            const QString name = QString::number(i);
            // A missing or non-integer width leaves that column as it is.
            if (reg.IsIntegerValue(name))
                m_listView->SetColumnWidth(i, reg.ReadInteger(name));
        }
        reg.CloseKey();
    }
    // Returns true even when either key could not be opened.
    return true;
}

} // namespace tessaly
