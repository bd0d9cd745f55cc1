#pragma once

#include <memory>
#include <QString>
#include <QStringDecoder>

#include "sqltext/sql_batch_splitter.h"

class QIODevice;

namespace tessaly {

// Reads a script from a device batch by batch, holding only the batch being read and one block
// of the file: a script of any size runs in the same memory. A script that begins with a byte-order
// mark is read in the encoding it names (UTF-16 LE or BE, UTF-8); any other is UTF-8, or, when it is
// not valid UTF-8, Windows-1252, as older scripts in the Windows code page were written. A file
// without a mark is read through once to learn that before its batches are read; a pipe or
// terminal, which cannot be read twice, is read whole first.
class TSQLScriptReader {
public:
    // The device is open for reading and outlives the reader; a blank terminator means "GO".
    TSQLScriptReader(QIODevice& device, const QString& terminator);
    ~TSQLScriptReader();

    // The next batch; false at the end of the script or when the device fails (see ErrorString).
    bool Next(QString& batch);
    // Empty unless reading failed.
    QString ErrorString() const { return m_error; }

    // Bytes read from the device at a time.
    static constexpr qint64 BlockSize = 64 * 1024;

private:
    void ChooseEncoding();
    // Appends the next block of text, or marks the end of the device.
    void ReadBlock();
    // The next complete line of the buffer; false when the buffer holds no complete line.
    bool TakeLine(QStringView& line);

    QIODevice& m_device;
    TSQLBatchSplitter m_splitter;
    std::unique_ptr<QStringDecoder> m_decoder;
    QString m_buffer;
    qsizetype m_lineStart = 0;
    bool m_atEnd = false;
    bool m_finished = false; // the device is read to its end
    bool m_closed = false;   // the last batch is handed out
    QString m_error;
};

} // namespace tessaly
