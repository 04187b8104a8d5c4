/*
 * Tests how top-level windows and a display backend work together, through an in-memory backend
 * that keeps a drawing surface and a record for a window. The fixture installs it before the test
 * body, so creating, moving, captioning, showing and freeing a control lands in its window map,
 * where the tests read it back along with pixels and presents. Painting happens when a test pumps
 * messages by hand. The last test instead runs a real message loop, where a worker thread has to
 * end the backend's wait; the lock and the flag in the backend serve that wait.
 */
#include "platform/ui/DisplayBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "UiTestSupport.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/SystemServices.h"

namespace kx::test {
namespace {

// Keeps each top-level window as a surface and a record, and waits on a condition variable.
class TMemoryBackend : public TDisplayBackend {
 public:
  // Visible is false at creation and only ShowWindow changes it, so a record that reads true
  // proves a show call came through.
  struct TWindow {
    TRect Bounds;
    String Caption;
    bool Visible = false;
    std::shared_ptr<TDeviceContext> Context;
  };
  std::map<HWND, TWindow> Windows;
  std::vector<TRect> Presented;
  // Atomic, because a worker may wake the backend while the main thread runs the loop.
  std::atomic<int> Wakes{0};

  void CreateWindow(HWND AWindow, const TWindowParams& AParams) override {
    // The surface takes its size here and later bounds changes leave it alone, so a test that
    // reads pixels sets the bounds before it asks for the handle.
    Windows[AWindow] = TWindow{AParams.Bounds, AParams.Caption, false,
                               TDeviceContext::Create(AParams.Bounds.Width(), AParams.Bounds.Height())};
  }
  void SetWindowBounds(HWND AWindow, const TRect& ABounds) override { Windows[AWindow].Bounds = ABounds; }
  void SetWindowCaption(HWND AWindow, StringView ACaption) override { Windows[AWindow].Caption = String(ACaption); }
  void ShowWindow(HWND AWindow, bool AVisible) override { Windows[AWindow].Visible = AVisible; }
  void DestroyWindow(HWND AWindow) override { Windows.erase(AWindow); }
  // Indexing the map adds a blank record for an unknown handle. The context is then null and the
  // map has grown, which a check for an empty map would notice.
  std::shared_ptr<TDeviceContext> WindowContext(HWND AWindow) override { return Windows[AWindow].Context; }
  void Present(HWND AWindow, const TRect& ADirty) override {
    Presented.push_back(ADirty);
    // Runs after the rectangle is stored, so a handler already finds its own present in the list.
    if (OnPresent) OnPresent(AWindow);
  }
  std::function<void(HWND)> OnPresent;
  void ProcessEvents() override {}
  void WaitForEvents(int ATimeoutMs) override {
    // The wait tests a flag and not the bare signal, so a wake that comes before the wait begins
    // still ends it.
    std::unique_lock lock(fLock);
    auto woken = [&] { return fWoken; };
    if (ATimeoutMs < 0)
      fWake.wait(lock, woken);
    else
      fWake.wait_for(lock, std::chrono::milliseconds(ATimeoutMs), woken);
    // Cleared under the lock: one wake ends one wait, and several wakes before a wait count as
    // one.
    fWoken = false;
  }
  void WakeUp() override {
    // Counted before the flag is set, so a wait ended by this call finds the count already raised.
    ++Wakes;
    {
      std::lock_guard lock(fLock);
      fWoken = true;
    }
    fWake.notify_all();
  }
  std::vector<TMonitorInfo> Monitors() const override {
    // The first monitor gives up 40 rows (1024 - 984) of its work area; the second has no such
    // strip but another density.
    TMonitorInfo left{Rect(0, 0, 1280, 1024), Rect(0, 0, 1280, 984), true, 96};
    TMonitorInfo right{Rect(1280, 0, 2560, 1024), Rect(1280, 0, 2560, 1024), false, 144};
    return {left, right};
  }
  void SetCursor(int) override {}
  void Bell(std::uint32_t AType) override {
    // A beep can come from a worker thread, so the list shares the lock of the wait.
    std::lock_guard lock(fLock);
    Bells.push_back(AType);
  }
  std::vector<std::uint32_t> Bells;

 private:
  std::mutex fLock;
  std::condition_variable fWake;
  bool fWoken = false;
};

class TFilled : public TCustomControl {
 public:
  TFilled(TComponent* AOwner, TColor AColor) : TCustomControl(AOwner), fColor(AColor) {}
  int Paints = 0;
  std::function<void()> OnPaint;

 protected:
  void Paint() override {
    ++Paints;
    // Runs after the count and before the fill: a handler that pumps messages sees this control
    // counted but not yet coloured.
    if (OnPaint) OnPaint();
    Canvas().Brush().SetColor(fColor);
    Canvas().FillRect(Rect(0, 0, Width(), Height()));
  }

 private:
  TColor fColor;
};

class DisplayBackendTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    SetDisplayBackend(&backend);
  }
  TMemoryBackend backend;
};

TEST_F(DisplayBackendTest, WithoutABackendTheScreenIsOneFixedMonitor) {
  SetDisplayBackend(nullptr);
  const auto monitors = DisplayMonitors();
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(monitors[0].Bounds, Rect(0, 0, 1920, 1080));
  EXPECT_TRUE(monitors[0].Primary);
  SetDisplayBackend(&backend);
  EXPECT_EQ(DisplayMonitors().size(), 2u);
  EXPECT_EQ(DisplayMonitors()[1].PixelsPerInch, 144);
}

TEST_F(DisplayBackendTest, TopLevelWindowsAppearChangeAndGo) {
  auto* top = new TFilled(nullptr, clRed);
  top->SetBounds(10, 20, 60, 40);
  top->SetCaption(u"Platby");
  const HWND handle = top->Handle();
  ASSERT_EQ(backend.Windows.count(handle), 1u);
  EXPECT_EQ(backend.Windows[handle].Bounds, Bounds(10, 20, 60, 40));
  EXPECT_EQ(backend.Windows[handle].Caption, u"Platby");
  // No Show was called: the control is visible from the start, and the backend has to hear of it.
  EXPECT_TRUE(backend.Windows[handle].Visible);
  top->SetCaption(u"Výpisy");
  top->SetBounds(0, 0, 60, 40);
  top->Hide();
  EXPECT_EQ(backend.Windows[handle].Caption, u"Výpisy");
  EXPECT_EQ(backend.Windows[handle].Bounds, Bounds(0, 0, 60, 40));
  EXPECT_FALSE(backend.Windows[handle].Visible);
  delete top;
  EXPECT_TRUE(backend.Windows.empty());
}

TEST_F(DisplayBackendTest, PaintRequestsPaintIntoTheWindowsSurfaceWhenTheQueueIsEmpty) {
  auto* top = new TFilled(nullptr, clRed);
  top->SetBounds(0, 0, 60, 40);
  auto* child = new TFilled(nullptr, clBlue);
  child->SetParent(top);
  child->SetBounds(20, 10, 10, 10);
  const HWND handle = top->Handle();
  ProcessMessages();
  auto surface = backend.Windows[handle].Context;
  EXPECT_EQ(PixelToColor(surface->Surface().RawPixel(5, 5)), clRed);
  // (25, 15) lies within the child at 20 to 29 across and 10 to 19 down; (5, 5) lies outside it.
  EXPECT_EQ(PixelToColor(surface->Surface().RawPixel(25, 15)), clBlue);
  EXPECT_FALSE(backend.Presented.empty());

  const int before = child->Paints;
  child->Invalidate();
  EXPECT_EQ(child->Paints, before);
  ProcessMessages();
  EXPECT_EQ(child->Paints, before + 1);
  EXPECT_FALSE(IsWindowInvalid(child->Handle()));

  // The parent repainting alone leaves its child's place alone.
  TCanvas(surface).SetPixel(25, 15, clLime);
  // The lime dot was put on the surface without the controls knowing. It would turn red if the
  // parent painted over its child's place, and blue if the child painted again.
  top->Invalidate();
  ProcessMessages();
  EXPECT_EQ(PixelToColor(surface->Surface().RawPixel(25, 15)), clLime);
  EXPECT_EQ(PixelToColor(surface->Surface().RawPixel(5, 5)), clRed);
  delete top;
}

// A form whose controls all need painting is shown once, with every control painted: never half
// painted (a control that paints slowly would leave the rest of the form blank on the screen), and
// one picture to the screen rather than one a control. A control painting outside a pass shows at
// once. A loop run from within a pass (an error box from a paint handler) shows what was painted
// before it, and its own windows as it goes.
TEST_F(DisplayBackendTest, APaintPassShowsEachFormOnceWithAllItsControlsPainted) {
  auto* top = new TFilled(nullptr, clRed);
  top->SetBounds(0, 0, 80, 40);
  std::vector<TFilled*> children;
  for (int i = 0; i < 3; ++i) {
    auto* child = new TFilled(nullptr, clBlue);
    child->SetParent(top);
    child->SetBounds(5 + 20 * i, 10, 10, 10);
    children.push_back(child);
  }
  const HWND handle = top->Handle();
  const auto painted = [&] {
    int count = 0;
    for (TFilled* child : children) count += child->Paints;
    return count;
  };
  // Gets one entry a present of the form, holding the children's paints so far: {3} means one
  // present, made after all three had painted.
  std::vector<int> paintedWhenShown;
  backend.OnPresent = [&](HWND AWindow) {
    if (AWindow == handle) paintedWhenShown.push_back(painted());
  };
  ProcessMessages();
  EXPECT_EQ(paintedWhenShown, std::vector<int>{3});
  top->Invalidate();
  for (TFilled* child : children) child->Invalidate();
  ProcessMessages();
  EXPECT_EQ(paintedWhenShown, (std::vector<int>{3, 6}));

  children[0]->Invalidate();
  // Paints at once, outside a pass: 6 paints become 7, with a present of its own.
  UpdateWindow(children[0]->Handle());
  EXPECT_EQ(paintedWhenShown, (std::vector<int>{3, 6, 7}));

  TFilled* box = nullptr;
  bool boxShown = false;
  std::size_t topShownBeforeTheBox = 0;
  children[2]->OnPaint = [&] {
    // The box opens once; without this, a later paint of the same child would open another.
    if (box != nullptr) return;
    topShownBeforeTheBox = paintedWhenShown.size();
    box = new TFilled(nullptr, clLime);
    box->SetBounds(100, 0, 30, 20);
    const HWND boxHandle = box->Handle();
    // Copied by value, because the next statement replaces the very handler it wraps.
    const auto shown = backend.OnPresent;
    backend.OnPresent = [&, shown, boxHandle](HWND AWindow) {
      if (AWindow == boxHandle) boxShown = true;
      shown(AWindow);
    };
    ProcessMessages();
  };
  children[1]->Invalidate();
  children[2]->Invalidate();
  ProcessMessages();
  EXPECT_TRUE(boxShown) << "the box painted within the pass stayed unshown";
  // One present comes as the nested loop starts, for the child painted before it, and one as the
  // outer pass ends.
  EXPECT_EQ(paintedWhenShown.size(), topShownBeforeTheBox + 2) << "the form's first control was not shown before the box's loop";
  delete box;
  delete top;
}

TEST_F(DisplayBackendTest, EveryBeepRingsTheBackendsBellByItsKindAndIsRecorded) {
  ClearRecordedBeeps();
  MessageBeep(MB_ICONHAND);
  Beep();
  MessageBeep(MB_OK);
  // A box about to open from a worker's call beeps on the worker.
  std::thread worker([] { MessageBeep(MB_ICONQUESTION); });
  // Joined first, so the worker's beep is stored before the list is read without the lock.
  worker.join();
  // Beep() has no kind of its own and rings as 0xFFFFFFFF, apart from MB_OK.
  const std::vector<std::uint32_t> expected{MB_ICONHAND, 0xFFFFFFFFu, MB_OK, MB_ICONQUESTION};
  EXPECT_EQ(backend.Bells, expected);
  EXPECT_EQ(RecordedBeeps(), expected);
}

class DisplayBackendThreads : public DisplayBackendTest {};

TEST_F(DisplayBackendThreads, AWorkersCallWakesTheBackendsWait) {
  UnpinTickCount();
  std::atomic<bool> done{false};
  bool ran = false;
  std::thread worker;
  // Started from inside the loop: a call made before the loop runs fails at once.
  RunMessageLoop([&] {
    // The loop asks this condition again and again; a started thread stays joinable until joined,
    // so one worker is made.
    if (!worker.joinable()) {
      worker = std::thread([&] {
        Synchronize([&] { ran = true; });
        done = true;
        // Comes after done is set, so the loop, once woken, finds its end condition true.
        WakeMainThread();
      });
    }
    return done.load();
  });
  worker.join();
  EXPECT_TRUE(ran);
  EXPECT_GE(backend.Wakes.load(), 1);
}

}  // namespace
}  // namespace kx::test
