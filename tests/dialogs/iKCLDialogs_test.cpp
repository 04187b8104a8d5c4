/*
 * Tests the path that shows a dialog modally: resolving the parent form, checking that windows may
 * be shown, adjusting border and position, covering the parent, hiding the wait window and undoing
 * the temporary parts afterwards. The fixtures replace the application context, the wait board and
 * the logs with recorders, many of which write into one shared list, so the order of steps across
 * objects can be compared as text. Code queued with AddModalStep runs while the dialog is up and
 * sees states that are gone once ShowModal returns. Further tests cover calls from a worker to the
 * main thread, profiling and exact log lines.
 */
#include "dialogs/iKCLDialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "DialogsTestSupport.h"
#include "app/KxDialogs.h"
#include "app/iProfilerACe.h"
#include "data/iKCLDialogs.h"
#include "controls/uHelperTWinControl.h"
#include "dialogs/iShowWindowsACe.h"
#include "dialogs/uWaitWin.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/WindowFunctions.h"

namespace kx::test {
namespace {

// A dialog that takes both sentinel flags, loads its settings and records them.
class RecordingDialog : public TForm,
                        public IKxShowWithoutPopupForm,
                        public IKxShowTopMostForm,
                        public IKxCutomModalDialog {
  KX_DIALOGS_TEST_UNCOUNTED(IKxShowWithoutPopupForm, IKxShowTopMostForm, IKxCutomModalDialog)
 public:
  // The log is borrowed from the test and must outlive the dialog. The odd size 301 x 201 leaves a
  // remainder when the dialog is centred.
  explicit RecordingDialog(std::vector<std::string>* ALog) : TForm(nullptr), fLog(ALog) {
    SetBounds(0, 0, 301, 201);
    SetCaption(u"Dlg");
  }
  // This name appears in the texts the tests compare, such as "Dlg (RecordingDialog)" in the
  // interactive check and in the exception message.
  String ClassName() const override { return u"RecordingDialog"; }
  bool GetWithoutPopupForm() override { return WithoutPopup; }
  void SetWithoutPopupForm(bool AValue) override {
    WithoutPopup = AValue;
    // The value is logged along with the call, so a test can tell a flag that was set to false
    // from one that was not touched.
    fLog->push_back(std::string("SetWithoutPopupForm ") + (AValue ? "1" : "0"));
  }
  bool GetTopMostForm() override { return TopMost; }
  void SetTopMostForm(bool AValue) override {
    TopMost = AValue;
    fLog->push_back(std::string("SetTopMostForm ") + (AValue ? "1" : "0"));
  }
  void DialogLoadProperties() override { fLog->push_back("DialogLoadProperties"); }
  bool WithoutPopup = false;
  bool TopMost = false;

 private:
  std::vector<std::string>* fLog;
};

class NoCoverDialog : public TForm, public IKxNoModalCover {
  KX_DIALOGS_TEST_UNCOUNTED(IKxNoModalCover)
 public:
  NoCoverDialog() : TForm(nullptr) {}
};

// Throws out of ShowModal itself, after the path has made its preparations, so whatever is undone
// must be undone during unwinding.
class RaisingDialog : public TForm {
 public:
  RaisingDialog() : TForm(nullptr) {}
  TModalResult ShowModal() override { throw EInvalidOperation(u"boom"); }
};

// Stands in for another form: GetForm hands out the form given to the constructor, whatever its
// argument. That form is not owned and has to outlive the provider.
class ProviderForm : public TForm, public IKxFormProvider {
  KX_DIALOGS_TEST_UNCOUNTED(IKxFormProvider)
 public:
  explicit ProviderForm(TCustomForm* AReal) : TForm(nullptr), fReal(AReal) {}
  TCustomForm* GetForm(bool) override { return fReal; }

 private:
  TCustomForm* fReal;
};

// Turns the wait window's appearances into lines of the same log the dialog uses, which lets a
// test see that it was hidden before the modal loop and shown again after it.
class WaitBoard : public TKxWaitWinBoard {
 public:
  explicit WaitBoard(std::vector<std::string>* ALog) : fLog(ALog) {}

 protected:
  void DoShow(TKxWaitWinItem*) override { fLog->push_back("Wait.Show"); }
  void DoHide() override { fLog->push_back("Wait.Hide"); }

 private:
  std::vector<std::string>* fLog;
};

// Looks for the cover by its control name among the direct children only, so it must be asked of
// the covered form itself.
bool HasCover(TWinControl* AParent) {
  for (int i = 0; i < AParent->ControlCount(); ++i)
    if (AParent->Controls(i)->GetName() == u"_blurer") return true;
  return false;
}

class ModalPathTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    fInteractive = MakeRef<FakeInteractive>();
    SetApplicationContext(MakeRef<FakeContext>(fInteractive));
    // The recording board is set before Start, so the running wait item is shown on it. That first
    // showing is not part of any test, hence the clear at the end.
    WaitWinManager()->SetDefaultWaitWinBoard(MakeRef<WaitBoard>(&fLog));
    WaitWinManager()->Start(u"w", u"t", -1, 0);
    fLog.clear();
  }
  void TearDown() override {
    // The wait board holds a pointer to fLog, so the waiting is stopped and the thread's manager
    // finalised here, while the fixture's members still exist.
    WaitWinManager()->StopAll();
    FinalizeThreadWaitWin();
    SetApplicationContext(nullptr);
    ResetWindowFunctions();
    DialogsTest::TearDown();
  }
  // The caller owns the form and has to keep it alive for as long as a dialog uses it as its
  // parent. It is already visible on return, as the tests of the cover expect.
  std::unique_ptr<TForm> VisibleParent(int ALeft = 100, int ATop = 100) {
    auto parent = std::make_unique<TForm>(nullptr);
    parent->SetBounds(ALeft, ATop, 600, 400);
    parent->SetCaption(u"Parent");
    parent->Show();
    return parent;
  }
  Ref<FakeInteractive> fInteractive;
  std::vector<std::string> fLog;
};

TEST_F(ModalPathTest, StepsInOrderWhileTheDialogIsUp) {
  auto parent = VisibleParent();
  RecordingDialog dialog(&fLog);
  dialog.SetBorderStyle(bsSingle);
  // These expectations belong inside the step: the dialog border and the cover exist only during
  // the modal loop and are checked again, as undone, after ShowModal returns.
  fBackend.AddModalStep([&](TCustomForm& AForm) {
    fLog.push_back("Modal");
    EXPECT_EQ(&AForm, &dialog);
    EXPECT_EQ(AForm.BorderStyle(), bsDialog);
    EXPECT_EQ(AForm.BorderIcons(), TBorderIcons{biSystemMenu});
    EXPECT_EQ(AForm.PopupMode(), pmExplicit);
    EXPECT_EQ(AForm.PopupParent(), parent.get());
    EXPECT_TRUE(HasCover(parent.get()));
    AForm.SetModalResult(mrOk);
  });
  EXPECT_EQ(KCLDialog::ShowModal(&dialog, parent.get()), mrOk);
  // Both flag setters are called with false even for an ordinary parent, and the settings load
  // before the wait window hides. The wait window returns only after the loop has ended.
  EXPECT_EQ(fLog, (std::vector<std::string>{"SetWithoutPopupForm 0", "SetTopMostForm 0", "DialogLoadProperties",
                                            "Wait.Hide", "Modal", "Wait.Show"}));
  EXPECT_EQ(fInteractive->Checks, (std::vector<String>{u"Dlg (RecordingDialog)"}));
  EXPECT_EQ(dialog.BorderStyle(), bsSingle);  // the border alone is put back
  EXPECT_FALSE(HasCover(parent.get()));
}

TEST_F(ModalPathTest, NonInteractiveRaisesBeforeAnythingChanges) {
  fInteractive->Interactive = false;
  RecordingDialog dialog(&fLog);
  dialog.SetBorderStyle(bsSingle);
  // Caught by hand because the message is compared too. The empty log, the unchanged border and
  // the absent modal loop then show that the check comes before every change.
  try {
    KCLModalPath::ShowModal(&dialog, static_cast<TCustomForm*>(nullptr));
    FAIL() << "no exception";
  } catch (const ECannotShowWindow& E) {
    EXPECT_EQ(E.Message(), u"Okno Dlg (RecordingDialog) nie je možné modálne zobraziť");
  }
  EXPECT_TRUE(fLog.empty());
  EXPECT_EQ(dialog.BorderStyle(), bsSingle);
  EXPECT_TRUE(fBackend.ModalLoops().empty());
}

TEST_F(ModalPathTest, BorderMapping) {
  // The fixed borders bsSingle and bsToolWindow become bsDialog, the sizeable tool window becomes
  // bsSizeable, and the rest stay. Whatever was shown, the designed border is back after the call.
  const struct {
    TFormBorderStyle Designed, Shown;
  } cases[] = {{bsSingle, bsDialog},     {bsToolWindow, bsDialog}, {bsSizeToolWin, bsSizeable},
               {bsSizeable, bsSizeable}, {bsNone, bsNone},         {bsDialog, bsDialog}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Designed));
    TForm dialog(nullptr);
    dialog.SetBorderStyle(c.Designed);
    TFormBorderStyle shown = bsNone;
    fBackend.AddModalStep([&](TCustomForm& AForm) { shown = AForm.BorderStyle(); });
    KCLModalPath::ShowModal(&dialog, static_cast<TCustomForm*>(nullptr));
    EXPECT_EQ(shown, c.Shown);
    EXPECT_EQ(dialog.BorderStyle(), c.Designed);
  }
}

TEST_F(ModalPathTest, CentredOnTheParentsMonitorWithIntegerHalves) {
  // The second monitor starts at x = 1920 and its work area is 1280 x 1001, so a mix-up with the
  // first monitor or with the full monitor height gives different numbers.
  fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1040), true, 96},
                        TMonitorInfo{Rect(1920, 0, 3200, 1025), Rect(1920, 0, 3200, 1001), false, 96}});
  const struct {
    TPosition Designed;
    // Unlike the border, the position is not put back: a centred dialog remains poDesigned after
    // it has closed.
    TPosition After;
    bool Centred;
  } cases[] = {{poScreenCenter, poDesigned, true}, {poDefaultPosOnly, poDesigned, true},
               {poDesigned, poDesigned, false}, {poMainFormCenter, poMainFormCenter, false}};
  // Left 2000 places the parent on the second monitor, and the dialog has to follow it there from
  // its own bounds at 5, 7.
  auto parent = VisibleParent(2000, 100);
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Designed));
    TForm dialog(nullptr);
    dialog.SetBounds(5, 7, 301, 201);
    dialog.SetPosition(c.Designed);
    TRect shownAt;
    fBackend.AddModalStep([&](TCustomForm& AForm) { shownAt = AForm.BoundsRect(); });
    KCLModalPath::ShowModal(&dialog, parent.get());
    EXPECT_EQ(dialog.Position(), c.After);
    if (c.Centred) {
      // (1280 - 301) / 2 is 979 / 2, cut to 489, so the left edge is 2409. The top is (1001 - 201)
      // / 2 = 400.
      EXPECT_EQ(dialog.Left(), 1920 + (1280 - 301) / 2);
      EXPECT_EQ(dialog.Top(), (1001 - 201) / 2);
    } else if (c.Designed == poDesigned) {
      EXPECT_EQ(dialog.Left(), 5);
    }
  }
}

// At any pixel density the dialog is centred by the size it shows with, and never larger than
// the work area (a form designed 1155 x 695 at 96 pixels per inch is 2310 x 1390 at 192).
TEST_F(ModalPathTest, CentredByTheScaledSizeAndKeptInsideTheWorkAreaAtEveryDensity) {
  // At 144 the width is 1155 * 1.5 = 1732.5, rounded to 1733, while the height of 1042.5 is
  // limited to the work area's 1040. At 192 both sides exceed the work area and the dialog fills
  // 1920 x 1040.
  const struct {
    int PPI;
    TSize Shown;
  } cases[] = {{96, TSize{1155, 695}}, {144, TSize{1733, 1040}}, {192, TSize{1920, 1040}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.PPI);
    SetPixelsPerInch(c.PPI);
    TForm dialog(nullptr);
    dialog.SetBounds(0, 0, 1155, 695);
    dialog.SetPosition(poScreenCenter);
    TRect shownAt;
    fBackend.AddModalStep([&](TCustomForm& AForm) { shownAt = AForm.BoundsRect(); });
    KCLModalPath::ShowModal(&dialog, static_cast<TCustomForm*>(nullptr));
    EXPECT_EQ(shownAt.Width(), c.Shown.cx);
    EXPECT_EQ(shownAt.Height(), c.Shown.cy);
    // Uses the size as shown: at 144 the left edge is (1920 - 1733) / 2 = 93 and the top is 0.
    // Centring by the unscaled 1155 would give 382.
    EXPECT_EQ(shownAt.Left, (1920 - c.Shown.cx) / 2);
    EXPECT_EQ(shownAt.Top, (1040 - c.Shown.cy) / 2);
  }
}

TEST_F(ModalPathTest, SentinelParents) {
  // The application window starts visible with WS_EX_APPWINDOW set, so the test can see the style
  // bit taken away during the show and given back afterwards.
  SetApplicationWindowVisible(true);
  CFxShowWindows::SetAppExtStyle(WS_EX_APPWINDOW);
  {
    RecordingDialog dialog(&fLog);
    std::intptr_t styleMeanwhile = -1;
    TCreateParams params;
    fBackend.AddModalStep([&](TCustomForm&) {
      // Read inside the loop because the bit is off only there; the last expectation of this block
      // finds it on again.
      styleMeanwhile = CFxShowWindows::GetAppExtStyle();
      CFxShowWindows::CreateModalFormParamsWithoutPopupForm(&dialog, params);
    });
    KCLModalPath::ShowModal(&dialog, WithoutPopupSentinel());
    EXPECT_TRUE(dialog.WithoutPopup);
    EXPECT_FALSE(dialog.TopMost);
    EXPECT_EQ(dialog.PopupParent(), nullptr);
    EXPECT_EQ(styleMeanwhile & WS_EX_APPWINDOW, 0);
    EXPECT_EQ(params.WndParent, GetDesktopWindow());
    EXPECT_NE(CFxShowWindows::GetAppExtStyle() & WS_EX_APPWINDOW, 0);
  }
  {
    SetApplicationWindowVisible(true);
    auto parentless = std::vector<std::string>();
    RecordingDialog dialog(&parentless);
    TCreateParams params;
    KCLModalPath::ShowModal(&dialog, TopMostSentinel());
    // The flag stays on the dialog after it closes, so the creation parameters can still be filled
    // here, after ShowModal has returned.
    CFxShowWindows::CreateModalFormTopMostForm(&dialog, params);
    EXPECT_TRUE(dialog.TopMost);
    EXPECT_FALSE(dialog.WithoutPopup);
    EXPECT_EQ(params.WndParent, GetDesktopWindow());
    EXPECT_NE(params.ExStyle & WS_EX_TOPMOST, 0u);
    EXPECT_EQ(dialog.PopupParent(), nullptr);
  }
  // The application layer's own sentinel is the same request.
  RecordingDialog dialog(&fLog);
  KCLModalPath::ShowModal(&dialog, WithoutPopupParent());
  EXPECT_TRUE(dialog.WithoutPopup);
}

TEST_F(ModalPathTest, ParentResolution) {
  auto real = VisibleParent();
  {
    ProviderForm provider(real.get());
    TForm dialog(nullptr);
    KCLModalPath::ShowModal(&dialog, &provider);
    // The popup parent is the form behind the provider, not the provider that was passed in.
    EXPECT_EQ(dialog.PopupParent(), real.get());
  }
  {
    // A hidden form whose first owned control was docked into the visible one.
    TForm hidden(nullptr);
    // Owner and parent differ on purpose: the hidden form owns the panel, but the panel sits on
    // the visible form. The path has to follow the panel to the form the user can see.
    auto* panel = new TPanel(&hidden);
    panel->SetParent(real.get());
    TForm dialog(nullptr);
    bool covered = false;
    fBackend.AddModalStep([&](TCustomForm&) { covered = HasCover(real.get()); });
    KCLModalPath::ShowModal(&dialog, &hidden);
    EXPECT_EQ(dialog.PopupParent(), real.get());
    EXPECT_TRUE(covered);
    delete panel;
  }
  {
    NoCoverDialog dialog;
    // Starts as true, so the expected false can only come from the step having run and found no
    // cover.
    bool covered = true;
    fBackend.AddModalStep([&](TCustomForm&) { covered = HasCover(real.get()); });
    KCLModalPath::ShowModal(&dialog, real.get());
    EXPECT_FALSE(covered);
  }
}

// Each row breaks one precondition: a form must be given, it may not be its own parent, and a
// control passed as parent must exist and sit on a form. The texts are compared whole, unit name
// and number included, so a change to them in the path has to be repeated here.
TEST_F(ModalPathTest, ProgrammingErrors) {
  TForm form(nullptr);
  TPanel orphan(nullptr);
  const struct {
    const char* Name;
    std::function<void()> Call;
    const char16_t* Message;
  } cases[] = {
      {"nil form", [] { KCLModalPath::ShowModal(static_cast<TCustomForm*>(nullptr), static_cast<TCustomForm*>(nullptr)); },
       u"Assertion failure (kx/kcl/iKCLDialogs, line 247)"},
      {"own parent", [&] { KCLModalPath::ShowModal(&form, &form); },
       u"Assertion failure (kx/kcl/iKCLDialogs, line 255)"},
      {"nil control", [] { KCLModalPath::GetParentForm(nullptr); },
       u"Assertion failure (kx/kcl/iKCLDialogs, line 121)"},
      {"control without form", [&] { KCLModalPath::GetParentForm(&orphan); },
       u"Assertion failure (kx/kcl/iKCLDialogs, line 115)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      c.Call();
      ADD_FAILURE() << "no assertion";
    } catch (const EAssertionFailed& E) {
      EXPECT_EQ(E.Message(), c.Message);
    }
  }
  // The wait window is given back after a failed show as well.
  EXPECT_EQ(WaitWinManager()->CurrentItem()->BreakCount, 0);
}

// The dialog throws from inside the show, yet the wait window comes back, the border is restored
// and the cover is removed, while the exception still reaches the caller.
TEST_F(ModalPathTest, UnBreakAndCleanUpWhenTheFormRaises) {
  auto parent = VisibleParent();
  RaisingDialog dialog;
  dialog.SetBorderStyle(bsToolWindow);
  EXPECT_THROW(KCLModalPath::ShowModal(&dialog, parent.get()), EInvalidOperation);
  EXPECT_EQ(fLog, (std::vector<std::string>{"Wait.Hide", "Wait.Show"}));
  EXPECT_EQ(dialog.BorderStyle(), bsToolWindow);
  EXPECT_FALSE(HasCover(parent.get()));
}

// The controls' IsInActiveWindow and the dialogs' active window follow one rule: the active
// window (none once the active form is hidden), or the next visible form after a hidden one. (The windows are activated by
// the program: the offscreen kernel does not yet activate a form on a click.)
TEST_F(ModalPathTest, IsInActiveWindowAndTheActiveWindowHandleAgree) {
  std::unique_ptr<TForm> forms[3];
  TWinControl* inner[3] = {};
  for (int i = 0; i < 3; ++i) {
    // The left edges are 50, 350 and 650 and each form is 250 wide, so a gap of 50 keeps them from
    // overlapping.
    forms[i] = VisibleParent(50 + 300 * i, 100);
    forms[i]->SetWidth(250);
    // The question is put to a panel on each form, so the rule has to get from a control to its
    // form first.
    inner[i] = new TPanel(forms[i].get());
    inner[i]->SetParent(forms[i].get());
    inner[i]->SetBounds(10, 10, 100, 50);
  }
  const auto inActive = [&] {
    std::vector<bool> result;
    for (TWinControl* control : inner) result.push_back(IsInActiveWindow(control));
    return result;
  };
  // Compares the two answers form by form. The test for a zero handle keeps "no active window"
  // from counting as a match, so all three controls must then answer false.
  const auto agree = [&](const char* AStep) {
    const HWND active = CFxShowWindows::ActiveWindowHandle();
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(IsInActiveWindow(inner[i]), active != 0 && active == forms[i]->Handle()) << AStep << " " << i;
  };
  SetActiveWindow(forms[1]->Handle());
  EXPECT_EQ(inActive(), (std::vector<bool>{false, true, false}));
  agree("activated the middle form");
  forms[1]->Hide();
  // Hiding the active form leaves no active window here: no control is in one.
  EXPECT_EQ(inActive(), (std::vector<bool>{false, false, false}));
  agree("hid the middle form");
  SetActiveWindow(forms[0]->Handle());
  EXPECT_EQ(inActive(), (std::vector<bool>{true, false, false}));
  agree("activated the first form");
}

TEST_F(ModalPathTest, GetParentFormWalksUp) {
  TForm form(nullptr);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  auto* inner = new TPanel(&form);
  inner->SetParent(panel);
  // Two steps up: from the inner panel to the outer one and on to the form. A form asked about
  // itself answers itself.
  EXPECT_EQ(KCLModalPath::GetParentForm(inner), &form);
  EXPECT_EQ(KCLModalPath::GetParentForm(&form), &form);
  TForm dialog(nullptr);
  // The cast selects the overload taking a control, which has to find the form before the dialog
  // gets its popup parent.
  KCLModalPath::ShowModal(&dialog, static_cast<TControl*>(inner));
  EXPECT_EQ(dialog.PopupParent(), &form);
}

// Adds nothing to the fixture; it only gives the threaded test a suite name of its own.
class ModalPathThreads : public ModalPathTest {};

// A worker reaches the main thread while a modal form is up; the var arguments come back.
TEST_F(ModalPathThreads, VarArgumentCallsFromAWorkerWhileAModalFormIsUp) {
  TForm dialog(nullptr);
  String text = u"in";
  std::int32_t value = 1;
  bool first = false;
  bool second = false;
  String single = u"one";
  fBackend.AddModalStep([&](TCustomForm&) {
    // Atomic because the worker sets it while the main thread polls it. The plain results and
    // arguments are read by the test only after the join.
    std::atomic<bool> done{false};
    std::thread worker([&] {
      // The worker waits here until the main thread has run the function. The results differ on
      // purpose, true and then false, to show that each call's own return value comes back.
      first = CallOnMainThread(
          [](String& AText, std::int32_t& AValue) {
            AText += u"+main";
            AValue *= 7;
            return true;
          },
          text, value);
      second = CallOnMainThread(
          [](String& AText) {
            AText = u"changed";
            return false;
          },
          single);
      done = true;
    });
    // The main thread has to keep pumping until the worker is done. Joining straight away would
    // block both: the worker waiting for its call to run, the main thread waiting for the worker.
    while (!done) {
      ProcessMessages();
      std::this_thread::yield();
    }
    worker.join();
  });
  KCLModalPath::ShowModal(&dialog, static_cast<TCustomForm*>(nullptr));
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
  EXPECT_EQ(text, u"in+main");
  EXPECT_EQ(value, 7);
  EXPECT_EQ(single, u"changed");
}

// Nothing pumps messages here, so the call can only return if the function runs at once on the
// calling thread. The arguments are changed in place: "a" becomes "ab" and 2 becomes 3.
TEST_F(ModalPathTest, VarArgumentCallsOnTheMainThreadRunDirectly) {
  String text = u"a";
  std::int32_t value = 2;
  EXPECT_TRUE(CallOnMainThread(
      [](String& AText, std::int32_t& AValue) {
        AText += u"b";
        ++AValue;
        return true;
      },
      text, value));
  EXPECT_EQ(text, u"ab");
  EXPECT_EQ(value, 3);
}

}  // namespace
}  // namespace kx::test

#include "app/uLogs.h"

namespace kx::test {
namespace {

// The two logs of the show path, recording their lines.
class RecordingWindowsInfoLog : public TKxWindowsInfoLog {
 public:
  explicit RecordingWindowsInfoLog(std::vector<String>* ALines)
      : TKxWindowsInfoLog(u"WindowsInfo", false), fLines(ALines) {}
  // Reports itself active so that callers which ask first do write their lines.
  bool GetActive() const override { return true; }
  void WriteEvent(TKxLogLevel, StringView AText) override {
    // Empty texts are dropped, so the expected lists hold only lines with content.
    if (!AText.empty()) fLines->emplace_back(AText);
  }
  void WriteEventFmt(TKxLogLevel ALevel, StringView AText, FormatArgs AParams) override {
    WriteEvent(ALevel, Format(AText, AParams));
  }

 private:
  std::vector<String>* fLines;
};

// Writes each profiled section it is asked to open or close into the test's log.
// The show path is profiled as one section around everything it does, closed however it ends;
// the profiler is looked up once.
TEST_F(ModalPathTest, ProfiledAroundTheWholeShowHoweverItEnds) {
  // Drops a profiler remembered from earlier shows, so the lookup happens again and meets the
  // service installed below.
  FinalizeKCLDialogs();
  // The path keeps the profiler it found: forget it however the test ends.
  struct Forget {
    // A destructor also runs when an ASSERT leaves the test early, which a call at the end of the
    // body would not.
    ~Forget() { FinalizeKCLDialogs(); }
  } forget;
  auto profilers = MakeRef<fakes::TFakeProfilerService>(
      MakeRef<fakes::TRecordingProfiler>(u"UserInteraction", &fLog), "UserInteraction");
  SetApplicationContext(MakeRef<ProfiledContext>(fInteractive, profilers));
  const std::string enter = "Enter KCLDialog.KxShowModal";
  const std::string exit = "Exit KCLDialog.KxShowModal";

  RecordingDialog dialog(&fLog);
  fBackend.AddModalStep([&](TCustomForm& AForm) {
    fLog.push_back("Modal");
    AForm.SetModalResult(mrOk);
  });
  EXPECT_EQ(KCLModalPath::ShowModal(&dialog, static_cast<TCustomForm*>(nullptr)), mrOk);
  // An ASSERT, because front and back below may not be called on an empty list.
  ASSERT_GE(fLog.size(), 3u);
  EXPECT_EQ(fLog.front(), enter);
  EXPECT_EQ(fLog.back(), exit);
  EXPECT_EQ(std::count(fLog.begin(), fLog.end(), "Modal"), 1);

  fLog.clear();
  RaisingDialog raising;
  EXPECT_THROW(KCLModalPath::ShowModal(&raising, static_cast<TCustomForm*>(nullptr)), EInvalidOperation);
  // The wait window's return lies inside the section, so the section closes last even while the
  // exception is passing through.
  EXPECT_EQ(fLog, (std::vector<std::string>{enter, "Wait.Hide", "Wait.Show", exit}));

  fLog.clear();
  fInteractive->Interactive = false;
  EXPECT_THROW(KCLModalPath::ShowModal(&dialog, static_cast<TCustomForm*>(nullptr)), ECannotShowWindow);
  // A refused show still opens and closes the section, but the wait window is left alone.
  EXPECT_EQ(fLog, (std::vector<std::string>{enter, exit}));
  // Three shows have run by now, one of them failed and one refused, and the service was asked
  // just once.
  EXPECT_EQ(profilers->Asked("UserInteraction"), 1);

  // Without the service nothing is profiled, and the path still works.
  FinalizeKCLDialogs();
  fInteractive->Interactive = true;
  SetApplicationContext(MakeRef<FakeContext>(fInteractive));
  fLog.clear();
  TForm plain(nullptr);
  // No modal step is queued for this form, and the show is expected to end as mrCancel.
  EXPECT_EQ(KCLModalPath::ShowModal(&plain, static_cast<TCustomForm*>(nullptr)), mrCancel);
  EXPECT_EQ(std::count(fLog.begin(), fLog.end(), enter), 0);
}

class RecordingModalLog : public TKxCustomLog {
 public:
  explicit RecordingModalLog(std::vector<String>* ALines) : TKxCustomLog(u"ModalWindows", false), fLines(ALines) {}
  bool GetActive() const override { return true; }
  void WriteEvent(TKxLogLevel, StringView AText) override { fLines->emplace_back(AText); }
  void WriteEventFmt(TKxLogLevel ALevel, StringView AText, FormatArgs AParams) override {
    WriteEvent(ALevel, Format(AText, AParams));
  }
  // Sections are kept as ordinary lines with a prefix, so their nesting and pairing can be
  // compared in the same list as the written texts.
  void EnterSection(StringView AText, TKxLogLevel) override { fLines->push_back(u"Enter " + String(AText)); }
  void LeaveSection(StringView AText, TKxLogLevel) override { fLines->push_back(u"Leave " + String(AText)); }

 private:
  std::vector<String>* fLines;
};

class ModalPathLogTest : public ModalPathTest {
 protected:
  void SetUp() override {
    ModalPathTest::SetUp();
    // The logs are globals, so the previous pointers are kept and the recorders put in their place
    // for the length of one test.
    fSavedInfo = WindowsInfoLog;
    fSavedModal = ModalWindowsLog;
    fInfo = std::make_unique<RecordingWindowsInfoLog>(&fInfoLines);
    fModal = std::make_unique<RecordingModalLog>(&fModalLines);
    WindowsInfoLog = fInfo.get();
    ModalWindowsLog = fModal.get();
  }
  void TearDown() override {
    // The globals are restored before the fixture's members are destroyed, otherwise they would
    // point at freed recorders.
    WindowsInfoLog = fSavedInfo;
    ModalWindowsLog = fSavedModal;
    ModalPathTest::TearDown();
  }
  std::vector<String> fInfoLines;
  std::vector<String> fModalLines;
  // Borrowed, not owned: these only remember which logs to put back.
  TKxWindowsInfoLog* fSavedInfo = nullptr;
  TKxCustomLog* fSavedModal = nullptr;
  std::unique_ptr<RecordingWindowsInfoLog> fInfo;
  std::unique_ptr<RecordingModalLog> fModal;
};

TEST_F(ModalPathLogTest, ExactLogTexts) {
  auto parent = VisibleParent();
  RecordingDialog dialog(&fLog);
  KCLModalPath::ShowModal(&dialog, parent.get());
  // The handles differ from run to run, so they are read from the forms and formatted into the
  // expected lines.
  const auto parentHandle = static_cast<std::int64_t>(parent->Handle());
  const auto formHandle = static_cast<std::int64_t>(dialog.Handle());
  EXPECT_EQ(fModalLines, (std::vector<String>{u"Enter KxShowModal", u"FormClass: RecordingDialog",
                                              u"ParentFormClass: TForm", u"Leave KxShowModal"}));
  EXPECT_EQ(fInfoLines,
            (std::vector<String>{u"RecordingDialog.KxShowModal()", u"-->",
                                 Format(u"PopupParent: TForm, handle: %d", {parentHandle}),
                                 Format(u"ShowModal: RecordingDialog, handle: %d", {formHandle}),
                                 u"<-- (RecordingDialog.KxShowModal)"}));

  fInfoLines.clear();
  fModalLines.clear();
  // Without a parent the ParentFormClass line is left out altogether, not written with an empty
  // name.
  KCLModalPath::ShowModal(&dialog, static_cast<TCustomForm*>(nullptr));
  EXPECT_EQ(fModalLines,
            (std::vector<String>{u"Enter KxShowModal", u"FormClass: RecordingDialog", u"Leave KxShowModal"}));
}

TEST_F(ModalPathLogTest, ActiveFormHandleLogsEachStep) {
  TForm form(nullptr);
  form.Show();
  form.Activate();
  // The result is ignored; the test is about the lines left behind. The first source, the event,
  // gives 0, so the lookup goes on to GetActiveWindow, which gives the form's handle.
  CFxShowWindows::ActiveFormHandle();
  const auto handle = static_cast<std::int64_t>(form.Handle());
  EXPECT_EQ(fInfoLines, (std::vector<String>{u"CFxShowWindows.ActiveFormHandle()", u"-->",
                                             u"ActiveFormHandle - event - 0",
                                             Format(u"ActiveFormHandle - GetActiveWindow - %d", {handle}),
                                             u"<-- (CFxShowWindows.ActiveFormHandle)"}));
}

}  // namespace
}  // namespace kx::test
