#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

namespace tessaly {

// Reads a delimited data file row by row: a row ends at LF or CR LF (the last one may end at the
// end of the file), its fields are separated by one terminator character, and its text is UTF-8
// (Windows-1252 when a row is not valid UTF-8; a leading byte-order mark is skipped). A row longer
// than the limit is reported as such and skipped without being held. Positions can be saved and
// returned to, so that a batch can be read twice.
class TDataFileReader {
public:
    static constexpr qsizetype MaxRowBytes = 64 * 1024 * 1024;

    explicit TDataFileReader(QChar terminator) : m_terminator(terminator) {}

    bool Open(const QString& fileName, QString& reason);

    struct Row {
        qint64 number = 0;    // 1-based
        QByteArray bytes;     // without its line end
        bool tooLong = false; // longer than MaxRowBytes: bytes is empty
    };
    // The next row; false at the end of the file or on a read error (Failed() tells).
    bool Next(Row& row);
    bool Failed() const { return !m_readError.isEmpty(); }
    QString ReadError() const { return m_readError; }

    // The fields of a row's text.
    QStringList Fields(const QByteArray& bytes) const;
    static QString Decode(const QByteArray& bytes);

    struct Position {
        qint64 offset = 0;
        qint64 rowsRead = 0;
    };
    Position Tell() const { return {m_bufferStart + m_bufferPos, m_rowsRead}; }
    bool Seek(const Position& position);

private:
    bool Fill();

    QChar m_terminator;
    QFile m_file;
    QByteArray m_buffer;
    qsizetype m_bufferPos = 0;
    qint64 m_bufferStart = 0; // file offset of m_buffer[0]
    qint64 m_rowsRead = 0;
    bool m_eof = false;
    QString m_readError;
};

} // namespace tessaly
