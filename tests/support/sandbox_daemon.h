#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace tessaly::test_support {

// A tessaly-sandboxd serving an instance folder on a free loopback port, stopped when it goes.
class SandboxDaemon {
public:
    ~SandboxDaemon() { Stop(); }

    // Starts the daemon and reads the port it prints; false with the reason in `error`.
    bool Start(const QString& program, const QString& dataDir, const QString& saPassword, QString* error)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESSALY_SA_PASSWORD"), saPassword);
        m_process.setProcessEnvironment(env);
        m_process.start(program, {QStringLiteral("--data"), dataDir});
        if (!m_process.waitForStarted(10000) || !m_process.waitForReadyRead(30000)) {
            *error = QString::fromLocal8Bit(m_process.readAllStandardError());
            return false;
        }
        m_port = m_process.readLine().trimmed().toInt();
        if (m_port <= 0)
            *error = QStringLiteral("no port: ") + QString::fromLocal8Bit(m_process.readAllStandardError());
        return m_port > 0;
    }

    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }

    int Port() const { return m_port; }
    // What the daemon wrote to its error output so far, for a failure's message.
    QString StandardError() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    int m_port = 0;
};

} // namespace tessaly::test_support
