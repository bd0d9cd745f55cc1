/*
 * Runs the Python script named by TESSALY_OLEFILE_DUMP on a file and turns its JSON output into an
 * OleDump, so tests can compare our bytes with what python3-olefile reads. The output is read as
 * an object with either an error text, or stream names mapped to hex-encoded bytes plus a list of
 * storage names.
 */
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

// Reads a compound file with Debian's python3-olefile, an implementation that is not ours.
namespace tessaly::test_support {

struct OleDump {
    QString error;                      // empty when the file was read
    QMap<QString, QByteArray> streams;  // "name" or "storage/name" -> bytes
    QStringList storages;
};

inline OleDump readWithOlefile(const QString& path)
{
    OleDump dump;
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(TESSALY_OLEFILE_DUMP), path});
    // A run longer than one minute or a non-zero exit becomes an error that carries the script's
    // stderr.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        dump.error = QStringLiteral("python3-olefile did not run: ") + QString::fromUtf8(python.readAllStandardError());
        return dump;
    }
    const QJsonObject json = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    if (json.contains(QStringLiteral("error"))) {
        dump.error = json.value(QStringLiteral("error")).toString();
        return dump;
    }
    const QJsonObject streams = json.value(QStringLiteral("streams")).toObject();
    for (auto it = streams.begin(); it != streams.end(); ++it)
        dump.streams.insert(it.key(), QByteArray::fromHex(it.value().toString().toLatin1()));
    for (const auto& s : json.value(QStringLiteral("storages")).toArray())
        dump.storages.append(s.toString());
    return dump;
}

} // namespace tessaly::test_support
