// The business data grid's selected rows: the bookmark list helper, the change bracket, the
// selection in data-set order, and the text routines of the number input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "BizGridsTestSupport.h"
#include "controls/StyledControlsTest.h"
#include "app/KxScriptedDialogs.h"
#include "core/uKxError.h"
#include "persist/uKxParameters.h"
#include "bizgrids/uHelperTBookMarkList.h"
#include "bizgrids/uKxInfoGridPanel.h"
#include "dialogs/fConfirm.h"
#include "bo/uDataCol.h"
#include "bo/uKxValues.h"
#include "platform/rtl/Lists.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"
#include "data/uKxObjectDataSet.h"
#include "fakes/ArrayDataSet.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/NumberText.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test {
namespace {

using fakes::TFakeBusinessObject;
using fakes::TFakeMoniker;

// Drives a multi-select grid over rows kept in a small framework data set and compares the
// selected rows, cursor, reports and dialogs with expected ones. The data set's flags choose how
// the grid reaches its rows, and the parameterised tests repeat the same steps for four such
// strategies. Flags, filter and seed rows must be set before the data set is opened and given to
// the grid. Later fixtures build on the first one, adding scripted dialogs for deletes and a grid
// whose key and mouse handlers can be called directly; the closing tests also paint the grid and
// read pixels.
const TGUID kRowClass = KRLGuid::ToGuid(u"{5D2A9E41-7C03-4B8F-9E16-2A7F0C4D8B35}");

std::string Utf8(const String& AText) { return StringToUtf8(AText); }

// A framework data set filled from a prepared list, whose flags switch sequencing, paging and
// delete consent. It is a plain member of the fixture, so its lifetime follows the fixture and not
// the interface references taken to it.
class TRowsDataSet : public TKxObjectDataSet, public IKxPagingDataSet {
 public:
  TRowsDataSet() : TKxObjectDataSet(nullptr) {}
  // While paging, the data set answers the paging interface.
  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override {
    // With the flag off the request falls through to the base class, so the same object looks like
    // a data set without paging.
    if (paging && FindInterface<TRowsDataSet, IKxPagingDataSet>(this, AIID, AObj)) return S_OK;
    return TKxObjectDataSet::QueryInterface(AIID, AObj);
  }
  // Both counting methods answer -1 and count nothing: the last interface reference to go must not
  // free an object that the fixture holds by value.
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }
  ~TRowsDataSet() override {
    try {
      // Destructors are noexcept by default, so an exception leaving Close here would end the
      // whole test program.
      Close();
    } catch (...) {
    }
  }
  void DoOpen() override {
    // The base class opens first, because the monikers are added to an open data set. Rows must
    // therefore be in seed before Open, and a second Open would add them again.
    TKxObjectDataSet::DoOpen();
    for (const auto& moniker : seed) AddMoniker(moniker);
  }
  // The flag can only take sequencing away: with it set, the base class still decides.
  bool IsSequenced() const override { return sequenced && TKxObjectDataSet::IsSequenced(); }
  // A filter handler that keeps every row: what matters is that one is installed.
  void KeepAll(TDataSet*, bool& AAccept) { AAccept = true; }
  // The rows whose deletion needs the user's consent, asked through the validate event.
  void ValidateDeleteItem(TKxDataItem* AItem) override {
    // Without the flag or without a handler the base class does the check. The mass delete is
    // expected to install a handler for its run, and that is how the question reaches the user.
    if (askConsent && OnValidateDelete) {
      bool perform = true;
      OnValidateDelete(this, u"Záznam je použitý.", perform);
      // EAbort is the silent kind of refusal: it stops this row's deletion without an error to
      // report.
      if (!perform) throw EAbort(u"refused");
      // A row the handler has agreed to skips the base class check.
      return;
    }
    TKxObjectDataSet::ValidateDeleteItem(AItem);
  }
  // The rows to show, in record order: the first entry becomes record 1.
  std::vector<Ref<IKxBusinessMoniker>> seed;
  bool sequenced = true;
  bool paging = false;
  bool askConsent = false;
};

// The ways the grid reaches the rows of a framework data set.
enum class TStrategy { Sequenced, Filtered, NotSequenced, Paging };
// The names go into test names and traces. One contains a space, which the suites replace because
// a test name may not hold one.
const char* Name(TStrategy AStrategy) {
  switch (AStrategy) {
    case TStrategy::Sequenced:
      return "sequenced";
    case TStrategy::Filtered:
      return "filtered";
    case TStrategy::NotSequenced:
      return "not sequenced";
    case TStrategy::Paging:
      return "paging";
  }
  return "?";
}
// Each parameterised suite runs once per entry, so a strategy added to the enumeration is tested
// only when it is listed here too.
constexpr TStrategy kStrategies[] = {TStrategy::Sequenced, TStrategy::Filtered, TStrategy::NotSequenced,
                                     TStrategy::Paging};

// Counts the change notifications of a list.
struct TChangeCounter {
  int count = 0;
  void Changed(void*) { ++count; }
};

// Counts the grid's reports of a finished selection change and keeps the IDs of the last one.
struct TSelectionReports {
  int count = 0;
  std::vector<std::string> ids;
  // Keeps only the last report. The IDs are sorted because the selection does not promise an
  // order, so the tests can compare with a fixed list.
  void Changed(TObject*, TStrings* AIDs) {
    ++count;
    ids.clear();
    for (int i = 0; i < AIDs->Count(); ++i) ids.push_back(StringToUtf8(AIDs->Get(i)));
    std::sort(ids.begin(), ids.end());
  }
  // The event holds a pointer to this object, so the object must outlive the grid's use of the
  // handler or the handler must be cleared first.
  TKxDbGridAfterSelectionChangedEvent Event() { return TKxDbGridAfterSelectionChangedEvent::Of<&TSelectionReports::Changed>(this); }
};

class KxDBGridSelection : public BizGridTest {
 protected:
  // The class and its one field are made known to the object space first; the data set is then
  // told where to find that space and which class its rows have. Opening it relies on both.
  void SetUp() override {
    BizGridTest::SetUp();
    fSpace->Dummy(kRowClass)->AddField(u"S_NAME", 1, dtString);
    fData.SetOnGetObjectSpace(TKxOnGetObjectSpaceEvent::Of<&KxDBGridSelection::GiveSpace>(this));
    fData.SetBusinessObjectCLSID(KRLGuid::Pack(kRowClass));
  }
  void TearDown() override {
    // The reports a test listened to with a local end with it.
    if (fGrid != nullptr) fGrid->AfterSelectionChanged = nullptr;
    // The data set is a member of the fixture, so it is taken off the source before the base class
    // clears away the form and the grid.
    fSource->SetDataSet(nullptr);
    BizGridTest::TearDown();
  }
  // ARows rows "Row 1" .. "Row n" with the IDs "0000000001" ..; the grid multi-selects over them.
  TTestKxDBGrid& OpenRows(int ARows) {
    // Each object is stored under its ID and handed over as a moniker. The loop runs before Open,
    // which copies the seed into the data set.
    for (int i = 1; i <= ARows; ++i) {
      Ref<TFakeBusinessObject> row = fSpace->Store(kRowClass, Id(i));
      row->AddField(u"S_NAME", 1, dtString);
      row->Value(u"S_NAME")->SetAsString(u"Row " + IntToStr(i));
      fData.seed.push_back(MakeRef<TFakeMoniker>(row));
    }
    fData.Open();
    fData.First();
    fSource->SetDataSet(&fData);
    MakeGrid();
    AddColumn(u"S_NAME", u"Názov");
    // Set last, once the grid has its data and its column; the selection tests need more than one
    // row to stay selected.
    fGrid->SetMultiSelect(true);
    return *fGrid;
  }
  // Eight zeros and at least two digits: 7 gives "0000000007" and 10 gives "0000000010". From 100
  // on the text has eleven characters; it is still unique, but text order then no longer follows
  // row order.
  static String Id(int ARow) { return String(u"00000000") + (ARow < 10 ? u"0" : u"") + IntToStr(ARow); }
  // The bookmark of row ARow (1-based); the cursor stays.
  TBookmark BookmarkOf(int ARow) {
    // A bookmark can be taken only of the current record, so the cursor goes to the row and back.
    // ARow must be an existing record number.
    const TBookmark saved = fData.GetBookmark();
    fData.SetRecNo(ARow);
    TBookmark result = fData.GetBookmark();
    fData.GotoBookmark(saved);
    return result;
  }
  void Select(std::initializer_list<int> ARows) {
    // Each row is a change of its own, so a listener gets one report per newly selected row unless
    // a change bracket is open around the call.
    for (int row : ARows) TBookmarkListHelper::SelectBookmark(fGrid->SelectedRows(), BookmarkOf(row));
  }
  // The row numbers of a list of bookmarks, in list order.
  std::vector<int> RowsOf(const Ref<IKxBookmarkList>& AList) {
    std::vector<int> rows;
    // Each bookmark is turned into a row number by going to it, so the list's order is kept and
    // the cursor is put back at the end.
    const TBookmark saved = fData.GetBookmark();
    for (int i = 0; i < AList->GetCount(); ++i) {
      fData.GotoBookmark(AList->GetItem(i));
      rows.push_back(fData.RecNo());
    }
    fData.GotoBookmark(saved);
    return rows;
  }
  // The rows under AStrategy; the strategy is set before the grid sees the data set.
  TTestKxDBGrid& OpenRows(int ARows, TStrategy AStrategy) {
    // Filtered and NotSequenced both get a filter handler; they differ only in the flag set below.
    // Sequenced and Paging have no filter.
    if (AStrategy == TStrategy::Filtered || AStrategy == TStrategy::NotSequenced) {
      fData.SetOnFilterRecord(TFilterRecordEvent::Of<&TRowsDataSet::KeepAll>(&fData));
    }
    // Sequenced and Filtered leave the flag on. NotSequenced and Paging turn it off, and Paging
    // also answers the paging interface.
    fData.sequenced = AStrategy == TStrategy::Sequenced || AStrategy == TStrategy::Filtered;
    fData.paging = AStrategy == TStrategy::Paging;
    return OpenRows(ARows);
  }
  std::vector<int> SelectedRowNumbers() {
    Ref<IKxBookmarkList> sorted = CFxSpecializedCollectionsFactory::NewBookmarkList();
    fGrid->FillSortedListFromSelectedRows(sorted);
    // An empty selection is answered as empty whatever the fill has put into the list, since the
    // sorted lists may hold the current row when nothing is selected.
    return fGrid->SelectedRows().Count() == 0 ? std::vector<int>{} : RowsOf(sorted);
  }
  // The row colours of the styles, each row state its own, and the grid's other colours.
  static constexpr TColor kActiveSelected = 0xA0522D, kInactiveSelected = 0xDCB48C, kCurrent = 0xF0D2B4,
                          kPlain = 0xFFFFFF;
  // Gives the row states colours that a test can tell apart by a single pixel. A selected current
  // row has the same background focused or not, while other selected rows have a different one for
  // each case.
  void InstallPalette() {
    Ref<TFakeStyleManager> manager = MakeRef<TFakeStyleManager>();
    manager->fColors = {{u"acl_ActiveSelectedRecordHavingFocusBack", kActiveSelected},
                        {u"acl_ActiveSelectedRecordWithoutFocusBack", kActiveSelected},
                        {u"acl_InactiveSelectedRecordHavingFocusBack", 0xE6C8AA},
                        {u"acl_InactiveSelectedRecordWithoutFocusBack", kInactiveSelected},
                        {u"acl_ActiveRecordHavingFocusBack", kCurrent},
                        {u"acl_ActiveRecordWithoutFocusBack", kCurrent},
                        {u"acl_InactiveRecordHavingFocusBack", kPlain},
                        {u"acl_ActiveSelectedRecordHavingFocusFont", 0xFFFFFF},
                        {u"acl_ActiveSelectedRecordWithoutFocusFont", 0xFFFFFF},
                        {u"acl_InactiveSelectedRecordHavingFocusFont", 0x000000},
                        {u"acl_InactiveSelectedRecordWithoutFocusFont", 0x000000},
                        {u"acl_ActiveRecordHavingFocusFont", 0x000000},
                        {u"acl_ActiveRecordWithoutFocusFont", 0x000000},
                        {u"acl_InactiveRecordHavingFocusFont", 0x202020},
                        {u"acl_GridLineColor", 0xE0E0E0},
                        {u"acl_GridBackgroundColor", 0xFFFFFF},
                        {u"acl_GridFixedBorderColor", 0xC8C8C8},
                        {u"acl_GridFixedColor", 0xF0F0F0},
                        {u"acl_BlankColor", 0xF7F7F7},
                        {u"acl_StyleFontColor", 0x303030}};
    // The grid asks the context for the style manager, so the palette has to be registered before
    // the painting that is to use it.
    fServices->context->RegisterExtension(IKxTollanStyleManagerACe::IID,
                                          Ref<IInterface>(static_cast<IKxTollanStyleManagerACe*>(manager.get())));
  }
  TRowsDataSet fData;
};

// The selection by strategy, one fresh grid per case.
class KxDBGridSelectionStrategies : public KxDBGridSelection,
                                    public ::testing::WithParamInterface<TStrategy> {};

TEST_P(KxDBGridSelectionStrategies, SelectUnselectAndInvert) {
  TTestKxDBGrid& grid = OpenRows(10, GetParam());
  // A filter alone does not stop the grid from calling the data set sequenced; only the last two
  // strategies do.
  const bool sequenced = GetParam() == TStrategy::Sequenced || GetParam() == TStrategy::Filtered;
  EXPECT_EQ(grid.IsDataSetSequenced(), sequenced);
  fData.SetRecNo(3);
  // The list is separated by semicolons. The last ID belongs to no row and is passed over, so two
  // rows are counted and not three.
  EXPECT_EQ(grid.SelectRows(Id(2) + u";" + Id(7) + u";0000000099"), 2);
  EXPECT_EQ(SelectedRowNumbers(), (std::vector<int>{2, 7}));
  EXPECT_EQ(fData.RecNo(), 3) << "the cursor stays";

  TStringList ids;
  // The unsorted fill promises no order, so the list is sorted before comparing; the sorted fill
  // after it is compared as it comes.
  grid.FillListFromSelectedRows(&ids, false);
  ids.Sort();
  EXPECT_EQ(Utf8(ids.GetCommaText()), Utf8(Id(2) + u"," + Id(7)));
  grid.FillSortedStringsFromSelectedRows(&ids);
  EXPECT_EQ(Utf8(ids.GetCommaText()), Utf8(Id(2) + u"," + Id(7)));

  grid.InvertSelectedRows();
  // Ten rows without 2 and 7 leave eight.
  EXPECT_EQ(SelectedRowNumbers(), (std::vector<int>{1, 3, 4, 5, 6, 8, 9, 10}));

  TKxParameters params;
  // The same IDs can come as parameters, one string parameter per row.
  for (int row : {4, 9}) {
    TKxParameter* param = TKxParameter::CreateFromDataType(dtString, u"ID");
    param->SetAsString(Id(row));
    params.Add(param);
  }
  // The answer is the number of rows still selected, not the number taken out: 8 - 2 = 6.
  EXPECT_EQ(grid.UnSelectRows(&params), 6);
  EXPECT_EQ(SelectedRowNumbers(), (std::vector<int>{1, 3, 5, 6, 8, 10}));

  // Six rows are already selected; the answer is again the whole selection, 10, and not the four
  // rows added.
  EXPECT_EQ(grid.SelectAll(), 10);
  EXPECT_EQ(grid.UnselectAll(), 0) << "a framework data set answers 0";
  EXPECT_EQ(grid.SelectedRows().Count(), 0);
  EXPECT_EQ(fData.RecNo(), 3);
}

TEST_P(KxDBGridSelectionStrategies, ASelectionOfManyRowsIsReportedOnceWithWaitTexts) {
  TTestKxDBGrid& grid = OpenRows(250, GetParam());
  // The scripted dialogs record the wait window calls. They replace the dialogs in use and are
  // taken out again before the record is read.
  Ref<TKxScriptedDialogs> dialogs = MakeRef<TKxScriptedDialogs>();
  SetDialogs(Ref<IKxDialogs>(static_cast<IKxDialogs*>(dialogs.get())));
  TSelectionReports fired;
  grid.AfterSelectionChanged = fired.Event();
  EXPECT_EQ(grid.SelectAll(), 250);
  // Selecting 250 rows must not raise 250 reports; the whole run counts as one change.
  EXPECT_EQ(fired.count, 1);
  EXPECT_EQ(fired.ids.size(), 250u) << "the event gets the IDs of the selected rows";
  SetDialogs(nullptr);
  std::vector<std::string> waits;
  // Turns the recorded calls into lines of text. Other kinds of call are left out, so the
  // comparison below sees only the wait window, in call order.
  for (const TKxDialogCall& call : dialogs->Calls()) {
    if (call.Kind == TKxDialogKind::StartWaitWin) waits.push_back("start " + Utf8(call.Caption) + " / " + Utf8(call.Text));
    if (call.Kind == TKxDialogKind::SetWaitWinText) waits.push_back(Utf8(call.Text));
    if (call.Kind == TKxDialogKind::StopWaitWin) waits.push_back("stop " + std::to_string(call.TimeOut));
  }
  // The collection is visited by index from row 0; a walk reports after every 100 rows.
  const std::vector<std::string> expected =
      GetParam() == TStrategy::Sequenced
          ? std::vector<std::string>{"start Odznačovanie záznamov / Označovanie záznamov v gride",
                                     "Označovanie záznamov v gride: 1", "Označovanie záznamov v gride: 101",
                                     "Označovanie záznamov v gride: 201", "stop 100"}
          : std::vector<std::string>{"start Odznačovanie záznamov / Označovanie záznamov v gride",
                                     "Označovanie záznamov v gride: 100", "Označovanie záznamov v gride: 200",
                                     "stop 100"};
  EXPECT_EQ(waits, expected);
}

// The strategy's name becomes the end of the test's name, so a failure tells at once which way of
// reaching the rows broke.
INSTANTIATE_TEST_SUITE_P(Strategies, KxDBGridSelectionStrategies, ::testing::ValuesIn(kStrategies),
                         [](const auto& AInfo) {
                           std::string name = Name(AInfo.param);
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// An empty parameter list and no list at all mean different things: the empty one selects nothing,
// nullptr selects every row. Without a data set, selecting answers 0, but the question about
// sequencing is an error.
TEST_F(KxDBGridSelection, ParamsErrorsAndPagingGuards) {
  TTestKxDBGrid& grid = OpenRows(4);
  TKxParameters empty;
  EXPECT_EQ(grid.SelectRowsFromParams(&empty), 0);
  EXPECT_EQ(grid.UnSelectRows(&empty), 0);
  TKxParameters numbers;
  // Only string parameters can hold IDs, so an integer one has to be refused with this message,
  // before anything is selected.
  numbers.Add(TKxParameter::CreateFromDataType(dtInteger, u"N"));
  try {
    grid.SelectRowsFromParams(&numbers);
    ADD_FAILURE() << "numbers are not IDs";
  } catch (const KxError& e) {
    EXPECT_EQ(Utf8(e.Message()), "Selecting rows based on params works only for IDs");
  }
  EXPECT_EQ(grid.SelectedRows().Count(), 0);
  // No list stands for all rows, here the four opened above.
  EXPECT_EQ(grid.SelectRowsFromParams(nullptr), 4);
  fSource->SetDataSet(nullptr);
  // With the data set gone there is nothing to look the ID up in, and the call answers 0 instead
  // of raising an error.
  EXPECT_EQ(grid.SelectRows(u"x"), 0);
  EXPECT_EQ(grid.UnSelectRows(nullptr), 0);
  try {
    grid.IsDataSetSequenced();
    ADD_FAILURE() << "no data set";
  } catch (const KxError& e) {
    EXPECT_EQ(Utf8(e.Message()),
              "Checking if dataset is sequenced requires DataSource and DataSource.DataSet to be assigned.");
  }
}

// Runs select, unselect and toggle from every starting state. A change notification is due only
// when the row really changes state; an empty bookmark changes nothing and brings none.
TEST_F(KxDBGridSelection, HelperChangesTheSetOnlyWhenTheRowChangesState) {
  TTestKxDBGrid& grid = OpenRows(3);
  const TBookmark one = BookmarkOf(1);
  const TBookmark two = BookmarkOf(2);
  using TOp = void (*)(TBookmarkList&, const TBookmark&);
  const struct {
    const char* name;
    std::vector<TBookmark> before;
    // The three helper methods have the same signature, so a pointer to one is enough for a case.
    TOp op;
    TBookmark bookmark;
    int countAfter;
    int notifications;
  } cases[] = {
      {"select a new row", {}, &TBookmarkListHelper::SelectBookmark, one, 1, 1},
      {"select a selected row", {one}, &TBookmarkListHelper::SelectBookmark, one, 1, 0},
      {"select no bookmark", {one}, &TBookmarkListHelper::SelectBookmark, TBookmark(), 1, 0},
      {"unselect a selected row", {one, two}, &TBookmarkListHelper::UnselectBookmark, one, 1, 1},
      {"unselect an unselected row", {two}, &TBookmarkListHelper::UnselectBookmark, one, 1, 0},
      {"unselect no bookmark", {two}, &TBookmarkListHelper::UnselectBookmark, TBookmark(), 1, 0},
      {"toggle an unselected row", {two}, &TBookmarkListHelper::ToggleBookmark, one, 2, 1},
      {"toggle a selected row", {one, two}, &TBookmarkListHelper::ToggleBookmark, one, 1, 1},
      {"toggle no bookmark", {two}, &TBookmarkListHelper::ToggleBookmark, TBookmark(), 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TChangeCounter counter;  // outlives the list, which reports its clearing
    // A list of the test's own, so the grid's selection and its reports stay out of the count.
    TBookmarkList list(&grid);
    // The starting rows go in before the handler is attached, so the counter sees only the
    // operation under test.
    for (const TBookmark& b : c.before) TBookmarkListHelper::SelectBookmark(list, b);
    list.OnChange = TNotifyEvent::Of<&TChangeCounter::Changed>(&counter);
    c.op(list, c.bookmark);
    EXPECT_EQ(list.Count(), c.countAfter);
    EXPECT_EQ(counter.count, c.notifications);
  }
}

// Toggling row 3 twice must leave the list as it was. AddAll then joins two lists that share row
// 2.
TEST_F(KxDBGridSelection, ToggleTwiceAndAddAll) {
  TTestKxDBGrid& grid = OpenRows(4);
  TChangeCounter counter;
  TBookmarkList list(&grid);
  TBookmarkListHelper::SelectBookmark(list, BookmarkOf(2));
  TBookmarkListHelper::ToggleBookmark(list, BookmarkOf(3));
  TBookmarkListHelper::ToggleBookmark(list, BookmarkOf(3));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_TRUE(list.Find(BookmarkOf(2)));

  TBookmarkList source(&grid);
  for (int row : {1, 2, 4}) TBookmarkListHelper::SelectBookmark(source, BookmarkOf(row));
  list.OnChange = TNotifyEvent::Of<&TChangeCounter::Changed>(&counter);
  TBookmarkListHelper::AddAll(list, source);
  // Row 2 joined with rows 1, 2 and 4 gives three different rows, since a bookmark already present
  // is not added twice.
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(counter.count, 3) << "one notification per bookmark added, present or not";
  EXPECT_EQ(source.Count(), 3);
}

// The rows are selected as 9, 2, 5 and must come back as 2, 5, 9, in the order of the data set.
TEST_F(KxDBGridSelection, SortedSelectionIsInDataSetOrderAndCachedUntilTheSelectionChanges) {
  TTestKxDBGrid& grid = OpenRows(10);
  Select({9, 2, 5});
  EXPECT_EQ(RowsOf(grid.GetSortedSelectedRows()), (std::vector<int>{2, 5, 9}));
  // Holding this reference keeps the old list alive, so after the next selection a new list cannot
  // sit at the same address and the comparison of pointers can be relied on.
  const Ref<IKxBookmarkList> cached = grid.GetSortedSelectedRows();
  EXPECT_EQ(cached.get(), grid.GetSortedSelectedRows().get());
  Select({7});
  EXPECT_NE(cached.get(), grid.GetSortedSelectedRows().get());
  EXPECT_EQ(RowsOf(grid.GetSortedSelectedRows()), (std::vector<int>{2, 5, 7, 9}));
}

TEST_F(KxDBGridSelection, SortedSelectionWithTheCurrentRow) {
  TTestKxDBGrid& grid = OpenRows(6);
  fData.SetRecNo(4);
  // With this option the current row belongs to the sorted list even when it is not selected, but
  // only there.
  grid.SetAddActualBookmarkToSortedSelectedRows(true);
  EXPECT_EQ(RowsOf(grid.GetSortedSelectedRows()), (std::vector<int>{4})) << "no selection: the current row alone";
  // The sorted list is kept between calls; dropping it makes the next call build it anew for the
  // changed selection.
  grid.DropSortedSelectedRows();
  Select({6, 1, 4});
  // Row 4 is both current and selected and must appear once: rows 6, 1 and 4 give three entries,
  // not four.
  EXPECT_EQ(RowsOf(grid.GetSortedSelectedRows()), (std::vector<int>{1, 4, 6})) << "a selected current row once";
  EXPECT_EQ(grid.SelectedRows().Count(), 3) << "the grid's own selection is not changed";
  grid.DropSortedSelectedRows();
  grid.SetAddActualBookmarkToSortedSelectedRows(false);
  // With the option off, moving to the unselected row 3 must not bring that row into the list.
  fData.SetRecNo(3);
  EXPECT_EQ(RowsOf(grid.GetSortedSelectedRows()), (std::vector<int>{1, 4, 6}));
}

TEST_F(KxDBGridSelection, SortedSelectionNeedsAFrameworkDataSet) {
  test::TArrayDataSet data;
  data.FieldDefs().Add(u"ID", ftInteger);
  data.Open();
  data.AppendRecord({1});
  fSource->SetDataSet(&data);
  TTestKxDBGrid& grid = MakeGrid();
  // Sorting needs what only a framework data set offers, so over the plain array data set the call
  // ends in a cast error instead of an unsorted list.
  EXPECT_THROW(grid.GetSortedSelectedRows(), EInvalidCast);
  // The data set is local and ends before the fixture's TearDown, so it has to leave the source
  // here.
  fSource->SetDataSet(nullptr);
}

// Begin and End nest and only the outermost End reports. Row 1 alone gives report 1; rows 2 and 3
// inside two brackets and row 4 inside the outer one share report 2.
TEST_F(KxDBGridSelection, AfterSelectionChangedFiresOncePerOuterBracket) {
  TTestKxDBGrid& grid = OpenRows(5);
  TSelectionReports fired;
  grid.AfterSelectionChanged = fired.Event();
  Select({1});
  EXPECT_EQ(fired.count, 1) << "a change outside any bracket is reported at once";
  grid.BeginSelectedRowsChange();
  grid.BeginSelectedRowsChange();
  Select({2, 3});
  grid.EndSelectedRowsChange();
  // The inner End closes nothing yet, because the outer bracket is still open.
  EXPECT_EQ(fired.count, 1);
  Select({4});
  grid.EndSelectedRowsChange();
  EXPECT_EQ(fired.count, 2);
  EXPECT_EQ(fired.ids, (std::vector<std::string>{"0000000001", "0000000002", "0000000003", "0000000004"}))
      << "the selection as it is when the bracket closes";
  // Row 4 is selected already, so the set does not change and closing the bracket has nothing to
  // report.
  grid.BeginSelectedRowsChange();
  Select({4});  // already selected: no change
  grid.EndSelectedRowsChange();
  EXPECT_EQ(fired.count, 2) << "a bracket without a change reports nothing";
}

// Replacement runs from left to right and does not look at text already handled: in "aaa" the
// first "aa" becomes "b" and the last "a" stays. For the same reason "." can be replaced by ".."
// without running on forever. Case matters, and an empty search text leaves the string unchanged.
TEST(KxSelectionTextHelpers, ReplaceAndDelete) {
  const struct {
    const char16_t* s;
    const char16_t* sub;
    const char16_t* with;
    const char16_t* expected;
  } replaces[] = {
      {u"aaa", u"aa", u"b", u"ba"},
      {u"1 000 000", u" ", u"", u"1000000"},
      {u"abc", u"", u"x", u"abc"},
      {u"a.b.c", u".", u"..", u"a..b..c"},
      {u"Abc", u"a", u"x", u"Abc"},
      {u"", u"a", u"x", u""},
  };
  for (const auto& c : replaces) {
    SCOPED_TRACE(Utf8(c.s));
    EXPECT_EQ(Utf8(StringReplaceAllText(c.s, c.sub, c.with)), Utf8(c.expected));
  }
  const struct {
    const char16_t* s;
    char16_t c;
    const char16_t* expected;
  } deletes[] = {
      {u"1.234.567", u'.', u"1234567"},
      {u"...", u'.', u""},
      {u"12", u'.', u"12"},
  };
  for (const auto& c : deletes) {
    SCOPED_TRACE(Utf8(c.s));
    // Every occurrence goes, so a text made only of the character becomes empty.
    EXPECT_EQ(Utf8(DeleteAllChars(c.s, c.c)), Utf8(c.expected));
  }
}

}  // namespace
}  // namespace kx::test

namespace kx::test {
namespace {

// The visit goes to the nearest selected row strictly before or after the cursor. With 2, 5 and 9
// selected, next from 5 is 9, and next from 6 is 9 as well. Past the last or first selected row
// nothing moves and the answer is false.
TEST_P(KxDBGridSelectionStrategies, AltUpAndDownVisitTheSelectedRows) {
  TTestKxDBGrid& grid = OpenRows(10, GetParam());
  const struct {
    int from;
    bool next;
    bool moved;
    int to;
  } cases[] = {
      {5, true, true, 9},  {5, false, true, 2},  {9, true, false, 9}, {2, false, false, 2},
      {6, true, true, 9},  {6, false, true, 5},  {1, true, true, 2},  {10, false, true, 9},
  };
  EXPECT_FALSE(grid.GotoNextBookmark()) << "nothing selected";
  Select({9, 2, 5});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + (c.next ? " next" : " previous"));
    // Every case starts from its own row, so no case depends on where the one before it ended.
    fData.SetRecNo(c.from);
    EXPECT_EQ(c.next ? grid.GotoNextBookmark() : grid.GotoPrevBookmark(), c.moved);
    EXPECT_EQ(fData.RecNo(), c.to);
  }
  EXPECT_EQ(grid.SelectedRows().Count(), 3) << "an unselected current row is not selected by the visit";
  // The selection grows after the earlier visits, so a list of rows remembered from them would
  // miss row 7 and go on to 9.
  Select({7});
  fData.SetRecNo(5);
  EXPECT_TRUE(grid.GotoNextBookmark());
  EXPECT_EQ(fData.RecNo(), 7) << "a row selected later is visited";
}

}  // namespace
}  // namespace kx::test

namespace kx::test {
namespace {

// The dialogs of a mass delete, with the captions of the forms shown and the result form's texts.
class TCaptionDialogs : public TKxScriptedDialogs {
 public:
  // The caption and the result text are read before the scripted answer is given, while the form
  // is still there. The base class then records the call and answers it from the queue.
  std::int32_t ShowModal(TCustomForm* AForm, TCustomForm* AParentForm) override {
    captions.push_back(Utf8(AForm->Caption()));
    if (auto* result = dynamic_cast<TKxConfirmationResultMessageForm*>(AForm)) {
      resultText = Utf8(result->ResultLabel()->Caption());
    }
    return TKxScriptedDialogs::ShowModal(AForm, AParentForm);
  }
  std::vector<std::string> captions;
  std::string resultText;
};

// The grid's delete command over the rows, with the dialogs scripted and recorded.
class KxDBGridDelete : public KxDBGridSelection {
 protected:
  // The base fixture comes first; only then are the recording dialogs put in place of the usual
  // ones. TearDown goes the opposite way.
  void SetUp() override {
    KxDBGridSelection::SetUp();
    SetDialogs(Ref<IKxDialogs>(static_cast<IKxDialogs*>(fDialogs.get())));
  }
  void TearDown() override {
    SetDialogs(nullptr);
    KxDBGridSelection::TearDown();
  }

 public:
  // Refuses the rows whose IDs are listed, as a failing business delete would.
  void RefuseListed(TDataSet*) {
    // The handler runs before the deletion, when the row to be deleted is current, so the current
    // ID tells which row it is.
    const String name = fData.GetCurrentObjectOID();
    for (const String& refused : fRefused) {
      // An ordinary exception is a failure with a message, which the mass delete collects for its
      // result form.
      if (name == refused) throw Exception(u"cannot delete " + name);
    }
    // Applies to every row while the flag is set and, unlike the failure above, is meant to end
    // without a message.
    if (fAbort) throw EAbort(u"refused");
  }

 protected:
  // Lists the question boxes as "caption | text | default n", in call order. The record is not
  // emptied between calls, so a test in a loop compares with the count from before.
  std::vector<std::string> MessageBoxes() {
    std::vector<std::string> boxes;
    for (const TKxDialogCall& call : fDialogs->Calls()) {
      if (call.Kind == TKxDialogKind::MessageEx) {
        boxes.push_back(Utf8(call.Caption) + " | " + Utf8(call.Text) + " | default " +
                        std::to_string(call.DefaultButton));
      }
    }
    return boxes;
  }
  // Created with the fixture, so it exists before SetUp hands it to the grid's dialogs.
  Ref<TCaptionDialogs> fDialogs = MakeRef<TCaptionDialogs>();
  std::vector<String> fRefused;
  bool fAbort = false;
};

// The wording follows the Slovak plural: one form for 1, one for 2 to 4 and one from 5 on, tried
// here with 1, 3 and 5 rows.
TEST_F(KxDBGridDelete, TheQuestionNamesHowManyRowsAndNoKeepsThem) {
  TTestKxDBGrid& grid = OpenRows(6);
  const struct {
    std::initializer_list<int> rows;
    const char* text;
  } cases[] = {
      {{1}, "Naozaj chcete vymazať 1 označený záznam?"},
      {{1, 2, 3}, "Naozaj chcete vymazať 3 označené záznamy?"},
      {{1, 2, 3, 4, 5}, "Naozaj chcete vymazať 5 označených záznamov?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The rows of the case before are still selected because its answer was no, so the selection
    // starts empty each time.
    grid.UnselectAll();
    Select(c.rows);
    const std::size_t before = MessageBoxes().size();
    fDialogs->AnswerModal(mrNo);
    grid.DoDelete();
    ASSERT_EQ(MessageBoxes().size(), before + 1);
    // Button 2 is the default in each case, so the test also fixes which button a bare Return
    // would press.
    EXPECT_EQ(MessageBoxes().back(), Utf8(Application()->Title()) + " | " + c.text + " | default 2");
    EXPECT_EQ(fData.RecordCount(), 6);
  }
}

// Ten rows are selected and two refuse to go, so eight are deleted, two stay and two messages are
// collected. A failing row must not stop the run.
TEST_F(KxDBGridDelete, MassDeleteCountsTheRowsDeletedAndKeepsTheFormsCheck) {
  TTestKxDBGrid& grid = OpenRows(10);
  // The handler has to be public: a test's class derives from the fixture and could not form a
  // pointer to a protected member through the fixture's name.
  fData.BeforeDelete = TDataSetNotifyEvent::Of<&KxDBGridDelete::RefuseListed>(this);
  fRefused = {Id(3), Id(8)};
  struct TFormCheck {
    // Does nothing; the handler exists only to be recognised again by comparison after the run.
    void Check(TKxDataDataSet*, const String&, bool&) {}
  } formCheck;
  const TKxDataDataSetValidateEvent check = TKxDataDataSetValidateEvent::Of<&TFormCheck::Check>(&formCheck);
  fData.OnValidateDelete = check;
  grid.SelectAll();
  // Answers are used in the order they are queued: first the question whether to delete, then the
  // result form.
  fDialogs->AnswerModal(mrYes);
  fDialogs->AnswerModal(mrOk);  // the result form with the two failures
  grid.DoDelete();
  EXPECT_EQ(fData.RecordCount(), 2);
  EXPECT_EQ(grid.DeleteAutoConfirmation().ErrorMsgList()->GetCount(), 2);
  ASSERT_FALSE(fDialogs->captions.empty());
  EXPECT_EQ(fDialogs->captions.back(), "Hromadné mazanie - výsledok");
  EXPECT_EQ(fDialogs->resultText, "Počet zmazaných záznamov: 8");
  bool resultShown = false;
  for (const TKxDialogCall& call : fDialogs->Calls()) {
    if (call.Kind == TKxDialogKind::ShowModal || call.Kind == TKxDialogKind::SimpleMessage) resultShown = true;
  }
  EXPECT_TRUE(resultShown);
  // The mass delete puts its own consent handler in this place while it runs. If it did not
  // restore the old one, the form's check would be lost after the first delete.
  EXPECT_TRUE(fData.OnValidateDelete == check) << "the data set's own handler is back after the run";
}

// Without errors there is no list to show, so only the first question takes an answer and the
// count comes as a simple message. Three rows less the two selected leave one.
TEST_F(KxDBGridDelete, WithoutFailuresTheReportIsAPlainMessage) {
  TTestKxDBGrid& grid = OpenRows(3);
  Select({1, 3});
  fDialogs->AnswerModal(mrYes);
  grid.DoDelete();
  EXPECT_EQ(fData.RecordCount(), 1);
  std::vector<std::string> messages;
  for (const TKxDialogCall& call : fDialogs->Calls()) {
    if (call.Kind == TKxDialogKind::SimpleMessage) messages.push_back(Utf8(call.Text));
  }
  EXPECT_EQ(messages, std::vector<std::string>{"Počet zmazaných záznamov: 2"});
  EXPECT_FALSE(fData.OnValidateDelete) << "a data set without a handler has none afterwards";
}

// Calls the per-row consent directly, once for each answer. For yes, no and cancel the flag goes
// in with the opposite value, so the answer has to overwrite it; for ignore it must come out true.
TEST_F(KxDBGridDelete, PerRowConsentAnswers) {
  TTestKxDBGrid& grid = OpenRows(2);
  const struct {
    std::int32_t answer;
    bool performIn;
    bool perform;
  } cases[] = {
      {mrYes, false, true},
      {mrNo, true, false},
      {mrCancel, true, false},
      {mrIgnore, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    fDialogs->AnswerModal(c.answer);
    bool perform = c.performIn;
    // The consent belongs to a running mass delete, so each case is put between Start and Stop; an
    // answer remembered by one case cannot then serve the next.
    grid.DeleteAutoConfirmation().Start(u"Mazanie", u"Okamih, prosím");
    grid.ValidateDeleteForSelected(&fData, u"Záznam je použitý.", perform);
    grid.DeleteAutoConfirmation().Stop();
    EXPECT_EQ(perform, c.perform);
  }
}

// With nothing selected the delete concerns the current row and the question says so. After that
// come the cases in which the row must stay.
TEST_F(KxDBGridDelete, SingleDeleteAndWhenNothingHappens) {
  TTestKxDBGrid& grid = OpenRows(3);
  fData.BeforeDelete = TDataSetNotifyEvent::Of<&KxDBGridDelete::RefuseListed>(this);
  fDialogs->AnswerModal(mrYes);
  grid.DoDelete();
  EXPECT_EQ(fData.RecordCount(), 2);
  EXPECT_EQ(MessageBoxes().back(), Utf8(Application()->Title()) + " | Naozaj chcete vymazať aktuálny záznam? | default 2");

  // The user agrees but the data set aborts: the row stays and no exception leaves the grid.
  fAbort = true;
  fDialogs->AnswerModal(mrYes);
  EXPECT_NO_THROW(grid.DoDelete()) << "a refused delete ends silently";
  EXPECT_EQ(fData.RecordCount(), 2);
  fAbort = false;

  // Counting all recorded calls, not only questions, shows that the two refused commands opened no
  // dialog of any kind.
  const std::size_t before = fDialogs->Calls().size();
  grid.SetReadOnly(true);
  grid.DoDelete();
  grid.SetReadOnly(false);
  // An empty option set takes away the permission to delete, so the command must stop here
  // although the grid is writable again.
  grid.SetKxOptions(TKxDBGridOptions{});
  grid.DoDelete();
  EXPECT_EQ(fDialogs->Calls().size(), before) << "read-only, or deletes not allowed: nothing is asked";
  EXPECT_EQ(fData.RecordCount(), 2);
}

}  // namespace
}  // namespace kx::test

namespace kx::test {
namespace {

// Cancel at one row ends the run, unlike no, which would only spare that row. Ten rows are
// selected and the third question is cancelled, so 10 - 2 = 8 stay.
TEST_F(KxDBGridSelection, CancelInThePerRowQuestionEndsTheMassDelete) {
  Ref<TCaptionDialogs> dialogs = MakeRef<TCaptionDialogs>();
  SetDialogs(Ref<IKxDialogs>(static_cast<IKxDialogs*>(dialogs.get())));
  TTestKxDBGrid& grid = OpenRows(10);
  fData.askConsent = true;
  grid.SelectAll();
  // In order: the opening question, consent for rows one and two, cancel at the third, and the
  // result form.
  for (std::int32_t answer : {mrYes, mrYes, mrYes, mrCancel, mrOk}) dialogs->AnswerModal(answer);
  grid.DoDelete();
  SetDialogs(nullptr);
  EXPECT_EQ(fData.RecordCount(), 8) << "two rows deleted before the third was cancelled";
  // The opening question is a message box and not a shown form, so five answers are used but only
  // four captions recorded.
  ASSERT_EQ(dialogs->captions.size(), 4u) << "three consents and the result; rows after the cancel are not tried";
  EXPECT_EQ(dialogs->captions.back(), "Hromadné mazanie - výsledok");
  EXPECT_EQ(dialogs->resultText, "Počet zmazaných záznamov: 2");
  // An answer left over would mean that fewer questions were asked than the script expects.
  EXPECT_EQ(dialogs->PendingAnswers(), 0u);
  EXPECT_FALSE(fData.OnValidateDelete);
}

// Another data set is walked record by record: inversion through the walk, drawn.
TEST_F(KxDBGridSelection, RenderedInversionOverAPlainDataSet) {
  // The styles' colours, so that selected rows show as such in the picture.
  Ref<TFakeStyleManager> manager = MakeRef<TFakeStyleManager>();
  manager->fColors = {{u"acl_ActiveSelectedRecordHavingFocusBack", 0xA0522D},
                      {u"acl_InactiveSelectedRecordHavingFocusBack", 0xE6C8AA},
                      {u"acl_InactiveSelectedRecordWithoutFocusBack", 0xE6C8AA},
                      {u"acl_InactiveSelectedRecordWithoutFocusFont", 0x000000},
                      {u"acl_ActiveRecordHavingFocusBack", 0xF0D2B4},
                      {u"acl_ActiveSelectedRecordHavingFocusFont", 0xFFFFFF},
                      {u"acl_InactiveSelectedRecordHavingFocusFont", 0x000000},
                      {u"acl_ActiveRecordHavingFocusFont", 0x000000},
                      {u"acl_InactiveRecordHavingFocusFont", 0x202020},
                      {u"acl_InactiveRecordHavingFocusBack", 0xFFFFFF},
                      {u"acl_GridLineColor", 0xE0E0E0},
                      {u"acl_GridBackgroundColor", 0xFFFFFF},
                      {u"acl_GridFixedBorderColor", 0xC8C8C8},
                      {u"acl_GridFixedColor", 0xF0F0F0},
                      {u"acl_BlankColor", 0xF7F7F7},
                      {u"acl_StyleFontColor", 0x303030}};
  fServices->context->RegisterExtension(IKxTollanStyleManagerACe::IID,
                                        Ref<IInterface>(static_cast<IKxTollanStyleManagerACe*>(manager.get())));
  test::TArrayDataSet data;
  data.FieldDefs().Add(u"ID", ftInteger);
  data.FieldDefs().Add(u"NAME", ftString, 20);
  data.Open();
  for (int i = 1; i <= 6; ++i) data.AppendRecord({i, String(u"Riadok ") + IntToStr(i)});
  data.First();
  fSource->SetDataSet(&data);
  TTestKxDBGrid& grid = MakeGrid();
  AddColumn(u"ID", u"Číslo");
  AddColumn(u"NAME", u"Názov").SetWidth(160);
  grid.SetMultiSelect(true);
  data.SetRecNo(2);
  // The bookmark comes from this data set directly, because the fixture's Select works on its own
  // one.
  TBookmarkListHelper::SelectBookmark(grid.SelectedRows(), data.GetBookmark());
  data.SetRecNo(5);
  TBookmarkListHelper::SelectBookmark(grid.SelectedRows(), data.GetBookmark());
  data.SetRecNo(3);
  TSelectionReports fired;
  grid.AfterSelectionChanged = fired.Event();
  // Rows 2 and 5 of six are selected, so the inversion leaves 1, 3, 4 and 6, reported as one
  // change.
  grid.InvertSelectedRows();
  EXPECT_EQ(fired.count, 1);
  EXPECT_EQ(grid.SelectedRows().Count(), 4);
  EXPECT_EQ(data.RecNo(), 3) << "the walk returns to the row it started on";
  Ref<IKxBookmarkList> sorted = CFxSpecializedCollectionsFactory::NewBookmarkList();
  grid.FillSortedListFromSelectedRows(sorted);
  std::vector<int> ids;
  for (int i = 0; i < sorted->GetCount(); ++i) {
    // The bookmarks are resolved through the ID field, which moves the cursor; it is set back to
    // row 3 before the picture is drawn.
    data.GotoBookmark(sorted->GetItem(i));
    ids.push_back(data.FieldByName(u"ID")->AsInteger());
  }
  EXPECT_EQ(ids, (std::vector<int>{1, 3, 4, 6}));
  data.SetRecNo(3);
  const char* keep = std::getenv("KX_RENDER_KEEP_BIZGRID");
  const std::filesystem::path folder =
      keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir());
  RenderFormToPng(*fForm, Utf8ToString((folder / "kx-kxdbgrid-selection.png").string()));
  EXPECT_EQ(grid.UnselectAll(), 4) << "another data set answers how many rows were selected";
  // Both the report object and the data set are local to the test, so the grid has to let go of
  // them before they end.
  grid.AfterSelectionChanged = nullptr;
  fSource->SetDataSet(nullptr);
}

}  // namespace
}  // namespace kx::test

namespace kx::test {
namespace {

// The selection as lists: every overload over the same selection, and what each does without a
// list or on another data set.
TEST_F(KxDBGridSelection, ListOverloads) {
  // Ten rows with the cursor on 4 and later 2, 5 and 7 selected: the current row is deliberately
  // not among the selected ones, so each result shows which of the two it came from.
  TTestKxDBGrid& grid = OpenRows(10);
  fData.SetRecNo(4);
  const auto idsOf = [](const std::vector<String>& AIds) {
    std::vector<std::string> result;
    for (const String& id : AIds) result.push_back(Utf8(id));
    return result;
  };
  // For the unsorted overloads, which promise the rows but no order. Results of the sorted ones
  // are compared without it.
  const auto sorted = [](std::vector<std::string> AIds) {
    std::sort(AIds.begin(), AIds.end());
    return AIds;
  };
  const auto itemIds = [](const Ref<IKxList<TKxDataItem*>>& AItems) {
    std::vector<String> ids;
    for (int i = 0; i < AItems->GetCount(); ++i) ids.push_back(AItems->GetItem(i)->GetID());
    return ids;
  };
  const auto stringIds = [](TStrings& AList) {
    std::vector<String> ids;
    for (int i = 0; i < AList.Count(); ++i) ids.push_back(AList.Get(i));
    return ids;
  };
  const std::vector<std::string> current{"0000000004"};
  const std::vector<std::string> selectedInOrder{"0000000002", "0000000005", "0000000007"};

  // Nothing selected: the current row stands in where the table says so.
  Ref<IKxList<TKxDataItem*>> items = CFxDataItemListFactory::New();
  // The second argument asks for the current row when nothing is selected: true gives row 4, false
  // leaves the list empty.
  grid.FillListFromSelectedRows(items, true);
  EXPECT_EQ(idsOf(itemIds(items)), current);
  grid.FillListFromSelectedRows(items, false);
  EXPECT_EQ(items->GetCount(), 0);
  grid.FillSortedListFromSelectedRows(items);
  EXPECT_EQ(idsOf(itemIds(items)), current);
  EXPECT_EQ(idsOf(itemIds(grid.GetSelectedOrCurrentRows(false))), current);
  TStringList strings;
  grid.FillListFromCurrentRow(&strings);
  EXPECT_EQ(idsOf(stringIds(strings)), current);
  grid.FillStringsFromSelectedRows(&strings);
  EXPECT_EQ(idsOf(stringIds(strings)), current);

  Select({7, 2, 5});
  items->Add(nullptr);  // every list is cleared first
  grid.FillListFromSelectedRows(items, true);
  EXPECT_EQ(sorted(idsOf(itemIds(items))), selectedInOrder);
  grid.FillSortedListFromSelectedRows(items);
  EXPECT_EQ(idsOf(itemIds(items)), selectedInOrder) << "data-set order";
  EXPECT_EQ(idsOf(itemIds(grid.GetSelectedOrCurrentRows(false))), selectedInOrder);
  // With true the selection is passed over and the current row alone is answered, although three
  // rows are selected.
  EXPECT_EQ(idsOf(itemIds(grid.GetSelectedOrCurrentRows(true))), current) << "the active detail is the current row";
  grid.FillListFromCurrentRow(items);
  EXPECT_EQ(idsOf(itemIds(items)), current);

  Ref<IKxList<String>> list = CFxCollectionsFactory<String>::NewList();
  // A leftover entry shows whether the overload empties the list before filling it.
  list->Add(u"stale");
  grid.FillListFromSelectedRows(list, true);
  EXPECT_EQ(sorted(idsOf(list->ToArray())), selectedInOrder);
  grid.FillSortedListFromSelectedRows(list);
  EXPECT_EQ(idsOf(list->ToArray()), selectedInOrder);
  grid.FillListFromCurrentRow(list);
  EXPECT_EQ(idsOf(list->ToArray()), current);

  Ref<IKxHashSet<String>> set = CFxHashSetFactory<String>::New();
  set->Add(u"stale");
  grid.FillListFromSelectedRows(set, true);
  EXPECT_EQ(sorted(idsOf(set->ToArray())), selectedInOrder);

  grid.FillListFromSelectedRows(&strings, true);
  EXPECT_EQ(sorted(idsOf(stringIds(strings))), selectedInOrder);
  grid.FillSortedListFromSelectedRows(&strings);
  EXPECT_EQ(idsOf(stringIds(strings)), selectedInOrder);
  grid.FillSortedStringsFromSelectedRows(&strings);
  EXPECT_EQ(idsOf(stringIds(strings)), selectedInOrder);
  String joined;
  grid.FillStringFromSelectedRows(joined);
  // Three IDs of ten characters and two separators make 32.
  EXPECT_EQ(Utf8(joined).size(), 3 * 10 + 2u);
  EXPECT_EQ(std::count(joined.begin(), joined.end(), u';'), 2) << "no trailing separator";

  TList pointers;
  grid.FillSortedListFromSelectedRows(&pointers);
  ASSERT_EQ(pointers.Count(), 3);
  // The list holds bare pointers to the data set's items, so they are cast back to read the ID.
  // The items still belong to the data set.
  EXPECT_EQ(Utf8(static_cast<TKxDataItem*>(pointers.Get(0))->GetID()), "0000000002");
  grid.FillListFromSelectedRows(&pointers, false);
  EXPECT_EQ(pointers.Count(), 3);

  Ref<IKxList<Ref<IKxBusinessMoniker>>> monikers = CFxCollectionsFactory<Ref<IKxBusinessMoniker>>::NewList();
  grid.FillListFromSelectedRows(monikers, false);
  EXPECT_EQ(monikers->GetCount(), 3);
  grid.FillSortedListFromSelectedRows(monikers);
  // The three monikers from the unsorted fill stay and three more follow. The sorted batch
  // therefore starts at index 3, and a caller who wants it alone has to clear the list first.
  ASSERT_EQ(monikers->GetCount(), 6) << "the sorted moniker overload only adds";
  EXPECT_EQ(Utf8(monikers->GetItem(3)->GetOID()), "0000000002");

  const Ref<IKxValueList> values = grid.GetSelectedIDs();
  ASSERT_EQ(values->GetCount(), 3);
  EXPECT_EQ(values->GetItems(0)->GetDataType(), valString);

  TKxParameters params;
  // A parameter from before the call, to show that the selected IDs are added behind it: 1 + 3 =
  // 4.
  params.NewFromDataType(dtString, u"KEPT")->SetAsString(u"x");
  grid.SelectedToParam(&params);
  ASSERT_EQ(params.Count(), 4) << "existing members stay";
  EXPECT_EQ(Utf8(params.Params(0)->GetAsString()), "x");
  std::vector<std::string> added;
  for (int i = 1; i < 4; ++i) added.push_back(Utf8(params.Params(i)->GetAsString()));
  EXPECT_EQ(sorted(added), selectedInOrder);

  // Overloads that take no list do nothing.
  grid.FillListFromSelectedRows(Ref<IKxList<TKxDataItem*>>(), true);
  grid.FillListFromSelectedRows(Ref<IKxList<String>>(), true);
  grid.FillListFromSelectedRows(Ref<IKxHashSet<String>>(), true);
  grid.FillListFromCurrentRow(Ref<IKxList<String>>());
  grid.FillSortedListFromSelectedRows(Ref<IKxList<TKxDataItem*>>());
}

// IDs and items exist only in a framework data set. Over another one the lists are still emptied
// but nothing is put in, while bookmarks go on working.
TEST_F(KxDBGridSelection, IdAndItemListsStayEmptyOverAnotherDataSet) {
  test::TArrayDataSet data;
  data.FieldDefs().Add(u"ID", ftInteger);
  data.Open();
  for (int i = 1; i <= 3; ++i) data.AppendRecord({i});
  data.First();
  fSource->SetDataSet(&data);
  TTestKxDBGrid& grid = MakeGrid();
  grid.SetMultiSelect(true);
  grid.SelectedRows().SetCurrentRowSelected(true);
  TStringList strings;
  strings.Add(u"stale");
  grid.FillListFromSelectedRows(&strings, true);
  EXPECT_EQ(strings.Count(), 0);
  Ref<IKxList<TKxDataItem*>> items = CFxDataItemListFactory::New();
  grid.FillListFromSelectedRows(items, true);
  grid.FillSortedListFromSelectedRows(items);
  EXPECT_EQ(items->GetCount(), 0);
  Ref<IKxBookmarkList> bookmarks = CFxSpecializedCollectionsFactory::NewBookmarkList();
  grid.FillListFromSelectedRows(bookmarks, false);
  EXPECT_EQ(bookmarks->GetCount(), 1) << "bookmarks work over any data set";
  // The selection holds bookmarks of the local data set, so it is emptied before that data set
  // leaves the source.
  grid.SelectedRows().Clear();
  fSource->SetDataSet(nullptr);
}

TEST_F(KxDBGridSelection, PagingDataSetsRefuseTheItemLists) {
  // Set before OpenRows, so the grid meets a paging data set from the start.
  fData.paging = true;
  fData.sequenced = false;
  TTestKxDBGrid& grid = OpenRows(4);
  Select({2});
  // Tells the two kinds of error apart by a prefix, and gives "nothing" when the call returns
  // normally.
  const auto message = [](const std::function<void()>& ACall) {
    try {
      ACall();
    } catch (const ENotSupportedException& e) {
      return "not supported: " + Utf8(e.Message());
    } catch (const KxError& e) {
      return "error: " + Utf8(e.Message());
    }
    return std::string("nothing");
  };
  Ref<IKxList<TKxDataItem*>> items = CFxDataItemListFactory::New();
  EXPECT_EQ(message([&] { grid.FillListFromCurrentRow(items); }),
            "not supported: Method FillListFromCurrentRow is not supported on PagingDataSet");
  EXPECT_EQ(message([&] { grid.FillListFromSelectedRows(items, true); }),
            "not supported: Method FillListFromSelectedRows is not supported on PagingDataSet");
  EXPECT_EQ(message([&] { grid.FillSortedListFromSelectedRows(items); }),
            "not supported: Method FillSortedListFromSelectedRows is not supported on PagingDataSet");
  EXPECT_EQ(message([&] { grid.DataItem(BookmarkOf(2)); }),
            "error: GetSelectedDataItem not implemented on PagingDataSet");
  TStringList ids;
  EXPECT_EQ(message([&] { grid.FillListFromSelectedRows(&ids, false); }), "nothing")
      << "IDs come by bookmark from a paging data set";
  // The ID is found through the bookmark, without a data item, so the one selected row is answered
  // even while paging.
  EXPECT_EQ(ids.Count(), 1);
}

// The record counter panel linked to the grid follows the data set and the selection.
TEST_P(KxDBGridSelectionStrategies, RecordCounterPanelFollowsTheGrid) {
  // Only the sequenced case is drawn below, so only it needs the colours.
  if (GetParam() == TStrategy::Sequenced) InstallPalette();
  TTestKxDBGrid& grid = OpenRows(10, GetParam());
  auto* panel = new TKxInfoGridPanel(fForm.get());
  panel->SetParent(fForm.get());
  grid.SetInfoGridPanel(panel);
  // The panel takes over the grid's setting when it is linked, and follows it later when
  // multi-select is switched off.
  EXPECT_TRUE(panel->MultiSelect());
  fData.SetRecNo(3);
  grid.Invalidate();
  // The total and the position are shown only for the plain sequenced strategy; for the others
  // both stay 0. The filtered mark goes by the filter handler.
  const bool counted = GetParam() == TStrategy::Sequenced;
  EXPECT_EQ(panel->AllCount(), counted ? 10 : 0);
  EXPECT_EQ(panel->Actual(), counted ? 3 : 0);
  EXPECT_EQ(panel->Filtered(), GetParam() == TStrategy::Filtered || GetParam() == TStrategy::NotSequenced);
  EXPECT_EQ(panel->SelectedCount(), 0);
  grid.SelectRows(Id(2) + u";" + Id(4));
  EXPECT_EQ(panel->SelectedCount(), 2);
  // While suppressed, the panel keeps the old count: all ten rows are selected but it still says
  // 2. The next Invalidate after lifting this brings it up to date.
  grid.SetSuppressSelectedCountRefresh(true);
  grid.SelectAll();
  EXPECT_EQ(panel->SelectedCount(), 2) << "suppressed";
  grid.SetSuppressSelectedCountRefresh(false);
  grid.Invalidate();
  EXPECT_EQ(panel->SelectedCount(), 10);
  if (GetParam() == TStrategy::Sequenced) {
    grid.SetBounds(10, 10, 480, 200);
    panel->SetBounds(10, 214, 320, 25);
    grid.UnselectAll();
    grid.SelectRows(Id(1) + u";" + Id(3) + u";" + Id(4));
    const char* keep = std::getenv("KX_RENDER_KEEP_BIZGRID");
    const std::filesystem::path folder =
        keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir());
    RenderFormToPng(*fForm, Utf8ToString((folder / "kx-kxdbgrid-counter.png").string()));
    EXPECT_EQ(panel->SelectedCount(), 3);
  }
  grid.SetMultiSelect(false);
  EXPECT_FALSE(panel->MultiSelect());
  // The panel goes first. The grid must drop its pointer, or the Invalidate at the end would reach
  // a freed object.
  delete panel;
  EXPECT_EQ(grid.InfoGridPanel(), nullptr) << "a freed panel is forgotten";
  grid.Invalidate();
}

// The opposite order to the test above: the grid goes first, so it must take its handlers off the
// panel, or a later question would call into a freed grid.
TEST_F(KxDBGridSelection, APanelOutlivingItsGridAsksNothing) {
  TTestKxDBGrid& grid = OpenRows(3);
  TKxInfoGridPanel panel(nullptr);
  grid.SetInfoGridPanel(&panel);
  EXPECT_EQ(panel.OnRecordCount(), 3);
  delete &grid;
  // The fixture keeps a pointer to the grid and uses it in TearDown, so it has to be cleared after
  // the delete.
  fGrid = nullptr;
  EXPECT_FALSE(panel.OnRecordCount) << "the grid's questions go with the grid";
  EXPECT_FALSE(panel.OnIsPagingDataSet);
}

}  // namespace
}  // namespace kx::test

namespace kx::test {
namespace {

// The grid's keys and mouse presses, opened up for the tests.
class TKeyGrid : public TTestKxDBGrid {
 public:
  using TTestKxDBGrid::TTestKxDBGrid;
  using TKxDBGrid::KeyDown;
  using TKxDBGrid::MouseDown;
  using TKxDBGrid::MouseUp;
  using TKxDBGrid::MoveWithoutSelection;
};

// Repeats the strategies of the base fixture with a grid whose key and mouse handlers are public,
// so a press can be played without a window message. Every accepted key is counted, to see whether
// it got through to the base grid.
class KxDBGridKeys : public KxDBGridSelection, public ::testing::WithParamInterface<TStrategy> {
 protected:
  // Ten rows under the strategy, in a grid whose keys can be pressed.
  TKeyGrid& Open(int ARows = 10) {
    // The same settings as in the base fixture, also made before the data set is opened.
    if (GetParam() == TStrategy::Filtered || GetParam() == TStrategy::NotSequenced) {
      fData.SetOnFilterRecord(TFilterRecordEvent::Of<&TRowsDataSet::KeepAll>(&fData));
    }
    fData.sequenced = GetParam() == TStrategy::Sequenced || GetParam() == TStrategy::Filtered;
    fData.paging = GetParam() == TStrategy::Paging;
    for (int i = 1; i <= ARows; ++i) {
      Ref<TFakeBusinessObject> row = fSpace->Store(kRowClass, Id(i));
      row->AddField(u"S_NAME", 1, dtString);
      row->Value(u"S_NAME")->SetAsString(u"Riadok " + IntToStr(i));
      fData.seed.push_back(MakeRef<TFakeMoniker>(row));
    }
    fData.Open();
    fData.First();
    fSource->SetDataSet(&fData);
    auto* grid = new TKeyGrid(fForm.get());
    fGrid = grid;
    // Every row shows, so that a row's record is its position.
    fForm->SetBounds(0, 0, 520, 380);
    grid->SetParent(fForm.get());
    grid->SetBounds(10, 10, 480, 340);
    grid->OnGetObjectSpace = TKxOnGetObjectSpaceEvent::Of<&KxDBGridKeys::GiveSpace>(this);
    fForm->Show();
    fForm->HandleNeeded();
    grid->SetDataSource(fSource.get());
    AddColumn(u"S_NAME", u"Názov").SetWidth(200);
    grid->SetMultiSelect(true);
    // Only counts and leaves the decision alone, so the grid behaves as it would without a
    // handler.
    grid->OnAcceptKey = [this](std::uint16_t, TShiftState, bool&) { ++fAccepted; };
    return *grid;
  }
  // Presses AKey and answers whether the base grid saw it (it asks whether it may take the key).
  bool Press(TKeyGrid& AGrid, std::uint16_t AKey, TShiftState AShift = {}) {
    fAccepted = 0;
    // KeyDown takes the key by reference and may change it, so it gets a copy.
    std::uint16_t key = AKey;
    AGrid.KeyDown(key, AShift);
    // One question alone does not mean that the key went further; the second is the one asked by
    // the base grid.
    return fAccepted > 1;
  }
  // A press of the left button on the row of record ARow with AShift held.
  void Click(TKeyGrid& AGrid, int ARow, TShiftState AShift = {}) {
    // Record 1 is in the first row below the titles. This holds only while the grid is not
    // scrolled, which is why Open makes it tall enough for all rows.
    const TRect cell = AGrid.CellRect(AGrid.IndicatorOffset(), AGrid.TitleOffset() + ARow - 1);
    const int x = (cell.Left + cell.Right) / 2;
    const int y = (cell.Top + cell.Bottom) / 2;
    TShiftState shift = AShift;
    // The left button is in the shift state while it is down and no longer when it is released, as
    // in real mouse messages.
    shift.Include(ssLeft);
    AGrid.MouseDown(mbLeft, shift, x, y);
    shift.Exclude(ssLeft);
    AGrid.MouseUp(mbLeft, shift, x, y);
  }
  // Asks the selection about each row in turn, so the result is in row order and does not depend
  // on the grid's own sorted lists.
  std::vector<int> Selected() {
    std::vector<int> rows;
    for (int i = 1; i <= fData.RecordCount(); ++i) {
      if (fGrid->SelectedRows().Find(BookmarkOf(i))) rows.push_back(i);
    }
    return rows;
  }
  int fAccepted = 0;
};

// Gives "3,4,5" for three rows and an empty text for none, which reads better in a failed
// comparison than two vectors.
std::string Rows(const std::vector<int>& ARows) {
  std::string text;
  for (int row : ARows) text += (text.empty() ? "" : ",") + std::to_string(row);
  return text;
}

TEST_P(KxDBGridKeys, KeyTable) {
  const TShiftState none;
  const TShiftState shift{ssShift};
  const TShiftState ctrl{ssCtrl};
  const TShiftState alt{ssAlt};
  const TShiftState shiftCtrl{ssShift, ssCtrl};
  // VisibleRows is taken from the grid: 0 stands for "from the row, a page down or up".
  const struct {
    // Each case gives the starting row and selection, then the row and selection expected after
    // the key. For example, Insert on row 5 with 5 and 7 selected takes 5 out and moves to 6,
    // leaving 7.
    const char* name;
    TShiftState shift;
    std::uint16_t key;
    int from;
    std::vector<int> before;
    int to;
    std::vector<int> after;
    // True only for a key that the grid has no use for and leaves to the base grid.
    bool passedOn;
    bool multiSelect;
  } cases[] = {
      {"Down", none, VK_DOWN, 5, {}, 6, {}, false, true},
      {"Up", none, VK_UP, 5, {}, 4, {}, false, true},
      {"Home", none, VK_HOME, 5, {}, 1, {}, false, true},
      {"End", none, VK_END, 5, {}, 10, {}, false, true},
      {"Page Down", none, VK_NEXT, 5, {}, 10, {}, false, true},
      {"Page Up", none, VK_PRIOR, 5, {}, 1, {}, false, true},
      {"Insert toggles and moves", none, VK_INSERT, 5, {5, 7}, 6, {7}, false, true},
      {"Insert without multi-select", none, VK_INSERT, 5, {}, 5, {}, false, false},
      {"Right scrolls", none, VK_RIGHT, 5, {}, 5, {}, false, true},
      {"another key", none, 'X', 5, {}, 5, {}, true, true},
      {"Shift+Down", shift, VK_DOWN, 5, {}, 6, {5, 6}, false, true},
      {"Shift+Up", shift, VK_UP, 5, {}, 4, {4, 5}, false, true},
      {"Shift+Down from a selected row", shift, VK_DOWN, 5, {5, 6}, 6, {}, false, true},
      {"Shift+End", shift, VK_END, 5, {}, 10, {5, 6, 7, 8, 9, 10}, false, true},
      {"Shift+Home", shift, VK_HOME, 3, {}, 1, {1, 2, 3}, false, true},
      {"Shift+Page Down", shift, VK_NEXT, 5, {}, 10, {5, 6, 7, 8, 9, 10}, false, true},
      {"Shift+Ctrl+Down", shiftCtrl, VK_DOWN, 5, {}, 6, {5}, false, true},
      {"Shift+Ctrl+Up", shiftCtrl, VK_UP, 5, {5, 4}, 4, {4}, false, true},
      {"Shift+Ctrl+A", shiftCtrl, 'A', 5, {2, 3}, 5, {}, false, true},
      {"Ctrl+A", ctrl, 'A', 5, {}, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false, true},
      {"Ctrl+Insert", ctrl, VK_INSERT, 5, {2}, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false, true},
      {"Ctrl+Delete", ctrl, VK_DELETE, 5, {2, 9}, 5, {}, false, true},
      {"Ctrl+A without multi-select", ctrl, 'A', 5, {}, 5, {}, false, false},
      {"Ctrl+Left scrolls", ctrl, VK_LEFT, 5, {}, 5, {}, false, true},
      {"Alt+Down from a selected row", alt, VK_DOWN, 5, {2, 5, 9}, 9, {2, 5, 9}, false, true},
      {"Alt+Up from a selected row", alt, VK_UP, 5, {2, 5, 9}, 2, {2, 5, 9}, false, true},
      {"Alt+Down from an unselected row", alt, VK_DOWN, 6, {2, 5, 9}, 9, {2, 5, 9}, false, true},
      {"Alt+Up from an unselected row", alt, VK_UP, 6, {2, 5, 9}, 5, {2, 5, 9}, false, true},
      {"Alt+Down from the last selected row", alt, VK_DOWN, 9, {2, 5, 9}, 9, {2, 5, 9}, false, true},
      {"Alt+Insert on a read-only grid", alt, VK_INSERT, 5, {}, 5, {}, false, true},
  };
  TKeyGrid& grid = Open();
  ASSERT_GE(grid.VisibleRowCount(), 5) << "a page reaches the ends";
  // Read-only, so that keys such as Insert can only move and select. The check of the state at the
  // end of each case shows that no record was started.
  grid.SetReadOnly(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    grid.SetMultiSelect(c.multiSelect);
    fData.SetRecNo(c.from);
    // Cleared after the cursor has moved, so the case starts with exactly the rows listed in it.
    grid.SelectedRows().Clear();
    for (int row : c.before) TBookmarkListHelper::SelectBookmark(grid.SelectedRows(), BookmarkOf(row));
    grid.MoveWithoutSelection(0, 0);  // forgets the shift state of the case before
    EXPECT_EQ(Press(grid, c.key, c.shift), c.passedOn);
    EXPECT_EQ(fData.RecNo(), c.to);
    // Shift+Ctrl+Down from row 5 selects only the row left, 5, while Shift+Down selects both 5 and
    // 6. Where the starting row is selected already, Shift+Down takes rows out instead: 5 and 6
    // give none.
    EXPECT_EQ(Rows(Selected()), Rows(c.after));
    EXPECT_EQ(fData.State(), dsBrowse);
  }
}

// Three steps down from row 3 select 3 to 6, and a step back gives up 6. The plain Down then goes
// to 6 and makes it the new anchor, so the last Shift+Down adds 6 and 7 to what is selected.
TEST_P(KxDBGridKeys, ShiftMovesKeepTheAnchor) {
  TKeyGrid& grid = Open();
  fData.SetRecNo(3);
  for (int i = 0; i < 3; ++i) Press(grid, VK_DOWN, {ssShift});
  EXPECT_EQ(Rows(Selected()), "3,4,5,6");
  Press(grid, VK_UP, {ssShift});
  EXPECT_EQ(Rows(Selected()), "3,4,5") << "moving back gives up the lowest row";
  EXPECT_EQ(fData.RecNo(), 5);
  Press(grid, VK_DOWN);
  Press(grid, VK_DOWN, {ssShift});
  EXPECT_EQ(Rows(Selected()), "3,4,5,6,7") << "a plain move sets a new anchor";
}

// From the anchor at row 3 a Shift+click on 6 selects 3 to 6, and one on 4 shrinks that to 3 and
// 4. The plain click on 8 keeps those rows but moves the anchor, so the next range is 8 and 9.
TEST_P(KxDBGridKeys, ShiftClickExtendsFromTheAnchorAndAPlainClickMoves) {
  TKeyGrid& grid = Open();
  Click(grid, 3);
  EXPECT_EQ(fData.RecNo(), 3);
  EXPECT_EQ(Rows(Selected()), "");
  Click(grid, 6, {ssShift});
  EXPECT_EQ(fData.RecNo(), 6);
  EXPECT_EQ(Rows(Selected()), "3,4,5,6");
  Click(grid, 4, {ssShift});
  EXPECT_EQ(Rows(Selected()), "3,4") << "back towards the anchor";
  Click(grid, 8);
  EXPECT_EQ(fData.RecNo(), 8);
  Click(grid, 9, {ssShift});
  EXPECT_EQ(Rows(Selected()), "3,4,8,9") << "the plain click moved the anchor";
}

TEST_P(KxDBGridKeys, KeyDownEventFiresOnceAndSomeKeysSkipTheBaseGrid) {
  TKeyGrid& grid = Open();
  int events = 0;
  // The grid handles the key itself and may then pass it to the base grid, which would raise the
  // same event again; the counter shows that it does not.
  grid.OnKeyDown = [&events](TObject*, std::uint16_t&, TShiftState) { ++events; };
  fData.SetRecNo(2);
  EXPECT_TRUE(Press(grid, 'X'));
  EXPECT_EQ(events, 1) << "passed on, the key is not reported twice";
  // These two combinations stop at the grid: the event is raised for each, making three in all,
  // but the base grid does not see the key.
  EXPECT_FALSE(Press(grid, VK_INSERT, {ssShift, ssAlt}));
  EXPECT_FALSE(Press(grid, VK_DELETE, {ssShift, ssCtrl}));
  EXPECT_EQ(events, 3);
  // The handler must still be there after the keys, for the grid may take it off only while the
  // base grid has the key.
  EXPECT_TRUE(grid.OnKeyDown) << "attached again";
  grid.OnKeyDown = nullptr;
}

// Shift+Ctrl with the page and end keys, typed: every strategy toggles the current row and each
// row up to the one reached, once.
TEST_P(KxDBGridKeys, ShiftCtrlPagesAndEndsToggleTheSameRowsInEveryStrategy) {
  const TShiftState shiftCtrl{ssShift, ssCtrl};
  const struct {
    const char* name;
    std::uint16_t key;
    int from;
    std::vector<int> before;
    int to;
    // End from row 4 with 6 selected toggles 4 to 10, so 6 drops out and the other six come in.
    // Home from the selected row 3 takes 3 out and adds 2 and 1.
    std::vector<int> after;
  } cases[] = {
      {"Page Down", VK_NEXT, 3, {}, 10, {3, 4, 5, 6, 7, 8, 9, 10}},
      {"Page Up", VK_PRIOR, 8, {}, 1, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"End over a selected row", VK_END, 4, {6}, 10, {4, 5, 7, 8, 9, 10}},
      {"Home from a selected row", VK_HOME, 3, {3}, 1, {1, 2}},
  };
  TKeyGrid& grid = Open();
  ASSERT_GE(grid.VisibleRowCount(), 10) << "a page reaches the ends";
  // These keys are typed, not passed to KeyDown, so they reach the grid only while it has the
  // focus.
  grid.SetFocus();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fData.SetRecNo(c.from);
    grid.SelectedRows().Clear();
    for (int row : c.before) TBookmarkListHelper::SelectBookmark(grid.SelectedRows(), BookmarkOf(row));
    TKeyInjector::KeyStroke(c.key, shiftCtrl);
    EXPECT_EQ(fData.RecNo(), c.to);
    EXPECT_EQ(Rows(Selected()), Rows(c.after));
  }
}

// The same naming as for the strategies above, with the space replaced.
INSTANTIATE_TEST_SUITE_P(Strategies, KxDBGridKeys, ::testing::ValuesIn(kStrategies), [](const auto& AInfo) {
  std::string name = Name(AInfo.param);
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
});

// Down at the end of an editable grid appends a record; Up on it, unchanged, takes it back.
TEST_F(KxDBGridSelection, DownAppendsAndUpCancelsTheUnchangedAppend) {
  test::TArrayDataSet data;
  data.FieldDefs().Add(u"ID", ftInteger);
  data.Open();
  for (int i = 1; i <= 3; ++i) data.AppendRecord({i});
  // Down appends only from the last record, so the cursor is put there first.
  data.Last();
  fSource->SetDataSet(&data);
  auto* grid = new TKeyGrid(fForm.get());
  fGrid = grid;
  grid->SetParent(fForm.get());
  grid->SetBounds(10, 10, 480, 240);
  fForm->Show();
  grid->SetDataSource(fSource.get());
  AddColumn(u"ID", u"Číslo");
  grid->SetReadOnly(false);
  TDBGridOptions options = grid->Options();
  options.Exclude(dgRowSelect);  // whole-row selection allows no editing
  options.Include(dgEditing);
  grid->SetOptions(options);
  std::uint16_t key = VK_DOWN;
  // There is no row below, so Down starts a new record and the data set goes into insert state.
  grid->KeyDown(key, {});
  EXPECT_EQ(data.State(), dsInsert);
  // The key is set again before each call, because KeyDown may have changed it.
  key = VK_UP;
  grid->KeyDown(key, {});
  EXPECT_EQ(data.State(), dsBrowse);
  EXPECT_EQ(data.RecordCount(), 3);
  // The new record was left unchanged, so Up drops it: still three records, with the cursor back
  // on the last one.
  EXPECT_EQ(data.RecNo(), 3);
  grid->SetReadOnly(true);
  key = VK_DOWN;
  grid->KeyDown(key, {});
  EXPECT_EQ(data.State(), dsBrowse) << "a read-only grid appends nothing";
  fSource->SetDataSet(nullptr);
}

}  // namespace
}  // namespace kx::test

namespace kx::test {
namespace {

// Selected rows are drawn in the selected rows' colours, the current row in its own, the others
// plain: over a framework data set with rows 2, 5 and 7 selected and the cursor on row 3.
TEST_F(KxDBGridSelection, SelectedRowsAreDrawnHighlighted) {
  const TColor activeSelected = kActiveSelected, inactiveSelected = kInactiveSelected;
  const TColor current = kCurrent, plain = kPlain;
  InstallPalette();
  // The form and the grid are made tall enough for all eight rows, so that each has a cell to take
  // a pixel from.
  fForm->SetBounds(0, 0, 520, 380);
  TTestKxDBGrid& grid = OpenRows(8);
  grid.SetBounds(10, 10, 480, 340);
  grid.Columns()[0]->SetWidth(200);
  Select({2, 5, 7});
  fData.SetRecNo(3);
  const auto paint = [&grid] {
    auto context = TDeviceContext::Create(grid.ClientWidth(), grid.ClientHeight());
    // The message carries the device context to paint on, so the picture lands in memory, where
    // its pixels can be read.
    grid.Perform(WM_PAINT, reinterpret_cast<WPARAM>(context.get()));
    return context;
  };
  // A pixel of the row's name cell, right of its text.
  const auto background = [&grid](const std::shared_ptr<TDeviceContext>& AContext, int ARecord) {
    const TRect cell = grid.CellRect(grid.IndicatorOffset(), grid.TitleOffset() + ARecord - 1);
    // Ten pixels from the right edge of a column 200 wide, well past the short text, so the pixel
    // is background and not a letter.
    return PixelToColor(AContext->Surface().RawPixel(cell.Right - 10, (cell.Top + cell.Bottom) / 2));
  };
  auto context = paint();
  // Without a custom style a selected row's background is the same focused or not.
  EXPECT_EQ(background(context, 3), current);
  // Rows 2, 5 and 7 are selected but not current, and the grid was not given the focus here, so
  // the colour for selected rows without focus is expected.
  for (int row : {2, 5, 7}) EXPECT_EQ(background(context, row), inactiveSelected) << "selected row " << row;
  for (int row : {1, 4, 6, 8}) EXPECT_EQ(background(context, row), plain) << "row " << row;
  // Row 5 is now both selected and current and takes the third colour, while row 3, which was only
  // current, has to go back to plain.
  fData.SetRecNo(5);
  context = paint();
  EXPECT_EQ(background(context, 5), activeSelected);
  EXPECT_EQ(background(context, 3), plain);
  const char* keep = std::getenv("KX_RENDER_KEEP_BIZGRID");
  const std::filesystem::path folder =
      keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir());
  RenderFormToPng(*fForm, Utf8ToString((folder / "kx-kxdbgrid-selected-rows.png").string()));
}

}  // namespace
}  // namespace kx::test
