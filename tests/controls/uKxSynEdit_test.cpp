/*
 * Drives a syntax editor through its completion list, parameter hint, incremental search, bracket
 * drawing and search panel, on a form built afresh for each test. The fixture's fill handler
 * supplies four known symbols, so the expected lists and hints follow from them. Tests put text
 * and caret in place directly, then inject keys or call the editor, and read the result from its
 * visible state. Timers run against a pinned clock that moves when a test advances it, so delays
 * are exact and need no real waiting.
 */
#include "controls/uKxSynEdit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "ControlsTestSupport.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/rtl/Clock.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test {
namespace {

class KxSynEditTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // The clock is pinned before the form and editor exist, so nothing they start can see the real
    // time.
    PinTickCount(fTicks);
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 520, 360);
    highlighter = new TSynCustomHighlighter(form.get());
    editor = new TKxSynEdit(form.get());
    editor->SetParent(form.get());
    editor->SetAlign(alClient);
    editor->SetHighlighter(highlighter);
    editor->SetCompletionEnabled(true);
    editor->SetCodeCompletion(true);
    editor->SetParamCompletion(true);
    editor->SetModuleName(u"Main");
    editor->OnFilliSense = [this](TObject*, TKxCodeComplForm* AForm) {
      // Counts before the early return below, so fills is the number of requests for symbols, not
      // of times they were added. The parser keeps its entities between requests, and without the
      // check a second request would add all four again.
      ++fills;
      if (AForm->Parser()->RootEntity()->KindPars().GetCount() > 0) return;
      auto add = [&](TIxStatementType AKind, const String& AName, const String& AModule) {
        TIxParEntity* entity = AForm->Parser()->CreateNewEntity(AForm->Parser()->RootEntity(), AKind, AName);
        entity->SetModuleName(AModule);
        return entity;
      };
      // Two names begin with "Sh" and two are functions with different parameter lists; the
      // completion and hint tests rely on exactly these.
      add(stProcedure, u"ShowMessage", u"-sys-")->SetParam(u"procedure ShowMessage(Text: String)");
      add(stFunction, u"Foo", u"Main")->SetParam(u"function Foo(A: Integer; B: String): Integer");
      add(stVar, u"Shape", u"Main");
      add(stFunction, u"Bar", u"Main")->SetParam(u"function Bar(X: Integer; Y: Integer): Integer");
    };
    form->Show();
    editor->SetFocus();
  }
  // The form owns the highlighter and the editor, so the raw pointers dangle after the reset. The
  // form has to go before the base class takes down what it set up.
  void TearDown() override {
    form.reset();
    ControlsTest::TearDown();
  }
  // Pumps messages after moving the clock, so a timer that falls due at the new time has fired
  // when this returns.
  void Advance(std::uint64_t AMilliseconds) {
    fTicks += AMilliseconds;
    PinTickCount(fTicks);
    Application()->ProcessMessages();
  }
  // Replaces the whole text without any key event. Columns count from 1, so a caret at length + 1
  // stands just after the last character.
  void Type(const String& AText, TBufferCoord ACaret) {
    editor->SetText(AText);
    editor->SetCaretXY(ACaret);
  }
  bool Showing() { return editor->CodeCompletionForm()->Visible(); }
  std::unique_ptr<TForm> form;
  TSynCustomHighlighter* highlighter = nullptr;
  TKxSynEdit* editor = nullptr;
  int fills = 0;
  std::uint64_t fTicks = 5000000;
};

TEST_F(KxSynEditTest, TheInsightTimerRunsOnlyWithCompletionAndCodeOrParameters) {
  struct TCase {
    bool Enabled, Code, Param, Runs;
  };
  // The expected value is Enabled and (Code or Param): the third row fails for want of either
  // kind, the last because completion as a whole is off.
  const TCase cases[] = {{true, true, false, true},
                         {true, false, true, true},
                         {true, false, false, false},
                         {false, true, true, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << &c - cases);
    editor->SetCompletionEnabled(c.Enabled);
    editor->SetCodeCompletion(c.Code);
    editor->SetParamCompletion(c.Param);
    editor->SetISenceDelay(300);
    // The timer may not have been created yet, so null counts as not running.
    EXPECT_TRUE(editor->InsightTimer() == nullptr || !editor->InsightTimer()->Enabled());
    editor->StartInsightTimer();
    const bool runs = editor->InsightTimer() != nullptr && editor->InsightTimer()->Enabled();
    EXPECT_EQ(runs, c.Runs);
    if (runs) EXPECT_EQ(editor->InsightTimer()->Interval(), 300u);
    // Leaves the timer stopped, which the check at the top of the next round needs.
    editor->StopInsightTimer();
  }
}

TEST_F(KxSynEditTest, ADotWaitsTheDelayAndThenAsksForTheMembersOfTheName) {
  editor->SetISenceDelay(400);
  Type(u"  Stack", BufferCoord(8, 1));
  // The period key (190) and the character it types.
  TKeyInjector::KeyDown(190);
  TKeyInjector::Char(u'.');
  TKeyInjector::KeyUp(190);
  EXPECT_EQ(editor->LineText(), u"  Stack.");
  // One millisecond short of the 400 set above, then the last one: this pins the boundary, and
  // also that the request comes once.
  Advance(399);
  EXPECT_EQ(fills, 0);
  Advance(1);
  EXPECT_EQ(fills, 1);
  EXPECT_EQ(editor->Qualifier(), u"Stack");
}

TEST_F(KxSynEditTest, TheQualifierTakesTheDottedNamesBeforeTheWordAndSkipsCallBrackets) {
  struct TCase {
    const char16_t* Line;
    const char16_t* Qualifier;
  };
  // In the first row the walk back from "c" steps over "(1, 2)" and goes on to "b" and "a". In the
  // last row no name stands before the bracket, so the qualifier is empty.
  const TCase cases[] = {{u"x := a.b(1, 2).c", u"a.b"},
                         {u"Form.Edit.Te", u"Form.Edit"},
                         {u"List[i].Na", u"List"},
                         {u"plain", u""},
                         {u"x := (a + b).c", u""}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Line));
    Type(c.Line, BufferCoord(static_cast<int>(String(c.Line).size()) + 1, 1));
    // IdentAtCaret is called for the start it writes, which QualifierAt needs; the word itself is
    // dropped.
    int start = 0;
    (void)editor->IdentAtCaret(start);
    EXPECT_EQ(editor->QualifierAt(start), String(c.Qualifier));
  }
}

TEST_F(KxSynEditTest, CompletionOpensOnlyAfterAnAllowedCharacter) {
  struct TCase {
    const char16_t* Line;
    bool Shows;
  };
  // A letter, an opening bracket, a space after ":=" and an empty line let the list open; a digit
  // or "+" before the caret does not.
  const TCase cases[] = {{u"Sh", true}, {u"Foo(", true}, {u"x := ", true}, {u"x := 1", false}, {u"a+", false},
                         {u"", true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Line));
    // Closes the list left by the round before, or a row that expects no list would see the old
    // one.
    editor->HideCompletion();
    Type(c.Line, BufferCoord(static_cast<int>(String(c.Line).size()) + 1, 1));
    editor->ShowCompletion();
    EXPECT_EQ(Showing(), c.Shows);
    EXPECT_TRUE(editor->Focused());
  }
}

TEST_F(KxSynEditTest, CtrlSpaceOpensAtOnceWithoutTypingASpaceAndUpOnTheFirstItemCloses) {
  Type(u"Sh", BufferCoord(3, 1));
  TKeyInjector::KeyStroke(VK_SPACE, TShiftState{ssCtrl});
  EXPECT_TRUE(Showing());
  EXPECT_EQ(editor->Text(), u"Sh");
  // ShowMessage and Shape fit "Sh"; Foo and Bar are filtered out.
  EXPECT_EQ(editor->CodeCompletionForm()->ListBox()->Count(), 2);
  TKeyInjector::KeyStroke(VK_DOWN);
  EXPECT_EQ(editor->CodeCompletionForm()->ListBox()->ItemIndex(), 1);
  // Goes from item 1 back to item 0 with the list still open. The next Up, already on the first
  // item, is the one that closes it.
  TKeyInjector::KeyStroke(VK_UP);
  EXPECT_TRUE(Showing());
  TKeyInjector::KeyStroke(VK_UP);
  EXPECT_FALSE(Showing());
  EXPECT_EQ(editor->CaretXY(), BufferCoord(3, 1));
}

TEST_F(KxSynEditTest, ChoosingAnItemReplacesTheWholeWord) {
  // Column 9 lies inside the word, between "Sho" and "XY". The 11 letters of ShowMessage replace
  // columns 6 to 10, so the caret ends at 6 + 11 = 17, before the semicolon.
  Type(u"x := ShoXY;", BufferCoord(9, 1));
  TKeyInjector::KeyStroke(VK_SPACE, TShiftState{ssCtrl});
  ASSERT_TRUE(Showing());
  TKeyInjector::KeyStroke(VK_RETURN);
  EXPECT_FALSE(Showing());
  EXPECT_EQ(editor->Text(), u"x := ShowMessage;");
  EXPECT_EQ(editor->CaretXY(), BufferCoord(17, 1));
}

TEST_F(KxSynEditTest, TheParameterHintCountsCommasOfTheOuterCall) {
  struct TCase {
    const char16_t* Line;
    const char16_t* Item;
    int Index;
  };
  // In the first row the comma inside Bar(2, 3) does not count, which leaves index 1 in Foo. In
  // the third, Bar's own two commas give 2, past its last parameter, and the index is not clamped.
  // An unknown name gives no hint.
  const TCase cases[] = {{u"x := Foo(1, Bar(2, 3)", u"A:Integer; B:String", 1},
                         {u"Foo (", u"A:Integer; B:String", 0},
                         {u"y := Bar(Foo(1, 2), 5, ", u"X:Integer; Y:Integer", 2},
                         {u"Nothing(", nullptr, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Line));
    Type(c.Line, BufferCoord(static_cast<int>(String(c.Line).size()) + 1, 1));
    editor->ParamProposal()->ActivateCompletion();
    TStringList& items = editor->ParamProposal()->ItemList();
    if (c.Item == nullptr) {
      EXPECT_EQ(items.Count(), 0);
      continue;
    }
    ASSERT_EQ(items.Count(), 1);
    EXPECT_EQ(items[0], String(c.Item));
    EXPECT_EQ(editor->ParamProposal()->CurrentIndex(), c.Index);
  }
}

TEST_F(KxSynEditTest, IncrementalSearchFindsWithoutCaseDropsAFailingCharacterAndEscapeCloses) {
  Type(u"begin\r\n  Šoo;\r\n  šoobar;\r\nend", BufferCoord(1, 1));
  TKeyInjector::KeyStroke('E', TShiftState{ssCtrl});
  ASSERT_TRUE(editor->IncrementalSearching());
  EXPECT_EQ(editor->SearchPanel()->Height(), 27);
  EXPECT_EQ(editor->SearchPanel()->Parent(), form.get());
  TKeyInjector::TypeText(u"šOo");
  EXPECT_EQ(editor->SelText(), u"Šoo");
  EXPECT_EQ(editor->SearchText(), u"šOo");
  EXPECT_EQ(editor->SearchPanel()->edSearchEdit->Caption(), u"šOo");
  // "šOox" occurs nowhere, so the character is refused and the search text stays as it was.
  TKeyInjector::TypeText(u"x");
  EXPECT_EQ(editor->SearchText(), u"šOo");
  TKeyInjector::KeyStroke(VK_F3, TShiftState{ssCtrl});
  EXPECT_EQ(editor->SelText(), u"šoo");
  EXPECT_EQ(editor->CaretY(), 3);
  TKeyInjector::KeyStroke(VK_BACK);
  EXPECT_EQ(editor->SearchText(), u"šO");
  TKeyInjector::KeyStroke(VK_ESCAPE);
  EXPECT_FALSE(editor->IncrementalSearching());
  EXPECT_EQ(editor->SearchPanel()->Height(), 0);
  EXPECT_EQ(editor->SearchPanel()->Parent(), nullptr);
  // The typed characters went to the search and never into the text.
  EXPECT_EQ(editor->Text(), u"begin\r\n  Šoo;\r\n  šoobar;\r\nend");
}

TEST_F(KxSynEditTest, BracketsAtTheCaretAreDrawnInTheCaptionColours) {
  // The caret at 17 stands just after the ")" at 16, whose partner is the "(" at 9; the inner pair
  // at 13 and 15 must stay plain.
  Type(u"x := Foo(a, (b));", BufferCoord(17, 1));
  auto context = TDeviceContext::Create(editor->Width(), editor->Height());
  context->SetRecording(true);
  editor->PaintTo(context.get(), 0, 0);
  std::vector<std::pair<String, int>> captionDraws;
  // Keeps the text and left edge of each draw in both caption colours. Comparing the whole list
  // also proves that nothing else was drawn so, and that the bracket at the caret comes before its
  // partner.
  for (const TCanvasCall& call : context->Calls())
    if (call.Operation == u"TextRect" && call.FontColor == clCaptionText && call.BrushColor == clActiveCaption)
      captionDraws.emplace_back(call.Text, call.Args[0]);
  const std::vector<std::pair<String, int>> expected = {{u")", editor->RowColumnToPixels(BufferCoord(16, 1)).X},
                                                        {u"(", editor->RowColumnToPixels(BufferCoord(9, 1)).X}};
  EXPECT_EQ(captionDraws, expected);
}

TEST_F(KxSynEditTest, TheSearchPanelTakesTheRegisteredEditAndLabel) {
  // The marked classes add no behaviour; they exist so that dynamic_cast can tell which class the
  // panel created.
  struct TMarkedEdit : TEdit {
    using TEdit::TEdit;
  };
  struct TMarkedLabel : TLabel {
    using TLabel::TLabel;
  };
  RegisterComponentClass(u"TKxEdit", [](TComponent* AOwner) { return new TMarkedEdit(AOwner); });
  RegisterComponentClass(u"TKxLabel", [](TComponent* AOwner) { return new TMarkedLabel(AOwner); });
  TKxSynEditSearchPanel registered(nullptr);
  // Registration has to end before the plain panel is built, which shows the fallback to TEdit and
  // TLabel, and before other tests run, as the registry outlives this one.
  UnRegisterComponentClass(u"TKxEdit");
  UnRegisterComponentClass(u"TKxLabel");
  TKxSynEditSearchPanel plain(nullptr);
  EXPECT_NE(dynamic_cast<TMarkedEdit*>(registered.edSearchEdit), nullptr);
  EXPECT_NE(dynamic_cast<TMarkedLabel*>(registered.lblFind), nullptr);
  EXPECT_EQ(dynamic_cast<TMarkedEdit*>(plain.edSearchEdit), nullptr);
  EXPECT_NE(dynamic_cast<TEdit*>(plain.edSearchEdit), nullptr);
  EXPECT_NE(dynamic_cast<TLabel*>(plain.lblDescription), nullptr);
  EXPECT_EQ(plain.lblFind->Caption(), u"Vyhľadať:");
  EXPECT_EQ(plain.lblDescription->Caption(), u"(Esc - ukončiť hľadanie, Ctrl+F3 - prejsť na ďalší výskyt)");
  EXPECT_EQ(plain.edSearchEdit->BoundsRect(), Rect(70, 4, 170, 25));
  // A disabled edit outside the tab order cannot take the focus from the editor; it merely shows
  // the search text.
  EXPECT_FALSE(plain.edSearchEdit->Enabled());
  EXPECT_FALSE(plain.edSearchEdit->TabStop());
  EXPECT_EQ(plain.Height(), 0);
  EXPECT_EQ(plain.Align(), alBottom);
}

TEST_F(KxSynEditTest, TheEditorIsKnownAsTheModelClassWithItsReadOnlyAndTabStop) {
  const TClassInfo& info = TKxSynEdit::StaticClassInfo();
  EXPECT_TRUE(info.InheritsFrom(u"TCustomSynEdit"));
  // Properties are looked up by string, so renaming one still compiles and fails only at run time.
  EXPECT_NE(info.FindProperty(u"ReadOnly"), nullptr);
  EXPECT_NE(info.FindProperty(u"TabStop"), nullptr);
  EXPECT_NE(info.FindProperty(u"ISenceDelay"), nullptr);
}

// KX_RENDER_KEEP_SYNEDIT names a PNG file to keep: the editor with highlighted script text, a
// bracket pair at the caret, the gutter, the completion list open and the search panel.
TEST_F(KxSynEditTest, RendersTheEditorWithCompletionAndSearch) {
  form->SetBounds(100, 100, 620, 380);
  editor->SetText(
      u"{ A small script }\r\nprocedure Main;\r\nvar Total: Integer;\r\nbegin\r\n  Total := Foo(1, 'text');\r\n"
      u"  // call the helper\r\n  if Total > 0 then\r\n    ShowMessage(IntToStr(Total));\r\n  Sh\r\nend;");
  const char* keep = std::getenv("KX_RENDER_KEEP_SYNEDIT");
  const std::string file = keep != nullptr ? keep : (std::filesystem::path(::testing::TempDir()) / "kx-synedit.png").string();
  TKeyInjector::KeyStroke('E', TShiftState{ssCtrl});
  TKeyInjector::TypeText(u"tot");
  TKeyInjector::KeyStroke(VK_ESCAPE);
  editor->SetCaretXY(BufferCoord(31, 8));
  // Cutting four characters removes ".png", so the kept name must end in an extension of that
  // length.
  RenderFormToPng(*form, Utf8ToString(file.substr(0, file.size() - 4) + "-brackets.png"));
  TKeyInjector::KeyStroke('E', TShiftState{ssCtrl});
  TKeyInjector::TypeText(u"show");
  TKeyInjector::KeyStroke(VK_ESCAPE);
  editor->SetCaretXY(BufferCoord(5, 9));
  TKeyInjector::KeyStroke(VK_SPACE, TShiftState{ssCtrl});
  ASSERT_TRUE(Showing());
  editor->SetCaretXY(BufferCoord(1, 1));
  TKeyInjector::KeyStroke('E', TShiftState{ssCtrl});
  TKeyInjector::TypeText(u"tot");
  ASSERT_EQ(editor->SelText(), u"Tot");
  RenderFormToPng(*form, Utf8ToString(file));
  RenderFormToPng(*editor->CodeCompletionForm(), Utf8ToString(file.substr(0, file.size() - 4) + "-list.png"));
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace kx::test
