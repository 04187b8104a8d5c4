// The key-path table typed on the X11 display plugin under an Xvfb server of the program's own:
// each stroke is a key of the server's keyboard pressed through XTEST, with Shift, Control and
// Alt held as a user holds them, so the characters and modifiers come from the server's keymap.
// The date edit's calendar is dropped down there too and picked by the server's pointer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "KeyPaths.h"
#include "controls/uKCLEdit.h"
#include "controls/uKCLPopupWindow.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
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

  // Pumps until ADone answers true or WaitBound passed; whether it did.
  static bool PumpUntil(const std::function<bool()>& ADone) {
    const auto deadline = std::chrono::steady_clock::now() + WaitBound;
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

class TDateEdit : public TKCLCustEdit {
 public:
  using TKCLCustEdit::TKCLCustEdit;
  TKCLPopupWindow* CreatePopup() override { return CreatePopupCalendar(this); }
};

// The calendar dropped below a date edit is a window of its own on the server, over the form,
// left alone by any window manager and holding the keyboard while open: a click on a day picks
// it and closes the calendar; dropped again, a click on another edit closes it, picking nothing.
TEST_F(KeyPathsX11, TheDateEditsCalendarIsAWindowWhereTheMousePicksADay) {
  TClockPin pin;
  pin.Now(EncodeDate(2026, 12, 12) + 0.5);
  auto* form = new TForm(Application());
  form->SetCaption(u"Kalendár");
  form->SetBounds(200, 150, 320, 160);
  auto* date = new TDateEdit(form);
  date->SetParent(form);
  date->SetBounds(20, 20, 120, 21);
  date->SetText(u"12.12.2026");
  auto* other = new TEdit(form);
  other->SetParent(form);
  other->SetBounds(180, 20, 120, 21);
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return WindowOf("Kalendár") != 0; }));
  date->SetFocus();
  date->DropDown(false);
  auto* popup = static_cast<TKCLPopupCalendar*>(date->GetPopup());
  ASSERT_NE(popup, nullptr);
  auto calendarShown = [&] {
    for (xcb_window_t window : fUser->WindowsTitled(""))
      if (fUser->Viewable(window) && fUser->OverrideRedirect(window)) {
        int x = 0, y = 0, width = 0, height = 0;
        if (fUser->Geometry(window, x, y, width, height) && x == popup->Left() && y == popup->Top()) return true;
      }
    return false;
  };
  ASSERT_TRUE(PumpUntil([&] { return popup->Visible() && calendarShown(); }));
  EXPECT_FALSE(fUser->KeyboardFree());
  popup->Calendar()->SetDate(EncodeDate(2026, 12, 12));
  // The 16th: row 2, column 2 (Wednesday).
  const TRect day = popup->Calendar()->CellRect(2, 2);
  const TDateTime picked = popup->Calendar()->CellDate(2, 2);
  const TPoint at = popup->Calendar()->ClientToScreen(Point(day.Left + 3, day.Top + 3));
  fUser->Click(at.X, at.Y);
  ASSERT_TRUE(PumpUntil([&] { return !popup->Visible() && !calendarShown(); }));
  EXPECT_EQ(popup->Calendar()->Date(), picked);
  EXPECT_TRUE(PumpUntil([&] { return fUser->KeyboardFree(); }));

  date->SetFocus();
  date->DropDown(false);
  ASSERT_TRUE(PumpUntil([&] { return popup->Visible() && calendarShown(); }));
  const TPoint away = other->ClientToScreen(Point(5, 5));
  fUser->Click(away.X, away.Y);
  EXPECT_TRUE(PumpUntil([&] { return !popup->Visible() && !calendarShown(); }));
  EXPECT_EQ(popup->Calendar()->Date(), picked);
  delete form;
  Settle();
}


// At 144 pixels per inch (the server's Xft.dpi) the form and the calendar it drops are scaled
// alike: the calendar's window on the server has its scaled size, and a click in the far corner
// of a day, beyond where the day's cell would end at 96, still picks that day.
TEST_F(KeyPathsX11, AtOneAndAHalfTheDensityTheCalendarIsScaledWithItsForm) {
  const std::string resources = "Xft.dpi:\t144\n";
  fUser->SetRootProperty("RESOURCE_MANAGER", XCB_ATOM_STRING, 8, resources.data(),
                         static_cast<std::uint32_t>(resources.size()));
  std::string error;
  std::unique_ptr<TDisplayBackend> dense(CreatePluginBackend(KX_X11_PLUGIN, gServer->Display().c_str(), error));
  // Xft.dpi stays at 144 while the form is open: the display follows a change of it.
  struct TResetResources {
    TXUser* User;
    ~TResetResources() { User->SetRootProperty("RESOURCE_MANAGER", XCB_ATOM_STRING, 8, nullptr, 0); }
  } reset{fUser.get()};
  ASSERT_NE(dense, nullptr) << error;
  SetDisplayBackend(dense.get());
  TClockPin pin;
  pin.Now(EncodeDate(2026, 12, 12) + 0.5);
  auto* form = new TForm(Application());
  form->SetCaption(u"Kalendár 144");
  form->SetBounds(100, 100, 320, 160);
  auto* date = new TDateEdit(form);
  date->SetParent(form);
  date->SetBounds(20, 20, 120, 21);
  date->SetText(u"12.12.2026");
  form->Show();
  EXPECT_EQ(form->PixelsPerInch(), 144);
  ASSERT_TRUE(PumpUntil([&] { return WindowOf("Kalendár 144") != 0; }));
  date->SetFocus();
  date->DropDown(false);
  auto* popup = static_cast<TKCLPopupCalendar*>(date->GetPopup());
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->PixelsPerInch(), 144);
  int width = 0, height = 0;
  auto calendarShown = [&] {
    for (xcb_window_t window : fUser->WindowsTitled(""))
      if (fUser->Viewable(window) && fUser->OverrideRedirect(window)) {
        int x = 0, y = 0;
        if (fUser->Geometry(window, x, y, width, height) && x == popup->Left() && y == popup->Top()) return true;
      }
    return false;
  };
  ASSERT_TRUE(PumpUntil([&] { return popup->Visible() && calendarShown(); }));
  EXPECT_EQ(width, popup->Width());
  EXPECT_EQ(height, popup->Height());
  // Half as large again as a calendar not yet shown (sized at 96), give or take the texts' rounding.
  const std::unique_ptr<TKCLPopupCalendar> plain(CreatePopupCalendar(nullptr));
  EXPECT_NEAR(popup->Width(), plain->Width() * 3 / 2, 12);
  EXPECT_NEAR(popup->Height(), plain->Height() * 3 / 2, 12);
  popup->Calendar()->SetDate(EncodeDate(2026, 12, 12));
  // Wednesday the 16th: row 2, column 2.
  const TRect day = popup->Calendar()->CellRect(2, 2);
  ASSERT_EQ(popup->Calendar()->CellDate(2, 2), EncodeDate(2026, 12, 16));
  const TPoint at = popup->Calendar()->ClientToScreen(Point(day.Right - 2, day.Bottom - 2));
  fUser->Click(at.X, at.Y);
  ASSERT_TRUE(PumpUntil([&] { return !popup->Visible() && !calendarShown(); }));
  EXPECT_EQ(popup->Calendar()->Date(), EncodeDate(2026, 12, 16));
  delete form;
  Settle();
  SetDisplayBackend(fBackend);
}

}  // namespace
}  // namespace kx::test
