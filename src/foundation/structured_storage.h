#pragma once

#include <cstdint>
#include <memory>
#include <QString>

#include "foundation/zan_object.h"
#include "platform/storage/compound_file.h"

namespace tessaly {

// Identifies the program that wrote a compound file; kept in its "VerInfo" stream.
class TSSVersionInfo : public TZanObject {
public:
    TSSVersionInfo() = default;
    TSSVersionInfo(const QString& company, const QString& product, std::uint8_t major, std::uint8_t minor)
        : Company(company), Product(product), MajorVersion(major), MinorVersion(minor)
    {
    }

    QString Company;
    QString Product;
    std::uint8_t MajorVersion = 0;
    std::uint8_t MinorVersion = 0;

    void Clear() override;
    void AssignTo(TPersistent& dest) const override;
    QString ClassName() const override { return QStringLiteral("TSSVersionInfo"); }

    // The record of this program: "Korvane", "Tessaly", 3.4.
    static const TSSVersionInfo& Program();
};

// One compound file of the program: resolves its folder, opens it exclusively, reads and writes the
// version record. Descendants read and write their own streams between Open and Close.
class TCOMStructuredStorage : public TZanObject {
public:
    TCOMStructuredStorage();
    ~TCOMStructuredStorage() override;

    QString ClassName() const override { return QStringLiteral("TCOMStructuredStorage"); }

    virtual bool Load(const QString& fileName);
    // Prepares a rewrite from nothing: the next Open starts an empty file. The old file is replaced
    // only when the new one has been written completely.
    virtual bool Save(const QString& fileName);
    bool Validate() override;

    bool Open();
    // Writes the file when it was changed and releases it; false when that write failed.
    bool Close();
    bool ReadVersionInfo();
    bool WriteVersionInfo();

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& name) { m_fileName = name.trimmed(); }
    TSSVersionInfo& VersionInfo() { return m_versionInfo; }
    const TSSVersionInfo& VersionInfo() const { return m_versionInfo; }
    bool Created() const { return m_created; }
    // The last Open failed only because the file is held by another program or object.
    bool OpenRefusedByLock() const { return m_refusedByLock; }
    // The open file, or none while closed.
    storage::CompoundFile* Root() { return m_root.get(); }
    // Where a damaged file was kept before it was rewritten by the last Open; empty when none.
    QString BackupFileName() const { return m_backupFileName; }

protected:
    // The mode of the next Open only (Save of the base asks for a rebuild).
    void SetNextOpenMode(storage::CompoundFile::OpenMode mode) { m_nextMode = mode; }
    // Releases the file without writing it (a failed save keeps the old file).
    void Abandon();
    // Reads a stream of the open file; false when there is none.
    bool ReadStream(const QString& name, QByteArray& bytes);
    bool WriteStream(const QString& name, const QByteArray& bytes);

private:
    QString m_fileName;
    TSSVersionInfo m_versionInfo;
    std::unique_ptr<storage::CompoundFile> m_root;
    QString m_backupFileName;
    bool m_created = false;
    bool m_refusedByLock = false;
    storage::CompoundFile::OpenMode m_nextMode = storage::CompoundFile::OpenMode::OpenOrCreate;
};

} // namespace tessaly
