// The key-path table typed through the offscreen backend's key injector, and the context-menu
// requests of the keyboard and the right button.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "KeyPaths.h"
#include "controls/uKxButton.h"
#include "controls/uKxPageControl.h"
#include "dialogs/fOrvano.h"
#include "hbd/uHBDPropertiesDialogs.h"
#include "platform/gfx/Themes.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Locale.h"
#include "platform/ui/Input.h"
#include "platform/ui/InputGrab.h"
#include "platform/ui/Menus.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/UiStartup.h"

namespace kx::test {
namespace {

// Gives each test a freshly started user interface on an offscreen backend, so keys and mouse are
// injected without a real display.
class KeyPathsOffscreen : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeUILibrary();
    // With the tick count pinned, the time between strokes is the same on every run, however slow
    // the machine.
    PinTickCount(1000000);
    // The kernel is given the address of the fixture's own backend, which lives until after
    // TearDown and so outlasts the library using it.
    SetDisplayBackend(&fBackend);
    StartKeyPathLibraries();
  }
  void TearDown() override {
    // The framework's libraries go before the window kernel they were started on, and the style
    // objects are reset last, so that no style carries over to the next test.
    FinishKeyPathLibraries();
    FinalizeUILibrary();
    TStyleManager::Reset();
    TStyleEngine::Reset();
    UnpinTickCount();
  }
  TOffscreenBackend fBackend;
};

TEST_F(KeyPathsOffscreen, EveryPathOfTheTable) {
  for (const TKeyPath& path : KeyPaths()) {
    SCOPED_TRACE(path.Name);
    try {
      std::unique_ptr<TKeyScene> scene = path.Make();
      scene->Form->Show();
      scene->Shown();
    // Checked only after Shown, because the grid scene sets Start there. A failed ASSERT returns
    // from the test, so the rows after it aren't run.
    ASSERT_NE(scene->Start, nullptr);
      // The grid's editor may hold the focus already; it is focused again only if it doesn't.
      if (!scene->Start->Focused()) scene->Start->SetFocus();
      for (const TStroke& stroke : path.Strokes) {
        TKeyInjector::KeyStroke(stroke.Key, stroke.Shift);
        // What a control posts for its keys (an edit's dialog key) runs before the next stroke.
        Application()->ProcessMessages();
      }
      path.Check(*scene);
      // The scene is destroyed before the queue is emptied, so messages left from its closing are
      // dealt with before the next path starts.
      scene.reset();
      Application()->ProcessMessages();
    } catch (const Exception& e) {
      // An exception fails only the path named in the trace, and the loop goes on with the next
      // one.
      ADD_FAILURE() << StringToUtf8(e.Message());
    }
  }
}

// Every caption with an accelerator in the driver's properties dialog answers Alt with its
// letter: a button is pressed, a tab's page is shown.
TEST_F(KeyPathsOffscreen, EveryAcceleratorOfThePropertiesDialogAnswersAltWithItsLetter) {
  TKxOrvanoPropertiesDialogSettings settings;
  TKxOrvanoPropertiesDialog dialog(nullptr, settings);
  dialog.LoadFromSettings();
  dialog.Show();
  // The event needs an object and a member function, so a small local class does the counting.
  struct Counter {
    int Clicks = 0;
    void Clicked(void*) { ++Clicks; }
  };
  // The captions of the dialog's controls, through the whole control tree.
  std::vector<TControl*> controls;
  // A named std::function, because the lambda has to call itself. Only a TWinControl has children,
  // so other controls are listed but not entered.
  std::function<void(TWinControl*)> collect = [&](TWinControl* AParent) {
    for (int i = 0; i < AParent->ControlCount(); ++i) {
      TControl* control = AParent->Controls(i);
      controls.push_back(control);
      if (auto* window = dynamic_cast<TWinControl*>(control)) collect(window);
    }
  };
  collect(&dialog);
  int checked = 0;
  for (TControl* control : controls) {
    const String caption = control->Caption();
    const auto amp = caption.find(u'&');
    // Skips captions with no ampersand, with one at the very end, and with a doubled one, which
    // stands for a plain ampersand: in "A&&B" the first is at 1 and the next character is another.
    if (amp == String::npos || amp + 1 >= caption.size() || caption[amp + 1] == u'&') continue;
    SCOPED_TRACE(StringToUtf8(caption));
    // The letter after the ampersand is raised to a capital to get its key code, so "&v" gives V.
    const auto key = static_cast<std::uint16_t>(AnsiUpperCase(caption.substr(amp + 1, 1))[0]);
    // Each caption is tried from the same focus, whatever the one before it did.
    dialog.pgcMain->SetFocus();
    // A button on a page that isn't shown can't answer its accelerator, so it is passed over and
    // not counted.
    if (auto* button = dynamic_cast<TButton*>(control); button != nullptr && button->Showing()) {
      Counter counter;
      // Replaces the button's own handler, so the click is counted without running what the button
      // normally does.
      button->OnClick = TNotifyEvent::Of<&Counter::Clicked>(&counter);
      TKeyInjector::KeyStroke(key, TShiftState{ssAlt});
      EXPECT_EQ(counter.Clicks, 1);
      ++checked;
    } else if (auto* sheet = dynamic_cast<TKxTabSheet*>(control); sheet != nullptr && sheet->TabVisible()) {
      // The other page is shown first; if the sheet were active already, the check would pass
      // without the key doing anything.
      dialog.pgcMain->SetActivePage(sheet == dialog.tabImport ? dialog.tabExport : dialog.tabImport);
      TKeyInjector::KeyStroke(key, TShiftState{ssAlt});
      EXPECT_EQ(dialog.pgcMain->ActivePage(), sheet);
      ++checked;
    }
  }
  // OK, the defaults button and the two pages at least.
  EXPECT_GE(checked, 4);
}

// A popup menu that counts its openings and where.
class CountingMenu : public TPopupMenu {
 public:
  using TPopupMenu::TPopupMenu;
  // Doesn't call the inherited Popup, so no menu really opens and the next case can go on without
  // closing one.
  void Popup(int X, int Y) override {
    ++Opened;
    At = Point(X, Y);
  }
  int Opened = 0;
  TPoint At;
};

TEST_F(KeyPathsOffscreen, TheContextMenuKeyShiftF10AndTheRightButtonOpenTheControlsMenu) {
  TForm form(nullptr);
  form.SetBounds(100, 100, 300, 200);
  auto* edit = new TEdit(&form);
  edit->SetParent(&form);
  edit->SetBounds(10, 10, 150, 23);
  auto* label = new TLabel(&form);
  label->SetParent(&form);
  label->SetBounds(10, 60, 100, 17);
  label->SetCaption(u"Poznámka");
  // Gets no menu on purpose, so a right click on it has to go up to its parent's.
  auto* other = new TButton(&form);
  other->SetParent(&form);
  other->SetBounds(10, 100, 150, 23);
  auto* plainEdit = new TEdit(&form);
  plainEdit->SetParent(&form);
  plainEdit->SetBounds(10, 130, 150, 23);
  CountingMenu editMenu(nullptr), labelMenu(nullptr), formMenu(nullptr);
  edit->SetPopupMenu(&editMenu);
  label->SetPopupMenu(&labelMenu);
  form.SetPopupMenu(&formMenu);
  form.Show();
  edit->SetFocus();

  // Each case has an action and the one menu it must open, or nullptr if none of the three may
  // open. The keyboard cases stand first and count on the edit having the focus.
  const struct {
    const char* What;
    std::function<void()> Do;
    CountingMenu* Opens;
  } cases[] = {
      {"the context-menu key", [] { TKeyInjector::KeyStroke(VK_APPS); }, &editMenu},
      {"Shift+F10", [] { TKeyInjector::KeyStroke(VK_F10, TShiftState{ssShift}); }, &editMenu},
      {"the right button on the edit",
       [&] {
         // The point lies 5 pixels inside the control and is turned into screen coordinates, which
         // is what the injector is given.
         const TPoint at = edit->ClientToScreen(Point(5, 5));
         TMouseInjector::Down(mbRight, at);
         TMouseInjector::Up(mbRight, at);
       },
       &editMenu},
      {"the right button on a label", [&] {
         const TPoint at = label->ClientToScreen(Point(5, 5));
         TMouseInjector::Down(mbRight, at);
         TMouseInjector::Up(mbRight, at);
       },
       &labelMenu},
      {"the right button on a button without a menu: the form's", [&] {
         const TPoint at = other->ClientToScreen(Point(5, 5));
         TMouseInjector::Down(mbRight, at);
         TMouseInjector::Up(mbRight, at);
       },
       &formMenu},
      // An edit has a menu of its own, as the platform's edit has.
      {"the right button on an edit without a menu: the edit's own", [&] {
         const TPoint at = plainEdit->ClientToScreen(Point(5, 5));
         TMouseInjector::Down(mbRight, at);
         TMouseInjector::Up(mbRight, at);
         // The edit's own menu isn't a CountingMenu, so the keyboard grab is the sign that it
         // opened. Esc then closes it, and the focus goes back to the first edit for the keyboard
         // request after the loop.
         EXPECT_NE(KeyboardGrab(), nullptr);
         TKeyInjector::KeyStroke(VK_ESCAPE);
         edit->SetFocus();
       },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // All three counters start again from 0, so each case is judged by its own openings.
    for (CountingMenu* menu : {&editMenu, &labelMenu, &formMenu}) menu->Opened = 0;
    c.Do();
    // Checks the menus that must stay shut as well as the one that must open; with nullptr as the
    // expected menu, all three have to be 0.
    for (CountingMenu* menu : {&editMenu, &labelMenu, &formMenu}) EXPECT_EQ(menu->Opened, menu == c.Opens ? 1 : 0);
  }
  // Asked by the keyboard, the menu opens at the control's corner.
  editMenu.Opened = 0;
  TKeyInjector::KeyStroke(VK_APPS);
  // No mouse position is involved here: the point expected is the edit's client origin on the
  // screen.
  EXPECT_EQ(editMenu.At, edit->ClientToScreen(Point(0, 0)));
}

}  // namespace
}  // namespace kx::test
