// The driver's dialogs on a live desktop, as a user meets them through XTEST: a scroll bar's thumb
// read while it is dragged, the desktop's XSETTINGS manager changing its density and the caret's
// blink while a dialog is open, and the pages turned by Ctrl+PgUp and Ctrl+PgDn. One suite per
// rule, each on a server of its own (a window manager's suite on its own too); hbd-host runs as a
// program on it, one dialog shared by the steps of a case.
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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HostProgramSupport.h"
#include "XvfbServer.h"

namespace kx::test::desktop_live {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using namespace host_program;

constexpr std::uint32_t kEscape = 0xff1b, kTab = 0xff09, kControlL = 0xffe3, kPageUp = 0xff55,
                        kPageDown = 0xff56, kAltL = 0xffe9, kDown = 0xff54;
constexpr const char* kProperties = "Orvano - nastavenie parametrov";
constexpr const char* kChooser = "Vyberte prosím súbor výpisu";

int Grey(std::uint32_t APixel) { return static_cast<int>(((APixel >> 16 & 0xFF) + (APixel >> 8 & 0xFF) + (APixel & 0xFF)) / 3); }

// A window's client area on the root.
struct TPlace {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TPlace&) const = default;
};

// A server per suite; "Managed" in the suite's name runs evilwm on it.
class X11DesktopLive : public THostDialogTest {
 protected:
  void TearDown() override {
    if (fPid > 0) {
      // Escape closes the window on top: again until the program ends, since a case that failed
      // may leave a chooser over the dialog.
      int status = 0;
      const bool ended = WaitFor([&] {
        fUser->Key(kEscape);
        return WaitFor([&] { return waitpid(fPid, &status, WNOHANG) == fPid; }, 2s);
      });
      if (!ended) {
        ADD_FAILURE() << "the dialog did not close on Escape within " << WaitBound.count() << " s; "
                      << ReadText(fDir / "host.log");
        Finish(fPid, 0s);
      }
    }
    THostDialogTest::TearDown();
  }
  std::string ShotName(const std::string& AName) const {
    return ShotFolder() + "/live-" + AName + (Managed() ? "-managed" : "") + ".png";
  }
  void SetDensity(int APixelsPerInch) { host_program::SetDensity(*fUser, APixelsPerInch); }
  // ACount statements in the import folder for the chooser, their names differing where its
  // column shows them.
  void Statements(int ACount) {
    for (int i = 0; i < ACount; ++i) {
      char name[96];
      std::snprintf(name, sizeof name, "%03d-vypis-uctu-sk0211000000002612345678.xml", i + 1);
      std::ofstream(fDir / "in" / name) << "<Statement/>";
    }
  }

  // Starts the program and waits for its window of the title.
  xcb_window_t Open(const std::vector<std::string>& AArguments, const std::string& ATitle) {
    fUser->MoveTo(0, 0);
    fPid = StartHost(AArguments, fServer->Display(), fDir / "host.log");
    xcb_window_t window = 0;
    WaitFor([&] { return (window = WindowOf(*fUser, fPid, ATitle)) != 0; });
    return window;
  }
  // The window's picture once two pictures 200 ms apart agree (no caret may blink in it), painted,
  // and it shows what AHolds looks for (a list filled, a thumb drawn): a window shows before what
  // it fills in later, and a loaded machine may draw the empty window twice alike. The last
  // picture when none did within WaitBound, with a failure saying so.
  TShot Settled(xcb_window_t AWindow, const std::string& AName = {},
                const std::function<bool(const TShot&)>& AHolds = {}) {
    bool held = false;
    TShot previous = QuietPicture(*fUser, AWindow, 200ms, AHolds, held);
    if (previous && !AName.empty()) previous.Save(ShotName(AName));
    if (!held)
      ADD_FAILURE() << "no quiet picture" << (AHolds ? " showing what was awaited" : "") << " within "
                    << WaitBound.count() << " s; the last: " << (AName.empty() ? "not kept" : ShotName(AName));
    return previous;
  }
  // The number of pixels that differ, -1 when the sizes differ.
  static long Unlike(const TShot& A, const TShot& B) {
    if (!A || !B || A.Width() != B.Width() || A.Height() != B.Height()) return -1;
    return A.Differences(B, 0, 0, A.Width(), A.Height());
  }
  void Button(bool APressed) {
    xcb_test_fake_input(fUser->Connection(), APressed ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
    fUser->Sync();
  }

  pid_t fPid = -1;
};


// ---- A dragged thumb follows the pointer ----

// The vertical bar's thumb in a picture of the chooser: the longest run of the thumb's grey
// (darker than the track) down one column, in the rightmost column that has one of at least
// 10 pixels and is at least 8 columns wide (an arrow button's edge is one column). A tree of
// many rows (the folders above the test's own, however many the machine has) has a thumb of
// the least height, 15 pixels at 96 per inch. Column -1 when none.
struct TThumbRun {
  int Column = -1;
  int Top = -1;
  int Bottom = -1;
  std::uint32_t Colour = 0;
};

// The platform's track is 0xC8 grey: a thumb is darker.
bool ThumbGrey(std::uint32_t APixel) { return Grey(APixel) >= 0x60 && Grey(APixel) < 0xC8; }

// Runs above ABottom only (-1: the whole height).
TThumbRun RunIn(const TShot& AShot, int AColumn, int ABottom = -1) {
  TThumbRun run;
  int best = 0;
  const int bottom = ABottom < 0 ? AShot.Height() : std::min(ABottom, AShot.Height());
  for (int row = 0; row < bottom;) {
    if (!ThumbGrey(AShot.At(AColumn, row))) {
      ++row;
      continue;
    }
    int end = row;
    while (end < bottom && AShot.At(AColumn, end) == AShot.At(AColumn, row)) ++end;
    if (end - row > best) best = end - row, run.Column = AColumn, run.Top = row, run.Bottom = end;
    row = end;
  }
  if (run.Column >= 0) run.Colour = AShot.At(AColumn, run.Top);
  return run;
}

TThumbRun VerticalThumb(const TShot& AShot, int ABottom = -1) {
  const int height = ABottom < 0 ? AShot.Height() : ABottom;
  for (int column = AShot.Width() - 1; column > AShot.Width() / 2; --column) {
    const TThumbRun run = RunIn(AShot, column, ABottom);
    if (run.Column >= 0 && run.Bottom - run.Top >= 10 && run.Bottom - run.Top < height / 2) {
      // The middle of the thumb across: the column half the bar's width to the left. A run a
      // few pixels wide is an arrow button's edge.
      int left = column;
      while (left > 0 && RunIn(AShot, left - 1, ABottom).Top == run.Top) --left;
      if (column - left < 8) continue;
      return RunIn(AShot, (left + column) / 2, ABottom);
    }
  }
  return {};
}

// The statement chooser at 192 over a folder of 120 statements: the vertical thumb pressed and
// moved 200 px down, then 100 px up, shows under the pointer while the button is held (read
// mid-drag); let go, it stays there, no longer drawn pressed, and the list shows other
// statements. A press in the track below the thumb, held until the thumb reaches the pointer:
// let go, the thumb is not drawn pressed, and with the pointer moved into the rows it is drawn at
// rest.
class X11ThumbDragCase : public X11DesktopLive {
 protected:
  // What a drag of a window's vertical thumb saw.
  struct TDragged {
    TShot Before;
    TThumbRun Start;
    TThumbRun Let;
    std::uint32_t PressedColour = 0;
  };
  // The window's vertical thumb (above ABottom) pressed and moved 200 px down, then 100 px up:
  // held, it stands under the pointer (read mid-drag); let go, it stays there, no longer drawn
  // pressed, and the content left of the bar shows other rows.
  TDragged DragThumb(xcb_window_t AWindow, const std::string& AName, int ABottom = -1) {
    TDragged seen;
    int x = 0, y = 0, width = 0, height = 0;
    EXPECT_TRUE(fUser->Geometry(AWindow, x, y, width, height));
    // The tree or list is filled after the window shows: the picture waited for holds the thumb.
    seen.Before = Settled(AWindow, AName + "-before",
                          [&](const TShot& AShot) { return VerticalThumb(AShot, ABottom).Column >= 0; });
    if (!seen.Before) {
      ADD_FAILURE() << "no picture of the window";
      return seen;
    }
    const TThumbRun start = seen.Start = VerticalThumb(seen.Before, ABottom);
    if (start.Column < 0) {
      ADD_FAILURE() << "no vertical thumb within " << WaitBound.count() << " s; the last picture: "
                    << ShotName(AName + "-before");
      return seen;
    }
    const int grabY = (start.Top + start.Bottom) / 2;
    fUser->MoveTo(x + start.Column, y + grabY);
    Button(true);
    for (int dy = 20; dy <= 200; dy += 20) fUser->MoveTo(x + start.Column, y + grabY + dy);
    for (int dy = 180; dy >= 100; dy -= 20) fUser->MoveTo(x + start.Column, y + grabY + dy);
    TShot held;
    TThumbRun moved;
    // Mid-drag: the thumb stands 100 px below where it was, within a few pixels.
    EXPECT_TRUE(WaitFor([&] {
      held = TShot(fUser->Image(AWindow));
      moved = held ? RunIn(held, start.Column, ABottom) : TThumbRun{};
      return moved.Column >= 0 && std::abs(moved.Top - (start.Top + 100)) <= 4;
    })) << "the thumb held 100 px down stands at " << moved.Top << ", it stood at " << start.Top;
    if (held) held.Save(ShotName(AName + "-held"));
    seen.PressedColour = moved.Colour;
    Button(false);
    // The rows (left of the bar) that differ from before: the content followed the thumb.
    const auto rowsMoved = [&](const TShot& AShot) {
      if (AShot.Width() != seen.Before.Width() || AShot.Height() != seen.Before.Height()) return 0L;
      return AShot.Differences(seen.Before, 0, start.Top, start.Column - 20, std::min(start.Top + 200, AShot.Height()));
    };
    // A loaded machine may show the thumb let go a while before the rows it scrolled to: the
    // picture awaited shows both.
    const TShot after = Settled(AWindow, AName + "-after", [&](const TShot& AShot) {
      return RunIn(AShot, start.Column, ABottom).Colour != seen.PressedColour && rowsMoved(AShot) > 500;
    });
    if (!after) {
      ADD_FAILURE() << "no picture of the window let go";
      return seen;
    }
    const TThumbRun let = seen.Let = RunIn(after, start.Column, ABottom);
    EXPECT_LE(std::abs(let.Top - moved.Top), 2) << "the thumb let go moved from where it was held";
    EXPECT_NE(let.Colour, seen.PressedColour) << "the thumb let go is still drawn pressed; see " << ShotName(AName + "-after");
    // The rows (left of the bar) show others.
    EXPECT_GT(rowsMoved(after), 500)
        << "the content did not follow the thumb; see " << ShotName(AName + "-after");
    return seen;
  }

  void Run() {
    Statements(120);
    SetDensity(192);
    const xcb_window_t window = Open({"receive", "--blob", P("blob"), "--visual", P("s.xml")}, kChooser);
    ASSERT_NE(window, 0u) << ReadText(fDir / "host.log");
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(fUser->Geometry(window, x, y, width, height));
    const TDragged dragged = DragThumb(window, "thumb-v");
    const TShot& before = dragged.Before;
    const TThumbRun& start = dragged.Start;
    const TThumbRun& let = dragged.Let;
    const std::uint32_t pressedColour = dragged.PressedColour;
    ASSERT_GE(start.Column, 0);

    // A press in the track below the thumb pages down until the thumb reaches the pointer.
    const int pressY = let.Bottom + 120;
    ASSERT_LT(pressY, before.Height() - 60);
    fUser->MoveTo(x + start.Column, y + pressY);
    Button(true);
    EXPECT_TRUE(WaitFor([&] {
      const TShot now(fUser->Image(window));
      const TThumbRun run = now ? RunIn(now, start.Column) : TThumbRun{};
      return run.Column >= 0 && run.Top <= pressY && run.Bottom > pressY;
    })) << "the thumb did not page to the pointer";
    const auto atThePointer = [&](const TShot& AShot) {
      const TThumbRun run = RunIn(AShot, start.Column);
      return run.Column >= 0 && run.Top <= pressY && run.Bottom > pressY;
    };
    // The paging over (the thumb quiet at the pointer), the button let go: the picture awaited
    // shows the thumb there no longer pressed, which a picture from before the release may too,
    // but never one of the fault.
    Settled(window, "thumb-v-paging", atThePointer);
    Button(false);
    const TShot paged = Settled(window, "thumb-v-paged", [&](const TShot& AShot) {
      return atThePointer(AShot) && RunIn(AShot, start.Column).Colour != pressedColour;
    });
    ASSERT_TRUE(paged);
    const TThumbRun reached = RunIn(paged, start.Column);
    EXPECT_TRUE(reached.Top <= pressY && reached.Bottom > pressY);
    EXPECT_NE(reached.Colour, pressedColour) << "the thumb paged to the pointer is drawn pressed after the release; see "
                                             << ShotName("thumb-v-paged");

    // ---- The thumb at rest with the pointer in the rows ----
    // The pointer moved off the thumb into the rows beside it: the thumb is drawn as it was
    // before any press (the pointer away from it then), not in its hot or pressed shade.
    fUser->MoveTo(x + start.Column - 200, y + pressY);
    TThumbRun rested;
    EXPECT_TRUE(WaitFor([&] {
      const TShot now(fUser->Image(window));
      rested = now ? RunIn(now, start.Column) : TThumbRun{};
      return rested.Column >= 0 && rested.Colour == start.Colour;
    })) << "the thumb stays " << std::hex << rested.Colour << " with the pointer in the rows, at rest it is "
             << start.Colour;
  }

  // The folder chooser the properties dialog's statements' folder opens (Tab, Alt+Down) at that
  // folder, whose parent holds 60 more: its tree's thumb dragged as above.
  void FolderTree() {
    for (int i = 0; i < 60; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "priecinok-%02d", i + 1);
      fs::create_directories(fDir / name);
    }
    const xcb_window_t dialog = Open({"edit", "--blob", P("blob")}, kProperties);
    ASSERT_NE(dialog, 0u) << ReadText(fDir / "host.log");
    fUser->Key(kTab);
    fUser->KeyWith({kAltL}, kDown);
    xcb_window_t chooser = 0;
    ASSERT_TRUE(WaitFor([&] { return (chooser = WindowOf(*fUser, fPid, {}, false, dialog)) != 0; }))
        << "no chooser showed; " << ReadText(fDir / "host.log");
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(fUser->Geometry(chooser, x, y, width, height));
    // The tree's bar only: the buttons below it are of the thumb's grey too.
    DragThumb(chooser, "thumb-folders", height * 3 / 4);
    fUser->Key(kEscape);
    EXPECT_TRUE(WaitFor([&] { return WindowOf(*fUser, fPid, {}, false, dialog) == 0; })) << "the chooser stayed";
  }
};

class X11ThumbDrag : public X11ThumbDragCase {};
class X11ThumbDragManaged : public X11ThumbDragCase {};

TEST_F(X11ThumbDrag, TheVerticalThumbFollowsThePointerAndLetsGoUnpressed) { Run(); }
TEST_F(X11ThumbDragManaged, TheVerticalThumbFollowsThePointerAndLetsGoUnpressed) { Run(); }
TEST_F(X11ThumbDrag, TheFolderChoosersTreeThumbFollowsThePointerAndLetsGoUnpressed) { FolderTree(); }
TEST_F(X11ThumbDragManaged, TheFolderChoosersTreeThumbFollowsThePointerAndLetsGoUnpressed) { FolderTree(); }

// ---- A density change gives each form as one opened at the new density ----

class X11DensityLive : public X11DesktopLive {
 protected:
  // The dialog opened at 192 goes to each of ARoundTrips and back to 192, where it must be as it
  // opened; then one opened afresh at each of AFresh must be as the first was when it went there
  // from 192. One dialog serves every change; a fresh one each density it is compared at.
  void ChangesAndBack(const std::vector<std::string>& AArguments, const char* ATitle, const std::string& AName,
                      const std::vector<int>& ARoundTrips, const std::vector<int>& AFresh) {
    SetDensity(192);
    const xcb_window_t window = fWindow = Open(AArguments, ATitle);
    ASSERT_NE(window, 0u) << ReadText(fDir / "host.log");
    const TShot opened = Settled(window, "density-" + AName + "-192");
    ASSERT_TRUE(opened);
    std::map<int, TShot> changed;  // the first picture at each density, changed to from 192
    for (const int density : ARoundTrips) {
      SCOPED_TRACE(density);
      const std::string there = "density-" + AName + "-to-" + std::to_string(density);
      TShot shot = Changed(window, density, changed.count(density) != 0 ? std::string{} : there);
      if (changed.count(density) == 0) changed.emplace(density, std::move(shot));
      const std::string back = "density-" + AName + "-back-192-from-" + std::to_string(density);
      EXPECT_EQ(Unlike(Changed(window, 192, back, &opened), opened), 0)
          << "192 -> " << density << " -> 192 unlike the " << AName << " as it opened; see " << ShotName(back)
          << " and " << ShotName("density-" + AName + "-192");
    }
    int width = opened.Width();
    for (const int density : AFresh) {
      SCOPED_TRACE(density);
      // The dialog open now takes the density before it closes: the one opened next sees the same desktop.
      SetDensity(density);
      EXPECT_TRUE(WaitFor([&] {
        int x = 0, y = 0, now = 0, height = 0;
        return fUser->Geometry(fWindow, x, y, now, height) && now != width;
      })) << "the " << AName << " kept its width at " << density;
      const std::string name = "density-" + AName + "-fresh-" + std::to_string(density);
      const TShot fresh = Fresh(AArguments, ATitle, name);
      width = fresh ? fresh.Width() : 0;
      ASSERT_EQ(changed.count(density), 1u);
      EXPECT_EQ(Unlike(changed.at(density), fresh), 0)
          << "192 -> " << density << " unlike a " << AName << " opened at " << density << "; see "
          << ShotName("density-" + AName + "-to-" + std::to_string(density)) << " and " << ShotName(name);
    }
  }
  // The desktop's density changed under the window: its picture once the window took a width
  // other than the one it had, and a picture of that size settled; where the picture to come is
  // known (AAwaited, the window as it was at that density), that one. The width the window had is
  // read here, not taken from an earlier picture, which a failure may have left empty.
  TShot Changed(xcb_window_t AWindow, int APixelsPerInch, const std::string& AName, const TShot* AAwaited = nullptr) {
    int x = 0, y = 0, before = 0, height = 0;
    EXPECT_TRUE(fUser->Geometry(AWindow, x, y, before, height));
    SetDensity(APixelsPerInch);
    int width = before;
    EXPECT_TRUE(WaitFor([&] { return fUser->Geometry(AWindow, x, y, width, height) && width != before; }))
        << "the window kept its width " << before << " at " << APixelsPerInch;
    return Settled(AWindow, AName, [&](const TShot& AShot) {
      if (AAwaited != nullptr) return Unlike(AShot, *AAwaited) == 0;
      int now = 0, high = 0;
      return fUser->Geometry(AWindow, x, y, now, high) && AShot.Width() == now && AShot.Height() == high &&
             now != before;
    });
  }
  // Closes the dialog open now and opens the same afresh at the desktop's density: its picture.
  TShot Fresh(const std::vector<std::string>& AArguments, const std::string& ATitle, const std::string& AName) {
    fUser->Key(kEscape);
    EXPECT_GE(Finish(fPid), 0) << ReadText(fDir / "host.log");
    fPid = -1;
    fWindow = Open(AArguments, ATitle);
    EXPECT_NE(fWindow, 0u) << ReadText(fDir / "host.log");
    return fWindow != 0 ? Settled(fWindow, AName) : TShot{};
  }

  // The properties dialog: its page tabs measured again at each density, both whole.
  void Properties() {
    ChangesAndBack({"edit", "--blob", P("blob")}, kProperties, "properties", {96, 144}, {96, 144});
  }
  // The statement chooser over a dozen statements: its indicator column and titles where they were.
  void Chooser() {
    Statements(12);
    ChangesAndBack({"receive", "--blob", P("blob"), "--visual", P("s.xml")}, kChooser, "chooser", {144, 96, 144},
                   {144, 96});
  }

  // The statement chooser over 40 statements at its last record (a click in its list, Ctrl+End):
  // 192 -> 96 -> 192 and 192 -> 144 -> 192 give the list as it was, its rows all records.
  void ChooserAtItsEnd() {
    Statements(40);
    SetDensity(192);
    const xcb_window_t window = fWindow = Open({"receive", "--blob", P("blob"), "--visual", P("s.xml")}, kChooser);
    ASSERT_NE(window, 0u) << ReadText(fDir / "host.log");
    // The list filled: its vertical thumb drawn at the top.
    const TShot first =
        Settled(window, "density-chooser-first", [](const TShot& AShot) { return VerticalThumb(AShot).Column >= 0; });
    ASSERT_TRUE(first);
    const TThumbRun top = VerticalThumb(first);
    ASSERT_GE(top.Column, 0) << "no vertical thumb; see " << ShotName("density-chooser-first");
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(fUser->Geometry(window, x, y, width, height));
    fUser->Click(x + width / 2, y + height / 3);
    fUser->Chord(kControlL, 0xff57 /* End */);
    // The click alone changes the picture too: the one awaited has the thumb moved down.
    const TShot opened = Settled(window, "density-chooser-end-192", [&](const TShot& AShot) {
      const TThumbRun run = RunIn(AShot, top.Column);
      return run.Column >= 0 && run.Top > top.Bottom;
    });
    ASSERT_TRUE(opened);
    const TThumbRun end = RunIn(opened, top.Column);
    ASSERT_GT(end.Top, top.Bottom) << "the list did not go to its last record, its thumb stands at " << end.Top
                                   << "; see " << ShotName("density-chooser-end-192");
    for (const int density : {96, 144}) {
      SCOPED_TRACE(density);
      const TShot there = Changed(window, density, "density-chooser-end-to-" + std::to_string(density));
      const std::string back = "density-chooser-end-back-192-from-" + std::to_string(density);
      EXPECT_EQ(Unlike(Changed(window, 192, back, &opened), opened), 0)
          << "192 -> " << density << " -> 192 unlike the list at its last record before; see " << ShotName(back)
          << " and " << ShotName("density-chooser-end-192");
    }
  }

  // The dialog's client area on the root.
  TPlace Place(xcb_window_t AWindow) {
    TPlace place;
    if (!fUser->Geometry(AWindow, place.Left, place.Top, place.Width, place.Height)) return TPlace{};
    return place;
  }
  // Closes the dialog open now by Escape (the statement list keeps its place as it closes).
  void CloseByEscape() {
    fUser->Key(kEscape);
    EXPECT_GE(Finish(fPid), 0) << ReadText(fDir / "host.log");
    fPid = -1;
  }

  // The statement list moved alone, then moved and sized (by the window manager, or bare by
  // another client as a desktop tool may), each time cancelled: opened again at the same density
  // it stands where it was, as large as it was; at 96 and at 192, each from the blob as it was
  // before (a place kept at another density opens scaled from it, as checked below). Its design
  // size is its least, which the window manager is told: made 20 x 20 (a window manager keeps it
  // from that, another client bare does not) it reopens no smaller than designed.
  void ReopensWhereItWas() {
    Statements(3);
    const std::vector<std::string> arguments{"receive", "--blob", P("blob"), "--visual", P("s.xml")};
    fs::copy_file(fDir / "blob", fDir / "blob-unplaced", fs::copy_options::overwrite_existing);
    for (const int density : {96, 192}) {
      SCOPED_TRACE(density);
      fs::copy_file(fDir / "blob-unplaced", fDir / "blob", fs::copy_options::overwrite_existing);
      SetDensity(density);
      fWindow = Open(arguments, kChooser);
      ASSERT_NE(fWindow, 0u) << ReadText(fDir / "host.log");
      Settled(fWindow);
      const TPlace opened = Place(fWindow);
      // The least size the window manager is told: the client area as designed (less the
      // rounding of a size scaled from another density).
      const std::vector<std::uint32_t> hints = fUser->Property32(fWindow, "WM_NORMAL_HINTS");
      ASSERT_GE(hints.size(), 7u);
      EXPECT_TRUE((hints[0] & 16u) != 0) << "no least size";
      const int least[2] = {static_cast<int>(hints[5]), static_cast<int>(hints[6])};
      EXPECT_TRUE(least[0] <= opened.Width && least[0] >= opened.Width - 2) << least[0] << " for " << opened.Width;
      EXPECT_TRUE(least[1] <= opened.Height && least[1] >= opened.Height - 2) << least[1] << " for " << opened.Height;
      // Enlarged as far as the screen (1024 x 768) leaves room, never below its least size. The
      // form's own frame, which a window manager's stands for, lies wholly on the screen at either
      // density (its caption and edges at 192: 54 and 8 pixels): a form that did not would come onto it.
      const int width = std::max(opened.Width, std::min(opened.Width + 120, 1024 - 16 - 40));
      const int height = std::max(opened.Height, std::min(opened.Height + 80, 768 - 16 - 72));
      const struct {
        const char* Name;
        TPlace To;
        // Held to the least size: the size it reopens at is no smaller than designed.
        bool Least;
      } steps[] = {
          {"moved alone", TPlace{24, 80, opened.Width, opened.Height}, false},
          {"moved and sized", TPlace{40, 72, width, height}, false},
          {"made 20 x 20", TPlace{24, 80, 20, 20}, true},
      };
      for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        fUser->PlaceWindow(fWindow, step.To.Left, step.To.Top, step.To.Width, step.To.Height);
        TPlace placed;
        if (!step.Least)
          EXPECT_TRUE(WaitFor([&] { return (placed = Place(fWindow)) == step.To; }))
              << "the list stands at " << placed.Left << ", " << placed.Top << " " << placed.Width << " x "
              << placed.Height;
        Settled(fWindow);
        placed = Place(fWindow);
        if (step.Least) {
          placed.Width = std::max(placed.Width, least[0]);
          placed.Height = std::max(placed.Height, least[1]);
        }
        CloseByEscape();
        fWindow = Open(arguments, kChooser);
        ASSERT_NE(fWindow, 0u) << ReadText(fDir / "host.log");
        TPlace again;
        const auto same = [&] {
          again = Place(fWindow);
          // A place grown to the least size may be pulled onto the work area.
          return step.Least ? again.Width == placed.Width && again.Height == placed.Height : again == placed;
        };
        EXPECT_TRUE(WaitFor(same)) << "closed at " << placed.Left << ", " << placed.Top << " " << placed.Width << " x "
                                   << placed.Height << ", reopened at " << again.Left << ", " << again.Top << " "
                                   << again.Width << " x " << again.Height;
        Settled(fWindow, "reopened-" + std::to_string(density));
      }
      CloseByEscape();
    }
  }

  // The statement list moved and sized at 192 and closed opens at 96 as the change of density
  // would have shown it (as large as the change makes it, where it puts it), not at the pixels of
  // 192; and closed after that change it opens as it was shown.
  void ReopensAtAnotherDensityAsTheChangeShowsIt() {
    Statements(3);
    const std::vector<std::string> arguments{"receive", "--blob", P("blob"), "--visual", P("s.xml")};
    const auto opened = [&](const TPlace& AWanted, const std::string& AWhat) {
      fWindow = Open(arguments, kChooser);
      ASSERT_NE(fWindow, 0u) << ReadText(fDir / "host.log");
      TPlace place;
      EXPECT_TRUE(WaitFor([&] { return (place = Place(fWindow)) == AWanted; }))
          << AWhat << ": opened at " << place.Left << ", " << place.Top << " " << place.Width << " x "
          << place.Height << ", not at " << AWanted.Left << ", " << AWanted.Top << " " << AWanted.Width << " x "
          << AWanted.Height;
      Settled(fWindow);
    };
    SetDensity(192);
    fWindow = Open(arguments, kChooser);
    ASSERT_NE(fWindow, 0u) << ReadText(fDir / "host.log");
    Settled(fWindow);
    // Its frame (a caption of 54 and edges of 8 pixels at 192) on the screen; even, so that at 96
    // the inside is half of it to the pixel; no smaller than designed, the list's least size.
    const TPlace kept{40, 150, 880, 520};
    fUser->PlaceWindow(fWindow, kept.Left, kept.Top, kept.Width, kept.Height);
    ASSERT_TRUE(WaitFor([&] { return Place(fWindow) == kept; }));
    Settled(fWindow);
    CloseByEscape();
    fs::copy_file(fDir / "blob", fDir / "blob-192", fs::copy_options::overwrite_existing);

    opened(kept, "reopened at 192");
    SetDensity(96);
    TPlace live;
    ASSERT_TRUE(WaitFor([&] { return (live = Place(fWindow)).Width == kept.Width / 2; }))
        << "at 96 the list is " << live.Width << " wide";
    Settled(fWindow);
    live = Place(fWindow);
    EXPECT_EQ(live.Height, kept.Height / 2);
    CloseByEscape();
    opened(live, "closed after the change to 96");
    CloseByEscape();

    fs::copy_file(fDir / "blob-192", fDir / "blob", fs::copy_options::overwrite_existing);
    opened(live, "closed at 192, opened at 96");
    Settled(fWindow, "reopened-96-from-192");
    CloseByEscape();
  }

  // The statement list maximised through the window manager (a _NET_WM_STATE request, as the
  // frame's button or a pager makes one) is known maximised: it stays so through 96 -> 192 -> 96,
  // closed maximised it opens maximised, and the manager's restore gives it back as it stood.
  void MaximisedThroughTheManager() {
    Statements(3);
    const std::vector<std::string> arguments{"receive", "--blob", P("blob"), "--visual", P("s.xml")};
    SetDensity(96);
    fWindow = Open(arguments, kChooser);
    ASSERT_NE(fWindow, 0u) << ReadText(fDir / "host.log");
    const TShot normal = Settled(fWindow);
    const TPlace opened = Place(fWindow);
    fUser->Maximize(fWindow, true);
    ASSERT_TRUE(WaitFor([&] { return fUser->Maximized(fWindow) && Place(fWindow).Width > opened.Width; }))
        << "the window manager did not maximise the list";
    Settled(fWindow, "maximised-96", [&](const TShot& AShot) { return AShot.Width() > normal.Width(); });
    for (const int density : {192, 96}) {
      SCOPED_TRACE(density);
      const TShot before = Settled(fWindow);
      SetDensity(density);
      // Its controls are laid out at the new density: the picture changes.
      Settled(fWindow, "maximised-at-" + std::to_string(density),
              [&](const TShot& AShot) { return Unlike(AShot, before) != 0; });
      EXPECT_TRUE(fUser->Maximized(fWindow)) << "no longer maximised at " << density;
    }
    CloseByEscape();
    fWindow = Open(arguments, kChooser);
    ASSERT_NE(fWindow, 0u) << ReadText(fDir / "host.log");
    EXPECT_TRUE(WaitFor([&] { return fUser->Maximized(fWindow) && Place(fWindow).Width > opened.Width; }))
        << "closed maximised, reopened as a normal window";
    fUser->Maximize(fWindow, false);
    TPlace restored;
    EXPECT_TRUE(WaitFor([&] { return !fUser->Maximized(fWindow) && (restored = Place(fWindow)) == opened; }))
        << "opened at " << opened.Left << ", " << opened.Top << " " << opened.Width << " x " << opened.Height
        << ", maximised, 96 -> 192 -> 96, closed, reopened maximised and restored to " << restored.Left << ", "
        << restored.Top << " " << restored.Width << " x " << restored.Height;
  }

  // The properties dialog with its folder field's context menu open (Tab, the menu key): a change
  // of density closes the menu, which would otherwise float at its old size over the scaled
  // dialog.
  void ContextMenuClosesAtADensityChange() {
    SetDensity(96);
    fWindow = Open({"edit", "--blob", P("blob")}, kProperties);
    ASSERT_NE(fWindow, 0u) << ReadText(fDir / "host.log");
    const TShot opened = Settled(fWindow);
    fUser->Key(kTab);
    fUser->Key(0xff67 /* Menu */);
    ASSERT_TRUE(WaitFor([&] { return WindowOf(*fUser, fPid, {}, true) != 0; })) << "no context menu showed";
    SetDensity(144);
    EXPECT_TRUE(WaitFor([&] { return Place(fWindow).Width != opened.Width(); })) << "the dialog kept its width";
    EXPECT_TRUE(WaitFor([&] { return WindowOf(*fUser, fPid, {}, true) == 0; }))
        << "the context menu stayed open over the dialog at 144";
    Settled(fWindow, "menu-closed-144");
  }

  xcb_window_t fWindow = 0;  // the dialog open now
};
class X11DensityLiveManaged : public X11DensityLive {};
// Under fluxbox, whose frame has a title bar of its own above the window.
class X11DensityLiveFluxbox : public X11DensityLive {};

TEST_F(X11DensityLive, TheStatementListReopensWhereItWasMovedAndSizedAt96And192) { ReopensWhereItWas(); }
TEST_F(X11DensityLiveFluxbox, TheStatementListReopensWhereItWasMovedAndSizedAt96And192) { ReopensWhereItWas(); }
TEST_F(X11DensityLiveManaged, AListTheManagerMaximisesIsRestoredAfterADensityRoundTripAndReopensMaximised) {
  MaximisedThroughTheManager();
}
TEST_F(X11DensityLive, TheStatementListClosedAt192OpensAt96AsTheChangeOfDensityShowsIt) {
  ReopensAtAnotherDensityAsTheChangeShowsIt();
}
TEST_F(X11DensityLive, AnOpenContextMenuClosesAtADensityChange) { ContextMenuClosesAtADensityChange(); }
TEST_F(X11DensityLiveManaged, AnOpenContextMenuClosesAtADensityChange) { ContextMenuClosesAtADensityChange(); }

// The folder chooser at 192 on a monitor whose work area is 560 pixels high (less than the
// chooser's height there): cut to the area, it lays its controls out for the height it has, so a
// click where its OK button stands (measured from its lower right corner) chooses the folder. The
// properties dialog under it, cut too, scrolls its page: the move folder at its foot, reached by
// Tab, takes what is typed, and OK saves it.
TEST_F(X11DensityLive, TheFolderChooserCutToAShortWorkAreaAt192KeepsItsButtonsInReach) {
  ASSERT_TRUE(fUser->SetMonitor(1024, 560, 271, 148));
  struct TMonitorBack {
    TXUser& User;
    ~TMonitorBack() { User.SetMonitor(0, 0, 0, 0); }
  } back{*fUser};
  SetDensity(192);
  fWindow = Open({"edit", "--blob", P("blob")}, kProperties);
  ASSERT_NE(fWindow, 0u) << ReadText(fDir / "host.log");
  Settled(fWindow);
  EXPECT_LE(Place(fWindow).Top + Place(fWindow).Height, 560) << "the dialog reaches below the work area";
  fUser->Key(kTab);
  fUser->KeyWith({kAltL}, kDown);
  xcb_window_t chooser = 0;
  ASSERT_TRUE(WaitFor([&] { return (chooser = WindowOf(*fUser, fPid, {}, false, fWindow)) != 0; }))
      << "no chooser showed; " << ReadText(fDir / "host.log");
  Settled(chooser, "chooser-short-192");
  const TPlace place = Place(chooser);
  EXPECT_LE(place.Top + place.Height, 560) << "the chooser reaches below the work area";
  EXPECT_LT(place.Height, 2 * 380) << "the chooser was not cut to the work area";
  // OK: 75 x 25 at 96, 93 pixels left of the client area's right edge and 12 above its bottom.
  fUser->Click(place.Left + place.Width - 2 * 93 - 75, place.Top + place.Height - 2 * 12 - 25);
  EXPECT_TRUE(WaitFor([&] { return WindowOf(*fUser, fPid, {}, false, fWindow) == 0; }))
      << "a click where OK stands left the chooser open; see " << ShotName("chooser-short-192");
  ASSERT_TRUE(WaitFor([&] { return fUser->InputFocus() == fWindow; }));
  // The command before an import, the action (the move), its folder.
  for (const std::uint32_t key : {kTab, kTab, kDown, kTab}) fUser->Key(key);
  for (const char ch : P("done")) fUser->Key(static_cast<std::uint32_t>(ch));
  Settled(fWindow, "properties-short-192-move");
  fUser->Key(0xff0d);
  EXPECT_EQ(Finish(fPid), 0) << ReadText(fDir / "host.log");
  fPid = -1;
  ASSERT_EQ(Finish(StartHost({"show", "--blob", P("blob")}, "", fDir / "show.log")), 0);
  const std::string settings = ReadText(fDir / "show.log");
  EXPECT_NE(settings.find("StatementFileMoveToDirectory=" + P("done") + "\n"), std::string::npos) << settings;
}

TEST_F(X11DensityLive, ThePropertiesDialogAt96And144AndBackIsAsOpenedThere) { Properties(); }
TEST_F(X11DensityLiveManaged, ThePropertiesDialogAt96And144AndBackIsAsOpenedThere) { Properties(); }
TEST_F(X11DensityLive, TheStatementChooserAt144And96AndBackIsAsOpenedThere) { Chooser(); }
TEST_F(X11DensityLive, TheStatementListAtItsLastRecordAt96And144AndBackIsAsItWas) { ChooserAtItsEnd(); }

// ---- The desktop's XSETTINGS followed at once ----

// An XSETTINGS manager as a desktop runs one: it owns _XSETTINGS_S0 with a window of its own,
// announces itself to the root (MANAGER) and publishes its integer settings in the window's
// _XSETTINGS_SETTINGS property, least significant byte first.
class TXSettingsManager {
 public:
  explicit TXSettingsManager(TXUser& AUser) : fUser(AUser) {}
  ~TXSettingsManager() { Stop(); }
  void Start(const std::vector<std::pair<std::string, std::int32_t>>& ASettings) {
    xcb_connection_t* c = fUser.Connection();
    fWindow = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, fWindow, fUser.Root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    Publish(ASettings);
    const xcb_atom_t selection = fUser.Atom("_XSETTINGS_S0");
    xcb_set_selection_owner(c, fWindow, selection, XCB_CURRENT_TIME);
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = fUser.Root();
    event.type = fUser.Atom("MANAGER");
    event.data.data32[0] = XCB_CURRENT_TIME;
    event.data.data32[1] = selection;
    event.data.data32[2] = fWindow;
    xcb_send_event(c, 0, fUser.Root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&event));
    fUser.Sync();
  }
  void Publish(const std::vector<std::pair<std::string, std::int32_t>>& ASettings) {
    std::string blob;
    const auto card = [&](std::uint32_t AValue, int ABytes) {
      for (int i = 0; i < ABytes; ++i) blob.push_back(static_cast<char>(AValue >> (8 * i) & 0xFF));
    };
    card(0, 4);  // least significant byte first, then padding
    card(++fSerial, 4);
    card(static_cast<std::uint32_t>(ASettings.size()), 4);
    for (const auto& [name, value] : ASettings) {
      card(0, 2);  // an integer, padding
      card(static_cast<std::uint32_t>(name.size()), 2);
      blob += name;
      blob.append((4 - name.size() % 4) % 4, '\0');
      card(fSerial, 4);
      card(static_cast<std::uint32_t>(value), 4);
    }
    const xcb_atom_t settings = fUser.Atom("_XSETTINGS_SETTINGS");
    xcb_change_property(fUser.Connection(), XCB_PROP_MODE_REPLACE, fWindow, settings, settings, 8,
                        static_cast<std::uint32_t>(blob.size()), blob.data());
    fUser.Sync();
  }
  // The manager ends: its window goes, and the selection with it.
  void Stop() {
    if (fWindow == 0) return;
    fUser.DestroyWindow(fWindow);
    fWindow = 0;
  }

 private:
  TXUser& fUser;
  xcb_window_t fWindow = 0;
  std::uint32_t fSerial = 0;
};

class X11XSettings : public X11DesktopLive {
 protected:
  void FollowTheManager();
  // The times the window's caret changed state, watched until AEnough says they are enough or
  // WaitBound passed. A change wider than a caret (8 px) is the window painting something else:
  // the watch starts again after it. Once the caret shows where it changes, only that part is
  // looked at: on a loaded machine a look at the whole window takes long enough to miss a quick
  // caret's blinks.
  using TTimes = std::vector<std::chrono::steady_clock::time_point>;
  TTimes CaretChanges(xcb_window_t AWindow, const std::function<bool(const TTimes&)>& AEnough) {
    TTimes times;
    TShot last(fUser->Image(AWindow));
    int left = 0, top = 0, right = 0, bottom = 0;  // the part looked at (none yet: the whole window)
    const auto look = [&] {
      return TShot(right <= left ? fUser->Image(AWindow) : fUser->Image(AWindow, left, top, right - left, bottom - top));
    };
    const auto deadline = std::chrono::steady_clock::now() + WaitBound;
    while (std::chrono::steady_clock::now() < deadline && !AEnough(times)) {
      std::this_thread::sleep_for(40ms);
      TShot now = look();
      if (!now || !last || now.Width() != last.Width() || now.Height() != last.Height()) {
        last = std::move(now);
        continue;
      }
      if (now.Differences(last, 0, 0, now.Width(), now.Height()) == 0) continue;
      if (right <= left) {
        int l = now.Width(), t = now.Height(), r = 0, b = 0;
        for (int y = 0; y < now.Height(); ++y)
          for (int x = 0; x < now.Width(); ++x)
            if (now.At(x, y) != last.At(x, y))
              l = std::min(l, x), t = std::min(t, y), r = std::max(r, x + 1), b = std::max(b, y + 1);
        if (r - l > 8) {
          last = std::move(now);
          times.clear();
          continue;
        }
        left = l, top = t, right = r, bottom = b;
        now = look();
      }
      times.push_back(std::chrono::steady_clock::now());
      last = std::move(now);
    }
    return times;
  }
  // Whether the last ARun intervals between the times are each longer (ALonger) or shorter than
  // AInterval.
  static bool LastIntervals(const TTimes& ATimes, std::size_t ARun, std::chrono::milliseconds AInterval, bool ALonger) {
    if (ATimes.size() < ARun + 1) return false;
    for (std::size_t i = ATimes.size() - ARun; i < ATimes.size(); ++i)
      if ((ATimes[i] - ATimes[i - 1] > AInterval) != ALonger) return false;
    return true;
  }
  static std::string Intervals(const TTimes& ATimes) {
    std::string text;
    for (std::size_t i = 1; i < ATimes.size(); ++i)
      text += std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(ATimes[i] - ATimes[i - 1]).count()) +
              " ms ";
    return text.empty() ? "no two changes" : text;
  }
  int Width(xcb_window_t AWindow) {
    int x = 0, y = 0, width = 0, height = 0;
    return fUser->Geometry(AWindow, x, y, width, height) ? width : 0;
  }
};
class X11XSettingsManaged : public X11XSettings {};

// The properties dialog opened at Xft.dpi 96 with no manager. A manager that starts with Xft/DPI
// 192 scales it at once, and a change of its Xft/DPI to 144 too, while the resource database's
// Xft.dpi changed meanwhile counts for nothing; the manager gone, the dialog is as it opened.
// With the folder edit focused the caret blinks at the manager's Net/CursorBlinkTime as soon as
// it is announced: slow at 3 s a cycle, fast at 0.4 s, each without the focus moving.

void X11XSettings::FollowTheManager() {
  SetDensity(96);
  const xcb_window_t window = Open({"edit", "--blob", P("blob")}, kProperties);
  ASSERT_NE(window, 0u) << ReadText(fDir / "host.log");
  const TShot opened = Settled(window, "xsettings-opened");
  ASSERT_TRUE(opened);
  TXSettingsManager manager(*fUser);
  manager.Start({{"Xft/DPI", 192 * 1024}, {"Net/CursorBlinkTime", 1200}});
  EXPECT_TRUE(WaitFor([&] { return Width(window) > opened.Width() * 15 / 8; }))
      << "the manager's Xft/DPI 192 did not scale the dialog: " << Width(window);
  SetDensity(120);
  manager.Publish({{"Xft/DPI", 144 * 1024}, {"Net/CursorBlinkTime", 1200}});
  EXPECT_TRUE(WaitFor([&] {
    const int width = Width(window);
    return width > opened.Width() * 11 / 8 && width < opened.Width() * 13 / 8;
  })) << "the manager's Xft/DPI 144 over Xft.dpi 120 did not give the dialog at 144: " << Width(window);
  const TShot at144 = Settled(window, "xsettings-144");
  ASSERT_TRUE(at144);
  EXPECT_GT(at144.Width(), opened.Width() * 11 / 8);

  // The caret: slow, then fast, each announced while it blinks.
  fUser->Key(kTab);
  manager.Publish({{"Xft/DPI", 144 * 1024}, {"Net/CursorBlinkTime", 3000}});
  // A caret's state lasts at least its time (a loaded machine only lengthens it): three states in
  // a row of more than a second are 1.5 s ones, not the 0.6 s ones before; then four in a row of
  // less than a second are 0.2 s ones, not the 1.5 s ones before. Each awaited as long as a slow
  // machine needs to show them.
  const TTimes slow = CaretChanges(window, [](const TTimes& ATimes) { return LastIntervals(ATimes, 3, 1000ms, true); });
  EXPECT_TRUE(LastIntervals(slow, 3, 1000ms, true))
      << "the caret did not take 1.5 s a state within " << WaitBound.count() << " s; its changes came after "
      << Intervals(slow);
  manager.Publish({{"Xft/DPI", 144 * 1024}, {"Net/CursorBlinkTime", 400}});
  const TTimes fast =
      CaretChanges(window, [](const TTimes& ATimes) { return LastIntervals(ATimes, 4, 1000ms, false); });
  EXPECT_TRUE(LastIntervals(fast, 4, 1000ms, false))
      << "the caret did not take 0.2 s a state within " << WaitBound.count() << " s; its changes came after "
      << Intervals(fast);
  // Home scrolls a path longer than the edit back to its start, as the dialog opened with it.
  fUser->Key(0xff50 /* Home */);
  fUser->KeyWith({0xffe1 /* Shift_L */}, kTab);

  // The manager ends: the resource database's Xft.dpi again, the dialog as it opened there.
  SetDensity(96);
  manager.Stop();
  EXPECT_TRUE(WaitFor([&] { return Width(window) == opened.Width(); })) << Width(window);
  const TShot back = Settled(window, "xsettings-back");
  ASSERT_TRUE(back);
  ASSERT_EQ(back.Width(), opened.Width());
  ASSERT_EQ(back.Height(), opened.Height());
  EXPECT_EQ(back.Differences(opened, 0, 0, back.Width(), back.Height()), 0)
      << "see " << ShotName("xsettings-back") << " against " << ShotName("xsettings-opened");
}

TEST_F(X11XSettings, TheManagersDensityAndBlinkAreFollowedAtOnce) { FollowTheManager(); }
TEST_F(X11XSettingsManaged, TheManagersDensityAndBlinkAreFollowedAtOnce) { FollowTheManager(); }

// The properties dialog at 192 with its folder field entered by Tab (its path selected, the caret
// at its end): after a live change to 96 it shows as one opened at 96 and entered the same way,
// its path scrolled only as far as the caret needs. A steady caret (the manager's
// Net/CursorBlink 0) lets the pictures be compared whole.
TEST_F(X11DensityLive, AFolderFieldEnteredAt192ShowsAfterAChangeTo96AsEnteredThere) {
  // A path of 57 characters: it fits the field at 96 with less than a quarter of it to spare,
  // the room typing leaves at the end (so the view, once scrolled, would stay so).
  const std::string in = P("in") + "/";
  const fs::path folder = fDir / "in" / std::string("vypisy-uctov-slovenskej-sporitelne").substr(0, 56 - in.size());
  fs::create_directories(folder);
  ASSERT_EQ(Finish(StartHost({"config", "--blob", P("blob"), "--import-path", folder.string() + "/"}, "",
                             fDir / "config.log")),
            0)
      << ReadText(fDir / "config.log");
  TXSettingsManager manager(*fUser);
  manager.Start({{"Xft/DPI", 192 * 1024}, {"Net/CursorBlink", 0}});
  const std::vector<std::string> arguments{"edit", "--blob", P("blob")};
  const xcb_window_t window = fWindow = Open(arguments, kProperties);
  ASSERT_NE(window, 0u) << ReadText(fDir / "host.log");
  const TShot opened = Settled(window);
  ASSERT_TRUE(opened);
  fUser->Key(kTab);
  manager.Publish({{"Xft/DPI", 96 * 1024}, {"Net/CursorBlink", 0}});
  EXPECT_TRUE(WaitFor([&] {
    int x = 0, y = 0, width = 0, height = 0;
    return fUser->Geometry(window, x, y, width, height) && width < opened.Width() * 3 / 4;
  })) << "the dialog kept its width at 96";
  const TShot changed = Settled(window, "field-to-96");
  fUser->Key(kEscape);
  EXPECT_GE(Finish(fPid), 0) << ReadText(fDir / "host.log");
  fPid = -1;
  fWindow = Open(arguments, kProperties);
  ASSERT_NE(fWindow, 0u) << ReadText(fDir / "host.log");
  // The picture settles only once the Tab shows: a loaded machine may paint it later than the
  // dialog's quiet moment before it.
  const TShot untabbed = Settled(fWindow);
  fUser->Key(kTab);
  const TShot fresh =
      Settled(fWindow, "field-fresh-96", [&](const TShot& AShot) { return Unlike(AShot, untabbed) > 0; });
  EXPECT_EQ(Unlike(changed, fresh), 0) << "192 -> 96 unlike a dialog opened at 96; see " << ShotName("field-to-96")
                                       << " and " << ShotName("field-fresh-96");
}

// ---- Ctrl+PgUp and Ctrl+PgDn turn the pages ----

class X11PageKeys : public X11DesktopLive {
 protected:
  void TurnPages();
};
class X11PageKeysManaged : public X11PageKeys {};

// The properties dialog at 192 opens on its first page with the tabs focused: Ctrl+PgDn shows the
// second page as a click on its tab does, Ctrl+PgUp the first again, pixel for pixel; from the
// folder edit on the first page (Tab), Ctrl+PgDn turns the page too.

void X11PageKeys::TurnPages() {
  SetDensity(192);
  const xcb_window_t window = Open({"edit", "--blob", P("blob")}, kProperties);
  ASSERT_NE(window, 0u) << ReadText(fDir / "host.log");
  const TShot first = Settled(window, "pages-first");
  ASSERT_TRUE(first);
  // The tab row, where the focus shows on the selected tab, and the page below it.
  fUser->Chord(kControlL, kPageDown);
  TShot second;
  EXPECT_TRUE(WaitFor([&] {
    second = TShot(fUser->Image(window));
    return second && second.Width() == first.Width() &&
           second.Differences(first, 0, first.Height() / 8, first.Width(), first.Height()) > 2000;
  })) << "Ctrl+PgDn did not show the next page";
  second = Settled(window, "pages-second");
  fUser->Chord(kControlL, kPageUp);
  TShot back;
  EXPECT_TRUE(WaitFor([&] {
    back = TShot(fUser->Image(window));
    return back && back.Width() == first.Width() && back.Differences(first, 0, 0, first.Width(), first.Height()) == 0;
  })) << "Ctrl+PgUp did not give the first page back as it opened";
  // From within the page: the folder edit (its caret blinks, so the page's lower half is compared).
  fUser->Key(kTab);
  std::this_thread::sleep_for(300ms);
  fUser->Chord(kControlL, kPageDown);
  EXPECT_TRUE(WaitFor([&] {
    const TShot now(fUser->Image(window));
    return now && now.Width() == second.Width() &&
           now.Differences(second, 0, second.Height() / 2, second.Width(), second.Height()) <
               now.Differences(first, 0, second.Height() / 2, second.Width(), second.Height()) / 10;
  })) << "Ctrl+PgDn in the folder edit did not show the next page";
}

TEST_F(X11PageKeys, CtrlPageKeysTurnThePagesFromTheTabsAndFromAPage) { TurnPages(); }
TEST_F(X11PageKeysManaged, CtrlPageKeysTurnThePagesFromTheTabsAndFromAPage) { TurnPages(); }

// ---- The last drawing faults ----

class X11DrawingFaults : public X11DesktopLive {
 protected:
  void TabsDrawnClean();
};
class X11DrawingFaultsManaged : public X11DrawingFaults {};

// The properties dialog at 192 opens with its tabs focused: the selected tab's bar stands clear
// of the caption's descenders (a row of no ink above it); the focus fill shows only while the
// dialog has the keyboard: with another program's window active the tab row is as with the focus
// on an edit, and with the dialog active again as it opened.
void X11DrawingFaults::TabsDrawnClean() {
  SetDensity(192);
  const xcb_window_t window = Open({"edit", "--blob", P("blob")}, kProperties);
  ASSERT_NE(window, 0u) << ReadText(fDir / "host.log");
  const TShot opened = Settled(window, "tabs-opened");
  ASSERT_TRUE(opened);
  // The bar: the lowest rows of the strip (its upper eighth) with a run of one saturated colour
  // at least 100 px long.
  int barTop = -1, barBottom = -1, barLeft = -1, barRight = -1;
  for (int row = opened.Height() / 8; row >= 0 && (barTop < 0 || barTop == row + 1); --row) {
    for (int column = 0; column + 100 < opened.Width(); ++column) {
      const std::uint32_t pixel = opened.At(column, row);
      const int r = pixel >> 16 & 0xFF, b = pixel & 0xFF;
      if (b - r < 0x60) continue;
      int end = column;
      while (end < opened.Width() && opened.At(end, row) == pixel) ++end;
      if (end - column >= 100) {
        if (barBottom < 0) barBottom = row, barLeft = column, barRight = end;
        barTop = row;
        break;
      }
      column = end;
    }
  }
  ASSERT_GE(barTop, 1) << "no bar under the selected tab in " << ShotName("tabs-opened");
  int ink = 0;
  for (int column = barLeft; column < barRight; ++column)
    if (Grey(opened.At(column, barTop - 1)) < 0x80) ++ink;
  EXPECT_EQ(ink, 0) << "the caption's ink touches the bar; see " << ShotName("tabs-opened");

  const int strip = barBottom + 3;
  fUser->Key(kTab);
  TShot away;
  EXPECT_TRUE(WaitFor([&] {
    away = TShot(fUser->Image(window));
    return away && away.Differences(opened, 0, 0, opened.Width(), strip) > 40;
  })) << "the tab row kept its focus with the keyboard on the edit";
  fUser->KeyWith({0xffe1 /* Shift_L */}, kTab);
  EXPECT_TRUE(WaitFor([&] {
    const TShot now(fUser->Image(window));
    return now && now.Differences(opened, 0, 0, opened.Width(), strip) == 0;
  }));
  // Another program's window takes the keyboard.
  const xcb_window_t other = fUser->ShowWindow(0, 0, 60, 60);
  ASSERT_NE(other, 0u);
  fUser->SetInputFocus(other);
  fUser->Sync();
  TShot inactive;
  EXPECT_TRUE(WaitFor([&] {
    inactive = TShot(fUser->Image(window));
    return inactive && inactive.Differences(away, 0, 0, away.Width(), strip) == 0;
  })) << "the focused tab's fill stays in an inactive window";
  if (inactive) inactive.Save(ShotName("tabs-inactive"));
  fUser->DestroyWindow(other);
  EXPECT_TRUE(WaitFor([&] {
    if (fUser->InputFocus() != window) {
      fUser->SetInputFocus(window);
      fUser->Sync();
    }
    const TShot now(fUser->Image(window));
    return now && now.Differences(opened, 0, 0, opened.Width(), strip) == 0;
  })) << "the tab row did not show the focus again";
}

TEST_F(X11DrawingFaults, TheSelectedTabsBarClearsTheTextAndItsFocusFillNeedsAnActiveWindow) { TabsDrawnClean(); }
TEST_F(X11DrawingFaultsManaged, TheSelectedTabsBarClearsTheTextAndItsFocusFillNeedsAnActiveWindow) { TabsDrawnClean(); }

// The statement chooser at 192: the selected row's band runs from the indicator column's left
// edge to the last column's grid line, as the row's lines do, not past them.
TEST_F(X11DrawingFaults, TheSelectedRowsBandStaysWithinTheCells) {
  Statements(3);
  SetDensity(192);
  const xcb_window_t window = Open({"receive", "--blob", P("blob"), "--visual", P("s.xml")}, kChooser);
  ASSERT_NE(window, 0u) << ReadText(fDir / "host.log");
  const TShot shot = Settled(window, "row-band");
  ASSERT_TRUE(shot);
  // The band: the first row from the top whose middle is a saturated blue.
  const int middle = shot.Width() / 2;
  const auto blue = [](std::uint32_t APixel) { return (APixel & 0xFF) - (APixel >> 16 & 0xFF) > 0x60; };
  int row = 0;
  while (row < shot.Height() && !blue(shot.At(middle, row))) ++row;
  ASSERT_LT(row, shot.Height()) << "no selected row in " << ShotName("row-band");
  const std::uint32_t band = shot.At(middle, row);
  int below = row;
  while (below < shot.Height() && shot.At(middle, below) == band) ++below;
  // The row's line beneath it (the first row that is not white across the middle's column).
  while (below < shot.Height() && shot.At(middle, below) == 0xFFFFFF) ++below;
  ASSERT_LT(below, shot.Height());
  int lineLeft = middle, lineRight = middle;
  const auto lined = [&](int AColumn) { return shot.At(AColumn, below) != 0xFFFFFF && Grey(shot.At(AColumn, below)) >= 0xB0; };
  while (lineLeft > 0 && lined(lineLeft - 1)) --lineLeft;
  while (lineRight + 1 < shot.Width() && lined(lineRight + 1)) ++lineRight;
  // Indicator column's line included: its own colour continues the run to the left.
  int bandLeft = middle, bandRight = middle;
  const int bandRow = row + 2;
  while (bandLeft > 0 && shot.At(bandLeft - 1, bandRow) == band) --bandLeft;
  while (bandRight + 1 < shot.Width() && shot.At(bandRight + 1, bandRow) == band) ++bandRight;
  EXPECT_GE(bandLeft, lineLeft) << "the band runs left of the indicator column; see " << ShotName("row-band");
  EXPECT_LE(bandRight, lineRight) << "the band runs past the last column's line; see " << ShotName("row-band");
}

// The buttons' frames in the lowest row of a picture that crosses two or more push buttons: the
// colour of each frame's left edge (the pixel after its white outer ring), left to right.
std::vector<std::uint32_t> ButtonFrames(const TShot& AShot) {
  for (int row = AShot.Height() - 1; row > AShot.Height() * 3 / 4; --row) {
    std::vector<std::uint32_t> frames;
    for (int column = 1; column + 1 < AShot.Width(); ++column)
      if (AShot.At(column, row) == 0xFFFFFF && AShot.At(column - 1, row) != 0xFFFFFF &&
          Grey(AShot.At(column + 1, row)) < 0xC0)
        frames.push_back(AShot.At(column + 1, row));
    if (frames.size() >= 2) return frames;
  }
  return {};
}

// The statement chooser at 192 opens with its list focused and OK the default, drawn with the
// dark frame. Tab to Cancel ("Storno"): Storno has the dark frame and OK the plain one, as Enter
// would press Storno; Shift+Tab back to the list: OK's again.
TEST_F(X11DrawingFaults, TheDefaultLookGoesToTheFocusedPushButton) {
  SetDensity(192);
  const xcb_window_t window = Open({"receive", "--blob", P("blob"), "--visual", P("s.xml")}, kChooser);
  ASSERT_NE(window, 0u) << ReadText(fDir / "host.log");
  const TShot opened = Settled(window, "buttons-opened");
  ASSERT_TRUE(opened);
  const std::vector<std::uint32_t> start = ButtonFrames(opened);
  ASSERT_EQ(start.size(), 2u) << "OK and Storno in " << ShotName("buttons-opened");
  const std::uint32_t heavy = start[0], plain = start[1];
  ASSERT_LT(Grey(heavy), Grey(plain)) << "OK opens as the default";
  int tabs = 0;
  std::vector<std::uint32_t> now = start;
  // Tab until Storno's frame changes (the list, OK, then Storno): each Tab moves the focus, so the
  // picture after it is awaited unlike the one before it.
  TShot shown = Settled(window);
  while (tabs < 4 && now.size() == 2 && now[1] == plain) {
    fUser->Key(kTab);
    ++tabs;
    const std::string name = "buttons-tab-" + std::to_string(tabs);
    shown = Settled(window, name, [&](const TShot& AShot) { return Unlike(AShot, shown) != 0; });
    ASSERT_NE(Unlike(shown, opened), -1) << "no picture of the window after Tab " << tabs;
    now = ButtonFrames(shown);
  }
  const TShot onStorno = Settled(window, "buttons-storno-focused");
  now = ButtonFrames(onStorno);
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[1], heavy) << "the focused Storno lacks the default look; see " << ShotName("buttons-storno-focused");
  EXPECT_EQ(now[0], plain) << "OK keeps the default look with Storno focused; see "
                           << ShotName("buttons-storno-focused");
  for (int i = 0; i < tabs; ++i) fUser->KeyWith({0xffe1 /* Shift_L */}, kTab);
  EXPECT_TRUE(WaitFor([&] {
    const TShot shot(fUser->Image(window));
    return shot && ButtonFrames(shot) == start;
  })) << "the default look did not come back to OK with the list focused";
}

}  // namespace
}  // namespace kx::test::desktop_live
