#pragma once

#include <QColor>

namespace tessaly::grid {

// A grid that can show alternating row bands. The main window switches banding on every grid from
// the options; the grid's delegate paints the bands.
class BandedGrid {
public:
    virtual ~BandedGrid() = default;
    // With `on` false the rows have no bands; the colours are then kept but unused.
    virtual void SetBanding(bool on, const QColor& first, const QColor& second) = 0;
};

} // namespace tessaly::grid
