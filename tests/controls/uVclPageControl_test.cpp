/*
 * Tests a page control and its sheets through program calls, mouse clicks and keystrokes. Page
 * indexes count all sheets, while tab indexes skip sheets whose tab is hidden, and many checks
 * turn on that difference. The form owns the control and the sheets, and the sheets write into one
 * log that the change handlers can share, so the order of deactivation, notification and
 * activation can be compared. Tests that click or type show the form first, and those that compare
 * the log clear it just before the step they examine.
 */
#include "controls/uVclPageControl.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <memory>
#include <vector>

#include "fakes/ExceptionText.h"
#include "StyledControlsTest.h"
#include "platform/ui/Forms.h"
#include "platform/rtl/Clock.h"
#include "platform/ui/Input.h"
#include "platform/ui/StdCtrls.h"

namespace kx::test {
namespace {

using TLog = std::vector<String>;

// A sheet that answers the activation protocol and writes down what it is told.
class TLoggingSheet : public TKvclTabSheet, public IKxFrameControllerTabSheet {
  KX_TEST_UNCOUNTED(IKxFrameControllerTabSheet)
 public:
  TLoggingSheet(TComponent* AOwner, TLog& ALog) : TKvclTabSheet(AOwner), fLog(ALog) {}
  void DeactivatePage() override { fLog.push_back(GetName() + u".Deactivate"); }
  void ActivatePage() override { fLog.push_back(GetName() + u".Activate"); }
  // The answer a test can switch off to make this sheet refuse to be left.
  bool CanChange() override { return fCanChange; }
  bool fCanChange = true;

 private:
  TLog& fLog;
};

// OnChange writes "OnChange" into the log.
TNotifyEvent LogOnChange(TLog& ALog) {
  // The lambda captures nothing, so the log travels as the data pointer and must outlive the
  // control that holds the event.
  return TNotifyEvent([](void* AData, void*) { static_cast<TLog*>(AData)->push_back(u"OnChange"); }, &ALog);
}

// Makes inherited members callable from the tests, which use them to check the index mapping and
// the active sheet's consent directly.
class TTestPageControl : public TKVclPageControl {
 public:
  using TKVclPageControl::CanChangeActivePage;
  using TKVclPageControl::TKVclPageControl;
  using TKVclPageControl::VisibleIndexToPageIndex;
};

class VclPageControlTest : public StyledControlsTest {
 protected:
  void SetUp() override {
    StyledControlsTest::SetUp();
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 400, 300);
    pages = new TTestPageControl(form.get());
    pages->SetName(u"Pages");
    pages->SetParent(form.get());
    pages->SetBounds(0, 0, 400, 300);
  }
  void TearDown() override {
    // Frees the control and the sheets along with the form, before the base class undoes its own
    // setup.
    form.reset();
    StyledControlsTest::TearDown();
  }
  TLoggingSheet* AddSheet(const String& AName, const String& ACaption = String()) {
    auto* sheet = new TLoggingSheet(form.get(), log);
    sheet->SetName(AName);
    sheet->SetCaption(ACaption.empty() ? AName : ACaption);
    // Joining the control appends the sheet as its last page, so the order of AddSheet calls is
    // the page order.
    sheet->SetPageControl(pages);
    return sheet;
  }
  // Three sheets A, B, C; B's tab hidden when asked.
  void ThreeSheets(bool AHideMiddle = false) {
    a = AddSheet(u"A");
    b = AddSheet(u"B");
    c = AddSheet(u"C");
    if (AHideMiddle) b->SetTabVisible(false);
  }
  // Takes a tab index, not a page index. The tab's centre is in client coordinates and has to be
  // converted, because the injector clicks at a screen position.
  void ClickTab(int AIndex) {
    const TRect r = pages->TabRect(AIndex);
    const TPoint center = pages->ClientToScreen(Point((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    TMouseInjector::Click(center);
  }
  std::vector<String> TabTexts() {
    std::vector<String> texts;
    for (int i = 0; i < pages->Tabs().Count(); ++i) texts.push_back(pages->Tabs().Get(i));
    return texts;
  }

  // Declared before the form and so destroyed after it, because the sheets hold a reference to
  // this log.
  TLog log;
  std::unique_ptr<TForm> form;
  TTestPageControl* pages = nullptr;
  TLoggingSheet* a = nullptr;
  TLoggingSheet* b = nullptr;
  TLoggingSheet* c = nullptr;
};

TEST_F(VclPageControlTest, VisibleIndexSkipsPagesWithHiddenTabs) {
  ThreeSheets(true);
  // With B's tab hidden the visible tabs are A and C, so visible index 1 gives page 2. Index 2
  // would be a valid page but has no tab left, and gives -1 like any other index out of range.
  const struct {
    int Index;
    int Page;
  } cases[] = {{-1, -1}, {0, 0}, {1, 2}, {2, -1}, {3, -1}};
  for (const auto& test : cases)
    EXPECT_EQ(pages->VisibleIndexToPageIndex(test.Index), test.Page) << "index " << test.Index;
  EXPECT_EQ(pages->PageCount(), 3);
  EXPECT_EQ(TabTexts(), (std::vector<String>{u"A", u"C"}));
  EXPECT_EQ(b->TabIndex(), -1);
  EXPECT_EQ(c->TabIndex(), 1);
}

TEST_F(VclPageControlTest, TabIndexActivatesThePageOfThatTab) {
  ThreeSheets(true);
  // Tab 1 is C, which is page 2; taking the tab index for a page index would activate the hidden
  // B.
  pages->SetTabIndexValue(1);
  EXPECT_EQ(pages->ActivePage(), c);
  EXPECT_TRUE(c->Visible());
  EXPECT_FALSE(a->Visible());
  EXPECT_FALSE(b->Visible());
}

TEST_F(VclPageControlTest, TabIndexBeyondThePagesSelectsTheTabOnly) {
  ThreeSheets();
  // This fourth tab has no sheet behind it. Selecting it at index 3 moves the tab selection but
  // leaves B active, and index 7, beyond the four tabs, changes nothing.
  pages->Tabs().Add(u"Extra");
  pages->SetActivePage(b);
  pages->SetTabIndexValue(3);
  EXPECT_EQ(pages->TabIndex(), 3);
  EXPECT_EQ(pages->ActivePage(), b);
  pages->SetTabIndexValue(7);
  EXPECT_EQ(pages->TabIndex(), 3);
}

TEST_F(VclPageControlTest, AUserChangeDeactivatesTheOldPageBeforeOnChangeAndActivatesTheNewOneAfter) {
  ThreeSheets();
  form->Show();
  pages->OnChanging = [this](TObject*, bool& AAllow) { log.push_back(u"OnChanging"), AAllow = true; };
  pages->OnChange = LogOnChange(log);
  log.clear();
  ClickTab(2);
  // OnChanging is asked before the old page is told anything, so a refused change leaves no page
  // deactivated by mistake.
  EXPECT_EQ(log, (TLog{u"OnChanging", u"A.Deactivate", u"OnChange", u"C.Activate"}));
  EXPECT_EQ(pages->ActivePage(), c);
}

TEST_F(VclPageControlTest, RefusingTheChangeKeepsTheTab) {
  ThreeSheets();
  form->Show();
  pages->OnChanging = [](TObject*, bool& AAllow) { AAllow = false; };
  log.clear();
  ClickTab(1);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(pages->TabIndex(), 0);
  EXPECT_EQ(pages->ActivePage(), a);
}

TEST_F(VclPageControlTest, ProgramChangesDeactivateButDoNotActivate) {
  ThreeSheets();
  log.clear();
  pages->SetActivePage(c);
  EXPECT_EQ(log, TLog{u"A.Deactivate"});
  EXPECT_TRUE(pages->CanChangeActivePage());
  c->fCanChange = false;
  // The question goes to the active sheet, which is C by now, so its refusal decides the answer.
  EXPECT_FALSE(pages->CanChangeActivePage());
}

TEST_F(VclPageControlTest, LoadingSwitchesToTheLastInsertedPageAndBack) {
  // Entered before the sheets are added, so that they are inserted while the control counts as
  // loading.
  pages->Loading();
  ThreeSheets();
  pages->SetActivePage(a);
  EXPECT_EQ(pages->LastInsertedPage(), c);
  log.clear();
  pages->Loaded();
  // Loaded goes from A to C and back to A. Leaving each page logs one Deactivate, and as both are
  // program changes no Activate appears.
  EXPECT_EQ(log, (TLog{u"A.Deactivate", u"C.Deactivate"}));
  EXPECT_EQ(pages->ActivePage(), a);
  EXPECT_TRUE(a->Visible());
  EXPECT_FALSE(c->Visible());
}

TEST_F(VclPageControlTest, TabTextsSurviveAWindowThatOnlyGetsItsFinalDestroy) {
  ThreeSheets();
  pages->SetTabIndexValue(2);
  // The tab window goes with its parent without a WM_DESTROY of its own.
  pages->WindowProc = [this](TMessage& AMessage) {
    // Swallows WM_DESTROY and passes on the rest, so the control has to save its tabs and drop its
    // handle without that message.
    if (AMessage.Msg != WM_DESTROY) pages->WndProc(AMessage);
  };
  form->DestroyHandle();
  pages->WindowProc = nullptr;
  EXPECT_FALSE(pages->HandleAllocated());
  form->HandleNeeded();
  EXPECT_EQ(TabTexts(), (std::vector<String>{u"A", u"B", u"C"}));
  EXPECT_EQ(pages->TabIndex(), 2);
  // The sheet attached to the tab must come back with the text, not just the caption.
  EXPECT_EQ(pages->Tabs().GetObject(1), static_cast<void*>(b));
}

TEST_F(VclPageControlTest, RecreatingTheWindowKeepsTabsAndActivePage) {
  ThreeSheets();
  pages->SetActivePage(b);
  // Moving the tabs to another edge recreates the window, so texts, selection and active page must
  // be carried over.
  pages->SetTabPosition(tpBottom);
  EXPECT_EQ(TabTexts(), (std::vector<String>{u"A", u"B", u"C"}));
  EXPECT_EQ(pages->TabIndex(), 1);
  EXPECT_EQ(pages->ActivePage(), b);
  EXPECT_GT(pages->TabRect(0).Top, pages->DisplayRect().Bottom - 1);
}

TEST_F(VclPageControlTest, PaddingIsSentOnlyUnderACustomStyle) {
  // The system style has to come first, as nothing in the loop turns the custom style off again.
  for (const bool custom : {false, true}) {
    SCOPED_TRACE(custom ? "custom style" : "system style");
    if (custom) UseCustomStyle();
    auto* control = new TTestPageControl(form.get());
    std::vector<LPARAM> padding;
    // Installed before the parent is set, so that messages sent while the window is being created
    // are recorded too.
    control->WindowProc = [control, &padding](TMessage& AMessage) {
      if (AMessage.Msg == TCM_SETPADDING) padding.push_back(AMessage.LParam);
      control->WndProc(AMessage);
    };
    control->SetParent(form.get());
    control->HandleNeeded();
    if (custom) {
      EXPECT_EQ(padding, std::vector<LPARAM>{MakeLParam(30, 7)});
      EXPECT_EQ(control->TabPadding(), Point(30, 7));
    } else {
      EXPECT_TRUE(padding.empty());
      EXPECT_EQ(control->TabPadding(), Point(6, 3));
    }
    // Removed before the delete, so that messages sent during destruction no longer run through
    // the lambda and its captured pointer.
    control->WindowProc = nullptr;
    delete control;
  }
}

TEST_F(VclPageControlTest, ErrorsKeepTheOldValueAndSayWhatWentWrong) {
  ThreeSheets();
  auto* loose = new TKvclTabSheet(form.get());
  // The cases run in order on one control and keep what their accepted calls changed. The style
  // case, for example, moves the tabs from the left to the bottom before its tsButtons is refused,
  // and the position case goes on from there.
  const struct {
    const char* Name;
    std::function<void()> Action;
    String Message;
  } cases[] = {
      {"tab text", [this] { (void)pages->Tabs().Get(5); }, u"Failed to retrieve tab at index 5"},
      {"tab delete", [this] { pages->Tabs().Delete(3); }, u"Failed to delete tab at index 3"},
      {"tab object", [this] { (void)pages->Tabs().GetObject(-1); }, u"Failed to get object at index -1"},
      {"set object", [this] { pages->Tabs().PutObject(4, nullptr); }, u"Failed to set object at index 4"},
      {"set text", [this] { pages->Tabs().Put(9, u"X"); }, u"Failed to set tab \"X\" at index 9"},
      {"multi-line", [this] { pages->SetTabPosition(tpLeft), pages->SetMultiLine(false); },
       u"MultiLine must be True when TabPosition is tpLeft or tpRight"},
      {"style", [this] { pages->SetTabPosition(tpBottom), pages->SetStyle(tsButtons); },
       u"Tab style incompatible with current tab position"},
      {"position", [this] { pages->SetTabPosition(tpTop), pages->SetStyle(tsButtons), pages->SetTabPosition(tpRight); },
       u"Tab position incompatible with current tab style"},
      {"tab height", [this] { pages->SetTabHeight(-1); }, u"TKVclPageControl property out of range"},
      {"tab width", [this] { pages->SetTabWidth(-2); }, u"TKVclPageControl property out of range"},
      {"highlight", [loose] { loose->SetHighlighted(true); }, u"PageControl must first be assigned"},
      {"page index", [this] { c->SetPageIndex(3); },
       u"3 is an invalid PageIndex value.  PageIndex must be between 0 and 2"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Name);
    EXPECT_EQ(MessageOf<Exception>(test.Action), test.Message);
  }
  EXPECT_EQ(TabTexts(), (std::vector<String>{u"A", u"B", u"C"}));
  // No call here sets MultiLine to true, so it was SetTabPosition(tpLeft) that turned it on, and
  // the later attempt to clear it was refused.
  EXPECT_TRUE(pages->MultiLine());
  // The position case left tpTop and tsButtons behind; its final tpRight was refused and must not
  // show.
  EXPECT_EQ(pages->TabPosition(), tpTop);
  EXPECT_EQ(pages->Style(), tsButtons);
  EXPECT_EQ(pages->StoredTabHeight(), 0);
  EXPECT_FALSE(loose->Highlighted());
  EXPECT_EQ(c->PageIndex(), 2);
}

TEST_F(VclPageControlTest, AnAcceleratorSelectsItsTabWhenHiddenTabsComeBefore) {
  a = AddSheet(u"A", u"&A");
  b = AddSheet(u"B", u"&B");
  c = AddSheet(u"C", u"&C");
  // Moves C to tab 1 while it stays page 2, so the search for the accelerator must not mix the two
  // indexes. A was active, so B takes over and is the page deactivated below.
  a->SetTabVisible(false);
  form->Show();
  pages->SetFocus();
  log.clear();
  TKeyInjector::KeyStroke('C', TShiftState{ssAlt});
  EXPECT_EQ(pages->ActivePage(), c);
  EXPECT_EQ(log, (TLog{u"B.Deactivate", u"C.Activate"}));
  TKeyInjector::KeyStroke('X', TShiftState{ssAlt});
  EXPECT_EQ(pages->ActivePage(), c);
  // The strip takes no characters: a plain letter is an accelerator too.
  TKeyInjector::KeyStroke('B');
  EXPECT_EQ(pages->ActivePage(), b);
}

TEST_F(VclPageControlTest, CtrlTabCyclesThroughTheVisibleTabs) {
  ThreeSheets();
  c->SetTabVisible(false);
  form->Show();
  pages->SetFocus();
  std::vector<TKvclTabSheet*> seen;
  for (int i = 0; i < 3; ++i) {
    TKeyInjector::KeyStroke(VK_TAB, TShiftState{ssCtrl});
    seen.push_back(pages->ActivePage());
  }
  // Two tabs are visible, so the second stroke wraps from B to A instead of stopping at the hidden
  // C.
  EXPECT_EQ(seen, (std::vector<TKvclTabSheet*>{b, a, b}));
  EXPECT_EQ(pages->PageCount(), 3);
  // Tab alone moves the focus, not the page.
  TKeyInjector::KeyStroke(VK_TAB);
  EXPECT_EQ(pages->ActivePage(), b);
}

// Ctrl+PgDn and Ctrl+PgUp turn the pages from the focused strip and from a memo on a page, which
// wants every other key; Ctrl+Shift+PgDn is the memo's.
TEST_F(VclPageControlTest, CtrlPageKeysTurnThePagesFromTheStripAndFromWithinAPage) {
  ThreeSheets();
  auto* memo = new TMemo(form.get());
  memo->SetParent(a);
  memo->SetBounds(8, 8, 120, 60);
  form->Show();
  pages->SetActivePage(a);
  // The strip steps build on each other: forward from A to B, C and round to A, then back round to
  // C and B. The memo steps each start from A instead.
  const struct {
    TWinControl* Focus;
    std::uint16_t Key;
    TShiftState Shift;
    TKvclTabSheet* Then;
  } cases[] = {{pages, VK_NEXT, TShiftState{ssCtrl}, b},   {pages, VK_NEXT, TShiftState{ssCtrl}, c},
               {pages, VK_NEXT, TShiftState{ssCtrl}, a},   {pages, VK_PRIOR, TShiftState{ssCtrl}, c},
               {pages, VK_PRIOR, TShiftState{ssCtrl}, b},  {memo, VK_NEXT, TShiftState{ssCtrl, ssShift}, a},
               {memo, VK_NEXT, TShiftState{ssCtrl}, b},    {memo, VK_PRIOR, TShiftState{ssCtrl}, c}};
  for (const auto& step : cases) {
    // The memo sits on A and can take the focus only while that page is showing.
    if (step.Focus == memo) pages->SetActivePage(a);
    step.Focus->SetFocus();
    // Without the focus the keystroke would go to another control and the step would prove
    // nothing.
    ASSERT_TRUE(step.Focus->Focused());
    TKeyInjector::KeyStroke(step.Key, step.Shift);
    EXPECT_EQ(pages->ActivePage(), step.Then) << step.Key << (step.Focus == memo ? " in the memo" : " on the strip");
  }
}

TEST_F(VclPageControlTest, TheArrowsOnTheFocusedStripSelectTheNeighbouringTab) {
  ThreeSheets();
  form->Show();
  pages->SetActivePage(a);
  pages->SetFocus();
  // Unlike Ctrl+PgDn, the arrows do not wrap: Right on C stays on C, and Left on A stays on A.
  // Down and Up act as Right and Left.
  const struct {
    std::uint16_t Key;
    TKvclTabSheet* Then;
  } cases[] = {{VK_RIGHT, b}, {VK_DOWN, c}, {VK_RIGHT, c}, {VK_LEFT, b}, {VK_UP, a}, {VK_LEFT, a}};
  for (const auto& step : cases) {
    TKeyInjector::KeyStroke(step.Key);
    EXPECT_EQ(pages->ActivePage(), step.Then) << step.Key;
    EXPECT_TRUE(pages->Focused());
  }
}

TEST_F(VclPageControlTest, RemovingPages) {
  ThreeSheets();
  pages->SetActivePage(b);
  a->SetPageControl(nullptr);
  EXPECT_EQ(pages->ActivePage(), b);
  // B is active when it is removed, so the page that follows it, C, takes over. Removing A before
  // did not disturb the selection.
  b->SetPageControl(nullptr);
  EXPECT_EQ(pages->ActivePage(), c);
  EXPECT_EQ(pages->PageCount(), 1);
  delete c;
  EXPECT_EQ(pages->PageCount(), 0);
  EXPECT_EQ(pages->ActivePage(), nullptr);
  // Deleting a sheet must also clear this pointer, or it would refer to freed memory.
  EXPECT_EQ(pages->LastInsertedPage(), nullptr);
}

TEST_F(VclPageControlTest, HidingTheActiveTabSelectsTheTabAtItsPlace) {
  ThreeSheets();
  pages->SetActivePage(b);
  b->SetTabVisible(false);
  EXPECT_EQ(pages->ActivePage(), c);
  // C has moved up from tab 2 to tab 1, so the selected index is the same while the page behind it
  // has changed.
  EXPECT_EQ(pages->TabIndex(), 1);
  // A page without a tab can still be shown by the program.
  pages->SetActivePage(b);
  EXPECT_EQ(pages->ActivePage(), b);
  EXPECT_TRUE(b->Visible());
  EXPECT_EQ(pages->TabIndex(), -1);
}

TEST_F(VclPageControlTest, MovingASheetMovesItsTab) {
  ThreeSheets();
  pages->SetActivePage(a);
  a->SetPageIndex(2);
  EXPECT_EQ(TabTexts(), (std::vector<String>{u"B", u"C", u"A"}));
  // The selection follows the sheet, so the active A goes from tab 0 to tab 2.
  EXPECT_EQ(pages->TabIndex(), 2);
  EXPECT_EQ(pages->Pages(2), a);
  EXPECT_EQ(MessageOf<Exception>([this] { (void)pages->Pages(3); }), u"List index out of bounds (3)");
}

TEST_F(VclPageControlTest, TabsWrapIntoRowsAndHitTestByPosition) {
  for (int i = 0; i < 8; ++i) AddSheet(u"Sheet" + IntToStr(i), u"A long caption " + IntToStr(i));
  EXPECT_EQ(pages->RowCount(), 1);
  EXPECT_EQ(pages->IndexOfTabAt(-5, 5), -1);
  const TRect first = pages->TabRect(0);
  EXPECT_EQ(pages->IndexOfTabAt(first.Left + 1, first.Top + 1), 0);
  pages->SetMultiLine(true);
  EXPECT_GT(pages->RowCount(), 1);
  const TRect last = pages->TabRect(7);
  EXPECT_GT(last.Top, first.Top);
  EXPECT_EQ(pages->IndexOfTabAt(last.Left + 1, last.Top + 1), 7);
  // The display area has to begin below the lowest row, or wrapped tabs would cover the page.
  EXPECT_GE(pages->DisplayRect().Top, last.Bottom);
}

TEST_F(VclPageControlTest, ScrollingASingleLineMovesTheTabsByWholeTabs) {
  for (int i = 0; i < 8; ++i) AddSheet(u"Sheet" + IntToStr(i), u"A long caption " + IntToStr(i));
  pages->ScrollTabs(1);
  EXPECT_EQ(pages->FirstVisibleTab(), 1);
  // A tab scrolled out keeps its place in the row, so its rectangle lies left of the client area.
  EXPECT_LT(pages->TabRect(0).Left, 0);
  const TRect second = pages->TabRect(1);
  EXPECT_EQ(second.Left, 2);
  EXPECT_EQ(pages->IndexOfTabAt(second.Left + 1, second.Top + 1), 1);
  // Scrolling back further than there are tabs stops at the first one.
  pages->ScrollTabs(-5);
  EXPECT_EQ(pages->FirstVisibleTab(), 0);
  // Selecting a tab beyond the right edge brings it into view.
  pages->SetTabIndexValue(7);
  EXPECT_LE(pages->TabRect(7).Right, pages->Width());
  EXPECT_GT(pages->FirstVisibleTab(), 0);
}

// Tabs that do not fit show the up-down arrows at the row's right end; a click on them scrolls
// the row by a tab and selects nothing, and a row that fits shows none.
TEST_F(VclPageControlTest, ARowThatDoesNotFitShowsArrowsThatScrollIt) {
  form->Show();
  ThreeSheets();
  const TRect row = pages->TabRect(0);
  // Two square arrows, as high as the row but at most 17, end 2 pixels before the right edge. With
  // a client width of 400 and a row at least 17 high they start at 400 - 2 - 34 = 364, so the
  // clicks below land at 394 and 368.
  const int arrowsLeft = pages->ClientWidth() - 2 - 2 * std::min(row.Height(), 17);
  for (int i = 0; i < 8; ++i) AddSheet(u"Sheet" + IntToStr(i), u"A long caption " + IntToStr(i));
  const int selected = pages->TabIndex();
  const TPoint right = pages->ClientToScreen(Point(pages->ClientWidth() - 2 - 4, row.Top + row.Height() / 2));
  const TPoint left = pages->ClientToScreen(Point(arrowsLeft + 4, row.Top + row.Height() / 2));
  TMouseInjector::Click(right);
  EXPECT_EQ(pages->FirstVisibleTab(), 1);
  EXPECT_EQ(pages->TabIndex(), selected);
  PinTickCount(2000000);
  TMouseInjector::Click(left);
  EXPECT_EQ(pages->FirstVisibleTab(), 0);
  EXPECT_EQ(pages->TabIndex(), selected);
}

}  // namespace
}  // namespace kx::test
