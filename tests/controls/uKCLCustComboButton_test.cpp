/*
 * Checks when a click on the combo button runs its first choice and when it opens the menu, how
 * the menu is built from text lines, what the button takes over from a linked multi action, and
 * how the drop-down arrow is painted with and without a custom style. The fixture makes the button
 * use a menu that notes where it was opened, and a recorder notes which handlers ran, so most
 * tests compare those two logs. Actions live on a test's stack and are unlinked before the test
 * ends, while the button lives until TearDown.
 */
#include "controls/uKCLCustComboButton.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "ControlsTestSupport.h"
#include "StyledControlsTest.h"
#include "controls/uKCLComboButton.h"
#include "controls/uKCLMultiAction.h"
#include "controls/uKCLPopupMenu.h"
#include "controls/uKxComboButton.h"
#include "controls/uKxMultiAction.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Forms.h"

namespace kx::test {
namespace KCLCustComboButton_test {

class TRecordingPopupMenu : public TPopupMenu {
 public:
  using TPopupMenu::TPopupMenu;
  void Popup(int X, int Y) override {
    Shown.push_back(Point(X, Y));
    TPopupMenu::Popup(X, Y);
  }
  std::vector<TPoint> Shown;
};

// Receiver for the buttons' and actions' events. The handlers write to one list, so the order
// between them can be compared; only Clicked also keeps its sender. Disable casts its sender to an
// action and may be attached to an action's event only.
struct TRecorder {
  std::vector<String> Calls;
  std::vector<TObject*> Senders;
  void Clicked(TObject* ASender, int AIndex) {
    Calls.push_back(u"click " + IntToStr(AIndex));
    Senders.push_back(ASender);
  }
  void Item(TObject*, int AIndex) { Calls.push_back(u"item " + IntToStr(AIndex)); }
  void Popup(void*) { Calls.push_back(u"popup"); }
  void Disable(void* ASender) { static_cast<TCustomAction*>(ASender)->SetEnabled(false); }
};

// A combo button whose key handling a test calls.
class TTestComboButton : public TKxComboButton {
 public:
  using TKxComboButton::TKxComboButton;
  void PressKey(std::uint16_t AKey, TShiftState AShift) { KeyDown(AKey, AShift); }
};

class ComboButtonTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // Installed before the button exists, so whenever the button makes its menu it gets a
    // recording one. The factory is not part of the fixture object, so TearDown has to take it out
    // again, after the form is gone.
    SetKCLPopupMenuFactory([](TComponent* AOwner) { return new TRecordingPopupMenu(AOwner); });
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 300, 120);
    button = new TTestComboButton(form.get());
    button->SetParent(form.get());
    button->SetBounds(10, 10, 100, 25);
    button->SetCaption(u"Tlačiť");
    button->OnClick = TComboButtonOnClickEvent::Of<&TRecorder::Clicked>(&recorder);
  }
  void TearDown() override {
    form.reset();
    SetKCLPopupMenuFactory(nullptr);
    ControlsTest::TearDown();
  }
  // The cast holds only because the factory set in SetUp makes this type of menu.
  TRecordingPopupMenu& Menu() { return *static_cast<TRecordingPopupMenu*>(button->Popup()); }
  void SetLines(std::vector<String> ALines) {
    TStringList lines;
    for (const String& line : ALines) lines.Add(line);
    button->SetItems(lines);
  }
  // The mouse enters, moves to X and the button is clicked.
  void ClickAt(int X) {
    // Click carries no position, so the button has to learn from the mouse messages before it
    // whether the pointer is over the drop-down part.
    button->Perform(CM_MOUSEENTER);
    button->Perform(WM_MOUSEMOVE, 0, MakeLParam(X, 5));
    button->Click();
  }
  std::unique_ptr<TForm> form;
  TTestComboButton* button = nullptr;
  TRecorder recorder;
};

TEST_F(ComboButtonTest, AClickRunsTheFirstChoiceOrOpensTheMenu) {
  struct Case {
    const char* Name;
    std::vector<String> Lines;
    bool Forced, PopupOnly;
    int X;
    bool Menu;
  };
  const Case cases[] = {
      {"OneLineHasNoDropDownPart", {u"A"}, false, false, 95, false},
      {"DropDownPart", {u"A", u"B"}, false, false, 85, true},
      {"MainPart", {u"A", u"B"}, false, false, 79, false},
      {"PopupOnlyWithoutDropDownPart", {u"A"}, false, true, 10, false},
      {"PopupOnly", {u"A", u"B"}, false, true, 10, true},
      {"ForcedMenu", {}, true, false, 95, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    recorder.Calls.clear();
    Menu().Shown.clear();
    SetLines(c.Lines);
    button->SetForcedMenu(c.Forced);
    button->SetPopupOnly(c.PopupOnly);
    ClickAt(c.X);
    EXPECT_EQ(Menu().Shown.size(), c.Menu ? 1u : 0u);
    EXPECT_EQ(recorder.Calls, c.Menu ? std::vector<String>{} : std::vector<String>{u"click 0"});
  }
  // The menu drops below the button's lower left corner.
  EXPECT_EQ(Menu().Shown.back(), button->ClientToScreen(Point(0, 25)));
}

// One line gives the baseline without a drop-down part. The second line adds the part, whose 20
// pixels come off the caption's right edge and go onto the optimal width.
TEST_F(ComboButtonTest, TheDropDownPartNarrowsTheCaptionAndWidensTheOptimum) {
  EXPECT_EQ(button->PopupWidth(), 20);
  SetLines({u"A"});
  const int right = button->GetCaptionRight();
  const int optimal = button->GetOptimalWidth();
  SetLines({u"A", u"B"});
  EXPECT_TRUE(button->HasDropDownPart());
  EXPECT_EQ(button->GetCaptionRight(), right - 20);
  EXPECT_EQ(button->GetOptimalWidth(), optimal + 20);
}

// Lines with the same text before the delimiter share one parent item. The tag of a leaf is the
// index of its line, counted across the sub-menus: Open 0, Close 1, Exit 2. That index is what the
// click handler receives, so clicking the second item of the rebuilt flat menu logs click 1.
TEST_F(ComboButtonTest, LinesBuildTheMenuWithSubMenusAndTags) {
  button->SetSubItemsDelimiter(u"/");
  SetLines({u"File/Open", u"File/Close", u"Exit"});
  TMenuItem* root = Menu().Items();
  ASSERT_EQ(root->Count(), 2);
  TMenuItem* file = root->Items(0);
  EXPECT_EQ(file->Caption(), u"File");
  ASSERT_EQ(file->Count(), 2);
  EXPECT_EQ(file->Items(0)->Caption(), u"Open");
  EXPECT_EQ(file->Items(0)->GetTag(), 0);
  EXPECT_EQ(file->Items(1)->Caption(), u"Close");
  EXPECT_EQ(file->Items(1)->GetTag(), 1);
  EXPECT_EQ(root->Items(1)->GetTag(), 2);
  // A new delimiter rebuilds the menu.
  button->SetSubItemsDelimiter(u"");
  EXPECT_EQ(root->Count(), 3);
  EXPECT_EQ(root->Items(0)->Caption(), u"File/Open");
  // Opening the menu makes the first item the default one.
  button->OpenChoiceMenu();
  EXPECT_TRUE(root->Items(0)->Default());
  root->Items(1)->Click();
  EXPECT_EQ(recorder.Calls, (std::vector<String>{u"click 1"}));
}

TEST_F(ComboButtonTest, OnlyAltDownOpensTheMenuFromTheKeyboard) {
  SetLines({u"A", u"B"});
  button->PressKey(VK_DOWN, TShiftState{ssCtrl, ssAlt});
  button->PressKey(VK_DOWN, TShiftState{});
  EXPECT_TRUE(Menu().Shown.empty());
  button->PressKey(VK_DOWN, TShiftState{ssAlt});
  EXPECT_EQ(Menu().Shown.size(), 1u);
}

TEST_F(ComboButtonTest, DoNotPopupMenuOnlyFiresOnPopup) {
  SetLines({u"A", u"B"});
  button->OnPopup = TNotifyEvent::Of<&TRecorder::Popup>(&recorder);
  button->DoNotPopupMenu = true;
  button->OpenChoiceMenu();
  button->OpenChoiceMenu();
  EXPECT_EQ(recorder.Calls, (std::vector<String>{u"popup", u"popup"}));
  EXPECT_TRUE(Menu().Shown.empty());
}

TEST_F(ComboButtonTest, AnActionDisabledByItsUpdateKeepsTheMenuClosed) {
  SetLines({u"A", u"B"});
  TKCLMultiAction action(nullptr);
  TStringList lines;
  lines.Add(u"A");
  lines.Add(u"B");
  action.SetItems(lines);
  button->SetAction(&action);
  // Attached after linking, so the action is still enabled when the button takes it over.
  // OpenChoiceMenu must let the action update itself before it decides; the handler disables it
  // there, and the menu stays shut.
  action.OnUpdate = TNotifyEvent::Of<&TRecorder::Disable>(&recorder);
  button->OpenChoiceMenu();
  EXPECT_TRUE(Menu().Shown.empty());
  button->SetAction(nullptr);
}

TEST_F(ComboButtonTest, LinkingAMultiActionCopiesItsChoicesAndHandlers) {
  TKCLMultiAction action(nullptr);
  action.SetCaption(u"Export");
  action.SetHint(u"Exports");
  action.SetSubItemsDelimiter(u"|");
  TStringList lines;
  lines.Add(u"Office|XLSX");
  lines.Add(u"CSV");
  action.SetItems(lines);
  TStringList keys;
  keys.Add(u"");
  keys.Add(u"Ctrl+E");
  action.SetExtendedShortCuts(keys);
  action.OnExecuteItem = TComboButtonOnClickEvent::Of<&TRecorder::Item>(&recorder);
  action.OnPopup = TNotifyEvent::Of<&TRecorder::Popup>(&recorder);
  // Handler and caption are emptied first, so the values checked below can have come from the
  // action only.
  button->OnClick = nullptr;
  button->SetCaption(u"");
  button->SetAction(&action);
  EXPECT_EQ(button->Caption(), u"Export");
  EXPECT_EQ(button->Items().Count(), 2);
  EXPECT_EQ(button->SubItemsDelimiter(), u"|");
  EXPECT_TRUE(button->OnClick == action.OnExecuteItem);
  EXPECT_TRUE(button->OnPopup == action.OnPopup);
  EXPECT_EQ(button->Hint(), u"Exports - Office|XLSX");
  // Each item takes its short cut from the action.
  TMenuItem* root = Menu().Items();
  // Short cuts go by line index: the empty first entry belongs to Office|XLSX, the leaf inside the
  // sub-menu, and Ctrl+E to CSV. The parent item Office uses up no entry.
  EXPECT_EQ(root->Items(0)->Items(0)->ShortCut(), 0);
  EXPECT_EQ(ShortCutToText(root->Items(1)->ShortCut()), u"Ctrl+E");
  // A change of the choices reaches the button.
  lines.Add(u"PDF");
  // Adding to the local list alone tells nobody; handing it to the action again is what updates
  // the button.
  action.SetItems(lines);
  EXPECT_EQ(button->Items().Count(), 3);
  EXPECT_THROW(button->AssignItemShortCut(nullptr), EAssertionFailed);
  button->SetAction(nullptr);
}

// Who gets a menu choice depends on the handler. Without an action the handler receives the button
// as sender; with an action and a handler of its own it receives the menu item. If the handler is
// the action's own, the business button passes the index through, giving item 2, while the
// framework button executes the action, which starts with its first line, giving item 0 for the
// same choice.
TEST_F(ComboButtonTest, MenuChoicesFollowTheHandlerOrTheAction) {
  TKxMultiAction action(nullptr);
  TStringList lines;
  lines.Add(u"A");
  lines.Add(u"B");
  lines.Add(u"C");
  action.SetItems(lines);
  action.OnExecuteItem = TComboButtonOnClickEvent::Of<&TRecorder::Item>(&recorder);

  // Without an action the handler gets the button.
  button->MenuItemClicked(nullptr, 2);
  EXPECT_EQ(recorder.Senders.back(), button);

  // A handler of its own: the business button hands it the chosen item.
  button->SetAction(&action);
  button->OnClick = TComboButtonOnClickEvent::Of<&TRecorder::Clicked>(&recorder);
  SetLines({u"A", u"B", u"C"});
  Menu().Items()->Items(1)->Click();
  EXPECT_EQ(recorder.Senders.back(), Menu().Items()->Items(1));
  // The action's handler: the business button runs the action's choice.
  button->OnClick = action.OnExecuteItem;
  Menu().Items()->Items(2)->Click();
  EXPECT_EQ(recorder.Calls, (std::vector<String>{u"click 2", u"click 1", u"item 2"}));
  button->SetAction(nullptr);

  // The framework button runs the linked action itself, which runs its first choice.
  auto& plain = *new TKCLComboButton(form.get());
  plain.SetParent(form.get());
  TKCLMultiAction kclAction(nullptr);
  kclAction.SetItems(lines);
  kclAction.OnExecuteItem = TComboButtonOnClickEvent::Of<&TRecorder::Item>(&recorder);
  plain.SetAction(&kclAction);
  recorder.Calls.clear();
  plain.MenuItemClicked(nullptr, 2);
  EXPECT_EQ(recorder.Calls, (std::vector<String>{u"item 0"}));
  plain.OnClick = TComboButtonOnClickEvent::Of<&TRecorder::Clicked>(&recorder);
  plain.MenuItemClicked(nullptr, 2);
  EXPECT_EQ(recorder.Calls.back(), u"click 2");
  plain.SetAction(nullptr);
}

TEST_F(ComboButtonTest, TheDropDownPartShowsADownwardArrow) {
  SetLines({u"A", u"B"});
  auto context = TDeviceContext::Create(100, 25);
  button->PaintTo(context.get(), 0, 0);
  // Somewhere in the drop-down part a run of 7, then 5, 3 and 1 font-coloured pixels below it.
  const TColor ink = ColorToRGB(button->Font().Color());
  // Counts the pixels of the font colour from X to the right. Each lower row of the arrow starts
  // one pixel further right and is two shorter, which is the pattern searched for below.
  const auto run = [&](int X, int Y) {
    int n = 0;
    while (PixelToColor(context->Surface().RawPixel(X + n, Y)) == ink) ++n;
    return n;
  };
  bool found = false;
  // Stops at row 21, because the test looks three rows further down and the picture has 25.
  for (int y = 0; y < 22 && !found; ++y)
    for (int x = 80; x < 97 && !found; ++x)
      if (run(x, y) == 7 && run(x + 1, y + 1) == 5 && run(x + 2, y + 2) == 3 && run(x + 3, y + 3) == 1) {
        found = true;
        EXPECT_GE(x, 80);
      }
  EXPECT_TRUE(found);
  // No drop-down part: no arrow.
  SetLines({u"A"});
  context = TDeviceContext::Create(100, 25);
  button->PaintTo(context.get(), 0, 0);
  int inkInPart = 0;
  for (int y = 0; y < 25; ++y)
    for (int x = 82; x < 97; ++x) inkInPart += PixelToColor(context->Surface().RawPixel(x, y)) == ink;
  EXPECT_EQ(inkInPart, 0);
}

// Under a custom style the hook paints the button and adds the arrow, for two lines or more.
class StyledComboButtonTest : public StyledControlsTest {};

TEST_F(StyledComboButtonTest, TheHookDrawsTheArrowInTheDropDownPart) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 80);
  auto* button = new TKCLComboButton(&form);
  button->SetParent(&form);
  button->SetBounds(0, 0, 100, 25);
  TStringList lines;
  lines.Add(u"A");
  lines.Add(u"B");
  button->SetItems(lines);
  form.HandleNeeded();
  UseCustomStyle();
  // Without this hook the pixel checks would judge the unstyled painting, so the test stops here
  // if it is not in place.
  ASSERT_NE(dynamic_cast<TKCLCustComboButtonStyleHook*>(button->StyleHook()), nullptr);
  const auto paint = [&] {
    auto context = TDeviceContext::Create(100, 25);
    button->PaintTo(context.get(), 0, 0);
    return context;
  };
  // x = 100 - (20 - 1) div 2 - 1 = 90, y = 25 div 2 + 1 = 13: rows of 7, 5, 3 and 1 from y - 3.
  auto context = paint();
  // Captures the context variable by reference, so after a repaint further down the same function
  // reads the new picture.
  const auto at = [&](int X, int Y) { return PixelToColor(context->Surface().RawPixel(X, Y)); };
  const TColor ink = at(90, 13);
  // Row i above the tip reaches i pixels to each side: i = 0 is the single pixel at 90, 13, and i
  // = 3 covers 87 to 93 in row 10. The pixels just outside must differ, or a filled area would
  // pass as an arrow.
  for (int i = 0; i <= 3; ++i) {
    const int y = 13 - i;
    for (int x = 90 - i; x <= 90 + i; ++x) EXPECT_EQ(at(x, y), ink) << x << ", " << y;
    EXPECT_NE(at(90 - i - 1, y), ink) << "left of row " << i;
    EXPECT_NE(at(90 + i + 1, y), ink) << "right of row " << i;
  }
  // A forced menu with one line has no arrow from the hook.
  lines.Delete(1);
  button->SetItems(lines);
  button->SetForcedMenu(true);
  context = paint();
  EXPECT_NE(at(90, 10), ink);
  EXPECT_NE(at(90, 13), ink);
}

TEST_F(ComboButtonTest, ARowOfComboButtonsRendersToPng) {
  SetLines({u"Export", u"Office|XLSX", u"CSV"});
  auto* single = new TKCLComboButton(form.get());
  single->SetParent(form.get());
  single->SetBounds(120, 10, 90, 25);
  single->SetCaption(u"Uložiť");
  TStringList one;
  one.Add(u"Uložiť");
  single->SetItems(one);
  auto* disabled = new TKCLComboButton(form.get());
  disabled->SetParent(form.get());
  disabled->SetBounds(10, 50, 100, 25);
  disabled->SetCaption(u"Zakázané");
  TStringList two;
  two.Add(u"A");
  two.Add(u"B");
  disabled->SetItems(two);
  disabled->SetEnabled(false);
  form->Show();
  const char* keep = std::getenv("KX_RENDER_KEEP");
  // Here the variable holds the complete file name, extension included.
  const std::string file = keep != nullptr ? std::string(keep)
                                           : (std::filesystem::path(::testing::TempDir()) / "kx-combobuttons.png").string();
  RenderFormToPng(*form, String(file.begin(), file.end()));
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace KCLCustComboButton_test
}  // namespace kx::test
