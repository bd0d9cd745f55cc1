#pragma once

#include <QColor>
#include <QStyledItemDelegate>

class QAbstractItemView;

namespace tessaly::grid {

// A grid that can show alternating row bands. The main window switches banding on every grid from
// the options; the grid's delegate paints the bands.
class BandedGrid {
public:
    virtual ~BandedGrid() = default;
    // With `on` false the rows have no bands; the colours are then kept but unused.
    virtual void SetBanding(bool on, const QColor& first, const QColor& second) = 0;
};

// Alternate colour bands of a grid's rows, as the options set them.
struct GridBanding {
    bool enabled = true;
    QColor color1 = QColor(255, 255, 255);
    QColor color2 = QColor(204, 255, 255);
};

// The band colour of a 0-based row: color1 on odd record numbers (rows 0, 2, …), color2 on even.
QColor BandColor(const GridBanding& banding, int row);

// Paints rows in their band colours with black text; the current cell navy with white text.
class BandingDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit BandingDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    void SetBanding(const GridBanding& banding) { m_banding = banding; }
    const GridBanding& Banding() const { return m_banding; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    GridBanding m_banding;
};

// Gives the view a banding delegate (once) and sets its colours; the view repaints.
void ApplyBanding(QAbstractItemView* view, const GridBanding& banding);

} // namespace tessaly::grid
