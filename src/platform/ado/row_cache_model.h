#pragma once

#include <functional>
#include <memory>
#include <QAbstractTableModel>

#include "platform/ado/field.h"
#include "platform/ado/row_cache.h"

namespace tessaly::ado {

// A read-only table over a row cache: it shows the first VisibleRows() rows (all of them unless
// limited) and decodes a cell only when the view asks for it, so the rows exist once, in the cache.
class RowCacheModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // How a cell reads as text; the default shows NULL empty and values as their text.
    using Formatter = std::function<QString(const QVariant& value, const Field& field)>;

    explicit RowCacheModel(QObject* parent = nullptr);

    void SetRows(std::shared_ptr<RowCache> rows, QList<Field> fields);
    std::shared_ptr<RowCache> Rows() const { return m_rows; }
    const QList<Field>& Fields() const { return m_fields; }
    void SetFormatter(Formatter formatter) { m_formatter = std::move(formatter); }

    // The rows shown: grows or shrinks the table with the proper notifications.
    void SetVisibleRows(qsizetype rows);
    qsizetype VisibleRows() const { return m_visible; }
    // Tells the views that shown rows changed in the cache (an edited or deleted record).
    void Reset();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static QString PlainText(const QVariant& value, const Field& field);

private:
    std::shared_ptr<RowCache> m_rows;
    QList<Field> m_fields;
    qsizetype m_visible = 0;
    Formatter m_formatter;
};

} // namespace tessaly::ado
