/*
 * Checks order and index errors of the untyped TList, and when TObjectList deletes its items.
 * Counted objects raise and lower a local counter, so each step can tell what was freed.
 */
#include "platform/rtl/Lists.h"

#include <gtest/gtest.h>

#include <memory>

#include "fakes/Counted.h"
#include "fakes/ExceptionText.h"

namespace kx {
namespace {

TEST(Lists, PointerListOrderAndIndexErrors) {
  int a = 1, b = 2, c = 3;
  TList list;
  list.Add(&a);
  list.Add(&c);
  list.Insert(1, &b);
  // Before this the order is a, b, c; the move gives b, c, a, and the exchange below gives c, b,
  // a.
  list.Move(0, 2);
  EXPECT_EQ(list.First(), &b);
  EXPECT_EQ(list.Last(), &a);
  list.Exchange(0, 1);
  EXPECT_EQ(list.IndexOf(&c), 0);
  // Remove returns the index the item had, or -1 when it is not in the list.
  EXPECT_EQ(list.Remove(&b), 1);
  EXPECT_EQ(list.Remove(&b), -1);
  EXPECT_EQ(list.Extract(&c), &c);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(MessageOf<EListError>([&] { list.Get(1); }), u"List index out of bounds (1)");
  EXPECT_EQ(MessageOf<EListError>([&] { list.Insert(3, &a); }), u"List index out of bounds (3)");
  EXPECT_EQ(MessageOf<EListError>([&] { list.Delete(-1); }), u"List index out of bounds (-1)");
}

TEST(Lists, AnOwningObjectListFreesWhatLeavesItExceptByExtraction) {
  int alive = 0;
  {
    TObjectList<Counted> list;
    auto* kept = new Counted(alive);
    list.Add(new Counted(alive));
    list.Add(kept);
    list.Add(new Counted(alive));
    list.Add(new Counted(alive));
    list.Delete(0);
    EXPECT_EQ(alive, 3);
    list.Put(1, list.Get(1));  // the same object back: nothing freed
    EXPECT_EQ(alive, 3);
    list.Put(1, new Counted(alive));
    EXPECT_EQ(alive, 3);
    EXPECT_EQ(list.Extract(kept), kept);
    // Extraction passed ownership to the caller, so the object needs a new owner or it would leak.
    std::unique_ptr<Counted> extracted(kept);
    EXPECT_EQ(alive, 3);
  }
  EXPECT_EQ(alive, 0);

  Counted outside(alive);
  {
    // With false the list does not own its items; deleting this local variable would be an error.
    TObjectList<Counted> borrowed(false);
    borrowed.Add(&outside);
    borrowed.Clear();
    borrowed.Add(&outside);
  }
  EXPECT_EQ(alive, 1);
}

}  // namespace
}  // namespace kx
