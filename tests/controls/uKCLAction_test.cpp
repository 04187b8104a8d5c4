/*
 * Checks an action that can give up its short cut while disabled, counts nested executions, delays
 * clicks and extends hints. Clicks do not run the action directly: they leave a delayed event,
 * found by the action's address, which runs when the application processes its messages. Tests
 * therefore click, pump messages and only then look at a counter. Most need no form, but the click
 * tests set a local main form and must clear it again before it goes out of scope.
 */
#include "controls/uKCLAction.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "ControlsTestSupport.h"
#include "controls/iKCLFunc.h"
#include "controls/uHelperTComponent.h"
#include "controls/uKCLButton.h"
#include "controls/uKCLMultiAction.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/StdCtrls.h"

namespace kx::test {
namespace {

using KCLActionTest = ControlsTest;

const TShortCut kCtrlS = ShortCut(u'S', TShiftState{ssCtrl});

TEST_F(KCLActionTest, ClearShortCutWhenDisableSavesAndRestoresTheShortCut) {
  TKCLAction action(nullptr);
  action.SetShortCut(kCtrlS);
  action.SetClearShortCutWhenDisable(true);
  action.SetEnabled(false);
  EXPECT_EQ(action.ShortCut(), 0);
  // The key moves to a second field while the action is disabled, which is what lets enabling
  // restore it.
  EXPECT_EQ(action.SavedShortCut(), kCtrlS);
  action.SetEnabled(false);  // already disabled: the saved value stays
  // Saving again on the second call would have overwritten Ctrl+S with the 0 the action holds by
  // now.
  EXPECT_EQ(action.SavedShortCut(), kCtrlS);
  action.SetEnabled(true);
  EXPECT_EQ(action.ShortCut(), kCtrlS);

  // Turning the switch off while disabled gives the short cut back at once.
  action.SetEnabled(false);
  EXPECT_EQ(action.ShortCut(), 0);
  action.SetClearShortCutWhenDisable(false);
  EXPECT_EQ(action.ShortCut(), kCtrlS);
  // Getting the short cut back does not enable the action.
  EXPECT_FALSE(action.Enabled());

  // Without the switch a disabled action keeps its short cut.
  TKCLAction plain(nullptr);
  plain.SetShortCut(kCtrlS);
  plain.SetEnabled(false);
  EXPECT_EQ(plain.ShortCut(), kCtrlS);
}

struct TEnabledCounter : TKCLAction {
  using TKCLAction::TKCLAction;
  // Replaces the inherited reaction and only counts, so the number is exactly how often the hook
  // was called.
  void EnabledChanged() override { ++fChanges; }
  int fChanges = 0;
};

TEST_F(KCLActionTest, EnabledChangedRunsAfterEveryEffectiveChangeOnly) {
  TEnabledCounter action(nullptr);
  // A new action is already enabled, so this call changes nothing and must not count.
  action.SetEnabled(true);
  EXPECT_EQ(action.fChanges, 0);
  action.SetEnabled(false);
  action.SetEnabled(false);
  action.SetEnabled(true);
  // Of the three calls since, the middle one repeats the state, which leaves two changes.
  EXPECT_EQ(action.fChanges, 2);
}

struct TExecutions {
  std::vector<bool> fRoots;
  TKCLAction* fInner = nullptr;
  // Notes its own level before running the inner action, so the outer answer comes first in
  // fRoots.
  void Outer(void*) {
    fRoots.push_back(TActionExecuteDeep::IsRootExecute());
    if (fInner != nullptr) fInner->Execute();
  }
  void Inner(void*) { fRoots.push_back(TActionExecuteDeep::IsRootExecute()); }
};

TEST_F(KCLActionTest, OnlyTheOutermostExecutionIsTheRoot) {
  TKCLAction outer(nullptr);
  TKCLAction inner(nullptr);
  TExecutions executions;
  executions.fInner = &inner;
  outer.OnExecute = TNotifyEvent::Of<&TExecutions::Outer>(&executions);
  inner.OnExecute = TNotifyEvent::Of<&TExecutions::Inner>(&executions);
  EXPECT_TRUE(outer.Execute());
  // The outer handler sees itself as the root. The inner one runs inside it and does not.
  EXPECT_EQ(executions.fRoots, (std::vector<bool>{true, false}));
  EXPECT_EQ(TActionExecuteDeep::Depth(), 0);

  // A failing execution still leaves the count as it found it.
  struct TFailing {
    void Run(void*) { throw Exception(u"failed"); }
  } failing;
  inner.OnExecute = TNotifyEvent::Of<&TFailing::Run>(&failing);
  EXPECT_THROW(inner.Execute(), Exception);
  // The exception passes through Execute, and the depth is back at 0. A count left at 1 would make
  // the next outermost execution look nested.
  EXPECT_EQ(TActionExecuteDeep::Depth(), 0);
}

struct TCounter {
  int fCount = 0;
  void Run(void*) { ++fCount; }
};

TEST_F(KCLActionTest, ABurstOfClicksExecutesOnceAfterTheCurrentMessage) {
  TForm mainForm(nullptr);
  Application()->SetMainForm(&mainForm);
  TKCLAction action(nullptr);
  TCounter counter;
  action.OnExecute = TNotifyEvent::Of<&TCounter::Run>(&counter);
  TMenuItem* item = action.CreateMenuItem();
  EXPECT_EQ(item->Owner(), &action);
  EXPECT_EQ(item->Action(), &action);
  EXPECT_TRUE(item->OnClick == action.StandardClickHandler());

  action.StandardClickEvent(&mainForm);
  action.StandardClickEvent(&mainForm);
  // The menu item shares the action's click handler, so its click joins the same burst as the two
  // before.
  item->OnClick(item);
  // Nothing has run yet: the clicks only left a delayed event behind.
  EXPECT_EQ(counter.fCount, 0);
  Application()->ProcessMessages();
  EXPECT_EQ(counter.fCount, 1);
  // The first pass runs the action. After this second one the delayed event is gone as well, and a
  // later click can start a new one.
  Application()->ProcessMessages();
  EXPECT_EQ(FindDelayedEvent(&action), nullptr);

  // The next click is a new burst.
  action.StandardClickEvent(&mainForm);
  Application()->ProcessMessages();
  EXPECT_EQ(counter.fCount, 2);
  // Lets the last delayed event disappear before the action and the form, both locals, are
  // destroyed.
  Application()->ProcessMessages();
  Application()->SetMainForm(nullptr);
}

// Clicking a button runs its action after the current message. Freeing the action in between
// drops the waiting call, for the plain and the multi-action alike; an action made later at the
// same address starts with nothing waiting.
TEST_F(KCLActionTest, AFreedActionTakesItsWaitingClickAlong) {
  struct Case {
    const char* name;
    // Builds the action in memory the caller supplies, which lets the test decide its address.
    TKCLAction* (*make)(void* APlace);
  };
  const Case cases[] = {
      {"action", [](void* APlace) -> TKCLAction* { return new (APlace) TKCLAction(nullptr); }},
      {"multi-action", [](void* APlace) -> TKCLAction* { return new (APlace) TKCLMultiAction(nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TForm form(nullptr);
    form.SetBounds(100, 100, 300, 200);
    Application()->SetMainForm(&form);
    auto* button = new TKCLButton(&form);
    button->SetParent(&form);
    button->SetBounds(20, 20, 75, 25);
    form.Show();
    // Close to the middle of the 75 by 25 button, in screen coordinates as the mouse injector
    // expects.
    const TPoint centre = button->ClientToScreen(Point(37, 12));
    TCounter counter;
    // Ties the button and the counter to one action. It has to run again for each new action,
    // since the events of the old one went with it.
    const auto bind = [&](TKCLAction* AAction) {
      AAction->OnExecute = TNotifyEvent::Of<&TCounter::Run>(&counter);
      button->OnClick = AAction->StandardClickHandler();
    };

    // Freed on the heap while its click waits: nothing runs on the freed object.
    void* heap = ::operator new(sizeof(TKCLMultiAction));
    TKCLAction* action = c.make(heap);
    bind(action);
    TMouseInjector::Click(centre);
    // Shows that the click really is waiting. Otherwise the zero count below would prove nothing.
    EXPECT_NE(FindDelayedEvent(heap), nullptr);
    // The memory came from operator new and the object from placement new, so the destructor and
    // the release are two separate steps.
    action->~TKCLAction();
    ::operator delete(heap);
    // The handler still points at the destroyed action, so it is unhooked before messages are
    // processed.
    button->OnClick = nullptr;
    Application()->ProcessMessages();
    EXPECT_EQ(counter.fCount, 0);
    EXPECT_EQ(FindDelayedEvent(heap), nullptr);

    // Freed and made again at the same address before the next message.
    alignas(TKCLMultiAction) unsigned char place[sizeof(TKCLMultiAction)];
    // A buffer of its own guarantees the same address for both objects, which two heap allocations
    // would not. It is sized for the multi action, the larger class, and so holds either.
    action = c.make(place);
    bind(action);
    TMouseInjector::Click(centre);
    action->~TKCLAction();
    // Same address, new object. An event kept for the old one would now be found under the new
    // one's address.
    action = c.make(place);
    bind(action);
    Application()->ProcessMessages();
    EXPECT_EQ(counter.fCount, 0);  // the freed action's click died with it
    TMouseInjector::Click(centre);
    Application()->ProcessMessages();
    EXPECT_EQ(counter.fCount, 1);  // the new action's own click is not swallowed
    Application()->ProcessMessages();
    // Unhooked first, because the button outlives the action to the end of the loop body.
    button->OnClick = nullptr;
    action->~TKCLAction();
    form.Hide();
    Application()->SetMainForm(nullptr);
  }
}

// A control with the push button's action link.
class TLinkedControl : public TControl {
 public:
  // The link takes the control itself as its client, so the two live and die together.
  explicit TLinkedControl(TComponent* AOwner) : TControl(AOwner), fLink(this) {}
  TKCLActionLink fLink;
};

TEST_F(KCLActionTest, TheHintShowsTheShortCutOrEnterForADefaultAction) {
  struct Case {
    const char* name;
    bool isKCL;
    bool isDefault;
    TShortCut shortCut;
    bool hintShortCuts;
    String hint;
    String expected;
  };
  // Enter is named only for a default action without a short cut of its own. An action of another
  // class, an empty text or the application's switch leaves the hint as it was.
  const Case cases[] = {
      {"default action without short cut", true, true, 0, true, u"Save", u"Save (Enter)"},
      {"own short cut wins", true, true, kCtrlS, true, u"Save", u"Save (Ctrl+S)"},
      {"no short cut at all", true, false, 0, true, u"Save", u"Save"},
      {"application hides short cuts", true, true, kCtrlS, false, u"Save", u"Save"},
      {"empty text stays empty", true, true, kCtrlS, true, u"", u""},
      {"another action keeps its text", false, false, kCtrlS, true, u"Save", u"Save"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An application-wide setting that outlives the loop, so it is put back to true after the last
    // case.
    Application()->HintShortCuts = c.hintShortCuts;
    TLinkedControl control(nullptr);
    TKCLAction kclAction(nullptr);
    TAction plainAction(nullptr);
    // The cast gives both branches one common type. Without it the conditional would have to
    // convert between two unrelated action pointers.
    TCustomAction* action = c.isKCL ? static_cast<TCustomAction*>(&kclAction) : &plainAction;
    kclAction.SetDefault(c.isDefault);
    action->SetShortCut(c.shortCut);
    control.fLink.SetAction(action);
    // A copy, because DoShowHint rewrites the text in place and the case is constant.
    String hint = c.hint;
    EXPECT_TRUE(control.fLink.DoShowHint(hint));
    EXPECT_EQ(hint, c.expected);
  }
  Application()->HintShortCuts = true;
}

TEST_F(KCLActionTest, TheHintEventMayChangeTheTextOrSuppressTheShortCut) {
  TLinkedControl control(nullptr);
  TKCLAction action(nullptr);
  action.SetShortCut(kCtrlS);
  control.fLink.SetAction(&action);
  action.OnHint = [](String& AHint, bool&) { AHint = u"Store"; };
  String hint = u"Save";
  EXPECT_TRUE(control.fLink.DoShowHint(hint));
  // The event runs before the short cut is added, so the key follows the replaced text.
  EXPECT_EQ(hint, u"Store (Ctrl+S)");
  action.OnHint = [](String&, bool& ACanShow) { ACanShow = false; };
  hint = u"Save";
  EXPECT_TRUE(control.fLink.DoShowHint(hint));  // the hint always shows, without the short cut
  EXPECT_EQ(hint, u"Save");
}

TEST_F(KCLActionTest, ANewActionRenamedAtDesignTimeTakesItsNameAsCaption) {
  TComponent owner(nullptr);
  auto* action = new TKCLAction(&owner);
  action->SetName(u"actRunning");  // not designing: the caption stays empty
  EXPECT_EQ(action->Caption(), u"");
  // From here on the action behaves as in a form designer, where renaming may set the caption.
  HackSetDesigning(action, true);
  action->SetName(u"actSave");
  // The caption was still empty, so it takes the new name.
  EXPECT_EQ(action->Caption(), u"actSave");
  EXPECT_FALSE(action->IsCaptionStored());  // the caption equal to the name is not stored
  action->SetCaption(u"ACTSAVE");
  EXPECT_FALSE(action->IsCaptionStored());  // ignoring case
  action->SetName(u"actStore");  // a caption of its own stays
  // It differed from the old name by case alone. That is enough to leave it out of storage, but it
  // is not replaced on renaming.
  EXPECT_EQ(action->Caption(), u"ACTSAVE");
  action->SetCaption(u"Save");
  EXPECT_TRUE(action->IsCaptionStored());
}

TEST_F(KCLActionTest, TheToolControlIsForgottenWhenItIsFreed) {
  TKCLAction action(nullptr);
  auto* control = new TButton(nullptr);
  action.SetToolControl(control);
  EXPECT_EQ(action.ToolControl(), control);
  // The control has no owner and is freed directly, so the action has to learn of it by itself or
  // keep a stale pointer.
  delete control;
  EXPECT_EQ(action.ToolControl(), nullptr);
  // The remaining checks read the defaults of a new action: shown in both places, the short cut
  // kept, and no extended short cut answered.
  EXPECT_TRUE(action.ShowControl());
  EXPECT_TRUE(action.ShowMenuItem());
  EXPECT_FALSE(action.ClearShortCutWhenDisable());
  EXPECT_FALSE(action.HandleExtendedShortCuts(kCtrlS, TShiftState{}));
}

}  // namespace
}  // namespace kx::test
