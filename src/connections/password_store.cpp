/*
 * Keeps remembered passwords in the system keyring through QtKeychain. Each store call builds a
 * job keyed by KeyOf and runs it synchronously in runJob's local event loop. A failure other than
 * a missing entry sets m_available false, after which every call returns at once without
 * contacting the keyring.
 */
#include "connections/password_store.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace tessaly {

namespace {
const QString kService = QStringLiteral("Tessaly");
constexpr int kAnswerTimeoutMs = 5000;

// Runs a keychain job to its end; false when it failed or did not answer in time.
bool runJob(QKeychain::Job& job, QString* error)
{
    if (!QCoreApplication::instance()) {
        if (error)
            *error = QStringLiteral("no keyring without an application object");
        return false;
    }
    // The job lives on the caller's stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    job.setInsecureFallback(false); // never a plain-text copy
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(kAnswerTimeoutMs, &loop, &QEventLoop::quit);
    job.start();
    // The job may finish inside start(). Quitting a loop that is not yet running does not stop a
    // later exec(), so the flag is checked first to avoid waiting out the full timeout.
    if (!finished)
        loop.exec();
    if (!finished) {
        if (error)
            *error = QStringLiteral("the keyring did not answer");
        return false;
    }
    if (job.error() != QKeychain::NoError) {
        if (error)
            *error = job.errorString();
        return false;
    }
    return true;
}
} // namespace

// Case and surrounding spaces are ignored: (" SRV1 ", "Sa") gives "sa@srv1".
QString PasswordStore::KeyOf(const QString& server, const QString& login)
{
    return login.trimmed().toLower() + QLatin1Char('@') + server.trimmed().toLower();
}

std::optional<QString> KeychainPasswordStore::Read(const QString& server, const QString& login)
{
    if (!m_available)
        return std::nullopt;
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(KeyOf(server, login));
    if (!runJob(job, nullptr)) {
        // A missing entry just means nothing is remembered; a timeout or any other error marks the
        // keyring unavailable.
        if (job.error() != QKeychain::EntryNotFound)
            m_available = false;
        return std::nullopt;
    }
    return job.textData();
}

bool KeychainPasswordStore::Write(const QString& server, const QString& login, const QString& password, QString* error)
{
    if (!m_available) {
        if (error)
            *error = QStringLiteral("the keyring is not available");
        return false;
    }
    QKeychain::WritePasswordJob job(kService);
    job.setKey(KeyOf(server, login));
    job.setTextData(password);
    if (!runJob(job, error)) {
        m_available = false;
        return false;
    }
    return true;
}

bool KeychainPasswordStore::Remove(const QString& server, const QString& login)
{
    if (!m_available)
        return false;
    QKeychain::DeletePasswordJob job(kService);
    job.setKey(KeyOf(server, login));
    return runJob(job, nullptr);
}

} // namespace tessaly
