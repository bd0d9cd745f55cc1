#pragma once

#include <QTableView>

namespace tessaly::grid {

// The read-only string grid of result windows: rows 18 pixels high, user-resizable columns,
// cell selection, Ctrl+C copies the selected cells as tab-separated lines.
class ReadOnlyGrid : public QTableView {
    Q_OBJECT
public:
    explicit ReadOnlyGrid(QWidget* parent = nullptr);

    // The selected cells as text: rows by line breaks, columns by tabs.
    QString SelectedText() const;
    void CopyToClipboard() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace tessaly::grid
