/*
 * Checks what the specialized lists add to the general one, above all how each tells its elements
 * apart: event handlers by code and object, controls by address, bookmarks by content. The lists
 * come from one factory and are used through their interfaces, and the last test moves between
 * those interfaces on one object. The handler order is tested twice, first on the comparer alone
 * and then through Sort and BinarySearch, which have to agree with it.
 */
#include "core/KxSpecializedCollections.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kx {
namespace kx_specialized_test {

struct TListener {
  void Changed(void*) { ++changed; }
  void Closed(void*) { ++closed; }
  int changed = 0;
  int closed = 0;
};

TEST(TKxNotifyEventList, HandlersAreTheSameOnlyForTheSameMethodAndObject) {
  TListener first;
  TListener second;
  auto onFirst = TNotifyEvent::Of<&TListener::Changed>(&first);
  auto onSecond = TNotifyEvent::Of<&TListener::Changed>(&second);
  auto closeFirst = TNotifyEvent::Of<&TListener::Closed>(&first);

  auto list = CFxSpecializedCollectionsFactory::NewNotifyEventList();
  list->Add(onFirst);
  list->Add(onSecond);
  list->Add(closeFirst);
  // A newly built event for the same method and object finds the stored one, so equality rests on
  // the two values and not on the instance.
  EXPECT_EQ(list->IndexOf(TNotifyEvent::Of<&TListener::Changed>(&second)), 1);
  EXPECT_EQ(list->Remove(onFirst), 0);
  EXPECT_EQ(list->GetCount(), 2);
  EXPECT_EQ(list->IndexOf(onFirst), -1);
  EXPECT_TRUE(list->Contains(onSecond));
  EXPECT_TRUE(list->Contains(closeFirst));

  // onFirst was removed, so its counter stays 0 while the two handlers left are each called once.
  for (const TNotifyEvent& handler : list->ToArray()) handler(nullptr);
  EXPECT_EQ(first.changed, 0);
  EXPECT_EQ(first.closed, 1);
  EXPECT_EQ(second.changed, 1);
}

TEST(TKxNotifyEventList, TheComparerOrdersByCodeThenObjectAsSignedNumbers) {
  auto comparer = TKxNotifyEventList::TKxComparer::New();
  // Turns plain numbers into code pointers so the order can be set exactly; they are compared and
  // never called.
  auto code = [](std::intptr_t v) { return reinterpret_cast<TNotifyEvent::TCode>(v); };
  auto data = [](std::intptr_t v) { return reinterpret_cast<void*>(v); };
  // Has the top bit set: as a signed number it lies below 16, as an unsigned one far above it, so
  // the cases using it tell the two readings apart.
  const std::intptr_t negative = INTPTR_MIN + 16;
  struct Case {
    TNotifyEvent left;
    TNotifyEvent right;
    int expected;
  };
  const std::vector<Case> cases = {
      {{code(16), data(32)}, {code(16), data(32)}, 0},
      {{code(16), data(64)}, {code(32), data(8)}, -1},   // code decides before data
      {{code(32), data(8)}, {code(16), data(64)}, 1},
      {{code(16), data(8)}, {code(16), data(64)}, -1},   // equal code: data decides
      {{code(negative), data(8)}, {code(16), data(8)}, -1},  // signed: high addresses first
      {{code(16), data(negative)}, {code(16), data(8)}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(comparer->Compare(c.left, c.right), c.expected);

  auto list = CFxSpecializedCollectionsFactory::NewNotifyEventList();
  list->AddRange({{code(32), data(8)}, {code(16), data(64)}, {code(negative), data(8)}, {code(16), data(8)}});
  list->Sort();
  const std::vector<TNotifyEvent> sorted = {
      {code(negative), data(8)}, {code(16), data(8)}, {code(16), data(64)}, {code(32), data(8)}};
  EXPECT_EQ(list->ToArray(), sorted);
  int index = -1;
  // In the sorted list the entry with code 16 and data 64 follows the negative code and the entry
  // with data 8, hence index 2.
  EXPECT_TRUE(list->BinarySearch({code(16), data(64)}, index));
  EXPECT_EQ(index, 2);
}

TEST(TKxControlList, StoresControlsByIdentityWithoutOwningThem) {
  auto list = CFxSpecializedCollectionsFactory::NewControlList();
  // Controls are opaque here: distinct addresses stand for distinct controls.
  alignas(8) unsigned char storage[2][8] = {};
  // Only the address is used; nothing reads a control through this pointer.
  auto* a = reinterpret_cast<TControl*>(storage[0]);
  auto* b = reinterpret_cast<TControl*>(storage[1]);
  list->AddRange({a, b, a});
  EXPECT_EQ(list->LastIndexOf(a), 2);
  list->Clear();
  list = nullptr;  // nothing is freed: a freed stack address would fail under the sanitizer
}

TEST(TKxBookmarkList, BookmarksAreByteArraysComparedByContent) {
  auto list = CFxSpecializedCollectionsFactory::NewBookmarkList();
  TBytes bookmark = {1, 2, 3};
  list->Add(bookmark);
  bookmark[0] = 9;  // the list holds its own copy
  // An empty bookmark is an element like any other and is found again at index 1.
  list->Add(TBytes{});
  EXPECT_EQ(list->GetItem(0), TBytes({1, 2, 3}));
  EXPECT_EQ(list->IndexOf(TBytes({1, 2, 3})), 0);
  EXPECT_EQ(list->IndexOf(TBytes{}), 1);
  // The changed array is now {9, 2, 3}, which matches neither stored bookmark.
  EXPECT_EQ(list->IndexOf(bookmark), -1);
}

TEST(CFxSpecializedCollectionsFactory, EachListAnswersItsOwnInterfaceAndTheListInterface) {
  Ref<IKxNotifyEventList> events = CFxSpecializedCollectionsFactory::NewNotifyEventList();
  Ref<IKxList<TNotifyEvent>> asList;
  ASSERT_TRUE(Supports<IKxList<TNotifyEvent>>(events, asList));
  Ref<IKxNotifyEventList> back;
  EXPECT_TRUE(Supports<IKxNotifyEventList>(asList, back));
  // Going to the list interface and back gives the same pointer, so both belong to one object and
  // no wrapper is made.
  EXPECT_EQ(back.get(), events.get());
  EXPECT_FALSE(Supports<IKxControlList>(events));
  EXPECT_TRUE(Supports<IKxControlList>(CFxSpecializedCollectionsFactory::NewControlList()));
  EXPECT_TRUE(Supports<IKxBookmarkList>(CFxSpecializedCollectionsFactory::NewBookmarkList()));
}

}  // namespace kx_specialized_test
}  // namespace kx
