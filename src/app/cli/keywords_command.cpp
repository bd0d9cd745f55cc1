/*
 * Prints the highlighting keyword set: with no category, each category's name and keyword count on
 * one tab-separated line; with a category, that category's keywords one per line. Without --file
 * the user's default file is used, and EnsureDefaultKeywordsFile is called first so that it
 * exists. A file given with --file is read as is and never created.
 */
#include "app/cli/keywords_command.h"

#include "app/cli/cli_support.h"
#include "keywords/default_keywords.h"
#include "keywords/pm_keywords.h"

namespace tessaly::cli {

namespace {
const QString kUsage = QStringLiteral(
    "usage: tessaly-cli keywords list [CATEGORY] [--file PATH]\n"
    "Without a category: each category with its number of keywords. With one: its keywords.\n"
    "Without --file the user's keyword set is read; the default set is written there on first use.");
}

int runKeywords(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const Arguments a(args, {QStringLiteral("--file")}, {});
    if (!a.ok())
        return usageError(err, a.error(), kUsage);
    const QStringList& p = a.positionals();
    // Only "list" with at most one category is accepted; any other command is reported with all
    // the positionals joined by spaces.
    if (p.isEmpty() || p.first() != QStringLiteral("list") || p.size() > 2)
        return usageError(err, p.isEmpty() ? QStringLiteral("keywords needs a command")
                                           : QStringLiteral("unknown keywords command %1").arg(p.join(u' ')),
                          kUsage);
    QString file;
    if (auto given = a.value(QStringLiteral("--file"))) {
        file = *given;
    } else {
        file = TPMKeywords::DefaultFileName();
        QString error;
        if (!EnsureDefaultKeywordsFile(file, &error))
            return failure(err, error);
    }
    TPMKeywords keywords;
    if (!keywords.LoadFromFile(file))
        return failure(err, keywords.ErrorMessage());
    // A second positional names a category; a name that is not found is a failure, not a usage
    // error.
    if (p.size() == 2) {
        const TKeywordsCategory* category = keywords.FindCategory(p[1]);
        if (!category)
            return failure(err, QStringLiteral("Cannot find the category: %1").arg(p[1]));
        for (const QString& word : category->Keywords())
            out << word << '\n';
        return ExitSuccess;
    }
    // Without a category, each category is printed with its number of keywords.
    for (int i = 0; i < keywords.Count(); ++i)
        out << keywords.Categories(i)->Name() << '\t' << keywords.Categories(i)->Keywords().size() << '\n';
    return ExitSuccess;
}

} // namespace tessaly::cli
