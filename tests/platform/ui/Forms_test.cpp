/*
 * Tests forms, the application and the screen objects against an offscreen backend that plays
 * modal loops from a script. A test queues steps, then calls ShowModal, which runs them one after
 * another from inside its loop; message boxes and file dialogs take queued answers in the same way
 * and are recorded. What a window system would be told is read from the backend's window records,
 * and what a user would see from its surfaces. Several tests work out expected rectangles from a
 * monitor's work area and density, and others cover focus, closing, pointer shapes and the
 * environment settings.
 */
#include "platform/ui/Forms.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "UiTestSupport.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WindowFunctions.h"

namespace kx::test {
namespace {

class FormsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The backend is a member of the fixture, so a test starts with an empty script and no records
    // of earlier windows or boxes.
    SetDisplayBackend(&fBackend);
  }
  TCustomForm* NewForm(TComponent* AOwner = nullptr) {
    // Without an owner of its own the form belongs to the application, so a test may leave it
    // undeleted.
    return new TForm(AOwner != nullptr ? AOwner : Application());
  }
  // The buttons are 75 wide, so lefts of 10, 90 and 170 put three side by side with 5 between
  // them. A result other than mrNone makes a click end the modal loop.
  TButton* NewButton(TCustomForm* AForm, int ALeft, TModalResult AResult, const String& ACaption = u"OK") {
    auto* button = new TButton(AForm);
    button->SetParent(AForm);
    button->SetBounds(ALeft, 10, 75, 25);
    button->SetModalResult(AResult);
    button->SetCaption(ACaption);
    return button;
  }
  TOffscreenBackend fBackend;
};

TEST_F(FormsTest, ScriptedClickEndsTheModalLoopWithTheButtonsResultWhileOtherFormsAreDisabled) {
  TCustomForm* main = NewForm();
  main->Show();
  TCustomForm* dialog = NewForm();
  TButton* ok = NewButton(dialog, 10, mrOk);
  // Both flags start at the opposite of what is expected, so a step that did not run fails the
  // test.
  bool mainEnabledMeanwhile = true;
  bool modalMeanwhile = false;
  // Runs while ShowModal is still on the stack, which is where the state during the loop can be
  // seen. It writes to locals that are checked after the loop has ended.
  fBackend.AddModalStep([&](TCustomForm& AForm) {
    mainEnabledMeanwhile = main->Enabled();
    modalMeanwhile = AForm.FormState().Contains(fsModal);
    EXPECT_EQ(&AForm, dialog);
    ok->Click();
  });
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_FALSE(mainEnabledMeanwhile);
  EXPECT_TRUE(modalMeanwhile);
  EXPECT_TRUE(main->Enabled());
  EXPECT_FALSE(dialog->Visible());
  EXPECT_FALSE(dialog->FormState().Contains(fsModal));
  // Closing the dialog gives the activation back to the form that had it.
  EXPECT_EQ(Screen()->ActiveForm(), main);
  ASSERT_EQ(fBackend.ModalLoops().size(), 1u);
  EXPECT_EQ(fBackend.ModalLoops()[0], dialog->Handle());
}

// A window without a parent that the window manager must leave alone, as drop-downs are.
class TPopupWindow : public TCustomControl {
 public:
  explicit TPopupWindow(TComponent* AOwner) : TCustomControl(AOwner) {}

 protected:
  void CreateParams(TCreateParams& AParams) override {
    TCustomControl::CreateParams(AParams);
    // The style is replaced and not added to, so no bit the base class chose is left.
    AParams.Style = WS_POPUP | WS_CLIPCHILDREN | WS_BORDER;
  }
};

TEST_F(FormsTest, TheBackendIsToldEachTopLevelWindowsStylesOwnerBorderAndTaskBar) {
  TCustomForm* main = NewForm();
  Application()->SetMainForm(main);
  main->Show();
  struct TCase {
    const char* Name;
    // Called inside the loop, so a window is made just before its checks and the windows of later
    // cases do not exist yet.
    std::function<TWinControl*()> Make;
    std::uint32_t Style;    // bits that must be set
    std::uint32_t NoStyle;  // bits that must be clear
    std::uint32_t ExStyle;
    bool OwnedByMain;
    bool Popup;
    TFormBorderStyle Border;
    bool TaskBar;
  };
  const TCase cases[] = {
      {"the main form", [&]() -> TWinControl* { return main; }, WS_CAPTION | WS_THICKFRAME | WS_SYSMENU |
       WS_MINIMIZEBOX | WS_MAXIMIZEBOX, WS_POPUP | WS_CHILD, WS_EX_APPWINDOW, false, false, bsSizeable, true},
      {"a dialog frame has no minimise or maximise box",
       [&]() -> TWinControl* {
         TCustomForm* form = NewForm();
         form->SetBorderStyle(bsDialog);
         return form;
       },
       WS_CAPTION | WS_SYSMENU, WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME, WS_EX_DLGMODALFRAME, false, false,
       bsDialog, true},
      {"a tool window has no task-bar button",
       [&]() -> TWinControl* {
         TCustomForm* form = NewForm();
         form->SetBorderStyle(bsToolWindow);
         return form;
       },
       WS_CAPTION, WS_THICKFRAME, WS_EX_TOOLWINDOW, false, false, bsToolWindow, false},
      {"a borderless form has no caption",
       [&]() -> TWinControl* {
         TCustomForm* form = NewForm();
         form->SetBorderStyle(bsNone);
         return form;
       },
       0, WS_CAPTION | WS_SYSMENU | WS_POPUP, 0, false, false, bsNone, true},
      {"a form with a popup parent is owned by it",
       [&]() -> TWinControl* {
         TCustomForm* form = NewForm();
         form->SetPopupParent(main);
         return form;
       },
       WS_CAPTION, 0, 0, true, false, bsSizeable, false},
      {"a popup window is left to the kernel",
       [&]() -> TWinControl* { return new TPopupWindow(Application()); }, WS_POPUP | WS_BORDER, WS_DLGFRAME, 0, false,
       true, bsNone, false},
  };
  // Each window is shown first and then judged by the record the backend got of it. The form with
  // a popup parent is the one case that expects the main form as owner and also loses its task-bar
  // button.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TWinControl* window = c.Make();
    window->Show();
    window->HandleNeeded();
    const TOffscreenBackend::TWindow* record = fBackend.Window(window->Handle());
    ASSERT_NE(record, nullptr);
    const TWindowParams& params = record->Params;
    // The bits asked for must all be there, the bits ruled out must all be gone, and others are
    // left open. In the Win32 values WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so the
    // popup, which has a border, is checked for the absence of WS_DLGFRAME alone.
    EXPECT_EQ(params.Style & c.Style, c.Style);
    EXPECT_EQ(params.Style & c.NoStyle, 0u);
    EXPECT_EQ(params.ExStyle & c.ExStyle, c.ExStyle);
    EXPECT_EQ(params.Owner, c.OwnedByMain ? main->Handle() : 0);
    EXPECT_EQ(params.Popup, c.Popup);
    EXPECT_EQ(params.BorderStyle, c.Border);
    EXPECT_EQ(params.ShowInTaskBar, c.TaskBar);
    EXPECT_FALSE(params.Modal);
    EXPECT_EQ(params.Bounds, window->BoundsRect());
    // The main form stays, because later cases name it as popup parent and compare owners with its
    // handle.
    if (window != main) delete window;
  }
}

TEST_F(FormsTest, AModalFormIsOwnedModalAndConstrainedWhileTheOtherWindowsAreDisabled) {
  TCustomForm* main = NewForm();
  Application()->SetMainForm(main);
  TCustomForm* tool = NewForm();
  tool->SetBorderStyle(bsToolWindow);
  tool->Show();
  main->Show();  // the active form now
  TCustomForm* hidden = NewForm();
  // Has a window but is not shown, which separates being visible from merely having a handle.
  hidden->HandleNeeded();
  TCustomForm* dialog = NewForm();
  dialog->SetBorderStyle(bsDialog);
  // One lower and one upper limit are set; the other two stay 0 in the record expected below.
  dialog->Constraints().MinWidth = 200;
  dialog->Constraints().MaxHeight = 400;
  // Shown once before, so the modal state reaches a window that exists already.
  dialog->Show();
  dialog->Hide();
  // Made active again so that the dialog, which names no popup parent, opens over the main form
  // and is owned by it.
  main->Activate();
  TWindowParams during;
  // The hidden form is expected to stay enabled, so its flag starts false and the other two start
  // true.
  bool mainEnabled = true, toolEnabled = true, hiddenEnabled = false;
  fBackend.AddModalStep([&](TCustomForm& AForm) {
    // Copied, because the record changes back once the loop ends and the checks come after that.
    during = fBackend.Window(AForm.Handle())->Params;
    mainEnabled = fBackend.Window(main->Handle())->Enabled;
    toolEnabled = fBackend.Window(tool->Handle())->Enabled;
    hiddenEnabled = hidden->Enabled();
    AForm.SetModalResult(mrOk);
  });
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_TRUE(during.Modal);
  EXPECT_EQ(during.Owner, main->Handle());
  EXPECT_EQ(during.BorderStyle, bsDialog);
  EXPECT_FALSE(during.ShowInTaskBar);
  EXPECT_EQ(during.Constraints, (TWindowSizeConstraints{200, 0, 0, 400}));
  EXPECT_FALSE(mainEnabled);
  EXPECT_FALSE(toolEnabled);
  EXPECT_TRUE(hiddenEnabled);  // only visible windows are disabled

  // Afterwards the form is no longer modal and the same windows are given back.
  EXPECT_FALSE(fBackend.Window(dialog->Handle())->Params.Modal);
  EXPECT_TRUE(fBackend.Window(main->Handle())->Enabled);
  EXPECT_TRUE(fBackend.Window(tool->Handle())->Enabled);
  // One call disables the windows as the loop starts and one enables them as it ends.
  ASSERT_EQ(fBackend.TaskWindowsCalls().size(), 2u);
  const auto& disable = fBackend.TaskWindowsCalls()[0];
  const auto& enable = fBackend.TaskWindowsCalls()[1];
  EXPECT_TRUE(disable.Disable);
  EXPECT_FALSE(enable.Disable);
  std::vector<HWND> expected{main->Handle(), tool->Handle()};
  std::vector<HWND> disabled = disable.Windows;
  // Sorted, since the order in which the windows are listed is not what is tested.
  std::sort(expected.begin(), expected.end());
  std::sort(disabled.begin(), disabled.end());
  EXPECT_EQ(disabled, expected);
  // Compared unsorted: the very list that was disabled is given back, so a window disabled for
  // some other reason would not be enabled by it.
  EXPECT_EQ(enable.Windows, disable.Windows);
}

// A window's owner is the form it opened over, and only while that form lives: a box opened over
// a modal dialog (and active as it closes, when the forms it disabled are given back) never
// becomes the dialog's owner, and a form whose owner is freed is owned by none.
TEST_F(FormsTest, AFormsOwnerIsTheFormItOpenedOverWhileThatLives) {
  struct TCase {
    const char* Name;
    bool MainBehind;      // the dialog opens over a main form, else over nothing
    bool ExplicitParent;  // the box names the dialog as its popup parent, else takes the active form
  };
  // The four cases cross the two questions: whether a main form stands behind the dialog, and
  // whether the box names its parent or takes the active form.
  for (const TCase& c : {TCase{"over the main form, a chooser of the dialog", true, true},
                         TCase{"over the main form, a box over the active form", true, false},
                         TCase{"over nothing, a chooser of the dialog", false, true},
                         TCase{"over nothing, a box over the active form", false, false}}) {
    SCOPED_TRACE(c.Name);
    TCustomForm* main = nullptr;
    if (c.MainBehind) {
      main = NewForm();
      main->Show();
    }
    TCustomForm* dialog = NewForm();
    // As the driver's dialogs open: explicitly, with no popup parent.
    dialog->SetPopupMode(pmExplicit);
    TCustomForm* box = NewForm();
    if (c.ExplicitParent)
      box->SetPopupParent(dialog);
    else
      box->SetPopupMode(pmAuto);
    // With nothing behind it, the dialog has no owner, which the record shows as 0.
    const HWND expected = main != nullptr ? main->Handle() : 0;
    // The dialog's values start at 1 so that a step that did not run cannot pass for "no owner";
    // the box's owner starts at 0 because a real handle is expected.
    HWND dialogBefore = 1, dialogDuring = 1, dialogAfter = 1, boxOwner = 0;
    // This step belongs to the dialog's loop and the next to the box's. The nested ShowModal takes
    // the second step from the same script, and when the box has closed, this one goes on after
    // the call.
    fBackend.AddModalStep([&](TCustomForm&) {
      dialogBefore = fBackend.Window(dialog->Handle())->Params.Owner;
      box->ShowModal();
      // Read after the box is gone, when a dialog that took its owner from the active form anew
      // could pick the box.
      dialogAfter = fBackend.Window(dialog->Handle())->Params.Owner;
      dialog->SetModalResult(mrOk);
    });
    fBackend.AddModalStep([&](TCustomForm&) {
      dialogDuring = fBackend.Window(dialog->Handle())->Params.Owner;
      boxOwner = fBackend.Window(box->Handle())->Params.Owner;
      box->SetModalResult(mrCancel);
    });
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_EQ(dialogBefore, expected);
    EXPECT_EQ(dialogDuring, expected);
    EXPECT_EQ(dialogAfter, expected) << "the box " << box->Handle();
    EXPECT_EQ(boxOwner, dialog->Handle());
    // The owned go before their owners. The main form may be null here, and deleting null does
    // nothing.
    delete box;
    delete dialog;
    delete main;
  }

  // Freed while the forms it owns live, an owner leaves them owned by none.
  TCustomForm* owner = NewForm();
  owner->Show();
  TCustomForm* tool = NewForm();
  // This form takes the active one as its owner, while the child below names it, so both ways of
  // getting an owner are tried.
  tool->SetPopupMode(pmAuto);
  tool->Show();
  TCustomForm* child = NewForm();
  child->SetPopupParent(owner);
  child->Show();
  ASSERT_EQ(fBackend.Window(tool->Handle())->Params.Owner, owner->Handle());
  ASSERT_EQ(fBackend.Window(child->Handle())->Params.Owner, owner->Handle());
  delete owner;
  // The record is expected to change as the owner dies, without the tool window being shown again.
  EXPECT_EQ(fBackend.Window(tool->Handle())->Params.Owner, 0);
  EXPECT_EQ(fBackend.Window(child->Handle())->Params.Owner, 0);
  delete child;
  delete tool;
}

class FormsThreads : public FormsTest {};

// A worker's main-thread call made while a dialog is up runs between the modal loop's passes.
TEST_F(FormsThreads, AWorkersCallRunsInsideAnOffscreenModalLoop) {
  TCustomForm* dialog = NewForm();
  std::atomic<bool> ran{false}, finished{false};
  // Needs no lock: the worker writes it before it ends, and the test reads it after the join.
  std::string error;
  std::thread worker;
  fBackend.AddModalStep([&](TCustomForm&) {
    // The call blocks the worker until the main thread runs it. The step then spins until the call
    // is pending, so it is surely queued when the step returns; finished ends the spin if the call
    // failed at once.
    worker = std::thread([&] {
      try {
        Synchronize([&] { ran = true; });
      } catch (const EMainThreadCallError& e) {
        error = e.what();
      }
      finished = true;
    });
    while (PendingMainThreadCalls() == 0 && !finished) std::this_thread::yield();
  });
  fBackend.AddModalStep([&](TCustomForm& AForm) {
    // Joined in the second step and not in the first: the call runs between the two, and waiting
    // for the worker before that would block both threads for good.
    worker.join();
    AForm.SetModalResult(mrOk);
  });
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  // If the second step did not run, the thread is still joinable, and destroying it in that state
  // would end the program.
  if (worker.joinable()) worker.join();
  EXPECT_TRUE(ran);
  EXPECT_EQ(error, "");
}

TEST_F(FormsTest, CloseQueryAndOnCloseDecideWhetherTheLoopEnds) {
  TCustomForm* dialog = NewForm();
  TButton* ok = NewButton(dialog, 10, mrOk);
  int queries = 0;
  bool allow = false;
  // Asked on each attempt to close; the answer follows the flag, which the second step turns on.
  dialog->OnCloseQuery = [&](TObject*, bool& ACanClose) {
    ++queries;
    ACanClose = allow;
  };
  // -1 differs from mrNone, so the later check cannot pass on a value that was not written.
  TModalResult seenAfterRefusal = -1;
  fBackend.AddModalStep([&](TCustomForm&) { ok->Click(); });
  fBackend.AddModalStep([&](TCustomForm& AForm) {
    // A refused close resets the result to mrNone. The loop ends on a result other than that, so
    // the old mrOk must not remain.
    seenAfterRefusal = AForm.ModalResult();
    allow = true;
    ok->Click();
  });
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_EQ(queries, 2);
  EXPECT_EQ(seenAfterRefusal, mrNone);

  // OnClose with caNone keeps the loop running as a refusal does.
  int closes = 0;
  dialog->OnClose = [&](TObject*, TCloseAction& AAction) {
    // The first close is turned down and the second keeps the default action. The query still says
    // yes here, so OnClose alone decides.
    if (++closes == 1) AAction = caNone;
  };
  fBackend.AddModalStep([&](TCustomForm&) { ok->Click(); });
  fBackend.AddModalStep([&](TCustomForm&) { ok->Click(); });
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_EQ(closes, 2);
}

TEST_F(FormsTest, WithoutScriptOrBackendTheModalFormIsCancelledEvenWhenItRefuses) {
  TCustomForm* dialog = NewForm();
  dialog->OnCloseQuery = [](TObject*, bool& ACanClose) { ACanClose = false; };
  // Nothing is scripted, so the loop has no way to go on: it cancels the form and hides it,
  // whatever the query answers.
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_FALSE(dialog->Visible());

  // The script used up while the form still refuses.
  fBackend.AddModalStep([](TCustomForm& AForm) { AForm.SetModalResult(mrOk); });
  // The step asked for mrOk, but the query refused it, so with the script empty the answer is
  // mrCancel.
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_EQ(fBackend.PendingModalSteps(), 0u);

  SetDisplayBackend(nullptr);
  // With no backend at all, nobody could answer the form, and it is cancelled in the same way.
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
}

struct TShowListener {
  // How many of the coming shows raise. It starts at 1, so the first show fails and the next goes
  // through.
  int Raises = 1;
  int Hides = 0;
  void Shown(void*) {
    if (Raises-- > 0) throw EConvertError(u"cannot show");
  }
  void Hidden(void*) { ++Hides; }
};

TEST_F(FormsTest, ARaisingOnShowLeavesTheFormHiddenAndNotModal) {
  TCustomForm* main = NewForm();
  main->Show();
  TCustomForm* dialog = NewForm();
  TShowListener listener;
  // References into the listener, so the test can arm the failure again and the events see it.
  int& raises = listener.Raises;
  int& hides = listener.Hides;
  dialog->OnShow = TNotifyEvent::Of<&TShowListener::Shown>(&listener);
  dialog->OnHide = TNotifyEvent::Of<&TShowListener::Hidden>(&listener);
  EXPECT_THROW(dialog->ShowModal(), EConvertError);
  EXPECT_FALSE(dialog->Visible());
  EXPECT_FALSE(dialog->FormState().Contains(fsModal));
  EXPECT_FALSE(dialog->FormState().Contains(fsVisible));
  EXPECT_FALSE(fBackend.Window(dialog->Handle())->Visible);
  // The form that was to be disabled for the loop must not be left disabled when the show fails.
  EXPECT_TRUE(main->Enabled());
  EXPECT_EQ(hides, 0) << "no hide for a show that never was";

  // The next ShowModal runs as any other.
  fBackend.AddModalStep([](TCustomForm& AForm) { AForm.SetModalResult(mrOk); });
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  // The counter shows one hide for the one show that succeeded.
  EXPECT_EQ(hides, 1);

  // So does a plain Show that raised.
  raises = 1;
  // The two shows before took the counter from 1 to -1, so it was set to 1 again to make this one
  // raise.
  EXPECT_THROW(dialog->Show(), EConvertError);
  EXPECT_FALSE(dialog->Visible());
  dialog->Show();
  EXPECT_TRUE(dialog->Visible());
}

TEST_F(FormsTest, ShowModalOfAVisibleFormFails) {
  TCustomForm* form = NewForm();
  form->Show();
  // Raised before a loop starts, so no step has to be scripted.
  EXPECT_THROW(form->ShowModal(), EInvalidOperation);
}

TEST_F(FormsTest, EnterAndEscReachTheDefaultAndCancelButtons) {
  struct TCase {
    const char* Name;
    std::uint16_t Key;
    bool FocusOther;
    TModalResult Expected;
  };
  const TCase cases[] = {
      {"Enter clicks the default button", VK_RETURN, false, mrOk},
      {"Esc clicks the cancel button", VK_ESCAPE, false, mrCancel},
      {"Enter clicks the focused button, not the default", VK_RETURN, true, mrRetry},
      {"Esc clicks the cancel button while another has focus", VK_ESCAPE, true, mrCancel},
  };
  // The keys are the same with and without another button focused. Enter changes its target, from
  // mrOk to mrRetry, while Esc reaches the cancel button either way.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TCustomForm* dialog = NewForm();
    TButton* ok = NewButton(dialog, 10, mrOk);
    ok->SetDefault(true);
    TButton* cancel = NewButton(dialog, 90, mrCancel, u"Cancel");
    cancel->SetCancel(true);
    TButton* retry = NewButton(dialog, 170, mrRetry, u"Retry");
    // The key is sent from within the loop, because the form has to be shown for its controls to
    // take keys.
    fBackend.AddModalStep([&](TCustomForm&) {
      if (c.FocusOther) retry->SetFocus();
      TKeyInjector::KeyStroke(c.Key);
    });
    EXPECT_EQ(dialog->ShowModal(), c.Expected);
    delete dialog;
  }
}

TEST_F(FormsTest, AHandlersExceptionReachesHandleExceptionAndTheLoopGoesOn) {
  Application()->SetTitle(u"Kestrel");
  TCustomForm* dialog = NewForm();
  TButton* failing = NewButton(dialog, 10, mrNone, u"Fail");
  failing->OnClick = TNotifyEvent([](void*, void*) { throw EConvertError(u"Not a number"); }, nullptr);
  TButton* aborting = NewButton(dialog, 90, mrNone, u"Abort");
  // An EAbort is the silent exception: it stops the handler, but no box appears for it, so one
  // message is expected below and not two.
  aborting->OnClick = TNotifyEvent([](void*, void*) { throw EAbort(u"silent"); }, nullptr);
  TButton* ok = NewButton(dialog, 170, mrOk);
  // Each click has its own step. If an exception left the loop, the third step would not run and
  // the result would not be mrOk.
  fBackend.AddModalStep([&](TCustomForm&) { failing->Click(); });
  fBackend.AddModalStep([&](TCustomForm&) { aborting->Click(); });
  fBackend.AddModalStep([&](TCustomForm&) { ok->Click(); });
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_EQ(Application()->ShownExceptions(), std::vector<String>{u"Not a number"});
  ASSERT_EQ(fBackend.MessageBoxCalls().size(), 1u);
  EXPECT_EQ(fBackend.MessageBoxCalls()[0].Text, u"Not a number");
  // The box takes its caption from the application's title.
  EXPECT_EQ(fBackend.MessageBoxCalls()[0].Caption, u"Kestrel");
  EXPECT_EQ(fBackend.MessageBoxCalls()[0].Flags, MB_OK | MB_ICONERROR);

  // A posted message whose handler raises: ProcessMessages reports it and delivers the rest.
  int delivered = 0;
  HWND window = AllocateHWnd([&](TMessage& AMessage) {
    // Counted before the throw, so the message whose handler raises is included in the two.
    ++delivered;
    if (AMessage.Msg == WM_USER) throw Exception(u"posted");
  });
  PostMessage(window, WM_USER);
  PostMessage(window, WM_USER + 1);
  // One call has to deliver both messages, although the first one raises.
  Application()->ProcessMessages();
  EXPECT_EQ(delivered, 2);
  EXPECT_EQ(Application()->ShownExceptions().back(), u"posted");
  DeallocateHWnd(window);
}

// Monitor is the form's own default monitor setting. MainOnRight puts the main form on the second
// monitor, and Expected is the rectangle after placing and scaling.
struct TPositionCase {
  const char* Name;
  TPosition Position;
  TDefaultMonitor Monitor;
  bool MainOnRight;
  TRect Expected;
};

TEST_F(FormsTest, PositionRulesPlaceAndScaleTheFormOnTwoMonitors) {
  // Left: 1920 x 1080 at 96 (a task bar of 40); right: 1920 x 1200 at 144.
  fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1040), true, 96},
                        TMonitorInfo{Rect(1920, 0, 3840, 1200), Rect(1920, 0, 3840, 1200), false, 144}});
  // Centring takes half of the room left. On the primary work area that is (1920 - 400) / 2 = 760
  // and (1040 - 300) / 2 = 370; on the whole desktop (3840 - 400) / 2 = 1720 and (1200 - 300) / 2
  // = 450. The default position is 8 in from the work area's corner.
  const TPositionCase cases[] = {
      {"designed stays where it was put", poDesigned, dmDesktop, false, Rect(100, 50, 500, 350)},
      {"screen centre on the primary work area", poScreenCenter, dmPrimary, false, Rect(760, 370, 1160, 670)},
      {"desktop centre spans both monitors", poDesktopCenter, dmDesktop, false, Rect(1720, 450, 2120, 750)},
      // On the main form's monitor at 144: 400 x 300 becomes 600 x 451 (its inside of 392 x 269
      // by the ratio, its frame as drawn at 144: 6 on each side, 6 + 35 above), centred on the
      // main form.
      {"main-form centre scales to the main form's monitor", poMainFormCenter, dmMainForm, true,
       Rect(2300, 174, 2900, 625)},
      {"screen centre of the main form's monitor", poScreenCenter, dmMainForm, true, Rect(2580, 374, 3180, 825)},
      {"owner centre without owner form falls back to the main form", poOwnerFormCenter, dmPrimary, false,
       Rect(0, 0, 400, 300)},
      {"default position at the work area's corner", poDefaultPosOnly, dmPrimary, false, Rect(8, 8, 408, 308)},
  };
  for (const TPositionCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TCustomForm* main = NewForm();
    // Kept unscaled so that the bounds set next hold on the denser monitor too; the expected
    // centres are worked out from them.
    main->SetScaled(false);
    // On the right the main form spans 2100 to 3100, with its centre at 2600. A form grown to 600
    // x 451 then starts at 2600 - 300 = 2300 and (800 - 451) / 2 = 174.
    main->SetBounds(c.MainOnRight ? 2100 : 0, 0, c.MainOnRight ? 1000 : 400, c.MainOnRight ? 800 : 300);
    Application()->SetMainForm(main);
    main->Show();
    TCustomForm* form = NewForm();
    form->SetBounds(100, 50, 400, 300);
    form->SetPosition(c.Position);
    form->SetDefaultMonitor(c.Monitor);
    form->Show();
    EXPECT_EQ(form->BoundsRect(), c.Expected);
    // The form's density has to match the monitor it ended up on, not the one it was built on.
    EXPECT_EQ(form->PixelsPerInch(), form->Monitor()->PixelsPerInch);
    delete form;
    delete main;
  }
}

TEST_F(FormsTest, AChangeOfTheMonitorsDensityReLaysOutTheOpenScaledForms) {
  TCustomForm* form = NewForm();
  form->SetBounds(100, 50, 400, 300);
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  edit->SetBounds(10, 20, 120, 21);
  auto* label = new TLabel(form);
  label->SetParent(form);
  label->SetBounds(10, 50, 80, 15);
  // Its size then follows the scaling alone and not its text.
  label->SetAutoSize(false);
  label->Font().SetHeight(-12);
  TCustomForm* fixed = NewForm();
  // The counterpart: a form that does not scale must keep its bounds and its density through the
  // change.
  fixed->SetScaled(false);
  fixed->SetBounds(600, 50, 200, 100);
  form->Show();
  fixed->Show();
  // The default height is read and not assumed; the check multiplies it by 1.5 and rounds.
  const int fontHeight = edit->Font().Height();

  // Only the density differs between calls; the size and the task bar of 40 stay, so what moves or
  // grows does so for the density.
  const auto change = [&](int APixelsPerInch) {
    fBackend.ChangeMonitors({TMonitorInfo{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1040), true, APixelsPerInch}});
  };
  change(144);
  // It stands as far across and down the room the work area leaves it as it stood (100 of 1520
  // across, 50 of 740 down); its inside, its controls' places and sizes and the fonts grow by
  // half, its frame is drawn at 144 (6 on each side, 6 + 35 above).
  EXPECT_EQ(form->PixelsPerInch(), 144);
  // The room shrinks with the growth: 100 / 1520 of 1920 - 600 = 1320 is 87, and 50 / 740 of 1040
  // - 451 = 589 is 40.
  EXPECT_EQ(form->BoundsRect(), Rect(87, 40, 687, 491));
  // Halves are rounded up: the edit's 21 becomes 31.5 and then 32, and the label's 15 becomes 22.5
  // and then 23.
  EXPECT_EQ(edit->BoundsRect(), Rect(15, 30, 195, 62));
  EXPECT_EQ(edit->Font().Height(), static_cast<int>(std::lround(fontHeight * 1.5)));
  EXPECT_EQ(label->BoundsRect(), Rect(15, 75, 135, 98));
  EXPECT_EQ(label->Font().Height(), -18);
  EXPECT_EQ(fixed->BoundsRect(), Rect(600, 50, 800, 150));
  EXPECT_EQ(fixed->PixelsPerInch(), 96);

  // Back at 96 it is as it was; nothing changes when the density stays.
  change(96);
  change(96);
  EXPECT_EQ(form->PixelsPerInch(), 96);
  EXPECT_EQ(form->BoundsRect(), Rect(100, 50, 500, 350));
  // The edit is 21 high again although 31.5 was rounded to 32 on the way, so a round trip leaves
  // no rounding error behind.
  EXPECT_EQ(edit->BoundsRect(), Rect(10, 20, 130, 41));
  EXPECT_EQ(edit->Font().Height(), fontHeight);
  EXPECT_EQ(label->Font().Height(), -12);
  delete fixed;
  delete form;
}

// A form a density rise grows keeps its place on a work area of panels left, above and below:
// at an edge it stays there, centred it stays centred, partly off the area it comes onto it,
// larger than the area it stands at the area's top-left corner. Back at 96 it stands where it
// stood, its fractions of the room kept through the run (the one that was partly off stays on).
TEST_F(FormsTest, ADensityRiseKeepsTheFormOnItsWorkArea) {
  // Panels take 48 at the left, 30 above and 40 below, which leaves 1872 x 1130. With an area that
  // does not start at (0, 0), a mix-up of offsets and coordinates shows.
  const TRect work = Rect(48, 30, 1920, 1160);
  const auto monitor = [&](int APixelsPerInch) {
    return std::vector<TMonitorInfo>{TMonitorInfo{Rect(0, 0, 1920, 1200), work, true, APixelsPerInch}};
  };
  // 400 x 300 at 96 is 800 x 600 at 192 and 1200 x 900 at 288; 700 x 420 is 2100 x 1260 at 288.
  const struct {
    const char* Name;
    TRect At96;
    int PixelsPerInch;
    TRect Expected;
    // Where the form stands after the change back to 96. It differs from At96 for the form that
    // was partly off, which stays on the area, and for the maximised ones, which still fill it.
    TRect Back;
    // A maximised or minimised form is restored to Restored at the new density and to At96 after
    // the change back.
    TWindowState State = wsNormal;
    TRect Restored{};
  } cases[] = {
      {"top left at 192", Bounds(48, 30, 400, 300), 192, Rect(48, 30, 848, 630), Bounds(48, 30, 400, 300)},
      {"top right at 192", Bounds(1520, 30, 400, 300), 192, Rect(1120, 30, 1920, 630), Bounds(1520, 30, 400, 300)},
      {"bottom left at 192", Bounds(48, 860, 400, 300), 192, Rect(48, 560, 848, 1160), Bounds(48, 860, 400, 300)},
      {"bottom right at 192", Bounds(1520, 860, 400, 300), 192, Rect(1120, 560, 1920, 1160),
       Bounds(1520, 860, 400, 300)},
      {"centred at 192", Bounds(784, 445, 400, 300), 192, Rect(584, 295, 1384, 895), Bounds(784, 445, 400, 300)},
      {"top left at 288", Bounds(48, 30, 400, 300), 288, Rect(48, 30, 1248, 930), Bounds(48, 30, 400, 300)},
      {"top right at 288", Bounds(1520, 30, 400, 300), 288, Rect(720, 30, 1920, 930), Bounds(1520, 30, 400, 300)},
      {"bottom left at 288", Bounds(48, 860, 400, 300), 288, Rect(48, 260, 1248, 1160), Bounds(48, 860, 400, 300)},
      {"bottom right at 288", Bounds(1520, 860, 400, 300), 288, Rect(720, 260, 1920, 1160),
       Bounds(1520, 860, 400, 300)},
      {"centred at 288", Bounds(784, 445, 400, 300), 288, Rect(384, 145, 1584, 1045), Bounds(784, 445, 400, 300)},
      {"larger than the work area", Bounds(634, 385, 700, 420), 288, Rect(48, 30, 2148, 1290),
       Bounds(634, 385, 700, 420)},
      {"partly off to the right", Bounds(1700, 100, 400, 300), 192, Rect(1120, 75, 1920, 675),
       Bounds(1520, 100, 400, 300)},
      {"maximised at 192, bottom right when restored", Bounds(1520, 860, 400, 300), 192, work, work, wsMaximized,
       Rect(1120, 560, 1920, 1160)},
      {"maximised at 288, centred when restored", Bounds(784, 445, 400, 300), 288, work, work, wsMaximized,
       Rect(384, 145, 1584, 1045)},
      {"minimised at 192, bottom right when restored", Bounds(1520, 860, 400, 300), 192,
       Rect(1120, 560, 1920, 1160), Bounds(1520, 860, 400, 300), wsMinimized, Rect(1120, 560, 1920, 1160)},
  };
  // A place is kept as a fraction of the free room. Bottom right at 96 is 1472 of 1472 across, so
  // at 192 it is 1872 - 800 = 1072 of 1072, or x = 48 + 1072 = 1120. Centred is 736 of 1472, so
  // 536 of 1072, or x = 584.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The form is built at 96, so its size scales up from that density.
    fBackend.SetMonitors(monitor(96));
    TCustomForm* form = NewForm();
    form->SetBoundsRect(c.At96);
    form->Show();
    // Showing must not move the form, not even the one partly off the area, or the change would
    // start from another place.
    ASSERT_EQ(form->BoundsRect(), c.At96);
    form->SetWindowState(c.State);
    fBackend.ChangeMonitors(monitor(c.PixelsPerInch));
    EXPECT_EQ(form->PixelsPerInch(), c.PixelsPerInch);
    // The form partly off starts beyond the end of the room, so its fraction is held at the end: x
    // = 1120. Down, 70 of 830 becomes 45 of 530, or y = 75. The 2100 wide form has no room left
    // and goes to the corner at its full size.
    EXPECT_EQ(form->BoundsRect(), c.Expected);
    // Restored once to see its normal bounds at the new density, then put back, so that the change
    // to 96 also meets it maximised or minimised.
    if (c.State != wsNormal) {
      form->SetWindowState(wsNormal);
      EXPECT_EQ(form->BoundsRect(), c.Restored);
      form->SetWindowState(c.State);
    }
    fBackend.ChangeMonitors(monitor(96));
    // The oversized form returns to (634, 385), the middle of its room at 96. Its place in the
    // corner would not tell that, so the earlier fraction has to be remembered.
    EXPECT_EQ(form->BoundsRect(), c.Back);
    form->SetWindowState(wsNormal);
    // After the round trip the normal bounds hidden behind the state are the original ones too.
    if (c.State != wsNormal) EXPECT_EQ(form->BoundsRect(), c.At96);
    delete form;
  }
}

// A place put back (kept from an earlier run) follows the rule a density change places a form
// by: one that fits stays, one partly off its work area comes wholly onto it, nearest where it
// stood, and one larger than the area is cut to it at its top-left corner.
TEST_F(FormsTest, APlacePutBackStandsWhollyOnItsWorkAreaByTheDensityChangesRule) {
  const TRect work = Rect(48, 30, 1920, 1160);
  fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 1920, 1200), work, true, 96}});
  const struct {
    const char* Name;
    // Bounds as an earlier run would have saved them, followed by where the form has to stand.
    TRect Kept;
    TRect Expected;
  } cases[] = {
      {"enlarged at 50, 50", Bounds(50, 50, 1500, 1000), Bounds(50, 50, 1500, 1000)},
      {"moved alone", Bounds(900, 700, 400, 300), Bounds(900, 700, 400, 300)},
      {"under the top panel", Bounds(300, 0, 400, 300), Bounds(300, 30, 400, 300)},
      {"beyond the left panel", Bounds(-100, 500, 400, 300), Bounds(48, 500, 400, 300)},
      {"partly off to the right", Bounds(1700, 100, 400, 300), Bounds(1520, 100, 400, 300)},
      {"partly off the bottom right corner", Bounds(1800, 1100, 400, 300), Bounds(1520, 860, 400, 300)},
      {"off every monitor", Bounds(3000, 100, 400, 300), Bounds(1520, 100, 400, 300)},
      {"taller than the work area", Bounds(300, 0, 400, 1500), Bounds(300, 30, 400, 1130)},
      {"larger than the work area", Bounds(-20, -20, 2500, 1300), work},
  };
  // A side that fits is moved and not cut: x = 1700 with a width of 400 goes to 1920 - 400 = 1520.
  // A side that does not fit is cut: a height of 1500 becomes 1160 - 30 = 1130, while the x of 300
  // stays. A density change, by contrast, leaves an oversized form its size.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TCustomForm* form = NewForm();
    // The computation by itself first; SetPlacement then has to arrive at the same rectangle.
    EXPECT_EQ(form->BoundsOnWorkArea(c.Kept), c.Expected);
    form->SetPlacement(TWindowPlacement{wsNormal, c.Kept});
    EXPECT_EQ(form->BoundsRect(), c.Expected);
    // Put back maximised, it is restored there.
    form->SetPlacement(TWindowPlacement{wsMaximized, c.Kept});
    // Maximised, the form fills the work area, but the corrected bounds must be waiting behind it,
    // not the raw ones handed in.
    EXPECT_EQ(form->BoundsRect(), work);
    form->SetWindowState(wsNormal);
    EXPECT_EQ(form->BoundsRect(), c.Expected);
    delete form;
  }
}

// Monitors that overlap (a 1280 x 720 panel mirrored on a 1920 x 1200 screen, listed after it):
// a rectangle both hold alike belongs to the primary one, else to the smaller, whichever the
// window system lists first; one that lies more on the larger belongs to it. A form put back
// maximised fills the work area of that monitor, so it is never larger than the panel it was
// kept on.
TEST_F(FormsTest, OfOverlappingMonitorsThatHoldAFormAlikeThePrimaryThenTheSmallerHoldsIt) {
  const TRect large = Rect(0, 0, 1920, 1200);
  // Lies wholly within the large monitor, so a form on the panel is held by both to the same
  // extent.
  const TRect panel = Rect(0, 0, 1280, 720);
  const struct {
    const char* Name;
    bool LargePrimary;
    bool PanelPrimary;
    TRect Kept;
    TRect Expected;
  } cases[] = {
      {"the panel primary", false, true, Bounds(100, 100, 400, 300), panel},
      {"the large one primary", true, false, Bounds(100, 100, 400, 300), large},
      {"neither primary: the smaller", false, false, Bounds(100, 100, 400, 300), panel},
      {"more of it on the large one", false, true, Bounds(1000, 100, 800, 300), large},
  };
  // At (100, 100) both monitors hold the whole 400 x 300. At x = 1000 the panel holds 1280 - 1000
  // = 280 of the 800 columns and the large one holds them all, so it wins although the panel is
  // primary.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The large one comes first in the list, so simply taking the first match would fail the
    // panel's cases.
    fBackend.SetMonitors({TMonitorInfo{large, large, c.LargePrimary, 96}, TMonitorInfo{panel, panel, c.PanelPrimary, 96}});
    EXPECT_EQ(Screen()->MonitorFromRect(c.Kept)->BoundsRect, c.Expected);
    TCustomForm* form = NewForm();
    form->SetPlacement(TWindowPlacement{wsMaximized, c.Kept});
    // Maximising must choose the same monitor as the lookup does.
    EXPECT_EQ(form->BoundsRect(), c.Expected);
    delete form;
  }
}

// A form the window system maximises (the frame's button) is known maximised: at a density
// change its restore bounds scale and keep their place on the work area as the form's own
// maximising keeps them, so restored at any density it stands as it would have; a change and
// back restores it where it stood.
TEST_F(FormsTest, AFormTheWindowSystemMaximisesIsRestoredAsItWouldHaveStoodAtAnyDensity) {
  const TRect work = Rect(48, 30, 1920, 1160);
  const auto monitor = [&](int APixelsPerInch) {
    return std::vector<TMonitorInfo>{TMonitorInfo{Rect(0, 0, 1920, 1200), work, true, APixelsPerInch}};
  };
  const struct {
    const char* Name;
    TRect At96;
    // The densities the form goes through while it is maximised, in order; an empty list restores
    // it without a change.
    std::vector<int> Densities;
    TRect Restored;
  } cases[] = {
      {"restored at 96", Bounds(1520, 860, 400, 300), {}, Bounds(1520, 860, 400, 300)},
      {"restored at 192", Bounds(1520, 860, 400, 300), {192}, Rect(1120, 560, 1920, 1160)},
      {"restored after 96 -> 192 -> 96", Bounds(784, 445, 400, 300), {192, 96}, Bounds(784, 445, 400, 300)},
      {"restored after 96 -> 144 -> 192 -> 96", Bounds(100, 200, 400, 300), {144, 192, 96}, Bounds(100, 200, 400, 300)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    fBackend.SetMonitors(monitor(96));
    TCustomForm* form = NewForm();
    form->SetBoundsRect(c.At96);
    form->Show();
    // The window system sizes its window to the work area, and its state tells it is maximised.
    form->SetBoundsRect(work);
    // The bounds to restore are passed along, because the form's own bounds are the whole work
    // area by now.
    form->WindowSystemMaximized(true, c.At96);
    EXPECT_EQ(form->WindowState(), wsMaximized);
    // The placement must report the passed bounds and not the work area.
    EXPECT_EQ(form->Placement().NormalBounds, c.At96);
    // No one restores the form in between, so its normal bounds have to be scaled unseen at each
    // step.
    for (const int density : c.Densities) fBackend.ChangeMonitors(monitor(density));
    EXPECT_EQ(form->WindowState(), wsMaximized);
    // The rectangle handed over is still the work area; the form has to return to its own kept
    // bounds instead.
    form->WindowSystemMaximized(false, work);
    EXPECT_EQ(form->WindowState(), wsNormal);
    // The form at (100, 200) goes through 144 and 192 and must not drift by the rounding at each
    // step.
    EXPECT_EQ(form->BoundsRect(), c.Restored);
    delete form;
  }
}

TEST_F(FormsTest, ScreenReportsMonitorsWorkAreasAndPixelsPerInch) {
  // Without SetMonitors the backend has one monitor of 1920 x 1080 at 96.
  EXPECT_EQ(Screen()->MonitorCount(), 1);
  EXPECT_EQ(Screen()->Monitors(0)->BoundsRect, Rect(0, 0, 1920, 1080));
  EXPECT_EQ(Screen()->PixelsPerInch(), 96);
  // The primary monitor is the second in the list, so the checks show that density and work area
  // come from the primary and not from the first.
  fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 1280, 1024), Rect(0, 0, 1280, 984), false, 96},
                        TMonitorInfo{Rect(1280, 0, 2560, 1024), Rect(1280, 0, 2560, 1024), true, 144}});
  EXPECT_EQ(Screen()->MonitorCount(), 2);
  EXPECT_EQ(Screen()->PixelsPerInch(), 144);
  EXPECT_EQ(Screen()->WorkAreaRect(), Rect(1280, 0, 2560, 1024));
  EXPECT_EQ(Screen()->MonitorFromPoint(Point(10, 10))->MonitorNum, 0);
  // The rectangle has 80 columns on the left monitor and 120 on the right, and the larger share
  // decides.
  EXPECT_EQ(Screen()->MonitorFromRect(Rect(1200, 0, 1400, 100))->MonitorNum, 1);
  // A point on no monitor is given to the nearest.
  EXPECT_EQ(Screen()->MonitorFromPoint(Point(5000, 10))->MonitorNum, 1);
  EXPECT_EQ(Screen()->DesktopRect(), Rect(0, 0, 2560, 1024));
  Screen()->SetCursor(crHourGlass);
  EXPECT_EQ(fBackend.Cursor(), crHourGlass);
}

TEST_F(FormsTest, ActiveFormAndControlFollowActivation) {
  std::vector<String> log;
  // The handler is a plain function with a data pointer, so the log travels as that pointer and is
  // cast back inside.
  Screen()->OnActiveFormChange = TNotifyEvent(
      [](void* AData, void*) {
        auto* entries = static_cast<std::vector<String>*>(AData);
        // A dash records that no form is active.
        entries->push_back(Screen()->ActiveForm() != nullptr ? Screen()->ActiveForm()->GetName() : u"-");
      },
      &log);
  TCustomForm* first = NewForm();
  first->SetName(u"First");
  TButton* a1 = NewButton(first, 10, mrNone);
  TButton* a2 = NewButton(first, 90, mrNone);
  TCustomForm* second = NewForm();
  second->SetName(u"Second");
  TButton* b1 = NewButton(second, 10, mrNone);

  first->Show();
  EXPECT_EQ(Screen()->ActiveForm(), first);
  // Showing a form focuses its first button, without a SetFocus call.
  EXPECT_EQ(Screen()->ActiveControl(), a1);
  a2->SetFocus();
  EXPECT_EQ(Screen()->ActiveControl(), a2);
  EXPECT_EQ(first->ActiveControl(), a2);

  second->Show();
  EXPECT_EQ(Screen()->ActiveForm(), second);
  EXPECT_EQ(Screen()->ActiveControl(), b1);
  EXPECT_FALSE(first->Active());
  // The form activated last comes first in the screen's list.
  EXPECT_EQ(Screen()->Forms(0), second);

  // Focusing a control of the form behind brings it forward with that control.
  a1->SetFocus();
  EXPECT_EQ(Screen()->ActiveForm(), first);
  EXPECT_EQ(Screen()->ActiveControl(), a1);
  second->Activate();
  first->Activate();
  // Each form remembers its focused control, so coming back to the first form finds the button
  // that had the focus.
  EXPECT_EQ(Screen()->ActiveControl(), a1);

  first->Hide();
  // The second form is still visible, yet hiding the active one does not activate it.
  EXPECT_EQ(Screen()->ActiveForm(), nullptr);
  // One entry a change of form: the two shows, the focus on a1, the two Activate calls and the
  // hide. Moving from a1 to a2 within the first form adds none.
  EXPECT_EQ(log, (std::vector<String>{u"First", u"Second", u"First", u"Second", u"First", u"-"}));
  // The log is a local, so the event must drop its pointer before the test returns.
  Screen()->OnActiveFormChange = nullptr;
}

TEST_F(FormsTest, CloseAndReleaseHideOrFreeTheForm) {
  bool destroyed = false;
  TCustomForm* form = NewForm();
  form->OnDestroy = TNotifyEvent([](void* AFlag, void*) { *static_cast<bool*>(AFlag) = true; }, &destroyed);
  form->Show();
  // With no OnClose handler, closing hides the form and leaves it alive.
  form->Close();
  EXPECT_FALSE(form->Visible());
  form->Show();
  form->OnClose = [](TObject*, TCloseAction& AAction) { AAction = caFree; };
  form->Close();
  // The form is freed by a message that is still waiting, so code running inside Close can finish
  // with the form alive.
  EXPECT_FALSE(destroyed);
  Application()->ProcessMessages();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(Screen()->FormCount(), 0);

  // A form freed before its release message arrives is not freed twice.
  TCustomForm* other = NewForm();
  other->Release();
  delete other;
  // The waiting message must find that its form is gone. There is nothing to compare: the test
  // passes by getting through this call.
  Application()->ProcessMessages();
}

TEST_F(FormsTest, WindowStateAndPlacementKeepTheNormalBounds) {
  TCustomForm* form = NewForm();
  form->SetBounds(30, 40, 300, 200);
  form->SetWindowState(wsMaximized);
  // The default monitor's work area ends at 1040, so a maximised form leaves 40 rows free.
  EXPECT_EQ(form->BoundsRect(), Rect(0, 0, 1920, 1040));
  // The normal bounds are held as edges: 30 + 300 = 330 and 40 + 200 = 240.
  EXPECT_EQ(form->Placement().NormalBounds, Rect(30, 40, 330, 240));
  EXPECT_EQ(form->Placement().State, wsMaximized);
  form->SetWindowState(wsNormal);
  EXPECT_EQ(form->BoundsRect(), Rect(30, 40, 330, 240));
  form->SetPlacement(TWindowPlacement{wsNormal, Rect(5, 6, 105, 106)});
  EXPECT_EQ(form->BoundsRect(), Rect(5, 6, 105, 106));
}

TEST_F(FormsTest, HelpAndActionHooksAreRecorded) {
  Application()->HelpFile = u"kestrel.chm";
  EXPECT_TRUE(Application()->HelpContext(42));
  EXPECT_TRUE(Application()->HelpKeyword(u"import"));
  // A request is noted as the help file with '#' and the number for a context, or '?' and the word
  // for a keyword.
  EXPECT_EQ(Application()->HelpRequests(), (std::vector<String>{u"kestrel.chm#42", u"kestrel.chm?import"}));
  Application()->OnHelp = [](std::uint16_t, std::intptr_t, bool& ACallHelp) {
    // The handler claims the request and forbids the default, so the call succeeds but the list
    // stays at two entries.
    ACallHelp = false;
    return true;
  };
  EXPECT_TRUE(Application()->HelpContext(7));
  EXPECT_EQ(Application()->HelpRequests().size(), 2u);

  TBasicAction* seen = nullptr;
  Application()->OnActionExecute = [&](TBasicAction* AAction, bool& AHandled) {
    seen = AAction;
    AHandled = true;
  };
  TBasicAction action(nullptr);
  EXPECT_TRUE(Application()->ExecuteAction(&action));
  EXPECT_EQ(seen, &action);
  // No handler for updates is set, so nobody handles it and the answer is false.
  EXPECT_FALSE(Application()->UpdateAction(&action));
}

std::uint32_t PngPixel(const std::string& AFile, int X, int Y) {
  cairo_surface_t* surface = cairo_image_surface_create_from_png(AFile.c_str());
  TSurfaceRef image(surface);
  // Cairo leaves the top byte of a pixel without alpha undefined, so it is set to opaque before a
  // comparison.
  return image.RawPixel(X, Y) | 0xFF000000u;
}

// Where the window's surface first differs from the form rendered to a PNG file, as text ("" when
// it does not).
std::string SurfaceDifference(TOffscreenBackend& ABackend, TCustomForm& AForm) {
  const std::string file = (std::filesystem::path(::testing::TempDir()) / "kx-repaint.png").string();
  // Widens the path byte by byte, which is right for a path of plain ASCII.
  RenderFormToPng(AForm, String(file.begin(), file.end()));
  TSurfaceRef rendered(cairo_image_surface_create_from_png(file.c_str()));
  // The pixels are in memory by now, so the file can go before the comparison, which has several
  // ways out.
  std::filesystem::remove(file);
  const auto context = ABackend.WindowContext(AForm.Handle());
  if (!context) return "no surface";
  const TSurfaceRef& shown = context->Surface();
  // Cairo may hold back drawing; it has to be flushed before the pixels are read directly.
  cairo_surface_flush(shown.get());
  // Checked before the loops, which use the coordinates of one image to read the other.
  if (shown.Width() != rendered.Width() || shown.Height() != rendered.Height()) return "another size";
  for (int y = 0; y < shown.Height(); ++y)
    for (int x = 0; x < shown.Width(); ++x)
      if ((shown.RawPixel(x, y) | 0xFF000000u) != (rendered.RawPixel(x, y) | 0xFF000000u))
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
  return "";
}

// Whatever repaints the window, its surface shows what RenderFormToPng writes: frame, caption and
// every child, windowed or not, nested or not.
TEST_F(FormsTest, AfterAnyRepaintTheWindowShowsWhatTheRenderingShows) {
  TCustomForm* other = NewForm();
  // Stands clear of the form, which ends at x = 460, so activating it changes the form's caption
  // without covering anything.
  other->SetBounds(600, 100, 200, 100);
  TCustomForm* form = NewForm();
  form->SetBounds(100, 100, 360, 250);
  form->SetCaption(u"Repaint");
  auto* label = new TLabel(form);
  label->SetParent(form);
  label->SetBounds(8, 10, 50, 15);
  label->SetCaption(u"Name:");
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  edit->SetBounds(60, 8, 120, 21);
  edit->SetText(u"Alice");
  auto* memo = new TMemo(form);
  memo->SetParent(form);
  memo->SetBounds(8, 40, 170, 60);
  memo->SetLines({u"one", u"two"});
  auto* check = new TCheckBox(form);
  check->SetParent(form);
  check->SetBounds(190, 8, 120, 17);
  check->SetCaption(u"Active");
  check->SetChecked(true);
  auto* list = new TListBox(form);
  list->SetParent(form);
  list->SetBounds(190, 40, 150, 60);
  for (const char16_t* item : {u"a", u"b", u"c"}) list->AddItem(item);
  list->SetItemIndex(1);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetBounds(8, 110, 330, 50);
  auto* nested = new TEdit(form);
  // Placed in the panel and not on the form, so its pixels are offset by two parents.
  nested->SetParent(panel);
  nested->SetBounds(10, 12, 120, 21);
  nested->SetText(u"nested");
  // A box that scrolls a panel of edits taller than it, as a dialog cut to a short screen does.
  auto* box = new TScrollBox(form);
  box->SetParent(form);
  box->SetBounds(8, 166, 160, 50);
  auto* page = new TPanel(form);
  page->SetParent(box);
  page->SetBounds(0, 0, 130, 90);
  // The fields start at 5, 33 and 61 in a box 50 high: the first is in full view, the second may
  // be cut by the edge and the third is out of sight until the box scrolls.
  for (int i = 0; i < 3; ++i) {
    auto* field = new TEdit(form);
    field->SetParent(page);
    field->SetBounds(5, 5 + 28 * i, 110, 21);
    field->SetText(u"field " + IntToStr(i + 1));
  }
  TButton* ok = NewButton(form, 180, mrOk);
  // NewButton puts its buttons at the top, where the other controls are, so this one is moved down
  // beside the box.
  ok->SetTop(180);
  ok->SetDefault(true);
  form->Show();
  // Changes only mark what has to be painted; the pump does the painting the comparison looks at.
  ProcessMessages();
  EXPECT_EQ(SurfaceDifference(fBackend, *form), "") << "first shown";

  struct TCase {
    const char* Name;
    std::function<void()> Act;
  };
  // The cases build on one another, since nothing is put back in between: showing the child again
  // needs the case that hid it, and the form's return to the front needs the other form shown.
  const TCase cases[] = {
      {"the form invalidated", [&] { form->Invalidate(); }},
      {"the caption changed", [&] { form->SetCaption(u"Changed"); }},
      {"another form activated", [&] { other->Show(); }},
      {"the form activated again", [&] { form->Activate(); }},
      {"hidden and shown", [&] {
         form->Hide();
         form->Show();
       }},
      {"a child hidden", [&] { edit->Hide(); }},
      {"a child shown again", [&] { edit->Show(); }},
      {"a child moved", [&] { memo->SetLeft(20); }},
      {"a nested child changed", [&] { nested->SetText(u"changed"); }},
      {"a scrolling box scrolled", [&] { box->Perform(WM_VSCROLL, SB_LINEDOWN); }},
      {"a window moved with the windows within it", [&] { panel->SetTop(112); }},
      {"the form resized", [&] { form->SetBounds(100, 100, 380, 260); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Nothing here forces a full repaint, so an area the change failed to mark keeps its old
    // pixels and is reported by its position.
    c.Act();
    ProcessMessages();
    EXPECT_EQ(SurfaceDifference(fBackend, *form), "");
  }

  // Shown modally once it was shown before: the loop has pumped before each step.
  form->Hide();
  // An empty text would mean success, so the start value makes a step that did not run fail.
  std::string duringModal = "not run";
  fBackend.AddModalStep([&](TCustomForm& AForm) {
    duringModal = SurfaceDifference(fBackend, AForm);
    AForm.SetModalResult(mrOk);
  });
  EXPECT_EQ(form->ShowModal(), mrOk);
  EXPECT_EQ(duringModal, "") << "shown modally again";
}

TEST_F(FormsTest, ARenderedDialogShowsFrameCaptionAndControlsAtTheirPixels) {
  TCustomForm* dialog = NewForm();
  dialog->SetBorderStyle(bsDialog);
  dialog->SetCaption(u"Confirm");
  dialog->SetBounds(0, 0, 200, 100);
  // A fixed colour and not a system one, so the client area's pixel is known.
  dialog->SetColor(clWhite);
  TButton* ok = NewButton(dialog, 20, mrOk);
  ok->SetColor(clLime);
  dialog->Show();
  const std::string file = (std::filesystem::path(::testing::TempDir()) / "kx-rendered-dialog.png").string();
  RenderFormToPng(*dialog, String(file.begin(), file.end()));
  const TRect edges = dialog->NonClientEdges();
  // The frame is 1 wide on each side, and above it the caption adds 23, which makes 24.
  EXPECT_EQ(edges, (TRect{1, 24, 1, 1}));
  EXPECT_EQ(PngPixel(file, 0, 0), ColorToPixel(ColorToRGB(clWindowFrame)));
  EXPECT_EQ(PngPixel(file, 100, 3), ColorToPixel(ColorToRGB(clActiveCaption)));
  // Clear of the button, which ends at 1 + 20 + 75 = 96 across and 24 + 10 + 25 = 59 down.
  EXPECT_EQ(PngPixel(file, 180, 80), ColorToPixel(clWhite));
  // The button lies at (20, 10) in the client area: its face inside, its frame on the edge.
  EXPECT_EQ(PngPixel(file, 1 + 20 + 3, 24 + 10 + 3), ColorToPixel(clLime));
  // About halfway down the button's left edge, away from its corners.
  EXPECT_EQ(PngPixel(file, 1 + 20, 24 + 10 + 12), ColorToPixel(ColorToRGB(clWindowFrame)));
  std::filesystem::remove(file);

  // The folder does not exist, so a file that cannot be written has to raise and not pass in
  // silence.
  EXPECT_THROW(RenderFormToPng(*dialog, u"/nonexistent-folder/x.png"), EInOutError);
}

TEST_F(FormsTest, BoxesAnswerAsScriptedAndAreRecorded) {
  Application()->SetTitle(u"Kestrel");
  TCustomForm* form = NewForm();
  form->Show();
  // Answers are used up in the order the boxes open. They are the box's button codes, and
  // MessageDlg translates them to modal results: IDNO becomes mrNo.
  fBackend.AddMessageBoxAnswer(IDNO);
  fBackend.AddMessageBoxAnswer(IDCANCEL);
  fBackend.AddMessageBoxAnswer(IDOK);
  EXPECT_EQ(MessageDlg(u"Save changes?", mtConfirmation, TMsgDlgBtns{mbYes, mbNo, mbCancel}), mrNo);
  // Two buttons the box has no layout for: OK and Cancel with their names.
  EXPECT_EQ(MessageDlg(u"Replace all?", mtWarning, TMsgDlgBtns{mbYesToAll, mbNoToAll}), mrYesToAll);
  // One label given for a box with one button replaces the name of OK; the answer is still IDOK.
  EXPECT_EQ(MessageBox(0, u"Done", u"Import", MB_OK, {u"Fine"}), IDOK);
  // The script used up: cancelled.
  EXPECT_EQ(MessageDlg(u"Again?", mtInformation, TMsgDlgBtns{mbOK}), mrCancel);
  const auto& calls = fBackend.MessageBoxCalls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].Text, u"Save changes?");
  EXPECT_EQ(calls[0].Caption, u"Kestrel");
  EXPECT_EQ(calls[0].Flags, MB_YESNOCANCEL | MB_ICONQUESTION);
  // No owner was given, so the active form is taken.
  EXPECT_EQ(calls[0].Owner, form->Handle());
  EXPECT_EQ(calls[0].Answer, IDNO);
  EXPECT_EQ(calls[1].Flags, MB_OKCANCEL | MB_ICONWARNING);
  // The labels go to OK and Cancel in this order. The scripted answer IDCANCEL therefore means the
  // second one, "Yes to All", and MessageDlg returned mrYesToAll for it.
  EXPECT_EQ(calls[1].Labels, (std::vector<String>{u"No to All", u"Yes to All"}));
  EXPECT_EQ(calls[2].Labels, std::vector<String>{u"Fine"});
  EXPECT_EQ(calls[3].Answer, IDCANCEL);

  SetDisplayBackend(nullptr);
  // With no backend to show it, the box counts as cancelled, even though it has just an OK button.
  EXPECT_EQ(MessageBox(0, u"x", u"y", MB_OK), IDCANCEL);
}

TEST_F(FormsTest, FileDialogsAnswerAsScriptedAndAreRecorded) {
  TSaveDialog save(nullptr);
  save.Title = u"Save profile";
  save.Filter = u"Profiles (*.ap)|*.ap";
  save.DefaultExt = u"ap";
  // The name set before goes out with the request as a suggestion and is replaced when the dialog
  // is accepted.
  save.FileName = u"old.ap";
  fBackend.AddFileDialogAnswer({u"/tmp/new.ap"});
  EXPECT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName, u"/tmp/new.ap");
  // No answer left: cancelled, the name as it was.
  EXPECT_FALSE(save.Execute());
  EXPECT_EQ(save.FileName, u"/tmp/new.ap");

  TOpenDialog open(nullptr);
  fBackend.AddFileDialogAnswer({u"/a", u"/b"});
  EXPECT_TRUE(open.Execute());
  // The answer names two files, but without multiple selection the first alone is kept.
  EXPECT_EQ(open.Files, std::vector<String>{u"/a"});
  open.Options.Include(ofAllowMultiSelect);
  fBackend.AddFileDialogAnswer({u"/a", u"/b"});
  EXPECT_TRUE(open.Execute());
  EXPECT_EQ(open.Files, (std::vector<String>{u"/a", u"/b"}));

  String folder = u"/home";
  // An empty answer is a cancel put into the script, as opposed to a script that has run out.
  fBackend.AddFileDialogAnswer({});
  // The last argument works both ways: it goes out as the folder to start from and is overwritten
  // only when a folder is chosen.
  EXPECT_FALSE(SelectDirectory(u"Pick", u"/", folder));
  EXPECT_EQ(folder, u"/home");
  fBackend.AddFileDialogAnswer({u"/srv"});
  EXPECT_TRUE(SelectDirectory(u"Pick", u"/", folder));
  EXPECT_EQ(folder, u"/srv");

  const auto& calls = fBackend.FileDialogCalls();
  // Two dialogs of each kind, the cancelled ones included.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].Request.Kind, TFileDialogKind::Save);
  EXPECT_EQ(calls[0].Request.Title, u"Save profile");
  EXPECT_EQ(calls[0].Request.Filter, u"Profiles (*.ap)|*.ap");
  EXPECT_EQ(calls[0].Request.FileName, u"old.ap");
  EXPECT_TRUE(calls[0].Accepted);
  EXPECT_FALSE(calls[1].Accepted);
  EXPECT_EQ(calls[2].Request.Kind, TFileDialogKind::Open);
  EXPECT_TRUE(calls[3].Request.MultiSelect);
  EXPECT_EQ(calls[4].Request.Kind, TFileDialogKind::Folder);
  EXPECT_EQ(calls[4].Request.FileName, u"/home");
}

TEST_F(FormsTest, InitializeInstallsTheBackendTheEnvironmentNames) {
  // Neither a display backend named nor an X server: offscreen. The environment is put back.
  const char* display = std::getenv("DISPLAY");
  // Copied, because the text getenv points to may not survive the changes to the environment
  // below.
  const std::string savedDisplay = display != nullptr ? display : "";
  unsetenv("DISPLAY");
  // Removes the fixture's backend, so that Initialize has one to choose.
  SetDisplayBackend(nullptr);
  unsetenv("KESTREL_DISPLAY");
  Application()->Initialize();
  EXPECT_NE(dynamic_cast<TOffscreenBackend*>(DisplayBackend()), nullptr);
  // Takes down the backend that Initialize put up, which the next check confirms and the next
  // Initialize relies on.
  FinalizeForms();
  EXPECT_EQ(DisplayBackend(), nullptr);
  setenv("KESTREL_DISPLAY", "wayland", 1);
  try {
    Application()->Initialize();
    ADD_FAILURE() << "an unknown backend was accepted";
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), u"Unknown display backend 'wayland'");
  }
  // The unknown name must not stay behind, or a later Initialize in this process would raise as
  // well.
  setenv("KESTREL_DISPLAY", "offscreen", 1);
  if (display != nullptr) setenv("DISPLAY", savedDisplay.c_str(), 1);
}

TEST_F(FormsTest, ALostDisplayIsReportedOnlyIntoAFileWithoutANameOrAPipe) {
  // The report names a file by an environment variable a host sets: a statement or an order named
  // there (by mistake or by a link) must come through the loss byte for byte, and none is made.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("display-report-" + std::to_string(::getpid()));
  // The process id in the name keeps test runs at the same time out of each other's folder.
  std::filesystem::create_directories(folder);
  const std::string named = (folder / "stmt.xml").string();
  { std::ofstream(named, std::ios::binary) << "<Document/>"; }
  // A file that lives in memory and has no name on disk; it is reached by its descriptor's path
  // under /proc.
  const int memfd = ::memfd_create("display-report", MFD_CLOEXEC);
  ASSERT_GE(memfd, 0);
  const std::string fifo = (folder / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opened for reading first and without blocking: this succeeds with no writer there, and a
  // writer opening the pipe later then finds a reader.
  const int fifoReader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fifoReader, 0);
  const std::string line = "the connection to the display was lost\n";
  const auto readAll = [](int AFd) {
    std::string text;
    char buffer[256];
    // Reads at an offset of its own, so the whole content comes back wherever the descriptor's
    // position stands.
    for (ssize_t n; (n = ::pread(AFd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0;) text.append(buffer, n);
    return text;
  };
  struct TCase {
    const char* Name;
    std::string Path;
    // Tells what arrived at the path, by a way that suits its kind: reading the file, the
    // descriptor or the pipe, or asking whether the file was made.
    std::function<std::string()> Seen;
    std::string Wanted;
  } cases[] = {
      {"a statement by its name", named, [&] {
         std::ifstream in(named, std::ios::binary);
         return std::string(std::istreambuf_iterator<char>(in), {});
       }, "<Document/>"},
      {"a memfd", "/proc/self/fd/" + std::to_string(memfd), [&] { return readAll(memfd); }, line},
      {"a pipe", fifo, [&] {
         char buffer[256];
         // On an empty pipe this returns at once with 0 or an error, and both become an empty
         // text.
         const ssize_t n = ::read(fifoReader, buffer, sizeof buffer);
         return n > 0 ? std::string(buffer, n) : std::string();
       }, line},
      {"a name of no file", (folder / "none").string(),
       [&] { return std::filesystem::exists(folder / "none") ? std::string("made") : std::string(); }, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Set before Initialize, and the backend is cleared too, so each case starts up anew with its
    // own report path.
    setenv("KESTREL_DISPLAY_REPORT", c.Path.c_str(), 1);
    SetDisplayBackend(nullptr);
    Application()->Initialize();
    // Stands for the loss of the display. The line must then be in the memfd and in the pipe,
    // while the named file keeps its content and the missing one is not made.
    Application()->FallBackToOffscreen();
    EXPECT_EQ(c.Seen(), c.Wanted);
    FinalizeForms();
  }
  // The variable belongs to the process, so later tests would report into a path that is gone.
  unsetenv("KESTREL_DISPLAY_REPORT");
  ::close(fifoReader);
  ::close(memfd);
  std::filesystem::remove_all(folder);
}

// What a style's form hook works with.
class TProbeFormStyleHook : public TFormStyleHook {
 public:
  using TFormStyleHook::TFormStyleHook;
  using TFormStyleHook::CaptionRect;
  using TFormStyleHook::CloseButtonRect;
  using TFormStyleHook::MaxButtonRect;
  using TFormStyleHook::MinButtonRect;
  using TFormStyleHook::HelpButtonRect;
  using TFormStyleHook::SysMenuButtonRect;
  int Width() const { return fWidth; }
  int TopOffset() const { return fTopOffset; }
  bool FormActive() const { return fFormActive; }
  // Hands a message straight to the hook, which the test made itself and which may not hear the
  // form's messages otherwise.
  void Resend(std::uint32_t AMsg) {
    TMessage message{};
    message.Msg = AMsg;
    WndProc(message);
  }
};

TEST_F(FormsTest, FormStyleHookKnowsCaptionAndSystemButtonRectangles) {
  TCustomForm* form = NewForm();
  form->SetBounds(0, 0, 300, 200);
  TProbeFormStyleHook hook(form);
  EXPECT_EQ(hook.Width(), 300);
  EXPECT_EQ(hook.TopOffset(), 27);  // a sizeable frame of 4 and a caption of 23
  // The caption lies within the frame: 4 from the left and 300 - 4 = 296 at the right, from 4 down
  // to 4 + 23 = 27.
  EXPECT_EQ(hook.CaptionRect(), Rect(4, 4, 296, 27));
  // The buttons are 19 square and 2 in from the caption's edges: Close ends at 296 - 2 = 294. Each
  // further one to the left starts 19 + 2 = 21 earlier, at 254 and 233.
  EXPECT_EQ(hook.CloseButtonRect(), Rect(275, 6, 294, 25));
  EXPECT_EQ(hook.MaxButtonRect(), Rect(254, 6, 273, 25));
  EXPECT_EQ(hook.MinButtonRect(), Rect(233, 6, 252, 25));
  // An empty rectangle stands for a button the form does not have.
  EXPECT_EQ(hook.HelpButtonRect(), TRect{});
  EXPECT_EQ(hook.SysMenuButtonRect(), Rect(6, 6, 25, 25));
  EXPECT_FALSE(hook.FormActive());

  // A dialog frame has only Close (and Help when asked) and no system menu.
  form->SetBorderStyle(bsDialog);
  form->SetBorderIcons(TBorderIcons{biSystemMenu, biHelp});
  form->Show();
  // The border was changed after the hook had measured the form, so the message is sent for it to
  // measure again.
  hook.Resend(CM_VISIBLECHANGED);
  EXPECT_TRUE(hook.FormActive());
  EXPECT_EQ(hook.CaptionRect(), Rect(1, 1, 299, 24));
  EXPECT_EQ(hook.MaxButtonRect(), TRect{});
  // The caption now ends at 299, so Close takes 278 to 297, and Help comes next to it, where
  // Maximise stood before.
  EXPECT_EQ(hook.HelpButtonRect(), Rect(257, 3, 276, 22));
  EXPECT_EQ(hook.SysMenuButtonRect(), TRect{});
}

// An edit that takes the focus back while it is told that it loses it.
class TStickyEdit : public TEdit {
 public:
  using TEdit::TEdit;
  // Switched off by a test to let the control go like an ordinary edit.
  bool Sticky = true;
  int Enters = 0;

 protected:
  void Dispatch(TMessage& AMessage) override {
    if (AMessage.Msg == CM_EXIT && Sticky) {
      // Asks for the focus while the change to another control is still under way, and does not
      // pass the message on, so the base class does not treat the edit as left.
      SetFocus();
      return;
    }
    if (AMessage.Msg == CM_ENTER) ++Enters;
    TEdit::Dispatch(AMessage);
  }
};

TEST_F(FormsTest, AControlThatTakesTheFocusBackWhileLeftKeepsIt) {
  TCustomForm* form = NewForm();
  auto* sticky = new TStickyEdit(form);
  sticky->SetParent(form);
  auto* other = new TStickyEdit(form);
  other->SetParent(form);
  // Set off so that this control differs from an ordinary edit just by its counter.
  other->Sticky = false;
  other->SetTop(40);
  form->Show();
  sticky->SetFocus();
  // The call starts a change that the sticky edit undoes from within, so when it returns the focus
  // is where it was.
  other->SetFocus();
  EXPECT_TRUE(sticky->Focused());
  EXPECT_EQ(form->FocusedControl(), sticky);
  EXPECT_EQ(form->ActiveControl(), sticky);
  EXPECT_EQ(other->Enters, 0) << "the other control is never entered";
  // The same call as before now succeeds, which shows that the refused change left nothing behind
  // that blocks the next one.
  sticky->Sticky = false;
  other->SetFocus();
  EXPECT_TRUE(other->Focused());
  EXPECT_EQ(form->ActiveControl(), other);
  EXPECT_EQ(other->Enters, 1);
}


// Answers the pointer's shape itself where it is asked: for itself (AOwn, 0: leaves it to the
// default) and for the windows within it (AForChildren, 0: none), as a grid does for its editor.
class TShapeAnswering : public TCustomControl {
 public:
  TShapeAnswering(TComponent* AOwner, TCursor AOwn, TCursor AForChildren)
      : TCustomControl(AOwner), fOwn(AOwn), fForChildren(AForChildren) {}
  int Asked = 0;

 protected:
  void Dispatch(TMessage& AMessage) override {
    if (AMessage.Msg == WM_SETCURSOR) {
      ++Asked;
      // The message names the window the pointer is over. If that is not this control, it was
      // passed up from a window within it, and the answer for children applies.
      const bool own = static_cast<HWND>(AMessage.WParam) == Handle();
      const TCursor shape = own ? fOwn : fForChildren;
      // crDefault means no answer here: the message goes on to the base class and the usual choice
      // is made.
      if (shape != crDefault) {
        // Qualified, because the control has a SetCursor of its own that would hide the free
        // function.
        kx::SetCursor(Screen()->Cursors(shape));
        // A result of 1 says the shape is set, so no one further along chooses another.
        AMessage.Result = 1;
        return;
      }
    }
    TCustomControl::Dispatch(AMessage);
  }

 private:
  TCursor fOwn;
  TCursor fForChildren;
};

TEST_F(FormsTest, ThePointersShapeIsTheOneTheControlUnderItChooses) {
  TCustomForm* form = NewForm();
  form->SetBounds(100, 100, 500, 400);
  // Gives a control its parent and a size of 100 x 30. It returns the base type, so the callers
  // that need more cast it back, and the two containers are given larger bounds afterwards.
  auto add = [&](TControl* AControl, TWinControl* AParent, int X, int Y) {
    AControl->SetParent(AParent);
    AControl->SetBounds(X, Y, 100, 30);
    return AControl;
  };
  auto* edit = static_cast<TEdit*>(add(new TEdit(form), form, 10, 10));
  auto* memo = add(new TMemo(form), form, 120, 10);
  auto* disabled = add(new TEdit(form), form, 230, 10);
  disabled->SetEnabled(false);
  auto* handEdit = add(new TEdit(form), form, 340, 10);
  handEdit->SetCursor(crHandPoint);
  auto* panel = static_cast<TPanel*>(add(new TPanel(form), form, 10, 60));
  panel->SetBounds(10, 60, 300, 100);
  auto* label = add(new TLabel(form), panel, 5, 5);
  // A label has no window of its own, so the panel's window is under the pointer and the label's
  // shape has to be found by position.
  label->SetCursor(crHandPoint);
  auto* handler = static_cast<TShapeAnswering*>(add(new TShapeAnswering(form, crHSplit, crDefault), form, 10, 180));
  // Answers for its children alone, so the same control is used for two cases: over the edit
  // within it, and over its own area.
  auto* asksChildren = new TShapeAnswering(form, crDefault, crHelp);
  add(asksChildren, form, 10, 230)->SetBounds(10, 230, 300, 100);
  auto* childEdit = add(new TEdit(form), asksChildren, 5, 5);
  form->Show();
  const HWND window = form->Handle();
  struct TCase {
    const char* Name;
    TControl* Over;
    TCursor Shape;
  };
  const TCase cases[] = {
      {"an edit's class shows the I-beam", edit, crIBeam},
      {"a memo is an edit", memo, crIBeam},
      {"a disabled edit takes no input: the arrow", disabled, crArrow},
      {"a control's Cursor beats its class", handEdit, crHandPoint},
      {"the form's client area: the arrow", form, crArrow},
      {"a panel without a Cursor: the arrow", panel, crArrow},
      {"a graphic child's Cursor", label, crHandPoint},
      {"the control's handler first", handler, crHSplit},
      {"the parent has the first say", childEdit, crHelp},
      {"the parent's say is for its children only", asksChildren, crArrow},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The form's client area below the last row of controls.
    const TPoint at = c.Over == form ? form->ClientToScreen(Point(400, 350)) : c.Over->ClientToScreen(Point(3, 3));
    TMouseInjector::Move(at);
    // The shape is kept in the record of the top-level window, although the pointer is over a
    // control within it.
    EXPECT_EQ(fBackend.Window(window)->Cursor, c.Shape);
    EXPECT_EQ(fBackend.ShownCursor(window), c.Shape);
    EXPECT_EQ(GetCursor(), Screen()->Cursors(c.Shape));
  }
  EXPECT_GT(handler->Asked, 0);

  // The screen's cursor shows over every window while set; the window's own shape comes back.
  TMouseInjector::Move(edit->ClientToScreen(Point(3, 3)));
  Screen()->SetCursor(crHourGlass);
  TMouseInjector::Move(edit->ClientToScreen(Point(5, 5)));
  EXPECT_EQ(fBackend.ShownCursor(window), crHourGlass);
  // The window's own shape goes on being tracked beneath the screen's cursor, which is why it is
  // back at once when that is reset.
  EXPECT_EQ(fBackend.Window(window)->Cursor, crIBeam);
  Screen()->SetCursor(crDefault);
  EXPECT_EQ(fBackend.ShownCursor(window), crIBeam);

  // A Cursor changed under the resting pointer shows at once; elsewhere it waits for the pointer.
  TMouseInjector::Move(label->ClientToScreen(Point(3, 3)));
  label->SetCursor(crHelp);
  EXPECT_EQ(fBackend.Window(window)->Cursor, crHelp);
  edit->SetCursor(crHandPoint);
  // The pointer still rests on the label, so the edit's new shape has to wait until the pointer
  // gets there.
  EXPECT_EQ(fBackend.Window(window)->Cursor, crHelp);
  TMouseInjector::Move(edit->ClientToScreen(Point(3, 3)));
  EXPECT_EQ(fBackend.Window(window)->Cursor, crHandPoint);

  // While a control holds the capture, the shape stays as the press found it.
  TMouseInjector::Move(handEdit->ClientToScreen(Point(3, 3)));
  TMouseInjector::Down(mbLeft, handEdit->ClientToScreen(Point(3, 3)));
  // With the capture held, the move to the bare client area, which shows the arrow otherwise, must
  // keep the hand.
  handEdit->SetMouseCapture(true);
  TMouseInjector::Move(form->ClientToScreen(Point(400, 350)));
  EXPECT_EQ(fBackend.Window(window)->Cursor, crHandPoint);
  TMouseInjector::Up(mbLeft, form->ClientToScreen(Point(400, 350)));
  handEdit->SetMouseCapture(false);
  // One pixel further than before, so the pointer really moves and the shape is chosen anew
  // without the capture.
  TMouseInjector::Move(form->ClientToScreen(Point(401, 350)));
  EXPECT_EQ(fBackend.Window(window)->Cursor, crArrow);
  delete form;
}

TEST_F(FormsTest, AGreyedCloseOffersNoCloseAndAltF4ClosesOnlyAFormThatMayClose) {
  TCustomForm* form = NewForm();
  form->SetBounds(100, 100, 300, 200);
  auto* combo = new TComboBox(form);
  combo->SetParent(form);
  combo->SetBounds(10, 10, 120, 24);
  combo->Items().push_back(u"one");
  form->Show();
  // The list has the focus because F4 by itself would drop it down; that makes it the control most
  // likely to take Alt+F4 for itself.
  combo->SetFocus();
  const HWND window = form->Handle();
  EXPECT_TRUE(fBackend.Window(window)->Params.CloseEnabled);
  // As in Win32, the call returns the state the item had before, here enabled.
  EXPECT_EQ(EnableMenuItem(GetSystemMenu(window, false), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED),
            static_cast<int>(MF_ENABLED));
  EXPECT_FALSE(fBackend.Window(window)->Params.CloseEnabled) << "the window manager hears of it";
  EXPECT_FALSE(SystemMenuCloseEnabled(window));
  // An item the menu does not have gives -1 and changes nothing.
  EXPECT_EQ(EnableMenuItem(GetSystemMenu(window, false), 0xF010, MF_GRAYED), -1);

  // The frame's close button and Alt+F4 ask by the system command, which a greyed close ignores.
  form->Perform(WM_SYSCOMMAND, SC_CLOSE, 0);
  TKeyInjector::KeyStroke(VK_F4, TShiftState{ssAlt});
  EXPECT_TRUE(form->Visible());
  EXPECT_FALSE(combo->DroppedDown()) << "Alt+F4 is the window's, not the list's";

  // Asking with true puts the menu back to its default, which also enables the close again and
  // tells the backend.
  GetSystemMenu(window, true);
  EXPECT_TRUE(fBackend.Window(window)->Params.CloseEnabled);
  // The focus has not moved, so the same keystroke from the same control now closes the form: the
  // greyed item alone made the difference.
  EXPECT_EQ(GetFocus(), combo->Handle());
  TKeyInjector::KeyStroke(VK_F4, TShiftState{ssAlt});
  EXPECT_FALSE(form->Visible());
  delete form;
}

}  // namespace
}  // namespace kx::test
