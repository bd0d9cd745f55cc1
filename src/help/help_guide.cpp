/*
 * Reads a help guide kept as Markdown pages in one folder, rereading the files on every query with
 * nothing cached. Contents parses the start page's bullet list, Links scans a page's links outside
 * fenced code blocks, and Search ranks the pages by how often the query words appear.
 */
#include "help/help_guide.h"

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace tessaly::help {

namespace {

// [text](target) and ![alt](target); a target ends at the first blank (a title may follow) or ")".
const QRegularExpression& LinkPattern()
{
    // Group 1 is "!" for an image and group 2 the target without angle brackets; "[Intro](intro.md
    // "Start")" gives target "intro.md".
    static const QRegularExpression pattern(QStringLiteral(R"((!?)\[[^\]]*\]\(\s*<?([^)\s>]+)>?[^)]*\))"));
    return pattern;
}

QString WithoutAnchor(const QString& target)
{
    const qsizetype hash = target.indexOf(QLatin1Char('#'));
    // "setup.md#proxy" gives "setup.md"; a target that is only an anchor gives an empty string.
    return hash < 0 ? target : target.left(hash);
}

} // namespace

HelpGuide::HelpGuide(QString root) : m_root(std::move(root)) {}

QStringList HelpGuide::Pages() const
{
    return QDir(m_root).entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
}

bool HelpGuide::HasFile(const QString& relativePath) const
{
    // Any ".." in the path is refused, names such as "a..b.md" included, before the folder is
    // consulted.
    if (relativePath.isEmpty() || relativePath.contains(QLatin1String("..")))
        return false;
    return QFileInfo(m_root + QLatin1Char('/') + relativePath).isFile();
}

QString HelpGuide::PageText(const QString& page) const
{
    QFile file(m_root + QLatin1Char('/') + page);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString HelpGuide::Title(const QString& page) const
{
    const QStringList lines = PageText(page).split(QLatin1Char('\n'));
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("# ")))
            return line.mid(2).trimmed();
    // Without a "# " heading, or when the page cannot be read, the file name without its extension
    // is the title.
    return QFileInfo(page).completeBaseName();
}

QList<ContentsEntry> HelpGuide::Contents() const
{
    // The start page's bulleted list of links is the contents: "- [Title](page.md)", two blanks a level.
    static const QRegularExpression item(QStringLiteral(R"(^( *)[-*] \[([^\]]+)\]\(([^)#\s]+\.md)\))"));
    QList<ContentsEntry> entries;
    const QStringList lines = PageText(StartPage()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = item.match(line);
        if (match.hasMatch())
            entries.append({match.captured(2), match.captured(3), int(match.captured(1).size() / 2)});
    }
    return entries;
}

QList<PageLink> HelpGuide::Links(const QString& page) const
{
    QList<PageLink> links;
    const QStringList lines = PageText(page).split(QLatin1Char('\n'));
    bool inCode = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A fence line toggles the code state and is never scanned itself; an unclosed fence hides
        // the rest of the page.
        if (lines[i].trimmed().startsWith(QLatin1String("```"))) {
            inCode = !inCode;
            continue;
        }
        if (inCode)
            continue;
        auto matches = LinkPattern().globalMatch(lines[i]);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            // Line numbers are 1-based.
            links.append({WithoutAnchor(match.captured(2)), !match.captured(1).isEmpty(), int(i + 1)});
        }
    }
    return links;
}

QList<SearchHit> HelpGuide::Search(const QString& query) const
{
    const QStringList words = query.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<SearchHit> hits;
    if (words.isEmpty())
        return hits;
    for (const QString& page : Pages()) {
        const QString text = PageText(page);
        int count = 0;
        bool every = true;
        for (const QString& word : words) {
            const int n = int(text.count(word, Qt::CaseInsensitive));
            // Every word must occur at least once, case ignored; the hit's count is the sum of all
            // occurrences.
            every = every && n > 0;
            count += n;
        }
        if (every)
            hits.append({page, Title(page), count});
    }
    // The stable sort keeps ties in Pages' name order while higher totals come first.
    std::stable_sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) { return a.count > b.count; });
    return hits;
}

} // namespace tessaly::help
