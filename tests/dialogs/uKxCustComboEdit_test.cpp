/*
 * Checks a combo edit that completes the comma-separated item at the caret while the user types. A
 * subclass supplies a short word list as the look-up and counts the calls to the hooks it
 * overrides. The fixture shows a form with two such edits: injected keys go to the focused one,
 * and moving the focus to the other makes the first one leave, which ends a user change. The tests
 * then compare text, selection, previous text and counters.
 */
#include "dialogs/uKxCustComboEdit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DialogsTestSupport.h"
#include "controls/uKCLImageList.h"
#include "platform/gfx/Graphics.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"

namespace kx::test::combo_edit {
namespace {

// A combo edit over a fixed word list: FindFirst completes a prefix to the first word with it.
class TWordEdit : public TKxCustComboEdit {
 public:
  using TKxCustComboEdit::TKxCustComboEdit;
  using TKxCustComboEdit::CreateParams;
  using TKxCustComboEdit::KeyPress;
  bool FindFirst(const String& AText) override {
    Searched.push_back(AText);
    for (const String& word : Words) {
      // A case-sensitive prefix match in which the first word of the list wins: c finds cat with
      // the identifier ID-cat. An empty text would match the first word, whatever it is.
      if (word.compare(0, AText.size(), AText) == 0) {
        fTextFirst = word;
        fIDFirst = u"ID-" + word;
        return true;
      }
    }
    return TKxCustComboEdit::FindFirst(AText);
  }
  void AutoComplete() override {
    ++Completions;
    TKxCustComboEdit::AutoComplete();
  }
  bool CompletesInWindow() override { return InWindow; }
  // Counts only and does not call the base, so the base's own window update does not run in these
  // tests.
  void UpdateWhispererWindow() override { ++WindowUpdates; }
  void UserChanged() override { ++UserChanges; }
  bool AcceptID(const String& AID, bool) override {
    // The record shows whether a completion also passed its identifier on.
    Accepted.push_back(AID);
    return true;
  }
  std::vector<String> Words{u"cat", u"dog"};
  std::vector<String> Searched;
  std::vector<String> Accepted;
  int Completions = 0;
  int WindowUpdates = 0;
  int UserChanges = 0;
  bool InWindow = false;
};

// An owner that takes asynchronous roll answers.
class TAnswerOwner : public TComponent, public IKxSiteFormOwner {
  KX_DIALOGS_TEST_UNCOUNTED(IKxSiteFormOwner)
 public:
  using TComponent::TComponent;
};

class ComboEditTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    fForm = std::make_unique<TForm>(nullptr);
    fForm->SetBounds(0, 0, 320, 140);
    fEdit = new TWordEdit(fForm.get());
    fEdit->SetParent(fForm.get());
    fEdit->SetBounds(16, 16, 200, 22);
    fOther = new TWordEdit(fForm.get());
    fOther->SetParent(fForm.get());
    fOther->SetBounds(16, 56, 200, 22);
    fForm->Show();
    fEdit->SetFocus();
  }
  void TearDown() override {
    fForm.reset();
    DialogsTest::TearDown();
  }
  std::unique_ptr<TForm> fForm;
  TWordEdit* fEdit = nullptr;
  TWordEdit* fOther = nullptr;
};

TEST(ComboEditToken, CommaSeparatedTokenAtTheCaret) {
  struct Case {
    const char16_t* Text;
    int SelStart;
    const char16_t* Token;
    int Start;
    int Length;
  };
  // SelStart counts from 0, Start from 1. For ab,cd with the caret at 4 the token is c, the part
  // before the caret, while Start 4 and Length 2 cover the whole item cd. A caret at the very
  // start or right after a comma has no token, reported as Start 1 and Length -1. Blanks stay in
  // the token.
  const Case cases[] = {
      {u"ab,c", 4, u"c", 4, 1},       {u"ab,cd", 4, u"c", 4, 2},   {u"abc", 2, u"ab", 1, 3},
      {u"a b,c d", 3, u"a b", 1, 3},  {u"ab, cd", 5, u" c", 4, 3}, {u"ab,,c", 5, u"c", 5, 1},
      {u"ab,", 3, u"", 1, -1},        {u"ab,cd", 3, u"", 1, -1},   {u"abc", 0, u"", 1, -1},
      {u"", 0, u"", 1, -1},
  };
  TWordEdit edit(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Text, c.Text + std::char_traits<char16_t>::length(c.Text)));
    // No row expects -7, and skip starts as true, so both must really be written by the call.
    int start = -7;
    int length = -1;
    bool skip = true;
    EXPECT_EQ(edit.GetCompletionToken(c.Text, c.SelStart, start, length, skip), c.Token);
    EXPECT_FALSE(skip);
    EXPECT_EQ(start, c.Start);
    EXPECT_EQ(length, c.Length);
  }
}

TEST_F(ComboEditTest, TypingCompletesTheLastItemAndSelectsTheCompletedPart) {
  // The c is completed to cat: the caret stays behind the typed part and the added at is selected,
  // so the next key replaces it. The previous text is what was typed, without the completion.
  TKeyInjector::TypeText(u"ab,c");
  EXPECT_EQ(fEdit->Text(), u"ab,cat");
  EXPECT_EQ(fEdit->SelStart(), 4);
  EXPECT_EQ(fEdit->SelLength(), 2);
  EXPECT_EQ(fEdit->SelText(), u"at");
  EXPECT_EQ(fEdit->CaretPos(), 4);
  EXPECT_EQ(fEdit->PreviousText(), u"ab,c");
  // "a" and "ab" were searched, the comma gave no token, "c" completed.
  EXPECT_EQ(fEdit->Searched, (std::vector<String>{u"a", u"ab", u"c"}));
  EXPECT_TRUE(fEdit->Accepted.empty());
  EXPECT_TRUE(fEdit->Complete());
  EXPECT_FALSE(fEdit->DisableWhispererWindowUpdate());

  // Typing over the completed part neither grows the text nor completes again.
  TKeyInjector::TypeText(u"o");
  EXPECT_EQ(fEdit->Text(), u"ab,co");
}

TEST_F(ComboEditTest, AutoLookUpTakesTheFoundIdentifier) {
  // With automatic look-up the completed word also hands its identifier to AcceptID, which the
  // test above shows not to happen by default.
  fEdit->SetAutoLookUp(true);
  TKeyInjector::TypeText(u"d");
  EXPECT_EQ(fEdit->Text(), u"dog");
  EXPECT_EQ(fEdit->Accepted, (std::vector<String>{u"ID-dog"}));
}

TEST_F(ComboEditTest, WhenCompletionRuns) {
  struct Case {
    const char* Name;
    std::vector<std::uint16_t> Keys;  // keys stroked; letters type themselves
    int MinLength;
    bool InWindow;
    bool Complete;
    int Completions;
    int WindowUpdates;
  };
  // The last two numbers are the expected calls of AutoComplete and UpdateWhispererWindow. With a
  // minimum of 3, C and A are too short and X brings the first completion. With a minimum of 2 in
  // a window-completing edit, X is too short, Y completes, and the backspace falls below the
  // minimum again, so 1 and 1.
  const Case cases[] = {
      {"every grown text", {'X', 'Y'}, 0, false, true, 2, 0},
      {"below the minimum", {'C', 'A'}, 3, false, true, 0, 0},
      {"from the minimum on", {'C', 'A', 'X'}, 3, false, true, 1, 0},
      {"no minimum", {'C', 'A', 'X'}, 0, false, true, 3, 0},
      {"backspace in the plain edit", {'X', VK_BACK}, 0, false, true, 1, 0},
      {"delete in the plain edit", {'X', 'Y', VK_LEFT, VK_DELETE}, 0, false, true, 2, 0},
      {"backspace in a window-completing edit", {'X', VK_BACK}, 0, true, true, 2, 2},
      {"delete in a window-completing edit", {'X', VK_LEFT, VK_DELETE}, 0, true, true, 2, 2},
      {"a window-completing edit below the minimum", {'X', 'Y', VK_BACK}, 2, true, true, 1, 1},
      {"completion switched off", {'X', 'Y'}, 0, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* edit = new TWordEdit(fForm.get());
    edit->SetParent(fForm.get());
    // Without words nothing is filled in, so the text length depends on the keys alone.
    edit->Words.clear();
    edit->SetMinLengthComplete(static_cast<std::uint16_t>(c.MinLength));
    edit->InWindow = c.InWindow;
    edit->SetComplete(c.Complete);
    edit->SetFocus();
    for (std::uint16_t key : c.Keys) TKeyInjector::KeyStroke(key);
    EXPECT_EQ(edit->Completions, c.Completions);
    EXPECT_EQ(edit->WindowUpdates, c.WindowUpdates);
    fOther->SetFocus();
    delete edit;
  }
}

TEST_F(ComboEditTest, ACaretAfterACommaIsNotCompleted) {
  fEdit->Words = {u""};  // would complete anything it is asked for
  TKeyInjector::TypeText(u"x,");
  EXPECT_EQ(fEdit->Text(), u"x,");
  // The one search is for x. After the comma there is no token, so FindFirst is not asked with an
  // empty text, which the empty word would match.
  EXPECT_EQ(fEdit->Searched.size(), 1u);
}

TEST_F(ComboEditTest, UserChangedRunsOncePerChangeTheUserMade) {
  struct Case {
    const char* Name;
    std::function<void(TWordEdit&)> Act;
    int UserChanges;
  };
  // A change is counted once per stay in the edit, however many keys made it. Typing q and erasing
  // it still counts, and Enter counts although the text stays the same.
  const Case cases[] = {
      {"code sets the text, the user leaves", [](TWordEdit& e) { e.SetText(u"by code"); }, 0},
      {"a key that changes nothing", [](TWordEdit&) { TKeyInjector::KeyStroke(VK_LEFT); }, 0},
      {"a typed character", [](TWordEdit&) { TKeyInjector::TypeText(u"q"); }, 1},
      {"several typed characters", [](TWordEdit&) { TKeyInjector::TypeText(u"qrs"); }, 1},
      {"typed and typed back", [](TWordEdit&) {
         TKeyInjector::TypeText(u"q");
         TKeyInjector::KeyStroke(VK_BACK);
       }, 1},
      {"Enter", [](TWordEdit&) { TKeyInjector::KeyStroke(VK_RETURN); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Leaving comes first, so a change still open is reported before the counter is set to 0.
    fOther->SetFocus();
    fEdit->Words.clear();
    fEdit->UserChanges = 0;
    fEdit->SetFocus();
    c.Act(*fEdit);
    fOther->SetFocus();
    EXPECT_EQ(fEdit->UserChanges, c.UserChanges);
    EXPECT_FALSE(fEdit->ChangedByUser());
    // Entering and leaving again without a key is no change.
    fEdit->SetFocus();
    fOther->SetFocus();
    EXPECT_EQ(fEdit->UserChanges, c.UserChanges);
  }
}

TEST_F(ComboEditTest, TabNeverReachesTheEdit) {
  fEdit->SetText(u"ab");
  char16_t key = u'\t';
  fEdit->KeyPress(key);
  // KeyPress takes the key by reference and swallows a tab by setting it to 0. The caret is still
  // at 0 after SetText, so x lands in front of ab.
  EXPECT_EQ(key, 0);
  EXPECT_EQ(fEdit->Text(), u"ab");
  key = u'x';
  fEdit->KeyPress(key);
  EXPECT_EQ(fEdit->Text(), u"xab");
}

TEST_F(ComboEditTest, PreviousTextFollowsTheChangesMadeThroughIt) {
  fEdit->SetTextKeepingPrevious(u"one");
  fEdit->SetTextKeepingPrevious(u"two");
  EXPECT_EQ(fEdit->PreviousText(), u"one");
  fEdit->SetTextKeepingPrevious(u"two");  // no change, the previous text stays
  EXPECT_EQ(fEdit->PreviousText(), u"one");
  fEdit->UpdatePreviousText();
  EXPECT_EQ(fEdit->Text(), u"one");
  EXPECT_EQ(fEdit->PreviousText(), u"two");
}

TEST_F(ComboEditTest, TheButtonShowsTheDropDownImagesAndTheWindowIsMultiLine) {
  EXPECT_TRUE(fEdit->Button()->Visible());
  EXPECT_TRUE(fEdit->Button()->Enabled());
  // A stray index, so the 2 expected below must come from SetDefaultButtonImages.
  fEdit->Button()->SetImageIndex(9);
  fEdit->SetDefaultButtonImages();
  EXPECT_EQ(fEdit->Button()->ImageIndex(), 2);
  EXPECT_EQ(fEdit->Button()->DisabledImageIndex(), 0);
  EXPECT_EQ(fEdit->Button()->HotImageIndex(), 4);
  EXPECT_EQ(fEdit->Button()->PressedImageIndex(), 4);
  TCreateParams params;
  fEdit->CreateParams(params);
  EXPECT_NE(params.Style & ES_MULTILINE, 0u);

  int clicks = 0;
  struct Counter {
    int* count;
    void Handle(void*) { ++*count; }
  } counter{&clicks};
  fEdit->OnButtonClick = TNotifyEvent::Of<&Counter::Handle>(&counter);
  fEdit->DoButtonClick();
  EXPECT_EQ(clicks, 1);
}

TEST_F(ComboEditTest, EnteringSelectsTheWholeText) {
  fEdit->SetText(u"hello");
  fOther->SetFocus();
  // An empty selection in the middle, so the 5 selected characters must come from entering.
  fEdit->SetSel(2, 2);
  fEdit->SetFocus();
  EXPECT_EQ(fEdit->SelStart(), 0);
  EXPECT_EQ(fEdit->SelLength(), 5);
}

TEST_F(ComboEditTest, AnOwnerUpTheParentChainTakesAsynchronousAnswers) {
  struct Case {
    const char* Name;
    int MarkedLevel;  // -1 none, 0 the edit's owner, 1 its parent's owner, 2 the grandparent's
    bool Accepts;
  };
  const Case cases[] = {{"nobody", -1, false}, {"the edit's owner", 0, true},
                        {"the parent's owner", 1, true}, {"the grandparent's owner", 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TAnswerOwner marked(nullptr);
    TForm form(nullptr);
    // Parents: edit -> inner -> outer -> form.
    auto* outer = new TPanel(c.MarkedLevel == 2 ? static_cast<TComponent*>(&marked) : &form);
    outer->SetParent(&form);
    auto* inner = new TPanel(c.MarkedLevel == 1 ? static_cast<TComponent*>(&marked) : &form);
    inner->SetParent(outer);
    auto* edit = new TWordEdit(c.MarkedLevel == 0 ? static_cast<TComponent*>(&marked) : &form);
    edit->SetParent(inner);
    EXPECT_EQ(edit->OwnerAcceptsAsyncAnswer(), c.Accepts);
    // Children are deleted before their parents, and all three before their owners marked and form
    // go out of scope.
    delete edit;
    delete inner;
    delete outer;
  }
}

TEST_F(ComboEditTest, RendersWithItsButtonAndACompletion) {
  auto images = std::make_unique<TKCLImageList>(nullptr);
  images->SetSize(12, 12);
  // Six images cover the indexes 0, 2 and 4 that SetDefaultButtonImages uses; number 0, the
  // disabled one, is gray.
  for (int i = 0; i < 6; ++i) {
    TBitmap image;
    image.SetPixelFormat(pf32bit);
    image.SetSize(12, 12);
    image.Canvas().Brush().SetColor(clWhite);
    image.Canvas().FillRect(Rect(0, 0, 12, 12));
    image.Canvas().Brush().SetColor(i == 0 ? clGray : clBlack);
    image.Canvas().Pen().SetColor(i == 0 ? clGray : clBlack);
    image.Canvas().Polygon({Point(2, 4), Point(9, 4), Point(5, 8)});
    images->Add(&image, nullptr);
  }
  fEdit->SetImages(images.get());
  fOther->SetImages(images.get());
  fOther->SetText(u"dog");
  fOther->SetEnabled(false);
  TKeyInjector::TypeText(u"ab,c");
  Application()->ProcessMessages();
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::string file = (keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) /
                           "kx-combo-edit.png";
  RenderFormToPng(*fForm, String(file.begin(), file.end()));
  EXPECT_TRUE(std::filesystem::exists(file));
  // The image list is local and dies before TearDown frees the form, so both edits let go of it
  // here.
  fEdit->SetImages(nullptr);
  fOther->SetImages(nullptr);
}

}  // namespace
}  // namespace kx::test::combo_edit
