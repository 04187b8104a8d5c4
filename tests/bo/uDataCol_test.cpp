/*
 * Checks the data collection itself: who owns an item and when it is freed, which events a change
 * raises and in what order, group numbering, paging, bookmarks, lookup by ID, and sorting with key
 * search. The fixture makes an empty recording collection, and tests add items whose destruction
 * is counted, then compare key or ID lists with the counter and the listener's log. Items hold a
 * reference to their collection, so a collection has to be cleared, or its items taken out, before
 * it can end. Switches on the test items and the recording collection bring about failing keys,
 * missing bookmarks and prefetching.
 */
#include "bo/uDataCol.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "TestDataItems.h"
#include "bo/uKeysDefinition.h"
#include "core/KxCoreStartup.h"
#include "core/iKRLSystem.h"
#include "fakes/ExceptionText.h"

namespace kx {
namespace {

// Records the collection's events in the order they come.
struct TListener {
  std::vector<String> log;
  // May hold addresses of items freed since; they are compared and never followed.
  std::vector<TKxDataItem*> deleted;
  // Turns the delete handler into one that refuses: the exception leaves the handler before the
  // item is recorded.
  bool throwOnDelete = false;

  void DataChanged(void*) { log.push_back(u"change"); }
  void LinkA(void*) { log.push_back(u"A"); }
  void LinkB(void*) { log.push_back(u"B"); }
  void Deleted(TKxDataItem* AItem) {
    if (throwOnDelete) throw EAbort(u"refused");
    deleted.push_back(AItem);
  }
  TNotifyEvent OnChange() { return TNotifyEvent::Of<&TListener::DataChanged>(this); }
  TNotifyEvent A() { return TNotifyEvent::Of<&TListener::LinkA>(this); }
  TNotifyEvent B() { return TNotifyEvent::Of<&TListener::LinkB>(this); }
  TKxDataItemNotifyEvent OnDelete() { return TKxDataItemNotifyEvent::Of<&TListener::Deleted>(this); }
};

// The tests start from an unsorted, empty collection without handlers or links.
class DataCol : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeKxCore();
    collection_ = MakeRef<TRecordingCollection>();
  }
  void TearDown() override {
    // Owned items hold the collection: whoever holds it clears it before letting it go.
    if (collection_) collection_->Clear();
    collection_ = nullptr;
    FinalizeKxCore();
  }

  // Passes the counter to the item, so destroyed_ grows when the item is destroyed. A sorted
  // collection chooses the item's place itself, so the new item need not be the last one.
  TTestItem* Add(String AKey, String AID = String(), String AGroupKey = String()) {
    auto* item = new TTestItem(std::move(AKey), std::move(AID), std::move(AGroupKey), &destroyed_);
    collection_->AddItem(item);
    return item;
  }
  std::vector<String> IDs() {
    std::vector<String> ids;
    for (int i = 0; i < collection_->GetCount(); ++i) ids.push_back(collection_->GetItem(i)->ID());
    return ids;
  }
  std::vector<String> KeyTexts() {
    std::vector<String> keys;
    for (int i = 0; i < collection_->GetCount(); ++i) keys.push_back(collection_->GetItem(i)->Key());
    return keys;
  }

  // Outlives the collection's last changes in TearDown.
  TListener listener_;
  Ref<TRecordingCollection> collection_;
  // Counts destroyed items made by Add or given this counter by hand; items built without it do
  // not show up here.
  int destroyed_ = 0;
};

TEST_F(DataCol, ANewCollectionIsEmptyUnsortedAndKeyedByString) {
  EXPECT_EQ(collection_->GetCount(), 0);
  EXPECT_EQ(collection_->RecordCount(), 0);
  EXPECT_TRUE(collection_->IsEmpty());
  // No order is chosen: keys of a definition are counted from 1.
  EXPECT_EQ(collection_->GetOrder(), -1);
  EXPECT_EQ(collection_->GetKeyDataType(), ktString);
  // The page length that the prefetch test below relies on.
  EXPECT_EQ(collection_->GetOptimalPageItemsCount(), 60);
  EXPECT_FALSE(collection_->GetSorted());
  EXPECT_FALSE(collection_->GetDescendingOrder());
  EXPECT_FALSE(collection_->GetCheckBeforeSort());
  EXPECT_FALSE(collection_->GetGrouped());
  EXPECT_EQ(collection_->GetGroupKeyName(), u"");
  EXPECT_EQ(collection_->GetKeyTitle(), u"");
  EXPECT_EQ(collection_->GetOrderKeyName(), u"");
  EXPECT_EQ(collection_->GetDataset(), nullptr);
  EXPECT_TRUE(Supports<IKxDataCollection>(Ref<IKxCustomDataCollection>(collection_.get())));
}

TEST_F(DataCol, AddedItemsAreAppendedAndOwned) {
  // AddItem returns the index the item got, here the end of the list.
  EXPECT_EQ(collection_->AddItem(new TTestItem(u"b")), 0);
  TTestItem* second = new TTestItem(u"a");
  EXPECT_EQ(collection_->AddItem(second), 1);
  // Both sides are brought to the same interface type, because the addresses of an object's
  // different bases need not be equal.
  EXPECT_EQ(second->Collection().get(), static_cast<IKxCustomDataCollection*>(collection_.get()));
  EXPECT_EQ(collection_->IndexOf(second), 1);
  collection_->InsertItem(0, new TTestItem(u"c"));
  EXPECT_EQ(KeyTexts(), (std::vector<String>{u"c", u"b", u"a"}));
  EXPECT_EQ(collection_->GetAllItems()->GetCount(), 3);
  EXPECT_EQ(collection_->GetAllItems()->GetItem(2), second);
}

TEST_F(DataCol, DeletingAnOwnedItemFreesItAndRemovingAStrangerChangesNothing) {
  Add(u"a");
  Add(u"b");
  collection_->Delete(0);
  EXPECT_EQ(destroyed_, 1);
  EXPECT_EQ(KeyTexts(), (std::vector<String>{u"b"}));

  TListener& listener = listener_;
  collection_->SetOnDataChange(listener.OnChange());
  // Lives on the stack, so a Remove that freed it would be fatal. It answers -1 and raises no
  // event.
  TTestItem stranger(u"x");
  EXPECT_EQ(collection_->Remove(&stranger), -1);
  EXPECT_TRUE(listener.log.empty());
  // Remove returns the index the item had, and frees an owned item just as Delete does.
  EXPECT_EQ(collection_->Remove(collection_->GetItem(0)), 0);
  EXPECT_EQ(destroyed_, 2);
  EXPECT_EQ(listener.log, (std::vector<String>{u"change"}));
}

TEST_F(DataCol, AnItemMovedToAnotherCollectionIsNotFreed) {
  TTestItem* item = Add(u"a");
  TListener& listener = listener_;
  collection_->SetOnDeleteDataItem(listener.OnDelete());
  Ref<TRecordingCollection> other = MakeRef<TRecordingCollection>();

  // Adding to a second collection takes the item out of the first without destroying it. For the
  // first collection this still counts as a removal, so its delete handler runs.
  other->AddItem(item);
  EXPECT_EQ(collection_->GetCount(), 0);
  EXPECT_EQ(other->GetCount(), 1);
  EXPECT_EQ(destroyed_, 0);
  EXPECT_EQ(item->Collection().get(), static_cast<IKxCustomDataCollection*>(other.get()));
  EXPECT_EQ(listener.deleted, (std::vector<TKxDataItem*>{item}));

  // Back through the item's own property.
  item->SetCollection(Ref<IKxCustomDataCollection>(collection_.get()));
  EXPECT_EQ(other->GetCount(), 0);
  EXPECT_EQ(collection_->GetCount(), 1);
  EXPECT_EQ(destroyed_, 0);

  // Out of every collection: the caller owns it now.
  item->SetCollection(nullptr);
  EXPECT_EQ(collection_->GetCount(), 0);
  EXPECT_EQ(item->Collection(), nullptr);
  // No collection would free it any more; without this call the item would leak.
  item->Free();
  EXPECT_EQ(destroyed_, 1);
}

TEST_F(DataCol, OnDeleteDataItemRunsForEveryRemoval) {
  TListener& listener = listener_;
  collection_->SetOnDeleteDataItem(listener.OnDelete());
  TTestItem* a = Add(u"a");
  TTestItem* b = Add(u"b");
  TTestItem* c = Add(u"c");
  TTestItem* d = Add(u"d");
  TTestItem* e = Add(u"e");
  TTestItem* f = Add(u"f");
  Ref<TRecordingCollection> other = MakeRef<TRecordingCollection>();

  collection_->Delete(0);           // a
  collection_->Remove(b);           // b
  other->AddItem(c);                // c moves away
  // An item freed directly takes itself out of its collection first, so the handler hears of it
  // and no dead pointer stays in the list.
  d->Free();                        // d ends itself
  // Clear works from the end, so f is reported before e.
  collection_->Clear();             // f, then e
  EXPECT_EQ(listener.deleted, (std::vector<TKxDataItem*>{a, b, c, d, f, e}));
  // Six items have left but c is alive in the other collection, which makes five destroyed.
  // Clearing that collection brings the sixth, and also lets it end, since c was holding it.
  EXPECT_EQ(destroyed_, 5);
  other->Clear();
  EXPECT_EQ(destroyed_, 6);
}

TEST_F(DataCol, ARefusedDeletionKeepsTheItem) {
  TListener& listener = listener_;
  TTestItem* item = Add(u"a");
  listener.throwOnDelete = true;
  collection_->SetOnDeleteDataItem(listener.OnDelete());
  // The handler runs before the item is taken out, so its exception stops the deletion with the
  // list unchanged. The same holds when the item is freed directly.
  EXPECT_THROW(collection_->Delete(0), EAbort);
  EXPECT_THROW(item->Free(), EAbort);
  EXPECT_EQ(collection_->GetCount(), 1);
  EXPECT_EQ(destroyed_, 0);
  // A refused Clear still ends its group update: numbering goes on afterwards.
  EXPECT_THROW(collection_->Clear(), EAbort);
  // The counter is set to zero after the failed Clear. Were the group update still open, turning
  // grouping on would be held back and the counter would stay at 0.
  collection_->fRenumberings = 0;
  collection_->SetGrouped(true);
  EXPECT_EQ(collection_->fRenumberings, 1);
  // The handler must go before TearDown, whose own Clear would otherwise be refused as well.
  collection_->SetOnDeleteDataItem(nullptr);
}

TEST_F(DataCol, ASortedCollectionNeitherSwapsNorMovesButExchangeStillNotifies) {
  Add(u"b");
  Add(u"a");
  // Unsorted, both calls work: Exchange swaps the two items and Move brings the item from index 1
  // back to 0.
  collection_->Exchange(0, 1);
  EXPECT_EQ(KeyTexts(), (std::vector<String>{u"a", u"b"}));
  collection_->Move(1, 0);
  EXPECT_EQ(KeyTexts(), (std::vector<String>{u"b", u"a"}));

  collection_->SetSorted(true);
  EXPECT_EQ(KeyTexts(), (std::vector<String>{u"a", u"b"}));
  TListener& listener = listener_;
  // Set after sorting, so the log holds nothing but what the two calls below raise. Exchange
  // reports a change although the order stays; Move does nothing and stays silent.
  collection_->SetOnDataChange(listener.OnChange());
  collection_->Exchange(0, 1);
  EXPECT_EQ(KeyTexts(), (std::vector<String>{u"a", u"b"}));
  EXPECT_EQ(listener.log, (std::vector<String>{u"change"}));
  collection_->Move(0, 1);
  EXPECT_EQ(KeyTexts(), (std::vector<String>{u"a", u"b"}));
  EXPECT_EQ(listener.log.size(), 1u);
}

TEST_F(DataCol, NeighboursWithEqualGroupKeysShareAGroupNumber) {
  for (const char16_t* key : {u"A", u"A", u"B", u"B", u"A"}) Add(u"k", String(), key);
  collection_->SetGroupKeyName(u"G");
  // Adding the items may have counted already; from here on only the switch to grouping does.
  collection_->fRenumberings = 0;
  collection_->SetGrouped(true);
  EXPECT_EQ(collection_->fRenumberings, 1);
  std::vector<int> ids;
  for (int i = 0; i < collection_->GetCount(); ++i) ids.push_back(collection_->GetItem(i)->GroupID());
  // Each key is compared with its neighbour before it, not with earlier groups: the A at the end
  // starts group 2 and does not rejoin group 0.
  EXPECT_EQ(ids, (std::vector<int>{0, 0, 1, 1, 2}));
  EXPECT_EQ(collection_->GetItem(0)->GetGroupKeyName(), u"G");

  // Numbering from the middle goes on from the item before.
  static_cast<TTestItem*>(collection_->GetItem(3))->fGroupKeyText = u"C";
  // Writing the field tells the collection nothing, so the numbering has to be asked for. Item 3
  // now differs from item 2, which has number 1, and gets 2; item 4 differs again and gets 3.
  // Items 0 to 2 keep their numbers.
  collection_->UpdateGroupIDs(3);
  ids.clear();
  for (int i = 0; i < collection_->GetCount(); ++i) ids.push_back(collection_->GetItem(i)->GroupID());
  EXPECT_EQ(ids, (std::vector<int>{0, 0, 1, 2, 3}));

  // A group update renumbers once at its end, however many changes it holds.
  collection_->fRenumberings = 0;
  collection_->BeginGroupUpdate();
  Add(u"k", String(), u"A");
  Add(u"k", String(), u"A");
  // Three changes inside the update, and the counter still stands at 0; ending the update makes it
  // 1.
  collection_->Delete(0);
  EXPECT_EQ(collection_->fRenumberings, 0);
  collection_->EndGroupUpdate();
  EXPECT_EQ(collection_->fRenumberings, 1);

  collection_->fRenumberings = 0;
  // Clear wraps its deletions in a group update of its own, so emptying the collection costs one
  // renumbering and not one per item.
  collection_->Clear();
  EXPECT_EQ(collection_->fRenumberings, 1);
}

TEST_F(DataCol, StoppedLinksMissChangesAndHearOnceAtTheEnd) {
  TListener& listener = listener_;
  collection_->SetOnDataChange(listener.OnChange());
  collection_->RegisterLink(listener.A(), true);
  collection_->RegisterLink(listener.B(), true);
  Add(u"a");
  // The change handler runs first, then the links in the order they were registered.
  EXPECT_EQ(listener.log, (std::vector<String>{u"change", u"A", u"B"}));

  listener.log.clear();
  // The stops nest: after two begins the first end releases nothing. The change handler is not a
  // link and still hears both additions, while A and B hear once for the two together.
  collection_->BeginStopNotifyLinks();
  collection_->BeginStopNotifyLinks();
  Add(u"b");
  Add(u"c");
  collection_->EndStopNotifyLinks();
  EXPECT_EQ(listener.log, (std::vector<String>{u"change", u"change"}));
  collection_->EndStopNotifyLinks();
  EXPECT_EQ(listener.log, (std::vector<String>{u"change", u"change", u"A", u"B"}));

  listener.log.clear();
  // An event built anew from the same object and method counts as the same link, so the
  // registration need not be kept to undo it.
  collection_->RegisterLink(listener.A(), false);
  Add(u"d");
  EXPECT_EQ(listener.log, (std::vector<String>{u"change", u"B"}));
}

// A link that unregisters itself, or the next one, while it is being told.
struct TSelfRemovingLink {
  // Adds a reference in a circle through the test's own link object, so the test sets it to null
  // at the end of each round.
  Ref<TRecordingCollection> collection;
  std::vector<String> log;
  bool removeOther = false;
  void First(void*) {
    log.push_back(u"first");
    // Changes the list of links in the middle of a notification, which the collection has to bear
    // without skipping or calling a removed link.
    collection->RegisterLink(TNotifyEvent::Of<&TSelfRemovingLink::First>(this), false);
    if (removeOther) collection->RegisterLink(TNotifyEvent::Of<&TSelfRemovingLink::Second>(this), false);
  }
  void Second(void*) { log.push_back(u"second"); }
};

TEST_F(DataCol, ALinkMayUnregisterItselfOrALaterOneWhileItIsTold) {
  // First round: First leaves and Second is still told, so two additions give first, second,
  // second. Second round: First also removes Second before its turn, so the log ends at one entry.
  for (bool removeOther : {false, true}) {
    TSelfRemovingLink link{collection_, {}, removeOther};
    collection_->RegisterLink(TNotifyEvent::Of<&TSelfRemovingLink::First>(&link), true);
    collection_->RegisterLink(TNotifyEvent::Of<&TSelfRemovingLink::Second>(&link), true);
    Add(u"a");
    Add(u"b");
    if (removeOther) {
      EXPECT_EQ(link.log, (std::vector<String>{u"first"}));
    } else {
      EXPECT_EQ(link.log, (std::vector<String>{u"first", u"second", u"second"}));
      // The link object lives for one round only; a registration left behind would call into it
      // during the next round's additions.
      collection_->RegisterLink(TNotifyEvent::Of<&TSelfRemovingLink::Second>(&link), false);
    }
    link.collection = nullptr;
  }
}

TEST_F(DataCol, PrefetchHandsOnePageInTheDirectionOfTravel) {
  for (int i = 0; i < 200; ++i) Add(u"k", Format(u"%d", {i}));
  collection_->Prefetch(10, PrefetchNext);
  EXPECT_TRUE(collection_->fPrefetched.empty());  // the plain collection needs none

  collection_->fNeedPrefetch = true;
  struct TCase {
    int item;
    TKxPrefetchDirection direction;
    int first;
    int last;
  };
  // A page has up to 60 items, starts at the given one and is cut at the ends. Forward from 10
  // gives 10 to 69; backwards from 100 gives 100 down to 41; forward from 170 gives the 30 items
  // left.
  for (const TCase& c : {TCase{10, PrefetchNext, 10, 69}, TCase{100, PrefetchPrev, 100, 41},
                         TCase{0, PrefetchPrev, 0, 0}, TCase{199, PrefetchNext, 199, 199},
                         TCase{170, PrefetchNext, 170, 199}}) {
    collection_->fPrefetched.clear();
    collection_->Prefetch(c.item, c.direction);
    ASSERT_EQ(collection_->fPrefetched.size(), 1u);
    const std::vector<TKxDataItem*>& page = collection_->fPrefetched[0];
    const int step = c.direction == PrefetchNext ? 1 : -1;
    // The step makes the distance positive in both directions: (41 - 100) * -1 + 1 = 60.
    ASSERT_EQ(static_cast<int>(page.size()), (c.last - c.first) * step + 1) << c.item;
    // The items come in the direction of travel, so a backward page starts with the highest index.
    for (std::size_t i = 0; i < page.size(); ++i)
      EXPECT_EQ(page[i], collection_->GetItem(c.first + static_cast<int>(i) * step));
  }
}

TEST_F(DataCol, BookmarksNameLiveItemsOnly) {
  TTestItem* item = Add(u"a", u"0000000001");
  const TBytes bookmark = item->AsDataBookmark();
  ASSERT_EQ(bookmark.size(), 8u);
  TKxDataItem* found = nullptr;
  collection_->GetDataItemByBookmark(bookmark, found);
  EXPECT_EQ(found, item);
  EXPECT_EQ(DataBookmarkToDataItem(bookmark), item);
  EXPECT_TRUE(collection_->Exists(bookmark));

  // One byte too many, one too few and none at all: the conversion to an item insists on exactly
  // eight and raises EBookmark for each.
  TBytes longer = bookmark;
  longer.push_back(0);
  TBytes shorter(bookmark.begin(), bookmark.end() - 1);
  for (const TBytes& wrong : {shorter, longer, TBytes()})
    EXPECT_EQ(MessageOf<EBookmark>([&] { DataBookmarkToDataItem(wrong); }), u"Invalid bookmark");
  // Exists reads only the first 8 bytes, and never past a shorter bookmark's end.
  EXPECT_TRUE(collection_->Exists(longer));
  EXPECT_FALSE(collection_->Exists(shorter));
  EXPECT_FALSE(collection_->Exists(TBytes()));

  // A bookmark kept after its item was freed names nothing any more.
  collection_->Delete(0);
  // The eight bytes are unchanged, but their item is gone, so Exists answers false where the
  // lookup raises.
  EXPECT_FALSE(collection_->Exists(bookmark));
  EXPECT_EQ(MessageOf<EBookmark>([&] { collection_->GetDataItemByBookmark(bookmark, found); }), u"Invalid bookmark");
  // The right length is not enough: eight bytes that match no live item are refused too.
  EXPECT_EQ(MessageOf<EBookmark>([&] { DataBookmarkToDataItem(TBytes{1, 2, 3, 4, 5, 6, 7, 8}); }), u"Invalid bookmark");
}

TEST_F(DataCol, ItemsAreFoundByID) {
  Add(u"x", u"0000000001");
  TTestItem* second = Add(u"y", u"0000000002");
  Add(u"z", u"0000000002");
  // Filled with a marker to tell whether the call writes it. A hit replaces it; the failed search
  // below must leave it as it is.
  TBytes bookmark{9};
  EXPECT_TRUE(collection_->SeekID(u"0000000002", bookmark));
  EXPECT_EQ(bookmark, second->AsDataBookmark());
  // Two items share this ID, and the first in collection order wins in all three lookups.
  EXPECT_EQ(collection_->GetDataItemIndexByOID(u"0000000002"), 1);
  EXPECT_EQ(collection_->GetItemFromMemory(u"0000000002"), second);

  bookmark = TBytes{9};
  EXPECT_FALSE(collection_->SeekID(u"0000000009", bookmark));
  EXPECT_EQ(bookmark, TBytes{9});
  EXPECT_EQ(collection_->GetDataItemIndexByOID(u"0000000009"), -1);
  EXPECT_EQ(collection_->GetItemFromMemory(u"0000000009"), nullptr);

  TKxParameters params;
  // Parameters already present are kept and the IDs appended, so one plus three items makes four,
  // and parameter i belongs to item i - 1.
  params.NewFromDataType(dtInteger, u"kept")->SetAsInteger(5);
  collection_->FillAllIDToParam(&params);
  ASSERT_EQ(params.Count(), 4);
  EXPECT_EQ(params.GetParam(0)->Name(), u"kept");
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(params.GetParam(i)->DataType(), dtString);
    EXPECT_EQ(params.GetParam(i)->Name(), u"");
    EXPECT_EQ(params.GetParam(i)->GetAsString(), collection_->GetItem(i - 1)->ID());
  }
}

TEST_F(DataCol, IndexErrorsAndOperationsWithoutACursor) {
  Add(u"a");
  // With one item, 0 is the sole valid index; -1 and 1 are its nearest neighbours outside.
  for (int index : {-1, 1}) {
    EXPECT_EQ(KxErrorOf([&] { collection_->GetItem(index); }), u"3400 IndexOutOfBounds fatal");
    EXPECT_EQ(KxErrorOf([&] { collection_->Delete(index); }), u"3400 IndexOutOfBounds fatal");
  }
  // Without this the plain collection would prefetch nothing; with it the index matters.
  collection_->fNeedPrefetch = true;
  EXPECT_EQ(KxErrorOf([&] { collection_->Prefetch(1, PrefetchPrev); }), u"3400 IndexOutOfBounds fatal");

  // The collection has no current item, so operations that need one raise ENotImplemented, and so
  // do the other calls listed.
  const std::vector<std::function<void()>> unimplemented = {
      [&] { collection_->CurrentItem(); },      [&] { collection_->GotoID(u"1"); },
      [&] { collection_->ExistsID(u"1"); },     [&] { collection_->MoveFirst(); },
      [&] { collection_->MoveLast(); },         [&] { collection_->MovePrev(); },
      [&] { collection_->MoveNext(); },         [&] { collection_->FindInSort(u"a"); },
      [&] { collection_->SetMaxCapacity(10); },
  };
  for (const auto& operation : unimplemented) EXPECT_EQ(MessageOf<ENotImplemented>(operation), u"not implemented");
}

TEST_F(DataCol, AReleasedCollectionFreesItsItemsOnceItsOwnerClearedIt) {
  bool destroyed = false;
  Ref<TRecordingCollection> collection = MakeRef<TRecordingCollection>(&destroyed);
  for (int i = 0; i < 3; ++i) collection->AddItem(new TTestItem(u"k", String(), String(), &destroyed_));
  // Clearing frees the items and with them their references to the collection, so the assignment
  // below drops the last one.
  collection->Clear();
  EXPECT_EQ(destroyed_, 3);
  collection = nullptr;
  EXPECT_TRUE(destroyed);

  // The last item to leave may hold the last reference: the collection ends after it.
  destroyed = false;
  collection = MakeRef<TRecordingCollection>(&destroyed);
  auto* item = new TTestItem(u"k", String(), String(), &destroyed_);
  collection->AddItem(item);
  // The test lets go but the item still holds the collection, so it lives on until the item
  // leaves. It must then finish taking the item out before it is destroyed.
  collection = nullptr;
  EXPECT_FALSE(destroyed);
  item->SetCollection(nullptr);
  EXPECT_TRUE(destroyed);
  // Out of its collection, the item belongs to the test.
  item->Free();
}

// ---------------------------------------------------------------------------------------------
// Ordering and key search

TEST_F(DataCol, IndexOfKeyFindsTheLeftmostMatchOrTheInsertionPoint) {
  for (const char16_t* key : {u"c", u"b", u"a", u"b"}) Add(key);
  collection_->SetSorted(true);
  ASSERT_EQ(KeyTexts(), (std::vector<String>{u"a", u"b", u"b", u"c"}));
  struct TCase {
    const char16_t* key;
    bool partial;
    bool approx;
    int expected;
  };
  // Over a, b, b, c: an exact b gives 1, the leftmost of the two. With approx, bb gives 3, the
  // first key after it, and d gives -1 because no key follows. Without approx, bb gives -1. A
  // capital B finds the small one.
  for (const TCase& c : {TCase{u"b", false, false, 1}, TCase{u"bb", false, true, 3}, TCase{u"d", false, true, -1},
                         TCase{u"0", false, true, 0}, TCase{u"bb", false, false, -1}, TCase{u"B", false, false, 1},
                         TCase{u"c", false, false, 3}})
    EXPECT_EQ(collection_->IndexOfKey(c.key, c.partial, c.approx), c.expected) << String(c.key).size();

  // Unsorted: the first equal key in collection order; Approx has no effect.
  collection_->SetSorted(false);
  // Switching sorting off left the order alone, so this puts c in front and a at the end.
  collection_->Exchange(0, 3);
  EXPECT_EQ(collection_->IndexOfKey(u"c", false, false), 0);
  EXPECT_EQ(collection_->IndexOfKey(u"bb", false, true), -1);
}

TEST_F(DataCol, APartialSearchComparesThePrefixWithoutCase) {
  for (const char16_t* key : {u"aa", u"ABc", u"abd", u"b"}) Add(key);
  collection_->SetSorted(true);
  // ABc and abd both begin with the text when case is ignored, and the leftmost is at 1. Without
  // partial the whole key has to match, and none does.
  EXPECT_EQ(collection_->IndexOfKey(u"Ab", true, false), 1);
  EXPECT_EQ(collection_->IndexOfKey(u"Ab", false, false), -1);
}

TEST_F(DataCol, ADescendingIntegerCollectionSearchesAndInsertsInItsOrder) {
  collection_->SetKeyDataType(ktInteger);
  collection_->SetDescendingOrder(true);
  for (const char16_t* key : {u"1", u"3", u"2"}) Add(key, key);
  collection_->SetSorted(true);
  ASSERT_EQ(KeyTexts(), (std::vector<String>{u"3", u"2", u"1"}));
  EXPECT_EQ(collection_->IndexOfKey(u"2", false, false), 1);
  TTestItem* second = new TTestItem(u"2", u"new", String(), &destroyed_);
  // The search for the place follows the descending order as well: the new 2 lands at index 1,
  // ahead of the equal item.
  EXPECT_EQ(collection_->AddItem(second), 1);
  EXPECT_EQ(collection_->GetItem(1), second);
  // InsertItem of a sorted collection ignores the index.
  collection_->InsertItem(0, new TTestItem(u"0", u"0", String(), &destroyed_));
  // The key 0 was offered for index 0 but belongs at the end in descending order.
  EXPECT_EQ(KeyTexts(), (std::vector<String>{u"3", u"2", u"2", u"1", u"0"}));
}

TEST_F(DataCol, TheKeyDataTypeDecidesTheOrder) {
  struct TCase {
    TKxKeyDataType type;
    std::vector<String> keys;
    std::vector<String> sorted;
  };
  for (const TCase& c : {TCase{ktInteger, {u"10", u"9"}, {u"9", u"10"}}, TCase{ktString, {u"9", u"10"}, {u"10", u"9"}},
                         TCase{ktFloat, {u"2", u"10", u"-1"}, {u"-1", u"2", u"10"}},
                         TCase{ktASCIIString, {u"b", u"A", u"a1"}, {u"A", u"a1", u"b"}}}) {
    collection_->Clear();
    // Switched off so that the keys go in as listed and the sort below has work to do.
    collection_->SetSorted(false);
    collection_->SetKeyDataType(c.type);
    for (const String& key : c.keys) Add(key);
    collection_->SetSorted(true);
    EXPECT_EQ(KeyTexts(), c.sorted) << c.type;
  }
}

TEST_F(DataCol, EqualKeysAreOrderedByIDAndUnreadableKeysGoLast) {
  // By its ID this item would come first; the key that cannot be read outweighs that and puts it
  // last.
  TTestItem* broken = Add(u"k", u"0");
  broken->fKeyFails = true;
  Add(u"k", u"B");
  Add(u"k", u"C");
  Add(u"k", u"A");
  collection_->SetSorted(true);
  EXPECT_EQ(IDs(), (std::vector<String>{u"A", u"B", u"C", u"0"}));
  collection_->SetDescendingOrder(true);
  // Descending turns the whole result round, so the unreadable key now stands in front and the IDs
  // run backwards.
  EXPECT_EQ(IDs(), (std::vector<String>{u"0", u"C", u"B", u"A"}));
  // A search reads every key it meets: the failure reaches the caller.
  EXPECT_THROW(collection_->IndexOfKey(u"k", false, false), EConvertError);
  broken->fKeyFails = false;
}

TEST_F(DataCol, AChangedKeyMovesItsItemInASortedCollection) {
  TTestItem* item = Add(u"a");
  Add(u"c");
  Add(u"e");
  item->ChangeKey(u"d");
  // The key changed but the place did not: without sorting, d stays in front of c.
  EXPECT_EQ(KeyTexts(), (std::vector<String>{u"d", u"c", u"e"}));  // unsorted: ignored
  collection_->SetSorted(true);
  TListener& listener = listener_;
  collection_->SetOnDataChange(listener.OnChange());
  // Sorting gave c, d, e, so the new key moves the item from index 1 to 2. The listener hears one
  // change, not a removal and an insertion.
  item->ChangeKey(u"f");
  EXPECT_EQ(KeyTexts(), (std::vector<String>{u"c", u"e", u"f"}));
  EXPECT_EQ(listener.log, (std::vector<String>{u"change"}));
  // A key that cannot be read leaves the item where it was.
  item->fKeyFails = true;
  EXPECT_THROW(item->ChangeKey(u"a"), EConvertError);
  item->fKeyFails = false;
  EXPECT_EQ(collection_->IndexOf(item), 2);
  // Moving an item within the collection never passes through freeing it, not even when the key
  // fails.
  EXPECT_EQ(destroyed_, 0);
}

TEST_F(DataCol, SortParametersAreCheckedAndTheirErrorsLeaveTheCollectionAsItWas) {
  // The collection works with this same object and not with a copy, which the Assign below depends
  // on.
  Ref<IKxKeysDefinition> keys = CfxKeysDefinitionFactory::New();
  TKxBusinessKeyDescRecord number;
  number.SetName(u"Number");
  number.DataType = ktInteger;
  keys->GetKeyDescriptions()->Add(number);

  EXPECT_EQ(KxErrorOf([&] { collection_->SetKeyDataType(ktCurrency); }), u"3407 KeyDataTypeInvalid fatal");
  EXPECT_EQ(KxErrorOf([&] { collection_->SetKeyDataType(ktUnknown); }), u"3407 KeyDataTypeInvalid fatal");
  EXPECT_EQ(collection_->GetKeyDataType(), ktString);

  collection_->SetKeysDefinition(keys);
  // With a definition set, the key type comes from the chosen order and can't be given by hand;
  // the old type stays.
  EXPECT_EQ(KxErrorOf([&] { collection_->SetKeyDataType(ktFloat); }), u"3406 KeyDataTypeCannotBeChanged fatal");
  EXPECT_EQ(collection_->GetKeyDataType(), ktString);

  collection_->SetOrder(1);
  EXPECT_EQ(collection_->GetOrderKeyName(), u"Number");
  EXPECT_EQ(collection_->GetKeyDataType(), ktInteger);
  // An order past the keys: the value stays, the key name is cleared.
  EXPECT_EQ(KxErrorOf([&] { collection_->SetOrder(2); }), u"3408 DataCollectionInvalidOrder fatal");
  EXPECT_EQ(collection_->GetOrder(), 2);
  EXPECT_EQ(collection_->GetOrderKeyName(), u"");
  // Back to a valid order, since sorting with order 2 would refuse for a different reason than the
  // one tested next.
  collection_->SetOrder(1);

  // The definition changed under a sorted collection: the next resort refuses.
  collection_->SetSorted(true);
  Ref<IKxKeysDefinition> renamed = CfxKeysDefinitionFactory::New();
  // Same type, other name: order 1 still exists, so it is the remembered name Number, no longer
  // matching Code, that makes the resort fail.
  number.SetName(u"Code");
  renamed->GetKeyDescriptions()->Add(number);
  keys->Assign(renamed);
  EXPECT_EQ(KxErrorOf([&] { collection_->SetDescendingOrder(true); }), u"3408 DataCollectionInvalidOrderName fatal");
}

TEST_F(DataCol, MisusedSortParametersFailAssertions) {
  Ref<IKxKeysDefinition> keys = CfxKeysDefinitionFactory::New();
  TKxBusinessKeyDescRecord amount;
  amount.SetName(u"Amount");
  amount.DataType = ktCurrency;
  keys->GetKeyDescriptions()->Add(amount);
  const String unit = u"base/lib/Core/uDataCol";
  auto failsAssertion = [&](const std::function<void()>& AOperation) {
    const String message = MessageOf<EAssertionFailed>(AOperation);
    // The message has to name the collection's own unit, so that an assertion raised elsewhere
    // doesn't pass for the expected one.
    return message.find(unit) != String::npos;
  };

  collection_->SetSorted(true);
  // With this check on, a sorted collection refuses to have its order, direction or key type
  // changed, or to be declared sorted again.
  collection_->SetCheckBeforeSort(true);
  EXPECT_TRUE(failsAssertion([&] { collection_->SetOrder(1); }));
  EXPECT_TRUE(failsAssertion([&] { collection_->SetDescendingOrder(true); }));
  EXPECT_TRUE(failsAssertion([&] { collection_->SetKeyDataType(ktInteger); }));
  EXPECT_TRUE(failsAssertion([&] { collection_->SortedSoftly(); }));
  collection_->SetCheckBeforeSort(false);

  // The definition can be set only while the collection is unsorted; the attempt on the sorted one
  // below fails even with the check off.
  collection_->SetSorted(false);
  collection_->SetKeysDefinition(keys);
  collection_->SetSorted(true);
  EXPECT_TRUE(failsAssertion([&] { collection_->SetKeysDefinition(CfxKeysDefinitionFactory::New()); }));
  collection_->SetSorted(false);

  // A currency key has no comparer: the sort fails and its wait window still closes.
  collection_->SetOrder(1);
  EXPECT_EQ(collection_->GetKeyDataType(), ktCurrency);
  collection_->fWaitTexts.clear();
  EXPECT_TRUE(failsAssertion([&] { collection_->SetSorted(true); }));
  EXPECT_EQ(collection_->fWaitTexts, (std::vector<String>{u"start:Radenie kolekcie...", u"stop"}));
  // The flag is not left on after a failed sort, so the items are not taken for ordered.
  EXPECT_FALSE(collection_->GetSorted());
}

TEST_F(DataCol, TheSortShowsItsKeyInTheWaitText) {
  collection_->SetKeyTitle(u"Číslo");
  // The wait window is opened even though the collection is empty. With a key title set, the title
  // is added to the plain text seen in the test above.
  collection_->SetSorted(true);
  EXPECT_EQ(collection_->fWaitTexts, (std::vector<String>{u"start:Radenie kolekcie...podľa kľúča: Číslo", u"stop"}));
  // Declared sorted softly: no sort at all.
  collection_->SetSorted(false);
  collection_->fWaitTexts.clear();
  // Sets the flag and leaves the items where they are, so whoever calls it answers for their
  // order; key searches then rely on it.
  collection_->SortedSoftly();
  EXPECT_TRUE(collection_->GetSorted());
  EXPECT_TRUE(collection_->fWaitTexts.empty());
}

TEST_F(DataCol, SeekTurnsPartialOffForNumbersAndSkipsItemsWithoutBookmarks) {
  collection_->SetKeyDataType(ktInteger);
  for (const char16_t* key : {u"123", u"1", u"12"}) Add(key);
  collection_->SetSorted(true);
  TBytes bookmark;
  // Sorted as 1, 12, 123. For integer keys the partial flag is ignored, so 12 is matched as a
  // whole number.
  ASSERT_TRUE(collection_->Seek(u"12", TKxSeekFlags{sfPartial}, bookmark));
  EXPECT_EQ(DataBookmarkToDataItem(bookmark)->Key(), u"12");
  EXPECT_FALSE(collection_->Seek(u"5", TKxSeekFlags{}, bookmark));
  // No key equals 5, so approx takes the next larger one, 12; without it the search above fails.
  ASSERT_TRUE(collection_->Seek(u"5", TKxSeekFlags{sfApprox}, bookmark));
  EXPECT_EQ(DataBookmarkToDataItem(bookmark)->Key(), u"12");

  // String keys: partial stays on; an item without a bookmark hands over to the next match.
  collection_->SetSorted(false);
  collection_->Clear();
  collection_->SetKeyDataType(ktString);
  TTestItem* first = Add(u"abc", u"1");
  TTestItem* second = Add(u"abd", u"2");
  Add(u"b", u"3");
  collection_->SetSorted(true);
  // Both abc and abd match the prefix. The search starts at abc, gets no bookmark from it and goes
  // on to abd.
  first->fBookmarkFails = true;
  ASSERT_TRUE(collection_->Seek(u"ab", TKxSeekFlags{sfPartial}, bookmark));
  EXPECT_EQ(DataBookmarkToDataItem(bookmark), second);
  second->fBookmarkFails = true;
  bookmark.clear();
  // With both matches failing, the search stops before b, which lacks the prefix, and reports no
  // hit instead of passing the errors on.
  EXPECT_FALSE(collection_->Seek(u"ab", TKxSeekFlags{sfPartial}, bookmark));
  EXPECT_TRUE(bookmark.empty());
  first->fBookmarkFails = second->fBookmarkFails = false;
}

}  // namespace
}  // namespace kx
