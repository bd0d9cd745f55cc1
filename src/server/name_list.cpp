/*
 * Looks up and adds names without regard to letter case, by binary search in a sorted list and by
 * linear scan in an unsorted one, so either mode stores a name once and AddName keeps a sorted
 * list in order.
 */
#include "server/name_list.h"

#include <algorithm>

namespace tessaly {

namespace {

bool lessByName(const TNameList::Entry& entry, const QString& name)
{
    return entry.name.compare(name, Qt::CaseInsensitive) < 0;
}

} // namespace

int TNameList::IndexOf(const QString& name) const
{
    if (!m_sorted) {
        for (qsizetype i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }
    // lower_bound with lessByName finds the first entry not less than name, so an entry equal to
    // it ignoring case can only be there.
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), name, lessByName);
    if (it != m_entries.end() && it->name.compare(name, Qt::CaseInsensitive) == 0)
        return int(it - m_entries.begin());
    return -1;
}

int TNameList::AddName(const QString& name, int kind)
{
    // Names are kept as the server has them: " lead " and "lead" are two tables.
    const QString& trimmed = name;
    if (!m_sorted) {
        const int existing = IndexOf(trimmed);
        if (existing >= 0)
            return existing;
        m_entries.append(Entry{trimmed, kind});
        return int(m_entries.size() - 1);
    }
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), trimmed, lessByName);
    if (it != m_entries.end() && it->name.compare(trimmed, Qt::CaseInsensitive) == 0)
        return int(it - m_entries.begin());
    // Example: with Alpha and Gamma held, adding "beta" inserts at index 1 and returns 1.
    const auto index = it - m_entries.begin();
    m_entries.insert(index, Entry{trimmed, kind});
    return int(index);
}

QStringList TNameList::Names() const
{
    QStringList names;
    for (const auto& entry : m_entries)
        names << entry.name;
    return names;
}

} // namespace tessaly
