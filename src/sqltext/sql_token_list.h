#pragma once

#include <vector>
#include <QString>
#include <QStringList>

namespace tessaly {

// The cleaned texts of a command region's tokens. Most tokens are a slice of the region, kept as a
// place in it and made into a string only when asked for; the others are kept as strings.
class TSQLTokenList {
public:
    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    // The cleaned, upper-case text of token `i`.
    QString at(qsizetype i) const;
    QString operator[](qsizetype i) const { return at(i); }
    QStringList toStringList() const;
    operator QStringList() const { return toStringList(); }

    // Starts a list over `region`, whose first character is at `regionStart` of the text.
    void reset(const QString& region, qsizetype regionStart);
    void clear() { reset(QString(), 0); }
    void append(QString text);
    // A token whose text is the region's characters from `start` (a place in the text), upper-cased
    // and cleaned as TSQLToken::CleanText cleans.
    void appendSlice(qsizetype start, qsizetype length);

private:
    static constexpr quint32 Owned = 0xFFFFFFFFu;
    struct Entry {
        quint32 start;  // in the region, or the index in m_owned
        quint32 length; // Owned for a text kept as a string
    };
    QString m_region;
    qsizetype m_regionStart = 0;
    std::vector<Entry> m_entries;
    QStringList m_owned;

    static QString UpperCleaned(QString text);
};

bool operator==(const TSQLTokenList& tokens, const QStringList& texts);
inline bool operator==(const QStringList& texts, const TSQLTokenList& tokens)
{
    return tokens == texts;
}

} // namespace tessaly
