// Sparse storage of the string grid: section arithmetic, the high bound and its cache, the list's
// count rules and the "List" stream of the string sparse list.
#include "grids/KVclSparseLists.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/Streams.h"

namespace kx {
namespace {

// Makes a pointer out of a small number so that stored items can be told apart. The tests only
// compare these values and never dereference them.
void* P(std::uintptr_t AValue) { return reinterpret_cast<void*>(AValue); }

struct TQuantumCase {
  TSPAQuantum Quantum;
  int Index;
  std::uint32_t Slots;  // directory entries after storing at Index
  std::uint16_t SectionSize;
};

// The directory reaches up to the section that holds the index, so its length is Index /
// SectionSize + 1. Index 1000000 gives 62500 + 1 entries with sections of 16 and 3906 + 1 with
// sections of 256.
TEST(SparsePointerArray, StoresEachIndexInItsSectionForBothQuanta) {
  const TQuantumCase cases[] = {
      {SPASmall, 0, 1, 16},    {SPASmall, 15, 1, 16},   {SPASmall, 16, 2, 16},
      {SPASmall, 1000000, 62501, 16}, {SPALarge, 255, 1, 256}, {SPALarge, 256, 2, 256},
      {SPALarge, 1000000, 3907, 256},
  };
  for (const TQuantumCase& c : cases) {
    SCOPED_TRACE(c.Index);
    TSparsePointerArray array(c.Quantum);
    EXPECT_EQ(array.SectionSize(), c.SectionSize);
    array.PutAt(c.Index, P(7));
    EXPECT_EQ(array.SlotsInDir(), c.Slots);
    EXPECT_EQ(array.SectionCount(), 1);
    EXPECT_EQ(array.GetAt(c.Index), P(7));
    // For 15 and 255 the next index belongs to a section past the end of the directory, and it
    // must still read as nil.
    EXPECT_EQ(array.GetAt(c.Index + 1), nullptr);
    EXPECT_EQ(array.HighBound(), c.Index);
  }
}

TEST(SparsePointerArray, NilIntoAnEmptySlotAllocatesNothingAndTheHighBoundFallsBack) {
  TSparsePointerArray array(SPASmall);
  array.PutAt(500, nullptr);
  EXPECT_EQ(array.SlotsInDir(), 0u);
  EXPECT_EQ(array.HighBound(), -1);
  array.PutAt(3, P(1));
  array.PutAt(40, P(2));
  array.PutAt(41, P(3));
  // 40 and 41 share section 2 (32 to 47), so the bound first drops inside one section. Clearing 40
  // too sends the search back past section 1, which holds nothing, to index 3 in section 0.
  array.PutAt(41, nullptr);
  EXPECT_EQ(array.HighBound(), 40);
  array.PutAt(40, nullptr);
  EXPECT_EQ(array.HighBound(), 3);
  array.PutAt(3, nullptr);
  EXPECT_EQ(array.HighBound(), -1);
}

TEST(SparsePointerArray, TheCacheAnswersRepeatedReadsAndForgetsOnWrites) {
  TSparsePointerArray array(SPASmall);
  EXPECT_EQ(array.GetAt(5), nullptr);  // cached as nil
  // The read above left nil in the cache for index 5. If the write did not drop that entry, the
  // next read would still answer nil.
  array.PutAt(5, P(9));
  EXPECT_EQ(array.GetAt(5), P(9));
  array.PutAt(5, P(10));
  EXPECT_EQ(array.GetAt(5), P(10));
  array.PutAt(5, nullptr);
  EXPECT_EQ(array.GetAt(5), nullptr);
}

TEST(SparsePointerArray, ForAllWalksStoredItemsInIndexOrderAndStopsOnAnAnswer) {
  TSparsePointerArray array(SPASmall);
  // The items go into sections 4, 0 and 1 in that order, so the ascending order seen below comes
  // from the walk and not from the storing.
  array.PutAt(70, P(3));
  array.PutAt(2, P(1));
  array.PutAt(17, P(2));
  std::vector<int> seen;
  EXPECT_EQ(array.ForAll([&](int AIndex, void*) {
    seen.push_back(AIndex);
    return 0;
  }), 0);
  EXPECT_EQ(seen, (std::vector<int>{2, 17, 70}));
  seen.clear();
  EXPECT_EQ(array.ForAll([&](int AIndex, void*) {
    seen.push_back(AIndex);
    // A result other than 0 ends the walk and becomes the result of ForAll, so 70 is not visited.
    return AIndex == 17 ? 42 : 0;
  }), 42);
  EXPECT_EQ(seen, (std::vector<int>{2, 17}));
}

TEST(SparsePointerArray, ANegativeIndexReadsNilAndCannotBeMade) {
  TSparsePointerArray array(SPASmall);
  EXPECT_EQ(array.GetAt(-1), nullptr);
  EXPECT_THROW(array.PutAt(-1, P(1)), EListError);
  EXPECT_EQ(array.SlotsInDir(), 0u);
}

TEST(SparseList, CountFollowsTheLastStoredItem) {
  TSparseList list(SPASmall);
  EXPECT_EQ(list.Count(), 0);
  // The count is the highest stored index plus one, not the number of items: one item at 99 makes
  // it 100.
  list.Put(99, P(1));
  EXPECT_EQ(list.Count(), 100);
  list.Put(99, nullptr);
  EXPECT_EQ(list.Count(), 0);
}

TEST(SparseList, ReadsBeyondTheCountAnswerNilAndNegativeIndicesRaise) {
  TSparseList list(SPASmall);
  list.Put(2, P(1));
  EXPECT_EQ(list.Get(500), nullptr);
  for (int index : {-1, -20}) {
    // Caught by hand instead of with EXPECT_THROW because the message, which carries the index, is
    // checked too.
    try {
      list.Get(index);
      ADD_FAILURE() << "no error for " << index;
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), u"List index out of bounds (" + IntToStr(index) + u")");
    }
    EXPECT_THROW(list.Put(index, P(1)), EListError);
    EXPECT_THROW(list.Insert(index, P(1)), EListError);
  }
}

TEST(SparseList, InsertShiftsOrExtendsAndDeleteCloses) {
  TSparseList list(SPASmall);
  // Inserting past the end stores the item at the asked index, while inserting at 0 below moves it
  // from 10 to 11.
  list.Insert(10, P(5));
  EXPECT_EQ(list.Count(), 11);
  EXPECT_EQ(list.Get(10), P(5));

  list.Insert(0, P(1));
  EXPECT_EQ(list.Count(), 12);
  EXPECT_EQ(list.Get(11), P(5));
  EXPECT_EQ(list.Get(0), P(1));

  list.Delete(0);
  EXPECT_EQ(list.Count(), 11);
  EXPECT_EQ(list.Get(10), P(5));
  EXPECT_EQ(list.Get(11), nullptr);
  list.Delete(11);  // outside: nothing
  list.Delete(-1);
  EXPECT_EQ(list.Count(), 11);
}

TEST(SparseList, MoveAndExchangeKeepEveryItem) {
  TSparseList list(SPASmall);
  for (int i = 0; i < 4; ++i) list.Put(i, P(static_cast<std::uintptr_t>(i + 1)));
  // The items 1, 2, 3, 4 become 2, 3, 1, 4: the target index is where the item stands after it was
  // taken out.
  list.Move(0, 2);
  EXPECT_EQ(list.Get(0), P(2));
  EXPECT_EQ(list.Get(1), P(3));
  EXPECT_EQ(list.Get(2), P(1));
  EXPECT_EQ(list.Get(3), P(4));
  list.Exchange(0, 3);
  EXPECT_EQ(list.Get(0), P(4));
  EXPECT_EQ(list.Get(3), P(2));
  list.Move(1, 1);
  EXPECT_EQ(list.Count(), 4);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Get(0), nullptr);
}

TEST(StringSparseList, TextsAndObjectsKeepTheirItems) {
  TStringSparseList list(SPASmall);
  int changes = 0;
  struct TCounter {
    int* Count;
    void Changed(void*) { ++*Count; }
  } counter{&changes};
  list.OnChange = TNotifyEvent::Of<&TCounter::Changed>(&counter);
  int object = 0;

  list.PutObject(4, &object);  // an item with empty text
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.Get(4), u"");
  EXPECT_EQ(list.GetObject(4), &object);
  // Clearing the object keeps an item that exists, whereas clearing the object of index 6 below
  // does not create one.
  list.PutObject(4, nullptr);  // the empty item stays
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.List().Array().HighBound(), 4);

  list.PutObject(6, nullptr);  // nothing stored
  EXPECT_EQ(list.Count(), 5);

  list.PutObject(2, &object);
  list.Put(2, u"x");  // keeps the object
  EXPECT_EQ(list.GetObject(2), &object);
  EXPECT_EQ(list.Get(2), u"x");
  // The highest item left is the one at 2, hence a count of 3.
  list.Put(4, u"");  // no object, no text: gone, and the count shrinks
  EXPECT_EQ(list.Count(), 3);

  list.Insert(0, u"");  // inserted even when empty
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Get(3), u"x");
  list.Delete(0);
  EXPECT_EQ(list.Get(2), u"x");
  list.Exchange(0, 2);
  EXPECT_EQ(list.Get(0), u"x");
  EXPECT_EQ(list.Get(500), u"");
  // Each of the eight Put, PutObject, Insert and Delete calls notifies once, even the PutObject at
  // 6 that stored nothing.
  EXPECT_EQ(changes, 8);  // Exchange does not notify
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(changes, 9);
}

// The stream holds the property name, the number of stored items and then an index and a text for
// each, in index order. Gaps are not written, so 3 is the number of items while the list's count
// is 8.
TEST(StringSparseList, StreamsStoredItemsAsListAndReadsThemBack) {
  TStringSparseList list(SPASmall);
  list.Put(5, u"a");
  list.Put(2, u"b");
  int object = 0;
  list.PutObject(7, &object);  // streamed with its (empty) text, never its object
  TMemoryStream stream;
  {
    TComponentWriter writer(stream);
    list.DefineProperties(writer);
  }
  stream.SetPosition(0);
  {
    TComponentReader reader(stream);
    EXPECT_EQ(reader.ReadStr(), u"List");
    EXPECT_EQ(reader.ReadInteger(), 3);
    EXPECT_EQ(reader.ReadInteger(), 2);
    EXPECT_EQ(reader.ReadString(), u"b");
    EXPECT_EQ(reader.ReadInteger(), 5);
    EXPECT_EQ(reader.ReadString(), u"a");
    EXPECT_EQ(reader.ReadInteger(), 7);
    EXPECT_EQ(reader.ReadString(), u"");
  }

  stream.SetPosition(0);
  TStringSparseList copy(SPASmall);
  {
    TComponentReader reader(stream);
    // The name has to be consumed first because ReadData starts at the item count.
    EXPECT_EQ(reader.ReadStr(), u"List");
    copy.ReadData(reader);
  }
  // The item at 7 has neither text nor object after reading, yet it is kept and holds the count at
  // 8.
  EXPECT_EQ(copy.Count(), 8);
  EXPECT_EQ(copy.Get(2), u"b");
  EXPECT_EQ(copy.Get(5), u"a");
  EXPECT_EQ(copy.GetObject(7), nullptr);
}

TEST(StringSparseList, AnEmptyListStillWritesItsCount) {
  TStringSparseList list(SPALarge);
  TMemoryStream stream;
  {
    TComponentWriter writer(stream);
    list.DefineProperties(writer);
  }
  stream.SetPosition(0);
  TComponentReader reader(stream);
  EXPECT_EQ(reader.ReadStr(), u"List");
  EXPECT_EQ(reader.ReadInteger(), 0);
}

}  // namespace
}  // namespace kx
