#pragma once

#include <optional>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace tessaly::cli {

// Exit codes of every command.
constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1; // the error record's message goes to standard error
constexpr int ExitUsage = 2;

// The arguments of one command: options ("--name value" or "--flag") taken out, positionals kept.
class Arguments {
public:
    // `valueOptions` take the next argument as their value; `flags` stand alone. Anything else that
    // begins with "--" is an error.
    Arguments(const QStringList& args, const QStringList& valueOptions, const QStringList& flags);

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    const QStringList& positionals() const { return m_positionals; }
    std::optional<QString> value(const QString& option) const;
    // Every value of an option given more than once, in order.
    QStringList values(const QString& option) const;
    bool flag(const QString& option) const { return m_flags.contains(option); }

private:
    QStringList m_positionals;
    QStringList m_flags;
    QList<QPair<QString, QString>> m_values;
    QString m_error;
};

// One line of standard input without its line end (a password given with --password-stdin).
QString readLineFromStdin();

// Prints "tessaly-cli: <message>" and the group's usage; returns ExitUsage.
int usageError(QTextStream& err, const QString& message, const QString& usage);
// Prints the message of a failure; returns ExitFailure.
int failure(QTextStream& err, const QString& message);

} // namespace tessaly::cli
