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

  // Starts the program and waits for its window of the title, painted and quiet.
  xcb_window_t Open(const std::vector<std::string>& AArguments, const std::string& ATitle) {
    fUser->MoveTo(0, 0);
    fPid = StartHost(AArguments, fServer->Display(), fDir / "host.log");
    xcb_window_t window = 0;
    WaitFor([&] { return (window = WindowOf(fPid, ATitle)) != 0; });
    if (window != 0) Settled(window);
    return window;
  }
  // The window's picture once two pictures 300 ms apart agree and show what AHolds looks for
  // (QuietPicture). When none does within WaitBound, a failure says what was awaited (AAwaited) and
  // where the last picture was left (AName); that picture is returned.
  TShot Settled(xcb_window_t AWindow, const std::string& AName = {}, const std::string& AAwaited = {},
                const std::function<bool(const TShot&)>& AHolds = {}) {
    bool held = false;
    TShot previous = QuietPicture(*fUser, AWindow, 300ms, AHolds, held);
    if (previous && !AName.empty()) previous.Save(ShotName(AName));
    if (!held)
      ADD_FAILURE() << "no quiet picture " << (AAwaited.empty() ? std::string("of the window") : AAwaited) << " within "
                    << WaitBound.count()
                    << " s; the last: " << (AName.empty() ? std::string("none kept") : ShotName(AName));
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
  // The bar: the first row of the grid's frame above the navigator that crosses the thumb, the
  // darker grey run beside the left arrow button, whole within the bar's left third (the bar's
  // top line is of that grey all across).
  const auto grey = [](std::uint32_t APixel) {
    return ((APixel >> 16 & 0xFF) + (APixel >> 8 & 0xFF) + (APixel & 0xFF)) / 3;
  };
  const auto dark = [&](std::uint32_t APixel) { return grey(APixel) >= 0x90 && grey(APixel) <= 0xC8; };
  int barY = -1, thumbLeft = -1, thumbRight = -1;
  const auto findBar = [&](const TShot& AShot) {
    barY = thumbLeft = thumbRight = -1;
    const int third = AShot.Width() / 3;
    for (int row = AShot.Height() / 2; row < AShot.Height() && barY < 0; ++row)
      for (int column = 0; column < third;) {
        if (!dark(AShot.At(column, row))) {
          ++column;
          continue;
        }
        int end = column;
        while (end < third && dark(AShot.At(end, row))) ++end;
        if (end < third && end - column >= 8) {
          barY = row, thumbLeft = column, thumbRight = end - 1;
          break;
        }
        column = end;
      }
    return barY >= 0;
  };
  // The grid is filled after the window shows: the picture awaited holds the bar.
  const TShot before = Settled(window, "thumb-before", "holding the grid's horizontal thumb", findBar);
  ASSERT_TRUE(before);
  ASSERT_TRUE(findBar(before)) << "no thumb in " << ShotName("thumb-before");
  // Where a thumb of that width stands in the bar's row of a picture, at rest or pressed (darker
  // still): its left column, -1 when none. The track right of it ends where the track's colour
  // does (an arrow button, the frame): the farthest the thumb can go.
  const int thumbWidth = thumbRight - thumbLeft + 1;
  const auto thumbish = [&](std::uint32_t APixel) { return grey(APixel) >= 0x60 && grey(APixel) <= 0xC8; };
  const auto thumbAt = [&](const TShot& AShot) {
    for (int column = 0; column < AShot.Width();) {
      if (!thumbish(AShot.At(column, barY))) {
        ++column;
        continue;
      }
      int end = column;
      while (end < AShot.Width() && thumbish(AShot.At(end, barY))) ++end;
      if (std::abs(end - column - thumbWidth) <= 2) return column;
      column = end;
    }
    return -1;
  };
  int trackEnd = thumbRight + 1;
  while (trackEnd < before.Width() && before.At(trackEnd, barY) == before.At(thumbRight + 1, barY)) ++trackEnd;
  const int grab = (thumbLeft + thumbRight) / 2;
  fUser->MoveTo(x + grab, y + barY + 4);
  Button(true);
  // The last step more than 40 px short of the track's end, the pointer then past it over the
  // right arrow: the thumb held at the end is told from one on its way there.
  for (int to = grab; to < width - 100; to += 40) {
    fUser->MoveTo(x + to, y + barY + 4);
    std::this_thread::sleep_for(30ms);
  }
  fUser->MoveTo(x + width - 20, y + barY + 4);
  // Held: the thumb keeps the grab under the pointer, as far as the track lets it.
  const int heldLeft = std::min(width - 20 - (grab - thumbLeft), trackEnd - thumbWidth);
  const auto atTheEnd = [&](const TShot& AShot) { return std::abs(thumbAt(AShot) - heldLeft) <= 8; };
  const TShot held = Settled(window, "thumb-held", "with the thumb held at " + std::to_string(heldLeft), atTheEnd);
  ASSERT_TRUE(held);
  ASSERT_TRUE(atTheEnd(held)) << "the thumb held stands at " << thumbAt(held) << ", the pointer at " << heldLeft
                              << "; see " << ShotName("thumb-held");
  Button(false);
  fUser->MoveTo(x + width / 2, y + height - 20);
  const int rowsTop = barY / 4, rowsBottom = barY - 10;
  const int heldAt = thumbAt(held);
  const std::uint32_t pressed = held.At(heldAt + thumbWidth / 2, barY);
  // Let go: the thumb no longer drawn pressed, and the grid's rows show its last columns.
  const TShot after =
      Settled(window, "thumb-after", "with the thumb let go and the columns scrolled", [&](const TShot& AShot) {
        const int at = thumbAt(AShot);
        return AShot.Width() == before.Width() && AShot.Height() == before.Height() && at >= 0 &&
               AShot.At(at + thumbWidth / 2, barY) != pressed &&
               AShot.Differences(before, 0, rowsTop, width, rowsBottom) > 1000;
      });
  ASSERT_TRUE(after);
  // Held, the thumb left its place for the pointer's; let go, the columns moved and the thumb
  // stays where it was let go.
  EXPECT_GT(held.Differences(before, 0, barY, width, barY + 8), 8 * 8) << "see " << ShotName("thumb-held");
  EXPECT_GT(after.Differences(before, 0, rowsTop, width, rowsBottom), 1000) << "see " << ShotName("thumb-after");
  EXPECT_NEAR(thumbAt(after), heldAt, 1) << "the thumb let go moved from where it was held; see "
                                         << ShotName("thumb-after") << " and " << ShotName("thumb-held");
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
  const TShot enabled = Settled(window, "disabled-edit-before");
  ASSERT_TRUE(enabled);
  // The folder edit: the lowest band of rows that changed (the choice's own text changed above it).
  int top = 0, bottom = 0;
  const auto band = [&](const TShot& AShot) {
    if (AShot.Width() != width || AShot.Height() != height) return false;
    std::vector<bool> changed(static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row)
      changed[static_cast<std::size_t>(row)] = AShot.Differences(enabled, 0, row, width, row + 1) > 0;
    bottom = height - 1;
    while (bottom > 0 && !changed[static_cast<std::size_t>(bottom)]) --bottom;
    top = bottom;
    while (top > 0 && changed[static_cast<std::size_t>(top - 1)]) --top;
    return bottom - top > 10;
  };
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
  // From the tabs to the choice after processing, and its last item: the Tabs alone change the
  // picture too, so the one awaited shows the edit grey.
  for (int i = 0; i < 3; ++i) fUser->Key(0xff09);
  fUser->Key(0xff54 /* Down */);
  const TShot disabled = Settled(window, "disabled-edit-after", "with the folder edit's text grey",
                                 [&](const TShot& AShot) { return band(AShot) && darkest(AShot) >= 0x60; });
  ASSERT_TRUE(disabled);
  ASSERT_TRUE(band(disabled)) << "see " << ShotName("disabled-edit-after");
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
  const auto watch = [&](std::chrono::steady_clock::duration ATime, std::size_t AAtLeast = 1) {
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
  // When the pictures of the caret alone began: the time the caret took to show both its states
  // is how long a hidden caret is watched for below, a slow machine's own measure.
  auto activeSince = start;
  while (std::chrono::steady_clock::now() < start + WaitBound) {
    TShot shot(fUser->Image(window));
    std::this_thread::sleep_for(80ms);
    if (!shot || shot.Width() != width || shot.Height() != height) continue;
    if (active.empty()) activeSince = std::chrono::steady_clock::now();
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
  const auto blinkSpan = std::chrono::steady_clock::now() - activeSince;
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
  // The dialog's answer to losing the keyboard: its caret hidden and the edit's focus border gone
  // (around the caret, unlike the active dialog with its caret hidden).
  const int band = (bottom - top) / 2 + 8;
  const auto borderGone = [&](const TShot& AShot) {
    return AShot.Differences(*hiddenShot, 0, std::max(0, top - band), width, std::min(height, bottom + band)) > 40;
  };
  const TShot away =
      Settled(window, "caret-inactive", "with the caret hidden and the focus border gone", [&](const TShot& AShot) {
        return AShot.Width() == width && AShot.Height() == height && !caretShows(AShot) && borderGone(AShot);
      });
  ASSERT_TRUE(away);
  // And so it stays: watched for twice as long as the active caret took to show both states.
  const std::vector<TShot> inactive = watch(std::max<std::chrono::steady_clock::duration>(1500ms, 2 * blinkSpan), 4);
  ASSERT_FALSE(inactive.empty());
  for (const TShot& shot : inactive) EXPECT_FALSE(caretShows(shot)) << "see " << ShotName("caret-inactive");
  EXPECT_TRUE(borderGone(inactive.front())) << "see " << ShotName("caret-inactive");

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
  })) << "the keyboard went back to the dialog "
      << window << "; it is with " << fUser->InputFocus();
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
