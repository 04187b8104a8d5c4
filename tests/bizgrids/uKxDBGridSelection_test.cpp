// The business data grid's selected rows: the bookmark list helper, the change bracket, the
// selection in data-set order, and the text routines of the number input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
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
#include "data/uKxObjectDataSet.h"
#include "fakes/ArrayDataSet.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/NumberText.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test {
namespace {

using fakes::TFakeBusinessObject;
using fakes::TFakeMoniker;

const TGUID kRowClass = KRLGuid::ToGuid(u"{5D2A9E41-7C03-4B8F-9E16-2A7F0C4D8B35}");

std::string Utf8(const String& AText) { return StringToUtf8(AText); }

class TRowsDataSet : public TKxObjectDataSet {
 public:
  TRowsDataSet() : TKxObjectDataSet(nullptr) {}
  ~TRowsDataSet() override {
    try {
      Close();
    } catch (...) {
    }
  }
  void DoOpen() override {
    TKxObjectDataSet::DoOpen();
    for (const auto& moniker : seed) AddMoniker(moniker);
  }
  bool IsSequenced() const override { return sequenced && TKxObjectDataSet::IsSequenced(); }
  // A filter handler that keeps every row: what matters is that one is installed.
  void KeepAll(TDataSet*, bool& AAccept) { AAccept = true; }
  std::vector<Ref<IKxBusinessMoniker>> seed;
  bool sequenced = true;
};

// The ways the grid reaches the rows of a framework data set.
enum class TStrategy { Sequenced, Filtered, NotSequenced };
const char* Name(TStrategy AStrategy) {
  switch (AStrategy) {
    case TStrategy::Sequenced:
      return "sequenced";
    case TStrategy::Filtered:
      return "filtered";
    case TStrategy::NotSequenced:
      return "not sequenced";
  }
  return "?";
}
constexpr TStrategy kStrategies[] = {TStrategy::Sequenced, TStrategy::Filtered, TStrategy::NotSequenced};

// Counts the change notifications of a list.
struct TChangeCounter {
  int count = 0;
  void Changed(void*) { ++count; }
};

class KxDBGridSelection : public BizGridTest {
 protected:
  void SetUp() override {
    BizGridTest::SetUp();
    fSpace->Dummy(kRowClass)->AddField(u"S_NAME", 1, dtString);
    fData.SetOnGetObjectSpace(TKxOnGetObjectSpaceEvent::Of<&KxDBGridSelection::GiveSpace>(this));
    fData.SetBusinessObjectCLSID(KRLGuid::Pack(kRowClass));
  }
  void TearDown() override {
    fSource->SetDataSet(nullptr);
    BizGridTest::TearDown();
  }
  // ARows rows "Row 1" .. "Row n" with the IDs "0000000001" ..; the grid multi-selects over them.
  TTestKxDBGrid& OpenRows(int ARows) {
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
    fGrid->SetMultiSelect(true);
    return *fGrid;
  }
  static String Id(int ARow) { return String(u"00000000") + (ARow < 10 ? u"0" : u"") + IntToStr(ARow); }
  // The bookmark of row ARow (1-based); the cursor stays.
  TBookmark BookmarkOf(int ARow) {
    const TBookmark saved = fData.GetBookmark();
    fData.SetRecNo(ARow);
    TBookmark result = fData.GetBookmark();
    fData.GotoBookmark(saved);
    return result;
  }
  void Select(std::initializer_list<int> ARows) {
    for (int row : ARows) TBookmarkListHelper::SelectBookmark(fGrid->SelectedRows(), BookmarkOf(row));
  }
  // The row numbers of a list of bookmarks, in list order.
  std::vector<int> RowsOf(const Ref<IKxBookmarkList>& AList) {
    std::vector<int> rows;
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
    if (AStrategy != TStrategy::Sequenced) {
      fData.SetOnFilterRecord(TFilterRecordEvent::Of<&TRowsDataSet::KeepAll>(&fData));
    }
    fData.sequenced = AStrategy != TStrategy::NotSequenced;
    return OpenRows(ARows);
  }
  std::vector<int> SelectedRowNumbers() {
    Ref<IKxBookmarkList> sorted = CFxSpecializedCollectionsFactory::NewBookmarkList();
    fGrid->FillSortedListFromSelectedRows(sorted);
    return fGrid->SelectedRows().Count() == 0 ? std::vector<int>{} : RowsOf(sorted);
  }
  TRowsDataSet fData;
};

// The selection by strategy, one fresh grid per case.
class KxDBGridSelectionStrategies : public KxDBGridSelection,
                                    public ::testing::WithParamInterface<TStrategy> {};

TEST_P(KxDBGridSelectionStrategies, SelectUnselectAndInvert) {
  TTestKxDBGrid& grid = OpenRows(10, GetParam());
  EXPECT_EQ(grid.IsDataSetSequenced(), GetParam() != TStrategy::NotSequenced);
  fData.SetRecNo(3);
  EXPECT_EQ(grid.SelectRows(Id(2) + u";" + Id(7) + u";0000000099"), 2);
  EXPECT_EQ(SelectedRowNumbers(), (std::vector<int>{2, 7}));
  EXPECT_EQ(fData.RecNo(), 3) << "the cursor stays";

  TStringList ids;
  grid.FillListFromSelectedRows(&ids, false);
  ids.Sort();
  EXPECT_EQ(Utf8(ids.GetCommaText()), Utf8(Id(2) + u"," + Id(7)));
  grid.FillSortedStringsFromSelectedRows(&ids);
  EXPECT_EQ(Utf8(ids.GetCommaText()), Utf8(Id(2) + u"," + Id(7)));

  grid.InvertSelectedRows();
  EXPECT_EQ(SelectedRowNumbers(), (std::vector<int>{1, 3, 4, 5, 6, 8, 9, 10}));

  TKxParameters params;
  for (int row : {4, 9}) {
    TKxParameter* param = TKxParameter::CreateFromDataType(dtString, u"ID");
    param->SetAsString(Id(row));
    params.Add(param);
  }
  EXPECT_EQ(grid.UnSelectRows(&params), 6);
  EXPECT_EQ(SelectedRowNumbers(), (std::vector<int>{1, 3, 5, 6, 8, 10}));

  EXPECT_EQ(grid.SelectAll(), 10);
  EXPECT_EQ(grid.UnselectAll(), 0) << "a framework data set answers 0";
  EXPECT_EQ(grid.SelectedRows().Count(), 0);
  EXPECT_EQ(fData.RecNo(), 3);
}

TEST_P(KxDBGridSelectionStrategies, ASelectionOfManyRowsIsReportedOnceWithWaitTexts) {
  TTestKxDBGrid& grid = OpenRows(250, GetParam());
  Ref<TKxScriptedDialogs> dialogs = MakeRef<TKxScriptedDialogs>();
  SetDialogs(Ref<IKxDialogs>(static_cast<IKxDialogs*>(dialogs.get())));
  TChangeCounter fired;
  grid.AfterSelectionChanged = TNotifyEvent::Of<&TChangeCounter::Changed>(&fired);
  EXPECT_EQ(grid.SelectAll(), 250);
  EXPECT_EQ(fired.count, 1);
  SetDialogs(nullptr);
  std::vector<std::string> waits;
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

INSTANTIATE_TEST_SUITE_P(Strategies, KxDBGridSelectionStrategies, ::testing::ValuesIn(kStrategies),
                         [](const auto& AInfo) {
                           std::string name = Name(AInfo.param);
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

TEST_F(KxDBGridSelection, ParamsErrorsAndPagingGuards) {
  TTestKxDBGrid& grid = OpenRows(4);
  TKxParameters empty;
  EXPECT_EQ(grid.SelectRowsFromParams(&empty), 0);
  EXPECT_EQ(grid.UnSelectRows(&empty), 0);
  TKxParameters numbers;
  numbers.Add(TKxParameter::CreateFromDataType(dtInteger, u"N"));
  try {
    grid.SelectRowsFromParams(&numbers);
    ADD_FAILURE() << "numbers are not IDs";
  } catch (const KxError& e) {
    EXPECT_EQ(Utf8(e.Message()), "Selecting rows based on params works only for IDs");
  }
  EXPECT_EQ(grid.SelectedRows().Count(), 0);
  EXPECT_EQ(grid.SelectRowsFromParams(nullptr), 4);
  fSource->SetDataSet(nullptr);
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

TEST_F(KxDBGridSelection, HelperChangesTheSetOnlyWhenTheRowChangesState) {
  TTestKxDBGrid& grid = OpenRows(3);
  const TBookmark one = BookmarkOf(1);
  const TBookmark two = BookmarkOf(2);
  using TOp = void (*)(TBookmarkList&, const TBookmark&);
  const struct {
    const char* name;
    std::vector<TBookmark> before;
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
    TBookmarkList list(&grid);
    for (const TBookmark& b : c.before) TBookmarkListHelper::SelectBookmark(list, b);
    list.OnChange = TNotifyEvent::Of<&TChangeCounter::Changed>(&counter);
    c.op(list, c.bookmark);
    EXPECT_EQ(list.Count(), c.countAfter);
    EXPECT_EQ(counter.count, c.notifications);
  }
}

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
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(counter.count, 3) << "one notification per bookmark added, present or not";
  EXPECT_EQ(source.Count(), 3);
}

TEST_F(KxDBGridSelection, SortedSelectionIsInDataSetOrderAndCachedUntilTheSelectionChanges) {
  TTestKxDBGrid& grid = OpenRows(10);
  Select({9, 2, 5});
  EXPECT_EQ(RowsOf(grid.GetSortedSelectedRows()), (std::vector<int>{2, 5, 9}));
  const Ref<IKxBookmarkList> cached = grid.GetSortedSelectedRows();
  EXPECT_EQ(cached.get(), grid.GetSortedSelectedRows().get());
  Select({7});
  EXPECT_NE(cached.get(), grid.GetSortedSelectedRows().get());
  EXPECT_EQ(RowsOf(grid.GetSortedSelectedRows()), (std::vector<int>{2, 5, 7, 9}));
}

TEST_F(KxDBGridSelection, SortedSelectionWithTheCurrentRow) {
  TTestKxDBGrid& grid = OpenRows(6);
  fData.SetRecNo(4);
  grid.SetAddActualBookmarkToSortedSelectedRows(true);
  EXPECT_EQ(RowsOf(grid.GetSortedSelectedRows()), (std::vector<int>{4})) << "no selection: the current row alone";
  grid.DropSortedSelectedRows();
  Select({6, 1, 4});
  EXPECT_EQ(RowsOf(grid.GetSortedSelectedRows()), (std::vector<int>{1, 4, 6})) << "a selected current row once";
  EXPECT_EQ(grid.SelectedRows().Count(), 3) << "the grid's own selection is not changed";
  grid.DropSortedSelectedRows();
  grid.SetAddActualBookmarkToSortedSelectedRows(false);
  fData.SetRecNo(3);
  EXPECT_EQ(RowsOf(grid.GetSortedSelectedRows()), (std::vector<int>{1, 4, 6}));
}

TEST_F(KxDBGridSelection, SortedSelectionNeedsAFrameworkDataSet) {
  testing::TArrayDataSet data;
  data.FieldDefs().Add(u"ID", ftInteger);
  data.Open();
  data.AppendRecord({1});
  fSource->SetDataSet(&data);
  TTestKxDBGrid& grid = MakeGrid();
  EXPECT_THROW(grid.GetSortedSelectedRows(), EInvalidCast);
  fSource->SetDataSet(nullptr);
}

TEST_F(KxDBGridSelection, AfterSelectionChangedFiresOncePerOuterBracket) {
  TTestKxDBGrid& grid = OpenRows(5);
  TChangeCounter fired;
  grid.AfterSelectionChanged = TNotifyEvent::Of<&TChangeCounter::Changed>(&fired);
  Select({1});
  EXPECT_EQ(fired.count, 1) << "a change outside any bracket is reported at once";
  grid.BeginSelectedRowsChange();
  grid.BeginSelectedRowsChange();
  Select({2, 3});
  grid.EndSelectedRowsChange();
  EXPECT_EQ(fired.count, 1);
  Select({4});
  grid.EndSelectedRowsChange();
  EXPECT_EQ(fired.count, 2);
  grid.BeginSelectedRowsChange();
  Select({4});  // already selected: no change
  grid.EndSelectedRowsChange();
  EXPECT_EQ(fired.count, 2) << "a bracket without a change reports nothing";
}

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
    EXPECT_EQ(Utf8(DeleteAllChars(c.s, c.c)), Utf8(c.expected));
  }
}

}  // namespace
}  // namespace kx::test

namespace kx::test {
namespace {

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
    fData.SetRecNo(c.from);
    EXPECT_EQ(c.next ? grid.GotoNextBookmark() : grid.GotoPrevBookmark(), c.moved);
    EXPECT_EQ(fData.RecNo(), c.to);
  }
  EXPECT_EQ(grid.SelectedRows().Count(), 3) << "an unselected current row is not selected by the visit";
  Select({7});
  fData.SetRecNo(5);
  EXPECT_TRUE(grid.GotoNextBookmark());
  EXPECT_EQ(fData.RecNo(), 7) << "a row selected later is visited";
}

}  // namespace
}  // namespace kx::test

namespace kx::test {
namespace {

// The grid's delete command over the rows, with the dialogs scripted and recorded.
class KxDBGridDelete : public KxDBGridSelection {
 protected:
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
    const String name = fData.GetCurrentObjectOID();
    for (const String& refused : fRefused) {
      if (name == refused) throw Exception(u"cannot delete " + name);
    }
    if (fAbort) throw EAbort(u"refused");
  }

 protected:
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
  Ref<TKxScriptedDialogs> fDialogs = MakeRef<TKxScriptedDialogs>();
  std::vector<String> fRefused;
  bool fAbort = false;
};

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
    grid.UnselectAll();
    Select(c.rows);
    const std::size_t before = MessageBoxes().size();
    fDialogs->AnswerModal(mrNo);
    grid.DoDelete();
    ASSERT_EQ(MessageBoxes().size(), before + 1);
    EXPECT_EQ(MessageBoxes().back(), Utf8(Application()->Title()) + " | " + c.text + " | default 2");
    EXPECT_EQ(fData.RecordCount(), 6);
  }
}

TEST_F(KxDBGridDelete, MassDeleteCountsTheRowsDeletedAndKeepsTheFormsCheck) {
  TTestKxDBGrid& grid = OpenRows(10);
  fData.BeforeDelete = TDataSetNotifyEvent::Of<&KxDBGridDelete::RefuseListed>(this);
  fRefused = {Id(3), Id(8)};
  struct TFormCheck {
    void Check(TKxDataDataSet*, const String&, bool&) {}
  } formCheck;
  const TKxDataDataSetValidateEvent check = TKxDataDataSetValidateEvent::Of<&TFormCheck::Check>(&formCheck);
  fData.OnValidateDelete = check;
  grid.SelectAll();
  fDialogs->AnswerModal(mrYes);
  fDialogs->AnswerModal(mrOk);  // the result form with the two failures
  grid.DoDelete();
  EXPECT_EQ(fData.RecordCount(), 2);
  EXPECT_EQ(grid.DeleteAutoConfirmation().ErrorMsgList()->GetCount(), 2);
  bool resultShown = false;
  for (const TKxDialogCall& call : fDialogs->Calls()) {
    if (call.Kind == TKxDialogKind::ShowModal || call.Kind == TKxDialogKind::SimpleMessage) resultShown = true;
  }
  EXPECT_TRUE(resultShown);
  EXPECT_TRUE(fData.OnValidateDelete == check) << "the data set's own handler is back after the run";
}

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
    grid.DeleteAutoConfirmation().Start(u"Mazanie", u"Okamih, prosím");
    grid.ValidateDeleteForSelected(&fData, u"Záznam je použitý.", perform);
    grid.DeleteAutoConfirmation().Stop();
    EXPECT_EQ(perform, c.perform);
  }
}

TEST_F(KxDBGridDelete, SingleDeleteAndWhenNothingHappens) {
  TTestKxDBGrid& grid = OpenRows(3);
  fData.BeforeDelete = TDataSetNotifyEvent::Of<&KxDBGridDelete::RefuseListed>(this);
  fDialogs->AnswerModal(mrYes);
  grid.DoDelete();
  EXPECT_EQ(fData.RecordCount(), 2);
  EXPECT_EQ(MessageBoxes().back(), Utf8(Application()->Title()) + " | Naozaj chcete vymazať aktuálny záznam? | default 2");

  fAbort = true;
  fDialogs->AnswerModal(mrYes);
  EXPECT_NO_THROW(grid.DoDelete()) << "a refused delete ends silently";
  EXPECT_EQ(fData.RecordCount(), 2);
  fAbort = false;

  const std::size_t before = fDialogs->Calls().size();
  grid.SetReadOnly(true);
  grid.DoDelete();
  grid.SetReadOnly(false);
  grid.SetKxOptions(TKxDBGridOptions{});
  grid.DoDelete();
  EXPECT_EQ(fDialogs->Calls().size(), before) << "read-only, or deletes not allowed: nothing is asked";
  EXPECT_EQ(fData.RecordCount(), 2);
}

}  // namespace
}  // namespace kx::test

namespace kx::test {
namespace {

// Another data set is walked record by record: inversion through the walk, drawn.
TEST_F(KxDBGridSelection, RenderedInversionOverAPlainDataSet) {
  // The styles' colours, so that selected rows show as such in the picture.
  Ref<TFakeStyleManager> manager = MakeRef<TFakeStyleManager>();
  manager->fColors = {{u"acl_ActiveSelectedRecordHavingFocusBack", 0xA0522D},
                      {u"acl_InactiveSelectedRecordHavingFocusBack", 0xE6C8AA},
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
  testing::TArrayDataSet data;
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
  TBookmarkListHelper::SelectBookmark(grid.SelectedRows(), data.GetBookmark());
  data.SetRecNo(5);
  TBookmarkListHelper::SelectBookmark(grid.SelectedRows(), data.GetBookmark());
  data.SetRecNo(3);
  TChangeCounter fired;
  grid.AfterSelectionChanged = TNotifyEvent::Of<&TChangeCounter::Changed>(&fired);
  grid.InvertSelectedRows();
  EXPECT_EQ(fired.count, 1);
  EXPECT_EQ(grid.SelectedRows().Count(), 4);
  EXPECT_EQ(data.RecNo(), 3) << "the walk returns to the row it started on";
  Ref<IKxBookmarkList> sorted = CFxSpecializedCollectionsFactory::NewBookmarkList();
  grid.FillSortedListFromSelectedRows(sorted);
  std::vector<int> ids;
  for (int i = 0; i < sorted->GetCount(); ++i) {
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
  grid.AfterSelectionChanged = nullptr;
  fSource->SetDataSet(nullptr);
}

}  // namespace
}  // namespace kx::test
