/*
 * Checks how script procedures are hooked to native events through TfsEventHelper and how the
 * former state comes back. For each instance the helper keeps an observer with a chain of event
 * objects, one per owning script. The first of them sits in the native property and holds the
 * handler that was there before, and the later ones are reached through Next. The fixture's Assign
 * selects program and instance and then sets a procedure name, or "0" to remove the hook. Further
 * tests cover the end of an instance, clearing, moving an observer to another instance and
 * registering an event again.
 */
#include "script/fsEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/KxCoreStartup.h"
#include "core/uKRLScripting.h"
#include "fakes/FakeAppServices.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/TypInfo.h"
#include "script/fsScript.h"
#include "script/fsTools.h"

namespace kx {
namespace {

// A component with a click event, as the native side publishes it.
class TEventButton : public TComponent {
  KX_PUBLISHED(TEventButton)
 public:
  explicit TEventButton(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
  TNotifyEvent GetOnClick() const { return fOnClick; }
  void SetOnClick(TNotifyEvent AValue) { fOnClick = AValue; }
  // Public so that the tests can preset a handler and inspect the Code and Data halves of what is
  // installed.
  TNotifyEvent fOnClick;
};
// Publishing the getter and setter under the name OnClick lets the helper read and replace the
// handler by property name.
const TClassInfo& TEventButton::StaticClassInfo() {
  static const TClassInfo info(u"TEventButton", &TComponent::StaticClassInfo(),
                               {Published(u"OnClick", &TEventButton::GetOnClick, &TEventButton::SetOnClick)});
  return info;
}

// The same event on an object that is not a component.
class TEventThing : public TObject {
  KX_PUBLISHED(TEventThing)
 public:
  TNotifyEvent GetOnChange() const { return fOnChange; }
  void SetOnChange(TNotifyEvent AValue) { fOnChange = AValue; }
  TNotifyEvent fOnChange;
};
// Without TComponent as parent the object cannot own a notifier child, so the end of its life has
// to be noticed in another way.
const TClassInfo& TEventThing::StaticClassInfo() {
  static const TClassInfo info(u"TEventThing", nullptr,
                               {Published(u"OnChange", &TEventThing::GetOnChange, &TEventThing::SetOnChange)});
  return info;
}

// The event object of the tests: it only has to be installable.
class TTestNotifyEvent : public TfsCustomEvent {
 public:
  using TfsCustomEvent::TfsCustomEvent;
  static String TypeName() { return u"TNotifyEvent"; }
  // Gives the code half of the method pointer, while the event object itself is the data half.
  // Fire is static and therefore takes that data pointer as an explicit first argument.
  TMethod::TCode GetMethod() const override { return reinterpret_cast<TMethod::TCode>(&Fire); }
  static void Fire(void* /*AData*/, void* /*ASender*/) {}
};

// AddEvent receives the address of this object. With static lifetime it outlives every fixture
// that registers it.
TfsEventClassOf<TTestNotifyEvent> gNotifyEventClass(u"TTestNotifyEvent");

// Plays the handler that was present before any script hooked the event. Its body can be empty
// because the tests only compare its address.
struct TEarlier {
  void Handle(void* /*ASender*/) {}
};

// A registration script with one program per hooking script, each with two procedures.
class EventHelperTest : public ::testing::Test {
 protected:
  EventHelperTest() : registration(nullptr) {
    for (int i = 0; i < 3; ++i) {
      programs.push_back(std::make_unique<TfsScript>(nullptr));
      // Each program has the registration script as its only ancestor and therefore counts as a
      // separate owner of handlers.
      programs[i]->SetParent(&registration);
      for (StringView name : {u"Click", u"Other"}) {
        programs[i]->Add(name, new TfsProcVariable(name, fvtVariant, u"", programs[i].get(), false));
      }
      // A name that exists but is no procedure, needed to test the refusal apart from a missing
      // name.
      programs[i]->Add(u"NotAProc", new TfsVariable(u"NotAProc", fvtInt, u"Integer"));
    }
    cls = registration.AddClass(&TEventButton::StaticClassInfo(), u"", u"", true);
    cls->AddEvent(u"OnClick", &gNotifyEventClass);
    helper = static_cast<TfsEventHelper*>(cls->Find(u"OnClick"));
    // The button starts with a native handler, so HasEarlierHandler is true until a script hooks
    // the event.
    button.fOnClick = TNotifyEvent::Of<&TEarlier::Handle>(&earlier);
  }

  // Script I assigns (or removes with "0") through the member, as a designator does.
  void Assign(int AScript, StringView AValue, TObject* AInstance = nullptr) {
    // SetValue takes program and instance from the helper, so both must be set first. The program
    // decides whose handler is changed, the instance whose property.
    helper->SetProg(programs[AScript].get());
    helper->SetParentValue(fsObjectValue(AInstance != nullptr ? AInstance : &button));
    helper->SetValue(Variant(AValue));
  }
  TfsProcVariable* Proc(int AScript, StringView AName) {
    return static_cast<TfsProcVariable*>(programs[AScript]->Find(AName));
  }
  TKxFsObserver* Observer() { return helper->GetObserver(&button, fsObjectValue(&button)); }
  // Valid only while a script event is installed. Once the earlier handler is back, Data points to
  // a TEarlier and this cast must not be used.
  TfsCustomEvent* Installed() { return static_cast<TfsCustomEvent*>(button.fOnClick.Data); }
  bool HasEarlierHandler() const { return button.fOnClick.Data == &earlier; }

  // Members are destroyed in reverse order: the button goes first, then the programs, and last the
  // registration script they have as parent and that holds the helper.
  TfsScript registration;
  std::vector<std::unique_ptr<TfsScript>> programs;
  TfsClassVariable* cls;
  TfsEventHelper* helper;
  TEarlier earlier;
  TEventButton button;
};

TEST_F(EventHelperTest, TwoScriptsChainAndRemovingTheFirstHandsTheEarlierHandlerOn) {
  Assign(0, u"Click");
  ASSERT_NE(Installed(), nullptr);
  EXPECT_EQ(Installed()->Handler(), Proc(0, u"Click"));
  EXPECT_EQ(Installed()->Original().Data, &earlier);
  EXPECT_EQ(reinterpret_cast<void*>(button.fOnClick.Code), reinterpret_cast<void*>(&TTestNotifyEvent::Fire));

  Assign(1, u"Click");
  TfsCustomEvent* first = Installed();
  ASSERT_EQ(Observer()->Count(), 2);
  TfsCustomEvent* second = Observer()->LastEvent();
  // The second script does not touch the native property. Its event hangs behind the first one and
  // has no original handler of its own.
  EXPECT_EQ(first->Next(), second);
  EXPECT_EQ(second->Handler(), Proc(1, u"Click"));
  EXPECT_EQ(second->Original().Data, nullptr);

  Assign(0, u"0");
  // When the head goes, its successor moves into the property and inherits the earlier handler.
  // Without that handover the last removal could not restore it.
  EXPECT_EQ(Installed(), second);
  EXPECT_EQ(second->Original().Data, &earlier);
  Assign(1, u"0");
  EXPECT_TRUE(HasEarlierHandler());
  EXPECT_EQ(Observer()->Count(), 0);
  // The observer still exists with a count of 0, but asking an empty chain for its last event is
  // an error.
  EXPECT_THROW(Observer()->LastEvent(), Exception);
}

TEST_F(EventHelperTest, RemovingTheMiddleOrLastRelinksTheChain) {
  for (int i = 0; i < 3; ++i) Assign(i, u"Click");
  TfsCustomEvent* first = Installed();
  TfsCustomEvent* third = Observer()->LastEvent();
  // The chain runs from script 0 over 1 to 2. Taking out the middle must link the first directly
  // to the third and leave the property alone.
  Assign(1, u"0");
  EXPECT_EQ(first->Next(), third);
  EXPECT_EQ(Installed(), first);
  Assign(2, u"0");
  EXPECT_EQ(first->Next(), nullptr);
  EXPECT_EQ(Observer()->Count(), 1);
  // A script that never hooked the event removes nothing.
  Assign(2, u"0");
  EXPECT_EQ(Observer()->Count(), 1);
}

TEST_F(EventHelperTest, TheSameScriptAssigningAgainReplacesItsHandlerOnly) {
  Assign(0, u"Click");
  Assign(1, u"Click");
  TfsCustomEvent* first = Installed();
  Assign(0, u"Other");
  // The event object stays installed and keeps its place at the head. Only the procedure it calls
  // is exchanged.
  EXPECT_EQ(Installed(), first);
  EXPECT_EQ(first->Handler(), Proc(0, u"Other"));
  EXPECT_EQ(Observer()->Count(), 2);
}

TEST_F(EventHelperTest, ScriptKeyIsTheGrandchildOfTheTopScript) {
  // top → host → program → a procedure's local program: the program owns the handlers of both.
  TfsScript host(nullptr);
  host.SetParent(&registration);
  TfsScript program(nullptr);
  program.SetParent(&host);
  program.Add(u"Outer", new TfsProcVariable(u"Outer", fvtVariant, u"", &program, false));
  TfsScript local(nullptr);
  local.SetParent(&program);
  local.Add(u"Inner", new TfsProcVariable(u"Inner", fvtVariant, u"", &local, false));
  helper->SetParentValue(fsObjectValue(&button));
  helper->SetProg(&program);
  helper->SetValue(Variant(u"Outer"));
  helper->SetProg(&local);
  helper->SetValue(Variant(u"Inner"));
  // Both the program and the procedure's local script resolve to the same owner, so the second
  // assignment replaced Outer by Inner instead of adding an event.
  EXPECT_EQ(Observer()->Count(), 1);
  EXPECT_EQ(Installed()->Handler()->Name(), u"Inner");
  // The host has a single ancestor: it is its own owner, apart from the program.
  host.Add(u"Host", new TfsProcVariable(u"Host", fvtVariant, u"", &host, false));
  helper->SetProg(&host);
  helper->SetValue(Variant(u"Host"));
  EXPECT_EQ(Observer()->Count(), 2);
  // The handlers belong to scripts local to this test while the button lives on in the fixture, so
  // they are unhooked before those scripts are destroyed.
  helper->ClearAllCustomEvents();
}

TEST_F(EventHelperTest, ANameThatIsNoProcedureIsRefusedAndRemovingWithoutHandlerDoesNothing) {
  for (StringView name : {u"NotAProc", u"Missing"}) {
    try {
      Assign(0, name);
      FAIL();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), u"Event handler must be a procedure");
    }
  }
  // The refusal comes before the native property is written, yet the observer for the instance has
  // already been created by then.
  EXPECT_TRUE(HasEarlierHandler());
  EXPECT_TRUE(helper->ExistObserverForInstance(&button));

  button.fOnClick = nullptr;
  // With no handler installed there is nothing to restore, and the removal must not put anything
  // into the empty property.
  Assign(0, u"0");
  EXPECT_EQ(button.fOnClick.Code, nullptr);
}

TEST_F(EventHelperTest, ObserverOfAComponentGoesWithItsComponent) {
  {
    TEventButton doomed;
    Assign(0, u"Click", &doomed);
    // For a component the helper adds a child component as a notifier, named by a fixed prefix and
    // the event name. It is destroyed together with its owner.
    ASSERT_EQ(doomed.ComponentCount(), 1);
    EXPECT_EQ(doomed.Components(0)->GetName(), u"ObServerDestroyNotifier_OnClick");
    EXPECT_TRUE(helper->ExistObserverForInstance(&doomed));
  }
  // The next assignment drops the observer of the destroyed component.
  Assign(0, u"Click");
  EXPECT_EQ(helper->GetObserver(&button, fsObjectValue(&button))->Count(), 1);
  helper->ClearAllCustomEvents();
  EXPECT_TRUE(HasEarlierHandler());
  // Clearing takes away the events but keeps the observer, and dropping removes the observer too.
  // That none is left afterwards also shows that the one for the destroyed button is gone.
  helper->DropEventsForInstance(&button);
  EXPECT_FALSE(helper->ExistObserver());
}

TEST_F(EventHelperTest, ObserverOfAnARCInstanceIsDroppedAtItsRelease) {
  InitializeKxCore();
  fakes::InstallFakeAppServices services;
  auto* eventThings = registration.AddClass(&TEventThing::StaticClassInfo(), u"", u"", true);
  eventThings->AddEvent(u"OnChange", &gNotifyEventClass);
  auto* change = static_cast<TfsEventHelper*>(eventThings->Find(u"OnChange"));
  {
    auto* thing = new TEventThing;
    // The variant now holds the object by reference count, so the test must not delete it. It is
    // freed when the last reference goes.
    Variant value = VarARCFromObject(thing);
    ASSERT_EQ(VarType(value), VarARC());
    change->SetProg(programs[0].get());
    change->SetParentValue(value);
    change->SetValue(Variant(u"Click"));
    EXPECT_TRUE(change->ExistObserverForInstance(thing));
    // The helper must not keep its parent value, so that leaving the block releases the instance
    // and thereby its observer.
    change->SetParentValue(Null());
  }
  EXPECT_FALSE(change->ExistObserver());

  // A release that comes after the member is gone finds nothing to drop.
  {
    Variant value = VarARCFromObject(new TEventThing);
    change->SetParentValue(value);
    change->SetValue(Variant(u"Click"));
    change->SetParentValue(Null());
    eventThings->AddEvent(u"OnChange", &gNotifyEventClass);  // frees the older member and its observers
    // From here on the pointer change no longer names a live member, so it may not be
    // dereferenced. The value released at the end of the block must cope with that.
    EXPECT_NE(eventThings->Find(u"OnChange"), change);
  }
  FinalizeKxCore();
}

TEST_F(EventHelperTest, ClearAllCustomEventsRestoresEarlierHandlersAndKeepsObservers) {
  TEventButton other;
  Assign(0, u"Click");
  Assign(1, u"Click");
  Assign(0, u"Click", &other);
  helper->ClearAllCustomEvents();
  EXPECT_TRUE(HasEarlierHandler());
  // This button had no handler before the script hooked it, so restoring means an empty property.
  EXPECT_EQ(other.fOnClick.Code, nullptr);
  EXPECT_TRUE(helper->ExistObserverForInstance(&button));
  EXPECT_TRUE(helper->ExistObserverForInstance(&other));
  // Dropping concerns one instance only and, unlike clearing, removes the observer itself.
  helper->DropEventsForInstance(&other);
  EXPECT_FALSE(helper->ExistObserverForInstance(&other));
}

TEST_F(EventHelperTest, ChangeObServerInstanceMovesTheKey) {
  TEventButton replacement;
  Assign(0, u"Click");
  TKxFsObserver* observer = Observer();
  // The observer keeps its identity and its chain, and only the instance it is filed under
  // changes. The test copies the property value across itself before clearing.
  helper->ChangeObServerInstance(&button, &replacement);
  EXPECT_FALSE(helper->ExistObserverForInstance(&button));
  EXPECT_TRUE(helper->ExistObserverForInstance(&replacement));
  EXPECT_EQ(helper->GetObserver(&replacement, Null()), observer);
  EXPECT_EQ(observer->Count(), 1);
  // The chain now belongs to the replacement: removing it writes the replacement's property.
  replacement.fOnClick = button.fOnClick;
  helper->ClearAllCustomEvents();
  EXPECT_TRUE(replacement.fOnClick.Data == &earlier);
}

TEST_F(EventHelperTest, AMemberWithANativeNameRestoresThatProperty) {
  // Scripts see the member as OnPress while the native property is OnClick. Installing and
  // restoring must both use the native name.
  cls->AddEvent(u"OnPress", u"OnClick", &gNotifyEventClass);
  auto* press = static_cast<TfsEventHelper*>(cls->Find(u"OnPress"));
  press->SetProg(programs[0].get());
  press->SetParentValue(fsObjectValue(&button));
  press->SetValue(Variant(u"Click"));
  EXPECT_FALSE(HasEarlierHandler());
  // Program and instance are still set from the assignment above. After the removal the member's
  // own value is empty text.
  press->SetValue(Variant(u"0"));
  EXPECT_TRUE(HasEarlierHandler());
  EXPECT_EQ(press->Value(), Variant(u""));
}

TEST_F(EventHelperTest, ReRegisteredEventReplacesTheOlderMember) {
  cls->AddEvent(u"onclick", &gNotifyEventClass);
  // Event names are compared without regard to case, so onclick takes the place of OnClick instead
  // of becoming a second member.
  EXPECT_EQ(cls->MembersCount(), 1);
  EXPECT_EQ(cls->GetMembers(0)->Name(), u"onclick");
  // The fixture's pointer referred to the replaced member, so it is set to the new one.
  helper = static_cast<TfsEventHelper*>(cls->GetMembers(0));
}

}  // namespace
}  // namespace kx
