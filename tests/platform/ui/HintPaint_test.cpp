// A hint as a desktop user sees it at 96 and 192 pixels per inch: its text drawn straight on the
// hint's own background, every mark of it inside the hint (the caron of a last "ť" too).
#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <string>

#include "UiTestSupport.h"
#include "platform/gfx/Colors.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Graphics.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/HintWindows.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test {
namespace {

class HintPaintTest : public UiTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 3840, 2160), Rect(0, 0, 3840, 2120), true, GetParam()}});
    SetDisplayBackend(&fBackend);
  }
  TOffscreenBackend fBackend;
};

// Whether a pixel of the picture is the text's (anything darker than the background's blue).
bool Ink(std::uint32_t APixel, std::uint32_t ABack) { return (APixel & 0xFF) + 0x30 < (ABack & 0xFF); }

TEST_P(HintPaintTest, TheTextLiesOnTheHintsBackgroundWithAllItsInkInside) {
  const String text = u"Do akej zložky súbor výpisu presunúť";
  auto* form = new TForm(Application());
  form->SetBounds(100, 100, 600, 300);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetBounds(10, 10, 300, 100);
  panel->SetHint(text);
  panel->SetShowHint(true);
  form->Show();
  ProcessMessages();
  TMouseInjector::Move(panel->ClientToScreen(Point(20, 20)));
  Advance(Application()->HintPause);
  ProcessMessages();
  THintWindow* hint = Application()->HintWindow();
  ASSERT_TRUE(hint != nullptr && hint->Visible());

  const std::string file =
      (std::filesystem::path(::testing::TempDir()) / ("kx-hint-paint-" + std::to_string(GetParam()) + ".png"))
          .string();
  RenderFormToPng(*form, Utf8ToString(file));
  TSurfaceRef picture(cairo_image_surface_create_from_png(file.c_str()));
  const TPoint origin = Point(hint->Left() - form->Left(), hint->Top() - form->Top());
  const int border = GetParam() / 96;
  const std::uint32_t back = ColorToPixel(ColorToRGB(clInfoBk)) & 0xFFFFFF;
  ASSERT_NE(back, 0xFFFFFFu) << "a background unlike white";
  int white = 0, ink = 0, inkRight = 0;
  for (int y = border; y < hint->Height() - border; ++y)
    for (int x = border; x < hint->Width() - border; ++x) {
      const std::uint32_t pixel = picture.RawPixel(origin.X + x, origin.Y + y) & 0xFFFFFF;
      if (pixel == 0xFFFFFF) ++white;
      if (Ink(pixel, back)) {
        ++ink;
        inkRight = std::max(inkRight, x + 1);
      }
    }
  EXPECT_EQ(white, 0) << "pixels of another background under the text";
  EXPECT_LT(inkRight, hint->Width() - border) << "ink on the hint's edge";

  // The same text drawn with room to spare: as much ink, none of it cut.
  TBitmap alone;
  alone.SetSize(hint->Width() * 2, hint->Height());
  alone.Canvas().Brush().SetColor(clInfoBk);
  alone.Canvas().FillRect(Rect(0, 0, alone.Width(), alone.Height()));
  alone.Canvas().Font().Assign(&hint->Font());
  alone.Canvas().Brush().SetStyle(bsClear);
  alone.Canvas().TextOut(hint->Width() / 2, 0, text);
  int whole = 0;
  for (int y = 0; y < alone.Height(); ++y)
    for (int x = 0; x < alone.Width(); ++x)
      if (Ink(ColorToPixel(alone.Canvas().Pixel(x, y)) & 0xFFFFFF, back)) ++whole;
  EXPECT_EQ(ink, whole) << "the text's ink, whole";
  std::filesystem::remove(file);
}

INSTANTIATE_TEST_SUITE_P(Densities, HintPaintTest, ::testing::Values(96, 192));

}  // namespace
}  // namespace kx::test
