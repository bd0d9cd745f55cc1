/*
 * Paints a memo column's cells through the banding delegate and, on the focused cell only, draws
 * an ellipsis push button at the right edge; a mouse release inside that rectangle emits
 * ButtonClicked. Paint and click both use ButtonRect, so the drawn and clickable areas match.
 */
#include "data/memo_cell_delegate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace tessaly {

QRect TMemoCellDelegate::ButtonRect(const QRect& cell)
{
    // The button is 18 pixels wide, or the whole cell when narrower; a 100-wide cell at x 0 gets x
    // 82 to 99.
    const int width = std::min(cell.width(), 18);
    return QRect(cell.right() - width + 1, cell.top(), width, cell.height());
}

void TMemoCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    BandingDelegate::paint(painter, option, index);
    if (!(option.state & QStyle::State_HasFocus))
        return;
    QStyleOptionButton button;
    button.rect = ButtonRect(option.rect);
    button.text = QStringLiteral("\u2026");
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter);
}

bool TMemoCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease
        && ButtonRect(option.rect).contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        emit ButtonClicked(index);
        // Returning true consumes the release, so the base delegate does not handle it too.
        return true;
    }
    return BandingDelegate::editorEvent(event, model, option, index);
}

} // namespace tessaly
