/*
 * Connects script procedures to the event properties of native objects. Assigning a procedure name
 * through TfsEventHelper::SetValue finds or makes an observer for the instance, which holds a
 * chain of events, one per script key; the first remembers the handler that was there before.
 * Assigning "0" takes the script's event out again and, when it was the last, restores that
 * handler. Observers are keyed by instance address, so they have to go when the instance does: ARC
 * objects report their release and drop theirs at once, components queue theirs for DropDeleted.
 */
#include "script/fsEvents.h"

#include <vector>

#include "core/uKRLScripting.h"
#include "platform/rtl/Format.h"
#include "script/fsScript.h"
#include "script/fsTools.h"

namespace kx {

namespace fs_events {

// The key is the address as decimal text, so it identifies an object only while that object lives.
String KeyOf(const void* APointer) {
  return IntToStr(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(APointer)));
}

}  // namespace fs_events

// ---- TKxFsObserver ----

TKxFsObserver::TKxFsObserver(TObject* AInstance, TfsEventHelper* AEventHelper)
    : fInstance(AInstance), fEventHelper(AEventHelper) {}

// The events are owned here; each slot is cleared before its entry is deleted, so the list does
// not hold a freed pointer. The instance's property is left alone.
TKxFsObserver::~TKxFsObserver() {
  while (Count() > 0) {
    delete EventAt(0);
    PutObject(0, nullptr);
    Delete(0);
  }
  // Unhooks the notifier, whose destructor would otherwise call back into this freed observer.
  if (fDestroyNotifier != nullptr) fDestroyNotifier->SetObServer(nullptr);
}

// A property name unknown to the instance is silently ignored.
void TKxFsObserver::SetInstanceHandler(const TMethod& AMethod) const {
  if (PPropInfo prop = GetPropInfo(fInstance, fPropertyName)) SetMethodProp(fInstance, prop, AMethod);
}

// With events A, B, C, removing B links A to C and leaves the property alone. Removing A passes
// its original handler to B and installs B. Removing the sole event puts the original handler
// back.
void TKxFsObserver::DeleteCustomEvent(StringView AScriptID) {
  const int index = IndexOf(AScriptID);
  if (index < 0) return;
  TfsCustomEvent* event = EventAt(index);
  if (index > 0) {
    EventAt(index - 1)->SetNext(index + 1 < Count() ? EventAt(index + 1) : nullptr);
  } else if (Count() == 1) {
    if (event != nullptr) SetInstanceHandler(event->Original());
  } else {
    TfsCustomEvent* next = EventAt(1);
    if (event != nullptr) next->SetOriginal(event->Original());
    SetInstanceHandler(TMethod{next->GetMethod(), next});
  }
  // Freed last, once neither the chain nor the property has been left pointing to it.
  delete event;
  Delete(index);
}

TfsCustomEvent* TKxFsObserver::GetCustomevent(StringView AScriptID) const {
  const int index = IndexOf(AScriptID);
  return index < 0 ? nullptr : EventAt(index);
}

// Needs at least one event; SetValue calls it only when Count() is not 0.
TfsCustomEvent* TKxFsObserver::LastEvent() const { return EventAt(Count() - 1); }

void TKxFsObserver::DestroyNotifierGone() {
  // The notifier is already being destroyed, so the observer's destructor must not reach for it.
  // The observer itself is only queued and is freed by the next DropDeleted.
  fDestroyNotifier = nullptr;
  fEventHelper->AddToDeleteList(this);
}

// ---- TKxFsObServerDestroyNotify ----

TKxFsObServerDestroyNotify::~TKxFsObServerDestroyNotify() {
  if (fObServer != nullptr) fObServer->DestroyNotifierGone();
}

// ---- TfsEventHelper ----

TfsEventHelper::TfsEventHelper(StringView AName, StringView AOriginalName, TfsEventClass* AEvent)
    : TfsCustomHelper(AName, fvtString, u""),
      FEvent(AEvent),
      fOriginalName(AOriginalName),
      fAlive(std::make_shared<bool>(true)) {}

// Observers queued by DestroyNotifierGone are still listed in FObservers, so this loop frees them
// too.
TfsEventHelper::~TfsEventHelper() {
  while (FObservers.Count() > 0) {
    delete static_cast<TKxFsObserver*>(FObservers.GetObject(0));
    FObservers.Delete(0);
  }
}

Variant TfsEventHelper::GetValue() { return Variant(String()); }

String TfsEventHelper::PropertyName() const { return Trim(fOriginalName).empty() ? FName : fOriginalName; }

// Takes the third script from the root end of the parent chain, so everything nested below it
// shares one key. With the chain P, A, B, Root the index is 4 - 3 = 1, which is A; with fewer than
// three scripts it is the program itself.
String TfsEventHelper::ScriptKey() const {
  std::vector<const TfsScript*> chain;
  for (const TfsScript* s = FProgram; s != nullptr; s = s->Parent()) chain.push_back(s);
  const TfsScript* owner = chain.size() < 3 ? FProgram : chain[chain.size() - 3];
  return fs_events::KeyOf(owner);
}

void TfsEventHelper::SetValue(const Variant& AValue) {
  TObject* instance = Instance();
  if (instance == nullptr) return;
  PPropInfo prop = GetPropInfo(instance, PropertyName());
  if (prop == nullptr) throw EPropertyError(Format(SUnknownProperty, {PropertyName()}));
  // Read before anything changes, because the first event has to remember this handler as its
  // original.
  const TMethod current = GetMethodProp(instance, prop);
  const String key = ScriptKey();
  const String text = VarToStr(AValue);

  if (text != u"0") {
    TKxFsObserver* observer = GetObserver(instance, FParentValue);
    auto* handler = dynamic_cast<TfsProcVariable*>(FProgram != nullptr ? FProgram->Find(text) : nullptr);
    if (handler == nullptr) throw Exception(SEventError);
    auto append = [&] {
      TfsCustomEvent* event = FEvent->Create(instance, handler);
      if (observer->Count() == 0) {
        event->SetOriginal(current);
      } else {
        // Linked before AddObject; afterwards LastEvent would be the new event, linked to itself.
        observer->LastEvent()->SetNext(event);
      }
      observer->AddObject(key, event);
      return event;
    };
    // An empty property or a new observer needs the event installed directly; otherwise the
    // property stays as it is and the event is reached through the chain.
    if (current.Code == nullptr || current.Data == nullptr || observer->Count() == 0) {
      TfsCustomEvent* event = append();
      SetMethodProp(instance, prop, TMethod{event->GetMethod(), event});
    } else if (TfsCustomEvent* own = observer->GetCustomevent(key)) {
      // A second assignment from the same script swaps the handler, keeping one event and its
      // place in the chain.
      own->SetHandler(handler);
    } else {
      append();
    }
    return;
  }
  // The check for an observer comes first because GetObserver would create one just to remove
  // nothing from it.
  if (current.Code == nullptr || current.Data == nullptr || !ExistObserverForInstance(instance)) return;
  TKxFsObserver* observer = GetObserver(instance, FParentValue);
  observer->DeleteCustomEvent(key);
}

void TfsEventHelper::DropDeleted() {
  while (FDeleteList.Count() > 0) {
    auto* observer = static_cast<TKxFsObserver*>(FDeleteList.GetObject(0));
    // Looked up by pointer and unlisted before it is freed, so no key still leads to it.
    const int index = FObservers.IndexOfObject(observer);
    if (index >= 0) FObservers.Delete(index);
    delete observer;
    FDeleteList.Delete(0);
  }
}

void TfsEventHelper::AddToDeleteList(TKxFsObserver* AObserver) { FDeleteList.AddObject(u"", AObserver); }

TKxFsObserver* TfsEventHelper::GetObserver(TObject* AInstance, const Variant& AInstanceValue) {
  // Has to precede the lookup: a new instance can get the address of a destroyed one and would
  // find its old observer.
  DropDeleted();
  const String key = fs_events::KeyOf(AInstance);
  const int index = FObservers.IndexOf(key);
  if (index >= 0) return static_cast<TKxFsObserver*>(FObservers.GetObject(index));

  // Held by the unique_ptr until the list has it, so an exception on the way frees it and unhooks
  // the notifier.
  auto observer = std::make_unique<TKxFsObserver>(AInstance, this);
  if (auto* component = dynamic_cast<TComponent*>(AInstance)) {
    // The notifier is created with the component as its owner, so it is destroyed along with it
    // and reports that to the observer.
    auto* notifier = new TKxFsObServerDestroyNotify(component);
    notifier->SetObServer(observer.get());
    observer->SetDestroyNotifier(notifier);
    notifier->SetName(u"ObServerDestroyNotifier_" + FName);
  } else if (VarARC() != 0 && VarType(AInstanceValue) == VarARC()) {
    // The member may go before the instance: the release then finds nothing to drop.
    std::weak_ptr<bool> alive = fAlive;
    VarARCAttachObserver(AInstanceValue, [this, alive](TObject* AReleased) {
      if (!alive.expired()) DropEventsForInstance(AReleased);
    });
  }
  observer->SetEventName(FName);
  observer->SetPropertyName(PropertyName());
  FObservers.AddObject(key, observer.get());
  return observer.release();
}

void TfsEventHelper::DropEventsForInstance(TObject* AInstance) {
  const int index = FObservers.IndexOf(fs_events::KeyOf(AInstance));
  if (index < 0) return;
  auto* observer = static_cast<TKxFsObserver*>(FObservers.GetObject(index));
  FObservers.Delete(index);
  // A waiting entry has to go as well, or DropDeleted would free the observer a second time.
  const int waiting = FDeleteList.IndexOfObject(observer);
  if (waiting >= 0) FDeleteList.Delete(waiting);
  delete observer;
}

void TfsEventHelper::ClearAllCustomEvents() {
  // Queued observers go first, since their instances are gone and DeleteCustomEvent may write to
  // the instance.
  DropDeleted();
  for (int i = 0; i < FObservers.Count(); ++i) {
    auto* observer = static_cast<TKxFsObserver*>(FObservers.GetObject(i));
    // Goes from the tail: of three events, 2 and 1 are just unlinked, then 0 restores the original
    // handler. The observers stay, empty.
    for (int j = observer->Count() - 1; j >= 0; --j) observer->DeleteCustomEvent(observer->Get(j));
  }
}

bool TfsEventHelper::ExistObserverForInstance(TObject* AInstance) const {
  return FObservers.IndexOf(fs_events::KeyOf(AInstance)) >= 0;
}

// The key is made from the address, so key and instance pointer have to change together; an
// unknown old instance is ignored.
void TfsEventHelper::ChangeObServerInstance(TObject* AOldInstance, TObject* ANewInstance) {
  const int index = FObservers.IndexOf(fs_events::KeyOf(AOldInstance));
  if (index < 0) return;
  FObservers.Put(index, fs_events::KeyOf(ANewInstance));
  static_cast<TKxFsObserver*>(FObservers.GetObject(index))->SetInstance(ANewInstance);
}

}  // namespace kx
