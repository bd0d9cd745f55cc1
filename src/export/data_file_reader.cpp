/*
 * Implements the buffered row reader. Open resets all state and skips a byte-order mark. Next
 * looks for LF in the buffer and calls Fill, which drops the consumed bytes and appends up to one
 * chunk from the file, until it finds a row end or the end of the file. m_bufferStart +
 * m_bufferPos is the file offset of the next unread row; Tell reports it with the row count and
 * Seek restores both. Decode and Fields turn a row's bytes into text fields.
 */
#include "export/data_file_reader.h"

#include <QStringDecoder>

namespace tessaly {

namespace {
constexpr qsizetype ChunkBytes = 1 << 20;
}

bool TDataFileReader::Open(const QString& fileName, QString& reason)
{
    m_file.setFileName(fileName);
    if (!m_file.open(QIODevice::ReadOnly)) {
        reason = m_file.errorString();
        return false;
    }
    m_buffer.clear();
    m_bufferPos = 0;
    m_bufferStart = 0;
    m_rowsRead = 0;
    m_eof = false;
    m_readError.clear();
    // a UTF-8 byte-order mark is not part of the first row
    const QByteArray head = m_file.peek(3);
    // m_bufferStart starts at 3 so that Tell's offsets stay true file offsets after the skipped
    // mark.
    if (head == QByteArray("\xEF\xBB\xBF", 3)) {
        m_file.seek(3);
        m_bufferStart = 3;
    }
    return true;
}

bool TDataFileReader::Fill()
{
    if (m_eof)
        return false;
    // Moving the consumed bytes out keeps the buffer to the unfinished row plus the new chunk.
    // m_bufferStart grows by the same amount, so offsets stay correct.
    if (m_bufferPos > 0) {
        m_bufferStart += m_bufferPos;
        m_buffer.remove(0, m_bufferPos);
        m_bufferPos = 0;
    }
    const qsizetype had = m_buffer.size();
    m_buffer.resize(had + ChunkBytes);
    const qint64 got = m_file.read(m_buffer.data() + had, ChunkBytes);
    // On a read error the buffer shrinks back and m_eof is set, so later calls fail at once
    // without retrying the read.
    if (got < 0) {
        m_readError = m_file.errorString();
        m_buffer.resize(had);
        m_eof = true;
        return false;
    }
    m_buffer.resize(had + got);
    if (got == 0)
        m_eof = true;
    return got > 0;
}

bool TDataFileReader::Next(Row& row)
{
    row.bytes.clear();
    row.tooLong = false;
    // Lets each search start where the last one ended. After a 1 MiB chunk with no LF, the next
    // search begins at the newly appended chunk.
    qsizetype scanned = 0; // bytes of the row already looked at, from m_bufferPos
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n', m_bufferPos + scanned);
        if (end >= 0) {
            if (!row.tooLong) {
                qsizetype length = end - m_bufferPos;
                if (length > 0 && m_buffer[end - 1] == '\r')
                    --length;
                row.bytes = m_buffer.mid(m_bufferPos, length);
            }
            m_bufferPos = end + 1;
            row.number = ++m_rowsRead;
            return true;
        }
        // The row's bytes so far are discarded, but it is still read to its LF and given a row
        // number, so the numbering of the rows after it stays right.
        if (m_buffer.size() - m_bufferPos > MaxRowBytes) {
            // too long to hold: drop what is buffered and go on looking for the row's end
            row.tooLong = true;
            m_bufferStart += m_buffer.size();
            m_buffer.clear();
            m_bufferPos = 0;
        }
        scanned = m_buffer.size() - m_bufferPos;
        if (!Fill()) {
            if (Failed())
                return false;
            // An exhausted buffer means there is no further row. A too-long final row still
            // returns, to report it.
            if (m_bufferPos >= m_buffer.size() && !row.tooLong)
                return false;
            if (!row.tooLong) {
                qsizetype length = m_buffer.size() - m_bufferPos;
                if (length > 0 && m_buffer[m_buffer.size() - 1] == '\r')
                    --length;
                row.bytes = m_buffer.mid(m_bufferPos, length);
            }
            m_bufferPos = m_buffer.size();
            row.number = ++m_rowsRead;
            return true;
        }
    }
}

QString TDataFileReader::Decode(const QByteArray& bytes)
{
    bool ascii = true;
    for (char c : bytes)
        if (uchar(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return QString::fromLatin1(bytes);
    // Stateless, so each row is decoded on its own; any invalid sequence sets hasError and sends
    // the row to the fallback.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder cp1252("windows-1252");
    return cp1252.isValid() ? QString(cp1252(bytes)) : QString::fromLatin1(bytes);
}

QStringList TDataFileReader::Fields(const QByteArray& bytes) const
{
    // Splits at every terminator. Quotes get no special handling.
    return Decode(bytes).split(m_terminator);
}

bool TDataFileReader::Seek(const Position& position)
{
    if (!m_file.seek(position.offset)) {
        m_readError = m_file.errorString();
        return false;
    }
    m_buffer.clear();
    m_bufferPos = 0;
    m_bufferStart = position.offset;
    m_rowsRead = position.rowsRead;
    m_eof = false;
    return true;
}

} // namespace tessaly
