// The grid's in-place editors: which keys go to the grid, Enter's select-all, read-only cells,
// double clicks, and the pick list's size, place, cycling, write-back and type-ahead.
#include "grids/KVclInplaceEdit.h"

#include <gtest/gtest.h>

#include "GridsTestSupport.h"
#include "grids/KVclDrawGrids.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Input.h"
#include "platform/ui/SystemServices.h"

namespace kx::test {
namespace {

// A picture for a person to look at, in the test's own temporary folder.
String Picture(const char* AName) { return Utf8ToString(::testing::TempDir() + AName); }

// Reads the whole option set, adds to it and writes it back, so options set earlier stay on. It
// can only add: a test that needs an option off again has to start from a new grid.
void AddEditorOptions(TKVclCustomGrid& AGrid, std::initializer_list<TGridOption> AOptions) {
  TGridOptions options = AGrid.Options();
  for (TGridOption option : AOptions) options.Include(option);
  AGrid.SetOptions(options);
}

// A string grid with a read-only column, a pick-list column and an ellipsis column.
class TEditorGrid : public TKVclStringGrid {
 public:
  using TKVclStringGrid::TKVclStringGrid;
  using TKVclStringGrid::ShowEditor;
  // -1 matches no column, so each special column stays off until a test sets its index.
  int ReadOnlyCol = -1;
  int PickCol = -1;
  int EllipsisCol = -1;
  // The order matters to the tests: "abacus" at index 2 shares its first letter with "alpha" at
  // index 0, and "gamma" is last, so cycling past it has to wrap.
  std::vector<String> Items{u"alpha", u"beta", u"abacus", u"gamma"};
  std::vector<String> Written;
  int DblClicks = 0;
  // The downcast holds because CreateEditor builds no other editor class.
  TKVclInplaceEditList* List() { return static_cast<TKVclInplaceEditList*>(InplaceEditor()); }
  void DblClick() override {
    ++DblClicks;
    TKVclStringGrid::DblClick();
  }

 protected:
  // The handler reads Items when the editor asks for the list, not when the editor is created, so
  // a test may replace Items any time before the list is filled.
  TKVclInplaceEdit* CreateEditor() override {
    auto* editor = new TKVclInplaceEditList(this);
    editor->OnGetPickListitems = [this](int, int, TStrings& AItems) {
      for (const String& item : Items) AItems.Add(item);
    };
    return editor;
  }
  // A limit of -1 marks the cell read-only, while 0 leaves typing free. The answer depends on the
  // current column, so it changes as the focus moves between cells.
  int GetEditLimit() override { return Col() == ReadOnlyCol ? -1 : 0; }
  // PickCol is compared first, so it wins if both indexes name the same column.
  TEditStyle GetEditStyle(int ACol, int) override {
    return ACol == PickCol ? esPickList : ACol == EllipsisCol ? esEllipsis : esSimple;
  }
  // Logs each value handed over by the editor before the base class stores it, so a test can tell
  // a repeated write from no write at all.
  void SetEditText(int ACol, int ARow, const String& AValue) override {
    Written.push_back(AValue);
    TKVclStringGrid::SetEditText(ACol, ARow, AValue);
  }
};

class InplaceEditTest : public GridsTest {
 protected:
  // Builds a new grid on each call and points fEditorGrid at it; Open works on that latest grid.
  // The form is shown before the focus is set, since a control has to be visible to take it. ATop
  // moves the form down the screen, which decides how much room a drop-down list has below the
  // editor.
  TEditorGrid& Grid(int ATop = 0) {
    fEditorGrid = new TEditorGrid(PrepareForm(330, 200));
    fForm->SetTop(ATop);
    fEditorGrid->SetBorderStyle(bsNone);
    fEditorGrid->SetParent(fForm.get());
    fEditorGrid->SetBounds(10, 10, 330, 200);
    fForm->Show();
    fForm->HandleNeeded();
    AddEditorOptions(*fEditorGrid, {goEditing});
    fForm->SetActiveControl(fEditorGrid);
    fEditorGrid->SetFocus();
    return *fEditorGrid;
  }
  // Needs Grid() to have run first. The text goes into the cell before the editor opens, so the
  // editor starts with it.
  TKVclInplaceEdit& Open(int ACol, int ARow, const String& AText) {
    fEditorGrid->SetCells(ACol, ARow, AText);
    fEditorGrid->FocusCell(ACol, ARow, true);
    fEditorGrid->ShowEditor();
    TKVclInplaceEdit* editor = fEditorGrid->InplaceEditor();
    EXPECT_NE(editor, nullptr);
    EXPECT_TRUE(editor->Focused());
    return *editor;
  }
  // The stroke names no target control, so the tests rely on the editor holding the focus, which
  // Open checks.
  void Stroke(std::uint16_t AKey, TShiftState AShift = {}) { TKeyInjector::KeyStroke(AKey, AShift); }
  TEditorGrid* fEditorGrid = nullptr;
};

struct TForwardCase {
  const char* Name;
  bool AlwaysShow;
  std::uint16_t Key;
  TShiftState Shift;
  int Caret;  // caret (and empty selection) before the key; -1: all selected
  TGridCoord Cell;  // the current cell afterwards (from (2, 2))
  int CaretAfter;   // -1: not checked
};

TEST_F(InplaceEditTest, NavigationKeysGoToTheGridAtTheEdgesOnlyWithTheEditorAlwaysShown) {
  // The text is "abcd" in cell (2, 2). With the editor always shown, Left at caret 2 only moves
  // the caret to 1, but at caret 0 it moves the grid to column 1. Ctrl+Left leaves the cell even
  // from the middle. Down and Tab reach the grid without that option.
  const TForwardCase cases[] = {
      {"Down", false, VK_DOWN, {}, 2, {2, 3}, -1},
      {"Left in the middle", true, VK_LEFT, {}, 2, {2, 2}, 1},
      {"Left at the start", true, VK_LEFT, {}, 0, {1, 2}, -1},
      {"Left at the start, not always shown", false, VK_LEFT, {}, 0, {2, 2}, 0},
      {"Home with all selected (caret at the end)", true, VK_HOME, {}, -1, {2, 2}, 0},
      {"Right with all selected", true, VK_RIGHT, {}, -1, {3, 2}, -1},
      {"Right at the end", true, VK_RIGHT, {}, 4, {3, 2}, -1},
      {"Right in the middle", true, VK_RIGHT, {}, 2, {2, 2}, 3},
      {"Ctrl+Left in the middle", true, VK_LEFT, {ssCtrl}, 2, {1, 2}, -1},
      {"Tab", false, VK_TAB, {}, 2, {3, 2}, -1},
  };
  for (const TForwardCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new grid for each case keeps goAlwaysShowEditor from carrying over into the cases that
    // need it off.
    TEditorGrid& grid = Grid();
    AddEditorOptions(grid, {goTabs});
    if (c.AlwaysShow) AddEditorOptions(grid, {goAlwaysShowEditor});
    TKVclInplaceEdit& editor = Open(2, 2, u"abcd");
    if (c.Caret >= 0)
      editor.SetSel(c.Caret, c.Caret);
    else
      editor.SelectAll();
    Stroke(c.Key, c.Shift);
    EXPECT_EQ(grid.Col(), c.Cell.X);
    EXPECT_EQ(grid.Row(), c.Cell.Y);
    // The caret is checked just where the key stays in the cell; the rows with -1 are those that
    // change the current cell.
    if (c.CaretAfter >= 0) {
      EXPECT_EQ(editor.CaretPos(), c.CaretAfter);
    }
  }
}

TEST_F(InplaceEditTest, F2PutsTheCaretAtTheEndAndEnterSelectsAllThenDeselects) {
  TEditorGrid& grid = Grid();
  AddEditorOptions(grid, {goAlwaysShowEditor});
  TKVclInplaceEdit& editor = Open(1, 1, u"text");
  EXPECT_EQ(editor.SelLength(), 4);
  Stroke(VK_F2);
  EXPECT_EQ(editor.SelLength(), 0);
  EXPECT_EQ(editor.CaretPos(), 4);
  // Starts from a bare caret inside the text, so the first Enter has a selection to make and the
  // second has one to drop.
  editor.SetSel(1, 1);
  Stroke(VK_RETURN);
  EXPECT_EQ(editor.SelStart(), 0);
  EXPECT_EQ(editor.SelLength(), 4);
  Stroke(VK_RETURN);
  EXPECT_EQ(editor.SelLength(), 0);
  EXPECT_EQ(editor.CaretPos(), 4);
  EXPECT_EQ(grid.GetCells(1, 1), u"text");
}

TEST_F(InplaceEditTest, ALimitOfMinusOneMakesTheCellReadOnly) {
  TEditorGrid& grid = Grid();
  // Set before Open, so the limit is already -1 when the editor takes over the cell.
  grid.ReadOnlyCol = 3;
  // Gives the paste attempts below something to insert; with an empty clipboard they would prove
  // nothing.
  Clipboard().SetAsText(u"pasted");
  TKVclInplaceEdit& editor = Open(3, 1, u"fixed");
  EXPECT_EQ(editor.EditLimit(), -1);
  // With the caret after "fi", both Backspace and Delete have a character they could remove.
  editor.SetSel(2, 2);
  TKeyInjector::TypeText(u"x");
  Stroke(VK_BACK);
  Stroke(VK_DELETE);
  Stroke(VK_INSERT, {ssShift});
  TKeyInjector::Char(22);  // Ctrl+V
  editor.SelectAll();
  TKeyInjector::Char(24);  // Ctrl+X
  // These messages go straight to the editor without a key press, so the read-only rule has to
  // hold for them as well as for keys.
  editor.Perform(WM_PASTE);
  editor.Perform(WM_CUT);
  editor.Perform(WM_CLEAR);
  EXPECT_EQ(editor.Text(), u"fixed");
  EXPECT_EQ(grid.GetCells(3, 1), u"fixed");

  // The next cell can be edited again.
  grid.FocusCell(2, 1, true);
  grid.ShowEditor();
  // The cell holds the typed character at once, without Enter or a change of cell.
  TKeyInjector::TypeText(u"x");
  EXPECT_EQ(grid.GetCells(2, 1), u"x");
}

TEST_F(InplaceEditTest, ASecondPressWithinTheDoubleClickTimeIsTheGridsDoubleClick) {
  // The clock is pinned so that the gap between two presses is exactly what the test sets, however
  // slowly it runs.
  TClockPin pin;
  pin.TickCount(10000);
  TEditorGrid& grid = Grid();
  grid.FocusCell(1, 1, true);
  const TRect cell = grid.CellRect(1, 1);
  const TPoint at = grid.ClientToScreen(Point(cell.Left + 5, cell.Top + 5));
  TMouseInjector::Click(at);  // the current cell: the editor opens and takes the press time
  ASSERT_NE(grid.InplaceEditor(), nullptr);
  EXPECT_TRUE(grid.InplaceEditor()->Visible());
  EXPECT_EQ(grid.InplaceEditor()->ClickTime(), 10000u);
  // 200 ms after the first press, inside the double-click time. The second press goes directly to
  // the editor, yet it is the grid's DblClick that counts it.
  pin.TickCount(10200);
  grid.InplaceEditor()->Perform(WM_LBUTTONDOWN, 0, MakeLParam(5, 5));
  grid.InplaceEditor()->Perform(WM_LBUTTONUP, 0, MakeLParam(5, 5));
  EXPECT_EQ(grid.DblClicks, 1);
  // Later than the double-click time: a plain press.
  grid.InplaceEditor()->SetClickTime(10200);
  // One tick past the limit, counted from the click time of 10200, so the count stays at 1.
  pin.TickCount(10200 + GetDoubleClickTime() + 1);
  grid.InplaceEditor()->Perform(WM_LBUTTONDOWN, 0, MakeLParam(5, 5));
  EXPECT_EQ(grid.DblClicks, 1);
}

TEST_F(InplaceEditTest, ThePickListHeightFollowsDropDownRowsAndItsWidthTheWidestItem) {
  struct TCase {
    int DropDownRows;
    int Items;
    int Rows;
  };
  // With four items, 0 rows means no cap and shows 4, 3 caps the list at 3, and 6 shrinks to the 4
  // items there are.
  for (const TCase& c : {TCase{0, 4, 4}, TCase{3, 4, 3}, TCase{6, 4, 4}}) {
    SCOPED_TRACE(c.DropDownRows);
    TEditorGrid& grid = Grid();
    grid.PickCol = 1;
    grid.Items = {u"one", u"two", u"three", u"a rather long item of the list"};
    Open(1, 1, u"two");
    TKVclInplaceEditList& editor = *grid.List();
    editor.SetDropDownRows(c.DropDownRows);
    Stroke(VK_DOWN, {ssAlt});
    ASSERT_TRUE(editor.ListVisible());
    TCustomListBox& list = *editor.PickList();
    EXPECT_EQ(list.Height(), c.Rows * list.ItemHeight() + 4);
    // The cell's text "two" is found in the list and preselected at index 1.
    EXPECT_EQ(list.ItemIndex(), 1);
    // Bound to the list so that the text is measured with the list's own font.
    TControlCanvas measure;
    measure.SetControl(&list);
    EXPECT_GE(list.ClientWidth(), measure.TextWidth(u"a rather long item of the list"));
    EXPECT_GE(list.Width(), editor.Width());
    // The list has no parent control, so its Top is a screen coordinate and can be compared with
    // ClientToScreen below.
    EXPECT_EQ(list.Parent(), nullptr);
    // Below the editor.
    EXPECT_EQ(list.Top(), editor.ClientToScreen(Point(0, editor.Height())).Y);
    EXPECT_TRUE(editor.Focused());  // the list never takes the focus
    Stroke(VK_ESCAPE);
    EXPECT_FALSE(editor.ListVisible());
  }
}

TEST_F(InplaceEditTest, ThePickListOpensAboveTheEditorNearTheScreenBottom) {
  TEditorGrid& grid = Grid(900);
  grid.PickCol = 1;
  Open(1, 4, u"");
  TKVclInplaceEditList& editor = *grid.List();
  Stroke(VK_DOWN, {ssAlt});
  TCustomListBox& list = *editor.PickList();
  // The list's bottom edge meets the editor's top edge, so the list does not cover the text being
  // edited.
  EXPECT_EQ(list.Top() + list.Height(), editor.ClientToScreen(Point(0, 0)).Y);
  EXPECT_EQ(list.ItemIndex(), -1);  // empty text: no item chosen
}

TEST_F(InplaceEditTest, PickingWritesTheTextOnlyWhenItDiffers) {
  TEditorGrid& grid = Grid();
  AddEditorOptions(grid, {goAlwaysShowEditor});  // Enter does not hide the editor
  grid.PickCol = 1;
  Open(1, 1, u"beta");
  TKVclInplaceEditList& editor = *grid.List();
  // Drops anything written while the cell was being opened, so only the picks below are counted.
  grid.Written.clear();
  Stroke(VK_DOWN, {ssAlt});
  Stroke(VK_RETURN);  // beta again
  EXPECT_FALSE(editor.ListVisible());
  EXPECT_TRUE(grid.Written.empty());
  Stroke(VK_DOWN, {ssAlt});
  Stroke(VK_DOWN);  // sent on to the open list
  EXPECT_EQ(editor.PickList()->ItemIndex(), 2);
  // True accepts the chosen item. The log then holds a single entry, which shows that moving
  // through the open list wrote nothing by itself.
  editor.CloseUp(true);
  EXPECT_EQ(grid.Written, (std::vector<String>{u"abacus"}));
  EXPECT_EQ(grid.GetCells(1, 1), u"abacus");
  EXPECT_TRUE(editor.Modified());
}

TEST_F(InplaceEditTest, DoubleClickingAPickListCellCyclesThroughTheItems) {
  TEditorGrid& grid = Grid();
  grid.PickCol = 1;
  Open(1, 1, u"abacus");
  TKVclInplaceEditList& editor = *grid.List();
  // Called directly, so no press timing is involved. From "abacus" at index 2 it steps to "gamma"
  // at 3, then back to 0.
  editor.DblClick();
  EXPECT_EQ(editor.Text(), u"gamma");
  EXPECT_EQ(editor.SelLength(), 5);
  editor.DblClick();
  EXPECT_EQ(editor.Text(), u"alpha");  // wraps to the first
  EXPECT_EQ(grid.GetCells(1, 1), u"alpha");
  // The editor uses up the double click itself here and does not pass it on to the grid.
  EXPECT_EQ(grid.DblClicks, 0);
}

TEST_F(InplaceEditTest, TypingInThePickListSearchesAndForgetsAfterTwoSeconds) {
  TClockPin pin;
  pin.TickCount(50000);
  TEditorGrid& grid = Grid();
  grid.PickCol = 1;
  Open(1, 1, u"");
  TKVclInplaceEditList& editor = *grid.List();
  Stroke(VK_DOWN, {ssAlt});
  auto& list = static_cast<TPopupListbox&>(*editor.PickList());
  TKeyInjector::TypeText(u"ab");  // sent on to the list
  EXPECT_EQ(list.SearchText(), u"ab");
  // "a" alone would fit "alpha" at index 0; both letters together lead to "abacus" at index 2.
  EXPECT_EQ(list.ItemIndex(), 2);
  // Just over two seconds after the last key, so "g" starts a new search instead of extending "ab"
  // to "abg".
  pin.TickCount(50000 + 2001);
  TKeyInjector::TypeText(u"g");
  EXPECT_EQ(list.SearchText(), u"g");
  EXPECT_EQ(list.ItemIndex(), 3);
  // Only 499 ms after "g", so the search text is kept and grows. The 40 further characters would
  // make 41, but it stops at 32.
  pin.TickCount(50000 + 2500);
  for (int i = 0; i < 40; ++i) TKeyInjector::Char(u'z');
  EXPECT_EQ(list.SearchText().size(), 32u);
  // KeyPress takes the character by reference, so it needs a variable. Backspace empties the whole
  // search text, not just its last character.
  char16_t back = VK_BACK;
  list.KeyPress(back);
  EXPECT_EQ(list.SearchText(), u"");
}

TEST_F(InplaceEditTest, CtrlEnterAndAltDownClickTheEllipsisButton) {
  TEditorGrid& grid = Grid();
  grid.EllipsisCol = 2;
  Open(2, 1, u"x");
  TKVclInplaceEditList& editor = *grid.List();
  int clicks = 0;
  // The event binds a member function to an object, so the counter is a small local struct that
  // has to outlive the strokes below.
  struct TCounter {
    int* Count;
    void Clicked(void*) { ++*Count; }
  } counter{&clicks};
  editor.OnEditButtonClick = TNotifyEvent::Of<&TCounter::Clicked>(&counter);
  Stroke(VK_RETURN, {ssCtrl});
  Stroke(VK_DOWN, {ssAlt});
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(editor.Text(), u"x");
  // The button fills the right end of the editor over its full height.
  EXPECT_EQ(editor.ButtonRect(), Rect(editor.ClientWidth() - editor.ButtonWidth(), 0, editor.ClientWidth(),
                                      editor.ClientHeight()));
  RenderFormToPng(*fForm, Picture("kx-grid-ellipsis.png"));
  // Moving to a pick-list column changes what Alt+Down does: it now opens the list instead of
  // clicking the button.
  grid.PickCol = 3;
  grid.FocusCell(3, 1, true);
  grid.ShowEditor();
  Stroke(VK_DOWN, {ssAlt});
  RenderFormToPng(*fForm, Picture("kx-grid-picklist.png"));
  // The list is drawn to its own picture because it is not a child of the form.
  RenderFormToPng(*grid.List()->PickList(), Picture("kx-grid-picklist-popup.png"));
}

}  // namespace
}  // namespace kx::test
