/*
 * Exercises a data-bound grid control from creation to a rendered picture, checking its paint
 * lock, title clicks, hints, scroll bar, editor rules, report channels and profiler calls. Tests
 * usually fill a data set, connect it through fSource and call MakeGrid, which puts a grid on the
 * fixture's form; tests of plain properties build an ownerless grid on the stack instead. Input
 * reaches the grid as messages or injected mouse moves, and results are read from its accessors,
 * its event handlers or recording fakes. A data set local to a test has to be detached from
 * fSource before the test returns, because the source and the form outlive it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BizGridsTestSupport.h"
#include "controls/StyledControlsTest.h"
#include "app/iProfilerACe.h"
#include "backend/iTCPComm.h"
#include "controls/ProtectedDataSet.h"
#include "core/iKRLBuffers.h"
#include "fakes/FakeProfiler.h"
#include "data/RxMemDS.h"
#include "data/uKxMemoryData.h"
#include "grids/uKxMultiGridSettings.h"
#include "platform/rtl/NumberText.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"
#include "platform/ui/MessageQueue.h"
#include "platform/rtl/Clock.h"
#include "script/uEvalObj.h"

namespace kx::test {
namespace {

// Converts to UTF-8 so that values compare with narrow literals and a failed expectation prints
// readable text.
std::string Text(const String& AText) { return StringToUtf8(AText); }

// ---- Fakes ----

// A data set that pages its records: it tells its own count and position.
class TPagingDataSet : public test::TArrayDataSet, public IKxPagingDataSet, public IKxPagingDataSetInfo {
 public:
  // The two paging interfaces are looked up here first; any other id goes on to the array data
  // set, so the class still answers as an ordinary data set.
  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override {
    if (FindInterface<TPagingDataSet, IKxPagingDataSet, IKxPagingDataSetInfo>(this, AIID, AObj)) return S_OK;
    return TArrayDataSet::QueryInterface(AIID, AObj);
  }
  // The constant -1 means that references are not counted: the test that declares the object owns
  // it, and releasing an interface never destroys it.
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }
  // The count and position are fixed and far from the rows a test really appends, so an answer of
  // 1000 or 501 can only come from the paging interface and not from counting records.
  int GetRecordCount() override { return 1000; }
  int GetRecordPosition() override { return 501; }
};

// Fills the set with predictable rows: row 2 is ID 2, "Row 2" and 25.0. Appending leaves the
// cursor at the end, so the closing First is what makes tests start on row 1.
void OpenRows(test::TArrayDataSet& AData, int ACount) {
  AData.FieldDefs().Add(u"ID", ftInteger);
  AData.FieldDefs().Add(u"NAME", ftString, 20);
  AData.FieldDefs().Add(u"AMOUNT", ftFloat);
  AData.Open();
  for (int i = 1; i <= ACount; ++i) AData.AppendRecord({i, String(u"Row ") + IntToStr(i), i * 12.5});
  AData.First();
}

// ---- Creation, paint and size ----

class KxDBGrid : public BizGridTest {
 protected:
  // The data set is a member of this derived fixture and dies before the base fixture's members,
  // so the source must let go of it first. The source itself may be null here.
  void TearDown() override {
    if (fSource) fSource->SetDataSet(nullptr);
    BizGridTest::TearDown();
  }
  test::TArrayDataSet fData;
};

// The grid has neither owner, form nor data, so these are the values of the bare constructor.
// Evaluator() is expected to be null because it merely reports; GetEvaluator() is the call that
// supplies one.
TEST_F(KxDBGrid, CreationDefaults) {
  TKxDBGrid grid(nullptr);
  EXPECT_EQ(grid.KxOptions(), TKxDBGridOptions{ngoAllowDelete});
  EXPECT_TRUE(grid.ShowMemorySortingMenu());
  EXPECT_EQ(grid.MouseCoordinates().X, 0);
  EXPECT_EQ(grid.MouseCoordinates().Y, 0);
  EXPECT_EQ(grid.MouseCell(), (TGridCoord{-1, -1}));
  EXPECT_EQ(grid.PaintCounter(), 0);
  EXPECT_FALSE(grid.DisconnectedFromAppServer());
  EXPECT_FALSE(grid.NoAutoColumnRestore());
  EXPECT_EQ(grid.PressedColIndex(), -1);
  EXPECT_EQ(grid.Evaluator(), nullptr);
  EXPECT_EQ(grid.EdgeVertical(), 4);
  EXPECT_TRUE(grid.DeleteAutoConfirmation().Started());
  // Both casts guard the column factory: the collection must be of the grid's own kind and Add
  // must create TKxColumn objects, or the column extenders used further down would not exist.
  EXPECT_NE(dynamic_cast<TKxDBGridColumns*>(&grid.Columns()), nullptr);
  EXPECT_NE(dynamic_cast<TKxColumn*>(grid.Columns().Add()), nullptr);
  EXPECT_EQ(Text(grid.ClassName()), "TKxDBGrid");
  EXPECT_EQ(Text(grid.GridIDPacked()), Text(KRLGuid::NullPacked()));
  EXPECT_EQ(Text(grid.GridID()), "{00000000-0000-0000-0000-000000000000}");
  // The grid answers its interfaces without counting.
  void* found = nullptr;
  for (const TGUID& iid : {IKxAppContext::IID, IKxAppContext2::IID, IKxGridToColumnConnector::IID, IKxGrid::IID})
    EXPECT_EQ(grid.QueryInterface(iid, &found), S_OK);
  EXPECT_EQ(grid._AddRef(), -1);
}

// Two disables need two enables. The counter goes 2, 1, 0, and a third, surplus enable leaves it
// at 0 instead of going negative, while still painting.
TEST_F(KxDBGrid, PaintingWaitsForTheLastEnable) {
  OpenRows(fData, 3);
  fSource->SetDataSet(&fData);
  TTestKxDBGrid& grid = MakeGrid();
  grid.DisablePaint();
  grid.DisablePaint();
  const int counts[] = {1, 0, 0};
  std::vector<bool> painted;
  for (int expected : counts) {
    // No messages are pumped between this reset and the check, so cells counted afterwards were
    // drawn inside EnablePaint itself.
    grid.DrawnCells = 0;
    grid.EnablePaint();
    EXPECT_EQ(grid.PaintCounter(), expected);
    painted.push_back(grid.DrawnCells > 0);
  }
  EXPECT_EQ(painted, (std::vector<bool>{false, true, true}));
}

// An exception armed in FailNextCell is thrown while a cell is drawn and must leave EnablePaint
// unchanged. The type decides what follows: ETCPDisconnected sets the disconnected flag, whereas
// EInvalidOperation does not.
TEST_F(KxDBGrid, ALostConnectionStopsPaintingForGood) {
  OpenRows(fData, 3);
  fSource->SetDataSet(&fData);
  TTestKxDBGrid& grid = MakeGrid();
  // Another failure passes and leaves painting on.
  grid.FailNextCell = std::make_unique<EInvalidOperation>(u"other");
  EXPECT_THROW(grid.EnablePaint(), EInvalidOperation);
  EXPECT_FALSE(grid.DisconnectedFromAppServer());
  grid.FailNextCell = std::make_unique<ETCPDisconnected>(u"lost");
  EXPECT_THROW(grid.EnablePaint(), ETCPDisconnected);
  EXPECT_TRUE(grid.DisconnectedFromAppServer());
  // Reset after the failure, so that cells drawn before the exception do not count. Enabling,
  // invalidating and rendering the whole form must then each draw nothing.
  grid.DrawnCells = 0;
  grid.EnablePaint();
  grid.Invalidate();
  RenderFormToPng(*fForm, Utf8ToString(::testing::TempDir() + "kx-kxdbgrid-disconnected.png"));
  EXPECT_EQ(grid.DrawnCells, 0);
}

// While the grid measures how many rows it shows it counts a thousand rows; a grid too narrow
// for its current cell scrolls it into view and paints at once. That paint reads only the
// records the data link's window holds (found by driving a grid over the memory data set).
TEST_F(KxDBGrid, APaintWhileTheRowsAreMeasuredReadsOnlyTheRecordsHeld) {
  TRxMemoryData data(nullptr);
  data.FieldDefs().Add(u"NAME", ftString, 20);
  data.FieldDefs().Add(u"AMOUNT", ftFloat);
  data.Open();
  for (int i = 1; i <= 2; ++i) data.AppendRecord({String(u"Row ") + IntToStr(i), i * 12.5});
  data.First();
  fSource->SetDataSet(&data);
  TTestKxDBGrid& grid = MakeGrid(480, 240);
  AddColumn(u"NAME");
  AddColumn(u"AMOUNT");
  // The form becomes narrow and tall before the grid is aligned to fill it, which makes the grid
  // measure its rows again at a width that is tight for its columns.
  fForm->SetBounds(0, 0, 156, 749);
  grid.SetAlign(alClient);
  ProcessMessages();
  // Two records and the title row make three, although far more would fit into the height.
  EXPECT_EQ(grid.RowCount(), 3);
  // The data set is a local variable, so it is detached before it goes out of scope while the grid
  // still lives on the form.
  fSource->SetDataSet(nullptr);
}

// Modes 0 and 1 have fixed heights, while mode 2 takes whatever the plain styled grid answers. The
// expected values of mode 2 are therefore read from such a grid and not written as numbers.
TEST_F(KxDBGrid, MinimumHeightsFollowTheSizeMode) {
  TTestKxDBGrid grid(nullptr);
  TKCLDBGrid styled(nullptr);
  const struct {
    int mode;
    int title;
    int row;
  } cases[] = {{0, 30, 25}, {1, 25, 20}, {2, styled.GetMinTitleHeight(), styled.GetMinRowHeight()}};
  EXPECT_EQ(GetGridRowHeightMode(), 0);
  EXPECT_EQ(grid.GetMinTitleHeight(), 30);
  for (const auto& c : cases) {
    grid.Mode = c.mode;
    EXPECT_EQ(grid.GetMinTitleHeight(), c.title) << c.mode;
    EXPECT_EQ(grid.GetMinRowHeight(), c.row) << c.mode;
  }
}

// ---- Messages ----

TEST_F(KxDBGrid, DialogCodeAddsCharacters) {
  TTestKxDBGrid& grid = MakeGrid();
  TKCLDBGrid plain(fForm.get());
  plain.SetParent(fForm.get());
  // The plain grid on the same form supplies the expected base, so the test demands exactly one
  // added flag and keeps holding if the base code changes.
  const LRESULT base = plain.Perform(WM_GETDLGCODE);
  EXPECT_EQ(grid.Perform(WM_GETDLGCODE), base | DLGC_WANTCHARS);
}

// The message carries a zero-based column index, so 2 means AMOUNT. The click selects the column
// and fires OnTitleClick; PressedColIndex is valid only during that event and returns to -1,
// whereas PressedCol keeps the column afterwards.
TEST_F(KxDBGrid, ThePrivateMessageSortsAsATitleClick) {
  OpenRows(fData, 3);
  fSource->SetDataSet(&fData);
  TTestKxDBGrid& grid = MakeGrid();
  AddColumn(u"ID");
  AddColumn(u"NAME");
  TKxColumn& amount = AddColumn(u"AMOUNT");
  TDBGridOptions options = grid.Options();
  grid.SetOptions(options.Exclude(dgRowSelect));
  std::vector<std::string> clicks;
  grid.OnTitleClick = [&](TColumn* AColumn) {
    // The pressed index is recorded inside the handler, because after Perform returns it is
    // already -1.
    clicks.push_back(Text(AColumn->FieldName()) + " pressed " + std::to_string(grid.PressedColIndex()));
  };
  grid.Perform(KX_DBGRID_TITLECLICK, 2);
  EXPECT_EQ(clicks, (std::vector<std::string>{"AMOUNT pressed 2"}));
  EXPECT_EQ(grid.SelectedIndex(), 2);
  EXPECT_EQ(grid.PressedCol(), &amount);
  EXPECT_EQ(grid.CurrentGridCol(), &amount);
  EXPECT_EQ(grid.PressedColIndex(), -1);
  // An index without column clicks nothing.
  grid.Perform(KX_DBGRID_TITLECLICK, 7);
  EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(KxDBGrid, ASequencedDataSetShowsTheVerticalBarWhenItsRowsDoNotFit) {
  OpenRows(fData, 40);
  fSource->SetDataSet(&fData);
  // With at least 30 for the title and 25 for a row, a height of 200 holds six whole rows at most,
  // so 40 rows overflow and 2 fit.
  TTestKxDBGrid& grid = MakeGrid(300, 200);
  const struct {
    TScrollStyle bars;
    bool filtered;
    int rows;
    bool shown;
  } cases[] = {
      {TScrollStyle::ssNone, false, 40, true},
      {TScrollStyle::ssHorizontal, false, 40, true},
      {TScrollStyle::ssNone, false, 2, false},
      {TScrollStyle::ssNone, true, 40, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + (c.filtered ? " filtered" : ""));
    grid.SetScrollBars(c.bars);
    // Hiding the bar by hand keeps one left over from the previous case from passing as a newly
    // shown one.
    ShowScrollBar(grid.Handle(), SB_VERT, false);
    while (fData.RowCount() > c.rows) {
      fData.Last();
      fData.Delete();
    }
    fData.SetFiltered(c.filtered);
    // Asking for the edges comes before both checks, since the bar's visibility and the client
    // width are read after the non-client area has been worked out.
    const TRect edges = grid.NonClientEdges();
    EXPECT_EQ(grid.ScrollBarVerticalIsVisible(), c.shown);
    // The window's bar lies inside the frame: the client area is narrower by its width.
    EXPECT_EQ(grid.Width() - edges.Left - edges.Right - grid.ClientWidth() > 0, c.shown);
    fData.SetFiltered(false);
  }
  // A grid with a vertical bar of its own keeps to its own rule.
  grid.SetScrollBars(TScrollStyle::ssBoth);
  ShowScrollBar(grid.Handle(), SB_VERT, false);
  grid.NonClientEdges();
  EXPECT_FALSE(grid.ScrollBarVerticalIsVisible());
}

TEST_F(KxDBGrid, HintsOfTitlesAndCells) {
  OpenRows(fData, 3);
  fSource->SetDataSet(&fData);
  TTestKxDBGrid& grid = MakeGrid();
  AddColumn(u"ID", u"Number").SetHint(u"The row's number");
  AddColumn(u"NAME", u"Name");
  // Grid column 0 is the indicator and row 0 the title, so cell (1, 0) is the title of ID and (2,
  // 2) is the NAME cell of the second record.
  const TRect idTitle = grid.CellRect(1, 0);
  const TRect nameTitle = grid.CellRect(2, 0);
  const TRect nameCell = grid.CellRect(2, 2);
  // Sends the move straight to the grid in client coordinates, three pixels inside the cell to
  // stay clear of its border.
  const auto move = [&](const TRect& ACell) {
    grid.Perform(WM_MOUSEMOVE, 0, MakeLParam(ACell.Left + 3, ACell.Top + 3));
  };

  move(idTitle);
  EXPECT_EQ(Text(grid.Hint()), "The row's number");
  EXPECT_TRUE(grid.ShowHint());
  EXPECT_EQ(Text(Application()->ShownHint()), "The row's number");
  ASSERT_NE(Application()->HintWindow(), nullptr);
  EXPECT_TRUE(Application()->HintWindow()->Visible()) << "at once, with no pause";
  // Cancels are counted to show when a hint is restarted: moving within the same title adds none,
  // and crossing to another title adds exactly one.
  const int cancels = Application()->HintCancels();
  move(idTitle);
  EXPECT_EQ(Application()->HintCancels(), cancels);
  move(nameTitle);
  // NAME has no hint of its own, so its title caption is shown instead.
  EXPECT_EQ(Text(grid.Hint()), "Name");
  EXPECT_EQ(Application()->HintCancels(), cancels + 1);

  // With cell hints still off, a data cell must clear both the hint and the remembered column.
  move(nameCell);
  EXPECT_FALSE(grid.ShowHint());
  EXPECT_EQ(grid.HintColumn(), nullptr);
  EXPECT_EQ(Text(Application()->ShownHint()), "");

  grid.SetShowCellHint(true);
  std::vector<std::string> asked;
  // The handler receives the column title, not the cell's value, and may change it by reference.
  // Its column is zero-based without the indicator while its row still counts the title, so grid
  // cell (2, 2) arrives as 1,2.
  grid.OnShowCellHint = [&](String& AText, int AColumn, int ARow) {
    asked.push_back(Text(AText) + " " + std::to_string(AColumn) + "," + std::to_string(ARow));
    AText += u"!";
  };
  move(nameCell);
  move(nameCell);
  // Two moves over one cell ask twice, and both times the text starts again as "Name", so the
  // handler's "!" does not pile up.
  EXPECT_EQ(asked, (std::vector<std::string>{"Name 1,2", "Name 1,2"}));
  EXPECT_TRUE(grid.ShowHint());
  EXPECT_EQ(Text(Application()->ShownHint()), "Name!");

  TDBGridOptions options = grid.Options();
  // Without titles there is no caption to offer, so the hint goes off even though cell hints are
  // still enabled.
  grid.SetOptions(options.Exclude(dgTitles));
  move(nameCell);
  EXPECT_FALSE(grid.ShowHint());
  EXPECT_EQ(grid.HintColumn(), nullptr);
}

// A title's hint shows while the pointer rests on that title; moved from it (by the pointer, as
// a user moves it) onto a part of the grid that is no column title, resting there shows no hint.
TEST_F(KxDBGrid, ATitlesHintShowsOnlyOverTheTitle) {
  OpenRows(fData, 40);
  fSource->SetDataSet(&fData);
  TTestKxDBGrid& grid = MakeGrid(300, 200);
  AddColumn(u"ID", u"Number").SetHint(u"The row's number");
  AddColumn(u"NAME", u"Name");
  ProcessMessages();
  // Two of the places below lie on the bar, so the test stops here if the bar is missing.
  ASSERT_TRUE(IsScrollBarVisible(grid.Handle(), SB_VERT)) << "40 rows need the vertical bar";
  const auto showing = [] { return Application()->HintWindow() != nullptr && Application()->HintWindow()->Visible(); };
  // The pointer rests for AMilliseconds: the hints seen meanwhile (one hides after a while).
  std::uint64_t ticks = 1000000;
  // Advances a pinned clock in steps of 100 and pumps messages after each, so rest(1000) makes ten
  // steps without really waiting. Each different hint seen is noted once in brackets, which also
  // catches a hint that appeared and hid again.
  const auto rest = [&](int AMilliseconds) {
    std::string seen;
    for (int waited = 0; waited < AMilliseconds; waited += 100) {
      ticks += 100;
      PinTickCount(ticks);
      ProcessMessages();
      if (showing() && seen.find(Text(Application()->ShownHint())) == std::string::npos)
        seen += "[" + Text(Application()->ShownHint()) + "]";
    }
    return seen;
  };
  // The injector takes screen positions, so client points are converted here.
  const auto in = [&](int X, int Y) { return grid.ClientToScreen(Point(X, Y)); };
  const TRect idTitle = grid.CellRect(1, 0);
  const TRect indicatorTitle = grid.CellRect(0, 0);
  const TRect cell = grid.CellRect(2, 3);
  // The bar's width is what remains of the grid's width after the frame and the client area. Half
  // of it leads to the middle of an arrow button at either end of the bar.
  const int bar = grid.Width() - grid.NonClientEdges().Left - grid.NonClientEdges().Right - grid.ClientWidth();
  ASSERT_GT(bar, 0);
  const struct {
    const char* where;
    TPoint at;
  } cases[] = {
      {"the vertical bar's up arrow", in(grid.ClientWidth() + bar / 2, bar / 2)},
      {"the vertical bar's down arrow", in(grid.ClientWidth() + bar / 2, grid.ClientHeight() - bar / 2)},
      {"the indicator's title", in(indicatorTitle.Left + 3, indicatorTitle.Top + 3)},
      {"a data cell", in(cell.Left + 3, cell.Top + 3)},
      {"outside the grid", Point(-500, -500)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    // Each case starts by resting on the title until its hint shows, so the empty result
    // afterwards proves that leaving the title removed it.
    TMouseInjector::Move(in(idTitle.Left + 3, idTitle.Top + 3));
    TMouseInjector::Move(in(idTitle.Left + 5, idTitle.Top + 4));
    EXPECT_EQ(rest(1000), "[The row's number]") << "resting on the title";
    TMouseInjector::Move(c.at);
    // The first sample is taken after one step of 100, so a title hint that lingered that long
    // would already fail the case.
    EXPECT_EQ(rest(2000), "") << "resting there";
  }
}

// ---- Contexts, evaluator, channels, profiler ----

TEST_F(KxDBGrid, TheContextIsTheConnectedOneElseTheObjectSpacesElseTheRoot) {
  MakeGrid();
  // The cast brings the fake to the interface type that the grid returns, so the comparison is
  // between pointers of one type.
  EXPECT_EQ(fGrid->GetAppContext().get(), static_cast<IKxApplicationContext*>(fSpace->appContext.get()));

  TKxDBGrid orphan(nullptr);
  EXPECT_EQ(orphan.GetAppContext().get(), ApplicationContext().get());

  // Declared before the grid that uses it, so the grid is destroyed first.
  Ref<fakes::TFakeApplicationContext> own = MakeRef<fakes::TFakeApplicationContext>();
  TKxDBGrid connected(nullptr);
  connected.ConnectToAppContext(Ref<IKxApplicationContext>(static_cast<IKxApplicationContext*>(own.get())));
  EXPECT_EQ(connected.GetAppContext().get(), static_cast<IKxApplicationContext*>(own.get()));
}

// A memory data set gives an evaluator over its field list, and a grid without data gets one over
// objects. The kind is chosen when GetEvaluator is called, so the data set has to be connected
// beforehand.
TEST_F(KxDBGrid, TheEvaluatorFollowsTheDataSetKind) {
  TKxMemoryDataset memory(nullptr);
  memory.FieldDefs().Add(u"ID", ftInteger);
  memory.Open();
  fSource->SetDataSet(&memory);
  MakeGrid();
  EXPECT_NE(dynamic_cast<TKxFieldListEvaluator*>(fGrid->GetEvaluator()), nullptr);
  fSource->SetDataSet(nullptr);

  TKxDBGrid other(nullptr);
  EXPECT_NE(dynamic_cast<TKxObjectEvaluator*>(other.GetEvaluator()), nullptr);
  // Two calls must yield one object: the grid keeps its evaluator and does not build a new one per
  // call.
  EXPECT_EQ(other.GetEvaluator(), other.GetEvaluator());
}

TEST_F(KxDBGrid, ReportChannelsAreOpenedInTheObjectSpaceAndClosedAgain) {
  MakeGrid();
  fGrid->CreateChannel();
  EXPECT_EQ(Text(fGrid->Evaluator()->ReportChannel()), "CH1");
  // Creating again replaces the channel: CH2 is the evaluator's channel now, and a count of 1
  // shows that CH1 was closed and not leaked.
  fGrid->CreateChannel();
  EXPECT_EQ(Text(fGrid->Evaluator()->ReportChannel()), "CH2");
  EXPECT_EQ(fChannels->channels.size(), 1u);
  EXPECT_EQ(fChannels->GetChannel(u"CH2").GetObjectSpace().get(), static_cast<IKxObjectSpace*>(fSpace.get()));
  fGrid->DropChannel();
  EXPECT_TRUE(fGrid->Evaluator()->ReportChannel().empty());
  EXPECT_TRUE(fChannels->channels.empty());

  fGrid->CreateChannel();
  // From here the fixture offers the grid no object space, the place where a channel is opened.
  fWithSpace = false;
  fGrid->CreateChannel();  // the old one goes, no new one comes
  EXPECT_TRUE(fChannels->channels.empty());
  EXPECT_TRUE(fGrid->Evaluator()->ReportChannel().empty());

  fWithSpace = true;
  fGrid->CreateChannel();
  ASSERT_EQ(fChannels->channels.size(), 1u);
  fForm.reset();  // the grid goes with its form and closes its channel
  // The form has just destroyed the grid, so the pointer would dangle.
  fGrid = nullptr;
  EXPECT_TRUE(fChannels->channels.empty());
}

TEST_F(KxDBGrid, ProfilerBracketsNameTheGridAndTheOperation) {
  auto profiler = MakeRef<fakes::TRecordingProfiler>(u"CPNT");
  auto service = MakeRef<fakes::TFakeProfilerService>(Ref<IKxProfiler>(profiler.get()), "CPNT");
  MakeGrid();
  // Without a service nothing is measured and nothing fails.
  fGrid->ProfilerEnter(u"SelectRows");
  fGrid->ProfilerExit(u"SelectRows");

  fSpace->appContext->RegisterExtension(IKxProfilerACe::IID,
                                        Ref<IInterface>(static_cast<IKxProfilerACe*>(service.get())));
  try {
    // The bracket enters in its constructor and exits in its destructor, so the exit must be
    // recorded even when an exception unwinds the block.
    TKxDBGridProfilerBracket bracket(*fGrid, u"FillListFromSelectedRows.IKxList");
    throw EInvalidOperation(u"failed inside");
  } catch (const EInvalidOperation&) {
  }
  {
    TKxDBGridProfilerBracket bracket(*fGrid, u"KeyDown");
  }
  // Two brackets ask the service once, so the grid holds on to the profiler it was given.
  EXPECT_EQ(service->Asked("CPNT"), 1);
  EXPECT_EQ(profiler->calls, (std::vector<std::string>{"Enter TKxDBGrid.FillListFromSelectedRows.IKxList",
                                                       "Exit TKxDBGrid.FillListFromSelectedRows.IKxList",
                                                       "Enter TKxDBGrid.KeyDown", "Exit TKxDBGrid.KeyDown"}));
}

// ---- Small rules ----

TEST_F(KxDBGrid, MultiSelectButtonTextsAtDesignAndRunTime) {
  // At design time a text of blanks is stored as empty, while at run time it is kept. " Mark "
  // stays whole at design time, so texts are not trimmed in general.
  const struct {
    bool designing;
    const char16_t* value;
    const char* stored;
  } cases[] = {
      {true, u"   ", ""}, {false, u"   ", "   "}, {true, u" Mark ", " Mark "}, {false, u"", ""},
  };
  for (const auto& c : cases) {
    TKxDBGrid grid(nullptr);
    grid.SetDesigning(c.designing);
    // Starting from another caption makes the empty case prove that the value was overwritten and
    // not merely left at its default.
    grid.SetMultiSelectButtonCaption(u"old");
    grid.SetMultiSelectButtonCaption(c.value);
    grid.SetMultiSelectButtonHint(c.value);
    EXPECT_EQ(Text(grid.MultiSelectButtonCaption()), c.stored);
    EXPECT_EQ(Text(grid.MultiSelectButtonHint()), c.stored);
  }
  // Switching multi-selection off clears both button texts at design time and keeps them at run
  // time.
  for (bool designing : {true, false}) {
    TKxDBGrid grid(nullptr);
    grid.SetDesigning(designing);
    grid.SetMultiSelect(true);
    grid.SetMultiSelectButtonCaption(u"Mark");
    grid.SetMultiSelectButtonHint(u"Marks rows");
    grid.SetMultiSelect(false);
    EXPECT_EQ(grid.MultiSelectButtonCaption().empty(), designing);
    EXPECT_EQ(grid.MultiSelectButtonHint().empty(), designing);
  }
}

// Without a handler both questions are answered with yes; once a handler is set, its answer
// decides.
TEST_F(KxDBGrid, KeysAndColumnsAskTheirEvents) {
  TTestKxDBGrid grid(nullptr);
  TKxColumn* column = grid.Columns().Add();
  EXPECT_TRUE(grid.CanVisibleColumn(column));
  grid.OnCanVisibleColumn = [&](TColumn* AColumn) { return AColumn != column; };
  EXPECT_FALSE(grid.CanVisibleColumn(column));
  EXPECT_TRUE(grid.CanGridAcceptKey(VK_RETURN, {}));
  grid.OnAcceptKey = [](std::uint16_t AKey, TShiftState AShift, bool& AResult) {
    // Return alone gives false, Ctrl+Return gives true through the second part, and Down gives
    // true through the first.
    AResult = AKey != VK_RETURN || AShift.Contains(ssCtrl);
  };
  EXPECT_FALSE(grid.CanGridAcceptKey(VK_RETURN, {}));
  EXPECT_TRUE(grid.CanGridAcceptKey(VK_RETURN, {ssCtrl}));
  EXPECT_TRUE(grid.CanGridAcceptKey(VK_DOWN, {}));
}

// Three sources are compared: no data set gives zeros, an ordinary set gives its real count and
// position, and a paging set speaks for itself.
TEST_F(KxDBGrid, RecordCounterAnswersOfPagingAndOtherDataSets) {
  MakeGrid();
  EXPECT_FALSE(fGrid->IsPagingDataSet());
  EXPECT_EQ(fGrid->InfoRecordCount(), 0);
  EXPECT_EQ(fGrid->InfoRecordPosition(), 0);
  OpenRows(fData, 4);
  // OpenRows ends on the first record, so one step makes the expected position 2 of 4.
  fData.Next();
  fSource->SetDataSet(&fData);
  EXPECT_FALSE(fGrid->IsPagingDataSet());
  EXPECT_EQ(fGrid->InfoRecordCount(), 4);
  EXPECT_EQ(fGrid->InfoRecordPosition(), 2);
  TPagingDataSet paging;
  OpenRows(paging, 2);
  fSource->SetDataSet(&paging);
  EXPECT_TRUE(fGrid->IsPagingDataSet());
  EXPECT_EQ(fGrid->InfoRecordCount(), 1000);
  EXPECT_EQ(fGrid->InfoRecordPosition(), 501);
  fSource->SetDataSet(nullptr);
}

TEST_F(KxDBGrid, NoEditorOnAFieldProtectionHides) {
  TProtectedDataSet data;
  OpenRows(data, 2);
  data.Hidden.insert(u"NAME");
  fSource->SetDataSet(&data);
  TTestKxDBGrid& grid = MakeGrid();
  grid.SetReadOnly(false);
  TDBGridOptions options = grid.Options();
  // Editing is switched on as fully as the options allow and row selection off, so nothing but the
  // field's protection is left to refuse the editor.
  grid.SetOptions(options.Include(dgEditing).Include(dgAlwaysShowEditor).Exclude(dgRowSelect));
  grid.SetSelectedIndex(0);
  // The inherited answer is asserted for both fields. It is yes each time, so the refusal on NAME,
  // index 1, comes from the grid's own check.
  ASSERT_TRUE(grid.InheritedCanShowEditor());
  EXPECT_TRUE(grid.CanShowEditor());
  grid.SetSelectedIndex(1);
  ASSERT_TRUE(grid.InheritedCanShowEditor());
  EXPECT_FALSE(grid.CanShowEditor());
  fSource->SetDataSet(nullptr);
}

// ---- Picture ----

// A palette close to the maker's look, for the picture.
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
    {u"acl_BlankColor", 0xF7F7F7},                          {u"acl_StyleFontColor", 0x303030},
};

TEST_F(KxDBGrid, RendersPlainAndExpressionColumns) {
  Ref<TFakeStyleManager> manager = MakeRef<TFakeStyleManager>();
  // The palette is loaded and the manager registered before MakeGrid, so the colours are there
  // when the grid is created and painted.
  for (const auto& [name, color] : kPictureColors) manager->fColors[name] = color;
  fServices->context->RegisterExtension(IKxTollanStyleManagerACe::IID,
                                        Ref<IInterface>(static_cast<IKxTollanStyleManagerACe*>(manager.get())));
  TKxMemoryDataset memory(nullptr);
  memory.FieldDefs().Add(u"CODE", ftString, 10);
  memory.FieldDefs().Add(u"QTY", ftInteger);
  memory.FieldDefs().Add(u"PRICE", ftFloat);
  memory.FieldDefs().Add(u"PAID", ftBoolean);
  memory.Open();
  memory.AppendRecord({String(u"A-100"), 3, 2.5, true});
  memory.AppendRecord({String(u"B-200"), 10, 1.25, false});
  memory.AppendRecord({String(u"C-300"), 1, 99.0, true});
  memory.First();
  fSource->SetDataSet(&memory);
  TTestKxDBGrid& grid = MakeGrid(480, 160);
  AddColumn(u"CODE", u"Kód").SetWidth(90);
  AddColumn(u"QTY", u"Množstvo").SetWidth(80);
  AddColumn(u"PRICE", u"Cena").SetWidth(80);
  // This column has no field. Its extender computes QTY*PRICE for the current record, which is 3 *
  // 2.5 = 7.5 on the first row, and formats it with the mask.
  TKxColumn& total = AddColumn(String(), u"Spolu");
  total.SetWidth(90);
  total.SetAlignment(taRightJustify);
  total.ColExtender()->SetActive(true);
  total.ColExtender()->SetColumnType(udtExpression);
  total.ColExtender()->SetExpression(u"QTY*PRICE");
  total.ColExtender()->SetDisplayMask(u"0.00");
  // The boolean field is bound through the extender and not the column, so it can be displayed as
  // a check mark.
  TKxColumn& paid = AddColumn(String(), u"Zaplatené");
  paid.SetWidth(90);
  paid.ColExtender()->SetActive(true);
  paid.ColExtender()->SetFieldName(u"PAID");
  paid.ColExtender()->SetDisplayType(uddtCheck);
  grid.EnablePaint();
  // The variable names a folder in which to keep the picture; without it the picture goes to the
  // test's temporary folder.
  const char* keep = std::getenv("KX_RENDER_KEEP_BIZGRID");
  const std::filesystem::path folder =
      keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir());
  // The picture is not compared with anything; it is there to be looked at, and the text checks
  // below do the verifying.
  RenderFormToPng(*fForm, Utf8ToString((folder / "kx-kxdbgrid-columns.png").string()));
  // Extender values depend on the current record, so the cursor is set explicitly after painting.
  memory.First();
  // The expected text goes through the same formatting function, so the check does not depend on
  // the decimal separator in use.
  EXPECT_EQ(Text(total.ColExtender()->GetDisplayValueAsString(nullptr)), Text(FormatFloat(u"0.00", 7.5)));
  memory.Next();
  // The second record has PAID false, and as text the check column gives the Slovak word for no.
  EXPECT_EQ(Text(paid.ColExtender()->GetDisplayValueAsString(nullptr)), "Nie");
  fSource->SetDataSet(nullptr);
}

}  // namespace
}  // namespace kx::test
