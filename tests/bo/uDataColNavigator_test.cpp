/*
 * Checks how a navigator keeps its place in a data collection: where it stands after connecting,
 * how it steps over both ends, when it asks for a page, and how it reacts as items come and go.
 * The fixture fills a recording collection with five items and then connects a navigator, so its
 * tests start on index 0. They drive either object and compare three things that can drift apart:
 * the status, the current index and the bookmarked item. The core is started before the first
 * object is made and ended after the references are dropped.
 */
#include "bo/uDataColNavigator.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "TestDataItems.h"
#include "core/KxCoreStartup.h"
#include "fakes/ExceptionText.h"

namespace kx {
namespace {


// Keeps the senders as bare addresses for comparison; their number tells how often the handler
// ran.
struct TSyncListener {
  std::vector<void*> senders;
  void Synchronized(void* Sender) { senders.push_back(Sender); }
};

// A navigator over five items: keys "k0".."k4", IDs "0".."4".
class Navigator : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeKxCore();
    collection_ = MakeRef<TRecordingCollection>();
    for (int i = 0; i < 5; ++i) items_.push_back(Add(i));
    navigator_ = MakeRef<TKxDataCollectionNavigator>();
    // Connected after the items are in, so the navigator starts on item 0. Connected to an empty
    // collection it would start in nsBOF.
    navigator_->SetCollection(Ref<IKxCustomDataCollection>(collection_.get()));
  }
  void TearDown() override {
    // The navigator goes first, so that it no longer listens while Clear empties the collection.
    // The items hold their collection, so they are cleared before the last reference is dropped;
    // the core ends after them.
    navigator_ = nullptr;
    collection_->Clear();
    collection_ = nullptr;
    FinalizeKxCore();
  }

  // The collection owns the item. The returned pointer may still be compared after a test deletes
  // the item, but must not be followed any more.
  TTestItem* Add(int ANumber) {
    auto* item = new TTestItem(Format(u"k%d", {ANumber}), Format(u"%d", {ANumber}));
    collection_->AddItem(item);
    return item;
  }
  // The first item of every prefetched page, in order, and whether the page ran forward.
  std::vector<std::pair<TKxDataItem*, bool>> Pages() {
    std::vector<std::pair<TKxDataItem*, bool>> pages;
    for (const auto& page : collection_->fPrefetched) {
      // Direction is read from the first two items: indices 4, 3 mean backwards. A page of one
      // item or none shows no direction and counts as forward. The indices are looked up now, so
      // read the pages before moving or deleting items.
      const bool forward = page.size() < 2 || collection_->IndexOf(page[1]) > collection_->IndexOf(page[0]);
      pages.emplace_back(page.empty() ? nullptr : page[0], forward);
    }
    return pages;
  }

  Ref<TRecordingCollection> collection_;
  std::vector<TTestItem*> items_;
  Ref<TKxDataCollectionNavigator> navigator_;
};

TEST(NavigatorWithoutCollection, EveryOperationOverTheCollectionRaises3403) {
  InitializeKxCore();
  Ref<TKxDataCollectionNavigator> navigator = MakeRef<TKxDataCollectionNavigator>();
  std::int32_t recno = 0;
  TGetResult result = grOK;
  const std::vector<std::function<void()>> operations = {
      [&] { navigator->SetCurrent(0); },
      [&] { navigator->SetBookmark(nullptr); },
      [&] { navigator->Refresh(); },
      [&] { navigator->Resync(); },
      [&] { navigator->GetCurrentItem(); },
      [&] { navigator->MoveBy(1); },
      [&] { navigator->Move(1); },
      [&] { navigator->MoveFirst(); },
      [&] { navigator->MoveLast(); },
      [&] { navigator->MoveNext(); },
      [&] { navigator->MovePrev(); },
      [&] { navigator->MoveToBOF(); },
      [&] { navigator->MoveToEOF(); },
      [&] { navigator->MoveToNavigatorCountIncOne(); },
      [&] { navigator->MoveFirstBeforeClose(); },
      [&] { navigator->MovePrevAndGetResult(result); },
      [&] { navigator->IsEmpty(); },
      [&] { navigator->IsBOF(); },
      [&] { navigator->IsEOF(); },
      [&] { navigator->GetCount(); },
      [&] { navigator->GetBookmarkBytes(); },
      [&] { navigator->SetBookmarkBytes(TBytes(8)); },
      [&] { navigator->GotoBookmark(TBytes(8), recno); },
      [&] { navigator->InternalFirstGotoID(recno, u"1"); },
      [&] { navigator->SetPositionToID(recno, u"1"); },
      [&] { navigator->SetChanged(u"1"); },
      [&] { navigator->FindInSort(u"a"); },
  };
  // The index goes into the failure message because the lambdas carry no name: 5 would point to
  // MoveBy(1).
  for (std::size_t i = 0; i < operations.size(); ++i)
    EXPECT_EQ(KxErrorOf(operations[i]), u"3403 DataCollectionNotConnected fatal") << i;
  // Its own state stays readable.
  EXPECT_EQ(navigator->GetStatus(), nsBrowse);
  EXPECT_EQ(navigator->GetCurrent(), 0);
  EXPECT_EQ(navigator->GetBookmark(), nullptr);
  // Clearing a bookmark that is already null needs no collection either.
  navigator->ClearBookmark();
  navigator = nullptr;
  FinalizeKxCore();
}

TEST_F(Navigator, ConnectingStandsOnTheFirstItemOrBeforeAnEmptyCollection) {
  EXPECT_EQ(navigator_->GetStatus(), nsBrowse);
  EXPECT_EQ(navigator_->GetCurrent(), 0);
  EXPECT_EQ(navigator_->GetBookmark(), items_[0]);
  EXPECT_EQ(navigator_->GetCurrentItem(), items_[0]);
  EXPECT_EQ(navigator_->GetCount(), 5);
  EXPECT_FALSE(navigator_->IsBOF());
  EXPECT_FALSE(navigator_->IsEOF());

  Ref<TRecordingCollection> empty = MakeRef<TRecordingCollection>();
  // Switching to the empty collection drops the old place: there is no index 0 to stand on, so the
  // status becomes nsBOF. IsBOF and IsEOF then hold together, and a move forward finds nothing and
  // stays in nsBOF.
  navigator_->SetCollection(Ref<IKxCustomDataCollection>(empty.get()));
  EXPECT_EQ(navigator_->GetStatus(), nsBOF);
  EXPECT_TRUE(navigator_->IsEmpty());
  EXPECT_TRUE(navigator_->IsBOF());
  EXPECT_TRUE(navigator_->IsEOF());
  EXPECT_EQ(navigator_->GetCurrentItem(), nullptr);
  navigator_->Move(1);
  EXPECT_EQ(navigator_->GetStatus(), nsBOF);
}

TEST_F(Navigator, MoveByStepsOverTheEndsAndBack) {
  struct TStep {
    int delta;
    TKxNavigatorStatus status;
    int current;
  };
  navigator_->SetCurrent(2);
  // The ends act as positions -1 and 5, while GetCurrent keeps the last real index. From 2, +3
  // reaches 5: nsEOF, current still 2. Then -1 counts from 5 and gives 4, not 1. From 4, -5
  // reaches -1: nsBOF, current still 4, and +1 leads to 0. From nsBOF, +6 crosses all five items
  // to nsEOF, and -5 comes back to 0.
  for (const TStep& step : {TStep{3, nsEOF, 2}, TStep{-1, nsBrowse, 4}, TStep{-5, nsBOF, 4}, TStep{1, nsBrowse, 0},
                            TStep{-1, nsBOF, 0}, TStep{6, nsEOF, 0}, TStep{-5, nsBrowse, 0}}) {
    navigator_->MoveBy(step.delta);
    EXPECT_EQ(navigator_->GetStatus(), step.status) << step.delta;
    EXPECT_EQ(navigator_->GetCurrent(), step.current) << step.delta;
  }
  navigator_->Move(0);
  EXPECT_EQ(navigator_->GetCurrent(), 0);

  navigator_->MoveToEOF();
  EXPECT_EQ(navigator_->GetStatus(), nsEOF);
  navigator_->MoveToBOF();
  EXPECT_EQ(navigator_->GetStatus(), nsBOF);
  navigator_->MoveLast();
  EXPECT_EQ(navigator_->GetCurrent(), 4);
  navigator_->MoveToNavigatorCountIncOne();
  EXPECT_EQ(navigator_->GetStatus(), nsEOF);
  EXPECT_EQ(navigator_->GetCurrentItem(), nullptr);

  // Preset to a value the call would not produce for a good step: moving from 2 to 1 leaves it
  // untouched, and stepping back off item 0 writes grBOF. A caller must set its own result
  // beforehand.
  TGetResult result = grError;
  navigator_->SetCurrent(2);
  navigator_->MovePrevAndGetResult(result);
  EXPECT_EQ(result, grError);
  EXPECT_EQ(navigator_->GetCurrent(), 1);
  navigator_->MoveFirst();
  navigator_->MovePrevAndGetResult(result);
  EXPECT_EQ(result, grBOF);
}

TEST_F(Navigator, SetCurrentChecksTheRangeAndPrefetchesInTheDirectionOfTravel) {
  // Valid indices are 0 to 4, so the count itself is already out of range.
  EXPECT_EQ(KxErrorOf([&] { navigator_->SetCurrent(5); }), u"3400 IndexOutOfBounds fatal");
  EXPECT_EQ(KxErrorOf([&] { navigator_->SetCurrent(-1); }), u"3400 IndexOutOfBounds fatal");

  // Switched on after connecting, so the recorded pages come from the moves below. Coming from 0,
  // the move to 2 is a forward one. On the last item a forward page would hold that item alone, so
  // the page runs back from 4.
  collection_->fNeedPrefetch = true;
  navigator_->SetCurrent(2);  // forward
  navigator_->SetCurrent(2);  // the same place: nothing
  navigator_->SetCurrent(4);  // forward onto the last item: backwards
  navigator_->SetCurrent(1);  // backwards
  using TPages = std::vector<std::pair<TKxDataItem*, bool>>;
  EXPECT_EQ(Pages(), (TPages{{items_[2], true}, {items_[4], false}, {items_[1], false}}));

  // After a status change the same index is taken again, prefetch and all.
  collection_->fPrefetched.clear();
  // Passing the end leaves the current index at 1 and changes just the status. SetCurrent(1)
  // therefore has to compare the status too, or it would take this for the same place and stay in
  // nsEOF. An equal index counts as forward travel.
  navigator_->MoveBy(10);
  navigator_->SetCurrent(1);
  EXPECT_EQ(navigator_->GetStatus(), nsBrowse);
  EXPECT_EQ(Pages(), (TPages{{items_[1], true}}));

  // Closing moves to the first item without prefetching.
  collection_->fPrefetched.clear();
  navigator_->MoveFirstBeforeClose();
  EXPECT_EQ(navigator_->GetCurrent(), 0);
  EXPECT_TRUE(collection_->fPrefetched.empty());
  // Prefetching was held back for the closing move alone; the next ordinary move fetches a page
  // again.
  navigator_->SetCurrent(3);
  EXPECT_EQ(collection_->fPrefetched.size(), 1u);
}

TEST_F(Navigator, TheNavigatorFollowsItsItemThroughChanges) {
  navigator_->SetCurrent(2);
  // Inserting in front shifts the item from index 2 to 3. The index follows and the bookmark stays
  // on the same item.
  collection_->InsertItem(0, new TTestItem(u"new", u"new"));
  EXPECT_EQ(navigator_->GetCurrent(), 3);
  EXPECT_EQ(navigator_->GetBookmark(), items_[2]);

  // Its item deleted: the one that slid into its place.
  collection_->Delete(3);
  EXPECT_EQ(navigator_->GetStatus(), nsBrowse);
  EXPECT_EQ(navigator_->GetCurrent(), 3);
  EXPECT_EQ(navigator_->GetBookmark(), items_[3]);

  // The last item deleted: the new last one.
  navigator_->MoveLast();
  // Five items are left, so the navigator stands on index 4. That index is gone after the
  // deletion, and the place is pulled back to 3.
  collection_->Delete(collection_->GetCount() - 1);
  EXPECT_EQ(navigator_->GetCurrent(), 3);
  EXPECT_EQ(navigator_->GetBookmark(), items_[3]);

  // Outside the rows it does not react.
  navigator_->MoveBy(10);
  collection_->Delete(0);
  EXPECT_EQ(navigator_->GetStatus(), nsEOF);
  EXPECT_EQ(navigator_->GetCurrent(), 3);
}

TEST_F(Navigator, OnSynchronizeTakesOverTheFollowing) {
  TSyncListener listener;
  // With a handler set, the navigator reports a change and leaves its own place alone; moving on
  // is then up to the handler's owner, through Refresh or Resync.
  navigator_->SetOnSynchronize(TNotifyEvent::Of<&TSyncListener::Synchronized>(&listener));
  navigator_->SetCurrent(2);
  collection_->Delete(2);
  ASSERT_EQ(listener.senders.size(), 1u);
  // The cast goes through TObject because a void pointer keeps the address of the base it was made
  // from, and with several bases these addresses can differ.
  EXPECT_EQ(listener.senders[0], static_cast<void*>(static_cast<TObject*>(navigator_.get())));
  // The deleted item's bookmark is cleared at once, so nothing points to the freed item, but index
  // 2 is kept for Refresh to use.
  EXPECT_EQ(navigator_->GetStatus(), nsDeleted);
  EXPECT_EQ(navigator_->GetBookmark(), nullptr);
  EXPECT_EQ(navigator_->GetCurrent(), 2);
  EXPECT_EQ(navigator_->GetBookmarkBytes(), TBytes());
  EXPECT_EQ(navigator_->GetCurrentItem(), nullptr);
  // Nothing to follow any more.
  EXPECT_EQ(KxErrorOf([&] { navigator_->ResyncToBookmark(); }), u"3401 BookmarkNotFound fatal");
  // A refresh takes the item now at the old index.
  navigator_->Refresh();
  EXPECT_EQ(navigator_->GetStatus(), nsBrowse);
  EXPECT_EQ(navigator_->GetBookmark(), items_[3]);

  // An insertion before it: the handler alone hears of it.
  listener.senders.clear();
  collection_->InsertItem(0, new TTestItem(u"new", u"new"));
  EXPECT_EQ(listener.senders.size(), 1u);
  EXPECT_EQ(navigator_->GetCurrent(), 2);
  // The item moved from 2 to 3 with the insertion. Resync looks for the bookmarked item and
  // corrects the index, where Refresh above went by the index.
  navigator_->Resync();
  EXPECT_EQ(navigator_->GetCurrent(), 3);
}

TEST_F(Navigator, BookmarksPositionOnLiveItemsOfTheCollection) {
  std::int32_t recno = -5;
  navigator_->GotoBookmark(items_[3]->AsDataBookmark(), recno);
  EXPECT_EQ(recno, 3);
  EXPECT_EQ(navigator_->GetCurrent(), 3);
  EXPECT_EQ(navigator_->GetBookmarkBytes(), items_[3]->AsDataBookmark());
  navigator_->SetBookmark(items_[1]);
  EXPECT_EQ(navigator_->GetCurrent(), 1);

  // A live item that belongs to no collection: its bookmark can be read but is not found here,
  // hence 3401. Bytes of the wrong length, or of a freed item, fail earlier with EBookmark.
  TTestItem stranger(u"x");
  EXPECT_EQ(KxErrorOf([&] { navigator_->SetBookmark(&stranger); }), u"3401 BookmarkNotFound fatal");
  EXPECT_EQ(KxErrorOf([&] { navigator_->SetBookmarkBytes(stranger.AsDataBookmark()); }),
            u"3401 BookmarkNotFound fatal");
  EXPECT_EQ(MessageOf<EBookmark>([&] { navigator_->SetBookmarkBytes(TBytes(7)); }), u"Invalid bookmark");

  // A bookmark kept by a grid after its item was freed.
  const TBytes stale = items_[4]->AsDataBookmark();
  collection_->Delete(4);
  EXPECT_EQ(MessageOf<EBookmark>([&] { navigator_->SetBookmarkBytes(stale); }), u"Invalid bookmark");
  EXPECT_EQ(navigator_->GetCurrent(), 1);
}

TEST_F(Navigator, PositioningByID) {
  // An unknown ID leaves the caller's 7 alone. ID 0 sits at index 0, so the place before it is -1:
  // recno gets that value, the answer is false and the navigator stays on 2.
  std::int32_t recno = 7;
  EXPECT_FALSE(navigator_->InternalFirstGotoID(recno, u"9"));
  EXPECT_EQ(recno, 7);
  navigator_->SetCurrent(2);
  EXPECT_FALSE(navigator_->InternalFirstGotoID(recno, u"0"));
  EXPECT_EQ(recno, -1);
  EXPECT_EQ(navigator_->GetCurrent(), 2);
  // Just before the item, so that the next fetch yields it.
  EXPECT_TRUE(navigator_->InternalFirstGotoID(recno, u"4"));
  EXPECT_EQ(recno, 3);
  EXPECT_EQ(navigator_->GetCurrent(), 3);

  // Unlike the call above, this one stands on the item itself, index 1. An unknown ID changes
  // neither recno nor the place.
  navigator_->SetPositionToID(recno, u"1");
  EXPECT_EQ(recno, 1);
  EXPECT_EQ(navigator_->GetCurrent(), 1);
  navigator_->SetPositionToID(recno, u"9");
  EXPECT_EQ(recno, 1);

  // SetChanged searches by key.
  navigator_->SetChanged(u"k3");
  navigator_->SetChanged(u"3");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(items_[static_cast<std::size_t>(i)]->Selected(), i == 3) << i;

  EXPECT_EQ(MessageOf<ENotImplemented>([&] { navigator_->FindInSort(u"k1"); }), u"not implemented");
}

TEST_F(Navigator, ANavigatorLetGoNoLongerListens) {
  Ref<TKxDataCollectionNavigator> second = MakeRef<TKxDataCollectionNavigator>();
  second->SetCollection(Ref<IKxCustomDataCollection>(collection_.get()));
  second->SetCurrent(3);
  // Letting go of the last reference must also end the registration, otherwise the deletion below
  // would call into a destroyed object. The fixture's navigator still listens and moves from the
  // deleted item to the next.
  second = nullptr;
  collection_->Delete(0);
  EXPECT_EQ(navigator_->GetBookmark(), items_[1]);
  // Switching collections unregisters from the old one.
  Ref<TRecordingCollection> other = MakeRef<TRecordingCollection>();
  navigator_->SetCollection(Ref<IKxCustomDataCollection>(other.get()));
  // A navigator still tied to the old collection would react here; it stays in nsBOF of the empty
  // one.
  collection_->Delete(0);
  EXPECT_EQ(navigator_->GetStatus(), nsBOF);
  EXPECT_EQ(navigator_->GetCollection().get(), static_cast<IKxCustomDataCollection*>(other.get()));
}

}  // namespace
}  // namespace kx
