/*
 * Paints a grid's rows in alternating band colours through a delegate that ApplyBanding installs
 * on a view and that holds its own copy of the GridBanding. Selected cells use the palette
 * highlight. The current cell, when it is also selected, is dark blue with white text.
 */
#include "platform/grid/banding.h"

#include <QAbstractItemView>
#include <QPainter>

namespace tessaly::grid {

QColor BandColor(const GridBanding& banding, int row)
{
    // Row 0 gives color1 and row 1 gives color2.
    return row % 2 == 0 ? banding.color1 : banding.color2;
}

void BandingDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!m_banding.enabled) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // The current cell gets its own colours only while it is also selected.
    const bool current = view && view->currentIndex() == index && (option.state & QStyle::State_Selected);
    const QColor back = current ? QColor(Qt::darkBlue) : (option.state & QStyle::State_Selected)
            ? option.palette.color(QPalette::Highlight) : BandColor(m_banding, index.row());
    const QColor text = current ? QColor(Qt::white) : (option.state & QStyle::State_Selected)
            ? option.palette.color(QPalette::HighlightedText) : QColor(Qt::black);
    painter->fillRect(option.rect, back);
    // The same colours go into the option's palette, so the base paint draws selected cells in the
    // colour just filled rather than the style's.
    cell.backgroundBrush = QBrush(back);
    cell.palette.setColor(QPalette::Text, text);
    cell.palette.setColor(QPalette::HighlightedText, text);
    cell.palette.setColor(QPalette::Highlight, back);
    QStyledItemDelegate::paint(painter, cell, index);
}

void ApplyBanding(QAbstractItemView* view, const GridBanding& banding)
{
    if (!view)
        return;
    // A banding delegate already on the view is reused, so repeated calls only change the colours;
    // any other delegate is replaced.
    auto* delegate = qobject_cast<BandingDelegate*>(view->itemDelegate());
    if (!delegate) {
        delegate = new BandingDelegate(view);
        view->setItemDelegate(delegate);
    }
    delegate->SetBanding(banding);
    view->viewport()->update();
}

} // namespace tessaly::grid
