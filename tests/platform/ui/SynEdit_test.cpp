/*
 * Drives a syntax editor through commands, injected keys and direct setters, then checks the text,
 * caret, undo state, notices, token classes, bracket matches and completion popup that result. The
 * fixture puts a focused editor on a shown form, so injected keys reach it; tests that need to
 * override a method add a second editor to the same form. Buffer coordinates are one-based and
 * give the character before the line, so {1, 2} is the start of the second line.
 */
#include "platform/ui/SynEdit.h"

#include <gtest/gtest.h>

#include <memory>

#include "UiTestSupport.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"

namespace kx::test {
namespace {

// Owns the form for one test. The editor is a plain pointer because the form, passed as its owner,
// frees it.
class SynEditTest : public UiTest {
 protected:
  // The base set-up must run first, since it starts the UI library that the form and editor are
  // created in. Focus comes last, after the form is shown.
  void SetUp() override {
    UiTest::SetUp();
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 400, 300);
    editor = new TCustomSynEdit(form.get());
    editor->SetParent(form.get());
    editor->SetBounds(0, 0, 380, 260);
    editor->OnChange = TNotifyEvent::Of<&SynEditTest::Changed>(this);
    form->Show();
    editor->SetFocus();
  }
  // The form goes before the library is shut down, so its windows are destroyed while the library
  // still runs.
  void TearDown() override {
    form.reset();
    UiTest::TearDown();
  }
  void Changed(void*) { ++changes; }
  std::unique_ptr<TForm> form;
  TCustomSynEdit* editor = nullptr;
  int changes = 0;
};

TEST_F(SynEditTest, CommandsEditTheTextAndMoveTheCaret) {
  struct TCase {
    const char16_t* Text;
    TBufferCoord Caret;
    int Command;
    char16_t Char;
    const char16_t* Expected;
    TBufferCoord ExpectedCaret;
  };
  // Each row loads a text, places the caret, runs one command and compares both. Deleting at
  // either side of a line end joins the lines. Deleting a word takes the blanks after it too: from
  // column 6 of "x := Foo  + 1" it removes "Foo" and two blanks. On a bracket it takes just that
  // one character. Character 27 is a control character and inserts nothing.
  const TCase cases[] = {
      {u"begin end", {6, 1}, ecChar, u'x', u"beginx end", {7, 1}},
      {u"ab", {3, 1}, ecLineBreak, 0, u"ab\r\n", {1, 2}},
      {u"ab\r\ncd", {1, 2}, ecDeleteLastChar, 0, u"abcd", {3, 1}},
      {u"ab\r\ncd", {3, 1}, ecDeleteChar, 0, u"abcd", {3, 1}},
      {u"x := Foo  + 1", {6, 1}, ecDeleteWord, 0, u"x := + 1", {6, 1}},
      {u"a(b)", {2, 1}, ecDeleteWord, 0, u"ab)", {2, 1}},
      {u"abc", {2, 1}, ecChar, 27, u"abc", {2, 1}},
  };
  for (const TCase& c : cases) {
    // The trace shows the row's index, got by subtracting the array's start from the element's
    // address.
    SCOPED_TRACE(::testing::Message() << &c - cases);
    editor->SetText(c.Text);
    editor->SetCaretXY(c.Caret);
    editor->ExecuteCommand(c.Command, c.Char, nullptr);
    EXPECT_EQ(editor->Text(), String(c.Expected));
    EXPECT_EQ(editor->CaretXY(), c.ExpectedCaret);
  }
}

TEST_F(SynEditTest, InsertingAStringReplacesTheSelectionAndUndoBringsItBack) {
  editor->SetText(u"one two");
  // Clearing the modified flag and the undo list gives a known starting point, which the item
  // count and the flag after Undo are measured against.
  editor->SetModified(false);
  editor->ClearUndo();
  editor->SetSelStart(4);
  editor->SetSelLength(3);
  EXPECT_EQ(editor->SelText(), u"two");
  const String text = u"three\nfour";
  // The command takes its string as an untyped pointer to a String, hence the cast. Removing the
  // selection and inserting the text make one undo item, so a single Undo restores both.
  editor->ExecuteCommand(ecString, 0, const_cast<String*>(&text));
  EXPECT_EQ(editor->Text(), u"one three\r\nfour");
  EXPECT_EQ(editor->CaretXY(), BufferCoord(5, 2));
  EXPECT_TRUE(editor->Modified());
  EXPECT_EQ(editor->UndoList().ItemCount(), 1);
  editor->Undo();
  EXPECT_EQ(editor->Text(), u"one two");
  EXPECT_FALSE(editor->Modified());
}

TEST_F(SynEditTest, AReadOnlyEditorRefusesEditingCommandsButMoves) {
  editor->SetText(u"abc");
  editor->SetReadOnly(true);
  editor->SetCaretXY(BufferCoord(1, 1));
  TKeyInjector::TypeText(u"zz");
  TKeyInjector::KeyStroke(VK_RIGHT);
  EXPECT_EQ(editor->Text(), u"abc");
  EXPECT_EQ(editor->CaretX(), 2);
}

TEST_F(SynEditTest, TypingGivesCharacterCommandsAndEscapeComesAsOne) {
  struct TRecording : TCustomSynEdit {
    using TCustomSynEdit::TCustomSynEdit;
    std::vector<std::pair<int, char16_t>> Commands;
    // Records the command, then passes it on, so that the editor still carries it out and the
    // final text can be checked as well.
    void ExecuteCommand(int ACommand, char16_t AChar, void* AData) override {
      Commands.emplace_back(ACommand, AChar);
      TCustomSynEdit::ExecuteCommand(ACommand, AChar, AData);
    }
  };
  auto* recording = new TRecording(form.get());
  recording->SetParent(form.get());
  recording->SetFocus();
  TKeyInjector::TypeText(u"a");
  TKeyInjector::KeyStroke(VK_BACK);
  TKeyInjector::KeyStroke(VK_ESCAPE);
  // Backspace arrives as a command without a character, while Escape arrives as character 27,
  // which leaves the text empty.
  const std::vector<std::pair<int, char16_t>> expected = {{ecChar, u'a'}, {ecDeleteLastChar, 0}, {ecChar, 27}};
  EXPECT_EQ(recording->Commands, expected);
  EXPECT_TRUE(recording->Text().empty());
}

TEST_F(SynEditTest, ChangesFromOutsideTellTheLinesChangedNoticeAndEditsOnlyTheChangeNotice) {
  struct TCounting : TCustomSynEdit {
    using TCustomSynEdit::TCustomSynEdit;
    int LinesChangedCount = 0;
    // Counts without calling the inherited method. Adding through Lines() raises the count to 1,
    // and the typed character leaves it there.
    void LinesChanged() override { ++LinesChangedCount; }
  };
  auto* counting = new TCounting(form.get());
  counting->SetParent(form.get());
  counting->Lines().Add(u"line");
  EXPECT_EQ(counting->LinesChangedCount, 1);
  counting->ExecuteCommand(ecChar, u'x', nullptr);
  EXPECT_EQ(counting->LinesChangedCount, 1);
  // Replacing the whole text and typing one character each count as a change, which makes two.
  editor->SetText(u"x");
  editor->ExecuteCommand(ecChar, u'y', nullptr);
  EXPECT_EQ(changes, 2);
}

TEST_F(SynEditTest, TheHighlighterClassifiesTokensAndBracketsMatchInTheirClass) {
  TSynCustomHighlighter highlighter(nullptr);
  editor->SetHighlighter(&highlighter);
  editor->SetText(u"if (a[1] = ')') then\r\n  Foo({x)} b);");
  struct TCase {
    TBufferCoord At;
    TSynHighlighterAttributes* Attri;
    TBufferCoord Match;
  };
  const TCase cases[] = {
      {{1, 1}, highlighter.KeyAttri(), {}},
      {{4, 1}, highlighter.SymbolAttri(), {15, 1}},
      {{15, 1}, highlighter.SymbolAttri(), {4, 1}},
      {{6, 1}, highlighter.SymbolAttri(), {8, 1}},
      {{12, 1}, highlighter.StringAttri(), {}},
      {{6, 2}, highlighter.SymbolAttri(), {13, 2}},
      {{8, 2}, highlighter.CommentAttri(), {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.At.Char << "," << c.At.Line);
    String token;
    TSynHighlighterAttributes* attri = nullptr;
    EXPECT_TRUE(editor->GetHighlighterAttriAtRowCol(c.At, token, attri));
    EXPECT_EQ(attri, c.Attri);
    if (c.Attri == highlighter.SymbolAttri()) EXPECT_EQ(editor->GetMatchingBracketEx(c.At), c.Match);
  }
}

TEST_F(SynEditTest, TheCaretPixelFollowsTheGutterAndTheScrolledLines) {
  editor->SetText(u"a\r\nbcd\r\nc");
  editor->SetCaretXY(BufferCoord(3, 2));
  const TPoint pixel = editor->RowColumnToPixels(editor->CaretXY());
  EXPECT_EQ(pixel.X, editor->GutterWidth() + 2 + 2 * editor->CharWidth());
  EXPECT_EQ(pixel.Y, editor->LineHeight());
  editor->SetTopLine(2);
  EXPECT_EQ(editor->CaretYPix(), 0);
  EXPECT_EQ(editor->PixelsToRowColumn(pixel.X, 0), BufferCoord(3, 2));
}

// Painting into an off-screen context must raise the notice exactly twice, before and then after.
TEST_F(SynEditTest, PaintingIsWrappedInTheTransientPaint) {
  std::vector<TTransientType> seen;
  editor->OnPaintTransient = [&](TObject*, TCanvas&, TTransientType AType) { seen.push_back(AType); };
  auto context = TDeviceContext::Create(400, 300);
  editor->PaintTo(context.get(), 0, 0);
  EXPECT_EQ(seen, (std::vector<TTransientType>{ttBefore, ttAfter}));
}

TEST_F(SynEditTest, TheClassIsPublishedWithReadOnlyAndTabStop) {
  const TClassInfo& info = TCustomSynEdit::StaticClassInfo();
  EXPECT_TRUE(info.InheritsFrom(u"TCustomSynEdit"));
  EXPECT_NE(info.FindProperty(u"ReadOnly"), nullptr);
  EXPECT_NE(info.FindProperty(u"TabStop"), nullptr);
}

// Typing the trigger only starts the wait: the proposal runs once 200 ms have passed on the pinned
// clock and the messages are processed. The shortcut runs it at once, and its space must not end
// up in the text.
TEST_F(SynEditTest, AProposalOpensOnItsShortCutAndOnATriggerAfterItsInterval) {
  TSynCompletionProposal proposal(nullptr);
  proposal.SetEditor(editor);
  proposal.SetKind(ctParams);
  proposal.SetOptions({scoLimitToMatchedText, scoUseBuiltInTimer});
  proposal.SetTriggerChars(u"(");
  proposal.SetTimerInterval(200);
  proposal.SetShortCut(ShortCut(VK_SPACE, TShiftState{ssCtrl, ssShift}));
  int executed = 0;
  String input;
  proposal.OnExecute = [&](TSynCompletionType, TObject*, String& AInput, int&, int&, bool&) {
    ++executed;
    input = AInput;
    proposal.ItemList().Clear();
    proposal.ItemList().Add(u"a: Integer");
  };
  TKeyInjector::TypeText(u"Foo(");
  EXPECT_EQ(executed, 0);
  Advance(200);
  Application()->ProcessMessages();
  EXPECT_EQ(executed, 1);
  EXPECT_TRUE(proposal.Active());
  TKeyInjector::KeyStroke(VK_ESCAPE);
  EXPECT_FALSE(proposal.Active());
  TKeyInjector::KeyStroke(VK_SPACE, TShiftState{ssCtrl, ssShift});
  EXPECT_EQ(executed, 2);
  EXPECT_EQ(editor->Text(), u"Foo(");
}

}  // namespace
}  // namespace kx::test
