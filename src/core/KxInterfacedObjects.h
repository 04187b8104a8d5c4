// The bases of the framework's classes that are handed around as interfaces: counted objects
// with a guarded final release, the same bound to an application context and disposable, COM
// objects with the same guard, objects that can keep themselves alive and give back the object
// behind an interface, objects without counting, and helpers that count for any class.
//
// The final release runs the object's BeforeDestruction first, while the object is whole and
// its overrides still answer; whatever must be checked or released with virtual calls at the
// end of an object's life goes there, since a C++ destructor neither sees overrides nor may
// throw. A failure there is written to the debug output as "Error in %s.ObjRelease()\r\n%s" and
// the object is kept (not deleted): reached from a Ref's destructor the failure ends there;
// DropReference lets a caller receive it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "core/KxAppServices.h"
#include "core/KxComObjects.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"
#include "platform/win/DebugOutput.h"

namespace kx {

inline constexpr StringView SObjReleaseError = u"Error in %s.ObjRelease()\r\n%s";

// Writes "Error in <AWhere>\r\n<message of the exception being handled>" to the debug output,
// as every failure that the framework swallows is reported. Call it only inside a catch block.
void DebugOutputFailure(StringView AWhere);

class IKxDisposable : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{00DF0C74-5CEF-47C5-900F-D1905C1A6FC9}");
  // Releases the references the object holds to others, breaking cycles before the last
  // reference goes. May run more than once.
  virtual void Dispose() = 0;
};

class IKxInstance : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{4ADA26F6-ACF9-11D1-950D-0000E8D78F59}");
  // The object behind the interface (not counted); dynamic_cast it to its class.
  virtual IInterface* GetInstance() = 0;
};

class IKxHeldObject : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{A700E7EB-B21A-45BD-8F98-7EE18ECFFE8D}");
  virtual void HoldSelf() = 0;
  virtual void UnholdSelf() = 0;
};

class IKxCOMObject : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{4ADA26F5-ACF9-11D1-950D-0000E8D78F59}");
  virtual TGUID GetCOMCLSID() = 0;
};

// The guarded release all counted bases share (KxGuardedRelease.h).
struct KxGuardedRelease;

// The counted base. Its release is guarded: while the final release destroys the object, a
// reference that the object's end takes and drops again neither counts down nor starts a
// second destruction (such a nested release answers 0). The destroying flag is atomic and set
// only by the release that takes the count to zero, so releases on several threads at once
// never race on it.
class TKRLInterfacedObject : public TInterfacedObject {
 public:
  TKRLInterfacedObject() = default;

  std::int32_t _Release() override;
  String ClassName() const override { return u"TKRLInterfacedObject"; }

  // "<class name> (<address as 16 upper-case hexadecimal digits>)".
  virtual String DebugText() const;
  virtual bool IsUsable() const { return true; }

  // Frees an object that no reference holds. With references left it raises EInvalidPointer
  // and keeps the object: freeing it would leave those references dangling.
  void Free();

  // The guarded release; AReraise passes a failure of the final release on to the caller.
  std::int32_t GuardedRelease(bool AReraise);

 protected:
  ~TKRLInterfacedObject() override = default;
  // The last step before deletion; see the unit's comment. Overrides call the inherited one.
  virtual void BeforeDestruction() {}
  bool Destroying() const { return fDestroying.load(); }

 private:
  friend struct KxGuardedRelease;
  std::atomic<bool> fDestroying{false};
};

// Clears the variable and drops its reference; a failure of the final release (reported and
// the object kept, as always) is raised again to the caller.
template <typename T>
void DropReference(Ref<T>& ARef) {
  T* p = ARef.Detach();
  if (p == nullptr) return;
  if constexpr (std::is_base_of_v<TKRLInterfacedObject, T>) {
    p->GuardedRelease(true);
  } else if (auto* guarded = dynamic_cast<TKRLInterfacedObject*>(static_cast<IInterface*>(p))) {
    guarded->GuardedRelease(true);
  } else {
    p->_Release();
  }
}

// A counted object bound to an application context and disposable. Its end disposes it
// (DoDispose runs again when Dispose was called before), so DoDispose must bear a second call.
class TKRLInterfacedObject2 : public TKRLInterfacedObject,
                              public IKxAppContext2,
                              public IKxAppContext,
                              public IKxDisposable {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxAppContext2, IKxAppContext, IKxDisposable)
 public:
  String ClassName() const override { return u"TKRLInterfacedObject2"; }
  void ConnectToAppContext(Ref<IKxApplicationContext> AAppContext) override;
  Ref<IKxApplicationContext> GetAppContext() override { return fAppContext; }
  void Dispose() override;

 protected:
  virtual void DoDispose() {}
  virtual void DoAppContextConnected() {}
  void BeforeDestruction() override;

 private:
  Ref<IKxApplicationContext> fAppContext;
};

// Holds one counted reference to an interface for as long as it lives.
class TKxInterfaceHolder {
 public:
  explicit TKxInterfaceHolder(IInterface* AInterface) : fInterface(AInterface) {}
  IInterface* GetInterface() const { return fInterface.get(); }

 private:
  Ref<IInterface> fInterface;
};

// The self-reference behind HoldSelf and UnholdSelf, one copy for both holding bases.
class TKxSelfHolder {
 public:
  // A new holder on ASelf first, then the previous one freed: exactly one self-reference stays.
  void Hold(IInterface* ASelf);
  // Clears the field before freeing the holder. Dropping its reference may destroy the object
  // that owns this field, so nothing of it is touched afterwards.
  void Unhold();
  bool IsHeld() const { return fHolder != nullptr; }

 private:
  std::unique_ptr<TKxInterfaceHolder> fHolder;
};

// A counted object that can keep itself alive (HoldSelf until UnholdSelf) and gives back the
// object behind its interfaces.
class TKxInterfacedObject : public TKRLInterfacedObject, public IKxHeldObject, public IKxInstance {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxHeldObject, IKxInstance)
 public:
  String ClassName() const override { return u"TKxInterfacedObject"; }
  IInterface* GetInstance() override { return static_cast<TInterfacedObject*>(this); }
  void HoldSelf() override { fHolder.Hold(static_cast<TInterfacedObject*>(this)); }
  // May destroy the object before it returns.
  void UnholdSelf() override { fHolder.Unhold(); }
  bool IsHeld() const { return fHolder.IsHeld(); }

 private:
  TKxSelfHolder fHolder;
};

// The COM object base with the guarded release of TKRLInterfacedObject.
class TKRLCOMObject : public TComObject {
 public:
  String ClassName() const override { return u"TKRLCOMObject"; }
  std::int32_t ObjAddRef() override { return TComObject::ObjAddRef(); }
  std::int32_t ObjRelease() override;
  virtual String DebugText() const;
  virtual bool IsUsable() const { return true; }
  // True when the class name is exactly AClassName (same length, same characters, same case).
  bool FastClassNameIs(StringView AClassName) const;

 protected:
  virtual void BeforeDestruction() {}

 private:
  friend struct KxGuardedRelease;
  std::atomic<bool> fDestroying{false};
};

class TKxCOMObject : public TKRLCOMObject, public IKxHeldObject, public IKxCOMObject, public IKxInstance {
  KX_IMPLEMENTS(TKRLCOMObject, IKxHeldObject, IKxCOMObject, IKxInstance)
 public:
  String ClassName() const override { return u"TKxCOMObject"; }
  IInterface* GetInstance() override { return static_cast<ISupportErrorInfo*>(this); }
  TGUID GetCOMCLSID() override;
  // The self-reference is the one the object has as a COM object.
  void HoldSelf() override { fHolder.Hold(static_cast<ISupportErrorInfo*>(this)); }
  void UnholdSelf() override { fHolder.Unhold(); }

 private:
  TKxSelfHolder fHolder;
};

// An object whose interfaces do not count: its owner frees it.
class TKxNoRefCountObject : public IInterface {
 public:
  TKxNoRefCountObject() = default;
  TKxNoRefCountObject(const TKxNoRefCountObject&) = delete;
  TKxNoRefCountObject& operator=(const TKxNoRefCountObject&) = delete;
  virtual ~TKxNoRefCountObject() = default;

  virtual String ClassName() const { return u"TKxNoRefCountObject"; }
  HRESULT QueryInterface(const TGUID& iid, void** obj) override;
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }

 protected:
  virtual bool GetInterface(const TGUID& iid, void** obj);
};

// Counting for a class that keeps its own counter.
struct TKxRefCountImplementation {
  static std::int32_t AddRef(std::atomic<std::int32_t>& ARefCount) { return ++ARefCount; }
  // Destroys AObject when the count reaches 0.
  template <typename T>
  static std::int32_t Release(T* AObject, std::atomic<std::int32_t>& ARefCount) {
    const std::int32_t r = --ARefCount;
    if (r == 0) delete AObject;
    return r;
  }
  static HRESULT QueryInterface(IInterface* AObject, const TGUID& iid, void** obj);
  static void MyNewInstance(std::atomic<std::int32_t>& ARefCount) { ARefCount = 1; }
  static void MyAfterConstruction(std::atomic<std::int32_t>& ARefCount) { --ARefCount; }
};

// No counting at all: the owner frees the object.
struct TKxNoRefCountImplementation {
  static std::int32_t AddRef() { return -1; }
  static std::int32_t Release() { return -1; }
  static HRESULT QueryInterface(IInterface* AObject, const TGUID& iid, void** obj) {
    return TKxRefCountImplementation::QueryInterface(AObject, iid, obj);
  }
};

// Dispose<T>::Now(AData): clears the variable first, then disposes the object through
// IKxDisposable (the interface-cast error when it has none); the object may be gone on return.
template <typename T>
struct Dispose {
  static void Now(Ref<T>& AData) {
    if (!AData) return;
    Ref<T> copy = std::move(AData);
    AData = nullptr;
    As<IKxDisposable>(static_cast<IInterface*>(copy.get()))->Dispose();
  }
};

}  // namespace kx
