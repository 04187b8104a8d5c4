/*
 * Checks the canvas pixel by pixel: a test draws on a small white canvas and compares rows of
 * pixels with a picture in text, where '#' is the colour asked for. Pens, brushes, fonts,
 * clipping, copying, gradients and edges are covered, with attention to which border pixels belong
 * to a shape. Tests that need exact text positions hold a FixedMetricsScope, which gives
 * characters a fixed size; the one that draws with a real font checks only where ink may fall.
 */
#include "platform/gfx/Canvas.h"

#include <gtest/gtest.h>

#include "GfxTestSupport.h"

namespace kx {
namespace {

// The pixels of a row as text: '#' for the colour asked, '.' for anything else.
std::string Row(TCanvas& canvas, int y, int from, int to, TColor color) {
  // Covers from up to but not including to, so the character at position i belongs to pixel from +
  // i.
  std::string s;
  for (int x = from; x < to; ++x) s += canvas.Pixel(x, y) == color ? '#' : '.';
  return s;
}

TEST(CanvasTest, OnePixelLinesLeaveOutTheirEndPoint) {
  auto canvas = WhiteCanvas(12, 12);
  canvas->Pen().SetColor(clRed);
  canvas->MoveTo(2, 5);
  canvas->LineTo(8, 5);
  // From x = 2 to 8 the line covers 2 to 7, six pixels, yet the pen moves on to 8. Joined lines
  // therefore don't draw their common point twice.
  EXPECT_EQ(Row(*canvas, 5, 0, 10, clRed), "..######..");
  EXPECT_EQ(Row(*canvas, 4, 0, 10, clRed), "..........");
  EXPECT_EQ(canvas->PenPos(), (TPoint{8, 5}));
  canvas->LineTo(8, 9);  // down from the last end point, which is now drawn
  for (int y = 5; y < 9; ++y) EXPECT_EQ(canvas->Pixel(8, y), clRed) << y;
  EXPECT_EQ(canvas->Pixel(8, 9), clWhite);
  canvas->Pen().SetColor(clBlue);
  canvas->MoveTo(0, 0);
  canvas->LineTo(4, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(canvas->Pixel(i, i), clBlue) << i;
  EXPECT_EQ(canvas->Pixel(4, 4), clWhite);
  // A diagonal line takes one pixel per row, without filling the steps beside it.
  EXPECT_EQ(canvas->Pixel(1, 0), clWhite);
}

TEST(CanvasTest, RectanglesExcludeTheirRightAndBottomEdges) {
  auto canvas = WhiteCanvas(10, 10);
  canvas->Pen().SetColor(clBlack);
  canvas->Brush().SetColor(clLime);
  // Covers columns 1 to 5 and rows 1 to 4. The outline takes the pen's colour and lies inside
  // these bounds, so the brush fills only columns 2 to 4.
  canvas->Rectangle(1, 1, 6, 5);
  EXPECT_EQ(Row(*canvas, 1, 0, 8, clBlack), ".#####..");
  EXPECT_EQ(Row(*canvas, 2, 0, 8, clBlack), ".#...#..");
  EXPECT_EQ(Row(*canvas, 2, 0, 8, clLime), "..###...");
  EXPECT_EQ(Row(*canvas, 4, 0, 8, clBlack), ".#####..");
  EXPECT_EQ(Row(*canvas, 5, 0, 8, clBlack), "........");
  canvas->Brush().SetColor(clRed);
  canvas->FillRect(Rect(6, 6, 9, 8));
  EXPECT_EQ(Row(*canvas, 6, 5, 10, clRed), ".###.");
  EXPECT_EQ(canvas->Pixel(7, 8), clWhite);
  canvas->Brush().SetColor(clBlue);
  // Draws a one-pixel frame in the brush's colour, not the pen's, and leaves the inside alone.
  canvas->FrameRect(Rect(0, 6, 4, 10));
  EXPECT_EQ(Row(*canvas, 7, 0, 5, clBlue), "#..#.");
  EXPECT_EQ(Row(*canvas, 9, 0, 5, clBlue), "####.");
}

// The rectangle inverts pixels instead of painting them, so a second call with the same bounds
// undoes the first.
TEST(CanvasTest, AFocusRectangleDrawnTwiceLeavesNoTrace) {
  auto canvas = WhiteCanvas(10, 10);
  canvas->Brush().SetColor(clSilver);
  canvas->FillRect(Rect(0, 0, 10, 10));
  canvas->DrawFocusRect(Rect(1, 1, 9, 9));
  int changed = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) changed += canvas->Pixel(x, y) != clSilver;
  EXPECT_GT(changed, 0);
  EXPECT_NE(canvas->Pixel(1, 1), clSilver);
  EXPECT_EQ(canvas->Pixel(2, 1), clSilver) << "every other pixel of the edge";
  EXPECT_EQ(canvas->Pixel(4, 4), clSilver) << "the inside stays";
  canvas->DrawFocusRect(Rect(1, 1, 9, 9));
  // ASSERT stops at the first wrong pixel, so a failure doesn't report up to a hundred of them.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(canvas->Pixel(x, y), clSilver) << x << "," << y;
}

TEST(CanvasTest, ExclusiveOrAndDottedPens) {
  auto canvas = WhiteCanvas(12, 4);
  canvas->Pen().SetMode(pmXor);
  canvas->Pen().SetColor(clRed);
  canvas->MoveTo(0, 1);
  canvas->LineTo(12, 1);
  // Colours keep blue in the high byte and red in the low one: 0xFFFFFF xor 0x0000FF is 0xFFFF00.
  EXPECT_EQ(canvas->Pixel(3, 1), 0xFFFF00) << "white xor red";
  canvas->MoveTo(0, 1);
  canvas->LineTo(12, 1);
  EXPECT_EQ(Row(*canvas, 1, 0, 12, clWhite), "############");
  // Back to plain drawing, as the dotted lines below are compared with the pen's own colour.
  canvas->Pen().SetMode(pmCopy);
  canvas->Pen().SetStyle(psDot);
  canvas->Pen().SetColor(clBlack);
  canvas->MoveTo(0, 2);
  canvas->LineTo(12, 2);
  // A dot is three pixels long with a gap of three, whereas psAlternate below sets every other
  // pixel.
  EXPECT_EQ(Row(*canvas, 2, 0, 12, clBlack), "###...###...");
  canvas->Pen().SetStyle(psAlternate);
  canvas->MoveTo(0, 3);
  canvas->LineTo(6, 3);
  EXPECT_EQ(Row(*canvas, 3, 0, 6, clBlack), "#.#.#.");
}

TEST(CanvasTest, FloodFillStopsAtItsBorder) {
  auto canvas = WhiteCanvas(12, 12);
  canvas->Pen().SetColor(clBlack);
  // Without a fill the inside stays white, so the red found later can come only from the flood
  // fill.
  canvas->Brush().SetStyle(bsClear);
  canvas->Rectangle(2, 2, 9, 9);
  canvas->Brush().SetColor(clRed);
  // In border mode the colour given is the one to stop at. The outline occupies columns 2 and 8,
  // which leaves 3 to 7 to be filled.
  canvas->FloodFill(5, 5, clBlack, fsBorder);
  EXPECT_EQ(Row(*canvas, 5, 0, 12, clRed), "...#####....");
  EXPECT_EQ(canvas->Pixel(2, 5), clBlack);
  EXPECT_EQ(canvas->Pixel(8, 5), clBlack);
  EXPECT_EQ(canvas->Pixel(1, 5), clWhite);
  EXPECT_EQ(canvas->Pixel(10, 10), clWhite);
  // The surface form refills only pixels of the colour found.
  canvas->Brush().SetColor(clBlue);
  canvas->FloodFill(5, 5, clRed, fsSurface);
  EXPECT_EQ(Row(*canvas, 5, 0, 12, clBlue), "...#####....");
  EXPECT_EQ(canvas->Pixel(0, 0), clWhite);
}

TEST(CanvasTest, ClipExcludesAndIntersectsAndIsRestoredWithTheContext) {
  auto canvas = WhiteCanvas(10, 10);
  const int saved = canvas->Handle()->SaveDC();
  canvas->ExcludeClipRect(Rect(2, 0, 4, 10));
  canvas->IntersectClipRect(Rect(0, 0, 10, 5));
  // The clip rectangle is the bounding box of the region, so the hole cut out at columns 2 and 3
  // doesn't show in it.
  EXPECT_EQ(canvas->ClipRect(), Rect(0, 0, 10, 5));
  canvas->Brush().SetColor(clRed);
  canvas->FillRect(Rect(0, 0, 10, 10));
  EXPECT_EQ(Row(*canvas, 1, 0, 10, clRed), "##..######");
  EXPECT_EQ(Row(*canvas, 6, 0, 10, clRed), "..........");
  // A pixel outside the clip can't be read either, so the dots in the rows above stand for
  // unreadable pixels as well as white ones.
  EXPECT_EQ(canvas->Pixel(2, 1), CLR_INVALID) << "outside the clip";
  EXPECT_TRUE(canvas->Handle()->RestoreDC(saved));
  // The brush turned red after the state was saved, yet it still paints red: restoring brings back
  // the clip but doesn't undo the canvas's brush.
  canvas->FillRect(Rect(0, 6, 10, 7));
  EXPECT_EQ(Row(*canvas, 6, 0, 10, clRed), "##########");
  // -1 means the latest saved state, and the only one was used up above.
  EXPECT_FALSE(canvas->Handle()->RestoreDC(-1)) << "nothing saved any more";
}

TEST(CanvasTest, CanvasesShareTheirContextsState) {
  auto context = TDeviceContext::Create(20, 20);
  TCanvas first(context);
  // Drawing coordinates are now shifted by (5, 5), so the line from (0, 0) lands at (5, 5) on the
  // surface.
  context->SetOrigin({5, 5});
  first.Pen().SetColor(clGreen);
  first.MoveTo(0, 0);
  first.LineTo(3, 0);
  TCanvas second(context);
  EXPECT_EQ(second.Pen().Color(), clGreen) << "selected by the first canvas";
  EXPECT_EQ(second.Font().Name(), u"Tahoma");
  // The pen position is kept in the context too, in unshifted coordinates.
  EXPECT_EQ(second.PenPos(), (TPoint{3, 0}));
  // Pixel follows the origin as well, so it is reset to read the surface by its real positions.
  context->SetOrigin({0, 0});
  EXPECT_EQ(second.Pixel(5, 5), clGreen) << "drawn at the origin";
  EXPECT_EQ(second.Pixel(0, 0), clWhite);
}

TEST(CanvasTest, CopyRectCopiesAndScalesBetweenCanvases) {
  auto source = WhiteCanvas(4, 4);
  source->SetPixel(1, 1, clRed);
  source->SetPixel(2, 1, clBlue);
  auto dest = WhiteCanvas(10, 10);
  dest->CopyRect(Rect(0, 0, 2, 1), *source, Rect(1, 1, 3, 2));
  EXPECT_EQ(dest->Pixel(0, 0), clRed);
  EXPECT_EQ(dest->Pixel(1, 0), clBlue);
  // Stretches two pixels by one to four by two, so each source pixel becomes a block of two by
  // two: red in columns 4 and 5, blue in 6 and 7.
  dest->CopyRect(Rect(4, 4, 8, 6), *source, Rect(1, 1, 3, 2));
  EXPECT_EQ(Row(*dest, 4, 3, 9, clRed), ".##...");
  EXPECT_EQ(Row(*dest, 5, 3, 9, clBlue), "...##.");
  // Combines source and destination by exclusive or. The red already at (0, 0) meets red from the
  // source and gives 0, black.
  dest->SetCopyMode(cmSrcInvert);
  dest->CopyRect(Rect(0, 0, 2, 1), *source, Rect(1, 1, 3, 2));
  EXPECT_EQ(dest->Pixel(0, 0), clBlack) << "red xor red";
}

TEST(CanvasTest, GradientRunsFromStartToEnd) {
  auto canvas = WhiteCanvas(5, 3);
  GradientFillCanvas(*canvas, clBlack, static_cast<TColor>(RGB(0, 0, 200)), Rect(0, 0, 5, 3), gdHorizontal);
  EXPECT_EQ(canvas->Pixel(0, 1), clBlack);
  // Five columns make four steps of 50, so the middle one has 100 and the last reaches the end
  // colour exactly.
  EXPECT_EQ(canvas->Pixel(2, 1), static_cast<TColor>(RGB(0, 0, 100)));
  EXPECT_EQ(canvas->Pixel(4, 1), static_cast<TColor>(RGB(0, 0, 200)));
}

TEST(CanvasTest, TextUnderTheFixedMetricDrawsBoxesInTheFontColourAtAnAngleToo) {
  FixedMetricsScope fixed;
  auto canvas = WhiteCanvas(40, 40);
  canvas->Font().SetColor(clRed);
  canvas->Brush().SetStyle(bsClear);
  canvas->TextOut(0, 0, u"A B");
  // A character cell is 7 wide with its box on pixels 1 to 5. A fills 1 to 5, the space draws
  // nothing in 7 to 13, and B fills 15 to 19. Three cells give the width of 21.
  EXPECT_EQ(Row(*canvas, 5, 0, 21, clRed), ".#####.........#####.");
  EXPECT_EQ(canvas->PenPos(), (TPoint{21, 0}));
  EXPECT_EQ(canvas->TextWidth(u"A B"), 21);
  EXPECT_EQ(canvas->TextHeight(u"A B"), 13);
  // Turned a quarter left about (20, 39): the glyph box runs upwards from there.
  canvas->Font().SetOrientation(900);
  canvas->Font().SetColor(clBlue);
  canvas->TextOut(20, 39, u"I");
  EXPECT_EQ(canvas->Pixel(25, 36), clBlue);
  // One cell of 7 reaches from row 39 up to 33, so row 32 lies beyond the text.
  EXPECT_EQ(canvas->Pixel(25, 40 - 8), clWhite);
  EXPECT_EQ(canvas->Pixel(19, 36), clWhite);
}

TEST(CanvasTest, PangoDrawsInkInsideTheTextExtentOnly) {
  auto canvas = WhiteCanvas(120, 40);
  canvas->Font().SetColor(clRed);
  canvas->Font().SetName(u"Arial");
  // A negative height asks for the size of the characters, without the extra leading of the line.
  canvas->Font().SetHeight(-16);
  canvas->Brush().SetStyle(bsClear);
  const TSize extent = canvas->TextExtent(u"Hello");
  ASSERT_GT(extent.cx, 20);
  canvas->TextOut(4, 4, u"Hello");
  int inside = 0, outside = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 120; ++x) {
      const bool ink = canvas->Pixel(x, y) != clWhite;
      // Allows one pixel around the measured extent, because smoothed glyph edges may spill over.
      // Ink counts as anything not pure white, so blended pixels are included.
      const bool within = x >= 3 && x < 4 + extent.cx + 1 && y >= 3 && y < 4 + extent.cy + 1;
      (within ? inside : outside) += ink ? 1 : 0;
    }
  }
  EXPECT_GT(inside, 30);
  EXPECT_EQ(outside, 0);
}

TEST(CanvasTest, AnOpaqueBrushFillsBehindText) {
  FixedMetricsScope fixed;
  auto canvas = WhiteCanvas(20, 20);
  canvas->Brush().SetColor(clYellow);
  canvas->Font().SetColor(clBlack);
  // A space has no ink, so whatever changes is background: one cell of 7 by 13 at (2, 2), that is
  // columns 2 to 8 and rows 2 to 14.
  canvas->TextOut(2, 2, u" ");
  EXPECT_EQ(Row(*canvas, 3, 0, 11, clYellow), "..#######..");
  EXPECT_EQ(canvas->Pixel(2, 14), clYellow);
  EXPECT_EQ(canvas->Pixel(2, 15), clWhite);
}

TEST(CanvasTest, ARecordingContextListsTheCallsWithTheirColours) {
  FixedMetricsScope fixed;
  auto canvas = WhiteCanvas(20, 20);
  // Turned on before the drawing. Changes to brush and font are not calls of their own; they show
  // up as colours in the entry of the next drawing call.
  canvas->Handle()->SetRecording(true);
  canvas->Brush().SetColor(clRed);
  canvas->FillRect(Rect(0, 0, 5, 5));
  canvas->Font().SetColor(clBlue);
  canvas->Brush().SetStyle(bsClear);
  canvas->TextOut(1, 2, u"x");
  const auto& calls = canvas->Handle()->Calls();
  // ASSERT, because the lines below index both entries.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Operation, u"FillRect");
  EXPECT_EQ(calls[0].Args, (std::vector<int>{0, 0, 5, 5}));
  EXPECT_EQ(calls[0].BrushColor, clRed);
  EXPECT_EQ(calls[1].Operation, u"TextOut");
  EXPECT_EQ(calls[1].Text, u"x");
  EXPECT_EQ(calls[1].FontColor, clBlue);
  // A clear brush is recorded as clNone, not as the red it had before.
  EXPECT_EQ(calls[1].BrushColor, clNone);
}

TEST(CanvasTest, EdgesTakeTheDarkColourAtTheSharedCorners) {
  auto canvas = WhiteCanvas(10, 10);
  canvas->Brush().SetColor(clRed);
  canvas->FillRect(Rect(0, 0, 10, 10));
  TRect rect{0, 0, 5, 5};
  // The highlight runs along the top and left, the shadow along the bottom and right. Both corners
  // where they meet, (4, 0) and (0, 4), go to the shadow.
  DrawEdge(canvas->Handle(), rect, BDR_RAISEDINNER, BF_RECT);
  // The named system colours must be resolved first, since a pixel holds a plain RGB value.
  EXPECT_EQ(canvas->Pixel(0, 0), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(canvas->Pixel(3, 0), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(canvas->Pixel(4, 0), ColorToRGB(clBtnShadow));
  EXPECT_EQ(canvas->Pixel(0, 4), ColorToRGB(clBtnShadow));
  EXPECT_EQ(canvas->Pixel(2, 2), clRed);
  EXPECT_EQ(rect, Rect(0, 0, 5, 5)) << "kept without BF_ADJUST";
  TRect sunken{0, 0, 10, 10};
  // This edge is two lines thick, so BF_ADJUST shrinks the rectangle by 2 on each side, and
  // BF_MIDDLE fills what is left with the button face colour.
  DrawEdge(canvas->Handle(), sunken, EDGE_SUNKEN, BF_RECT | BF_MIDDLE | BF_ADJUST);
  EXPECT_EQ(sunken, Rect(2, 2, 8, 8));
  EXPECT_EQ(canvas->Pixel(0, 0), ColorToRGB(clBtnShadow));
  EXPECT_EQ(canvas->Pixel(1, 1), ColorToRGB(cl3DDkShadow));
  EXPECT_EQ(canvas->Pixel(9, 9), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(canvas->Pixel(8, 8), ColorToRGB(cl3DLight));
  EXPECT_EQ(canvas->Pixel(5, 5), ColorToRGB(clBtnFace));
  TRect right{0, 0, 10, 10};
  canvas->FillRect(Rect(0, 0, 10, 10));
  // With one side asked for, only that side is drawn and only its coordinate moves, from 10 to 9.
  DrawEdge(canvas->Handle(), right, BDR_RAISEDINNER, BF_RIGHT | BF_ADJUST);
  EXPECT_EQ(right, Rect(0, 0, 9, 10));
  EXPECT_EQ(canvas->Pixel(0, 0), clRed);
  EXPECT_EQ(canvas->Pixel(9, 0), ColorToRGB(clBtnShadow));
}

TEST(CanvasTest, PolygonsAndPolyPolylines) {
  auto canvas = WhiteCanvas(12, 12);
  canvas->Pen().SetColor(clBlack);
  canvas->Brush().SetColor(clRed);
  // Unlike Rectangle, the outline passes through the points given, so column 7 and row 7 are
  // drawn.
  canvas->Polygon({{1, 1}, {7, 1}, {7, 7}, {1, 7}});
  EXPECT_EQ(Row(*canvas, 1, 0, 9, clBlack), ".#######.");
  EXPECT_EQ(Row(*canvas, 4, 0, 9, clRed), "..#####..");
  EXPECT_EQ(Row(*canvas, 7, 0, 9, clBlack), ".#######.");
  canvas->Pen().SetColor(clBlue);
  // The second list says how many points each line takes. Two and two make separate lines, with
  // nothing drawn from (3, 9) to (5, 10), and each leaves out its end point.
  canvas->PolyPolyline({{0, 9}, {3, 9}, {5, 10}, {8, 10}}, {2, 2});
  EXPECT_EQ(Row(*canvas, 9, 0, 9, clBlue), "###......");
  EXPECT_EQ(Row(*canvas, 10, 0, 9, clBlue), ".....###.");
}

}  // namespace
}  // namespace kx
