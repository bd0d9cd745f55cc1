#pragma once

#include <cstdint>
#include <stdexcept>
#include <QList>

#include "foundation/persistent.h"

namespace tessaly {

// Raised for a list index outside the list.
class EListError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// Raised by TIntegerList for a value outside its range: a programming error.
class EOutOfRange : public EListError {
public:
    using EListError::EListError;
};

// How a list treats equal items; TIntegerList only consults it in Find.
enum class TDuplicates { Ignore, Accept, Error };

// A list of 32-bit integers with an optional range of allowed values. `Min` equal to `Max` (both 0
// by default) allows every value.
class TIntegerList : public TPersistent {
public:
    TIntegerList() = default;
    TIntegerList(const TIntegerList&) = delete;
    TIntegerList& operator=(const TIntegerList&) = delete;

    QString ClassName() const override { return QStringLiteral("TIntegerList"); }
    // "Min" and "Max" when not 0, "Integers" when the list is not empty.
    void DefineProperties(TPropertyFiler& filer) override;
    // From another TIntegerList: Clear, then AddList. Anything else is refused.
    void Assign(const TPersistent& source) override;

    // Binary search over items taken to be ascending. Returns whether the value was found; `index`
    // is the first equal item (unless duplicates are ignored, then an equal one) or the insertion
    // point.
    virtual bool Find(std::int32_t value, int& index) const;
    virtual void Put(int index, std::int32_t value);
    // Ascending quicksort; nothing happens when the list is marked sorted.
    virtual void Sort();
    virtual int Add(std::int32_t value);
    virtual void AddList(const TIntegerList& list);
    virtual void Clear();
    virtual void Delete(int index);
    virtual void Exchange(int index1, int index2);
    virtual int IndexOf(std::int32_t value) const;
    virtual void Insert(int index, std::int32_t value);
    virtual void Move(int currentIndex, int newIndex);

    int Count() const { return static_cast<int>(m_items.size()); }
    std::int32_t Items(int index) const;
    std::int32_t operator[](int index) const { return Items(index); }
    const QList<std::int32_t>& Values() const { return m_items; }

    TDuplicates Duplicates = TDuplicates::Ignore;
    std::int32_t Min = 0;
    std::int32_t Max = 0;

    bool Sorted() const { return m_sorted; }
    // Marking the list sorted sorts it first, so that IndexOf's binary search holds.
    void SetSorted(bool sorted);

private:
    void checkRange(std::int32_t value) const;
    void checkIndex(int index, int upper) const;
    void quickSort(int lo, int hi);

    QList<std::int32_t> m_items;
    bool m_sorted = false;
};

} // namespace tessaly
