/*
 * Gives a locked, editable in-memory view of one compound file's top-level elements (CompoundFile)
 * and a buffered cursor over one stream (CompoundStream). open takes a non-blocking flock,
 * exclusive for writing and shared for reading, on a descriptor kept in m_fd. It then reads the
 * whole file and parses it into m_root. Edits touch only m_root and set m_modified. close
 * serializes m_root to a temporary file beside the target and renames it over the path, and
 * abandon then drops the lock. A file that open created empty is removed again if it is abandoned
 * before being written.
 */
#include "platform/storage/compound_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

namespace tessaly::storage {

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Tessaly's own compound files hold a few kilobytes; anything this large is not one of them, and
// reading it whole would only exhaust memory.
constexpr qint64 kMaxFileSize = qint64(256) * 1024 * 1024;

// fstat rejects an oversized file before reading; the running check below also stops a file that
// grows while it is being read. Reads until read returns 0 and retries on EINTR.
bool readAll(int fd, QByteArray& out, QString& error)
{
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        error = systemError(errno);
        return false;
    }
    if (st.st_size > kMaxFileSize) {
        error = QStringLiteral("the file is too large (%1 bytes) to be a compound file of this program").arg(qint64(st.st_size));
        return false;
    }
    out.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = systemError(errno);
            return false;
        }
        if (n == 0)
            return true;
        if (out.size() + n > kMaxFileSize) {
            error = QStringLiteral("the file is too large to be a compound file of this program");
            return false;
        }
        out.append(buffer, n);
    }
}

// Loops because write may accept fewer bytes than asked; EINTR is retried.
bool writeAllTo(int fd, const QByteArray& bytes, QString& error)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = systemError(errno);
            return false;
        }
        done += n;
    }
    return true;
}

// The root and storages both report as Storage.
ElementType typeOf(const CfbEntry& e)
{
    return e.type == CfbEntry::Type::Stream ? ElementType::Stream : ElementType::Storage;
}

} // namespace

// The destructor writes nothing: edits are lost unless close was called first.
CompoundFile::~CompoundFile()
{
    abandon();
}

bool CompoundFile::fail(const QString& reason)
{
    m_error = reason;
    return false;
}

// Resets every field, so a reused object starts from an empty root whatever state it was left in.
bool CompoundFile::open(const QString& path, OpenMode mode)
{
    abandon();
    m_error.clear();
    m_backupPath.clear();
    m_root = CfbEntry{};
    m_root.type = CfbEntry::Type::Root;
    m_root.name = QStringLiteral("Root Entry");
    m_created = false;
    m_modified = false;
    m_refusedByLock = false;

    const QByteArray native = QFile::encodeName(path);
    if (mode == OpenMode::ReadOnly)
        return openReadOnly(path, native);
    // The file we lock must still be the one the path names: a writer that renamed a new file over
    // it between our open and our lock would otherwise leave us holding a stale copy.
    int fd = -1;
    // Opens, locks, then checks that the descriptor and the path name the same inode and device.
    // On a mismatch it closes and retries, up to 5 times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return fail(systemError(errno));
        // Non-blocking, so a busy file fails at once; m_refusedByLock separates that case from
        // other errors.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            ::close(fd);
            m_refusedByLock = code == EWOULDBLOCK;
            if (code == EWOULDBLOCK)
                return fail(QStringLiteral("the file is in use by another program or window"));
            return fail(systemError(code));
        }
        struct stat byFd {}, byPath {};
        if (fstat(fd, &byFd) == 0 && ::stat(native.constData(), &byPath) == 0
            && byFd.st_ino == byPath.st_ino && byFd.st_dev == byPath.st_dev)
            break;
        ::close(fd);
        fd = -1;
    }
    if (fd < 0)
        return fail(QStringLiteral("the file keeps being replaced by another program"));

    QByteArray bytes;
    QString reason;
    if (!readAll(fd, bytes, reason)) {
        ::close(fd);
        return fail(reason);
    }
    m_fd = fd;
    m_path = path;
    // A new or zero-length file sets m_created, so close writes it and abandon can delete it.
    if (bytes.isEmpty()) {
        m_created = true;
        return true;
    }
    CfbEntry root;
    // Replace discards the contents unparsed; m_modified makes close write the empty root.
    if (mode == OpenMode::Replace) {
        m_modified = true;
        return true;
    }
    // In any mode other than OpenOrCreate, a readable file is still replaced by the empty root on
    // close.
    if (parseCompoundFile(bytes, root, reason)) {
        if (mode == OpenMode::OpenOrCreate)
            m_root = std::move(root);
        else
            m_modified = true;
        return true;
    }
    // m_created is false here, so abandon only closes and never deletes the damaged file.
    if (mode == OpenMode::OpenOrCreate) {
        abandon();
        return fail(reason);
    }
    // Rebuilding over a damaged file: keep its bytes beside the new one first.
    m_backupPath = backupFile(path, &reason);
    if (m_backupPath.isEmpty()) {
        abandon();
        return fail(reason);
    }
    m_modified = true;
    return true;
}

// A missing file opens as empty with m_fd still −1. close then returns early, and abandon has
// nothing to delete. The shared lock admits other readers but fails while a writer holds the
// exclusive lock.
bool CompoundFile::openReadOnly(const QString& path, const QByteArray& native)
{
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            return fail(systemError(errno));
        // Nothing to read; nothing is made either.
        m_created = true;
        m_path = path;
        return true;
    }
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
        const int code = errno;
        ::close(fd);
        m_refusedByLock = code == EWOULDBLOCK;
        return fail(code == EWOULDBLOCK ? QStringLiteral("the file is in use by another program or window")
                                        : systemError(code));
    }
    QByteArray bytes;
    QString reason;
    CfbEntry root;
    bool ok = readAll(fd, bytes, reason);
    // Unlike the writing modes, an empty file is an error when reading only.
    if (ok && bytes.isEmpty()) {
        reason = QStringLiteral("the file is empty");
        ok = false;
    }
    if (!ok || !parseCompoundFile(bytes, root, reason)) {
        ::close(fd);
        return fail(reason);
    }
    m_fd = fd;
    m_path = path;
    m_root = std::move(root);
    return true;
}

// Deletes only when the file is still empty and the path still names the same inode, so a file
// someone has since written or replaced is kept. Closing the descriptor drops the flock.
void CompoundFile::abandon()
{
    if (m_fd >= 0 && m_created) {
        // Only the empty file our open made, and only while the path still names it.
        struct stat byFd {}, byPath {};
        const QByteArray native = QFile::encodeName(m_path);
        if (fstat(m_fd, &byFd) == 0 && byFd.st_size == 0 && ::stat(native.constData(), &byPath) == 0
            && byFd.st_ino == byPath.st_ino && byFd.st_dev == byPath.st_dev)
            ::unlink(native.constData());
        m_created = false;
    }
    if (m_fd >= 0) {
        ::close(m_fd); // releases the lock
        m_fd = -1;
    }
}

// The lock is held until after the rename. If the write fails, m_created stays set and abandon may
// delete the empty file open made. Either way the file ends up closed.
bool CompoundFile::close()
{
    if (m_fd < 0)
        return true;
    bool ok = true;
    if (m_modified || m_created)
        ok = writeAtomically();
    abandon();
    m_modified = false;
    return ok;
}

// The hidden temporary file sits in the same directory so the rename stays on one file system. It
// copies the locked file's permission bits and is synced before the rename. The directory is
// synced after. The path then names a new inode, which is why open compares inodes after locking.
bool CompoundFile::writeAtomically()
{
    const QByteArray bytes = writeCompoundFile(m_root);
    const QFileInfo info(m_path);
    QByteArray temp = QFile::encodeName(info.absolutePath() + QLatin1Char('/') + QLatin1Char('.')
                                        + info.fileName() + QStringLiteral(".XXXXXX"));
    const int tfd = mkostemp(temp.data(), O_CLOEXEC);
    if (tfd < 0)
        return fail(QStringLiteral("cannot create a temporary file: %1").arg(systemError(errno)));
    QString reason;
    struct stat st {};
    const mode_t mode = fstat(m_fd, &st) == 0 ? (st.st_mode & 07777) : 0600;
    // The comma expression records the error text and yields false.
    bool ok = fchmod(tfd, mode) == 0 || (reason = systemError(errno), false);
    ok = ok && writeAllTo(tfd, bytes, reason);
    if (ok && fsync(tfd) != 0) {
        reason = systemError(errno);
        ok = false;
    }
    ::close(tfd);
    if (ok && ::rename(temp.constData(), QFile::encodeName(m_path).constData()) != 0) {
        reason = systemError(errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.constData());
        return fail(reason);
    }
    const int dfd = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        ::close(dfd);
    }
    m_created = false;
    return true;
}

// Picks the first free name among path.bak, path.bak1, path.bak2 and so on. The copy is limited to
// owner read and write. On failure it returns an empty string.
QString CompoundFile::backupFile(const QString& path, QString* error)
{
    QString target = path + QStringLiteral(".bak");
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".bak") + QString::number(n);
    QFile source(path);
    if (!source.copy(target)) {
        if (error)
            *error = QStringLiteral("cannot keep a copy of the damaged file: %1").arg(source.errorString());
        return QString();
    }
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return target;
}

// Searches only the root's direct children, matching names case-insensitively through
// cfbCompareNames.
CfbEntry* CompoundFile::find(const QString& name)
{
    for (CfbEntry& e : m_root.children) {
        if (cfbCompareNames(e.name, name) == 0)
            return &e;
    }
    return nullptr;
}

// Reuses the non-const search, which changes nothing.
const CfbEntry* CompoundFile::find(const QString& name) const
{
    return const_cast<CompoundFile*>(this)->find(name);
}

// Storages carry no data, so their size is listed as 0.
QList<Element> CompoundFile::elements() const
{
    QList<Element> list;
    for (const CfbEntry& e : m_root.children)
        list.append({e.name, typeOf(e), e.data.size()});
    std::sort(list.begin(), list.end(),
              [](const Element& a, const Element& b) { return cfbCompareNames(a.name, b.name) < 0; });
    return list;
}

std::optional<Element> CompoundFile::element(const QString& name) const
{
    const CfbEntry* e = find(name);
    if (!e)
        return std::nullopt;
    return Element{e->name, typeOf(*e), e->data.size()};
}

std::optional<QByteArray> CompoundFile::readStream(const QString& name) const
{
    const CfbEntry* e = isOpen() ? find(name) : nullptr;
    if (!e || e->type != CfbEntry::Type::Stream)
        return std::nullopt;
    return e->data;
}

// A new stream is appended at the end; order does not matter because the writer sorts members.
// Writing over an existing stream keeps its stored spelling of the name.
bool CompoundFile::writeStream(const QString& name, const QByteArray& data)
{
    if (!isOpen())
        return fail(QStringLiteral("the file is not open"));
    const QString problem = cfbNameProblem(name);
    if (!problem.isEmpty())
        return fail(problem);
    CfbEntry* e = find(name);
    if (e && e->type != CfbEntry::Type::Stream)
        return fail(QStringLiteral("\"%1\" is a storage, not a stream").arg(name));
    if (!e) {
        m_root.children.push_back(CfbEntry{});
        e = &m_root.children.back();
        e->name = name;
        e->type = CfbEntry::Type::Stream;
    }
    e->data = data;
    m_modified = true;
    return true;
}

// Removing a storage drops its whole subtree.
bool CompoundFile::removeElement(const QString& name)
{
    for (auto it = m_root.children.begin(); it != m_root.children.end(); ++it) {
        if (cfbCompareNames(it->name, name) == 0) {
            m_root.children.erase(it);
            m_modified = true;
            return true;
        }
    }
    return fail(QStringLiteral("\"%1\" does not exist").arg(name));
}

// Works on its own copy of the data. If the stream does not exist, m_file stays null, writes are
// ignored and flush does nothing.
CompoundStream CompoundStream::open(CompoundFile& file, const QString& name)
{
    CompoundStream s;
    if (auto data = file.readStream(name)) {
        s.m_file = &file;
        s.m_name = name;
        s.m_data = *data;
    }
    return s;
}

// Immediately empties any existing stream of that name in the file.
CompoundStream CompoundStream::create(CompoundFile& file, const QString& name)
{
    CompoundStream s;
    if (file.writeStream(name, QByteArray())) {
        s.m_file = &file;
        s.m_name = name;
    }
    return s;
}

// The source gives up m_file and m_dirty, so its destructor does not flush as well.
CompoundStream::CompoundStream(CompoundStream&& other) noexcept
    : m_file(std::exchange(other.m_file, nullptr)),
      m_name(std::move(other.m_name)),
      m_data(std::move(other.m_data)),
      m_pos(other.m_pos),
      m_dirty(std::exchange(other.m_dirty, false))
{
}

// The flush result is dropped here, and the CompoundFile must still exist at this point.
CompoundStream::~CompoundStream()
{
    flush();
}

QByteArray CompoundStream::read(qint64 count)
{
    // mid stops at the end and a negative count becomes 0; the position advances only by the bytes
    // actually returned.
    const QByteArray part = m_data.mid(m_pos, qMax<qint64>(0, count));
    m_pos += part.size();
    return part;
}

void CompoundStream::write(const QByteArray& bytes)
{
    if (!m_file)
        return;
    // Writing past the end grows the buffer; otherwise bytes are overwritten in place.
    const qint64 end = m_pos + bytes.size();
    if (end > m_data.size())
        m_data.resize(end);
    std::memcpy(m_data.data() + m_pos, bytes.constData(), std::size_t(bytes.size()));
    m_pos = end;
    m_dirty = true;
}

bool CompoundStream::flush()
{
    if (!m_file || !m_dirty)
        return true;
    // Clears the flag before writing, so a failed writeStream is not retried by the destructor;
    // the reason stays in the file's error.
    m_dirty = false;
    return m_file->writeStream(m_name, m_data);
}

} // namespace tessaly::storage
