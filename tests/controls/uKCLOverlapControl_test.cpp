/*
 * Tests how a window lying over the edge of a container gets a coloured strip on the container's
 * frame. The executor turns a screen rectangle into a strip in window coordinates, paints it,
 * caches it per window and direction, and returns it in screen coordinates through the same
 * argument, which is why the tests set the rectangle anew before each further Overlap call.
 * TRecordingExecutor notes the paint calls in place of drawing. The overlapper in the last test
 * climbs the parents of a control and asks one container after the other.
 */
#include "controls/uKCLOverlapControl.h"

#include <gtest/gtest.h>

#include <vector>

#include "ControlsTestSupport.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MessageQueue.h"

namespace kx::test {
namespace {

struct TPainted {
  // In the container's window coordinates, not those of the screen.
  TRect rect;
  TColor color;
  friend bool operator==(const TPainted&, const TPainted&) = default;
};

class TRecordingExecutor : public TKCLOverlappedExecutor {
 public:
  using TKCLOverlappedExecutor::TKCLOverlappedExecutor;
  std::vector<TPainted> fPainted;

 protected:
  // Replaces the drawing alone; geometry and caching stay those of the base class, so the list
  // shows what it decided to paint.
  void PaintRect(const TRect& ARect, TColor AColor) override { fPainted.push_back({ARect, AColor}); }
};

// A container 100 x 80 at screen (200, 100) with a frame of 4 pixels; its strips run along the
// frame of the side asked, as wide as the rectangle given.
class TOverlapContainer : public TWinControl, public IKCLOverlappedControlInfo {
  KX_TEST_UNCOUNTED(IKCLOverlappedControlInfo)
 public:
  using TWinControl::TWinControl;
  // Fixed, wherever the form really lies: screen x 210 is x 10 in the window, and screen y 90 is y
  // -10.
  TPoint GetScreenOrigin() override { return {200, 100}; }
  // Two sides come from ARect, the other two from the frame: for odTop, (10, -10, 40, 10) gives
  // (10, 0, 40, 4).
  TRect GetOverlapStrip(const TRect& ARect, TKCLOverlappingDirection ADirection) override {
    switch (ADirection) {
      case odTop:
        return {ARect.Left, 0, ARect.Right, 4};
      case odBottom:
        return {ARect.Left, 76, ARect.Right, 80};
      case odLeft:
        return {0, ARect.Top, 4, ARect.Bottom};
      // odRight ends up here and gets its rectangle back unchanged, which lets a test ask for a
      // strip inside the client area.
      default:
        return {ARect.Left, ARect.Top, ARect.Right, ARect.Bottom};  // anything: into the client area
    }
  }
  HWND GetWindowHandle() override { return Handle(); }
  // The window less 4 pixels on each side: 100 - 4 = 96 and 80 - 4 = 76.
  TRect GetClientRectInWindow() override { return {4, 4, 96, 76}; }
  TColor GetBackgroundColor() override { return clBtnFace; }
};

class OverlapTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    form = new TForm(Application());
    container = new TOverlapContainer(form);
    container->SetParent(form);
    container->SetBounds(0, 0, 100, 80);
    // Needed because a hidden container gets no strip.
    form->Show();
    executor = MakeRef<TRecordingExecutor>(Ref<IKCLOverlappedControlInfo>(container));
  }
  // The executor goes before its container, as the container's own executor does.
  void TearDown() override {
    executor = nullptr;
    ControlsTest::TearDown();
  }
  TForm* form = nullptr;
  TOverlapContainer* container = nullptr;
  Ref<TRecordingExecutor> executor;
};

// The rectangle is (10, -10, 40, 10) in the window and its strip (10, 0, 40, 4); adding (200, 100)
// gives the answer (210, 100, 240, 104). The handle 11 serves as a cache key here.
TEST_F(OverlapTest, AStripIsPaintedOnceAndCachedPerWindowAndDirection) {
  TRect rect{210, 90, 240, 110};  // screen coordinates
  EXPECT_TRUE(executor->Overlap(11, rect, odTop, clRed));
  EXPECT_EQ(rect, (TRect{210, 100, 240, 104}));  // the strip back in screen coordinates
  ASSERT_EQ(executor->fPainted.size(), 1u);
  EXPECT_EQ(executor->fPainted[0], (TPainted{{10, 0, 40, 4}, clRed}));
  TRect cached;
  EXPECT_TRUE(executor->RectCache(odTop)->TryGetValue(11, cached));
  EXPECT_EQ(cached, (TRect{10, 0, 40, 4}));
  // Each direction has a cache of its own, so the odTop entry is not found under odBottom.
  EXPECT_FALSE(executor->RectCache(odBottom)->TryGetValue(11, cached));

  // The same strip again: nothing painted, the same answer.
  rect = {210, 90, 240, 110};
  EXPECT_TRUE(executor->Overlap(11, rect, odTop, clRed));
  EXPECT_EQ(executor->fPainted.size(), 1u);
  EXPECT_EQ(rect, (TRect{210, 100, 240, 104}));
}

TEST_F(OverlapTest, AMovedStripErasesTheOldOneLessWhatOtherWindowsPainted) {
  TRect rect{210, 90, 260, 110};
  executor->Overlap(11, rect, odTop, clRed);  // (10, 0, 60, 4)
  rect = {230, 90, 280, 110};
  executor->Overlap(22, rect, odTop, clBlue);  // (30, 0, 80, 4) overlaps the right part
  // Drops the first two paints, so that the list holds just what the move causes.
  executor->fPainted.clear();
  rect = {200, 90, 220, 110};
  // Window 11 leaves x 10 to 60 for x 0 to 20. Window 22 holds x 30 to 80, so only x 10 to 30 is
  // erased. Erasing has to come first, or the background would wipe out x 10 to 20 of the new
  // strip.
  EXPECT_TRUE(executor->Overlap(11, rect, odTop, clRed));  // now (0, 0, 20, 4)
  ASSERT_EQ(executor->fPainted.size(), 2u);
  // The old strip without the part window 22 still covers, in the background colour.
  EXPECT_EQ(executor->fPainted[0], (TPainted{{10, 0, 30, 4}, clBtnFace}));
  EXPECT_EQ(executor->fPainted[1], (TPainted{{0, 0, 20, 4}, clRed}));
}

TEST_F(OverlapTest, NoStripForAHiddenContainerOrIntoTheClientArea) {
  TRect rect{210, 110, 240, 130};
  // In the window this is (10, 10, 40, 30), well within (4, 4, 96, 76). The refusal leaves the
  // caller's rectangle as it was.
  EXPECT_FALSE(executor->Overlap(11, rect, odRight, clRed));  // the strip would lie in the client area
  EXPECT_EQ(rect, (TRect{210, 110, 240, 130}));
  // A strip that only touches the client area's edge lies in the frame.
  rect = {210, 90, 240, 110};
  EXPECT_TRUE(executor->Overlap(11, rect, odTop, clRed));
  container->Hide();
  executor->fPainted.clear();
  rect = {210, 90, 240, 110};
  // A window without a cached strip, so the answer cannot come from the entry of window 11.
  EXPECT_FALSE(executor->Overlap(12, rect, odTop, clRed));
  executor->RemoveOverlap(11, odTop);  // forgotten, but a hidden container is not painted
  EXPECT_TRUE(executor->fPainted.empty());
  TRect cached;
  EXPECT_FALSE(executor->RectCache(odTop)->TryGetValue(11, cached));
}

TEST_F(OverlapTest, RemoveOverlapPaintsTheBackgroundOverTheWholeStrip) {
  TRect rect{210, 90, 260, 110};
  executor->Overlap(11, rect, odTop, clRed);
  rect = {230, 90, 280, 110};
  executor->Overlap(22, rect, odTop, clBlue);
  executor->fPainted.clear();
  // Unlike a move, a removal does not spare other windows: 22 covers x 30 to 80, yet all of (10,
  // 0, 60, 4) is painted over.
  executor->RemoveOverlap(11, odTop);
  executor->RemoveOverlap(11, odTop);  // nothing left for 11
  executor->RemoveOverlap(22, odLeft);  // nothing for that direction
  ASSERT_EQ(executor->fPainted.size(), 1u);
  EXPECT_EQ(executor->fPainted[0], (TPainted{{10, 0, 60, 4}, clBtnFace}));
}

struct TOverlapRequests {
  std::vector<std::pair<HWND, TWindowMsg>> fReceived;
};

TEST_F(OverlapTest, ResetOverlapsAsksEveryOverlappingWindowAgainAndForgetsAll) {
  TOverlapRequests requests;
  // Sized once and not grown afterwards, because each lambda keeps a pointer to its element.
  // Through that pointer it also sees the handle, which is assigned only after the lambda has been
  // made.
  std::vector<HWND> windows(2, 0);
  for (std::size_t i = 0; i < windows.size(); ++i) {
    HWND* slot = &windows[i];
    *slot = AllocateHWnd([&requests, slot](TMessage& AMessage) {
      if (AMessage.Msg == WM_KCL_OVERLAPAGAIN)
        requests.fReceived.push_back({*slot, TWindowMsg{*slot, AMessage.Msg, AMessage.WParam, AMessage.LParam}});
    });
  }
  TRect rect{210, 90, 240, 110};
  executor->Overlap(windows[0], rect, odTop, clRed);
  rect = {190, 110, 210, 130};
  // windows[1] holds two strips, (0, 10, 4, 30) on the left and (20, 76, 40, 80) at the bottom, so
  // it is asked twice.
  executor->Overlap(windows[1], rect, odLeft, clRed);
  rect = {220, 170, 240, 190};
  executor->Overlap(windows[1], rect, odBottom, clRed);
  executor->ResetOverlaps();
  // Counts through the directions as integers, which needs odLeft to odBottom to be consecutive.
  for (int d = odLeft; d <= odBottom; ++d)
    EXPECT_TRUE(executor->RectCache(static_cast<TKCLOverlappingDirection>(d))->Items().empty());
  // The requests are read only after the queue has been worked off; the caches are empty before
  // that.
  ProcessMessages();
  ASSERT_EQ(requests.fReceived.size(), 3u);
  // Directions in their order: left, then top, then bottom.
  EXPECT_EQ(requests.fReceived[0].second.message, 0x443Cu);
  EXPECT_EQ(requests.fReceived[0].second.hwnd, windows[1]);
  EXPECT_EQ(requests.fReceived[0].second.lParam, odLeft);
  EXPECT_EQ(requests.fReceived[1].second.hwnd, windows[0]);
  EXPECT_EQ(requests.fReceived[1].second.lParam, odTop);
  EXPECT_EQ(requests.fReceived[2].second.lParam, odBottom);
  for (const auto& r : requests.fReceived) EXPECT_EQ(r.second.wParam, 0u);
  // The window procedures refer to `requests` and `windows`, so the windows must go before these
  // locals do.
  for (HWND w : windows) DeallocateHWnd(w);
}

TEST_F(OverlapTest, WithADisplayBackendTheStripIsPaintedIntoTheTopWindowsSurface) {
  // Without a border the client area starts at the form's corner: 150 + 50 = 200 and 60 + 40 =
  // 100, as GetScreenOrigin says.
  form->SetBorderStyle(bsNone);
  form->SetBounds(150, 60, 300, 200);
  container->SetBounds(50, 40, 100, 80);  // the container's window lies at screen (200, 100)
  // The base executor, not the recording one, so that the strip is really drawn.
  Ref<TKCLOverlappedExecutor> painting = MakeRef<TKCLOverlappedExecutor>(Ref<IKCLOverlappedControlInfo>(container));
  TRect rect{210, 90, 240, 110};
  ASSERT_TRUE(painting->Overlap(11, rect, odTop, clRed));
  std::shared_ptr<TDeviceContext> surface = fBackend.WindowContext(form->Handle());
  ASSERT_TRUE(surface);
  // The container lies at (50, 40) in the form, which puts the strip at (60, 40, 90, 44). Column
  // 60 is its first; column 90 is already outside, as the right edge is exclusive.
  EXPECT_EQ(PixelToColor(surface->Surface().RawPixel(60, 41)), clRed);
  EXPECT_NE(PixelToColor(surface->Surface().RawPixel(90, 41)), clRed);
}

// Containers that answer as told and record what they were asked.
class TAnsweringContainer : public TWinControl, public IKCLOverlappedControl {
  KX_TEST_UNCOUNTED(IKCLOverlappedControl)
 public:
  TAnsweringContainer(TComponent* AOwner, bool AAnswer) : TWinControl(AOwner), fAnswer(AAnswer) {}
  bool Overlap(HWND, TRect& ARect, TKCLOverlappingDirection, TColor) override {
    fCalls.push_back(u"Overlap");
    // Noted before the rectangle is narrowed, so fSeen holds what the caller passed in.
    fSeen.push_back(ARect);
    ARect.Inflate(-1, -1);
    return fAnswer;
  }
  void RemoveOverlap(HWND, TKCLOverlappingDirection) override { fCalls.push_back(u"RemoveOverlap"); }
  void ResetOverlaps() override {}
  bool fAnswer;
  std::vector<String> fCalls;
  std::vector<TRect> fSeen;
};

TEST_F(OverlapTest, TheOverlapperClimbsUntilAContainerRefusesThenRemovesFromTheRest) {
  TWinControl top(nullptr);
  auto* outer = new TAnsweringContainer(&top, true);
  outer->SetParent(&top);
  auto* middle = new TAnsweringContainer(&top, false);
  middle->SetParent(outer);
  auto* inner = new TAnsweringContainer(&top, true);
  inner->SetParent(middle);
  auto* control = new TWinControl(&top);
  control->SetParent(inner);
  auto overlapper = MakeRef<TKCLOverlapper>(77, TRect{10, 10, 50, 50});
  // inner accepts and middle refuses. The removal starts with the container that refused, so
  // middle gets both calls, and outer is not asked to overlap at all.
  overlapper->Overlap(control, odTop, clRed);
  EXPECT_EQ(inner->fCalls, (std::vector<String>{u"Overlap"}));
  EXPECT_EQ(middle->fCalls, (std::vector<String>{u"Overlap", u"RemoveOverlap"}));
  EXPECT_EQ(outer->fCalls, (std::vector<String>{u"RemoveOverlap"}));
  // Each container gets the strip the one below narrowed.
  EXPECT_EQ(inner->fSeen[0], (TRect{10, 10, 50, 50}));
  EXPECT_EQ(middle->fSeen[0], (TRect{11, 11, 49, 49}));

  for (auto* c : {inner, middle, outer}) c->fCalls.clear();
  // A plain removal reaches all three containers; the answer middle gave before does not stop it.
  overlapper->RemoveOverlap(control, odTop);
  for (auto* c : {inner, middle, outer}) EXPECT_EQ(c->fCalls, (std::vector<String>{u"RemoveOverlap"}));

  // The climb ends at the first parent without the interface.
  auto* plain = new TWinControl(&top);
  plain->SetParent(inner);
  auto* below = new TWinControl(&top);
  below->SetParent(plain);
  inner->fCalls.clear();
  // inner has the interface, but `plain` lies between it and `below` and ends the climb before
  // inner is reached.
  overlapper->Overlap(below, odTop, clRed);
  EXPECT_TRUE(inner->fCalls.empty());
}

}  // namespace
}  // namespace kx::test
