// The driver's dialogs on an X server as a desktop user meets them, with the pointer and the keys
// through XTEST: a scroll bar's thumb dragged, the caret of a window another program's window
// took the keyboard from, the caret's blink at the time a desktop's XSETTINGS owner gives, and a
// disabled folder edit's text and pointer. hbd-host runs as a program on the test's own server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xtest.h>

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HostProgramSupport.h"
#include "XvfbServer.h"


namespace kx::test::polish_input {
using namespace kx::test;
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using namespace host_program;

class X11PolishInput : public THostDialogTest {
 protected:
  void Prepare() override {
    for (const char* name : {"vypis-uctu-sk0211000000002612345678-2026-12-01.xml",
                             "vypis-uctu-sk0211000000002612345678-2026-12-02.xml",
                             "vypis-uctu-sk0211000000002612345678-2026-12-03.xml"})
      std::ofstream(fDir / "in" / name) << "<Statement/>";
  }
  std::string ShotName(const std::string& AName) const {
    return ShotFolder() + "/" + AName + (Openbox() ? "-openbox" : Managed() ? "-managed" : "") + "-x11.png";
  }

  // The desktop's density, as its resource database gives it.
  void SetDensity(int APixelsPerInch) { host_program::SetDensity(*fUser, APixelsPerInch); }

  // The program's shown top-level window of the title, a frame's client under a window manager;
  // 0 until it shows.
  xcb_window_t WindowOf(pid_t APid, const std::string& ATitle) { return host_program::WindowOf(*fUser, APid, ATitle); }

  // Starts the program and waits for its window of the title; its picture once two pictures
  // 300 ms apart agree.
  xcb_window_t Open(const std::vector<std::string>& AArguments, const std::string& ATitle) {
    fUser->MoveTo(0, 0);
    fPid = StartHost(AArguments, fServer->Display(), fDir / "host.log");
    xcb_window_t window = 0;
    WaitFor([&] { return (window = WindowOf(fPid, ATitle)) != 0; });
    if (window != 0) Settled(window);
    return window;
  }
  TShot Settled(xcb_window_t AWindow) {
    TShot previous;
    const auto deadline = std::chrono::steady_clock::now() + WaitBound;
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(300ms);
      TShot now(fUser->Image(AWindow));
      if (!now || !now.Painted()) continue;
      if (previous && previous.Width() == now.Width() && previous.Height() == now.Height() &&
          now.Differences(previous, 0, 0, now.Width(), now.Height()) == 0)
        return now;
      previous = std::move(now);
    }
    return previous;
  }

  // The left button pressed, held and let go through XTEST.
  void Button(bool APressed) {
    xcb_test_fake_input(fUser->Connection(), APressed ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
    fUser->Sync();
  }

  void HorizontalThumbDragged();
  void DisabledEditGreyed();
  void CaretOnlyInTheActiveWindow();

  pid_t fPid = -1;
};


// The same under a reparenting window manager, on a server of its own.
class X11PolishInputManaged : public X11PolishInput {};
class X11PolishInputManagedOpenbox : public X11PolishInput {};

constexpr std::uint32_t kEscape = 0xff1b;

// The statement chooser at 192 pixels per inch: its grid's columns are wider than the grid. The
// horizontal thumb, pressed and dragged to the bar's right end, follows the pointer; let go there,
// the grid shows its last columns and the thumb stays at the end.
void X11PolishInput::HorizontalThumbDragged() {
  SetDensity(192);
  const xcb_window_t window =
      Open({"receive", "--blob", P("blob"), "--visual", P("s.xml")}, "Vyberte prosím súbor výpisu");
  ASSERT_NE(window, 0u) << ReadText(fDir / "host.log");
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(fUser->Geometry(window, x, y, width, height));
  const TShot before = Settled(window);
  ASSERT_TRUE(before);
  before.Save(ShotName("thumb-before"));
  // The bar: the last row of the grid's frame above the navigator whose track (the button face's
  // grey) runs across it; its thumb is the darker grey at its left end.
  const auto grey = [](std::uint32_t APixel) {
    return ((APixel >> 16 & 0xFF) + (APixel >> 8 & 0xFF) + (APixel & 0xFF)) / 3;
  };
  int barY = -1, thumbLeft = -1, thumbRight = -1;
  for (int row = before.Height() / 2; row < before.Height() && barY < 0; ++row) {
    int left = -1, right = -1;
    for (int column = 0; column < before.Width() / 3; ++column) {
      const bool dark = grey(before.At(column, row)) >= 0x90 && grey(before.At(column, row)) <= 0xC8;
      if (dark && left < 0) left = column;
      if (dark) right = column;
      if (!dark && left >= 0) break;
    }
    if (left > 0 && right - left >= 8) barY = row, thumbLeft = left, thumbRight = right;
  }
  ASSERT_GE(barY, 0) << "no thumb in " << ShotName("thumb-before");
  const int grab = (thumbLeft + thumbRight) / 2;
  fUser->MoveTo(x + grab, y + barY + 4);
  Button(true);
  for (int to = grab; to < width - 60; to += 40) {
    fUser->MoveTo(x + to, y + barY + 4);
    std::this_thread::sleep_for(30ms);
  }
  fUser->MoveTo(x + width - 60, y + barY + 4);
  const TShot held = Settled(window);
  ASSERT_TRUE(held);
  held.Save(ShotName("thumb-held"));
  Button(false);
  fUser->MoveTo(x + width / 2, y + height - 20);
  const TShot after = Settled(window);
  ASSERT_TRUE(after);
  after.Save(ShotName("thumb-after"));
  // Held, the thumb left its place for the pointer's; let go, the columns moved and the thumb
  // stays where it was let go.
  EXPECT_GT(held.Differences(before, 0, barY, width, barY + 8), 8 * 8) << "see " << ShotName("thumb-held");
  const int rowsTop = barY / 4, rowsBottom = barY - 10;
  EXPECT_GT(after.Differences(before, 0, rowsTop, width, rowsBottom), 1000) << "see " << ShotName("thumb-after");
  EXPECT_EQ(after.Differences(held, 0, barY, width, barY + 8), 0);
  fUser->Key(kEscape);
  EXPECT_EQ(Finish(fPid), 1) << "cancelled; " << ReadText(fDir / "host.log");
}

// The properties dialog at 192 pixels per inch: "Zmazať" chosen after processing disables the
// move folder's edit. Its text turns grey, as the style's disabled text, and the pointer over it
// is the arrow, not the I-beam it is over the enabled edit.
void X11PolishInput::DisabledEditGreyed() {
  const pid_t config = StartHost({"config", "--blob", P("blob"), "--after-process", "move", "--move-to", P("done")}, "",
                                 fDir / "config.log");
  ASSERT_EQ(Finish(config), 0) << ReadText(fDir / "config.log");
  SetDensity(192);
  const TPointerImage arrow = fUser->ShapeImage("left_ptr", 68);
  const TPointerImage beam = fUser->ShapeImage("xterm", 152);
  ASSERT_NE(arrow, beam);
  const xcb_window_t window = Open({"edit", "--blob", P("blob")}, "Orvano - nastavenie parametrov");
  ASSERT_NE(window, 0u) << ReadText(fDir / "host.log");
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(fUser->Geometry(window, x, y, width, height));
  const TShot enabled = Settled(window);
  ASSERT_TRUE(enabled);
  enabled.Save(ShotName("disabled-edit-before"));
  // From the tabs to the choice after processing, and its last item.
  for (int i = 0; i < 3; ++i) fUser->Key(0xff09);
  fUser->Key(0xff54 /* Down */);
  const TShot disabled = Settled(window);
  ASSERT_TRUE(disabled);
  disabled.Save(ShotName("disabled-edit-after"));
  // The folder edit: the lowest band of rows that changed (the choice's own text changed above it).
  std::vector<bool> changed(static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row)
    changed[static_cast<std::size_t>(row)] = disabled.Differences(enabled, 0, row, width, row + 1) > 0;
  int bottom = height - 1;
  while (bottom > 0 && !changed[static_cast<std::size_t>(bottom)]) --bottom;
  int top = bottom;
  while (top > 0 && changed[static_cast<std::size_t>(top - 1)]) --top;
  ASSERT_GT(bottom - top, 10) << "see " << ShotName("disabled-edit-after");
  // Its darkest pixels left of the folder glyph: the text's ink.
  const auto darkest = [&](const TShot& AShot) {
    int least = 255;
    for (int row = top; row <= bottom; ++row)
      for (int column = 0; column < width * 3 / 4; ++column) {
        const std::uint32_t pixel = AShot.At(column, row);
        least = std::min<int>(least, static_cast<int>(((pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF)) / 3));
      }
    return least;
  };
  EXPECT_LT(darkest(enabled), 0x40) << "the enabled edit's text is black";
  EXPECT_GE(darkest(disabled), 0x60) << "the disabled edit's text is grey; see " << ShotName("disabled-edit-after");
  // The pointer over its text.
  fUser->MoveTo(x + width / 4, y + (top + bottom) / 2);
  EXPECT_TRUE(WaitFor([&] { return fUser->PointerImage() == arrow; })) << "the arrow over the disabled edit";
  EXPECT_NE(fUser->PointerImage(), beam);
  fUser->Key(kEscape);
  EXPECT_GE(Finish(fPid), 0) << "the dialog closed; " << ReadText(fDir / "host.log");
}

// The properties dialog at 192 pixels per inch with its folder edit focused: the caret blinks.
// Another program's window made active (as an xlogo clicked), the caret hides and stays hidden,
// and the edit's focus border goes; the dialog made active again, the caret blinks again.
void X11PolishInput::CaretOnlyInTheActiveWindow() {
  SetDensity(192);
  const xcb_window_t window = Open({"edit", "--blob", P("blob")}, "Orvano - nastavenie parametrov");
  ASSERT_NE(window, 0u) << ReadText(fDir / "host.log");
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(fUser->Geometry(window, x, y, width, height));
  fUser->Key(0xff09 /* Tab: the statements' folder */);
  // Pictures of the dialog for a while, 80 ms apart, and at least AAtLeast of them: a loaded
  // machine takes a picture of the dialog at 192 in a good part of a second.
  const auto watch = [&](std::chrono::milliseconds ATime, std::size_t AAtLeast = 1) {
    std::vector<TShot> shots;
    const auto start = std::chrono::steady_clock::now();
    while ((std::chrono::steady_clock::now() < start + ATime || shots.size() < AAtLeast) &&
           std::chrono::steady_clock::now() < start + WaitBound) {
      TShot shot(fUser->Image(window));
      if (shot && shot.Width() == width && shot.Height() == height) shots.push_back(std::move(shot));
      std::this_thread::sleep_for(80ms);
    }
    return shots;
  };
  // Where pictures differ: the box of the pixels that changed from one to the next.
  int left = width, top = height, right = -1, bottom = -1;
  const auto widen = [&](const TShot& ABefore, const TShot& AAfter, int& ALeft, int& ATop, int& ARight, int& ABottom) {
    for (int row = 0; row < height; ++row)
      for (int column = 0; column < width; ++column)
        if (AAfter.At(column, row) != ABefore.At(column, row)) {
          ALeft = std::min(ALeft, column), ARight = std::max(ARight, column);
          ATop = std::min(ATop, row), ABottom = std::max(ABottom, row);
        }
  };
  const auto caretShows = [&](const TShot& AShot) {
    for (int row = top; row <= bottom; ++row)
      for (int column = left; column <= right; ++column) {
        const std::uint32_t pixel = AShot.At(column, row);
        if (((pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF)) / 3 < 0x60) return true;
      }
    return false;
  };
  // Blinking: the pictures since the focus settled differ in a narrow box only, the caret, seen
  // both shown and hidden there. A change wider than a caret is the dialog still painting the
  // focus's move (a loaded machine paints for a good while): the pictures start again after it,
  // and one that goes on until the bound is a fault, said with its width.
  std::vector<TShot> active;
  int widest = -1;
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < start + WaitBound) {
    TShot shot(fUser->Image(window));
    std::this_thread::sleep_for(80ms);
    if (!shot || shot.Width() != width || shot.Height() != height) continue;
    if (!active.empty()) {
      int l = left, t = top, r = right, b = bottom;
      widen(active.back(), shot, l, t, r, b);
      if (r >= 0 && r - l >= 8) {
        widest = std::max(widest, r - l + 1);
        active.clear();
        left = width, top = height, right = -1, bottom = -1;
      } else {
        left = l, top = t, right = r, bottom = b;
      }
    }
    active.push_back(std::move(shot));
    if (active.size() >= 4 && right >= 0 &&
        std::any_of(active.begin(), active.end(), [&](const TShot& AShot) { return !caretShows(AShot); }) &&
        std::any_of(active.begin(), active.end(), [&](const TShot& AShot) { return caretShows(AShot); }))
      break;
  }
  ASSERT_GE(right, 0) << "the caret blinked in the active dialog; the widest change seen was " << widest
                      << " pixels wide, see " << ShotName("caret-active");
  EXPECT_LT(right - left, 8) << "only the caret blinks";
  const auto hiddenShot = std::find_if(active.begin(), active.end(), [&](const TShot& AShot) { return !caretShows(AShot); });
  if (hiddenShot == active.end()) active.back().Save(ShotName("caret-active"));
  ASSERT_NE(hiddenShot, active.end()) << "the caret hid in the active dialog; see " << ShotName("caret-active");
  active.front().Save(ShotName("caret-active"));

  // Another program's window takes the keyboard.
  const xcb_window_t other = fUser->ShowWindow(0, 0, 60, 60);
  ASSERT_NE(other, 0u);
  fUser->SetInputFocus(other);
  fUser->Sync();
  EXPECT_TRUE(WaitFor([&] {
    const TShot shot(fUser->Image(window));
    return shot && !caretShows(shot);
  }));
  std::this_thread::sleep_for(300ms);
  const std::vector<TShot> inactive = watch(1500ms);
  ASSERT_FALSE(inactive.empty());
  inactive.front().Save(ShotName("caret-inactive"));
  for (const TShot& shot : inactive) EXPECT_FALSE(caretShows(shot)) << "see " << ShotName("caret-inactive");
  // The focus border went: around the caret, the inactive dialog differs from the active one
  // with its caret hidden.
  const int band = (bottom - top) / 2 + 8;
  EXPECT_GT(inactive.front().Differences(*hiddenShot, 0, std::max(0, top - band), width,
                                         std::min(height, bottom + band)),
            40)
      << "see " << ShotName("caret-inactive");

  // Back to the dialog (the other window gone first, so no window manager gives the keyboard
  // away after): the caret blinks again.
  fUser->DestroyWindow(other);
  // A window manager may still give the keyboard away as it sees the window go: asked again
  // until the dialog keeps it.
  EXPECT_TRUE(WaitFor([&] {
    if (fUser->InputFocus() == window) return true;
    fUser->SetInputFocus(window);
    fUser->Sync();
    std::this_thread::sleep_for(300ms);
    return fUser->InputFocus() == window;
  }));
  // The caret seen again, and seen hidden after that: it blinks.
  bool shown = false;
  bool blinks = false;
  WaitFor([&] {
    const TShot shot(fUser->Image(window));
    if (!shot || shot.Width() != width || shot.Height() != height) return false;
    const bool caret = caretShows(shot);
    blinks = blinks || (shown && !caret);
    shown = shown || caret;
    return blinks;
  });
  EXPECT_TRUE(shown) << "the caret came back";
  EXPECT_TRUE(blinks) << "and blinks";
  fUser->Key(kEscape);
  EXPECT_GE(Finish(fPid), 0) << "the dialog closed; " << ReadText(fDir / "host.log");
}

TEST_F(X11PolishInput, TheGridsHorizontalThumbDraggedScrollsTheColumns) { HorizontalThumbDragged(); }
TEST_F(X11PolishInput, TheCaretLivesOnlyInTheActiveWindow) { CaretOnlyInTheActiveWindow(); }
TEST_F(X11PolishInputManaged, TheCaretLivesOnlyInTheActiveWindow) { CaretOnlyInTheActiveWindow(); }
TEST_F(X11PolishInputManagedOpenbox, TheCaretLivesOnlyInTheActiveWindow) { CaretOnlyInTheActiveWindow(); }
TEST_F(X11PolishInput, ADisabledEditIsGreyWithTheArrowOverIt) { DisabledEditGreyed(); }
TEST_F(X11PolishInputManagedOpenbox, ADisabledEditIsGreyWithTheArrowOverIt) { DisabledEditGreyed(); }
TEST_F(X11PolishInputManaged, TheGridsHorizontalThumbDraggedScrollsTheColumns) { HorizontalThumbDragged(); }
TEST_F(X11PolishInputManagedOpenbox, TheGridsHorizontalThumbDraggedScrollsTheColumns) { HorizontalThumbDragged(); }

}  // namespace
}  // namespace kx::test::polish_input
