/*
 * Exercises lists that own their objects, a sorted list that maps keys to interfaces, and sort and
 * search routines that reach a container only through callbacks. Ownership is followed with a
 * counter of living objects, passed to each counted object, so a leak leaves it above zero when
 * the lists are gone. The sorted list keeps keys in order but objects in slots numbered by
 * insertion, and its cases tell these two indexes apart.
 */
#include "core/uClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

#include "fakes/Counted.h"
#include "fakes/ExceptionText.h"

namespace kx {
namespace {

struct ChangeCounter {
  int changes = 0;
  // Matches the notification signature; the sender is not used.
  void Changed(void*) { ++changes; }
};

TEST(TKxObjectStringList, FreesTheObjectsThatLeaveItsSlots) {
  int alive = 0;
  ChangeCounter counter;
  {
    TKxObjectStringList<Counted> list;
    auto* first = new Counted(alive);
    list.AddObject(u"a", first);
    list.AddObject(u"b", new Counted(alive));
    list.AddObject(u"c", new Counted(alive));
    list.AddObject(u"d", nullptr);

    // Freeing the old object before storing the new one would leave a dangling pointer here, as
    // both are the same.
    list.PutObject(0, first);  // the object already in the slot: kept
    EXPECT_EQ(alive, 3);
    EXPECT_EQ(list.Objects(0), first);
    // One object is created and the replaced one is freed, so the count stays at 3.
    list.PutObject(0, new Counted(alive));
    EXPECT_EQ(alive, 3);
    list.Delete(1);
    EXPECT_EQ(alive, 2);
    // After b is gone the lines are a, c and d, so index 2 is d, which has no object to free.
    list.Delete(2);  // an empty slot
    EXPECT_EQ(alive, 2);

    // Moving a line keeps its object alive at the new place.
    Counted* moved = list.Objects(1);
    // A move done as delete and insert must not free the object on the way.
    list.Move(1, 0);
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(list.Objects(0), moved);
    EXPECT_EQ(list[0], u"c");

    list.Clear();
    EXPECT_EQ(alive, 0);
    list.AddObject(u"e", new Counted(alive));
    // The handler is attached last, so only a notification sent while the list is destroyed could
    // be counted, and none is expected.
    list.OnChange = TNotifyEvent::Of<&ChangeCounter::Changed>(&counter);
  }
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(counter.changes, 0);
}

TEST(TKxObjectStringList, CopyingFromAnotherOwningListMovesTheObjectsSoEachIsOwnedOnce) {
  struct Case {
    const char* name;
    std::function<void(TKxObjectStringList<Counted>&, TKxObjectStringList<Counted>&)> copy;
    // The lines expected in the target after the copy.
    std::vector<String> target;
  };
  // AddStrings appends behind the existing t, while Assign replaces it, and the object of t has to
  // be freed with it.
  const Case cases[] = {
      {"AddStrings", [](auto& target, auto& source) { target.AddStrings(source); }, {u"t", u"a", u"b", u"c"}},
      {"Assign", [](auto& target, auto& source) { target.Assign(source); }, {u"a", u"b", u"c"}},
  };
  for (const Case& c : cases) {
    int alive = 0;
    {
      TKxObjectStringList<Counted> source;
      // Held by pointer so that the target can be destroyed while the source still exists.
      auto target = std::make_unique<TKxObjectStringList<Counted>>();
      target->AddObject(u"t", new Counted(alive));
      auto* a = new Counted(alive);
      auto* c2 = new Counted(alive);
      source.AddObject(u"a", a);
      source.AddObject(u"b", nullptr);
      source.AddObject(u"c", c2);
      c.copy(*target, source);
      EXPECT_EQ(target->ToStringArray(), c.target) << c.name;
      EXPECT_EQ(target->Objects(target->IndexOf(u"a")), a) << c.name;
      EXPECT_EQ(target->Objects(target->IndexOf(u"c")), c2) << c.name;
      EXPECT_EQ(source.ToStringArray(), (std::vector<String>{u"a", u"b", u"c"})) << c.name;
      // The source keeps its lines but gives up the objects, so that its destructor does not free
      // them a second time.
      EXPECT_EQ(source.ToObjectArray(), (std::vector<TStringsObject>{nullptr, nullptr, nullptr})) << c.name;
      target.reset();
      // Zero is reached with the source still alive, which shows that the target was the only
      // owner.
      EXPECT_EQ(alive, 0) << c.name;
    }
    EXPECT_EQ(alive, 0) << c.name;
  }
}

TEST(TKxObjectStringList, ALineTheTargetRefusesLeavesItsObjectWithTheSource) {
  int alive = 0;
  {
    TKxObjectStringList<Counted> source;
    TKxObjectStringList<Counted> target;
    // A sorted list that ignores duplicates refuses the second a without an error.
    target.SetDuplicates(dupIgnore);
    target.SetSorted(true);
    auto* kept = new Counted(alive);
    target.AddObject(u"a", new Counted(alive));
    source.AddObject(u"a", kept);
    source.AddObject(u"b", new Counted(alive));
    target.AddStrings(source);
    EXPECT_EQ(target.Count(), 2);
    EXPECT_EQ(source.Objects(0), kept);
    EXPECT_EQ(source.Objects(1), nullptr);
    // Alive are the target's own a, the refused object still owned by the source, and b, which has
    // moved.
    EXPECT_EQ(alive, 3);
  }
  EXPECT_EQ(alive, 0);
}

TEST(TKxObjectStringList, CopiesIntoItselfOrFromAnotherKindOfOwningListOwnNothingTwice) {
  int alive = 0;
  {
    TKxObjectStringList<Counted> list;
    auto* a = new Counted(alive);
    list.AddObject(u"a", a);
    // Copying a list into itself doubles the lines, but the added line gets an empty slot because
    // the object already has an owner.
    list.AddStrings(list);
    EXPECT_EQ(list.ToStringArray(), (std::vector<String>{u"a", u"a"}));
    EXPECT_EQ(list.ToObjectArray(), (std::vector<TStringsObject>{a, nullptr}));

    TKxObjectStringList<TObject> other;
    other.AddObject(u"o", new TObject);
    // A list owning another element type is refused before anything changes: both counts and the
    // foreign object stay as they were.
    EXPECT_THROW(list.AddStrings(other), EStringListError);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(other.Count(), 1);
    EXPECT_NE(other.Objects(0), nullptr);
  }
  EXPECT_EQ(alive, 0);
}

class Marker : public TInterfacedObject {};

TEST(TKxSortedInterfaceList, DeletedKeysKeepTheirObjectSlot) {
  TKxSortedInterfaceList list;
  const Ref<IInterface> one = MakeRef<Marker>(), two = MakeRef<Marker>(), three = MakeRef<Marker>();
  // Add returns the slot of the object, not the position of the key. k2, k1, k3 take slots 0, 1,
  // 2, while their sorted positions are 1, 0, 2.
  EXPECT_EQ(list.Add(u"k2", two), 0);
  EXPECT_EQ(list.Add(u"k1", one), 1);
  EXPECT_EQ(list.Add(u"k3", three), 2);
  EXPECT_EQ(list.GetItem(0), u"k1");
  EXPECT_EQ(list.GetObject(0), one);
  EXPECT_EQ(list.GetObjectIndexOf(u"k1"), 1);
  // Takes a sorted position: 2 is k3.
  EXPECT_EQ(list.FindObjectByKey(2), three);

  // Only the key leaves the list. Slot 1 is emptied but not removed, so the slot numbers of k2 and
  // k3 remain valid.
  list.Delete(u"k1");
  // Deleting an absent key is silently ignored.
  list.Delete(u"absent");
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetObjectByObjectIndex(1), nullptr);
  EXPECT_EQ(list.FindObject(u"k1"), nullptr);
  EXPECT_EQ(list.FindObject(u"k2"), two);
  EXPECT_EQ(list.FindObject(u"k3"), three);
  // Neither expected result is -2, so a value left unwritten would show.
  int index = -2;
  EXPECT_TRUE(list.Find(u"k3", index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(list.Find(u"k1", index));
  EXPECT_EQ(index, -1);

  // The index is a sorted position; with k1 gone, 0 is k2, whose object also lives in slot 0.
  list.SetObject(0, one);
  EXPECT_EQ(list.FindObject(u"k2"), one);
  EXPECT_EQ(list.GetObjectByObjectIndex(0), one);
}

TEST(TKxSortedInterfaceList, FailuresOfDuplicatesAndAbsentKeys) {
  TKxSortedInterfaceList list;
  const Ref<IInterface> first = MakeRef<Marker>(), second = MakeRef<Marker>();
  list.Add(u"k", first);
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.Add(u"k", second); }), u"String list does not allow duplicates");
  // The object was stored before the key was refused.
  EXPECT_EQ(list.GetObjectByObjectIndex(1), second);
  EXPECT_EQ(list.FindObject(u"k"), first);
  // An absent key yields position -1, which then fails the bounds check and appears in the
  // message.
  EXPECT_EQ(MessageOf<EStringListError>([&] { list.GetObjectIndexOf(u"x"); }), u"List index out of bounds (-1)");
  // The refused add also took a slot, so 0 and 1 exist and 2 is the first index out of range.
  EXPECT_EQ(MessageOf<EListError>([&] { list.GetObjectByObjectIndex(2); }), u"List index out of bounds (2)");

  TKxSortedInterfaceList accepting(dupAccept);
  accepting.Add(u"k", first);
  accepting.Add(u"k", second);
  EXPECT_EQ(accepting.Count(), 2);
  accepting.Clear();
  EXPECT_EQ(accepting.Count(), 0);
  EXPECT_EQ(accepting.FindObject(u"k"), nullptr);
}

TEST(ContainerHelpers, NewListsAreEmptyAndBelongToTheCaller) {
  EXPECT_EQ(NewStringList()->Count(), 0);
  EXPECT_EQ(NewList()->Count(), 0);
  int alive = 0;
  {
    // With true the list frees its items when it is destroyed.
    auto owning = NewObjectList<Counted>(true);
    owning->Add(new Counted(alive));
  }
  EXPECT_EQ(alive, 0);
  EXPECT_FALSE(NewObjectList<Counted>(false)->OwnsObjects());
}

int CompareInts(void* container, int i, int j) {
  const auto& v = *static_cast<std::vector<int>*>(container);
  // The difference of two comparisons gives -1, 0 or 1 and cannot overflow as a subtraction could.
  return (v[static_cast<std::size_t>(i)] > v[static_cast<std::size_t>(j)]) -
         (v[static_cast<std::size_t>(i)] < v[static_cast<std::size_t>(j)]);
}

void ExchangeInts(void* container, int i, int j) {
  auto& v = *static_cast<std::vector<int>*>(container);
  std::swap(v[static_cast<std::size_t>(i)], v[static_cast<std::size_t>(j)]);
}

TEST(ContainerHelpers, IndexQuickSortSortsTheGivenRangeOnly) {
  // A fixed seed gives the same sequence of random numbers on each run.
  std::mt19937 generator(7);
  for (int size : {0, 1, 2, 3, 10, 257}) {
    std::vector<int> values(static_cast<std::size_t>(size));
    // Only 21 values are possible, so the list of 257 is certain to hold duplicates.
    for (int& v : values) v = std::uniform_int_distribution<int>(0, 20)(generator);
    std::vector<int> expected = values;
    std::sort(expected.begin(), expected.end());
    std::vector<int> byFunction = values;
    // Both bounds are inclusive, so an empty vector passes 0 and -1, and the sort must then do
    // nothing.
    IndexQuickSort(0, size - 1, &byFunction, &ExchangeInts, &CompareInts);
    EXPECT_EQ(byFunction, expected) << size;
    std::vector<int> byMethod = values;
    IndexQuickSortM(0, size - 1, &byMethod, ExchangeInts, CompareInts);
    EXPECT_EQ(byMethod, expected) << size;
  }
  std::vector<int> partial{9, 8, 3, 1, 2, 0};
  // Indexes 2 to 4 hold 3, 1, 2 and become 1, 2, 3; the elements outside them stay although they
  // are out of order.
  IndexQuickSort(2, 4, &partial, &ExchangeInts, &CompareInts);
  EXPECT_EQ(partial, (std::vector<int>{9, 8, 1, 2, 3, 0}));
}

TEST(ContainerHelpers, IndexBinarySearchEndsAtTheFirstHitOrTheInsertionPoint) {
  std::vector<int> values{1, 2, 2, 2, 3};
  auto getItem = [](void* container, int i) -> void* {
    return &(*static_cast<std::vector<int>*>(container))[static_cast<std::size_t>(i)];
  };
  // The item comes first and the key second; a negative result sends the search to the right.
  auto compare = [](void* item, void* key) { return *static_cast<int*>(item) - *static_cast<int*>(key); };
  struct Case {
    int key;
    int count;
    int index;
    bool found;
  };
  // The first hit is the first midpoint that matches, not the leftmost duplicate. For key 2 among
  // five items the midpoint 2 matches at once. With a count of 2 the search sees only 1 and 2, so
  // key 3 gets insertion point 2.
  const Case cases[] = {
      {2, 5, 2, true}, {4, 5, 5, false}, {0, 5, 0, false}, {1, 5, 0, true},
      {3, 5, 4, true}, {2, 0, 0, false}, {2, 2, 1, true},  {3, 2, 2, false},
  };
  for (const Case& c : cases) {
    int key = c.key;
    // Starts as the opposite of the expected answer, so a result that is never written fails.
    bool found = !c.found;
    EXPECT_EQ(IndexBinarySearch(&values, &key, c.count, getItem, compare, found), c.index) << c.key << "/" << c.count;
    EXPECT_EQ(found, c.found) << c.key << "/" << c.count;
  }
}

}  // namespace
}  // namespace kx
