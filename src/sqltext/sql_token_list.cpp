/*
 * Keeps the token texts of one command region either as offset and length slices of a copy of the
 * region or as owned strings, and builds the upper-cased, cleaned text of a slice only when at()
 * is called. reset must come before appendSlice, because slice starts are positions in the whole
 * text that m_regionStart turns into region offsets.
 */
#include "sqltext/sql_token_list.h"

#include "sqltext/sql_token.h"

namespace tessaly {

QString TSQLTokenList::at(qsizetype i) const
{
    const Entry& e = m_entries[size_t(i)];
    // A length equal to Owned marks an owned entry, whose start is its index in m_owned.
    if (e.length == Owned)
        return m_owned.at(e.start);
    // The string is rebuilt on each call, so asking for the same index twice repeats the work.
    return UpperCleaned(m_region.mid(e.start, e.length));
}

QString TSQLTokenList::UpperCleaned(QString text)
{
    // The same ASCII-only upper-casing as TSQLToken::AppendRun, then the same cleaning: "[dbo]"
    // becomes "DBO".
    char16_t* data = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype k = 0; k < text.size(); ++k)
        if (data[k] >= u'a' && data[k] <= u'z')
            data[k] = char16_t(data[k] - 32);
    return TSQLToken::CleanedText(std::move(text));
}

QStringList TSQLTokenList::toStringList() const
{
    QStringList texts;
    texts.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        texts.append(at(i));
    return texts;
}

void TSQLTokenList::reset(const QString& region, qsizetype regionStart)
{
    m_region = region;
    m_regionStart = regionStart;
    m_entries.clear();
    m_owned.clear();
}

void TSQLTokenList::append(QString text)
{
    // The entry records the index the text is about to take in m_owned, so the push must come
    // before the append.
    m_entries.push_back({quint32(m_owned.size()), Owned});
    m_owned.append(std::move(text));
}

void TSQLTokenList::appendSlice(qsizetype start, qsizetype length)
{
    // A region that starts at text position 100 turns a slice at 105 of length 3 into offset 5; an
    // end that would reach Owned is also kept as text, so a slice length never equals the marker.
    const qsizetype offset = start - m_regionStart;
    if (offset < 0 || length < 0 || offset + length > m_region.size() || offset + length >= qsizetype(Owned)) {
        // outside the region (never, from the parser): keep it as text
        append(UpperCleaned(m_region.mid(qMax<qsizetype>(0, offset), length)));
        return;
    }
    m_entries.push_back({quint32(offset), quint32(length)});
}

bool operator==(const TSQLTokenList& tokens, const QStringList& texts)
{
    if (tokens.size() != texts.size())
        return false;
    for (qsizetype i = 0; i < texts.size(); ++i)
        if (tokens.at(i) != texts.at(i))
            return false;
    return true;
}

} // namespace tessaly
