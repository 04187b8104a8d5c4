/*
 * Tests a speed button control, its glyph painter with the shared image cache behind it, and its
 * action link. The fixture gives each test a fresh white host, and buttons are placed on it and
 * driven through setters, window messages, injected keys or an action. Results are read back as
 * properties, as layout coordinates, or as colours sampled from an off-screen painting of the host
 * or from the image a glyph built. Glyph strips are made of flat, distinct colours, so one sampled
 * pixel tells which column or image was drawn.
 */
#include "controls/uVCLSpeedButton.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "ControlsTestSupport.h"
#include "controls/uKCLAction.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/TextLayout.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"

namespace kx::test {
namespace VCLSpeedButton_test {

// A strip of ACount columns, column i filled with AColors[i].
std::unique_ptr<TBitmap> Strip(int AWidth, int AHeight, std::vector<TColor> AColors) {
  // Column edges come from integer division of the whole width, so the columns cover the strip
  // without gaps even when it does not divide evenly. With AWidth 80 and four colours they start
  // at 0, 20, 40 and 60.
  auto strip = std::make_unique<TBitmap>(AWidth, AHeight);
  const int columns = static_cast<int>(AColors.size());
  for (int i = 0; i < columns; ++i) {
    strip->Canvas().Brush().SetColor(AColors[static_cast<std::size_t>(i)]);
    strip->Canvas().FillRect(Rect(i * AWidth / columns, 0, (i + 1) * AWidth / columns, AHeight));
    // Each column's bottom-left pixel is the background the automatic mask takes away.
    strip->Canvas().SetPixel(i * AWidth / columns, AHeight - 1, clFuchsia);
  }
  return strip;
}

// These four must stay different from each other and from clFuchsia and the white host, because
// the tests identify a column purely by its colour.
constexpr TColor kUp = 0x0000C0;
constexpr TColor kDisabled = 0x00C000;
constexpr TColor kDown = 0xC00000;
constexpr TColor kExclusive = 0x00C0C0;

class SpeedButtonTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // The host has no owner, so the fixture's unique_ptr is what frees it.
    host = std::make_unique<TCustomControl>(nullptr);
    host->SetBounds(0, 0, 300, 100);
    host->SetColor(clWhite);
  }
  void TearDown() override {
    // The host goes before the base class tears down, the reverse of the order in SetUp.
    host.reset();
    ControlsTest::TearDown();
  }
  TVCLSpeedButton* AddButton(int ALeft = 0) {
    // The host is passed as owner and also set as parent, so callers keep a plain pointer and must
    // not delete it.
    auto* button = new TVCLSpeedButton(host.get());
    button->SetParent(host.get());
    button->SetLeft(ALeft);
    return button;
  }
  // The colour at a point of the host painted now.
  TColor PixelAt(int X, int Y) {
    // Coordinates are the host's, which match the button's own for a button left at 0, 0. Each
    // call paints again into a new context, so a property changed between two calls shows up in
    // the second.
    auto context = TDeviceContext::Create(host->Width(), host->Height());
    host->PaintTo(context.get(), 0, 0);
    return PixelToColor(context->Surface().RawPixel(X, Y));
  }
  // The colour of the image the glyph built for a state.
  static TColor StateColor(TVCLButtonGlyph& AGlyph, TButtonState AState) {
    // Asking for the index is what makes the glyph build the state's image, so it has to come
    // before the list is read.
    const int index = AGlyph.GetStateImageIndex(AState);
    TBitmap image;
    if (index < 0 || !AGlyph.GlyphList()->GetBitmap(index, image)) return clNone;
    // The centre lies well away from the masked bottom-left pixel. The mask drops the top byte so
    // that the result compares equal to the 24-bit constants.
    return image.Pixel(image.Width() / 2, image.Height() / 2) & 0xFFFFFF;
  }
  std::unique_ptr<TCustomControl> host;
};

TEST_F(SpeedButtonTest, TheStripsShapeDecidesTheGlyphCount) {
  struct Case {
    int Width, Height, Before, After;
  };
  // A width that is a multiple of the height gives the count: 80 / 20 = 4 and 40 / 20 = 2. 120 /
  // 20 = 6 is more than four, so the count falls back to 1. 50 is no multiple of 20, so the 2 set
  // before stays.
  const Case cases[] = {{80, 20, 1, 4}, {40, 20, 1, 2}, {120, 20, 3, 1}, {50, 20, 2, 2}, {20, 20, 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Width << " x " << c.Height);
    auto* button = AddButton();
    button->SetNumGlyphs(c.Before);
    button->SetGlyph(Strip(c.Width, c.Height, {clRed}).get());
    EXPECT_EQ(button->NumGlyphs(), c.After);
    // The button keeps the whole strip as its glyph, not one column of it.
    EXPECT_EQ(button->Glyph().Width(), c.Width);
  }
}

TEST_F(SpeedButtonTest, SettersIgnoreValuesOutOfRange) {
  auto* button = AddButton();
  button->SetNumGlyphs(7);
  EXPECT_EQ(button->NumGlyphs(), 4);
  // Zero leaves the 4 in place; it is not raised to a minimum of 1.
  button->SetNumGlyphs(0);
  EXPECT_EQ(button->NumGlyphs(), 4);
  button->SetMargin(-5);
  EXPECT_EQ(button->Margin(), -1);
  button->SetMargin(3);
  EXPECT_EQ(button->Margin(), 3);
  // From here on the values were never set, so these lines pin the defaults of a new button.
  EXPECT_EQ(button->Width(), 23);
  EXPECT_EQ(button->Height(), 22);
  EXPECT_EQ(button->Spacing(), 4);
  EXPECT_TRUE(button->Transparent());
  EXPECT_TRUE(button->DrawTransparentBorder());
}

TEST_F(SpeedButtonTest, EachStateTakesItsColumnOrTheFirst) {
  struct Case {
    int Columns;
    TButtonState State;
    TColor Expected;
  };
  const std::vector<TColor> all{kUp, kDisabled, kDown, kExclusive};
  const Case cases[] = {
      {4, bsUp, kUp},   {4, bsDisabled, kDisabled}, {4, bsDown, kDown},       {4, bsExclusive, kExclusive},
      {1, bsDisabled, kUp},  // no generated grey image
      {2, bsDown, kUp},      // fewer than three glyphs: the down state uses column 0
      {3, bsExclusive, kUp}, {3, bsDown, kDown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Columns << " columns, state " << int(c.State));
    TVCLButtonGlyph glyph(nullptr);
    // The strip takes the first Columns colours at 20 x 20 each, so its shape alone yields the
    // glyph count: 60 x 20 gives three.
    glyph.SetGlyph(Strip(20 * c.Columns, 20, std::vector<TColor>(all.begin(), all.begin() + c.Columns)).get());
    EXPECT_EQ(StateColor(glyph, c.State), c.Expected);
  }
}

TEST_F(SpeedButtonTest, GlyphsOfOneSizeShareOneListAndTheCacheGoesWithTheLast) {
  {
    // The inner scope destroys the three glyphs before the last check, which expects the cache
    // itself to be gone.
    TVCLButtonGlyph a(nullptr), b(nullptr), c(nullptr);
    a.SetGlyph(Strip(16, 16, {kUp}).get());
    // Two columns in 32 x 16 make each image 16 x 16, the same size as a's, which is why a and b
    // end up in one list.
    b.SetGlyph(Strip(32, 16, {kUp, kDisabled}).get());
    c.SetGlyph(Strip(20, 20, {kUp}).get());
    const int slotA = a.GetStateImageIndex(bsUp);
    const int slotB = b.GetStateImageIndex(bsUp);
    // The index is not needed here; the call is made so that c's 20 x 20 list exists when the
    // lists are counted.
    c.GetStateImageIndex(bsUp);
    EXPECT_EQ(a.GlyphList(), b.GlyphList());
    EXPECT_NE(a.GlyphList(), c.GlyphList());
    EXPECT_NE(slotA, slotB);
    EXPECT_EQ(GlyphCache()->ListCount(), 2);
    EXPECT_EQ(a.GlyphList()->Count(), 2);

    // A released image frees only its slot, which the next image takes.
    a.ReleaseStateImages();
    EXPECT_EQ(b.GlyphList()->Count(), 1);
    EXPECT_FALSE(b.GlyphList()->Used(slotA));
    // b's disabled image is first built here, after a's slot was freed, so it lands in slotA while
    // b's up image keeps slotB.
    EXPECT_EQ(b.GetStateImageIndex(bsDisabled), slotA);
    EXPECT_EQ(StateColor(b, bsDisabled), kDisabled);
    EXPECT_EQ(StateColor(b, bsUp), kUp);

    // A list without live images leaves the cache.
    c.ReleaseStateImages();
    EXPECT_EQ(GlyphCache()->ListCount(), 1);
  }
  EXPECT_EQ(GlyphCache(), nullptr);
}

TEST_F(SpeedButtonTest, LayoutPlacesGlyphAndTextByMarginAndSpacing) {
  auto* button = AddButton();
  button->SetBounds(0, 0, 100, 30);
  TVCLButtonGlyph& glyph = button->ButtonGlyph();
  glyph.SetGlyph(Strip(16, 16, {kUp}).get());
  TControlCanvas measure;
  measure.SetControl(button);
  // Text size depends on the font, so it is measured on the button's own canvas and the expected
  // positions are computed from it.
  const int text = measure.TextWidth(u"Go");
  const int textHeight = measure.TextHeight(u"Go");
  struct Case {
    const char16_t* Caption;
    TButtonLayout Layout;
    int Margin, Spacing;
    unsigned Flags;
    int GlyphX, GlyphY, TextX;
  };
  // With a text 20 wide, the first case puts the glyph at (100 - 16 - 4 - 20 + 1) / 2 = 30 and the
  // text at 30 + 20 = 50. The third gives 64 / 3 = 21 for the glyph and 21 * 2 + 16 = 58 for the
  // text. The fourth leaves 59 free pixels, so the text starts at 5 + 16 + 29 = 50. GlyphY is 7 in
  // the side layouts because (30 - 16 + 1) / 2 rounds down.
  const Case cases[] = {
      // Margin -1, spacing set: the whole is centred.
      {u"Go", blGlyphLeft, -1, 4, 0, (100 - 16 - 4 - text + 1) / 2, 7, (100 - 16 - 4 - text + 1) / 2 + 20},
      // No caption: no spacing.
      {u"", blGlyphLeft, -1, 4, 0, (100 - 16 + 1) / 2, 7, 0},
      // Margin and spacing both free: a third of the room each.
      {u"Go", blGlyphLeft, -1, -1, 0, (100 - 16 - text) / 3, 7, (100 - 16 - text) / 3 * 2 + 16},
      // Margin set, spacing free: the spacing takes half of what is left.
      {u"Go", blGlyphLeft, 5, -1, 0, 5, 7, 5 + 16 + (100 - 5 - 16 - text) / 2},
      {u"Go", blGlyphRight, 5, 4, 0, 100 - 5 - 16, 7, 100 - 5 - 16 - 4 - text},
      // Right-aligned text swaps left and right.
      {u"Go", blGlyphLeft, 5, 4, DT_RIGHT, 100 - 5 - 16, 7, 100 - 5 - 16 - 4 - text},
      {u"Go", blGlyphTop, 2, 3, 0, 42, 2, (100 - text + 1) / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "layout " << int(c.Layout) << " margin " << c.Margin << " spacing " << c.Spacing);
    TPoint glyphPos;
    TRect textBounds;
    glyph.CalcLayout(Rect(0, 0, 100, 30), Point(0, 0), c.Caption, c.Layout, c.Margin, c.Spacing, glyphPos, textBounds,
                     c.Flags);
    EXPECT_EQ(glyphPos.X, c.GlyphX);
    EXPECT_EQ(glyphPos.Y, c.GlyphY);
    // Without a caption TextX is just a filler, so the text bounds are not compared.
    if (c.Caption[0] == 0) continue;
    EXPECT_EQ(textBounds.Left, c.TextX);
    if (c.Layout == blGlyphTop) {
      EXPECT_EQ(textBounds.Top, 2 + 16 + 3);
    } else if (c.Layout == blGlyphLeft) {
      EXPECT_EQ(textBounds.Top, (30 - textHeight + 1) / 2);
    }
  }
  // The client's corner and the offset shift both.
  TPoint glyphPos;
  TRect textBounds;
  // X is 10 + 1 + the margin 2 = 13, and Y is 5 + 1 + the centring 7 = 13.
  glyph.CalcLayout(Rect(10, 5, 110, 35), Point(1, 1), u"", blGlyphLeft, 2, 4, glyphPos, textBounds, 0);
  EXPECT_EQ(glyphPos.X, 13);
  EXPECT_EQ(glyphPos.Y, 13);
}

TEST_F(SpeedButtonTest, OneButtonOfAGroupIsDown) {
  auto* a = AddButton(0);
  auto* b = AddButton(30);
  auto* lone = AddButton(60);
  // a and b form group 1, while lone keeps the default group 0 for the last check.
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  a->SetDown(true);
  EXPECT_EQ(a->State(), bsExclusive);
  b->SetDown(true);
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down());
  EXPECT_EQ(a->State(), bsUp);
  // Without AllowAllUp the down button stays down.
  b->SetDown(false);
  EXPECT_TRUE(b->Down());
  // The group takes the sender's AllowAllUp.
  b->SetAllowAllUp(true);
  EXPECT_TRUE(a->AllowAllUp());
  b->SetDown(false);
  EXPECT_FALSE(b->Down());
  // Group 0 is never down.
  lone->SetDown(true);
  EXPECT_FALSE(lone->Down());
}

TEST_F(SpeedButtonTest, ClickingAGroupButtonTogglesItAndClicks) {
  auto* a = AddButton(0);
  auto* b = AddButton(30);
  a->SetGroupIndex(2);
  b->SetGroupIndex(2);
  // Set on b, this reaches a through the group. Without it the second click on a would leave it
  // down.
  b->SetAllowAllUp(true);
  int clicks = 0;
  struct Counter {
    int* Count;
    void Clicked(void*) { ++*Count; }
  } counter{&clicks};
  a->OnClick = TNotifyEvent::Of<&Counter::Clicked>(&counter);
  const auto click = [](TControl* AControl, int X, int Y) {
    // Messages go straight to the control in its own coordinates. At the default size of 23 x 22,
    // the point 5, 5 is inside and 50, 50 is outside.
    AControl->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(X, Y));
    AControl->Perform(WM_LBUTTONUP, 0, MakeLParam(X, Y));
  };
  click(a, 5, 5);
  EXPECT_TRUE(a->Down());
  EXPECT_EQ(clicks, 1);
  click(a, 5, 5);
  EXPECT_FALSE(a->Down());
  EXPECT_EQ(clicks, 2);
  // Released outside: no click, the state kept.
  a->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(5, 5));
  EXPECT_EQ(a->State(), bsDown);
  // Dragging out raises the pressed look while the mouse button is still held, so the release that
  // follows neither toggles nor clicks.
  a->Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(50, 50));
  EXPECT_EQ(a->State(), bsUp);
  a->Perform(WM_LBUTTONUP, 0, MakeLParam(50, 50));
  EXPECT_FALSE(a->Down());
  EXPECT_EQ(clicks, 2);
}

TEST_F(SpeedButtonTest, TheCaptionsAcceleratorClicksAnEnabledButton) {
  // The host is shown, given a handle and focused before any key is injected, so that a window is
  // there to receive the strokes.
  host->Show();
  host->HandleNeeded();
  auto* button = AddButton();
  button->SetCaption(u"&Uložiť");
  int clicks = 0;
  struct Counter {
    int* Count;
    void Clicked(void*) { ++*Count; }
  } counter{&clicks};
  button->OnClick = TNotifyEvent::Of<&Counter::Clicked>(&counter);
  host->SetFocus();
  struct Case {
    std::uint16_t Key;
    TShiftState Shift;
    bool Enabled;
    int Clicks;
  };
  const TShiftState alt{ssAlt};
  const TShiftState altShift{ssAlt, ssShift};
  // Shift does not matter, a letter that is in the caption but not marked with & does nothing, and
  // a disabled button ignores its own accelerator.
  for (const Case& c : {Case{'U', alt, true, 1}, Case{'U', altShift, true, 1}, Case{'L', alt, true, 0},
                        Case{'U', alt, false, 0}}) {
    button->SetEnabled(c.Enabled);
    clicks = 0;
    TKeyInjector::KeyStroke(c.Key, c.Shift);
    EXPECT_EQ(clicks, c.Clicks) << char(c.Key) << c.Shift.Contains(ssShift) << c.Enabled;
  }
}

TEST_F(SpeedButtonTest, ALinkButtonShowsNoFaceAndItsCaptionInTheLinkColours) {
  auto* button = AddButton();
  button->SetBounds(0, 0, 120, 24);
  button->SetCaption(u"WWWWWW");
  button->SetDrawAsLinkEnabledColor(0x0000FF);
  button->SetDrawAsLinkDisabledColor(0x00FF00);
  button->SetDrawAsLink(true);
  EXPECT_EQ(button->Cursor(), crHandPoint);
  button->SetDrawAsLink(false);
  // Leaving link mode does not bring the earlier cursor back. The mode is switched on again below
  // for the painting checks.
  EXPECT_EQ(button->Cursor(), crHandPoint);
  button->SetDrawAsLink(true);
  // Collects each colour found in the button's 120 x 24 area, since the exact pixels the letters
  // cover depend on the font.
  const auto colours = [&] {
    auto context = TDeviceContext::Create(host->Width(), host->Height());
    host->PaintTo(context.get(), 0, 0);
    std::set<TColor> seen;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 120; ++x) seen.insert(PixelToColor(context->Surface().RawPixel(x, y)));
    return seen;
  };
  std::set<TColor> seen = colours();
  EXPECT_TRUE(seen.count(0x0000FF));
  EXPECT_FALSE(seen.count(ColorToRGB(clBtnFace))) << "no face is drawn";
  button->SetEnabled(false);
  seen = colours();
  EXPECT_TRUE(seen.count(0x00FF00));
  EXPECT_FALSE(seen.count(0x0000FF));
}

TEST_F(SpeedButtonTest, TheHotStateDrawsThePressedImageWhenAsked) {
  // List positions 0, 1 and 2 hold kUp, kDisabled and kDown, which the button uses as its normal,
  // hot and pressed image.
  TCustomImageList images(nullptr, 16, 16);
  for (TColor colour : {kUp, kDisabled, kDown}) {
    auto image = Strip(16, 16, {colour});
    images.Add(image.get(), nullptr);
  }
  auto* button = AddButton();
  button->SetBounds(0, 0, 40, 30);
  button->SetImages(&images);
  button->SetImageIndex(0);
  button->SetPressedImageIndex(2);
  button->SetHotImageIndex(1);
  // The image is centred, so it starts at 25 / 2 = 12 and 15 / 2 = 7. Adding 4 samples the point
  // 16, 11, inside the image and clear of its masked corner.
  const int x = (40 - 16 + 1) / 2 + 4, y = (30 - 16 + 1) / 2 + 4;
  EXPECT_EQ(PixelAt(x, y), kUp);
  button->Perform(CM_MOUSEENTER);
  ASSERT_TRUE(button->MouseInControl());
  EXPECT_EQ(PixelAt(x, y), kUp) << "the button's own painting never picks the hot image";
  button->SetDrawHotAsExclusive(true);
  EXPECT_EQ(PixelAt(x, y), kDown);
  // An index outside the list draws nothing.
  button->SetDrawHotAsExclusive(false);
  button->SetImageIndex(7);
  EXPECT_NE(PixelAt(x, y), kUp);
}

TEST_F(SpeedButtonTest, TheActionLinkFollowsCheckedAndTheListsImage) {
  TActionList list(nullptr);
  TCustomImageList images(nullptr, 16, 16);
  images.Add(Strip(16, 16, {kDown}).get(), nullptr);
  list.SetImages(&images);
  TAction action(nullptr);
  action.SetActionList(&list);
  action.SetGroupIndex(3);
  action.SetImageIndex(0);
  auto* button = AddButton();
  // Needed for the unchecking below: a group button without it would refuse to come up when the
  // action is unchecked.
  button->SetAllowAllUp(true);
  button->SetAction(&action);
  EXPECT_EQ(button->GroupIndex(), 3);
  // The glyph came from the action's image in the list. The width is asserted first because the
  // next line reads a pixel at 8, 8.
  ASSERT_EQ(button->Glyph().Width(), 16);
  EXPECT_EQ(button->Glyph().Pixel(8, 8) & 0xFFFFFF, kDown);
  auto* link = dynamic_cast<TVCLSpeedButtonActionLink*>(button->ActionLink());
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->IsGlyphLinked(0));
  action.SetChecked(true);
  EXPECT_TRUE(button->Down());
  action.SetChecked(false);
  EXPECT_FALSE(button->Down());

  TCustomControl plain(nullptr);
  // The link accepts a speed button as its client and throws for another control. The braces
  // matter: with parentheses the statement would declare a reference named plain.
  EXPECT_THROW(TVCLSpeedButtonActionLink{&plain}, EInvalidCast);
}

TEST_F(SpeedButtonTest, AnExclusiveClassicButtonIsCheckered) {
  auto* button = AddButton();
  button->SetBounds(0, 0, 40, 30);
  button->SetGroupIndex(1);
  button->SetDown(true);
  // Style services are shared by the whole process, so they are off just for this one painting and
  // back on before the checks.
  static_cast<TSystemStyleServices&>(StyleServices()).SetEnabled(false);
  auto context = TDeviceContext::Create(host->Width(), host->Height());
  host->PaintTo(context.get(), 0, 0);
  static_cast<TSystemStyleServices&>(StyleServices()).SetEnabled(true);
  const TColor a = PixelToColor(context->Surface().RawPixel(10, 10));
  const TColor b = PixelToColor(context->Surface().RawPixel(11, 10));
  EXPECT_NE(a, b);
  EXPECT_TRUE((a == ColorToRGB(clBtnFace) && b == ColorToRGB(clBtnHighlight)) ||
              (b == ColorToRGB(clBtnFace) && a == ColorToRGB(clBtnHighlight)));
  // The pixel below matches the pixel to the right, which tells a checkerboard from vertical
  // stripes. The check above accepts either colour first, so the pattern's starting phase is left
  // open.
  EXPECT_EQ(PixelToColor(context->Surface().RawPixel(10, 11)), b);
}

}  // namespace VCLSpeedButton_test
}  // namespace kx::test
