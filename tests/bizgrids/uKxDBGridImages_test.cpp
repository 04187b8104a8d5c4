// The business data grid's pictures: the shared sort arrows and the unit's registration, the
// image column, the record indicator of selected rows and the hot title cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bizgrids/BizGridsTestSupport.h"
#include "controls/uKCLImageList.h"
#include "fakes/ArrayDataSet.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/ui/Input.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/Resources.h"
#include "platform/gfx/Themes.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Messages.h"

namespace kx::test {
namespace {

constexpr TColor kFirst = 0x2040C0;
constexpr TColor kSecond = 0x20A040;
constexpr TColor kThird = 0xC04020;

// The grid with its indicator query and mouse moves opened up, and the areas it invalidates.
class TPictureGrid : public TTestKxDBGrid {
 public:
  using TTestKxDBGrid::TTestKxDBGrid;
  using TKxDBGrid::GetIndicatorKind;
  using TKxDBGrid::MouseMove;
  std::vector<TRect> invalidated;

 protected:
  void InvalidateGridArea(const TRect& ARect) override {
    invalidated.push_back(ARect);
    TTestKxDBGrid::InvalidateGridArea(ARect);
  }
};

// A strip of ACount 16 x 16 squares in the given colours, as an opaque bitmap.
std::unique_ptr<TBitmap> Strip(const std::vector<TColor>& AColors) {
  auto strip = std::make_unique<TBitmap>(16 * static_cast<int>(AColors.size()), 16);
  for (std::size_t i = 0; i < AColors.size(); ++i) {
    strip->Canvas().Brush().SetColor(AColors[i]);
    const int left = 16 * static_cast<int>(i);
    strip->Canvas().FillRect(TRect{left, 0, left + 16, 16});
  }
  return strip;
}

class KxDBGridPictures : public BizGridTest {
 protected:
  void SetUp() override {
    BizGridTest::SetUp();
    fData.FieldDefs().Add(u"NAME", ftString, 20);
    fData.FieldDefs().Add(u"PIC", ftInteger);
    fData.Open();
    fData.AppendRecord({String(u"none"), 0});
    fData.AppendRecord({String(u"second"), 2});
    fData.AppendRecord({String(u"beyond"), 9});
    fData.First();
    fSource->SetDataSet(&fData);
    fImages = new TImageList(fForm.get(), 16, 16);
    const std::unique_ptr<TBitmap> strip = Strip({kFirst, kSecond, kThird});
    fImages->Add(strip.get(), nullptr);
  }
  void TearDown() override {
    fSource->SetDataSet(nullptr);
    BizGridTest::TearDown();
  }
  TPictureGrid& MakePictureGrid() {
    auto* grid = new TPictureGrid(fForm.get());
    fGrid = grid;
    grid->SetParent(fForm.get());
    grid->SetBounds(10, 10, 400, 200);
    fForm->Show();
    fForm->HandleNeeded();
    grid->SetDataSource(fSource.get());
    AddColumn(u"NAME", u"Názov");
    AddColumn(u"PIC", u"Obrázok");
    return *grid;
  }
  static TColor At(const TDeviceContext& AContext, int X, int Y) {
    return PixelToColor(AContext.Surface().RawPixel(X, Y)) & 0xFFFFFF;
  }
  std::shared_ptr<TDeviceContext> Paint(TKxDBGrid& AGrid) {
    auto context = TDeviceContext::Create(AGrid.Width(), AGrid.Height());
    AGrid.PaintTo(context.get(), 0, 0);
    return context;
  }

  test::TArrayDataSet fData;
  TImageList* fImages = nullptr;
};

// ---- Shared sort arrows and the unit's registration ----

TEST_F(KxDBGridPictures, TheSortArrowsAreTheNineSquaresOfTheStripInSystemColours) {
  MakePictureGrid();
  TKCLImageList* arrows = CFxUtilityImages::Images();
  ASSERT_NE(arrows, nullptr);
  EXPECT_EQ(arrows->Count(), 9);
  EXPECT_EQ(arrows->Width(), 16);
  EXPECT_EQ(arrows->Height(), 16);
  TBitmap up;
  ASSERT_TRUE(arrows->GetBitmap(0, up));
  // The strip's top-left colour (its white) is the transparent one; the body is button text.
  EXPECT_EQ(up.ScanLine(0)[3], 0);
  EXPECT_EQ(up.ScanLine(9)[8 * 4 + 3], 255);
  EXPECT_EQ(up.Pixel(8, 9), ColorToRGB(clBtnText));
  TBitmap greyed;
  ASSERT_TRUE(arrows->GetBitmap(4, greyed));
  EXPECT_EQ(greyed.Pixel(8, 9), ColorToRGB(clBtnShadow));
}

TEST_F(KxDBGridPictures, AMissingOrBrokenStripIsAProgrammingErrorAndColoursReloadTheArrows) {
  TPictureGrid& grid = MakePictureGrid();
  const auto restore = [] {
    ResetAddedResources();
    CFxUtilityImages::LoadSortArrows();
  };
  try {
    // A strip of two squares replaces the module's picture: a colour change loads it.
    TPngImage two;
    const std::unique_ptr<TBitmap> strip = Strip({clBlack, clWhite});
    two.Assign(strip.get());
    TBytesStream bytes;
    two.SaveToStream(bytes);
    const TBytes& written = bytes.Bytes();
    AddResource(SKxSortArrowsResource, rkRCData, TBytes(written.begin(), written.begin() + bytes.Size()));
    grid.Perform(CM_SYSCOLORCHANGE, 0, 0);
    EXPECT_EQ(CFxUtilityImages::Images()->Count(), 2);

    AddResource(SKxSortArrowsResource, rkBitmap, TBytes{'B', 'M', 0, 0});
    try {
      CFxUtilityImages::LoadSortArrows();
      ADD_FAILURE() << "a broken strip was loaded";
    } catch (const EAssertionFailed& e) {
      EXPECT_TRUE(e.Message().starts_with(SKxSortArrowsMissing)) << StringToUtf8(e.Message());
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  EXPECT_EQ(CFxUtilityImages::Images()->Count(), 9);
}

TEST_F(KxDBGridPictures, TheUnitRegistersItsClassesForStreamingWhileItRuns) {
  // The first grid starts the unit; the fixture's shut-down would end it.
  MakePictureGrid();
  EXPECT_EQ(GetClass(u"TKxDBGrid"), &TKxDBGrid::StaticClassInfo());
  EXPECT_EQ(GetClass(u"tkxdbgridcolumns"), &TKxDBGridColumns::StaticClassInfo());
  EXPECT_EQ(GetClass(u"TKxColExtender"), &TKxColExtender::StaticClassInfo());
  TComponent* made = CreateRegisteredComponent(u"TKxDBGrid", fForm.get());
  EXPECT_NE(dynamic_cast<TKxDBGrid*>(made), nullptr);
  delete made;
  EXPECT_NE(CFxUtilityImages::Images(), nullptr);
  FinalizeKxDBGrid();
  EXPECT_EQ(GetClass(u"TKxDBGrid"), nullptr);
  EXPECT_EQ(CreateRegisteredComponent(u"TKxDBGrid", fForm.get()), nullptr);
  EXPECT_EQ(CFxUtilityImages::Images(), nullptr);
}

// ---- Image column ----

TEST_F(KxDBGridPictures, TheImageColumnExistsWhileBothTheListAndTheFieldAreSet) {
  TPictureGrid& grid = MakePictureGrid();
  const int fixed = grid.FixedCols();
  const int offset = grid.GetIndicatorOffset();
  grid.SetImages(fImages);
  EXPECT_EQ(grid.ImageColumn(), nullptr);
  EXPECT_EQ(grid.Columns().Count(), 2);

  grid.SetImageFieldName(u"PIC");
  ASSERT_NE(grid.ImageColumn(), nullptr);
  EXPECT_EQ(grid.Columns()[0], grid.ImageColumn());
  EXPECT_EQ(grid.Columns()[1]->FieldName(), u"NAME");
  EXPECT_EQ(grid.GetIndicatorOffset(), offset + 1);
  EXPECT_EQ(grid.FixedCols(), fixed + 1);
  EXPECT_EQ(grid.GetOffs(), 2);  // both line options are on
  EXPECT_EQ(grid.ImageColumn()->Width(), 16 + 2);

  // Taken out of the columns by anyone, it is forgotten; a new name makes it again.
  grid.Columns().Delete(0);
  EXPECT_EQ(grid.ImageColumn(), nullptr);
  EXPECT_EQ(grid.GetIndicatorOffset(), offset);
  grid.SetImageFieldName(u"NAME");
  grid.SetImageFieldName(u"PIC");
  EXPECT_EQ(grid.Columns()[0], grid.ImageColumn());
  EXPECT_EQ(grid.Columns().Count(), 3);

  // Freeing the list takes the column away.
  delete fImages;
  fImages = nullptr;
  EXPECT_EQ(grid.Images(), nullptr);
  EXPECT_EQ(grid.ImageColumn(), nullptr);
  EXPECT_EQ(grid.Columns().Count(), 2);
  EXPECT_EQ(grid.FixedCols(), fixed);

  TDBGridOptions options = grid.Options();
  grid.SetOptions(options.Exclude(dgRowLines));
  EXPECT_EQ(grid.GetOffs(), 0);
}

// A grid of generated columns keeps them when the (stored) image column comes: a click on the
// name still lands in the name's column.
TEST_F(KxDBGridPictures, AnImageColumnBesideGeneratedColumnsKeepsThem) {
  auto* grid = new TPictureGrid(fForm.get());
  fGrid = grid;
  grid->SetParent(fForm.get());
  grid->SetBounds(10, 10, 400, 200);
  fForm->Show();
  fForm->HandleNeeded();
  grid->SetDataSource(fSource.get());
  ASSERT_EQ(grid->Columns().State(), csDefault);
  const int generated = grid->Columns().Count();
  ASSERT_GT(generated, 0);
  grid->SetImages(fImages);
  grid->SetImageFieldName(u"PIC");
  ASSERT_NE(grid->ImageColumn(), nullptr);
  EXPECT_EQ(grid->Columns().Count(), generated + 1) << "the generated columns stay beside the image column";
  int name = -1;
  for (int i = 0; i < grid->Columns().Count(); ++i)
    if (grid->Columns()[i]->FieldName() == u"NAME") name = i;
  ASSERT_GE(name, 0);
  const TRect cell = grid->CellRect(grid->DataToRawColumn(name), grid->TitleOffset());
  grid->SetFocus();
  TMouseInjector::Click(grid->ClientToScreen(Point(cell.Left + 4, cell.Top + 4)));
  ASSERT_NE(grid->SelectedField(), nullptr);
  EXPECT_EQ(grid->SelectedField()->FieldName(), u"NAME");
}

TEST_F(KxDBGridPictures, ImageCellsShowThePictureOfTheirNumberLimitedToTheList) {
  TPictureGrid& grid = MakePictureGrid();
  grid.SetImages(fImages);
  grid.SetImageFieldName(u"PIC");
  const auto context = Paint(grid);
  const int col = grid.IndicatorOffset();
  const auto centre = [&](int ARow) {
    const TRect cell = grid.CellRect(col, grid.TitleOffset() + ARow);
    return At(*context, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
  };
  // 0: the background only; 2: the second picture; 9: beyond the list, the last one.
  EXPECT_NE(centre(0), kFirst);
  EXPECT_NE(centre(0), kSecond);
  EXPECT_NE(centre(0), kThird);
  EXPECT_EQ(centre(1), kSecond);
  EXPECT_EQ(centre(2), kThird);
  // The first data column is still the name, right after the pictures.
  EXPECT_EQ(grid.Columns()[1]->FieldName(), u"NAME");

  // The field must exist.
  grid.SetImageFieldName(u"NOPE");
  auto again = TDeviceContext::Create(grid.Width(), grid.Height());
  EXPECT_THROW(grid.PaintTo(again.get(), 0, 0), Exception);
  grid.SetImageFieldName(u"PIC");
}

TEST_F(KxDBGridPictures, DrawingAnImageCentresItAndFillsAFixedCell) {
  TPictureGrid& grid = MakePictureGrid();
  TCanvas canvas(TDeviceContext::Create(60, 60));
  canvas.Brush().SetColor(clWhite);
  canvas.FillRect(TRect{0, 0, 60, 60});
  grid.DrawImage(canvas, TRect{10, 10, 40, 30}, 1, false);  // no list yet: nothing
  EXPECT_EQ(canvas.Pixel(25, 20), clWhite);
  grid.SetImages(fImages);
  grid.DrawImage(canvas, TRect{10, 10, 40, 30}, 1, false);
  // x = 10 + (30 - 16) / 2 = 17, y = (10 + 30 - 16) / 2 = 12.
  EXPECT_EQ(canvas.Pixel(17, 12), kFirst);
  EXPECT_EQ(canvas.Pixel(32, 27), kFirst);
  EXPECT_EQ(canvas.Pixel(16, 12), clWhite);
  EXPECT_EQ(canvas.Pixel(33, 27), clWhite);
  // A fixed cell is filled first, one pixel wider on every side for a picture (no custom style).
  canvas.Brush().SetColor(clWhite);
  canvas.FillRect(TRect{0, 0, 60, 60});
  const TColor brush = canvas.Brush().Color();
  grid.DrawImage(canvas, TRect{10, 10, 40, 30}, 1, true);
  const TColor gridColour = StyleServices().GetStyleColor(scGrid);
  EXPECT_EQ(canvas.Pixel(9, 9), ColorToRGB(gridColour));
  EXPECT_EQ(canvas.Pixel(8, 8), clWhite);
  EXPECT_EQ(canvas.Brush().Color(), brush);
  canvas.Brush().SetColor(clWhite);
  canvas.FillRect(TRect{0, 0, 60, 60});
  grid.DrawImage(canvas, TRect{10, 10, 40, 30}, 0, true);
  EXPECT_EQ(canvas.Pixel(10, 10), ColorToRGB(gridColour));
  EXPECT_EQ(canvas.Pixel(9, 9), clWhite);
}

// ---- Record indicator ----

TEST_F(KxDBGridPictures, IndicatorIndexesByStateAndSelection) {
  TPictureGrid& grid = MakePictureGrid();
  const auto kind = [&](int ADataRow) {
    TRect rect{0, 0, 20, 20};
    int index = 99;
    grid.GetIndicatorKind(grid.TitleOffset() + ADataRow, rect, index);
    EXPECT_EQ(rect, (TRect{1, 1, 19, 19}));
    return index;
  };
  EXPECT_EQ(kind(0), 0);
  EXPECT_EQ(kind(1), -1);
  fData.Edit();
  EXPECT_EQ(kind(0), 1);
  fData.Cancel();
  fData.Append();
  const int inserted = grid.DataLink()->ActiveRecord();
  EXPECT_EQ(kind(inserted), 2);
  fData.Cancel();

  // Selected rows of a multi-select grid: 4 for the active one, 3 for the others.
  grid.SetMultiSelect(true);
  fData.First();
  grid.SelectedRows().SetCurrentRowSelected(true);
  fData.Next();
  fData.Next();
  grid.SelectedRows().SetCurrentRowSelected(true);
  const int active = grid.DataLink()->ActiveRecord();
  EXPECT_EQ(kind(active), 4);
  EXPECT_EQ(kind(0), 3);
  EXPECT_EQ(kind(1), -1);
  EXPECT_EQ(grid.DataLink()->ActiveRecord(), active);
  grid.SetMultiSelect(false);
  EXPECT_EQ(kind(active), 0);
}

// ---- Hot title cell ----

TEST_F(KxDBGridPictures, TheHotTitleCellRepaintsTheMarkerEnds) {
  TPictureGrid& grid = MakePictureGrid();
  const auto markerEnd = [&](int ACol, int ARow) {
    TRect box = grid.BoxRect(ACol, ARow, ACol, ARow);
    box.Left = box.Right - 10;
    return box;
  };
  const auto centreOf = [&](int ACol, int ARow) {
    const TRect cell = grid.CellRect(ACol, ARow);
    return TPoint{(cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2};
  };
  const auto invalidated = [&](const TRect& ARect) {
    return std::find(grid.invalidated.begin(), grid.invalidated.end(), ARect) != grid.invalidated.end();
  };
  const int first = grid.IndicatorOffset();
  TPoint p = centreOf(first, 0);
  grid.MouseMove({}, p.X, p.Y);
  EXPECT_EQ(grid.MouseCell().X, first);
  EXPECT_EQ(grid.MouseCell().Y, 0);
  EXPECT_TRUE(grid.MouseCellPainted());
  EXPECT_TRUE(invalidated(markerEnd(first, 0)));

  // Another title: both ends.
  grid.invalidated.clear();
  p = centreOf(first + 1, 0);
  grid.MouseMove({}, p.X, p.Y);
  EXPECT_EQ(grid.MouseCell().X, first + 1);
  EXPECT_TRUE(invalidated(markerEnd(first, 0)));
  EXPECT_TRUE(invalidated(markerEnd(first + 1, 0)));

  // A data cell: no title is hot any more; the title cell stays remembered.
  grid.invalidated.clear();
  p = centreOf(first, 2);
  grid.MouseMove({}, p.X, p.Y);
  EXPECT_FALSE(grid.MouseCellPainted());
  EXPECT_EQ(grid.MouseCell().X, first + 1);
  EXPECT_TRUE(invalidated(markerEnd(first + 1, 0)));
  EXPECT_TRUE(invalidated(markerEnd(first, 2)));
  // The indicator's title is no data column.
  p = centreOf(0, 0);
  grid.MouseMove({}, p.X, p.Y);
  EXPECT_FALSE(grid.MouseCellPainted());

  // Leaving the grid forgets the cell and repaints the hot one.
  p = centreOf(first, 0);
  grid.MouseMove({}, p.X, p.Y);
  grid.invalidated.clear();
  grid.Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(grid.MouseCell().X, -1);
  EXPECT_EQ(grid.MouseCell().Y, -1);
  EXPECT_FALSE(grid.MouseCellPainted());
  EXPECT_TRUE(invalidated(markerEnd(first, 0)));
  grid.invalidated.clear();
  grid.Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_TRUE(grid.invalidated.empty());

  // Without styles the grid does not follow the titles.
  auto* system = dynamic_cast<TSystemStyleServices*>(&StyleServices());
  ASSERT_NE(system, nullptr);
  system->SetEnabled(false);
  grid.MouseMove({}, p.X, p.Y);
  system->SetEnabled(true);
  EXPECT_EQ(grid.MouseCell().X, -1);
  EXPECT_FALSE(grid.MouseCellPainted());
}

}  // namespace
}  // namespace kx::test
