#pragma once

#include <functional>
#include <memory>
#include <QList>
#include <QString>

#include "platform/sql/collected_result.h"
#include "platform/sql/session.h"

namespace tessaly::sandbox::test {

// One case of a T-SQL script file:
//   === title
//   <batch>
//   ---
//   <expected output, one line per event>
// A title that begins "[as login:password]" runs the case on a session of that login (opened on
// first use and kept for the script's later cases); "[as! login:password]" opens a new one.
struct ScriptCase {
    QString title;
    QString batch;
    QString expected;
    int line = 0; // of the title in the file
    QString login; // empty: the script's own session
    QString password;
    bool freshSession = false;
};

// Opens a session of another login for a script's "[as …]" cases; null when the login fails.
using SessionOpener = std::function<std::unique_ptr<sql::Session>(const QString& login, const QString& password)>;

QList<ScriptCase> parseScript(const QString& text);

// Renders what a batch produced, one line per event:
//   result: name:type | …      a result set begins (type with its size for strings and binaries)
//   row: v | …                 NULL, decimals exact, datetimes as yyyy-MM-dd HH:mm:ss.zzz
//   count: n                   a statement's row count
//   error N.S: text            a message of severity above 10
//   info N: text               an informational message (PRINT is number 0)
//   status: n                  a return status
// An expected line may write {any} where the output differs from run to run (a creation time).
QString render(const sql::CollectedResult& result);
QString renderValue(const QVariant& value);

// Runs every case of a script on one session; returns a report of the cases whose output differs
// (empty when all match). With TESSALY_RECORD=1 in the environment, `recorded` gets the file's
// text with the actual outputs instead.
QString runScript(sql::Session& session, const QString& scriptText, QString* recorded = nullptr,
                  const SessionOpener& openAs = SessionOpener());

} // namespace tessaly::sandbox::test
