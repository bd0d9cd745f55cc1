/*
 * Shows a TableDesignModel's columns as a Qt table. Each row is one table column and each grid
 * column one TableGridColumn, with the icon cell drawn from the row image. Reads and writes go
 * straight to the design model, which decides what each cell holds and whether it may be edited.
 * Check columns travel as check states and the rest as edit values. The delegate picks the editor:
 * a combo of type names, a spin box bounded by the design's range, or the default editor. Reset
 * and RowChanged refresh views after changes made outside setData.
 */
#include "designers/table_columns_item_model.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QSpinBox>

namespace tessaly {

namespace {

// The row images: a key for a primary-key column, a mark for an indexed one, a dot otherwise.
QIcon rowIcon(int image)
{
    // Each image value is drawn once and kept for the rest of the run.
    static QHash<int, QIcon> cache;
    auto it = cache.find(image);
    if (it != cache.end())
        return *it;
    // The pixmap is transparent, so only the drawn shape shows.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (image == TableRowImage::PrimaryKey) {
        painter.setPen(QPen(QColor(0xb0, 0x80, 0x00), 2));
        painter.setBrush(QColor(0xf5, 0xc2, 0x11));
        painter.drawEllipse(QRectF(1.5, 4.5, 7, 7));
        painter.drawLine(QPointF(8.5, 8), QPointF(15, 8));
        painter.drawLine(QPointF(13, 8), QPointF(13, 11));
    } else if (image == TableRowImage::Indexed) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x2a, 0x6f, 0xd6));
        painter.drawRect(QRectF(3, 3, 10, 10));
        painter.setPen(Qt::white);
        painter.drawLine(QPointF(8, 5), QPointF(8, 11));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x80, 0x80, 0x80));
        painter.drawEllipse(QRectF(5, 5, 6, 6));
    }
    painter.end();
    // insert returns an iterator to the new entry, so the icon just cached is the one returned.
    return *cache.insert(image, QIcon(pixmap));
}

bool isSpinColumn(TableGridColumn column)
{
    // These are the cells that get a spin box in createEditor.
    return column == TableGridColumn::Length || column == TableGridColumn::Precision || column == TableGridColumn::Scale
           || column == TableGridColumn::IdentitySeed || column == TableGridColumn::IdentityIncrement;
}

} // namespace

TableColumnsItemModel::TableColumnsItemModel(TableDesignModel& design, QObject* parent)
    : QAbstractTableModel(parent), m_design(design)
{
}

int TableColumnsItemModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat, so valid parents have no children.
    return parent.isValid() ? 0 : m_design.ColumnCount();
}

int TableColumnsItemModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(TableGridColumn::Count);
}

QString TableColumnsItemModel::HeaderText(TableGridColumn column)
{
    switch (column) {
    case TableGridColumn::Name: return QStringLiteral("Column Name");
    case TableGridColumn::DataType: return QStringLiteral("Data Type");
    case TableGridColumn::Length: return QStringLiteral("Length");
    case TableGridColumn::AllowNulls: return QStringLiteral("Allow Nulls");
    case TableGridColumn::Default: return QStringLiteral("Default Value");
    case TableGridColumn::Precision: return QStringLiteral("Precision");
    case TableGridColumn::Scale: return QStringLiteral("Scale");
    case TableGridColumn::Identity: return QStringLiteral("Identity");
    case TableGridColumn::IdentitySeed: return QStringLiteral("Identity Seed");
    case TableGridColumn::IdentityIncrement: return QStringLiteral("Identity Increment");
    case TableGridColumn::RowGuid: return QStringLiteral("Is RowGuid");
    default: return QString();
    }
}

bool TableColumnsItemModel::IsCheckColumn(TableGridColumn column)
{
    return column == TableGridColumn::AllowNulls || column == TableGridColumn::Identity || column == TableGridColumn::RowGuid;
}

QVariant TableColumnsItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display headers are set here. Every other request goes to the base class,
    // which numbers the rows.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return HeaderText(TableGridColumn(section));
    return QAbstractTableModel::headerData(section, orientation, role);
}

QVariant TableColumnsItemModel::data(const QModelIndex& index, int role) const
{
    // Rows past the design's count return nothing rather than reading past its end.
    if (!index.isValid() || index.row() >= m_design.ColumnCount())
        return {};
    const auto column = TableGridColumn(index.column());
    if (column == TableGridColumn::Icon)
        return role == Qt::DecorationRole ? QVariant(rowIcon(m_design.RowImage(index.row()))) : QVariant();
    const QVariant value = m_design.Cell(index.row(), column);
    // Check columns answer only the check-state role, so no text is drawn beside the box.
    if (IsCheckColumn(column)) {
        if (role == Qt::CheckStateRole)
            return value.toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        // Precision and scale mean something for decimal and numeric only.
        if ((column == TableGridColumn::Precision || column == TableGridColumn::Scale) && !m_design.Column(index.row()).IsNumeric())
            return {};
        return value;
    }
    // Read-only cells are greyed. This uses the same CanEdit test as flags.
    if (role == Qt::ForegroundRole && !m_design.CanEdit(index.row(), column))
        return QColor(Qt::darkGray);
    return {};
}

bool TableColumnsItemModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    const auto column = TableGridColumn(index.column());
    QVariant cell = value;
    if (IsCheckColumn(column)) {
        if (role != Qt::CheckStateRole)
            return false;
        // A checkbox click arrives as Qt::Checked (2) or Qt::Unchecked (0) and reaches the design
        // as a bool.
        cell = value.toInt() == Qt::Checked;
    } else if (role != Qt::EditRole) {
        return false;
    }
    // A value the design refuses leaves the views untouched and returns false.
    if (!m_design.SetCell(index.row(), column, cell))
        return false;
    // A change of one cell can change the row's other cells and which rows may be edited.
    emit dataChanged(this->index(0, 0), this->index(rowCount() - 1, columnCount() - 1));
    // Edited is raised only for accepted changes, after the refresh.
    emit Edited();
    return true;
}

Qt::ItemFlags TableColumnsItemModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const auto column = TableGridColumn(index.column());
    if (m_design.CanEdit(index.row(), column))
        flags |= IsCheckColumn(column) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return flags;
}

void TableColumnsItemModel::Reset()
{
    // The reset has nothing inside it because the design already holds the new rows, and views
    // just read everything again.
    beginResetModel();
    endResetModel();
}

void TableColumnsItemModel::RowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

TableColumnsDelegate::TableColumnsDelegate(TableDesignModel& design, QObject* parent)
    : QStyledItemDelegate(parent), m_design(design)
{
}

QWidget* TableColumnsDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto column = TableGridColumn(index.column());
    if (column == TableGridColumn::DataType) {
        auto* combo = new QComboBox(parent);
        // The combo lists the design's type names, and setEditorData selects the current one.
        combo->addItems(m_design.DataTypeTexts());
        return combo;
    }
    if (isSpinColumn(column)) {
        auto* spin = new QSpinBox(parent);
        const auto range = m_design.SpinRange(index.row(), column);
        // The bounds come from the design for this particular row and cell.
        spin->setRange(range.first, range.second);
        return spin;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void TableColumnsDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // MatchFixedString ignores case. A type not in the list gives index -1 and no selection.
        combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString(), Qt::MatchFixedString));
        return;
    }
    if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
        // setValue clamps a stored value outside the spin's range to the nearest bound.
        spin->setValue(index.data(Qt::EditRole).toInt());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void TableColumnsDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        model->setData(index, combo->currentText(), Qt::EditRole);
        return;
    }
    if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
        // interpretText commits text that was typed but not yet parsed, so a value entered without
        // pressing Enter is kept.
        spin->interpretText();
        model->setData(index, spin->value(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

} // namespace tessaly
