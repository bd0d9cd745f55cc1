#pragma once

#include <optional>
#include <QByteArray>
#include <QList>
#include <QString>

#include "platform/storage/cfb_format.h"

namespace tessaly::storage {

enum class ElementType { Storage, Stream };

struct Element {
    QString name;
    ElementType type = ElementType::Stream;
    qint64 size = 0;
};

// A compound file opened for reading and writing, held exclusively (an flock on the open file
// description, so a second opener in this process or another fails) until it is closed.
// Changes stay in memory; `close` writes the whole file to a temporary file in the same folder,
// flushes it and renames it over the old one, so a crash never leaves half a file.
class CompoundFile {
public:
    enum class OpenMode {
        OpenOrCreate,  // read an existing file, or start an empty one when there is none
        Rebuild,       // start empty; an existing file that is not a compound file is backed up
        Replace,       // start empty; the caller has kept whatever it needed of the old file
        ReadOnly,      // read an existing file without ever writing, creating or removing it; a
                       // missing file reads as an empty one, an empty or damaged file fails
    };

    CompoundFile() = default;
    ~CompoundFile();
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;

    // An existing file that cannot be read as a compound file is left as it is and the open fails
    // (in OpenOrCreate mode). An empty file counts as no file.
    bool open(const QString& path, OpenMode mode = OpenMode::OpenOrCreate);
    // Writes the file when it was changed or created, then releases it.
    bool close();
    // Releases the file without writing anything; a file this object created is removed again.
    void abandon();

    bool isOpen() const { return m_fd >= 0; }
    bool created() const { return m_created; }
    bool modified() const { return m_modified; }
    // The last open failed because another program or object holds the file.
    bool refusedByLock() const { return m_refusedByLock; }
    QString path() const { return m_path; }
    // The reason of the last failure.
    QString errorString() const { return m_error; }
    // Where a damaged file was copied before a rebuild replaced it; empty when none was.
    QString backupPath() const { return m_backupPath; }

    // The root's elements in the format's own order.
    QList<Element> elements() const;
    std::optional<Element> element(const QString& name) const;
    // The bytes of a stream of the root; nothing when there is no such stream.
    std::optional<QByteArray> readStream(const QString& name) const;
    // Creates the stream or replaces (truncates) an existing one. Fails on a name the format does
    // not allow, or on the name of a storage.
    bool writeStream(const QString& name, const QByteArray& data);
    bool removeElement(const QString& name);

    // Copies `path` to the first free "<path>.bak", "<path>.bak1", ... beside it. Returns the copy's
    // name, or an empty text (and the reason) on failure.
    static QString backupFile(const QString& path, QString* error = nullptr);

private:
    CfbEntry* find(const QString& name);
    const CfbEntry* find(const QString& name) const;
    bool fail(const QString& reason);
    bool openReadOnly(const QString& path, const QByteArray& native);
    bool writeAtomically();

    int m_fd = -1;
    QString m_path;
    QString m_error;
    QString m_backupPath;
    CfbEntry m_root;
    bool m_created = false;
    bool m_modified = false;
    bool m_refusedByLock = false;
};

// A handle on one stream of an open compound file, for code that reads or writes piecewise.
class CompoundStream {
public:
    // Opens an existing stream; `ok()` is false when there is none.
    static CompoundStream open(CompoundFile& file, const QString& name);
    // Creates or truncates a stream; its bytes reach the file on `flush` (and when destroyed).
    static CompoundStream create(CompoundFile& file, const QString& name);

    CompoundStream(CompoundStream&& other) noexcept;
    CompoundStream& operator=(CompoundStream&&) = delete;
    ~CompoundStream();

    bool ok() const { return m_file != nullptr; }
    qint64 size() const { return m_data.size(); }
    qint64 pos() const { return m_pos; }
    bool atEnd() const { return m_pos >= m_data.size(); }
    void seek(qint64 pos) { m_pos = qBound<qint64>(0, pos, m_data.size()); }
    QByteArray read(qint64 count);
    void write(const QByteArray& bytes);
    bool flush();

private:
    CompoundStream() = default;
    CompoundFile* m_file = nullptr;
    QString m_name;
    QByteArray m_data;
    qint64 m_pos = 0;
    bool m_dirty = false;
};

} // namespace tessaly::storage
