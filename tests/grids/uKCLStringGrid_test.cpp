// The styled string grid: column options, sorting, click sorting, rows, proportional resizing,
// sizes by the module-wide mode, its painting and the sort-marker painter.
#include "grids/uKCLStringGrid.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controls/StyledControlsTest.h"
#include "controls/uKCLScrollingStyleHook.h"
#include "core/iDateTime.h"
#include "core/iFormatSettings.h"
#include "grids/KxGridsStartup.h"
#include "grids/uDBGridPainter.h"
#include "grids/uKxStringGrid.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Forms.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test {
namespace {

// Widens access to DrawStandartText, so that a test can call it without a full paint, and
// intercepts SortByOptions. As that method is virtual, sorts the grid starts itself after a title
// click land in sortCursors as well as those a test asks for.
class TTestStringGrid : public TKCLStringGrid {
 public:
  using TKCLStringGrid::TKCLStringGrid;
  using TKCLStringGrid::DrawStandartText;
  // The screen cursor while each sort ran.
  std::vector<TCursor> sortCursors;
  void SortByOptions() override {
    // Taken before the base method runs, so the entry shows the cursor its caller had already set.
    // One entry per call also lets a test count the sorts.
    sortCursors.push_back(Screen()->Cursor());
    TKCLStringGrid::SortByOptions();
  }
};

// Fixes the size mode per grid object by overriding RowHeightMode, so the cases can go through
// several modes without touching any shared setting.
class TModeStringGrid : public TKxStringGrid {
 public:
  // While the base constructor runs, the override is not yet in effect and fMode is not yet set,
  // so this mode can only count for sizes worked out later, as in Loaded.
  TModeStringGrid(TComponent* AOwner, std::uint8_t AMode) : TKxStringGrid(AOwner), fMode(AMode) {}
  using TKxStringGrid::ShowVertLines;

 protected:
  std::uint8_t RowHeightMode() const override { return fMode; }

 private:
  std::uint8_t fMode;
};

// Shows a form with one grid before each test and tears it down afterwards. Set-up goes from the
// base fixture to InitializeKxGrids to the form, and TearDown undoes it in reverse, so the grid is
// gone before the grid module is finalized.
class KCLStringGridTest : public StyledControlsTest {
 protected:
  void SetUp() override {
    StyledControlsTest::SetUp();
    InitializeKxGrids();
    fForm = std::make_unique<TForm>(nullptr);
    fForm->SetBounds(0, 0, 460, 260);
    fGrid = new TTestStringGrid(fForm.get());
    fGrid->SetParent(fForm.get());
    fGrid->SetName(u"Grid1");
    fGrid->SetBounds(10, 10, 400, 200);
    // Without scroll bars no client width is lost to them; the resizing test relies on the client
    // width being equal to the width it set.
    fGrid->SetScrollBars(TScrollStyle::ssNone);
    fForm->Show();
  }
  void TearDown() override {
    fForm.reset();
    FinalizeKxGrids();
    StyledControlsTest::TearDown();
  }
  // Title row and data rows, one string per row with cells split at '|'.
  void Fill(const std::vector<String>& ARows) {
    // The widest row decides the column count: "a|b|c" has two bars and so three columns. A
    // shorter row leaves its remaining cells unwritten, and column options from an earlier Fill
    // are not reset here.
    int columns = 1;
    for (const String& row : ARows) columns = std::max(columns, static_cast<int>(std::count(row.begin(), row.end(), u'|')) + 1);
    fGrid->SetColCount(columns);
    fGrid->SetRowCount(static_cast<int>(ARows.size()));
    for (std::size_t r = 0; r < ARows.size(); ++r) {
      int col = 0;
      std::size_t start = 0;
      // Runs once per piece and stops after the one with no bar behind it. Empty pieces count:
      // "|a" gives an empty cell and "a", and a trailing bar gives an empty last cell, since
      // substr accepts a start equal to the length.
      for (;;) {
        const std::size_t bar = ARows[r].find(u'|', start);
        fGrid->SetCells(col++, static_cast<int>(r), ARows[r].substr(start, bar == String::npos ? String::npos : bar - start));
        if (bar == String::npos) break;
        start = bar + 1;
      }
    }
  }
  // The cells of one column below the fixed rows, from top to bottom as they stand now, so a test
  // can compare the row order after a sort.
  std::vector<String> Column(int ACol) {
    std::vector<String> cells;
    for (int row = fGrid->FixedRows(); row < fGrid->RowCount(); ++row) cells.push_back(fGrid->GetCells(ACol, row));
    return cells;
  }
  // Ranks the columns in the order given and sorts at once, without a click. With the keys {1, 0}
  // column 1 gets rank 0 and decides first, column 0 gets rank 1 and only breaks ties.
  void SortBy(std::vector<std::pair<int, TKCLSortDirection>> AKeys) {
    // Ranks from an earlier call would otherwise stay and mix with the new ones, which start at 0
    // again.
    fGrid->ColumnsOptions().ClearOrderSort();
    int order = 0;
    for (auto [col, direction] : AKeys) {
      TKCLColumnOptions* options = fGrid->ColumnsOptions().GetColumnOptions(col);
      options->SetOrderSorted(order++);
      options->SetSortDirection(direction);
    }
    fGrid->SortByOptions();
  }
  // Sends a press and a release to the middle of the title cell, through the grid's own message
  // handling. The modifiers travel in the key flags of both messages.
  void ClickTitle(int ACol, TShiftState AShift = {}) {
    const TRect cell = fGrid->CellRect(ACol, 0);
    const LPARAM at = MakeLParam((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
    WPARAM keys = MK_LBUTTON;
    if (AShift.Contains(ssCtrl)) keys |= MK_CONTROL;
    if (AShift.Contains(ssShift)) keys |= MK_SHIFT;
    SendMessage(fGrid->Handle(), WM_LBUTTONDOWN, keys, at);
    // On release the left button is no longer down, so its flag is taken out while Ctrl and Shift
    // stay.
    SendMessage(fGrid->Handle(), WM_LBUTTONUP, keys & ~static_cast<WPARAM>(MK_LBUTTON), at);
  }
  // Paints the grid into a context of its own by passing it as the WPARAM of WM_PAINT. Recording
  // is switched on first, so every call of the paint is kept; the pixels can be read back from the
  // same context through a TCanvas.
  std::shared_ptr<TDeviceContext> Paint() {
    auto context = TDeviceContext::Create(fGrid->ClientWidth(), fGrid->ClientHeight());
    context->SetRecording(true);
    SendMessage(fGrid->Handle(), WM_PAINT, reinterpret_cast<WPARAM>(context.get()), 0);
    return context;
  }
  // The recorded calls of one operation, in drawing order, so a test can check how often something
  // was drawn as well as with what colours.
  static std::vector<TCanvasCall> Calls(const std::shared_ptr<TDeviceContext>& AContext, StringView AOperation) {
    std::vector<TCanvasCall> result;
    for (const TCanvasCall& call : AContext->Calls())
      if (call.Operation == AOperation) result.push_back(call);
    return result;
  }
  // The record and title colours of the maker's style, each its own.
  void UseMakersColours() {
    const std::pair<const char16_t*, TColor> colours[] = {
        {u"acl_ActiveRecordHavingFocusBack", 0xF0C890},     {u"acl_ActiveRecordHavingFocusFont", 0x401000},
        {u"acl_ActiveRecordWithoutFocusBack", 0xE0E0E0},    {u"acl_ActiveRecordWithoutFocusFont", 0x202020},
        {u"acl_InactiveRecordHavingFocusBack", 0xFFFFFF},   {u"acl_InactiveRecordWithoutFocusBack", 0xFAFAFA},
        {u"acl_ActiveFrameAroundRecordHavingFocus", 0xB06000},
        {u"acl_InactiveFrameAroundRecordHavingFocus", 0xA0A0A0},
        {u"acl_SortingColumnTitleFont", 0x904000},          {u"acl_SortingColumnTitleBack", 0xF8E8D8},
        {u"acl_StyleFontColor", 0x303030},                  {u"acl_BlankColor", 0xF4F4F4},
        {u"acl_GridLineColor", 0xE4E4E4},                   {u"acl_GridBackgroundColor", 0xFFFFFF},
        {u"acl_GridFixedBorderColor", 0xD0D0D0},            {u"acl_GridFixedColor", 0xF4F4F4},
    };
    // Goes straight into the style manager's table. Colour() reads through GetTOLLANColor, so the
    // expected values in the tests follow this table when a number here changes.
    for (const auto& [name, colour] : colours) fManager->fColors[name] = colour;
  }
  TColor Colour(const char16_t* AName) { return fManager->GetTOLLANColor(AName); }

  std::unique_ptr<TForm> fForm;
  // Made with the form as its owner and not deleted here; not to be used once fForm has been
  // reset.
  TTestStringGrid* fGrid = nullptr;
};

// ---- Column options ----

TEST_F(KCLStringGridTest, ColumnOptionsAreMadeOnLookupAndWriteTheirCaptionsIntoTheTitleRow) {
  Fill({u"a|b|c", u"1|2|3"});
  TKCLListColumnOptions& list = fGrid->ColumnsOptions();
  // The first lookup makes the options and later ones return the same object, which is why the
  // tests can keep the pointer and set it up step by step.
  TKCLColumnOptions* second = list.GetColumnOptions(1);
  EXPECT_EQ(second->Column(), 1);
  // -1 means that the column takes no part in the sort; ranks start at 0.
  EXPECT_EQ(second->OrderSorted(), -1);
  EXPECT_EQ(list.GetColumnOptions(1), second);
  second->SetCaption(u"Amount");
  EXPECT_EQ(fGrid->GetCells(1, 0), u"Amount");

  // Loading writes every caption again, also one that a cell took over since.
  list.GetColumnOptions(0)->SetCaption(u"Name");
  fGrid->SetCells(0, 0, u"changed");
  fGrid->Loading();
  fGrid->Loaded();
  EXPECT_EQ(fGrid->GetCells(0, 0), u"Name");

  second->SetOrderSorted(0);
  // Looks up by rank, not by column: column 1 has rank 0 here. After ClearOrderSort no column
  // holds that rank and the result is null.
  EXPECT_EQ(list.GetColumnOptionsSort(0), second);
  list.ClearOrderSort();
  EXPECT_EQ(list.GetColumnOptionsSort(0), nullptr);
  // From here on the pointer in "second" must not be used, as its options have been taken out of
  // the list.
  list.DeleteColumnOptions(1);
  EXPECT_TRUE(list.GetColumnOptions(1)->Caption().empty());  // made anew
}

// ---- Sorting ----

TEST_F(KCLStringGridTest, TheSortTypeOfAColumnIsFoundFromItsCells) {
  // The separators come from the format settings, so the cells are numbers under whatever settings
  // apply; with a comma the first text is "1,000".
  const TFormatSettings settings = KRLFormatSettings::New();
  const String thousand = String(u"1") + settings.ThousandSeparator + u"000";
  const String negative = String(u"-2") + settings.DecimalSeparator + u"5";
  const String day = CFxDateTime::DateTimeToStr(EncodeDate(2024, 3, 1));
  const String otherDay = CFxDateTime::DateTimeToStr(EncodeDate(2023, 12, 24));
  struct TCase {
    std::vector<String> cells;
    TKCLStringGridSortType expected;
  };
  // A column gets the numeric or the date type only if all its data cells convert. One text, one
  // empty cell or a mix of dates and numbers makes it gsString.
  const TCase cases[] = {
      {{u"3", u"20", thousand}, gsNumeric},
      {{u"3", negative, u"20"}, gsNumeric},
      {{u"3", u"x", u"20"}, gsString},
      {{u"3", u"", u"20"}, gsString},  // an empty cell is neither
      {{day, otherDay}, gsDateTime},
      {{day, u""}, gsString},
      {{day, u"3"}, gsString},
  };
  for (const TCase& c : cases) {
    fGrid->SetColCount(1);
    // One row more than there are cells, for the title. The title cell is never filled in this
    // test; if it counted, its empty text would turn the numeric and date cases into gsString.
    fGrid->SetRowCount(static_cast<int>(c.cells.size()) + 1);
    for (std::size_t i = 0; i < c.cells.size(); ++i) fGrid->SetCells(0, static_cast<int>(i) + 1, c.cells[i]);
    EXPECT_EQ(fGrid->DetectSortType(0), c.expected) << c.cells.size();
  }
}

TEST_F(KCLStringGridTest, NumbersWithTheThousandSeparatorSortByValue) {
  const char16_t separator = KRLFormatSettings::New().ThousandSeparator;
  const String thousand = String(u"1") + separator + u"000";
  Fill({u"Amount", thousand, u"20", u"3"});
  SortBy({{0, sdAscending}});
  // As text the order would be 1000, 20, 3, because only the first characters would decide.
  EXPECT_EQ(Column(0), (std::vector<String>{u"3", u"20", thousand}));
  // The sort stores the type it detected in the column options. It is not detected again until the
  // type is set back to gsAutomatic.
  EXPECT_EQ(fGrid->ColumnsOptions().GetColumnOptions(0)->SortType(), gsNumeric);
  // One text among them makes the column text.
  Fill({u"Amount", thousand, u"20", u"3", u"n/a"});
  // Without this the column would keep gsNumeric from the first sort and the new "n/a" would not
  // be noticed.
  fGrid->ColumnsOptions().GetColumnOptions(0)->SetSortType(gsAutomatic);
  SortBy({{0, sdAscending}});
  // Now the first characters decide: "1" before "2" before "3" before "n".
  EXPECT_EQ(Column(0), (std::vector<String>{thousand, u"20", u"3", u"n/a"}));
}

TEST_F(KCLStringGridTest, RowsSortByTheKeysInTheirOrderAndDirections) {
  struct TCase {
    std::vector<std::pair<int, TKCLSortDirection>> keys;
    std::vector<String> firstColumn;
  };
  // The groups are a=2, b=2, c=1, d=3. Ascending by group gives c, then a and b, then d; a second,
  // descending key on the name turns the tie into b, a. Descending by group gives d, the tie, then
  // c.
  const TCase cases[] = {
      {{{1, sdAscending}}, {u"c", u"a", u"b", u"d"}},  // equal rows keep their order
      {{{1, sdAscending}, {0, sdDescending}}, {u"c", u"b", u"a", u"d"}},
      {{{1, sdDescending}, {0, sdAscending}}, {u"d", u"a", u"b", u"c"}},
      {{{0, sdDescending}}, {u"d", u"c", u"b", u"a"}},
  };
  for (const TCase& c : cases) {
    // Filled anew for each case, as the case before left the rows sorted and ties are kept in the
    // order they start from.
    Fill({u"Name|Group", u"a|2", u"b|2", u"c|1", u"d|3"});
    // The type found in the case before is still stored in the options, so detection is switched
    // on again.
    for (int col = 0; col < 2; ++col) fGrid->ColumnsOptions().GetColumnOptions(col)->SetSortType(gsAutomatic);
    SortBy(c.keys);
    EXPECT_EQ(Column(0), c.firstColumn) << c.keys.size();
  }
}

TEST_F(KCLStringGridTest, TextComparesByCodeUnitsWithOnlyATozUpperCased) {
  EXPECT_EQ(TKCLCustStringGrid::CompareStringCells(u"B", u"A"), 1);
  EXPECT_EQ(TKCLCustStringGrid::CompareStringCells(u"A", u"A"), 0);
  // Upper-cased, "b" is 0x42 and falls between "A" (0x41) and "E" (0x45). Compared as it stands,
  // at 0x62, it would come after "Z" (0x5A). The accented letter stays at 0xE9.
  Fill({u"Name", u"b", u"\u00E9", u"A", u"Z", u"E"});
  SortBy({{0, sdAscending}});
  // a-z compare as A-Z; the accented letter is not upper-cased and comes after every ASCII one.
  EXPECT_EQ(Column(0), (std::vector<String>{u"A", u"b", u"E", u"Z", u"\u00E9"}));
}

TEST_F(KCLStringGridTest, CellsThatDoNotConvertCompareEqualAndTheSortStaysInBounds) {
  // A text equals every number this way: "x" equals 3 and also 20, though 3 is less than 20. That
  // is no consistent ordering, and std::sort has undefined behaviour with such a comparison, so
  // the grid's sort has to cope with it by itself.
  EXPECT_EQ(TKCLCustStringGrid::CompareNumericCells(u"x", u"3"), 0);
  EXPECT_EQ(TKCLCustStringGrid::CompareNumericCells(u"3", u"20"), -1);
  EXPECT_EQ(TKCLCustStringGrid::CompareDateTimeCells(u"x", u"y"), 0);
  std::vector<String> rows{u"Value"};
  // Every third value is a text: x0, 199, 198, x3, 196 and so on. All 200 values differ, so a row
  // that was lost or copied twice shows up in the comparison below.
  for (int i = 0; i < 200; ++i) rows.push_back(i % 3 == 0 ? String(u"x") + IntToStr(i) : IntToStr(200 - i));
  Fill(rows);
  // Set by hand, because detection would find the texts and sort the column as text, without ever
  // reaching the numeric comparison.
  fGrid->ColumnsOptions().GetColumnOptions(0)->SetSortType(gsNumeric);
  SortBy({{0, sdAscending}});
  std::vector<String> sorted = Column(0);
  std::vector<String> original(rows.begin() + 1, rows.end());
  // The order the grid arrived at is not checked, as it has no single right answer here. Both
  // lists are sorted as plain text only to compare their contents.
  std::sort(sorted.begin(), sorted.end());
  std::sort(original.begin(), original.end());
  EXPECT_EQ(sorted, original);  // every row is still there once
}

TEST_F(KCLStringGridTest, AColumnWithoutOptionsBeforeItStillSorts) {
  Fill({u"A|B|C|D", u"1|x|y|3", u"2|x|y|1", u"3|x|y|2"});
  // Only column 3 is looked up. A lookup of columns 0 to 2 would make options for them and the
  // case would no longer be tested.
  TKCLColumnOptions* options = fGrid->ColumnsOptions().GetColumnOptions(3);
  options->SetCaption(u"Order");
  // Written into the cell and not as a caption, so Loaded has no caption for column 0 and must
  // leave this text alone rather than blank it.
  fGrid->SetCells(0, 0, u"First");
  options->SetOrderSorted(0);
  fGrid->SortByOptions();
  // Column D holds 3, 1, 2, so the rows whose first cells are 2, 3 and 1 follow in that order.
  EXPECT_EQ(Column(0), (std::vector<String>{u"2", u"3", u"1"}));
  fGrid->Loading();
  fGrid->Loaded();
  EXPECT_EQ(fGrid->GetCells(0, 0), u"First");
}

TEST_F(KCLStringGridTest, FewerThanTwoDataRowsNeverSortAndTheCurrentRowFollowsItsRecord) {
  Fill({u"Name", u"b"});
  SortBy({{0, sdAscending}});
  // With a title and a single data row the sort stops before it builds its list.
  EXPECT_TRUE(fGrid->SortedList().empty());

  Fill({u"Name|Note", u"c|third", u"a|first", u"b|second"});
  fGrid->SetRow(1);  // "c"
  SortBy({{0, sdAscending}});
  EXPECT_EQ(Column(1), (std::vector<String>{u"first", u"second", u"third"}));
  // "c" was current in row 1 and is now in row 3 after "a" and "b". The selection stays with the
  // record, not with the row number.
  EXPECT_EQ(fGrid->Row(), 3);
  EXPECT_EQ(fGrid->GetCells(0, fGrid->Row()), u"c");
}

// ---- Sorting by a click ----

TEST_F(KCLStringGridTest, AClickOnASortableTitleSortsByThatColumnOnly) {
  Fill({u"Name|Group", u"b|1", u"a|2", u"c|2"});
  // Makes column 0 an ordinary column, so that its title can be clicked like the other one.
  fGrid->SetFixedCols(0);
  fGrid->SetClickSort(true);
  // A title reacts only if both switches are on, ClickSort for the grid and EnableSort for the
  // column; the end of this test turns off the second alone.
  for (int col = 0; col < 2; ++col) fGrid->ColumnsOptions().GetColumnOptions(col)->SetEnableSort(true);
  std::vector<int> clicked;
  fGrid->OnClickSort = [&](TObject*, int ACol, int ARow) {
    EXPECT_EQ(ARow, 0);
    clicked.push_back(ACol);
  };
  fGrid->SetFocus();
  // A known cursor to start from, so that the check further down proves it was put back after the
  // sorts.
  Screen()->SetCursor(crDefault);

  ClickTitle(0);
  EXPECT_EQ(Column(0), (std::vector<String>{u"a", u"b", u"c"}));
  ClickTitle(0);  // the same title again reverses
  EXPECT_EQ(Column(0), (std::vector<String>{u"c", u"b", u"a"}));
  ClickTitle(1);  // another title becomes the only key, in its own direction
  // Group 1 holds only "b". "c" and "a" are both in group 2 and keep the order the second click
  // left them in, so the result is b, c, a.
  EXPECT_EQ(Column(0), (std::vector<String>{u"b", u"c", u"a"}));
  EXPECT_EQ(fGrid->ColumnsOptions().GetColumnOptions(0)->OrderSorted(), -1);
  EXPECT_EQ(clicked, (std::vector<int>{0, 0, 1}));
  // Three entries for three clicks: each click sorts exactly once, and the hourglass is set before
  // the sort begins.
  EXPECT_EQ(fGrid->sortCursors, std::vector<TCursor>(3, crHourGlass));
  EXPECT_EQ(Screen()->Cursor(), crDefault);

  // With a modifier held or on a title that cannot sort: nothing.
  ClickTitle(0, TShiftState{ssCtrl});
  fGrid->ColumnsOptions().GetColumnOptions(1)->SetEnableSort(false);
  ClickTitle(1);
  EXPECT_EQ(clicked.size(), 3u);
  EXPECT_EQ(Column(0), (std::vector<String>{u"b", u"c", u"a"}));
}

// ---- Rows ----

TEST_F(KCLStringGridTest, InsertAndDeleteRows) {
  Fill({u"Name", u"a", u"b"});
  TStringList line;
  line.Add(u"z");
  // -1 appends. An index past the end, such as 99 further down, does the same.
  fGrid->InsertRow(-1, &line);
  EXPECT_EQ(Column(0), (std::vector<String>{u"a", u"b", u"z"}));
  // Row 0 is the title, so 1 puts the new row before the first data row. Without a list of texts
  // its cells are empty.
  fGrid->InsertRow(1, nullptr);
  EXPECT_EQ(Column(0), (std::vector<String>{u"", u"a", u"b", u"z"}));
  fGrid->InsertRow(99, &line);
  EXPECT_EQ(Column(0), (std::vector<String>{u"", u"a", u"b", u"z", u"z"}));

  fGrid->DeleteRow(1);
  EXPECT_EQ(Column(0), (std::vector<String>{u"a", u"b", u"z", u"z"}));
  // The title and four data rows are left, so 4 is the last valid index and 5 the first beyond the
  // end. None of these calls may remove a row.
  for (int index : {5, 99, -1}) {
    fGrid->DeleteRow(index);
    EXPECT_EQ(fGrid->RowCount(), 5) << index;
  }
}

// ---- Proportional resizing ----

TEST_F(KCLStringGridTest, ResizableColumnsShareTheWidthAndKeepTheirLeast) {
  struct TCase {
    int width;
    int minResize;
    std::vector<int> expected;
  };
  // avail = width - 3 columns - 50 (the column that keeps its width); each resizable one of
  // 128 takes (avail - 4) / 256 of its width, rounded half to even.
  const TCase cases[] = {
      {398, 0, {170, 170, 50}},
      {400, 0, {172, 172, 50}},
      {400, 180, {172, 180, 50}},
  };
  fGrid->SetResizeCol(true);
  for (const TCase& c : cases) {
    Fill({u"a|b|c"});
    // One pixel wider than the case needs, so the later SetBounds is a real size change and shares
    // out the width. The column widths are set after this call, because from the second case on
    // the columns are already resizable and would be changed by it.
    fGrid->SetBounds(10, 10, c.width + 1, 200);
    fGrid->SetColWidths(0, 128);
    fGrid->SetColWidths(1, 128);
    fGrid->SetColWidths(2, 50);
    TKCLListColumnOptions& list = fGrid->ColumnsOptions();
    list.GetColumnOptions(0)->SetEnableResize(true);
    list.GetColumnOptions(1)->SetEnableResize(true);
    list.GetColumnOptions(1)->SetMinResize(c.minResize);
    fGrid->SetBounds(10, 10, c.width, 200);
    // The expected widths are worked out from the outer width, which holds only while borders and
    // scroll bars take nothing from it.
    ASSERT_EQ(fGrid->ClientWidth(), c.width);
    std::vector<int> widths;
    for (int col = 0; col < 3; ++col) widths.push_back(fGrid->GetColWidths(col));
    EXPECT_EQ(widths, c.expected) << c.width << "/" << c.minResize;
  }
}

// ---- Sizes ----

TEST_F(KCLStringGridTest, TitleAndRowHeightsFollowTheSizeMode) {
  struct TCase {
    std::uint8_t mode;
    int setRowHeight;  // 0: left as made
    int header, row;
  };
  // Modes 0 and 7 give the same heights and mode 1 the smaller ones. In the last case the row
  // height set by hand wins over the mode's 20, while the title keeps the mode's 25.
  const TCase cases[] = {
      {0, 0, 30, 25}, {1, 0, 25, 20}, {7, 0, 30, 25}, {1, 22, 25, 22},
  };
  for (const TCase& c : cases) {
    TModeStringGrid grid(nullptr, c.mode);
    // Loading and Loaded enclose the change as they do when a form is read in, so Loaded has to
    // tell a height set in between from one left as made.
    grid.Loading();
    if (c.setRowHeight != 0) grid.SetDefaultRowHeight(c.setRowHeight);
    grid.Loaded();
    EXPECT_EQ(grid.DefaultHeaderHeight(), c.header) << int{c.mode};
    EXPECT_EQ(grid.DefaultRowHeight(), c.row) << int{c.mode};
    grid.SetRowCount(3);
    // Row 0 takes the title height also when the rows are added after loading.
    EXPECT_EQ(grid.GetRowHeights(0), c.header) << int{c.mode};
    EXPECT_FALSE(grid.ShowVertLines());
  }
}

// ---- Painting ----

TEST_F(KCLStringGridTest, RecordColoursOfTheFourStates) {
  UseMakersColours();
  Fill({u"Name", u"a", u"b"});
  struct TCase {
    bool focused, active;
    const char16_t* name;
  };
  const TCase cases[] = {
      {true, true, u"acl_ActiveRecordHavingFocusBack"},
      {false, true, u"acl_ActiveRecordWithoutFocusBack"},
      {true, false, u"acl_InactiveRecordHavingFocusBack"},
      {false, false, u"acl_InactiveRecordWithoutFocusBack"},
  };
  for (const TCase& c : cases) {
    // Focus goes to the form itself when the grid should not have it. GetRecordBackColor is told
    // only whether the record is active and finds out about the focus from the grid.
    if (c.focused)
      fGrid->SetFocus();
    else
      kx::SetFocus(fForm->Handle());
    EXPECT_EQ(fGrid->GetRecordBackColor(c.active), Colour(c.name)) << c.focused << c.active;
  }
}

TEST_F(KCLStringGridTest, UnderTheStyleTheCurrentRowIsFramedAndItsMarginsTakeTheRowColour) {
  UseMakersColours();
  UseCustomStyle();
  Fill({u"Name|Note", u"a|1", u"b|2", u"c|3"});
  TGridOptions options = fGrid->Options();
  options.Include(goRowSelect);
  fGrid->SetOptions(options);
  fGrid->SetRow(2);
  for (const bool focused : {true, false}) {
    if (focused)
      fGrid->SetFocus();
    else
      kx::SetFocus(fForm->Handle());
    const auto context = Paint();
    const auto frames = Calls(context, u"RoundRect");
    // One frame only: the current row has it, the other data rows do not.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].PenColor, Colour(focused ? u"acl_ActiveFrameAroundRecordHavingFocus"
                                                  : u"acl_InactiveFrameAroundRecordHavingFocus"));
    // The margins left and right of each data row: its record colour, the line above and below
    // included.
    const TRect current = fGrid->CellRect(0, 2);
    const TRect other = fGrid->CellRect(0, 3);
    std::vector<TColor> currentEdges, otherEdges;
    for (const TCanvasCall& call : Calls(context, u"FillRect")) {
      // The arguments are left, top, right, bottom. Only fills from x = 0 to 10 are looked at,
      // which is the strip left of the cells.
      if (call.Args[0] != 0 || call.Args[2] != 10) continue;
      if (call.Args[1] == current.Top - 1 && call.Args[3] == current.Bottom + 1) currentEdges.push_back(call.BrushColor);
      if (call.Args[1] == other.Top - 1 && call.Args[3] == other.Bottom + 1) otherEdges.push_back(call.BrushColor);
    }
    // Comparing with a list of one also demands that the strip is filled just once, so no other
    // colour was painted there before or after.
    EXPECT_EQ(currentEdges, std::vector<TColor>{fGrid->GetRecordBackColor(true)}) << focused;
    EXPECT_EQ(otherEdges, std::vector<TColor>{fGrid->GetRecordBackColor(false)}) << focused;
    // The current row's data cells in the active-record colours.
    bool highlighted = false;
    // The cell is found by its text; "2" appears only in the current row's Note column.
    for (const TCanvasCall& call : Calls(context, u"TextRect"))
      if (call.Text == u"2")
        highlighted = call.FontColor == Colour(focused ? u"acl_ActiveRecordHavingFocusFont" : u"acl_ActiveRecordWithoutFocusFont");
    EXPECT_TRUE(highlighted) << focused;
  }
}

TEST_F(KCLStringGridTest, TheSortedTitleTakesTheSortingColoursAndItsMarkerFollowsTheText) {
  UseMakersColours();
  Fill({u"Name|Group", u"b|1", u"a|2"});
  fGrid->SetClickSort(true);
  fGrid->ColumnsOptions().GetColumnOptions(1)->SetEnableSort(true);
  SortBy({{1, sdAscending}});
  const auto context = Paint();
  const TRect cell = fGrid->CellRect(1, 0);
  // The title's fill stops 10 pixels before the right edge of the cell, so the search is for this
  // narrower rectangle.
  const TRect title = Rect(cell.Left, cell.Top, cell.Right - 10, cell.Bottom);
  bool filled = false;
  for (const TCanvasCall& call : Calls(context, u"FillRect"))
    if (call.Args == std::vector<int>{title.Left, title.Top, title.Right, title.Bottom})
      filled = call.BrushColor == Colour(u"acl_SortingColumnTitleBack");
  EXPECT_TRUE(filled);
  bool text = false;
  for (const TCanvasCall& call : Calls(context, u"TextRect"))
    if (call.Text == u"Group") text = call.FontColor == Colour(u"acl_SortingColumnTitleFont");
  EXPECT_TRUE(text);
  // The unsorted title keeps the plain title colours.
  const TRect first = fGrid->CellRect(0, 0);
  std::vector<TColor> plain;
  for (const TCanvasCall& call : Calls(context, u"FillRect"))
    if (call.Args == std::vector<int>{first.Left, first.Top, first.Right - 10, first.Bottom}) plain.push_back(call.BrushColor);
  EXPECT_EQ(plain, std::vector<TColor>{Colour(u"acl_BlankColor")});

  // The upward marker: 7 x 7 at 3 + 1 pixels after the text, centred in the cell shrunk by one.
  TCanvas measure(TDeviceContext::Create(10, 10));
  // The measuring canvas needs the grid's font, or the text width and with it the marker's place
  // would be wrong.
  measure.Font().Assign(&fGrid->Font());
  const int textRight = cell.Left + 3 + measure.TextWidth(u"Group");
  const int x = textRight + 3 + 1;
  const int top = cell.Top + 1;
  // For a cell from 0 to 30, top is 1 and y is 1 + (30 - 1 - 1 - 7) / 2 = 11, with the division
  // rounding down.
  const int y = top + (cell.Bottom - 1 - top - 7) / 2;
  TCanvas check(context);
  const TColor marker = Colour(u"acl_SortingColumnTitleFont");
  // Of the seven bitmap rows the arrow uses only 1 to 4. It widens from one pixel at the point to
  // seven at the base, so the corner beside the point and the row below the base must not have the
  // marker's colour.
  EXPECT_EQ(check.Pixel(x + 3, y + 1), marker);  // the point
  EXPECT_EQ(check.Pixel(x, y + 4), marker);      // the base, left to right
  EXPECT_EQ(check.Pixel(x + 6, y + 4), marker);
  EXPECT_NE(check.Pixel(x, y + 1), marker);
  EXPECT_NE(check.Pixel(x + 3, y + 5), marker);
}

TEST_F(KCLStringGridTest, DataTextIsPlacedByItsAlignmentAndIndentedByTheLevel) {
  Fill({u"Name|Note", u"a|1", u"b|2"});
  TCanvas measure(TDeviceContext::Create(10, 10));
  measure.Font().Assign(&fGrid->Font());
  // The vertical place comes from the height of "Wy", not of the text drawn, so every text in the
  // same box stands at the same height.
  const int height = measure.TextHeight(u"Wy");
  const TRect box = Rect(20, 40, 120, 65);
  struct TCase {
    TKVclAlignHoriz alignment;
    int x;
  };
  // In this box from 20 to 120 a text 24 pixels wide would start at 22, at 94 or at 58: two pixels
  // from the edge on either side, or centred without that margin.
  const TCase cases[] = {
      {ahLeft, box.Left + 2},
      {ahRight, box.Right - measure.TextWidth(u"Text") - 2},
      {ahMiddle, box.Left + (box.Width() - measure.TextWidth(u"Text")) / 2},
  };
  for (const TCase& c : cases) {
    auto context = TDeviceContext::Create(200, 100);
    context->SetRecording(true);
    // The empty deleter lets the canvas use the context without owning it; the local variable
    // keeps it alive. The canvas is detached again with SetContext(nullptr) before that variable
    // goes out of scope.
    fGrid->Canvas().SetContext(std::shared_ptr<TDeviceContext>(context.get(), [](TDeviceContext*) {}));
    fGrid->Canvas().Font().Assign(&fGrid->Font());
    fGrid->DrawStandartText(box, u"Text", c.alignment);
    fGrid->Canvas().SetContext(nullptr);
    const auto texts = Calls(context, u"TextRect");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].Args, (std::vector<int>{box.Left, box.Top, box.Right, box.Bottom, c.x,
                                               box.Top + (box.Height() - height) / 2}))
        << int{c.alignment};
  }

  // The level counts in pixels here: the text rectangle starts 16 to the right of the cell, and
  // the usual two-pixel margin comes on top of that.
  fGrid->ColumnsOptions().GetColumnOptions(1)->ColOptions().Level = 16;
  const auto context = Paint();
  const TRect cell = fGrid->CellRect(1, 1);
  std::vector<int> indented;
  for (const TCanvasCall& call : Calls(context, u"TextRect"))
    if (call.Text == u"1") indented = {call.Args[0], call.Args[4]};
  EXPECT_EQ(indented, (std::vector<int>{cell.Left + 16, cell.Left + 16 + 2}));
}

TEST_F(KCLStringGridTest, TheCursorIsABitmapWithoutTheStyleAndAnArrowUnderIt) {
  UseMakersColours();
  Fill({u"|Name", u"|a", u"|b"});
  // Set after Fill, because a change of the row count can put the cursor column's width back to 0,
  // as the end of this test shows.
  fGrid->SetColWidths(0, 20);
  fGrid->SetVisibleCursor(true);
  fGrid->SetRow(2);
  ASSERT_NE(fGrid->CursorBitmap(), nullptr);
  {
    const auto context = Paint();
    const TRect cell = fGrid->CellRect(0, 2);
    TCanvas check(context);
    // The bitmap's dark triangle stands at the cell's top-left corner plus its own offset.
    EXPECT_EQ(check.Pixel(cell.Left + 6, cell.Top + 8), fGrid->CursorBitmap()->Pixel(6, 8));
    EXPECT_TRUE(Calls(context, u"LineTo").empty());
  }

  UseCustomStyle();
  fGrid->SetFocus();
  fGrid->SetColWidths(0, 20);  // until the next size change
  const auto context = Paint();
  const TRect cell = fGrid->CellRect(0, 2);
  const int cx = cell.Left + cell.Width() / 2;
  const int cy = cell.Top + cell.Height() / 2 + 1;
  std::vector<int> lines;
  for (const TCanvasCall& call : context->Calls())
    if (call.Operation == u"MoveTo" || call.Operation == u"LineTo") {
      // Lines drawn with any other pen colour are not part of the arrow and are left out.
      if (call.PenColor != Colour(u"acl_ActiveRecordHavingFocusFont")) continue;
      lines.insert(lines.end(), call.Args.begin(), call.Args.end());
    }
  std::vector<int> expected;
  // Five vertical lines from x = cx - 1 to cx + 3, each one pixel shorter at both ends than the
  // one before. The first runs from cy - 5 to cy + 4, the last from cy - 1 to cy, which makes an
  // arrow pointing right.
  for (int i = 0; i <= 4; ++i) {
    expected.insert(expected.end(), {cx + i - 1, cy + i - 5, cx + i - 1, cy - i + 4});
  }
  EXPECT_EQ(lines, expected);

  fGrid->SetRowCount(4);
  EXPECT_EQ(fGrid->GetColWidths(0), 0);
}

TEST_F(KCLStringGridTest, UnderTheStyleTheGridHasTheScrollingHook) {
  EXPECT_EQ(fGrid->StyleHook(), nullptr);
  UseCustomStyle();
  // The cast gives null both for no hook and for a hook of another kind, so one check covers the
  // two.
  EXPECT_NE(dynamic_cast<TKCLScrollingStyleHook*>(fGrid->StyleHook()), nullptr);
}

// ---- The sort-marker painter ----

TEST(KxDBGridPainter, MarkersAreSevenBySevenOnRedAtTheLeftEdgeCentred) {
  TKxDBGridPainter painter;
  struct TCase {
    TSortMarker marker;
    std::vector<TPoint> on, off;
  };
  // Down has its base in row 1 and its point at (3, 4), and up is the reverse. smNone is a hollow
  // square, set along the edges and red inside, and smNA stays red all over.
  const TCase cases[] = {
      {smDown, {Point(0, 1), Point(6, 1), Point(3, 4)}, {Point(0, 0), Point(2, 4), Point(3, 5)}},
      {smUp, {Point(3, 1), Point(0, 4), Point(6, 4)}, {Point(2, 1), Point(3, 0), Point(3, 5)}},
      {smNone, {Point(0, 0), Point(6, 0), Point(0, 6), Point(6, 3)}, {Point(3, 3), Point(1, 1)}},
      {smNA, {}, {Point(0, 0), Point(3, 3)}},
  };
  for (const TCase& c : cases) {
    TBitmap& bitmap = painter.Bitmap(c.marker);
    EXPECT_EQ(bitmap.Width(), 7);
    EXPECT_EQ(bitmap.Height(), 7);
    EXPECT_TRUE(bitmap.Transparent());
    EXPECT_EQ(bitmap.TransparentColor(), clRed);
    for (const TPoint& p : c.on) EXPECT_NE(bitmap.Pixel(p.X, p.Y), clRed) << int{c.marker} << " " << p.X << "," << p.Y;
    for (const TPoint& p : c.off) EXPECT_EQ(bitmap.Pixel(p.X, p.Y), clRed) << int{c.marker} << " " << p.X << "," << p.Y;
  }
  // The same object comes back for the same marker, so the bitmap belongs to the painter and is
  // not made again for each call.
  EXPECT_EQ(&painter.Bitmap(smUp), &painter.Bitmap(smUp));

  // Drawn at the left edge, (height - 7) / 2 below the top; red stays transparent.
  TCanvas canvas(TDeviceContext::Create(40, 40));
  // On white, a red pixel of the bitmap that was copied instead of left transparent would show.
  canvas.Brush().SetColor(clWhite);
  canvas.FillRect(Rect(0, 0, 40, 40));
  painter.DrawSortMarker(smDown, Rect(10, 5, 30, 24), canvas);
  // 5 + (24 - 5 - 7) / 2 = 11. The arrow's own first row is one lower, at 12; row 11 must still be
  // white, and so must the pixel left of the rectangle.
  const int y = 5 + (24 - 5 - 7) / 2;
  EXPECT_EQ(canvas.Pixel(10, y + 1), painter.Bitmap(smDown).Pixel(0, 1));
  EXPECT_EQ(canvas.Pixel(10, y), clWhite);
  EXPECT_EQ(canvas.Pixel(9, y + 1), clWhite);
}

// ---- What a person sees ----

// The styled string grid under the maker's style (a sorted column with its marker, the focused
// row framed) and without it (the cursor bitmap in column 0), rendered as a person sees them.
// KX_RENDER_KEEP_GRID names the file to keep the styled picture in; the plain one goes beside it
// with "-plain" added.
TEST_F(KCLStringGridTest, TheGridRendersToPng) {
  UseMakersColours();
  fForm->SetCaption(u"Payment orders");
  fGrid->SetBounds(10, 10, 430, 200);
  // Amounts and dates as the framework writes them.
  const TFormatSettings settings = KRLFormatSettings::New();
  // The separator is added only when there is a thousands part: "1", "250", "00" gives 1,250.00
  // and "", "20", "00" gives 20.00, if the settings use comma and point.
  const auto amount = [&](const String& AThousands, const String& AUnits, const String& ACents) {
    String text = AThousands;
    if (!text.empty()) text += settings.ThousandSeparator;
    return text + AUnits + settings.DecimalSeparator + ACents;
  };
  const auto day = [](int ADay, int AMonth) { return CFxDateTime::DateTimeToStr(EncodeDate(2024, AMonth, ADay)); };
  // Each row begins with a bar, which leaves column 0 empty for the cursor.
  Fill({u"|Account|Amount|Due", u"|SK31 1200 0000 1987 4263 7541|" + amount(u"1", u"250", u"00") + u"|" + day(1, 3),
        u"|CZ65 0800 0000 1920 0014 5399|" + amount(u"", u"20", u"00") + u"|" + day(15, 2),
        u"|SK89 0200 0000 0012 3456 7890|" + amount(u"", u"3", u"50") + u"|" + day(28, 2),
        u"|AT61 1904 3002 3457 3201|" + amount(u"", u"980", u"10") + u"|" + day(5, 3)});
  for (int i = 0; i < 6; ++i) {
    TStringList line;
    for (const String& cell : {String(), u"DE89 3704 0044 0532 0130 0" + IntToStr(i), amount(u"", IntToStr(40 + i), u"00"), day(10 + i, 1)})
      line.Add(cell);
    fGrid->InsertRow(-1, &line);
  }
  fGrid->SetScrollBars(TScrollStyle::ssVertical);
  fGrid->SetColWidths(0, 16);
  fGrid->SetColWidths(1, 230);
  fGrid->SetColWidths(2, 80);
  fGrid->SetColWidths(3, 90);
  fGrid->SetClickSort(true);
  for (int col = 1; col < 4; ++col) fGrid->ColumnsOptions().GetColumnOptions(col)->SetEnableSort(true);
  TGridOptions options = fGrid->Options();
  options.Include(goRowSelect);
  fGrid->SetOptions(options);
  fGrid->SetVisibleCursor(true);
  fGrid->SetRow(2);
  // The current record, 20.00 in row 2, moves with the sort to row 9, behind the six added rows of
  // 45 down to 40.
  SortBy({{2, sdDescending}});
  const char* keep = std::getenv("KX_RENDER_KEEP_GRID");
  const std::string styledFile =
      keep != nullptr ? std::string(keep) : (std::filesystem::path(::testing::TempDir()) / "kx-string-grid.png").string();
  // The last four characters are cut off to insert "-plain", so the name is expected to end in
  // ".png": "grid.png" gives "grid-plain.png".
  const std::string plainFile = styledFile.substr(0, styledFile.size() - 4) + "-plain.png";

  // The plain picture comes first, as the style is switched on below and stays on for the rest of
  // the test.
  RenderFormToPng(*fForm, Utf8ToString(plainFile));

  UseCustomStyle();
  fGrid->SetFocus();
  // Set again because a size change under the style puts the cursor column's width to 0.
  fGrid->SetColWidths(0, 16);
  // Lets messages still waiting after the change of style and focus be handled before the picture
  // is taken.
  Application()->ProcessMessages();
  RenderFormToPng(*fForm, Utf8ToString(styledFile));
  EXPECT_EQ(Column(2).front(), amount(u"1", u"250", u"00"));
  for (const std::string& file : {plainFile, styledFile}) {
    TSurfaceRef image(cairo_image_surface_create_from_png(file.c_str()));
    // Cairo reports a missing or damaged file through the status of the surface, not through a
    // null pointer, so the status is what has to be checked.
    ASSERT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS) << file;
  }
}

}  // namespace
}  // namespace kx::test
