#pragma once

#include <QByteArray>
#include <QString>

namespace tessaly::editor {

// How a text file was written, so that it is saved the same way.
struct TextFileFormat {
    enum class Encoding { Utf8, Utf16LE, Utf16BE, Windows1252 };
    Encoding encoding = Encoding::Utf8;
    bool byteOrderMark = false;
    bool crlf = false; // line breaks CR LF, else LF

    bool operator==(const TextFileFormat&) const = default;
};

// Text files of the editors: CR LF or LF line breaks; UTF-8 or UTF-16 with a byte-order mark;
// otherwise UTF-8, or Windows-1252 when the bytes are not valid UTF-8. The text handed out has LF
// breaks; writing it back in the format read gives the same bytes.
class TextFile {
public:
    static QString Decode(const QByteArray& bytes, TextFileFormat* format);
    static QByteArray Encode(const QString& text, const TextFileFormat& format);
    // Whether every character of `text` can be written in `format` (Windows-1252 lacks most).
    static bool Fits(const QString& text, const TextFileFormat& format);

    // False with the reason in `error`.
    static bool Read(const QString& fileName, QString* text, TextFileFormat* format, QString* error);
    // Writes to a temporary file and renames it over the old one.
    static bool Write(const QString& fileName, const QString& text, const TextFileFormat& format, QString* error);
};

} // namespace tessaly::editor
