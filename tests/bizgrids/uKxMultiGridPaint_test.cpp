// The multi-column grid's painting, checked at pixels of an offscreen paint and rendered to a PNG.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "bizgrids/uKxMultiGrid.h"
#include "bizgrids/uKxMultiGridColors.h"
#include "controls/ControlsTestSupport.h"
#include "controls/StyledControlsTest.h"
#include "controls/iKCLStyles.h"
#include "fakes/ArrayDataSet.h"
#include "platform/db/DB.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/ImgList.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Forms.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test::mg_paint {
namespace {

// Holds a grid over four records on a form and reads back what it paints, pixel by pixel. A test
// adds its columns, calls Bind to show the form and attach the data, then paints as often as it
// needs. Visual rows count the header, so visual row 1 is the first record while the header is
// shown.
class MultiGridPaint : public StyledControlsTest {
 protected:
  void SetUp() override {
    StyledControlsTest::SetUp();
    // The text colours have to pass as dark for Dark: the channels of 0x202020 add up to 96, under
    // its limit of 288, while the light background 0xF4F4F4 adds up to 732.
    for (const char16_t* name : {u"acl_MultigridStandardHeaderFont", u"acl_MultigridHotHeaderFont", u"acl_StyleFontColor"})
      fManager->fColors[name] = 0x202020;
    // The channels of 0xA05A1E add up to 280, so a frame in this colour counts as dark too; the
    // inactive 0x909090, at 432, does not. Rectangles meant for text or indicators have to keep
    // clear of the frame.
    fManager->fColors[u"acl_ActiveFrameAroundRecordHavingFocus"] = 0xA05A1E;
    fManager->fColors[u"acl_InactiveFrameAroundRecordHavingFocus"] = 0x909090;
    fManager->fColors[u"acl_InactiveRecordWithoutFocusBack"] = 0xF4F4F4;
    fManager->fColors[u"acl_GridBackgroundColor"] = 0xFCFCFC;
    fData.FieldDefs().Add(u"ID", ftInteger);
    fData.FieldDefs().Add(u"NAME", ftString, 20);
    fData.FieldDefs().Add(u"IMG", ftInteger);
    fData.Open();
    // Image numbers per record: zero, the two valid numbers of a two-image list, and 5, which lies
    // past its end.
    const int images[] = {0, 1, 5, 2};
    for (int i = 1; i <= 4; ++i) fData.AppendRecord({i, u"Row " + IntToStr(i), images[i - 1]});
    fData.First();
    fSource.SetDataSet(&fData);
    fForm = std::make_unique<TForm>(nullptr);
    fForm->SetBounds(0, 0, 360, 220);
    fForm->SetCaption(u"Multi-column grid");
    // The form owns the grid, so fGrid is a plain pointer that is valid until fForm is reset.
    fGrid = new TKxMultiGrid(fForm.get());
    fGrid->SetParent(fForm.get());
    fGrid->SetBounds(8, 8, 320, 170);
  }
  void TearDown() override {
    // The form goes first and takes the grid and its columns with it, so no grid is left when the
    // shared grid state is finalized.
    fForm.reset();
    FinalizeKxMultiGrid();
    StyledControlsTest::TearDown();
  }
  // The form owns the column and SetParentComponent puts it into the grid. The returned reference
  // lets a test attach handlers before Bind and is valid until the form is destroyed.
  TKxMultiGridCustomColumn& AddColumn(const String& AField, const String& ACaption, int ALayout, int AOrder,
                                      int AWidth) {
    auto* column = new TKxMultiGridColumn(fForm.get());
    column->SetFieldName(AField);
    column->SetCaption(ACaption);
    column->SetLayout(ALayout);
    column->SetOrder(AOrder);
    column->SetWidth(AWidth);
    column->SetParentComponent(fGrid);
    return *column;
  }
  void Bind() {
    fForm->Show();
    fGrid->SetDataSource(&fSource);
  }
  // Each call paints into a new context of the grid's size, so pixel coordinates are the grid's
  // own. The row bitmaps kept inside the grid do survive from one call to the next.
  std::shared_ptr<TDeviceContext> Paint() {
    auto context = TDeviceContext::Create(fGrid->Width(), fGrid->Height());
    fGrid->PaintTo(context.get(), 0, 0);
    return context;
  }
  // The mask drops the top byte, so colours compare by their three channels alone.
  static TColor At(const TDeviceContext& AContext, int X, int Y) {
    return PixelToColor(AContext.Surface().RawPixel(X, Y)) & 0xFFFFFF;
  }
  // Pixels darker than mid grey in the rectangle: text and glyph strokes.
  static int Dark(const TDeviceContext& AContext, const TRect& ARect) {
    int count = 0;
    for (int y = ARect.Top; y < ARect.Bottom; ++y)
      for (int x = ARect.Left; x < ARect.Right; ++x) {
        const TColor c = At(AContext, x, y);
        // The sum of the channels decides, not each channel, so a saturated colour is dark as
        // well: 0x0000FF adds up to 255.
        if ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 96) ++count;
      }
    return count;
  }
  // Leaves out the gap at the left, so that an indicator there is not counted as cell text.
  TRect CellArea(int AVisualRow) {
    TRect row = fGrid->GetRowRect(AVisualRow);
    row.Left = TKxMultiGrid::EdgeLeft() + fGrid->GapSize();
    return row;
  }
  // The indicator's place left of the cells, drawn in by one pixel on each side so that lines
  // along its edges are not taken for an indicator.
  TRect Gap(int AVisualRow) {
    TRect row = fGrid->GetRowRect(AVisualRow);
    row.Left = TKxMultiGrid::EdgeLeft() + 1;
    row.Right = TKxMultiGrid::EdgeLeft() + fGrid->GapSize() - 1;
    row.Top += 1;
    row.Bottom -= 1;
    return row;
  }

  // Declared before the source and the form, so it is destroyed after both of them.
  test::TArrayDataSet fData;
  TDataSource fSource{nullptr};
  std::unique_ptr<TForm> fForm;
  TKxMultiGrid* fGrid = nullptr;
};

TEST_F(MultiGridPaint, RowsHeaderGapAndFocusFrame) {
  AddColumn(u"NAME", u"Názov", 0, 0, 120);
  AddColumn(u"ID", u"Číslo", 0, 1, 60);
  Bind();
  // The checks below read four record rows, which must fit into the grid's height.
  ASSERT_GE(fGrid->DataRowCount(), 4);
  auto context = Paint();
  // Header and every record show their texts; the rows below the last record are background.
  for (int v = 0; v <= 4; ++v) EXPECT_GT(Dark(*context, CellArea(v)), 10) << "visual row " << v;
  const TRect below = fGrid->GetRowRect(5);
  // SetUp gives this colour and the grid background different greys, 0xF4F4F4 and 0xFCFCFC, so the
  // check can tell which of them was used.
  EXPECT_EQ(At(*context, 100, below.Top + 5), GetTOLLANColor(u"acl_InactiveRecordWithoutFocusBack") & 0xFFFFFF);
  // The current row (the first record) has the focus frame over the whole width and the
  // indicator; the other rows have no indicator.
  const TRect current = fGrid->GetRowRect(1);
  // The upper line of the frame lies one pixel above the row's own rectangle.
  EXPECT_EQ(At(*context, 150, current.Top - 1),
            TKxMultiGridColors::GetFocusedRowFrameColor(fGrid->IsGridFocused()) & 0xFFFFFF);
  EXPECT_GT(Dark(*context, Gap(1)), 0);
  EXPECT_EQ(Dark(*context, Gap(2)), 0);
  EXPECT_EQ(Dark(*context, Gap(3)), 0);

  // Without the header row visual rows are data rows.
  fGrid->SetOptions(fGrid->Options() & ~MgOption(TKxMultiGridOption::goHeaders));
  context = Paint();
  EXPECT_GT(Dark(*context, Gap(0)), 0) << "the current record is now visual row 0";
  EXPECT_EQ(Dark(*context, Gap(1)), 0);
}

TEST_F(MultiGridPaint, SelectedRowsShowTheirIndicator) {
  AddColumn(u"NAME", u"Názov", 0, 0, 120);
  Bind();
  fGrid->SetOptions(fGrid->Options() | MgOption(TKxMultiGridOption::goMultiSelect));
  // The cursor visits record 3 just to get its bookmark and then returns to the first, so the
  // selected row is not the current one and a mark in its gap can come from the selection alone.
  fData.SetRecNo(3);
  fGrid->SelectedRows().AddItem(fData.GetBookmark());
  fData.First();
  auto context = Paint();
  EXPECT_GT(Dark(*context, Gap(3)), 0) << "a selected row shows its dot";
  EXPECT_EQ(Dark(*context, Gap(2)), 0);
  // IsRowSelected counts data rows from zero: record 3 is row 2 here but visual row 3 for Gap,
  // which counts the header.
  EXPECT_TRUE(fGrid->IsRowSelected(2));
  EXPECT_FALSE(fGrid->IsRowSelected(0));
  EXPECT_EQ(fData.RecNo(), 1) << "painting does not move the cursor";
}

TEST_F(MultiGridPaint, ARaisingCellShowsChybaAndOnlyDirtyRowsAreRedrawn) {
  TKxMultiGridCustomColumn& name = AddColumn(u"NAME", u"Názov", 0, 0, 120);
  int asked = 0;
  // Counts before it throws, so the call for the failing record is included in the total.
  name.OnGetTextEvent = [&](TKxMultiGridCustomColumn*, String& AText) {
    ++asked;
    if (AText == u"Row 2") throw Exception(u"broken");
  };
  Bind();
  asked = 0;  // the in-cell editor asks for the edit cell's text when it is placed
  auto context = Paint();
  EXPECT_EQ(asked, 4) << "every record drawn once, the raising one too";
  const int withError = Dark(*context, CellArea(2));
  EXPECT_GT(withError, 10) << "\"Chyba!\" is shown and the paint went on";
  EXPECT_GT(Dark(*context, CellArea(3)), 10);

  asked = 0;
  context = Paint();
  // The row whose handler threw is clean as well; if it were still dirty, the count would be 2.
  EXPECT_EQ(asked, 1) << "a clean row is only copied; the current row is drawn anew";
  asked = 0;
  fGrid->RefreshRow(3);
  context = Paint();
  // One call for the refreshed row and one for the current row.
  EXPECT_EQ(asked, 2);
  asked = 0;
  fGrid->RepaintGrid();
  context = Paint();
  EXPECT_EQ(asked, 4);
  fGrid->ReleaseRowBitmaps();
  EXPECT_EQ(fGrid->ActiveRows().RowsMade(), 0);
}

TEST_F(MultiGridPaint, TheHeaderShowsTheLayoutOfTheCurrentRow) {
  AddColumn(u"NAME", u"Názov", 0, 0, 120);
  AddColumn(u"ID", u"", 1, 0, 150);
  AddColumn(u"NAME", u"Druhý", 1, 1, 100);
  fGrid->OnLayoutIndexNeeded = [this](TObject*, int& ALayout) {
    ALayout = fData.FieldByName(u"ID")->AsInteger() % 2 == 0 ? 1 : 0;
  };
  Bind();
  const TRect header = CellArea(0);
  // In layout 1 the second column runs from 150 to 250, so 155 to 240 lies inside its caption.
  // Layout 0 has a single column of 120, and the first caption of layout 1 is empty, so neither
  // can put text here.
  const TRect secondCaption{header.Left + 155, header.Top + 2, header.Left + 240, header.Bottom - 2};
  auto context = Paint();
  EXPECT_EQ(Dark(*context, secondCaption), 0) << "the first record has layout 0";
  fGrid->MoveRow(1, false);
  context = Paint();
  EXPECT_GT(Dark(*context, secondCaption), 0) << "the second record has layout 1";
}

TEST_F(MultiGridPaint, RowImagesFromTheImageField) {
  AddColumn(u"NAME", u"Názov", 0, 0, 120);
  TCustomImageList images(nullptr, 16, 16);
  TBitmap strip;
  strip.SetSize(32, 16);
  strip.Canvas().Brush().SetColor(0x0000FF);
  strip.Canvas().FillRect(TRect{0, 0, 16, 16});
  strip.Canvas().Brush().SetColor(0x00C000);
  strip.Canvas().FillRect(TRect{16, 0, 32, 16});
  // A strip of 32 pixels is cut into two images of 16: the first 0x0000FF, the second 0x00C000.
  images.Add(&strip, nullptr);
  ASSERT_EQ(images.Count(), 2);
  fGrid->SetImages(&images);
  fGrid->SetImageFieldName(u"IMG");
  Bind();
  auto context = Paint();
  // The field counts images from 1 and 0 means none. Record 3 holds 5, which is past the end and
  // shows the last image, the same as record 4 with its 2.
  const struct {
    int visualRow;
    TColor shown;  // clNone: no image
  } cases[] = {{1, clNone}, {2, 0x0000FF}, {3, 0x00C000}, {4, 0x00C000}};
  for (const auto& c : cases) {
    const TRect row = fGrid->GetRowRect(c.visualRow);
    // With images 16 wide this is EdgeLeft plus the gap plus 18. The pixel read lies 9 to the left
    // of it, in the middle of the image.
    const int right = TKxMultiGrid::EdgeLeft() + fGrid->GapSize() - 1 + images.Width() + 3;
    const TColor pixel = At(*context, right - 1 - images.Width() / 2, (row.Top + row.Bottom) / 2);
    if (c.shown == clNone)
      EXPECT_NE(pixel, 0x0000FF) << "image number 0 shows nothing";
    else
      EXPECT_EQ(pixel, c.shown) << "visual row " << c.visualRow;
  }
  // The list is local to the test while the grid lives until TearDown, so it has to be detached
  // here.
  fGrid->SetImages(nullptr);
}

TEST_F(MultiGridPaint, RenderedOnAForm) {
  AddColumn(u"NAME", u"Názov", 0, 0, 140);
  AddColumn(u"ID", u"Číslo", 0, 1, 60);
  TCustomImageList images(nullptr, 16, 16);
  TBitmap strip;
  strip.SetSize(32, 16);
  strip.Canvas().Brush().SetColor(clWhite);
  strip.Canvas().FillRect(TRect{0, 0, 32, 16});
  // The outline is drawn in the mask colour, so AddMasked makes it transparent together with the
  // corners and just the disc remains.
  strip.Canvas().Pen().SetColor(clWhite);
  strip.Canvas().Brush().SetColor(0x3060E0);
  strip.Canvas().Ellipse(2, 2, 14, 14);
  strip.Canvas().Brush().SetColor(0x30A030);
  strip.Canvas().Ellipse(18, 2, 30, 14);
  images.AddMasked(strip, clWhite);
  fGrid->SetImages(&images);
  fGrid->SetImageFieldName(u"IMG");
  Bind();
  fGrid->SetOptions(fGrid->Options() | MgOption(TKxMultiGridOption::goMultiSelect));
  fData.SetRecNo(3);
  fGrid->SelectedRows().AddItem(fData.GetBookmark());
  // The current record is 2 and the selected one is 3, so the picture shows both indicators on
  // separate rows.
  fData.SetRecNo(2);
  // The variable names a folder where the picture is kept for viewing; without it the picture goes
  // to the test's temporary folder. The test itself checks just that the file exists.
  const char* keep = std::getenv("KX_RENDER_KEEP_BIZGRID");
  const std::filesystem::path folder =
      keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir());
  RenderFormToPng(*fForm, Utf8ToString((folder / "kx-multigrid-paint.png").string()));
  EXPECT_TRUE(std::filesystem::exists(folder / "kx-multigrid-paint.png"));
  fGrid->SetImages(nullptr);
}

}  // namespace
}  // namespace kx::test::mg_paint
