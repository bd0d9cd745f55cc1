// The user guide as data: its Markdown pages (built into the program's resources), the contents read from
// the start page's list of links, the links and pictures of each page, and a search by words.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tessaly::help {

struct ContentsEntry {
    QString title;
    QString page;
    int level = 0; // 0 for a top-level entry, 1 for one nested under it, ...
};

struct PageLink {
    QString target; // as written, without its "#anchor"
    bool picture = false;
    int line = 0;
};

struct SearchHit {
    QString page;
    QString title;
    int count = 0; // how often the words occur on the page
};

class HelpGuide {
public:
    // The guide built into the program.
    static QString ResourceRoot() { return QStringLiteral(":/guide"); }
    static QString StartPage() { return QStringLiteral("index.md"); }

    explicit HelpGuide(QString root = ResourceRoot());

    const QString& Root() const { return m_root; }

    QStringList Pages() const; // every Markdown page, sorted
    bool HasFile(const QString& relativePath) const;
    QString PageText(const QString& page) const;
    QString Title(const QString& page) const; // the page's first heading, else its file name
    QList<ContentsEntry> Contents() const;
    QList<PageLink> Links(const QString& page) const;
    // Pages holding every word (case-insensitive), the most hits first; an empty query finds nothing.
    QList<SearchHit> Search(const QString& query) const;

private:
    QString m_root;
};

} // namespace tessaly::help
