/*
 * Checks how the multi-column grid arranges its columns into layouts, lines and orders, and how
 * widths, tops and row heights follow when columns change. The fixture owns the columns and the
 * grid has no parent and no data, so each expected number can be worked out from the fixed sizes.
 * Adding a column or changing its place or size makes the grid rebuild its layouts, and the tests
 * read the geometry right after. Later tests size columns by direct call, by key and by mouse, and
 * pick the visible line from its popup menu. Columns on lines that are not shown leave the grid
 * for a hidden list, which matters for who frees them at teardown.
 */
#include "bizgrids/uKxMultiGrid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "controls/ControlsTestSupport.h"
#include "dialogs/uKCLPopupMenu.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Messages.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/ui/SystemServices.h"

namespace kx::test {
namespace {

// Brings the grid's mouse and key handlers into the public part, so a test can play a drag or a
// key step by step and look at the grid between the steps.
class TSizingGrid : public TKxMultiGrid {
 public:
  using TKxMultiGrid::TKxMultiGrid;
  using TKxMultiGrid::MouseDown;
  using TKxMultiGrid::MouseMove;
  using TKxMultiGrid::MouseUp;
  using TKxMultiGrid::KeyDown;
};

// The grid's layout events, written into a log.
struct TLayoutEvents {
  // The recording sinks write into this same vector, so one comparison proves the order across
  // events and sinks.
  std::vector<String> log;
  void Change(void*) { log.push_back(u"change"); }
  void Changed(void*) { log.push_back(u"changed"); }
};

// A grid 420 pixels wide without a parent: rows 400 wide, the gap 12, one pixel between the
// columns of a line and between lines; columns 19 high.
class KxMultiGridLayouts : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    fGrid = std::make_unique<TSizingGrid>(nullptr);
    fGrid->SetBounds(0, 0, 420, 200);
  }
  // The order matters: hidden columns are attached again first, then the columns are destroyed
  // while their grid still exists, and the grid goes last.
  void TearDown() override {
    fGrid->SetVisibleLine(-1);  // hidden columns would be the grid's to free
    fColumns.clear();
    fGrid.reset();
    ControlsTest::TearDown();
  }
  // Returns a reference that stays valid when more columns are added: growing the vector moves the
  // pointers, not the columns.
  TKxMultiGridCustomColumn& Add(const String& AName, int ALayout, int ALine, int AOrder, int AWidth,
                                bool AElastic = false) {
    // Place and width are set before AddColumn, so the grid first meets the column where it
    // belongs and sorts it in at once.
    auto column = std::make_unique<TKxMultiGridCustomColumn>(nullptr);
    column->SetName(AName);
    column->SetLayout(ALayout);
    column->SetLine(ALine);
    column->SetOrder(AOrder);
    column->SetWidth(AWidth);
    column->SetElastic(AElastic);
    fGrid->AddColumn(column.get());
    fColumns.push_back(std::move(column));
    return *fColumns.back();
  }
  // Searches the fixture's own list and not the grid, so it also finds columns that are hidden or
  // removed. An unknown name raises instead of giving a null to dereference.
  TKxMultiGridCustomColumn& Column(const String& AName) {
    for (auto& column : fColumns)
      if (column->GetName() == AName) return *column;
    throw Exception(u"no column " + AName);
  }
  // Sets or clears one option and leaves the others as they are. The rebuild at the end brings
  // sizes and positions in line with the option before the caller reads them.
  void SetOption(TKxMultiGridOption AOption, bool AOn) {
    const TKxMultiGridOptions options = fGrid->Options();
    fGrid->SetOptions(AOn ? (options | MgOption(AOption)) : (options & ~MgOption(AOption)));
    fGrid->UpdateLayouts();
  }
  // The names in the grid's own column order; columns waiting in the hidden list are missing from
  // it.
  std::vector<String> AttachedNames() {
    std::vector<String> names;
    for (int i = 0; i < fGrid->ColumnCount(); ++i) names.push_back(fGrid->Columns(i)->GetName());
    return names;
  }

  // Declared before the grid and so destroyed after it: the grid's event handlers point here and
  // may still be called while columns go away.
  TLayoutEvents fEvents;
  std::unique_ptr<TSizingGrid> fGrid;
  std::vector<std::unique_ptr<TKxMultiGridCustomColumn>> fColumns;
};

// The count is the highest layout number plus one: columns in 0 and 2 give three layouts, with
// number 1 empty. Asking past the end gives an empty result, not an error.
TEST_F(KxMultiGridLayouts, LayoutNumbersWithoutColumnsGetEmptyLists) {
  fGrid->UpdateLayouts();
  EXPECT_EQ(fGrid->LayoutCount(), 1);  // layout 0 always exists after a rebuild
  Add(u"a", 0, 0, 0, 50);
  Add(u"b", 2, 0, 0, 50);
  ASSERT_EQ(fGrid->LayoutCount(), 3);
  EXPECT_EQ(fGrid->Layouts(0)->GetCount(), 1);
  EXPECT_EQ(fGrid->Layouts(1)->GetCount(), 0);
  EXPECT_EQ(fGrid->Layouts(2)->GetItem(0), &Column(u"b"));
  EXPECT_FALSE(fGrid->Layouts(3));
}

TEST_F(KxMultiGridLayouts, OneElasticColumnALineTakesTheRest) {
  Add(u"a", 0, 0, 0, 50);
  Add(u"e1", 0, 0, 1, 100, true);
  Add(u"e2", 0, 0, 2, 60, true);
  EXPECT_TRUE(Column(u"e1").Elastic());
  // The first elastic column in the line wins; e2 asked for the same but lost the flag and keeps
  // its 60 pixels. That leaves e1 with 275, and e2 starts at 51 + 275 + 1 = 327.
  EXPECT_FALSE(Column(u"e2").Elastic());
  // 400 minus the others, one pixel after each of the three, and the gap.
  EXPECT_EQ(Column(u"e1").Width(), 400 - 50 - 60 - 3 - 12);
  EXPECT_EQ(Column(u"e1").Left(), 51);
  EXPECT_EQ(Column(u"e2").Left(), 51 + Column(u"e1").Width() + 1);
  // The lost flag stays lost, also when the first elastic column leaves the line.
  Column(u"e1").SetLine(1);
  EXPECT_FALSE(Column(u"e2").Elastic());
  EXPECT_EQ(Column(u"e2").Width(), 60);
  // Never narrower than 3.
  Column(u"a").SetWidth(500);
  EXPECT_EQ(Column(u"e1").Width(), 400 - 1 - 12);
  Column(u"e1").SetLine(0);
  EXPECT_EQ(Column(u"e1").Width(), 3);
}

TEST_F(KxMultiGridLayouts, RowHeightAndLineTopsWithAnEmptyMiddleLine) {
  Add(u"top", 0, 0, 0, 50);
  Add(u"bottom", 0, 2, 0, 50);
  EXPECT_EQ(fGrid->RowHeight(), 19 + 19 + 2);
  EXPECT_EQ(Column(u"top").Top(), 0);
  EXPECT_EQ(Column(u"bottom").Top(), 20);
  SetOption(TKxMultiGridOption::goRowLines, false);
  EXPECT_EQ(fGrid->RowHeight(), 38);
  EXPECT_EQ(Column(u"bottom").Top(), 19);
  // A column hidden by Visible keeps its line but no height.
  Column(u"bottom").SetVisible(false);
  EXPECT_EQ(fGrid->RowHeight(), 22);  // 19, raised to the default row height
  // The tallest layout sets the height of every row.
  Add(u"tall", 1, 0, 0, 50).SetHeight(30);
  EXPECT_EQ(fGrid->RowHeight(), 30);
}

// The columns are added out of order on purpose, so the name lists show that the grid sorts by
// line and then by order, both with one line shown and with all of them.
TEST_F(KxMultiGridLayouts, VisibleLineDetachesTheOtherLinesAndAllComeBackSorted) {
  Add(u"c1", 0, 1, 1, 50);
  Add(u"a0", 0, 0, 0, 50);
  Add(u"b1", 0, 1, 0, 50);
  Add(u"d2", 0, 2, 0, 50);
  EXPECT_EQ(fGrid->GetMaxLine(), 2);
  EXPECT_TRUE(fGrid->HasSeveralLines());

  fGrid->SetVisibleLine(1);
  EXPECT_EQ(fGrid->VisibleLine(), 1);
  EXPECT_EQ(AttachedNames(), (std::vector<String>{u"b1", u"c1"}));
  EXPECT_EQ(fGrid->HiddenColumns().GetCount(), 2);
  EXPECT_EQ(Column(u"a0").GetParentComponent(), nullptr);
  EXPECT_EQ(fGrid->ColumnByName(u"a0"), nullptr);
  EXPECT_EQ(fGrid->ColumnByName(u"b1"), &Column(u"b1"));
  EXPECT_EQ(fGrid->ColumnByName(u"B1"), nullptr);  // case counts
  EXPECT_EQ(fGrid->GetMaxLine(), 2);                // hidden columns count
  EXPECT_EQ(Column(u"b1").Top(), 0);                // line 1 is the row's only line now

  // A new column of another line waits among the hidden ones.
  Add(u"e0", 0, 0, 1, 50);
  EXPECT_EQ(fGrid->HiddenColumns().GetCount(), 3);

  fGrid->SetVisibleLine(-1);
  EXPECT_EQ(AttachedNames(), (std::vector<String>{u"a0", u"e0", u"b1", u"c1", u"d2"}));
  EXPECT_EQ(fGrid->HiddenColumns().GetCount(), 0);
  EXPECT_EQ(Column(u"b1").Top(), 20);
}

TEST_F(KxMultiGridLayouts, ColumnOperations) {
  Add(u"a", 0, 0, 0, 50);
  Add(u"b", 0, 0, 1, 50);
  Add(u"c", 0, 1, 1, 50);
  // Inserting at order 1 of line 0 moves b, not the column of line 1.
  auto inserted = std::make_unique<TKxMultiGridCustomColumn>(nullptr);
  inserted->SetName(u"x");
  inserted->SetOrder(1);
  fGrid->InsertColumn(inserted.get());
  // The grid holds a plain pointer. Moving the owner into the list leaves the column at the same
  // address, so that pointer stays good.
  fColumns.push_back(std::move(inserted));
  EXPECT_EQ(Column(u"b").Order(), 2);
  EXPECT_EQ(Column(u"c").Order(), 1);
  EXPECT_EQ(AttachedNames(), (std::vector<String>{u"a", u"x", u"b", u"c"}));

  TKxMultiGrid::RelocateColumns({&Column(u"a"), &Column(u"b")}, 3, 7, 3, true, true);
  EXPECT_EQ(Column(u"a").Line(), 3);
  EXPECT_EQ(Column(u"b").Order(), 7);
  EXPECT_EQ(Column(u"b").Width(), 50);  // a width of 3 or less is not taken
  EXPECT_TRUE(Column(u"a").ReadOnly());

  // Removing detaches the column without freeing it, so x can still be read afterwards and the
  // fixture goes on owning it.
  fGrid->RemoveColumn(&Column(u"x"));
  EXPECT_EQ(fGrid->ColumnCount(), 3);
  EXPECT_EQ(Column(u"x").GetParentComponent(), nullptr);
}

TEST_F(KxMultiGridLayouts, BeginAndEndLayoutRebuildWhenTheOutermostEnds) {
  Add(u"a", 0, 0, 0, 50);
  // Attached after the column is added, so the rebuild from adding it is not in the log and the
  // count starts at zero.
  fGrid->OnLayoutsChanged = TNotifyEvent::Of<&TLayoutEvents::Changed>(&fEvents);
  auto rebuilt = [&] { return static_cast<int>(fEvents.log.size()); };
  fGrid->BeginLayout();
  fGrid->BeginLayout();
  fGrid->EndLayout();
  EXPECT_EQ(rebuilt(), 0);
  fGrid->EndLayout();
  EXPECT_EQ(rebuilt(), 1);
  fGrid->EndLayout();  // unbalanced: nothing
  EXPECT_EQ(rebuilt(), 1);
}

TEST_F(KxMultiGridLayouts, ClearColumsFreesTheAttachedColumns) {
  // Made with plain new and kept out of the fixture's list: ClearColums frees it, and a second
  // owner would free it again at teardown.
  auto* owned = new TKxMultiGridCustomColumn(nullptr);
  owned->SetParentComponent(fGrid.get());
  fGrid->ClearColums();
  EXPECT_EQ(fGrid->ColumnCount(), 0);
  EXPECT_EQ(fGrid->LayoutCount(), 1);
}

// Hears the rebuilds; the one told to raises.
class TRecordingSink : public TKxGridEventCustomSink {
 public:
  TRecordingSink(std::vector<String>& ALog, String AName) : fLog(ALog), fName(std::move(AName)) {}
  // The name is logged before raising, so the log also shows the sink that failed.
  void ColumnLayoutChanged() override {
    fLog.push_back(fName);
    if (Raise) throw Exception(u"sink " + fName);
  }
  bool Raise = false;

 private:
  std::vector<String>& fLog;
  String fName;
};

TEST_F(KxMultiGridLayouts, SinksHearEachRebuildInOrderAfterTheEvent) {
  TKxMultiGridCustomColumn& a = Add(u"a", 0, 0, 0, 50);
  std::vector<String>& log = fEvents.log;
  TRecordingSink first(log, u"first");
  TRecordingSink second(log, u"second");
  fGrid->AddSink(&first);
  fGrid->AddSink(&second);
  fGrid->OnLayoutsChange = TNotifyEvent::Of<&TLayoutEvents::Change>(&fEvents);
  fGrid->OnLayoutsChanged = TNotifyEvent::Of<&TLayoutEvents::Changed>(&fEvents);
  a.SetWidth(60);
  EXPECT_EQ(log, (std::vector<String>{u"change", u"changed", u"first", u"second"}));
  log.clear();
  first.Raise = true;
  // The exception passes out of SetWidth to the caller and ends the round, so second is not called
  // this time.
  EXPECT_THROW(a.SetWidth(70), Exception);
  EXPECT_EQ(log, (std::vector<String>{u"change", u"changed", u"first"}));
  // Both sinks are locals. Left registered, they would be called after their end by any rebuild
  // that teardown sets off.
  fGrid->RemoveSink(&first);
  fGrid->RemoveSink(&second);
}

TEST_F(KxMultiGridLayouts, AutoSizedColumnsTakeTheirMeasuredWidth) {
  TKxMultiGridCustomColumn& a = Add(u"a", 0, 0, 0, 50);
  TKxMultiGridCustomColumn& b = Add(u"b", 0, 0, 1, 50);
  // The measured widths are set by hand, so the test depends on no font. Applying them changes a
  // from 50 to 77, while b stays at 50 despite its measured 90.
  a.SetAutoSize(true);
  a.SetMaxTextWidth(77);
  b.SetMaxTextWidth(90);  // not auto-sized
  fGrid->ApplyAutoSizeWidths();
  EXPECT_EQ(a.Width(), 77);
  EXPECT_EQ(b.Width(), 50);
}

// ---- Column sizing ----

TEST_F(KxMultiGridLayouts, ResizeCaseOneWidensTheColumnAndTheElasticTakesTheRest) {
  Add(u"a", 0, 0, 0, 50);
  Add(u"b", 0, 0, 1, 60);
  // The width of 0 does not matter for an elastic column, since the rebuild works it out from the
  // rest of the line.
  Add(u"e", 0, 0, 2, 0, true);
  Add(u"a1", 1, 0, 0, 50);  // aligned with a in another layout
  Add(u"e1", 1, 0, 1, 0, true);
  fGrid->ResizeColumn(&Column(u"a"), 70, false);
  EXPECT_EQ(Column(u"a").Width(), 70);
  EXPECT_EQ(Column(u"a1").Width(), 70);
  EXPECT_EQ(Column(u"b").Left(), 71);
  // The elastic column pays for the 20 pixels that a gained: it falls from 275 to 255, and the
  // line as a whole keeps its length.
  EXPECT_EQ(Column(u"e").Width(), 400 - 70 - 60 - 3 - 12);
  // Ctrl keeps the change in the column's own layout.
  fGrid->ResizeColumn(&Column(u"a"), 80, true);
  EXPECT_EQ(Column(u"a").Width(), 80);
  EXPECT_EQ(Column(u"a1").Width(), 70);
  // Below 3 pixels nothing happens.
  fGrid->ResizeColumn(&Column(u"b"), 2, false);
  EXPECT_EQ(Column(u"b").Width(), 60);
}

TEST_F(KxMultiGridLayouts, ResizeCaseTwoTakesFromTheRightNeighbourOfTheElasticColumn) {
  Add(u"a", 0, 0, 0, 50);
  Add(u"e", 0, 0, 1, 0, true);
  Add(u"c", 0, 0, 2, 40);
  const int elastic = Column(u"e").Width();
  // The elastic column starts at 400 - 50 - 40 - 3 - 12 = 295. Ten more pixels for it come from c,
  // which goes from 40 to 30, while a is left alone.
  fGrid->ResizeColumn(&Column(u"e"), elastic + 10, false);
  EXPECT_EQ(Column(u"c").Width(), 30);
  EXPECT_EQ(Column(u"e").Width(), elastic + 10);
  // The neighbour would fall below 3 pixels.
  fGrid->ResizeColumn(&Column(u"e"), Column(u"e").Width() + 28, false);
  EXPECT_EQ(Column(u"c").Width(), 30);
}

TEST_F(KxMultiGridLayouts, ResizeCaseThreeMovesTheBorderBetweenTwoColumnsRightOfTheElastic) {
  Add(u"e", 0, 0, 0, 0, true);
  Add(u"b", 0, 0, 1, 60);
  Add(u"c", 0, 0, 2, 40);
  const int elastic = Column(u"e").Width();
  // Only the border between b and c moves: 60 + 40 becomes 70 + 30, so the elastic column keeps
  // its 285 pixels.
  fGrid->ResizeColumn(&Column(u"b"), 70, false);
  EXPECT_EQ(Column(u"b").Width(), 70);
  EXPECT_EQ(Column(u"c").Width(), 30);
  EXPECT_EQ(Column(u"e").Width(), elastic);
  // A right neighbour of 3 pixels cannot give two more (Shift+Alt+Right).
  Column(u"c").SetWidth(3);
  const int b = Column(u"b").Width();
  fGrid->ResizeColumn(&Column(u"b"), b + 2, false);
  EXPECT_EQ(Column(u"b").Width(), b);
  EXPECT_EQ(Column(u"c").Width(), 3);
  // Without lines between the columns no neighbour is found: only case one would apply.
  SetOption(TKxMultiGridOption::goColLines, false);
  fGrid->ResizeColumn(&Column(u"b"), Column(u"b").Width() - 10, false);
  // Here b stands right of the elastic column, which case one does not cover, so even narrowing it
  // has no effect.
  EXPECT_EQ(Column(u"b").Width(), b);
}

TEST_F(KxMultiGridLayouts, ShiftAltArrowsSizeTheSelectedColumnByTwo) {
  Add(u"a", 0, 0, 0, 50);
  Add(u"e", 0, 0, 1, 0, true);
  ASSERT_EQ(fGrid->SelectedColumn(), &Column(u"a"));
  std::uint16_t key = VK_RIGHT;
  fGrid->KeyDown(key, TShiftState{ssShift, ssAlt});
  EXPECT_EQ(Column(u"a").Width(), 52);
  EXPECT_EQ(key, 0) << "the sizing key is spent";
  for (int i = 0; i < 2; ++i) {
    // The key is set again on each pass because the handler zeroes the variable once it has used
    // the key. The two passes take the width from 52 to 48.
    key = VK_LEFT;
    fGrid->KeyDown(key, TShiftState{ssShift, ssAlt});
  }
  EXPECT_EQ(Column(u"a").Width(), 48);
  key = VK_LEFT;
  fGrid->KeyDown(key, TShiftState{ssShift});  // not the sizing keys
  EXPECT_EQ(Column(u"a").Width(), 48);
}

TEST_F(KxMultiGridLayouts, WithoutElasticColumnALineMayNotGrowPastTheRightEdge) {
  const int limit = 420 - GetSystemMetrics(SM_CXVSCROLL) - 11 - 12;
  Add(u"a", 0, 0, 0, 50);
  Add(u"b", 0, 0, 1, limit - 51 - 1);  // ends one pixel inside the limit
  // The check looks at where the line ends before the change. It ends at limit - 1, so widening by
  // 5 is let through and moves the end to limit + 4; the next widening is then refused.
  fGrid->ResizeColumn(&Column(u"a"), 55, false);
  EXPECT_EQ(Column(u"a").Width(), 55);  // now the line ends beyond it
  fGrid->ResizeColumn(&Column(u"a"), 60, false);
  EXPECT_EQ(Column(u"a").Width(), 55);
  fGrid->ResizeColumn(&Column(u"a"), 40, false);  // narrowing is always allowed
  EXPECT_EQ(Column(u"a").Width(), 40);
}

TEST_F(KxMultiGridLayouts, BorderStripsOfTheHeaderRowAndMouseSizing) {
  Add(u"a", 0, 0, 0, 50);
  Add(u"e", 0, 0, 1, 0, true);
  // The border of a lies at 10 (edge) + 12 (gap) + 50, one pixel wide plus one for the fixed
  // column lines, widened by 3 each side.
  const struct {
    int x, y;
    bool hit;
  } cases[] = {{68, 5, false}, {69, 5, true}, {72, 0, true}, {76, 18, true}, {77, 5, false}, {72, 19, false}};
  for (const auto& c : cases) {
    // Packs the point into one number for the failure message: 7618 means x 76 and y 18.
    SCOPED_TRACE(c.x * 100 + c.y);
    TKxGridState state = TKxGridState::gsNormal;
    TKxMultiGridCustomColumn* column = nullptr;
    int pos = 0, size = 0;
    EXPECT_EQ(fGrid->HitTestColumnBorder(c.x, c.y, state, column, pos, size), c.hit);
    if (c.hit) {
      EXPECT_EQ(state, TKxGridState::gsColSizing);
      EXPECT_EQ(column, &Column(u"a"));
      // The position and the width at the start are what a drag is measured from: the new width is
      // the old one plus the distance moved.
      EXPECT_EQ(pos, c.x);
      EXPECT_EQ(size, 50);
    }
  }
  // The press at 73 starts from a width of 50. Moving to 83 gives 60 at once, and releasing at 93
  // applies the last step to 70 and ends the sizing state.
  fGrid->MouseDown(mbLeft, TShiftState{}, 73, 5);
  EXPECT_EQ(fGrid->GridState(), TKxGridState::gsColSizing);
  fGrid->MouseMove(TShiftState{ssLeft}, 83, 5);
  EXPECT_EQ(Column(u"a").Width(), 60);
  fGrid->MouseUp(mbLeft, TShiftState{}, 93, 5);
  EXPECT_EQ(Column(u"a").Width(), 70);
  EXPECT_EQ(fGrid->GridState(), TKxGridState::gsNormal);

  SetOption(TKxMultiGridOption::goHeaders, false);
  TKxGridState state = TKxGridState::gsNormal;
  TKxMultiGridCustomColumn* column = nullptr;
  int pos = 0, size = 0;
  // After the drag the border of a lies at 10 + 12 + 70 = 92, so this point would hit if there
  // were a header row.
  EXPECT_FALSE(fGrid->HitTestColumnBorder(92, 5, state, column, pos, size));
}

// ---- The visible-line menu ----

std::string PngPath(const char* AName) {
  // The variable names a folder in which to keep the picture; without it the test's temporary
  // folder is used. The folder is not created here.
  const char* keep = std::getenv("KX_RENDER_KEEP");
  return keep != nullptr ? (std::filesystem::path(keep) / AName).string()
                         : (std::filesystem::path(::testing::TempDir()) / AName).string();
}

TEST_F(KxMultiGridLayouts, VisibleLineMenuOffersEveryLineAndTheWholeRow) {
  Add(u"a", 0, 0, 0, 50);
  Add(u"b", 0, 2, 0, 50);
  fGrid->ShowVisibleLineMenu(5, 5);
  TMenuItem* items = fGrid->VisibleLinePopupMenu()->Items();
  ASSERT_EQ(items->Count(), 4);
  const char16_t* captions[] = {u"1. časť riadku", u"2. časť riadku", u"3. časť riadku", u"Celý riadok"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(items->Items(i)->Caption(), captions[i]);
    EXPECT_EQ(items->Items(i)->GetTag(), i < 3 ? i + 1 : 0);
    EXPECT_TRUE(items->Items(i)->RadioItem());
    EXPECT_EQ(items->Items(i)->GroupIndex(), 1);
    EXPECT_EQ(items->Items(i)->Checked(), i == 3);
  }
  // The user picks the third line in the open menu.
  auto* menu = dynamic_cast<TKCLPopupMenu*>(fGrid->VisibleLinePopupMenu());
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(menu->PopupMenu(), nullptr);
  // Item controls count from zero, so 2 is the third line. Executing the item also closes the
  // popup, which is why its pointer is null afterwards.
  menu->PopupMenu()->ExecuteItem(menu->PopupMenu()->ItemControls(2));
  EXPECT_EQ(fGrid->VisibleLine(), 2);
  EXPECT_EQ(menu->PopupMenu(), nullptr);

  fGrid->ShowVisibleLineMenu(5, 5);
  // The items are fetched again after the menu is shown a second time, while the menu object
  // itself is the same one as before.
  items = fGrid->VisibleLinePopupMenu()->Items();
  EXPECT_TRUE(items->Items(2)->Checked());
  EXPECT_FALSE(items->Items(3)->Checked());
  ASSERT_NE(menu->PopupMenu(), nullptr);
  const std::string file = PngPath("kx-multigrid-visible-line-menu.png");
  RenderFormToPng(*menu->PopupMenu(), String(file.begin(), file.end()));
  EXPECT_TRUE(std::filesystem::exists(file));
  menu->PopupMenu()->ExecuteItem(menu->PopupMenu()->ItemControls(3));
  EXPECT_EQ(fGrid->VisibleLine(), -1);
}

TEST_F(KxMultiGridLayouts, OneLineGridsOfferOnlyTheWholeRow) {
  Add(u"a", 0, 0, 0, 50);
  EXPECT_FALSE(fGrid->HasSeveralLines());
  fGrid->ShowVisibleLineMenu(0, 0);
  // With a single line its own entry would show the same as the whole row, so no line entries are
  // offered.
  ASSERT_EQ(fGrid->VisibleLinePopupMenu()->Items()->Count(), 1);
  EXPECT_EQ(fGrid->VisibleLinePopupMenu()->Items()->Items(0)->Caption(), u"Celý riadok");
}

}  // namespace
}  // namespace kx::test
