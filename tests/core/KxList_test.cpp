/*
 * Drives the plain list and the lock-guarded thread list through their interfaces and compares
 * results, contents and notifications with worked sequences. TRecordingList appends its
 * notifications to a log the test also holds, so events raised while the list goes away can still
 * be read. The thread list tests let a LockHolder sit on the lock in one thread, ask about it from
 * another, and collect failed final releases in g_reports through a handler that the fixture
 * installs and puts back.
 */
#include "core/KxList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "core/KxCollections.h"

namespace kx {
namespace kx_list_test {

using Event = std::pair<int, TCollectionNotification>;
using EventLog = std::shared_ptr<std::vector<Event>>;

// A list that records what it is told; the log outlives the list so destruction shows in it.
class TRecordingList : public TKxList<int> {
 public:
  explicit TRecordingList(EventLog log) : log_(std::move(log)) {}

 protected:
  void DoNotify(const int& Value, TCollectionNotification Action) override { log_->emplace_back(Value, Action); }

 private:
  EventLog log_;
};

struct KxListNotifications : ::testing::Test {
  EventLog log = std::make_shared<std::vector<Event>>();
  Ref<IKxList<int>> list{new TRecordingList(log)};
  std::vector<int> Items() { return list->ToArray(); }
};

TEST_F(KxListNotifications, EveryChangeIsReportedAfterItHappens) {
  EXPECT_EQ(list->Add(1), 0);
  EXPECT_EQ(list->Add(2), 1);
  list->Insert(0, 0);
  // SetItem makes two events: [0, 1, 2] becomes [0, 9, 2], with 1 reported removed first and 9
  // added after it.
  list->SetItem(1, 9);
  list->Delete(0);
  EXPECT_EQ(list->Extract(9), 9);
  EXPECT_EQ(list->Remove(42), -1);
  EXPECT_EQ(list->Extract(42), 0);
  const std::vector<Event> expected = {{1, cnAdded},   {2, cnAdded},   {0, cnAdded},    {1, cnRemoved},
                                       {9, cnAdded},   {0, cnRemoved}, {9, cnExtracted}};
  EXPECT_EQ(*log, expected);
  EXPECT_EQ(Items(), std::vector<int>({2}));
}

TEST_F(KxListNotifications, ReleasingTheListReportsEachRemainingElementRemoved) {
  list->AddRange({5, 6, 7});
  log->clear();
  // The last reference goes here. A virtual call from a base destructor would no longer reach
  // TRecordingList::DoNotify, so the three removals can be logged only if the list empties itself
  // before ~TRecordingList has finished.
  list = nullptr;
  const std::vector<Event> expected = {{5, cnRemoved}, {6, cnRemoved}, {7, cnRemoved}};
  EXPECT_EQ(*log, expected);
}

TEST_F(KxListNotifications, ShrinkingCountOrCapacityRemovesTheTail) {
  list->AddRange({1, 2, 3, 4, 5});
  log->clear();
  // A capacity below the count cuts the list: [1, 2, 3, 4, 5] keeps its first three, and 4 and 5
  // are reported from the lower index up. SetCount(1) then cuts 2 and 3 the same way.
  list->SetCapacity(3);
  EXPECT_EQ(Items(), std::vector<int>({1, 2, 3}));
  EXPECT_EQ(list->GetCapacity(), 3);
  list->SetCount(1);
  const std::vector<Event> expected = {{4, cnRemoved}, {5, cnRemoved}, {2, cnRemoved}, {3, cnRemoved}};
  EXPECT_EQ(*log, expected);

  log->clear();
  list->SetCount(3);  // growing appends default values without reporting them
  EXPECT_EQ(Items(), std::vector<int>({1, 0, 0}));
  EXPECT_TRUE(log->empty());
  list->SetCapacity(10);
  EXPECT_EQ(list->GetCapacity(), 10);
  list->TrimExcess();
  EXPECT_EQ(list->GetCapacity(), 3);
}

TEST_F(KxListNotifications, IndexErrorsRaiseArgumentOutOfRangeAndChangeNothing) {
  // The cases share one empty list, so an operation that changed it before raising would also
  // upset the cases after it. Insert is tried with 1, one beyond the end position 0.
  const std::vector<std::pair<const char*, std::function<void(IKxList<int>&)>>> cases = {
      {"First on empty", [](IKxList<int>& l) { l.First(); }},
      {"Last on empty", [](IKxList<int>& l) { l.Last(); }},
      {"GetItem(0) on empty", [](IKxList<int>& l) { l.GetItem(0); }},
      {"SetItem(0)", [](IKxList<int>& l) { l.SetItem(0, 1); }},
      {"Delete(0)", [](IKxList<int>& l) { l.Delete(0); }},
      {"Delete(-1)", [](IKxList<int>& l) { l.Delete(-1); }},
      {"Insert(1)", [](IKxList<int>& l) { l.Insert(1, 1); }},
      {"InsertRange(-1)", [](IKxList<int>& l) { l.InsertRange(-1, {1}); }},
      {"DeleteRange past end", [](IKxList<int>& l) { l.DeleteRange(0, 1); }},
      {"DeleteRange negative", [](IKxList<int>& l) { l.DeleteRange(0, -1); }},
      {"Exchange", [](IKxList<int>& l) { l.Exchange(0, 1); }},
      {"Move", [](IKxList<int>& l) { l.Move(0, 1); }},
      {"SetCount(-1)", [](IKxList<int>& l) { l.SetCount(-1); }},
  };
  for (const auto& [name, op] : cases) {
    SCOPED_TRACE(name);
    try {
      op(*list);
      ADD_FAILURE() << "no exception";
    } catch (const EArgumentOutOfRangeException& e) {
      EXPECT_EQ(e.Message(), u"Argument out of range");
    }
    EXPECT_EQ(list->GetCount(), 0);
  }
  EXPECT_TRUE(log->empty());
}

TEST(TKxList, AddListAppendsACountReadOnceSoTheListItselfIsDoubled) {
  auto list = CFxCollectionsFactory<int>::NewList();
  list->AddRange({1, 2, 3});
  // Source and target are the same. With the count of 3 taken once the list ends at 6; a loop that
  // asked for the count again after each addition would never reach the end.
  list->AddList(list);
  EXPECT_EQ(list->ToArray(), std::vector<int>({1, 2, 3, 1, 2, 3}));
  try {
    list->AddList(nullptr);
    FAIL() << "no exception";
  } catch (const EAssertionFailed& e) {
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix and leaves the line number open.
    EXPECT_EQ(e.Message().rfind(u"Assertion failure (core/KxList.h, line ", 0), 0u);
  }
  EXPECT_EQ(list->GetCount(), 6);
}

TEST(TKxList, ExtractOfAnAbsentElementGivesTheDefaultValue) {
  auto strings = CFxCollectionsFactory<String>::NewList();
  strings->Add(u"a");
  EXPECT_EQ(strings->Extract(u"b"), u"");
  auto pointers = CFxCollectionsFactory<int*>::NewList();
  int x = 0;
  pointers->Add(&x);
  // The default of a pointer is nullptr, so this answer alone can't tell a missing nullptr from an
  // extracted one; the counts below show that only &x was taken out.
  EXPECT_EQ(pointers->Extract(nullptr), nullptr);
  EXPECT_EQ(pointers->Extract(&x), &x);
  EXPECT_EQ(pointers->GetCount(), 0);
  EXPECT_EQ(strings->GetCount(), 1);
}

TEST(TKxList, SearchAndReorderingOperations) {
  auto list = CFxCollectionsFactory<int>::NewList();
  list->AddRange({4, 1, 4, 2});
  EXPECT_EQ(list->IndexOf(4), 0);
  EXPECT_EQ(list->LastIndexOf(4), 2);
  EXPECT_TRUE(list->Contains(2));
  EXPECT_FALSE(list->Contains(3));
  list->Exchange(0, 3);
  EXPECT_EQ(list->ToArray(), std::vector<int>({2, 1, 4, 4}));
  // The second index is the element's place in the finished list: 2 leaves index 0, the others
  // close up to [1, 4, 4], and it lands at index 3.
  list->Move(0, 3);
  EXPECT_EQ(list->ToArray(), std::vector<int>({1, 4, 4, 2}));
  list->Move(3, 0);
  EXPECT_EQ(list->ToArray(), std::vector<int>({2, 1, 4, 4}));
  list->Reverse();
  EXPECT_EQ(list->ToArray(), std::vector<int>({4, 4, 1, 2}));
  list->InsertRange(1, {7, 8});
  EXPECT_EQ(list->ToArray(), std::vector<int>({4, 7, 8, 4, 1, 2}));
  EXPECT_EQ(list->First(), 4);
  EXPECT_EQ(list->Last(), 2);
}

TEST(TKxList, IndexOfWithAComparerPassesTheItemFirst) {
  Ref<TKxList<int>> list(new TKxList<int>());
  list->AddRange({10, 20, 30});
  std::vector<std::pair<int, int>> calls;
  auto comparer = TComparer<int>::Construct([&](const int& a, const int& b) {
    calls.emplace_back(a, b);
    return a - b;
  });
  EXPECT_EQ(list->IndexOf(20, comparer), 1);
  // The stored element comes first and the searched value second. The search stops at the first 0,
  // so 30 is never compared.
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{10, 20}, {20, 20}}));
  EXPECT_EQ(list->IndexOf(25, comparer), -1);
}

TEST(TKxList, BinarySearchFindsTheLeftmostEqualElementOrTheInsertionIndex) {
  auto list = CFxCollectionsFactory<int>::NewList();
  list->AddRange({1, 3, 3, 3, 5, 7});
  struct Case {
    int item;
    bool found;
    int index;
  };
  // A miss gives the index where the item would keep the order: 4 belongs before the 5 at index 4,
  // and 8 goes behind the last element, at 6, the count. For 3, held at 1 to 3, the lowest index
  // is the answer.
  for (const Case& c : std::vector<Case>{{3, true, 1}, {1, true, 0}, {7, true, 5}, {0, false, 0}, {4, false, 4},
                                         {8, false, 6}, {6, false, 5}}) {
    SCOPED_TRACE(c.item);
    // A value no search can return, so a call that left index unwritten would be noticed.
    int index = -99;
    EXPECT_EQ(list->BinarySearch(c.item, index), c.found);
    EXPECT_EQ(index, c.index);
  }
  auto descending = TComparer<int>::Construct([](const int& a, const int& b) { return b - a; });
  // A binary search is valid only under the order the list was sorted by, so Sort and BinarySearch
  // get the same comparer.
  list->Sort(descending);
  EXPECT_EQ(list->ToArray(), std::vector<int>({7, 5, 3, 3, 3, 1}));
  int index = -1;
  EXPECT_TRUE(list->BinarySearch(3, index, descending));
  EXPECT_EQ(index, 2);
  auto empty = CFxCollectionsFactory<int>::NewList();
  EXPECT_FALSE(empty->BinarySearch(3, index));
  EXPECT_EQ(index, 0);
}

TEST(TKxList, SortOrdersAndSurvivesAComparerThatContradictsItself) {
  std::mt19937 random(12345);
  auto list = CFxCollectionsFactory<int>::NewList();
  std::vector<int> values;
  for (int i = 0; i < 500; ++i) values.push_back(static_cast<int>(random() % 100));
  list->AddRange(values);
  list->Sort();
  std::sort(values.begin(), values.end());
  EXPECT_EQ(list->ToArray(), values);

  auto strings = CFxCollectionsFactory<String>::NewList();
  strings->AddRange({u"b", u"B", u"a", u"á"});
  strings->Sort();  // ordinal: code units
  // By code unit B is 0x42, a 0x61, b 0x62 and á 0xE1, so the capital comes first and the accented
  // letter last.
  EXPECT_EQ(strings->ToArray(), std::vector<String>({u"B", u"a", u"b", u"á"}));

  // A random answer is no order at all; the list must still hold the same elements afterwards.
  auto chaos = TComparer<int>::Construct([&](const int&, const int&) { return static_cast<int>(random() % 3) - 1; });
  // std::sort has undefined behaviour with answers like these, so Sort can't depend on them
  // agreeing to stay inside the list's bounds.
  for (int round = 0; round < 20; ++round) list->Sort(chaos);
  auto sorted = list->ToArray();
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, values);
}

TEST(TKxList, AnEnumeratorKeepsItsListAlive) {
  auto log = std::make_shared<std::vector<Event>>();
  Ref<IKxList<int>> list(new TRecordingList(log));
  list->AddRange({1, 2, 3});
  auto enumerator = list->GetEnumerator();
  // The enumerator now holds the only reference, so no removal is logged until reset drops it.
  list = nullptr;
  std::vector<int> seen;
  while (enumerator->MoveNext()) seen.push_back(enumerator->GetCurrent());
  EXPECT_EQ(seen, std::vector<int>({1, 2, 3}));
  EXPECT_FALSE(enumerator->MoveNext());
  EXPECT_EQ(log->size(), 3u);  // only the three additions so far
  enumerator.reset();
  EXPECT_EQ(log->size(), 6u);
}

// ---- TKxThreadList

std::mutex g_reportsMutex;
// RecordReport appends under g_reportsMutex, as a report comes on the thread that drops the last
// reference. The tests read without the mutex because they drop it on their own thread.
std::vector<String> g_reports;
void RecordReport(const Exception& e) {
  std::lock_guard<std::mutex> lock(g_reportsMutex);
  g_reports.push_back(e.Message());
}

struct KxThreadListRelease : ::testing::Test {
  void SetUp() override {
    g_reports.clear();
    previous_ = SetCollectionReleaseFailureHandler(&RecordReport);
  }
  void TearDown() override { SetCollectionReleaseFailureHandler(previous_); }
  TCollectionReleaseFailureHandler previous_ = nullptr;
};

// Whether another thread holds the collection's lock, asked from a thread of its own without
// waiting for the lock.
bool LockedByAnotherThread(KxCollectionObject* collection) {
  bool locked = false;
  std::thread probe([&] {
    try {
      // The thread that holds the lock passes this check itself, so a fresh thread has to ask:
      // there even a lock held by the caller counts as foreign. The check raises instead of
      // waiting, so the probe can't hang.
      collection->CheckFinalRelease();
    } catch (const EKRLGenericsCollectionsException&) {
      locked = true;
    }
  });
  probe.join();
  return locked;
}

// A thread that takes a collection's lock and keeps it until told to let go.
class LockHolder {
 public:
  explicit LockHolder(std::function<void()> lock, std::function<void()> unlock)
      : thread_([this, lock = std::move(lock), unlock = std::move(unlock)] {
          // lock and unlock both run on this thread because the collection's lock belongs to the
          // thread that took it. locked_ is set after lock returns, so once the constructor is
          // done the lock is held.
          lock();
          {
            std::unique_lock<std::mutex> guard(mutex_);
            locked_ = true;
            changed_.notify_all();
            changed_.wait(guard, [this] { return release_; });
          }
          unlock();
        }) {
    std::unique_lock<std::mutex> guard(mutex_);
    changed_.wait(guard, [this] { return locked_; });
  }
  void Release() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      release_ = true;
    }
    changed_.notify_all();
    // After the first join the thread is no longer joinable, so the destructor can repeat an
    // explicit Release, and a test that leaves early still ends the thread.
    if (thread_.joinable()) thread_.join();
  }
  ~LockHolder() { Release(); }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool locked_ = false;
  bool release_ = false;
  // Declared last so the mutex, the condition variable and the flags exist before the thread
  // starts to use them.
  std::thread thread_;
};

TEST(TKxThreadList, DuplicatesPolicy) {
  auto error = CFxCollectionsFactory<int>::NewThreadList(dupError);
  EXPECT_EQ(error->Add(5), 0);
  try {
    error->Add(5);
    FAIL() << "no exception";
  } catch (const EKRLGenericsCollectionsException& e) {
    EXPECT_EQ(e.Message(), u"Pokus o pridanie duplicitnej položky do TKxThreadList<Integer> zoznamu.");
    EXPECT_EQ(e.ClassName(), u"EKRLGenericsCollectionsException");
  }
  // The exception must not leave the lock taken, and only another thread would notice if it did.
  EXPECT_FALSE(LockedByAnotherThread(dynamic_cast<KxCollectionObject*>(error.get())));
  EXPECT_EQ(error->LockList()->GetCount(), 1);
  error->UnlockList();

  auto strings = CFxCollectionsFactory<String>::NewThreadList(dupError);
  strings->Add(u"x");
  try {
    strings->Add(u"x");
    FAIL() << "no exception";
  } catch (const EKRLGenericsCollectionsException& e) {
    EXPECT_EQ(e.Message(), u"Pokus o pridanie duplicitnej položky do TKxThreadList<string> zoznamu.");
  }

  auto accept = CFxCollectionsFactory<int>::NewThreadList(dupAccept);
  accept->Add(5);
  EXPECT_EQ(accept->Add(5), 1);
  EXPECT_EQ(accept->LockList()->ToArray(), std::vector<int>({5, 5}));
  accept->UnlockList();

  auto ignore = CFxCollectionsFactory<int>::NewThreadList(dupIgnore);
  ignore->Add(5);
  // An ignored duplicate answers -1 and is not stored, so one Remove finds 5 at index 0 and the
  // next finds nothing.
  EXPECT_EQ(ignore->Add(5), -1);
  EXPECT_EQ(ignore->Remove(5), 0);
  EXPECT_EQ(ignore->Remove(5), -1);
  ignore->Add(1);
  ignore->Clear();
  EXPECT_EQ(ignore->LockList()->GetCount(), 0);
  ignore->UnlockList();
}

TEST(TKxThreadList, TheLockMakesCheckAndAddOneStepAcrossThreads) {
  auto list = CFxCollectionsFactory<int>::NewThreadList(dupIgnore);
  constexpr int kValues = 400;
  auto worker = [&](int start) {
    // One thread starts at 0, the other at 200 and wraps round to 199, so each value is offered
    // twice. Were search and addition locked separately, both threads could miss a value and store
    // it twice.
    for (int i = 0; i < kValues; ++i) list->Add((start + i) % kValues);
  };
  std::thread a(worker, 0);
  std::thread b(worker, kValues / 2);
  a.join();
  b.join();
  auto values = list->LockList()->ToArray();
  list->UnlockList();
  std::sort(values.begin(), values.end());
  ASSERT_EQ(values.size(), static_cast<std::size_t>(kValues));
  for (int i = 0; i < kValues; ++i) EXPECT_EQ(values[static_cast<std::size_t>(i)], i);
}

TEST_F(KxThreadListRelease, ThreadListLockedByAnotherThreadIsNotDestroyed) {
  auto list = CFxCollectionsFactory<int>::NewThreadList(dupAccept);
  list->Add(1);
  // A plain pointer, because list is emptied below while the object lives on; the holder also
  // unlocks through it.
  auto* object = dynamic_cast<KxCollectionObject*>(list.get());
  {
    LockHolder holder([&] { list->LockList(); }, [object] { dynamic_cast<IKxThreadList<int>*>(object)->UnlockList(); });
    EXPECT_TRUE(LockedByAnotherThread(object));

    // An explicit release fails in the caller's hands and changes nothing.
    try {
      ReleaseCollection(list);
      FAIL() << "no exception";
    } catch (const EKRLGenericsCollectionsException& e) {
      EXPECT_EQ(e.Message(), u"Pokus o uvoľnenie zamknutého TKxThreadList<Integer> zoznamu.");
    }
    ASSERT_TRUE(list);

    // A UnlockList by a thread that does not hold the lock leaves the holder's lock alone.
    list->UnlockList();
    EXPECT_TRUE(LockedByAnotherThread(object));

    // The last reference dropped without asking: reported, and the object is kept.
    list = nullptr;
    // One report, not two: the ReleaseCollection that failed above threw to its caller and left
    // the handler out.
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], u"Pokus o uvoľnenie zamknutého TKxThreadList<Integer> zoznamu.");
    holder.Release();
  }
  // The kept list is whole: it can be taken up again and released for good.
  Ref<IKxThreadList<int>> again(dynamic_cast<IKxThreadList<int>*>(object));
  EXPECT_EQ(again->LockList()->ToArray(), std::vector<int>({1}));
  again->UnlockList();
  ReleaseCollection(again);
  EXPECT_FALSE(again);
  EXPECT_EQ(g_reports.size(), 1u);
}

TEST_F(KxThreadListRelease, TheHolderOfTheLockMayReleaseTheListItself) {
  auto list = CFxCollectionsFactory<int>::NewThreadList(dupAccept);
  Ref<IKxList<int>> inner = list->LockList();
  list->LockList();  // entered twice
  inner->Add(3);
  ReleaseCollection(list);
  EXPECT_FALSE(list);
  EXPECT_TRUE(g_reports.empty());
  EXPECT_EQ(inner->GetCount(), 1);  // the caller's own reference keeps the inner list
}

}  // namespace kx_list_test
}  // namespace kx
