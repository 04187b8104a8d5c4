// A window's standard scroll bars driven as a user drives them: through the mouse injector.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/SystemServices.h"
#include "platform/ui/WindowMetrics.h"

namespace kx::test {
namespace {

std::string CodeName(int ACode) {
  switch (ACode) {
    case SB_LINEUP: return "LINEUP";
    case SB_LINEDOWN: return "LINEDOWN";
    case SB_PAGEUP: return "PAGEUP";
    case SB_PAGEDOWN: return "PAGEDOWN";
    case SB_THUMBTRACK: return "THUMBTRACK";
    case SB_THUMBPOSITION: return "THUMBPOSITION";
    case SB_ENDSCROLL: return "ENDSCROLL";
    default: return std::to_string(ACode);
  }
}

// A window that scrolls as the platform's list windows do: a line is 1, a page is the page, the
// thumb sets the position; it records every scroll request and every client mouse message.
class TScrolledWindow : public TCustomControl {
 public:
  explicit TScrolledWindow(TComponent* AOwner) : TCustomControl(AOwner) {
    fControlStyle.Include(csDoubleClicks);
  }
  std::vector<std::string> Log;
  int ClientMouse = 0;
  int DoubleClicks = 0;

 protected:
  void Dispatch(TMessage& AMessage) override {
    if (AMessage.Msg == WM_VSCROLL || AMessage.Msg == WM_HSCROLL) {
      const int bar = AMessage.Msg == WM_VSCROLL ? SB_VERT : SB_HORZ;
      const int code = static_cast<int>(AMessage.WParam & 0xFFFF);
      const int pos = static_cast<int>(AMessage.WParam >> 16);
      std::string entry = (bar == SB_VERT ? "V " : "H ") + CodeName(code);
      if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) entry += " " + std::to_string(pos);
      Log.push_back(entry);
      TScrollInfo info;
      info.fMask = SIF_ALL;
      GetScrollInfo(Handle(), bar, info);
      int next = info.nPos;
      switch (code) {
        case SB_LINEUP: --next; break;
        case SB_LINEDOWN: ++next; break;
        case SB_PAGEUP: next -= static_cast<int>(info.nPage); break;
        case SB_PAGEDOWN: next += static_cast<int>(info.nPage); break;
        case SB_THUMBPOSITION: next = pos; break;
        default: break;
      }
      info.fMask = SIF_POS;
      info.nPos = next;
      SetScrollInfo(Handle(), bar, info, true);
      return;
    }
    if (AMessage.Msg >= WM_MOUSEFIRST && AMessage.Msg <= WM_MOUSELAST && AMessage.Msg != WM_MOUSEMOVE) ++ClientMouse;
    TCustomControl::Dispatch(AMessage);
  }
  void DblClick() override { ++DoubleClicks; }
};

class ScrollBarsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    window = new TScrolledWindow(nullptr);
    // Screen 100,100; 200 x 117: a vertical bar of 117 (two 17-pixel arrows, an 83-pixel track).
    window->SetBounds(100, 100, 200, 117);
    window->HandleNeeded();
    SetRange(SB_VERT, 0, 99, 10, 0);
  }
  void TearDown() override {
    delete window;
    UiTest::TearDown();
  }
  void SetRange(int ABar, int AMin, int AMax, unsigned APage, int APos) {
    TScrollInfo info;
    info.fMask = SIF_ALL;
    info.nMin = AMin;
    info.nMax = AMax;
    info.nPage = APage;
    info.nPos = APos;
    SetScrollInfo(window->Handle(), ABar, info, true);
  }
  int Pos(int ABar = SB_VERT) {
    TScrollInfo info;
    info.fMask = SIF_POS;
    GetScrollInfo(window->Handle(), ABar, info);
    return info.nPos;
  }
  // A screen point of a window point.
  static TPoint At(int X, int Y) { return Point(100 + X, 100 + Y); }
  TScrolledWindow* window = nullptr;
};

TEST_F(ScrollBarsTest, ARangeBeyondThePageShowsTheBarOutsideTheClientArea) {
  struct TCase {
    int Max;
    unsigned Page;
    std::uint32_t Extra;
    bool Shown;
  };
  const TCase cases[] = {
      {99, 10, 0, true},
      {9, 10, 0, false},                  // the whole range fits the page
      {9, 0, 0, true},                    // no page: any range
      {0, 0, 0, false},                   // an empty range
      {9, 10, SIF_DISABLENOSCROLL, true},  // kept, but nothing to scroll
  };
  for (const TCase& c : cases) {
    SetRange(SB_VERT, 0, 99, 10, 0);
    TScrollInfo info;
    info.fMask = SIF_RANGE | SIF_PAGE | c.Extra;
    info.nMax = c.Max;
    info.nPage = c.Page;
    SetScrollInfo(window->Handle(), SB_VERT, info, true);
    EXPECT_EQ(IsScrollBarVisible(window->Handle(), SB_VERT), c.Shown) << c.Max << " " << c.Page;
    EXPECT_EQ(window->ClientWidth(), c.Shown ? 200 - GetSystemMetrics(SM_CXVSCROLL) : 200) << c.Max;
  }
  TScrollBarLayout layout;
  ASSERT_TRUE(GetScrollBarLayout(window->Handle(), SB_VERT, layout));
  EXPECT_FALSE(layout.LineUpEnabled);
  EXPECT_TRUE(layout.Thumb.IsEmpty());
}

TEST_F(ScrollBarsTest, ClicksOnTheBarsPartsAskTheWindowToScroll) {
  // Thumb: 10 of 100 is 8 pixels, but never less than half the system's thumb (8).
  struct TCase {
    const char* Name;
    TPoint Press;
    TPoint Release;
    int StartPos;
    std::vector<std::string> Log;
    int EndPos;
  };
  const TCase cases[] = {
      {"down arrow", At(190, 110), At(190, 110), 0, {"V LINEDOWN", "V ENDSCROLL"}, 1},
      {"up arrow", At(190, 5), At(190, 5), 5, {"V LINEUP", "V ENDSCROLL"}, 4},
      {"track below the thumb", At(190, 80), At(190, 80), 0, {"V PAGEDOWN", "V ENDSCROLL"}, 10},
      {"track above the thumb", At(190, 20), At(190, 20), 90, {"V PAGEUP", "V ENDSCROLL"}, 80},
      // The thumb taken at its top (17) and let go 50 pixels lower: 50 of 75 pixels of travel.
      {"thumb", At(190, 18), At(190, 68), 0, {"V THUMBTRACK 60", "V THUMBPOSITION 60", "V ENDSCROLL"}, 60},
      // Dragged beyond the end, the thumb stays at the greatest position.
      {"thumb to the end", At(190, 18), At(190, 400), 0, {"V THUMBTRACK 90", "V THUMBPOSITION 90", "V ENDSCROLL"}, 90},
  };
  for (const TCase& c : cases) {
    SetRange(SB_VERT, 0, 99, 10, c.StartPos);
    window->Log.clear();
    window->ClientMouse = 0;
    Advance(1000);
    TMouseInjector::Down(mbLeft, c.Press);
    TMouseInjector::Move(c.Release);
    TMouseInjector::Up(mbLeft, c.Release);
    EXPECT_EQ(window->Log, c.Log) << c.Name;
    EXPECT_EQ(Pos(), c.EndPos) << c.Name;
    EXPECT_EQ(window->ClientMouse, 0) << c.Name;
  }
}

TEST_F(ScrollBarsTest, TheHorizontalBarScrollsLeftAndRight) {
  SetRange(SB_HORZ, 0, 499, 100, 0);
  ASSERT_TRUE(IsScrollBarVisible(window->Handle(), SB_HORZ));
  // Both bars: the horizontal one ends where the vertical one begins.
  TScrollBarLayout layout;
  ASSERT_TRUE(GetScrollBarLayout(window->Handle(), SB_HORZ, layout));
  EXPECT_EQ(layout.Bar, Rect(0, 100, 183, 117));
  TMouseInjector::Click(At(175, 108));
  EXPECT_EQ(window->Log, (std::vector<std::string>{"H LINEDOWN", "H ENDSCROLL"}));
  EXPECT_EQ(Pos(SB_HORZ), 1);
}

// A window on a form scaled for 144 pixels per inch has bars of 26 pixels: wider arrows, a
// narrower client area, and its clicks land where the bar is drawn.
TEST_F(ScrollBarsTest, TheBarsGrowWithTheDensityOfTheWindowsForm) {
  struct TCase {
    int PixelsPerInch;
    int Width;
  };
  for (const TCase& c : {TCase{96, 17}, TCase{144, 26}, TCase{192, 34}}) {
    SCOPED_TRACE(c.PixelsPerInch);
    TForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetBounds(100, 100, 300, 200);
    form.SetPixelsPerInch(c.PixelsPerInch);
    // Shown where it is, as it is: the monitor's density does not scale it again.
    form.SetScaled(false);
    form.Show();
    auto* child = new TScrolledWindow(&form);
    child->SetParent(&form);
    child->SetBounds(0, 0, 200, 150);
    child->HandleNeeded();
    TScrollInfo info;
    info.fMask = SIF_ALL;
    info.nMax = 99;
    info.nPage = 10;
    SetScrollInfo(child->Handle(), SB_VERT, info, true);
    SetScrollInfo(child->Handle(), SB_HORZ, info, true);
    EXPECT_EQ(GetDpiForWindow(child->Handle()), c.PixelsPerInch);
    EXPECT_EQ(child->ClientWidth(), 200 - c.Width);
    EXPECT_EQ(child->ClientHeight(), 150 - c.Width);
    TScrollBarLayout layout;
    ASSERT_TRUE(GetScrollBarLayout(child->Handle(), SB_VERT, layout));
    EXPECT_EQ(layout.Bar, Rect(200 - c.Width, 0, 200, 150 - c.Width));
    EXPECT_EQ(layout.LineDown, Rect(200 - c.Width, 150 - 2 * c.Width, 200, 150 - c.Width));
    // A click just inside the wide down arrow scrolls; the client hears nothing of it.
    TMouseInjector::Click(Point(100 + 200 - c.Width + 1, 100 + 150 - c.Width - 2));
    EXPECT_EQ(child->Log, (std::vector<std::string>{"V LINEDOWN", "V ENDSCROLL"}));
    EXPECT_EQ(child->ClientMouse, 0);
    Advance(1000);
  }
}

TEST_F(ScrollBarsTest, ADoubleClickOnAnArrowScrollsTwiceAndIsNoDoubleClickOfTheClient) {
  TMouseInjector::Click(At(190, 110));
  TMouseInjector::Click(At(190, 110));
  EXPECT_EQ(window->Log, (std::vector<std::string>{"V LINEDOWN", "V ENDSCROLL", "V LINEDOWN", "V ENDSCROLL"}));
  EXPECT_EQ(window->DoubleClicks, 0);
  EXPECT_EQ(window->ClientMouse, 0);
  // A click on the arrow and one in the client area are no pair either.
  Advance(1000);
  // The bar begins at 183: two pixels apart, one on the bar and one in the client area.
  TMouseInjector::Click(At(184, 110));
  TMouseInjector::Click(At(182, 110));
  EXPECT_EQ(window->DoubleClicks, 0);
  EXPECT_EQ(window->ClientMouse, 2);
}

TEST_F(ScrollBarsTest, AHeldArrowRepeatsUntilReleased) {
  TMouseInjector::Down(mbLeft, At(190, 110));
  EXPECT_EQ(window->Log.size(), 1u);
  Advance(ScrollRepeatDelay - 1);
  ProcessMessages();
  EXPECT_EQ(window->Log.size(), 1u);
  Advance(1);
  ProcessMessages();
  Advance(ScrollRepeatInterval);
  ProcessMessages();
  Advance(ScrollRepeatInterval);
  ProcessMessages();
  EXPECT_EQ(Pos(), 4);
  TMouseInjector::Up(mbLeft, At(190, 110));
  EXPECT_EQ(window->Log.back(), "V ENDSCROLL");
  Advance(1000);
  ProcessMessages();
  EXPECT_EQ(Pos(), 4);
}

TEST_F(ScrollBarsTest, AHeldTrackPagesUntilTheThumbReachesThePointer) {
  // The pointer at 60 of the track: pages of 10 stop once the thumb is under it.
  TMouseInjector::Down(mbLeft, At(190, 60));
  for (int i = 0; i < 20; ++i) {
    Advance(ScrollRepeatDelay);
    ProcessMessages();
  }
  TMouseInjector::Up(mbLeft, At(190, 60));
  TScrollBarLayout layout;
  ASSERT_TRUE(GetScrollBarLayout(window->Handle(), SB_VERT, layout));
  EXPECT_LE(layout.Thumb.Top, 60);
  EXPECT_GT(Pos(), 10);
  EXPECT_LT(Pos(), 90);
}

TEST_F(ScrollBarsTest, DisabledArrowsAnswerNothing) {
  EXPECT_TRUE(EnableScrollBar(window->Handle(), SB_VERT, ESB_DISABLE_RTDN));
  TMouseInjector::Click(At(190, 110));
  EXPECT_TRUE(window->Log.empty());
  Advance(1000);
  TMouseInjector::Click(At(190, 5));
  EXPECT_EQ(window->Log.front(), "V LINEUP");
}

TEST_F(ScrollBarsTest, TheBarIsPaintedInTheFrame) {
  SetRange(SB_VERT, 0, 99, 10, 0);
  auto dc = TDeviceContext::Create(200, 117);
  window->PaintTo(dc.get(), 0, 0);
  auto color = [&](int X, int Y) { return PixelToColor(dc->Surface().RawPixel(X, Y)); };
  // The thumb at the track's top, the track below it, the arrow's face. The thumb stands out:
  // clearly darker than the track, not a lighter face on it.
  EXPECT_EQ(color(191, 21), ColorToRGB(clBtnShadow));
  EXPECT_EQ(color(191, 60), ColorToRGB(clScrollBar));
  auto grey = [](TColor AColor) { return ((AColor & 0xFF) + ((AColor >> 8) & 0xFF) + ((AColor >> 16) & 0xFF)) / 3; };
  EXPECT_GE(grey(color(191, 60)) - grey(color(191, 21)), 32);
  EXPECT_EQ(color(185, 110), ColorToRGB(clBtnFace));
  // The client area ends where the bar begins.
  EXPECT_EQ(window->ClientRect(), Rect(0, 0, 183, 117));
}

TEST_F(ScrollBarsTest, AScrollBoxShowsItsBarAndScrollsByClicks) {
  TScrollBox box(nullptr);
  box.SetBounds(400, 100, 200, 100);
  auto* child = new TScrolledWindow(&box);
  child->SetParent(&box);
  child->SetBounds(0, 0, 150, 400);
  box.HandleNeeded();
  box.UpdateScrollBars();
  ASSERT_TRUE(IsScrollBarVisible(box.Handle(), SB_VERT));
  EXPECT_FALSE(IsScrollBarVisible(box.Handle(), SB_HORZ));
  EXPECT_EQ(box.ClientWidth(), 200 - GetSystemMetrics(SM_CXVSCROLL));
  // The down arrow moves a line of Increment; the track below the thumb a page.
  TMouseInjector::Click(Point(400 + 190, 100 + 95));
  EXPECT_EQ(box.VertScrollBar().Position(), box.VertScrollBar().Increment);
  EXPECT_EQ(child->Top(), -box.VertScrollBar().Increment);
  Advance(1000);
  TMouseInjector::Click(Point(400 + 190, 100 + 80));
  EXPECT_GT(box.VertScrollBar().Position(), 50);
  TScrollInfo info;
  info.fMask = SIF_POS;
  GetScrollInfo(box.Handle(), SB_VERT, info);
  EXPECT_EQ(info.nPos, box.VertScrollBar().Position());
}

}  // namespace
}  // namespace kx::test
