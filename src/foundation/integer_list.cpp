/*
 * Keeps 32-bit integers in a QList. Every indexed access is bounds-checked, and Put and Insert
 * also check the optional allowed range. Add, AddList and loading the "Integers" property all go
 * through Insert, so the range rule holds on each way in. The sorted flag only changes how IndexOf
 * searches: once it is set, IndexOf uses Find's binary search. Add, Insert, Put, Exchange and Move
 * do not reorder, so callers must keep a sorted list ascending themselves. DefineProperties
 * exposes Min, Max and the items to the property filer.
 */
#include "foundation/integer_list.h"

#include <QVariantList>

#include "foundation/property_filer.h"
#include "foundation/zan_object.h"

namespace tessaly {

void TIntegerList::checkRange(std::int32_t value) const
{
    // When Min equals Max there is no range. Otherwise both ends are allowed: Min 1, Max 10
    // rejects 0 and 11 but accepts 1 and 10.
    if (Min == Max)
        return;
    if (value < Min || value > Max) {
        throw EOutOfRange(FormatMessage(QStringLiteral("Value must be within %d..%d"),
                                        {QString::number(Min), QString::number(Max)})
                              .toStdString());
    }
}

void TIntegerList::checkIndex(int index, int upper) const
{
    // `upper` is inclusive. Reads pass Count()-1, while Insert passes Count() so that appending at
    // the end is allowed.
    if (index < 0 || index > upper)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index).toStdString());
}

std::int32_t TIntegerList::Items(int index) const
{
    checkIndex(index, Count() - 1);
    return m_items[index];
}

bool TIntegerList::Find(std::int32_t value, int& index) const
{
    bool result = false;
    int lo = 0;
    int hi = Count() - 1;
    // On a match the search keeps going left to reach the first equal item: in [1,3,3,5] with
    // duplicates accepted, finding 3 ends at index 1. For a missing value, lo ends at the
    // insertion point, so 4 gives 3.
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        if (m_items[mid] < value) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (m_items[mid] == value) {
                result = true;
                // Unless duplicates are accepted, setting lo to mid puts lo above hi and ends the
                // loop at once, so the index is this equal item rather than the first one.
                if (Duplicates != TDuplicates::Accept)
                    lo = mid;
            }
        }
    }
    index = lo;
    return result;
}

void TIntegerList::Put(int index, std::int32_t value)
{
    checkIndex(index, Count() - 1);
    checkRange(value);
    m_items[index] = value;
}

void TIntegerList::Sort()
{
    // Skipped when the list is marked sorted, because the flag stands for ascending order.
    if (m_sorted || Count() < 2)
        return;
    quickSort(0, Count() - 1);
}

void TIntegerList::quickSort(int lo, int hi)
{
    // Hoare partition around the middle item; recursion on the smaller part keeps the depth low.
    while (lo < hi) {
        const std::int32_t pivot = m_items[lo + (hi - lo) / 2];
        int i = lo;
        int j = hi;
        while (i <= j) {
            while (m_items[i] < pivot)
                ++i;
            while (m_items[j] > pivot)
                --j;
            if (i <= j) {
                std::swap(m_items[i], m_items[j]);
                ++i;
                --j;
            }
        }
        // Example: with lo 0, j 3, i 4 and hi 9, the part 0..3 is sorted by recursion and the loop
        // goes on with lo 4.
        if (j - lo < hi - i) {
            quickSort(lo, j);
            lo = i;
        } else {
            quickSort(i, hi);
            hi = j;
        }
    }
}

int TIntegerList::Add(std::int32_t value)
{
    const int index = Count();
    Insert(index, value);
    return index;
}

void TIntegerList::AddList(const TIntegerList& list)
{
    const QList<std::int32_t> items = list.m_items; // the list may be this one
    for (const std::int32_t value : items)
        Add(value);
}

void TIntegerList::Clear()
{
    m_items.clear();
}

void TIntegerList::Delete(int index)
{
    checkIndex(index, Count() - 1);
    m_items.removeAt(index);
}

void TIntegerList::Exchange(int index1, int index2)
{
    checkIndex(index1, Count() - 1);
    checkIndex(index2, Count() - 1);
    std::swap(m_items[index1], m_items[index2]);
}

int TIntegerList::IndexOf(std::int32_t value) const
{
    // An unsorted list uses a linear scan; a sorted one uses Find. Both give -1 when the value is
    // absent.
    if (!m_sorted)
        return static_cast<int>(m_items.indexOf(value));
    int index = -1;
    return Find(value, index) ? index : -1;
}

void TIntegerList::Insert(int index, std::int32_t value)
{
    checkIndex(index, Count());
    checkRange(value);
    m_items.insert(index, value);
}

void TIntegerList::Move(int currentIndex, int newIndex)
{
    // The same index returns before the bounds checks, so Move(7, 7) on a short list does not
    // throw.
    if (currentIndex == newIndex)
        return;
    checkIndex(currentIndex, Count() - 1);
    checkIndex(newIndex, Count() - 1);
    m_items.move(currentIndex, newIndex);
}

void TIntegerList::SetSorted(bool sorted)
{
    if (sorted == m_sorted)
        return;
    // Sort runs while m_sorted is still false; with the flag already set, Sort would return
    // without sorting.
    if (sorted)
        Sort();
    m_sorted = sorted;
}

void TIntegerList::Assign(const TPersistent& source)
{
    if (const auto* list = dynamic_cast<const TIntegerList*>(&source)) {
        // Self-assignment returns early, because Clear would empty the source before it is copied.
        if (list == this)
            return;
        Clear();
        AddList(*list);
        return;
    }
    // Any other source type is handed to the base Assign.
    TPersistent::Assign(source);
}

void TIntegerList::DefineProperties(TPropertyFiler& filer)
{
    // The last argument decides whether the property is written, so a Min or Max of 0 is not
    // stored.
    filer.DefineProperty(
        QStringLiteral("Min"), [this](const QVariant& v) { Min = v.toInt(); },
        [this] { return QVariant(Min); }, Min != 0);
    filer.DefineProperty(
        QStringLiteral("Max"), [this](const QVariant& v) { Max = v.toInt(); },
        [this] { return QVariant(Max); }, Max != 0);
    filer.DefineProperty(
        QStringLiteral("Integers"),
        [this](const QVariant& v) {
            // Loading replaces the items, and each one goes through Add, so a value outside
            // Min..Max throws EOutOfRange.
            Clear();
            for (const QVariant& item : v.toList())
                Add(item.toInt());
        },
        [this] {
            QVariantList items;
            items.reserve(m_items.size());
            for (const std::int32_t value : m_items)
                items.append(value);
            return QVariant(items);
        },
        Count() > 0);
}

} // namespace tessaly
