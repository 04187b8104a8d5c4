// Popup menus and the main-menu bar driven as a user drives them: through the key and mouse
// injectors, on the offscreen backend.
#include "platform/ui/MenuWindows.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/InputGrab.h"
#include "platform/ui/Messages.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/ToolBars.h"

namespace kx::test {
namespace {

struct TMenuLog {
  std::vector<String> Entries;
  void Click(void* ASender) { Entries.push_back(u"click " + static_cast<TMenuItem*>(ASender)->Caption()); }
  void Close(void*) { Entries.push_back(u"close"); }
};

// A focusable window that counts the client mouse messages and keys it hears.
class TPad : public TCustomControl {
 public:
  explicit TPad(TComponent* AOwner) : TCustomControl(AOwner) { SetTabStop(true); }
  int ClientMouse = 0;
  int Keys = 0;

 protected:
  void Dispatch(TMessage& AMessage) override {
    if (AMessage.Msg >= WM_MOUSEFIRST && AMessage.Msg <= WM_MOUSELAST && AMessage.Msg != WM_MOUSEMOVE) ++ClientMouse;
    if (AMessage.Msg == WM_KEYDOWN || AMessage.Msg == WM_CHAR) ++Keys;
    TCustomControl::Dispatch(AMessage);
  }
};

class MenuWindowsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    SetDisplayBackend(&fBackend);
    form = new TForm(Application());
    form->SetBounds(100, 100, 400, 300);
    pad = new TPad(form);
    pad->SetParent(form);
    pad->SetBounds(10, 10, 300, 200);
    form->Show();
    pad->SetFocus();
  }
  void TearDown() override {
    delete form;
    SetDisplayBackend(nullptr);
    UiTest::TearDown();
  }
  TMenuItem* NewItem(TMenuItem* AParent, StringView ACaption) {
    auto* item = new TMenuItem(nullptr);
    item->SetCaption(String(ACaption));
    AParent->Add(item);
    item->OnClick = TNotifyEvent::Of<&TMenuLog::Click>(&log);
    return item;
  }
  // The screen point in the middle of a shown item.
  static TPoint ItemPoint(TMenuWindow* AWindow, int AIndex) {
    const TRect rect = AWindow->ItemRect(AIndex);
    return AWindow->ClientToScreen(Point((rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2));
  }
  // A popup menu on the pad: Copy, a line, Paste, a hidden item and More with two items.
  TPopupMenu* NewPadMenu() {
    auto* menu = new TPopupMenu(form);
    NewItem(menu->Items(), u"&Copy");
    NewItem(menu->Items(), u"-");
    NewItem(menu->Items(), u"&Paste")->SetShortCut(TextToShortCut(u"Ctrl+V"));
    NewItem(menu->Items(), u"Hidden")->SetVisible(false);
    TMenuItem* more = NewItem(menu->Items(), u"&More");
    NewItem(more, u"&Alpha");
    NewItem(more, u"&Beta");
    menu->OnClose = TNotifyEvent::Of<&TMenuLog::Close>(&log);
    pad->SetPopupMenu(menu);
    return menu;
  }
  TOffscreenBackend fBackend;
  TForm* form = nullptr;
  TPad* pad = nullptr;
  TMenuLog log;
};

TEST_F(MenuWindowsTest, APopupMenuOpensByTheRightButtonShiftF10OrTheMenuKeyAndChoosesByTheKeyboard) {
  TPopupMenu* menu = NewPadMenu();
  const TPoint click = pad->ClientToScreen(Point(50, 60));
  struct TCase {
    const char* Name;
    std::function<void()> Open;
    TPoint At;
  };
  const std::vector<TCase> cases = {
      {"right button",
       [&] {
         TMouseInjector::Down(mbRight, click);
         TMouseInjector::Up(mbRight, click);
       },
       click},
      {"Shift+F10", [] { TKeyInjector::KeyStroke(VK_F10, {ssShift}); }, pad->ClientToScreen(Point(0, 0))},
      {"menu key", [] { TKeyInjector::KeyStroke(VK_APPS); }, pad->ClientToScreen(Point(0, 0))},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    log.Entries.clear();
    pad->Keys = 0;
    c.Open();
    TMenuWindow* window = menu->Window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->Visible());
    EXPECT_TRUE(window->IsPopupWindow());
    EXPECT_EQ(Point(window->Left(), window->Top()), c.At);
    // The hidden item is not shown; the keyboard is the menu's while the pad keeps the focus.
    EXPECT_EQ(window->ItemCount(), 4);
    EXPECT_EQ(KeyboardGrab(), window);
    const int padKeys = pad->Keys;
    TKeyInjector::KeyStroke(VK_DOWN);
    TKeyInjector::KeyStroke(VK_DOWN);  // over the line
    EXPECT_EQ(window->Selected(), 2);
    TKeyInjector::KeyStroke(VK_RETURN);
    EXPECT_FALSE(window->Visible());
    EXPECT_EQ(log.Entries, (std::vector<String>{u"click &Paste", u"close"}));
    EXPECT_EQ(pad->Keys, padKeys);
    EXPECT_TRUE(pad->Focused());
    EXPECT_EQ(KeyboardGrab(), nullptr);
    EXPECT_EQ(GetCaptureControl(), nullptr);
  }
}

TEST_F(MenuWindowsTest, APopupMenuAnswersTheMouseAndAPressOutsideClosesItUnheard) {
  TPopupMenu* menu = NewPadMenu();
  const TPoint click = pad->ClientToScreen(Point(50, 60));
  TMouseInjector::Down(mbRight, click);
  TMouseInjector::Up(mbRight, click);
  TMenuWindow* window = menu->Window();
  ASSERT_TRUE(window->Visible());
  TMouseInjector::Move(ItemPoint(window, 2));
  EXPECT_EQ(window->Selected(), 2);
  // The pointer on More opens its items beside it; a click on one of them chooses it.
  TMouseInjector::Move(ItemPoint(window, 3));
  TMenuWindow* sub = window->ChildMenu();
  ASSERT_NE(sub, nullptr);
  ASSERT_TRUE(sub->Visible());
  EXPECT_EQ(sub->Left(), window->Left() + window->Width() - 2);
  TMouseInjector::Click(ItemPoint(sub, 1));
  EXPECT_FALSE(window->Visible());
  EXPECT_EQ(log.Entries, (std::vector<String>{u"click &Beta", u"close"}));

  log.Entries.clear();
  const int padMouse = pad->ClientMouse;
  TMouseInjector::Down(mbRight, click);
  TMouseInjector::Up(mbRight, click);
  const int afterOpen = pad->ClientMouse;
  EXPECT_EQ(afterOpen, padMouse + 2);
  // A press on the line or on a disabled item chooses nothing; one outside closes the menu and
  // the pad under it hears nothing of it.
  TMouseInjector::Click(ItemPoint(window, 1));
  EXPECT_TRUE(window->Visible());
  TMouseInjector::Click(pad->ClientToScreen(Point(250, 150)));
  EXPECT_FALSE(window->Visible());
  EXPECT_EQ(pad->ClientMouse, afterOpen);
  EXPECT_EQ(log.Entries, (std::vector<String>{u"close"}));
}

TEST_F(MenuWindowsTest, SubMenusOpenByArrowsAndAcceleratorsAndEscapeClosesOneLevelAtATime) {
  TPopupMenu* menu = NewPadMenu();
  menu->Items()->Items(0)->SetEnabled(false);
  menu->Popup(300, 300);
  TMenuWindow* window = menu->Window();
  // The letter after '&' opens a sub-menu with its first item selected; Escape closes it alone.
  TKeyInjector::KeyStroke('M');
  ASSERT_NE(window->ChildMenu(), nullptr);
  EXPECT_EQ(window->ChildMenu()->Selected(), 0);
  TKeyInjector::KeyStroke(VK_ESCAPE);
  EXPECT_EQ(window->ChildMenu(), nullptr);
  EXPECT_TRUE(window->Visible());
  // More stays selected: Right opens it again, Left closes it; Right, Down and Enter choose Beta.
  EXPECT_EQ(window->Selected(), 3);
  TKeyInjector::KeyStroke(VK_RIGHT);
  ASSERT_NE(window->ChildMenu(), nullptr);
  TKeyInjector::KeyStroke(VK_LEFT);
  EXPECT_EQ(window->ChildMenu(), nullptr);
  TKeyInjector::KeyStroke(VK_RIGHT);
  TKeyInjector::KeyStroke(VK_DOWN);
  TKeyInjector::KeyStroke(VK_RETURN);
  EXPECT_EQ(log.Entries, (std::vector<String>{u"click &Beta", u"close"}));
  // A disabled item is not chosen by its letter or by Enter.
  log.Entries.clear();
  menu->Popup(300, 300);
  TKeyInjector::KeyStroke('C');
  EXPECT_EQ(window->Selected(), 0);
  TKeyInjector::KeyStroke(VK_RETURN);
  EXPECT_TRUE(window->Visible());
  TKeyInjector::KeyStroke(VK_ESCAPE);
  EXPECT_FALSE(window->Visible());
  EXPECT_EQ(log.Entries, (std::vector<String>{u"close"}));
}

// Items changed while their menu is open are laid out again at once, the selection kept on its
// item; the window stays where it opened.
TEST_F(MenuWindowsTest, ItemsChangedWhileTheMenuIsOpenAreLaidOutAgain) {
  TPopupMenu* menu = NewPadMenu();
  menu->Popup(300, 200);
  TMenuWindow* window = menu->Window();
  ASSERT_TRUE(window->Visible());
  TKeyInjector::KeyStroke(VK_DOWN);
  TKeyInjector::KeyStroke(VK_DOWN);
  ASSERT_EQ(window->Selected(), 2);
  TMenuItem* paste = window->Item(2);
  const int width = window->Width();
  const int height = window->Height();
  paste->SetCaption(u"&Paste the statement of the account as it was received");
  EXPECT_GT(window->Width(), width + 100);
  EXPECT_EQ(window->ItemRect(2).Right, window->Width() - 2);
  EXPECT_EQ(Point(window->Left(), window->Top()), Point(300, 200));
  // An item shown or added above the selected one moves it down; one hidden takes its row away.
  menu->Items()->Items(3)->SetVisible(true);
  EXPECT_EQ(window->ItemCount(), 5);
  NewItem(menu->Items(), u"&First");
  menu->Items()->Items(menu->Items()->Count() - 1)->SetMenuIndex(0);
  EXPECT_EQ(window->ItemCount(), 6);
  EXPECT_EQ(window->Item(window->Selected()), paste);
  EXPECT_EQ(window->Selected(), 3);
  EXPECT_GT(window->Height(), height);
  menu->Items()->Items(0)->SetVisible(false);
  EXPECT_EQ(window->ItemCount(), 5);
  EXPECT_EQ(window->Selected(), 2);
  TKeyInjector::KeyStroke(VK_RETURN);
  EXPECT_EQ(log.Entries, (std::vector<String>{u"click &Paste the statement of the account as it was received", u"close"}));
  // A sub-menu open on an item that goes closes with it.
  log.Entries.clear();
  menu->Popup(300, 200);
  TKeyInjector::KeyStroke('M');
  ASSERT_NE(window->ChildMenu(), nullptr);
  menu->Items()->Items(menu->Items()->Count() - 1)->SetVisible(false);
  EXPECT_EQ(window->ChildMenu(), nullptr);
  EXPECT_TRUE(window->Visible());
  TKeyInjector::KeyStroke(VK_ESCAPE);
}

TEST_F(MenuWindowsTest, AMenuNearTheScreensEdgeOpensTheOtherWayInsideTheWorkArea) {
  fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1040), true, 96}});
  TPopupMenu* menu = NewPadMenu();
  struct TCase {
    TPoint At;
    TPopupAlignment Alignment;
    TPoint Expected;  // the window's top left; W and H stand for its size
  };
  menu->Popup(0, 0);
  const int w = menu->Window()->Width();
  const int h = menu->Window()->Height();
  menu->Window()->CloseMenu();
  const std::vector<TCase> cases = {
      {Point(500, 400), paLeft, Point(500, 400)},
      {Point(500, 400), paRight, Point(500 - w, 400)},
      {Point(500, 400), paCenter, Point(500 - w / 2, 400)},
      {Point(1910, 1030), paLeft, Point(1910 - w, 1030 - h)},
      {Point(5, 400), paRight, Point(0, 400)},
  };
  for (const TCase& c : cases) {
    menu->Alignment = c.Alignment;
    menu->Popup(c.At.X, c.At.Y);
    EXPECT_EQ(Point(menu->Window()->Left(), menu->Window()->Top()), c.Expected) << c.At.X << "," << c.At.Y;
    menu->Window()->CloseMenu();
  }
}

TEST_F(MenuWindowsTest, AToolBarsDropDownButtonDropsItsMenuBelowItself) {
  auto* bar = new TToolBar(form);
  bar->SetParent(form);
  auto* button = new TToolButton(form);
  button->SetStyle(tbsDropDown);
  button->SetCaption(u"Send");
  button->SetParent(bar);
  auto* menu = new TPopupMenu(form);
  NewItem(menu->Items(), u"By &mail");
  NewItem(menu->Items(), u"To &disk");
  button->SetDropdownMenu(menu);
  const TRect item = bar->ItemRect(0);
  const TPoint arrow = bar->ClientToScreen(Point(item.Right - 3, item.Top + item.Height() / 2));
  TMouseInjector::Click(arrow);
  TMenuWindow* window = menu->Window();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->Visible());
  EXPECT_EQ(Point(window->Left(), window->Top()),
            bar->ClientToScreen(Point(button->Left(), button->Top() + button->Height())));
  // The button's own release went to the menu, which chose nothing by it.
  TKeyInjector::KeyStroke(VK_UP);
  TKeyInjector::KeyStroke(VK_RETURN);
  EXPECT_EQ(log.Entries, (std::vector<String>{u"click To &disk"}));
}

// An open popup menu over its form, painted as a person sees it at 96 and 144 pixels per inch:
// the picture grows to hold the menu, whose items grow with the density. KX_RENDER_KEEP names a
// folder to keep the pictures in.
TEST_F(MenuWindowsTest, AnOpenPopupMenuRendersOverItsFormAtTwoDensities) {
  TPopupMenu* menu = NewPadMenu();
  menu->Items()->Items(0)->SetChecked(true);
  int itemHeight96 = 0;
  for (const int ppi : {96, 144}) {
    SCOPED_TRACE(ppi);
    fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1040), true, ppi}});
    form->SetCaption(u"Statements");
    // Near the form's right edge: the menu reaches beyond it.
    const TPoint at = pad->ClientToScreen(Point(295, 150));
    TMouseInjector::Down(mbRight, at);
    TMouseInjector::Up(mbRight, at);
    TMenuWindow* window = menu->Window();
    ASSERT_TRUE(window->Visible());
    TKeyInjector::KeyStroke(VK_DOWN);
    if (ppi == 96)
      itemHeight96 = window->ItemRect(0).Height();
    else
      EXPECT_GE(window->ItemRect(0).Height() * 2, itemHeight96 * 3 - 2);
    const char* keep = std::getenv("KX_RENDER_KEEP");
    const std::string name = "kx-popup-menu-" + std::to_string(ppi) + ".png";
    const std::string file =
        ((keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) / name).string();
    RenderFormToPng(*form, String(file.begin(), file.end()));
    cairo_surface_t* picture = cairo_image_surface_create_from_png(file.c_str());
    ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(picture), window->Left() + window->Width() - form->Left());
    // The selected item in the highlight colour, where the menu lies on the picture.
    const TRect item = window->ItemRect(0);
    const int x = window->Left() - form->Left() + item.Right - 4;
    const int y = window->Top() - form->Top() + item.Top + 2;
    const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(picture) +
                                                             y * cairo_image_surface_get_stride(picture));
    EXPECT_EQ(row[x] | 0xFF000000u, ColorToPixel(ColorToRGB(clHighlight)));
    cairo_surface_destroy(picture);
    if (keep == nullptr) std::filesystem::remove(file);
    TKeyInjector::KeyStroke(VK_ESCAPE);
  }
}

// A density change scales the form under whatever floats beside it: every popup closes first,
// never left at the old density's size over another part of the form, and opens again at the new
// one when asked.
TEST_F(MenuWindowsTest, EveryOpenPopupClosesAtADensityChangeAndOpensAgainAtTheNewOne) {
  TPopupMenu* menu = NewPadMenu();
  auto* combo = new TComboBox(form);
  combo->SetParent(form);
  combo->SetBounds(10, 220, 150, 23);
  combo->SetStyle(csDropDownList);
  for (const char16_t* item : {u"Jeden", u"Dva", u"Tri"}) combo->AddItem(item);
  const auto rightClick = [&] {
    const TPoint at = pad->ClientToScreen(Point(150, 100));
    TMouseInjector::Down(mbRight, at);
    TMouseInjector::Up(mbRight, at);
  };
  const struct {
    const char* Name;
    std::function<void()> Open;
    std::function<bool()> Shown;
  } cases[] = {
      {"a context menu", rightClick, [&] { return menu->Window() != nullptr && menu->Window()->Visible(); }},
      {"a context menu's sub-menu",
       [&] {
         rightClick();
         TKeyInjector::KeyStroke(u'M');
       },
       [&] {
         TMenuWindow* window = menu->Window();
         return window != nullptr && window->ChildMenu() != nullptr && window->ChildMenu()->Visible();
       }},
      {"a dropped list",
       [&] {
         combo->SetFocus();
         TKeyInjector::KeyStroke(VK_F4);
       },
       [&] { return combo->DroppedDown(); }},
  };
  int pixelsPerInch = 96;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    pad->SetFocus();
    c.Open();
    ASSERT_TRUE(c.Shown());
    pixelsPerInch = pixelsPerInch == 96 ? 144 : 96;
    fBackend.ChangeMonitors({TMonitorInfo{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1040), true, pixelsPerInch}});
    ASSERT_EQ(form->PixelsPerInch(), pixelsPerInch);
    EXPECT_FALSE(c.Shown()) << "still open after the change to " << pixelsPerInch;
    for (TWinControl* window : TopLevelControls())
      EXPECT_FALSE(window->IsPopupWindow() && window->Visible()) << StringToUtf8(window->ClassName()) << " still shown";
    c.Open();
    EXPECT_TRUE(c.Shown()) << "not opened again at " << pixelsPerInch;
    TKeyInjector::KeyStroke(VK_ESCAPE);
    TKeyInjector::KeyStroke(VK_ESCAPE);
  }
}

class MainMenuBarTest : public MenuWindowsTest {
 protected:
  void SetUp() override {
    MenuWindowsTest::SetUp();
    mainMenu = new TMainMenu(form);
    TMenuItem* file = NewItem(mainMenu->Items(), u"&File");
    NewItem(file, u"&Open");
    NewItem(file, u"-");
    NewItem(file, u"E&xit");
    TMenuItem* edit = NewItem(mainMenu->Items(), u"&Edit");
    NewItem(edit, u"&Copy");
    form->SetMenu(mainMenu);
    pad->SetFocus();
    log.Entries.clear();
  }
  TPoint BarPoint(int AIndex) {
    const TRect rect = MenuBarItemRects(*form).at(static_cast<std::size_t>(AIndex));
    return Point(form->Left() + (rect.Left + rect.Right) / 2, form->Top() + (rect.Top + rect.Bottom) / 2);
  }
  TMainMenu* mainMenu = nullptr;
};

TEST_F(MainMenuBarTest, TheBarShowsItsCaptionsAndAClickOnAnItemDropsItDown) {
  // The captions are drawn on the bar's strip, the open item in the highlight colour.
  auto picture = [&] {
    auto context = TDeviceContext::Create(form->Width(), form->Height());
    form->PaintTo(context.get(), 0, 0);
    return context;
  };
  const TRect file = MenuBarItemRects(*form).at(0);
  ASSERT_FALSE(file.IsEmpty());
  auto countOf = [&](TDeviceContext& AContext, TColor AColor) {
    int count = 0;
    for (int y = file.Top; y < file.Bottom; ++y)
      for (int x = file.Left; x < file.Right; ++x)
        if (PixelToColor(AContext.Surface().RawPixel(x, y)) == ColorToRGB(AColor)) ++count;
    return count;
  };
  auto closed = picture();
  EXPECT_GT(countOf(*closed, clMenuText), 10);
  EXPECT_EQ(countOf(*closed, clHighlight), 0);

  TMouseInjector::Click(BarPoint(0));
  TMenuWindow* dropDown = form->MenuBarDropDown();
  ASSERT_NE(dropDown, nullptr);
  ASSERT_TRUE(dropDown->Visible());
  EXPECT_EQ(form->MenuBarOpenIndex(), 0);
  EXPECT_EQ(Point(dropDown->Left(), dropDown->Top()), Point(form->Left() + file.Left, form->Top() + file.Bottom));
  EXPECT_GT(countOf(*picture(), clHighlight), 100);
  EXPECT_EQ(pad->ClientMouse, 0);
  // The pointer on the next bar item opens that one; a click on an item runs it.
  TMouseInjector::Move(BarPoint(1));
  EXPECT_EQ(form->MenuBarOpenIndex(), 1);
  EXPECT_EQ(dropDown->ParentItem(), mainMenu->Items()->Items(1));
  TMouseInjector::Click(ItemPoint(dropDown, 0));
  EXPECT_FALSE(dropDown->Visible());
  EXPECT_EQ(form->MenuBarOpenIndex(), -1);
  EXPECT_EQ(log.Entries, (std::vector<String>{u"click &Copy"}));
  // A second click on the open item closes it.
  TMouseInjector::Click(BarPoint(0));
  EXPECT_TRUE(dropDown->Visible());
  TMouseInjector::Click(BarPoint(0));
  EXPECT_FALSE(dropDown->Visible());
  EXPECT_EQ(pad->ClientMouse, 0);
}

TEST_F(MainMenuBarTest, AltAndALetterOrF10OpenTheBarAndTheArrowsWalkIt) {
  struct TCase {
    const char* Name;
    std::function<void()> Keys;
    int OpenIndex;
    std::vector<String> Log;
  };
  const std::vector<TCase> cases = {
      {"Alt+E, Enter",
       [] {
         TKeyInjector::KeyStroke('E', {ssAlt});
         TKeyInjector::KeyStroke(VK_RETURN);
       },
       -1,
       {u"click &Copy"}},
      {"Alt+F, x",
       [] {
         TKeyInjector::KeyStroke('F', {ssAlt});
         TKeyInjector::KeyStroke('X');
       },
       -1,
       {u"click E&xit"}},
      {"F10", [] { TKeyInjector::KeyStroke(VK_F10); }, 0, {}},
      {"F10, Right",
       [] {
         TKeyInjector::KeyStroke(VK_F10);
         TKeyInjector::KeyStroke(VK_RIGHT);
       },
       1,
       {}},
      {"F10, Left (round the end)",
       [] {
         TKeyInjector::KeyStroke(VK_F10);
         TKeyInjector::KeyStroke(VK_LEFT);
       },
       1,
       {}},
      {"F10, Right, Right, Down, Enter",
       [] {
         TKeyInjector::KeyStroke(VK_F10);
         TKeyInjector::KeyStroke(VK_RIGHT);
         TKeyInjector::KeyStroke(VK_RIGHT);
         TKeyInjector::KeyStroke(VK_DOWN);
         TKeyInjector::KeyStroke(VK_RETURN);
       },
       -1,
       {u"click E&xit"}},
      {"F10, Escape",
       [] {
         TKeyInjector::KeyStroke(VK_F10);
         TKeyInjector::KeyStroke(VK_ESCAPE);
       },
       -1,
       {}},
      {"Alt+Q (no such item)", [] { TKeyInjector::KeyStroke('Q', {ssAlt}); }, -1, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    log.Entries.clear();
    c.Keys();
    EXPECT_EQ(form->MenuBarOpenIndex(), c.OpenIndex);
    EXPECT_EQ(log.Entries, c.Log);
    if (form->MenuBarDropDown() != nullptr) form->MenuBarDropDown()->CloseMenu();
    EXPECT_EQ(KeyboardGrab(), nullptr);
  }
}

}  // namespace
}  // namespace kx::test
