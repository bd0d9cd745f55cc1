/*
 * Sets a table view up for read-only browsing and turns its selection into clipboard text.
 * SelectedText groups the selected cells by row, then by column. The Copy shortcut is caught in
 * keyPressEvent before the base view sees it.
 */
#include "platform/grid/read_only_grid.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <map>

namespace tessaly::grid {

ReadOnlyGrid::ReadOnlyGrid(QWidget* parent)
    : QTableView(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    verticalHeader()->setDefaultSectionSize(18);
    verticalHeader()->setMinimumSectionSize(18);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    setWordWrap(false);
}

QString ReadOnlyGrid::SelectedText() const
{
    if (!model() || !selectionModel())
        return QString();
    // The sorted maps put rows and columns in ascending order, whatever order the cells were
    // selected in. Unselected cells are left out, so a ragged selection gives lines of different
    // lengths.
    std::map<int, std::map<int, QString>> cells;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        cells[index.row()][index.column()] = index.data().toString();
    QStringList lines;
    for (const auto& [row, columns] : cells) {
        QStringList values;
        for (const auto& [column, text] : columns)
            values << text;
        lines << values.join(QLatin1Char('\t'));
    }
    // CR LF goes between lines, with none after the last.
    return lines.join(QStringLiteral("\r\n"));
}

void ReadOnlyGrid::CopyToClipboard() const
{
    QApplication::clipboard()->setText(SelectedText());
}

void ReadOnlyGrid::keyPressEvent(QKeyEvent* event)
{
    // Handled here and not passed on, so the base view's own copy handling does not run.
    if (event->matches(QKeySequence::Copy)) {
        CopyToClipboard();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace tessaly::grid
