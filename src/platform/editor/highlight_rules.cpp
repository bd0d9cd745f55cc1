/*
 * Matches SQL text against three sets of rules (keywords, server object names and start/stop
 * pairs), all of which refer by index into one list of distinct styles. Each change to the rules
 * clears m_lookupValid, and the next ScanLine rebuilds the hash tables and lists it searches.
 * ScanLine first continues a pair left open by the incoming state. It then walks the line trying
 * pairs, then whole words, then substrings, and returns an int encoding the pair still open at the
 * line's end.
 */
#include "platform/editor/highlight_rules.h"

#include <algorithm>

namespace tessaly::editor {

void HighlightRules::Clear()
{
    ClearKeywords();
    ClearStartStopKeys();
    m_serverObjects.clear();
    // Styles are dropped only here, together with all rules that index into them; ClearKeywords
    // and ClearStartStopKeys keep the style list.
    m_styles.clear();
}

void HighlightRules::ClearKeywords()
{
    m_keywords.clear();
    m_lookupValid = false;
}

void HighlightRules::ClearStartStopKeys()
{
    m_pairs.clear();
    m_lookupValid = false;
}

int HighlightRules::StyleIndex(const HighlightStyle& style)
{
    // Equal styles share one index, compared field by field with the defaulted ==. A new style is
    // appended, so an index stays valid until Clear.
    const qsizetype found = m_styles.indexOf(style);
    if (found >= 0)
        return int(found);
    m_styles.append(style);
    return int(m_styles.size() - 1);
}

void HighlightRules::AddKeyword(const QString& word, const HighlightStyle& style)
{
    if (word.isEmpty())
        return;
    m_keywords.append({word, StyleIndex(style)});
    m_lookupValid = false;
}

void HighlightRules::TruncateKeywords(int count)
{
    // A negative count acts as 0. A count at or above the size leaves the list whole but still
    // marks the lookup for rebuilding.
    if (count < 0)
        count = 0;
    if (count < m_keywords.size())
        m_keywords.resize(count);
    m_lookupValid = false;
}

void HighlightRules::SetServerObjectNames(const QStringList& names, const HighlightStyle& style)
{
    m_serverObjects.clear();
    const int index = names.isEmpty() ? 0 : StyleIndex(style);
    for (const QString& name : names)
        if (!name.isEmpty())
            m_serverObjects.append({name, index});
    m_lookupValid = false;
}

void HighlightRules::AddStartStopKey(const QString& start, const QString& stop, bool endsLine,
                                     const HighlightStyle& style)
{
    if (start.isEmpty())
        return;
    Pair pair;
    pair.start = start;
    // A stop of a line break is the end of the line itself.
    pair.stop = (stop == QLatin1String("\n") || stop == QLatin1String("\r\n")) ? QString() : stop;
    pair.endsLine = endsLine || pair.stop.isEmpty();
    pair.nests = !pair.endsLine && pair.start != pair.stop;
    pair.style = StyleIndex(style);
    m_pairs.append(pair);
    m_lookupValid = false;
}

void HighlightRules::BuildLookup() const
{
    m_exact.clear();
    m_folded.clear();
    m_substrings.clear();
    m_pairFirstChars.clear();
    int order = 0;
    // order counts every keyword and then every server object, so a keyword beats a server object
    // of the same word. Within each list the earlier entry wins, because a key already present is
    // not inserted again.
    auto add = [&](const Keyword& k) {
        const HighlightStyle& style = m_styles[k.style];
        // Words with wholeWords off go to the substring list in the same order, which SubstringAt
        // searches first to last.
        if (!style.wholeWords) {
            m_substrings.append(k);
        } else if (style.matchCase) {
            if (!m_exact.contains(k.word))
                m_exact.insert(k.word, {order, k.style});
        } else {
            const QString key = k.word.toCaseFolded();
            if (!m_folded.contains(key))
                m_folded.insert(key, {order, k.style});
        }
        ++order;
    };
    for (const Keyword& k : m_keywords)
        add(k);
    for (const Keyword& k : m_serverObjects)
        add(k);
    for (const Pair& p : m_pairs)
        if (!m_pairFirstChars.contains(p.start.at(0)))
            m_pairFirstChars.append(p.start.at(0));
    m_lookupValid = true;
}

int HighlightRules::WordStyle(QStringView word) const
{
    Match best;
    if (!m_exact.isEmpty()) {
        const auto it = m_exact.constFind(word.toString());
        if (it != m_exact.cend())
            best = *it;
    }
    if (!m_folded.isEmpty()) {
        const auto it = m_folded.constFind(word.toString().toCaseFolded());
        // When a word is in both tables the lower order wins. "Select" added first with matchCase
        // (order 0) and "select" later without it (order 3) give "Select" the first style, while
        // "SELECT" finds only the folded entry.
        if (it != m_folded.cend() && (best.order < 0 || it->order < best.order))
            best = *it;
    }
    return best.order < 0 ? -1 : best.style;
}

int HighlightRules::SubstringAt(QStringView line, int pos, int* style) const
{
    const QStringView rest = line.mid(pos);
    // The first substring keyword in list order that matches is taken, not the longest; each is
    // compared with its own style's case rule.
    for (const Keyword& k : m_substrings) {
        const Qt::CaseSensitivity cs = m_styles[k.style].matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
        if (rest.startsWith(k.word, cs)) {
            *style = k.style;
            return int(k.word.size());
        }
    }
    return 0;
}

int HighlightRules::PairStartingAt(QStringView line, int pos) const
{
    if (!m_pairFirstChars.contains(line.at(pos)))
        return -1;
    const QStringView rest = line.mid(pos);
    // When two starts match at one position, the pair added first wins.
    for (int i = 0; i < m_pairs.size(); ++i)
        if (rest.startsWith(m_pairs[i].start))
            return i;
    return -1;
}

int HighlightRules::ClosePair(QStringView line, int pos, const Pair& pair, int& depth) const
{
    const int n = int(line.size());
    // A pair with no stop takes the rest of the line and closes at its end, never carrying on.
    if (pair.stop.isEmpty()) {
        depth = 0; // to the end of the line
        return n;
    }
    while (pos < n) {
        const QStringView rest = line.mid(pos);
        // The stop is tested before the start, so for a pair with equal start and stop the next
        // occurrence closes it.
        if (rest.startsWith(pair.stop)) {
            pos += int(pair.stop.size());
            if (--depth == 0)
                return pos;
            continue;
        }
        if (pair.nests && rest.startsWith(pair.start)) {
            pos += int(pair.start.size());
            ++depth;
            continue;
        }
        ++pos;
    }
    // When the line ends before the stop, a line-ending pair closes there; any other keeps its
    // depth for the next line.
    if (pair.endsLine)
        depth = 0;
    return n;
}

int HighlightRules::ScanLine(QStringView line, int state, QList<HighlightSpan>* spans) const
{
    if (!m_lookupValid)
        BuildLookup();
    const int n = int(line.size());
    int pos = 0;
    auto addSpan = [spans](int start, int end, int style) {
        if (spans && end > start)
            spans->append({start, end - start, style});
    };

    // The state's low byte holds the open pair plus one, and the higher bits hold its depth minus
    // one: pair 2 at depth 3 is (2 << 8) | 3 = 515, which decodes back to pair 2, depth 3. State 0
    // decodes to -1, no pair; an index beyond the current pairs is ignored.
    const int openPair = (state & 0xFF) - 1;
    if (openPair >= 0 && openPair < m_pairs.size()) {
        const Pair& pair = m_pairs[openPair];
        int depth = (state >> 8) + 1;
        pos = ClosePair(line, 0, pair, depth);
        addSpan(0, pos, pair.style);
        // The whole line lies inside the pair, and the state carries its index and current depth
        // to the next line.
        if (depth > 0)
            return EncodeState(openPair, depth);
    }

    const bool hasWords = !m_exact.isEmpty() || !m_folded.isEmpty();
    const bool hasSubstrings = !m_substrings.isEmpty();
    // Pairs are tried at each position before words, so keywords are never found inside a comment
    // or string.
    while (pos < n) {
        const int pairIndex = PairStartingAt(line, pos);
        if (pairIndex >= 0) {
            const Pair& pair = m_pairs[pairIndex];
            int depth = 1;
            const int end = ClosePair(line, pos + int(pair.start.size()), pair, depth);
            addSpan(pos, end, pair.style);
            if (depth > 0)
                return EncodeState(pairIndex, depth);
            pos = end;
            continue;
        }
        // Without spans only pairs matter, since they alone decide the returned state.
        if (!spans) {
            ++pos;
            continue;
        }
        int style = -1;
        if (IsWordChar(line.at(pos))) {
            int end = pos + 1;
            // A word stops where a pair starts, so the pair is found on the next pass even if its
            // start is made of word characters.
            while (end < n && IsWordChar(line.at(end)) && PairStartingAt(line, end) < 0)
                ++end;
            if (hasWords)
                style = WordStyle(line.mid(pos, end - pos));
            if (style >= 0) {
                addSpan(pos, end, style);
            } else if (hasSubstrings) {
                int i = pos;
                while (i < end) {
                    const int length = SubstringAt(line, i, &style);
                    if (length > 0) {
                        addSpan(i, i + length, style);
                        i += length;
                    } else {
                        ++i;
                    }
                }
                // A substring match may run past the word's end; resuming from the further of the
                // two keeps that text from being scanned again.
                end = std::max(end, i);
            }
            pos = end;
            continue;
        }
        if (hasSubstrings) {
            const int length = SubstringAt(line, pos, &style);
            if (length > 0) {
                addSpan(pos, pos + length, style);
                pos += length;
                continue;
            }
        }
        ++pos;
    }
    // The line ended with no pair open.
    return 0;
}

} // namespace tessaly::editor
