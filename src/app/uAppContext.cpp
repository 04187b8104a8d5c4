/*
 * Keeps services by interface GUID, initialises each on the first lookup that reaches it, and
 * tears them down in dependency order. fIIDs maps a GUID to a slot of fExtensions; fInitOrder
 * records the order in which Init succeeded, which disposal walks backwards. The lookup methods
 * end in Lookup, which passes a miss to the parent. Init calls back into the same context for its
 * dependencies, so the lock has to be recursive.
 */
#include "app/uAppContext.h"

#include <algorithm>
#include <utility>

#include "core/iKRLBuffers.h"
#include "platform/rtl/Format.h"

namespace kx {

namespace {

String GuidText(const TGUID& AIID) { return KRLGuid::ToString(AIID); }

}  // namespace

// --- TKxApplicationContext ----------------------------------------------------------------------

TKxApplicationContext::TKxApplicationContext(Ref<IKxApplicationContext> AParent)
    : fIIDs(CFxDictionaryFactory<TGUID, std::int32_t>::New()), fParent(std::move(AParent)) {
  if (fParent) fParentInternals = As<IKxApplicationContextInternals>(fParent);
}

bool TKxApplicationContext::GetInterface(const TGUID& iid, void** obj) {
  return FindInterface<TKxApplicationContext, IKxStyle, IKxDisposable, IKxApplicationContextInternals,
                       IKxApplicationContext>(this, iid, obj) ||
         TKRLInterfacedObject::GetInterface(iid, obj);
}

HRESULT TKxApplicationContext::QueryInterface(const TGUID& iid, void** obj) {
  if (TKRLInterfacedObject::QueryInterface(iid, obj) == S_OK) return S_OK;
  if (obj == nullptr) return E_NOINTERFACE;
  return Lookup(iid, obj);
}

HRESULT TKxApplicationContext::Lookup(const TGUID& AIID, void** AExtension) {
  *AExtension = nullptr;
  Ref<IKxApplicationContext> parent;
  {
    std::lock_guard<std::recursive_mutex> guard(fLock);
    std::int32_t index = -1;
    if (fIIDs && fIIDs->TryGetValue(AIID, index)) {
      // A counted copy rather than a reference into the vector, because Init may register more
      // extensions and make the vector reallocate.
      Ref<IInterface> extension = fExtensions[static_cast<std::size_t>(index)];
      Ref<IKxApplicationContextExtensionInternals> internals = As<IKxApplicationContextExtensionInternals>(extension);
      // Init receives the context that holds the extension, not the child that was asked, so
      // dependencies must be found here or in an ancestor. Nested lookups push first: when A
      // depends on B, fInitOrder becomes B, A.
      if (internals->Init(Ref<IKxApplicationContext>(static_cast<IKxApplicationContext*>(this))))
        fInitOrder.push_back(internals);
      // Whatever the extension answers: one registered under an interface it lacks gives
      // E_NOINTERFACE, and the parent is not asked.
      return extension->QueryInterface(AIID, AExtension);
    }
    parent = fParent;
  }
  if (parent) return parent->QueryExtension(AIID, AExtension);
  return E_NOINTERFACE;
}

HRESULT TKxApplicationContext::QueryExtension(const TGUID& AIID, void** AExtension) { return Lookup(AIID, AExtension); }

bool TKxApplicationContext::TryGetExtension(const TGUID& AIID, void** AExtension) {
  return QueryExtension(AIID, AExtension) == S_OK;
}

void TKxApplicationContext::GetExtension(const TGUID& AIID, void** AExtension) {
  if (QueryExtension(AIID, AExtension) != S_OK)
    throw EApplicationContext(SAppContextExtensionNotRegistered, {GuidText(AIID)});
}

void TKxApplicationContext::Register(const TGUID& AIID, const Ref<IInterface>& AExtension) {
  if (fDisposed) throw EApplicationContext(SAppContextDisposed);
  if (Ref<IKxApplicationContextInternals> parent = fParentInternals) parent->CheckNotRegistered(AIID);
  std::lock_guard<std::recursive_mutex> guard(fLock);
  fExtensions.push_back(AExtension);
  // Slots are not reused: after three registrations and the removal of the second, the next index
  // is 3. If Add fails, the new slot is still the last, so erasing it shifts no other index.
  const std::size_t index = fExtensions.size() - 1;
  try {
    fIIDs->Add(AIID, static_cast<std::int32_t>(index));
  } catch (const EListError&) {
    fExtensions.erase(fExtensions.begin() + static_cast<std::ptrdiff_t>(index));
    throw EApplicationContext(SAppContextExtensionAlreadyRegistered, {GuidText(AIID)});
  } catch (...) {
    fExtensions.erase(fExtensions.begin() + static_cast<std::ptrdiff_t>(index));
    throw;
  }
}

void TKxApplicationContext::CheckNotRegistered(const TGUID& AIID) {
  if (Ref<IKxApplicationContextInternals> parent = fParentInternals) parent->CheckNotRegistered(AIID);
  std::lock_guard<std::recursive_mutex> guard(fLock);
  if (fIIDs && fIIDs->ContainsKey(AIID))
    throw EApplicationContext(SAppContextExtensionInParentContext, {GuidText(AIID)});
}

void TKxApplicationContext::Unregister(const TGUID& AIID, bool ADispose) {
  if (fDisposed) throw EApplicationContext(SAppContextDisposed);
  Ref<IKxApplicationContextExtensionInternals> removed;
  {
    std::lock_guard<std::recursive_mutex> guard(fLock);
    std::int32_t index = -1;
    if (!fIIDs->TryGetValue(AIID, index)) return;
    // The entry leaves the map, its slot and fInitOrder together, so the context's own disposal
    // does not reach it again.
    fIIDs->Remove(AIID);
    Ref<IInterface>& slot = fExtensions[static_cast<std::size_t>(index)];
    removed = As<IKxApplicationContextExtensionInternals>(slot);
    slot = nullptr;
    auto it = std::find(fInitOrder.begin(), fInitOrder.end(), removed);
    if (it != fInitOrder.end()) fInitOrder.erase(it);
  }
  // Runs after the guard's scope, on the reference kept in removed, when the GUID no longer
  // resolves in this context.
  if (ADispose && removed) As<IKxDisposable>(removed)->Dispose();
}

Ref<IKxApplicationContext> TKxApplicationContext::CreateChild() {
  return MakeRef<TKxApplicationContext>(Ref<IKxApplicationContext>(static_cast<IKxApplicationContext*>(this)));
}

void TKxApplicationContext::DisposeEntry(const Ref<IInterface>& AEntry) {
  Ref<IKxApplicationContextExtensionInternals> internals = As<IKxApplicationContextExtensionInternals>(AEntry);
  // A failing Dispose is swallowed so that the remaining entries still get theirs; the cast stays
  // outside the try, so its error reaches RunDispose.
  try {
    As<IKxDisposable>(internals)->Dispose();
  } catch (...) {
  }
}

void TKxApplicationContext::RunDispose() {
  fDisposed = true;
  {
    std::lock_guard<std::recursive_mutex> guard(fLock);
    try {
      // With A depending on B and registered A, B, this pass runs A, B and the second runs B, A.
      // The map is cleared only in between, so finalisers here can still look up their
      // dependencies. The second pass also reaches extensions that were never initialised, which
      // DoFinalize must allow for.
      for (std::size_t i = fInitOrder.size(); i-- > 0;) DisposeEntry(fInitOrder[i]);
      if (fIIDs) fIIDs->Clear();
      fInitOrder.clear();
      for (std::size_t i = fExtensions.size(); i-- > 0;)
        if (fExtensions[i]) DisposeEntry(fExtensions[i]);
    } catch (...) {
      // An entry that is no extension stops the disposal with the interface-cast error; the
      // context still lets go of everything, so that it is not left half disposed.
      ReleaseAll();
      throw;
    }
  }
  ReleaseAll();
}

void TKxApplicationContext::ReleaseAll() {
  {
    std::lock_guard<std::recursive_mutex> guard(fLock);
    if (fIIDs) fIIDs->Clear();
    fInitOrder.clear();
    fExtensions.clear();
  }
  fParentInternals = nullptr;
  fParent = nullptr;
}

void TKxApplicationContext::Dispose() { RunDispose(); }

void TKxApplicationContext::BeforeDestruction() {
  RunDispose();
  TKRLInterfacedObject::BeforeDestruction();
}

// --- TKxApplicationContextExtension ---------------------------------------------------------------

bool TKxApplicationContextExtension::Init(const Ref<IKxApplicationContext>& AAppContext) {
  if (fIntialized) return false;
  fAppContext = AAppContext;
  TStringList dependencies;
  GetDependencies(dependencies);
  for (int i = 0; i < dependencies.Count(); ++i) {
    const TGUID iid = KRLGuid::ToGuid(dependencies.Get(i));
    void* found = nullptr;
    if (!fAppContext->TryGetExtension(iid, &found))
      throw EApplicationContextDependenceNotFound(SAppContextDependenceNotFound, {GuidText(iid)});
    // Only presence matters, so the reference added by the lookup is given back.
    static_cast<IInterface*>(found)->_Release();
  }
  DoInitialize();
  // Set last: when a dependency is missing or DoInitialize throws, the flag stays false and the
  // next lookup tries again.
  fIntialized = true;
  return true;
}

void TKxApplicationContextExtension::Dispose() {
  DoFinalize();
  // Breaks the reference cycle between context and extension. fIntialized stays true, so a
  // disposed extension is not initialised again.
  fAppContext = nullptr;
}

// --- The root context -------------------------------------------------------------------------------

void InitializeAppContext() { SetApplicationContext(MakeRef<TKxApplicationContext>(nullptr)); }

void FinalizeAppContext() {
  // The style reference holds a context of the project under the root: it goes first.
  SetStyleContext(nullptr);
  Ref<IKxApplicationContext> root = ApplicationContext();
  if (!root) return;
  // The root stays reachable through ApplicationContext() while its extensions finalise, and is
  // cleared only afterwards.
  As<IKxDisposable>(root)->Dispose();
  SetApplicationContext(nullptr);
}

}  // namespace kx
