// hbd-host run as a program on a test's X server, and the pictures of its windows: what the host
// cases and the polish cases share. The including target defines KX_HBD_HOST (the program's path).
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ProcessWatch.h"
#include "XvfbServer.h"

namespace kx::test::host_program {

// hbd-host with the environment a desktop gives it: DISPLAY set (empty: none), no display chosen
// by the test environment; its output in AOutput.
inline pid_t StartHost(const std::vector<std::string>& AArguments, const std::string& ADisplay,
                       const std::filesystem::path& AOutput) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (ADisplay.empty())
    unsetenv("DISPLAY");
  else
    setenv("DISPLAY", ADisplay.c_str(), 1);
  unsetenv("KESTREL_DISPLAY");
  if (FILE* out = std::fopen(AOutput.c_str(), "w"); out != nullptr) {
    dup2(fileno(out), 1);
    dup2(fileno(out), 2);
  }
  std::vector<char*> argv{const_cast<char*>(KX_HBD_HOST)};
  for (const std::string& argument : AArguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(KX_HBD_HOST, argv.data());
  _exit(127);
}

// The exit status once the program ended within the time (-1: it did not, and was killed).
inline int Finish(pid_t APid, std::chrono::seconds ATime = WaitBound) {
  const auto deadline = std::chrono::steady_clock::now() + ATime;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(APid, &status, WNOHANG) == APid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(APid, SIGKILL);
  waitpid(APid, &status, 0);
  return -1;
}

// Whether ADone answered true within the time (WaitBound), asked every 50 ms.
// ADone is asked once more after the time, never twice in a row: it may take its own time (a
// quiet stretch watched) or act (a click).
inline bool WaitFor(const std::function<bool()>& ADone, std::chrono::milliseconds ATime = WaitBound) {
  const auto deadline = std::chrono::steady_clock::now() + ATime;
  for (;;) {
    const bool late = std::chrono::steady_clock::now() >= deadline;
    if (ADone()) return true;
    if (late) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

inline std::string ReadText(const std::filesystem::path& AFile) {
  std::ifstream in(AFile, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Where the pictures of the windows are left for a person to look at.
inline std::string ShotFolder() {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kx-x11-test";
  std::filesystem::create_directories(folder);
  return folder.string();
}

// The program's shown windows, top-level or a frame's client under a window manager: plain ones,
// or override-redirect ones such as tooltips when AOverride.
inline std::vector<xcb_window_t> ShownWindows(TXUser& AUser, pid_t APid, bool AOverride = false) {
  xcb_connection_t* c = AUser.Connection();
  const auto children = [&](xcb_window_t AParent) {
    std::vector<xcb_window_t> list;
    if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, AParent), nullptr)) {
      const xcb_window_t* first = xcb_query_tree_children(tree);
      list.assign(first, first + xcb_query_tree_children_length(tree));
      std::free(tree);
    }
    return list;
  };
  std::vector<xcb_window_t> shown;
  for (xcb_window_t top : children(AUser.Root())) {
    std::vector<xcb_window_t> candidates{top};
    for (xcb_window_t inner : children(top)) candidates.push_back(inner);
    for (xcb_window_t window : candidates) {
      const auto pid = AUser.Property32(window, "_NET_WM_PID");
      if (pid.size() == 1 && static_cast<pid_t>(pid[0]) == APid && AUser.Viewable(window) &&
          AUser.OverrideRedirect(window) == AOverride)
        shown.push_back(window);
    }
  }
  return shown;
}

// The program's shown top-level window of the title (any: empty) that is (AOverride) or is not
// an override-redirect one such as a tooltip, a frame's client under a window manager, other than
// AExcept; 0 until it shows.
inline xcb_window_t WindowOf(TXUser& AUser, pid_t APid, const std::string& ATitle = {}, bool AOverride = false,
                             xcb_window_t AExcept = 0) {
  for (xcb_window_t window : ShownWindows(AUser, APid, AOverride))
    if (window != AExcept && (ATitle.empty() || AUser.Title(window) == ATitle)) return window;
  return 0;
}

// The desktop's density, as its resource database gives it.
inline void SetDensity(TXUser& AUser, int APixelsPerInch) {
  const std::string resources = "Xft.dpi:\t" + std::to_string(APixelsPerInch) + "\n";
  AUser.SetRootProperty("RESOURCE_MANAGER", XCB_ATOM_STRING, 8, resources.data(),
                        static_cast<std::uint32_t>(resources.size()));
  AUser.Sync();
}

// A window's picture that owns its pixels.
struct TShot {
  cairo_surface_t* Surface = nullptr;
  TShot() = default;
  explicit TShot(cairo_surface_t* ASurface) : Surface(ASurface) {
    if (Surface != nullptr) cairo_surface_flush(Surface);
  }
  TShot(TShot&& AOther) noexcept : Surface(AOther.Surface) { AOther.Surface = nullptr; }
  TShot& operator=(TShot&& AOther) noexcept {
    std::swap(Surface, AOther.Surface);
    return *this;
  }
  ~TShot() {
    if (Surface != nullptr) cairo_surface_destroy(Surface);
  }
  explicit operator bool() const { return Surface != nullptr; }
  int Width() const { return cairo_image_surface_get_width(Surface); }
  int Height() const { return cairo_image_surface_get_height(Surface); }
  std::uint32_t At(int X, int Y) const {
    const unsigned char* data = cairo_image_surface_get_data(Surface);
    return reinterpret_cast<const std::uint32_t*>(data + Y * cairo_image_surface_get_stride(Surface))[X] & 0xFFFFFF;
  }
  // Whether anything is drawn in it: a window not painted yet shows its background alone, and on a
  // loaded machine stays so as steadily as a painted one.
  bool Painted() const {
    for (int y = 0; y < Height(); ++y)
      for (int x = 0; x < Width(); ++x)
        if (At(x, y) != At(0, 0)) return true;
    return false;
  }
  // How many pixels of the rectangle differ from AOther's.
  long Differences(const TShot& AOther, int ALeft, int ATop, int ARight, int ABottom) const {
    long count = 0;
    for (int y = ATop; y < ABottom; ++y)
      for (int x = ALeft; x < ARight; ++x)
        if (At(x, y) != AOther.At(x, y)) ++count;
    return count;
  }
  void Save(const std::string& AFile) const {
    if (Surface != nullptr) cairo_surface_write_to_png(Surface, AFile.c_str());
  }
};

// The window's picture once two pictures AApart agree, painted, and showing what AHolds looks for
// (what an input just given is awaited to do): two alike pictures alone may both be of the time
// before a slow program handled the input. AHeld says whether one did within WaitBound; the last
// picture is returned either way.
inline TShot QuietPicture(TXUser& AUser, xcb_window_t AWindow, std::chrono::milliseconds AApart,
                          const std::function<bool(const TShot&)>& AHolds, bool& AHeld) {
  TShot previous;
  AHeld = false;
  const auto deadline = std::chrono::steady_clock::now() + WaitBound;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(AApart);
    TShot now(AUser.Image(AWindow));
    if (!now || !now.Painted()) continue;
    const bool agree = previous && previous.Width() == now.Width() && previous.Height() == now.Height() &&
                       now.Differences(previous, 0, 0, now.Width(), now.Height()) == 0;
    previous = std::move(now);
    if (agree && (!AHolds || AHolds(previous))) {
      AHeld = true;
      break;
    }
  }
  return previous;
}

// The cases of a suite on an X server of the suite's own, with a window manager where the suite's
// name says "Managed" or "Fluxbox" (fluxbox where it says "Fluxbox", openbox where it says
// "Openbox", else evilwm). Each case has a folder of its
// own holding a blob configured for its "out" and "in" folders; Prepare adds to the folder before
// the blob is configured. The desktop's density goes back to none after each case.
class THostDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fServer = new TXvfbServer();
    if (Managed()) fManaged = fServer->StartWindowManager(Manager());
  }
  static void TearDownTestSuite() {
    delete fServer;
    fServer = nullptr;
    fManaged = false;
  }
  static bool SuiteSays(const char* AWord) {
    return std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()).find(AWord) !=
           std::string::npos;
  }
  static bool Managed() { return SuiteSays("Managed") || SuiteSays("Fluxbox"); }
  static bool Openbox() { return SuiteSays("Openbox"); }
  static const char* Manager() {
    return SuiteSays("Fluxbox") ? "fluxbox" : Openbox() ? "openbox" : "evilwm";
  }

  void SetUp() override {
    if (fServer->Display().empty()) GTEST_SKIP() << fServer->Error();
    if (Managed() && !fManaged) GTEST_SKIP() << "no window manager (" << Manager() << ", scripts/deps) took the screen";
    fUser = std::make_unique<TXUser>(fServer->Display());
    ASSERT_TRUE(fUser->Connected());
    fDir = std::filesystem::temp_directory_path() /
           ("kx_" + std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) + "_" +
            std::to_string(getpid()));
    std::filesystem::remove_all(fDir);
    std::filesystem::create_directories(fDir / "out");
    std::filesystem::create_directories(fDir / "in");
    Prepare();
    const pid_t config = StartHost(
        {"config", "--blob", P("blob"), "--export-path", P("out") + "/", "--import-path", P("in") + "/"}, "",
        fDir / "config.log");
    ASSERT_EQ(Finish(config), 0) << ReadText(fDir / "config.log");
  }
  void TearDown() override {
    if (fUser) {
      fUser->SetRootProperty("RESOURCE_MANAGER", XCB_ATOM_STRING, 8, nullptr, 0);
      fUser->Sync();
    }
    if (!fDir.empty()) std::filesystem::remove_all(fDir);
  }
  virtual void Prepare() {}

  std::string P(const char* AName) const { return (fDir / AName).string(); }

  inline static TXvfbServer* fServer = nullptr;
  inline static bool fManaged = false;
  std::unique_ptr<TXUser> fUser;
  std::filesystem::path fDir;
};

}  // namespace kx::test::host_program
