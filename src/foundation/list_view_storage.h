#pragma once

#include <cstdint>
#include <QString>

#include "foundation/zan_object_storage.h"

namespace tessaly {

enum class TViewStyle { Icon, SmallIcon, List, Report };

// "Icon", "Small Icon", "List", "Report".
QString ViewStyleText(TViewStyle style);
// Trimmed, letter case ignored; anything unknown reads as icons.
TViewStyle ViewStyleFromText(const QString& text);

// What the list view storage needs of a list view: its view style and its column widths. The
// widget layer adapts a QTreeView (foundation/widgets/tree_view_list_target.h).
class TListViewTarget {
public:
    virtual ~TListViewTarget() = default;
    virtual QString ComponentName() const = 0;
    virtual TViewStyle ViewStyle() const = 0;
    virtual void SetViewStyle(TViewStyle style) = 0;
    virtual int ColumnCount() const = 0;
    virtual std::int32_t ColumnWidth(int column) const = 0;
    virtual void SetColumnWidth(int column, std::int32_t width) = 0;
};

// Saves and restores a list view's layout: "View Style" under `FullKey`, and one width per column
// under `FullKey`\Columns\Width, named by the column index in decimal ("0", "1", …).
class TListViewStorage : public TZanObjectStorage {
public:
    // Columns beyond this many are not saved.
    static constexpr int MaxColumns = 127;

    QString ClassName() const override { return QStringLiteral("TListViewStorage"); }

    virtual void SetTarget(TListViewTarget* listView);
    TListViewTarget* ListView() const { return m_listView; }
    void Clear() override;

    bool Save() override;
    // The view style is read only when `FullKey` existed before; each column takes the width stored
    // under its own index, and keeps its width when there is none.
    bool Load() override;

    QString WidthsKey() const;

private:
    TListViewTarget* m_listView = nullptr;
};

} // namespace tessaly
