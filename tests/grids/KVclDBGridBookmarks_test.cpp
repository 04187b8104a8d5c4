/*
 * Checks the list of selected rows a data-aware grid keeps: when it reports changes, how its array
 * form follows the set, and how it drops bookmarks of deleted records. The tests turn record
 * numbers into bookmarks with BookmarkOf, which moves the data set's cursor, and select them in
 * the grid's list. For the refresh tests a data set that also answers the invalid-bookmark
 * interface replaces the plain one, and its counters show which way the list asked. That exchange
 * comes before OpenData, which fills whatever data set fData holds.
 */
#include <gtest/gtest.h>

#include "DBGridTestSupport.h"
#include "core/KxDictionary.h"
#include "grids/KVclDBGrids.h"

namespace kx::test {
namespace {

using test::TArrayDataSet;

// An array data set that can tell stale bookmarks in one pass and counts both ways of asking.
class TInvalidAwareDataSet : public TArrayDataSet, public IKxOwnGetInvalidBookmaks {
 public:
  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override {
    // The cast picks the interface's own base subobject; with two bases its address differs from
    // that of the data set.
    if (AIID == IKxOwnGetInvalidBookmaks::IID) {
      *AObj = static_cast<IKxOwnGetInvalidBookmaks*>(this);
      return S_OK;
    }
    return TArrayDataSet::QueryInterface(AIID, AObj);
  }
  // Reference counting is switched off: the fixture's unique_ptr owns the object, so releasing an
  // interface reference must not destroy it.
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }
  Ref<IKxHashSet<TBytes>> GetInvalidBookmarks(const Ref<IKxHashSet<TBytes>>& ABookmarkList) override {
    ++InterfaceCalls;
    Ref<IKxHashSet<TBytes>> invalid = CFxHashSetFactory<TBytes>::New(0);
    ABookmarkList->Each([&](const TBytes& b) {
      // The qualified call bypasses the override below, so ValidCalls counts just the questions
      // that come from outside.
      if (!TArrayDataSet::BookmarkValid(b)) invalid->Add(b);
    });
    for (const TBytes& extra : ExtraInvalid) invalid->Add(extra);
    return invalid;
  }
  bool BookmarkValid(const TBookmark& ABookmark) const override {
    ++ValidCalls;
    return TArrayDataSet::BookmarkValid(ABookmark);
  }
  int InterfaceCalls = 0;
  mutable int ValidCalls = 0;
  // Bookmarks the data set reports stale although the list never held them.
  std::vector<TBytes> ExtraInvalid;
};

struct ChangeCounter {
  int Count = 0;
  static void Handle(void* AData, void*) { ++static_cast<ChangeCounter*>(AData)->Count; }
  TNotifyEvent Event() { return TNotifyEvent(&Handle, this); }
};

class BookmarkListTest : public DBGridTest {
 protected:
  // The bookmark of record ARecNo (counted from 1).
  TBookmark BookmarkOf(int ARecNo) {
    fData->SetRecNo(ARecNo);
    return fData->GetBookmark();
  }
  void UseInvalidAwareData() {
    // The source lets go of the old data set first, because the move assignment into fData
    // destroys it.
    fSource->SetDataSet(nullptr);
    auto data = std::make_unique<TInvalidAwareDataSet>();
    fAware = data.get();
    fData = std::move(data);
    fSource->SetDataSet(fData.get());
  }
  TInvalidAwareDataSet* fAware = nullptr;
};

TEST_F(BookmarkListTest, OnChangeWaitsForTheBracketExceptForARemoval) {
  OpenData(6);
  TBookmarkList& list = MakeGrid().SelectedRows();
  ChangeCounter changes;
  list.OnChange = changes.Event();

  list.SetSelected(BookmarkOf(1), true);
  EXPECT_EQ(changes.Count, 1);
  // Inside the bracket two selections stay silent, the removal of record 1 takes the count from 1
  // to 2, and EndUpdate reports the selections together as the third change. Records 2 and 3
  // remain.
  list.BeginUpdate();
  list.SetSelected(BookmarkOf(2), true);
  list.SetSelected(BookmarkOf(3), true);
  EXPECT_EQ(changes.Count, 1);
  list.SetSelected(BookmarkOf(1), false);  // a removal reports at once
  EXPECT_EQ(changes.Count, 2);
  list.EndUpdate();
  EXPECT_EQ(changes.Count, 3);
  list.EndUpdate();  // unbalanced: nothing to end
  EXPECT_EQ(changes.Count, 3);
  EXPECT_EQ(list.Count(), 2);

  // Setting what already holds, or an empty bookmark, changes nothing.
  list.SetSelected(BookmarkOf(2), true);
  list.SetSelected(TBookmark(), true);
  fData->SetRecNo(2);
  list.SetCurrentRowSelected(true);
  EXPECT_EQ(changes.Count, 3);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_TRUE(list.CurrentRowSelected());

  list.Clear();
  EXPECT_EQ(changes.Count, 4);
  EXPECT_TRUE(list.ToArray().empty());
  list.Clear();  // already empty: silent
  EXPECT_EQ(changes.Count, 4);
}

TEST_F(BookmarkListTest, TheCurrentRowNeedsAnActiveLink) {
  OpenData(3);
  // The grid is left unbound here, so its data link is inactive and both the query and the setter
  // have to raise.
  TBookmarkList& list = MakeGrid(400, 260, false).SelectedRows();
  for (auto action : {std::function<void()>([&] { (void)list.CurrentRowSelected(); }),
                      std::function<void()>([&] { list.SetCurrentRowSelected(true); })}) {
    try {
      action();
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidGridOperation& e) {
      EXPECT_EQ(e.Message(), u"Cannot perform this operation on a closed dataset");
    }
  }
  fGrid->SetDataSource(fSource.get());
  list.SetCurrentRowSelected(true);
  EXPECT_EQ(list.Count(), 1);
  fData->Close();  // the link goes inactive: the selection goes
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(BookmarkListTest, ArrayFormFollowsTheSetAndSomeOneNeedsASelection) {
  OpenData(5);
  TBookmarkList& list = MakeGrid().SelectedRows();
  EXPECT_THROW((void)list.SomeOne(), EAssertionFailed);
  list.SetSelected(BookmarkOf(2), true);
  list.SetSelected(BookmarkOf(4), true);
  ASSERT_EQ(list.ToArray().size(), 2u);
  EXPECT_TRUE(list.Find(list.SomeOne()));
  // The position is left open, as the array comes from a set; -1 stands for a bookmark that is not
  // in it.
  EXPECT_GE(list.IndexOfInArray(BookmarkOf(4)), 0);
  EXPECT_EQ(list.IndexOfInArray(BookmarkOf(3)), -1);
  list.SetSelected(BookmarkOf(2), false);
  ASSERT_EQ(list.ToArray().size(), 1u);  // the cache was dropped
  EXPECT_EQ(list.ToArray()[0], BookmarkOf(4));
  list.Clear();
  EXPECT_TRUE(list.ToArray().empty());
}

TEST_F(BookmarkListTest, DeleteRemovesEverySelectedRecord) {
  OpenData(6);
  TBookmarkList& list = MakeGrid().SelectedRows();
  ChangeCounter changes;
  for (int recNo : {2, 4, 5}) list.SetSelected(BookmarkOf(recNo), true);
  // Attached after the selections, so the count of 3 comes from the deletion alone, one report for
  // each removed bookmark.
  list.OnChange = changes.Event();
  list.Delete();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(changes.Count, 3);
  ASSERT_EQ(fData->RowCount(), 3);
  std::vector<int> ids;
  for (fData->First(); !fData->Eof(); fData->Next()) ids.push_back(fData->FieldByName(u"ID")->AsInteger());
  EXPECT_EQ(ids, (std::vector<int>{1, 3, 6}));
}

TEST_F(BookmarkListTest, RefreshAsksTheDataSetOnceUnlessOneBookmarkIsSelected) {
  struct Case {
    std::vector<int> Selected;
    int InterfaceCalls;
    bool AskedOneByOne;
  };
  // An empty selection still asks through the interface once, a single bookmark goes through
  // BookmarkValid instead, and three share one interface call. Record 3 is held in the last two
  // cases, so their counts drop from 1 to 0 and from 3 to 2.
  for (const Case& c : {Case{{}, 1, false}, Case{{3}, 0, true}, Case{{2, 3, 5}, 1, false}}) {
    SCOPED_TRACE(c.Selected.size());
    UseInvalidAwareData();
    OpenData(6);
    TBookmarkList& list = MakeGrid().SelectedRows();
    for (int recNo : c.Selected) list.SetSelected(BookmarkOf(recNo), true);
    // Record 3 goes away behind the grid's back.
    fData->SetRecNo(3);
    fData->Delete();
    // Reset here so that questions asked while selecting and deleting do not count towards the
    // refresh.
    fAware->ValidCalls = 0;
    const bool removed = list.Refresh();
    EXPECT_EQ(fAware->InterfaceCalls, c.InterfaceCalls);
    EXPECT_EQ(fAware->ValidCalls > 0, c.AskedOneByOne);
    const bool heldThree = std::find(c.Selected.begin(), c.Selected.end(), 3) != c.Selected.end();
    EXPECT_EQ(removed, heldThree);
    EXPECT_EQ(list.Count(), static_cast<int>(c.Selected.size()) - (heldThree ? 1 : 0));
    // The grid goes before the next round replaces the data set and makes a new grid on the same
    // form.
    delete fGrid;
    fGrid = nullptr;
    fData->Close();
  }
}

TEST_F(BookmarkListTest, RemovingABookmarkThatIsNotSelectedFails) {
  UseInvalidAwareData();
  OpenData(4);
  TBookmarkList& list = MakeGrid().SelectedRows();
  list.SetSelected(BookmarkOf(1), true);
  // Two bookmarks are needed to take the interface path; with one selected, Refresh would not see
  // ExtraInvalid at all.
  list.SetSelected(BookmarkOf(2), true);
  fAware->ExtraInvalid.push_back(TBytes{9, 9, 9, 9});
  try {
    list.Refresh();
    ADD_FAILURE() << "no exception";
  } catch (const EListError& e) {
    // The text is compared with its placeholder still in place: the exception carries the message
    // unformatted.
    EXPECT_EQ(e.Message(), u"List index out of bounds (%d)");
  }
}

}  // namespace
}  // namespace kx::test
