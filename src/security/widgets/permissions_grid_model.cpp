/*
 * Exposes a TPermissionsEditor's grid as a Qt table model. Grid row 0 is the header: rowCount
 * drops it, cell lookups add 1 to the view row, and headerData reads column titles and codes. Each
 * cell carries an image number that becomes a cached icon, either a kind icon for objects or a
 * drawn tick, cross or empty box for permission states. The model holds no data itself, so Refresh
 * must be called after the editor changes its grid.
 */
#include "security/widgets/permissions_grid_model.h"

#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "shell/kind_icons.h"

namespace tessaly {

namespace {

// Draws a 16x16 icon on a transparent pixmap: a green tick for Granted, a red cross for Denied and
// a grey box for any other state image.
QIcon stateIcon(int image)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (image == GridImage::Granted) {
        p.setPen(QPen(QColor(0x1e, 0x8e, 0x3e), 2.5));
        p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
    } else if (image == GridImage::Denied) {
        p.setPen(QPen(QColor(0xc6, 0x28, 0x28), 2.5));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    } else {
        p.setPen(QPen(QColor(0x9e, 0x9e, 0x9e), 1));
        p.drawRect(QRectF(3.5, 3.5, 9, 9));
    }
    return QIcon(pixmap);
}

// Maps object image numbers to the kinds KindIcon understands; any unlisted image gets the
// database icon.
int kindOfImage(int image)
{
    switch (image) {
    case GridImage::User: return ObjectKind::User;
    case GridImage::Role: return ObjectKind::Role;
    case GridImage::Table: return ObjectKind::Table;
    case GridImage::View: return ObjectKind::View;
    case GridImage::StoredProcedure: return ObjectKind::StoredProcedure;
    case GridImage::Function: return ObjectKind::UserDefinedFunction;
    default: return ObjectKind::Database;
    }
}

} // namespace

TPermissionsGridModel::TPermissionsGridModel(TPermissionsEditor* editor, QObject* parent)
    : QAbstractTableModel(parent), m_editor(editor)
{
}

// The cache is static, so each image number's icon is built once and shared by every model. None
// gives an empty icon and is never cached. Numbers at or above Granted are drawn as states and
// lower ones use kind icons, which relies on state images being numbered after object images.
QIcon TPermissionsGridModel::ImageIcon(int image)
{
    static QHash<int, QIcon> cache;
    if (image == GridImage::None)
        return QIcon();
    auto it = cache.find(image);
    if (it == cache.end())
        it = cache.insert(image, image >= GridImage::Granted ? stateIcon(image) : KindIcon(kindOfImage(image)));
    return *it;
}

int TPermissionsGridModel::rowCount(const QModelIndex& parent) const
{
    // The header row is not a data row; an empty grid is clamped to 0 rows rather than -1.
    return parent.isValid() ? 0 : std::max(0, m_editor->Grid().RowCount() - 1);
}

int TPermissionsGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_editor->Grid().ColCount();
}

QVariant TPermissionsGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // View row r reads grid row r + 1 because grid row 0 is the header.
    const TGridCell& cell = m_editor->Grid().Cell(index.column(), index.row() + 1);
    switch (role) {
    case Qt::DisplayRole: return cell.Text;
    case Qt::DecorationRole: return cell.Image == GridImage::None ? QVariant() : QVariant(ImageIcon(cell.Image));
    // UserRole gives the raw image number so callers can test the state without reading icons.
    case Qt::UserRole: return cell.Image;
    case Qt::ToolTipRole:
        // Only state cells get a tooltip, for example Granted gives "Granted" and any other state
        // "Not set".
        if (cell.Image >= GridImage::Granted)
            return cell.Image == GridImage::Granted ? QStringLiteral("Granted")
                   : cell.Image == GridImage::Denied ? QStringLiteral("Denied") : QStringLiteral("Not set");
        return {};
    default: return {};
    }
}

QVariant TPermissionsGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the horizontal header comes from the grid; UserRole gives the column's code, and
    // vertical headers fall back to the default.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_editor->Grid().Header(section);
    if (orientation == Qt::Horizontal && role == Qt::UserRole)
        return m_editor->Grid().HeaderCode(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void TPermissionsGridModel::Refresh()
{
    // A full reset is used because the editor does not report which cells changed; views drop
    // their current index and selection.
    beginResetModel();
    endResetModel();
}

} // namespace tessaly
