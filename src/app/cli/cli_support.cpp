/*
 * Helpers shared by the tessaly-cli commands. Arguments splits what is left after the shared
 * server options into valued options, flags and positionals; a command builds one, checks ok(),
 * then asks value, values or flag. usageError and failure write to the error stream, flush it, and
 * hand back the exit code the command returns. readLineFromStdin reads the one line a piped
 * password arrives on.
 */
#include "app/cli/cli_support.h"

#include <cstdio>
#include <QFile>

namespace tessaly::cli {

// "--" ends option parsing, and everything after it is positional. Any argument not starting with
// "--" is positional, so single-dash options land in positionals. Parsing stops at the first error
// with m_error set.
Arguments::Arguments(const QStringList& args, const QStringList& valueOptions, const QStringList& flags)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QStringLiteral("--")) {
            m_positionals += args.mid(i + 1);
            return;
        }
        if (!a.startsWith(QStringLiteral("--"))) {
            m_positionals.append(a);
            continue;
        }
        if (valueOptions.contains(a)) {
            if (i + 1 >= args.size()) {
                m_error = QStringLiteral("%1 needs a value").arg(a);
                return;
            }
            m_values.append({a, args[++i]});
        } else if (flags.contains(a)) {
            m_flags.append(a);
        } else {
            m_error = QStringLiteral("unknown option %1").arg(a);
            return;
        }
    }
}

std::optional<QString> Arguments::value(const QString& option) const
{
    // Searches from the end, so the last occurrence wins: "--out a --out b" gives b.
    for (auto it = m_values.crbegin(); it != m_values.crend(); ++it) {
        if (it->first == option)
            return it->second;
    }
    return std::nullopt;
}

QStringList Arguments::values(const QString& option) const
{
    QStringList found;
    for (const auto& [name, value] : m_values)
        if (name == option)
            found << value;
    return found;
}

int usageError(QTextStream& err, const QString& message, const QString& usage)
{
    err << "tessaly-cli: " << message << "\n" << usage << "\n";
    err.flush();
    return ExitUsage;
}

int failure(QTextStream& err, const QString& message)
{
    QString text = message;
    // Messages built with "\r\n" are printed with plain newlines.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    err << text << "\n";
    err.flush();
    return ExitFailure;
}

QString readLineFromStdin()
{
    QFile in;
    // If stdin cannot be opened an empty string is returned.
    if (!in.open(stdin, QIODevice::ReadOnly))
        return QString();
    QByteArray line = in.readLine();
    // Strips every trailing CR and LF, so "pw\r\n" becomes "pw".
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace tessaly::cli
