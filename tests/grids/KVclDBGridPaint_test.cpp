#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "DBGridTestSupport.h"
#include "grids/KVclDBGrids.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Themes.h"
#include "platform/ui/Input.h"

namespace kx::test {
namespace {

// A grid whose rows answer indicator kinds from a table and whose titles take a given colour
// under the style services.
class TPaintGrid : public TTestDBGrid {
 public:
  using TTestDBGrid::TTestDBGrid;
  std::map<int, int> Kinds;  // data row -> kind
  TColor TitleFontColor = clNone;

 protected:
  void GetIndicatorKind(int ARow, TRect&, int& AKind) override {
    auto it = Kinds.find(ARow - TitleOffset());
    if (it != Kinds.end()) AKind = it->second;
  }
  TColor GetStyledTitleFontColor(TColumn*) override { return TitleFontColor; }
};

class TNotSystemStyle : public TSystemStyleServices {
 public:
  String Name() const override { return u"Not the system"; }
  bool IsSystemStyle() const override { return false; }
};

class DBGridPaintTest : public DBGridTest {
 protected:
  TPaintGrid& PaintGrid(int AWidth = 400, int AHeight = 260) {
    auto* grid = new TPaintGrid(fForm.get());
    fGrid = grid;
    grid->SetBorderStyle(bsNone);
    grid->SetParent(fForm.get());
    grid->SetBounds(10, 10, AWidth, AHeight);
    fForm->Show();
    fForm->HandleNeeded();
    grid->SetDataSource(fSource.get());
    return *grid;
  }
  std::vector<TCanvasCall> RecordPaint() {
    auto context = TDeviceContext::Create(fGrid->Width(), fGrid->Height());
    context->SetRecording(true);
    fGrid->PaintTo(context.get(), 0, 0);
    return context->Calls();
  }
  // The last text written with AText.
  static const TCanvasCall* TextCall(const std::vector<TCanvasCall>& ACalls, StringView AText) {
    const TCanvasCall* found = nullptr;
    for (const TCanvasCall& call : ACalls)
      if ((call.Operation == u"TextRect" || call.Operation == u"TextOut") && call.Text == AText) found = &call;
    return found;
  }
};

TEST_F(DBGridPaintTest, IndicatorKindsPickTheirImages) {
  OpenData(8);
  TPaintGrid& grid = PaintGrid();
  fData->SetRecNo(1);  // data row 0 current
  // Row 0: current without kind; 1: no kind; 2: selected; 3: selected current; 4: inserted (not
  // current, so not shown); 5: a kind out of range on a selected row.
  grid.Kinds = {{2, 3}, {3, 4}, {4, 2}, {5, 7}};
  std::map<int, int> images;  // data row -> image
  for (const TCanvasCall& call : RecordPaint()) {
    if (call.Operation != u"ImageListDraw") continue;
    for (int row = 0; row < 8; ++row) {
      const TRect cell = grid.CellRect(0, row + grid.TitleOffset());
      if (call.Args[1] >= cell.Top && call.Args[1] < cell.Bottom) images[row] = call.Args[2];
    }
  }
  EXPECT_EQ(images, (std::map<int, int>{{0, 0}, {2, 3}, {3, 4}, {5, 0}}));

  TNotSystemStyle style;
  TStyleManager::SetStyle(&style);
  int drawn = 0;
  for (const TCanvasCall& call : RecordPaint()) drawn += call.Operation == u"ImageListDraw" ? 1 : 0;
  TStyleManager::SetStyle(u"Windows");
  EXPECT_EQ(drawn, 0);
}

TEST_F(DBGridPaintTest, TitleCaptionLeavesRoomForTheSortMarker) {
  OpenData(2);
  TPaintGrid& grid = PaintGrid();
  TColumn* column = grid.Columns()[1];
  column->Title()->SetCaption(u"A caption far wider than the rectangle it is given here");
  const TRect title = Rect(10, 0, 110, 20);
  struct Case {
    TAlignment Alignment;
    bool Marker;
    int Left, Right;
  };
  const Case cases[] = {
      {taLeftJustify, false, 13, 107}, {taLeftJustify, true, 13, 94},  {taRightJustify, false, 13, 107},
      {taRightJustify, true, 13, 94},  {taCenter, false, 13, 107},     {taCenter, true, 13, 94},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.Alignment) << c.Marker);
    column->SetAlignment(c.Alignment);
    const TGridDrawState state = c.Marker ? TGridDrawState{gdFixed, gdSortMarker} : TGridDrawState{gdFixed};
    const TRect text = grid.CalcTitleTextRect(1, title, state);
    EXPECT_EQ(text.Left, c.Left);
    EXPECT_EQ(text.Right, c.Right);
  }
  // A short right-aligned caption ends the same 3 pixels (plus the marker) before the edge.
  column->Title()->SetCaption(u"Id");
  column->SetAlignment(taRightJustify);
  const int width = grid.Canvas().TextWidth(u"Id");
  EXPECT_EQ(grid.CalcTitleTextRect(1, title, {gdSortMarker}), Rect(94 - width, 0, 94, 20));
  // No column there: the rectangle comes back as it was.
  EXPECT_EQ(grid.CalcTitleTextRect(7, title, {gdSortMarker}), title);
}

TEST_F(DBGridPaintTest, CellTextsKeepTheirOffsetsFromTheEdges) {
  OpenData(3);
  TPaintGrid& grid = PaintGrid();
  const std::vector<TCanvasCall> calls = RecordPaint();
  const int dx = grid.Canvas().TextWidth(u" ") + 2;
  // ID is an integer field: right-aligned, ending DX + 3 pixels before the cell's right edge.
  const TCanvasCall* id = TextCall(calls, u"2");
  ASSERT_NE(id, nullptr);
  const TRect idCell = grid.CellRect(1, grid.TitleOffset() + 1);
  EXPECT_EQ(id->Args[4] + grid.Canvas().TextWidth(u"2"), idCell.Right - dx - 3);
  // Name is left-aligned: DX from the left edge.
  const TCanvasCall* name = TextCall(calls, u"Row 2");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->Args[4], grid.CellRect(2, grid.TitleOffset() + 1).Left + dx);
}

void RefuseText(void*, TField*, String&, bool) { throw Exception(u"The value cannot be shown"); }

TEST_F(DBGridPaintTest, AValueThatCannotBeShownShowsWhy) {
  OpenData(2);
  fData->FieldByName(u"City")->OnGetText = TFieldGetTextEvent(&RefuseText, nullptr);
  PaintGrid();
  const std::vector<TCanvasCall> calls = RecordPaint();
  EXPECT_NE(TextCall(calls, u"The value cannot be shown"), nullptr);
}

TEST_F(DBGridPaintTest, TitleFontColoursUnderTheStyleServicesArePlainColours) {
  OpenData(2);
  TPaintGrid& grid = PaintGrid();
  struct Case {
    TColor Given, Drawn;
  };
  for (const Case& c : {Case{clWindowText, clBlack}, Case{clNone, clBlack}, Case{0x0000C0, 0x0000C0}}) {
    SCOPED_TRACE(c.Given);
    grid.TitleFontColor = c.Given;
    const std::vector<TCanvasCall> calls = RecordPaint();
    const TCanvasCall* caption = TextCall(calls, u"Name");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->FontColor, c.Drawn);
  }
}

TEST_F(DBGridPaintTest, TheExpandButtonTurnsItsArrowAndTogglesTheObjectField) {
  fData->FieldDefs().Add(u"ID", ftInteger);
  TFieldDef* address = fData->FieldDefs().Add(u"Address", ftADT);
  address->ChildDefs().Add(u"Street", ftString, 16);
  address->ChildDefs().Add(u"City", ftString, 10);
  fData->SetObjectView(true);
  fData->Open();
  fData->AppendRecord({1});
  TPaintGrid& grid = PaintGrid(400, 160);
  FocusGrid();
  TColumn* parent = nullptr;
  for (int i = 0; i < grid.Columns().Count(); ++i)
    if (grid.Columns()[i]->Expandable()) parent = grid.Columns()[i];
  ASSERT_NE(parent, nullptr);
  // The arrow's tip is the middle point of its triangle: right of the others when it points right.
  const auto pointsRight = [&]() -> int {
    for (const TCanvasCall& call : RecordPaint())
      if (call.Operation == u"Polygon" && call.Args.size() == 6) return call.Args[2] > call.Args[0] ? 1 : 0;
    return -1;
  };
  ASSERT_TRUE(parent->Expanded());
  EXPECT_EQ(pointsRight(), 0);
  // The band of the expanded field ends over its last child; a click on the button collapses it.
  int last = parent->Index();
  for (int i = parent->Index() + 1; i < grid.Columns().Count(); ++i)
    if (grid.Columns()[i]->ParentColumn() == parent) last = i;
  const TRect title = grid.CellRect(grid.DataToRawColumn(last), 0);
  TMouseInjector::Click(grid.ClientToScreen(Point(title.Right - 9, (title.Top + title.Bottom) / 2)));
  EXPECT_FALSE(parent->Expanded());
  EXPECT_EQ(pointsRight(), 1);
}

}  // namespace
}  // namespace kx::test
