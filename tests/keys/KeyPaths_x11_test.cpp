// The key-path table typed on the X11 display plugin under an Xvfb server of the program's own:
// each stroke is a key of the server's keyboard pressed through XTEST, with Shift, Control and
// Alt held as a user holds them, so the characters and modifiers come from the server's keymap.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "KeyPaths.h"
#include "platform/gfx/Themes.h"
#include "platform/ui/DisplayPlugin.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/UiStartup.h"
#include "platform/x11/XvfbServer.h"

namespace kx::test {
namespace {

using namespace std::chrono_literals;

TXvfbServer* gServer = nullptr;

// The key symbol of the key a virtual key names (letters by their unshifted face).
std::uint32_t KeySymOf(std::uint16_t AKey) {
  if (AKey >= 'A' && AKey <= 'Z') return AKey + 32u;
  if (AKey >= '0' && AKey <= '9') return AKey;
  switch (AKey) {
    case VK_TAB: return 0xff09;
    case VK_RETURN: return 0xff0d;
    case VK_ESCAPE: return 0xff1b;
    case VK_SPACE: return ' ';
    case VK_LEFT: return 0xff51;
    case VK_UP: return 0xff52;
    case VK_RIGHT: return 0xff53;
    case VK_DOWN: return 0xff54;
    case VK_F10: return 0xffc7;
    case VK_APPS: return 0xff67;
    default: return 0;
  }
}

class KeyPathsX11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gServer = new TXvfbServer(); }
  static void TearDownTestSuite() {
    delete gServer;
    gServer = nullptr;
  }

  void SetUp() override {
    if (gServer->Display().empty()) GTEST_SKIP() << gServer->Error();
    InitializeUILibrary();
    std::string error;
    fBackend = CreatePluginBackend(KX_X11_PLUGIN, gServer->Display().c_str(), error);
    ASSERT_NE(fBackend, nullptr) << error;
    SetDisplayBackend(fBackend);
    fUser = std::make_unique<TXUser>(gServer->Display());
    ASSERT_TRUE(fUser->Connected());
    StartKeyPathLibraries();
  }

  void TearDown() override {
    if (gServer->Display().empty()) return;
    FinishKeyPathLibraries();
    FinalizeUILibrary();
    delete fBackend;
    TStyleManager::Reset();
    TStyleEngine::Reset();
  }

  // Pumps until ADone answers true or five seconds passed; whether it did.
  static bool PumpUntil(const std::function<bool()>& ADone) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!ADone()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Application()->ProcessMessages();
      WaitMessage(20);
    }
    return true;
  }

  // Lets what the server sent for a stroke arrive and run, and what the controls posted after.
  static void Settle() {
    const auto until = std::chrono::steady_clock::now() + 150ms;
    while (std::chrono::steady_clock::now() < until) {
      Application()->ProcessMessages();
      WaitMessage(10);
    }
    Application()->ProcessMessages();
  }

  xcb_window_t WindowOf(const std::string& ATitle) {
    const auto windows = fUser->WindowsTitled(ATitle);
    if (windows.size() != 1 || !fUser->Viewable(windows[0])) return 0;
    return windows[0];
  }

  TDisplayBackend* fBackend = nullptr;
  std::unique_ptr<TXUser> fUser;
};

TEST_F(KeyPathsX11, EveryPathOfTheTable) {
  int number = 0;
  for (const TKeyPath& path : KeyPaths()) {
    SCOPED_TRACE(path.Name);
    std::unique_ptr<TKeyScene> scene = path.Make();
    const std::string title = "Klávesy " + std::to_string(++number);
    scene->Form->SetCaption(Utf8ToString(title));
    // A window made while the form was still being laid out is made again at the form's size:
    // the plugin takes a configure answering an earlier size for a move by the user.
    if (scene->Form->HandleAllocated()) scene->Form->RecreateWnd();
    scene->Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return WindowOf(title) != 0; }));
    const xcb_window_t window = WindowOf(title);
    // The server's keyboard focus on the form, as a user's click on its window gives it.
    if (!PumpUntil([&] { return fUser->InputFocus() == window; })) {
      const TPoint corner = scene->Form->ClientToScreen(Point(1, 1));
      fUser->Click(corner.X, corner.Y);
      ASSERT_TRUE(PumpUntil([&] { return fUser->InputFocus() == window; }));
    }
    scene->Shown();
    ASSERT_NE(scene->Start, nullptr);
    if (!scene->Start->Focused()) scene->Start->SetFocus();
    Settle();
    for (const TStroke& stroke : path.Strokes) {
      std::vector<std::uint32_t> held;
      if (stroke.Shift.Contains(ssShift)) held.push_back(0xffe1);
      if (stroke.Shift.Contains(ssCtrl)) held.push_back(0xffe3);
      if (stroke.Shift.Contains(ssAlt)) held.push_back(0xffe9);
      const std::uint32_t sym = KeySymOf(stroke.Key);
      ASSERT_NE(sym, 0u) << "no key symbol for " << stroke.Key;
      fUser->KeyWith(held, sym);
      Settle();
    }
    path.Check(*scene);
    scene.reset();
    Settle();
  }
}

}  // namespace
}  // namespace kx::test
