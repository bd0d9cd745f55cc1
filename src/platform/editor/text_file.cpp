/*
 * Converts between file bytes and editor text, and records the encoding, the byte-order mark and
 * the line-break style in a TextFileFormat so that a save can write the file the same way. Decode
 * picks the encoding from a leading byte-order mark. Without one it tries strict UTF-8 and falls
 * back to the Windows-1252 table below, then drops the CR of each CR LF when the first line break
 * is CR LF. Encode reverses these steps, and Fits says whether Windows-1252 can hold a text. Read
 * and Write wrap Decode and Encode with file I/O, and Write goes through QSaveFile.
 */
#include "platform/editor/text_file.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace tessaly::editor {

namespace {

// Windows-1252 for 0x80..0x9F; the rest of the upper half is Latin-1. Bytes the code page leaves
// undefined map to the control character of the same value, so every byte round-trips.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString DecodeWindows1252(QByteArrayView bytes)
{
    // The code page has one character per byte, so the string is sized up front and filled through
    // a raw pointer.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
    }
    return text;
}

// Characters the code page lacks become '?'.
QByteArray EncodeWindows1252(const QString& text, bool* fits = nullptr)
{
    if (fits)
        *fits = true;
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char* out = bytes.data();
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        unsigned char b = '?';
        // ASCII and 0xA0..0xFF keep their value as the byte. Any other character is looked up in
        // kCp1252High by linear search, and its index i gives the byte 0x80 + i.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            b = static_cast<unsigned char>(u);
        } else {
            bool found = false;
            for (int i = 0; i < 32 && !found; ++i)
                if (kCp1252High[i] == u) {
                    b = static_cast<unsigned char>(0x80 + i);
                    found = true;
                }
            // Reported only when the caller asks for it; the byte stays '?' either way.
            if (!found && fits)
                *fits = false;
        }
        *out++ = static_cast<char>(b);
    }
    return bytes;
}

// CR LF becomes LF in one pass over the text.
void DropCarriageReturns(QString& text)
{
    QChar* data = text.data();
    const qsizetype n = text.size();
    qsizetype out = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // A CR is dropped only when an LF follows it, so a lone CR, even at the very end, is kept.
        // Writing in place works because out never passes i.
        if (data[i] == u'\r' && i + 1 < n && data[i + 1] == u'\n')
            continue;
        data[out++] = data[i];
    }
    text.truncate(out);
}

} // namespace

QString TextFile::Decode(const QByteArray& bytes, TextFileFormat* format)
{
    TextFileFormat f;
    QString text;
    QByteArrayView body(bytes);
    // With the UTF-8 mark the rest goes through fromUtf8 without an error check, so there is no
    // fallback to Windows-1252 in this branch.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        f.byteOrderMark = true;
        text = QString::fromUtf8(body.sliced(3));
    } else if (bytes.startsWith("\xFF\xFE")) {
        f.encoding = TextFileFormat::Encoding::Utf16LE;
        f.byteOrderMark = true;
        // Stateless: the whole body is decoded in one call and nothing is held back for a later
        // one.
        QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        text = decoder.decode(body.sliced(2));
    } else if (bytes.startsWith("\xFE\xFF")) {
        f.encoding = TextFileFormat::Encoding::Utf16BE;
        f.byteOrderMark = true;
        QStringDecoder decoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
        text = decoder.decode(body.sliced(2));
    } else {
        // Any UTF-8 error, however late in the file, switches the whole text to Windows-1252,
        // which accepts every byte. A pure ASCII file therefore comes out as UTF-8 without a mark.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(body);
        if (utf8.hasError()) {
            f.encoding = TextFileFormat::Encoding::Windows1252;
            text = DecodeWindows1252(body);
        }
    }
    // Only the first line break decides the style, so a file with no LF at all counts as LF. The
    // guard lf > 0 keeps at(lf - 1) inside a text that starts with an LF.
    const qsizetype lf = text.indexOf(QLatin1Char('\n'));
    f.crlf = lf > 0 && text.at(lf - 1) == QLatin1Char('\r');
    if (f.crlf)
        DropCarriageReturns(text);
    if (format)
        *format = f;
    return text;
}

QByteArray TextFile::Encode(const QString& text, const TextFileFormat& format)
{
    QString body = text;
    if (format.crlf)
        body.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    QByteArray bytes;
    switch (format.encoding) {
    case TextFileFormat::Encoding::Utf8:
        if (format.byteOrderMark)
            bytes = "\xEF\xBB\xBF";
        bytes += body.toUtf8();
        break;
    case TextFileFormat::Encoding::Utf16LE:
    case TextFileFormat::Encoding::Utf16BE: {
        const bool le = format.encoding == TextFileFormat::Encoding::Utf16LE;
        // With WriteBom the encoder puts the mark in the chosen byte order ahead of the text.
        // Windows-1252 has no mark, so byteOrderMark has no effect in that case.
        QStringEncoder encoder(le ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE,
                               format.byteOrderMark ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Stateless);
        bytes = encoder.encode(body);
        break;
    }
    case TextFileFormat::Encoding::Windows1252:
        bytes = EncodeWindows1252(body);
        break;
    }
    return bytes;
}

bool TextFile::Fits(const QString& text, const TextFileFormat& format)
{
    // UTF-8 and UTF-16 can encode any QString, so only Windows-1252 is checked.
    if (format.encoding != TextFileFormat::Encoding::Windows1252)
        return true;
    bool fits = true;
    // The encoded bytes are thrown away; only the flag is wanted.
    EncodeWindows1252(text, &fits);
    return fits;
}

bool TextFile::Read(const QString& fileName, QString* text, TextFileFormat* format, QString* error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    // readAll has no failure result of its own, so the device error is checked afterwards.
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    *text = Decode(bytes, format);
    return true;
}

bool TextFile::Write(const QString& fileName, const QString& text, const TextFileFormat& format, QString* error)
{
    // QSaveFile writes to a temporary file, and only commit replaces the target, so a failed write
    // leaves the old file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = Encode(text, format);
    // A short write skips commit, and the uncommitted temporary file is discarded when file goes
    // out of scope.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace tessaly::editor
