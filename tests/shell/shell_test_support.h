/*
 * Shared helpers for the shell tests. FakeServerBrowser answers the manager's listing calls from a
 * Script value and can count calls and record deletions into caller-owned containers.
 * MemoryPasswordStore keeps passwords in a caller-owned hash. ScriptedQuestions installs a
 * question hook for its lifetime and puts the previous one back when it is destroyed. RunShellTest
 * points the per-user folders at a fresh temporary home before QApplication exists, and
 * TESSALY_SHELL_TEST_MAIN wraps a single test object in it.
 */
#pragma once

#include <functional>
#include <QApplication>
#include <QHash>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "connections/password_store.h"
#include "shell/main_window.h"
#include "shell/server_browser.h"
#include "shell/shell_support.h"

namespace tessaly::test_support {

// A server that answers the manager's questions from fixed lists and counts them.
class FakeServerBrowser : public shell::ServerBrowser {
public:
    struct Script {
        QString server = QStringLiteral("PLUTO");
        QString login = QStringLiteral("sa");
        // Every bit set; LoadRoleFlags copies it into m_roleFlags as given.
        std::uint8_t roles = 0xFF;
        QStringList databases = {QStringLiteral("Demo"), QStringLiteral("master")};
        QHash<int, QList<shell::NameEntry>> objects; // by folder kind, every database alike
        QHash<int, QList<shell::NameEntry>> systemObjects;
        QString failFolderWith;                      // listing folders fails with this text
        // Owned by the caller and optional; null turns counting off. Database listings count under
        // "4:", object listings under "kind:database", for example "7:Demo" for folder kind 7 in
        // Demo.
        QHash<QString, int>* calls = nullptr;        // counts per "kind:database" listing
        // Owned by the caller and optional. Entries read "database|kind|owner|name", or
        // "detach|name" for a detach.
        QStringList* deleted = nullptr;
        QStringList unmanageable;                    // databases the login may not manage
    };

    explicit FakeServerBrowser(Script script) : m_script(std::move(script)) {}

    QString ServerName() const override { return m_script.server; }
    QString LoginName() const override { return m_script.login; }
    bool LoadRoleFlags() override { m_roleFlags = m_script.roles; return true; }
    // m_filter 0 returns every database, 1 only master and any other value only the rest. With the
    // default script, filter 2 gives just Demo. Each entry carries kind 5.
    bool ListDatabases(QList<shell::NameEntry>& names) override
    {
        Count(QStringLiteral("4:"));
        names.clear();
        for (const QString& name : m_script.databases) {
            const bool system = name == QLatin1String("master");
            if (m_filter == 0 || (m_filter == 1) == system)
                names.append({name, QString(), 5});
        }
        return true;
    }
    bool ListObjects(const QString& database, int folderKind, QList<shell::NameEntry>& names) override
    {
        // Counted before the failure check, so failing listings are counted too.
        Count(QStringLiteral("%1:%2").arg(folderKind).arg(database));
        names.clear();
        if (!m_script.failFolderWith.isEmpty()) {
            SetError(ErrorCode::Failure, m_script.failFolderWith);
            return false;
        }
        // Filter 1 leaves out user objects and filter 2 leaves out system ones; with 0 the user
        // objects come first.
        if (m_filter != 1)
            names += m_script.objects.value(folderKind);
        if (m_filter != 2)
            names += m_script.systemObjects.value(folderKind);
        return true;
    }
    bool ListServerLogs(QList<shell::NameEntry>& names) override
    {
        // Two fixed entries of kind 45, whatever the server.
        names = {{QStringLiteral("#0 - Current 2026-12-12"), QString(), 45},
                 {QStringLiteral("#1 - Archive 2026-12-11"), QString(), 45}};
        return true;
    }
    bool AgentRunning(bool& running) override { running = false; return true; }
    // Records the request and reports success without changing the script lists, so a later
    // listing still returns the object.
    bool DeleteObject(const QString& database, int kind, const QString& owner, const QString& name) override
    {
        if (m_script.deleted)
            m_script.deleted->append(QStringLiteral("%1|%2|%3|%4").arg(database).arg(kind).arg(owner, name));
        return true;
    }
    bool CanManageDatabase(const QString& name) override { return !m_script.unmanageable.contains(name); }
    bool DetachDatabase(const QString& name) override
    {
        if (m_script.deleted)
            m_script.deleted->append(QStringLiteral("detach|") + name);
        return true;
    }

private:
    void Count(const QString& key)
    {
        if (m_script.calls)
            (*m_script.calls)[key] += 1;
    }
    Script m_script;
};

// Remembered passwords in memory, by server and login.
class MemoryPasswordStore : public PasswordStore {
public:
    // The hash stays owned by the caller and must outlive the store.
    explicit MemoryPasswordStore(QHash<QString, QString>* passwords) : m_passwords(passwords) {}
    std::optional<QString> Read(const QString& server, const QString& login) override
    {
        const QString key = KeyOf(server, login);
        // nullopt for a missing key keeps "nothing stored" apart from a stored empty password.
        return m_passwords->contains(key) ? std::optional<QString>(m_passwords->value(key)) : std::nullopt;
    }
    // Replaces any earlier password for the key. It always succeeds, so the error text is never
    // set.
    bool Write(const QString& server, const QString& login, const QString& password, QString*) override
    {
        m_passwords->insert(KeyOf(server, login), password);
        return true;
    }
    bool Remove(const QString& server, const QString& login) override
    {
        // True only when an entry for the key existed.
        return m_passwords->remove(KeyOf(server, login)) > 0;
    }

private:
    QHash<QString, QString>* m_passwords;
};

// Answers every question with the next of a list of answers (then with No) and records them.
class ScriptedQuestions {
public:
    // The previous hook is kept and restored by the destructor, so instances must be destroyed in
    // reverse order of creation.
    explicit ScriptedQuestions(QList<QMessageBox::StandardButton> answers = {}) : answers(std::move(answers))
    {
        m_previous = SetQuestionHook([this](const QString& text, QMessageBox::StandardButtons) {
            asked.append(text);
            // The constructor parameter hides the member and has been moved from, so this-> is
            // needed to reach the member list. Once the list is empty every answer is No.
            return this->answers.isEmpty() ? QMessageBox::No : this->answers.takeFirst();
        });
    }
    ~ScriptedQuestions() { SetQuestionHook(std::move(m_previous)); }
    QList<QMessageBox::StandardButton> answers;
    QStringList asked;

private:
    QuestionHook m_previous;
};

// Points every per-user folder into a temporary folder before the application starts, so tests
// never touch the real user's settings.
inline int RunShellTest(int argc, char** argv, const std::function<int(int, char**)>& run)
{
    // The temporary home lives until run returns and is then removed.
    QTemporaryDir home;
    // the test mode of the standard paths keeps its folders under the home folder, shared by every
    // test process running at once unless the home folder is a fresh one too
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (home.path() + QStringLiteral("/run")).toLocal8Bit());
    QDir().mkpath(home.path() + QStringLiteral("/run"));
    // The runtime folder must be owner-only, as the XDG base directory rules require; Qt's
    // standard paths warn about other permissions.
    QFile::setPermissions(home.path() + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Test mode is switched on before QApplication is built, so every standard path the
    // application asks for already lands in the test folders.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // Standard paths that depend on the application are derived from these names, so they are set
    // before the test runs.
    QApplication::setApplicationName(QStringLiteral("Tessaly"));
    QApplication::setOrganizationName(QStringLiteral("Korvane"));
    // QApplication takes argc by reference and removes its own options, so run receives what is
    // left.
    return run(argc, argv);
}

} // namespace tessaly::test_support

// The single-object form of the main functions above, for tests that run one instance.
#define TESSALY_SHELL_TEST_MAIN(TestObject)                                                         \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        return tessaly::test_support::RunShellTest(argc, argv, [](int c, char** v) {               \
            TestObject test;                                                                       \
            return QTest::qExec(&test, c, v);                                                      \
        });                                                                                        \
    }
