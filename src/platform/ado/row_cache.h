#pragma once

#include <cstdint>
#include <memory>
#include <vector>
#include <QList>
#include <QMutex>
#include <QVariant>

namespace tessaly::ado {

// The rows of one result set, each packed into one run of bytes (a type tag and the value per
// cell), so a large result costs about its own size and not a QVariant per cell. Rows are appended
// by the thread that reads them from the server and read by any thread; a row's bytes never move
// once written. Rows can be replaced (an edited record) or removed (a deleted one).
class RowCache {
public:
    RowCache() = default;
    RowCache(const RowCache&) = delete;
    RowCache& operator=(const RowCache&) = delete;

    void append(const QList<QVariant>& values);
    // 0-based; an invalid index gives an empty list.
    QList<QVariant> row(qsizetype index) const;
    QVariant value(qsizetype index, int column) const;
    void replace(qsizetype index, const QList<QVariant>& values);
    void insert(qsizetype index, const QList<QVariant>& values);
    void remove(qsizetype index);
    qsizetype count() const;

    // The set is complete: the server sent its last row.
    void setComplete();
    bool isComplete() const;

    // Bytes held for the rows, for measurements.
    qsizetype bytesHeld() const;

private:
    const char* store(const QList<QVariant>& values); // called with the lock held

    mutable QMutex m_lock;
    std::vector<std::unique_ptr<char[]>> m_chunks;
    qsizetype m_chunkUsed = 0;
    qsizetype m_chunkSize = 0;
    qsizetype m_bytes = 0;
    std::vector<const char*> m_rows;
    bool m_complete = false;
};

} // namespace tessaly::ado
