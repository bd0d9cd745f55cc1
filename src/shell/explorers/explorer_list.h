#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tessaly {

// The sort kinds and directions a list column's tag combines.
namespace SortTag {
constexpr int Text = 1;
constexpr int Integer = 2;
constexpr int Date = 4;
constexpr int Reversed = 8;
constexpr int Forward = 16;
} // namespace SortTag

struct ExplorerColumn {
    QString caption;
    int width = 100;
    int sortKind = SortTag::Text;
};

// One row of a list: its cells and the picture beside the first (an object kind's image; -1 none).
struct ExplorerRow {
    QStringList cells;
    int imageKind = -1;
};

// A list view's content: columns with their sort tags, and rows. Clicking a header sorts by it:
// a tag of exactly 16 or with the text bit sorts as text, else the integer bit, then the date bit
// decides; the direction flips between 16 and 8. An integer column therefore sorts up on the
// first click and text and dates sort down.
class ExplorerList {
public:
    ExplorerList(QString name, QList<ExplorerColumn> columns);

    QString Name() const { return m_name; }
    const QList<ExplorerColumn>& Columns() const { return m_columns; }
    int SortTagOf(int column) const { return m_tags.value(column); }
    QList<ExplorerRow>& Rows() { return m_rows; }
    const QList<ExplorerRow>& Rows() const { return m_rows; }
    void Clear()
    {
        m_rows.clear();
        m_selected = -1;
    }
    void AddRow(const QStringList& cells, int imageKind = -1) { m_rows.append({cells, imageKind}); }
    // The row selected in the list's view; -1 when none.
    int Selected() const { return m_selected; }
    void SetSelected(int row) { m_selected = row >= 0 && row < m_rows.size() ? row : -1; }
    // Removes the first row whose first cell is `name`; false when there is none.
    bool RemoveRow(const QString& name);

    // The header click: the column's next tag, and the rows sorted by it.
    void SortByColumn(int column);
    // Negative when a sorts before b under the tag.
    static int Compare(const QString& a, const QString& b, int tag);

private:
    QString m_name;
    QList<ExplorerColumn> m_columns;
    QList<int> m_tags;
    QList<ExplorerRow> m_rows;
    int m_selected = -1;
};

} // namespace tessaly
