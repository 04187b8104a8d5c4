/*
 * Resolves a pair of source and target classes to the class of its link manager and gets that
 * object from the application context's service container. The first lookup reads the listed pairs
 * from the repository into a sorted list, which later lookups search under one lock.
 * InitializeBOLinkManagers must run before a lookup or FreeCache, as both assert that the lock
 * exists.
 */
#include "bo/uKxBOLinkManager.h"

#include <memory>
#include <mutex>

#include "backend/uBackendContext.h"
#include "backend/uRepos.h"
#include "core/KxAppServices.h"
#include "core/iKRLBuffers.h"
#include "core/uClasses.h"
#include "core/uKxError.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

namespace {

constexpr StringView SLinkManagersKey = u"\\BOLinkManagers";
constexpr StringView SSourceCLSID = u"SourceCLSID";
constexpr StringView STargetCLSID = u"TargetCLSID";

using TLinkManagerCache = TKxObjectStringList<TKxBOLinkManagerRecord>;

std::unique_ptr<std::recursive_mutex>& Lock() {
  static std::unique_ptr<std::recursive_mutex> lock;
  return lock;
}

std::unique_ptr<TLinkManagerCache>& Cache() {
  static std::unique_ptr<TLinkManagerCache> cache;
  return cache;
}

std::recursive_mutex& StartedLock() {
  Assert(Lock() != nullptr, u"The link managers are not started", SKxBOLinkManagerUnit, __LINE__);
  return *Lock();
}

// The order counts: the pair A, B and the pair B, A get different keys, so each direction needs
// its own entry in the repository.
String PairKey(const TGUID& ASourceCLSID, const TGUID& ATargetCLSID) {
  return KRLGuid::Pack(ASourceCLSID) + KRLGuid::Pack(ATargetCLSID);
}

// Reads every pair the repository lists; called under the lock while there is no cache.
std::unique_ptr<TLinkManagerCache> ReadCache() {
  auto cache = std::make_unique<TLinkManagerCache>();
  TKxRepository repository(ApplicationContext(), true);
  repository.SetRootKey(CLASSES_ROOT);
  TKRLStringList names;
  // When the root key cannot be opened, the names stay empty and so does the cache; lookups then
  // raise the not-found error until FreeCache makes room for a new reading.
  if (repository.OpenKey(SLinkManagersKey, false)) {
    repository.GetKeyNames(names);
    repository.CloseKey();
  }
  for (int i = 0; i < names.Count(); ++i) {
    const String name = names[i];
    Assert(repository.OpenKey(String(SLinkManagersKey) + u"\\" + name, false), SKxBOLinkManagerUnit, __LINE__);
    // The key's name is itself the packed class of the link manager; the pair it serves is in the
    // two values.
    const TGUID clsid = KRLGuid::Unpack(name);
    const TGUID source = KRLGuid::Unpack(repository.ReadString(SSourceCLSID));
    const TGUID target = KRLGuid::Unpack(repository.ReadString(STargetCLSID));
    repository.CloseKey();
    auto record = std::make_unique<TKxBOLinkManagerRecord>(clsid, source, target);
    // The unique_ptr lets go only after the list has taken the pointer, so a throwing AddObject
    // does not leak the record.
    cache->AddObject(PairKey(source, target), record.get());
    record.release();
  }
  cache->SetDuplicates(dupError);
  cache->SetSorted(true);
  return cache;
}

}  // namespace

TGUID CKxBOLinkManager::FindCLSID(const TGUID& ASourceCLSID, const TGUID& ATargetCLSID) {
  std::lock_guard guard(StartedLock());
  if (!Cache()) Cache() = ReadCache();
  const String key = PairKey(ASourceCLSID, ATargetCLSID);
  int index = -1;
  if (!Cache()->Find(key, index))
    throw KxError::CreateFmt(KxErrLinkManagerNotFound, SKxLinkManagerNotFound, esSerious,
                             {KRLGuid::Pack(ASourceCLSID), KRLGuid::Pack(ATargetCLSID)});
  return Cache()->Objects(index)->fCLSID;
}

Ref<IKxBOLinkManager> CKxBOLinkManager::New(const TGUID& ASourceCLSID, const TGUID& ATargetCLSID) {
  // The lock is released again when FindCLSID returns, so the service makes the object without
  // holding it.
  const TGUID clsid = FindCLSID(ASourceCLSID, ATargetCLSID);
  const Ref<IKxServiceContainer> service = As<IKxServiceContainer>(ApplicationContext());
  return As<IKxBOLinkManager>(service->GetService(clsid));
}

void CKxBOLinkManager::FreeCache() {
  std::lock_guard guard(StartedLock());
  Cache().reset();
}

void InitializeBOLinkManagers() { Lock() = std::make_unique<std::recursive_mutex>(); }

void FinalizeBOLinkManagers() {
  if (!Lock()) return;
  // FreeCache takes the lock itself, so it has to run before the lock is destroyed.
  CKxBOLinkManager::FreeCache();
  Lock().reset();
}

}  // namespace kx
