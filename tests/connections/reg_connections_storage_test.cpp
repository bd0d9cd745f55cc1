/*
 * Exercises TRegConnectionsStorage, which writes a TRegisteredConnections list to a compound file
 * with a "VerInfo" version stream and a "Conns" stream of scrambled records, and hands passwords
 * to a PasswordStore instead of the file. A temporary-directory Fixture saves three sample
 * connections and loads them back into a fresh list bound to a memory list view. The tests then
 * inspect the raw streams through an olefile-based reader and check the file and directory
 * permissions. They also feed missing, damaged, truncated and locked files to Load. A failed Load
 * leaves the file bytes untouched, and a later Save keeps a ".bak" copy only when the failure was
 * damage rather than a lock.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include "connections/reg_connections_storage.h"
#include "platform/storage/compound_file.h"
#include "platform/storage/olefile_oracle.h"
#include "platform/storage/tagged_value.h"

using namespace tessaly;

namespace {

// In-memory PasswordStore keyed by PasswordStore::KeyOf, so the tests can see which passwords Save
// hands over and give them back to Load.
class MemoryPasswordStore : public PasswordStore {
public:
    std::optional<QString> Read(const QString& server, const QString& login) override
    {
        const QString key = KeyOf(server, login);
        if (!entries.contains(key))
            return std::nullopt;
        return entries.value(key);
    }
    // Never fails and leaves the error out-parameter untouched; a second write for the same key
    // replaces the first.
    bool Write(const QString& server, const QString& login, const QString& password, QString*) override
    {
        entries.insert(KeyOf(server, login), password);
        return true;
    }
    // Reports true only when an entry for that key was actually present.
    bool Remove(const QString& server, const QString& login) override { return entries.remove(KeyOf(server, login)) > 0; }

    QMap<QString, QString> entries;
};

// Returns the whole file, or an empty array when it cannot be opened; tests use it to compare
// bytes before and after a load.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Fixture {
    QTemporaryDir dir;
    // The Tessaly subdirectory does not exist yet, so Save has to create it; the whole tree goes
    // away with the QTemporaryDir.
    QString file = dir.filePath(QStringLiteral("Tessaly/Tessaly.cns"));

    // Saves three connections: a SQL login with a password, Windows authentication, non-ASCII.
    void saveSample(PasswordStore* store = nullptr)
    {
        ConnectionsMemoryListView view;
        TRegisteredConnections list;
        list.SetListView(&view);
        // Builds each connection and hands ownership to the list, which also adds a row to the
        // bound view.
        auto add = [&](const QString& server, const QString& login, const QString& password, int version, double last) {
            auto c = std::make_unique<TRegisteredConnection>();
            c->SetServerName(server);
            c->SetLoginName(login);
            c->SetPassword(password);
            c->SetServerVersion(std::int16_t(version));
            c->SetLastConnected(last);
            list.Add(std::move(c));
        };
        add(QStringLiteral("PROD\\SQL2000"), QStringLiteral("sa"), QStringLiteral("Secr3t!pw"), 16, 37756.5);
        // No login and no password, the shape UsesWindowsAuthentication reports as Windows
        // authentication; a last-connected of 0 means never connected.
        add(QStringLiteral("localhost"), QString(), QString(), 8, 0);
        // Version 300 matches no known code, so it reads back as "Unknown".
        add(QStringLiteral("Сервер-é"), QStringLiteral("ünï"), QString(), 300, 1.25);
        TRegConnectionsStorage storage(TFieldScrambler::Defaults());
        storage.SetConnections(&list);
        storage.SetPasswordStore(store);
        // Without a version record a later Load refuses the file, as the foreign-file case below
        // shows.
        storage.VersionInfo().Assign(TSSVersionInfo::Program());
        // ASSERT_TRUE here returns only from this helper, not from the calling test; the message
        // carries the storage's own error text.
        ASSERT_TRUE(storage.Save(file)) << storage.ErrorMessage().toStdString();
    }

    // Loads into a caller-owned list and view so the test can inspect both after the storage
    // object is gone; the error text is copied out whether or not the load succeeded.
    bool load(TRegisteredConnections& list, ConnectionsMemoryListView& view, QString* error = nullptr,
              PasswordStore* store = nullptr)
    {
        list.SetListView(&view);
        TRegConnectionsStorage storage(TFieldScrambler::Defaults());
        storage.SetConnections(&list);
        storage.SetPasswordStore(store);
        const bool ok = storage.Load(file);
        if (error)
            *error = storage.ErrorMessage();
        return ok;
    }
};

} // namespace

TEST(RegConnectionsStorage, FileHoldsVersionAndScrambledConnectionsButNoPassword)
{
    Fixture f;
    MemoryPasswordStore keyring;
    f.saveSample(&keyring);

    const auto dump = test_support::readWithOlefile(f.file);
    ASSERT_TRUE(dump.error.isEmpty()) << dump.error.toStdString();
    // Exactly two streams, so no separate password stream exists.
    EXPECT_EQ(dump.streams.keys(), (QStringList{"Conns", "VerInfo"}));
    // The version stream must match these bytes exactly, so its layout stays fixed byte for byte.
    EXPECT_EQ(dump.streams.value(QStringLiteral("VerInfo")).toHex(), QByteArray("06074b6f7276616e65" "060754657373616c79" "0203" "0204"));

    // Record by record: scrambled server, version, scrambled or empty login, empty password, date.
    const TFieldScrambler scrambler;
    // Each record is read field by field in written order; a wrong field count would misalign
    // every later record and fail the atEnd check.
    storage::TaggedReader r(dump.streams.value(QStringLiteral("Conns")));
    const QStringList servers{QStringLiteral("PROD\\SQL2000"), QStringLiteral("localhost"), QStringLiteral("Сервер-é")};
    for (const QString& server : servers) {
        const QString scrambledServer = r.readString();
        EXPECT_NE(scrambledServer, server);
        // A default-constructed scrambler must undo what the Defaults() scrambler wrote.
        EXPECT_EQ(scrambler.Unscramble(scrambledServer), server);
        // The server version is skipped, not checked.
        r.readInteger();
        const QString login = r.readString();
        EXPECT_EQ(login.isEmpty(), server == QStringLiteral("localhost"));
        EXPECT_EQ(r.readString(), QString()) << "the password field is always empty";
        r.readDate();
    }
    EXPECT_TRUE(r.atEnd());
    EXPECT_FALSE(contents(f.file).contains("Secr3t")) << "no password byte in the file";
    // The key uses different letter case from the save ("prod", "SA"), so this lookup needs KeyOf
    // to ignore case in both parts.
    EXPECT_EQ(keyring.entries.value(PasswordStore::KeyOf(QStringLiteral("prod\\sql2000"), QStringLiteral("SA"))),
              QStringLiteral("Secr3t!pw"));

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(f.file).constData(), &st), 0);
    // Owner read and write only, with the file type bits masked out.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(f.dir.filePath(QStringLiteral("Tessaly"))).constData(), &st), 0);
    // The directory that Save created is owner-only too.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(RegConnectionsStorage, LoadReadsBackWhatWasSaved)
{
    Fixture f;
    MemoryPasswordStore keyring;
    f.saveSample(&keyring);

    TRegisteredConnections list;
    ConnectionsMemoryListView view;
    ASSERT_TRUE(f.load(list, view, nullptr, &keyring));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(view.Count(), 3);
    const TRegisteredConnection& sa = *list.Items(0);
    EXPECT_EQ(sa.ServerName(), QStringLiteral("PROD\\SQL2000"));
    EXPECT_EQ(sa.LoginName(), QStringLiteral("sa"));
    EXPECT_EQ(sa.Password(), QStringLiteral("Secr3t!pw")) << "recalled from the keyring";
    EXPECT_EQ(sa.ServerVersion(), 16);
    EXPECT_DOUBLE_EQ(sa.LastConnected(), 37756.5);
    EXPECT_TRUE(list.Items(1)->UsesWindowsAuthentication());
    EXPECT_TRUE(view.rows[1].subItems[1].isEmpty()) << "never connected";
    EXPECT_EQ(list.Items(2)->ServerName(), QStringLiteral("Сервер-é"));
    EXPECT_EQ(list.Items(2)->LoginName(), QStringLiteral("ünï"));
    EXPECT_EQ(list.Items(2)->VersionText(), QStringLiteral("Unknown"));

    // Without a keyring the password is simply not remembered; the login still is.
    TRegisteredConnections bare;
    ConnectionsMemoryListView bareView;
    ASSERT_TRUE(f.load(bare, bareView));
    EXPECT_TRUE(bare.Items(0)->Password().isEmpty());
    EXPECT_FALSE(bare.Items(0)->UsesWindowsAuthentication());
}

TEST(RegConnectionsStorage, TwoSavesDifferButLoadTheSame)
{
    Fixture f;
    f.saveSample();
    const QByteArray first = test_support::readWithOlefile(f.file).streams.value(QStringLiteral("Conns"));
    f.saveSample();
    const QByteArray second = test_support::readWithOlefile(f.file).streams.value(QStringLiteral("Conns"));
    // Identical data gives different scrambled bytes on each save, so streams cannot be compared
    // across saves.
    EXPECT_NE(first, second);
    TRegisteredConnections list;
    ConnectionsMemoryListView view;
    ASSERT_TRUE(f.load(list, view));
    EXPECT_EQ(list.Count(), 3) << "the second save replaced the stream, it did not append";
}

TEST(RegConnectionsStorage, MissingFileOrStreamIsAnEmptyList)
{
    Fixture f;
    TRegisteredConnections list;
    ConnectionsMemoryListView view;
    // A file that does not exist loads as success with an empty list.
    ASSERT_TRUE(f.load(list, view));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(QFile::exists(f.file)) << "loading leaves no empty file behind";

    // An earlier run's file with a version record and no "Conns" stream.
    TCOMStructuredStorage s;
    s.SetFileName(f.file);
    s.VersionInfo().Assign(TSSVersionInfo::Program());
    // Writes only the version record, leaving the file without a "Conns" stream.
    ASSERT_TRUE(s.Open() && s.WriteVersionInfo() && s.Close());
    QString error;
    // A version record with no connections stream is success, not an error.
    EXPECT_TRUE(f.load(list, view, &error)) << error.toStdString();
    EXPECT_EQ(list.Count(), 0);
}

TEST(RegConnectionsStorage, DamagedFilesGiveAnErrorAndStayAsTheyWere)
{
    Fixture f;
    f.saveSample();
    const QByteArray valid = contents(f.file);

    QByteArray foreign;
    {
        QTemporaryDir other;
        storage::CompoundFile cf;
        ASSERT_TRUE(cf.open(other.filePath(QStringLiteral("x"))));
        cf.writeStream(QStringLiteral("WordDocument"), QByteArray(100, 'w'));
        ASSERT_TRUE(cf.close());
        foreign = contents(other.filePath(QStringLiteral("x")));
    }
    // Each case overwrites the saved file; reason is text the error must contain, and the empty
    // reason of the truncated case matches any message.
    const struct {
        const char* what;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"truncated", valid.left(1000), ""},
        {"random bytes", QByteArray(3000, '\x93'), "not a compound file"},
        {"foreign compound file", foreign, "no version record"},
    };
    for (const auto& c : cases) {
        QFile out(f.file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.bytes);
        out.close();
        TRegisteredConnections list;
        ConnectionsMemoryListView view;
        QString error;
        EXPECT_FALSE(f.load(list, view, &error)) << c.what;
        // Either prefix is accepted, depending on whether the compound file could be opened at
        // all; both are followed by the file path.
        EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot open the file: ") + f.file)
                    || error.startsWith(QStringLiteral("Cannot load connections: ") + f.file))
            << c.what << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
        // A failed load must not rewrite or delete the file it could not read.
        EXPECT_EQ(contents(f.file), c.bytes) << c.what;
    }
}

// A "Conns" stream cut inside its last record: the complete records load, the failure is reported,
// and the next save keeps the damaged file beside the new one.
TEST(RegConnectionsStorage, PartialLoadKeepsWhatWasReadAndTheNextSaveKeepsABackup)
{
    Fixture f;
    f.saveSample();
    {
        storage::CompoundFile cf;
        ASSERT_TRUE(cf.open(f.file));
        QByteArray conns = cf.readStream(QStringLiteral("Conns")).value();
        // Cutting five bytes from the end breaks only the third record, so the first two still
        // parse.
        conns.chop(5);
        cf.writeStream(QStringLiteral("Conns"), conns);
        ASSERT_TRUE(cf.close());
    }
    const QByteArray damaged = contents(f.file);

    TRegisteredConnections list;
    ConnectionsMemoryListView view;
    list.SetListView(&view);
    TRegConnectionsStorage storage(TFieldScrambler::Defaults());
    storage.SetConnections(&list);
    EXPECT_FALSE(storage.Load(f.file));
    // The specific reason follows the path after a CR LF.
    EXPECT_TRUE(storage.ErrorMessage().startsWith(QStringLiteral("Cannot load connections: ") + f.file + QStringLiteral("\r\n")))
        << storage.ErrorMessage().toStdString();
    // The records read before the cut stay in the list.
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(contents(f.file), damaged);

    ASSERT_TRUE(storage.Save(f.file)) << storage.ErrorMessage().toStdString();
    // Because the last load failed on damage, Save first copies the damaged file to the path plus
    // ".bak".
    EXPECT_EQ(storage.SavedBackup(), f.file + QStringLiteral(".bak"));
    EXPECT_EQ(contents(f.file + QStringLiteral(".bak")), damaged);
    TRegisteredConnections again;
    ConnectionsMemoryListView againView;
    ASSERT_TRUE(f.load(again, againView));
    // The new file holds the two records that survived.
    EXPECT_EQ(again.Count(), 2);

    // Once saved, later saves need no further copy.
    ASSERT_TRUE(storage.Save(f.file));
    // SavedBackup is set only by a save that made a copy.
    EXPECT_TRUE(storage.SavedBackup().isEmpty());
}

// A file held by another window is refused, but it is not damaged: no copy is kept on the next save.
TEST(RegConnectionsStorage, FileInUseIsRefusedButNotTakenForDamaged)
{
    Fixture f;
    f.saveSample();
    TRegisteredConnections list;
    ConnectionsMemoryListView view;
    list.SetListView(&view);
    TRegConnectionsStorage storage(TFieldScrambler::Defaults());
    storage.SetConnections(&list);
    {
        // While this handle holds the file open, Load cannot open it.
        storage::CompoundFile holder;
        ASSERT_TRUE(holder.open(f.file));
        EXPECT_FALSE(storage.Load(f.file));
        EXPECT_TRUE(storage.ErrorMessage().startsWith(QStringLiteral("Cannot open the file: "))) << storage.ErrorMessage().toStdString();
        // The refusal is recorded as a lock, which keeps the next Save from treating the file as
        // damaged.
        EXPECT_TRUE(storage.OpenRefusedByLock());
    }
    // Once the holder is destroyed at the end of the block, the same file loads normally.
    ASSERT_TRUE(storage.Load(f.file));
    ASSERT_TRUE(storage.Save(f.file));
    EXPECT_TRUE(storage.SavedBackup().isEmpty());
    EXPECT_FALSE(QFile::exists(f.file + QStringLiteral(".bak")));
}
