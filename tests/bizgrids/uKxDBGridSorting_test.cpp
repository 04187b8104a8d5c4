// Sorting by title click, the title sort markers and the sorting companions of the grid.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/KxDialogs.h"
#include "controls/StyledControlsTest.h"
#include "grids/uKxMultiGridSettings.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/ui/OffscreenBackend.h"
#include "bizgrids/BizGridsTestSupport.h"
#include "bo/uKRLDataSetSorter.h"
#include "controls/uKCLImageList.h"
#include "fakes/ArrayDataSet.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowMetrics.h"

namespace kx::test::dbgrid_sorting {
namespace {

// Converts to UTF-8 so that captions such as "Číslo" compare with plain literals and print
// readably when a check fails.
std::string Text(const String& AText) { return StringToUtf8(AText); }

// One column of the sort in force, handed back by the data set below. It holds a field name and a
// direction; the title is empty because the requests vector already records the title that was
// asked for.
class TSortItem : public TInterfacedObject, public IKRLFldSortProps {
  KX_IMPLEMENTS(TInterfacedObject, IKRLFldSortProps)

 public:
  TSortItem(String AName, TKRLDatasetSorting AType) : fName(std::move(AName)), fType(AType) {}
  String GetName() override { return fName; }
  TKRLDatasetSorting GetSortingType() override { return fType; }
  String GetTitle() override { return String(); }

 private:
  String fName;
  TKRLDatasetSorting fType;
};

// A data set that sorts by what it is asked, keeping the request as its sort in force.
class TSortableDataSet : public test::TArrayDataSet, public IKRLDataSetSort {
 public:
  // Offers the sort interface first and leaves the rest to the base class. The grid reaches the
  // sorter through this query: over a plain TArrayDataSet the same clicks fire the event and sort
  // nothing.
  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override {
    if (FindInterface<TSortableDataSet, IKRLDataSetSort>(this, AIID, AObj)) return S_OK;
    return TArrayDataSet::QueryInterface(AIID, AObj);
  }
  // The data set is a local variable of a test, so references taken through its interfaces must
  // not count or delete it. The constant -1 keeps its lifetime with the test's scope.
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }

  // The order of the steps decides what a test sees. A failure raises before anything is recorded,
  // a refusal is recorded but leaves the sort in force as it was, and a success replaces that sort
  // with the first item of the crate. Further items of the crate are ignored.
  bool SortData(const Ref<IKRLFieldsSortCrate>& ACrate) override {
    if (fail) fail->Raise();
    const Ref<IKRLFldSortProps> first = ACrate->GetItems(0);
    // Gives entries such as "ID asc Číslo": the field name, the direction and the title taken from
    // the crate. A direction other than dssAscending is written as "desc".
    requests.push_back(Text(first->GetName()) + (first->GetSortingType() == dssAscending ? " asc " : " desc ") +
                       Text(first->GetTitle()));
    if (refuse) return false;
    // The whole list is replaced, so a sort by AMOUNT after one by ID leaves ID without a place in
    // the sort and its marker falls back to smNone.
    items = {MakeRef<TSortItem>(first->GetName(), first->GetSortingType())};
    return true;
  }
  bool SortByField(const String&, TKRLDatasetSorting) override { return false; }
  // NAME is the one field that cannot be sorted. Any other name is accepted, even one the data set
  // does not have.
  bool CanSortField(const String& AFieldName) override { return AFieldName != u"NAME"; }
  int GetSortingItemsCount() override { return static_cast<int>(items.size()); }
  // An index out of range throws from at() and does not read past the vector.
  Ref<IKRLFldSortProps> GetSortingItems(int AIndex) override {
    return Ref<IKRLFldSortProps>(items.at(static_cast<std::size_t>(AIndex)).get());
  }
  TNotifyEvent GetOnAfterSort() override { return nullptr; }
  void SetOnAfterSort(TNotifyEvent) override {}

  std::vector<Ref<TSortItem>> items;
  std::vector<std::string> requests;
  // Makes SortData return false after it has recorded the request.
  bool refuse = false;
  // When set, SortData raises this exception before it records the request. The data set keeps
  // ownership.
  std::unique_ptr<Exception> fail;
};

// Stands in for the message box: it keeps what would have been shown and answers mrOk at once, so
// a test never waits for a user.
class TRecordingDialogs : public TKxHeadlessDialogs {
 public:
  std::int32_t MessageBox(const String& ACaption, const String& AText, TMsgDlgType AType, TMsgDlgButtons,
                          std::int32_t, TMsgDlgParams, bool, TCustomForm*, std::int32_t) override {
    // An entry reads "caption | text", with " (info)" added for mdInformation, so one string
    // comparison also checks the kind of dialog.
    messages.push_back(Text(ACaption) + " | " + Text(AText) + (AType == mdInformation ? " (info)" : ""));
    return mrOk;
  }
  std::vector<std::string> messages;
};

class KxDBGridSorting : public BizGridTest {
 protected:
  void SetUp() override {
    BizGridTest::SetUp();
    SetDialogs(fDialogs);
  }
  void TearDown() override {
    SetDialogs(nullptr);
    if (fSource) fSource->SetDataSet(nullptr);
    BizGridTest::TearDown();
  }
  // Fills the data set, ties it to the grid through fSource and returns the grid. It is a template
  // so that the same setup serves data sets with and without a sorter. The column indexes the
  // tests use follow the order of AddColumn: 0 is ID, 1 is NAME and 2 is AMOUNT.
  template <class D>
  TTestKxDBGrid& GridOver(D& AData) {
    AData.FieldDefs().Add(u"ID", ftInteger);
    AData.FieldDefs().Add(u"NAME", ftString, 20);
    AData.FieldDefs().Add(u"AMOUNT", ftFloat);
    AData.Open();
    // The rows are (1, "Row 1", 2.5), (2, "Row 2", 5) and (3, "Row 3", 7.5).
    for (int i = 1; i <= 3; ++i) AData.AppendRecord({i, String(u"Row ") + IntToStr(i), i * 2.5});
    AData.First();
    fSource->SetDataSet(&AData);
    TTestKxDBGrid& grid = MakeGrid();
    // Title buttons are a precondition for the markers: with them off, even the sortable ID column
    // reports smNA.
    grid.SetTitleButtons(true);
    AddColumn(u"ID", u"Číslo");
    AddColumn(u"NAME", u"Názov");
    AddColumn(u"AMOUNT", u"Suma");
    grid.OnTitleClick = [this](TColumn* AColumn) { fClicks.push_back(Text(AColumn->FieldName())); };
    return grid;
  }
  // The marker the title of data column ACol shows.
  TSortMarker MarkerOf(TTestKxDBGrid& AGrid, int ACol) {
    // GetSortProperties is called on the derived cell type, so the cell the grid returns has to be
    // cast down to it.
    auto& cell = static_cast<TKxDBGrid::TKxCell&>(AGrid.Cell());
    bool show = false;
    TKxSortState state;
    TSortMarker marker = smNone;
    TGridDrawState draw{gdFixed};
    TColumn* column = AGrid.Columns()[ACol];
    // The cell is addressed in grid coordinates: the data column is shifted past the indicator,
    // and row 0 is the title row.
    cell.GetSortProperties(column, false, show, state, marker, column->Field(), draw, ACol + AGrid.IndicatorOffset(), 0);
    // Checked on each call: the show flag, gdSortMarker in the draw state and a marker other than
    // smNA must agree. A sortable column outside the current sort therefore gives smNone with show
    // true, while smNA means no marker at all.
    EXPECT_EQ(show, draw.Contains(gdSortMarker));
    EXPECT_EQ(show, marker != smNA);
    return marker;
  }
  // Sends the grid's own title click message, which runs the sort as well as the event. Calling
  // TitleClick directly fires the event alone.
  void Click(TTestKxDBGrid& AGrid, int AIndex) { AGrid.Perform(KX_DBGRID_TITLECLICK, AIndex); }

  Ref<TRecordingDialogs> fDialogs = MakeRef<TRecordingDialogs>();
  std::vector<std::string> fClicks;
};

TEST_F(KxDBGridSorting, ClicksAlternateTheOrderAndMarkersFollow) {
  TSortableDataSet data;
  TTestKxDBGrid& grid = GridOver(data);
  EXPECT_EQ(smNone, MarkerOf(grid, 0));
  EXPECT_EQ(smNA, MarkerOf(grid, 1));  // the data set cannot sort by NAME

  Click(grid, 0);
  EXPECT_EQ(smUp, MarkerOf(grid, 0));
  Click(grid, 0);
  EXPECT_EQ(smDown, MarkerOf(grid, 0));
  // The third click on ID turns the order back to ascending. The click on AMOUNT then starts at
  // ascending too, because the direction alternates only for the column already sorted.
  Click(grid, 0);
  Click(grid, 2);
  EXPECT_EQ(data.requests,
            (std::vector<std::string>{"ID asc Číslo", "ID desc Číslo", "ID asc Číslo", "AMOUNT asc Suma"}));
  EXPECT_EQ(smNone, MarkerOf(grid, 0));
  EXPECT_EQ(smUp, MarkerOf(grid, 2));
  EXPECT_EQ(fClicks, (std::vector<std::string>{"ID", "ID", "ID", "AMOUNT"}));
  // Zero means that each suspension of painting during the four sorts was matched by a resume.
  EXPECT_EQ(0, grid.PaintCounter());
}

TEST_F(KxDBGridSorting, ClicksThatOnlyFireTheEvent) {
  TSortableDataSet data;
  TTestKxDBGrid& grid = GridOver(data);
  // Released over a title other than the pressed one.
  grid.TitleClick(grid.Columns()[0]);
  EXPECT_TRUE(data.requests.empty());
  EXPECT_EQ(fClicks, (std::vector<std::string>{"ID"}));

  // A field the data set cannot sort: no sort and no event either.
  Click(grid, 1);
  EXPECT_TRUE(data.requests.empty());
  EXPECT_EQ(fClicks.size(), 1u);

  // Options() is copied into a local set, changed there and handed back through SetOptions.
  TDBGridOptions options = grid.Options();
  grid.SetOptions(options.Include(dgDisableSorting));
  Click(grid, 0);
  EXPECT_TRUE(data.requests.empty());
  // With sorting disabled the click still fires the event, taking the count from 1 to 2, unlike
  // the click on the unsortable NAME, which left it at 1.
  EXPECT_EQ(fClicks.size(), 2u);
  EXPECT_EQ(smNA, MarkerOf(grid, 0));
}

TEST_F(KxDBGridSorting, WithoutASortInterfaceNoMarkersAndOnlyEvents) {
  test::TArrayDataSet data;
  TTestKxDBGrid& grid = GridOver(data);
  Click(grid, 0);
  EXPECT_EQ(fClicks, (std::vector<std::string>{"ID"}));
  EXPECT_EQ(smNA, MarkerOf(grid, 0));
  // Starts as true so that the check proves the call cleared it. The next test starts from false
  // for the opposite reason.
  bool enabled = true;
  grid.CheckTitleButton(0, enabled);
  EXPECT_FALSE(enabled);
}

TEST_F(KxDBGridSorting, CheckTitleButtonAsksTheSorter) {
  TSortableDataSet data;
  TTestKxDBGrid& grid = GridOver(data);
  bool enabled = false;
  grid.CheckTitleButton(0, enabled);
  EXPECT_TRUE(enabled);
  grid.CheckTitleButton(1, enabled);
  EXPECT_FALSE(enabled);
}

// A refusal is not an error: the user gets a message naming the column by its caption "Suma", and
// the click event still follows. The marker stays smNone because the data set kept its old, empty
// sort.
TEST_F(KxDBGridSorting, ARefusedSortTellsTheUser) {
  TSortableDataSet data;
  TTestKxDBGrid& grid = GridOver(data);
  data.refuse = true;
  Click(grid, 2);
  EXPECT_EQ(fDialogs->messages,
            (std::vector<std::string>{"Informačný oznam | Za \"Suma\" nie je momentálne triediť. (info)"}));
  EXPECT_EQ(fClicks, (std::vector<std::string>{"AMOUNT"}));
  EXPECT_EQ(smNone, MarkerOf(grid, 2));
}

// The exception must reach the caller, yet the paint counter has to be back at zero, or the grid
// would stay frozen. The click event comes after the sort, so it is not reached.
TEST_F(KxDBGridSorting, AFailingSortResumesPaintingAndFiresNoEvent) {
  TSortableDataSet data;
  TTestKxDBGrid& grid = GridOver(data);
  data.fail = std::make_unique<Exception>(u"sort failed");
  EXPECT_THROW(Click(grid, 0), Exception);
  EXPECT_EQ(0, grid.PaintCounter());
  EXPECT_TRUE(fClicks.empty());
}

TEST_F(KxDBGridSorting, TitleCellsThatNeverShowAMarker) {
  TSortableDataSet data;
  TTestKxDBGrid& grid = GridOver(data);
  auto& cell = static_cast<TKxDBGrid::TKxCell&>(grid.Cell());
  // The outputs start as if a marker were shown, so the checks below prove that the cell resets
  // them and does not merely leave them alone.
  bool show = true;
  TKxSortState state;
  TSortMarker marker = smUp;
  TGridDrawState draw{gdFixed};
  // The indicator column's title.
  cell.GetSortProperties(grid.Columns()[0], false, show, state, marker, nullptr, draw, 0, 0);
  EXPECT_FALSE(show);
  EXPECT_EQ(smNA, marker);
  EXPECT_EQ(TKxSortState{sstKxNone}, state);
  // A data cell.
  draw = TGridDrawState{};
  // Row 1 is below the title row, so even the sortable ID column shows no marker there.
  cell.GetSortProperties(grid.Columns()[0], false, show, state, marker, nullptr, draw, 1, 1);
  EXPECT_FALSE(show);

  grid.SetTitleButtons(false);
  EXPECT_EQ(smNA, MarkerOf(grid, 0));
}

TEST_F(KxDBGridSorting, TheMarkerEventHasTheLastWord) {
  TSortableDataSet data;
  TTestKxDBGrid& grid = GridOver(data);
  // NAME would give smNA by itself. The handler turns that into smDown, and the checks inside
  // MarkerOf also require the show flag and gdSortMarker to follow the handler's choice.
  grid.OnGetBtnParams = [](TObject*, TField*, TFont*, TColor&, TSortMarker& AMarker, bool) { AMarker = smDown; };
  EXPECT_EQ(smDown, MarkerOf(grid, 1));
}

// Builds the sort name step by step: empty for a column with neither field nor expression, then
// the expression, then the expression with the linked display field after a dot. A plain column
// gives its field name.
TEST_F(KxDBGridSorting, SortFieldOfAColumn) {
  TSortableDataSet data;
  GridOver(data);
  TKxColumn& expression = AddColumn(u"");
  EXPECT_EQ(u"", TKxDBGrid::TKxSorterManager::GetFieldFromColumn(&expression));
  expression.ColExtender()->SetColumnType(udtExpression);
  expression.ColExtender()->SetExpression(u"AMOUNT*2");
  // The name is checked once the type, the expression and the active flag are all set.
  expression.ColExtender()->SetActive(true);
  EXPECT_EQ(u"AMOUNT*2", TKxDBGrid::TKxSorterManager::GetFieldFromColumn(&expression));
  expression.ColExtender()->SetDisplayType(uddtRol);
  expression.ColExtender()->SetDisplayLinkedField(u"Name");
  EXPECT_EQ(u"AMOUNT*2.Name", TKxDBGrid::TKxSorterManager::GetFieldFromColumn(&expression));
  EXPECT_EQ(u"ID", TKxDBGrid::TKxSorterManager::GetFieldFromColumn(fGrid->Columns()[0]));
}

// The title row as painted: per data column, whether a marker bitmap and a separator line were
// drawn into its title cell.
struct TTitlePaint {
  bool marker = false;
  bool separator = false;
  // Lets whole title rows be compared as vectors in one check.
  friend bool operator==(const TTitlePaint&, const TTitlePaint&) = default;
};

// Adds a style manager with fixed colours to the sorting fixture, so that painted titles can be
// recognised by what was drawn and in which colour.
class KxDBGridTitles : public KxDBGridSorting {
 protected:
  void SetUp() override {
    KxDBGridSorting::SetUp();
    for (const char16_t* name : {u"acl_ActiveRecordHavingFocusFont", u"acl_ActiveRecordWithoutFocusFont",
                                 u"acl_InactiveRecordHavingFocusFont", u"acl_InactiveSelectedRecordHavingFocusFont",
                                 u"acl_InactiveSelectedRecordWithoutFocusFont"})
      fManager->fColors[name] = 0x202020;
    fManager->fColors[u"acl_ActiveRecordWithoutFocusBack"] = 0xE6E6E6;
    // The line colour differs from the other colours set here, which lets Titles tell a separator
    // from other framed rectangles by its brush.
    fManager->fColors[u"acl_GridLineColor"] = kLine;
    fManager->fColors[u"acl_StyleFontColor"] = 0x303030;
    fManager->fColors[u"acl_GridFixedColor"] = 0xF0F0F0;
    fManager->fColors[u"acl_BlankColor"] = 0xF7F7F7;
    fManager->fColors[u"acl_SortingColumnTitleFont"] = 0xC06000;
    fServices->context->RegisterExtension(IKxTollanStyleManagerACe::IID,
                                          Ref<IInterface>(static_cast<IKxTollanStyleManagerACe*>(fManager.get())));
  }
  // Paints the grid into an offscreen context and reads the result from the recorded drawing
  // calls, not from pixels. The returned vector has one entry per column, in column order.
  std::vector<TTitlePaint> Titles(TTestKxDBGrid& AGrid) {
    auto context = TDeviceContext::Create(AGrid.Width(), AGrid.Height());
    // Recording has to be on before PaintTo, since the calls are read back afterwards.
    context->SetRecording(true);
    AGrid.PaintTo(context.get(), 0, 0);
    std::vector<TTitlePaint> result(static_cast<std::size_t>(AGrid.Columns().Count()));
    for (int i = 0; i < AGrid.Columns().Count(); ++i) {
      const TRect cell = AGrid.CellRect(i + AGrid.IndicatorOffset(), 0);
      for (const TCanvasCall& call : context->Calls()) {
        // The first two arguments are read as x and y below, so calls with fewer are passed over.
        if (call.Args.size() < 2) continue;
        const int x = call.Args[0];
        const int y = call.Args[1];
        // A picture counts for a title when its left edge lies strictly inside the cell and its
        // top is above the cell's bottom, which keeps pictures in the data rows out.
        if (call.Operation == u"Draw" && x > cell.Left && x < cell.Right && y < cell.Bottom)
          result[static_cast<std::size_t>(i)].marker = true;
        // A separator starts three pixels below the cell's top, on its last pixel column, or one
        // further right with system drawing. For a cell whose right is 100, x is 99 or 100.
        if (call.Operation == u"FrameRect" && call.BrushColor == kLine && x == cell.Right - 1 + (GetGridUseSystemDrawing() ? 1 : 0) &&
            y == cell.Top + 3)
          result[static_cast<std::size_t>(i)].separator = true;
      }
    }
    return result;
  }
  static constexpr TColor kLine = 0x5A3C1E;
  Ref<TFakeStyleManager> fManager = MakeRef<TFakeStyleManager>();
};

TEST_F(KxDBGridTitles, MarkersAndSeparators) {
  TSortableDataSet data;
  TTestKxDBGrid& grid = GridOver(data);
  Click(grid, 0);
  // ID sorted ascending: a marker, no separator; NAME not sortable: only a separator; AMOUNT
  // sortable: the square outline and a separator.
  EXPECT_EQ(Titles(grid), (std::vector<TTitlePaint>{{true, false}, {false, true}, {true, true}}));
  EXPECT_EQ(smUp, MarkerOf(grid, 0));
  EXPECT_EQ(smNone, MarkerOf(grid, 2));

  // Suppressing the separators must leave the markers as they were: the first flag of each pair is
  // unchanged and the second becomes false.
  grid.SetSuppressTitleColumnsSeparators(true);
  EXPECT_EQ(Titles(grid), (std::vector<TTitlePaint>{{true, false}, {false, false}, {true, false}}));

  // The variable names a folder for keeping the picture; without it the test's temporary folder is
  // used.
  const char* keep = std::getenv("KX_RENDER_KEEP_BIZGRID");
  const std::filesystem::path folder =
      keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir());
  grid.SetSuppressTitleColumnsSeparators(false);
  RenderFormToPng(*fForm, Utf8ToString((folder / "kx-kxdbgrid-titles.png").string()));
}

// Where the 7 x 7 marker lands: 3 to 13 pixels right of the caption, shrunk by one and by one more
// with both line options, its bottom raised by the line width; a marker beside a separator keeps
// within the separator's height.
TEST_F(KxDBGridTitles, MarkerRectanglesFollowTheCaptionAndTheSeparator) {
  TSortableDataSet data;
  TTestKxDBGrid& grid = GridOver(data);
  Click(grid, 0);
  // The offsets in the table below hold only with both line options on, so the test stops here if
  // either is missing.
  ASSERT_TRUE(grid.Options().Contains(dgColLines) && grid.Options().Contains(dgRowLines));
  auto context = TDeviceContext::Create(grid.Width(), grid.Height());
  context->SetRecording(true);
  grid.PaintTo(context.get(), 0, 0);
  // Collects whole rectangles, so the comparison below also fails if a title gets no marker or
  // more than one.
  const auto drawnIn = [&](const TRect& ACell) {
    std::vector<TRect> found;
    for (const TCanvasCall& call : context->Calls())
      if (call.Operation == u"Draw" && call.Args.size() == 4 && call.Args[0] > ACell.Left && call.Args[0] < ACell.Right &&
          call.Args[1] < ACell.Bottom)
        found.push_back(TRect{call.Args[0], call.Args[1], call.Args[2], call.Args[3]});
    return found;
  };
  const struct {
    int column;
    int top, bottom;  // the marker rectangle's, from the cell's top and bottom
  } cases[] = {
      {0, 2, -1 - 1},  // sorted: the whole cell (its bottom one lower), no separator
      {2, 5, -5 - 1},  // sortable: the separator's span
  };
  for (const auto& c : cases) {
    const TRect cell = grid.CellRect(c.column + grid.IndicatorOffset(), 0);
    // The text rectangle is asked for with gdSortMarker in the state, as for a title that shows a
    // marker; the marker's place is measured from its right edge.
    const TRect text = grid.CalcTitleTextRect(c.column, cell, TGridDrawState{gdFixed, gdSortMarker});
    const int top = cell.Top + c.top;
    const int bottom = cell.Bottom + c.bottom;
    // Centres the 7-pixel marker in the span, rounding down. For a cell from 0 to 20, the sorted
    // column spans 2 to 18 and gives 2 + 9 / 2 = 6; the sortable one spans 5 to 14 and gives 5 + 2
    // / 2 = 6.
    const int y = top + (bottom - top - 7) / 2;
    EXPECT_EQ(drawnIn(cell), (std::vector<TRect>{TRect{text.Right + 5, y, text.Right + 12, y + 7}})) << c.column;
  }
}

// A person's view: a sorted column, the hot title of another one and the image column (the
// shared sort arrows as pictures, one a row by the row's number).
TEST_F(KxDBGridTitles, RenderedWithTheHotTitleAndTheImageColumn) {
  TSortableDataSet data;
  TTestKxDBGrid& grid = GridOver(data);
  TDBGridOptions options = grid.Options();
  grid.SetOptions(options.Include(dgTitleHotTrack).Include(dgTitleClick));
  grid.SetImages(CFxUtilityImages::Images());
  // Images together with an image field bring in the image column, which takes index 0 and moves
  // ID, NAME and AMOUNT to 1, 2 and 3.
  grid.SetImageFieldName(u"ID");
  ASSERT_NE(grid.ImageColumn(), nullptr);
  Click(grid, 1);  // ID, now after the image column
  EXPECT_EQ(smUp, MarkerOf(grid, 1));
  // Index 3 is AMOUNT, so the hot title is a different one from the sorted ID.
  const TRect title = grid.CellRect(grid.IndicatorOffset() + 3, 0);
  grid.Perform(WM_MOUSEMOVE, 0, MakeLParam((title.Left + title.Right) / 2, (title.Top + title.Bottom) / 2));
  EXPECT_TRUE(grid.MouseCellPainted());
  const char* keep = std::getenv("KX_RENDER_KEEP_BIZGRID");
  const std::filesystem::path folder =
      keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir());
  RenderFormToPng(*fForm, Utf8ToString((folder / "kx-kxdbgrid-hot-title-images.png").string()));
  EXPECT_TRUE(std::filesystem::exists(folder / "kx-kxdbgrid-hot-title-images.png"));
}

// At 192 pixels per inch, the sorted column made narrower than its caption and marker: the
// marker stays in its own title cell (the titles beside it show none of it, the next one left
// unpainted after it), whole while the cell has room for it.
TEST_F(KxDBGridTitles, ANarrowTitleKeepsItsSortMarkerInItsOwnCell) {
  TSortableDataSet data;
  TTestKxDBGrid& grid = GridOver(data);
  Click(grid, 0);
  ASSERT_EQ(smUp, MarkerOf(grid, 0));
  // Replaces the monitors with a single one at 192 pixels per inch, twice the usual 96. The check
  // after it makes sure that the form took up the new scale before anything is measured.
  fBackend.ChangeMonitors({TMonitorInfo{Rect(0, 0, 3840, 2160), Rect(0, 0, 3840, 2120), true, 192}});
  ASSERT_EQ(fForm->PixelsPerInch(), 192);
  fForm->SetBounds(0, 0, 1200, 500);
  grid.SetBounds(10, 10, 1100, 400);
  TControlCanvas canvas;
  canvas.SetControl(&grid);
  canvas.Font().Assign(&grid.TitleFont());
  // The caption is measured in the grid's own title font, so the widths tried below follow the
  // font and are not fixed numbers.
  const int caption = canvas.TextWidth(u"Číslo");
  // The left part of the next title, where a marker would reach, as painted without it.
  grid.UnpaintedTitle = grid.IndicatorOffset() + 1;
  // Paints with the given width for ID and returns the pixels beside its title. They are taken
  // relative to the neighbouring cells, so the results for different widths can be compared
  // although NAME moves.
  const auto nextTitle = [&](int AWidth) {
    grid.Columns()[0]->SetWidth(AWidth);
    auto context = TDeviceContext::Create(grid.Width(), grid.Height());
    context->SetRecording(true);
    grid.PaintTo(context.get(), 0, 0);
    // The marker's picture, where the cell has room for the caption's first letter and it.
    const TRect cell = grid.CellRect(grid.IndicatorOffset(), 0);
    // Asks for a whole marker only where it can fit. The 19 pixels become 38 at this scale, plus
    // the width of one letter; in narrower cells only the neighbours are checked.
    if (cell.Width() >= ScaleForDpi(13 + 3 + 3, 192) + canvas.TextWidth(u"Č")) {
      for (const TCanvasCall& call : context->Calls())
        if (call.Operation == u"Draw" && call.Args.size() == 4 && call.Args[0] > cell.Left && call.Args[0] < cell.Right &&
            call.Args[1] < cell.Bottom) {
          EXPECT_LE(call.Args[2], cell.Right) << "the marker cut at " << AWidth;
        }
    }
    // The titles on either side: the indicator's right part, the next one's left part.
    const TRect before = grid.CellRect(grid.IndicatorOffset() - 1, 0);
    const TRect next = grid.CellRect(grid.IndicatorOffset() + 1, 0);
    std::vector<std::uint32_t> pixels;
    for (int y = next.Top; y < next.Bottom; ++y) {
      for (int x = before.Left; x < before.Right; ++x) pixels.push_back(context->Surface().RawPixel(x, y));
      // Starts one pixel before the next title, so the last column before the border is compared
      // too: 41 pixels a row.
      for (int x = next.Left - 1; x < next.Left + 40; ++x) pixels.push_back(context->Surface().RawPixel(x, y));
    }
    return pixels;
  };
  // The reference: at three times the caption's width the marker is far from the border, so these
  // pixels show the neighbours untouched by it.
  const std::vector<std::uint32_t> besideWide = nextTitle(caption * 3);
  // Runs from cells narrower than the marker, through the exact caption width, to cells with room
  // for both.
  for (int width : {12, 24, caption, caption + 8, caption + 16, caption + 24, caption + 32, caption + 40}) {
    SCOPED_TRACE(width);
    EXPECT_EQ(nextTitle(width), besideWide) << "the marker reaches into another title";
  }
  const char* keep = std::getenv("KX_RENDER_KEEP_BIZGRID");
  const std::filesystem::path folder =
      keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir());
  // The next title is painted again, so the saved picture shows the row as a user would see it.
  grid.UnpaintedTitle = -1;
  grid.Columns()[0]->SetWidth(caption + 16);
  RenderFormToPng(*fForm, Utf8ToString((folder / "kx-kxdbgrid-narrow-title-192.png").string()));
}

// As integers, 9 comes before 10, where text order would put "10" first, and the non-numeric "x"
// lands between -1 and 9. As strings, "a" precedes "A" and both precede "b", which plain character
// code order would not give.
TEST(KxTypedStringList, SortsByItsDataType) {
  const struct {
    TKxKeyDataType type;
    std::vector<String> input;
    std::vector<String> sorted;
  } cases[] = {
      {ktInteger, {u"10", u"9", u"x", u"-1"}, {u"-1", u"x", u"9", u"10"}},
      {ktString, {u"b", u"A", u"a"}, {u"a", u"A", u"b"}},
  };
  for (const auto& c : cases) {
    TKxDBGrid::TKxTypedStringList list;
    list.SetDataType(c.type);
    for (const String& s : c.input) list.Add(s);
    list.Sort();
    std::vector<String> got;
    for (int i = 0; i < list.Count(); ++i) got.push_back(list[i]);
    EXPECT_EQ(c.sorted, got) << int(c.type);
  }
}

}  // namespace
}  // namespace kx::test::dbgrid_sorting

namespace kx::test::dbgrid_sorting {
namespace {

TEST_F(KxDBGridSorting, AFieldIsFocusedInTheGridOnlyWhileTheRowIsModified) {
  TSortableDataSet data;
  TTestKxDBGrid& grid = GridOver(data);
  TDBGridOptions options = grid.Options();
  grid.SetOptions(options.Exclude(dgRowSelect));
  grid.SetSelectedIndex(0);
  // Edit alone does not count as a modification: the first FocusControl leaves the selected column
  // at 0.
  data.Edit();
  data.FieldByName(u"AMOUNT")->FocusControl();
  EXPECT_EQ(grid.SelectedIndex(), 0);
  // Marks the row as modified through the data link, after which the same FocusControl moves the
  // selection to AMOUNT at index 2.
  grid.DataLink()->Modified();
  data.FieldByName(u"AMOUNT")->FocusControl();
  EXPECT_EQ(grid.SelectedIndex(), 2);
  data.Cancel();
}

TEST_F(KxDBGridSorting, ADataSetChangeDropsSelectedRowsOfDeletedRecordsQuietly) {
  TSortableDataSet data;
  TTestKxDBGrid& grid = GridOver(data);
  grid.SetMultiSelect(true);
  // Selects the records with ID 1 and 2 and leaves the cursor on the second, which is the one
  // deleted below.
  data.First();
  grid.SelectedRows().SetCurrentRowSelected(true);
  data.Next();
  grid.SelectedRows().SetCurrentRowSelected(true);
  ASSERT_EQ(2, grid.SelectedRows().Count());
  int fired = 0;
  // The event binds to a method of an object, so the counter is a small local struct. The handler
  // keeps its address, and it must outlive the time the handler is set.
  struct TCounter {
    int* count;
    void Fire(TObject*, TStrings*) { ++*count; }
  } counter{&fired};
  const auto handler = TKxDbGridAfterSelectionChangedEvent::Of<&TCounter::Fire>(&counter);
  grid.AfterSelectionChanged = handler;
  // Deletes a selected record: the selection must shrink from 2 to 1 without firing the event.
  data.Delete();
  EXPECT_EQ(1, grid.SelectedRows().Count());
  EXPECT_EQ(0, fired);
  // The handler must still be in place afterwards, so that later changes made by the user are
  // reported.
  EXPECT_TRUE(grid.AfterSelectionChanged == handler);
  // Closing the data set at the end clears the selection, which the counter would no longer hear.
  grid.AfterSelectionChanged = nullptr;
}

}  // namespace
}  // namespace kx::test::dbgrid_sorting
