// Script handlers on native events: a script assigns one of its procedures to an event property
// of a native object (Button.OnClick := MyClick) through the event member of the object's script
// class. The member installs an event object as the native handler; several scripts may hook the
// same event of one instance, and their event objects form a chain whose first entry is the
// installed handler and remembers the handler that was there before. Per instance and member an
// observer keeps the chain; it goes when its instance dies.
//
// Choices of this build: an event class is a class object (TfsEventClass) that makes event objects
// and names the event type; removing the first entry restores or reinstalls the property under the
// name it was installed with (the native name when one is registered), so the instance never keeps
// a freed event object as its handler; an observer moved to another instance acts on that instance
// from then on.
#pragma once

#include <memory>

#include "platform/rtl/Classes.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/TypInfo.h"
#include "script/fsClasses.h"

namespace kx {

class TfsCustomEvent;
class TfsEventHelper;
class TKxFsObServerDestroyNotify;

// An event class as a value: it makes event objects and names the event type it adapts.
class TfsEventClass {
 public:
  virtual ~TfsEventClass() = default;
  virtual String ClassName() const = 0;
  // The native event type name (empty for the base).
  virtual String GetTypeName() const { return String(); }
  virtual TfsCustomEvent* Create(TObject* AObject, TfsProcVariable* AHandler) const = 0;
};

// The class object of an event class T (T(AObject, AHandler) and a static TypeName()).
template <class T>
class TfsEventClassOf : public TfsEventClass {
 public:
  explicit TfsEventClassOf(StringView AClassName) : fClassName(AClassName) {}
  String ClassName() const override { return fClassName; }
  String GetTypeName() const override { return T::TypeName(); }
  TfsCustomEvent* Create(TObject* AObject, TfsProcVariable* AHandler) const override {
    return new T(AObject, AHandler);
  }

 private:
  String fClassName;
};

// An event object: it calls the script procedure when the native event fires. Descendants adapt
// one native event signature each; they come with the host's registrations.
class TfsCustomEvent : public TObject {
 public:
  TfsCustomEvent(TObject* AObject, TfsProcVariable* AHandler) : FHandler(AHandler), FInstance(AObject) {}
  String ClassName() const override { return u"TfsCustomEvent"; }
  // The code address of the descendant's handler method; the installed native handler is this
  // code with the event object as data.
  virtual TMethod::TCode GetMethod() const = 0;
  static String TypeName() { return String(); }

  TfsProcVariable* Handler() const { return FHandler; }
  void SetHandler(TfsProcVariable* AValue) { FHandler = AValue; }
  TObject* Instance() const { return FInstance; }
  TfsCustomEvent* Next() const { return fNext; }
  void SetNext(TfsCustomEvent* AValue) { fNext = AValue; }
  const TMethod& Original() const { return fOriginal; }
  void SetOriginal(const TMethod& AValue) { fOriginal = AValue; }

 protected:
  TfsProcVariable* FHandler;
  TObject* FInstance;
  TfsCustomEvent* fNext = nullptr;
  TMethod fOriginal;
};

// The script handlers of one instance's event: script key → event object (owned), in chain order.
class TKxFsObserver : public TStringList {
 public:
  TKxFsObserver(TObject* AInstance, TfsEventHelper* AEventHelper);
  ~TKxFsObserver() override;
  String ClassName() const override { return u"TKxFsObserver"; }

  // Takes the entry of that script out of the chain and frees its event object.
  void DeleteCustomEvent(StringView AScriptID);
  TfsCustomEvent* GetCustomevent(StringView AScriptID) const;
  // An index error of the list when there is no entry.
  TfsCustomEvent* LastEvent() const;
  TfsCustomEvent* EventAt(int AIndex) const { return static_cast<TfsCustomEvent*>(GetObject(AIndex)); }
  // The observed component is being destroyed.
  void DestroyNotifierGone();

  TObject* Instance() const { return fInstance; }
  void SetInstance(TObject* AValue) { fInstance = AValue; }
  const String& EventName() const { return fEventName; }
  void SetEventName(StringView AValue) { fEventName = String(AValue); }
  // The property name the handlers are installed under.
  const String& PropertyName() const { return fPropertyName; }
  void SetPropertyName(StringView AValue) { fPropertyName = String(AValue); }
  TfsEventHelper* EventHelper() const { return fEventHelper; }
  TKxFsObServerDestroyNotify* DestroyNotifier() const { return fDestroyNotifier; }
  void SetDestroyNotifier(TKxFsObServerDestroyNotify* AValue) { fDestroyNotifier = AValue; }

 private:
  void SetInstanceHandler(const TMethod& AMethod) const;

  TObject* fInstance;
  String fEventName;
  String fPropertyName;
  TfsEventHelper* fEventHelper;
  TKxFsObServerDestroyNotify* fDestroyNotifier = nullptr;
};

// Owned by the observed component, so it is destroyed with it and tells its observer.
class TKxFsObServerDestroyNotify : public TComponent {
 public:
  explicit TKxFsObServerDestroyNotify(TComponent* AOwner) : TComponent(AOwner) {}
  ~TKxFsObServerDestroyNotify() override;
  String ClassName() const override { return u"TKxFsObServerDestroyNotify"; }
  TKxFsObserver* ObServer() const { return fObServer; }
  void SetObServer(TKxFsObserver* AValue) { fObServer = AValue; }

 private:
  TKxFsObserver* fObServer = nullptr;
};

// The event member of a script class.
class TfsEventHelper : public TfsCustomHelper {
 public:
  TfsEventHelper(StringView AName, StringView AOriginalName, TfsEventClass* AEvent);
  ~TfsEventHelper() override;
  String ClassName() const override { return u"TfsEventHelper"; }
  // The empty string.
  Variant GetValue() override;
  // A procedure's name assigns the current script's handler; "0" removes it.
  void SetValue(const Variant& AValue) override;

  TKxFsObserver* GetObserver(TObject* AInstance, const Variant& AInstanceValue);
  void DropEventsForInstance(TObject* AInstance);
  void ClearAllCustomEvents();
  bool ExistObserver() const { return FObservers.Count() > 0; }
  bool ExistObserverForInstance(TObject* AInstance) const;
  void ChangeObServerInstance(TObject* AOldInstance, TObject* ANewInstance);
  // An observer whose instance has been destroyed; it is freed on the next GetObserver or
  // ClearAllCustomEvents.
  void AddToDeleteList(TKxFsObserver* AObserver);

  TfsEventClass* Event() const { return FEvent; }
  TClass ClassRef() const { return FClassRef; }
  void SetClassRef(TClass AValue) { FClassRef = AValue; }
  const String& OriginalName() const { return fOriginalName; }

 private:
  void DropDeleted();
  String PropertyName() const;
  String ScriptKey() const;

  TClass FClassRef = nullptr;
  TfsEventClass* FEvent;
  TStringList FObservers;
  TStringList FDeleteList;
  String fOriginalName;
  std::shared_ptr<bool> fAlive;  // what a release notice of an ARC instance checks first
};

}  // namespace kx
