// The multi-column grid's selection: keyboard ranges in both kinds of data set, selecting by
// program, the selection as lists, the clipboard text and the delete of selected records.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "BizGridsTestSupport.h"
#include "app/KxScriptedDialogs.h"
#include "bizgrids/uKxMultiGrid.h"
#include "dialogs/uWaitWin.h"
#include "bizgrids/uKxMultiGridRollColumns.h"
#include "bizgrids/uKxMultiGridTypedColumns.h"
#include "bo/uKxSecurity.h"
#include "data/uDataSet.h"
#include "data/uKxObjectDataSet.h"
#include "dialogs/fConfirm.h"
#include "fakes/ArrayDataSet.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/NumberText.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"
#include "platform/ui/SystemServices.h"
#include "fakes/SeededObjectDataSet.h"

#ifdef KX_X11_PLUGIN
#include <chrono>
#include <cstdlib>
#include <functional>

#include "bizgrids/uKxMultiGridEditor.h"
#include "platform/ui/DisplayPlugin.h"
#include "platform/ui/MessageQueue.h"
#include "platform/x11/XvfbServer.h"
#endif

namespace kx::test::mg_selection {
namespace {

using fakes::TFakeBusinessObject;
using fakes::TFakeMoniker;

const TGUID kRowClass = KRLGuid::ToGuid(u"{8B1C7E22-4D5F-4A61-9C3B-7E2D1F0A6B44}");
const TGUID kClipboardPoint = KRLGuid::ToGuid(u"{D0305A86-0353-4D63-ADC5-B7A639142C04}");
const TGUID kClipboardOperation = KRLGuid::ToGuid(u"{C514B726-C989-444B-92BF-7F56C291AE8F}");

std::string Utf8(const String& AText) { return StringToUtf8(AText); }

using TRowsDataSet = fakes::TSeededObjectDataSet;

// A test calls OpenItems or OpenArray once, and that call fills a data set and builds fMulti over
// it. Until then fMulti is null, so AddColumn, Key, Select and Selected may not be used before it.
// Both data sets exist in each test, but the grid is bound to just one of them.
class MultiGridSelection : public BizGridTest {
 protected:
  // The row class gets its S_NAME field and fItems learns its object space and class here, because
  // OpenItems stores rows of that class and then opens the data set.
  void SetUp() override {
    BizGridTest::SetUp();
    SetDialogs(Ref<IKxDialogs>(static_cast<IKxDialogs*>(fDialogs.get())));
    fSpace->Dummy(kRowClass)->AddField(u"S_NAME", 1, dtString).Desc(u"S_NAME")->Size = 20;
    fItems.SetOnGetObjectSpace(TKxOnGetObjectSpaceEvent::Of<&MultiGridSelection::GiveSpace>(this));
    fItems.SetBusinessObjectCLSID(KRLGuid::Pack(kRowClass));
  }
  // The grid has no owner component, only a parent, so the fixture must destroy it itself. It goes
  // first, while the form, the data source and the data set it is bound to still exist; the base
  // class takes down its own part last.
  void TearDown() override {
    fMulti.reset();
    fSource->SetDataSet(nullptr);
    SetDialogs(nullptr);
    FinalizeKxMultiGrid();
    BizGridTest::TearDown();
  }
  Ref<IKxContext> GiveContext(TObject*) { return Ref<IKxContext>(static_cast<IKxContext*>(fContext.get())); }
  // Pads to ten characters for rows 1 to 99: Id(7) is 0000000007 and Id(10) is 0000000010. With
  // equal lengths the text order of the IDs equals the row order, which the checks of sorted lists
  // depend on.
  static String Id(int ARow) { return String(u"00000000") + (ARow < 10 ? u"0" : u"") + IntToStr(ARow); }

  // Expects an open data set. First puts the cursor on row 1, since appending leaves it elsewhere,
  // so each test starts from a known current row. Multi-select is added to the default options and
  // the other options stay as they are.
  TKxMultiGrid& MakeMultiGrid(TDataSet& AData) {
    AData.First();
    fSource->SetDataSet(&AData);
    fMulti = std::make_unique<TKxMultiGrid>(nullptr);
    fMulti->SetParent(fForm.get());
    fMulti->SetBounds(10, 10, 400, 260);
    fMulti->OnGetContext = TKxOnGetContextEvent::Of<&MultiGridSelection::GiveContext>(this);
    fMulti->SetOptions(fMulti->Options() | MgOption(TKxMultiGridOption::goMultiSelect));
    fForm->Show();
    fMulti->SetDataSource(fSource.get());
    return *fMulti;
  }
  // A data-item data set of ARows rows "Row 1" ..; IDs Id(1) ..
  TKxMultiGrid& OpenItems(int ARows) {
    // Each row is stored in the object space under its ID and also seeded as a moniker. Both have
    // to be done before Open, so that the data set finds its ten or so records when it opens.
    for (int i = 1; i <= ARows; ++i) {
      Ref<TFakeBusinessObject> row = fSpace->Store(kRowClass, Id(i));
      row->AddField(u"S_NAME", 1, dtString);
      row->Value(u"S_NAME")->SetAsString(u"Row " + IntToStr(i));
      fItems.seed.push_back(MakeRef<TFakeMoniker>(row));
    }
    // The field object is made by hand because its name and size must be set before it joins the
    // data set, and it must have joined before Open. The data set is passed as its owner, hence no
    // delete.
    auto* name = new TWideStringField(&fItems);
    name->SetFieldName(u"S_NAME");
    name->SetSize(20);
    name->SetDataSet(&fItems);
    fItems.Open();
    return MakeMultiGrid(fItems);
  }
  // Here ID is a plain integer field and the records are not data items, which is the difference
  // the tests on this data set are about. With ARows of 0 the data set is open but empty.
  TKxMultiGrid& OpenArray(int ARows) {
    fArray.FieldDefs().Add(u"ID", ftInteger);
    fArray.FieldDefs().Add(u"NAME", ftString, 20);
    fArray.Open();
    for (int i = 1; i <= ARows; ++i) fArray.AppendRecord({i, u"Row " + IntToStr(i)});
    return MakeMultiGrid(fArray);
  }
  // Takes a column just created with the grid as owner. The data link is updated last, when the
  // field name and the grid are both known. An empty AField makes a column without a field.
  TKxMultiGridCustomColumn& AddColumn(TKxMultiGridCustomColumn* AColumn, const String& AField, const String& ACaption,
                                      int AOrder) {
    AColumn->SetFieldName(AField);
    AColumn->SetCaption(ACaption);
    AColumn->SetOrder(AOrder);
    AColumn->SetParentComponent(fMulti.get());
    AColumn->UpdateDataLink();
    return *AColumn;
  }
  // The record numbers of the selected rows, in data-set order; the cursor stays.
  std::vector<int> Selected(TDataSet& AData) {
    // Walks the whole data set and asks the grid about each current record, so the result is in
    // data-set order whatever order the rows were selected in. The bookmark brings the cursor
    // back, because several tests check RecNo afterwards.
    std::vector<int> rows;
    const TBookmark saved = AData.GetBookmark();
    for (AData.First(); !AData.Eof(); AData.Next())
      if (fMulti->IsCurrentRecordSelected()) rows.push_back(AData.RecNo());
    AData.GotoBookmark(saved);
    return rows;
  }
  void Key(std::uint16_t AKey, TShiftState AShift) { fMulti->SelectionKeyDown(AKey, AShift); }
  // Adds bookmarks straight to the selection list, without the key handling or its anchor. The
  // rows go in as listed, so a call with {8, 2} leaves an unsorted selection that later shows
  // whether an output was sorted.
  void Select(TDataSet& AData, std::initializer_list<int> ARows) {
    const TBookmark saved = AData.GetBookmark();
    for (int row : ARows) {
      AData.SetRecNo(row);
      fMulti->SelectedRows().AddItem(AData.GetBookmark());
    }
    AData.GotoBookmark(saved);
  }

  Ref<TKxScriptedDialogs> fDialogs = MakeRef<TKxScriptedDialogs>();
  Ref<fakes::TFakeCentralCache> fCentral = MakeRef<fakes::TFakeCentralCache>();
  Ref<fakes::TFakeCompanyCache> fCompany = MakeRef<fakes::TFakeCompanyCache>();
  // Built from fCentral and fCompany, so it has to be declared after them: members are initialised
  // in the order of their declaration.
  Ref<fakes::TFakeBusinessContext> fContext = MakeRef<fakes::TFakeBusinessContext>(fCentral, fCompany, u"grid");
  TRowsDataSet fItems;
  test::TArrayDataSet fArray;
  // Declared after the data sets, so that even without TearDown it would be destroyed before them.
  std::unique_ptr<TKxMultiGrid> fMulti;
};

// ---- Keyboard

// The key table's ranges and toggles, the same in both kinds of data set.
void CheckKeyboardSelection(TKxMultiGrid& grid, TDataSet& data);

TEST_F(MultiGridSelection, KeyboardSelectionOnDataItems) {
  TKxMultiGrid& grid = OpenItems(10);
  CheckKeyboardSelection(grid, fItems);
}

TEST_F(MultiGridSelection, KeyboardSelectionOnAnotherDataSet) {
  TKxMultiGrid& grid = OpenArray(10);
  CheckKeyboardSelection(grid, fArray);
}

// A range request with nothing to select must leave the selection empty. Begin and End of a
// selection change work as a pair on an empty data set too, and one End too many is an assertion
// failure.
TEST_F(MultiGridSelection, KeyboardSelectionOnAnEmptyDataSetDoesNothing) {
  TKxMultiGrid& grid = OpenArray(0);
  grid.ExtendSelection(true, 1, 2, true, TShiftState{ssShift});
  EXPECT_EQ(grid.SelectedRows().Count(), 0);
  grid.BeginSelectedRowsChange();
  grid.EndSelectedRowsChange();
  EXPECT_THROW(grid.EndSelectedRowsChange(), EAssertionFailed);
}

// ---- By program

TEST_F(MultiGridSelection, SelectingByProgramOnDataItems) {
  // The cursor is parked on row 4, neither the first nor the last, so that a walk over all the
  // rows that forgot to restore it would show.
  TKxMultiGrid& grid = OpenItems(10);
  fItems.SetRecNo(4);
  grid.SetOptions(grid.Options() & ~MgOption(TKxMultiGridOption::goMultiSelect));
  grid.SelectAll();
  EXPECT_EQ(grid.SelectedRows().Count(), 0) << "without multi-select";
  grid.SetOptions(grid.Options() | MgOption(TKxMultiGridOption::goMultiSelect));
  grid.SelectAll();
  EXPECT_EQ(grid.SelectedRows().Count(), 10);
  EXPECT_EQ(fItems.RecNo(), 4) << "the cursor does not move";

  grid.UnselectAll();
  Select(fItems, {2, 5, 9});
  // Ten rows less the three selected leave seven selected.
  grid.InvertSelectedRows();
  EXPECT_EQ(Selected(fItems), (std::vector<int>{1, 3, 4, 6, 7, 8, 10}));

  grid.UnselectAll();
  // An empty parameter list and a null one mean opposite things: the empty one names no rows and
  // selects 0, the null one sets no limit and selects all 10. The cast picks the overload, as
  // SelectRows also takes a text.
  TKxParameters empty;
  EXPECT_EQ(grid.SelectRows(&empty), 0);
  EXPECT_EQ(grid.SelectRows(static_cast<TKxParameters*>(nullptr)), 10);
  grid.UnselectAll();
  // The IDs are given as 7 then 3, plus one that no row has. The unknown ID is skipped without an
  // error and is not counted, so the result is 2.
  TKxParameters ids;
  ids.NewFromDataType(dtString, u"a")->SetAsString(Id(7));
  ids.NewFromDataType(dtString, u"b")->SetAsString(Id(3));
  ids.NewFromDataType(dtString, u"c")->SetAsString(u"9999999999");
  EXPECT_EQ(grid.SelectRows(&ids), 2);
  EXPECT_EQ(Selected(fItems), (std::vector<int>{3, 7}));
  // UnSelectRows returns how many rows it took out of the selection; here only row 7 is named, so
  // row 3 would remain.
  TKxParameters drop;
  drop.NewFromDataType(dtString, u"a")->SetAsString(Id(7));
  EXPECT_EQ(grid.UnSelectRows(&drop), 1);

  // Rules for a text of IDs split by semicolons: empty parts are skipped, so a leading ";;" does
  // no harm; an unknown ID such as "nothing" is passed over and reading goes on; but a part
  // holding only a space ends the list, so row 5 in the third case is not selected.
  const struct {
    const char16_t* rows;
    std::vector<int> selected;
  } texts[] = {
      {u"0000000002;0000000005;", {2, 5}},
      {u";;0000000006", {6}},
      {u"0000000002; ;0000000005", {2}},
      {u"0000000001;nothing;0000000010", {1, 10}},
  };
  for (const auto& c : texts) {
    grid.UnselectAll();
    grid.SelectRows(String(c.rows));
    EXPECT_EQ(Selected(fItems), c.selected) << Utf8(c.rows);
  }

  // The lists.
  grid.UnselectAll();
  // Selected as 8 then 2, so that the sorted variants have something to put in order.
  Select(fItems, {8, 2});
  TStringList strings;
  grid.FillSortedStringsFromSelectedRows(&strings);
  EXPECT_EQ(strings.GetCommaText(), Id(2) + u"," + Id(8));
  // The same list is handed over again while it still holds two IDs. A count of 2 shows that the
  // method replaces the contents and does not append to them.
  grid.FillStringsFromSelectedRows(&strings);
  EXPECT_EQ(strings.Count(), 2);
  // This list holds bare pointers to the data items, so each entry has to be cast back before its
  // ID can be read.
  TList pointers;
  grid.FillSortedListFromSelectedRows(&pointers);
  ASSERT_EQ(pointers.Count(), 2);
  EXPECT_EQ(static_cast<TKxDataItem*>(pointers.Get(0))->GetID(), Id(2));
  grid.UnselectAll();
  fItems.SetRecNo(3);
  grid.FillSortedStringsFromSelectedRows(&strings);
  EXPECT_EQ(strings.GetCommaText(), Id(3)) << "the current item when nothing is selected";
  // The second argument decides about the fallback to the current row. With false and no selection
  // the list comes back empty, and the ID left in it by the call before is cleared as well; with
  // true, below, the current row is the one entry.
  grid.FillListFromSelectedRows(&strings, false);
  EXPECT_EQ(strings.Count(), 0);
  Ref<IKxBookmarkList> bookmarks = CFxSpecializedCollectionsFactory::NewBookmarkList();
  grid.FillListFromSelectedRows(bookmarks, true);
  EXPECT_EQ(bookmarks->GetCount(), 1);
}

// The same operations on records that are not data items. Selecting all and inverting work by
// bookmarks, while everything that needs an ID or an item yields nothing instead of failing.
TEST_F(MultiGridSelection, SelectingInAnotherDataSet) {
  TKxMultiGrid& grid = OpenArray(6);
  fArray.SetRecNo(2);
  grid.SelectAll();
  EXPECT_EQ(grid.SelectedRows().Count(), 6);
  EXPECT_EQ(fArray.RecNo(), 2);
  grid.UnselectAll();
  Select(fArray, {1, 4});
  grid.InvertSelectedRows();
  EXPECT_EQ(Selected(fArray), (std::vector<int>{2, 3, 5, 6}));
  // Passing true inverts: rows 2, 3, 5 and 6 are selected at this point, so rows 1 and 4 become
  // the selection and the call returns 2.
  EXPECT_EQ(grid.SelectRowsInCommonDataSet(true, nullptr), 2) << "inverted again";
  TKxParameters ids;
  // A record with ID 1 does exist in this data set, so the 0 below comes from the kind of data set
  // and not from a missing value.
  ids.NewFromDataType(dtString, u"a")->SetAsString(u"1");
  EXPECT_EQ(grid.SelectRows(&ids), 0) << "by IDs only on data items";
  // Even with the fallback to the current row switched on there is no data item to add, so the
  // list stays empty; asking for a single item gives null.
  Ref<IKxDataItemList> items = CFxDataItemListFactory::New();
  grid.FillListFromSelectedRows(items, true);
  EXPECT_EQ(items->GetCount(), 0);
  EXPECT_EQ(grid.GetSelectedDataItem(5), nullptr);
}

// ---- Clipboard

TEST_F(MultiGridSelection, ClipboardCells) {
  // One field of each kind whose cell is formatted differently. The two records differ only in D,
  // zero in the first and a real date in the second.
  fArray.FieldDefs().Add(u"S", ftString, 20);
  fArray.FieldDefs().Add(u"N", ftInteger);
  fArray.FieldDefs().Add(u"F", ftFloat);
  fArray.FieldDefs().Add(u"D", ftDateTime);
  fArray.FieldDefs().Add(u"B", ftBoolean);
  fArray.Open();
  fArray.AppendRecord({u"x", 1, 1.5, 0.0, true});
  fArray.AppendRecord({u"x", 1, 1.5, 45000.0, true});
  fArray.First();
  // A cell ends with a tab. The kind of field decides about quoting: strings, booleans and text
  // without a field are quoted with inner quotes doubled, so a"b becomes "a""b", while numbers go
  // out bare. The empty text of the zero date gives just the tab, without a pair of quotes.
  const struct {
    const char16_t* field;
    const char16_t* text;
    const char16_t* cell;
  } cases[] = {
      {nullptr, u"a\"b", u"\"a\"\"b\"\t"},
      {u"S", u"say \"hi\"", u"\"say \"\"hi\"\"\"\t"},
      {u"N", u"1 200", u"1 200\t"},
      {u"F", u"1,5", u"1,5\t"},
      {u"D", u"", u"\t"},
      {u"B", u"Áno \"x\"", u"\"Áno \"\"x\"\"\"\t"},
  };
  for (const auto& c : cases) {
    TField* field = c.field != nullptr ? fArray.FieldByName(c.field) : nullptr;
    EXPECT_EQ(TKxMultiGrid::FormatClipboardCell(c.text, field), c.cell) << (c.field ? Utf8(c.field) : "none");
  }
  // Moves to the second record, because the formatter is given the field itself and D has to hold
  // a date for this check. The cell is made from the text passed in.
  fArray.Next();
  EXPECT_EQ(TKxMultiGrid::FormatClipboardCell(u"13.3.2023", fArray.FieldByName(u"D")), u"\"13.3.2023\"\t")
      << "a real date is quoted";
}

TEST_F(MultiGridSelection, ClipboardTextOfTheSelectedRows) {
  TKxMultiGrid& grid = OpenArray(4);
  // Four columns, of which two can be exported: the third repeats NAME and the last has no field.
  // GetTitleForClipboard also hands back the columns it kept, and there must be exactly two of
  // them.
  AddColumn(new TKxMultiGridColumn(fMulti.get()), u"NAME", u"Názov", 0);
  AddColumn(new TKxMultiGridColumn(fMulti.get()), u"ID", u"Číslo", 1);
  AddColumn(new TKxMultiGridColumn(fMulti.get()), u"NAME", u"Znova", 2);
  AddColumn(new TKxMultiGridColumn(fMulti.get()), u"", u"Bez poľa", 3);
  std::vector<TKxMultiGridCustomColumn*> columns;
  EXPECT_EQ(grid.GetTitleForClipboard(columns), u"Názov\tČíslo") << "a field shown twice is exported once";
  EXPECT_EQ(columns.size(), 2u);

  // With no selection the export takes the current row, so row 2 is made current. Title and rows
  // each end with CRLF, and the tab that closes a formatted cell does not appear after the last
  // cell of a line.
  fArray.SetRecNo(2);
  grid.SaveSelectedRowsToClipboard();
  EXPECT_EQ(Clipboard().AsText(), u"Názov\tČíslo\r\n\"Row 2\"\t2\r\n") << "the current row when nothing is selected";
  // Selected as 3 then 1 but written as 1 then 3: the rows follow the data set, not the order of
  // selecting. The cursor is still on row 2 afterwards.
  Select(fArray, {3, 1});
  grid.SaveSelectedRowsToClipboard();
  EXPECT_EQ(Clipboard().AsText(), u"Názov\tČíslo\r\n\"Row 1\"\t1\r\n\"Row 3\"\t3\r\n");
  EXPECT_EQ(fArray.RecNo(), 2);
  EXPECT_EQ(WaitWinManager()->Count(), 0) << "the progress window is closed again";

  // Refused by the rights check: the message, and nothing copied.
  Ref<fakes::TFakeSecurityPoint> point = MakeRef<fakes::TFakeSecurityPoint>();
  point->name = u"Grid";
  point->groupName = u"Common";
  point->operations = {kClipboardOperation};
  fCentral->definitions->points[KRLGuid::Pack(kClipboardPoint)] = point;
  RegisterOperationCaption(kClipboardOperation, u"Kopírovanie");
  // A marker text, so that a refused copy can be told from one that emptied the clipboard.
  Clipboard().SetAsText(u"before");
  grid.SaveSelectedRowsToClipboard();
  EXPECT_EQ(Clipboard().AsText(), u"before");
  const TKxDialogCall last = fDialogs->Calls().back();
  EXPECT_EQ(last.Caption, u"Neoprávnený prístup");
  // A search from the end limited to position 0 is a test for a prefix: the message must begin
  // with the group and the name of the point, and its remainder is left open.
  EXPECT_EQ(Utf8(last.Text).rfind("Nemáte oprávnenie Common->Grid->", 0), 0u) << Utf8(last.Text);
}

// Ctrl+C in a grid whose data has no business context: the rights check cannot be asked, which
// is the framework's error shown to the user, not a crash (found by driving a grid over the
// memory data set).
TEST_F(MultiGridSelection, CopyWithoutAContextIsAnErrorNotACrash) {
  TKxMultiGrid& grid = OpenArray(2);
  AddColumn(new TKxMultiGridColumn(fMulti.get()), u"NAME", u"Názov", 0);
  // Has to come after OpenArray, because MakeMultiGrid installs the handler that gives the
  // context. The key is then sent through the focused control, so the exception has to pass
  // through the key handling to get here.
  grid.OnGetContext = nullptr;
  fForm->SetActiveControl(&grid);
  grid.SetFocus();
  Clipboard().SetAsText(u"before");
  EXPECT_THROW(TKeyInjector::KeyStroke('C', {ssCtrl}), EAssertionFailed);
  EXPECT_EQ(Clipboard().AsText(), u"before");
}

#ifdef KX_X11_PLUGIN
// The same grid shown on an X server of the test's own: Ctrl+C typed there puts the rows on the
// desktop's clipboard, which another program (xclip) pastes.
class MultiGridOnX11 : public MultiGridSelection {
 protected:
  // One X server serves the whole suite, so it is started once and not for each test.
  static void SetUpTestSuite() { gServer = new TXvfbServer(); }
  static void TearDownTestSuite() {
    delete gServer;
    gServer = nullptr;
  }
  void SetUp() override {
    // A skip leaves SetUp at once, but the test framework still calls TearDown. fBaseUp records
    // whether the base fixture was set up, so that TearDown does not take down what was never
    // made.
    if (gServer->Display().empty()) GTEST_SKIP() << gServer->Error();
    MultiGridSelection::SetUp();
    fBaseUp = true;
    std::string error;
    fX11.reset(CreatePluginBackend(KX_X11_PLUGIN, gServer->Display().c_str(), error));
    ASSERT_NE(fX11, nullptr) << error;
    // The display backend is installed as a bare pointer; fX11 remains the owner and must live as
    // long as forms are shown through it.
    SetDisplayBackend(fX11.get());
    fUser = std::make_unique<TXUser>(gServer->Display());
    ASSERT_TRUE(fUser->Connected());
  }
  void TearDown() override {
    if (!fBaseUp) return;
    // The forms go while the X server still shows them.
    MultiGridSelection::TearDown();
    fX11.reset();
  }
  // Processes messages until ADone holds or WaitBound has passed. The condition is tested before
  // the deadline, so a result that arrives late is still accepted, and the short wait in each
  // round keeps the loop from spinning.
  static bool PumpUntil(const std::function<bool()>& ADone) {
    const auto deadline = std::chrono::steady_clock::now() + WaitBound;
    while (!ADone()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Application()->ProcessMessages();
      WaitMessage(20);
    }
    return true;
  }
  static inline TXvfbServer* gServer = nullptr;
  bool fBaseUp = false;
  std::unique_ptr<TDisplayBackend> fX11;
  std::unique_ptr<TXUser> fUser;
};

TEST_F(MultiGridOnX11, CtrlCPutsTheRowsOnTheDesktopsClipboard) {
  if (system("command -v xclip >/dev/null") != 0) GTEST_SKIP() << "xclip is missing (scripts/deps)";
  fForm->SetCaption(u"Mriežka");
  TKxMultiGrid& grid = OpenArray(4);
  AddColumn(new TKxMultiGridColumn(fMulti.get()), u"NAME", u"Názov", 0);
  AddColumn(new TKxMultiGridColumn(fMulti.get()), u"ID", u"Číslo", 1);
  // Keys typed by the X user reach the form only once its window is mapped, so wait until exactly
  // one window with this title is viewable.
  ASSERT_TRUE(PumpUntil([&] {
    const auto windows = fUser->WindowsTitled("Mriežka");
    return windows.size() == 1 && fUser->Viewable(windows[0]);
  }));
  fForm->SetActiveControl(&grid);
  grid.SetFocus();
  Select(fArray, {3, 1});
  // The window's focus puts the cell's editor up: Esc takes it down, and Ctrl+C is the grid's.
  ASSERT_TRUE(PumpUntil([&] { return grid.InplaceEdit() != nullptr && grid.InplaceEdit()->Focused(); }));
  fUser->Key(0xff1b /* Escape */);
  ASSERT_TRUE(PumpUntil([&] { return grid.Focused(); }));
  // Emptied first, so that any text that appears afterwards must come from the Ctrl+C, and the
  // wait below has something to wait for.
  Clipboard().SetAsText(u"");
  fUser->Chord(0xffe3 /* Control_L */, 'c');
  ASSERT_TRUE(PumpUntil([&] { return Clipboard().AsText() != u""; }));
  // The copy's progress window gives the focus back to the editor: the key's character still
  // goes to the grid, and the rows stay on the clipboard.
  TXClip paste(gServer->Display(), {"-selection", "clipboard", "-o"});
  // On X11 the owner of a selection delivers its contents on request. This process therefore has
  // to keep handling messages while xclip runs, or the paste would never finish.
  ASSERT_TRUE(PumpUntil([&] { return paste.Done(); }));
  EXPECT_EQ(paste.Text(), "Názov\tČíslo\r\n\"Row 1\"\t1\r\n\"Row 3\"\t3\r\n");
}
#endif

TEST_F(MultiGridSelection, ClipboardOfDataItemsFollowsTheCollectionOrder) {
  TKxMultiGrid& grid = OpenItems(5);
  AddColumn(new TKxMultiGridColumn(fMulti.get()), u"S_NAME", u"Názov", 0);
  // Selected in reverse, so the order of the exported rows shows that the collection decides it.
  Select(fItems, {4, 2});
  grid.SaveSelectedRowsToClipboard();
  EXPECT_EQ(Clipboard().AsText(), u"Názov\r\n\"Row 2\"\r\n\"Row 4\"\r\n");
}

// ---- Delete

class MultiGridDelete : public MultiGridSelection {
 public:
  // A BeforeDelete handler that throws for the IDs in fRefused, which makes the delete of just
  // those records fail. It is public because the test classes form a pointer to it by this class's
  // name, which C++ does not allow them for a protected member.
  void RefuseListed(TDataSet*) {
    const String oid = fItems.GetCurrentObjectOID();
    for (const String& refused : fRefused)
      if (oid == refused) throw Exception(u"cannot delete " + oid);
  }

 protected:
  // Picks the calls of one dialog kind in the order they were made, as "caption | text", so front
  // is the first such dialog and back the latest.
  std::vector<std::string> Texts(TKxDialogKind AKind) {
    std::vector<std::string> texts;
    for (const TKxDialogCall& call : fDialogs->Calls())
      if (call.Kind == AKind) texts.push_back(Utf8(call.Caption) + " | " + Utf8(call.Text));
    return texts;
  }
  std::vector<String> fRefused;
};

TEST_F(MultiGridDelete, MassDeleteGoesOnAfterAFailureAndGivesTheHandlerBack) {
  TKxMultiGrid& grid = OpenItems(6);
  grid.SetOptions(grid.Options() | MgOption(TKxMultiGridOption::goAllowDelete));
  fItems.BeforeDelete = TDataSetNotifyEvent::Of<&MultiGridDelete::RefuseListed>(this);
  fRefused = {Id(3)};
  // The check does nothing. It only has to be recognisable, so that the comparison after the
  // delete can tell whether this very handler is in place again.
  struct TFormCheck {
    void Check(TKxDataDataSet*, const String&, bool&) {}
  } formCheck;
  const TKxDataDataSetValidateEvent check = TKxDataDataSetValidateEvent::Of<&TFormCheck::Check>(&formCheck);
  fItems.OnValidateDelete = check;
  // Of six records three are selected and the middle one is refused. The delete goes on to row 5,
  // so two records go and four remain, with row 3 still selected.
  Select(fItems, {2, 3, 5});
  int afterDelete = 0;
  struct TCounter {
    int* count;
    void Fire(void*) { ++*count; }
  } counter{&afterDelete};
  grid.OnAfterDelete = TNotifyEvent::Of<&TCounter::Fire>(&counter);
  // Scripted answers are used in the order they are queued: yes to the question, then OK to the
  // form below.
  fDialogs->AnswerModal(mrYes);
  fDialogs->AnswerModal(mrOk);  // the result form listing the failure
  grid.DoDelete();
  EXPECT_EQ(fItems.RecordCount(), 4);
  EXPECT_EQ(grid.SelectedRows().Count(), 1) << "the failed row stays selected";
  EXPECT_TRUE(fItems.OnValidateDelete == check) << "the form's own check is back";
  EXPECT_EQ(grid.DeleteDlgIdent(), TGUID());
  // The event comes once for the whole mass delete, not once for each deleted record.
  EXPECT_EQ(afterDelete, 1);
  const std::vector<std::string> questions = Texts(TKxDialogKind::MessageEx);
  ASSERT_FALSE(questions.empty());
  EXPECT_EQ(questions.front(), Utf8(Application()->Title()) + " | Naozaj chcete vymazať 3 označené záznamy?");
}

TEST_F(MultiGridDelete, MassDeleteCountsAVanishedRecordAndStopsInEditState) {
  TKxMultiGrid& grid = OpenItems(3);
  grid.SetOptions(grid.Options() | MgOption(TKxMultiGridOption::goAllowDelete));
  Select(fItems, {1, 2});
  // A record being edited blocks the delete with EAbort before anything is asked. The number of
  // dialogs is taken beforehand to prove that no question came up.
  fItems.Edit();
  const std::size_t before = fDialogs->Calls().size();
  EXPECT_THROW(grid.DoDelete(), EAbort);
  EXPECT_EQ(fDialogs->Calls().size(), before) << "no question in edit state";
  fItems.Cancel();

  struct TVanish {
    void Gone(TDataSet*) { throw EKxDatabaseError(u"gone", 3401); }
  } vanish;
  // Installed only after Select, which moves the cursor itself. From here on each scroll reports
  // error 3401, so both selected records look as if someone else had already removed them; they
  // count as deleted and leave the selection.
  fItems.BeforeScroll = TDataSetNotifyEvent::Of<&TVanish::Gone>(&vanish);
  fDialogs->AnswerModal(mrYes);
  fDialogs->AnswerModal(mrOk);
  grid.DoDelete();
  // Taken off before vanish goes out of scope and before anything else moves the cursor.
  fItems.BeforeScroll = TDataSetNotifyEvent();
  EXPECT_EQ(grid.SelectedRows().Count(), 0) << "3401 counts as deleted";
  const std::vector<std::string> messages = Texts(TKxDialogKind::SimpleMessage);
  bool counted = false;
  for (const std::string& m : messages) counted = counted || m.find("Počet zmazaných záznamov: 2") != std::string::npos;
  EXPECT_TRUE(counted);
}

TEST_F(MultiGridDelete, OneRecordAndTheConsentAnswers) {
  TKxMultiGrid& grid = OpenItems(2);
  // No answer is queued, because without goAllowDelete the call returns before asking. Then No
  // keeps both records and Yes removes one. As nothing is selected, the question speaks of the
  // current record.
  grid.DoDelete();
  EXPECT_EQ(fItems.RecordCount(), 2) << "deleting is not allowed by the options";
  grid.SetOptions(grid.Options() | MgOption(TKxMultiGridOption::goAllowDelete));
  fDialogs->AnswerModal(mrNo);
  grid.DoDelete();
  EXPECT_EQ(fItems.RecordCount(), 2);
  fDialogs->AnswerModal(mrYes);
  grid.DoDelete();
  EXPECT_EQ(fItems.RecordCount(), 1);
  EXPECT_EQ(Texts(TKxDialogKind::MessageEx).back(),
            Utf8(Application()->Title()) + " | Naozaj chcete vymazať aktuálny záznam?");

  const struct {
    std::int32_t answer;
    bool perform;
    bool cancel;
  } cases[] = {{mrYes, true, false}, {mrNo, false, false}, {mrCancel, false, true}};
  for (const auto& c : cases) {
    fDialogs->AnswerModal(c.answer);
    // Starts as the opposite of the expected value, so a call that left the variable untouched
    // would fail. Both No and Cancel have to turn it to false.
    bool perform = !c.perform;
    grid.ConfirmObjectDelete(&fItems, u"Záznam je použitý.", perform);
    EXPECT_EQ(perform, c.perform) << c.answer;
  }
}

// Expects ten records, the cursor on row 1 and an empty selection. Being outside the fixture it
// cannot reach Selected, so it has a walk of its own that also restores the cursor.
void CheckKeyboardSelection(TKxMultiGrid& grid, TDataSet& data) {
  const TShiftState shift{ssShift};
  const TShiftState ctrlShift{ssShift, ssCtrl};
  const auto selected = [&] {
    std::vector<int> rows;
    const TBookmark saved = data.GetBookmark();
    for (data.First(); !data.Eof(); data.Next())
      if (grid.IsCurrentRecordSelected()) rows.push_back(data.RecNo());
    data.GotoBookmark(saved);
    return rows;
  };
  // Shift keeps the anchor and moves the other end: three times down from row 1 gives 1 to 4, and
  // one step up shrinks the range to 1 to 3 instead of adding to it.
  for (int i = 0; i < 3; ++i) grid.SelectionKeyDown(VK_DOWN, shift);
  EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3, 4})) << "the anchor row and three more";
  EXPECT_EQ(data.RecNo(), 4);
  grid.SelectionKeyDown(VK_UP, shift);
  EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(data.RecNo(), 3);

  grid.SelectedRows().Clear();
  data.SetRecNo(5);
  // The cursor was moved by program, so the anchor is brought to the current row explicitly before
  // the next keys.
  grid.UpdateSelectionAnchor();
  // Ctrl+Shift+Down toggles the current row and then steps on: 5, 6 and 7 are toggled and the
  // cursor rests on 8, not yet selected. Insert does the same without modifiers, so it takes 8 and
  // moves to 9.
  for (int i = 0; i < 3; ++i) grid.SelectionKeyDown(VK_DOWN, ctrlShift);
  EXPECT_EQ(selected(), (std::vector<int>{5, 6, 7})) << "each toggled and left";
  grid.SelectionKeyDown(VK_INSERT, TShiftState());
  EXPECT_EQ(selected(), (std::vector<int>{5, 6, 7, 8}));
  EXPECT_EQ(data.RecNo(), 9);
  data.SetRecNo(6);
  grid.UpdateSelectionAnchor();
  grid.SelectionKeyDown(VK_INSERT, TShiftState());
  EXPECT_EQ(selected(), (std::vector<int>{5, 7, 8})) << "Insert toggles a selected row off";

  // A page range from the anchor stops at the last record.
  grid.SelectedRows().Clear();
  data.SetRecNo(8);
  grid.UpdateSelectionAnchor();
  grid.SelectionKeyDown(VK_NEXT, shift);
  EXPECT_EQ(selected(), (std::vector<int>{8, 9, 10}));
  // False tells the caller that the key is not a selection key and is still to be handled.
  EXPECT_FALSE(grid.SelectionKeyDown(VK_LEFT, shift));
}

}  // namespace
}  // namespace kx::test::mg_selection
