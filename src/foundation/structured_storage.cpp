/*
 * Provides the program's version record and a wrapper around a storage::CompoundFile. Load and
 * Save only record the file name; Save also makes sure the folder exists and asks the next Open to
 * rebuild the file. Open then opens the file in the pending mode, streams are read and written by
 * name, and Close commits the file and forgets its name, while Abandon gives it up. Version info
 * is kept as a tagged "VerInfo" stream holding company, product, major and minor, in that order.
 * Failures go to the error record with the file name and the reason.
 */
#include "foundation/structured_storage.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/storage/tagged_value.h"

namespace tessaly {

namespace {
const QString kVerInfo = QStringLiteral("VerInfo");
}

void TSSVersionInfo::Clear()
{
    TZanObject::Clear();
    Company.clear();
    Product.clear();
    MajorVersion = 0;
    MinorVersion = 0;
}

void TSSVersionInfo::AssignTo(TPersistent& dest) const
{
    auto* info = dynamic_cast<TSSVersionInfo*>(&dest);
    // Any other destination class throws instead of being reported.
    if (!info)
        throw EAssignToError("TSSVersionInfo.AssignTo Error: wrong destination type");
    info->Company = Company;
    info->Product = Product;
    info->MajorVersion = MajorVersion;
    info->MinorVersion = MinorVersion;
}

const TSSVersionInfo& TSSVersionInfo::Program()
{
    // Built once on the first call. C++ static initialisation makes this thread-safe.
    static const TSSVersionInfo info(QStringLiteral("Korvane"), QStringLiteral("Tessaly"), 3, 4);
    return info;
}

TCOMStructuredStorage::TCOMStructuredStorage() = default;

TCOMStructuredStorage::~TCOMStructuredStorage()
{
    // A root still open at destruction is abandoned rather than closed.
    if (m_root)
        m_root->abandon();
}

bool TCOMStructuredStorage::Load(const QString& fileName)
{
    SetFileName(fileName);
    return true;
}

bool TCOMStructuredStorage::Save(const QString& fileName)
{
    SetFileName(fileName);
    if (!Validate())
        return false;
    // Pending for the next Open only. Open swaps it back to OpenOrCreate, so later Opens do not
    // rebuild.
    m_nextMode = storage::CompoundFile::OpenMode::Rebuild;
    return true;
}

bool TCOMStructuredStorage::Validate()
{
    if (m_fileName.isEmpty()) {
        SetError(ErrorCode::Failure, QStringLiteral("Unassigned file name"));
        return false;
    }
    // For "/home/u/data/x.tss" the folder is "/home/u/data". If "/home/u" is missing too, mkdir
    // fails with ENOENT and that is reported.
    const QString folder = QFileInfo(m_fileName).absolutePath();
    if (QFileInfo(folder).isDir())
        return true;
    // One level only, owner-only: the program's files hold what the user registered.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) {
        SetError(ErrorCode::Failure,
                 FormatMessage(QStringLiteral("Cannot create directory: %s\r\n%s"),
                               {folder, QString::fromLocal8Bit(std::strerror(errno))}));
        return false;
    }
    return true;
}

bool TCOMStructuredStorage::Open()
{
    if (!Validate())
        return false;
    // Reopening gives up any root that is still open.
    if (m_root)
        m_root->abandon();
    m_root = std::make_unique<storage::CompoundFile>();
    const auto mode = std::exchange(m_nextMode, storage::CompoundFile::OpenMode::OpenOrCreate);
    // Reset so that the flag describes only this attempt.
    m_refusedByLock = false;
    if (!m_root->open(m_fileName, mode)) {
        const QString reason = m_root->errorString();
        // Read before the reset, which destroys the root.
        m_refusedByLock = m_root->refusedByLock();
        m_root.reset();
        SetError(ErrorCode::Failure,
                 FormatMessage(QStringLiteral("Cannot open the file: %s\r\n%s"), {m_fileName, reason}));
        return false;
    }
    m_backupFileName = m_root->backupPath();
    // Only an Open that creates the file sets the flag. Opening an existing file leaves it as it
    // was.
    if (m_root->created())
        m_created = true;
    return true;
}

bool TCOMStructuredStorage::Close()
{
    if (!m_root)
        return true;
    const bool ok = m_root->close();
    // Read before the reset. The root is released even on failure, while the file name is kept so
    // Open can be tried again.
    const QString reason = m_root->errorString();
    m_root.reset();
    if (!ok) {
        SetError(ErrorCode::Failure,
                 FormatMessage(QStringLiteral("Cannot save the file: %s\r\n%s"), {m_fileName, reason}));
        return false;
    }
    // Cleared only on success, so the next Load or Save must name a file or Validate fails.
    m_fileName.clear();
    return true;
}

void TCOMStructuredStorage::Abandon()
{
    if (m_root)
        m_root->abandon();
    m_root.reset();
}

bool TCOMStructuredStorage::ReadStream(const QString& name, QByteArray& bytes)
{
    if (!m_root)
        return false;
    auto data = m_root->readStream(name);
    // A missing stream returns false without recording an error.
    if (!data)
        return false;
    bytes = *data;
    return true;
}

bool TCOMStructuredStorage::WriteStream(const QString& name, const QByteArray& bytes)
{
    // No root, or a failed write, returns false without recording an error.
    return m_root && m_root->writeStream(name, bytes);
}

bool TCOMStructuredStorage::ReadVersionInfo()
{
    if (!m_root)
        return false;
    QByteArray bytes;
    // A file without a "VerInfo" stream returns false with no error, and m_versionInfo keeps its
    // old values.
    if (!ReadStream(kVerInfo, bytes))
        return false;
    try {
        storage::TaggedReader reader(bytes);
        m_versionInfo.Company = reader.readString();
        m_versionInfo.Product = reader.readString();
        // Narrowed to 8 bits, so a stored 260 reads as 4.
        m_versionInfo.MajorVersion = std::uint8_t(reader.readInteger());
        m_versionInfo.MinorVersion = std::uint8_t(reader.readInteger());
        return true;
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot load version info: %s\r\n%s"),
                                                   {m_fileName, CurrentExceptionMessage()}));
        return false;
    }
}

bool TCOMStructuredStorage::WriteVersionInfo()
{
    // Checked before the root, so this call may create the folder.
    if (!Validate())
        return false;
    if (!m_root) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot save version info: %s\r\n%s"),
                                                   {m_fileName, QStringLiteral("root storage is nil")}));
        return false;
    }
    try {
        storage::TaggedWriter writer;
        writer.writeString(m_versionInfo.Company);
        writer.writeString(m_versionInfo.Product);
        writer.writeInteger(m_versionInfo.MajorVersion);
        writer.writeInteger(m_versionInfo.MinorVersion);
        // A failed stream write returns false with no message. Only exceptions from the writer are
        // recorded.
        return WriteStream(kVerInfo, writer.bytes());
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot save version info: %s\r\n%s"),
                                                   {m_fileName, CurrentExceptionMessage()}));
        return false;
    }
}

} // namespace tessaly
