/*
 * Checks a styled group box through the rectangles its style hook computes, the calls recorded
 * while it paints, and the pixels it leaves on a surface. The fixture places one 200 by 120 box on
 * a shown form and switches to a custom style with two known colours. Tests then change caption,
 * reading direction, enabled state or name, and compare the outcome with text sizes measured in
 * the box's own font.
 */
#include "controls/uKCLGroupBox.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "StyledControlsTest.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Themes.h"
#include "platform/ui/Forms.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test {
namespace {

class GroupBoxTest : public StyledControlsTest {
 protected:
  void SetUp() override {
    StyledControlsTest::SetUp();
    InitializeKCLGroupBox();
    fManager->fColors[u"acl_StyleFontColor"] = 0x102030;
    fManager->fColors[u"acl_GlyphFaceEnabled"] = 0x405060;
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 300, 200);
    // The form is passed as owner, so the raw pointer is never deleted here and must not be used
    // after the form is reset.
    box = new TKCLGroupBox(form.get());
    box->SetParent(form.get());
    box->SetBounds(10, 10, 200, 120);
    box->SetCaption(u"Adresa");
    form->Show();
    UseCustomStyle();
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the form and its box go first, while the group box setup and the
    // base fixture are still in place.
    form.reset();
    FinalizeKCLGroupBox();
    StyledControlsTest::TearDown();
  }
  TKCLGroupBoxStyleHook* Hook() { return dynamic_cast<TKCLGroupBoxStyleHook*>(box->StyleHook()); }
  // Copies the box's font on every call, so measurements follow the font the box has at that
  // moment.
  TCanvas& Canvas() {
    fCanvas.Font().Assign(&box->Font());
    return fCanvas;
  }
  // The rectangle the frame element was drawn in.
  TRect DrawnFrame() {
    // The size check protects the indexing. The last four arguments are left, top, right and
    // bottom, the first match wins, and an empty rectangle means no such call was recorded.
    for (const TCanvasCall& call : RecordPaint(*box))
      if (call.Operation == u"DrawElement" && call.Args.size() == 7)
        return Rect(call.Args[3], call.Args[4], call.Args[5], call.Args[6]);
    return TRect{};
  }
  std::unique_ptr<TForm> form;
  TKCLGroupBox* box = nullptr;
  TBitmap fBitmap;
  // Must stay declared after fBitmap, because members are initialised in declaration order and
  // this reference comes from it.
  TCanvas& fCanvas = fBitmap.Canvas();
};

TEST_F(GroupBoxTest, CaptionRectangleStandsTenPixelsInFromEitherSide) {
  ASSERT_NE(Hook(), nullptr);
  const int width = Canvas().TextWidth(u"Adresa");
  const int height = Canvas().TextHeight(u"Adresa");
  const int emptyHeight = Canvas().TextHeight(u"Wy");
  struct Case {
    const char16_t* caption;
    TBiDiMode bidi;
    TRect expected;
  };
  // For a text width of 60 the caption spans 10 to 70 left to right, and 130 to 190 right to left.
  // An empty caption has zero width but keeps the height of "Wy".
  const Case cases[] = {
      {u"Adresa", bdLeftToRight, Rect(10, 0, width + 10, height)},
      {u"Adresa", bdRightToLeft, Rect(200 - width - 10, 0, 200 - 10, height)},
      {u"", bdLeftToRight, Rect(10, 0, 10, emptyHeight)},
      {u"", bdRightToLeft, Rect(190, 0, 190, emptyHeight)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << StringToUtf8(c.caption) << " " << static_cast<int>(c.bidi));
    box->SetCaption(c.caption);
    box->SetBiDiMode(c.bidi);
    EXPECT_EQ(Hook()->CaptionRect(Canvas()), c.expected);
    // The frame's top runs just below the caption's middle: a height of 13 gives 13 / 2 + 1 = 7.
    EXPECT_EQ(Hook()->FrameRect(Canvas()), Rect(0, c.expected.Height() / 2 + 1, 200, 120));
  }
}

TEST_F(GroupBoxTest, AnEmptyCaptionGivesAnUnbrokenFrameShiftedDown) {
  const int height = Canvas().TextHeight(u"Adresa");
  EXPECT_EQ(DrawnFrame(), Rect(0, height / 2 + 1, 200, 120));
  box->SetCaption(String());
  const int emptyHeight = Canvas().TextHeight(u"Wy");
  // Half the height is added a second time, and each half is rounded down separately: 13 gives 6 +
  // 1 + 6 = 13.
  EXPECT_EQ(DrawnFrame(), Rect(0, emptyHeight / 2 + 1 + emptyHeight / 2, 200, 120));
}

TEST_F(GroupBoxTest, TheFrameLineStopsFivePixelsBesideTheCaption) {
  box->SetCaption(u"....");
  const TRect caption = Hook()->CaptionRect(Canvas());
  const TRect frame = Hook()->FrameRect(Canvas());
  auto context = TDeviceContext::Create(box->Width(), box->Height());
  box->PaintTo(context.get(), 0, 0);
  const TSurfaceRef& surface = context->Surface();
  // The frame's top edge: the row of the element's border.
  const std::uint32_t line = surface.RawPixel(2, frame.Top);
  const std::uint32_t inside = surface.RawPixel(100, frame.Top + 20);
  // If border and interior had the same colour, the comparisons below could not tell a drawn line
  // from a gap.
  ASSERT_NE(line, inside);
  // The caption starts at x = 10, so the line must still be there at 4 and be gone at 6. The right
  // side mirrors this.
  EXPECT_EQ(surface.RawPixel(caption.Left - 6, frame.Top), line);
  EXPECT_NE(surface.RawPixel(caption.Left - 4, frame.Top), line);
  EXPECT_NE(surface.RawPixel(caption.Right + 4, frame.Top), line);
  EXPECT_EQ(surface.RawPixel(caption.Right + 6, frame.Top), line);
}

TEST_F(GroupBoxTest, TheCaptionTakesTheStyleFontColourByState) {
  // Repaints the box on each call, so the result reflects its current state.
  const auto captionColours = [&] {
    std::vector<TColor> colours;
    for (const TCanvasCall& call : RecordPaint(*box))
      if (call.Text == u"Adresa") colours.push_back(call.FontColor);
    return colours;
  };
  EXPECT_THAT(captionColours(), ::testing::Contains(static_cast<TColor>(0x102030)));
  box->SetEnabled(false);
  // A disabled box takes its caption colour from the acl_GlyphFaceEnabled entry, despite that
  // name.
  EXPECT_THAT(captionColours(), ::testing::Contains(static_cast<TColor>(0x405060)));
}

TEST_F(GroupBoxTest, TakesItsNameAsCaptionAtDesignTimeAndStoresOnlyWhatDiffers) {
  auto* designed = new TKCLGroupBox(form.get());
  designed->SetDesigning(true);
  designed->SetName(u"gbAdresa");
  EXPECT_EQ(designed->Caption(), u"gbAdresa");
  EXPECT_FALSE(designed->IsCaptionStored());
  // Differs from the name in case alone, which still counts as equal, so nothing needs storing.
  designed->SetCaption(u"GBADRESA");
  EXPECT_FALSE(designed->IsCaptionStored());
  designed->SetCaption(u"Adresa dodania");
  EXPECT_TRUE(designed->IsCaptionStored());
  // Renaming leaves a caption alone once it has been set to something other than the name.
  designed->SetName(u"gbDodanie");
  EXPECT_EQ(designed->Caption(), u"Adresa dodania");
  // At run time the name stays out of the caption.
  auto* running = new TKCLGroupBox(form.get());
  running->SetName(u"gbOther");
  EXPECT_EQ(running->Caption(), u"");
}

TEST_F(GroupBoxTest, Renders) {
  SetTextMetricProvider(nullptr);
  box->SetCaption(u"&Adresa dodania");
  auto* empty = new TKCLGroupBox(form.get());
  empty->SetParent(form.get());
  // Starts 10 pixels below the first box, which ends at 130, and ends at 190, inside the form's
  // new height of 220.
  empty->SetBounds(10, 140, 200, 50);
  empty->SetCaption(String());
  form->SetBounds(100, 100, 300, 220);
  // When set, this variable names the directory that receives the image; otherwise the test
  // framework's temporary directory is used.
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::filesystem::path file =
      (keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) /
      "kx-groupbox.png";
  RenderFormToPng(*form, Utf8ToString(file.string()));
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace kx::test
