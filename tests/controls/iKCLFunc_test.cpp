/*
 * Checks the helpers the controls draw and lay themselves out with: rectangle arithmetic, popup
 * placement, colour conversion, theme look-ups, condensed and rotated text, and events put off
 * until a later message. Many tests compare a result with a value worked out by hand; the drawing
 * tests read the calls recorded by a device context, and the placement tests set up two monitors
 * first. The style manager, the kept tab colour, the main form and the delayed event windows
 * outlive a single call, so the order of steps matters in the tests that use them.
 */
#include "controls/iKCLFunc.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>

#include "ControlsTestSupport.h"
#include "controls/uHelperTCanvas.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/GfxTestSupport.h"
#include "platform/gfx/Graphics.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MessageQueue.h"

namespace kx::test {
namespace {

using KCLFuncTest = ControlsTest;

TEST_F(KCLFuncTest, RectangleArithmetic) {
  const TRect r{10, 20, 30, 60};
  EXPECT_EQ(KCLRect::Width(r), 20);
  EXPECT_EQ(KCLRect::Height(r), 40);
  TRect grown = r;
  KCLRect::Grow(grown, 2);
  EXPECT_EQ(grown, (TRect{8, 18, 32, 62}));
  TRect moved = r;
  KCLRect::MoveBy(moved, TPoint{5, -5});
  EXPECT_EQ(moved, (TRect{15, 15, 35, 55}));
  KCLRect::MoveTo(moved, 0, 0);
  EXPECT_EQ(moved, (TRect{0, 0, 20, 40}));
  KCLRect::MoveHorz(moved, 7);
  KCLRect::MoveVert(moved, 9);
  EXPECT_EQ(moved, (TRect{7, 9, 27, 49}));
  TPoint p{1, 2};
  KCLRect::MoveByHorz(p, 3);
  KCLRect::MoveByVert(p, -4);
  EXPECT_EQ(p, (TPoint{4, -2}));
  EXPECT_EQ(KCLRect::Bounds(5, 6, 10, 20), (TRect{5, 6, 15, 26}));
  // The result is the second point minus the first: 4 - 1 and 6 - 1.
  EXPECT_EQ(KCLRect::Shift(TPoint{1, 1}, TPoint{4, 6}), (TPoint{3, 5}));
  // Halves are dropped: 11 / 2 gives 5 and 5 / 2 gives 2.
  EXPECT_EQ(KCLRect::CentralPoint(TRect{0, 0, 11, 5}), (TPoint{5, 2}));
  EXPECT_TRUE(KCLRect::IsNullSize(TRect{3, 3, 3, 3}));
  EXPECT_FALSE(KCLRect::IsNull(TRect{3, 3, 3, 3}));
  EXPECT_TRUE(KCLRect::IsSquare(TRect{0, 0, 4, 4}));
  EXPECT_TRUE(KCLRect::sAreValid({}));
  // The second rectangle runs backwards, from 5 to 4, and one such entry fails the whole list; a
  // rectangle without extent, as in the next check, still passes.
  EXPECT_FALSE(KCLRect::sAreValid({TRect{0, 0, 1, 1}, TRect{5, 0, 4, 1}}));
  EXPECT_TRUE(KCLRect::sAreValid(std::vector<TRect>{TRect{0, 0, 1, 1}, TRect{4, 4, 4, 4}}));
}

TEST_F(KCLFuncTest, PointsOnEdgesAreOutsideAndTouchingRectanglesIntersect) {
  struct Case {
    const char* name;
    TPoint point;
    bool inside;
  };
  // Both ends are open: 0 and 10 lie outside, so the values 1 to 9 on each axis count as inside.
  const TRect r{0, 0, 10, 10};
  for (const Case& c : {Case{"inside", {5, 5}, true}, Case{"left edge", {0, 5}, false}, Case{"top edge", {5, 0}, false},
                        Case{"right edge", {10, 5}, false}, Case{"bottom edge", {5, 10}, false},
                        Case{"just inside", {9, 9}, true}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KCLRect::Point(r, c.point), c.inside);
  }
  EXPECT_EQ(KCLRect::Intersection(TRect{0, 0, 10, 10}, TRect{20, 20, 30, 30}), TRect{});
  EXPECT_EQ(KCLRect::Intersection(TRect{0, 0, 10, 10}, TRect{5, 5, 30, 30}), (TRect{5, 5, 10, 10}));
  // Sharing the line x = 10 is enough here, although Point takes no point on an edge; from 11 on
  // there is a gap.
  EXPECT_TRUE(KCLRect::IsIntersection(TRect{0, 0, 10, 10}, TRect{10, 0, 20, 10}));
  EXPECT_FALSE(KCLRect::IsIntersection(TRect{0, 0, 10, 10}, TRect{11, 0, 20, 10}));
  EXPECT_TRUE(KCLRect::Include(TRect{2, 2, 10, 10}, TRect{0, 0, 10, 10}));
  EXPECT_FALSE(KCLRect::Include(TRect{2, 2, 11, 10}, TRect{0, 0, 10, 10}));
}

class HappyPositionTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // The primary monitor on the left; a second one on the right with its task bar on top.
    fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1040), true, 96},
                          TMonitorInfo{Rect(1920, 0, 3840, 1200), Rect(1920, 40, 3840, 1200), false, 96}});
  }
};

TEST_F(HappyPositionTest, CandidatesOnThePrimaryMonitor) {
  struct Case {
    const char* name;
    TRect control;
    TPoint expected;
  };
  // The popup is 200 by 100 and the work area ends at 1920 and 1040. The null rectangle gives
  // (1920 - 200) / 2 = 860 and (1040 - 100) / 2 = 470. A control at 1800 would push the popup to
  // 2000, so it ends at the control's right edge instead: 1900 - 200 = 1700. One ending at 1030
  // leaves no room for 100 below, so the popup goes above: 1000 - 100 = 900.
  const Case cases[] = {
      {"a null rectangle gives the work area's centre", TRect{}, {860, 470}},
      {"below, left edges aligned", TRect{100, 100, 180, 120}, {100, 120}},
      {"at the bottom right corner: above, right edges aligned", TRect{1800, 1000, 1900, 1030}, {1700, 900}},
      {"at the right edge: below, right edges aligned", TRect{1850, 100, 1900, 120}, {1700, 120}},
      {"at the bottom: right, bottom edges aligned", TRect{100, 1000, 150, 1030}, {100, 900}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KCLRect::GetHappyPosition(c.control, 200, 100, false), c.expected);
  }
  // A popup that fits nowhere is centred (the halves truncated towards zero).
  EXPECT_EQ(KCLRect::GetHappyPosition(TRect{0, 0, 1920, 1040}, 2001, 1000, false), (TPoint{-40, 20}));
}

TEST_F(HappyPositionTest, OnTheSecondMonitorCentredCandidatesStayOnItAndShiftingUsesItsWorkArea) {
  TForm form(nullptr);
  form.SetBounds(2000, 100, 300, 200);
  form.Show();
  // The form is what ties the calls without an index to the second monitor, so it must be up and
  // active before them.
  form.Activate();
  EXPECT_EQ(KCLRect::GetScreenBounds(), (TRect{1920, 40, 3840, 1200}));
  EXPECT_EQ(KCLRect::GetMonitorLeftTopPoint(), (TPoint{1920, 0}));
  EXPECT_EQ(KCLRect::GetPrimaryMonitorZeroPoint(), (TPoint{0, 0}));
  EXPECT_EQ(KCLRect::GetScreenBounds(1), (TRect{1920, 40, 3840, 1200}));

  // Candidates 0 to 7 all cross an edge of the second monitor; the one centred below lies on it.
  const TRect narrow{2850, 600, 2910, 620};
  // The middle of narrow is 2880, and 2880 - 1000 / 2 = 2380; the top is its bottom edge, 620.
  EXPECT_EQ(KCLRect::GetHappyPosition(narrow, 1000, 100, false), (TPoint{2380, 620}));
  // Shifted, the point is taken relative to the work area's corner on its monitor.
  EXPECT_EQ(KCLRect::GetHappyPosition(narrow, 1000, 100, true), (TPoint{2380, 580}));
  EXPECT_EQ(KCLRect::GetHappyPosition(TRect{2000, 300, 2100, 320}, 200, 100, true), (TPoint{2000, 280}));
  // The centre is never shifted.
  EXPECT_EQ(KCLRect::GetHappyPosition(TRect{}, 200, 100, true), (TPoint{2780, 570}));
  EXPECT_TRUE(KCLRect::IsRectInAnyMonitor(TRect{1920, 40, 2000, 100}));
  EXPECT_FALSE(KCLRect::IsRectInAnyMonitor(TRect{1900, 40, 2000, 100}));
}

TEST_F(KCLFuncTest, AbsoluteBoundsAreInScreenCoordinates) {
  TForm form(nullptr);
  // Without a border the form's client area starts at its own corner, so the sums are plain: 100 +
  // 10 and 50 + 20.
  form.SetBorderStyle(bsNone);
  form.SetBounds(100, 50, 300, 200);
  auto* child = new TWinControl(&form);
  child->SetParent(&form);
  child->SetBounds(10, 20, 30, 40);
  EXPECT_EQ(KCLRect::AbsoluteBoundsRect(child), (TRect{110, 70, 140, 110}));
}

TEST_F(KCLFuncTest, ColourChannelsBlendsAndContrast) {
  std::uint8_t r, b, g;
  // The low byte is red and the high one blue. The channels are passed in the order red, blue,
  // green, which is easy to mix up since all three have the same type.
  CFxColor::DecodeColor(0x123456, r, b, g);
  EXPECT_EQ(r, 0x56);
  EXPECT_EQ(b, 0x12);
  EXPECT_EQ(g, 0x34);
  EXPECT_EQ(CFxColor::EncodeColor(0x56, 0x12, 0x34), 0x123456);
  EXPECT_EQ(CFxColor::EncodeColor(300, 0x1FF, -1), 0xFFFFFF);  // 255 or more is 255; else the low byte
  EXPECT_EQ(CFxColor::EncodeColor(256 + 7, 0, 0), 0xFF);

  struct Blend {
    TColor c1, c2;
    int percent;
    TColor expected;
  };
  // The percentage is the share of the first colour, and fractions are cut off: 35 percent of 255
  // is 89.25, so 0x59; 65 percent is 165.75, so 0xA5.
  for (const Blend& c : {Blend{clWhite, clBlack, 35, 0x595959}, Blend{clWhite, clBlack, 50, 0x7F7F7F},
                         Blend{clWhite, clBlack, 100, clWhite}, Blend{clWhite, clBlack, 0, clBlack},
                         Blend{clBlack, clWhite, 35, 0xA5A5A5}, Blend{0x0000FF, 0xFF0000, 25, 0xBF003F},
                         Blend{clBtnFace, clBlack, 100, 0xF0F0F0}}) {
    SCOPED_TRACE(c.percent);
    EXPECT_EQ(CFxColor::BlendColors(c.c1, c.c2, c.percent), c.expected);
  }

  EXPECT_EQ(CFxColor::FontColorForBackColor(0x808080), clBlack);
  EXPECT_EQ(CFxColor::FontColorForBackColor(0x404040), clWhite);
  EXPECT_EQ(CFxColor::FontColorForBackColor(0x00B000), clBlack);  // green weighs 1.5
  EXPECT_EQ(CFxColor::FontColorForBackColor(0x00A000), clWhite);
  EXPECT_EQ(CFxColor::GetVisibleContrastColor(clDefault), clBlack);
  EXPECT_EQ(CFxColor::GetVisibleContrastColor(clWhite), clBlack);
  EXPECT_EQ(CFxColor::GetVisibleContrastColor(0x0000FF), clWhite);  // pure red: 76.5
  EXPECT_EQ(CFxColor::GetVisibleContrastColor(clBtnFace), clBlack);  // a system colour is resolved
  // The switch lies between these two greys: 128 takes black text, 127 white.
  EXPECT_EQ(CFxColor::GetVisibleContrastColor(0x808080), clBlack);
  EXPECT_EQ(CFxColor::GetVisibleContrastColor(0x7F7F7F), clWhite);
}

TEST_F(KCLFuncTest, HslAgreesWithPythonsColorsys) {
  // Values from colorsys.rgb_to_hls (hue in turns, saturation, luminance).
  struct Case {
    std::uint8_t r, g, b;
    double h, s, l;
  };
  const Case cases[] = {
      {255, 0, 0, 0.0, 1.0, 0.5},
      {0, 128, 255, 0.5830065359477125, 1.0, 0.5},
      {200, 150, 50, 0.11111111111111112, 0.6000000000000001, 0.49019607843137253},
      {30, 60, 90, 0.5833333333333334, 0.5000000000000001, 0.23529411764705882},
      {128, 128, 128, 0.0, 0.0, 0.5019607843137255},
      {255, 255, 255, 0.0, 0.0, 1.0},
      {12, 200, 100, 0.41134751773049644, 0.8867924528301888, 0.4156862745098039},
      {250, 240, 10, 0.15972222222222224, 0.9600000000000001, 0.5098039215686274},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b));
    double h, s, l;
    // Each colour goes to HSL and back, and the way back must hit the exact bytes, not just come
    // close.
    CFxColor::ConvertRGB2HSL(c.r, c.g, c.b, h, s, l);
    EXPECT_NEAR(h, c.h, 1e-12);
    EXPECT_NEAR(s, c.s, 1e-12);
    EXPECT_NEAR(l, c.l, 1e-12);
    std::uint8_t r, g, b;
    CFxColor::ConvertHSL2RGB(h, s, l, r, g, b);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(g, c.g);
    EXPECT_EQ(b, c.b);
  }
  // colorsys.hls_to_rgb scaled by 255: 63.75, 191.25, 191.25 and 201.45, 155.55, 183.09.
  std::uint8_t r, g, b;
  // Channels are rounded to the nearest value here, 63.75 to 64 and 155.55 to 156, where
  // BlendColors cuts the fraction off.
  CFxColor::ConvertHSL2RGB(0.5, 0.5, 0.5, r, g, b);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{64, 191, 191}));
  CFxColor::ConvertHSL2RGB(0.9, 0.3, 0.7, r, g, b);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{201, 156, 183}));
  CFxColor::ConvertHSL2RGB(0.25, 0.0, 0.4, r, g, b);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{102, 102, 102}));
}

TEST_F(KCLFuncTest, StyleColourNamesAnyCaseAndTheEditColourOtherwise) {
  EXPECT_EQ(CFxColor::StringToStyleColor(u"BUTTONHOT"), 3);
  EXPECT_EQ(CFxColor::StringToStyleColor(u"border"), 0);
  EXPECT_EQ(CFxColor::StringToStyleColor(u"Window"), 29);
  EXPECT_EQ(CFxColor::StringToStyleColor(u"nonsense"), 12);
  EXPECT_EQ(CFxColor::StringToStyleColor(u""), 12);
  // Every one of the thirty names of the platform's style colours.
  for (int i = scBorder; i <= scWindow; ++i) {
    const auto color = static_cast<TStyleColor>(i);
    EXPECT_EQ(CFxColor::StringToStyleColor(StyleColorName(color)), color) << i;
  }
}

// A style manager that answers only the selected style.
class TStylesManager : public TInterfacedObject, public IKxTollanStyleManagerACe {
  KX_IMPLEMENTS(TInterfacedObject, IKxTollanStyleManagerACe)
 public:
  void Lock() override {}
  void Unlock() override {}
  void SetStyleFromRegistry(TSelectedStyle ADefault) override { fStyle = ADefault; }
  TSelectedStyle GetSelectedStyle() override { return fStyle; }
  TSelectedStyle fStyle = ssSystem;
};

// UpdateTabsCaption accepts these two plain structs, so it relies on the names of their members
// and not on a common base class.
struct TTestPage {
  String fCaption;
  // Counts the writes, which tells a caption left alone from one written again with the same text.
  int fSets = 0;
  String Caption() const { return fCaption; }
  void SetCaption(const String& AValue) {
    fCaption = AValue;
    ++fSets;
  }
};
struct TTestPages {
  std::vector<TTestPage> fPages;
  int PageCount() const { return static_cast<int>(fPages.size()); }
  TTestPage* Pages(int AIndex) { return &fPages[static_cast<std::size_t>(AIndex)]; }
};

TEST_F(KCLFuncTest, TabCaptionsGetTheirTwoSpacesOnceUnderTheSystemLookAndLoseThemOtherwise) {
  auto manager = MakeRef<TStylesManager>();
  TTestPages pages{{{u"&File"}, {u"Plain"}, {u""}}};
  const String spaced = String(u"&File") + u"\u00A0\u00A0";
  CFxTheme::UpdateTabsCaption(manager.get(), &pages);
  // The second call finds the spaces in place and must not add more, so fSets stays at 1.
  CFxTheme::UpdateTabsCaption(manager.get(), &pages);
  EXPECT_EQ(pages.fPages[0].fCaption, spaced);
  EXPECT_EQ(pages.fPages[0].fSets, 1);
  EXPECT_EQ(pages.fPages[1].fCaption, u"Plain");
  EXPECT_EQ(pages.fPages[1].fSets, 0);
  EXPECT_EQ(pages.fPages[2].fSets, 0);

  manager->fStyle = ssTollan;
  CFxTheme::UpdateTabsCaption(manager.get(), &pages);
  EXPECT_EQ(pages.fPages[0].fCaption, u"&File");

  // With styles off there is no system look either.
  manager->fStyle = ssSystem;
  // This puts the two spaces back, so the call with styles off has something to remove.
  CFxTheme::UpdateTabsCaption(manager.get(), &pages);
  TStyleManager::SystemStyle().SetEnabled(false);
  CFxTheme::UpdateTabsCaption(manager.get(), &pages);
  EXPECT_EQ(pages.fPages[0].fCaption, u"&File");
  EXPECT_THROW(CFxTheme::UpdateTabsCaption(manager.get(), static_cast<TTestPages*>(nullptr)), EAssertionFailed);
}

TEST_F(KCLFuncTest, TheTabBodyColourIsDrawnOnceAndKeptUntilReset) {
  EXPECT_EQ(CFxTheme::GetTabSheetColor(), 0xF0F0F0);  // the system look's tab body is clBtnFace
  TStyleManager::SystemStyle().SetEnabled(false);
  // Kept: no drawing happens (which with styles off would be refused).
  TStyleManager::SystemStyle().SetEnabled(true);
  EXPECT_EQ(CFxTheme::GetTabSheetColor(), 0xF0F0F0);
  // After the reset the colour has to be drawn again; with styles off that raises, which shows the
  // kept value is gone.
  CFxTheme::ResetTabSheetColor();
  TStyleManager::SystemStyle().SetEnabled(false);
  EXPECT_THROW(CFxTheme::GetTabSheetColor(), EAssertionFailed);
  EXPECT_THROW(CFxTheme::TextHeight(nullptr, teTab, TThemedElementDetails{}), EAssertionFailed);
}

TEST_F(KCLFuncTest, ShadowOffsetsByAngle) {
  struct Case {
    int angle;
    TPoint offset;
  };
  // Angles are tenths of a degree and a band covers 45 degrees: -224 to 225 shifts right only, 226
  // to 675 right and down, 676 to 1125 down only. The negative side mirrors this but changes one
  // step earlier, at -225 instead of -226. The rows past the last bands, 1126, 1800 and -1125,
  // give no offset.
  const Case cases[] = {{0, {1, 0}},      {-224, {1, 0}},   {225, {1, 0}},    {226, {1, 1}},   {675, {1, 1}},
                        {676, {0, 1}},    {900, {0, 1}},    {1125, {0, 1}},   {1126, {0, 0}},  {-225, {1, -1}},
                        {-674, {1, -1}},  {-675, {0, -1}},  {-1124, {0, -1}}, {-1125, {0, 0}}, {1800, {0, 0}}};
  for (const Case& c : cases) EXPECT_EQ(CFxCanvas::AngleShadowOffset(c.angle), c.offset) << c.angle;
}

TEST_F(KCLFuncTest, CondensedTextDrawsAFaintCopyOnePixelRightUnlessBold) {
  auto context = TDeviceContext::Create(60, 30);
  context->SetRecording(true);
  TCanvas canvas(context);
  canvas.Font().SetColor(clBlack);
  canvas.Brush().SetStyle(bsSolid);
  CFxCanvas::TextOutCondens(canvas, 5, 4, u"Ab");
  // A reference to the context's own list, so clear() empties the record and later checks see only
  // newer calls.
  auto& calls = context->Calls();
  ASSERT_EQ(calls.size(), 2u);
  // The faint copy comes first, so the real text is drawn over it.
  EXPECT_EQ(calls[0].Args, (std::vector<int>{6, 4}));
  EXPECT_EQ(calls[0].FontColor, 0xA5A5A5);  // 35 % black over the white pixel
  EXPECT_EQ(calls[1].Args, (std::vector<int>{5, 4}));
  EXPECT_EQ(calls[1].FontColor, clBlack);
  EXPECT_EQ(canvas.Brush().Style(), bsSolid);
  EXPECT_EQ(canvas.Font().Color(), clBlack);
  EXPECT_EQ(context->BkMode(), OPAQUE);

  calls.clear();
  CFxCanvas::TextRectCondens(canvas, TRect{2, 2, 40, 20}, u"Ab", TTextFormat{tfSingleLine});
  ASSERT_EQ(calls.size(), 2u);
  // Only the first four arguments, the rectangle, are compared; the copy's left and right edges
  // both move by one, so its width stays 38.
  EXPECT_EQ(std::vector<int>(calls[0].Args.begin(), calls[0].Args.begin() + 4), (std::vector<int>{3, 2, 41, 20}));
  EXPECT_EQ(std::vector<int>(calls[1].Args.begin(), calls[1].Args.begin() + 4), (std::vector<int>{2, 2, 40, 20}));

  calls.clear();
  canvas.Font().SetStyle(TFontStyles{fsBold});
  CFxCanvas::TextOutCondens(canvas, 5, 4, u"Ab");
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_TRUE(canvas.Font().Style().Contains(fsBold));

  // At an angle the bold style is dropped for the drawing and the shadow follows the angle.
  calls.clear();
  CFxCanvas::AngleTextOutCondens(canvas, 900, 20, 25, u"Ab");
  ASSERT_EQ(calls.size(), 2u);
  // 900 lies in the band that shifts down only, so the copy goes to y = 25 + 1.
  EXPECT_EQ(calls[0].Args, (std::vector<int>{20, 26}));
  EXPECT_EQ(calls[1].Args, (std::vector<int>{20, 25}));
  EXPECT_TRUE(canvas.Font().Style().Contains(fsBold));
  EXPECT_EQ(canvas.Font().Orientation(), 900);  // TextOutAngle leaves the font at the angle
}

// The caller's pattern: defer, and when the deferred call runs, do the work and stop.
struct TDeferringCaller {
  const void* fIdent = nullptr;
  std::vector<TObject*> fWorkSenders;
  bool fWindowAliveAfterStop = false;
  bool fSwallowedWhileRunning = false;
  HWND fWindow = 0;

  void Handler(void* ASender) {
    TObject* sender = static_cast<TObject*>(ASender);
    // True means this call was put off or swallowed, so nothing may be done yet; false comes when
    // the delayed event itself is running, and then the work is due.
    if (DelayEventByIdent(TNotifyEvent::Of<&TDeferringCaller::Handler>(this), sender, fIdent)) return;
    fWorkSenders.push_back(sender);
    TObject* another = nullptr;
    // Asking again during the run is swallowed too, so work that triggers its own handler does not
    // queue a second round.
    fSwallowedWhileRunning = DelayEventByIdent(TNotifyEvent::Of<&TDeferringCaller::Handler>(this), another, fIdent);
    StopDelayedEvent(fIdent);
    fWindowAliveAfterStop = IsWindow(fWindow);
  }
};

TEST_F(KCLFuncTest, ADelayedEventRunsOncePerIdentityAfterTheCurrentMessage) {
  TForm mainForm(nullptr);
  Application()->SetMainForm(&mainForm);
  int ident = 0;
  TDeferringCaller caller;
  caller.fIdent = &ident;
  TComponent first(nullptr);
  TComponent second(nullptr);
  caller.Handler(&first);
  TKCLDelayedEvent* window = FindDelayedEvent(&ident);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Parent(), &mainForm);
  caller.fWindow = window->Handle();
  TWindowMsg queued;
  // The last argument leaves the message in the queue; taking it out would mean the event never
  // runs below.
  EXPECT_TRUE(PeekMessage(queued, window->Handle(), WM_KCL_DELAYEDEVENT, WM_KCL_DELAYEDEVENT, false));
  EXPECT_EQ(queued.message, 1935u);
  caller.Handler(&second);  // swallowed: the first sender stays
  EXPECT_TRUE(caller.fWorkSenders.empty());

  Application()->ProcessMessages();
  ASSERT_EQ(caller.fWorkSenders.size(), 1u);
  EXPECT_EQ(caller.fWorkSenders[0], &first);
  EXPECT_TRUE(caller.fSwallowedWhileRunning);
  EXPECT_TRUE(caller.fWindowAliveAfterStop);  // freed only once its handler has returned
  EXPECT_EQ(FindDelayedEvent(&ident), nullptr);
  // The window drops out of the look-up once it is stopped, but its freeing is left until after
  // the handler, so the loop runs again before the handle is checked.
  Application()->ProcessMessages();
  EXPECT_FALSE(IsWindow(caller.fWindow));

  // The identity can defer again afterwards.
  caller.Handler(&second);
  Application()->ProcessMessages();
  ASSERT_EQ(caller.fWorkSenders.size(), 2u);
  EXPECT_EQ(caller.fWorkSenders[1], &second);
  Application()->ProcessMessages();
  // mainForm is a local variable, so the application must let go of it before the test ends.
  Application()->SetMainForm(nullptr);
}

// Without a main form (always, inside the module) the window that carries a deferred event is
// message-only: the display never gets a window for it, and it still runs the event.
TEST_F(KCLFuncTest, WithoutAMainFormTheDelayedEventWindowIsMessageOnly) {
  int ident = 0;
  TDeferringCaller caller;
  caller.fIdent = &ident;
  TComponent first(nullptr);
  caller.Handler(&first);
  TKCLDelayedEvent* window = FindDelayedEvent(&ident);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Parent(), nullptr);
  // The window has a handle, so messages reach it, but the display backend and the list of
  // top-level controls do not know it.
  EXPECT_TRUE(window->HandleAllocated());
  EXPECT_FALSE(window->IsDisplayWindow());
  EXPECT_FALSE(window->Showing());
  EXPECT_EQ(fBackend.Window(window->Handle()), nullptr);
  const auto tops = TopLevelControls();
  EXPECT_EQ(std::find(tops.begin(), tops.end(), window), tops.end());
  Application()->ProcessMessages();
  ASSERT_EQ(caller.fWorkSenders.size(), 1u);
  EXPECT_EQ(caller.fWorkSenders[0], &first);
  Application()->ProcessMessages();
}

TEST_F(KCLFuncTest, AFreedParentTakesItsDelayedEventWindowsAlong) {
  int ident = 0;
  // The event has to be given to the call but is not run: the form goes away before messages are
  // processed.
  TNotifyEvent nothing(+[](void*, void*) {}, nullptr);
  {
    TForm mainForm(nullptr);
    Application()->SetMainForm(&mainForm);
    TObject* sender = nullptr;
    EXPECT_TRUE(DelayEventByIdent(nothing, sender, &ident));
    EXPECT_NE(FindDelayedEvent(&ident), nullptr);
    // Only the application's pointer is dropped here; the delayed window still hangs on mainForm
    // and goes with it at the closing brace.
    Application()->SetMainForm(nullptr);
  }
  EXPECT_EQ(FindDelayedEvent(&ident), nullptr);
  StopDelayedEvent(&ident);  // nothing left to stop
}

}  // namespace
}  // namespace kx::test

namespace kx::test {
namespace {

// Stands for the page controls' tab sheet class, known to the helpers by its name.
class TKvclTabSheet : public TWinControl {
  KX_PUBLISHED(TKvclTabSheet)
 public:
  using TWinControl::TWinControl;
  bool TabVisible() const { return fTabVisible; }
  void SetTabVisible(bool AValue) { fTabVisible = AValue; }

 private:
  bool fTabVisible = true;
};

const TClassInfo& TKvclTabSheet::StaticClassInfo() {
  // The published entry lets the property be read by name through the class information, without
  // the type being known at the point of use.
  static const TClassInfo info(u"TKvclTabSheet", &TWinControl::StaticClassInfo(),
                               {Published(u"TabVisible", &TKvclTabSheet::TabVisible, &TKvclTabSheet::SetTabVisible)});
  return info;
}

TEST_F(KCLFuncTest, APanelFindsATabSheetWithAVisibleTabAmongItsParents) {
  TKvclTabSheet sheet(nullptr);
  auto* middle = new TWinControl(&sheet);
  middle->SetParent(&sheet);
  auto* panel = new TWinControl(&sheet);
  // middle stands between the two, so the search must go on past the direct parent.
  panel->SetParent(middle);
  EXPECT_TRUE(CFxTheme::CheckTabSheetParent(panel));
  EXPECT_FALSE(CFxTheme::CheckTabSheetParent(&sheet));  // the control itself does not count
  sheet.SetTabVisible(false);
  EXPECT_FALSE(CFxTheme::CheckTabSheetParent(panel));
  EXPECT_THROW(CFxTheme::CheckTabSheetParent(nullptr), EAssertionFailed);
}

TEST_F(KCLFuncTest, TextHeightsAsTheStyleMeasuresThem) {
  FixedMetricsScope metrics;
  auto canvas = WhiteCanvas(50, 50);
  const TThemedElementDetails details = StyleServices().GetElementDetails(ttlTextLabelNormal);
  EXPECT_EQ(CFxTheme::TextHeight(canvas->Handle(), teTextLabel, details), 13);
  // The line break makes two lines of 13 each, 26 together.
  EXPECT_EQ(CFxTheme::TextHeightEx(canvas->Handle(), teTextLabel, details, u"one\ntwo", TTextFormat{}), 26);
  TRect extent;
  EXPECT_EQ(CFxTheme::GetThemeTextExtent(teTextLabel, canvas->Handle(), details.Part, details.State, u"Wg", 0, nullptr,
                                         extent),
            S_OK);
  EXPECT_EQ(extent.Height(), 13);
}

TEST_F(KCLFuncTest, RotatedTextLeavesTheFontAsItWas) {
  auto context = TDeviceContext::Create(60, 60);
  context->SetRecording(true);
  TCanvas canvas(context);
  canvas.Font().SetOrientation(0);
  TextOutRotated(canvas, 10, 50, 450, u"Ab");
  // AngleTextOutCondens leaves its angle in the font; here the 450 must be gone again afterwards.
  EXPECT_EQ(canvas.Font().Orientation(), 0);
  ASSERT_EQ(context->Calls().size(), 1u);
  EXPECT_EQ(context->Calls()[0].Args, (std::vector<int>{10, 50}));
}

}  // namespace
}  // namespace kx::test
