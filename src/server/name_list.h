#pragma once

#include <QList>
#include <QString>

namespace tessaly {

// The session's name list: names sorted without regard to letter case, each with an object-kind
// code (0 when none). A name is held once, whatever its letter case.
class TNameList {
public:
    // An unsorted list keeps names in the order they were added (the fields of a table).
    explicit TNameList(bool sorted = true) : m_sorted(sorted) {}
    bool Sorted() const { return m_sorted; }

    struct Entry {
        QString name;
        int kind = 0;
    };

    void Clear() { m_entries.clear(); }
    int Count() const { return int(m_entries.size()); }
    bool IsEmpty() const { return m_entries.isEmpty(); }
    const Entry& operator[](int index) const { return m_entries[index]; }
    QString Name(int index) const { return m_entries[index].name; }
    int Kind(int index) const { return m_entries[index].kind; }

    // Adds the name, spaces and all, unless the list holds it already; returns its index.
    int AddName(const QString& name, int kind = 0);
    int IndexOf(const QString& name) const;
    QStringList Names() const;

    QList<Entry>::const_iterator begin() const { return m_entries.begin(); }
    QList<Entry>::const_iterator end() const { return m_entries.end(); }

private:
    QList<Entry> m_entries;
    bool m_sorted = true;
};

} // namespace tessaly
