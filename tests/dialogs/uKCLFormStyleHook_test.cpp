#include "dialogs/uKCLFormStyleHook.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "DialogsTestSupport.h"
#include "controls/uTollanStylesACe.h"
#include "dialogs/KxDialogsStartup.h"
#include "dialogs/uKCLForm.h"
#include "platform/gfx/CustomStyles.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Themes.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Messages.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/ui/StdCtrls.h"

namespace kx::test {
namespace {

// A hook that remembers how often it asked for the frame to be repainted.
class CountingFormHook : public TKCLFormStyleHook {
 public:
  using TKCLFormStyleHook::TKCLFormStyleHook;
  static const TStyleHookClassInfo* Class() {
    static const TStyleHookClassInfo info{u"CountingFormHook",
                                          [](TWinControl* AControl) -> TStyleHook* { return new CountingFormHook(AControl); }};
    return &info;
  }
  TStyleHookClass HookClass() const override { return Class(); }
  int NCInvalidations = 0;

 protected:
  void InvalidateNC() override {
    ++NCInvalidations;
    TKCLFormStyleHook::InvalidateNC();
  }
};

// A form that counts the dialog characters reaching it.
class CharCountingForm : public TKCLForm {
 public:
  using TKCLForm::TKCLForm;
  int DialogChars = 0;

 protected:
  void Dispatch(TMessage& AMessage) override {
    if (AMessage.Msg == CM_DIALOGCHAR) ++DialogChars;
    TKCLForm::Dispatch(AMessage);
  }
};

class FormStyleHookTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    static const char kStyle[] =
        "[Style]\r\nName=Maker test\r\n"
        "[SystemColors]\r\nclBtnFace=$00F2F2F2\r\nclActiveCaption=$00804020\r\nclInactiveCaption=$00A08060\r\n"
        "clCaptionText=$00FFFFFF\r\nclMenuBar=$00E8E8E8\r\nclMenuText=$00202020\r\nclWindowText=$00202020\r\n";
    TBytesStream stream(TBytes(kStyle, kStyle + sizeof kStyle - 1));
    fStyle.LoadFromStream(stream);
  }
  void TearDown() override {
    TStyleManager::SystemStyle().SetEnabled(true);
    for (const char16_t* name : {u"TForm", u"TKCLForm"}) TStyleEngine::UnRegisterStyleHook(name, fHookClass);
    DialogsTest::TearDown();
  }
  void UseMakersStyle(TStyleHookClass AHookClass = TKCLFormStyleHook::Class()) {
    fHookClass = AHookClass;
    for (const char16_t* name : {u"TForm", u"TKCLForm"}) TStyleEngine::RegisterStyleHook(name, fHookClass);
    TStyleManager::SetStyle(&fStyle);
  }
  // The form, with a main menu of these items when there are any (and an empty menu for an
  // empty list), its hook made afterwards as the style engine makes it.
  template <class TFormClass = TKCLForm>
  std::unique_ptr<TFormClass> MakeForm(const String& ACaption = u"Platby",
                                       std::initializer_list<const char16_t*> AMenuItems = {}, bool AMenu = false,
                                       TFormStyle AFormStyle = fsNormal) {
    auto form = std::make_unique<TFormClass>(nullptr);
    form->SetBounds(40, 40, 360, 220);
    form->SetCaption(ACaption);
    form->SetFormStyle(AFormStyle);
    if (AMenu || AMenuItems.size() > 0) {
      auto* menu = new TMainMenu(form.get());
      for (const char16_t* caption : AMenuItems) {
        auto* item = new TMenuItem(menu);
        item->SetCaption(caption);
        item->OnClick = TNotifyEvent::Of<&FormStyleHookTest::MenuClicked>(this);
        menu->Items()->Add(item);
      }
      form->SetMenu(menu);
    }
    form->Perform(CM_STYLECHANGED);
    return form;
  }
  void MenuClicked(void*) { ++fMenuClicks; }
  int fMenuClicks = 0;
  static TKCLFormStyleHook* HookOf(TWinControl& AControl) {
    return dynamic_cast<TKCLFormStyleHook*>(AControl.StyleHook());
  }
  static std::shared_ptr<TDeviceContext> Paint(TWinControl& AControl) {
    auto context = TDeviceContext::Create(AControl.Width(), AControl.Height());
    AControl.PaintTo(context.get(), 0, 0);
    return context;
  }
  void Render(TWinControl& AControl, const char* AName) {
    const char* keep = std::getenv("KX_RENDER_KEEP");
    const std::string file = (keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) /
                             (std::string("kx-dialogs-") + AName + ".png");
    RenderFormToPng(AControl, String(file.begin(), file.end()));
    EXPECT_TRUE(std::filesystem::exists(file));
  }
  TCustomStyle fStyle;
  TStyleHookClass fHookClass = nullptr;
};

// The dialogs layer's start-up puts its hook into the style manager's form-hook slot and takes
// it out again when finalised.
TEST_F(FormStyleHookTest, InstalledAsTheFormHook) {
  EXPECT_EQ(KCLFormStyleHookClass(), TKCLFormStyleHook::Class());
  FinalizeKxDialogs();
  EXPECT_EQ(KCLFormStyleHookClass(), nullptr);
  InitializeKxDialogs();
  EXPECT_EQ(KCLFormStyleHookClass(), TKCLFormStyleHook::Class());
}

// The borders by density, state and frame; the offsets of a maximized frame.
TEST_F(FormStyleHookTest, BorderSizes) {
  struct Case {
    const char* name;
    int ppi;
    bool systemStyleEnabled;
    TFormBorderStyle border;
    TFormStyle formStyle;
    TWindowState state;
    bool minimizedFromMaximized;
    TRect expected;
    int xOffset;
    int yOffset;
  };
  const Case cases[] = {
      {"normal at 96", 96, true, bsSizeable, fsNormal, wsNormal, false, TRect{4, 27, 4, 4}, 0, 0},
      {"normal at 144 scales the frame", 144, true, bsSizeable, fsNormal, wsNormal, false, TRect{6, 41, 6, 6}, 0, 0},
      {"maximized at 96", 96, true, bsSizeable, fsNormal, wsMaximized, false, TRect{8, 34, 8, 8}, 8, 7},
      {"maximized at 144", 144, true, bsSizeable, fsNormal, wsMaximized, false, TRect{11, 51, 11, 11}, 11, 10},
      {"maximized, system style off, sizeable", 96, false, bsSizeable, fsNormal, wsMaximized, false, TRect{4, 30, 4, 4}, 4, 3},
      {"maximized, system style off, dialog", 96, false, bsDialog, fsNormal, wsMaximized, false, TRect{3, 26, 3, 3}, 3, 2},
      {"maximized tool window", 96, true, bsToolWindow, fsNormal, wsMaximized, false, TRect{8, 25, 8, 8}, 8, 7},
      {"minimized from maximized", 96, true, bsSizeable, fsNormal, wsMinimized, true, TRect{8, 34, 8, 8}, 0, 0},
      {"minimized from normal", 96, true, bsSizeable, fsNormal, wsMinimized, false, TRect{4, 27, 4, 4}, 0, 0},
      {"maximized MDI child", 96, true, bsSizeable, fsMDIChild, wsMaximized, false, TRect{8, 31, 8, 8}, 0, 0},
      {"no border", 144, true, bsNone, fsNormal, wsMaximized, false, TRect{}, 0, 0},
  };
  UseMakersStyle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStyleManager::SystemStyle().SetEnabled(c.systemStyleEnabled);
    auto form = MakeForm();
    form->SetBorderStyle(c.border);
    form->SetFormStyle(c.formStyle);
    form->SetPixelsPerInch(c.ppi);
    if (c.minimizedFromMaximized) form->SetWindowState(wsMaximized);
    form->SetWindowState(c.state);
    TKCLFormStyleHook hook(form.get());
    hook.SetXOffset(99);
    hook.SetYOffset(99);
    const TRect border = hook.GetBorderSize();
    EXPECT_EQ(border.Left, c.expected.Left);
    EXPECT_EQ(border.Top, c.expected.Top);
    EXPECT_EQ(border.Right, c.expected.Right);
    EXPECT_EQ(border.Bottom, c.expected.Bottom);
    EXPECT_EQ(hook.GetXOffset(), c.border == bsNone ? 99 : c.xOffset);
    EXPECT_EQ(hook.GetYOffset(), c.border == bsNone ? 99 : c.yOffset);
  }
}

// A form keeps its menu-bar strip only when it has a main menu with items and is no MDI child.
TEST_F(FormStyleHookTest, MenuBarStripOnlyWithItems) {
  UseMakersStyle();
  struct Case {
    const char* name;
    std::initializer_list<const char16_t*> items;
    TFormStyle formStyle;
    bool keepsBar;
  };
  const Case cases[] = {{"menu with items", {u"&Soubor", u"Ú&pravy"}, fsNormal, true},
                        {"menu without items", {}, fsNormal, false},
                        {"MDI child with items", {u"&Soubor"}, fsMDIChild, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto form = MakeForm(u"Platby", c.items, true, c.formStyle);
    // A hook made while the form had a menu starts with a bar; the frame calculation decides.
    TKCLFormStyleHook* hook = HookOf(*form);
    ASSERT_NE(hook, nullptr);
    ASSERT_NE(hook->GetMainMenuBarHook(), nullptr);
    form->Perform(WM_NCCALCSIZE);
    EXPECT_EQ(hook->GetMainMenuBarHook() != nullptr, c.keepsBar);
    EXPECT_EQ(form->HasMenuBar(), c.items.size() > 0);
  }
}

// Menu accelerators: only a character typed with Alt opens the menu bar's item; without Alt the
// character goes on to the form (its buttons' accelerators).
TEST_F(FormStyleHookTest, AcceleratorsOnlyWithAlt) {
  UseMakersStyle();
  struct Case {
    const char* name;
    std::uint16_t key;
    TShiftState shift;
    int clicks;
    int reachesForm;
  };
  const Case cases[] = {{"letter alone", 'S', {}, 0, 1},
                        {"Alt+letter", 'S', TShiftState{ssAlt}, 1, 0},
                        {"Alt+letter of no item", 'X', TShiftState{ssAlt}, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fMenuClicks = 0;
    auto form = MakeForm<CharCountingForm>(u"Platby", {u"&Soubor", u"Ú&pravy"});
    ASSERT_NE(HookOf(*form), nullptr);
    // A button has the focus: it takes no characters, so even a plain letter is a dialog character.
    auto* button = new TButton(form.get());
    button->SetParent(form.get());
    button->SetCaption(u"Zavrieť");
    form->Show();
    button->SetFocus();
    TKeyInjector::KeyStroke(c.key, c.shift);
    EXPECT_EQ(fMenuClicks, c.clicks);
    EXPECT_EQ(form->DialogChars, c.reachesForm);
  }
}

// A new caption reaches the form and repaints the frame at once, except while the form is being
// shown (the showing paints it anyway).
TEST_F(FormStyleHookTest, CaptionChangeRepaintsFrame) {
  UseMakersStyle(CountingFormHook::Class());
  auto form = MakeForm();
  auto* hook = dynamic_cast<CountingFormHook*>(form->StyleHook());
  ASSERT_NE(hook, nullptr);
  const String caption = u"Příkazy k úhradě";
  const int before = hook->NCInvalidations;
  const LRESULT result = form->Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(caption.c_str()));
  EXPECT_EQ(form->Caption(), caption);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(hook->NCInvalidations, before + 1);

  struct ShowListener {
    TKCLForm* form;
    CountingFormHook* hook;
    int duringShow = -1;
    void Shown(void*) {
      const int at = hook->NCInvalidations;
      form->Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"Ve zobrazení"));
      duringShow = hook->NCInvalidations - at;
    }
  } listener{form.get(), hook};
  form->OnShow = TNotifyEvent::Of<&ShowListener::Shown>(&listener);
  form->Show();
  EXPECT_EQ(listener.duringShow, 0);
  EXPECT_EQ(form->Caption(), u"Ve zobrazení");
}

// The caption buttons' hot look: hovering a normal frame, or pressing on a maximized one,
// repaints the frame and leaves the message to the form.
TEST_F(FormStyleHookTest, HoverRepaintsFrame) {
  UseMakersStyle(CountingFormHook::Class());
  struct Case {
    const char* name;
    TWindowState state;
    std::uint32_t msg;
    int repaints;
  };
  const Case cases[] = {{"hit test, normal", wsNormal, WM_NCHITTEST, 1},
                        {"mouse move, normal", wsNormal, WM_NCMOUSEMOVE, 1},
                        {"press, normal", wsNormal, WM_NCLBUTTONDOWN, 0},
                        {"press, maximized", wsMaximized, WM_NCLBUTTONDOWN, 1},
                        {"hit test, maximized", wsMaximized, WM_NCHITTEST, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto form = MakeForm();
    form->SetWindowState(c.state);
    auto* hook = dynamic_cast<CountingFormHook*>(form->StyleHook());
    ASSERT_NE(hook, nullptr);
    TMessage message = MakeMessage(c.msg);
    EXPECT_FALSE(hook->HandleMessage(message));
    EXPECT_EQ(hook->NCInvalidations, c.repaints);
  }
}

// Under the maker's style a form that suppresses icon and title shows a caption bar all in the
// colour of its frame; with the system style it looks like any form.
TEST_F(FormStyleHookTest, SuppressIconAndTitle) {
  auto plainSystem = MakeForm();
  auto suppressedSystem = MakeForm();
  suppressedSystem->SetSuppressIconAndTitle(true);
  auto a = Paint(*plainSystem);
  auto b = Paint(*suppressedSystem);
  for (int y = 0; y < plainSystem->Height(); y += 3)
    for (int x = 0; x < plainSystem->Width(); x += 3) ASSERT_EQ(a->Surface().RawPixel(x, y), b->Surface().RawPixel(x, y)) << x << "," << y;

  UseMakersStyle();
  // The colour is probed at a point scaled to the screen's density.
  for (const int ppi : {96, 144}) {
    SCOPED_TRACE(ppi);
    SetPixelsPerInch(ppi);
    auto plain = MakeForm();
    auto suppressed = MakeForm();
    suppressed->SetSuppressIconAndTitle(true);
    suppressed->Perform(CM_STYLECHANGED);
    TKCLFormStyleHook* hook = HookOf(*suppressed);
    ASSERT_NE(hook, nullptr);
    auto painted = Paint(*suppressed);
    auto plainPainted = Paint(*plain);
    const std::uint32_t frame = painted->Surface().RawPixel(7, 7);
    EXPECT_EQ(frame, plainPainted->Surface().RawPixel(7, 7));
    EXPECT_TRUE(frame == ColorToPixel(0x804020) || frame == ColorToPixel(0xA08060));
    // Title and icon are gone: from the left edge to the first caption button only the frame colour.
    const TRect caption = hook->GetCaptionRect();
    // Close, maximize and minimize buttons stand at the right end.
    const int firstButton = caption.Right - 2 - 3 * (caption.Height() - 4 + 2);
    int differentPlain = 0;
    for (int y = caption.Top; y < caption.Bottom; ++y)
      for (int x = 0; x < firstButton; ++x) {
        ASSERT_EQ(painted->Surface().RawPixel(x, y), frame) << x << "," << y;
        if (plainPainted->Surface().RawPixel(x, y) != frame) ++differentPlain;
      }
    EXPECT_GT(differentPlain, 0) << "the plain form shows its icon and title";
    // The frame along the sides and the bottom is in the caption colour too.
    const int edge = suppressed->NonClientEdges().Left;
    for (int y = caption.Bottom; y < suppressed->Height(); y += 5) {
      EXPECT_EQ(painted->Surface().RawPixel(edge - 1, y), frame);
      EXPECT_EQ(painted->Surface().RawPixel(suppressed->Width() - edge, y), frame);
    }
    EXPECT_EQ(painted->Surface().RawPixel(suppressed->Width() / 2, suppressed->Height() - edge), frame);
  }
}

TEST_F(FormStyleHookTest, RenderedUnderMakersStyle) {
  for (const int ppi : {96, 144}) {
    SetPixelsPerInch(ppi);
    UseMakersStyle();
    auto form = MakeForm(u"Platby", {u"&Soubor", u"Ú&pravy", u"&Nápověda"});
    auto* button = new TButton(form.get());
    button->SetParent(form.get());
    button->SetBounds(16, 16, 100, 28);
    button->SetCaption(u"OK");
    form->Show();
    form->Perform(WM_NCCALCSIZE);
    ASSERT_NE(HookOf(*form)->GetMainMenuBarHook(), nullptr);
    Render(*form, ppi == 96 ? "form-hook-96" : "form-hook-144");

    auto suppressed = MakeForm(u"Bez titulku");
    suppressed->SetSuppressIconAndTitle(true);
    suppressed->Show();
    Render(*suppressed, ppi == 96 ? "form-hook-suppressed-96" : "form-hook-suppressed-144");
    TStyleManager::SetStyle(u"Windows");
  }
}

}  // namespace
}  // namespace kx::test
