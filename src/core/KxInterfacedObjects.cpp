/*
 * Ends the lives of counted objects and reports failures on the way. A release goes through
 * KxGuardedRelease with the object's own counter; at zero BeforeDestruction runs, which for
 * context-bound objects means Dispose, and deletion follows only when it returns normally. The
 * classes without counting only answer interface queries here.
 */
#include "core/KxInterfacedObjects.h"

#include <mutex>

#include "core/KxGuardedRelease.h"
#include "platform/rtl/Format.h"

namespace kx {

namespace kx_interfaced_objects {
// The message of whatever the final release raised, for the debug output.
String CurrentExceptionMessage() {
  try {
    // Rethrows the exception being handled so that its type picks the handler below; with none
    // active this ends the process through std::terminate.
    throw;
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return Utf8ToString(e.what());
  } catch (...) {
    return String();
  }
}

void ReportReleaseFailure(StringView AClassName) {
  DebugOutput(Format(SObjReleaseError, {AClassName, CurrentExceptionMessage()}));
}
}  // namespace kx_interfaced_objects

void DebugOutputFailure(StringView AWhere) {
  DebugOutput(Format(u"Error in %s\r\n%s", {AWhere, kx_interfaced_objects::CurrentExceptionMessage()}));
}

// ---- TKRLInterfacedObject ----

std::int32_t TKRLInterfacedObject::_Release() { return GuardedRelease(false); }

std::int32_t TKRLInterfacedObject::GuardedRelease(bool AReraise) {
  return KxGuardedRelease::Release(this, refCount_, AReraise);
}

void TKRLInterfacedObject::Free() {
  // An object kept after a failed end has count 0, so it passes this check and its end can be
  // tried again.
  if (refCount_.load() != 0) throw EInvalidPointer(SInvalidPointer);
  // No release has set the flag on this path. Without it, a reference taken and dropped in
  // BeforeDestruction would move the count 0, 1, 0 and start a second destruction.
  fDestroying.store(true);
  KxGuardedRelease::Destroy(this, true);
}

String TKRLInterfacedObject::DebugText() const {
  return Format(u"%s (%p)", {ClassName(), static_cast<const void*>(this)});
}

// ---- TKRLInterfacedObject2 ----

void TKRLInterfacedObject2::ConnectToAppContext(Ref<IKxApplicationContext> AAppContext) {
  fAppContext = std::move(AAppContext);
  DoAppContextConnected();
}

void TKRLInterfacedObject2::Dispose() {
  // Runs while fAppContext is still set, so an override can use the context for its clean-up.
  DoDispose();
  fAppContext = nullptr;
}

void TKRLInterfacedObject2::BeforeDestruction() {
  Dispose();
  TKRLInterfacedObject::BeforeDestruction();
}

// ---- TKxSelfHolder ----

void TKxSelfHolder::Hold(IInterface* ASelf) {
  std::unique_ptr<TKxInterfaceHolder> previous = std::move(fHolder);
  fHolder = std::make_unique<TKxInterfaceHolder>(ASelf);
  // Freed last: if the old holder has the only reference, the count goes 1, 2, 1 and never touches
  // 0.
  previous.reset();
}

void TKxSelfHolder::Unhold() {
  if (!fHolder) return;
  std::unique_ptr<TKxInterfaceHolder> holder = std::move(fHolder);
  holder.reset();  // may destroy the owner of this field: nothing of it is touched afterwards
}

// ---- TKRLCOMObject ----

std::int32_t TKRLCOMObject::ObjRelease() { return KxGuardedRelease::Release(this, FRefCount, false); }

String TKRLCOMObject::DebugText() const {
  return Format(u"%s (%p)", {ClassName(), static_cast<const void*>(this)});
}

bool TKRLCOMObject::FastClassNameIs(StringView AClassName) const {
  const String name = ClassName();
  return name.size() == AClassName.size() && name == AClassName;
}

// ---- TKxCOMObject ----

TGUID TKxCOMObject::GetCOMCLSID() { return Factory() ? Factory()->ClassID() : TGUID{}; }

// ---- objects and classes without counting ----

HRESULT TKxNoRefCountObject::QueryInterface(const TGUID& iid, void** obj) {
  if (obj == nullptr) return E_NOINTERFACE;
  *obj = nullptr;
  return GetInterface(iid, obj) ? S_OK : E_NOINTERFACE;
}

bool TKxNoRefCountObject::GetInterface(const TGUID& iid, void** obj) {
  if (iid == IInterface::IID) {
    *obj = static_cast<IInterface*>(this);
    return true;
  }
  return false;
}

HRESULT TKxRefCountImplementation::QueryInterface(IInterface* AObject, const TGUID& iid, void** obj) {
  if (obj == nullptr) return E_NOINTERFACE;
  *obj = nullptr;
  // A success that leaves the pointer null counts as not supported.
  if (AObject != nullptr && AObject->QueryInterface(iid, obj) == S_OK && *obj != nullptr) return S_OK;
  *obj = nullptr;
  return E_NOINTERFACE;
}

}  // namespace kx
