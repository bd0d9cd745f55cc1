#pragma once

#include "platform/grid/banding.h"

namespace tessaly {

// A memo column's cells: banded like the others, and the current one with an ellipsis button at
// its right that asks for the memo window.
class TMemoCellDelegate : public grid::BandingDelegate {
    Q_OBJECT
public:
    using BandingDelegate::BandingDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    static QRect ButtonRect(const QRect& cell);

signals:
    void ButtonClicked(const QModelIndex& index);
};

} // namespace tessaly
