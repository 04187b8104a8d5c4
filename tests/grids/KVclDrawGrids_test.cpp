// The draw grid's events and the string grid: cells in sparse storage beyond the counts, the row
// and column string lists, held-back repaints, the editor's write-back and the text positions.
#include "grids/KVclDrawGrids.h"

#include <gtest/gtest.h>

#include "GridsTestSupport.h"
#include "fakes/ScopedEnvironment.h"
#include "grids/KVclInplaceEdit.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Input.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test {
namespace {

// These tests drive a string grid, and in one case a draw grid, through their calls, injected keys
// and painting, then check cells, repaint counts, events and recorded drawing. Tests that need a
// window call MakeStringGrid first, which puts a counting grid on a shown form; Focus and Paint
// depend on the pointer it sets. Paint renders into a recording context, and TextOf picks one text
// call out of it. The other tests build a grid without an owner and use only its data and events.
// AddOptions reads the whole option set, adds to it and writes it back, so options already on stay
// on.
void AddOptions(TKVclCustomGrid& AGrid, std::initializer_list<TGridOption> AOptions) {
  TGridOptions options = AGrid.Options();
  for (TGridOption option : AOptions) options.Include(option);
  AGrid.SetOptions(options);
}

// A string grid that counts its repaints: cell areas and whole-grid repaints.
class TCountingStringGrid : public TKVclStringGrid {
 public:
  using TKVclStringGrid::TKVclStringGrid;
  using TKVclStringGrid::ShowEditor;
  // Counts requests, not finished paints. The overrides below still call the base, so counting
  // leaves the grid's behaviour as it is.
  int CellRepaints = 0;
  int GridRepaints = 0;
  std::vector<std::pair<int, int>> Edited;
  void Invalidate() override {
    ++GridRepaints;
    TKVclStringGrid::Invalidate();
  }

 protected:
  void InvalidateGridArea(const TRect& ARect) override {
    ++CellRepaints;
    TKVclStringGrid::InvalidateGridArea(ARect);
  }
};

class StringGridTest : public GridsTest {
 protected:
  // The border is taken off so that it uses none of the client area, and the form is shown with
  // its handle made before a test focuses or paints. Call it before Focus or Paint, since
  // fStringGrid is null until then.
  TCountingStringGrid& MakeStringGrid(int AWidth = 330, int AHeight = 200) {
    fStringGrid = new TCountingStringGrid(PrepareForm(AWidth, AHeight));
    fStringGrid->SetBorderStyle(bsNone);
    fStringGrid->SetParent(fForm.get());
    fStringGrid->SetBounds(10, 10, AWidth, AHeight);
    fForm->Show();
    fForm->HandleNeeded();
    return *fStringGrid;
  }
  void Focus() {
    fForm->SetActiveControl(fStringGrid);
    fStringGrid->SetFocus();
  }
  // The context travels as the message's WPARAM, so the grid draws into it during Perform.
  // Recording must be on before the message is sent, or there would be no calls to search
  // afterwards.
  std::shared_ptr<TDeviceContext> Paint() {
    auto context = TDeviceContext::Create(fStringGrid->ClientWidth(), fStringGrid->ClientHeight());
    context->SetRecording(true);
    fStringGrid->Perform(WM_PAINT, reinterpret_cast<WPARAM>(context.get()));
    return context;
  }
  // Answers the first call whose text matches exactly. A miss is a non-fatal failure and yields an
  // empty call, so a caller that indexes Args has to check its size first.
  TCanvasCall TextOf(const std::shared_ptr<TDeviceContext>& AContext, StringView AText) {
    for (const TCanvasCall& call : CallsNamed(AContext, u"TextRect"))
      if (call.Text == AText) return call;
    ADD_FAILURE() << "no text drawn";
    return TCanvasCall{};
  }
  TCountingStringGrid* fStringGrid = nullptr;
};

TEST_F(StringGridTest, CellsBeyondTheCountsAreKeptAndShownOnceTheCountsReachThem) {
  TCountingStringGrid& grid = MakeStringGrid();
  grid.SetCells(3, 10000, u"far");
  EXPECT_EQ(grid.GetCells(3, 10000), u"far");
  EXPECT_EQ(grid.GetCells(4, 10000), u"");
  EXPECT_EQ(grid.GetCells(3, 9999), u"");
  // Row 10000 becomes the last row. From top row 9995 the six rows down to it need 6 * 25 = 150
  // pixels below the 25 of the fixed row, which fits in the height of 200.
  grid.SetRowCount(10001);
  grid.SetTopRow(9995);
  const auto context = Paint();
  EXPECT_EQ(TextOf(context, u"far").Text, u"far");
  // Deleting a row moves its cells to the end: they come back when the count grows again.
  grid.SetCells(1, 2, u"moved");
  grid.DeleteRow(2);
  EXPECT_EQ(grid.GetCells(1, 2), u"");
  EXPECT_EQ(grid.GetCells(1, 10000), u"moved");
  // The rows after the deleted one shift up by one, so "far" goes from row 10000 to 9999 and
  // leaves the last place to "moved".
  EXPECT_EQ(grid.GetCells(3, 9999), u"far");
}

TEST_F(StringGridTest, QuantaFollowTheCountsAtConstruction) {
  TKVclStringGrid small(nullptr);
  EXPECT_EQ(small.Data().Quantum(), SPASmall);
  EXPECT_EQ(small.ColStrings().Quantum(), SPASmall);
  // A descendant sets large counts before the lists are made only through the core; the rows of
  // data take the large quantum once the grid has more than 512 columns.
  small.SetColCount(513);
  small.SetCells(0, 0, u"x");
  EXPECT_EQ(small.GetRows(0)->Count(), 513);
}

TEST_F(StringGridTest, NegativeIndicesRaiseTheListError) {
  TKVclStringGrid grid(nullptr);
  EXPECT_THROW(grid.GetCells(0, -1), EListError);
  EXPECT_THROW(grid.SetCells(0, -1, u"x"), EListError);
  EXPECT_THROW(grid.GetRows(-1), EListError);
  EXPECT_THROW(grid.GetCols(-2), EListError);
  EXPECT_EQ(grid.GetCells(-1, 0), u"");  // a row without cells has nothing to refuse
  // This gives row 0 its storage. The same read of column -1 that answered an empty text above now
  // reaches a list that checks the index.
  grid.SetCells(0, 0, u"x");
  try {
    grid.GetCells(-1, 0);
    ADD_FAILURE();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), u"List index out of bounds (-1)");
  }
}

TEST_F(StringGridTest, RowAndColumnStringsMapToCells) {
  TKVclStringGrid grid(nullptr);
  // In a row's list the index is the column, in a column's list it is the row: item 1 of row 2 is
  // cell (1, 2), item 4 of column 3 is cell (3, 4).
  grid.GetRows(2)->Put(1, u"r");
  grid.GetCols(3)->Put(4, u"c");
  int object = 0;
  grid.GetCols(0)->PutObject(2, &object);
  EXPECT_EQ(grid.GetCells(1, 2), u"r");
  EXPECT_EQ(grid.GetCells(3, 4), u"c");
  EXPECT_EQ(grid.GetObjects(0, 2), &object);
  EXPECT_EQ(grid.GetRows(2)->Count(), grid.ColCount());
  EXPECT_EQ(grid.GetCols(3)->Count(), grid.RowCount());
  EXPECT_EQ(grid.GetRows(2), grid.GetRows(2));  // kept
  // Built with index 0 the list maps to no cells: it counts zero items, and reading item 3 answers
  // an empty text instead of raising.
  TStringGridStrings none(&grid, 0);
  EXPECT_EQ(none.Count(), 0);
  EXPECT_EQ(none.Get(3), u"");

  // Add fills the first empty cell and answers its index; -1 when all have text.
  for (int col = 0; col < grid.ColCount(); ++col) grid.SetCells(col, 2, u"x");
  EXPECT_EQ(grid.GetRows(2)->Add(u"y"), -1);
  grid.SetCells(1, 2, u"");
  // An empty text is stored as a single space. Otherwise the cell would still count as empty and
  // the next Add would pick it again.
  EXPECT_EQ(grid.GetRows(2)->Add(u""), 1);
  EXPECT_EQ(grid.GetCells(1, 2), u" ");

  // Calling through TStrings shows that code knowing only the base class is refused as well.
  for (auto* strings : {static_cast<TStrings*>(grid.GetCols(0)), static_cast<TStrings*>(grid.GetRows(1))}) {
    try {
      strings->Delete(0);
      ADD_FAILURE();
    } catch (const EInvalidGridOperation& e) {
      EXPECT_EQ(e.Message(), u"Cannot insert or delete rows from grid");
    }
    EXPECT_THROW(strings->Insert(0, u"a"), EInvalidGridOperation);
  }
}

TEST_F(StringGridTest, AssignCopiesAsManyItemsAsFitAndClearBlanksARowOrColumn) {
  TKVclStringGrid grid(nullptr);
  TStringList source;
  for (const char16_t* text : {u"a", u"b", u"c", u"d", u"e", u"f", u"g"}) source.Add(text);
  // Seven items meet five columns: "a" to "e" land in columns 0 to 4, while "f" and "g" are
  // dropped without an error.
  grid.SetRows(1, source);
  EXPECT_EQ(grid.GetCells(4, 1), u"e");
  EXPECT_EQ(grid.GetCells(5, 1), u"");  // five columns only
  int object = 0;
  // An object is set as well, to show that Clear drops objects together with texts.
  grid.SetObjects(2, 1, &object);
  grid.GetRows(1)->Clear();
  for (int col = 0; col < 5; ++col) EXPECT_EQ(grid.GetCells(col, 1), u"");
  EXPECT_EQ(grid.GetObjects(2, 1), nullptr);

  grid.SetCols(2, source);
  EXPECT_EQ(grid.GetCells(2, 4), u"e");
  grid.GetCols(2)->Clear();
  EXPECT_EQ(grid.GetCells(2, 4), u"");
}

TEST_F(StringGridTest, AnUpdateOfARowListRepaintsOnceAtItsEnd) {
  TCountingStringGrid& grid = MakeStringGrid();
  grid.SetCells(1, 1, u"a");
  EXPECT_GT(grid.CellRepaints, 0);
  // The write above has already been counted, so both counters start again from zero before the
  // update begins.
  grid.CellRepaints = 0;
  grid.GridRepaints = 0;
  grid.GetRows(1)->BeginUpdate();
  // Written through the grid and not through the list, yet held back too, because the cell lies in
  // the row being updated.
  grid.SetCells(2, 1, u"b");
  grid.GetRows(1)->Put(3, u"c");
  EXPECT_EQ(grid.CellRepaints, 0);
  EXPECT_EQ(grid.GridRepaints, 0);
  grid.GetRows(1)->EndUpdate();
  EXPECT_EQ(grid.GridRepaints, 1);
  EXPECT_EQ(grid.CellRepaints, 0);

  // Under the grid's own update counter the repaint waits for the grid.
  grid.GridRepaints = 0;
  grid.BeginUpdate();
  grid.GetRows(1)->BeginUpdate();
  grid.SetCells(2, 1, u"d");
  // The list's update ends here, but the grid's own counter is still raised, so the repaint comes
  // only with the grid's EndUpdate.
  grid.GetRows(1)->EndUpdate();
  EXPECT_EQ(grid.GridRepaints, 0);
  grid.EndUpdate();
  EXPECT_EQ(grid.GridRepaints, 1);
}

TEST_F(StringGridTest, TheEditorWritesOnEveryChangeWithoutReloadingAndCodeReloadsIt) {
  TCountingStringGrid& grid = MakeStringGrid();
  AddOptions(grid, {goEditing});
  std::vector<String> written;
  grid.OnSetEditText = [&](TObject*, int ACol, int ARow, const String& AValue) {
    EXPECT_EQ(ACol, 1);
    EXPECT_EQ(ARow, 1);
    written.push_back(AValue);
  };
  grid.SetCells(1, 1, u"ab");
  Focus();
  grid.ShowEditor();
  TKVclInplaceEdit* editor = grid.InplaceEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->Text(), u"ab");
  // Drops the selection first; with "ab" selected, the typed "c" would replace it instead of
  // following it.
  editor->Deselect();
  TKeyInjector::TypeText(u"c");
  EXPECT_EQ(grid.GetCells(1, 1), u"abc");
  EXPECT_EQ(editor->Text(), u"abc");
  EXPECT_EQ(editor->SelStart(), 3);  // not reloaded: the caret stays after the typed character
  EXPECT_EQ(written.back(), u"abc");

  grid.SetCells(1, 1, u"from code");
  EXPECT_EQ(editor->Text(), u"from code");
  EXPECT_EQ(editor->SelLength(), 9);  // reloaded: all selected
}

TEST_F(StringGridTest, TextStandsFiveFromTheLeftFiveFromTheRightOrCentred) {
  // Five columns of 100 pixels and a line of 1 each take 505, so 520 shows all the aligned cells.
  TCountingStringGrid& grid = MakeStringGrid(520, 200);
  grid.SetDefaultColWidth(100);
  grid.SetColAlignments(1, taLeftJustify);
  grid.SetColAlignments(2, taRightJustify);
  grid.SetColAlignments(3, taCenter);
  grid.SetCells(1, 1, u"left");
  grid.SetCells(2, 1, u"right");
  grid.SetCells(3, 1, u"mid");
  const auto context = Paint();
  // Uses the grid's font so that the measured widths match those the grid aligned by.
  TCanvas measure;
  measure.SetContext(TDeviceContext::Create(10, 10));
  measure.Font().Assign(&grid.Font());
  for (const auto& [col, text] : {std::pair{1, u"left"}, std::pair{2, u"right"}, std::pair{3, u"mid"}}) {
    SCOPED_TRACE(col);
    const TRect cell = grid.CellRect(col, 1);
    const TCanvasCall call = TextOf(context, text);
    // Stops here when TextOf found nothing, since its empty call has no Args to index.
    ASSERT_EQ(call.Args.size(), 6u);
    EXPECT_EQ(call.Args[0], cell.Left + 1);  // clipped to the cell shrunk by one pixel
    EXPECT_EQ(call.Args[2], cell.Right - 1);
    const int width = measure.TextWidth(text);
    // For a text 30 pixels wide in cells of 100: column 1 starts at 101, so the text stands at
    // 107; column 2 ends at 302, giving 301 - 30 - 5 = 266; column 3 starts at 303, giving 304 +
    // (98 - 30) / 2 = 338.
    const int expected = col == 1   ? cell.Left + 1 + 5
                         : col == 2 ? cell.Right - 1 - width - 5
                                    : cell.Left + 1 + (cell.Width() - 2 - width) / 2;
    EXPECT_EQ(call.Args[4], expected);
    EXPECT_EQ(call.Args[5], cell.Top + 1 + (cell.Height() - 2 - measure.TextHeight(text)) / 2);
  }
}

TEST_F(StringGridTest, AnOnDrawCellHandlerReplacesTheTextButNotTheBackground) {
  TCountingStringGrid& grid = MakeStringGrid();
  grid.SetCells(1, 1, u"hidden");
  std::vector<TRect> drawn;
  grid.OnDrawCell = [&](TObject*, int ACol, int ARow, const TRect& ARect, TGridDrawState) {
    if (ACol == 1 && ARow == 1) drawn.push_back(ARect);
  };
  const auto context = Paint();
  ASSERT_EQ(drawn.size(), 1u);
  TRect shrunk = grid.CellRect(1, 1);
  shrunk.Inflate(-1, -1);
  EXPECT_EQ(drawn[0], shrunk);
  for (const TCanvasCall& call : CallsNamed(context, u"TextRect")) EXPECT_NE(call.Text, u"hidden");
  // Three pixels in from the corner lies inside the rectangle left to the handler, which paints
  // nothing, so the colour there is the background the grid filled in.
  EXPECT_EQ(PixelToColor(context->Surface().RawPixel(grid.CellRect(1, 1).Left + 3, grid.CellRect(1, 1).Top + 3)),
            ColorToRGB(grid.InternalColor()));

  // Without default drawing the draw grid's event gets the whole cell.
  drawn.clear();
  grid.SetDefaultDrawing(false);
  Paint();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0], grid.CellRect(1, 1));
}

TEST_F(StringGridTest, MovingColumnsAndRowsMovesTheCellsAndTellsTheEvents) {
  TKVclStringGrid grid(nullptr);
  for (int col = 0; col < 5; ++col) grid.SetCells(col, 1, String(1, static_cast<char16_t>(u'a' + col)));
  std::vector<std::pair<int, int>> moves;
  grid.OnColumnMoved = [&](TObject*, int AFrom, int ATo) { moves.emplace_back(AFrom, ATo); };
  // Row moves are stored negated so that one list holds both kinds in order and still tells them
  // apart.
  grid.OnRowMoved = [&](TObject*, int AFrom, int ATo) { moves.emplace_back(-AFrom, -ATo); };
  grid.MoveColumn(1, 3);
  // "b" is taken out of column 1 and put in at 3, so "c" and "d" each move one column left.
  EXPECT_EQ(grid.GetRows(1)->GetTextStr(), u"a\r\nc\r\nd\r\nb\r\ne\r\n");
  grid.MoveRow(1, 4);
  EXPECT_EQ(grid.GetCells(0, 4), u"a");
  // Row 2, which was empty, has moved up into the place of row 1.
  EXPECT_EQ(grid.GetCells(0, 1), u"");
  EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{1, 3}, {-1, -4}}));
}

TEST_F(StringGridTest, DrawGridEventsAnswerForTheHooks) {
  TKVclDrawGrid grid(nullptr);
  grid.OnSelectCell = [](TObject*, int ACol, int, bool& ACanSelect) { ACanSelect = ACol != 2; };
  grid.OnGetEditText = [](TObject*, int ACol, int ARow, String& AValue) { AValue = IntToStr(ACol * 10 + ARow); };
  grid.SetCol(2);
  // The handler refuses column 2, so the current column stays where it was.
  EXPECT_EQ(grid.Col(), 1);
  grid.SetCol(3);
  EXPECT_EQ(grid.Col(), 3);
  int topLeft = 0;
  struct TCounter {
    int* Count;
    void Changed(void*) { ++*Count; }
  } counter{&topLeft};
  grid.OnTopLeftChanged = TNotifyEvent::Of<&TCounter::Changed>(&counter);
  grid.SetTopRow(2);
  EXPECT_EQ(topLeft, 1);
}

TEST_F(StringGridTest, RendersTextFixedCellsASelectionAndTheEditor) {
  TCountingStringGrid& grid = MakeStringGrid(420, 200);
  grid.SetBorderStyle(bsSingle);
  AddOptions(grid, {goEditing, goAlwaysShowEditor});
  grid.SetColCount(6);
  grid.SetRowCount(8);
  grid.SetColAlignments(2, taRightJustify);
  grid.SetColAlignments(3, taCenter);
  const char16_t* titles[] = {u"", u"Name", u"Amount", u"State", u"Note", u"More"};
  for (int col = 0; col < 6; ++col) grid.SetCells(col, 0, titles[col]);
  for (int row = 1; row < 8; ++row) {
    grid.SetCells(0, row, IntToStr(row));
    grid.SetCells(1, row, u"Item " + IntToStr(row));
    grid.SetCells(2, row, IntToStr(row * 125) + u".00");
    grid.SetCells(3, row, row % 2 == 0 ? u"open" : u"paid");
  }
  Focus();
  // Columns 1 to 2 and rows 3 to 5 are selected, which makes (2, 5) the cell the editor must
  // cover. Row 5 ends at 6 * 25 = 150 pixels, so it is in view without scrolling.
  grid.SetSelection(GridRect(1, 3, 2, 5));  // the current cell at the bottom right
  grid.ShowEditor();
  ASSERT_NE(grid.InplaceEditor(), nullptr);
  EXPECT_TRUE(grid.InplaceEditor()->Visible());
  EXPECT_EQ(grid.InplaceEditor()->BoundsRect(), grid.CellRect(2, 5));
  const ScopedTempFolder folder;
  // The picture is not compared with anything; this step only has to run through with the editor
  // showing.
  RenderFormToPng(*fForm, folder.Name() + u"/kx-string-grid.png");
}

}  // namespace
}  // namespace kx::test
