#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DBGridTestSupport.h"
#include "grids/KVclDBGrids.h"
#include "platform/rtl/Clock.h"
#include "platform/ui/Input.h"
#include "platform/ui/InputMethods.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

namespace kx::test {
namespace {

using test::TArrayDataSet;

// A data set that knows no record numbers: the scroll bar shows five positions.
class TUnsequencedDataSet : public TArrayDataSet {
 public:
  bool IsSequenced() const override { return false; }
};

class DBGridInputTest : public DBGridTest {
 protected:
  TTestDBGrid& Grid(int ARecords, TDBGridOptions AAdd = {}, TDBGridOptions ARemove = {}) {
    OpenData(ARecords);
    TTestDBGrid& grid = MakeGrid();
    grid.SetOptions(TDBGridOptions::FromBits((grid.Options().Bits() | AAdd.Bits()) & ~ARemove.Bits()));
    FocusGrid();
    return grid;
  }
  void Key(std::uint16_t AKey, TShiftState AShift = {}) {
    std::uint16_t key = AKey;
    fGrid->KeyDown(key, AShift);
  }
  int RecNo() const { return fData->RecNo(); }
  // Drops the grid and starts over with an empty data set.
  void FreshData() {
    delete fGrid;
    fGrid = nullptr;
    fSource->SetDataSet(nullptr);
    fData = std::make_unique<TArrayDataSet>();
    fSource->SetDataSet(fData.get());
  }
  // Lets time pass on the pinned tick clock.
  void Advance(std::uint32_t AMilliseconds) {
    fTick += AMilliseconds;
    PinTickCount(fTick);
  }
  std::uint64_t fTick = 1000000;
  // The record numbers of the selection, ascending.
  std::vector<int> SelectedRecNos() {
    std::vector<int> result;
    const TBookmark saved = fData->GetBookmark();
    for (const TBookmark& b : fGrid->SelectedRows().ToArray()) {
      fData->GotoBookmark(b);
      result.push_back(fData->RecNo());
    }
    fData->GotoBookmark(saved);
    std::sort(result.begin(), result.end());
    return result;
  }
  // Client point of the middle of grid cell (ACol, ARow) on the screen.
  TPoint ScreenOf(int ACol, int ARow) {
    const TRect cell = fGrid->CellRect(ACol, ARow);
    return fGrid->ClientToScreen(Point((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
  }
  std::vector<int> Ids() {
    std::vector<int> ids;
    for (fData->First(); !fData->Eof(); fData->Next()) ids.push_back(fData->FieldByName(u"ID")->AsInteger());
    return ids;
  }
};

TEST_F(DBGridInputTest, KeysMoveThroughRecordsAndColumns) {
  struct Case {
    const char* Name;
    std::uint16_t Key;
    TShiftState Shift;
    bool RowSelect;
    int ExpectedRecNo;  // from record 10, buffered window starting at record 5
    int ExpectedDataCol;  // from data column 1; -1: unchanged (a row-selecting grid keeps its own)
  };
  const Case cases[] = {
      {"Down", VK_DOWN, {}, false, 11, 1},
      {"Up", VK_UP, {}, false, 9, 1},
      {"Left", VK_LEFT, {}, false, 10, 0},
      {"Right", VK_RIGHT, {}, false, 10, 2},
      {"Left with row select moves up", VK_LEFT, {}, true, 9, -1},
      {"Right with row select moves down", VK_RIGHT, {}, true, 11, -1},
      {"Home goes to the first column", VK_HOME, {}, false, 10, 0},
      {"End goes to the last column", VK_END, {}, false, 10, 2},
      {"Home with row select goes to the first record", VK_HOME, {}, true, 1, -1},
      {"End with row select goes to the last record", VK_END, {}, true, 30, -1},
      {"Ctrl+Home", VK_HOME, {ssCtrl}, false, 1, 1},
      {"Ctrl+End", VK_END, {ssCtrl}, false, 30, 1},
      {"Ctrl+Left", VK_LEFT, {ssCtrl}, false, 10, 0},
      {"Ctrl+Right", VK_RIGHT, {ssCtrl}, false, 10, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestDBGrid& grid = Grid(30, c.RowSelect ? TDBGridOptions{dgRowSelect} : TDBGridOptions{});
    fData->SetRecNo(10);
    grid.SetSelectedIndex(1);
    const int before = grid.SelectedIndex();
    Key(c.Key, c.Shift);
    EXPECT_EQ(RecNo(), c.ExpectedRecNo);
    EXPECT_EQ(grid.SelectedIndex(), c.ExpectedDataCol < 0 ? before : c.ExpectedDataCol);
    FreshData();
  }
}

TEST_F(DBGridInputTest, PagesAndCtrlJumpsStayInsideTheBufferedWindow) {
  TTestDBGrid& grid = Grid(60);
  const int visible = grid.VisibleRowCount();
  ASSERT_GT(visible, 3);
  fData->SetRecNo(20);
  Key(VK_NEXT);
  EXPECT_EQ(RecNo(), 20 + visible);
  Key(VK_PRIOR);
  EXPECT_EQ(RecNo(), 20);
  // Ctrl+Up and Ctrl+Down go to the first and last buffered records, the rows on the screen.
  const int activeRow = grid.DataLink()->ActiveRecord();
  Key(VK_UP, {ssCtrl});
  EXPECT_EQ(RecNo(), 20 - activeRow);
  EXPECT_EQ(grid.DataLink()->ActiveRecord(), 0);
  Key(VK_DOWN, {ssCtrl});
  EXPECT_EQ(grid.DataLink()->ActiveRecord(), grid.DataLink()->RecordCount() - 1);
}

TEST_F(DBGridInputTest, ShiftArrowsExtendAndShrinkTheSelection) {
  Grid(20, {dgMultiSelect});
  fData->SetRecNo(5);
  for (int i = 0; i < 3; ++i) Key(VK_DOWN, {ssShift});
  EXPECT_EQ(SelectedRecNos(), (std::vector<int>{5, 6, 7, 8}));
  EXPECT_EQ(RecNo(), 8);
  Key(VK_UP, {ssShift});
  EXPECT_EQ(SelectedRecNos(), (std::vector<int>{5, 6, 7}));
  EXPECT_EQ(RecNo(), 7);
  // Past the anchor the other way the selection grows upward.
  for (int i = 0; i < 4; ++i) Key(VK_UP, {ssShift});
  EXPECT_EQ(SelectedRecNos(), (std::vector<int>{3, 4, 5}));
  // A plain move ends it.
  Key(VK_DOWN);
  EXPECT_TRUE(SelectedRecNos().empty());
}

TEST_F(DBGridInputTest, CtrlDeleteDeletesTheSelectionAfterAskingOnce) {
  struct Case {
    std::vector<int> Selected;
    int Answer;
    const char16_t* Question;
    std::vector<int> Left;
  };
  const Case cases[] = {
      {{2, 4, 6}, IDOK, u"Delete all selected records?", {1, 3, 5, 7, 8}},
      {{2, 4, 6}, IDCANCEL, u"Delete all selected records?", {1, 2, 3, 4, 5, 6, 7, 8}},
      {{}, IDOK, u"Delete record?", {1, 2, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Answer);
    TTestDBGrid& grid = Grid(8, {dgMultiSelect});
    for (int recNo : c.Selected) {
      fData->SetRecNo(recNo);
      grid.SelectedRows().SetCurrentRowSelected(true);
    }
    fData->SetRecNo(3);
    const std::size_t calls = fBackend.MessageBoxCalls().size();
    fBackend.AddMessageBoxAnswer(c.Answer);
    Key(VK_DELETE, {ssCtrl});
    ASSERT_EQ(fBackend.MessageBoxCalls().size(), calls + 1);
    EXPECT_EQ(fBackend.MessageBoxCalls().back().Text, c.Question);
    EXPECT_EQ(Ids(), c.Left);
    FreshData();
  }
}

TEST_F(DBGridInputTest, ADeleteIsRefusedWithoutAskingWhenTheGridIsReadOnly) {
  TTestDBGrid& grid = Grid(4);
  grid.SetReadOnly(true);
  fData->SetRecNo(2);
  Key(VK_DELETE, {ssCtrl});
  EXPECT_TRUE(fBackend.MessageBoxCalls().empty());
  EXPECT_EQ(fData->RowCount(), 4);
}

TEST_F(DBGridInputTest, AnUntouchedInsertIsLeftRatherThanKept) {
  TTestDBGrid& grid = Grid(5);
  // Insert in the middle, then Down: the empty record goes, the cursor stays on the record below.
  fData->SetRecNo(3);
  Key(VK_INSERT);
  ASSERT_EQ(fData->State(), dsInsert);
  Key(VK_DOWN);
  EXPECT_EQ(fData->State(), dsBrowse);
  EXPECT_EQ(fData->RowCount(), 5);
  // Down from the last record appends one; Down again keeps it, Up gives it up.
  fData->Last();
  Key(VK_DOWN);
  ASSERT_EQ(fData->State(), dsInsert);
  Key(VK_DOWN);
  EXPECT_EQ(fData->State(), dsInsert);
  Key(VK_UP);
  EXPECT_EQ(fData->State(), dsBrowse);
  EXPECT_EQ(RecNo(), 5);
  // Without dgEditing neither Insert nor Down at the end makes a record.
  grid.SetOptions(TDBGridOptions::FromBits(grid.Options().Bits() & ~TDBGridOptions{dgEditing}.Bits()));
  Key(VK_INSERT);
  Key(VK_DOWN);
  EXPECT_EQ(fData->State(), dsBrowse);
  EXPECT_EQ(fData->RowCount(), 5);
}

TEST_F(DBGridInputTest, ClickingBelowAnUntouchedInsertLandsOnTheRecordThatWasThere) {
  TTestDBGrid& grid = Grid(6);
  fData->SetRecNo(2);
  Key(VK_INSERT);
  const int insertRow = grid.Row();
  TMouseInjector::Click(ScreenOf(2, insertRow + 1));
  EXPECT_EQ(fData->State(), dsBrowse);
  EXPECT_EQ(fData->FieldByName(u"ID")->AsInteger(), 2);
}

TEST_F(DBGridInputTest, TabWrapsToTheNextRowAndSkipsColumnsWithoutTabStop) {
  TTestDBGrid& grid = Grid(5);
  fData->SetRecNo(2);
  grid.SetTabStops(grid.DataToRawColumn(1), false);
  grid.SetSelectedIndex(0);
  Key(VK_TAB);
  EXPECT_EQ(grid.SelectedIndex(), 2);
  Key(VK_TAB);
  EXPECT_EQ(grid.SelectedIndex(), 0);
  EXPECT_EQ(RecNo(), 3);
  Key(VK_TAB, {ssShift});
  EXPECT_EQ(grid.SelectedIndex(), 2);
  EXPECT_EQ(RecNo(), 2);
  Key(VK_TAB, {ssAlt});
  EXPECT_EQ(grid.SelectedIndex(), 2);
}

TEST_F(DBGridInputTest, CtrlClickTogglesAndAPlainClickSelectsTheRecordAlone) {
  TTestDBGrid& grid = Grid(8, {dgMultiSelect});
  const int first = grid.TitleOffset();
  TMouseInjector::Click(ScreenOf(1, first + 1));
  EXPECT_EQ(SelectedRecNos(), (std::vector<int>{2}));
  Advance(2000);
  TMouseInjector::Click(ScreenOf(1, first + 3), {ssCtrl});
  EXPECT_EQ(SelectedRecNos(), (std::vector<int>{2, 4}));
  Advance(2000);
  TMouseInjector::Click(ScreenOf(1, first + 1), {ssCtrl});
  EXPECT_EQ(SelectedRecNos(), (std::vector<int>{4}));
  Advance(2000);
  TMouseInjector::Click(ScreenOf(1, first + 4));
  EXPECT_EQ(SelectedRecNos(), (std::vector<int>{5}));
}

TEST_F(DBGridInputTest, TheWheelMovesOneRecord) {
  TTestDBGrid& grid = Grid(8);
  fData->SetRecNo(4);
  TMouseInjector::Wheel(-120, ScreenOf(1, grid.TitleOffset()));
  EXPECT_EQ(RecNo(), 5);
  TMouseInjector::Wheel(120, ScreenOf(1, grid.TitleOffset()));
  EXPECT_EQ(RecNo(), 4);
}

TEST_F(DBGridInputTest, ScrollBarCodesOfASequencedDataSet) {
  TTestDBGrid& grid = Grid(60);
  const int visible = grid.VisibleRowCount();
  fData->SetRecNo(20);
  const int first = 20 - grid.DataLink()->ActiveRecord();
  grid.VerticalScroll(SB_LINEUP, 0);
  EXPECT_EQ(RecNo(), first - 1);
  grid.VerticalScroll(SB_PAGEDOWN, 0);
  EXPECT_EQ(RecNo(), first - 1 + visible);
  grid.VerticalScroll(SB_BOTTOM, 0);
  EXPECT_EQ(RecNo(), 60);
  grid.VerticalScroll(SB_TOP, 0);
  EXPECT_EQ(RecNo(), 1);
  // Thumb positions: at most one within twice the double-click time.
  Advance(10000);
  grid.VerticalScroll(SB_THUMBPOSITION, 33);
  EXPECT_EQ(RecNo(), 33);
  Advance(2 * GetDoubleClickTime() - 1);
  grid.VerticalScroll(SB_THUMBPOSITION, 40);
  EXPECT_EQ(RecNo(), 33);
  Advance(1);
  grid.VerticalScroll(SB_THUMBPOSITION, 1);
  EXPECT_EQ(RecNo(), 1);
  Advance(10000);
  grid.VerticalScroll(SB_THUMBPOSITION, 60);
  EXPECT_EQ(RecNo(), 60);
}

TEST_F(DBGridInputTest, ScrollBarThumbOfAnUnsequencedDataSetHasFivePositions) {
  fSource->SetDataSet(nullptr);
  fData = std::make_unique<TUnsequencedDataSet>();
  fSource->SetDataSet(fData.get());
  TTestDBGrid& grid = Grid(80);
  const int page = grid.VisibleRowCount();
  struct Case {
    const char* Name;
    int Start;  // 0: first record, -1: last record, else that record number
    int Position;
    int Expected;
  };
  const Case cases[] = {
      {"0 goes to the first", 40, 0, 1},
      {"4 goes to the last", 40, 4, 80},
      {"1 goes back a page", 40, 1, 40 - page},
      {"1 at the beginning goes forward", 0, 1, 1 + page},
      {"2 in the middle stays", 40, 2, 40},
      {"2 at the end goes back", -1, 2, 80 - page},
      {"3 goes forward a page", 40, 3, 40 + page},
      {"3 at the end goes back", -1, 3, 80 - page},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Start == 0) {
      fData->First();
    } else if (c.Start < 0) {
      fData->Last();
      fData->Next();  // at the end
    } else {
      fData->SetRecNo(c.Start);
    }
    Advance(10000);
    grid.VerticalScroll(SB_THUMBPOSITION, c.Position);
    EXPECT_EQ(RecNo(), c.Expected);
  }
}

TEST_F(DBGridInputTest, ReleasesOnTitlesAndCellsReportTheirColumn) {
  TTestDBGrid& grid = Grid(4);
  std::vector<String> log;
  grid.OnTitleClick = [&](TColumn* AColumn) { log.push_back(u"title " + AColumn->FieldName()); };
  grid.OnCellClick = [&](TColumn* AColumn) { log.push_back(u"cell " + AColumn->FieldName()); };
  TPopupMenu menu(nullptr);
  grid.Columns()[2]->SetPopupMenu(&menu);
  TMouseInjector::Click(ScreenOf(2, 0));
  Advance(2000);
  TMouseInjector::Click(ScreenOf(3, grid.TitleOffset() + 1));
  EXPECT_EQ(log, (std::vector<String>{u"title Name", u"cell City"}));
  // The right button over a column with a menu shows that menu for the grid, and that one alone:
  // the grid's own menu stays shut (one click, one menu), whether the column's menu has items to
  // show or not.
  TPopupMenu gridMenu(nullptr);
  grid.SetPopupMenu(&gridMenu);
  struct TCounter {
    void Hit(void*) { ++Count; }
    int Count = 0;
  } opened;
  gridMenu.OnPopup = TNotifyEvent::Of<&TCounter::Hit>(&opened);
  const int& gridMenus = opened.Count;
  for (const bool items : {false, true}) {
    SCOPED_TRACE(items ? "a column menu with an item" : "an empty column menu");
    if (items) {
      auto* item = new TMenuItem(nullptr);
      item->SetCaption(u"Stĺpec");
      menu.Items()->Add(item);
    }
    menu.PopupComponent = nullptr;
    Advance(2000);
    TMouseInjector::Down(mbRight, ScreenOf(3, grid.TitleOffset()));
    TMouseInjector::Up(mbRight, ScreenOf(3, grid.TitleOffset()));
    EXPECT_EQ(menu.PopupComponent, &grid);
    EXPECT_EQ(gridMenus, 0);
    TKeyInjector::KeyStroke(VK_ESCAPE);
  }
  grid.SetPopupMenu(nullptr);
  grid.Columns()[2]->SetPopupMenu(nullptr);
}

TEST_F(DBGridInputTest, EscapeAndLeavingTheGridGiveUpAnUntouchedInsert) {
  TTestDBGrid& grid = Grid(4);
  TEdit other(fForm.get());
  other.SetParent(fForm.get());
  other.SetBounds(10, 280, 80, 22);
  fData->SetRecNo(2);
  Key(VK_INSERT);
  ASSERT_EQ(fData->State(), dsInsert);
  Key(VK_ESCAPE);
  EXPECT_EQ(fData->State(), dsBrowse);
  Key(VK_INSERT);
  ASSERT_EQ(fData->State(), dsInsert);
  other.SetFocus();
  EXPECT_EQ(fData->State(), dsBrowse);
  EXPECT_EQ(fData->RowCount(), 4);
  // F2 shows the editor.
  FocusGrid();
  Key(VK_F2);
  EXPECT_TRUE(grid.EditorMode());
}

}  // namespace
}  // namespace kx::test

namespace kx::test {
namespace {

// Nested object fields in two title rows: hovering a title hot-tracks its master column's whole
// band, and a column is not sized from its parent's band.
TEST_F(DBGridTest, TitleBandsHotTrackAsOneAndAreNotSizedFromAParentsBand) {
  fData->FieldDefs().Add(u"ID", ftInteger);
  TFieldDef* address = fData->FieldDefs().Add(u"Address", ftADT);
  address->ChildDefs().Add(u"Street", ftString, 16);
  address->ChildDefs().Add(u"City", ftString, 10);
  fData->SetObjectView(true);
  fData->Open();
  fData->AppendRecord({1});
  TTestDBGrid& grid = MakeGrid(400, 160);
  TDBGridOptions options = grid.Options();
  options.Include(dgTitleHotTrack);
  options.Include(dgColumnResize);
  grid.SetOptions(options);
  ASSERT_EQ(grid.TitleOffset(), 2);
  int street = -1, city = -1, id = -1, parent = -1;
  for (int i = 0; i < grid.Columns().Count(); ++i) {
    const String name = grid.Columns()[i]->FieldName();
    if (name == u"Address.Street") street = grid.DataToRawColumn(i);
    if (name == u"Address.City") city = grid.DataToRawColumn(i);
    if (name == u"ID") id = grid.DataToRawColumn(i);
    if (name == u"Address") parent = grid.DataToRawColumn(i);
  }
  ASSERT_GE(street, 0);
  ASSERT_GE(city, 0);
  ASSERT_GE(id, 0);
  ASSERT_GE(parent, 0);
  const auto hover = [&](int ACol, int ARow) {
    const TRect cell = grid.CellRect(ACol, ARow);
    TMouseInjector::Move(grid.ClientToScreen(Point((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2)));
    return grid.HotTrackCell().Rect;
  };
  EXPECT_EQ(hover(street, 0), GridRect(parent, 0, city, 0)) << "the parent's band covers its children";
  EXPECT_EQ(hover(street, 1), GridRect(street, 1, street, 1));
  EXPECT_EQ(hover(id, 1), GridRect(id, 0, id, 1)) << "a title with nothing below reaches the last title row";
  EXPECT_EQ(hover(0, 1), GridRect(0, 0, 0, 1)) << "the indicator's part of the title rows";

  // The line after Street: sizing from its own title row, not from the band above.
  const TRect streetBand = grid.CellRect(street, 0);
  const TRect streetTitle = grid.CellRect(street, 1);
  EXPECT_FALSE(grid.Sizing(streetTitle.Right, (streetBand.Top + streetBand.Bottom) / 2));
  EXPECT_TRUE(grid.Sizing(streetTitle.Right, (streetTitle.Top + streetTitle.Bottom) / 2));
}

}  // namespace
}  // namespace kx::test

namespace kx::test {
namespace {

// Dragging titles of nested object fields with the mouse: the title row pressed names the column
// dragged (a parent's band drags the parent with its children), a child stays among its siblings,
// and a column dropped on a band moving right lands after the band's whole subtree. The same on
// the columns the grid makes from the fields and on stored (customised) ones.
TEST_F(DBGridTest, NestedTitlesDragWholeBandsAndKeepChildrenUnderTheirParent) {
  fData->FieldDefs().Add(u"ID", ftInteger);
  TFieldDef* address = fData->FieldDefs().Add(u"Address", ftADT);
  address->ChildDefs().Add(u"Street", ftString, 10);
  address->ChildDefs().Add(u"City", ftString, 10);
  fData->FieldDefs().Add(u"Name", ftString, 10);
  fData->SetObjectView(true);
  fData->Open();
  fData->AppendRecord({1});
  TTestDBGrid& grid = MakeGrid(440, 160);
  TDBGridOptions options = grid.Options();
  options.Include(dgColumnResize);
  grid.SetOptions(options);
  const std::vector<String> start{u"ID", u"Address", u"Address.Street", u"Address.City", u"Name"};
  const auto names = [&] {
    std::vector<String> result;
    for (int i = 0; i < grid.Columns().Count(); ++i) result.push_back(grid.Columns()[i]->FieldName());
    return result;
  };
  // The middle of the cell of the column showing AField in row ARow, on the screen.
  const auto title = [&](StringView AField, int ARow) {
    for (int i = 0; i < grid.Columns().Count(); ++i) {
      if (grid.Columns()[i]->FieldName() != AField) continue;
      const TRect cell = grid.CellRect(grid.DataToRawColumn(i), ARow);
      return grid.ClientToScreen(Point((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
    }
    ADD_FAILURE() << "no column " << StringToUtf8(String(AField));
    return Point(0, 0);
  };
  struct Case {
    const char* What;
    StringView Pressed;
    int PressedRow;
    StringView Dropped;
    std::vector<String> Order;
  };
  const Case cases[] = {
      {"the parent's band drags the parent with its children", u"Address.Street", 0, u"Name",
       {u"ID", u"Name", u"Address", u"Address.Street", u"Address.City"}},
      {"a child's own title drags the child alone, and left of its parent it stops at the first sibling",
       u"Address.City", 1, u"ID", {u"ID", u"Address", u"Address.City", u"Address.Street", u"Name"}},
      {"right of its parent a child stops at the last sibling", u"Address.Street", 1, u"Name",
       {u"ID", u"Address", u"Address.City", u"Address.Street", u"Name"}},
      {"dropped on a band moving right, a column lands after the band's subtree", u"ID", 1, u"Address.Street",
       {u"Address", u"Address.Street", u"Address.City", u"ID", u"Name"}},
  };
  for (const bool stored : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.What) + (stored ? " (stored columns)" : " (columns made from the fields)"));
      // Each case starts from the fields' first order.
      grid.Columns().SetState(csDefault);
      fData->Close();
      fData->Open();
      fData->AppendRecord({1});
      if (stored) grid.Columns().SetState(csCustomized);
      ASSERT_EQ(names(), start);
      ASSERT_EQ(grid.TitleOffset(), 2);
      const TPoint from = title(c.Pressed, c.PressedRow);
      // The pointer drags along the first data row, as the grid follows a move over its cells.
      const TPoint to = title(c.Dropped, grid.TitleOffset());
      TMouseInjector::Down(mbLeft, from);
      TMouseInjector::Move(Point(from.X, to.Y));
      TMouseInjector::Move(Point((from.X + to.X) / 2, to.Y));
      TMouseInjector::Move(to);
      TMouseInjector::Up(mbLeft, to);
      EXPECT_EQ(names(), c.Order);
    }
  }
}

}  // namespace
}  // namespace kx::test

namespace kx::test {
namespace {

// Input methods hand over on focus changes: entering from another control the grid takes the
// current column's input method and gives it to its editor; leaving puts its own back, and the
// keyboard layout too when the column named an input method. A composition the input method
// starts shows the editor.
TEST_F(DBGridInputTest, FocusChangesHandTheColumnsInputMethodOverAndBack) {
  // Without dgTabs, Tab goes from control to control.
  TTestDBGrid& grid = Grid(3, {}, TDBGridOptions{dgTabs});
  struct TLayoutBack {
    ~TLayoutBack() { ActivateKeyboardLayout(0); }
  } layoutBack;
  TEdit other(fForm.get());
  other.SetParent(fForm.get());
  other.SetBounds(415, 10, 40, 22);
  TKeyInjector::KeyStroke(VK_F2);
  auto* editor = dynamic_cast<TKVclInplaceEditList*>(grid.InplaceEditor());
  ASSERT_NE(editor, nullptr);
  TKeyInjector::KeyStroke(VK_TAB);
  ASSERT_TRUE(other.Focused());
  grid.SetImeName(u"Grid IME");
  grid.SetImeMode(imClose);
  ActivateKeyboardLayout(0x0409);
  TColumn* column = grid.Columns()[0];
  column->SetImeName(u"Pinyin");
  column->SetImeMode(imOpen);

  TKeyInjector::KeyStroke(VK_TAB);
  ASSERT_TRUE(grid.Focused());
  EXPECT_EQ(grid.ImeName(), u"Pinyin");
  EXPECT_EQ(grid.ImeMode(), imOpen);
  EXPECT_EQ(grid.OriginalImeName(), u"Grid IME");
  EXPECT_TRUE(grid.NeedRestoreImeName());
  EXPECT_EQ(editor->ImeName, u"Pinyin") << "the editor is given the column's input method";
  EXPECT_EQ(editor->ImeMode, imOpen);
  // The input method switches the layout while the user types in the grid.
  ActivateKeyboardLayout(0x0804);
  TKeyInjector::KeyStroke(VK_ESCAPE);
  ASSERT_TRUE(grid.Focused());

  TKeyInjector::KeyStroke(VK_TAB);
  ASSERT_TRUE(other.Focused());
  EXPECT_EQ(grid.ImeName(), u"Grid IME");
  EXPECT_EQ(grid.ImeMode(), imClose);
  EXPECT_EQ(GetKeyboardLayout(), 0x0409u) << "the layout in force before the grid took the focus";

  TKeyInjector::KeyStroke(VK_TAB);
  TKeyInjector::KeyStroke(VK_ESCAPE);
  ASSERT_FALSE(grid.EditorMode());
  grid.Perform(WM_IME_STARTCOMPOSITION, 0, 0);
  EXPECT_TRUE(grid.EditorMode()) << "a composition shows the editor";
}

}  // namespace
}  // namespace kx::test
