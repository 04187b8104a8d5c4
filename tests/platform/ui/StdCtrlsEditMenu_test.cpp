// The standard context menu of edits, memos and the combo box's edit part, driven as a user
// drives it: opened by the right button, Shift+F10 or the menu key, its items chosen by the mouse
// or their letters, through the offscreen backend's injectors.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/InputGrab.h"
#include "platform/ui/Mask.h"
#include "platform/ui/MenuWindows.h"
#include "platform/ui/Messages.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/SystemServices.h"

namespace kx::test {
namespace {

// The items as the menu shows them, lines included.
enum TEditMenuItem { miUndo = 0, miCut = 2, miCopy = 3, miPaste = 4, miDelete = 5, miSelectAll = 7 };

class EditMenuTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    SetDisplayBackend(&fBackend);
    fForm = new TForm(Application());
    fForm->SetBounds(100, 100, 420, 300);
    fOther = new TEdit(fForm);
    fOther->SetParent(fForm);
    fOther->SetBounds(10, 200, 150, 23);
    fForm->Show();
    Clipboard().Clear();
  }
  void TearDown() override {
    delete fForm;
    SetDisplayBackend(nullptr);
    UiTest::TearDown();
  }
  template <typename T>
  T* Add(int ALeft, int ATop, int AWidth, int AHeight) {
    auto* control = new T(fForm);
    control->SetParent(fForm);
    control->SetBounds(ALeft, ATop, AWidth, AHeight);
    return control;
  }
  // The open menu: the window holding the keyboard.
  static TMenuWindow* OpenMenu() {
    auto* window = dynamic_cast<TMenuWindow*>(KeyboardGrab());
    return window != nullptr && window->Visible() ? window : nullptr;
  }
  static void RightClick(TPoint AScreen) {
    TMouseInjector::Down(mbRight, AScreen);
    TMouseInjector::Up(mbRight, AScreen);
  }
  static TPoint Middle(TWinControl& AControl) {
    return AControl.ClientToScreen(Point(AControl.ClientWidth() / 2, AControl.ClientHeight() / 2));
  }
  static TPoint ItemPoint(TMenuWindow& AWindow, int AIndex) {
    const TRect rect = AWindow.ItemRect(AIndex);
    return AWindow.ClientToScreen(Point((rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2));
  }
  // Which of Undo, Cut, Copy, Paste, Delete and Select All are enabled, as "UXCPDA" with '-' for
  // a disabled one.
  static std::string EnabledItems(TMenuWindow& AWindow) {
    std::string shown;
    const std::pair<int, char> items[] = {{miUndo, 'U'},   {miCut, 'X'},    {miCopy, 'C'},
                                          {miPaste, 'P'},  {miDelete, 'D'}, {miSelectAll, 'A'}};
    for (const auto& [index, letter] : items) shown += AWindow.Item(index)->Enabled() ? letter : '-';
    return shown;
  }
  TOffscreenBackend fBackend;
  TForm* fForm = nullptr;
  TEdit* fOther = nullptr;
};

TEST_F(EditMenuTest, TheRightButtonShiftF10AndTheMenuKeyOpenTheEditsMenuWithThePlatformsItems) {
  TEdit* edit = Add<TEdit>(10, 10, 200, 23);
  edit->SetText(u"Platba 42");
  const TPoint click = edit->ClientToScreen(Point(30, 8));
  struct TCase {
    const char* Name;
    std::function<void()> Open;
    TPoint At;
  };
  const std::vector<TCase> cases = {
      {"right button", [&] { RightClick(click); }, click},
      {"Shift+F10",
       [&] {
         edit->SetFocus();
         TKeyInjector::KeyStroke(VK_F10, {ssShift});
       },
       Middle(*edit)},
      {"menu key",
       [&] {
         edit->SetFocus();
         TKeyInjector::KeyStroke(VK_APPS);
       },
       Middle(*edit)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    fOther->SetFocus();
    c.Open();
    TMenuWindow* window = OpenMenu();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsPopupWindow());
    EXPECT_EQ(Point(window->Left(), window->Top()), c.At);
    // The edit has the focus while its menu holds the keyboard.
    EXPECT_TRUE(edit->Focused());
    std::vector<String> captions;
    for (int i = 0; i < window->ItemCount(); ++i) captions.push_back(window->Item(i)->Caption());
    EXPECT_EQ(captions, (std::vector<String>{u"&Späť", u"-", u"Vys&trihnúť", u"&Kopírovať", u"&Prilepiť",
                                             u"O&dstrániť", u"-", u"Vybrať &všetko"}));
    TKeyInjector::KeyStroke(VK_ESCAPE);
    EXPECT_EQ(OpenMenu(), nullptr);
    EXPECT_EQ(edit->Text(), u"Platba 42");
  }
}

// Each state of the edit against the items the platform enables for it.
TEST_F(EditMenuTest, TheItemsAreEnabledAsThePlatformEnablesThem) {
  struct TCase {
    const char* Name;
    int SelFrom;
    int SelTo;
    bool ReadOnly;
    char16_t PasswordChar;
    bool TypeFirst;  // a typed character leaves a step to undo
    bool ClipboardText;
    const char* Enabled;
  };
  const TCase cases[] = {
      {"nothing selected", 3, 3, false, 0, false, true, "---P-A"},
      {"a part selected", 1, 4, false, 0, false, true, "-XCPDA"},
      {"all selected", 0, -1, false, 0, false, true, "-XCPD-"},
      {"an empty clipboard", 1, 4, false, 0, false, false, "-XC-DA"},
      {"read-only", 1, 4, true, 0, false, true, "--C--A"},
      {"a password", 1, 4, false, u'*', false, true, "---PDA"},
      {"something to undo", 3, 3, false, 0, true, true, "U--P-A"},
      {"read-only with a step to undo", 3, 3, true, 0, true, true, "-----A"},
  };
  TEdit* edit = Add<TEdit>(10, 10, 200, 23);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    edit->SetReadOnly(false);
    edit->SetText(u"Výpis 7");
    edit->SetPasswordChar(c.PasswordChar);
    edit->SetFocus();
    if (c.TypeFirst) TKeyInjector::TypeText(u"x");
    edit->SetReadOnly(c.ReadOnly);
    edit->SetSel(c.SelFrom, c.SelTo);
    if (c.ClipboardText)
      Clipboard().SetAsText(u"vložené");
    else
      Clipboard().Clear();
    RightClick(edit->ClientToScreen(Point(20, 8)));
    TMenuWindow* window = OpenMenu();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(EnabledItems(*window), c.Enabled);
    TKeyInjector::KeyStroke(VK_ESCAPE);
  }
}

// Each item does what it says, chosen by its letter or by a click, through the clipboard.
TEST_F(EditMenuTest, EachItemDoesWhatItSays) {
  struct TCase {
    const char* Name;
    int SelFrom;
    int SelTo;
    char16_t Letter;  // 0: the item is clicked
    int Item;
    const char16_t* Text;
    int SelStart;
    int SelLength;
    const char16_t* Clipboard;
  };
  const TCase cases[] = {
      {"Cut by its letter", 6, 9, u'T', miCut, u"Platba", 6, 0, u" 42"},
      {"Cut clicked", 0, 6, 0, miCut, u" 42", 0, 0, u"Platba"},
      {"Copy by its letter", 0, 6, u'K', miCopy, u"Platba 42", 0, 6, u"Platba"},
      {"Copy clicked", 7, 9, 0, miCopy, u"Platba 42", 7, 2, u"42"},
      {"Paste over the selection", 7, 9, u'P', miPaste, u"Platba č. 5", 11, 0, u"č. 5"},
      {"Paste clicked at the caret", 0, 0, 0, miPaste, u"č. 5Platba 42", 4, 0, u"č. 5"},
      {"Delete", 6, 9, u'D', miDelete, u"Platba", 6, 0, u"č. 5"},
      {"Select All by its letter", 2, 2, u'V', miSelectAll, u"Platba 42", 0, 9, u"č. 5"},
      {"Select All clicked", 2, 2, 0, miSelectAll, u"Platba 42", 0, 9, u"č. 5"},
  };
  TEdit* edit = Add<TEdit>(10, 10, 200, 23);
  edit->SetFocus();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    edit->SetText(u"Platba 42");
    edit->SetSel(c.SelFrom, c.SelTo);
    Clipboard().SetAsText(u"č. 5");
    RightClick(edit->ClientToScreen(Point(150, 8)));
    TMenuWindow* window = OpenMenu();
    ASSERT_NE(window, nullptr);
    if (c.Letter != 0)
      TKeyInjector::Char(c.Letter);
    else
      TMouseInjector::Click(ItemPoint(*window, c.Item));
    EXPECT_EQ(OpenMenu(), nullptr);
    EXPECT_EQ(edit->Text(), c.Text);
    EXPECT_EQ(edit->SelStart(), c.SelStart);
    EXPECT_EQ(edit->SelLength(), c.SelLength);
    EXPECT_EQ(Clipboard().AsText(), c.Clipboard);
  }
}

// Undo takes back the last change and, chosen again, brings it back; a disabled item does
// nothing however it is chosen.
TEST_F(EditMenuTest, UndoTakesBackTheLastChangeAndDisabledItemsDoNothing) {
  TEdit* edit = Add<TEdit>(10, 10, 200, 23);
  edit->SetText(u"Platba");
  edit->SetFocus();
  edit->SetSel(6, 6);
  TKeyInjector::TypeText(u" 9");
  EXPECT_EQ(edit->Text(), u"Platba 9");
  RightClick(Middle(*edit));
  TKeyInjector::Char(u'S');
  EXPECT_EQ(edit->Text(), u"Platba") << "the typed run goes back whole";
  RightClick(Middle(*edit));
  TKeyInjector::Char(u'S');
  EXPECT_EQ(edit->Text(), u"Platba 9");

  // Nothing selected, an empty clipboard: Cut, Copy, Paste and Delete are not chosen.
  edit->SetSel(3, 3);
  Clipboard().Clear();
  RightClick(Middle(*edit));
  TMenuWindow* window = OpenMenu();
  ASSERT_NE(window, nullptr);
  for (int item : {miCut, miCopy, miPaste, miDelete}) TMouseInjector::Click(ItemPoint(*window, item));
  for (char16_t letter : {u'T', u'K', u'P', u'D'}) TKeyInjector::Char(letter);
  EXPECT_EQ(OpenMenu(), window);
  TKeyInjector::KeyStroke(VK_ESCAPE);
  EXPECT_EQ(edit->Text(), u"Platba 9");
  EXPECT_EQ(Clipboard().AsText(), u"");
}

// A read-only edit and a password keep their text and secret whatever the menu is asked.
TEST_F(EditMenuTest, AReadOnlyEditAndAPasswordKeepTheirTextAndSecret) {
  TEdit* edit = Add<TEdit>(10, 10, 200, 23);
  edit->SetText(u"tajné");
  edit->SetPasswordChar(u'*');
  edit->SetFocus();
  edit->SelectAll();
  Clipboard().SetAsText(u"pred");
  for (char16_t letter : {u'T', u'K'}) {
    RightClick(Middle(*edit));
    TKeyInjector::Char(letter);
    TKeyInjector::KeyStroke(VK_ESCAPE);
  }
  EXPECT_EQ(edit->Text(), u"tajné");
  EXPECT_EQ(Clipboard().AsText(), u"pred");

  edit->SetPasswordChar(0);
  edit->SetReadOnly(true);
  edit->SelectAll();
  for (char16_t letter : {u'T', u'P', u'D'}) {
    RightClick(Middle(*edit));
    TKeyInjector::Char(letter);
    TKeyInjector::KeyStroke(VK_ESCAPE);
  }
  EXPECT_EQ(edit->Text(), u"tajné");
  // Copy is a read-only edit's to give.
  RightClick(Middle(*edit));
  TKeyInjector::Char(u'K');
  EXPECT_EQ(Clipboard().AsText(), u"tajné");
}

// A memo and the edit part of a combo box have the same menu; the combo box's drop-down button,
// a box without an edit part and a control with a popup menu of its own do not show it.
TEST_F(EditMenuTest, AMemoAndTheComboBoxsEditPartHaveTheMenuOwnPopupMenusStay) {
  TMemo* memo = Add<TMemo>(10, 10, 200, 60);
  memo->SetLines({u"Riadok 1", u"Riadok 2"});
  memo->SetFocus();
  memo->SetSel(0, 8);
  RightClick(memo->ClientToScreen(Point(40, 30)));
  ASSERT_NE(OpenMenu(), nullptr);
  EXPECT_EQ(EnabledItems(*OpenMenu()), "-XC-DA");
  TKeyInjector::Char(u'K');
  EXPECT_EQ(Clipboard().AsText(), u"Riadok 1");
  memo->SetSel(18, 18);
  RightClick(memo->ClientToScreen(Point(40, 30)));
  TKeyInjector::Char(u'P');
  EXPECT_EQ(memo->Lines(), (std::vector<String>{u"Riadok 1", u"Riadok 2Riadok 1"}));
  RightClick(memo->ClientToScreen(Point(40, 30)));
  TKeyInjector::Char(u'V');
  EXPECT_EQ(memo->SelLength(), static_cast<int>(memo->Text().size()));

  auto* box = Add<TComboBox>(10, 100, 200, 23);
  box->AddItem(u"Tatra banka");
  box->AddItem(u"VÚB");
  box->SetFocus();
  TKeyInjector::TypeText(u"SLSP");
  const TPoint inEdit = box->ClientToScreen(Point(30, 8));
  const TPoint onButton = box->ClientToScreen(Point(box->ClientWidth() - 5, 8));
  // The keyboard asks for it too; the typed text: something to undo, nothing selected.
  TKeyInjector::KeyStroke(VK_F10, {ssShift});
  ASSERT_NE(OpenMenu(), nullptr);
  EXPECT_EQ(Point(OpenMenu()->Left(), OpenMenu()->Top()), Middle(*box));
  EXPECT_EQ(EnabledItems(*OpenMenu()), "U--P-A");
  TKeyInjector::Char(u'V');
  EXPECT_EQ(box->SelLength(), 4);
  RightClick(inEdit);
  EXPECT_EQ(EnabledItems(*OpenMenu()), "UXCPD-");
  TKeyInjector::Char(u'T');
  EXPECT_EQ(box->Text(), u"");
  EXPECT_EQ(Clipboard().AsText(), u"SLSP");
  RightClick(inEdit);
  TKeyInjector::Char(u'S');
  EXPECT_EQ(box->Text(), u"SLSP");
  Clipboard().SetAsText(u"VÚB");
  box->SetSel(0, -1);
  RightClick(inEdit);
  TKeyInjector::Char(u'P');
  EXPECT_EQ(box->Text(), u"VÚB");
  // Pasting an item's name chooses that item, as typing it does.
  EXPECT_EQ(box->ItemIndex(), 1);
  box->SetSel(0, 1);
  RightClick(inEdit);
  TKeyInjector::Char(u'D');
  EXPECT_EQ(box->Text(), u"ÚB");
  box->Perform(EM_SETREADONLY, 1);
  box->SetSel(0, 1);
  RightClick(inEdit);
  EXPECT_EQ(EnabledItems(*OpenMenu()), "--C--A");
  TKeyInjector::KeyStroke(VK_ESCAPE);
  box->Perform(EM_SETREADONLY, 0);

  // The parent's own menu answers where the box has none of the edit's.
  auto* formMenu = new TPopupMenu(fForm);
  auto* formItem = new TMenuItem(nullptr);
  formItem->SetCaption(u"&Obnoviť");
  formMenu->Items()->Add(formItem);
  fForm->SetPopupMenu(formMenu);
  RightClick(onButton);
  EXPECT_EQ(OpenMenu(), formMenu->Window());
  TKeyInjector::KeyStroke(VK_ESCAPE);
  box->SetStyle(csDropDownList);
  RightClick(inEdit);
  EXPECT_EQ(OpenMenu(), formMenu->Window());
  TKeyInjector::KeyStroke(VK_ESCAPE);

  // A control's own popup menu is kept; one that does not pop up itself leaves the edit's.
  TMaskEdit* masked = Add<TMaskEdit>(10, 150, 200, 23);
  auto* ownMenu = new TPopupMenu(fForm);
  auto* ownItem = new TMenuItem(nullptr);
  ownItem->SetCaption(u"&Vlastné");
  ownMenu->Items()->Add(ownItem);
  masked->SetPopupMenu(ownMenu);
  RightClick(Middle(*masked));
  ASSERT_NE(OpenMenu(), nullptr);
  EXPECT_EQ(OpenMenu(), ownMenu->Window());
  TKeyInjector::KeyStroke(VK_ESCAPE);
  ownMenu->AutoPopup = false;
  RightClick(Middle(*masked));
  ASSERT_NE(OpenMenu(), nullptr);
  EXPECT_NE(OpenMenu(), ownMenu->Window());
  EXPECT_EQ(OpenMenu()->ItemCount(), 8);
  TKeyInjector::KeyStroke(VK_ESCAPE);
}

// The open menu over its form, as a person sees it. KX_RENDER_KEEP names a folder to keep the
// picture in.
TEST_F(EditMenuTest, TheOpenMenuRendersOverItsForm) {
  TEdit* edit = Add<TEdit>(10, 10, 200, 23);
  edit->SetText(u"Platba 42");
  edit->SetFocus();
  edit->SetSel(0, 6);
  RightClick(edit->ClientToScreen(Point(60, 10)));
  TMenuWindow* window = OpenMenu();
  ASSERT_NE(window, nullptr);
  // Down passes over the line, not over a disabled item: Undo, Cut, Copy.
  for (int i = 0; i < 3; ++i) TKeyInjector::KeyStroke(VK_DOWN);
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::string file =
      ((keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) / "kx-edit-menu.png")
          .string();
  RenderFormToPng(*fForm, String(file.begin(), file.end()));
  cairo_surface_t* picture = cairo_image_surface_create_from_png(file.c_str());
  ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
  // Copy is selected: its row is in the highlight colour.
  const TRect item = window->ItemRect(miCopy);
  const int x = window->Left() - fForm->Left() + item.Right - 4;
  const int y = window->Top() - fForm->Top() + item.Top + 2;
  const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(picture) +
                                                           y * cairo_image_surface_get_stride(picture));
  EXPECT_EQ(row[x] | 0xFF000000u, ColorToPixel(ColorToRGB(clHighlight)));
  cairo_surface_destroy(picture);
  if (keep == nullptr) std::filesystem::remove(file);
  TKeyInjector::KeyStroke(VK_ESCAPE);
}

// Escape, Alt and a press outside close an open popup menu and nothing else, in a modal dialog
// whose form cancels on the Escape character, as the framework's edits pass that character on to
// their dialog. The keys come as the X11 display sends them (press, character, release, each on
// its own) and as one stroke; the press outside lands on the dialog's cancel button. After each
// the dialog is still open with its text, the keys go to the edit again, and OK ends it.
TEST_F(EditMenuTest, WhatClosesAPopupMenuInAModalDialogClosesTheMenuAlone) {
  enum TMenuKind { mkEditMenu, mkOwnMenu };
  enum TCloser { clEscapeApart, clEscapeStroke, clAlt, clPressOutside };
  const std::pair<TMenuKind, const char*> kinds[] = {{mkEditMenu, "the edit's menu"}, {mkOwnMenu, "a control's own menu"}};
  const std::pair<TCloser, const char*> closers[] = {{clEscapeApart, "Escape as X11 sends it"},
                                                     {clEscapeStroke, "an Escape stroke"},
                                                     {clAlt, "Alt"},
                                                     {clPressOutside, "a press on the cancel button"}};
  for (const auto& kindCase : kinds)
    for (const auto& closerCase : closers) {
      const TMenuKind kind = kindCase.first;
      const TCloser closer = closerCase.first;
      SCOPED_TRACE(std::string(kindCase.second) + ", " + closerCase.second);
      auto* dialog = new TForm(Application());
      dialog->SetBounds(150, 120, 360, 200);
      dialog->SetKeyPreview(true);
      dialog->OnKeyPress = [dialog](TObject*, char16_t& AKey) {
        if (AKey == 0x1B) dialog->SetModalResult(mrCancel);
      };
      auto* edit = new TEdit(dialog);
      edit->SetParent(dialog);
      edit->SetBounds(10, 10, 200, 23);
      edit->SetText(u"/home/pouzivatel/orvano/in/");
      auto* panel = new TPanel(dialog);
      panel->SetParent(dialog);
      panel->SetBounds(10, 50, 200, 40);
      auto* own = new TPopupMenu(dialog);
      auto* item = new TMenuItem(own);
      item->SetCaption(u"Obnoviť");
      own->Items()->Add(item);
      panel->SetPopupMenu(own);
      auto* cancel = new TButton(dialog);
      cancel->SetParent(dialog);
      cancel->SetBounds(10, 110, 75, 25);
      cancel->SetCancel(true);
      cancel->SetModalResult(mrCancel);
      auto* ok = new TButton(dialog);
      ok->SetParent(dialog);
      ok->SetBounds(100, 110, 75, 25);
      ok->SetModalResult(mrOk);
      bool opened = false;
      fBackend.AddModalStep([&](TCustomForm&) {
        edit->SetFocus();
        edit->SetSel(-1, -1);
        RightClick(Middle(kind == mkEditMenu ? static_cast<TWinControl&>(*edit) : *panel));
        opened = KeyboardGrab() != nullptr;
        switch (closer) {
          case clEscapeApart:
            TKeyInjector::KeyDown(VK_ESCAPE);
            TKeyInjector::Char(0x1B);
            TKeyInjector::KeyUp(VK_ESCAPE);
            break;
          case clEscapeStroke: TKeyInjector::KeyStroke(VK_ESCAPE); break;
          case clAlt:
            TKeyInjector::KeyDown(VK_MENU);
            TKeyInjector::KeyUp(VK_MENU);
            break;
          case clPressOutside: TMouseInjector::Click(Middle(*cancel)); break;
        }
      });
      fBackend.AddModalStep([&](TCustomForm&) {
        EXPECT_EQ(KeyboardGrab(), nullptr) << "the menu closed";
        edit->SetFocus();
        edit->SetSel(-1, -1);
        TKeyInjector::TypeText(u"x");
        TMouseInjector::Click(Middle(*ok));
      });
      EXPECT_EQ(dialog->ShowModal(), mrOk);
      EXPECT_TRUE(opened);
      EXPECT_EQ(edit->Text(), u"/home/pouzivatel/orvano/in/x");
      EXPECT_EQ(fBackend.PendingModalSteps(), 0u);
      delete dialog;
    }
}

}  // namespace
}  // namespace kx::test
