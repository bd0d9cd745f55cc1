// The sandbox's backup file: backup sets appended one after another, read and written.
#include "sandbox/engine/backup_file.h"
#include "sandbox/engine/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QtEndian>

namespace tessaly::sandbox {

namespace {
// A file is FileMagic followed by FormatVersion as 4 little-endian bytes, FileHeaderSize bytes in
// all. Each set then follows as SetMagic, its JSON header length (4 bytes), the JSON header, the
// image length (8 bytes) and the image itself.
constexpr char FileMagic[8] = {'T', 'S', 'L', 'Y', 'B', 'A', 'K', '1'};
constexpr char SetMagic[4] = {'T', 'S', 'E', 'T'};
constexpr quint32 FormatVersion = 1;
constexpr qint64 FileHeaderSize = 12;
// A set header claimed to be longer than this ends the walk in read, just as a damaged set would.
constexpr quint32 MaxSetHeader = 1024 * 1024;
constexpr qint64 CopyChunk = 256 * 1024;

// Sizes go through double because QJsonValue holds numbers as double. imageOffset and imageSize
// are not written; read derives them from where the set lies in the file.
QJsonObject toJson(const BackupSet& set)
{
    QJsonArray files;
    for (const BackupFileEntry& f : set.files)
        files.append(QJsonObject{{QStringLiteral("logicalName"), f.logicalName},
                                 {QStringLiteral("physicalName"), f.physicalName},
                                 {QStringLiteral("type"), f.type},
                                 {QStringLiteral("fileGroup"), f.fileGroup},
                                 {QStringLiteral("size"), double(f.size)},
                                 {QStringLiteral("maxSize"), double(f.maxSize)}});
    return QJsonObject{{QStringLiteral("position"), set.position},
                       {QStringLiteral("name"), set.name},
                       {QStringLiteral("description"), set.description},
                       {QStringLiteral("type"), set.type},
                       {QStringLiteral("database"), set.databaseName},
                       {QStringLiteral("server"), set.serverName},
                       {QStringLiteral("user"), set.userName},
                       {QStringLiteral("startDate"), set.startDate.toString(Qt::ISODateWithMs)},
                       {QStringLiteral("finishDate"), set.finishDate.toString(Qt::ISODateWithMs)},
                       {QStringLiteral("collation"), set.collation},
                       {QStringLiteral("files"), files}};
}

// A missing type reads as 1. read overwrites the stored position with the set's place in the file.
BackupSet fromJson(const QJsonObject& o)
{
    BackupSet set;
    set.position = o.value(QStringLiteral("position")).toInt();
    set.name = o.value(QStringLiteral("name")).toString();
    set.description = o.value(QStringLiteral("description")).toString();
    set.type = o.value(QStringLiteral("type")).toInt(1);
    set.databaseName = o.value(QStringLiteral("database")).toString();
    set.serverName = o.value(QStringLiteral("server")).toString();
    set.userName = o.value(QStringLiteral("user")).toString();
    set.startDate = QDateTime::fromString(o.value(QStringLiteral("startDate")).toString(), Qt::ISODateWithMs);
    set.finishDate = QDateTime::fromString(o.value(QStringLiteral("finishDate")).toString(), Qt::ISODateWithMs);
    set.collation = o.value(QStringLiteral("collation")).toString();
    for (const QJsonValue& v : o.value(QStringLiteral("files")).toArray()) {
        const QJsonObject f = v.toObject();
        set.files.append(BackupFileEntry{f.value(QStringLiteral("logicalName")).toString(),
                                         f.value(QStringLiteral("physicalName")).toString(),
                                         f.value(QStringLiteral("type")).toString(),
                                         f.value(QStringLiteral("fileGroup")).toString(),
                                         qint64(f.value(QStringLiteral("size")).toDouble()),
                                         qint64(f.value(QStringLiteral("maxSize")).toDouble())});
    }
    return set;
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray le64(quint64 v)
{
    QByteArray b(8, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Appends the set (header and image) to `out`; returns an error text.
QString writeSet(QIODevice& out, BackupSet& set, const QString& imagePath)
{
    QFile image(imagePath);
    if (!image.open(QIODevice::ReadOnly))
        return image.errorString();
    // The image length is taken from the file as opened, before the header is written, since it
    // goes into the prefix ahead of the image.
    set.imageSize = image.size();
    const QByteArray header = QJsonDocument(toJson(set)).toJson(QJsonDocument::Compact);
    QByteArray prefix(SetMagic, 4);
    // The prefix is 4 + 4 + header + 8 bytes: a 300-byte JSON header gives a 316-byte prefix,
    // followed by the image.
    prefix += le32(quint32(header.size())) + header + le64(quint64(set.imageSize));
    if (out.write(prefix) != prefix.size())
        return out.errorString();
    // The set's imageOffset is where its image starts, just after the prefix.
    set.imageOffset = out.pos();
    while (!image.atEnd()) {
        const QByteArray chunk = image.read(CopyChunk);
        // A read that gives nothing before the end counts as a failure, as does a short write.
        if (chunk.isEmpty() || out.write(chunk) != chunk.size())
            return out.errorString();
    }
    return QString();
}
} // namespace

BackupFile::State BackupFile::read(const QString& path, QList<BackupSet>* sets)
{
    sets->clear();
    QFile f(path);
    if (!f.exists())
        return State::Missing;
    // A file that exists but cannot be opened is reported as Foreign, not Missing.
    if (!f.open(QIODevice::ReadOnly))
        return State::Foreign;
    const qint64 size = f.size();
    if (size == 0)
        return State::Empty;
    const QByteArray head = f.read(FileHeaderSize);
    if (head.size() < FileHeaderSize || !head.startsWith(QByteArray(FileMagic, 8))
        || qFromLittleEndian<quint32>(head.constData() + 8) != FormatVersion)
        return State::Foreign;
    qint64 pos = FileHeaderSize;
    // Sets are walked in order while at least the 8-byte start of another set could fit. A set
    // that is cut short or damaged ends the walk, and the sets before it are still returned with
    // State::Valid.
    while (pos + 8 <= size) {
        f.seek(pos);
        const QByteArray setHead = f.read(8);
        if (setHead.size() < 8 || !setHead.startsWith(QByteArray(SetMagic, 4)))
            break;
        const quint32 headerLength = qFromLittleEndian<quint32>(setHead.constData() + 4);
        // The length is checked against the cap and against the file size before anything is read
        // with it; the header and the 8-byte image length must both fit before the end.
        if (headerLength > MaxSetHeader || pos + 8 + headerLength + 8 > size)
            break;
        const QByteArray header = f.read(headerLength);
        const QByteArray imageLength = f.read(8);
        if (header.size() != qint64(headerLength) || imageLength.size() != 8)
            break;
        const quint64 length = qFromLittleEndian<quint64>(imageLength.constData());
        const qint64 offset = pos + 8 + headerLength + 8;
        // Compared as unsigned after subtracting, so a huge stored length cannot wrap when added
        // to the offset.
        if (length > quint64(size - offset))
            break;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(header, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            break;
        BackupSet set = fromJson(doc.object());
        set.position = int(sets->size()) + 1;
        set.imageOffset = offset;
        set.imageSize = qint64(length);
        sets->append(set);
        // The next set starts right after this image.
        pos = offset + qint64(length);
    }
    return State::Valid;
}

QString BackupFile::write(const QString& path, BackupSet& set, const QString& imagePath, bool initialise)
{
    // QSaveFile writes to a temporary file and replaces `path` only on commit. A failed or
    // cancelled write therefore leaves any earlier file as it was.
    if (initialise) {
        set.position = 1;
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return out.errorString();
        QByteArray head(FileMagic, 8);
        head += le32(FormatVersion);
        out.write(head);
        const QString error = writeSet(out, set, imagePath);
        if (!error.isEmpty()) {
            out.cancelWriting();
            return error;
        }
        if (!out.commit())
            return out.errorString();
        makePrivateFile(path);
        return QString();
    }
    QList<BackupSet> existing;
    const State state = read(path, &existing);
    // A file not in this format is refused rather than overwritten.
    if (state == State::Foreign)
        return QStringLiteral("not a backup file");
    // A missing or empty file is started afresh, and this set is numbered 1.
    if (state != State::Valid)
        return write(path, set, imagePath, true);
    set.position = int(existing.size()) + 1;
    // the new set goes after the last whole set (a set cut short before is overwritten)
    const qint64 end = existing.isEmpty() ? FileHeaderSize : existing.last().imageOffset + existing.last().imageSize;
    QFile out(path);
    if (!out.open(QIODevice::ReadWrite))
        return out.errorString();
    // resize drops any bytes past the last whole set, and the new set is then written from that
    // end.
    if (!out.resize(end) || !out.seek(end))
        return out.errorString();
    const QString error = writeSet(out, set, imagePath);
    if (!error.isEmpty()) {
        // On failure the file is cut back to `end`, so it again ends at the last whole set.
        out.resize(end);
        return error;
    }
    out.flush();
    return QString();
}

QString BackupFile::extractImage(const QString& path, const BackupSet& set, const QString& targetPath,
                                 const std::function<bool()>& cancelled)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly) || !in.seek(set.imageOffset))
        return in.errorString();
    QFile out(targetPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return out.errorString();
    // Made private right after opening, before any image bytes are written.
    makePrivateFile(targetPath);
    qint64 left = set.imageSize;
    while (left > 0) {
        if (cancelled && cancelled())
            return QStringLiteral("cancelled");
        // Reads at most CopyChunk at a time: a 600 KiB image is copied as 256, 256 and 88 KiB.
        const QByteArray chunk = in.read(qMin(left, CopyChunk));
        if (chunk.isEmpty() || out.write(chunk) != chunk.size())
            return in.error() != QFile::NoError ? in.errorString() : out.errorString();
        left -= chunk.size();
    }
    return QString();
}

} // namespace tessaly::sandbox
