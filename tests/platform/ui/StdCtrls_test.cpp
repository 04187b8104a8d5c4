/*
 * Drives the standard controls as a user would, with injected keys, clicks and drags over an
 * offscreen display, and checks the resulting text, selection, scrolling, pixels and published
 * state. A fixture gives each test a fresh backend and one form; a helper puts a new control on
 * that form, shows it and focuses it. Many tests walk a table whose rows hold a starting state, an
 * action and the expected outcome, so a new case is usually a new row. Time stands still unless a
 * test advances it, which is how double clicks are kept apart and held drags tick. The density
 * tests set the monitor's pixels per inch before opening a form, or change it under an open one,
 * and compare the two. The last tests stream a form by published names and render one to a
 * picture.
 */
#include "platform/ui/StdCtrls.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/rtl/PublishedStrings.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/Mask.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/ui/SystemServices.h"

namespace kx::test {
namespace {

// The backend is a member, so each test starts with its own, and it outlives the body of the test
// that uses its address. Controls are created with the form as owner; a test that loops over cases
// deletes its control or form at the end of each pass to start the next from a clean form.
class StdCtrlsTest : public UiTest {
 protected:
  // The order matters: the base sets up first, then the display is switched to the offscreen
  // backend, and the form is created last so that it is made with that backend in place.
  void SetUp() override {
    UiTest::SetUp();
    SetDisplayBackend(&fBackend);
    fForm = new TForm(Application());
  }
  // A control of the shown form with the keyboard focus.
  template <typename T>
  T* Focused() {
    // The form is passed as owner, so the caller need not delete the control, though it may. The
    // parent is set before the form is shown and the focus is asked for after, so the control is
    // part of a shown form when it takes the keyboard.
    auto* control = new T(fForm);
    control->SetParent(fForm);
    fForm->Show();
    control->SetFocus();
    return control;
  }
  TOffscreenBackend fBackend;
  TCustomForm* fForm = nullptr;
};

// One row of the edit table: the state set before the action, the action, and what must hold
// afterwards. SelFrom and SelTo are the two ends of the selection, while the expectation is a
// start and a length, so 1 and 4 going in would read back as 1 and 3.
struct TEditCase {
  const char* Name;
  const char16_t* Text;
  int SelFrom;
  int SelTo;
  bool ReadOnly;
  // Zero in the rows that are not about length, where typing and pasting go on unhindered.
  int MaxLength;
  TEditCharCase CharCase;
  std::function<void(TEdit&)> Act;
  const char16_t* ExpectedText;
  int ExpectedSelStart;
  int ExpectedSelLength;
  const char16_t* ExpectedClipboard;  // nullptr: left as it was ("before")
  // Counted from just before the action, so a refusal that should be silent expects 0 and four
  // refused actions expect 4.
  std::size_t ExpectedBeeps;
};

// Strokes the keys one after another with the same shift state held for each. It sends key strokes
// rather than characters; text goes through TypeText, and control characters such as Ctrl+V
// through Char.
void Keys(std::initializer_list<std::uint16_t> AKeys, TShiftState AShift = {}) {
  for (std::uint16_t key : AKeys) TKeyInjector::KeyStroke(key, AShift);
}

// Runs each row on a new focused edit and compares text, selection, clipboard and number of beeps.
// Checking them together catches side effects, such as a refused cut that still changes the
// clipboard.
TEST_F(StdCtrlsTest, EditSelectionClipboardUndoAndReadOnly) {
  const TEditCase cases[] = {
      {"typing replaces the selection", u"hello", 1, 4, false, 0, ecNormal,
       [](TEdit&) { TKeyInjector::TypeText(u"EY"); }, u"hEYo", 3, 0, nullptr, 0},
      {"shift+left extends from the caret", u"hello", 5, 5, false, 0, ecNormal,
       [](TEdit&) { Keys({VK_LEFT, VK_LEFT}, {ssShift}); }, u"hello", 3, 2, nullptr, 0},
      {"left collapses a selection to its start", u"hello", 1, 4, false, 0, ecNormal,
       [](TEdit&) { Keys({VK_LEFT}); }, u"hello", 1, 0, nullptr, 0},
      {"shift+home selects back to the start", u"hello", 3, 3, false, 0, ecNormal,
       [](TEdit&) { Keys({VK_HOME}, {ssShift}); }, u"hello", 0, 3, nullptr, 0},
      {"backspace and delete", u"hello", 2, 2, false, 0, ecNormal,
       [](TEdit&) { Keys({VK_BACK, VK_DELETE}); }, u"hlo", 1, 0, nullptr, 0},
      {"copy keeps the text", u"hello", 0, 2, false, 0, ecNormal,
       [](TEdit& AEdit) { AEdit.Perform(WM_COPY); }, u"hello", 0, 2, u"he", 0},
      {"cut takes the selection out", u"hello", 0, 2, false, 0, ecNormal,
       [](TEdit& AEdit) { AEdit.Perform(WM_CUT); }, u"llo", 0, 0, u"he", 0},
      {"paste replaces the selection", u"hello", 1, 5, false, 0, ecNormal,
       [](TEdit& AEdit) { AEdit.Perform(WM_PASTE); }, u"hbefore", 7, 0, u"before", 0},
      {"paste keeps the first line only", u"", 0, 0, false, 0, ecNormal,
       [](TEdit& AEdit) {
         // The line break ends what a single-line edit takes, so the text becomes "one" with the
         // caret at 3, while the clipboard keeps both lines.
         Clipboard().SetAsText(u"one\r\ntwo");
         AEdit.PasteFromClipboard();
       },
       u"one", 3, 0, u"one\r\ntwo", 0},
      {"ctrl+x and ctrl+v by keys", u"abc", 0, 1, false, 0, ecNormal,
       [](TEdit&) {
         // 24 and 22 are the control characters of Ctrl+X and Ctrl+V, X and V being the 24th and
         // 22nd letters. The cut takes "a" and leaves "bc", End puts the caret at 2, and the paste
         // gives "bca" with the caret at 3.
         TKeyInjector::Char(24, {ssCtrl});
         Keys({VK_END});
         TKeyInjector::Char(22, {ssCtrl});
       },
       u"bca", 3, 0, u"a", 0},
      {"undo brings the text and selection back", u"hello", 1, 3, false, 0, ecNormal,
       [](TEdit& AEdit) {
         // "X" replaces the selected "el" and makes "hXlo". Undo must restore the selection along
         // with the text, hence start 1 and length 2 rather than a bare caret.
         TKeyInjector::TypeText(u"X");
         AEdit.Perform(EM_UNDO);
       },
       u"hello", 1, 2, nullptr, 0},
      {"undo twice redoes", u"hello", 0, 5, false, 0, ecNormal,
       [](TEdit& AEdit) {
         // The undo buffer holds one step and swaps with the present text: the clear empties the
         // edit, the first undo brings "hello" back, the second empties it again.
         AEdit.Perform(WM_CLEAR);
         AEdit.Undo();
         AEdit.Undo();
       },
       u"", 0, 0, nullptr, 0},
      {"read-only refuses typing, cut, paste and delete", u"hello", 0, 2, true, 0, ecNormal,
       [](TEdit& AEdit) {
         // Four refused actions and four beeps expected. The clipboard must still hold "before",
         // so a read-only cut may not degrade into a copy.
         TKeyInjector::TypeText(u"x");
         AEdit.Perform(WM_CUT);
         AEdit.Perform(WM_PASTE);
         Keys({VK_DELETE});
       },
       u"hello", 0, 2, nullptr, 4},
      {"read-only still copies", u"hello", 0, 2, true, 0, ecNormal,
       [](TEdit& AEdit) { AEdit.CopyToClipboard(); }, u"hello", 0, 2, u"he", 0},
      {"a password is never copied or cut", u"secret", 0, 6, false, 0, ecNormal,
       [](TEdit& AEdit) {
         // The password character is set here, after the selection was made, and both messages
         // must then leave text and clipboard alone. No beep is expected, unlike the read-only
         // refusals.
         AEdit.SetPasswordChar(u'*');
         AEdit.Perform(WM_COPY);
         AEdit.Perform(WM_CUT);
       },
       u"secret", 0, 6, nullptr, 0},
      {"maximum length cuts typing and paste", u"abc", 3, 3, false, 5, ecNormal,
       [](TEdit& AEdit) {
         // With room for 5 characters, "d" makes "abcd", the paste of "before" finds room for its
         // first letter only and gives "abcdb", and "z" no longer fits. One beep is expected for
         // the whole run.
         TKeyInjector::TypeText(u"d");
         AEdit.PasteFromClipboard();
         TKeyInjector::TypeText(u"z");
       },
       u"abcdb", 5, 0, nullptr, 1},
      {"upper case applies to what is typed", u"", 0, 0, false, 0, ecUpperCase,
       [](TEdit&) { TKeyInjector::TypeText(u"aBc"); }, u"ABC", 3, 0, nullptr, 0},
      {"EM_SETSEL past the end stops at it", u"abc", 0, 0, false, 0, ecNormal,
       [](TEdit& AEdit) { AEdit.Perform(EM_SETSEL, 1, 99); }, u"abc", 1, 2, nullptr, 0},
      {"EM_REPLACESEL types without keys", u"abc", 1, 2, false, 0, ecNormal,
       [](TEdit& AEdit) { AEdit.Perform(EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(u"XY")); }, u"aXYc", 3, 0,
       nullptr, 0},
  };
  // The text goes in before the length limit and the read-only flag, so these govern the action
  // and not the preparation. The selection is set after the text because its positions refer to
  // it, and after the focus because entering an edit makes a selection of its own.
  for (const TEditCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TEdit* edit = Focused<TEdit>();
    edit->SetCharCase(c.CharCase);
    edit->SetText(c.Text);
    edit->SetMaxLength(c.MaxLength);
    edit->SetReadOnly(c.ReadOnly);
    edit->SetSel(c.SelFrom, c.SelTo);
    // A known word on the clipboard lets a row tell an untouched clipboard from a changed one, and
    // doubles as the text of the paste rows. The beeps are cleared last so that only those of the
    // action are counted.
    Clipboard().SetAsText(u"before");
    ClearRecordedBeeps();
    c.Act(*edit);
    EXPECT_EQ(edit->Text(), c.ExpectedText);
    EXPECT_EQ(edit->SelStart(), c.ExpectedSelStart);
    EXPECT_EQ(edit->SelLength(), c.ExpectedSelLength);
    EXPECT_EQ(Clipboard().AsText(), c.ExpectedClipboard != nullptr ? c.ExpectedClipboard : u"before");
    EXPECT_EQ(RecordedBeeps().size(), c.ExpectedBeeps);
    delete edit;
  }
}

// Walks one edit through its modified flag, undo state, margins, selection query and read-only
// state, by methods and by messages, to show that both see the same state. The steps build on each
// other, so their order matters.
TEST_F(StdCtrlsTest, EditModifiedUndoStateMarginsAndReadOnlyWindowState) {
  TEdit* edit = Focused<TEdit>();
  int changes = 0;
  // The handler is a function without captures plus a data pointer, which is why the counter comes
  // in as an untyped first argument and is cast back.
  edit->OnChange = TNotifyEvent([](void* ACount, void*) { ++*static_cast<int*>(ACount); }, &changes);
  // Text set by the program counts as a change for OnChange, but it neither marks the edit as
  // modified nor leaves anything to undo. Typing, just below, does both.
  edit->SetText(u"abc");
  EXPECT_FALSE(edit->Modified());
  EXPECT_EQ(edit->Perform(EM_CANUNDO), 0);
  TKeyInjector::TypeText(u"d");
  EXPECT_TRUE(edit->Modified());
  EXPECT_EQ(edit->Perform(EM_GETMODIFY), 1);
  EXPECT_EQ(edit->Perform(EM_CANUNDO), 1);
  // The two states are cleared apart: emptying the undo buffer is checked on CanUndo, and the
  // modified flag is then reset by its own message.
  edit->Perform(EM_EMPTYUNDOBUFFER);
  EXPECT_FALSE(edit->CanUndo());
  edit->Perform(EM_SETMODIFY, 0);
  EXPECT_FALSE(edit->Modified());
  // One change from SetText and one from the typed "d"; the messages in between must not have
  // raised the event.
  EXPECT_EQ(changes, 2);

  // The first parameter names the margins to set and the second packs both widths, left in the low
  // 16 bits and right in the high ones: 3 | (5 << 16) is 327683. EM_GETMARGINS returns the same
  // packing.
  edit->Perform(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 3 | (5 << 16));
  EXPECT_EQ(edit->LeftMargin(), 3);
  EXPECT_EQ(edit->RightMargin(), 5);
  EXPECT_EQ(edit->Perform(EM_GETMARGINS), 3 | (5 << 16));

  // EM_GETSEL writes both ends through the pointers passed as its parameters. Starting from -1,
  // which is no valid position, shows whether they were written.
  int start = -1;
  int end = -1;
  edit->SetSel(1, 3);
  edit->Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 3);

  edit->Perform(EM_SETREADONLY, 1);
  EXPECT_TRUE(edit->ReadOnly());
  // A new window is built from the control's own state, so a read-only flag set by message must
  // have reached the control and not just the old window.
  edit->RecreateWnd();
  EXPECT_TRUE(edit->ReadOnly());
}

// The second edit gets its text while the focus is on the first, so the three selected characters
// can come only from entering it.
TEST_F(StdCtrlsTest, EnteringAnEditSelectsItsText) {
  TEdit* first = Focused<TEdit>();
  auto* second = new TEdit(fForm);
  second->SetParent(fForm);
  second->SetText(u"abc");
  first->SetFocus();
  second->SetFocus();
  EXPECT_EQ(second->SelLength(), 3);
}

// What a user does with the mouse in an edit, through the mouse injector: a click takes the focus
// (an entered edit's automatic selection gives way to the caret at the pointer), Shift+click and a
// drag select, two clicks select the word.
TEST_F(StdCtrlsTest, ClicksAndDragsInAnEditFocusPlaceTheCaretAndSelect) {
  TEdit* first = Focused<TEdit>();
  auto* edit = new TEdit(fForm);
  edit->SetParent(fForm);
  edit->SetBounds(10, 40, 200, 21);
  edit->SetText(u"aaaa bbbb");
  ASSERT_TRUE(first->Focused());
  // Points near the two ends of the client area, in screen coordinates as the injector takes them.
  // The text is much shorter than the field, so the right point lies past its last character and
  // maps to position 9, the left one to 0.
  const TPoint left = edit->ClientToScreen(Point(1, 8));
  const TPoint right = edit->ClientToScreen(Point(edit->ClientWidth() - 2, 8));

  TMouseInjector::Click(right);
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(edit->CaretPos(), 9);
  EXPECT_EQ(edit->SelLength(), 0) << "the click puts the caret, it does not keep the entry's selection";

  // Moves the clock past the double click time, so that the next press counts as a single click.
  // Without it two clicks in a row could select a word and spoil the checks of the caret.
  Advance(GetDoubleClickTime() + 1);
  TMouseInjector::Click(left);
  EXPECT_EQ(edit->CaretPos(), 0);
  Advance(GetDoubleClickTime() + 1);
  // Extends from the caret that the plain click left at 0 to position 9, so the whole text is
  // selected.
  TMouseInjector::Click(right, TShiftState{ssShift});
  EXPECT_EQ(edit->SelText(), u"aaaa bbbb");

  Advance(GetDoubleClickTime() + 1);
  // The press sets the anchor at 9 and the move takes the caret to 0. The selected text is the
  // same as after Shift+click; the caret position is what shows the direction.
  TMouseInjector::Down(mbLeft, right);
  TMouseInjector::Move(left);
  TMouseInjector::Up(mbLeft, left);
  EXPECT_EQ(edit->SelText(), u"aaaa bbbb");
  EXPECT_EQ(edit->CaretPos(), 0) << "the caret follows the pointer";
  TMouseInjector::Move(right);
  EXPECT_EQ(edit->SelText(), u"aaaa bbbb") << "moves after the release select nothing more";
  // The press captured the mouse so that the drag could leave the control; the release must give
  // the capture back, or later mouse messages would still go to this edit.
  EXPECT_EQ(GetCaptureControl(), nullptr);

  Advance(GetDoubleClickTime() + 1);
  // No time passes between these two clicks, so they form a double click. The pointer is past the
  // end of the text, and the last word, "bbbb", is taken.
  TMouseInjector::Click(right);
  TMouseInjector::Click(right);
  EXPECT_EQ(edit->SelText(), u"bbbb");

  // A disabled edit takes neither the focus nor a caret.
  auto* disabled = new TEdit(fForm);
  disabled->SetParent(fForm);
  disabled->SetBounds(10, 70, 200, 21);
  disabled->SetText(u"cc");
  // Disabled before the click, while another edit still holds the focus, so the check shows that
  // the click did not move it here.
  disabled->SetEnabled(false);
  Advance(GetDoubleClickTime() + 1);
  TMouseInjector::Click(disabled->ClientToScreen(Point(1, 8)));
  EXPECT_FALSE(disabled->Focused());
}

// A line far longer than its window (a large paste) shows its start only: an edit or memo paints
// it, focused or not, as it paints that start alone, and a click finds the same place in it.
TEST_F(StdCtrlsTest, ALineFarWiderThanItsWindowShowsAndTakesClicksAsItsStart) {
  String line;
  while (line.size() < 200000) line += u"Platba č. " + IntToStr(static_cast<int>(line.size())) + u"; ";
  // The first 400 characters, taken to be more than a field 200 pixels wide can show. If they all
  // fitted, the two fields would differ where the short text ends.
  const String start = line.substr(0, 400);
  // Gives the focus to an edit that is not compared, so both fields under test are first painted
  // without it.
  Focused<TEdit>();
  for (const bool memo : {false, true}) {
    SCOPED_TRACE(memo ? "memo" : "edit");
    TCustomEdit* edits[2] = {};
    for (int i = 0; i < 2; ++i) {
      // Index 0 gets the whole line and index 1 its start; otherwise the two are alike. They lie
      // 70 pixels apart, so clicks meant for one do not land on the other.
      edits[i] = memo ? static_cast<TCustomEdit*>(new TMemo(fForm)) : new TEdit(fForm);
      edits[i]->SetParent(fForm);
      edits[i]->SetBounds(10, 40 + 70 * i, 200, memo ? 60 : 21);
    }
    edits[0]->SetText(line);
    edits[1]->SetText(start);
    // The pixels of each, unfocused and focused with the caret at a place both hold.
    std::vector<std::uint32_t> pixels[2];
    for (int i = 0; i < 2; ++i)
      for (const bool focused : {false, true}) {
        if (focused) {
          // The unfocused pass comes first for each field, since afterwards it holds the focus.
          // The selection is set after the focus because entering would otherwise select the whole
          // text, which differs in length between the two.
          edits[i]->SetFocus();
          edits[i]->SetSel(7, 12);
        }
        // A new surface for each pass, so nothing of an earlier painting is left in it. Two passes
        // of 200 by 60 pixels put 24000 values into each vector.
        auto context = TDeviceContext::Create(200, 60);
        edits[i]->PaintTo(context.get(), 0, 0);
        for (int y = 0; y < 60; ++y)
          for (int x = 0; x < 200; ++x) pixels[i].push_back(context->Surface().RawPixel(x, y));
      }
    EXPECT_TRUE(pixels[0] == pixels[1]);
    // Near the left edge, inside the text and near the right edge. The same x must give the same
    // caret position in both fields, however much text lies beyond the window.
    for (const int x : {3, 60, edits[0]->ClientWidth() - 3}) {
      int places[2] = {};
      for (int i = 0; i < 2; ++i) {
        Advance(GetDoubleClickTime() + 1);
        TMouseInjector::Click(edits[i]->ClientToScreen(Point(x, 8)));
        places[i] = edits[i]->CaretPos();
      }
      EXPECT_EQ(places[0], places[1]) << x;
    }
    for (TCustomEdit* edit : edits) delete edit;
  }
}

// An edit and a memo that tell where their view starts, so a test can say where the caret shows.
class TViewEdit : public TEdit {
 public:
  // The using declarations below make two members of the base public for the tests; nothing of the
  // edit's behaviour is changed.
  explicit TViewEdit(TComponent* AOwner) : TEdit(AOwner) {}
  using TCustomEdit::FirstShown;
  using TCustomEdit::PositionAt;
  // Where the caret is painted in the client area, measured as the edit paints; -1 left of the
  // text shown.
  int CaretX() {
    // A caret before the first character shown has no place in the view, and the subtraction
    // further down would be negative. -1 also makes CaretInView fail, since it asks for at least
    // 1.
    if (CaretPos() < FirstShown()) return -1;
    // A canvas of its own, given the edit's font, measures the text from the first character shown
    // up to the caret. The 1 added to the width is the gap the edit leaves before its text.
    TCanvas canvas;
    canvas.Font().Assign(&Font());
    return 1 + canvas.TextWidth(StringView(Text()).substr(static_cast<std::size_t>(FirstShown()),
                                                          static_cast<std::size_t>(CaretPos() - FirstShown())));
  }
  // One pixel is kept free on each side. In a field 150 wide with edges of 2 the client width is
  // 146, so the caret may stand from 1 to 144.
  bool CaretInView() { return CaretX() >= 1 && CaretX() < ClientWidth() - 1; }
};

// Makes FirstShown public for a memo, where it tells how far a long line is scrolled sideways.
class TViewMemo : public TMemo {
 public:
  explicit TViewMemo(TComponent* AOwner) : TMemo(AOwner) {}
  using TCustomEdit::FirstShown;
};

// 74 characters without a space, far wider than the narrow fields used below. Several tests share
// it, also as typed input and as clipboard text.
const char16_t* const kLongPath = u"/home/pouzivatel/orvano/vypisy/2026/december/slovenska-sporitelna/prijate/";

// The caret stays in view, as a user moves it by keys, typing, a paste and the mouse, in an edit
// far narrower than its text; the text shown and a click on it agree.
TEST_F(StdCtrlsTest, AnEditKeepsItsCaretInViewAsItsTextScrollsSideways) {
  const int size = static_cast<int>(StringView(kLongPath).size());
  // One row of the scrolling table: the text and caret to start from, the action, and the caret
  // and first character expected. Rows with -1 leave that value open because it depends on the
  // widths of the font's characters.
  struct TCase {
    const char* Name;
    const char16_t* Text;
    int Caret;
    std::function<void(TViewEdit&)> Act;
    int ExpectedCaret;  // -1: wherever the act left it
    int ExpectedFirst;  // -1: any; else the first character shown
  };
  const TCase cases[] = {
      {"End shows the end", kLongPath, 0, [](TViewEdit&) { Keys({VK_END}); }, size, -1},
      {"typing past the right edge", u"", 0,
       [](TViewEdit& AEdit) {
         // Typing scrolls once in a while, by a quarter of the width, not with every character.
         int scrolls = 0;
         // Types one character at a time and compares the first character shown before and after,
         // so each scroll is counted once. For 74 characters the bound is 74 / 5 = 14, so at most
         // 13 scrolls may happen; scrolling with each character once the edge is reached would
         // exceed that.
         for (const char16_t ch : StringView(kLongPath)) {
           const int first = AEdit.FirstShown();
           TKeyInjector::TypeText(String(1, ch));
           if (AEdit.FirstShown() != first) ++scrolls;
           // A failing ASSERT leaves just this lambda, not the test; the checks after the action
           // still run.
           ASSERT_TRUE(AEdit.CaretInView()) << AEdit.CaretPos();
         }
         EXPECT_GT(scrolls, 0);
         EXPECT_LT(scrolls, static_cast<int>(StringView(kLongPath).size()) / 5);
       },
       size, -1},
      {"a paste", u"", 0,
       [](TViewEdit&) {
         Clipboard().SetAsText(kLongPath);
         TKeyInjector::Char(22, {ssCtrl});
       },
       size, -1},
      {"Home shows the start again", kLongPath, size, [](TViewEdit&) { Keys({VK_HOME}); }, 0, 0},
      {"shift+home selects back to the start and shows it", kLongPath, size,
       [](TViewEdit& AEdit) {
         // The caret moves to 0 and is brought into view while the selection reaches to the end,
         // so the view follows the moving end of a selection and not its anchor.
         Keys({VK_HOME}, {ssShift});
         EXPECT_EQ(AEdit.SelLength(), static_cast<int>(StringView(kLongPath).size()));
       },
       0, 0},
      {"a click near the right edge", kLongPath, 0,
       [](TViewEdit& AEdit) { TMouseInjector::Click(AEdit.ClientToScreen(Point(AEdit.ClientWidth() - 2, 8))); }, -1, -1},
      {"a drag past the right edge, then held there", kLongPath, 0,
       [this](TViewEdit& AEdit) {
         // Taken before the press, while the text is still unscrolled: the last place a pointer
         // inside the field could reach. The drag has to get beyond it.
         const int shownEnd = AEdit.PositionAt(AEdit.ClientWidth() - 2, 8);
         TMouseInjector::Down(mbLeft, AEdit.ClientToScreen(Point(AEdit.ClientWidth() / 2, 8)));
         // The press in the middle of the field puts the caret there, and that becomes the fixed
         // end of the selection. It is read back rather than computed, as it depends on the font.
         const int anchor = AEdit.CaretPos();
         TMouseInjector::Move(AEdit.ClientToScreen(Point(AEdit.ClientWidth() + 30, 8)));
         const int dragged = AEdit.CaretPos();
         EXPECT_GT(dragged, shownEnd) << "the pointer past the edge selects beyond what showed";
         EXPECT_TRUE(AEdit.CaretInView());
         // Held still past the edge, the selection goes on by itself, a step a tick.
         Advance(100);
         // Advancing the clock makes the tick due and processing the messages delivers it; both
         // are needed for the selection to go on without a mouse move.
         ProcessMessages();
         Advance(100);
         ProcessMessages();
         EXPECT_GT(AEdit.CaretPos(), dragged);
         TMouseInjector::Up(mbLeft, AEdit.ClientToScreen(Point(AEdit.ClientWidth() + 30, 8)));
         // Read after the release, because that may itself move the caret. The next tick must then
         // change nothing, which shows that the repeat ended with the button.
         const int released = AEdit.CaretPos();
         Advance(100);
         ProcessMessages();
         EXPECT_EQ(AEdit.CaretPos(), released) << "released, it stops";
         // The drag went to the right, so the anchor is the start of the selection and the caret
         // its end.
         EXPECT_EQ(AEdit.SelStart(), anchor);
         EXPECT_EQ(AEdit.SelLength(), released - anchor);
       },
       -1, -1},
      {"a drag past the left edge, then held there", kLongPath, size,
       [this](TViewEdit& AEdit) {
         // With the caret set to the end of the text the view is scrolled, so there is text hidden
         // on the left for the drag to reach. The caret must pass below the first character that
         // showed.
         const int first = AEdit.FirstShown();
         TMouseInjector::Down(mbLeft, AEdit.ClientToScreen(Point(AEdit.ClientWidth() / 2, 8)));
         TMouseInjector::Move(AEdit.ClientToScreen(Point(-20, 8)));
         EXPECT_LT(AEdit.CaretPos(), first);
         const int dragged = AEdit.CaretPos();
         Advance(100);
         ProcessMessages();
         EXPECT_LT(AEdit.CaretPos(), dragged);
         // The button is released before the edit is deleted, so the next case does not begin in
         // the middle of a drag.
         TMouseInjector::Up(mbLeft, AEdit.ClientToScreen(Point(-20, 8)));
       },
       -1, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A plain edit takes the focus first, so the edit under test is entered afresh in each case.
    // It is not deleted here and stays with the form that owns it.
    Focused<TEdit>();
    auto* edit = new TViewEdit(fForm);
    edit->SetParent(fForm);
    edit->SetBounds(10, 40, 150, 21);
    edit->SetText(c.Text);
    edit->SetFocus();
    // Placed after SetFocus, since entering selects the text. Setting an empty selection also
    // scrolls the caret into view, which is where the rows starting at the end get their scrolled
    // field from.
    edit->SetSel(c.Caret, c.Caret);
    // Keeps the last click of the previous case from pairing with a first click in this one.
    Advance(GetDoubleClickTime() + 1);
    c.Act(*edit);
    EXPECT_TRUE(edit->CaretInView()) << edit->CaretPos() << " from " << edit->FirstShown();
    if (c.ExpectedCaret >= 0) EXPECT_EQ(edit->CaretPos(), c.ExpectedCaret);
    if (c.ExpectedFirst >= 0) EXPECT_EQ(edit->FirstShown(), c.ExpectedFirst);
    // A click where the caret shows puts it there again: clicks map through the scrolled text.
    const int caret = edit->CaretPos();
    Advance(GetDoubleClickTime() + 1);
    // The trip there and back: CaretX turns a position into a pixel through the scrolled text, and
    // the click must turn that pixel into the same position. A scroll offset used in only one of
    // the two would show here.
    TMouseInjector::Click(edit->ClientToScreen(Point(edit->CaretX(), 8)));
    EXPECT_EQ(edit->CaretPos(), caret);
    delete edit;
  }
}

// A memo keeps the caret's line in view: the rows follow it down and up, a long line scrolls
// sideways, and a click finds the line it shows.
TEST_F(StdCtrlsTest, AMemoKeepsItsCaretsLineInView) {
  TViewMemo* memo = Focused<TViewMemo>();
  memo->SetBounds(10, 40, 150, 60);
  std::vector<String> lines;
  for (int i = 1; i <= 12; ++i) lines.push_back(u"riadok " + IntToStr(i));
  memo->SetLines(lines);
  TCanvas canvas;
  canvas.Font().Assign(&memo->Font());
  // The row height comes from the memo's own font, so the expectations below hold for whatever
  // font is in use. The ASSERT makes sure that the twelve lines do not all fit; otherwise nothing
  // would scroll.
  const int height = canvas.TextHeight(u"Wg");
  const int rows = memo->ClientHeight() / height;
  ASSERT_LT(rows, 12);
  // The text ends in a line break, so the caret goes to an empty line with index 12. If four rows
  // fit, the top line is 12 - 4 + 1 = 9.
  Keys({VK_END});
  EXPECT_EQ(memo->TopLine(), 12 - rows + 1) << "the caret after the last line break shows on the bottom row";
  Keys({VK_HOME});
  EXPECT_EQ(memo->TopLine(), 0);
  memo->SetSel(0, 0);
  // Two more returns than rows, typed from the start of the text, take the caret to line rows + 2.
  // On the bottom row that makes the top line (rows + 2) - rows + 1 = 3, whatever the font.
  for (int i = 0; i < rows + 2; ++i) Keys({VK_RETURN});
  EXPECT_EQ(memo->TopLine(), 3) << "Enter on the bottom row brings the next line up";
  // The second row shown is the line below the top one.
  Advance(GetDoubleClickTime() + 1);
  TMouseInjector::Click(memo->ClientToScreen(Point(3, 1 + height + height / 2)));
  EXPECT_EQ(memo->Lines()[4].empty(), true);
  EXPECT_EQ(memo->CaretPos(), 8) << "line 4 of empty lines starts at 4 line breaks";
  // One long line in place of many short ones: the memo scrolls sideways to show its end, and Home
  // must bring the first character back.
  memo->SetText(kLongPath);
  Keys({VK_END});
  EXPECT_GT(memo->FirstShown(), 0);
  Keys({VK_HOME});
  EXPECT_EQ(memo->FirstShown(), 0);
}

// A change of the monitor's density while a form is open leaves each of its text fields as a field
// opened afresh at the new density shows: a text that fits from its start, a longer one with the
// caret in view. Laid out at one density and scaled, a field is too narrow for its text for a
// moment (its size scales before its font, its margins after); that moment must not leave the
// text scrolled.
TEST_F(StdCtrlsTest, TextFieldsAfterADensityChangeShowAsFieldsOpenedAtIt) {
  // The fields of one form, kept together so that the live form and the fresh one can be compared
  // part by part. The pointers do not own anything; deleting Form ends the lot.
  struct TFields {
    TForm* Form = nullptr;
    TViewEdit* Edit = nullptr;
    TViewMemo* Memo = nullptr;
    TComboBox* Combo = nullptr;
  };
  // Changes the monitor while forms may be open, so an open form has to rescale itself. With none
  // open it just sets the density at which the next one opens.
  const auto setDensity = [this](int APixelsPerInch) {
    fBackend.ChangeMonitors({TMonitorInfo{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1040), true, APixelsPerInch}});
  };
  // The fields laid out at 96, each with the text and the caret at its end (as a field entered
  // by Tab selects its text), on a form opened at the monitor's density.
  const auto open = [](const String& AText) {
    TFields f;
    f.Form = new TForm(Application());
    f.Form->SetBounds(100, 100, 320, 160);
    f.Edit = new TViewEdit(f.Form);
    f.Memo = new TViewMemo(f.Form);
    f.Combo = new TComboBox(f.Form);
    // This style has an edit part, which is what is compared; the combo box is here for its text
    // field and not for its list.
    f.Combo->SetStyle(csDropDown);
    int top = 8;
    for (TWinControl* field : std::initializer_list<TWinControl*>{f.Edit, f.Memo, f.Combo}) {
      field->SetParent(f.Form);
      field->SetBounds(8, top, 240, field == f.Memo ? 40 : 21);
      top += 48;
    }
    f.Form->Show();
    f.Edit->SetText(AText);
    f.Memo->SetText(AText);
    f.Combo->SetCaption(AText);
    // Each field is entered once, then the edit gets the focus back, so both forms end with the
    // same field focused. The selections are set afterwards, because entering a field changes
    // them.
    for (TWinControl* field : std::initializer_list<TWinControl*>{f.Edit, f.Memo, f.Combo}) field->SetFocus();
    f.Edit->SetFocus();
    f.Edit->SelectAll();
    f.Memo->SetSel(-1, -1);
    f.Combo->SetSel(0, -1);
    return f;
  };
  // Paints a field at its present size, so a field that came out of the change with a different
  // size gives a different number of pixels and fails the comparison too.
  const auto pixels = [](TWinControl* AField) {
    auto context = TDeviceContext::Create(AField->Width(), AField->Height());
    AField->PaintTo(context.get(), 0, 0);
    std::vector<std::uint32_t> all;
    for (int y = 0; y < AField->Height(); ++y)
      for (int x = 0; x < AField->Width(); ++x) all.push_back(context->Surface().RawPixel(x, y));
    return all;
  };
  // A path that fills most of the edit's text area at 96 (more than the three quarters typing
  // leaves), and one far longer than any field.
  String fits;
  {
    // A form opened just to measure with the font and width a field really gets. It is deleted
    // before the cases begin.
    TFields probe = open(String());
    TCanvas canvas;
    canvas.Font().Assign(&probe.Edit->Font());
    // The client width without the pixel at each side. A field 240 wide with edges of 2 leaves
    // 234, so the path grows up to 210 pixels and must come out wider than 175.
    const int room = probe.Edit->ClientWidth() - 2;
    for (const char16_t ch : StringView(kLongPath)) {
      if (canvas.TextWidth(fits + ch) > room * 9 / 10) break;
      fits += ch;
    }
    ASSERT_GT(canvas.TextWidth(fits), room * 3 / 4);
    delete probe.Form;
  }
  const String tooLong = String(kLongPath) + kLongPath;
  struct TCase {
    int From;
    int To;
  };
  // Goes down and up, by whole and by fractional factors. 192 to 96 halves a form, while 96 to 144
  // scales by one and a half, where rounding comes in.
  for (const TCase& c : {TCase{192, 96}, TCase{96, 192}, TCase{192, 144}, TCase{144, 96}, TCase{96, 144}})
    for (const bool fitting : {true, false}) {
      SCOPED_TRACE(std::to_string(c.From) + " to " + std::to_string(c.To) + (fitting ? ", fits" : ", too long"));
      const String& text = fitting ? fits : tooLong;
      // The density is set before the form opens, so the live form is laid out at the first
      // density and then changed under way to the second.
      setDensity(c.From);
      TFields live = open(text);
      setDensity(c.To);
      ASSERT_EQ(live.Form->PixelsPerInch(), c.To);
      // Captured before the fresh form opens, since that one takes the focus and a field without
      // it is painted differently.
      const std::vector<std::uint32_t> liveShown[] = {pixels(live.Edit), pixels(live.Memo), pixels(live.Combo)};
      // A text that fits has to start at its first character. For one that is too long the first
      // character depends on the font, so here it is enough that the caret shows; the comparison
      // with the fresh form does the rest.
      if (fitting) {
        EXPECT_EQ(live.Edit->FirstShown(), 0);
        EXPECT_EQ(live.Memo->FirstShown(), 0);
      } else {
        EXPECT_TRUE(live.Edit->CaretInView()) << live.Edit->FirstShown();
      }
      // Opened with the new density already in force and so never rescaled: it serves as the
      // reference for first character and pixels alike.
      TFields fresh = open(text);
      EXPECT_EQ(live.Edit->FirstShown(), fresh.Edit->FirstShown());
      EXPECT_EQ(live.Memo->FirstShown(), fresh.Memo->FirstShown());
      const std::vector<std::uint32_t> freshShown[] = {pixels(fresh.Edit), pixels(fresh.Memo), pixels(fresh.Combo)};
      const char* names[] = {"edit", "memo", "combo box"};
      for (int i = 0; i < 3; ++i) EXPECT_TRUE(liveShown[i] == freshShown[i]) << names[i];
      delete fresh.Form;
      delete live.Form;
    }
  // Puts the monitor back to 96 after the last pair.
  setDensity(96);
}

// Word moves, undo and surrogate pairs, the same in an edit and in a combo box's edit part.
TEST_F(StdCtrlsTest, WordMovesUndoAndSurrogatePairsInEditsAndComboBoxes) {
  using TKeys = std::vector<std::pair<std::uint16_t, TShiftState>>;
  const TShiftState ctrl{ssCtrl};
  const TShiftState ctrlShift{ssCtrl, ssShift};
  // One row for moving or deleting by keys, given as a text and a caret. The action gets a
  // TWinControl so that the same row serves an edit and a combo box.
  struct TCaretCase {
    const char* Name;
    const char16_t* Text;
    int Caret;
    std::function<void(TWinControl&)> Act;
    const char16_t* ExpectedText;
    int SelStart;
    int SelLength;
  };
  // Turns a list of keys into an action. The list is captured by value because the action is
  // stored in the table and runs long after the argument is gone.
  const auto keys = [](TKeys AKeys) {
    return [AKeys](TWinControl&) {
      for (const auto& [key, shift] : AKeys) TKeyInjector::KeyStroke(key, shift);
    };
  };
  // Words start at 0, 6, 9 and 16, and the length is 25. The double space and the tab both count
  // as gaps, and the dot in the last word does not split it, so three steps right from 0 end at
  // 16.
  const char16_t* const words = u"cesta k  súboru\tvýpis.xml";
  // The character in the middle takes two UTF-16 units, at 1 and 2, so "b" is at 3. Valid caret
  // places are 0, 1, 3 and 4.
  const char16_t* const pair = u"a\U0001F600b";
  const TCaretCase caretCases[] = {
      {"ctrl+right to each next word start", words, 0, keys({{VK_RIGHT, ctrl}, {VK_RIGHT, ctrl}, {VK_RIGHT, ctrl}}), words, 16, 0},
      {"ctrl+right at the last word goes to the end", words, 16, keys({{VK_RIGHT, ctrl}}), words, 25, 0},
      {"ctrl+left to each previous word start", words, 25, keys({{VK_LEFT, ctrl}, {VK_LEFT, ctrl}, {VK_LEFT, ctrl}}), words, 6, 0},
      {"ctrl+left from within a word to its start", words, 12, keys({{VK_LEFT, ctrl}}), words, 9, 0},
      {"ctrl+shift+right selects words", words, 0, keys({{VK_RIGHT, ctrlShift}, {VK_RIGHT, ctrlShift}}), words, 0, 9},
      {"ctrl+shift+left selects back", words, 25, keys({{VK_LEFT, ctrlShift}}), words, 16, 9},
      {"right steps over a surrogate pair", pair, 1, keys({{VK_RIGHT, {}}}), pair, 3, 0},
      {"left steps back over it", pair, 3, keys({{VK_LEFT, {}}}), pair, 1, 0},
      {"shift+right selects it whole", pair, 1, keys({{VK_RIGHT, {ssShift}}}), pair, 1, 2},
      {"backspace takes it whole", pair, 3, keys({{VK_BACK, {}}}), u"ab", 1, 0},
      {"delete takes it whole", pair, 1, keys({{VK_DELETE, {}}}), u"ab", 1, 0},
  };
  // One row for undo: the action, the text it leaves and the text after one undo. The action takes
  // no control, as it works through the keyboard on whatever has the focus.
  struct TUndoCase {
    const char* Name;
    const char16_t* Text;
    int SelFrom;
    int SelTo;
    std::function<void()> Act;
    const char16_t* Changed;
    const char16_t* Undone;  // nullptr: the text before
  };
  const TUndoCase undoCases[] = {
      {"a typed run", u"C:/data", 7, 7, [] { TKeyInjector::TypeText(u"XYZ"); }, u"C:/dataXYZ", nullptr},
      {"typing over a selection", u"C:/data", 3, 7, [] { TKeyInjector::TypeText(u"tmp"); }, u"C:/tmp", nullptr},
      {"a run ends where the caret moved", u"C:/data", 7, 7,
       [] {
         // Moving the caret closes the first run, so undo takes back only the "Z" typed after it:
         // from "C:/dataXZY" to "C:/dataXY", not to "C:/data".
         TKeyInjector::TypeText(u"XY");
         Keys({VK_LEFT});
         TKeyInjector::TypeText(u"Z");
       },
       u"C:/dataXZY", u"C:/dataXY"},
      {"a paste", u"C:/data", 7, 7,
       [] {
         Clipboard().SetAsText(u"/2026");
         TKeyInjector::Char(22, {ssCtrl});
       },
       u"C:/data/2026", nullptr},
      {"a cut", u"C:/data", 0, 2, [] { TKeyInjector::Char(24, {ssCtrl}); }, u"/data", nullptr},
      {"a delete", u"C:/data", 0, 0, [] { Keys({VK_DELETE}); }, u":/data", nullptr},
      {"a backspace", u"C:/data", 7, 7, [] { Keys({VK_BACK}); }, u"C:/dat", nullptr},
      {"a character outside the basic plane, typed as its halves", u"C:/data", 7, 7,
       [] { TKeyInjector::TypeText(u"\U0001F600"); }, u"C:/data\U0001F600", nullptr},
  };
  for (const bool combo : {false, true}) {
    SCOPED_TRACE(combo ? "combo box" : "edit");
    // Makes the control the current pass is about, focused and holding the text. The combo box
    // gets its text by message, the edit by its own method.
    const auto make = [&](const char16_t* AText) -> TWinControl* {
      if (combo) {
        auto* box = Focused<TComboBox>();
        box->Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(AText));
        return box;
      }
      auto* edit = Focused<TEdit>();
      edit->SetText(AText);
      return edit;
    };
    // The casts rest on the pass: make() returned a combo box exactly when combo is true. A
    // control from elsewhere must not be handed in here or to selection().
    const auto setSel = [&](TWinControl& AControl, int AFrom, int ATo) {
      if (combo)
        static_cast<TComboBox&>(AControl).SetSel(AFrom, ATo);
      else
        static_cast<TEdit&>(AControl).SetSel(AFrom, ATo);
    };
    const auto selection = [&](TWinControl& AControl) {
      return combo ? std::make_pair(static_cast<TComboBox&>(AControl).SelStart(), static_cast<TComboBox&>(AControl).SelLength())
                   : std::make_pair(static_cast<TEdit&>(AControl).SelStart(), static_cast<TEdit&>(AControl).SelLength());
    };
    for (const TCaretCase& c : caretCases) {
      SCOPED_TRACE(c.Name);
      TWinControl* control = make(c.Text);
      setSel(*control, c.Caret, c.Caret);
      c.Act(*control);
      EXPECT_EQ(control->Text(), c.ExpectedText);
      EXPECT_EQ(selection(*control), std::make_pair(c.SelStart, c.SelLength));
      delete control;
    }
    // A caret set between the halves of a pair stands before it.
    TWinControl* control = make(pair);
    // Position 2 lies between the two halves, and the caret is moved back to 1. Left there, a
    // typed character would split the pair into two invalid units.
    setSel(*control, 2, 2);
    EXPECT_EQ(selection(*control), std::make_pair(1, 0));
    delete control;
    for (const TUndoCase& c : undoCases) {
      SCOPED_TRACE(c.Name);
      control = make(c.Text);
      setSel(*control, c.SelFrom, c.SelTo);
      c.Act();
      EXPECT_EQ(control->Text(), c.Changed);
      // 26 is the control character of Ctrl+Z. Pressed twice it undoes and then undoes the undo,
      // so the second press must give the changed text again.
      TKeyInjector::Char(26, {ssCtrl});
      EXPECT_EQ(control->Text(), c.Undone != nullptr ? c.Undone : c.Text);
      TKeyInjector::Char(26, {ssCtrl});
      EXPECT_EQ(control->Text(), c.Changed) << "undone again, the change is back";
      delete control;
    }
  }
}

// Follows one memo through lines set as a list, a typed return and a line added at the end, then
// sends Enter and Esc to see whether the memo or a button of the form gets them.
TEST_F(StdCtrlsTest, MemoLinesAndReturns) {
  TMemo* memo = Focused<TMemo>();
  memo->SetLines({u"one", u"two"});
  // A line break follows the last line too, yet Lines() reports no empty line after it: the return
  // typed after "one" gives three lines, not four.
  EXPECT_EQ(memo->Text(), u"one\r\ntwo\r\n");
  memo->SetSel(3, 3);
  TKeyInjector::KeyStroke(VK_RETURN);
  EXPECT_EQ(memo->Lines(), (std::vector<String>{u"one", u"", u"two"}));
  memo->AddLine(u"three");
  EXPECT_EQ(memo->Lines().back(), u"three");
  // Enter reaches the default button when the memo does not want it; Esc always reaches the
  // cancel button.
  auto* ok = new TButton(fForm);
  ok->SetParent(fForm);
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  auto* cancel = new TButton(fForm);
  cancel->SetParent(fForm);
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  // The rows run on the same memo, so the line counts carry over. Four lines go in, the wanted
  // return makes five, and the two keys that go to the buttons must leave it at five.
  const struct {
    bool WantReturns;
    std::uint16_t Key;
    TModalResult Result;
    std::size_t Lines;
  } cases[] = {{true, VK_RETURN, mrNone, 5}, {false, VK_RETURN, mrOk, 5}, {true, VK_ESCAPE, mrCancel, 5}};
  for (const auto& c : cases) {
    memo->WantReturns = c.WantReturns;
    // Cleared before each key, or the result of an earlier row could pass for that of this one.
    fForm->SetModalResult(mrNone);
    TKeyInjector::KeyStroke(c.Key);
    EXPECT_EQ(fForm->ModalResult(), c.Result) << c.WantReturns << " " << c.Key;
    EXPECT_EQ(memo->Lines().size(), c.Lines);
  }
}

// One row for a masked edit. A mask has three parts divided by semicolons: the places, whether
// literals are kept in the value (1) or dropped (0), and the character shown in an unfilled place.
struct TMaskCase {
  const char* Name;
  const char16_t* Mask;
  const char16_t* Typed;
  // The text as shown, with literals and blank characters; the next field is the value, where an
  // unfilled place reads as a space and the literals appear only if the mask keeps them.
  const char16_t* EditText;
  const char16_t* MaskedText;
  bool Valid;
  // Where the caret must go when validation fails: the first required place still unfilled. Rows
  // that are valid have 0 here and do not check it.
  int ErrorAt;
  std::size_t Beeps;
};

// Types into each mask and compares the shown text, the value, the beeps and the outcome of
// validation. For "2412" in the date mask without literals, the literals are stepped over, the
// text is "24/12/____", and the first unfilled place is at 6.
TEST_F(StdCtrlsTest, MaskedEditFillsPlacesAndValidates) {
  const TMaskCase cases[] = {
      {"date complete", u"00/00/0000;1;_", u"24121999", u"24/12/1999", u"24/12/1999", true, 0, 0},
      {"date without literals", u"00/00/0000;0;_", u"2412", u"24/12/____", u"2412    ", false, 6, 0},
      {"letters refused in digit places", u"000;1;_", u"1a2", u"12_", u"12 ", false, 2, 1},
      {"optional places may stay empty", u"099;1; ", u"1", u"1  ", u"1  ", true, 0, 0},
      {"upper case and escaped literal", u">LL\\-00;1;_", u"sk42", u"SK-42", u"SK-42", true, 0, 0},
      {"too much input beeps", u"00;1;_", u"123", u"12", u"12", true, 0, 1},
      {"sign place", u"#00;1;_", u"-12", u"-12", u"-12", true, 0, 0},
      {"required letter missing", u"L0;1;*", u"5", u"**", u"  ", false, 0, 1},
  };
  for (const TMaskCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMaskEdit* edit = Focused<TMaskEdit>();
    edit->SetEditMask(c.Mask);
    // Typing starts at the first place; the selection made on entering would otherwise be what the
    // first character replaces.
    edit->SetSel(0, 0);
    ClearRecordedBeeps();
    TKeyInjector::TypeText(c.Typed);
    EXPECT_EQ(edit->EditText(), c.EditText);
    EXPECT_EQ(edit->MaskedText(), c.MaskedText);
    EXPECT_EQ(RecordedBeeps().size(), c.Beeps);
    if (c.Valid) {
      EXPECT_NO_THROW(edit->ValidateEdit());
    } else {
      try {
        edit->ValidateEdit();
        // Reached only when ValidateEdit did not throw, which for an incomplete value is itself
        // the failure.
        ADD_FAILURE() << "no error";
      } catch (const EDBEditError& e) {
        EXPECT_EQ(e.Message(), u"Invalid input value.  Use escape key to abandon changes");
        EXPECT_EQ(edit->SelStart(), c.ErrorAt);
      }
    }
    delete edit;
  }
}

// Editing inside a mask blanks places instead of removing characters, so what follows keeps its
// position. The steps go on from one another on a single edit.
TEST_F(StdCtrlsTest, MaskedEditBackspaceDeleteAndAssignedText) {
  TMaskEdit* edit = Focused<TMaskEdit>();
  edit->SetEditMask(u"00-00;0;_");
  edit->SetMaskedText(u"1234");
  EXPECT_EQ(edit->EditText(), u"12-34");
  // The caret stands just after the dash. Backspace steps over the literal and blanks the place at
  // 1, giving "1_-34" with the dash still there.
  edit->SetSel(3, 3);
  TKeyInjector::KeyStroke(VK_BACK);
  EXPECT_EQ(edit->EditText(), u"1_-34");
  edit->SetSel(3, 5);
  TKeyInjector::KeyStroke(VK_DELETE);
  EXPECT_EQ(edit->EditText(), u"1_-__");
  // Assigned text is checked place by place: "x" is no digit, so its place stays blank while the
  // rest is taken.
  edit->SetEditText(u"9x-87");
  EXPECT_EQ(edit->EditText(), u"9_-87");
}

// Goes from single selection by keys to multiple selection by mouse and on to rows painted by a
// handler, on one list of ten rows with four in view.
TEST_F(StdCtrlsTest, ListBoxSelectionTopIndexAndOwnerDrawnRows) {
  TListBox* list = Focused<TListBox>();
  list->SetBounds(0, 0, 104, 68);  // four rows of 16 within the client edge
  for (int i = 0; i < 10; ++i) list->AddItem(String(u"row ") + String(1, static_cast<char16_t>(u'0' + i)));
  EXPECT_EQ(list->ItemIndex(), -1);
  TKeyInjector::KeyStroke(VK_DOWN);
  EXPECT_EQ(list->ItemIndex(), 0);
  // With four rows in view the last item shows at the bottom when the top index is 10 - 4 = 6,
  // which is also where a top index of 50 is cut off.
  TKeyInjector::KeyStroke(VK_END);
  EXPECT_EQ(list->ItemIndex(), 9);
  EXPECT_EQ(list->TopIndex(), 6);
  EXPECT_EQ(list->Perform(LB_GETTOPINDEX), 6);
  list->SetTopIndex(50);
  EXPECT_EQ(list->TopIndex(), 6);
  // Choosing a row above the view scrolls just far enough to make it the top one.
  list->SetItemIndex(1);
  EXPECT_EQ(list->TopIndex(), 1);
  EXPECT_TRUE(list->Selected(1));
  EXPECT_FALSE(list->Selected(9));
  // A list with single selection has no count to give and answers -1. A row out of range raises an
  // error through the method but gives -1 through the message, which cannot throw.
  EXPECT_EQ(list->SelCount(), -1);
  EXPECT_THROW(list->Selected(10), EListError);
  EXPECT_EQ(list->Perform(LB_GETSEL, 10), -1);

  list->SetMultiSelect(true);
  // The count of 2 shows that the row chosen in single selection is not carried over when multiple
  // selection is switched on.
  list->SetSelected(2, true);
  list->SetSelected(4, true);
  EXPECT_EQ(list->SelCount(), 2);
  EXPECT_EQ(list->Perform(LB_GETSELCOUNT), 2);
  // Ctrl+click adds a row; a plain click leaves that row alone selected.
  const TPoint row3 = list->ClientToScreen(Point(5, (3 - list->TopIndex()) * 16 + 4));
  // The top index is 1, so row 3 lies at (3 - 1) * 16 + 4 = 36 pixels down, inside its 16 pixel
  // band.
  TMouseInjector::Click(row3, {ssCtrl});
  EXPECT_EQ(list->SelCount(), 3);
  TMouseInjector::Move(Point(0, 0));
  // Moving away and letting a second pass keeps the plain click from being taken as the second
  // half of a double click.
  Advance(1000);
  TMouseInjector::Click(row3);
  EXPECT_EQ(list->SelCount(), 1);
  EXPECT_EQ(list->ItemIndex(), 3);

  list->SetStyle(lbOwnerDrawFixed);
  std::vector<std::pair<int, TRect>> drawn;
  // Records index and rectangle of each row painted. The lambda refers to a local vector, so it
  // must not be called after this test's locals are gone.
  list->OnDrawItem = [&](TWinControl*, int AIndex, const TRect& ARect, TOwnerDrawState AState) {
    drawn.emplace_back(AIndex, ARect);
    if (AIndex == 3) {
      EXPECT_TRUE(AState.Contains(odSelected));
    }
  };
  // Row 2 becomes the top one, and its rectangle starts at 0: rectangles are given relative to the
  // view and not to the whole list. The width of 100 is the 104 of the control without its edges.
  list->SetTopIndex(2);
  auto context = TDeviceContext::Create(100, 64);
  list->PaintTo(context.get(), 0, 0);
  ASSERT_GE(drawn.size(), 4u);
  EXPECT_EQ(drawn[0].first, 2);
  EXPECT_EQ(drawn[0].second, Rect(0, 0, 100, 16));
  EXPECT_EQ(drawn[1].second, Rect(0, 16, 100, 32));
}

// On a form scaled for a dense monitor the dropped list shows the box's face and rows scaled as
// it is, and the drop-down button is as wide as a scroll bar there: at 96 the rows stay 16 pixels
// and the button 17.
TEST_F(StdCtrlsTest, TheDroppedListsRowsAndFaceFollowTheBoxsDensity) {
  // One row per density with the values scaled from 96. At 144 the face is 11 * 1.5 = 16.5,
  // rounded to 17, and the button 17 * 1.5 = 25.5, rounded to 26.
  struct Case {
    int ppi;
    int row;
    int face;
    int button;
  } cases[] = {{96, 16, -11, 17}, {144, 24, -17, 26}, {192, 32, -22, 34}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ppi);
    // Set before the form is created, so the form opens at this density instead of being changed
    // to it.
    fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1040), true, c.ppi}});
    auto* form = new TForm(Application());
    // The height is given as at 96, and the form's scaling turns it into the face expected in the
    // table.
    form->Font().SetHeight(-11);
    auto* combo = new TComboBox(form);
    combo->SetParent(form);
    for (const char16_t* item : {u"Apple", u"Banana", u"Cherry"}) combo->AddItem(item);
    form->Show();
    ASSERT_EQ(form->PixelsPerInch(), c.ppi);
    combo->SetFocus();
    TKeyInjector::KeyStroke(VK_F4);
    ASSERT_TRUE(combo->DroppedDown());
    TComboBoxList* list = combo->ListWindow();
    EXPECT_EQ(list->ItemHeight(), c.row);
    EXPECT_EQ(list->Font().Height(), combo->Font().Height());
    EXPECT_EQ(list->Font().Height(), c.face);
    EXPECT_EQ(list->ClientHeight(), 3 * c.row);
    TKeyInjector::KeyStroke(VK_ESCAPE);
    ASSERT_FALSE(combo->DroppedDown());
    // The button's left edge drops the list; the pixels just left of it are the edit part's.
    const int middle = combo->ClientHeight() / 2;
    // Two pixels left of the button, then one pixel inside it: at 96 that is 19 and 16 pixels from
    // the right of the client area. Together the two clicks pin down where the button begins.
    TMouseInjector::Click(combo->ClientToScreen(Point(combo->ClientWidth() - c.button - 2, middle)));
    EXPECT_FALSE(combo->DroppedDown());
    TMouseInjector::Click(combo->ClientToScreen(Point(combo->ClientWidth() - c.button + 1, middle)));
    EXPECT_TRUE(combo->DroppedDown());
    TKeyInjector::KeyStroke(VK_ESCAPE);
    delete form;
  }
}

// A list dropped at 192 when the monitor's density changes to 96 (and back) goes with the change,
// not left at its old size and place beside the shrunk form; dropped again it opens as at the new
// density: its rows and face the box's, right under the box.
TEST_F(StdCtrlsTest, ADroppedListGoesAtALiveDensityChangeAndDropsAgainAtTheNewOne) {
  const auto monitor = [](int APPI) {
    return std::vector<TMonitorInfo>{TMonitorInfo{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1040), true, APPI}};
  };
  fBackend.SetMonitors(monitor(192));
  auto* form = new TForm(Application());
  form->Font().SetHeight(-11);
  auto* combo = new TComboBox(form);
  combo->SetParent(form);
  combo->SetBounds(20, 40, 150, combo->Height());
  for (const char16_t* item : {u"Apple", u"Banana", u"Cherry"}) combo->AddItem(item);
  form->Show();
  combo->SetFocus();
  // The steps build on one another: the form opened at 192 goes to 96, back to 192 and then to
  // 144, so an error left by one change would show in the next.
  const struct {
    int ppi;
    int row;
  } steps[] = {{96, 16}, {192, 32}, {144, 24}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.ppi);
    TKeyInjector::KeyStroke(VK_F4);
    ASSERT_TRUE(combo->DroppedDown());
    // The list is open at this moment. The density change has to close it while the focus stays
    // with the box, so that F4 can drop it again.
    fBackend.ChangeMonitors(monitor(step.ppi));
    ASSERT_EQ(form->PixelsPerInch(), step.ppi);
    EXPECT_FALSE(combo->DroppedDown()) << "the list stays dropped at the old density";
    EXPECT_FALSE(combo->ListWindow()->Visible());
    EXPECT_TRUE(combo->Focused());
    TKeyInjector::KeyStroke(VK_F4);
    ASSERT_TRUE(combo->DroppedDown());
    TComboBoxList* list = combo->ListWindow();
    EXPECT_EQ(list->ItemHeight(), step.row);
    EXPECT_EQ(list->Font().Height(), combo->Font().Height());
    EXPECT_EQ(list->ClientHeight(), 3 * step.row);
    // The lower left corner of the whole box, told in client coordinates: minus the left edge, and
    // the height less the top edge. With edges of 2 and a height of 21 this is (-2, 19), which is
    // 21 pixels below the box's outer top.
    const TPoint below =
        combo->ClientToScreen(Point(-combo->NonClientEdges().Left, combo->Height() - combo->NonClientEdges().Top));
    EXPECT_EQ(list->Left(), below.X) << "not right under the box";
    EXPECT_EQ(list->Top(), below.Y) << "not right under the box";
    TKeyInjector::KeyStroke(VK_ESCAPE);
    ASSERT_FALSE(combo->DroppedDown());
  }
  delete form;
}

// A single-line edit's text stands where it stands at 96, scaled with the edit and its font: as
// far below the edit's top and as far from the middle of the box by the density (a pixel of
// rounding), so that at 144 it does not cling to the top with the room below. At 96 it is where it
// always was. The text's cell is the selection's band; unselected, its ink and the caret lie within.
TEST_F(StdCtrlsTest, AnEditsTextStandsWhereItStandsAt96AtEveryDensity) {
  for (int height : {21, 23}) {
    // Holds what was measured at 96 for this height. The inner loop must therefore start with 96,
    // as the other densities are compared with it.
    struct {
      int Top = 0;
      int Bottom = 0;
      int Client = 0;
    } at96;
    for (int ppi : {96, 120, 144, 192}) {
      SCOPED_TRACE(std::to_string(height) + " pixels high at " + std::to_string(ppi));
      fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1040), true, ppi}});
      // Owned here so that the form goes at the end of each pass, also when the pass ends early by
      // continue or by a failing ASSERT.
      std::unique_ptr<TForm> form(new TForm(Application()));
      form->Font().SetHeight(-11);
      auto* edit = new TEdit(form.get());
      edit->SetParent(form.get());
      edit->SetBounds(8, 8, 150, height);
      edit->SetText(u"Wg Alice");
      form->Show();
      ASSERT_EQ(form->PixelsPerInch(), ppi);
      // The rows of the painted client area on which some pixel is AColor.
      const auto rowsWith = [&](TColor AColor) {
        // The whole form is painted, borders included, so the place of a client pixel is the
        // form's edge plus the edit's origin in the form plus the pixel itself.
        auto context = TDeviceContext::Create(form->Width(), form->Height());
        form->PaintTo(context.get(), 0, 0);
        const TPoint origin = form->ScreenToClient(edit->ClientToScreen(Point(0, 0)));
        const TRect edges = form->NonClientEdges();
        std::vector<int> rows;
        for (int y = 0; y < edit->ClientHeight(); ++y)
          for (int x = 0; x < edit->ClientWidth(); ++x)
            if (PixelToColor(context->Surface().RawPixel(edges.Left + origin.X + x, edges.Top + origin.Y + y)) ==
                ColorToRGB(AColor)) {
              rows.push_back(y);
              // One pixel is enough for the row to count, so each row is listed once and the list
              // stays in ascending order.
              break;
            }
        return rows;
      };
      ASSERT_TRUE(edit->Focused());
      ASSERT_EQ(edit->SelLength(), 8) << "entering it selected all";
      // Read while the text is still selected, so the highlight colour marks the full height of
      // the text's cell. End then drops the selection, and the letters are painted in the normal
      // text colour to be found as ink.
      const std::vector<int> band = rowsWith(clHighlight);
      TKeyInjector::KeyStroke(VK_END);
      const std::vector<int> ink = rowsWith(clWindowText);
      ASSERT_FALSE(ink.empty());
      ASSERT_FALSE(band.empty());
      const int top = band.front();
      const int bottom = band.back() + 1;
      // First to last row against the number of rows found: a gap in the band would make the two
      // differ.
      EXPECT_EQ(bottom - top, static_cast<int>(band.size())) << "one band";
      EXPECT_TRUE(ink.front() >= top && ink.back() < bottom) << "the text within its band";
      if (ppi == 96) {
        EXPECT_EQ(top, 1) << "as it always was";
        at96 = {top, bottom, edit->ClientHeight()};
        continue;
      }
      // The top is measured from the outside of the edit, hence the edge on both sides. At 144
      // with an edge of 2, a top of 1 at 96 gives (2 + 1) * 1.5 = 4.5, and the result may be off
      // by one pixel.
      const double scale = ppi / 96.0;
      const int edge = edit->NonClientEdges().Top;
      EXPECT_NEAR(edge + top, (edge + at96.Top) * scale, 1.0) << "below the edit's top";
      // top + bottom less the client height is twice the distance between the middle of the text
      // and the middle of the box. Left undivided it avoids halves, and the tolerance is doubled
      // to match.
      EXPECT_NEAR(top + bottom - edit->ClientHeight(), (at96.Top + at96.Bottom - at96.Client) * scale, 2.0)
          << "from the middle of the box (twice)";
    }
  }
}

// Takes one combo box through typing, dropping, accepting and cancelling, then through its other
// styles. The events are logged in order, so an extra or missing opening or closing shows as well
// as a wrong one.
TEST_F(StdCtrlsTest, ComboBoxEditAndListPartsAndDropState) {
  TComboBox* combo = Focused<TComboBox>();
  for (const char16_t* item : {u"Apple", u"Banana", u"Cherry"}) combo->AddItem(item);
  std::vector<std::string> log;
  // The handlers have no captures; the log reaches them as the data pointer, which is cast back to
  // the vector.
  combo->OnDropDown = TNotifyEvent([](void* ALog, void*) { static_cast<std::vector<std::string>*>(ALog)->push_back("drop"); }, &log);
  combo->OnCloseUp = TNotifyEvent([](void* ALog, void*) { static_cast<std::vector<std::string>*>(ALog)->push_back("close"); }, &log);

  // The edit part takes typing; the text names an item only when it is one.
  TKeyInjector::TypeText(u"Banana");
  EXPECT_EQ(combo->Text(), u"Banana");
  EXPECT_EQ(combo->ItemIndex(), 1);
  // "Bananas" is no item, so the index falls back to -1 although the text still begins like one.
  TKeyInjector::TypeText(u"s");
  EXPECT_EQ(combo->ItemIndex(), -1);

  TKeyInjector::KeyStroke(VK_F4);
  EXPECT_TRUE(combo->DroppedDown());
  EXPECT_EQ(combo->Perform(CB_GETDROPPEDSTATE), 1);
  // With no item chosen, Down goes to the first. Esc must later bring back -1, the state from
  // before the list was dropped.
  TKeyInjector::KeyStroke(VK_DOWN);
  EXPECT_EQ(combo->Text(), u"Apple");
  // Esc closes the list and takes back the move; the form's cancel does not see it.
  TKeyInjector::KeyStroke(VK_ESCAPE);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(combo->ItemIndex(), -1);
  // Alt+Down drops the list as F4 did. Two steps from no item lead to "Apple" and "Banana", and
  // Enter accepts: the list closes and the six letters are selected.
  TKeyInjector::KeyStroke(VK_DOWN, {ssAlt});
  TKeyInjector::KeyStroke(VK_DOWN);
  TKeyInjector::KeyStroke(VK_DOWN);
  TKeyInjector::KeyStroke(VK_RETURN);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(combo->Text(), u"Banana");
  EXPECT_EQ(combo->SelLength(), 6);
  EXPECT_EQ(log, (std::vector<std::string>{"drop", "close", "drop", "close"}));

  // Without an edit part the text is the chosen item's and letters choose items.
  combo->SetStyle(csDropDownList);
  TKeyInjector::TypeText(u"c");
  EXPECT_EQ(combo->ItemIndex(), 2);
  EXPECT_EQ(combo->Text(), u"Cherry");
  EXPECT_EQ(combo->SelLength(), 0);
  combo->SetItemIndex(-1);
  EXPECT_EQ(combo->Text(), u"");
  // In this style there is no list to drop, so the request must have no effect.
  combo->SetStyle(csSimple);
  combo->SetDroppedDown(true);
  EXPECT_FALSE(combo->DroppedDown());
  // Leaving the control closes a dropped list.
  combo->SetStyle(csDropDown);
  combo->SetDroppedDown(true);
  auto* other = new TEdit(fForm);
  other->SetParent(fForm);
  other->SetFocus();
  EXPECT_FALSE(combo->DroppedDown());
}

// A dropped list stays within the work area: below the box where the room there holds it, else
// above it, else on the side with more room with as many rows as fit, the rest scrolling; moved
// sideways onto the area. Ten rows of 13 pixels make a list 132 pixels high.
TEST_F(StdCtrlsTest, ADroppedListStaysWithinTheWorkArea) {
  // Rows that fit are (room - 2) / 13, the 2 being the list's border. With the work area ending at
  // 180 and the box at 70 to 91, there are 89 pixels below for 6 rows and 70 above for 5, so it
  // opens below. With the box at 100 to 121, 59 are left below and 100 above, which hold 7 rows,
  // so it opens above.
  const struct {
    const char* Name;
    int WorkBottom;
    int BoxTop;   // the box's top on the screen (it is 21 high)
    int BoxLeft;
    int Rows;     // the rows shown
    bool Above;   // opened above the box
    int ListLeft;
  } cases[] = {
      {"room below", 560, 100, 50, 10, false, 50},
      {"no room below: above", 560, 500, 50, 10, true, 50},
      {"little room either way: the larger side, cut", 180, 70, 50, 6, false, 50},
      {"little room either way, more above", 180, 100, 50, 7, true, 50},
      {"past the right edge: moved onto the area", 560, 100, 700, 10, false, 800 - 150},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 800, 600), Rect(0, 0, 800, c.WorkBottom), true, 96}});
    auto* form = new TForm(Application());
    // Without a border, and placed at 0, 0, the form's client coordinates are those of the screen,
    // so the tops and lefts of the table can be used as they are.
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 800, 600);
    auto* combo = new TComboBox(form);
    combo->SetParent(form);
    combo->SetBounds(c.BoxLeft, c.BoxTop, 150, 21);
    combo->ItemHeight = 13;
    combo->DropDownCount = 10;
    // Twelve items against a drop-down count of ten, so even the tallest list has rows out of view
    // and a scroll bar to ask about.
    for (int i = 0; i < 12; ++i) combo->AddItem(u"Item " + IntToStr(i));
    form->Show();
    combo->SetFocus();
    TKeyInjector::KeyStroke(VK_F4);
    ASSERT_TRUE(combo->DroppedDown());
    // The box's outer rectangle on the screen: the client origin moved back by the edges, with the
    // full width and height. The list must touch this and not the client area.
    const TRect box = Bounds(combo->ClientToScreen(Point(0, 0)).X - combo->NonClientEdges().Left,
                             combo->ClientToScreen(Point(0, 0)).Y - combo->NonClientEdges().Top, combo->Width(),
                             combo->Height());
    const TRect list = combo->ListWindow()->BoundsRect();
    const TRect work = Screen()->PrimaryMonitor()->WorkareaRect;
    EXPECT_GE(list.Top, work.Top);
    EXPECT_LE(list.Bottom, work.Bottom);
    EXPECT_EQ(list.Height(), c.Rows * 13 + 2);
    EXPECT_EQ(list.Left, c.ListLeft);
    if (c.Above)
      EXPECT_EQ(list.Bottom, box.Top) << "not above the box";
    else
      EXPECT_EQ(list.Top, box.Bottom) << "not below the box";
    // More items than rows shown: the bar pages by the rows shown.
    TScrollInfo info;
    // The mask says which parts of the structure are to be filled in and has to be set before the
    // call.
    info.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(combo->ListWindow()->Handle(), SB_VERT, info));
    EXPECT_EQ(info.nPage, static_cast<std::uint32_t>(c.Rows));
    TKeyInjector::KeyStroke(VK_ESCAPE);
    delete form;
  }
}

// The default look (BS_DEFPUSHBUTTON, which the styles draw with the heavy border) goes to the
// focused push button, and back to the default one when the keyboard leaves the buttons, as
// Enter follows the focused one.
TEST_F(StdCtrlsTest, TheDefaultLookFollowsTheFocusedPushButton) {
  auto* edit = new TEdit(fForm);
  edit->SetParent(fForm);
  auto* ok = new TButton(fForm);
  ok->SetParent(fForm);
  ok->SetBounds(10, 40, 75, 25);
  ok->SetDefault(true);
  auto* cancel = new TButton(fForm);
  cancel->SetParent(fForm);
  cancel->SetBounds(90, 40, 75, 25);
  fForm->Show();
  edit->SetFocus();
  // Joins the names of the buttons that have the default style at the moment. Two of them would
  // give "okcancel" and none an empty string, so a match proves that exactly one has it.
  const auto looks = [&] {
    return std::string((ok->WindowStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? "ok" : "") +
           ((cancel->WindowStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? "cancel" : "");
  };
  EXPECT_EQ(looks(), "ok") << "the edit focused";
  // The focus goes from the edit to OK, to Cancel, round to the edit and to OK again. On the third
  // stop no button has the focus, and the look returns to the default one.
  const char* const afterTabs[] = {"ok", "cancel", "ok", "ok"};
  for (const char* expected : afterTabs) {
    TKeyInjector::KeyStroke(VK_TAB);
    ProcessMessages();
    EXPECT_EQ(looks(), expected) << "the focus on " << (ok->Focused() ? "OK" : cancel->Focused() ? "Cancel" : "the edit");
  }
}

// A check box is stepped through its states by key and by method while its clicks are counted;
// then two radio buttons with the same parent show that checking one clears the other.
TEST_F(StdCtrlsTest, CheckBoxesAndRadioButtons) {
  TCheckBox* check = Focused<TCheckBox>();
  int clicks = 0;
  check->OnClick = TNotifyEvent([](void* ACount, void*) { ++*static_cast<int*>(ACount); }, &clicks);
  TKeyInjector::KeyStroke(VK_SPACE);
  EXPECT_TRUE(check->Checked());
  check->AllowGrayed = true;
  // With grey allowed the cycle is unchecked, grey, checked and back to unchecked, which is why
  // the checked box goes to unchecked first and then to grey.
  check->Toggle();
  EXPECT_EQ(check->State(), cbUnchecked);
  check->Toggle();
  EXPECT_EQ(check->State(), cbGrayed);
  EXPECT_EQ(check->Perform(BM_GETCHECK), cbGrayed);
  // Grey stays as it is when it is no longer allowed; the next toggle leaves it for checked.
  check->AllowGrayed = false;
  check->Toggle();
  EXPECT_EQ(check->State(), cbChecked);
  // One click for the space bar and one for each of the three toggles.
  EXPECT_EQ(clicks, 4);

  auto* a = new TRadioButton(fForm);
  a->SetParent(fForm);
  auto* b = new TRadioButton(fForm);
  b->SetParent(fForm);
  a->SetChecked(true);
  b->Click();
  EXPECT_FALSE(a->Checked());
  EXPECT_TRUE(b->Checked());
  // The message has to clear the other button just as the click did, so the grouping cannot rest
  // on clicks alone.
  a->Perform(BM_SETCHECK, 1);
  EXPECT_FALSE(b->Checked());
}

// The same two letters are typed without and with the form's key preview, and the log shows who
// saw each one and in what order.
TEST_F(StdCtrlsTest, KeyPreviewLetsTheFormSeeAndEatKeysFirst) {
  TEdit* edit = Focused<TEdit>();
  std::vector<std::string> log;
  fForm->OnKeyPress = [&](TObject*, char16_t& AKey) {
    log.push_back("form");
    // Setting the character to 0 eats it: the edit gets neither its event nor the letter. In the
    // first round this handler is not called, so "x" arrives.
    if (AKey == u'x') AKey = 0;
  };
  edit->OnKeyPress = [&](TObject*, char16_t&) { log.push_back("edit"); };
  TKeyInjector::TypeText(u"ax");
  EXPECT_EQ(edit->Text(), u"ax");
  EXPECT_EQ(log, (std::vector<std::string>{"edit", "edit"}));
  log.clear();
  edit->SetText(String());
  fForm->SetKeyPreview(true);
  TKeyInjector::TypeText(u"ax");
  EXPECT_EQ(edit->Text(), u"a");
  EXPECT_EQ(log, (std::vector<std::string>{"form", "edit", "form"}));
}

// Checks the area a panel leaves to an aligned child, then the pixels of its bevel.
TEST_F(StdCtrlsTest, PanelKeepsChildrenWithinItsBevelsAndPaintsThem) {
  auto* panel = new TPanel(fForm);
  panel->SetParent(fForm);
  panel->SetBounds(0, 0, 100, 50);
  panel->SetBorderWidth(2);
  auto* child = new TPanel(fForm);
  child->SetParent(panel);
  child->SetAlign(alClient);
  // The bevel takes one pixel and the border width two, so the child is set in by 3 on each side:
  // 3 to 97 across and 3 to 47 down.
  EXPECT_EQ(child->BoundsRect(), Rect(3, 3, 97, 47));
  panel->SetCaption(String());
  panel->SetColor(clYellow);
  auto context = TDeviceContext::Create(100, 50);
  panel->PaintTo(context.get(), 0, 0);
  // Light at the top left and dark at the bottom right make the panel look raised. The pixel at 1,
  // 1 already has the panel's own colour, so the bevel is one pixel wide.
  EXPECT_EQ(context->Surface().RawPixel(0, 0), ColorToPixel(ColorToRGB(clBtnHighlight)));
  EXPECT_EQ(context->Surface().RawPixel(99, 49), ColorToPixel(ColorToRGB(clBtnShadow)));
  EXPECT_EQ(context->Surface().RawPixel(1, 1), ColorToPixel(clYellow));
}

// The ranges come from the children's far ends: 300 + 20 = 320 down, more than the 100 in view,
// and 10 + 50 = 60 across, which needs no bar.
TEST_F(StdCtrlsTest, ScrollBoxRangesFollowItsChildrenAndScrollThemIntoView) {
  auto* box = new TScrollBox(fForm);
  box->SetParent(fForm);
  box->SetBounds(0, 0, 100, 100);
  auto* near = new TEdit(fForm);
  near->SetParent(box);
  near->SetBounds(10, 10, 50, 20);
  auto* far = new TEdit(fForm);
  far->SetParent(box);
  far->SetBounds(10, 300, 50, 20);
  EXPECT_EQ(box->VertScrollBar().Range(), 320);
  EXPECT_TRUE(box->VertScrollBar().IsScrollBarVisible());
  EXPECT_FALSE(box->HorzScrollBar().IsScrollBarVisible());
  // Scrolls just far enough for the lower edit's bottom to show: 320 - 100 = 220. The children are
  // really moved, so their tops become 300 - 220 = 80 and 10 - 220 = -210.
  box->ScrollInView(far);
  EXPECT_EQ(box->VertScrollBar().Position(), 220);
  EXPECT_EQ(far->Top(), 80);
  EXPECT_EQ(near->Top(), -210);
  // A position past the end is cut to the last one that still fills the view, again 220.
  box->VertScrollBar().SetPosition(1000);
  EXPECT_EQ(box->VertScrollBar().Position(), 220);
  box->ScrollInView(near);
  EXPECT_EQ(box->VertScrollBar().Position(), 10);
  EXPECT_EQ(near->Top(), 0);
  // The edits now stand at other tops than at the start, yet the range is unchanged: it has to be
  // worked out from their places without the scrolling.
  EXPECT_EQ(box->VertScrollBar().Range(), 320);
}

}  // namespace
}  // namespace kx::test

namespace kx::test {
namespace {

// What the standard controls publish: walks by property name and the component filer see it.
TEST_F(StdCtrlsTest, StandardControlsPublishTheirStateAndTheFilerStreamsIt) {
  // One row per control: how to make it, the properties it must publish beyond the common ones,
  // and whether it publishes a caption.
  struct TCase {
    const char* Name;
    std::function<TControl*(TComponent*)> Make;
    std::vector<const char16_t*> Properties;
    bool Caption;  // only controls that show one publish it, as on the platform
  };
  const std::vector<const char16_t*> common{u"Enabled", u"Visible", u"Color", u"Font"};
  const TCase cases[] = {
      {"edit", [](TComponent* AOwner) { return new TEdit(AOwner); }, {u"Text", u"ReadOnly", u"TabStop"}, false},
      {"memo", [](TComponent* AOwner) { return new TMemo(AOwner); }, {u"Text", u"ReadOnly", u"TabStop"}, false},
      {"list box", [](TComponent* AOwner) { return new TListBox(AOwner); }, {u"Items", u"ItemIndex", u"TabStop"}, false},
      {"combo box", [](TComponent* AOwner) { return new TComboBox(AOwner); },
       {u"Items", u"ItemIndex", u"Text", u"TabStop"}, false},
      {"check box", [](TComponent* AOwner) { return new TCheckBox(AOwner); }, {u"Checked", u"TabStop"}, true},
      {"radio button", [](TComponent* AOwner) { return new TRadioButton(AOwner); }, {u"Checked", u"TabStop"}, true},
      {"button", [](TComponent* AOwner) { return new TButton(AOwner); }, {u"TabStop"}, true},
      {"label", [](TComponent* AOwner) { return new TLabel(AOwner); }, {}, true},
      {"panel", [](TComponent* AOwner) { return new TPanel(AOwner); }, {}, true},
      {"group box", [](TComponent* AOwner) { return new TGroupBox(AOwner); }, {}, true},
      {"scroll box", [](TComponent* AOwner) { return new TScrollBox(AOwner); }, {}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Made without an owner, so the smart pointer alone deletes it.
    std::unique_ptr<TControl> control(c.Make(nullptr));
    std::vector<const char16_t*> names = common;
    names.insert(names.end(), c.Properties.begin(), c.Properties.end());
    for (const char16_t* name : names) EXPECT_TRUE(IsPublishedProp(control.get(), name)) << StringToUtf8(name);
    // Compared both ways, so a control that publishes a caption it should not have fails too.
    EXPECT_EQ(IsPublishedProp(control.get(), u"Caption"), c.Caption);
  }

  // Set by name, then through a stream into a fresh form.
  auto* edit = new TEdit(fForm);
  // The names are what the copies are looked up by after streaming.
  edit->SetName(u"Edit1");
  edit->SetParent(fForm);
  SetPropValue(edit, u"Text", Variant(String(u"Zostatok")));
  SetPropValue(edit, u"ReadOnly", Variant(true));
  auto* check = new TCheckBox(fForm);
  check->SetName(u"Check1");
  check->SetParent(fForm);
  SetPropValue(check, u"Checked", Variant(true));
  SetPropValue(check, u"Caption", Variant(String(u"Odoslať")));
  auto* list = new TListBox(fForm);
  list->SetName(u"List1");
  list->SetParent(fForm);
  TPublishedStringList rows;
  rows.Add(u"jeden");
  rows.Add(u"dva");
  SetObjectProp(list, GetPropInfo(list, u"Items"), &rows);
  // Set after the items, because index 1 needs a second row to point at.
  SetPropValue(list, u"ItemIndex", Variant(1));
  auto* combo = new TComboBox(fForm);
  combo->SetName(u"Combo1");
  combo->SetParent(fForm);
  combo->AddItem(u"a");
  combo->AddItem(u"b");
  combo->SetItemIndex(0);
  EXPECT_EQ(edit->Text(), u"Zostatok");
  EXPECT_TRUE(edit->ReadOnly());
  EXPECT_TRUE(check->Checked());
  EXPECT_EQ(list->Items(), (std::vector<String>{u"jeden", u"dva"}));
  EXPECT_EQ(list->ItemIndex(), 1);
  // The property hands out an object, and the cast gives null if it is not a string list; the
  // ASSERT stops the test before it would be used.
  auto* shown = dynamic_cast<TStrings*>(GetObjectProp(list, GetPropInfo(list, u"Items")));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Count(), 2);

  // The reader creates components from the class names in the stream, so each class that is
  // streamed needs a maker registered before the reading starts.
  RegisterComponentClass(u"TEdit", [](TComponent* AOwner) -> TComponent* { return new TEdit(AOwner); });
  RegisterComponentClass(u"TCheckBox", [](TComponent* AOwner) -> TComponent* { return new TCheckBox(AOwner); });
  RegisterComponentClass(u"TListBox", [](TComponent* AOwner) -> TComponent* { return new TListBox(AOwner); });
  RegisterComponentClass(u"TComboBox", [](TComponent* AOwner) -> TComponent* { return new TComboBox(AOwner); });
  TMemoryStream stream;
  WriteComponentToStream(stream, fForm);
  // Writing left the position at the end; reading has to begin at the start.
  stream.SetPosition(0);
  auto* copy = new TForm(Application());
  ReadComponentFromStream(stream, copy);
  // Undone right after the reading and ahead of the ASSERT, which may leave the test early, so
  // that the registrations do not stay for other tests.
  for (const char16_t* name : {u"TEdit", u"TCheckBox", u"TListBox", u"TComboBox"}) UnRegisterComponentClass(name);
  auto* editCopy = dynamic_cast<TEdit*>(copy->FindComponent(u"Edit1"));
  auto* checkCopy = dynamic_cast<TCheckBox*>(copy->FindComponent(u"Check1"));
  auto* listCopy = dynamic_cast<TListBox*>(copy->FindComponent(u"List1"));
  auto* comboCopy = dynamic_cast<TComboBox*>(copy->FindComponent(u"Combo1"));
  // A copy that is missing and one of the wrong class both show up as null here.
  ASSERT_TRUE(editCopy != nullptr && checkCopy != nullptr && listCopy != nullptr && comboCopy != nullptr);
  EXPECT_EQ(editCopy->Text(), u"Zostatok");
  EXPECT_TRUE(editCopy->ReadOnly());
  EXPECT_TRUE(checkCopy->Checked());
  EXPECT_EQ(checkCopy->Caption(), u"Odoslať");
  EXPECT_EQ(listCopy->Items(), (std::vector<String>{u"jeden", u"dva"}));
  EXPECT_EQ(listCopy->ItemIndex(), 1);
  EXPECT_EQ(comboCopy->Items(), (std::vector<String>{u"a", u"b"}));
  EXPECT_EQ(comboCopy->ItemIndex(), 0);
  EXPECT_EQ(comboCopy->Text(), u"a");
}

// A form of every standard control, rendered for a person to look at, and its telling pixels:
// the sunken frames, the check mark, the memo's lines apart, the focus and the default button.
TEST_F(StdCtrlsTest, AFormOfEveryStandardControlRendersFramesMarksLinesAndFocus) {
  fForm->SetBounds(0, 0, 420, 300);
  fForm->SetCaption(u"Standard controls");
  // The parent is set before the bounds, so the bounds are taken relative to the form.
  auto place = [&](TControl* AControl, int ALeft, int ATop, int AWidth, int AHeight) {
    AControl->SetParent(fForm);
    AControl->SetBounds(ALeft, ATop, AWidth, AHeight);
  };
  auto* label = new TLabel(fForm);
  place(label, 8, 12, 60, 15);
  label->SetCaption(u"Name:");
  auto* edit = new TEdit(fForm);
  place(edit, 70, 8, 150, 21);
  edit->SetText(u"Alice");
  auto* memo = new TMemo(fForm);
  place(memo, 8, 40, 212, 70);
  memo->SetLines({u"First line", u"Second line", u"Third"});
  auto* list = new TListBox(fForm);
  place(list, 8, 120, 212, 60);
  for (const char16_t* item : {u"Apples", u"Pears", u"Plums"}) list->AddItem(item);
  list->SetItemIndex(1);
  auto* combo = new TComboBox(fForm);
  place(combo, 8, 190, 212, 21);
  combo->AddItem(u"Bratislava");
  combo->SetItemIndex(0);
  auto* checked = new TCheckBox(fForm);
  place(checked, 240, 8, 150, 17);
  checked->SetCaption(u"Checked");
  checked->SetChecked(true);
  auto* unchecked = new TCheckBox(fForm);
  place(unchecked, 240, 30, 150, 17);
  unchecked->SetCaption(u"Unchecked");
  auto* radioOn = new TRadioButton(fForm);
  place(radioOn, 240, 52, 150, 17);
  radioOn->SetCaption(u"Radio on");
  radioOn->SetChecked(true);
  auto* radioOff = new TRadioButton(fForm);
  place(radioOff, 240, 74, 150, 17);
  radioOff->SetCaption(u"Radio off");
  auto* panel = new TPanel(fForm);
  place(panel, 240, 100, 160, 60);
  panel->SetCaption(u"Panel");
  auto* ok = new TButton(fForm);
  place(ok, 240, 190, 75, 25);
  ok->SetCaption(u"OK");
  ok->SetDefault(true);
  auto* cancel = new TButton(fForm);
  place(cancel, 325, 190, 75, 25);
  cancel->SetCaption(u"Cancel");
  fForm->Show();
  // Focus and pending messages are dealt with before the picture is taken, so it shows the
  // selection in the edit and the settled look of the buttons.
  edit->SetFocus();
  ProcessMessages();

  const std::string file = (std::filesystem::path(::testing::TempDir()) / "kx-standard-controls.png").string();
  RenderFormToPng(*fForm, String(file.begin(), file.end()));
  TSurfaceRef image(cairo_image_surface_create_from_png(file.c_str()));
  // A picture that failed to load has no such width, so this also guards the pixel reads below.
  ASSERT_EQ(image.Width(), 420);
  // Reads a pixel given in a control's client coordinates from the picture of the whole form,
  // adding the form's edges. The top byte is forced to opaque so that the comparison rests on the
  // colours alone.
  const auto pixel = [&](TControl* AControl, int X, int Y) {
    const TPoint at = fForm->ScreenToClient(AControl->ClientToScreen(Point(0, 0)));
    const TRect edges = fForm->NonClientEdges();
    return PixelToColor(image.RawPixel(edges.Left + at.X + X, edges.Top + at.Y + Y) | 0xFF000000u);
  };
  // The client edge: shadow outside the client area's top left, highlight at its bottom right.
  for (TWinControl* framed : std::initializer_list<TWinControl*>{edit, memo, list, combo}) {
    EXPECT_EQ(framed->NonClientEdges(), (TRect{2, 2, 2, 2}));
    // With edges of 2, -2 is the outermost pixel at the top left and the client size plus 1 the
    // outermost at the bottom right.
    EXPECT_EQ(pixel(framed, -2, -2), ColorToRGB(clBtnShadow));
    EXPECT_EQ(pixel(framed, framed->ClientWidth() + 1, framed->ClientHeight() + 1), ColorToRGB(clBtnHighlight));
  }
  // The check mark's dark pixels inside the checked box only.
  const auto darkIn = [&](TControl* AControl) {
    int dark = 0;
    const int top = (AControl->Height() - 13) / 2;
    for (int y = top + 3; y < top + 11; ++y)
      for (int x = 3; x < 11; ++x) dark += pixel(AControl, x, y) == ColorToRGB(clWindowText) ? 1 : 0;
    return dark;
  };
  EXPECT_GT(darkIn(checked), 8);
  EXPECT_EQ(darkIn(unchecked), 0);
  EXPECT_GT(darkIn(radioOn), 4);
  EXPECT_EQ(darkIn(radioOff), 0);
  // The memo's lines lie on rows of their own: ink on each of the three rows.
  const auto inkOnRow = [&](int ARow) {
    TCanvas measure(TDeviceContext::Create(1, 1));
    measure.Font().Assign(&memo->Font());
    const int height = measure.TextHeight(u"Wg");
    for (int y = 1 + ARow * height; y < 1 + (ARow + 1) * height; ++y)
      for (int x = 1; x < 60; ++x)
        if (pixel(memo, x, y) != ColorToRGB(clWindow)) return true;
    return false;
  };
  EXPECT_TRUE(inkOnRow(0));
  EXPECT_TRUE(inkOnRow(1));
  EXPECT_TRUE(inkOnRow(2));
  EXPECT_FALSE(inkOnRow(3));
  // The default button's second frame; the other button has one frame only.
  EXPECT_EQ(pixel(ok, 1, 12), ColorToRGB(clWindowFrame));
  EXPECT_EQ(pixel(cancel, 1, 12), ColorToRGB(clBtnFace));
  // The focused edit shows its selection (entering it selected all).
  EXPECT_EQ(pixel(edit, 1, 1), ColorToRGB(clHighlight));
  // Prints where the picture is, so that it can be opened after the run.
  std::cout << "Rendered: " << file << std::endl;
}

}  // namespace
}  // namespace kx::test
