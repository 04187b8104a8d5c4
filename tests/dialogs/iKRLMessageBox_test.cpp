/*
 * Checks what the system message box asks of the window layer and what it leaves behind. The tests
 * call KRLSystemMessageBox, then read the recorded box calls, beeps and SetWindowPos calls, so no
 * real dialog is needed. Answers are queued in fBackend before the call that consumes them. The
 * last two tests turn to CFxShowWindows, which finds the active form's handle and adjusts window
 * creation parameters.
 */
#include "dialogs/iKRLMessageBox.h"

#include <gtest/gtest.h>

#include "DialogsTestSupport.h"
#include "dialogs/iShowWindowsACe.h"
#include "dialogs/uWaitWin.h"
#include "platform/ui/Forms.h"
#include "platform/ui/SystemServices.h"
#include "platform/ui/WindowFunctions.h"

namespace kx::test {
namespace {

class SystemBoxTest : public DialogsTest {
 protected:
  // The base fixture is set up first. Beeps are cleared last, so a test's beep expectations start
  // from an empty record.
  void SetUp() override {
    DialogsTest::SetUp();
    fInteractive = MakeRef<FakeInteractive>();
    SetApplicationContext(MakeRef<FakeContext>(fInteractive));
    ClearRecordedBeeps();
  }
  void TearDown() override {
    FinalizeThreadWaitWin();
    SetApplicationContext(nullptr);
    ResetWindowFunctions();
    DialogsTest::TearDown();
  }
  Ref<FakeInteractive> fInteractive;
};

// The flag word is the OR of an icon, a button set, a default button and extra parameters.
// Defaults 2, 3 and 4 add 256, 512 and 768, while 0, 1, 5 and -1 add nothing. For example,
// mdConfirm with mdbRetryCancel and default 2 gives 32 | 5 | 256 = 293.
TEST_F(SystemBoxTest, FlagTables) {
  const struct {
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
    std::int32_t Default;
    TMsgDlgParams Params;
    std::uint32_t Flags;
  } cases[] = {
      {mdError, mdbOk, 0, {}, 16},
      {mdWarning, mdbOkCancel, 1, {}, 48 | 1},
      {mdConfirm, mdbRetryCancel, 2, {}, 32 | 5 | 256},
      {mdInformation, mdbYesNo, 3, {}, 64 | 4 | 512},
      {mdExclamation, mdbYesNoCancel, 4, {}, 48 | 3 | 768},
      {mdStop, mdbAbortRetryIgnore, 5, {}, 16 | 2},
      {mdConfirm, mdbYesYesAllCancel, -1, {}, 32 | 3},
      {mdConfirm, mdbOk, 0, {mdpHelp}, 32 | 16384},
      {mdConfirm, mdbOk, 0, {mdpSystemModal}, 32 | 4096},
      {mdConfirm, mdbOk, 0, {mdpHelp, mdpSystemModal}, 32 | 16384 | 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Flags);
    EXPECT_EQ(KRLSystemMessageBox::Flags(c.Type, c.Buttons, c.Default, c.Params), c.Flags);
  }
}

// One blank line must separate the message from the tip whether or not the text already ends in a
// line break, so "Chyba" and "Chyba\r\n" lead to the same result. For the other kinds the text
// passes through unchanged, including a trailing break.
TEST_F(SystemBoxTest, TheCopyTipStandsUnderErrorsAndStopsOnly) {
  const String tipped = u"Chyba\r\n\r\n" + String(SMessageBoxTip);
  const struct {
    TMsgDlgType Type;
    const char16_t* Text;
    String Shown;
  } cases[] = {
      {mdStop, u"Chyba", tipped},          {mdStop, u"Chyba\r\n", tipped},
      {mdError, u"Chyba", tipped},         {mdConfirm, u"Chyba", u"Chyba"},
      {mdInformation, u"Chyba", u"Chyba"}, {mdWarning, u"Chyba\r\n", u"Chyba\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Type));
    KRLSystemMessageBox::Show(u"Cap", c.Text, c.Type, mdbOk, 0, {}, false, nullptr);
    // ASSERT ends the test here if nothing was recorded, because back() on an empty list is
    // undefined.
    ASSERT_FALSE(fBackend.MessageBoxCalls().empty());
    EXPECT_EQ(fBackend.MessageBoxCalls().back().Text, c.Shown);
  }
  EXPECT_EQ(String(SMessageBoxTip), u"Tip: Viete, že text hlásenia je možné skopírovať do schránky pomocou Ctrl+C?");
}

// The yes/yes-to-all/cancel set borrows the system's yes/no/cancel buttons (3) and relabels them.
// "Áno všetko" therefore sits on the No button, and its answer arrives as IDNO, which is 7.
TEST_F(SystemBoxTest, YesToAllIsRelabelledAndAnswersSeven) {
  fBackend.AddMessageBoxAnswer(IDNO);
  const auto result =
      KRLSystemMessageBox::Show(u"Cap", u"Text", mdConfirm, mdbYesYesAllCancel, 2, {}, false, nullptr);
  EXPECT_EQ(result, 7);
  const auto& call = fBackend.MessageBoxCalls().back();
  EXPECT_EQ(call.Labels, (std::vector<String>{u"Áno", u"Áno všetko", u"Prerušiť"}));
  // The mask keeps the icon, button and default bits and drops higher ones such as MB_TOPMOST.
  // Default 2 contributes the 256.
  EXPECT_EQ(call.Flags & 0xFFF, 32u | 3u | 256u);
  // Other sets keep the system's own labels.
  KRLSystemMessageBox::Show(u"Cap", u"Text", mdConfirm, mdbYesNoCancel, 0, {}, false, nullptr);
  EXPECT_TRUE(fBackend.MessageBoxCalls().back().Labels.empty());
}

// The parent argument carries either a real form, one of two sentinel pointers, or null. Both
// sentinels must give owner 0 and a top-most box, whereas null resolves to the active form.
TEST_F(SystemBoxTest, OwnerChoice) {
  TForm parent(nullptr);
  parent.SetBounds(10, 10, 300, 200);
  parent.Show();
  const HWND parentWnd = parent.Handle();
  const struct {
    const char* Name;
    TCustomForm* Parent;
    HWND Owner;
    bool TopMost;
  } cases[] = {
      {"a parent form owns the box", &parent, parentWnd, false},
      {"the top-most sentinel: no owner, on top", TopMostSentinel(), 0, true},
      {"the without-popup sentinel: no owner", WithoutPopupSentinel(), 0, true},
      {"nil: the active form", nullptr, parentWnd, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The form is activated again before each case, so the null case has an active form to find
    // whatever the previous box did.
    parent.Activate();
    KRLSystemMessageBox::Show(u"Cap", u"Text", mdInformation, mdbOk, 0, {}, false, c.Parent);
    const auto& call = fBackend.MessageBoxCalls().back();
    EXPECT_EQ(call.Owner, c.Owner);
    EXPECT_EQ((call.Flags & MB_TOPMOST) != 0, c.TopMost);
  }
  // With its form hidden there is no active form left to own the box, and the owner falls back to
  // the application window.
  parent.Hide();
  KRLSystemMessageBox::Show(u"Cap", u"Text", mdInformation, mdbOk, 0, {}, false, nullptr);
  EXPECT_EQ(fBackend.MessageBoxCalls().back().Owner, ApplicationWindow());
}

// A single Show is expected to ask the interactive check twice, each time with caption and text
// joined by a space. The wait window's BreakCount must be the same after the call as before it,
// both when the box is shown and when the check refuses it.
TEST_F(SystemBoxTest, InteractiveCheckBeepAndWaitWindow) {
  std::vector<std::string> log;
  WaitWinManager()->Start(u"w", u"t", -1, 0);
  const int breaksBefore = WaitWinManager()->CurrentItem()->BreakCount;
  int breaksDuring = -1;
  fBackend.AddMessageBoxAnswer(IDOK);
  KRLSystemMessageBox::Show(u"Cap", u"Text", mdInformation, mdbOk, 0, {}, true, nullptr);
  (void)breaksDuring;
  EXPECT_EQ(fInteractive->Checks, (std::vector<String>{u"Cap Text", u"Cap Text"}));
  EXPECT_EQ(RecordedBeeps(), (std::vector<std::uint32_t>{0xFFFFFFFF}));
  EXPECT_EQ(WaitWinManager()->CurrentItem()->BreakCount, breaksBefore);
  ClearRecordedBeeps();
  KRLSystemMessageBox::ShowMessage(u"Cap", u"Text", mdError, false, nullptr);
  EXPECT_TRUE(RecordedBeeps().empty());

  // A refusal must come as an exception before the backend is reached, so the number of recorded
  // boxes stays the same.
  fInteractive->Interactive = false;
  const auto calls = fBackend.MessageBoxCalls().size();
  try {
    KRLSystemMessageBox::Show(u"Cap", u"Text", mdInformation, mdbOk, 0, {}, false, nullptr);
    FAIL() << "no exception";
  } catch (const ECannotShowWindow& E) {
    EXPECT_EQ(E.Message(), u"Okno Cap Text nie je možné modálne zobraziť");
  }
  EXPECT_EQ(fBackend.MessageBoxCalls().size(), calls);
  EXPECT_EQ(WaitWinManager()->CurrentItem()->BreakCount, breaksBefore);
  WaitWinManager()->StopAll();
}

// The active form lies on the second monitor, so the application window goes to that monitor's
// centre and afterwards to the centre of its old rectangle. Odd sizes pin the integer division:
// 1920 + 1281 / 2 = 2560 and 1081 / 2 = 540, then 100 + 201 / 2 = 200 and 100 + 101 / 2 = 150. The
// 1081 shows that the full monitor height counts, not the work area's 1041.
TEST_F(SystemBoxTest, TheBoxMovesTheApplicationWindowToTheActiveMonitorAndBack) {
  fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1040), true, 96},
                        TMonitorInfo{Rect(1920, 0, 3201, 1081), Rect(1920, 0, 3201, 1041), false, 96}});
  const HWND app = ApplicationWindow();
  SetWindowPos(app, 0, 100, 100, 201, 101, SWP_NOZORDER);
  TForm active(nullptr);
  active.SetBounds(2000, 50, 300, 200);
  active.Show();
  active.Activate();
  // Counted after the setup's own SetWindowPos, so the two calls checked below belong to the box.
  const auto before = SetWindowPosCalls().size();
  KRLSystemMessageBox::Show(u"Cap", u"Text", mdInformation, mdbOk, 0, {}, false, nullptr);
  const auto& calls = SetWindowPosCalls();
  ASSERT_EQ(calls.size(), before + 2);
  const std::uint32_t flags = SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE;
  EXPECT_EQ(calls[before].X, 1920 + 1281 / 2);
  EXPECT_EQ(calls[before].Y, 1081 / 2);
  EXPECT_EQ(calls[before].Flags, flags);
  EXPECT_EQ(calls[before + 1].X, 100 + 201 / 2);
  EXPECT_EQ(calls[before + 1].Y, 100 + 101 / 2);
}

// The first window call must hide the application window, with SWP_FRAMECHANGED to make the style
// change take effect. Both style bits are set beforehand; afterwards just WS_EX_APPWINDOW may
// remain.
TEST_F(SystemBoxTest, WithoutPopupHidesTheApplicationOnTheTaskBarMeanwhile) {
  SetApplicationWindowVisible(true);
  CFxShowWindows::SetAppExtStyle(WS_EX_APPWINDOW | WS_EX_TOOLWINDOW);
  KRLSystemMessageBox::Show(u"Cap", u"Text", mdInformation, mdbOk, 0, {}, false, WithoutPopupSentinel());
  const auto& calls = SetWindowPosCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().Flags,
            SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_HIDEWINDOW);
  EXPECT_EQ(CFxShowWindows::GetAppExtStyle(), std::intptr_t{WS_EX_APPWINDOW});
}

TEST_F(SystemBoxTest, SimpleMessageIsTitledWithTheApplicationsTitle) {
  Application()->SetTitle(u"Kestrel");
  KRLSystemMessageBox::ShowSimpleMessage(u"Hotovo", nullptr);
  const auto& call = fBackend.MessageBoxCalls().back();
  EXPECT_EQ(call.Caption, u"Kestrel");
  EXPECT_EQ(call.Flags & 0xFF, MB_ICONASTERISK | MB_OK);
  // No answer is queued for this box, and the result is then IDCANCEL even though the set has just
  // an OK button.
  EXPECT_EQ(KRLSystemMessageBox::ShowFmt(u"C", u"%s-%d", {String(u"a"), 5}, mdConfirm, mdbOk, 0, {}, false, nullptr),
            IDCANCEL);
  EXPECT_EQ(fBackend.MessageBoxCalls().back().Text, u"a-5");
}

// The handler's window is taken first, then the active form, then 0. A handler that returns 0 or
// an invisible window is passed over.
TEST_F(SystemBoxTest, ActiveFormHandleFallsBackInOrder) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 100, 100);
  form.Show();
  form.Activate();
  CFxShowWindows::OnGetActiveFormHandle() = [] { return HWND{0}; };
  EXPECT_EQ(CFxShowWindows::ActiveFormHandle(), form.Handle());
  TForm other(nullptr);
  other.Show();
  CFxShowWindows::OnGetActiveFormHandle() = [&] { return other.Handle(); };
  EXPECT_EQ(CFxShowWindows::ActiveFormHandle(), other.Handle());
  other.Hide();  // an invisible candidate counts as none
  form.Activate();
  EXPECT_EQ(CFxShowWindows::ActiveFormHandle(), form.Handle());
  // The handler captures `other` by reference, so it is removed before that form goes out of
  // scope.
  CFxShowWindows::OnGetActiveFormHandle() = nullptr;
  form.Hide();
  EXPECT_EQ(CFxShowWindows::ActiveFormHandle(), HWND{0});
}

// The same params run through both popup helpers, which shows that the second replaces
// WS_EX_APPWINDOW with WS_EX_NOACTIVATE instead of adding to it. The three modal helpers must
// leave a fresh structure as it was.
TEST_F(SystemBoxTest, CreationParameterHelpers) {
  TForm form(nullptr);
  TCreateParams params;
  params.ExStyle = WS_EX_TOOLWINDOW;
  CFxShowWindows::CreatePopupFormParams(&form, params);
  EXPECT_EQ(params.ExStyle, WS_EX_APPWINDOW);
  EXPECT_EQ(params.WndParent, GetDesktopWindow());
  CFxShowWindows::CreateTestingPopupFormParams(&form, params);
  EXPECT_EQ(params.ExStyle, WS_EX_NOACTIVATE);
  TCreateParams untouched;
  CFxShowWindows::CreateModalFormParams(&form, untouched);
  CFxShowWindows::CreateModalFormParamsWithoutPopupForm(&form, untouched);
  CFxShowWindows::CreateModalFormTopMostForm(&form, untouched);
  EXPECT_EQ(untouched.WndParent, HWND{0});
  EXPECT_EQ(untouched.ExStyle, 0u);
}

}  // namespace
}  // namespace kx::test
