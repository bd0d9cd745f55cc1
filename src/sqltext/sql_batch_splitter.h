#pragma once

#include <QString>
#include <QStringView>

namespace tessaly {

// Cuts a script's lines into batches at lines that equal the terminator (trimmed, any letter case),
// one line at a time, so that a reader can hand each batch on as soon as it is complete. A
// terminator line inside a block comment, a string or a bracketed name that spans lines does not
// cut. Each batch is the trimmed join of its lines with CR LF; empty batches are left out.
class TSQLBatchSplitter {
public:
    // A blank terminator means "GO".
    explicit TSQLBatchSplitter(const QString& terminator);

    // Adds one line (without its break); true when it closed a non-empty batch, now in `batch`.
    bool AddLine(QStringView line, QString& batch);
    // Closes the last batch; true when it is not empty.
    bool Finish(QString& batch);

private:
    // Follows the constructs of T-SQL that can run over several lines (block comments, which
    // nest, strings, quoted and bracketed names).
    void Scan(QStringView line);
    bool Outside() const { return m_commentDepth == 0 && m_closer.isNull(); }
    bool Close(QString& batch);

    QString m_terminator;
    QString m_current;
    int m_commentDepth = 0;
    QChar m_closer;
};

} // namespace tessaly
