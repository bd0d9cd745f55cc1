/*
 * Loads and saves the connections list as a compound file holding a version record and one "Conns"
 * stream of tagged values, five per connection. Load opens the file read-only and feeds the stream
 * to readConnections, which appends records one at a time and asks the password store for each
 * login. Save writes the whole list afresh. m_failedLoad carries the name of a file whose load
 * failed into the next Save of that file, which then backs it up and replaces it instead of
 * writing over unread records.
 */
#include "connections/reg_connections_storage.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/settings/registry.h"
#include "platform/storage/tagged_value.h"

namespace tessaly {

namespace {
const QString kConns = QStringLiteral("Conns");
}

QString TRegConnectionsStorage::DefaultFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Tessaly/Tessaly.cns");
}

TRegConnectionsStorage::TRegConnectionsStorage()
    : TRegConnectionsStorage(TFieldScrambler::FromSettings(settings::Registry::DefaultFilePath()))
{
}

TRegConnectionsStorage::TRegConnectionsStorage(const TFieldScrambler::Parameters& scramblerParameters)
    : m_scrambler(scramblerParameters)
{
}

// Record order: scrambled server name, version, scrambled login (empty stays empty), a password
// field, last-connected date. A read or unscramble error throws out of the loop and leaves the
// records already appended in place.
bool TRegConnectionsStorage::readConnections(const QByteArray& bytes)
{
    storage::TaggedReader reader(bytes);
    while (!reader.atEnd()) {
        auto connection = std::make_unique<TRegisteredConnection>();
        connection->SetServerName(m_scrambler.Unscramble(reader.readString()));
        connection->SetServerVersion(std::int16_t(reader.readInteger()));
        const QString login = reader.readString();
        connection->SetLoginName(login.isEmpty() ? QString() : m_scrambler.Unscramble(login));
        // Files of other programs may carry a scrambled password; it is read past, never used.
        const QString password = reader.readString();
        if (!password.isEmpty())
            m_scrambler.Unscramble(password);
        connection->SetLastConnected(reader.readDate());
        // There is no lookup for an empty login, and none once the store has stopped answering, so
        // a failed store is not asked again for the rest of the load.
        if (m_passwords && m_passwords->Available() && !connection->LoginName().isEmpty()) {
            if (auto remembered = m_passwords->Read(connection->ServerName(), connection->LoginName()))
                connection->SetPassword(*remembered);
        }
        m_connections->Append(std::move(connection));
    }
    return true;
}

bool TRegConnectionsStorage::Load(const QString& fileName)
{
    Error().Clear();
    TCOMStructuredStorage::Load(fileName);
    const QString name = FileName();
    if (!m_connections) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot load connections: %s\r\n%s"),
                                                   {name, QStringLiteral("unassigned connections")}));
        return false;
    }
    // This is set before opening so that every failure below marks this file. It is cleared only
    // on a lock refusal, on a newly created file and on full success.
    m_failedLoad = name;
    // Reading never writes: a read-only file lists, and an empty or damaged one stays as it is.
    SetNextOpenMode(storage::CompoundFile::OpenMode::ReadOnly);
    if (!Open()) {
        // A file held by another program was not read, but it is not damaged either.
        if (OpenRefusedByLock())
            m_failedLoad.clear();
        return false;
    }
    if (Created()) {
        // Nothing to read; a load leaves no empty file behind.
        Abandon();
        m_failedLoad.clear();
        return true;
    }
    bool ok = true;
    // An empty compound file (an earlier run opened and closed it) is an empty list.
    if (!Root()->elements().isEmpty() && !ReadVersionInfo()) {
        // A compound file without our version record is someone else's file.
        if (ErrorMessage().isEmpty())
            SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot load connections: %s\r\n%s"),
                                                       {name, QStringLiteral("the file has no version record")}));
        ok = false;
    }
    QByteArray bytes;
    if (ok && ReadStream(kConns, bytes)) {
        try {
            // Exceptions from the tagged reader or the scrambler arrive here and become the load's
            // error message.
            readConnections(bytes);
        } catch (...) {
            SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot load connections: %s\r\n%s"),
                                                       {name, CurrentExceptionMessage()}));
            ok = false;
        }
    }
    // A failing Close also fails the load, so m_failedLoad survives and the next Save backs the
    // file up.
    if (!Close())
        ok = false;
    if (ok)
        m_failedLoad.clear();
    return ok;
}

bool TRegConnectionsStorage::Save(const QString& fileName)
{
    Error().Clear();
    m_savedBackup.clear();
    SetFileName(fileName);
    const QString name = FileName();
    if (!m_connections) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot save connections: %s\r\n%s"),
                                                   {name, QStringLiteral("unassigned connections")}));
        return false;
    }
    if (!Validate())
        return false;
    // A backup is needed only when the failed load was of this same file, compared by absolute
    // path, and the file still holds data; an empty file has nothing to lose.
    const bool afterFailedLoad = !m_failedLoad.isEmpty()
        && QFileInfo(m_failedLoad).absoluteFilePath() == QFileInfo(name).absoluteFilePath()
        && QFileInfo(name).size() > 0;
    if (afterFailedLoad) {
        // Keep what could not be read, then write the list we have from nothing.
        QString reason;
        m_savedBackup = storage::CompoundFile::backupFile(name, &reason);
        if (m_savedBackup.isEmpty()) {
            SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot save connections: %s\r\n%s"), {name, reason}));
            return false;
        }
        SetNextOpenMode(storage::CompoundFile::OpenMode::Replace);
    }
    if (!Open() || !WriteVersionInfo()) {
        Close();
        return false;
    }
    bool ok = true;
    try {
        storage::TaggedWriter writer;
        for (int i = 0; i < m_connections->Count(); ++i) {
            // Items takes a 16-bit index, so i is narrowed before each lookup.
            const TRegisteredConnection& c = *m_connections->Items(std::int16_t(i));
            writer.writeString(m_scrambler.Scramble(c.ServerName()));
            writer.writeInteger(c.ServerVersion());
            writer.writeString(c.LoginName().isEmpty() ? QString() : m_scrambler.Scramble(c.LoginName()));
            writer.writeString(QString()); // the password never goes into the file
            writer.writeDate(c.LastConnected());
            // Password-store writes pass no error pointer and their result is ignored, so a
            // password that cannot be remembered does not fail the save.
            if (m_passwords && !c.Password().isEmpty() && !c.LoginName().isEmpty())
                m_passwords->Write(c.ServerName(), c.LoginName(), c.Password(), nullptr);
        }
        ok = WriteStream(kConns, writer.bytes());
    } catch (...) {
        SetError(ErrorCode::Failure, FormatMessage(QStringLiteral("Cannot save connections: %s\r\n%s"),
                                                   {name, CurrentExceptionMessage()}));
        ok = false;
    }
    if (!ok) {
        // On any write failure the file is abandoned rather than closed, and m_failedLoad is kept.
        Abandon();
        return false;
    }
    if (!Close())
        return false;
    // After a successful save the file matches the list, so a later save of it needs no backup.
    m_failedLoad.clear();
    return true;
}

} // namespace tessaly
