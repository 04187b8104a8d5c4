// The properties dialog on a desktop of 192 pixels per inch (the server's Xft.dpi), bare and under
// openbox, as a user meets it through XTEST: the page tabs show the keyboard's focus while they
// have it; a label's hint draws its text on the hint's own background with every mark inside;
// a change of the desktop's density to 144 and back gives the dialog as it opened, pixel for pixel.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cairo.h>

#include <chrono>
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

namespace kx::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using namespace host_program;

constexpr std::uint32_t kTab = 0xff09, kShiftL = 0xffe1, kEscape = 0xff1b;
constexpr const char* kTitle = "Orvano - nastavenie parametrov";
// Where the move folder's label lies in the dialog at 192 (client pixels).
constexpr int kLabelX = 80, kLabelY = 474;

// Pixels that differ between two pictures of one size in the rows from ATop to ABottom (-1 when
// the sizes differ).
long Differing(const TShot& A, const TShot& B, int ATop = 0, int ABottom = -1) {
  if (!A || !B || A.Width() != B.Width() || A.Height() != B.Height()) return -1;
  return A.Differences(B, 0, ATop, A.Width(), ABottom < 0 ? A.Height() : ABottom);
}

class X11PolishPaint : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fServer = new TXvfbServer();
    if (Managed()) fManaged = fServer->StartWindowManager("openbox");
  }
  static void TearDownTestSuite() {
    delete fServer;
    fServer = nullptr;
  }
  static bool Managed() {
    return std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()).find("Managed") !=
           std::string::npos;
  }
  void SetUp() override {
    if (fServer->Display().empty()) GTEST_SKIP() << fServer->Error();
    if (Managed() && !fManaged) GTEST_SKIP() << "openbox (scripts/deps) did not take the screen";
    fUser = std::make_unique<TXUser>(fServer->Display());
    ASSERT_TRUE(fUser->Connected());
    fDir = fs::temp_directory_path() / ("kx_X11PolishPaint_" + std::to_string(getpid()));
    fs::remove_all(fDir);
    fs::create_directories(fDir / "in");
    fs::create_directories(fDir / "out");
    const pid_t config = StartHost({"config", "--blob", (fDir / "blob").string(), "--export-path",
                                    (fDir / "out").string() + "/", "--import-path", (fDir / "in").string() + "/"},
                                   "", fDir / "config.log");
    ASSERT_EQ(Finish(config), 0) << ReadText(fDir / "config.log");
    SetDensity(192);
  }
  void TearDown() override {
    if (fHost > 0) {
      fUser->Key(kEscape);
      EXPECT_EQ(Finish(fHost), 0) << ReadText(fDir / "host.log");
    }
    if (fUser) fUser->SetRootProperty("RESOURCE_MANAGER", XCB_ATOM_STRING, 8, nullptr, 0);
    if (!fDir.empty()) fs::remove_all(fDir);
  }

  void SetDensity(int APPI) { host_program::SetDensity(*fUser, APPI); }

  // The program's top-level window of the title, or of the tooltip type (AOverride), a frame's
  // client under a window manager; 0 until it shows.
  xcb_window_t WindowOf(const std::string& ATitle, bool AOverride = false) {
    return host_program::WindowOf(*fUser, fHost, ATitle, AOverride);
  }

  // The window's pixels once three reads a little apart agree, painted (the caret blinks, so only
  // while no edit has the focus), and show what AHolds awaits; the last read, with a failure saying
  // so, when none did within WaitBound.
  TShot Steady(xcb_window_t AWindow, const std::string& AName, const std::function<bool(const TShot&)>& AHolds = {}) {
    TShot last;
    int agreeing = 0;
    bool held = false;
    const auto deadline = std::chrono::steady_clock::now() + WaitBound;
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(150ms);
      TShot image(fUser->Image(AWindow));
      if (!image || !image.Painted()) continue;
      agreeing = last && Differing(image, last) == 0 ? agreeing + 1 : 0;
      last = std::move(image);
      if (agreeing >= 2 && (!AHolds || AHolds(last))) {
        held = true;
        break;
      }
    }
    const std::string shot = ShotFolder() + "/polish-" + AName + ".png";
    if (last) cairo_surface_write_to_png(last.Surface, shot.c_str());
    if (!held)
      ADD_FAILURE() << "no steady picture" << (AHolds ? " showing what was awaited" : "") << " within "
                    << WaitBound.count() << " s; the last: " << shot;
    return last;
  }

  xcb_window_t OpenProperties() {
    fUser->MoveTo(0, 0);
    fHost = StartHost({"edit", "--blob", (fDir / "blob").string()}, fServer->Display(), fDir / "host.log");
    xcb_window_t window = 0;
    WaitFor([&] { return (window = WindowOf(kTitle)) != 0; });
    return window;
  }

  void TabsShowTheFocus();
  void HintIsDrawnClean();
  void DensityRoundTripIsExact();

  static TXvfbServer* fServer;
  static bool fManaged;
  std::unique_ptr<TXUser> fUser;
  fs::path fDir;
  pid_t fHost = -1;
};

TXvfbServer* X11PolishPaint::fServer = nullptr;
bool X11PolishPaint::fManaged = false;

class X11PolishPaintManaged : public X11PolishPaint {};

// The rows of the dialog's tab strip at 192 (the tabs and the pane's top edge), client pixels.
constexpr int kTabRowBottom = 44;

// The dialog opens with the keyboard on its tabs: Tab away changes the tab row, Shift+Tab back
// gives it as it opened.
void X11PolishPaint::TabsShowTheFocus() {
  const xcb_window_t window = OpenProperties();
  ASSERT_NE(window, 0u) << ReadText(fDir / "host.log");
  const std::string suffix = Managed() ? "-managed" : "";
  // The row as it opened with the keyboard: under a window manager the dialog takes it only once
  // told it is mapped, and paints its focus then.
  EXPECT_TRUE(WaitFor([&] { return fUser->InputFocus() == window; }))
      << "the keyboard is with " << fUser->InputFocus() << ", not the dialog " << window;
  const TShot opened = Steady(window, "tabs-focused" + suffix);
  ASSERT_TRUE(opened);
  fUser->Key(kTab);
  // The edit's caret blinks below the row: only the row is compared.
  TShot away;
  EXPECT_TRUE(WaitFor([&] {
    away = TShot(fUser->Image(window));
    return Differing(away, opened, 0, kTabRowBottom) > 40;
  })) << "the tab row's pixels stay as they were with the focus";
  if (away) cairo_surface_write_to_png(away.Surface, (ShotFolder() + "/polish-tabs-away" + suffix + ".png").c_str());
  fUser->KeyWith({kShiftL}, kTab);
  TShot back;
  EXPECT_TRUE(WaitFor([&] {
    back = TShot(fUser->Image(window));
    return Differing(back, opened, 0, kTabRowBottom) == 0;
  })) << Differing(back, opened, 0, kTabRowBottom) << " pixels of the tab row unlike the dialog as it opened";
}

TEST_F(X11PolishPaint, TheFocusedPageTabsShowTheFocus) { TabsShowTheFocus(); }
TEST_F(X11PolishPaintManaged, TheFocusedPageTabsShowTheFocus) { TabsShowTheFocus(); }

// The hint of the move folder's label: a tooltip whose inside is the hint's background and its
// text, no band of another colour, no ink on its edge.
void X11PolishPaint::HintIsDrawnClean() {
  const xcb_window_t window = OpenProperties();
  ASSERT_NE(window, 0u) << ReadText(fDir / "host.log");
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(fUser->Geometry(window, x, y, width, height));
  fUser->MoveTo(x + 5, y + height - 5);
  // "výpisu presunúť do zložky:" on the statements' page, where the dialog opens.
  fUser->MoveTo(x + kLabelX, y + kLabelY);
  xcb_window_t tip = 0;
  ASSERT_TRUE(WaitFor([&] { return (tip = WindowOf("", true)) != 0; })) << "no tooltip";
  EXPECT_EQ(fUser->Title(tip), "Do akej zložky súbor výpisu presunúť");
  const TShot shot = Steady(tip, std::string("hint") + (Managed() ? "-managed" : ""));
  ASSERT_TRUE(shot);
  const int border = 2;
  const std::uint32_t back = shot.At(border + 1, border + 1);
  EXPECT_NE(back, 0xFFFFFFu);
  int white = 0, inkRight = 0, ink = 0;
  for (int row = border; row < shot.Height() - border; ++row)
    for (int column = border; column < shot.Width() - border; ++column) {
      const std::uint32_t pixel = shot.At(column, row);
      if (pixel == 0xFFFFFF) ++white;
      if ((pixel & 0xFF) + 0x30 < (back & 0xFF)) {
        ++ink;
        inkRight = std::max(inkRight, column + 1);
      }
    }
  EXPECT_EQ(white, 0) << "pixels of another background under the text";
  EXPECT_GT(ink, 100) << "the text";
  EXPECT_LT(inkRight, shot.Width() - border) << "ink on the tooltip's edge";
}

TEST_F(X11PolishPaint, AHintDrawsItsTextCleanOnItsOwnBackground) { HintIsDrawnClean(); }
TEST_F(X11PolishPaintManaged, AHintDrawsItsTextCleanOnItsOwnBackground) { HintIsDrawnClean(); }

// 192 -> 144 -> 192 while the dialog is open: the dialog as it opened, every pixel.
void X11PolishPaint::DensityRoundTripIsExact() {
  const xcb_window_t window = OpenProperties();
  ASSERT_NE(window, 0u) << ReadText(fDir / "host.log");
  const std::string suffix = Managed() ? "-managed" : "";
  const TShot opened = Steady(window, "density-opened" + suffix);
  ASSERT_TRUE(opened);
  for (int trip = 1; trip <= 2; ++trip) {
    SCOPED_TRACE(trip);
    SetDensity(144);
    EXPECT_TRUE(WaitFor([&] {
      TShot now(fUser->Image(window));
      return now && now.Width() < opened.Width() * 7 / 8;
    })) << "the dialog did not take the density 144";
    // Settled there (a window manager may still be placing it) before the desktop changes back.
    const TShot at144 = Steady(window, "density-144-" + std::to_string(trip) + suffix);
    EXPECT_TRUE(at144 && at144.Width() < opened.Width() * 7 / 8);
    SetDensity(192);
    int width = 0, height = 0;
    EXPECT_TRUE(WaitFor([&] {
      TShot now(fUser->Image(window));
      if (now) width = now.Width(), height = now.Height();
      return now && now.Width() == opened.Width() && now.Height() == opened.Height();
    })) << "the dialog did not come back to its size: " << width << " x " << height;
    const TShot back = Steady(window, "density-back-" + std::to_string(trip) + suffix,
                              [&](const TShot& AShot) { return Differing(AShot, opened) == 0; });
    EXPECT_EQ(Differing(back, opened), 0) << "pixels unlike the dialog as it opened";
  }
}

TEST_F(X11PolishPaint, ADensityChangeAndBackGivesTheDialogAsItOpened) { DensityRoundTripIsExact(); }
TEST_F(X11PolishPaintManaged, ADensityChangeAndBackGivesTheDialogAsItOpened) { DensityRoundTripIsExact(); }

}  // namespace
}  // namespace kx::test
