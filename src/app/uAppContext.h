// The application context, the framework's service registry: an extension is registered under the
// GUID of the interface callers ask for, initialised on its first lookup once the extensions it
// depends on are found, and disposed with the context. A child context answers what it does not
// hold from its parent. The process's root context is made by InitializeAppContext and reached
// through ApplicationContext() (core/KxAppServices.h).
//
// Choices where the original leaves things open or relies on its platform:
// - The GUID of IKxStyle is the build's own; the original's is not known.
// - The context's lock is held while an extension initialises: DoInitialize (and the dependency
//   lookups it triggers) runs under the lock of the context that found the extension, so a
//   DoInitialize that waits for another thread using the same context deadlocks.
// - Unregistered slots of the extension list stay as nil entries, so indexes keep their meaning.
// Sound where the original was not: a registered object that is no extension stops the disposal
// with the interface-cast error, as in the original, but the context still releases what it holds
// instead of staying half disposed (and alive through its extensions' references).
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "core/KxAppServices.h"
#include "core/KxCollections.h"
#include "core/KxInterfacedObjects.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"

namespace kx {

inline constexpr StringView SAppContextExtensionNotRegistered = u"Doplnok %s nie je zaregistrovaný.";
inline constexpr StringView SAppContextExtensionAlreadyRegistered = u"Doplnok %s je už zaregistrovaný.";
inline constexpr StringView SAppContextExtensionInParentContext = u"Doplnok %s obsahuje rodičovský kontext.";
inline constexpr StringView SAppContextDependenceNotFound = u"Inicializácia vyžaduje doplnok %s.";
inline constexpr StringView SAppContextDisposed =
    u"Operácia nie je vykonateľná, pretože inštancia už uvoľnila svoje zdroje!";

KX_EXCEPTION_CLASS(EApplicationContext, Exception);
KX_EXCEPTION_CLASS(EApplicationContextDependenceNotFound, EApplicationContext);

class IKxApplicationContextInternals : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{61953AAC-207F-4A23-9FA8-0BEA9EE7AD8D}");
  virtual void Register(const TGUID& AIID, const Ref<IInterface>& AExtension) = 0;
  virtual void Unregister(const TGUID& AIID, bool ADispose) = 0;
  // The parent keeps no reference to its children.
  virtual Ref<IKxApplicationContext> CreateChild() = 0;
  // Raises when this context or an ancestor holds AIID; the root is examined first.
  virtual void CheckNotRegistered(const TGUID& AIID) = 0;
};

class IKxApplicationContextExtensionInternals : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{B9ABED0A-3BE6-4F5B-A26F-A8076FBDC3C7}");
  virtual bool GetInitialized() = 0;
  // True only for the call that actually initialised the extension.
  virtual bool Init(const Ref<IKxApplicationContext>& AAppContext) = 0;
};

class TKxApplicationContext : public TKRLInterfacedObject,
                              public IKxStyle,
                              public IKxDisposable,
                              public IKxApplicationContextInternals,
                              public IKxApplicationContext {
 public:
  explicit TKxApplicationContext(Ref<IKxApplicationContext> AParent);
  String ClassName() const override { return u"TKxApplicationContext"; }

  // The context's own interfaces first, then the extension registered under iid (here or in an
  // ancestor), initialised on the way.
  HRESULT QueryInterface(const TGUID& iid, void** obj) override;
  std::int32_t _AddRef() override { return TKRLInterfacedObject::_AddRef(); }
  std::int32_t _Release() override { return TKRLInterfacedObject::_Release(); }

  void GetExtension(const TGUID& AIID, void** AExtension) override;
  bool TryGetExtension(const TGUID& AIID, void** AExtension) override;
  HRESULT QueryExtension(const TGUID& AIID, void** AExtension) override;

  void Register(const TGUID& AIID, const Ref<IInterface>& AExtension) override;
  void Unregister(const TGUID& AIID, bool ADispose) override;
  Ref<IKxApplicationContext> CreateChild() override;
  void CheckNotRegistered(const TGUID& AIID) override;

  // The initialised extensions in reverse order of their initialisation, then every registered
  // one in reverse order of registration (so the initialised ones twice); then the parent goes.
  void Dispose() override;

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override;
  // The last reference runs the disposal again, for a context nobody disposed.
  void BeforeDestruction() override;

 private:
  HRESULT Lookup(const TGUID& AIID, void** AExtension);
  void DisposeEntry(const Ref<IInterface>& AEntry);
  void RunDispose();
  void ReleaseAll();

  std::vector<Ref<IInterface>> fExtensions;
  Ref<IKxDictionary<TGUID, std::int32_t>> fIIDs;
  Ref<IKxApplicationContext> fParent;
  Ref<IKxApplicationContextInternals> fParentInternals;
  std::recursive_mutex fLock;
  std::vector<Ref<IKxApplicationContextExtensionInternals>> fInitOrder;
  std::atomic<bool> fDisposed{false};
};

// The base of every context service.
class TKxApplicationContextExtension : public TKRLInterfacedObject,
                                       public IKxDisposable,
                                       public IKxApplicationContextExtensionInternals,
                                       public IKxApplicationContextExtension {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxDisposable, IKxApplicationContextExtensionInternals,
                IKxApplicationContextExtension)
 public:
  TKxApplicationContextExtension() = default;
  String ClassName() const override { return u"TKxApplicationContextExtension"; }

  bool GetInitialized() override { return fIntialized; }
  bool Init(const Ref<IKxApplicationContext>& AAppContext) override;
  void Lock() override { fLock.lock(); }
  void Unlock() override { fLock.unlock(); }
  // Runs DoFinalize and forgets the context; it may run more than once.
  void Dispose() override;

  // The context that initialised the extension; nil before that and after Dispose.
  Ref<IKxApplicationContext> AppContext() const { return fAppContext; }

 protected:
  // Once, after the dependency check, under the lock of the context that found the extension.
  virtual void DoInitialize() {}
  // Releases what the extension holds and sets its fields to nil, so that a second run does nothing.
  virtual void DoFinalize() {}
  // Adds the braced GUID text of every extension that must be obtainable before this one.
  virtual void GetDependencies(TStrings& AList) { (void)AList; }

 private:
  std::atomic<bool> fIntialized{false};
  Ref<IKxApplicationContext> fAppContext;
  std::recursive_mutex fLock;
};

// Creates and disposes the process's root context (ApplicationContext()).
void InitializeAppContext();
void FinalizeAppContext();

}  // namespace kx
