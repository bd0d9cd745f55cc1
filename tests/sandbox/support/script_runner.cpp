/*
 * Drives T-SQL script tests. parseScript splits a file into cases, runScript executes each case's
 * batch and renders the collected events as text lines, and matchesExpected compares those lines
 * with the case's expected block. Rendering walks the result's event list in order and looks each
 * event up by index in the matching result-set, row-count, message or output list, so the text
 * follows the order in which things arrived. runScript also rebuilds the file with the actual
 * outputs for recording, and keeps extra sessions per login across cases.
 */
#include "script_runner.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QUuid>

#include "platform/sql/types.h"

namespace tessaly::sandbox::test {

QList<ScriptCase> parseScript(const QString& text)
{
    QList<ScriptCase> cases;
    const QStringList lines = text.split(u'\n');
    ScriptCase current;
    bool inCase = false;
    bool inExpected = false;
    QStringList batch, expected;
    // Closes the case in progress and does nothing before the first title. Trailing blank expected
    // lines are dropped so that the blank separator before the next title is not counted. Then
    // batch and expected are joined and both buffers are cleared.
    auto finish = [&]() {
        if (!inCase)
            return;
        while (!expected.isEmpty() && expected.last().trimmed().isEmpty())
            expected.removeLast();
        current.batch = batch.join(u'\n');
        current.expected = expected.join(u'\n');
        cases.append(current);
        batch.clear();
        expected.clear();
    };
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // Lets files with CRLF endings still match the markers and compare equal.
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(QLatin1String("=== "))) {
            finish();
            current = ScriptCase();
            current.title = line.mid(4).trimmed();
            // The line number is 1-based and is used in the failure report.
            current.line = i + 1;
            // Matches a title prefix such as "[as! bob:pw]". Group 1 is the optional '!', group 2
            // is the login (which has no ':' or ']'), and group 3 is the password, which may be
            // empty. The prefix stays part of the title.
            static const QRegularExpression as(QStringLiteral("^\\[as(!?) ([^:\\]]+):([^\\]]*)\\]"));
            if (const QRegularExpressionMatch m = as.match(current.title); m.hasMatch()) {
                current.freshSession = !m.captured(1).isEmpty();
                current.login = m.captured(2);
                current.password = m.captured(3);
            }
            inCase = true;
            inExpected = false;
            continue;
        }
        // Text before the first title is the file's header and is not parsed into any case.
        if (!inCase)
            continue;
        // Only the first "---" splits the batch from the expected output; any later one is part of
        // the expected text.
        if (!inExpected && line == QLatin1String("---")) {
            inExpected = true;
            continue;
        }
        (inExpected ? expected : batch).append(line);
    }
    finish();
    return cases;
}

// Backups and restores report how long they took; a script expects "#.###" there.
static QString withoutTimings(QString text)
{
    // Matches text such as "in 0.123 seconds (45.678 MB/sec)". In render, only info messages pass
    // through this.
    static const QRegularExpression timing(QStringLiteral("in \\d+\\.\\d{3} seconds \\(\\d+\\.\\d{3} MB/sec\\)"));
    return text.replace(timing, QStringLiteral("in #.### seconds (#.### MB/sec)"));
}

QString renderValue(const QVariant& v)
{
    // An invalid variant and a null value both print as NULL.
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    // Checked before the switch because the decimal is a user type with its own exact text form.
    if (v.userType() == qMetaTypeId<sql::Decimal>())
        return v.value<sql::Decimal>().toString();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case QMetaType::QUuid:
        return v.toUuid().toString(QUuid::WithoutBraces).toUpper();
    case QMetaType::QByteArray:
        return QStringLiteral("0x") + QString::fromLatin1(v.toByteArray().toHex().toUpper());
    case QMetaType::Double:
        // Uses 15 significant digits, so 0.1 prints as "0.1" rather than with float noise in its
        // last digits.
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::Float:
        return QString::number(v.toFloat(), 'g', 7);
    default:
        // Newlines are escaped so that one value cannot break the one-line-per-event format.
        return v.toString().replace(u'\n', QStringLiteral("\\n"));
    }
}

namespace {
QString typeText(const sql::ColumnInfo& c)
{
    const QString name = sql::typeName(c.typeId);
    switch (c.typeId) {
    case sql::TypeId::VarChar:
    case sql::TypeId::Char:
    case sql::TypeId::VarBinary:
    case sql::TypeId::Binary:
        return QStringLiteral("%1(%2)").arg(name).arg(c.size);
    case sql::TypeId::NVarChar:
    case sql::TypeId::NChar:
        // The size is in bytes and these types use two bytes per character, so a size of 100
        // renders as "(50)".
        return QStringLiteral("%1(%2)").arg(name).arg(c.size / 2);
    case sql::TypeId::Decimal:
    case sql::TypeId::Numeric:
        return QStringLiteral("%1(%2,%3)").arg(name).arg(c.precision).arg(c.scale);
    default:
        // A type with no known name falls back to its numeric id.
        return name.isEmpty() ? QString::number(c.typeId) : name;
    }
}
} // namespace

QString render(const sql::CollectedResult& r)
{
    QStringList out;
    for (const auto& e : r.events) {
        switch (e.kind) {
        case sql::CollectedResult::EventKind::ResultSet: {
            // For each event, e.index selects the entry in the list that matches the event's kind.
            const sql::ResultSet& set = r.resultSets[e.index];
            QStringList cols;
            for (const sql::ColumnInfo& c : set.columns)
                cols.append(c.name + u':' + typeText(c));
            out.append(QStringLiteral("result: ") + cols.join(QStringLiteral(" | ")));
            for (const auto& row : set.rows) {
                QStringList values;
                for (const QVariant& v : row)
                    values.append(renderValue(v));
                out.append(QStringLiteral("row: ") + values.join(QStringLiteral(" | ")));
            }
            break;
        }
        case sql::CollectedResult::EventKind::RowCount:
            out.append(QStringLiteral("count: %1").arg(r.rowCounts[e.index]));
            break;
        case sql::CollectedResult::EventKind::Message: {
            const sql::ServerMessage& m = r.messages[e.index];
            // isError chooses between the error and info forms; only info text has its timings
            // masked.
            if (m.isError())
                out.append(QStringLiteral("error %1.%2: %3").arg(m.number).arg(m.severity).arg(m.text));
            else
                out.append(QStringLiteral("info %1: %2").arg(m.number).arg(withoutTimings(m.text)));
            break;
        }
        case sql::CollectedResult::EventKind::ReturnStatus:
            // For a return status, the index field carries the status value itself, not a position
            // in a list.
            out.append(QStringLiteral("status: %1").arg(e.index));
            break;
        case sql::CollectedResult::EventKind::OutputParameter:
            out.append(QStringLiteral("output: %1 = %2").arg(r.outputs[e.index].first, renderValue(r.outputs[e.index].second)));
            break;
        }
    }
    return out.join(u'\n');
}

// An expected output may write {any} for a part of a line that differs from run to run (a creation
// time); the rest of the line must match.
static bool matchesExpected(const QString& actual, const QString& expected)
{
    if (!expected.contains(QLatin1String("{any}")))
        return actual == expected;
    // Each literal piece is regex-escaped and each {any} becomes [^\n]*, so a wildcard never spans
    // lines. For example, "made {any} ok" matches "made 12:01 ok", and the anchored pattern
    // rejects any extra text.
    QStringList pieces = expected.split(QStringLiteral("{any}"));
    for (QString& p : pieces)
        p = QRegularExpression::escape(p);
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(pieces.join(QStringLiteral("[^\\n]*"))));
    return pattern.match(actual).hasMatch();
}

QString runScript(sql::Session& session, const QString& scriptText, QString* recorded, const SessionOpener& openAs)
{
    // Sessions of other logins, shared across cases and closed when the function returns.
    QHash<QString, std::shared_ptr<sql::Session>> others; // by login
    QString report;
    QString record;
    const QList<ScriptCase> cases = parseScript(scriptText);
    // the file's header (before the first case) is kept when recording
    const qsizetype firstCase = scriptText.indexOf(QLatin1String("\n=== "));
    // A script that opens directly on a title has no header. Otherwise the header is kept up to
    // and including the newline before the first title. A text with no title at all leaves the
    // record empty.
    if (scriptText.startsWith(QLatin1String("=== ")))
        ;
    else if (firstCase >= 0)
        record = scriptText.left(firstCase + 1);
    for (const ScriptCase& c : cases) {
        sql::CollectedResult result;
        QString actual;
        try {
            sql::Session* target = &session;
            if (!c.login.isEmpty()) {
                // operator[] inserts a null entry for a new login, so both the first use and an
                // "[as!" case go through the open below. A failed open leaves the entry null, so
                // the next case with that login tries again.
                std::shared_ptr<sql::Session>& other = others[c.login];
                if (!other || c.freshSession) {
                    other.reset();
                    if (openAs)
                        other = openAs(c.login, c.password);
                }
                if (!other)
                    throw sql::Error(QStringLiteral("cannot log in as %1").arg(c.login));
                target = other.get();
            }
            target->execute(c.batch, result);
            actual = render(result);
        } catch (const sql::Error& e) {
            // Events collected before the exception are kept, followed by the failure text.
            actual = render(result) + QStringLiteral("\nfailure: ") + QString::fromUtf8(e.what());
        }
        // Each case is rewritten in a fixed form with its actual output, followed by a blank line.
        record += QStringLiteral("=== %1\n%2\n---\n%3\n\n").arg(c.title, c.batch, actual);
        if (!matchesExpected(actual, c.expected))
            report += QStringLiteral("case '%1' (line %2):\n--- expected\n%3\n--- actual\n%4\n\n").arg(c.title).arg(c.line).arg(c.expected, actual);
    }
    // recorded is filled whenever a pointer is given.
    if (recorded)
        *recorded = record;
    return report;
}

} // namespace tessaly::sandbox::test
