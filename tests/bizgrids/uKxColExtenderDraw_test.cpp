// What expression columns draw into their cells: percent bars, signed differences, check boxes,
// protected values and texts in the column's colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bizgrids/BizGridsTestSupport.h"
#include "bo/KxScripting.h"
#include "bo/uKxSecurity.h"
#include "controls/StyledControlsTest.h"
#include "data/uKxMemoryData.h"
#include "platform/gfx/CustomStyles.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/rtl/Variants.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test {
namespace {

// TColor keeps blue in the high byte and red in the low one, so 0x0000C0 is a dark red. The three
// colours differ from each other and from the palette set up below, so a pixel that equals one of
// them can only have come from the drawing rule under test.
constexpr TColor kGreen = 0x00A000;
constexpr TColor kRed = 0x0000C0;
constexpr TColor kOver = 0xC000C0;

// Every test paints the same three records of fMemory through the inherited fSource. A test makes
// its grid first, links columns to fields, paints into a memory context, and then checks either
// single pixels or the recorded canvas calls.
class KxColExtenderDraw : public BizGridTest {
 protected:
  void SetUp() override {
    BizGridTest::SetUp();
    // Row fonts dark, backgrounds light, as the maker's palette has them.
    for (const char16_t* name : {u"acl_ActiveRecordHavingFocusFont", u"acl_ActiveRecordWithoutFocusFont",
                                 u"acl_InactiveRecordHavingFocusFont", u"acl_InactiveSelectedRecordHavingFocusFont",
                                 u"acl_InactiveSelectedRecordWithoutFocusFont", u"acl_ActiveSelectedRecordWithoutFocusFont",
                                 u"acl_StyleFontColor"})
      fManager->fColors[name] = 0x202020;
    fManager->fColors[u"acl_ActiveRecordHavingFocusBack"] = 0xF0D2B4;
    fManager->fColors[u"acl_ActiveRecordWithoutFocusBack"] = 0xE6E6E6;
    fManager->fColors[u"acl_GridFixedColor"] = 0xF0F0F0;
    fManager->fColors[u"acl_BlankColor"] = 0xF7F7F7;
    fManager->fColors[u"acl_GridLineColor"] = 0xE0E0E0;
    // The two signal colours are what the percent test looks for: green for a bar up to 100 %, red
    // for one above it when the column names no colour of its own.
    fManager->fColors[u"acl_SignalColor_Green"] = kGreen;
    fManager->fColors[u"acl_SignalColor_Red"] = kRed;
    // The palette is found through the context by interface id. The cast names that interface
    // first, so the IInterface stored is the one belonging to it.
    fServices->context->RegisterExtension(IKxTollanStyleManagerACe::IID,
                                          Ref<IInterface>(static_cast<IKxTollanStyleManagerACe*>(fManager.get())));
    fMemory.FieldDefs().Add(u"PCT", ftFloat);
    fMemory.FieldDefs().Add(u"DIFF", ftFloat);
    fMemory.FieldDefs().Add(u"PAID", ftBoolean);
    fMemory.FieldDefs().Add(u"NAME", ftString, 20);
    fMemory.Open();
    // The values cover one case a row: 0.5 is a part bar, 1.2 is over 100 %, -0.3 has no bar; -12,
    // 0 and 7 give a minus, no sign and a plus; the check boxes go on, off, on. Tests address
    // these rows as TitleOffset() + 0, 1 and 2, so a change of order or values breaks their
    // expectations.
    fMemory.AppendRecord({0.5, -12.0, true, String(u"Alfa")});
    fMemory.AppendRecord({1.2, 0.0, false, String(u"Beta")});
    fMemory.AppendRecord({-0.3, 7.0, true, String(u"Gama")});
    // Appending leaves the cursor on the last record. Going back makes Alfa the current row, and
    // Beta and Gama the rows drawn outside it.
    fMemory.First();
    fSource->SetDataSet(&fMemory);
  }
  void TearDown() override {
    // fMemory is a member of this class and is destroyed before the members of the base class, so
    // the source has to let go of it here, while both still exist.
    fSource->SetDataSet(nullptr);
    BizGridTest::TearDown();
  }
  // Adds a column over AField whose extender reads the same field and draws it as AType. The
  // extender is switched on last, when its field and type are already set; the column is returned
  // so that a test can add colours or alignment.
  TKxColumn& Linked(const String& AField, TKxUserDefColDisplayType AType, int AWidth) {
    TKxColumn& column = AddColumn(String(), AField);
    column.SetWidth(AWidth);
    column.ColExtender()->SetFieldName(AField);
    column.ColExtender()->SetDisplayType(AType);
    column.ColExtender()->SetActive(true);
    return column;
  }
  // Paints the grid into a recording context of its size.
  std::shared_ptr<TDeviceContext> Paint(TTestKxDBGrid& AGrid) {
    // The context is as large as the grid and the grid is painted at 0, 0, so the rectangles from
    // CellRect serve as pixel positions without any shift. Recording goes on before the painting,
    // as Calls() is read afterwards.
    auto context = TDeviceContext::Create(AGrid.Width(), AGrid.Height());
    context->SetRecording(true);
    AGrid.PaintTo(context.get(), 0, 0);
    return context;
  }
  // The mask drops the top byte of the pixel's colour, which would otherwise spoil the comparison
  // with the plain 24-bit constants.
  static TColor At(const TDeviceContext& AContext, int X, int Y) {
    return PixelToColor(AContext.Surface().RawPixel(X, Y)) & 0xFFFFFF;
  }

  Ref<TFakeStyleManager> fManager = MakeRef<TFakeStyleManager>();
  TKxMemoryDataset fMemory{nullptr};
};

TEST_F(KxColExtenderDraw, PercentBars) {
  TTestKxDBGrid& grid = MakeGrid(400, 200);
  Linked(u"PCT", uddtPercent, 100);
  grid.ColumnsMgr();
  auto context = Paint(grid);
  const int col = grid.IndicatorOffset();
  // 0.5: the bar ends 50 pixels from the cell's left.
  TRect cell = grid.CellRect(col, grid.TitleOffset());
  const int mid = (cell.Top + cell.Bottom) / 2;
  // The bar's length is the value times the cell's width: 0.5 * 100 = 50. Pixels 2 and 49 must be
  // green and 51 must not; pixel 50 itself is left open, as the exact edge is not part of the
  // rule.
  EXPECT_EQ(kGreen, At(*context, cell.Left + 2, mid));
  EXPECT_EQ(kGreen, At(*context, cell.Left + 49, mid));
  EXPECT_NE(kGreen, At(*context, cell.Left + 51, mid));
  // 1.2: the whole cell, in red, with the over-100 mark at the right.
  cell = grid.CellRect(col, grid.TitleOffset() + 1);
  // Both ends of the cell are red, so the bar is cut at the cell's width and not drawn 120 pixels
  // long. The last point, near the top right corner, belongs to the mark and must differ from the
  // bar.
  EXPECT_EQ(kRed, At(*context, cell.Left + 2, (cell.Top + cell.Bottom) / 2));
  EXPECT_EQ(kRed, At(*context, cell.Right - 12, (cell.Top + cell.Bottom) / 2));
  EXPECT_NE(kRed, At(*context, cell.Right - 2, cell.Top + 1));
  // A negative value: no bar.
  cell = grid.CellRect(col, grid.TitleOffset() + 2);
  for (int x = cell.Left; x < cell.Right; x += 5) EXPECT_NE(kGreen, At(*context, x, (cell.Top + cell.Bottom) / 2));
}

TEST_F(KxColExtenderDraw, OverHundredInTheColumnsColour) {
  TTestKxDBGrid& grid = MakeGrid(400, 200);
  TKxColumn& column = Linked(u"PCT", uddtPercent, 100);
  column.ColExtender()->SetIsOver100Color(true);
  column.ColExtender()->SetOver100Color(kOver);
  auto context = Paint(grid);
  // Row 1 holds 1.2, the only value over 100 %. The sample is 20 pixels in, well inside the bar
  // and away from the mark at the right.
  const TRect cell = grid.CellRect(grid.IndicatorOffset(), grid.TitleOffset() + 1);
  EXPECT_EQ(kOver, At(*context, cell.Left + 20, (cell.Top + cell.Bottom) / 2));
}

TEST_F(KxColExtenderDraw, DifferenceSigns) {
  TTestKxDBGrid& grid = MakeGrid(400, 200);
  Linked(u"DIFF", uddtDifferenceInQuantity, 100);
  auto context = Paint(grid);
  std::vector<std::string> texts;
  // Both text operations are collected, so the test does not depend on which of them draws the
  // number and which the sign.
  for (const TCanvasCall& call : context->Calls())
    if ((call.Operation == u"TextRect" || call.Operation == u"TextOut") && !call.Text.empty())
      texts.push_back(StringToUtf8(call.Text));
  // Each row: its text without the minus, then its sign (none for 0).
  auto find = [&](const std::string& AText) { return std::find(texts.begin(), texts.end(), AText) != texts.end(); };
  EXPECT_TRUE(find("12"));
  EXPECT_TRUE(find("-"));
  EXPECT_TRUE(find("7"));
  EXPECT_TRUE(find("+"));
  EXPECT_FALSE(find("-12"));
  // Counts the signs over all rows: -12 gives one minus and 7 one plus. A sign drawn for the 0
  // would make three.
  const auto signs = std::count_if(texts.begin(), texts.end(), [](const std::string& s) { return s == "+" || s == "-"; });
  EXPECT_EQ(2, signs);
}

TEST_F(KxColExtenderDraw, CheckBoxesFollowTheValue) {
  TTestKxDBGrid& grid = MakeGrid(400, 200);
  Linked(u"PAID", uddtCheck, 60);
  auto context = Paint(grid);
  const int col = grid.IndicatorOffset();
  // The check mark's dark pixels lie in the box of a checked row only.
  auto darkInBox = [&](int ARow) {
    // Counts dark pixels in an 8 x 8 square that starts 3 pixels inside the box, so the frame is
    // not counted. In a cell 20 high the box begins at (20 - 14) / 2 = 3 and the rows scanned are
    // 6 to 13. The low byte, red, stands for brightness; below 0x60 counts as dark.
    const TRect cell = grid.CellRect(col, grid.TitleOffset() + ARow);
    const int left = cell.Left + 4;  // a blank's width or so
    const int top = cell.Top + (cell.Height() - 14) / 2;
    int dark = 0;
    for (int y = top + 3; y < top + 11; ++y)
      for (int x = left + 3; x < left + 11; ++x)
        if ((At(*context, x, y) & 0xFF) < 0x60) ++dark;
    return dark;
  };
  EXPECT_GT(darkInBox(0), 5);
  EXPECT_EQ(0, darkInBox(1));
  EXPECT_GT(darkInBox(2), 5);
}

TEST_F(KxColExtenderDraw, TextsTakeTheColumnsColoursOutsideTheCurrentRow) {
  TTestKxDBGrid& grid = MakeGrid(400, 200);
  TKxColumn& column = Linked(u"NAME", uddtDefault, 100);
  column.ColExtender()->SetIsForeColor(true);
  column.ColExtender()->SetForeColor(0x0000FF);
  column.ColExtender()->SetBold(true);
  auto context = Paint(grid);
  // Keyed by text, so the last call that draws a text is the one kept. Beta is examined because
  // Alfa is in the current row, where the column's colours are not expected.
  std::map<std::string, TCanvasCall> byText;
  for (const TCanvasCall& call : context->Calls())
    if (call.Operation == u"TextRect") byText[StringToUtf8(call.Text)] = call;
  // Has to stop the test when the text is missing: the lookups below use operator[], which would
  // quietly insert an empty call.
  ASSERT_TRUE(byText.count("Beta"));
  EXPECT_EQ(static_cast<TColor>(0x0000FF), byText["Beta"].FontColor);
  EXPECT_TRUE(byText["Beta"].FontStyle.Contains(fsBold));
}

// A business layer whose scripts run the hook in the test.
TEST_F(KxColExtenderDraw, TheCanvasHookSeesTheGridAndTheCanvasBeforeTheCellIsDrawn) {
  fakes::TFakeBusinessLayer layer;
  fSpace->extensions.push_back(Ref<IInterface>(static_cast<IKxCentralCache*>(layer.central.get())));
  layer.central->scripting->available = true;
  TTestKxDBGrid& grid = MakeGrid(400, 200);
  Linked(u"NAME", uddtDefault, 100);
  std::vector<std::pair<long long, long long>> seen;
  // Stands in for the hook's script and runs during the painting. The references arrive as
  // integers and are turned back into pointers; the font colour set here must show up in the text
  // drawn after the hook returns.
  layer.central->scripting->script = [&](Variant& AParams) {
    // The context comes first, then the grid and its canvas.
    const long long gridRef = VarToInt64(VarArrayGet(AParams, {1}));
    const long long canvasRef = VarToInt64(VarArrayGet(AParams, {2}));
    seen.emplace_back(gridRef, canvasRef);
    reinterpret_cast<TCanvas*>(static_cast<std::intptr_t>(canvasRef))->Font().SetColor(0x00A0A0);
  };
  // Scripting is switched through static calls and not on an object of this test, so it is stopped
  // on both ways out, also when the painting throws.
  CFxScripting::SetOn();
  std::shared_ptr<TDeviceContext> context;
  try {
    context = Paint(grid);
  } catch (...) {
    CFxScripting::Stop();
    throw;
  }
  CFxScripting::Stop();
  ASSERT_EQ(seen.size(), 3u);  // once a row
  // The grid is passed as a pointer to its TKVclCustomDBGrid base, whose address may differ from
  // that of the derived object; hence the cast before the comparison.
  EXPECT_EQ(seen[0].first, static_cast<long long>(reinterpret_cast<std::intptr_t>(static_cast<TKVclCustomDBGrid*>(&grid))));
  EXPECT_EQ(seen[0].second, static_cast<long long>(reinterpret_cast<std::intptr_t>(&grid.Canvas())));
  const String packed = KRLGuid::Pack(SysEventHookScript);
  EXPECT_NE(std::find(layer.calls.Calls().begin(), layer.calls.Calls().end(),
                      u"Run1 5 " + packed + u" CanvasForUserDefColumn_Hook"),
            layer.calls.Calls().end());
  bool hooked = false;
  // The hook's colour is set nowhere else in this test, so finding it on Beta shows that the hook
  // ran before that cell's text was drawn.
  for (const TCanvasCall& call : context->Calls())
    if (call.Operation == u"TextRect" && call.Text == u"Beta") hooked = call.FontColor == static_cast<TColor>(0x00A0A0);
  EXPECT_TRUE(hooked);
}

// A custom style that records the elements it is asked to draw.
class TRecordingStyle : public TCustomStyle {
 public:
  struct TDrawn {
    TThemedElementDetails details;
    TRect rect;
    TRect clip;
  };
  std::vector<TDrawn> drawn;

 protected:
  bool DoDrawElement(HDC ADC, const TThemedElementDetails& ADetails, const TRect& ARect, const TRect* AClipRect,
                     int ADPI) override {
    // A missing clip is stored as an empty rectangle. Comparing the clip with the 13 x 13 box
    // later therefore also proves that a clip was given.
    drawn.push_back({ADetails, ARect, AClipRect != nullptr ? *AClipRect : TRect{}});
    return TCustomStyle::DoDrawElement(ADC, ADetails, ARect, AClipRect, ADPI);
  }
};

TEST_F(KxColExtenderDraw, UnderACustomStyleTheCheckBoxIsTheStylesElementOnePixelLeft) {
  TRecordingStyle style;
  {
    static const char kStyle[] = "[Style]\r\nName=Check test\r\n";
    // The - 1 leaves out the literal's closing zero, which is not part of the style's text.
    TBytesStream stream(TBytes(kStyle, kStyle + sizeof kStyle - 1));
    style.LoadFromStream(stream);
  }
  TTestKxDBGrid& grid = MakeGrid(400, 200);
  Linked(u"PAID", uddtCheck, 60);
  // The manager now points to a local object. The Windows style is put back before any check,
  // because a failed ASSERT leaves the function at once and would destroy the style while it is
  // still in use.
  TStyleManager::SetStyle(&style);
  NotifyStyleChanged();
  try {
    Paint(grid);
  } catch (...) {
    TStyleManager::SetStyle(u"Windows");
    NotifyStyleChanged();
    throw;
  }
  TStyleManager::SetStyle(u"Windows");
  NotifyStyleChanged();
  std::vector<TRecordingStyle::TDrawn> boxes;
  // The style is also asked for other elements, so only the two check box states are kept, in
  // drawing order, which is the order of the rows.
  for (const auto& d : style.drawn)
    if (d.details == style.GetElementDetails(tbCheckBoxCheckedNormal) ||
        d.details == style.GetElementDetails(tbCheckBoxUncheckedNormal))
      boxes.push_back(d);
  ASSERT_EQ(boxes.size(), 3u);
  const TThemedElementDetails expected[] = {style.GetElementDetails(tbCheckBoxCheckedNormal),
                                            style.GetElementDetails(tbCheckBoxUncheckedNormal),
                                            style.GetElementDetails(tbCheckBoxCheckedNormal)};
  for (int row = 0; row < 3; ++row) {
    const TRect cell = grid.CellRect(grid.IndicatorOffset(), grid.TitleOffset() + row);
    const auto& box = boxes[static_cast<std::size_t>(row)];
    EXPECT_TRUE(box.details == expected[row]) << row;
    // 13 x 13, a blank's width in from the left less one pixel, centred in height, clipped to itself.
    EXPECT_EQ(box.rect.Width(), 13);
    EXPECT_EQ(box.rect.Height(), 13);
    EXPECT_EQ(box.rect.Left, cell.Left + grid.Canvas().TextWidth(u" ") - 1) << row;
    EXPECT_EQ(box.rect.Top, cell.Top + (cell.Height() - 13) / 2) << row;
    EXPECT_EQ(box.clip, box.rect);
  }
}

TEST_F(KxColExtenderDraw, Rendered) {
  // Draws all four display types side by side into a picture meant for the eye; the test itself
  // only requires that the file is written.
  MakeGrid(480, 160);
  Linked(u"PCT", uddtPercent, 100).ColExtender()->SetDisplayPercent(true);
  Linked(u"DIFF", uddtDifferenceInQuantity, 80).SetAlignment(taRightJustify);
  Linked(u"PAID", uddtCheck, 60).SetAlignment(taCenter);
  TKxColumn& name = Linked(u"NAME", uddtDefault, 100);
  name.ColExtender()->SetIsForeColor(true);
  name.ColExtender()->SetForeColor(0x0000C0);
  name.ColExtender()->SetBold(true);
  // With this variable set the picture goes into the named folder, otherwise into the test's
  // temporary one.
  const char* keep = std::getenv("KX_RENDER_KEEP_BIZGRID");
  const std::filesystem::path folder =
      keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir());
  RenderFormToPng(*fForm, Utf8ToString((folder / "kx-kxdbgrid-expression-cells.png").string()));
  EXPECT_TRUE(std::filesystem::exists(folder / "kx-kxdbgrid-expression-cells.png"));
}

}  // namespace
}  // namespace kx::test
