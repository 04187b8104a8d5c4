/*
 * Implements the counted COM object base, the factories that build such objects and the linked
 * list that records the factories. A factory links itself into the process-wide list when
 * constructed and unlinks itself when destroyed, so the list holds plain pointers and owns
 * nothing. CreateInstance runs the factory's New function, which leads to TComObject::Setup, and
 * then asks the new object for the wanted interface. An object with a controller sends its public
 * interface calls there, while the Obj-prefixed methods work on the object itself.
 */
#include "core/KxComObjects.h"

#include <mutex>

#include "platform/rtl/Format.h"

namespace kx {

namespace kx_com_objects {
String OleSysErrorText(StringView message, HRESULT errorCode) {
  // The cast to unsigned makes a negative code print as its hex form: E_NOTIMPL gives "OLE error
  // 80004001".
  if (!message.empty()) return String(message);
  // Linux keeps no system message table for HRESULTs: the fallback text is the only one.
  return Format(SOleError, {static_cast<unsigned>(errorCode)});
}
}  // namespace kx_com_objects

EOleSysError::EOleSysError(StringView message, HRESULT errorCode, int helpContext)
    : EOleError(kx_com_objects::OleSysErrorText(message, errorCode), helpContext), errorCode_(errorCode) {}

// ---- TComObject ----

void TComObject::Setup(TComObjectFactory* AFactory, IInterface* AController, bool ALookUpFactory) {
  FNonCountedObject = ALookUpFactory;
  // A lookup ignores AFactory and throws before Initialize if the class is not listed. Setup runs
  // after construction, so ClassName() here already answers for the descendant.
  FFactory = ALookUpFactory ? ComClassManager().GetFactoryFromClass(ClassName()) : AFactory;
  FController = AController;
  // Initialize may hand out and drop references to the object; the construction count keeps
  // such a drop from destroying it half made.
  FRefCount = 1;
  try {
    Initialize();
  } catch (...) {
    // The creating template deletes the object itself on this path, without going through
    // ObjRelease.
    FRefCount = 0;
    throw;
  }
  // A plain decrement, because ObjRelease would delete the object on reaching 0. The caller gets
  // it with no reference of its own and must take the first one.
  --FRefCount;
}

bool TComObject::GetInterface(const TGUID& iid, void** obj) { return FindInterface<TComObject, ISupportErrorInfo>(this, iid, obj); }

HRESULT TComObject::ObjQueryInterface(const TGUID& iid, void** obj) {
  if (obj == nullptr) return E_NOINTERFACE;
  *obj = nullptr;
  if (!GetInterface(iid, obj)) return E_NOINTERFACE;
  _AddRef();  // the answer may point into a virtually inherited part
  return S_OK;
}

std::int32_t TComObject::ObjAddRef() { return ++FRefCount; }

std::int32_t TComObject::ObjRelease() {
  // The result stays in a local since no member may be read after the delete.
  const std::int32_t r = --FRefCount;
  if (r == 0) delete this;
  return r;
}

HRESULT TComObject::QueryInterface(const TGUID& iid, void** obj) {
  // With a controller set, the object's own interfaces can be reached only through
  // ObjQueryInterface.
  if (FController) return FController->QueryInterface(iid, obj);
  return ObjQueryInterface(iid, obj);
}

std::int32_t TComObject::_AddRef() { return FController ? FController->_AddRef() : ObjAddRef(); }

std::int32_t TComObject::_Release() { return FController ? FController->_Release() : ObjRelease(); }

HRESULT TComObject::InterfaceSupportsErrorInfo(const TGUID& iid) {
  void* p = nullptr;
  // A pure probe: ObjQueryInterface is what adds references, so there is nothing to release.
  // S_FALSE is not a failure code, so callers must compare with S_OK.
  return GetInterface(iid, &p) ? S_OK : S_FALSE;
}

// ---- TComObjectFactory ----

TComObjectFactory::TComObjectFactory(TComServerObject* AComServer, TComClass AComClass, const TGUID& AClassID,
                                     StringView AClassName, StringView ADescription, TClassInstancing AInstancing,
                                     TThreadingModel AThreadingModel)
    : FComServer(AComServer),
      FComClass(std::move(AComClass)),
      FClassID(AClassID),
      FClassName(AClassName),
      FDescription(ADescription),
      FInstancing(AInstancing),
      FThreadingModel(AThreadingModel) {
  ComClassManager().AddObjectFactory(this);
}

TComObjectFactory::~TComObjectFactory() {
  FRegister = -1;  // nothing was registered with the system to revoke
  ComClassManager().RemoveObjectFactory(this);
}

String TComObjectFactory::GetProgID() const {
  if (FClassName.empty()) return String();
  return (FComServer ? FComServer->GetServerName() : String()) + u"." + FClassName;
}

TComObject* TComObjectFactory::CreateComObject(IInterface* AController) {
  // Calling an empty std::function would raise bad_function_call; this names the class instead.
  if (!FComClass.New) throw EOleError(SObjectFactoryMissing, {FClassName});
  return FComClass.New(this, AController);
}

void TComObjectFactory::UpdateRegistry(bool ARegister) {
  if (FInstancing == ciInternal) return;
  // There are no class registry entries to write on Linux; removing them finds nothing.
  if (ARegister) throw EOleRegistrationError(SCreateRegKeyError, E_NOTIMPL);
}

void TComObjectFactory::RegisterClassObject() {
  if (FInstancing == ciInternal) return;
  throw EOleSysError(StringView(), E_NOTIMPL);
}

HRESULT TComObjectFactory::QueryInterface(const TGUID& iid, void** obj) {
  if (obj == nullptr) return E_NOINTERFACE;
  *obj = nullptr;
  return FindInterface<TComObjectFactory, IClassFactory, IKxClassFactory>(this, iid, obj) ? S_OK : E_NOINTERFACE;
}

HRESULT TComObjectFactory::CreateInstance(IInterface* unkOuter, const TGUID& iid, void** obj) {
  if (obj == nullptr) return E_UNEXPECTED;
  *obj = nullptr;
  // An outer object may ask only for IInterface at creation; the test comes first, so a refusal
  // builds nothing.
  if (unkOuter != nullptr && !(iid == IInterface::IID)) return CLASS_E_NOAGGREGATION;
  try {
    TComObject* comObject = CreateComObject(unkOuter);
    // Held across the query so that an object the query leaves unreferenced goes again.
    comObject->ObjAddRef();
    const HRESULT hr = comObject->ObjQueryInterface(iid, obj);
    // Without an outer object a successful query goes 0, 1, 2 and back to 1, the caller's
    // reference. A failed one goes 0, 1, 0 and deletes the object.
    comObject->ObjRelease();
    return hr;
  } catch (...) {
    // Exceptions stop at the interface boundary; the caller sees only the code.
    return E_UNEXPECTED;
  }
}

HRESULT TComObjectFactory::LockServer(bool fLock) {
  if (fLock)
    ++FLockCount;
  else
    --FLockCount;
  return S_OK;
}

// ---- TComClassManager ----

TComClassManager& ComClassManager() {
  // Factories call this in their constructor, so the manager is complete before a static factory
  // is and is destroyed after it.
  static TComClassManager manager;
  return manager;
}

void TComClassManager::AddObjectFactory(TComObjectFactory* AFactory) {
  std::unique_lock<std::shared_mutex> guard(FLock);
  // Inserting at the head lets a later factory hide an earlier one for the same class.
  AFactory->FNext = FFactoryList;
  FFactoryList = AFactory;
}

void TComClassManager::RemoveObjectFactory(TComObjectFactory* AFactory) {
  std::unique_lock<std::shared_mutex> guard(FLock);
  // link addresses the pointer that leads to the current factory, so the head needs no special
  // case. An unlisted factory changes nothing.
  for (TComObjectFactory** link = &FFactoryList; *link; link = &(*link)->FNext) {
    if (*link == AFactory) {
      *link = AFactory->FNext;
      AFactory->FNext = nullptr;
      return;
    }
  }
}

TComObjectFactory* TComClassManager::GetFactoryFromClass(StringView AClassName) const {
  {
    std::shared_lock<std::shared_mutex> guard(FLock);
    for (TComObjectFactory* f = FFactoryList; f; f = f->FNext)
      if (f->FComClass.ClassName == AClassName) return f;
  }
  // Thrown after the shared lock is released.
  throw EOleError(SObjectFactoryMissing, {AClassName});
}

TComObjectFactory* TComClassManager::GetFactoryFromClassID(const TGUID& AClassID) const {
  std::shared_lock<std::shared_mutex> guard(FLock);
  for (TComObjectFactory* f = FFactoryList; f; f = f->FNext)
    if (f->FClassID == AClassID) return f;
  // Unlike the lookup by name, a miss is an ordinary answer here.
  return nullptr;
}

void TComClassManager::ForEachFactory(TComServerObject* AComServer,
                                      const std::function<void(TComObjectFactory*)>& AFactoryProc) {
  // The callback runs under the exclusive lock, so it must not create, destroy or look up
  // factories: the mutex is not recursive.
  std::unique_lock<std::shared_mutex> guard(FLock);
  for (TComObjectFactory* f = FFactoryList; f; f = f->FNext)
    if (f->FComServer == AComServer) AFactoryProc(f);
}

}  // namespace kx
