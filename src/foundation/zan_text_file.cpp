/*
 * Writes a text file line by line through a QSaveFile, so the target is replaced only when Close
 * commits. OpenForWriting validates the name and opens, WriteLine appends Line with CR LF, and
 * Close commits; each failure leaves a formatted reason in the error record and returns false.
 */
#include "foundation/zan_text_file.h"

#include <QSaveFile>

namespace tessaly {

TZanTextFile::TZanTextFile() = default;

TZanTextFile::~TZanTextFile()
{
    // Closing here commits the pending lines; a failure in the destructor is recorded but cannot
    // be returned.
    if (m_isOpen)
        Close();
}

bool TZanTextFile::Validate()
{
    Error().Clear();
    if (m_fileName.isEmpty()) {
        SetError(ErrorCode::Failure, QStringLiteral("Unassigned file name."));
        return false;
    }
    return true;
}

void TZanTextFile::SetFileName(const QString& name)
{
    if (!m_isOpen)
        m_fileName = name.trimmed();
}

bool TZanTextFile::OpenForWriting()
{
    if (m_isOpen)
        Close();
    m_isOpen = false;
    const QString format = QStringLiteral("Cannot open file: %s\r\n%s.");
    if (!Validate()) {
        // The reason Validate stored is read back and nested into the open message before that
        // message replaces it.
        SetError(ErrorCode::Failure, FormatMessage(format, {m_fileName, ErrorMessage()}));
        return false;
    }
    auto file = std::make_unique<QSaveFile>(m_fileName);
    // Where no temporary file can be made beside the target, the target is written in place.
    file->setDirectWriteFallback(true);
    if (!file->open(QIODevice::WriteOnly)) {
        SetError(ErrorCode::Failure, FormatMessage(format, {m_fileName, file->errorString()}));
        return false;
    }
    m_file = std::move(file);
    m_isOpen = true;
    return true;
}

bool TZanTextFile::WriteLine()
{
    const QString format = QStringLiteral("Cannot write the value. %s");
    if (!m_isOpen || !m_file) {
        SetError(ErrorCode::Failure, FormatMessage(format, {QStringLiteral("File not open")}));
        return false;
    }
    const QByteArray bytes = Line.toUtf8() + "\r\n";
    // A short write counts as a failure; the file stays open, so the caller can still Close it.
    if (m_file->write(bytes) != bytes.size()) {
        SetError(ErrorCode::Failure, FormatMessage(format, {m_file->errorString()}));
        return false;
    }
    return true;
}

bool TZanTextFile::Close()
{
    if (!m_isOpen)
        return true;
    // When commit fails the file stays marked open and m_file is kept.
    if (!m_file || !m_file->commit()) {
        const QString reason = m_file ? m_file->errorString() : QStringLiteral("File not open");
        SetError(ErrorCode::Failure,
                 FormatMessage(QStringLiteral("Cannot close file: %s\r\n%s."), {m_fileName, reason}));
        return false;
    }
    m_file.reset();
    m_isOpen = false;
    return true;
}

} // namespace tessaly
