/*
 * Checks who frees the objects of an object list: an owning list on deletion, replacement,
 * clearing and its last release, a non-owning list not at all. TTracked enters each object in a
 * static set when built and takes it out when destroyed, so the tests can ask whether a pointer is
 * alive without dereferencing it. The same rules are then checked for the thread object list,
 * including a last release while another thread holds the lock.
 */
#include "core/KxObjectList.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/KxCollections.h"

namespace kx {
namespace kx_object_list_test {

// Objects that know which of them are alive; a double free shows as a second erase.
class TTracked {
 public:
  // Supplies the element name in messages such as TKxThreadObjectList<TTracked>, which the lock
  // test compares word for word.
  static String StaticClassName() { return u"TTracked"; }
  explicit TTracked(int id) : id_(id) { Alive().insert(this); }
  ~TTracked() { EXPECT_EQ(Alive().erase(this), 1u) << "object " << id_ << " freed twice"; }
  static std::set<TTracked*>& Alive() {
    static std::set<TTracked*> alive;
    return alive;
  }
  static bool IsAlive(TTracked* t) { return Alive().count(t) != 0; }
  int id_;
};

struct KxObjectListOwnership : ::testing::Test {
  void SetUp() override { TTracked::Alive().clear(); }
  void TearDown() override {
    // Frees what a test left alive, such as the objects of non-owning lists. It walks a copy
    // because each destructor erases its object from the set, which would invalidate the iterator
    // in use.
    for (TTracked* t : std::vector<TTracked*>(TTracked::Alive().begin(), TTracked::Alive().end())) delete t;
  }
};

TEST_F(KxObjectListOwnership, AnOwningListFreesWhatItDeletesAndHandsOutWhatIsExtracted) {
  auto list = CFxObjectCollectionsFactory<TTracked>::NewObjectList(true);
  TTracked* a = new TTracked(1);
  TTracked* b = new TTracked(2);
  TTracked* c = new TTracked(3);
  TTracked* d = new TTracked(4);
  TTracked* e = new TTracked(5);
  list->AddRange({a, b, c, d, e});

  list->Delete(0);
  EXPECT_FALSE(TTracked::IsAlive(a));
  EXPECT_EQ(list->Remove(b), 0);
  EXPECT_FALSE(TTracked::IsAlive(b));
  EXPECT_EQ(list->Extract(c), c);
  EXPECT_TRUE(TTracked::IsAlive(c));
  list->Clear();
  EXPECT_FALSE(TTracked::IsAlive(d));
  EXPECT_FALSE(TTracked::IsAlive(e));
  list = nullptr;
  EXPECT_TRUE(TTracked::IsAlive(c));  // extracted objects belong to the caller
  delete c;
}

TEST_F(KxObjectListOwnership, ReleasingTheLastReferenceFreesEveryObject) {
  auto list = CFxObjectCollectionsFactory<TTracked>::NewObjectList(true);
  for (int i = 0; i < 4; ++i) list->Add(new TTracked(i));
  // A second interface on the same object shares its reference count, so dropping list alone frees
  // nothing and all four objects wait for asList.
  Ref<IKxList<TTracked*>> asList = As<IKxList<TTracked*>>(list);
  list = nullptr;
  EXPECT_EQ(TTracked::Alive().size(), 4u);
  asList = nullptr;
  EXPECT_TRUE(TTracked::Alive().empty());
}

TEST_F(KxObjectListOwnership, ANonOwningListFreesNothing) {
  auto list = CFxObjectCollectionsFactory<TTracked>::NewObjectList(false);
  TTracked* a = new TTracked(1);
  TTracked* b = new TTracked(2);
  list->AddRange({a, b});
  EXPECT_FALSE(list->GetOwnsObjects());
  list->Delete(0);
  list = nullptr;
  EXPECT_TRUE(TTracked::IsAlive(a));
  EXPECT_TRUE(TTracked::IsAlive(b));

  auto owning = CFxObjectCollectionsFactory<TTracked>::NewObjectList(true);
  owning->AddRange({a, b});
  // Ownership is looked up when an element is removed, not when it was added: a and b went in
  // while the list owned them, yet Clear leaves them alive.
  owning->SetOwnsObjects(false);
  owning->Clear();
  EXPECT_TRUE(TTracked::IsAlive(a));
  EXPECT_TRUE(TTracked::IsAlive(b));
}

TEST_F(KxObjectListOwnership, SetItemFreesTheReplacedObjectButNeverTheOneStoredBack) {
  auto list = CFxObjectCollectionsFactory<TTracked>::NewObjectList(true);
  TTracked* a = new TTracked(1);
  TTracked* b = new TTracked(2);
  list->Add(a);
  // Storing the same pointer again must not free it as the replaced element, or the list would be
  // left holding a dangling pointer.
  list->SetItem(0, a);
  ASSERT_TRUE(TTracked::IsAlive(a));
  EXPECT_EQ(list->GetItem(0), a);
  list->SetItem(0, b);
  EXPECT_FALSE(TTracked::IsAlive(a));
  EXPECT_EQ(list->GetItem(0), b);
}

TEST_F(KxObjectListOwnership, PackRemovesNilElementsAndKeepsTheOrder) {
  TTracked* a = new TTracked(1);
  TTracked* b = new TTracked(2);
  struct Case {
    std::vector<TTracked*> before;
    std::vector<TTracked*> after;
  };
  const std::vector<Case> cases = {
      {{a, nullptr, b, nullptr}, {a, b}},
      {{nullptr, a, b}, {a, b}},
      {{a, b}, {a, b}},
      {{nullptr, nullptr}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    // Without ownership a and b outlive each list, so the cases can share them.
    auto list = CFxObjectCollectionsFactory<TTracked>::NewObjectList(false);
    list->AddRange(c.before);
    list->Pack();
    EXPECT_EQ(list->ToArray(), c.after);
  }
}

TEST_F(KxObjectListOwnership, TheThreadObjectListAcceptsDuplicatesAndLocks) {
  TTracked* a = new TTracked(1);
  auto list = CFxObjectCollectionsFactory<TTracked>::NewThreadObjectList(false);
  EXPECT_EQ(list->Add(a), 0);
  EXPECT_EQ(list->Add(a), 1);
  // Remove takes out only the first of the two equal entries, which leaves one a in the inner
  // list.
  EXPECT_EQ(list->Remove(a), 0);
  Ref<IKxObjectList<TTracked>> inner = list->LockList();
  EXPECT_EQ(inner->ToArray(), std::vector<TTracked*>({a}));
  EXPECT_FALSE(inner->GetOwnsObjects());
  list->UnlockList();
  list->Clear();
  EXPECT_TRUE(TTracked::IsAlive(a));
}

TEST_F(KxObjectListOwnership, AnOwningThreadObjectListFreesItsObjectsWithItsLastReference) {
  auto list = CFxObjectCollectionsFactory<TTracked>::NewThreadObjectList(true);
  list->Add(new TTracked(1));
  list->Add(new TTracked(2));
  ReleaseCollection(list);
  EXPECT_TRUE(TTracked::Alive().empty());
}

std::vector<String> g_objectListReports;
// Needs no mutex: the reference that triggers the report is dropped on the test's own thread.
void RecordObjectListReport(const Exception& e) { g_objectListReports.push_back(e.Message()); }

TEST_F(KxObjectListOwnership, AThreadObjectListLockedElsewhereKeepsItsObjects) {
  g_objectListReports.clear();
  auto previous = SetCollectionReleaseFailureHandler(&RecordObjectListReport);
  auto list = CFxObjectCollectionsFactory<TTracked>::NewThreadObjectList(true);
  TTracked* a = new TTracked(1);
  list->Add(a);
  // Still needed once list is nullptr: the holder unlocks through it, and the kept object is
  // picked up from it at the end.
  IKxThreadObjectList<TTracked>* raw = list.get();

  std::mutex m;
  std::condition_variable cv;
  bool locked = false;
  bool release = false;
  std::thread holder([&] {
    // Taken before locked is announced, so the test goes on only when the list is really locked.
    raw->LockList();
    std::unique_lock<std::mutex> guard(m);
    locked = true;
    cv.notify_all();
    cv.wait(guard, [&] { return release; });
    guard.unlock();
    raw->UnlockList();
  });
  {
    std::unique_lock<std::mutex> guard(m);
    cv.wait(guard, [&] { return locked; });
  }
  try {
    ReleaseCollection(list);
    FAIL() << "no exception";
  } catch (const EKRLGenericsCollectionsException& e) {
    EXPECT_EQ(e.Message(), u"Pokus o uvoľnenie zamknutého TKxThreadObjectList<TTracked> zoznamu.");
  }
  list = nullptr;
  ASSERT_EQ(g_objectListReports.size(), 1u);
  EXPECT_EQ(g_objectListReports[0], u"Pokus o uvoľnenie zamknutého TKxThreadObjectList<TTracked> zoznamu.");
  // A refused release must leave the contents alone too, not just the list object.
  EXPECT_TRUE(TTracked::IsAlive(a));
  {
    std::lock_guard<std::mutex> guard(m);
    release = true;
  }
  cv.notify_all();
  holder.join();

  // Takes a new reference to the kept object. With the lock free, dropping it completes the
  // release and frees a.
  Ref<IKxThreadObjectList<TTracked>> again(raw);
  again = nullptr;
  EXPECT_FALSE(TTracked::IsAlive(a));
  SetCollectionReleaseFailureHandler(previous);
}

}  // namespace kx_object_list_test
}  // namespace kx
