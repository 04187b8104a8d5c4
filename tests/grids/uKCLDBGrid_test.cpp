/*
 * Drives a database grid on a form against an array-backed data set and checks its options, row
 * heights, colours, mouse and key handling, record search, painting and message tracing. The
 * fixture sets up the data set, data source and form; tests that show records fill the data set
 * first and then make the grid, which is connected to the source last. Input is injected at screen
 * points worked out from cell rectangles, while colours are asked from the grid directly or read
 * from recorded drawing calls. The tracing tests swap the global paint log for a recording one and
 * put the previous log back before they end.
 */
#include "grids/uKCLDBGrid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "app/uLogs.h"
#include "controls/StyledControlsTest.h"
#include "controls/uImageListACe.h"
#include "platform/gfx/DeviceContext.h"
#include "fakes/ArrayDataSet.h"
#include "platform/gfx/Graphics.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/MenuWindows.h"
#include "platform/ui/Menus.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/ui/StdCtrls.h"

namespace kx::test {
namespace {

using kx::test::TArrayDataSet;

// Opens protected methods to the tests and answers two of the grid's virtual questions from fields
// that a test sets, so indicators and sort markers can be chosen without a further grid class.
class TTestKCLDBGrid : public TKCLDBGrid {
 public:
  using TKCLDBGrid::TKCLDBGrid;
  using TKCLDBGrid::DoGetCellParams;
  using TKCLDBGrid::GetStyledTitleColor;
  using TKCLDBGrid::GetStyledTitleFontColor;
  using TKCLDBGrid::GetHighlightColor;
  using TKCLDBGrid::Greyed;
  // The sort marker a business grid would give a column's title button.
  std::function<TSortMarker(TColumn*)> Marker;
  // Whether rows answer the selection kinds a business grid gives them.
  bool SelectionKinds = false;

 protected:
  // ARow counts the title rows as well, so they are taken off before the row is compared with the
  // data link's active record. With two title rows, grid row 4 is data row 2. A selected row gets
  // kind 4 if it is current and 3 otherwise; for an unselected row AKind stays as the caller set
  // it.
  void GetIndicatorKind(int ARow, TRect&, int& AKind) override {
    if (!SelectionKinds) return;
    const int dataRow = ARow - TitleOffset();
    const bool current = dataRow == DataLink()->ActiveRecord();
    if (RowSelected(dataRow)) AKind = current ? 4 : 3;
  }
  // With no Marker set, the caller's sort marker is left alone.
  void GetBtnParams(TColumn* AColumn, TFont*, TColor&, TSortMarker& ASortMarker, bool) override {
    if (Marker) ASortMarker = Marker(AColumn);
  }
};

// The row-state colours of the colour file: each key its own colour.
const std::map<String, TColor> kStateColors{
    {u"acl_ActiveSelectedRecordHavingFocusBack", 0x000011}, {u"acl_InactiveSelectedRecordHavingFocusBack", 0x000022},
    {u"acl_ActiveRecordHavingFocusBack", 0x000033},         {u"acl_InactiveSelectedRecordWithoutFocusBack", 0x000044},
    {u"acl_InactiveRecordHavingFocusBack", 0x000055},       {u"acl_ActiveSelectedRecordWithoutFocusBack", 0x000066},
    {u"acl_ActiveRecordWithoutFocusBack", 0x000077},        {u"acl_ActiveSelectedRecordHavingFocusFont", 0x110000},
    {u"acl_InactiveSelectedRecordHavingFocusFont", 0x220000}, {u"acl_ActiveRecordHavingFocusFont", 0x330000},
    {u"acl_InactiveSelectedRecordWithoutFocusFont", 0x440000}, {u"acl_InactiveRecordHavingFocusFont", 0x550000},
    {u"acl_ActiveSelectedRecordWithoutFocusFont", 0x660000}, {u"acl_ActiveRecordWithoutFocusFont", 0x770000},
};

// A palette close to the maker's look, for the pictures.
const std::map<String, TColor> kPictureColors{
    {u"acl_ActiveSelectedRecordHavingFocusBack", 0xA0522D}, {u"acl_InactiveSelectedRecordHavingFocusBack", 0xE6C8AA},
    {u"acl_ActiveRecordHavingFocusBack", 0xF0D2B4},         {u"acl_InactiveSelectedRecordWithoutFocusBack", 0xDCDCDC},
    {u"acl_InactiveRecordHavingFocusBack", 0xFFFFFF},       {u"acl_ActiveSelectedRecordWithoutFocusBack", 0xB4B4B4},
    {u"acl_ActiveRecordWithoutFocusBack", 0xE6E6E6},        {u"acl_ActiveSelectedRecordHavingFocusFont", 0xFFFFFF},
    {u"acl_InactiveSelectedRecordHavingFocusFont", 0x000000}, {u"acl_ActiveRecordHavingFocusFont", 0x000000},
    {u"acl_InactiveSelectedRecordWithoutFocusFont", 0x000000}, {u"acl_InactiveRecordHavingFocusFont", 0x202020},
    {u"acl_ActiveSelectedRecordWithoutFocusFont", 0x000000}, {u"acl_ActiveRecordWithoutFocusFont", 0x000000},
    {u"acl_GridLineColor", 0xE0E0E0},                       {u"acl_GridBackgroundColor", 0xFFFFFF},
    {u"acl_GridFixedBorderColor", 0xC8C8C8},                {u"acl_GridFixedColor", 0xF0F0F0},
    {u"acl_SortingColumnTitleBack", 0xF5E1C8},              {u"acl_SortingColumnTitleFont", 0x8B3A00},
    {u"acl_BlankColor", 0xF7F7F7},                          {u"acl_StyleFontColor", 0x303030},
};

// The grid and the edit are created with the form as owner, so the fixture keeps plain pointers to
// them and does not delete them. Both pointers are null until MakeGrid has run.
class KCLDBGridTest : public StyledControlsTest {
 protected:
  void SetUp() override {
    StyledControlsTest::SetUp();
    fData = std::make_unique<TArrayDataSet>();
    fSource = std::make_unique<TDataSource>(nullptr);
    fSource->SetDataSet(fData.get());
    fForm = std::make_unique<TForm>(nullptr);
    fForm->SetBounds(0, 0, 520, 320);
  }
  // Taken down from the user to the used: the form with its grid goes first, then the source the
  // grid reads from, then the data set the source points to. The base class cleans up last, as it
  // was set up first.
  void TearDown() override {
    fForm.reset();
    fSource.reset();
    fData.reset();
    StyledControlsTest::TearDown();
  }
  // The fields must be defined before the data set opens. Records are appended in order, so the ID
  // equals the record number, and the city is picked with i % 4: record 1 lies in Trnava and
  // record 4 in Nitra.
  void OpenData(int ACount) {
    fData->FieldDefs().Add(u"ID", ftInteger);
    fData->FieldDefs().Add(u"Name", ftString, 20);
    fData->FieldDefs().Add(u"City", ftString, 12);
    fData->Open();
    static const char16_t* const kCities[] = {u"Nitra", u"Trnava", u"Kosice", u"Zilina"};
    for (int i = 1; i <= ACount; ++i) fData->AppendRecord({i, String(u"Row ") + IntToStr(i), String(kCities[i % 4])});
    // Appending leaves the last record current, so the cursor goes back to record 1 for the tests.
    fData->First();
  }
  // Also places an edit 10 pixels below the grid, which gives Focus somewhere else to put the
  // focus. The default size leaves both inside the form of 520 by 320.
  TTestKCLDBGrid& MakeGrid(int AWidth = 480, int AHeight = 260) {
    fGrid = new TTestKCLDBGrid(fForm.get());
    fGrid->SetParent(fForm.get());
    fGrid->SetBounds(10, 10, AWidth, AHeight);
    fOther = new TEdit(fForm.get());
    fOther->SetParent(fForm.get());
    fOther->SetBounds(10, AHeight + 20, 100, 22);
    fForm->Show();
    fForm->HandleNeeded();
    // Connected only once the grid has its parent, its bounds and a shown form with a window.
    fGrid->SetDataSource(fSource.get());
    return *fGrid;
  }
  // Passing false moves the focus to the edit, which is how a test gets an unfocused grid in a
  // form that is still active. MakeGrid must have run before.
  void Focus(bool AGrid) {
    TWinControl* target = AGrid ? static_cast<TWinControl*>(fGrid) : fOther;
    fForm->SetActiveControl(target);
    target->SetFocus();
  }
  // Selecting works on the current record, so the data set is moved to each one in turn and stays
  // on the last. Tests that need another current record set it afterwards.
  void SelectRecords(std::initializer_list<int> ARecNos) {
    for (int recNo : ARecNos) {
      fData->SetRecNo(recNo);
      fGrid->SelectedRows().SetCurrentRowSelected(true);
    }
  }
  // Turning bookmarks into record numbers moves the data set, so the position is saved and
  // restored; otherwise the checks on the current record that follow would see the wrong one. The
  // numbers are sorted so that the order of selecting does not matter.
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
  // Takes grid coordinates, where column 0 is the indicator and row 0 the first title row, and
  // answers the middle of that cell. Column 2 is therefore Columns()[1].
  TPoint ScreenOf(int ACol, int ARow) {
    const TRect cell = fGrid->CellRect(ACol, ARow);
    return fGrid->ClientToScreen(Point((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
  }
  std::unique_ptr<TArrayDataSet> fData;
  std::unique_ptr<TDataSource> fSource;
  std::unique_ptr<TForm> fForm;
  TTestKCLDBGrid* fGrid = nullptr;
  TEdit* fOther = nullptr;
};

TEST_F(KCLDBGridTest, StartsAsARowSelectingListAndKeepsMultiSelectOutsideTheInheritedOptions) {
  OpenData(5);
  TTestKCLDBGrid& grid = MakeGrid();
  const TDBGridOptions options = grid.Options();
  EXPECT_TRUE(options.Contains(dgRowSelect));
  EXPECT_TRUE(options.Contains(dgAlwaysShowSelection));
  EXPECT_FALSE(options.Contains(dgEditing));
  EXPECT_FALSE(options.Contains(dgMultiSelect));
  EXPECT_EQ(grid.BorderStyle(), bsNone);
  EXPECT_EQ(grid.EdgeHorizontal(), 5);

  // Adds the one option to the bits already set, so the others are unchanged.
  grid.SetOptions(TDBGridOptions::FromBits(options.Bits() | TDBGridOptions{dgMultiSelect}.Bits()));
  EXPECT_TRUE(grid.MultiSelect());
  EXPECT_TRUE(grid.Options().Contains(dgMultiSelect));
  // The qualified call reads the inherited options, where the flag must not arrive although the
  // grid's own Options reports it.
  EXPECT_FALSE(grid.TKVclCustomDBGrid::Options().Contains(dgMultiSelect));

  SelectRecords({2, 3});
  EXPECT_EQ(grid.SelCount(), 2);
  // Switching multiple selection off also drops the two records selected above.
  grid.SetMultiSelect(false);
  EXPECT_EQ(grid.SelectedRows().Count(), 0);
  EXPECT_EQ(grid.SelCount(), 0);
}

TEST_F(KCLDBGridTest, RowsAndTitlesKeepTheirMinimumHeights) {
  OpenData(5);
  TTestKCLDBGrid& grid = MakeGrid();
  // The height is taken as given at first. Only LayoutChanged lifts it to the minimum, from 18 to
  // 25 for rows and from 20 to at least 30 for the title.
  grid.SetRowsHeight(18);
  EXPECT_EQ(grid.DefaultRowHeight(), 18);
  EXPECT_EQ(grid.GetRowHeights(0), 20);
  grid.LayoutChanged();
  EXPECT_EQ(grid.DefaultRowHeight(), 25);
  EXPECT_GE(grid.GetRowHeights(0), 30);
}

TEST_F(KCLDBGridTest, RowColoursFollowTheStateTable) {
  // Backgrounds use the low byte and fonts the high byte, so a wrong key and a background swapped
  // with a font both show up as a wrong number.
  for (const auto& [name, color] : kStateColors) fManager->fColors[name] = color;
  struct Case {
    const char* Name;
    bool Focused, Actual, Selected, Greyed, Custom;
    TColor Back, Font;
  };
  // Background and font do not switch together. For a selected row that is not current in a
  // focused grid, the system style takes the background without focus, 0x000044, but the font with
  // focus, 0x220000; a custom style takes 0x000022 with that same font. There is no key for a
  // plain row without focus, so it expects the focused pair, 0x000055 and 0x550000.
  const Case cases[] = {
      {"focused current selected", true, true, true, false, false, 0x000011, 0x110000},
      {"focused other selected, system style", true, false, true, false, false, 0x000044, 0x220000},
      {"focused other selected, custom style", true, false, true, false, true, 0x000022, 0x220000},
      {"focused current", true, true, false, false, false, 0x000033, 0x330000},
      {"focused other", true, false, false, false, false, 0x000055, 0x550000},
      {"focused other, greyed", true, false, false, true, false, 0x000044, 0x440000},
      {"unfocused current selected", false, true, true, false, false, 0x000066, 0x660000},
      {"unfocused other selected", false, false, true, false, false, 0x000044, 0x440000},
      {"unfocused current", false, true, false, false, false, 0x000077, 0x770000},
      {"unfocused other", false, false, false, false, false, 0x000055, 0x550000},
      {"unfocused other, greyed", false, false, false, true, false, 0x000044, 0x440000},
      {"read-only under a custom style is not greyed", false, false, false, true, true, 0x000055, 0x550000},
  };
  OpenData(5);
  TTestKCLDBGrid& grid = MakeGrid();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Custom)
      UseCustomStyle();
    else if (TStyleManager::IsCustomStyleActive())
      UseSystemStyle();
    // Both properties are set together, because the greyed look depends on the grid being
    // read-only and on being told to grey in that state. The last case sets both and still expects
    // plain colours, since a custom style is active.
    grid.SetReadOnly(c.Greyed);
    grid.SetGreyIfReadOnly(c.Greyed);
    Focus(c.Focused);
    // The expected colours depend on the focus, so the test stops here if the focus did not move.
    ASSERT_EQ(grid.Focused(), c.Focused);
    // The row state is passed in as arguments, so no record has to be selected or made current.
    EXPECT_EQ(grid.Cell().GetHighlightBackgroundColor(c.Actual, c.Selected), c.Back);
    EXPECT_EQ(grid.Cell().GetHighlightFontColor(c.Actual, c.Selected), c.Font);
  }
}

TEST_F(KCLDBGridTest, CellEventsRecolourHighlightedCellsOnlyWhenAllowed) {
  OpenData(3);
  TTestKCLDBGrid& grid = MakeGrid();
  // Recolours whatever it is asked about and ignores the highlight argument, so any difference
  // between the cases comes from the grid.
  grid.OnGetCellParams = [](TObject*, TField*, TFont* AFont, TColor& ABackground, bool) {
    ABackground = clRed;
    AFont->SetColor(clYellow);
  };
  struct Case {
    bool Highlight, Ignore;
    TColor Back, Font;
  };
  // The second case is the restoring one: the handler has set red and yellow, but a highlighted
  // cell gets back the white and black it was passed in with. With the ignore flag on, the
  // handler's colours stay.
  for (const Case& c : {Case{false, false, clRed, clYellow}, Case{true, false, clWhite, clBlack},
                        Case{true, true, clRed, clYellow}}) {
    SCOPED_TRACE(::testing::Message() << c.Highlight << c.Ignore);
    grid.SetIgnoreRestoreHighlightColor(c.Ignore);
    TFont font;
    font.SetColor(clBlack);
    TColor background = clWhite;
    // The field may be null here because the handler does not use it.
    grid.DoGetCellParams(nullptr, &font, background, c.Highlight);
    EXPECT_EQ(background, c.Back);
    EXPECT_EQ(font.Color(), c.Font);
  }
  // Without either event nothing changes.
  grid.OnGetCellParams = nullptr;
  TFont font;
  font.SetColor(clBlack);
  TColor background = clWhite;
  grid.DoGetCellParams(nullptr, &font, background, false);
  EXPECT_EQ(background, clWhite);
}

TEST_F(KCLDBGridTest, SortedTitlesTakeTheSortingColours) {
  for (const auto& [name, color] : kPictureColors) fManager->fColors[name] = color;
  OpenData(3);
  TTestKCLDBGrid& grid = MakeGrid();
  struct Case {
    TSortMarker Marker;
    TColor Back, Font;
  };
  // Both sort directions take the sorting colours 0xF5E1C8 and 0x8B3A00. smNA counts as unsorted
  // and gets the same blank and style font colours as smNone.
  for (const Case& c : {Case{smNone, 0xF7F7F7, 0x303030}, Case{smDown, 0xF5E1C8, 0x8B3A00},
                        Case{smUp, 0xF5E1C8, 0x8B3A00}, Case{smNA, 0xF7F7F7, 0x303030}}) {
    SCOPED_TRACE(static_cast<int>(c.Marker));
    grid.Marker = [&](TColumn*) { return c.Marker; };
    EXPECT_EQ(grid.GetStyledTitleColor(grid.Columns()[1]), c.Back);
    EXPECT_EQ(grid.GetStyledTitleFontColor(grid.Columns()[1]), c.Font);
  }
}

TEST_F(KCLDBGridTest, CtrlClickTogglesTheClickedRecordAndAPlainClickLeavesTheSelection) {
  OpenData(8);
  TTestKCLDBGrid& grid = MakeGrid();
  grid.SetMultiSelect(true);
  Focus(true);
  const int first = grid.TitleOffset();
  std::uint64_t tick = 2000000;
  // The pinned clock moves on by 2000 before every click, so that two clicks in a row are not
  // close enough in time to pass for a double click. ARow counts data rows from 0, so row 1 is
  // record 2.
  const auto click = [&](int ARow, TShiftState AShift) {
    tick += 2000;
    PinTickCount(tick);
    TMouseInjector::Click(ScreenOf(2, first + ARow), AShift);
  };
  click(1, {ssCtrl});
  click(3, {ssCtrl});
  EXPECT_EQ(SelectedRecNos(), (std::vector<int>{2, 4}));
  // The second Ctrl click on record 2 takes it out again and leaves record 4 selected.
  click(1, {ssCtrl});
  EXPECT_EQ(SelectedRecNos(), (std::vector<int>{4}));
  // A plain click moves the current record to 6 (row 5 from 0) but neither clears the selection
  // nor adds to it.
  click(5, {});
  EXPECT_EQ(SelectedRecNos(), (std::vector<int>{4}));
  EXPECT_EQ(fData->RecNo(), 6);
  // The click was in grid column 2, which is the second data column because column 0 is the
  // indicator.
  EXPECT_EQ(grid.PressedCol(), grid.Columns()[1]);
}

// A popup menu that counts its openings and is closed again after each case.
class TCountedMenu : public TPopupMenu {
 public:
  explicit TCountedMenu(TComponent* AOwner) : TPopupMenu(AOwner) {
    auto* item = new TMenuItem(this);
    item->SetCaption(u"Item");
    Items()->Add(item);
    OnPopup = TNotifyEvent::Of<&TCountedMenu::Popped>(this);
  }
  // Does nothing unless the menu has a window that is in its menu loop, so it can be called after
  // every case, including those in which the menu stayed shut.
  void Close() {
    if (Window() != nullptr && Window()->InMenuLoop()) Window()->CloseMenu();
  }
  int Popups = 0;

 private:
  void Popped(void*) { ++Popups; }
};

// Title buttons keep the right button: a click on one opens neither the grid's menu nor its
// form's. Over a data row, without title buttons, or asked from the keyboard the grid's menu opens.
TEST_F(KCLDBGridTest, NoPopupMenuOverTitleButtons) {
  OpenData(4);
  TTestKCLDBGrid& grid = MakeGrid();
  TCountedMenu gridMenu(fForm.get());
  TCountedMenu formMenu(fForm.get());
  fForm->SetPopupMenu(&formMenu);
  Focus(true);
  enum class TAsk { TitleClick, RowClick, AppsKey };
  // The last two numbers are the openings expected of each menu. When the grid has no menu, a
  // right click on a data row falls through to the form's, hence 0 and 1; on a title button it
  // must not.
  struct Case {
    const char* what;
    bool titleButtons;
    bool gridMenu;
    TAsk ask;
    int gridPopups;
    int formPopups;
  } cases[] = {
      {"title button, grid menu", true, true, TAsk::TitleClick, 0, 0},
      {"title button, only the form's menu", true, false, TAsk::TitleClick, 0, 0},
      {"data row", true, true, TAsk::RowClick, 1, 0},
      {"data row, only the form's menu", true, false, TAsk::RowClick, 0, 1},
      {"title without title buttons", false, true, TAsk::TitleClick, 1, 0},
      {"the menu key", true, true, TAsk::AppsKey, 1, 0},
  };
  std::uint64_t tick = 2000000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    grid.SetTitleButtons(c.titleButtons);
    grid.SetPopupMenu(c.gridMenu ? &gridMenu : nullptr);
    // The menus are shared by all cases, so their counters start again from zero in each.
    gridMenu.Popups = 0;
    formMenu.Popups = 0;
    tick += 2000;
    PinTickCount(tick);
    if (c.ask == TAsk::AppsKey) {
      // The key goes to the focused control, which is why the grid was given the focus before the
      // loop.
      TKeyInjector::KeyStroke(VK_APPS);
    } else {
      // Row 0 is the title; TitleOffset() + 1 is the second data row.
      const TPoint at = ScreenOf(2, c.ask == TAsk::TitleClick ? 0 : grid.TitleOffset() + 1);
      TMouseInjector::Down(mbRight, at);
      TMouseInjector::Up(mbRight, at);
    }
    EXPECT_EQ(gridMenu.Popups, c.gridPopups);
    EXPECT_EQ(formMenu.Popups, c.formPopups);
    // A menu still in its loop would take the input meant for the next case.
    gridMenu.Close();
    formMenu.Close();
  }
  // Both menus are locals and end with this test, while the grid and the form live on until
  // TearDown, so they must not keep pointing at them.
  grid.SetPopupMenu(nullptr);
  fForm->SetPopupMenu(nullptr);
}

TEST_F(KCLDBGridTest, TheWheelMovesRecordsAndWithCtrlColumnsOnlyInTheActiveWindow) {
  OpenData(10);
  // The grid is narrow and its second column is widened to 150, so the columns do not all fit and
  // there is something to scroll sideways.
  TTestKCLDBGrid& grid = MakeGrid(200, 200);
  grid.Columns()[1]->SetWidth(150);
  Focus(true);
  ASSERT_TRUE(fForm->Active());
  fData->SetRecNo(3);
  // A negative turn goes forward through the records and a positive one back: 3 to 4 and then to 3
  // again.
  TMouseInjector::Wheel(-120, ScreenOf(2, 2));
  EXPECT_EQ(fData->RecNo(), 4);
  TMouseInjector::Wheel(120, ScreenOf(2, 2));
  EXPECT_EQ(fData->RecNo(), 3);
  // Ctrl: forward at the first scrollable column does nothing; backward scrolls one column.
  const int left = grid.LeftCol();
  // The Ctrl steps below need the grid to start at its first scrollable column; if it did not, the
  // forward turn would have room to scroll.
  ASSERT_EQ(left, grid.FixedCols());
  TMouseInjector::Wheel(120, ScreenOf(2, 2), {ssCtrl});
  EXPECT_EQ(grid.LeftCol(), left);
  TMouseInjector::Wheel(-120, ScreenOf(2, 2), {ssCtrl});
  EXPECT_EQ(grid.LeftCol(), left + 1);
  EXPECT_EQ(fData->RecNo(), 3);
  // Outside the active window the turn is dropped.
  TForm other(nullptr);
  other.SetBounds(600, 0, 100, 100);
  // Showing a second form takes the activation away from the grid's form, which the assertion
  // below confirms.
  other.Show();
  ASSERT_FALSE(fForm->Active());
  // The turn sits in the high word of the parameter. Going through 16 bits first makes -120 into
  // 0xFF88 without spreading its sign, and the shift then gives 0xFF880000.
  TMessage message = MakeMessage(WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<std::uint16_t>(-120)) << 16);
  grid.WndProc(message);
  EXPECT_EQ(fData->RecNo(), 3);
}

TEST_F(KCLDBGridTest, LocateShowsTheFoundRecordAtTheAskedRow) {
  OpenData(60);
  TTestKCLDBGrid& grid = MakeGrid();
  const int visible = grid.VisibleRowCount();
  // Position 3 must be a visible row that is not the last one, which is a case of its own below.
  ASSERT_GT(visible, 3);
  struct Case {
    int Id;
    int Position;
    int ExpectedRow;  // data row of the found record, from 0
  };
  // Position counts from 1 and the expected row from 0, so record 30 at position 3 is expected in
  // row 2. Only two records follow 58, too few to fill a window of more than three rows beneath
  // it.
  const Case cases[] = {
      {20, 1, 0},
      {30, 3, 2},
      {58, 1, -1},  // too few records follow: it stays where Locate put it, current
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Id);
    // Starting each time from the first record gives the same window before every search.
    fData->First();
    EXPECT_TRUE(grid.Locate(u"ID", c.Id, c.Position));
    EXPECT_EQ(fData->FieldByName(u"ID")->AsInteger(), c.Id);
    if (c.ExpectedRow >= 0) {
      EXPECT_EQ(grid.DataLink()->ActiveRecord(), c.ExpectedRow);
    }
  }
  // At the last visible row the window stays where the data set's own search put it.
  fData->First();
  // Measures where the data set's own search leaves the record, starting from the first one, so
  // that the grid's search can be compared with it from the same start.
  ASSERT_TRUE(fData->Locate(u"ID", 25, TLocateOptions()));
  const int byLocate = grid.DataLink()->ActiveRecord();
  fData->First();
  EXPECT_TRUE(grid.Locate(u"ID", 25, visible));
  EXPECT_EQ(grid.DataLink()->ActiveRecord(), byLocate);
  // An ID that does not exist and a grid without a data source both answer false instead of
  // raising.
  EXPECT_FALSE(grid.Locate(u"ID", 999, 1));
  fGrid->SetDataSource(nullptr);
  EXPECT_FALSE(grid.Locate(u"ID", 20, 1));
}

TEST_F(KCLDBGridTest, UnderACustomStyleOnlySelectedRowsGetTheStyledIndicatorAndEveryRowItsFrame) {
  for (const auto& [name, color] : kPictureColors) fManager->fColors[name] = color;
  Ref<TKxImageListACe> registry = MakeRef<TKxImageListACe>();
  // The image list is registered with the application context under its interface id before the
  // grid exists, so it can be found there when the indicators are painted.
  fContext->RegisterExtension(IKxImageListACe::IID, Ref<IInterface>(static_cast<IKxImageListACe*>(registry.get())));
  registry->Init(Ref<IKxApplicationContext>(fContext.get()));
  OpenData(6);
  TTestKCLDBGrid& grid = MakeGrid();
  grid.SelectionKinds = true;
  grid.SetMultiSelect(true);
  Focus(true);
  SelectRecords({2, 4});
  // Makes one of the two selected records current, so both indicator kinds of the test grid are
  // painted.
  fData->SetRecNo(4);
  UseCustomStyle();
  auto context = TDeviceContext::Create(grid.Width(), grid.Height());
  // Recording has to be switched on before painting, as the checks read the recorded calls and not
  // pixels.
  context->SetRecording(true);
  grid.PaintTo(context.get(), 0, 0);
  std::vector<int> imageRows;
  int frameLines = 0;
  const int indicatorRight = grid.CellRect(0, grid.TitleOffset()).Right;
  for (const TCanvasCall& call : context->Calls()) {
    // Only pictures that end within column 0 count; anything drawn further right belongs to the
    // data cells.
    if (call.Operation == u"Draw" && call.Args[2] <= indicatorRight) {
      for (int row = 0; row < 6; ++row) {
        const TRect cell = grid.CellRect(0, row + grid.TitleOffset());
        // The bottom edge is excluded, so a picture on the border of two rows counts for one of
        // them. All six records are in view from the first row, so row + 1 is the record number.
        if (call.Args[1] >= cell.Top && call.Args[1] < cell.Bottom) imageRows.push_back(row + 1);
      }
    }
    // Frame lines are recognised by the palette's grid line colour. One pixel past the cell is
    // allowed for a line that ends on its right edge.
    if (call.Operation == u"LineTo" && call.PenColor == static_cast<TColor>(0xE0E0E0) && call.Args[0] <= indicatorRight + 1)
      ++frameLines;
  }
  EXPECT_EQ(imageRows, (std::vector<int>{2, 4}));
  // Two lines for each of the six rows, whether selected or not.
  EXPECT_EQ(frameLines, 2 * 6);
  registry->Dispose();
}

// The log that records what is written to it, active at the finest level.
class TRecordingLog : public TKxCustomLog {
 public:
  TRecordingLog() : TKxCustomLog(u"GridPaintMsg", false) {}
  bool GetActive() const override { return true; }
  // Keeps the text and the level and leaves the message aside. All three writers add to both
  // lists, so an entry in one belongs to the entry at the same place in the other.
  void WriteWndMessage(StringView AText, const TMessage&, TKxLogLevel ALevel) override {
    lines.push_back(String(AText));
    levels.push_back(ALevel);
  }
  void WriteEvent(TKxLogLevel ALevel, StringView AText) override {
    lines.push_back(String(AText));
    levels.push_back(ALevel);
  }
  void WriteException(StringView AText, const Exception&, TKxLogLevel ALevel) override {
    lines.push_back(String(AText));
    levels.push_back(ALevel);
  }
  std::vector<String> lines;
  std::vector<TKxLogLevel> levels;
};

// Has messages of its own that fail or send a further message while being handled, which lets a
// test produce errors and nesting at a chosen moment.
class TRaisingGrid : public TTestKCLDBGrid {
 public:
  using TTestKCLDBGrid::TTestKCLDBGrid;
  static constexpr std::uint32_t WM_RAISE = WM_USER + 77;
  static constexpr std::uint32_t WM_NEST = WM_USER + 78;
  // Another message whose handling raises (0: none).
  std::uint32_t RaiseOn = 0;
  // The nested message goes through Perform and so runs the whole window procedure again inside
  // the outer one. The raising and nesting messages end here; everything else goes on to the
  // inherited handling.
  void Dispatch(TMessage& AMessage) override {
    if (AMessage.Msg == WM_RAISE || (RaiseOn != 0 && AMessage.Msg == RaiseOn)) throw Exception(u"refused");
    if (AMessage.Msg == WM_NEST) {
      Perform(WM_USER + 79, 0, 0);
      return;
    }
    TTestKCLDBGrid::Dispatch(AMessage);
  }
};

// A number in the trace is the nesting level times 100000 plus a running message number: 200003 is
// the third message, at level 2. The lines after handling are written with the level already
// lowered, so that message ends as 100003. The running number is not kept per message, which is
// why the outer one starts as 100002 but ends as 3.
TEST_F(KCLDBGridTest, TracedMessagesAreNumberedBeforeAndAfter) {
  TRaisingGrid grid(nullptr);
  grid.SetName(u"Grid1");
  TRecordingLog log;
  TKxCustomLog* previous = GridPaintMsgLog;
  GridPaintMsgLog = &log;
  grid.Perform(WM_USER + 1, 0, 0);
  grid.Perform(TRaisingGrid::WM_NEST, 0, 0);
  // The failure is traced with two lines and still reaches the caller.
  EXPECT_THROW(grid.Perform(TRaisingGrid::WM_RAISE, 0, 0), Exception);
  // Put back before the checks, so that nothing more is written to the local log, which ends with
  // this test.
  GridPaintMsgLog = previous;
  EXPECT_EQ(log.lines, (std::vector<String>{
                           u"TKCLDBGrid.WndProc_Before:Grid1_100001",
                           u"TKCLDBGrid.WndProc_After :Grid1_1",
                           u"TKCLDBGrid.WndProc_Before:Grid1_100002",
                           u"TKCLDBGrid.WndProc_Before:Grid1_200003",
                           u"TKCLDBGrid.WndProc_After :Grid1_100003",
                           u"TKCLDBGrid.WndProc_After :Grid1_3",
                           u"TKCLDBGrid.WndProc_Before:Grid1_100004",
                           u"TKCLDBGrid.WndProc.ExceptMessage:Grid1_4",
                           u"TKCLDBGrid.WndProc.Exception:Grid1_4",
                       }));
  EXPECT_EQ(log.levels.back(), logError);
  // Without an active log nothing is written and nothing counted.
  grid.Perform(WM_USER + 1, 0, 0);
  EXPECT_EQ(log.lines.size(), 9u);
}

// Under a custom style the style hook sees the grid's messages first: that step is traced inside
// the window procedure's lines with the message's running number, unchanged; a failure the hook
// passes back is traced at every level it crosses.
TEST_F(KCLDBGridTest, TracedStyleMessagesCarryTheWindowProceduresNumber) {
  // The grid's style hook, as the grids' start-up registers it.
  InitializeKCLDBGrid();
  // Undoes the start-up in its destructor, so this also happens when the ASSERT below leaves the
  // test early.
  struct TFinalize {
    ~TFinalize() { FinalizeKCLDBGrid(); }
  } finalize;
  TRaisingGrid& grid = *new TRaisingGrid(fForm.get());
  grid.SetParent(fForm.get());
  grid.SetName(u"Grid1");
  fForm->Show();
  fForm->HandleNeeded();
  UseCustomStyle();
  // Without a hook the style lines expected below could not appear, so there is no point in going
  // on.
  ASSERT_NE(grid.StyleHook(), nullptr);
  TRecordingLog log;
  TKxCustomLog* previous = GridPaintMsgLog;
  GridPaintMsgLog = &log;
  // Picks out the lines that begin with the grid's own prefix and empties the log, so each check
  // sees only what was written since the last one. The grid's running number is not reset by this
  // and goes on to 2 for the next message.
  const auto gridLines = [&] {
    std::vector<String> result;
    for (const String& line : log.lines)
      if (line.rfind(u"TKCLDBGrid.", 0) == 0) result.push_back(line);
    log.lines.clear();
    return result;
  };
  // The style step shows 100001 both before and after: unlike a nested message it neither raises
  // the level nor takes a number.
  grid.Perform(WM_USER + 1, 0, 0);
  EXPECT_EQ(gridLines(), (std::vector<String>{
                             u"TKCLDBGrid.WndProc_Before:Grid1_100001",
                             u"TKCLDBGrid.DoHandleStyleMessage.MessageBefore_Grid1_100001",
                             u"TKCLDBGrid.DoHandleStyleMessage.MessageAfter _Grid1_100001",
                             u"TKCLDBGrid.WndProc_After :Grid1_1",
                         }));
  // The hook hands a child's key to the grid, whose handling raises.
  grid.RaiseOn = CM_CHILDKEY;
  // The outer message is number 2. The hook sends the key back to the grid as message 3 at level
  // 2, whose own style step passes before Dispatch raises. The error then crosses the inner window
  // procedure, the outer style step and the outer window procedure, and each writes two lines; the
  // level falls from 100003 to 3 on the way out.
  EXPECT_THROW(grid.Perform(CM_CHILDKEY, 0, 0), Exception);
  GridPaintMsgLog = previous;
  EXPECT_EQ(gridLines(), (std::vector<String>{
                             u"TKCLDBGrid.WndProc_Before:Grid1_100002",
                             u"TKCLDBGrid.DoHandleStyleMessage.MessageBefore_Grid1_100002",
                             u"TKCLDBGrid.WndProc_Before:Grid1_200003",
                             u"TKCLDBGrid.DoHandleStyleMessage.MessageBefore_Grid1_200003",
                             u"TKCLDBGrid.DoHandleStyleMessage.MessageAfter _Grid1_200003",
                             u"TKCLDBGrid.WndProc.ExceptMessage:Grid1_100003",
                             u"TKCLDBGrid.WndProc.Exception:Grid1_100003",
                             u"TKCLDBGrid.DoHandleStyleMessage.ExceptMessageGrid1_100003",
                             u"TKCLDBGrid.DoHandleStyleMessage.ExceptionGrid1_100003",
                             u"TKCLDBGrid.WndProc.ExceptMessage:Grid1_3",
                             u"TKCLDBGrid.WndProc.Exception:Grid1_3",
                         }));
  // The levels are not emptied along with the lines, but the last one still belongs to the last
  // line written.
  EXPECT_EQ(log.levels.back(), logError);
}

// The styled grid under the maker's style and without a style: three selected records, one of
// them current, a sorted title and an object field shown expanded. KX_RENDER_KEEP_DBGRID names a folder to
// keep the pictures in.
TEST_F(KCLDBGridTest, RendersRowStatesTitlesAndAnExpandedObjectField) {
  for (const auto& [name, color] : kPictureColors) fManager->fColors[name] = color;
  fData->FieldDefs().Add(u"ID", ftInteger);
  fData->FieldDefs().Add(u"Name", ftString, 16);
  // An object field with two children, which the grid shows as one column heading over two.
  TFieldDef* address = fData->FieldDefs().Add(u"Address", ftADT);
  address->ChildDefs().Add(u"Street", ftString, 14);
  address->ChildDefs().Add(u"City", ftString, 10);
  // Set before opening, so that the data set is opened with Address as an object and not as
  // separate flat fields.
  fData->SetObjectView(true);
  fData->Open();
  static const char16_t* const kNames[] = {u"Novak", u"Horvath", u"Kovac", u"Varga", u"Toth", u"Balaz"};
  static const char16_t* const kCities[] = {u"Nitra", u"Trnava", u"Kosice", u"Zilina", u"Presov", u"Martin"};
  for (int i = 0; i < 6; ++i) {
    // Filled field by field because the children are reached through their dotted names.
    fData->Append();
    fData->FieldByName(u"ID")->SetAsInteger(i + 1);
    fData->FieldByName(u"Name")->SetAsString(kNames[i]);
    fData->FieldByName(u"Address.Street")->SetAsString(String(u"Hlavna ") + IntToStr(i + 1));
    fData->FieldByName(u"Address.City")->SetAsString(kCities[i]);
    fData->Post();
  }
  fData->First();
  TTestKCLDBGrid& grid = MakeGrid(480, 220);
  grid.SetMultiSelect(true);
  grid.SelectionKinds = true;
  Ref<TKxImageListACe> registry = MakeRef<TKxImageListACe>();
  fContext->RegisterExtension(IKxImageListACe::IID, Ref<IInterface>(static_cast<IKxImageListACe*>(registry.get())));
  registry->Init(Ref<IKxApplicationContext>(fContext.get()));
  // Marks only the Name column as sorted, so the pictures show a sorted title next to plain ones.
  grid.Marker = [](TColumn* AColumn) { return AColumn->FieldName() == u"Name" ? smDown : smNone; };
  Focus(true);
  SelectRecords({2, 3, 5});
  // Selecting left record 5 current; going to 3 puts the current record among the selected ones
  // with another on either side.
  fData->SetRecNo(3);
  // Two title rows prove that the object field is expanded: one for Address and one below it for
  // Street and City.
  ASSERT_EQ(grid.TitleOffset(), 2);

  // When the variable is not set, the pictures go to the test framework's temporary folder.
  const char* keep = std::getenv("KX_RENDER_KEEP_DBGRID");
  const std::filesystem::path folder =
      keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir());
  // The plain picture has to be taken before the custom style is switched on. The pictures are
  // written for looking at and are not compared with anything.
  RenderFormToPng(*fForm, Utf8ToString((folder / "kx-kcldbgrid-plain.png").string()));
  UseCustomStyle();
  // Asks for a fresh paint, so that the second picture shows the new style.
  fForm->Invalidate();
  RenderFormToPng(*fForm, Utf8ToString((folder / "kx-kcldbgrid-styled.png").string()));

  // The current record is selected too: its row carries the focused selected-current colour.
  EXPECT_EQ(grid.GetHighlightColor(), static_cast<TColor>(0xA0522D));
  registry->Dispose();
}

}  // namespace
}  // namespace kx::test
