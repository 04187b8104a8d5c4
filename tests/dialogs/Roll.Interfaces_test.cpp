/*
 * Drives a list of whisperer items the way a caller would: fill it, walk its cursor, look items up
 * and hold it alive by itself. One helper builds the plain items, and the tests read them back
 * through the list's interface. A walk begins with First, reads GetItem and moves with Next, whose
 * false result goes together with Eof. The last test follows reference counts instead of contents,
 * so the order of its holds and releases matters.
 */
#include "dialogs/Roll.Interfaces.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace kx::test {
namespace RollInterfaces_test {

// The third constructor argument, empty here, is the text that GetHaderCaption gives back in the
// auto-complete test below.
Ref<IKxWhispererItem> Item(StringView AID, StringView ACaption) {
  return Ref<IKxWhispererItem>(MakeRef<TKxWhispererItemAutoComplete>(AID, ACaption, u""));
}

TEST(WhispererItems, CursorVisitsEveryItemOnceAndKeepsTheLastAfterTheEnd) {
  for (int count = 0; count <= 3; ++count) {
    SCOPED_TRACE(count);
    Ref<TKxWhispererItems> list = MakeRef<TKxWhispererItems>();
    // The digit is made by adding i to the character 0, which works for a single digit: i = 2
    // gives ID00000002, ten characters long.
    for (int i = 0; i < count; ++i) list->Add(Item(u"ID0000000" + String(1, char16_t(u'0' + i)), u"c"));

    list->First();
    std::vector<String> seen;
    // The do-while reads before it moves, so an empty list has to be kept out by Eof first. With
    // two items it reads the first, Next gives true, it reads the second, Next gives false, and
    // two IDs were seen.
    if (!list->Eof()) {
      do {
        seen.push_back(list->GetItem()->GetID());
      } while (list->Next());
    }
    EXPECT_EQ(static_cast<int>(seen.size()), count);
    EXPECT_TRUE(list->Eof());
    // One more Next at the end must fail again and must not disturb the current item, which is
    // compared with the last ID seen.
    EXPECT_FALSE(list->Next());
    if (count == 0) {
      EXPECT_EQ(list->GetItem(), nullptr);
    } else {
      ASSERT_NE(list->GetItem(), nullptr);
      EXPECT_EQ(list->GetItem()->GetID(), seen.back());
    }
  }
}

TEST(WhispererItems, EofComesWithTheMovePastTheLastItem) {
  Ref<TKxWhispererItems> list = MakeRef<TKxWhispererItems>();
  list->Add(Item(u"AAAAAAAAAA", u"a"));
  list->Add(Item(u"BBBBBBBBBB", u"b"));
  list->First();
  EXPECT_FALSE(list->Eof());
  EXPECT_TRUE(list->Next());
  EXPECT_FALSE(list->Eof());  // on the last item, not yet past it
  EXPECT_EQ(list->GetItem()->GetCaption(), u"b");
  // The failed move sets Eof but leaves the cursor on b, so GetItem still has an item to return.
  EXPECT_FALSE(list->Next());
  EXPECT_TRUE(list->Eof());
  EXPECT_EQ(list->GetItem()->GetCaption(), u"b");
  list->First();
  EXPECT_FALSE(list->Eof());
  EXPECT_EQ(list->GetItem()->GetCaption(), u"a");
}

TEST(WhispererItems, FindItemMatchesTheIdentificationExactlyNeverTheBusinessID) {
  Ref<TKxWhispererItems> list = MakeRef<TKxWhispererItems>();
  Ref<IKxWhispererItem> first = Item(u"SAMEID0001", u"first");
  Ref<IKxWhispererItem> second = Item(u"SAMEID0001", u"second");
  list->Add(first);
  list->Add(second);

  // Both items carry the same ID, so a lookup can tell them apart by the generated identification
  // alone.
  EXPECT_NE(first->GetIdentification(), second->GetIdentification());
  EXPECT_EQ(first->GetIdentification().size(), 26u);
  EXPECT_EQ(list->FindItem(second->GetIdentification()), second);
  EXPECT_EQ(list->FindItem(first->GetIdentification()), first);
  EXPECT_EQ(list->FindItem(u"SAMEID0001"), nullptr);
  String lower = first->GetIdentification();
  for (char16_t& c : lower) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  // An identification without capital letters would be unchanged by the lowering and rightly
  // found, so the case check runs only when the text really differs.
  if (lower != first->GetIdentification()) {
    EXPECT_EQ(list->FindItem(lower), nullptr);
  }
  EXPECT_EQ(list->FindItem(u""), nullptr);
}

TEST(WhispererItems, IdentificationsAreDistinctAcrossManyItems) {
  std::set<String> seen;
  // The set drops duplicates, so a size of 200 means that no two identifications collided although
  // the IDs were all equal.
  for (int i = 0; i < 200; ++i) seen.insert(Item(u"X000000000", u"")->GetIdentification());
  EXPECT_EQ(seen.size(), 200u);
}

TEST(WhispererItems, AutoCompleteItemAndErrorItem) {
  Ref<TKxWhispererItemAutoComplete> item = MakeRef<TKxWhispererItemAutoComplete>(u"OBJ0000001", u"Koruna", u"Meny");
  EXPECT_EQ(item->GetID(), u"OBJ0000001");
  EXPECT_EQ(item->GetCaption(), u"Koruna");
  EXPECT_EQ(item->GetHaderCaption(), u"Meny");
  EXPECT_EQ(item->GetSecondaryRow(), u"");
  EXPECT_FALSE(item->GetHasSecondaryRow());
  EXPECT_FALSE(item->GetIsError());
  EXPECT_EQ(item->GetClassIdentification(), u"TKxWhispererItemAutoComplete");

  // The error text lands in the header caption and the ordinary caption stays empty, so code that
  // shows errors has to read GetHaderCaption.
  Ref<TKxWhispererItemAutoComplete> error = TKxWhispererItemAutoComplete::CreateError(u"Spojenie zlyhalo");
  EXPECT_EQ(error->GetID(), u"0000000000");
  EXPECT_TRUE(error->GetIsError());
  EXPECT_EQ(error->GetHaderCaption(), u"Spojenie zlyhalo");
  EXPECT_EQ(error->GetCaption(), u"");
  EXPECT_EQ(error->GetIdentification().size(), 26u);
}

TEST(WhispererItems, ActuallySearchedStartsOffAndIsKept) {
  Ref<TKxWhispererItems> list = MakeRef<TKxWhispererItems>();
  Ref<IKxWhispererActuallySearched> searched = As<IKxWhispererActuallySearched>(Ref<IKxWhispererItems>(list));
  ASSERT_TRUE(searched);
  EXPECT_EQ(searched->GetActuallySearched(), u"");
  EXPECT_FALSE(searched->GetUseActuallySearched());
  searched->SetActuallySearched(u"kosice");
  searched->SetUseActuallySearched(true);
  // Values set through the interface are read back on the list itself, which proves that both work
  // on the same state.
  EXPECT_EQ(list->GetActuallySearched(), u"kosice");
  EXPECT_TRUE(list->GetUseActuallySearched());
}

TEST(WhispererItems, HeldListOutlivesItsInterfaceReferencesUntilReleased) {
  // A plain pointer on purpose: a Ref kept here would hold the list alive and hide whether
  // HoldSelf does.
  IKxWhispererItems* raw = nullptr;
  Ref<IKxWhispererItem> item = Item(u"OBJ0000001", u"kept");
  {
    Ref<IKxWhispererItems> list(MakeRef<TKxWhispererItems>());
    list->Add(item);
    Ref<IKxHeldObject> held = As<IKxHeldObject>(list);
    ASSERT_TRUE(held);
    held->HoldSelf();
    held->HoldSelf();  // a second hold replaces the first, it does not stack
    raw = list.get();
    Ref<IKxInstance> instance = As<IKxInstance>(list);
    ASSERT_TRUE(instance);
    EXPECT_NE(dynamic_cast<TKxWhispererItems*>(instance->GetInstance()), nullptr);
  }
  // Only the self-reference keeps the list now.
  raw->First();
  EXPECT_EQ(raw->GetItem()->GetCaption(), u"kept");
  // This reference has to be taken before UnholdSelf, because giving up the self-reference first
  // would destroy the list while raw is still needed.
  Ref<IKxHeldObject> held = As<IKxHeldObject>(Ref<IKxWhispererItems>(raw));
  // _AddRef returns the new count, so one less is the count before the probe. With the test and
  // the list each holding the item, it gives 3 and before is 2. Once the list is gone the count is
  // 1, and the next _AddRef gives 2, equal to before.
  const std::int32_t before = item->_AddRef() - 1;
  item->_Release();
  held->UnholdSelf();
  held = nullptr;  // the last reference: the list and its reference to the item go
  EXPECT_EQ(item->_AddRef(), before);
  item->_Release();
}

}  // namespace RollInterfaces_test
}  // namespace kx::test
