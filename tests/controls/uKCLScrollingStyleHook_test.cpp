/*
 * Checks the style hook that draws a control's scroll bars and turns thumb drags into a single
 * scroll. A test control records the scroll messages that get through to it, and the fixture gives
 * it both bars and a custom style before each test. Input arrives either as direct messages or
 * through the mouse injector; results are read from the recorded messages, the form's image or
 * recorded canvas calls. The tracing tests point the global log at a local recorder and put the
 * previous log back before the recorder goes out of scope.
 */
#include "controls/uKCLScrollingStyleHook.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "StyledControlsTest.h"
#include "app/uLogs.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/rtl/Clock.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"

namespace kx::test {
namespace {

// A window with both scroll bars that records the scroll messages reaching it; its vertical
// lines and pages move the position, as a list's do.
class TScrolledControl : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  // The style engine finds the hook under this name, so it must match the name used when
  // registering.
  String ClassName() const override { return u"TScrolledControl"; }
  std::vector<WPARAM> vscrolls;
  // Its own frame painting raises.
  bool failFrame = false;

 protected:
  void Dispatch(TMessage& AMessage) override {
    if (AMessage.Msg == WM_VSCROLL) {
      // Recorded before anything else, so the list shows exactly what the hook let through, in
      // order of arrival.
      vscrolls.push_back(AMessage.WParam);
      TScrollInfo info;
      info.fMask = SIF_ALL;
      GetScrollInfo(Handle(), SB_VERT, info);
      const int page = static_cast<int>(info.nPage);
      switch (static_cast<int>(AMessage.WParam & 0xFFFF)) {
        case SB_LINEUP: info.nPos -= 1; break;
        case SB_LINEDOWN: info.nPos += 1; break;
        case SB_PAGEUP: info.nPos -= page; break;
        case SB_PAGEDOWN: info.nPos += page; break;
        // Thumb messages are recorded but do not move the position here; a drag is judged by the
        // messages alone.
        default: break;
      }
      // Only the position is written back, so range and page size stay as they were.
      info.fMask = SIF_POS;
      SetScrollInfo(Handle(), SB_VERT, info, true);
    }
    // Raised before the inherited handling, to give the hook's border step a failure to trace and
    // pass on.
    if (AMessage.Msg == WM_NCPAINT && failFrame) throw EInvalidOperation(u"frame refused");
    TCustomControl::Dispatch(AMessage);
  }
};

// The log that records what is written to it, active at the finest level.
class TRecordingLog : public TKxCustomLog {
 public:
  TRecordingLog() : TKxCustomLog(u"GridPaintMsg", false) {}
  // The hook traces only while the log is active.
  bool GetActive() const override { return true; }
  void WriteWndMessage(StringView AText, const TMessage&, TKxLogLevel ALevel) override {
    lines.push_back(String(AText));
    levels.push_back(ALevel);
  }
  void WriteEvent(TKxLogLevel ALevel, StringView AText) override {
    lines.push_back(String(AText));
    levels.push_back(ALevel);
  }
  void WriteException(StringView AText, const Exception&, TKxLogLevel ALevel) override {
    lines.push_back(String(AText));
    levels.push_back(ALevel);
  }
  // Kept in step with levels: each write adds one entry to both.
  std::vector<String> lines;
  std::vector<TKxLogLevel> levels;
};

// A hook whose horizontal scroll bar claims a given rectangle.
class THugeBarHook : public TKCLScrollingStyleHook {
 public:
  using TKCLScrollingStyleHook::TKCLScrollingStyleHook;
  // 2,000,000 is above the widest width IsInvalidRect() accepts, 0x100000 or 1,048,576, while the
  // height of 17 is ordinary.
  TRect bar = Rect(0, 0, 2000000, 17);

 protected:
  TRect HorzBarRect() const override { return bar; }
};

// The hook with its painting operations open to the test, attached as the control's hook.
class TOpenHook : public TKCLScrollingStyleHook {
 public:
  using TKCLScrollingStyleHook::TKCLScrollingStyleHook;
  using TKCLScrollingStyleHook::DrawBorder;
  using TKCLScrollingStyleHook::Paint;
  using TKCLScrollingStyleHook::PaintBackground;
  using TKCLScrollingStyleHook::PaintNC;
  // The record is static, so registering, unregistering and HookClass() all refer to the same
  // address.
  static const TStyleHookClassInfo* Class() {
    static const TStyleHookClassInfo info{u"TOpenHook", [](TWinControl* AControl) -> TStyleHook* {
                                            return new TOpenHook(AControl);
                                          }};
    return &info;
  }
  TStyleHookClass HookClass() const override { return Class(); }
};

class KCLScrollingStyleHookTest : public StyledControlsTest {
 protected:
  void SetUp() override {
    StyledControlsTest::SetUp();
    // Registered before the control exists and before the style is switched on, so the control
    // gets this hook when it first asks for one.
    TStyleEngine::RegisterStyleHook(u"TScrolledControl", TKCLScrollingStyleHook::Class());
    fForm = std::make_unique<TForm>(nullptr);
    fForm->SetBounds(0, 0, 300, 300);
    fControl = new TScrolledControl(fForm.get());
    fControl->SetParent(fForm.get());
    fControl->SetName(u"Grid1");
    fControl->SetBounds(10, 10, 200, 200);
    fForm->HandleNeeded();
    UseCustomStyle();
    for (int bar : {SB_VERT, SB_HORZ}) {
      ShowScrollBar(fControl->Handle(), bar, true);
      TScrollInfo info;
      info.fMask = SIF_ALL;
      info.nMin = 0;
      // With 0 to 99 and a page of 10 the highest position is 99 - 10 + 1 = 90; the ranges
      // expected after a drag build on that.
      info.nMax = 99;
      info.nPage = 10;
      info.nPos = 0;
      SetScrollInfo(fControl->Handle(), bar, info, false);
    }
  }
  void TearDown() override {
    // The control goes first, so that its hook class is still registered while the control is
    // being destroyed.
    fForm.reset();
    TStyleEngine::UnRegisterStyleHook(u"TScrolledControl", TKCLScrollingStyleHook::Class());
    StyledControlsTest::TearDown();
  }
  // Asks the control each time instead of keeping the pointer, because a style change can replace
  // the hook. The result is null if another kind of hook is attached.
  TKCLScrollingStyleHook* Hook() const { return dynamic_cast<TKCLScrollingStyleHook*>(fControl->StyleHook()); }
  LRESULT Send(std::uint32_t AMsg, WPARAM AWParam = 0, LPARAM ALParam = 0) {
    return SendMessage(fControl->Handle(), AMsg, AWParam, ALParam);
  }
  std::unique_ptr<TForm> fForm;
  TScrolledControl* fControl = nullptr;
};

// The limit itself is allowed and one more is not, in either direction. A right edge left of the
// left one, or a bottom above the top, is invalid, but an empty rectangle is not.
TEST(KCLScrollingStyleHookRects, IsInvalidRect) {
  struct TCase {
    TRect r;
    bool invalid;
  };
  const TCase cases[] = {
      {Rect(0, 0, 100, 17), false},          {Rect(0, 0, 0x100000, 17), false},
      {Rect(0, 0, 0x100001, 17), true},      {Rect(0, 0, 17, 0x100001), true},
      {Rect(10, 0, 5, 17), true},            {Rect(0, 10, 17, 5), true},
      {Rect(0, 0, 0, 0), false},
  };
  for (const TCase& c : cases) EXPECT_EQ(TKCLScrollingStyleHook::IsInvalidRect(c.r), c.invalid) << c.r.Width();
}

// Sends the messages straight to the control. While the thumb is held, both kinds of thumb message
// stop at the hook, and only the release lets one position through.
TEST_F(KCLScrollingStyleHookTest, ThumbTrackingIsHeldBackAndOnePositionPostedOnRelease) {
  ASSERT_NE(Hook(), nullptr);
  const TRect slider = Hook()->VertSliderRect();
  ASSERT_FALSE(slider.IsEmpty());
  const int x = (slider.Left + slider.Right) / 2;
  Send(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(x, (slider.Top + slider.Bottom) / 2));
  ASSERT_EQ(Hook()->VertSliderState(), tsThumbBtnVertPressed);
  const TRect track = Hook()->VertTrackRect();
  Send(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(x, (track.Top + track.Bottom) / 2));
  // The low word is the scroll code and the high word the position, here 40.
  Send(WM_VSCROLL, SB_THUMBTRACK | (40 << 16));
  Send(WM_VSCROLL, SB_THUMBPOSITION | (40 << 16));
  EXPECT_TRUE(fControl->vscrolls.empty());
  // An arrow or track click still scrolls at once.
  Send(WM_VSCROLL, SB_LINEDOWN);
  Send(WM_VSCROLL, SB_PAGEDOWN);
  ASSERT_EQ(fControl->vscrolls.size(), 2u);

  // Read while the thumb is still held, since this is the position the release has to deliver. The
  // pointer stands at mid-track, so it lies near the middle of 0 to 90.
  const long expected = std::lround(Hook()->ScrollPos());
  EXPECT_GT(expected, 30);
  EXPECT_LT(expected, 60);
  Send(WM_LBUTTONUP, 0, MakeLParam(x, (track.Top + track.Bottom) / 2));
  // The position is posted, not sent, so it arrives only when the queue is processed.
  Application()->ProcessMessages();
  ASSERT_EQ(fControl->vscrolls.size(), 3u);
  // It comes third, after the line and the page. A position of 45 would be packed as 45 << 16 with
  // the scroll code in the low word.
  EXPECT_EQ(fControl->vscrolls[2], static_cast<WPARAM>(SB_THUMBPOSITION | (expected << 16)));
}

// A user drags the thumb of the kernel's bar through the mouse injector: nothing scrolls while it
// moves, and once let go the window scrolls once, to where the thumb was let go.
TEST_F(KCLScrollingStyleHookTest, AThumbDraggedByTheMouseScrollsOnceToWhereItWasLetGo) {
  fForm->Show();
  TScrollBarLayout layout;
  ASSERT_TRUE(GetScrollBarLayout(fControl->Handle(), SB_VERT, layout));
  ASSERT_FALSE(layout.Thumb.IsEmpty());
  const TRect edges = fControl->NonClientEdges();
  // The layout counts from the window's corner, not the client area's. Stepping back by the edges
  // gives that corner on the screen, to which the layout's points are added.
  const TPoint origin = fControl->ClientToScreen(Point(-edges.Left, -edges.Top));
  const int x = origin.X + (layout.Thumb.Left + layout.Thumb.Right) / 2;
  const int from = origin.Y + (layout.Thumb.Top + layout.Thumb.Bottom) / 2;
  // Halfway between the two arrows, which is the middle of the track.
  const int to = origin.Y + (layout.LineUp.Bottom + layout.LineDown.Top) / 2;
  TMouseInjector::Down(mbLeft, Point(x, from));
  ASSERT_EQ(Hook()->VertSliderState(), tsThumbBtnVertPressed);
  for (int y = from; y <= to; y += 5) TMouseInjector::Move(Point(x, y), {ssLeft});
  // Steps of 5 can stop short of the target: from 20 to 98 the last is 95. This move puts the
  // pointer exactly on it.
  TMouseInjector::Move(Point(x, to), {ssLeft});
  Application()->ProcessMessages();
  for (WPARAM scroll : fControl->vscrolls) EXPECT_NE(scroll & 0xFFFF, static_cast<WPARAM>(SB_THUMBTRACK));
  TMouseInjector::Up(mbLeft, Point(x, to));
  Application()->ProcessMessages();
  // Other scroll codes may be in the list; just one of them may carry a final position.
  std::vector<WPARAM> positions;
  for (WPARAM scroll : fControl->vscrolls)
    if ((scroll & 0xFFFF) == static_cast<WPARAM>(SB_THUMBPOSITION)) positions.push_back(scroll >> 16);
  ASSERT_EQ(positions.size(), 1u);
  // Half the track down: about half of the 90 positions.
  EXPECT_GT(positions[0], 35u);
  EXPECT_LT(positions[0], 55u);
}

// Each part of the bar pressed through the mouse and let go, then the pointer moved into the
// client area, as the grid's rows are: the thumb shows its hot look only while the pointer is on
// it and its pressed look only while it is held; once the pointer is in the rows the bar is drawn
// at rest, as the screen shows it (the form's offscreen image). A held arrow is drawn pressed.
TEST_F(KCLScrollingStyleHookTest, AfterAnyPressInTheBarTheBarRestsWithThePointerInTheRows) {
  fForm->Show();
  const TRect edges = fControl->NonClientEdges();
  // A window point of the control on the screen, and its pixel in the form's image.
  const auto screen = [&](TPoint AAt) { return fControl->ClientToScreen(Point(AAt.X - edges.Left, AAt.Y - edges.Top)); };
  const auto pixel = [&](TPoint AAt) {
    // Lets pending paints finish first, or the pixel would still show the look before the last
    // mouse action.
    Application()->ProcessMessages();
    const TPoint at = fForm->ScreenToClient(screen(AAt));
    const TRect formEdges = fForm->NonClientEdges();
    // The surface covers the whole window of the form, so its edges are added to the client point.
    return PixelToColor(fBackend.WindowContext(fForm->Handle())->Surface().RawPixel(at.X + formEdges.Left, at.Y + formEdges.Top));
  };
  // Read afresh on each call, because the thumb moves during the test.
  const auto layout = [&] {
    TScrollBarLayout bar;
    EXPECT_TRUE(GetScrollBarLayout(fControl->Handle(), SB_VERT, bar));
    return bar;
  };
  const auto middle = [](const TRect& ARect) { return Point((ARect.Left + ARect.Right) / 2, (ARect.Top + ARect.Bottom) / 2); };
  // Inside the thumb and the down arrow, clear of the arrow's glyph and the button's edge.
  const auto thumbPoint = [&] { return Point(middle(layout().Thumb).X, layout().Thumb.Top + 2); };
  const auto arrowPoint = [&] { return Point(layout().LineDown.Left + 3, layout().LineDown.Top + 3); };
  const TPoint rows = screen(Point(60, 60));
  TMouseInjector::Move(rows);
  // Taken with the pointer in the rows and before any press; every later look is compared with
  // these two colours.
  const TColor restingThumb = pixel(thumbPoint());
  const TColor restingArrow = pixel(arrowPoint());

  enum TPart { kThumb, kTrack, kArrow };
  struct TCase {
    TPart Part;
    const char* Name;
  };
  for (const TCase& c : {TCase{kThumb, "thumb"}, TCase{kTrack, "track held until the thumb reaches the pointer"},
                         TCase{kArrow, "down arrow held"}}) {
    SCOPED_TRACE(c.Name);
    TScrollInfo top;
    top.fMask = SIF_POS;
    // Sets the same position before each part, so that scrolling done by the part before does not
    // shift the thumb.
    SetScrollInfo(fControl->Handle(), SB_VERT, top, true);
    const TScrollBarLayout bar = layout();
    // The track point lies 20 pixels below the middle of the free track: with the thumb ending at
    // 34 and the arrow starting at 166 it is 100 + 20 = 120. The thumb has to page several times
    // to reach it.
    const TPoint at = c.Part == kThumb   ? middle(bar.Thumb)
                      : c.Part == kTrack ? Point(middle(bar.Bar).X, (bar.Thumb.Bottom + bar.LineDown.Top) / 2 + 20)
                                         : middle(bar.LineDown);
    TMouseInjector::Move(screen(at));
    TMouseInjector::Down(mbLeft, screen(at));
    if (c.Part != kThumb)
      for (int i = 0; i < 30; ++i) {
        // Moves the pinned clock on by one repeat delay and runs what has fallen due, so a held
        // button repeats without real waiting. Nine pages of 10 already cover all 90 positions, so
        // 30 rounds are ample for the track.
        PinTickCount(GetTickCount() + ScrollRepeatDelay);
        Application()->ProcessMessages();
      }
    if (c.Part == kArrow) EXPECT_NE(pixel(arrowPoint()), restingArrow) << "the held arrow is not drawn pressed";
    // The check for the hot look after the release only makes sense if the pointer is on the thumb
    // by now, so the test stops here otherwise.
    if (c.Part == kTrack) ASSERT_TRUE(layout().Thumb.Contains(at)) << "the thumb did not page to the pointer";
    TMouseInjector::Up(mbLeft, screen(at));
    // Let go on the thumb, the pointer still on it: hot, not pressed, not at rest.
    if (c.Part != kArrow) EXPECT_NE(pixel(thumbPoint()), restingThumb) << "the thumb under the pointer is not hot";
    TMouseInjector::Move(rows);
    EXPECT_EQ(pixel(thumbPoint()), restingThumb) << "the thumb is not at rest with the pointer in the rows";
    EXPECT_EQ(pixel(arrowPoint()), restingArrow) << "the arrow is not at rest with the pointer in the rows";
  }
}

// The corner is where the two bars would cross: left and right come from the vertical bar, top and
// bottom from the horizontal one.
TEST_F(KCLScrollingStyleHookTest, TheCornerBoxTakesTheMakersColourElseButtonFace) {
  fManager->fColors[u"acl_ScrollBarBetweenColor"] = 0x2468AC;
  const TRect vert = Hook()->VertScrollRect();
  const TRect horz = Hook()->HorzScrollRect();
  const auto cornerFills = [&] {
    std::vector<TColor> colors;
    for (const TCanvasCall& call : RecordPaint(*fControl))
      if (call.Operation == u"FillRect" && call.Args == std::vector<int>{vert.Left, horz.Top, vert.Right, horz.Bottom})
        colors.push_back(call.BrushColor);
    return colors;
  };
  auto colors = cornerFills();
  ASSERT_FALSE(colors.empty());
  // The last fill counts, since it covers earlier ones of the same rectangle.
  EXPECT_EQ(colors.back(), static_cast<TColor>(0x2468AC));
  // With a fresh application context in place the colour set above no longer applies, and the
  // corner falls back to clBtnFace.
  SetApplicationContext(Ref<IKxApplicationContext>(MakeRef<fakes::TFakeApplicationContext>().get()));
  colors = cornerFills();
  ASSERT_FALSE(colors.empty());
  EXPECT_EQ(colors.back(), clBtnFace);
}

// The bar's size is checked before any drawing. The log gets the opening line and then one with
// the refused size, but no closing line, and the caller sees no exception.
TEST_F(KCLScrollingStyleHookTest, AHugeScrollBarPaintsNothingAndRaisesNothing) {
  TRecordingLog log;
  TKxCustomLog* previous = GridPaintMsgLog;
  GridPaintMsgLog = &log;
  // Built directly on the control without being registered, so the control's own hook stays
  // attached and this one's counter starts at 0.
  THugeBarHook hook(fControl);
  auto context = TDeviceContext::Create(200, 200);
  // Without recording the list of calls would be empty anyway and the check below would prove
  // nothing.
  context->SetRecording(true);
  EXPECT_NO_THROW(hook.DrawHorzScroll(context.get()));
  EXPECT_TRUE(context->Calls().empty());
  GridPaintMsgLog = previous;
  EXPECT_EQ(log.lines, (std::vector<String>{u"TKCLScrollingStyleHook.DrawHorzScroll_Before:Grid1_0",
                                            u"TKCLScrollingStyleHook.DrawHorzScroll_ExceptionA :Grid1_0_Width:2000000_Height:17"}));
}

// The number goes up once per message, not per line: both lines of the first message carry 0,
// those of the second carry 1.
TEST_F(KCLScrollingStyleHookTest, WithTheLogActiveEveryMessageIsWrittenTwiceNumbered) {
  TRecordingLog log;
  TKxCustomLog* previous = GridPaintMsgLog;
  GridPaintMsgLog = &log;
  Send(WM_NULL);
  Send(WM_NULL);
  GridPaintMsgLog = previous;
  EXPECT_EQ(log.lines, (std::vector<String>{u"TKCLScrollingStyleHook.WndProc_Before:Grid1_0",
                                            u"TKCLScrollingStyleHook.WndProc_After :Grid1_0",
                                            u"TKCLScrollingStyleHook.WndProc_Before:Grid1_1",
                                            u"TKCLScrollingStyleHook.WndProc_After :Grid1_1"}));
  EXPECT_EQ(log.levels, std::vector<TKxLogLevel>(4, logDebug));
}

TEST_F(KCLScrollingStyleHookTest, EachPaintingStepIsTracedInItsOwnTexts) {
  TRecordingLog log;
  TKxCustomLog* previous = GridPaintMsgLog;
  GridPaintMsgLog = &log;
  // Swaps the registered class and announces a style change, which makes the control take a
  // TOpenHook. Its counter starts again at 0.
  TStyleEngine::UnRegisterStyleHook(u"TScrolledControl", TKCLScrollingStyleHook::Class());
  TStyleEngine::RegisterStyleHook(u"TScrolledControl", TOpenHook::Class());
  NotifyStyleChanged();
  auto* open = dynamic_cast<TOpenHook*>(fControl->StyleHook());
  ASSERT_NE(open, nullptr);
  TOpenHook& hook = *open;
  auto context = TDeviceContext::Create(200, 200);
  // The empty deleter lets the canvas use the context while the variable above keeps owning it;
  // otherwise it would be freed twice.
  TCanvas canvas(std::shared_ptr<TDeviceContext>(context.get(), [](TDeviceContext*) {}));
  struct TCase {
    std::function<void()> run;
    std::vector<String> lines;
  };
  // The step names are padded or cut to 14 characters, which is why PaintBackground loses its last
  // letter, and the blank after "_After" matches the length of "_Before". The number stays 0
  // because the steps are called directly and not through a message. PaintNC wraps the border,
  // then the horizontal and then the vertical bar.
  const TCase cases[] = {
      {[&] { hook.Paint(canvas); },
       {u"TKCLScrollingStyleHook.Paint         _Before:Grid1_0", u"TKCLScrollingStyleHook.Paint         _After :Grid1_0"}},
      {[&] { hook.PaintBackground(canvas); },
       {u"TKCLScrollingStyleHook.PaintBackgroun_Before:Grid1_0", u"TKCLScrollingStyleHook.PaintBackgroun_After :Grid1_0"}},
      {[&] { hook.DrawBorder(canvas); },
       {u"TKCLScrollingStyleHook.DrawBorder    _Before:Grid1_0", u"TKCLScrollingStyleHook.DrawBorder    _After :Grid1_0"}},
      {[&] { hook.PaintScroll(); },
       {u"TKCLScrollingStyleHook.PaintScroll   _Before:Grid1_0", u"TKCLScrollingStyleHook.PaintScroll   _After :Grid1_0"}},
      {[&] { hook.PaintNC(canvas); },
       {u"TKCLScrollingStyleHook.PaintNC       _Before:Grid1_0", u"TKCLScrollingStyleHook.DrawBorder    _Before:Grid1_0",
        u"TKCLScrollingStyleHook.DrawBorder    _After :Grid1_0", u"TKCLScrollingStyleHook.DrawHorzScroll_Before:Grid1_0",
        u"TKCLScrollingStyleHook.DrawHorzScroll_After :Grid1_0", u"TKCLScrollingStyleHook.DrawVertScroll_Before:Grid1_0",
        u"TKCLScrollingStyleHook.DrawVertScroll_After :Grid1_0", u"TKCLScrollingStyleHook.PaintNC       _After :Grid1_0"}},
  };
  for (const TCase& c : cases) {
    // Also drops what the change of hook wrote before the first case.
    log.lines.clear();
    log.levels.clear();
    c.run();
    EXPECT_EQ(log.lines, c.lines);
    EXPECT_EQ(log.levels, std::vector<TKxLogLevel>(c.lines.size(), logDebug));
  }

  // A failing step is written at level 2 and passes on, through every step around it.
  fControl->failFrame = true;
  log.lines.clear();
  log.levels.clear();
  EXPECT_THROW(hook.PaintNC(canvas), EInvalidOperation);
  // The border fails, so neither bar is drawn and no closing line appears. The exception is
  // written first by the inner step and then by the outer one, here with unpadded names.
  EXPECT_EQ(log.lines, (std::vector<String>{u"TKCLScrollingStyleHook.PaintNC       _Before:Grid1_0",
                                            u"TKCLScrollingStyleHook.DrawBorder    _Before:Grid1_0",
                                            u"TKCLScrollingStyleHook.DrawBorder.Exception:Grid1_0",
                                            u"TKCLScrollingStyleHook.PaintNC.Exception:Grid1_0"}));
  EXPECT_EQ(log.levels, (std::vector<TKxLogLevel>{logDebug, logDebug, logError, logError}));
  GridPaintMsgLog = previous;
  TStyleEngine::UnRegisterStyleHook(u"TScrolledControl", TOpenHook::Class());
  // Puts back the registration made in SetUp(), which TearDown() expects to remove.
  TStyleEngine::RegisterStyleHook(u"TScrolledControl", TKCLScrollingStyleHook::Class());
}

TEST_F(KCLScrollingStyleHookTest, AFramePaintIsTracedUnderItsMessageNumber) {
  TRecordingLog log;
  TKxCustomLog* previous = GridPaintMsgLog;
  GridPaintMsgLog = &log;
  auto context = TDeviceContext::Create(200, 200);
  // The device context to paint on travels in the message's first parameter.
  Send(WM_NCPAINT, reinterpret_cast<WPARAM>(context.get()));
  GridPaintMsgLog = previous;
  // The message is number 0; the steps it runs read the counter after it moved on.
  ASSERT_GE(log.lines.size(), 4u);
  EXPECT_EQ(log.lines.front(), u"TKCLScrollingStyleHook.WndProc_Before:Grid1_0");
  EXPECT_EQ(log.lines[1], u"TKCLScrollingStyleHook.PaintNC       _Before:Grid1_1");
  EXPECT_EQ(log.lines[log.lines.size() - 2], u"TKCLScrollingStyleHook.PaintNC       _After :Grid1_1");
  EXPECT_EQ(log.lines.back(), u"TKCLScrollingStyleHook.WndProc_After :Grid1_0");
}

// Both a frame paint and a plain message go through, so neither path may count when there is no
// log.
TEST_F(KCLScrollingStyleHookTest, WithTheLogInactiveTheCounterStays) {
  TKxCustomLog* previous = GridPaintMsgLog;
  GridPaintMsgLog = nullptr;
  auto context = TDeviceContext::Create(200, 200);
  Send(WM_NCPAINT, reinterpret_cast<WPARAM>(context.get()));
  Send(WM_NULL);
  GridPaintMsgLog = previous;
  EXPECT_EQ(Hook()->NumberMessage(), 0);
}

}  // namespace
}  // namespace kx::test
