/*
 * Exercises TIntegerList, a list of 32-bit integers. Add, Insert and Put refuse values outside
 * Min..Max when the two differ, Find bisects under a duplicates mode, and the Sorted flag switches
 * Sort and IndexOf between doing work and searching. Each test checks the editing operations and
 * their index errors, Assign from another list, and property streaming through TPropertyWriter and
 * TPropertyReader by comparing the items, copied out by itemsOf, with expected vectors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "foundation/integer_list.h"
#include "foundation/property_filer.h"
#include "foundation/zan_object.h"

using namespace tessaly;

namespace {
// Copies the items into a std::vector so that EXPECT_EQ can compare and print them.
std::vector<std::int32_t> itemsOf(const TIntegerList& list)
{
    return {list.Values().begin(), list.Values().end()};
}

// Goes through Add, so each value meets the list's range check.
void fill(TIntegerList& list, std::initializer_list<std::int32_t> values)
{
    for (std::int32_t v : values)
        list.Add(v);
}
} // namespace

// Min equal to Max turns the check off: 0..0 takes INT_MIN, and 5..5 takes 11 and -3. Otherwise
// both bounds are inclusive, so 1..10 takes 1 and 10 and refuses 0 and 11. A refused Add leaves
// Count at 0.
TEST(IntegerList, RangeCheckAppliesOnlyWhenMinDiffersFromMax)
{
    struct Case {
        std::int32_t min, max, value;
        bool accepted;
    } cases[] = {
        {0, 0, -2147483647 - 1, true}, {5, 5, 11, true},  {5, 5, -3, true}, {1, 10, 1, true},
        {1, 10, 10, true},             {1, 10, 11, false}, {1, 10, 0, false}, {-5, -1, -6, false},
    };
    for (const Case& c : cases) {
        TIntegerList list;
        list.Min = c.min;
        list.Max = c.max;
        if (c.accepted) {
            EXPECT_NO_THROW(list.Add(c.value)) << c.min << ".." << c.max << " " << c.value;
            EXPECT_EQ(list.Count(), 1);
        } else {
            EXPECT_THROW(list.Add(c.value), EOutOfRange) << c.min << ".." << c.max << " " << c.value;
            EXPECT_EQ(list.Count(), 0);
        }
    }
}

TEST(IntegerList, OutOfRangeNamesTheRangeAndLeavesTheListUnchanged)
{
    TIntegerList list;
    list.Min = 1;
    list.Max = 10;
    fill(list, {4, 7});
    const auto expectRangeError = [&](auto operation) {
        try {
            operation();
            ADD_FAILURE() << "no EOutOfRange";
        } catch (const EOutOfRange& e) {
            EXPECT_STREQ(e.what(), "Value must be within 1..10");
        }
        // Checked after each operation: a refused value changes nothing.
        EXPECT_EQ(itemsOf(list), (std::vector<std::int32_t>{4, 7}));
    };
    expectRangeError([&] { list.Add(11); });
    expectRangeError([&] { list.Insert(0, 11); });
    expectRangeError([&] { list.Put(1, 0); });
    // 5 is in range, so the error comes from the index alone: Put cannot write at index 2 when
    // Count is 2.
    EXPECT_THROW(list.Put(2, 5), EListError) << "index past the end";
}

// The expected indexes follow bisection over {1,3,3,3,5}. The first midpoint, index 2, holds a 3,
// and Ignore and Error return it, while Accept goes on to the first 3, at index 1. A miss gives
// the insertion point: 4 in {1,3,3,5} gives 3, an empty list gives 0, and a value above every item
// gives Count. INT32 extremes still compare correctly.
TEST(IntegerList, FindFollowsTheBinarySearchSteps)
{
    struct Case {
        std::vector<std::int32_t> items;
        TDuplicates duplicates;
        std::int32_t value;
        bool found;
        int index;
    } cases[] = {
        {{1, 3, 3, 5}, TDuplicates::Ignore, 3, true, 1},
        {{1, 3, 3, 5}, TDuplicates::Ignore, 4, false, 3},
        {{1, 3, 3, 3, 5}, TDuplicates::Ignore, 3, true, 2},   // an equal item, not the first
        {{1, 3, 3, 3, 5}, TDuplicates::Accept, 3, true, 1},   // the first equal item
        {{1, 3, 3, 3, 5}, TDuplicates::Error, 3, true, 2},
        {{}, TDuplicates::Ignore, 7, false, 0},
        {{1, 3, 5}, TDuplicates::Ignore, 0, false, 0},
        {{1, 3, 5}, TDuplicates::Ignore, 9, false, 3},
        {{-2147483647 - 1, 0, 2147483647}, TDuplicates::Ignore, 2147483647, true, 2},
    };
    for (const Case& c : cases) {
        TIntegerList list;
        for (std::int32_t v : c.items)
            list.Add(v);
        list.Duplicates = c.duplicates;
        // Starting at -99 shows that Find writes the index on a miss as well.
        int index = -99;
        EXPECT_EQ(list.Find(c.value, index), c.found) << "value " << c.value;
        EXPECT_EQ(index, c.index) << "value " << c.value;
    }
}

TEST(IntegerList, SortOrdersAscendingUnlessAlreadyMarkedSorted)
{
    // The fixed seed gives the same data on every run. Values in -25..24 give many duplicates, and
    // size 17 is all 4s.
    std::mt19937 random(12345);
    for (int size : {0, 1, 2, 3, 17, 1000}) {
        std::vector<std::int32_t> values(size);
        for (auto& v : values)
            v = static_cast<std::int32_t>(random() % 50) - 25; // many duplicates
        if (size == 17)
            values.assign(17, 4);
        TIntegerList list;
        for (std::int32_t v : values)
            list.Add(v);
        list.Sort();
        std::sort(values.begin(), values.end());
        EXPECT_EQ(itemsOf(list), values) << "size " << size;
    }

    TIntegerList marked;
    fill(marked, {3, 1, 2});
    marked.SetSorted(true); // sorts once, when marked
    // Add on the marked list appends 0 at the end, and Sort then leaves the order alone because
    // the list is already marked sorted.
    marked.Add(0);
    marked.Sort();
    EXPECT_EQ(itemsOf(marked), (std::vector<std::int32_t>{1, 2, 3, 0}));
}

TEST(IntegerList, IndexOfScansOrSearchesByTheSortedFlag)
{
    TIntegerList list;
    fill(list, {9, 4, 4, 1});
    // Unsorted, IndexOf returns the first of the two 4s, at index 1.
    EXPECT_EQ(list.IndexOf(4), 1);
    EXPECT_EQ(list.IndexOf(2), -1);
    list.SetSorted(true); // 1, 4, 4, 9
    EXPECT_EQ(list.IndexOf(9), 3);
    EXPECT_EQ(list.IndexOf(1), 0);
    EXPECT_EQ(list.IndexOf(5), -1);
}

TEST(IntegerList, EditingOperations)
{
    TIntegerList list;
    fill(list, {10, 20, 30, 40});
    // Move takes the item out and reinserts it at the new index: 10 goes from 0 to 3, then back to
    // 1. Then Exchange(0,3) gives 40,10,30,20, Delete(1) gives 40,30,20, Insert(0,5) gives
    // 5,40,30,20 and Put(3,6) gives 5,40,30,6.
    list.Move(0, 3);
    EXPECT_EQ(itemsOf(list), (std::vector<std::int32_t>{20, 30, 40, 10}));
    list.Move(3, 1);
    EXPECT_EQ(itemsOf(list), (std::vector<std::int32_t>{20, 10, 30, 40}));
    list.Exchange(0, 3);
    list.Delete(1);
    list.Insert(0, 5);
    list.Put(3, 6);
    EXPECT_EQ(itemsOf(list), (std::vector<std::int32_t>{5, 40, 30, 6}));
    // Appending the list to itself doubles it to 8 items.
    list.AddList(list);
    EXPECT_EQ(list.Count(), 8);
    // Index 8 equals Count, so Delete refuses it; Insert is refused at 9, one past Count.
    EXPECT_THROW(list.Delete(8), EListError);
    EXPECT_THROW(list.Insert(9, 1), EListError);
    EXPECT_THROW(list.Items(-1), EListError);
    EXPECT_THROW(list.Move(0, 8), EListError);
}

TEST(IntegerList, AssignCopiesItemsUnderTheDestinationsRange)
{
    TIntegerList source;
    fill(source, {1, 2, 3});
    source.Min = -1;
    source.Max = 7;
    TIntegerList dest;
    fill(dest, {9});
    // dest's 9 is replaced, not kept.
    dest.Assign(source);
    EXPECT_EQ(itemsOf(dest), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(dest.Min, 0) << "only the items are copied";

    TIntegerList narrow;
    narrow.Min = 1;
    narrow.Max = 2;
    // Item 3 lies outside narrow's 1..2, so Assign applies the destination's range check.
    EXPECT_THROW(narrow.Assign(source), EOutOfRange);

    TPersistent notAList;
    EXPECT_THROW(dest.Assign(notAList), EConvertError);
}

TEST(IntegerList, StreamsOnlyThePropertiesThatCarryInformation)
{
    TIntegerList empty;
    // An empty list with Min and Max both 0 writes no properties at all.
    EXPECT_TRUE(TPropertyWriter::Write(empty).isEmpty());

    TIntegerList list;
    list.Max = 100;
    fill(list, {3, 1});
    // Min is still 0 here and is left out, so Max comes before Integers; once Min is set it comes
    // first.
    TPropertyList written = TPropertyWriter::Write(list);
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[0].first, QStringLiteral("Max"));
    EXPECT_EQ(written[0].second.toInt(), 100);
    EXPECT_EQ(written[1].first, QStringLiteral("Integers"));
    EXPECT_EQ(written[1].second.toList(), (QVariantList{3, 1}));

    list.Min = -5;
    written = TPropertyWriter::Write(list);
    ASSERT_EQ(written.size(), 3);
    EXPECT_EQ(written[0].first, QStringLiteral("Min"));

    // Reading "Integers" replaces what the list held.
    TIntegerList read;
    fill(read, {42, 43});
    TPropertyReader::Read(read, written);
    EXPECT_EQ(read.Min, -5);
    EXPECT_EQ(read.Max, 100);
    EXPECT_EQ(itemsOf(read), (std::vector<std::int32_t>{3, 1}));

    // Properties not stored are left alone.
    TIntegerList untouched;
    untouched.Min = 2;
    untouched.Max = 9;
    fill(untouched, {7});
    TPropertyReader::Read(untouched, {});
    EXPECT_EQ(untouched.Min, 2);
    EXPECT_EQ(itemsOf(untouched), (std::vector<std::int32_t>{7}));
}
