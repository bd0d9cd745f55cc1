#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace tessaly::editor {

// How one kind of text is shown: match rules and display.
struct HighlightStyle {
    bool matchCase = false;
    bool wholeWords = true; // off: the word is also found inside longer words
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QColor foreground;
    QColor background; // invalid: none (transparent)

    bool operator==(const HighlightStyle&) const = default;
};

// A stretch of a line shown in one style.
struct HighlightSpan {
    int start = 0;
    int length = 0;
    int style = 0;
};

// The highlighting of an SQL text: keywords, server object names, and start/stop pairs (comments,
// strings) that win over keywords and may span lines. Lines are scanned one at a time; the state
// carried from line to line says which pair is open (0 none).
class HighlightRules {
public:
    void Clear();
    void ClearKeywords();
    void ClearStartStopKeys();
    void AddKeyword(const QString& word, const HighlightStyle& style);
    int KeywordCount() const { return int(m_keywords.size()); }
    // Drops every keyword after the first `count`.
    void TruncateKeywords(int count);
    // The names of the current database's objects, replaced as a whole.
    void SetServerObjectNames(const QStringList& names, const HighlightStyle& style);
    int ServerObjectCount() const { return int(m_serverObjects.size()); }
    // A pair that ends the line runs to the end of the line when its stop is not found there.
    // A pair whose start and stop differ nests, as block comments do on the server.
    void AddStartStopKey(const QString& start, const QString& stop, bool endsLine, const HighlightStyle& style);
    int StartStopKeyCount() const { return int(m_pairs.size()); }

    const QList<HighlightStyle>& Styles() const { return m_styles; }

    // Scans one line that begins in `state`; returns the state at its end. With `spans`, the
    // highlighted stretches are appended (keywords never inside a pair).
    int ScanLine(QStringView line, int state, QList<HighlightSpan>* spans) const;

    static bool IsWordChar(QChar c)
    {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('@') || c == QLatin1Char('#');
    }

private:
    struct Keyword {
        QString word;
        int style = 0;
    };
    struct Pair {
        QString start;
        QString stop;
        bool endsLine = false;
        bool nests = false;
        int style = 0;
    };
    struct Match {
        int order = -1; // position in the lists; the first added wins
        int style = 0;
    };

    int StyleIndex(const HighlightStyle& style);
    void BuildLookup() const;
    // The style of a whole word, or -1.
    int WordStyle(QStringView word) const;
    // A keyword of the substring kind starting at `pos`: its length, or 0.
    int SubstringAt(QStringView line, int pos, int* style) const;
    // Continues an open pair from `pos`; returns the position after its stop (or the line's end)
    // and updates `depth` (0 when closed).
    int ClosePair(QStringView line, int pos, const Pair& pair, int& depth) const;
    int PairStartingAt(QStringView line, int pos) const;

    static int EncodeState(int pair, int depth) { return ((depth - 1) << 8) | (pair + 1); }

    QList<HighlightStyle> m_styles;
    QList<Keyword> m_keywords;
    QList<Keyword> m_serverObjects;
    QList<Pair> m_pairs;

    mutable bool m_lookupValid = false;
    mutable QHash<QString, Match> m_exact;
    mutable QHash<QString, Match> m_folded;
    mutable QList<Keyword> m_substrings; // whole words off
    mutable QString m_pairFirstChars;
};

} // namespace tessaly::editor
