/*
 * Exercises the style services: how theme enumerators map to element details, which colours the
 * system look answers, what elements, text and icons leave on a canvas, and how style hooks are
 * registered. Most tests take the active style from StyleServices(), turn an enumerator into
 * details with GetElementDetails and hand those details to a colour or drawing call. Drawing is
 * judged by single pixels picked to fall just inside or just outside a shape. The style manager
 * and the style engine keep state between calls, so the fixture resets both after each test.
 */
#include "platform/gfx/Themes.h"

#include <gtest/gtest.h>

#include "GfxTestSupport.h"
#include "platform/gfx/CustomStyles.h"
#include "platform/gfx/ImgList.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace kx {
namespace {

class ThemesTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends a test early, so a hook left registered or a system style left
  // disabled cannot change the result of the next test.
  void TearDown() override {
    TStyleManager::Reset();
    TStyleEngine::Reset();
  }
};

TEST_F(ThemesTest, ElementDetailsFollowTheEnginesNumbering) {
  const TCustomStyleServices& s = StyleServices();
  // The expected triple is the element's class, then its part, then its state. The name only
  // labels a failure.
  struct Case {
    const char* name;
    TThemedElementDetails details;
    TThemedElementDetails expected;
  };
  // States need not be consecutive: the push button goes from 3 for disabled to 6 for defaulted.
  // Tabs keep one part and number each edge in turn, so hot is 3 on the top tab and 8, five
  // further, on the left edge. The sort arrows instead keep apart by state within part 16.
  const Case cases[] = {
      {"push button", s.GetElementDetails(tbPushButtonNormal), {teButton, 1, 0}},
      {"push button hot", s.GetElementDetails(tbPushButtonHot), {teButton, 1, 1}},
      {"push button pressed", s.GetElementDetails(tbPushButtonPressed), {teButton, 1, 2}},
      {"push button disabled", s.GetElementDetails(tbPushButtonDisabled), {teButton, 1, 3}},
      {"default push button", s.GetElementDetails(tbPushButtonDefaulted), {teButton, 1, 6}},
      {"check box", s.GetElementDetails(tbCheckBoxCheckedNormal), {teButton, 0, 20}},
      {"popup item", s.GetElementDetails(tmPopupItemNormal), {teMenu, 0, 28}},
      {"popup item hot", s.GetElementDetails(tmPopupItemHot), {teMenu, 0, 29}},
      {"tool button", s.GetElementDetails(ttbButtonNormal), {teToolBar, 0, 2}},
      {"top tab hot", s.GetElementDetails(ttTabItemHot), {teTab, 0, 3}},
      {"left tab hot", s.GetElementDetails(ttTabItemLeftEdgeHot), {teTab, 0, 8}},
      {"right tab focused", s.GetElementDetails(ttTabItemRightEdgeFocused), {teTab, 0, 16}},
      {"bottom tab selected", s.GetElementDetails(ttTabItemBothEdgeSelected), {teTab, 0, 19}},
      {"sorted up", s.GetElementDetails(thHeaderSortArrowSortedUp), {teHeader, 16, 0}},
      {"sorted down", s.GetElementDetails(thHeaderSortArrowSortedDown), {teHeader, 16, 1}},
      {"caption", s.GetElementDetails(twCaptionActive), {teWindow, 77, 1}},
      {"small caption inactive", s.GetElementDetails(twSmallCaptionInactive), {teWindow, 78, 2}},
      {"grid fixed cell", s.GetElementDetails(tgClassicFixedCellNormal), {teGrid, 0, 5}},
      {"text label", s.GetElementDetails(ttlTextLabelNormal), {teTextLabel, 0, 2}},
  };
  for (const Case& c : cases) {
    // A failing comparison names its case, since all the cases share the one EXPECT below.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.details, c.expected);
  }
}

TEST_F(ThemesTest, TheSystemLookAnswersSystemColours) {
  TCustomStyleServices& s = StyleServices();
  EXPECT_TRUE(s.IsSystemStyle());
  EXPECT_FALSE(TStyleManager::IsCustomStyleActive());
  EXPECT_TRUE(s.Enabled());
  EXPECT_FALSE(s.AnimationsEnabled());
  // The system look hands back the symbolic constant itself, not an RGB value; the style colours
  // and font colours below are symbolic too.
  EXPECT_EQ(s.GetSystemColor(clBtnFace), clBtnFace);
  EXPECT_EQ(s.GetStyleColor(scEdit), clWindow);
  EXPECT_EQ(s.GetStyleColor(scPanel), clBtnFace);
  EXPECT_EQ(s.GetStyleFontColor(sfEditBoxTextNormal), clWindowText);
  EXPECT_EQ(s.GetStyleFontColor(sfEditBoxTextDisabled), clGrayText);
  EXPECT_EQ(s.GetStyleFontColor(sfListItemTextSelected), clHighlightText);
  EXPECT_EQ(s.GetStyleFontColor(sfButtonTextNormal), clBtnText);
  EXPECT_EQ(s.GetStyleFontColor(sfPopupMenuItemTextHot), clHighlightText);
  TColor color = 0;
  // GetElementColor, unlike the calls above, answers a resolved RGB value, which is why the
  // expectations are a plain number here and a ColorToRGB result further down.
  EXPECT_TRUE(s.GetElementColor(s.GetElementDetails(tbPushButtonNormal), ecFillColor, color));
  EXPECT_EQ(color, 0xF0F0F0);
  // A text label has no fill colour. The call returns false and still writes the output, replacing
  // the button's colour with clNone, so a caller must not count on its old value surviving.
  EXPECT_FALSE(s.GetElementColor(s.GetElementDetails(ttlTextLabelNormal), ecFillColor, color));
  EXPECT_EQ(color, clNone);
  EXPECT_TRUE(s.GetElementColor(s.GetElementDetails(tmPopupItemHot), ecTextColor, color));
  EXPECT_EQ(color, ColorToRGB(clHighlightText));
}

TEST_F(ThemesTest, ElementsDrawAsFlatShapesWithinTheirClipAndAreRecorded) {
  auto canvas = WhiteCanvas(20, 20);
  HDC dc = canvas->Handle();
  // Recording has to be on before the first drawing call, because the list of calls is checked
  // below.
  dc->SetRecording(true);
  // A colour the element does not use, so that a change left behind by DrawElement would show.
  dc->SetTextColor(clRed);
  TCustomStyleServices& s = StyleServices();
  // The clip ends at row 6 while the button reaches row 10. Row 4 is therefore painted, and row 7
  // stays white although it lies inside the button.
  const TRect clip{0, 0, 20, 6};
  EXPECT_TRUE(s.DrawElement(dc, s.GetElementDetails(tbPushButtonNormal), Rect(2, 2, 12, 10), &clip));
  // The corner pixel belongs to the frame, which has the shadow colour; the face starts further
  // in.
  EXPECT_EQ(canvas->Pixel(2, 2), ColorToRGB(clBtnShadow));
  EXPECT_EQ(canvas->Pixel(5, 4), ColorToRGB(clBtnFace));
  EXPECT_EQ(canvas->Pixel(5, 7), clWhite) << "outside the clip";
  EXPECT_EQ(dc->TextColor(), clRed) << "the context's state comes back";
  EXPECT_FALSE(dc->HasClip());
  // An ASSERT, because the next lines index the first call and would read past an empty list.
  ASSERT_EQ(dc->Calls().size(), 1u) << "one call, not the shapes it is made of";
  EXPECT_EQ(dc->Calls()[0].Operation, u"DrawElement");
  // The arguments are class, part and state, followed by the rectangle's left, top, right and
  // bottom as passed in, not cut to the clip.
  EXPECT_EQ(dc->Calls()[0].Args, (std::vector<int>{teButton, 1, 0, 2, 2, 12, 10}));
  TRect content;
  s.GetElementContentRect(dc, s.GetElementDetails(tbPushButtonNormal), Rect(0, 0, 20, 10), content);
  // The content lies 2 pixels inside each edge: 20 by 10 becomes the rectangle from 2,2 to 18,8.
  EXPECT_EQ(content, Rect(2, 2, 18, 8));
  // Without a clip argument the whole box is drawn. The three pixels below tell a tick from a
  // filled mark: one lies on its stroke, two lie inside the box but off it.
  s.DrawElement(dc, s.GetElementDetails(tbCheckBoxCheckedNormal), Rect(10, 10, 20, 20));
  EXPECT_EQ(canvas->Pixel(12, 16), ColorToRGB(clWindowText)) << "the tick's foot";
  EXPECT_EQ(canvas->Pixel(16, 17), ColorToRGB(clWindow)) << "a tick, not a square";
  EXPECT_EQ(canvas->Pixel(11, 11), ColorToRGB(clWindow));
}

// A scroll bar's thumb stands out from its track, in the system's colours and in a style whose
// button face is as light as its track (the shipped style's colours); hot and pressed darker still.
TEST_F(ThemesTest, AScrollBarsThumbIsClearlyDarkerThanItsTrack) {
  // The button face is F3 and the track F0, only 3 grey levels apart. A thumb painted in the plain
  // face colour would miss the 32 levels asked for below.
  static const char kLightStyle[] =
      "[Style]\r\nName=Light\r\n"
      "[SystemColors]\r\nclBtnFace=$00F3F3F3\r\nclBtnShadow=$00A9A9A9\r\ncl3DDkShadow=$00707070\r\n"
      "clScrollBar=$00F0F0F0\r\n";
  TCustomStyle light;
  // The size is reduced by one to leave the literal's terminating zero out of the stream.
  TBytesStream stream(TBytes(kLightStyle, kLightStyle + sizeof kLightStyle - 1));
  light.LoadFromStream(stream);
  // The mean of the three colour bytes, so the order of red and blue does not matter.
  auto grey = [](TColor AColor) { return ((AColor & 0xFF) + ((AColor >> 8) & 0xFF) + ((AColor >> 16) & 0xFF)) / 3; };
  // Both styles are cast to their common base so that the list has one element type. The loaded
  // style is used directly and is not made the active one.
  for (TCustomStyleServices* style : {static_cast<TCustomStyleServices*>(&StyleServices()),
                                      static_cast<TCustomStyleServices*>(&light)}) {
    SCOPED_TRACE(StringToUtf8(style->Name()));
    auto canvas = WhiteCanvas(17, 60);
    HDC dc = canvas->Handle();
    // The track goes first over all 60 rows, then the thumbs cover rows 0 to 19 and 40 to 59. Rows
    // 20 to 39 stay bare track, and the samples at 30, 10 and 50 sit in the middle of each band.
    style->DrawElement(dc, style->GetElementDetails(tsUpperTrackVertNormal), Rect(0, 0, 17, 60));
    style->DrawElement(dc, style->GetElementDetails(tsThumbBtnVertNormal), Rect(0, 0, 17, 20));
    style->DrawElement(dc, style->GetElementDetails(tsThumbBtnVertPressed), Rect(0, 40, 17, 60));
    const int track = grey(canvas->Pixel(8, 30));
    const int thumb = grey(canvas->Pixel(8, 10));
    const int pressed = grey(canvas->Pixel(8, 50));
    // The difference is signed, so a thumb lighter than its track fails as well.
    EXPECT_GE(track - thumb, 32) << track << " " << thumb;
    EXPECT_LT(pressed, thumb);
  }
}

TEST_F(ThemesTest, ElementTextIsDrawnAndMeasuredInTheContextsFont) {
  // Has to stay alive through the measuring and the drawing, since the exact sizes and pixels
  // below rest on fixed metrics.
  FixedMetricsScope fixed;
  auto canvas = WhiteCanvas(40, 20);
  HDC dc = canvas->Handle();
  TCustomStyleServices& s = StyleServices();
  TRect extent;
  EXPECT_TRUE(s.GetTextExtent(dc, s.GetElementDetails(tbPushButtonNormal), u"Wg", {tfSingleLine}, extent));
  // The extent starts at the origin and is 14 wide for two characters, 7 for each.
  EXPECT_EQ(extent, Rect(0, 0, 14, 13));
  TRect rect{0, 0, 40, 20};
  // A colour passed by the caller wins over the element's own.
  s.DrawText(dc, s.GetElementDetails(tbPushButtonNormal), u"A", rect, {tfLeft}, clBlue);
  EXPECT_EQ(canvas->Pixel(3, 5), clBlue);
  // Shifted right by 20, so column 23 is the same spot of the letter as column 3 above. With no
  // colour passed, the disabled button's grey is used.
  TRect second{20, 0, 40, 20};
  s.DrawText(dc, s.GetElementDetails(tbPushButtonDisabled), u"A", second, {tfLeft});
  EXPECT_EQ(canvas->Pixel(23, 5), ColorToRGB(clGrayText)) << "the element's own text colour";
}

TEST_F(ThemesTest, IconsOfAnImageListAreCentredAndGreyedForDisabledElements) {
  // A 4 by 4 image centred in a 10 by 10 rectangle starts at (10 - 4) / 2 = 3. Pixel 3,3 is thus
  // its first pixel and 2,2 is just outside.
  TImageList images(nullptr, 4, 4);
  TBitmap strip(4, 4);
  strip.Canvas().Brush().SetColor(clRed);
  strip.Canvas().FillRect(Rect(0, 0, 4, 4));
  images.AddMasked(strip, clNone);
  auto canvas = WhiteCanvas(10, 10);
  TCustomStyleServices& s = StyleServices();
  EXPECT_TRUE(s.DrawIcon(canvas->Handle(), s.GetElementDetails(tbPushButtonNormal), Rect(0, 0, 10, 10), images, 0));
  EXPECT_EQ(canvas->Pixel(3, 3), clRed);
  EXPECT_EQ(canvas->Pixel(2, 2), clWhite);
  // Drawn over the red icon at the same place, so the pixel changes only if the disabled form
  // really paints something else. The exact grey is left open.
  s.DrawIcon(canvas->Handle(), s.GetElementDetails(tbPushButtonDisabled), Rect(0, 0, 10, 10), images, 0);
  EXPECT_NE(canvas->Pixel(3, 3), clRed);
  // The list holds one image, so index 5 draws nothing and is reported by the result, not by an
  // exception.
  EXPECT_FALSE(s.DrawIcon(canvas->Handle(), s.GetElementDetails(tbPushButtonNormal), Rect(0, 0, 10, 10), images, 5));
}

// Stands for the hook classes of the window kernel.
const TStyleHookClassInfo kFormHook{u"TFormStyleHook", nullptr};
// The tests tell hooks apart by address. As namespace constants these two outlive every
// registration made with them.
const TStyleHookClassInfo kOwnFormHook{u"TKCLFormStyleHook", nullptr};

TEST_F(ThemesTest, AHookRegisteredTwiceAndUnregisteredOnceStaysRegistered) {
  TStyleEngine::RegisterStyleHook(u"TForm", &kFormHook);
  TStyleEngine::RegisterStyleHook(u"TForm", &kFormHook);
  TStyleEngine::UnRegisterStyleHook(u"TForm", &kFormHook);
  EXPECT_EQ(TStyleEngine::FindStyleHook(u"TForm"), &kFormHook);
  // Registrations are counted for each pair of class and hook: two registrations less one removal
  // leave 1, and the hook is found until the count reaches 0.
  EXPECT_EQ(TStyleEngine::RegistrationCount(u"TForm", &kFormHook), 1);
  TStyleEngine::UnRegisterStyleHook(u"TForm", &kFormHook);
  EXPECT_EQ(TStyleEngine::FindStyleHook(u"TForm"), nullptr);
  TStyleEngine::UnRegisterStyleHook(u"TForm", &kFormHook);  // nothing left: no effect
  EXPECT_EQ(TStyleEngine::RegistrationCount(u"TForm", &kFormHook), 0);
}

TEST_F(ThemesTest, HooksAreFoundByTheExactClassAndTheLastRegistrationAnswers) {
  TStyleEngine::RegisterStyleHook(u"TCustomForm", &kFormHook);
  EXPECT_EQ(TStyleEngine::FindStyleHook(u"TForm"), nullptr) << "no look-up through ancestors";
  EXPECT_EQ(TStyleEngine::FindStyleHook(u"tcustomform"), nullptr) << "class names are exact";
  // A second hook for the same class hides the first without replacing it; removing it below
  // brings the first one back.
  TStyleEngine::RegisterStyleHook(u"TCustomForm", &kOwnFormHook);
  EXPECT_EQ(TStyleEngine::FindStyleHook(u"TCustomForm"), &kOwnFormHook);
  TStyleEngine::UnRegisterStyleHook(u"TCustomForm", &kOwnFormHook);
  EXPECT_EQ(TStyleEngine::FindStyleHook(u"TCustomForm"), &kFormHook);
}

TEST_F(ThemesTest, TheSystemHooksAndTheDisabledSystemLook) {
  TSystemHooks hooks = TStyleManager::SystemHooks();
  EXPECT_TRUE(hooks.Contains(shMenus));
  EXPECT_TRUE(hooks.Contains(shDialogs));
  EXPECT_TRUE(hooks.Contains(shToolTips));
  // Changes only the local set; the manager sees it once SetSystemHooks is called.
  hooks.Exclude(shDialogs);
  TStyleManager::SetSystemHooks(hooks);
  EXPECT_FALSE(TStyleManager::SystemHooks().Contains(shDialogs));
  // The system style is the active one here, so disabling it shows through StyleServices(). The
  // fixture's reset undoes it.
  TStyleManager::SystemStyle().SetEnabled(false);
  EXPECT_FALSE(StyleServices().Enabled());
  EXPECT_FALSE(StyleServices().Available());
}

}  // namespace
}  // namespace kx
