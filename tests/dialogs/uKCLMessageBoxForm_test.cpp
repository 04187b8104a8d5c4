#include "dialogs/uKCLMessageBoxForm.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "DialogsTestSupport.h"
#include "controls/iDPIScaling.h"
#include "controls/uImageListACe.h"
#include "controls/uKCLButton.h"
#include "controls/uKCLImage.h"
#include "controls/uKCLImageList.h"
#include "controls/uKCLLabel.h"
#include "controls/uKCLPanel.h"
#include "controls/uKCLSpeedButton.h"
#include "dialogs/uDialogWaitWinBoard.h"
#include "app/iTollanStyleManagerACe.h"
#include "platform/gfx/CustomStyles.h"
#include "platform/gfx/Fonts.h"
#include "platform/gfx/Themes.h"
#include "platform/gfx/TextLayout.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/SystemServices.h"
#include "platform/ui/WindowFunctions.h"

namespace kx::test {
namespace {

String Dashes() { return String(27, u'-') + u"\r\n"; }

std::vector<TKCLButton*> BarButtons(TKCLMessageBoxForm& AForm) {
  std::vector<TKCLButton*> result;
  for (int i = 0; i < AForm.ComponentCount(); ++i)
    if (auto* button = dynamic_cast<TKCLButton*>(AForm.Components(i))) result.push_back(button);
  return result;
}

String ClipboardText() {
  std::vector<std::uint8_t> bytes;
  if (!OpenClipboard(0)) return u"<closed>";
  GetClipboardData(CF_UNICODETEXT, bytes);
  CloseClipboard();
  String text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  if (!text.empty() && text.back() == 0) text.pop_back();
  return text;
}

class MessageBoxFormTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    fInteractive = MakeRef<FakeInteractive>();
    SetApplicationContext(MakeRef<FakeContext>(fInteractive));
    SetTextMetricProvider(std::make_shared<TFixedTextMetrics>());
    ClearRecordedBeeps();
    ResetClipboard();
  }
  void TearDown() override {
    SetTextMetricProvider(nullptr);
    FinalizeThreadWaitWin();
    SetApplicationContext(nullptr);
    ResetWindowFunctions();
    DialogsTest::TearDown();
  }
  std::unique_ptr<TKCLMessageBoxForm> Make(TMsgDlgButtons AButtons, std::int32_t ADefault = 0,
                                           const String& AText = u"Text", const String& AAdvanced = String(),
                                           TMsgDlgType AType = mdInformation, TMsgDlgParams AParams = {}) {
    return std::make_unique<TKCLMessageBoxForm>(u"Cap", AText, AAdvanced, AType, AButtons, ADefault, AParams, 0);
  }
  void Render(TCustomForm& AForm, const char* AName) {
    const char* keep = std::getenv("KX_RENDER_KEEP");
    const std::string file = (keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) /
                             (std::string("kx-dialogs-") + AName + ".png");
    AForm.Show();
    RenderFormToPng(AForm, String(file.begin(), file.end()));
    EXPECT_TRUE(std::filesystem::exists(file));
  }
  Ref<FakeInteractive> fInteractive;
};

// The image-list service with one strip under the message-box name, image i filled with its own
// colour; it counts the asking.
class MessageBoxStrip : public TInterfacedObject, public IKxImageListACe {
  KX_IMPLEMENTS(TInterfacedObject, IKxImageListACe)
 public:
  static TColor ColourOf(int AIndex) { return static_cast<TColor>(0x102030 * (AIndex + 1)); }
  explicit MessageBoxStrip(int ACount) : fList(std::make_unique<TKCLImageList>(nullptr)) {
    fList->SetSize(32, 32);
    for (int i = 0; i < ACount; ++i) {
      TBitmap image;
      image.SetSize(32, 32);
      image.Canvas().Brush().SetColor(ColourOf(i));
      image.Canvas().FillRect(Rect(0, 0, 32, 32));
      fList->Add(&image, nullptr);
    }
  }
  void Lock() override {}
  void Unlock() override {}
  void RegisterImageList(StringView, TKCLImageList*, int, TColor) override {}
  int ImageListCount() override { return 1; }
  bool ImageListExists(StringView AName) override { return AName == u"MessageBoxTypeImages"; }
  TKCLImageList* GetImageList(StringView AName) override {
    Asked.emplace_back(AName);
    return AName == u"MessageBoxTypeImages" ? fList.get() : nullptr;
  }
  void DeleteImageList(StringView) override {}
  void ReLoadComponentImages() override {}
  int GetGlyphCount(StringView) override { return 1; }
  void FillImageListWithImages(TKCLImageList*, StringView, const std::vector<std::uint8_t>&) override {}
  void SetColorForACL(int) override {}
  std::vector<String> Asked;

 private:
  std::unique_ptr<TKCLImageList> fList;
};

// Under a style of its own the icon is the type's image of the service's strip; a strip too
// short for the type leaves the icon empty (all transparent), as does a missing service. Without
// such a style the strip is not asked for.
TEST_F(MessageBoxFormTest, StyledIconsComeFromTheMessageBoxStrip) {
  const TColor transparent = 0xFF00FF;
  const auto centre = [](TGraphic& AIcon) {
    auto* bitmap = dynamic_cast<TBitmap*>(&AIcon);
    return bitmap != nullptr ? bitmap->Canvas().Pixel(16, 16) : TColor(0x123456);
  };
  auto strip = MakeRef<MessageBoxStrip>(4);
  SetApplicationContext(MakeRef<ImageListContext>(fInteractive, strip.get()));

  auto unstyled = TKCLMessageBoxForm::CreateIcon(mdError);
  EXPECT_TRUE(strip->Asked.empty());
  EXPECT_NE(centre(*unstyled), transparent);

  static const char kStyle[] = "[Style]\r\nName=Maker test\r\n[SystemColors]\r\nclBtnFace=$00F2F2F2\r\n";
  TCustomStyle style;
  TBytesStream stream(TBytes(kStyle, kStyle + sizeof kStyle - 1));
  style.LoadFromStream(stream);
  TStyleManager::SetStyle(&style);
  ASSERT_FALSE(StyleServices().IsSystemStyle());
  const struct {
    TMsgDlgType Type;
    TColor Centre;
  } cases[] = {{mdError, MessageBoxStrip::ColourOf(0)},       {mdWarning, MessageBoxStrip::ColourOf(1)},
               {mdConfirm, MessageBoxStrip::ColourOf(2)},     {mdInformation, MessageBoxStrip::ColourOf(3)},
               {mdExclamation, transparent}, {mdStop, transparent}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Type));
    auto icon = TKCLMessageBoxForm::CreateIcon(c.Type);
    EXPECT_EQ(icon->Width(), 32);
    EXPECT_EQ(icon->Height(), 32);
    EXPECT_EQ(centre(*icon), c.Centre);
    EXPECT_TRUE(icon->Transparent());
  }
  EXPECT_EQ(strip->Asked, std::vector<String>(6, u"MessageBoxTypeImages"));

  // The form shows the strip's icon.
  auto form = Make(mdbOk, 0, u"Text", String(), mdWarning);
  EXPECT_EQ(form->IconImage()->Width(), 32);
  EXPECT_EQ(std::count(strip->Asked.begin(), strip->Asked.end(), u"MessageBoxTypeImages"), 7);

  SetApplicationContext(MakeRef<FakeContext>(fInteractive));
  EXPECT_EQ(centre(*TKCLMessageBoxForm::CreateIcon(mdError)), transparent);
  TStyleManager::Reset();
}

// The copy button at the bar's left shows the copy glyph of the button strip, and a click on it
// copies the box, also when no strip service is there to give the glyph.
TEST_F(MessageBoxFormTest, TheCopyButtonIsDrawnAndCopiesOnAClick) {
  auto registry = MakeRef<TKxImageListACe>();
  for (const bool withService : {true, false}) {
    SCOPED_TRACE(withService);
    if (withService) {
      SetApplicationContext(MakeRef<ImageListContext>(fInteractive, static_cast<IKxImageListACe*>(registry.get())));
      registry->Init(ApplicationContext());
    } else {
      SetApplicationContext(MakeRef<FakeContext>(fInteractive));
    }
    auto form = Make(mdbOk, 0, u"Text");
    TKCLSpeedButton* copy = form->CopyButton();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Width(), 25);
    EXPECT_EQ(copy->Height(), 25);
    EXPECT_TRUE(copy->Visible());
    const char* name = withService ? "message-box-copy" : "message-box-copy-no-strip";
    Render(*form, name);
    const char* keep = std::getenv("KX_RENDER_KEEP");
    const std::string file = (keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) /
                             (std::string("kx-dialogs-") + name + ".png");
    TSurfaceRef image(cairo_image_surface_create_from_png(file.c_str()));
    const TRect edges = form->NonClientEdges();
    const TPoint origin = form->ScreenToClient(copy->ClientToScreen(Point(0, 0)));
    const std::uint32_t bar = image.RawPixel(edges.Left + origin.X - 2, edges.Top + origin.Y + 12);
    int ink = 0;
    for (int y = 2; y < 23; ++y)
      for (int x = 2; x < 23; ++x)
        ink += image.RawPixel(edges.Left + origin.X + x, edges.Top + origin.Y + y) != bar;
    // Without the strip service there is no glyph to show.
    if (withService)
      EXPECT_GT(ink, 20) << "the glyph's pixels differ from the bar";
    else
      EXPECT_EQ(ink, 0);
    ResetClipboard();
    TMouseInjector::Click(copy->ClientToScreen(Point(12, 12)));
    EXPECT_NE(ClipboardText().find(u"Text"), String::npos);
    form->Hide();
  }
}

// Under the maker's style with the module's own strips, the box of every type shows a drawn symbol
// (more than two colours besides the transparent one) and is painted for a person to look at.
TEST_F(MessageBoxFormTest, EveryTypeShowsTheModulesDrawnSymbol) {
  auto registry = MakeRef<TKxImageListACe>();
  auto context = MakeRef<ImageListContext>(fInteractive, static_cast<IKxImageListACe*>(registry.get()));
  SetApplicationContext(context);
  registry->Init(Ref<IKxApplicationContext>(context.get()));
  static const char kStyle[] = "[Style]\r\nName=Maker test\r\n[SystemColors]\r\nclBtnFace=$00F2F2F2\r\n";
  TCustomStyle style;
  TBytesStream stream(TBytes(kStyle, kStyle + sizeof kStyle - 1));
  style.LoadFromStream(stream);
  TStyleManager::SetStyle(&style);
  SetTextMetricProvider(nullptr);
  const struct {
    TMsgDlgType Type;
    const char* Name;
    TMsgDlgButtons Buttons;
    const char16_t* Text;
  } cases[] = {
      {mdError, "error", mdbOk, u"Súbor s platobnými príkazmi sa nepodarilo zapísať."},
      {mdWarning, "warning", mdbOkCancel, u"Zložka na presun výpisov nie je zadaná."},
      {mdConfirm, "confirm", mdbYesNo, u"Meno súboru nemá príponu. Ponechať ho tak?"},
      {mdInformation, "information", mdbOk, u"Výpis bol prijatý."},
      {mdExclamation, "exclamation", mdbOk, u"Spojenie s bankou je pomalé."},
      {mdStop, "stop", mdbOk, u"Ovládač nie je nastavený."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto icon = TKCLMessageBoxForm::CreateIcon(c.Type);
    auto* bitmap = dynamic_cast<TBitmap*>(icon.get());
    ASSERT_NE(bitmap, nullptr);
    std::set<TColor> colours;
    for (int y = 0; y < bitmap->Height(); ++y)
      for (int x = 0; x < bitmap->Width(); ++x)
        if (bitmap->Canvas().Pixel(x, y) != static_cast<TColor>(0xFF00FF)) colours.insert(bitmap->Canvas().Pixel(x, y));
    EXPECT_GT(colours.size(), 2u);
    auto form = Make(c.Buttons, 0, c.Text, String(), c.Type);
    Render(*form, (std::string("messagebox-type-") + c.Name).c_str());
  }
  SetApplicationContext(nullptr);
  registry->Dispose();
  TStyleManager::Reset();
}

TEST_F(MessageBoxFormTest, ButtonTable) {
  const struct {
    TMsgDlgBtn Kind;
    const char16_t* Caption;
    TModalResult Result;
  } cases[] = {{mbYes, u"&Áno", 6},           {mbNo, u"&Nie", 7},          {mbOK, u"OK", 1},
               {mbCancel, u"&Storno", 2},     {mbAbort, u"&Prerušiť", 3},  {mbRetry, u"&Opakovať", 4},
               {mbIgnore, u"&Ignorovať", 5},  {mbAll, u"&Všetko", 12},     {mbNoToAll, u"Ne &všetko", 13},
               {mbYesToAll, u"Áno &všetko", 14}, {mbHelp, u"Nápoveda", 0}, {mbClose, u"&Zavrieť", 8}};
  for (const auto& c : cases) {
    EXPECT_EQ(MsgDlgButtonCaption(c.Kind), c.Caption);
    EXPECT_EQ(MsgDlgButtonResult(c.Kind), c.Result);
  }
}

TEST_F(MessageBoxFormTest, SetsInOrder) {
  using V = std::vector<TMsgDlgBtn>;
  EXPECT_EQ(MessageDlgButtons(mdbOk, {}), (V{mbOK}));
  EXPECT_EQ(MessageDlgButtons(mdbOkCancel, {}), (V{mbOK, mbCancel}));
  EXPECT_EQ(MessageDlgButtons(mdbRetryCancel, {}), (V{mbRetry, mbCancel}));
  EXPECT_EQ(MessageDlgButtons(mdbYesNo, {}), (V{mbYes, mbNo}));
  EXPECT_EQ(MessageDlgButtons(mdbYesNoCancel, {}), (V{mbYes, mbNo, mbCancel}));
  EXPECT_EQ(MessageDlgButtons(mdbAbortRetryIgnore, {}), (V{mbAbort, mbRetry, mbIgnore}));
  EXPECT_EQ(MessageDlgButtons(mdbYesYesAllCancel, {mdpHelp}), (V{mbYes, mbYesToAll, mbCancel, mbHelp}));
  try {
    MessageDlgButtons(static_cast<TMsgDlgButtons>(7), {});
    FAIL() << "no assertion";
  } catch (const EAssertionFailed& E) {
    EXPECT_EQ(E.Message(), u"Assertion failure (kx/kcl/uKCLMessageBoxForm, line 201)");
  }
  try {
    TKCLMessageBoxForm::CreateIcon(static_cast<TMsgDlgType>(6));
    FAIL() << "no assertion";
  } catch (const EAssertionFailed& E) {
    EXPECT_EQ(E.Message(), u"Assertion failure (kx/kcl/uKCLMessageBoxForm, line 282)");
  }
}

TEST_F(MessageBoxFormTest, RemoveTrailingLineBreak) {
  const struct {
    const char16_t* In;
    const char16_t* Out;
  } cases[] = {{u"a\r\n", u"a"}, {u"a\r", u"a"}, {u"a\n", u"a"}, {u"a\r\n\r\n", u"a\r\n"}, {u"a\n\r", u"a\n"},
               {u"a", u"a"},     {u"", u""}};
  for (const auto& c : cases) EXPECT_EQ(RemoveTrailingLineBreak(c.In), c.Out);
}

TEST_F(MessageBoxFormTest, ButtonsAndTheDefault) {
  const struct {
    TMsgDlgButtons Set;
    std::int32_t Default;
    int DefaultIndex;  // -1: none
    // Outside 1 to the count the default stays Yes: the Yes of a set that has one, else none.
  } cases[] = {{mdbOk, 0, -1},         {mdbOk, 1, 0},        {mdbYesNoCancel, 2, 1}, {mdbYesNoCancel, 0, 0},
               {mdbYesNoCancel, 4, 0}, {mdbOkCancel, 2, 1},  {mdbOkCancel, 0, -1},   {mdbAbortRetryIgnore, 0, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Default);
    auto form = Make(c.Set, c.Default);
    const auto buttons = BarButtons(*form);
    const auto kinds = MessageDlgButtons(c.Set, {});
    ASSERT_EQ(buttons.size(), kinds.size());
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      EXPECT_EQ(buttons[i]->GetName(), Format(u"btn%d", {static_cast<std::int64_t>(i)}));
      EXPECT_EQ(buttons[i]->TabOrder(), static_cast<int>(i));
      EXPECT_EQ(buttons[i]->Caption(), MsgDlgButtonCaption(kinds[i]));
      EXPECT_EQ(buttons[i]->ModalResult(), MsgDlgButtonResult(kinds[i]));
      EXPECT_EQ(buttons[i]->Default(), static_cast<int>(i) == c.DefaultIndex);
    }
  }
  auto form = Make(mdbYesNoCancel, 2);
  EXPECT_EQ(BarButtons(*form)[1]->Caption(), u"&Nie");
  EXPECT_TRUE(BarButtons(*form)[1]->Default());
  EXPECT_EQ(form->GetName(), Format(u"MessageForm_%d", {static_cast<std::int64_t>(form->Handle())}));
}

TEST_F(MessageBoxFormTest, EscAndAltF4) {
  const struct {
    TMsgDlgButtons Set;
    TModalResult OnEsc;
    bool ExitDisabled;
  } cases[] = {{mdbOk, mrOk, false},          {mdbYesNo, mrNone, true}, {mdbYesNoCancel, mrCancel, false},
               {mdbOkCancel, mrCancel, false}, {mdbAbortRetryIgnore, mrNone, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Set));
    auto form = Make(c.Set);
    form->Show();
    form->Activate();
    std::uint16_t key = VK_ESCAPE;
    form->Perform(WM_KEYDOWN, key, 0);
    EXPECT_EQ(form->ModalResult(), c.OnEsc);
    EXPECT_EQ(form->ExitButtonDisabled(), c.ExitDisabled);
    // The system menu's close is greyed: the window manager offers no close button.
    EXPECT_EQ(SystemMenuCloseEnabled(form->Handle()), !c.ExitDisabled);
    form->SetModalResult(mrNone);
    // The title-bar close is ignored when the exit is disabled.
    bool closed = false;
    form->OnClose = [&](TObject*, TCloseAction& AAction) {
      closed = true;
      AAction = caNone;
    };
    form->Perform(WM_SYSCOMMAND, 0xF060, 0);
    EXPECT_EQ(closed, !c.ExitDisabled);
    form->OnClose = nullptr;
  }
}

TEST_F(MessageBoxFormTest, CtrlCCopiesTheWholeBox) {
  auto form = Make(mdbOk, 0, u"Súbor & dáta");
  form->CopyButton()->Click();
  const String expected = Dashes() + u"Cap\r\n" + Dashes() + u"Súbor && dáta\r\n" + Dashes() + u"OK   \r\n" + Dashes();
  EXPECT_EQ(ClipboardText(), expected);
  EXPECT_EQ(RecordedBeeps().back(), 0u);
  EXPECT_EQ(form->CopyButton()->Hint(), u"Skopírovať do schránky Ctrl+C");
  EXPECT_EQ(form->CopyButton()->Width(), 25);
  EXPECT_EQ(form->CopyButton()->Height(), 25);
  EXPECT_EQ(form->CopyButton()->ImageIndex(), 27);

  auto yesNo = Make(mdbYesNoCancel);
  EXPECT_EQ(yesNo->CopyText(), Dashes() + u"Cap\r\n" + Dashes() + u"Text\r\n" + Dashes() +
                                   u"Áno   Nie   Storno   \r\n" + Dashes());

  // The clipboard held by another program: the error box instead.
  FailClipboardOpens(1);
  form->CopyButton()->Click();
  ASSERT_FALSE(fBackend.MessageBoxCalls().empty());
  EXPECT_EQ(fBackend.MessageBoxCalls().back().Caption, u"Cap");
  EXPECT_TRUE(fBackend.MessageBoxCalls().back().Text.starts_with(u"Nepodarilo sa uložiť text do schránky."));
}

// Keys pressed on the focused button reach the box first (key preview): Alt+F4 is swallowed
// only when there is no way out, Ctrl+C copies the box and goes no further.
TEST_F(MessageBoxFormTest, AltF4AndCtrlCThroughTheFocusedButton) {
  const String okText = Dashes() + u"Cap\r\n" + Dashes() + u"Text\r\n" + Dashes() + u"OK   \r\n" + Dashes();
  const struct {
    const char* Name;
    TMsgDlgButtons Set;
    std::uint16_t Key;
    TShiftState Shift;
    bool ReachesButton;
    const char16_t* Clipboard;
  } cases[] = {
      {"Alt+F4, yes/no", mdbYesNo, VK_F4, {ssAlt}, false, u""},
      {"Alt+F4, abort/retry/ignore", mdbAbortRetryIgnore, VK_F4, {ssAlt}, false, u""},
      {"Alt+F4, OK", mdbOk, VK_F4, {ssAlt}, true, u""},
      {"Alt+F4, OK/Cancel", mdbOkCancel, VK_F4, {ssAlt}, true, u""},
      {"F4 alone, yes/no", mdbYesNo, VK_F4, {}, true, u""},
      {"Ctrl+C, OK", mdbOk, 'C', {ssCtrl}, false, nullptr},
      {"C alone, OK", mdbOk, 'C', {}, true, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetClipboard();
    auto form = Make(c.Set);
    form->Show();
    form->Activate();
    TKCLButton* button = BarButtons(*form).front();
    button->SetFocus();
    ASSERT_EQ(GetFocus(), button->Handle());
    bool reached = false;
    button->OnKeyDown = [&](TObject*, std::uint16_t& AKey, TShiftState) { reached = reached || AKey == c.Key; };
    TKeyInjector::KeyDown(c.Key, c.Shift);
    TKeyInjector::KeyUp(c.Key, c.Shift);
    EXPECT_EQ(reached, c.ReachesButton);
    const String clipboard = ClipboardText();
    EXPECT_EQ(clipboard == u"<closed>" ? String() : clipboard, c.Clipboard != nullptr ? String(c.Clipboard) : okText);
    EXPECT_EQ(form->ModalResult(), mrNone);
  }
}

// A box shows with a focused button, so the keyboard answers it at once: the default one, else
// (a default that names no button of the box) the first, as a form that becomes active with no
// active control focuses its first tab stop. Enter presses the focused button; a click on a part
// that takes no focus (the copy icon, the text) leaves the focus where it was.
TEST_F(MessageBoxFormTest, TheKeyboardAnswersTheBoxFromTheStart) {
  enum TAct : std::uint8_t { None, Tab, ClickText, ClickCopy, ClickCopyThenTab };
  const struct {
    const char* Name;
    TMsgDlgButtons Set;
    std::int32_t Default;
    TAct Act;
    std::uint16_t Key;
    int Focused;  // the index of the button with the focus before the key
    TModalResult Answer;
  } cases[] = {
      {"OK shown with no default, Enter", mdbOk, 0, None, VK_RETURN, 0, mrOk},
      {"OK and Cancel shown with no default, Tab, Enter", mdbOkCancel, 0, Tab, VK_RETURN, 1, mrCancel},
      {"Yes the default of a yes/no box shown with 0, Enter", mdbYesNo, 0, None, VK_RETURN, 0, mrYes},
      {"No the default, Enter", mdbYesNoCancel, 2, None, VK_RETURN, 1, mrNo},
      {"Tab to Cancel, Enter", mdbYesNoCancel, 2, Tab, VK_RETURN, 2, mrCancel},
      {"the text clicked, Enter", mdbYesNoCancel, 2, ClickText, VK_RETURN, 1, mrNo},
      {"the copy icon clicked, Enter", mdbOk, 0, ClickCopy, VK_RETURN, 0, mrOk},
      {"the copy icon clicked, Escape", mdbOkCancel, 0, ClickCopy, VK_ESCAPE, 0, mrCancel},
      {"the copy icon clicked, Tab, Enter", mdbYesNo, 1, ClickCopyThenTab, VK_RETURN, 1, mrNo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    fBackend.AddModalStep([&](TCustomForm& AForm) {
      auto& box = dynamic_cast<TKCLMessageBoxForm&>(AForm);
      const auto buttons = BarButtons(box);
      ASSERT_FALSE(buttons.empty());
      TKCLButton* shown = buttons.front();
      for (TKCLButton* button : buttons)
        if (button->Default()) shown = button;
      EXPECT_EQ(box.ActiveControl(), shown);
      EXPECT_EQ(GetFocus(), shown->Handle());
      switch (c.Act) {
        case Tab: TKeyInjector::KeyStroke(VK_TAB); break;
        case ClickText: TMouseInjector::Click(box.MessageLabel()->ClientToScreen(Point(2, 2))); break;
        case ClickCopy:
        case ClickCopyThenTab:
          TMouseInjector::Click(box.CopyButton()->ClientToScreen(Point(12, 12)));
          if (c.Act == ClickCopyThenTab) TKeyInjector::KeyStroke(VK_TAB);
          break;
        default: break;
      }
      ASSERT_LT(static_cast<std::size_t>(c.Focused), buttons.size());
      EXPECT_EQ(GetFocus(), buttons[static_cast<std::size_t>(c.Focused)]->Handle());
      TKeyInjector::KeyStroke(c.Key);
    });
    EXPECT_EQ(KCLMessageBoxForm::Show(u"Cap", u"Text", mdWarning, c.Set, c.Default, {}, false, nullptr, 0), c.Answer);
    EXPECT_EQ(fBackend.PendingModalSteps(), 0u);
  }
}

// A text that scrolls moves under the wheel over it and over its bar while a button has the
// keyboard, and, reached by Tab, under Up, Down, Page Up, Page Down, Home and End; Enter and Esc
// still answer the buttons from it. Each row starts with the text scrolled half way.
TEST_F(MessageBoxFormTest, AScrollingTextAnswersTheWheelAndTheKeysAndLeavesEnterAndEscToTheButtons) {
  fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 1280, 720), Rect(0, 0, 1280, 690), true, 96}});
  String text;
  for (int i = 0; i < 200; ++i) text += Format(u"Riadok %d\r\n", {static_cast<std::int64_t>(i)});
  enum TWhere { OverText, OverBar, Key };
  struct TMoves {
    int Line, Page, Last;
  };
  const struct {
    const char* Name;
    TWhere Where;
    int Input;  // the wheel's delta, or the key
    std::function<int(int, const TMoves&)> Then;
  } rows[] = {
      {"the wheel down over the text", OverText, -120, [](int ABefore, const TMoves& AM) { return ABefore + 3 * AM.Line; }},
      {"the wheel up over the text", OverText, 120, [](int ABefore, const TMoves& AM) { return ABefore - 3 * AM.Line; }},
      {"the wheel down over the bar", OverBar, -120, [](int ABefore, const TMoves& AM) { return ABefore + 3 * AM.Line; }},
      {"the wheel up over the bar", OverBar, 120, [](int ABefore, const TMoves& AM) { return ABefore - 3 * AM.Line; }},
      {"Down", Key, VK_DOWN, [](int ABefore, const TMoves& AM) { return ABefore + AM.Line; }},
      {"Up", Key, VK_UP, [](int ABefore, const TMoves& AM) { return ABefore - AM.Line; }},
      {"Page Down", Key, VK_NEXT, [](int ABefore, const TMoves& AM) { return ABefore + AM.Page; }},
      {"Page Up", Key, VK_PRIOR, [](int ABefore, const TMoves& AM) { return ABefore - AM.Page; }},
      {"End", Key, VK_END, [](int, const TMoves& AM) { return AM.Last; }},
      {"Home", Key, VK_HOME, [](int, const TMoves&) { return 0; }},
  };
  for (const auto& last : {std::pair{VK_RETURN, mrOk}, std::pair{VK_ESCAPE, mrCancel}}) {
    const std::uint16_t key = last.first;
    SCOPED_TRACE(key == VK_RETURN ? "Enter" : "Esc");
    fBackend.AddModalStep([&](TCustomForm& AForm) {
      auto& form = dynamic_cast<TKCLMessageBoxForm&>(AForm);
      TScrollBox* box = form.ScrollBox();
      ASSERT_NE(box, nullptr);
      TControlScrollBar& bar = box->VertScrollBar();
      const TMoves moves{bar.Increment, box->ClientHeight() - bar.Increment, bar.Range() - box->ClientHeight()};
      ASSERT_GE(moves.Last, 2 * moves.Page) << "a page from the middle reaches no end";
      const HWND button = GetFocus();
      ASSERT_NE(button, box->Handle());
      for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        if (row.Where == Key) {
          for (int i = 0; i < 4 && GetFocus() != box->Handle(); ++i) TKeyInjector::KeyStroke(VK_TAB);
          ASSERT_EQ(GetFocus(), box->Handle()) << "Tab does not reach the text";
        }
        bar.SetPosition(moves.Last / 2);
        const int before = bar.Position();
        const int middle = box->ClientHeight() / 2;
        switch (row.Where) {
          case OverText: TMouseInjector::Wheel(row.Input, box->ClientToScreen(Point(5, middle))); break;
          case OverBar: TMouseInjector::Wheel(row.Input, box->ClientToScreen(Point(box->ClientWidth() + 3, middle))); break;
          case Key: TKeyInjector::KeyStroke(static_cast<std::uint16_t>(row.Input)); break;
        }
        EXPECT_EQ(bar.Position(), row.Then(before, moves));
        if (row.Where != Key) EXPECT_EQ(GetFocus(), button) << "the wheel moved the keyboard";
      }
      TKeyInjector::KeyStroke(key);
    });
    EXPECT_EQ(KCLMessageBoxForm::Show(u"Cap", text, mdWarning, mdbOkCancel, 1, {}, false, nullptr, 0), last.second);
    EXPECT_EQ(fBackend.PendingModalSteps(), 0u);
  }
  // Enter on the default button, as shown, after the wheel, and after Tab through the text and back.
  const struct {
    const char* Name;
    std::function<void(TScrollBox*)> Before;
  } enters[] = {
      {"shown", [](TScrollBox*) {}},
      {"the wheel over the text",
       [](TScrollBox* ABox) { TMouseInjector::Wheel(-120, ABox->ClientToScreen(Point(5, ABox->ClientHeight() / 2))); }},
      {"Tab, Tab",
       [](TScrollBox*) {
         TKeyInjector::KeyStroke(VK_TAB);
         TKeyInjector::KeyStroke(VK_TAB);
       }},
  };
  for (const auto& row : enters) {
    SCOPED_TRACE(row.Name);
    fBackend.AddModalStep([&](TCustomForm& AForm) {
      auto& form = dynamic_cast<TKCLMessageBoxForm&>(AForm);
      ASSERT_NE(form.ScrollBox(), nullptr);
      const HWND button = GetFocus();
      row.Before(form.ScrollBox());
      EXPECT_EQ(GetFocus(), button);
      TKeyInjector::KeyStroke(VK_RETURN);
    });
    EXPECT_EQ(KCLMessageBoxForm::Show(u"Cap", text, mdError, mdbOk, 0, {}, false, nullptr, 0), mrOk);
    EXPECT_EQ(fBackend.PendingModalSteps(), 0u);
  }
}

// A text longer than the work area holds (a refusal quoting a pasted folder of 200,000 bytes, and
// as many short lines) shows its start and its end with "…" between, no more than a screen's worth
// of it, laid out so; Ctrl+C still copies the whole.
TEST_F(MessageBoxFormTest, ALongTextShowsCutWithAnEllipsisAndCopiesWhole) {
  String lines;
  for (int i = 0; lines.size() < 200000; ++i) lines += Format(u"Riadok %d\r\n", {static_cast<std::int64_t>(i)});
  const struct {
    const char* Name;
    String Text;
  } rows[] = {
      {"a folder of 200,000 bytes", u"Zložka \"Cesta\" nie je úplná cesta: " + String(200000, u'a') +
                                        u"/koniec\r\nÚplná cesta sa začína znakom \"/\"."},
      {"many short lines", lines + u"koniec"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    fBackend.AddModalStep([&](TCustomForm& AForm) {
      auto& form = dynamic_cast<TKCLMessageBoxForm&>(AForm);
      const String shown = form.MessageLabel()->Caption();
      const TRect work = form.Monitor()->WorkareaRect;
      const TTextMetric tm = TextMetrics().GetTextMetrics(form.MessageLabel()->Font().Data());
      EXPECT_LE(shown.size(), static_cast<std::size_t>(work.Width() / tm.tmAveCharWidth * (work.Height() / tm.tmHeight)) + 1);
      const std::size_t cut = shown.find(u"…");
      ASSERT_NE(cut, String::npos);
      EXPECT_EQ(shown.substr(0, cut), row.Text.substr(0, cut)) << "its start";
      const std::size_t tail = shown.size() - cut - 1;
      EXPECT_EQ(shown.substr(cut + 1), row.Text.substr(row.Text.size() - tail)) << "its end";
      TKeyInjector::KeyStroke('C', {ssCtrl});
      EXPECT_NE(ClipboardText().find(row.Text), String::npos) << "not the whole text copied";
      TKeyInjector::KeyStroke(VK_RETURN);
    });
    EXPECT_EQ(KCLMessageBoxForm::Show(u"Cap", row.Text, mdWarning, mdbOk, 1, {}, false, nullptr, 0), mrOk);
    EXPECT_EQ(fBackend.PendingModalSteps(), 0u);
  }
}

TEST_F(MessageBoxFormTest, MoreUnfoldsTheAdditionalInformation) {
  auto plain = Make(mdbOk);
  for (auto* button : BarButtons(*plain)) EXPECT_NE(button->Caption(), u"Viac");

  auto form = Make(mdbOk, 0, u"Chyba", u"Detail", mdError);
  const auto buttons = BarButtons(*form);
  ASSERT_EQ(buttons.size(), 2u);
  auto* more = buttons[1];
  EXPECT_EQ(more->Caption(), u"Viac");
  EXPECT_EQ(more->GetName(), u"btn2");
  EXPECT_EQ(more->TabOrder(), 1);
  EXPECT_EQ(more->ModalResult(), mrNone);
  const int before = form->Height();
  more->Click();
  EXPECT_FALSE(more->Visible());
  EXPECT_EQ(form->MessageLabel()->Caption(), u"Chyba\r\n\r\nDoplňujúce informácie:\r\nDetail");
  EXPECT_GT(form->Height(), before);
}

// The layout's arithmetic under fixed metrics (7 x 13 per character) at two densities.
TEST_F(MessageBoxFormTest, LayoutAtTwoDensities) {
  for (int ppi : {96, 144}) {
    SCOPED_TRACE(ppi);
    SetPixelsPerInch(ppi);
    const auto S = [](int v) { return CFxDPIScaling::ScaleByPPI(v); };
    auto form = Make(mdbOk, 0, u"Short", String(), mdInformation);
    // The icon is made at the density, in its place.
    const int imageWidth = form->IconImage()->Width();
    EXPECT_EQ(imageWidth, S(32));
    EXPECT_EQ(form->IconImage()->Left(), S(25));
    EXPECT_EQ(form->IconImage()->Top(), S(25));
    const int bottom = form->BottomPanel()->Height();
    EXPECT_EQ(form->ClientHeight(), std::max(S(82) + bottom, S(25) + 13 + S(25) + bottom));
    EXPECT_GE(form->ClientWidth(), S(140));
    EXPECT_EQ(form->MessageLabel()->Left(), S(25) + imageWidth + S(10));
    EXPECT_EQ(form->MessageLabel()->Width(), 5 * 7);

    // A long line wraps at the text width limit.
    const String longText(200, u'x');
    auto wide = Make(mdbOk, 0, String(u"a ") + longText.substr(0, 30) + u" " + longText.substr(0, 30), String(),
                     mdInformation);
    const int w0 = S(482) - S(25) - S(10) - S(40) - imageWidth;
    EXPECT_LE(wide->MessageLabel()->Width(), w0);
  }
}

// A path without blanks longer than a line (a deep export folder) wraps after its "/"s, and a name
// longer than a line where it must: at 96 and 192 pixels per inch on a small work area the box is
// no wider than two thirds of it, every line of the text fits the label, and the label holds them
// all.
TEST_F(MessageBoxFormTest, APathWithoutBlanksWrapsWithinTwoThirdsOfTheWorkArea) {
  String path = u"/home/uctovnik";
  for (int i = 0; i < 4; ++i) path += u"/" + String(70, static_cast<char16_t>(u'a' + i));
  path += u"/" + String(150, u'z');
  const String text = u"Priečinok '" + path + u"' neexistuje.";
  for (int ppi : {96, 192}) {
    SCOPED_TRACE(ppi);
    fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 1280, 720), Rect(0, 0, 1280, 690), true, ppi}});
    auto form = Make(mdbOk, 0, text, String(), mdError);
    EXPECT_LE(form->Width(), 1280 * 2 / 3);
    TKCLLabel* label = form->MessageLabel();
    const TTextLayout layout = LayoutText(TextMetrics(), label->Font().Data(), text, Rect(0, 0, label->Width(), 0),
                                          DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    EXPECT_GE(layout.Lines.size(), 6u);
    // The lines in order are the text, less the blank at a break.
    String joined;
    for (const TTextLine& line : layout.Lines) {
      EXPECT_LE(line.Width, label->Width()) << StringToUtf8(line.Text);
      if (!joined.empty() && joined.size() < text.size() && text[joined.size()] == u' ') joined += u' ';
      joined += line.Text;
    }
    EXPECT_EQ(joined, text) << "nothing is left out";
    EXPECT_GE(label->Height(), static_cast<int>(layout.Lines.size()) * layout.LineHeight);
    EXPECT_LE(label->Left() + label->Width(), form->ClientWidth());
  }
}

TEST_F(MessageBoxFormTest, TwoHundredLinesScrollWithinTheScreen) {
  String text;
  for (int i = 0; i < 200; ++i) text += Format(u"Riadok %d\r\n", {static_cast<std::int64_t>(i)});
  auto form = Make(mdbOk, 0, text, String(), mdWarning);
  EXPECT_LE(form->ClientHeight(), Screen()->PrimaryMonitor()->Height());
  ASSERT_NE(form->ScrollBox(), nullptr);
  EXPECT_EQ(form->ScrollBox()->GetName(), u"ScrollBox");
  EXPECT_EQ(form->MessageLabel()->Parent(), form->ScrollBox());
  EXPECT_EQ(form->MessageLabel()->Top(), 0);
  EXPECT_EQ(form->MessageLabel()->Height(), 200 * 13);
}

// A text that does not fit its room above the buttons' bar scrolls, however little it overflows
// (its margin above counted): on the 690 pixels of a 1280 x 720 work area at 96 and 192 pixels per
// inch, for every count of lines around the room, the box lies in the work area and the text's
// last line above the bar, or the text is in a scroll box that ends above the bar.
TEST_F(MessageBoxFormTest, ATextTallerThanItsRoomScrollsAboveTheBar) {
  for (const int ppi : {96, 192}) {
    SCOPED_TRACE(ppi);
    fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 1280, 720), Rect(0, 0, 1280, 690), true, ppi}});
    bool scrolled = false;
    for (int lines = 30; lines <= 56; ++lines) {
      SCOPED_TRACE(lines);
      String text;
      for (int i = 0; i < lines; ++i) text += Format(u"Riadok %d\r\n", {static_cast<std::int64_t>(i)});
      auto form = Make(mdbOk, 0, text + u"koniec", String(), mdError);
      EXPECT_LE(form->Height(), 690);
      const int room = form->ClientHeight() - form->BottomPanel()->Height();
      TKCLLabel* label = form->MessageLabel();
      if (form->ScrollBox() == nullptr) {
        EXPECT_LE(label->Top() + label->Height(), room);
        continue;
      }
      scrolled = true;
      EXPECT_EQ(label->Parent(), form->ScrollBox());
      EXPECT_LE(form->ScrollBox()->Top() + form->ScrollBox()->Height(), room);
    }
    EXPECT_TRUE(scrolled) << "no count of lines overflowed the room";
  }
}

// Shown with no form of the framework active (as inside the module), a long box still lies
// inside the work area, caption and buttons included, and its text scrolls with a bar shown.
TEST_F(MessageBoxFormTest, LongBoxesAreShownInsideTheWorkAreaWithTheirBar) {
  // A 1366 x 768 screen: 60 lines of 13 pixels no longer fit the 728 pixels of its work area.
  fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 1366, 768), Rect(0, 0, 1366, 728), true, 96}});
  for (int lines : {60, 200}) {
    SCOPED_TRACE(lines);
    String text;
    for (int i = 0; i < lines; ++i) text += Format(u"Riadok %d\r\n", {static_cast<std::int64_t>(i)});
    TRect shownAt;
    bool bar = false;
    fBackend.AddModalStep([&](TCustomForm& AForm) {
      shownAt = AForm.BoundsRect();
      auto* box = dynamic_cast<TKCLMessageBoxForm*>(&AForm);
      bar = box != nullptr && box->ScrollBox() != nullptr && box->ScrollBox()->HandleAllocated() &&
            IsScrollBarVisible(box->ScrollBox()->Handle(), SB_VERT);
      AForm.SetModalResult(mrOk);
    });
    EXPECT_EQ(KCLMessageBoxForm::Show(u"Cap", text, mdWarning, mdbOk, 0, {}, false, nullptr, 0), mrOk);
    const TRect work = Screen()->PrimaryMonitor()->WorkareaRect;
    EXPECT_GE(shownAt.Top, work.Top);
    EXPECT_LE(shownAt.Bottom, work.Bottom);
    EXPECT_GE(shownAt.Left, work.Left);
    EXPECT_LE(shownAt.Right, work.Right);
    EXPECT_TRUE(bar) << shownAt.Height() << " " << shownAt.Top;
  }
}

TEST_F(MessageBoxFormTest, WaitBoardHandoverAndRedraw) {
  auto form = Make(mdbOk);
  WaitWinManager()->Start(u"Import", u"riadok 5", -1, 0);
  form->Show();
  ProcessMessages();  // the posted handover
  EXPECT_EQ(form->Caption(), u"Cap - Import - riadok 5");
  form->Close();
  EXPECT_EQ(WaitWinManager()->Board().get(), nullptr);
  EXPECT_EQ(form->Caption(), u"Cap");
  WaitWinManager()->StopAll();

  const auto before = RedrawWindowCalls().size();
  form->Perform(17449, 0, 0);
  ASSERT_EQ(RedrawWindowCalls().size(), before + 1);
  EXPECT_EQ(RedrawWindowCalls().back().Flags, 0x0001u | 0x0004u | 0x0010u | 0x0080u | 0x0400u);
}

TEST_F(MessageBoxFormTest, DialogBoardCaptions) {
  TForm form(nullptr);
  form.SetCaption(u"Dlg");
  Ref<IKxWaitWinBoard> board = MakeRef<TKxDialogWaitWinBoard>(&form);
  const struct {
    const char16_t* Caption;
    const char16_t* Text;
    const char16_t* Shown;
  } cases[] = {{u"", u"", u"Dlg"}, {u"C", u"", u"Dlg - C"}, {u"", u"T", u"Dlg - T"}, {u"C", u"T", u"Dlg - C - T"}};
  for (const auto& c : cases) {
    TKxWaitWinItem item;
    item.Caption = c.Caption;
    item.Text = c.Text;
    board->Show(&item);
    EXPECT_EQ(form.Caption(), c.Shown);
  }
  board->Hide();
  EXPECT_EQ(form.Caption(), u"Dlg");
}

TEST_F(MessageBoxFormTest, ShowingBeepsChecksAndAnswers) {
  const struct {
    TMsgDlgType Type;
    bool WithBeep;
    std::vector<std::uint32_t> Beeps;
  } cases[] = {{mdError, false, {0x10}},      {mdStop, false, {0x10}},     {mdWarning, false, {0x30}},
               {mdExclamation, false, {0x30}}, {mdInformation, false, {0x40}}, {mdConfirm, false, {}},
               {mdConfirm, true, {0x40}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Type));
    ClearRecordedBeeps();
    fBackend.AddModalStep([](TCustomForm& AForm) { AForm.SetModalResult(mrYes); });
    EXPECT_EQ(KCLMessageBoxForm::Show(u"Cap", u"Text\r\n", c.Type, mdbYesNo, 1, {}, c.WithBeep, nullptr, 0), mrYes);
    EXPECT_EQ(RecordedBeeps(), c.Beeps);
  }
  EXPECT_EQ(fInteractive->Checks.front(), u"Cap: Text\r\n\r\n");
  // Without a script the box answers as cancelled; in non-interactive mode it raises first.
  EXPECT_EQ(KCLMessageBox::Show(u"Cap", u"Text", mdInformation, mdbOk, 0, {}, false, nullptr, 0), mrCancel);
  fInteractive->Interactive = false;
  const auto loops = fBackend.ModalLoops().size();
  EXPECT_THROW(KCLMessageBox::Show(u"Cap", u"Text", mdInformation, mdbOk, 0, {}, false, nullptr, 0),
               ECannotShowWindow);
  EXPECT_EQ(fBackend.ModalLoops().size(), loops);
}

// A parent that shows the box itself, remembering what it was given while the box was up.
class RecordingParent : public TInterfacedObject, public IKxParentForm {
  KX_IMPLEMENTS(TInterfacedObject, IKxParentForm)
 public:
  std::int32_t ShowModalOnMe(TCustomForm* ADialog) override {
    auto* box = dynamic_cast<TKCLMessageBoxForm*>(ADialog);
    Shown.push_back(box != nullptr ? box->Caption() + u"|" + box->MessageLabel()->Caption() : u"<other>");
    if (box != nullptr) Buttons.push_back(box->Buttons());
    return Answer;
  }
  TCustomForm* GetParentForm() override { return nullptr; }
  std::int32_t Answer = mrNo;
  std::vector<String> Shown;
  std::vector<std::vector<TMsgDlgBtn>> Buttons;
};

TEST_F(MessageBoxFormTest, AParentInterfaceShowsTheBoxOnItself) {
  auto parent = MakeRef<RecordingParent>();
  const auto loops = fBackend.ModalLoops().size();
  EXPECT_EQ(KCLMessageBoxForm::Show(u"Cap", u"Otázka\r\n", mdConfirm, mdbYesNo, 2, {}, parent, true, 0), mrNo);
  KCLMessageBoxForm::ShowMessage(u"Info", u"Hotovo", mdWarning, parent, false, 0);
  EXPECT_EQ(parent->Shown, (std::vector<String>{u"Cap|Otázka", u"Info|Hotovo"}));
  EXPECT_EQ(parent->Buttons, (std::vector<std::vector<TMsgDlgBtn>>{{mbYes, mbNo}, {mbOK}}));
  // The parent's own show replaces the modal path: no loop of ours ran.
  EXPECT_EQ(fBackend.ModalLoops().size(), loops);
  EXPECT_EQ(RecordedBeeps(), (std::vector<std::uint32_t>{0x40, 0x30}));
  EXPECT_EQ(fInteractive->Checks, (std::vector<String>{u"Cap: Otázka\r\n\r\n", u"Info: Hotovo\r\n"}));

  // No parent: the modal path without a parent, which answers a box nobody presses as cancelled.
  EXPECT_EQ(KCLMessageBoxForm::Show(u"Cap", u"Text", mdInformation, mdbOk, 0, {}, Ref<IKxParentForm>(), false, 0),
            mrCancel);
  EXPECT_EQ(fBackend.ModalLoops().size(), loops + 1);

  // Non-interactive: the check raises before the parent sees a form.
  fInteractive->Interactive = false;
  EXPECT_THROW(KCLMessageBoxForm::Show(u"Cap", u"Text", mdInformation, mdbOk, 0, {}, parent, false, 0),
               ECannotShowWindow);
  EXPECT_EQ(parent->Shown.size(), 2u);
}

TEST_F(MessageBoxFormTest, Render) {
  for (int ppi : {96, 144}) {
    SetPixelsPerInch(ppi);
    SetTextMetricProvider(nullptr);
    auto form = Make(mdbYesNoCancel, 2,
                     u"Súbor s platobnými príkazmi sa nepodarilo odoslať, pretože banka odmietla spojenie. "
                     u"Skontrolujte nastavenie pripojenia a skúste to znova; ak chyba pretrváva, obráťte sa na "
                     u"správcu systému.",
                     u"ECommError: spojenie odmietnuté (kód 10061)", mdError);
    Render(*form, ppi == 96 ? "messagebox-96" : "messagebox-144");
    BarButtons(*form).back()->Click();
    Render(*form, ppi == 96 ? "messagebox-more-96" : "messagebox-more-144");
  }
}

}  // namespace
}  // namespace kx::test
