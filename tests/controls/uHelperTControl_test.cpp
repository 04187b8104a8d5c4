/*
 * Checks helpers that work on a control from outside: finding an interface along its owners and
 * parents, telling whether its caption comes from an action, whether its owner is still loading,
 * and applying an action's enabled state. The lookups use a small test interface whose implementer
 * returns a given name, so a test can see which object answered. Controls are built with owner and
 * parent set apart, because several helpers treat the two chains differently.
 */
#include "controls/uHelperTControl.h"

#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "controls/uHelperTControlActionLink.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Forms.h"

namespace kx::test {
namespace {

// Has an id of its own, by which the lookups below ask for it.
class IKxTestService : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{3C1B9E52-7A64-4F0E-9D21-5B8C0E7F6A11}");
  virtual String Who() = 0;
};

// A container that offers the service under its own name.
class TServiceContainer : public TWinControl, public IKxTestService {
  KX_TEST_UNCOUNTED(IKxTestService)
 public:
  explicit TServiceContainer(TComponent* AOwner, String AWho) : TWinControl(AOwner), fWho(std::move(AWho)) {}
  String Who() override { return fWho; }

 private:
  String fWho;
};

using HelperTControlTest = ControlsTest;

TEST_F(HelperTControlTest, FindInterfaceAsksTheControlThenItsOwnersBeforeItsParents) {
  TServiceContainer frame(nullptr, u"frame");
  TServiceContainer panel(nullptr, u"panel");
  // Owned by the frame but placed in the panel. Both offer the service, so the answer shows which
  // chain is searched first.
  auto* edit = new TWinControl(&frame);
  edit->SetParent(&panel);
  Ref<IKxTestService> found = FindInterface<IKxTestService>(edit);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Who(), u"frame");

  // Without an owner that offers it, the parent chain answers.
  TWinControl plainOwner(nullptr);
  auto* label = new TWinControl(&plainOwner);
  label->SetParent(&panel);
  ASSERT_TRUE(FindInterface<IKxTestService>(label));
  EXPECT_EQ(FindInterface<IKxTestService>(label)->Who(), u"panel");

  // The control itself comes first; nothing on either chain gives nil, as does a nil control.
  EXPECT_EQ(FindInterface<IKxTestService>(&panel)->Who(), u"panel");
  TWinControl lonely(nullptr);
  EXPECT_FALSE(FindInterface<IKxTestService>(&lonely));
  EXPECT_FALSE(FindInterface<IKxTestService>(static_cast<TControl*>(nullptr)));
  // The panel is destroyed before the frame, which owns the edit. Clearing the parents first keeps
  // the panel's destruction from touching controls that others own.
  edit->SetParent(nullptr);
  label->SetParent(nullptr);
}

TEST_F(HelperTControlTest, SupportsOnAnObjectAsksOnlyObjectsThatAreInterfaces) {
  TServiceContainer container(nullptr, u"c");
  TWinControl plain(nullptr);
  Ref<IKxTestService> service;
  EXPECT_TRUE(Supports<IKxTestService>(&container, service));
  EXPECT_EQ(service->Who(), u"c");
  EXPECT_FALSE(Supports<IKxTestService>(&plain));
  // The cast picks the overload for objects; a null object gives false rather than an error.
  EXPECT_FALSE(Supports<IKxTestService>(static_cast<TObject*>(nullptr)));
}

TEST_F(HelperTControlTest, TheCaptionIsStoredUnlessTheActionSuppliesIt) {
  TAction action(nullptr);
  action.SetCaption(u"Save");
  TWinControl withAction(nullptr);
  TWinControl without(nullptr);
  EXPECT_TRUE(IsCaptionStored(&without));
  // Assigning the action copies its caption to the control and links the two. As long as they are
  // linked, the text comes from the action and need not be stored.
  withAction.SetAction(&action);
  EXPECT_EQ(GetText(&withAction), u"Save");
  EXPECT_TRUE(IsCaptionLinked(withAction.ActionLink()));
  EXPECT_FALSE(IsCaptionStored(&withAction));
  // A caption of the control's own breaks the link.
  withAction.SetCaption(u"Store");
  EXPECT_TRUE(IsCaptionStored(&withAction));
  withAction.SetAction(nullptr);
}

TEST_F(HelperTControlTest, InProcessLoadingFollowsTheOwner) {
  TWinControl loadingOwner(nullptr);
  auto* child = new TWinControl(&loadingOwner);
  // Only the owner is put into loading; the child's answer is taken from it and changes back with
  // it.
  loadingOwner.Loading();
  EXPECT_TRUE(InProcessLoading(child));
  loadingOwner.Loaded();
  EXPECT_FALSE(InProcessLoading(child));

  TForm form(nullptr);
  auto* onForm = new TWinControl(&form);
  EXPECT_FALSE(InProcessLoading(onForm));  // the form's creation has ended

  TComponent plainOwner(nullptr);
  auto* ownedByComponent = new TWinControl(&plainOwner);
  ownedByComponent->SetName(u"Owned");
  // An owner that is a bare TComponent does not count, even while it is loading.
  plainOwner.Loading();
  EXPECT_FALSE(InProcessLoading(ownedByComponent));
  TWinControl unowned(nullptr);
  EXPECT_FALSE(InProcessLoading(&unowned));
}

TEST_F(HelperTControlTest, KxActionChangeTakesEnabledFromTheActionsPublishedProperty) {
  struct Case {
    const char* name;
    bool customAction;
    bool actionEnabled;
    bool controlEnabled;
    bool checkDefaults;
    bool expected;
  };
  // The second and third cases differ only in the check: an enabled action leaves a disabled
  // control at false with it and turns it to true without it. In the last case the disabled action
  // is created but never passed, so the control keeps its own true.
  const Case cases[] = {
      {"an action disables an enabled control", true, false, true, true, false},
      {"checking defaults, a disabled control stays disabled", true, true, false, true, false},
      {"without the check the action enables it", true, true, false, false, true},
      {"an enabled action keeps an enabled control", true, true, true, true, true},
      {"a basic action changes nothing", false, false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAction action(nullptr);
    action.SetEnabled(c.actionEnabled);
    TBasicAction basic(nullptr);
    TWinControl control(nullptr);
    control.SetEnabled(c.controlEnabled);
    // The cast gives both branches of the conditional a common type, as the two action classes are
    // passed through one object pointer.
    KxActionChange(&control, c.customAction ? static_cast<TObject*>(&action) : &basic, c.checkDefaults);
    EXPECT_EQ(control.Enabled(), c.expected);
  }
}

TEST_F(HelperTControlTest, SetOnClickSetsAndClearsTheHandler) {
  int clicks = 0;
  struct Counter {
    int* count;
    void Clicked(void*) { ++*count; }
  } counter{&clicks};
  TWinControl control(nullptr);
  SetOnClick(&control, TNotifyEvent::Of<&Counter::Clicked>(&counter));
  control.Click();
  // An empty event removes the handler, so the second click is not counted and the total stays at
  // 1.
  SetOnClick(&control, nullptr);
  control.Click();
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace kx::test
