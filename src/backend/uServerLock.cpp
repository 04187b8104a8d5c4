/*
 * Turns short caller keys into full keys by putting two packed identifiers in front, and passes
 * them to the application's lock service. The service is looked up once at construction and kept,
 * together with the packed identifiers and the timeout. Sets of keys are widened on the way in and
 * cut back on the way out, so callers see only their own short keys. The local file helper builds
 * a temporary lock of this class around a callback.
 */
#include "backend/uServerLock.h"

#include "backend/uBackendContext.h"
#include "core/KALJclUtils.h"
#include "core/KxAppServices.h"
#include "core/iKRLBuffers.h"
#include "platform/win/Threads.h"

namespace kx {

namespace {
// The two packed identifiers in front of every key.
constexpr std::size_t kKeyPrefixLength = 52;

Ref<IKxComServerLock> LockServiceOfApplication() {
  const Ref<IKxApplicationContext> context = ApplicationContext();
  const Ref<IKxServiceContainer> factory = As<IKxServiceContainer>(context);
  if (!factory) throw EIntfCastError(SIntfCastError);
  const Ref<IKxComServerLock> locks = As<IKxComServerLock>(factory->GetService(CLSID_ComServerLock));
  if (!locks) throw EIntfCastError(SIntfCastError);
  return locks;
}
}  // namespace

// The service is fetched first because fLocks is declared first, so a missing service raises
// before anything is packed.
TKxServerLock::TKxServerLock(const TGUID& ALockID, const TGUID& AConnectionID, std::int32_t ATimeOut)
    : fLocks(LockServiceOfApplication()),
      fLockID(KRLGuid::Pack(ALockID)),
      fConnectionID(KRLGuid::Pack(AConnectionID)),
      fTimeOut(ATimeOut) {}

String TKxServerLock::FullKey(StringView AKey) const { return fLockID + fConnectionID + String(AKey); }

// Inverse of FullKey by position alone: a text of 52 characters or fewer gives an empty key, and
// one of 53 gives its last character. The prefix is not compared with this lock's identifiers.
String TKxServerLock::ShortKey(StringView AFullKey) {
  return AFullKey.size() <= kKeyPrefixLength ? String() : String(AFullKey.substr(kKeyPrefixLength));
}

Ref<IKxHashSet<String>> TKxServerLock::FullKeys(const Ref<IKxHashSet<String>>& AKeys) const {
  auto keys = CFxHashSetFactory<String>::New(0);
  AKeys->Each([&](const String& AKey) { keys->Add(FullKey(AKey)); });
  return keys;
}

bool TKxServerLock::Acquire(StringView AKey) { return fLocks->Lock(FullKey(AKey), fTimeOut); }

bool TKxServerLock::Acquire(StringView AKey, const TKxLockInfo& ALockInfo) {
  // The last argument is the only difference from AcquireWA, which passes false.
  return fLocks->Lock(FullKey(AKey), fTimeOut, ALockInfo, true);
}

bool TKxServerLock::Acquire(StringView AKey, const TKxLockInfo& ALockInfo, TKxParameters* AParameters) {
  return fLocks->Lock(FullKey(AKey), fTimeOut, ALockInfo, AParameters, true);
}

bool TKxServerLock::AcquireWA(StringView AKey, const TKxLockInfo& ALockInfo) {
  return fLocks->Lock(FullKey(AKey), fTimeOut, ALockInfo, false);
}

Ref<IKxHashSet<String>> TKxServerLock::Acquire(const Ref<IKxHashSet<String>>& AKeys) {
  const Ref<IKxHashSet<String>> acquired = fLocks->Lock(FullKeys(AKeys), fTimeOut);
  auto keys = CFxHashSetFactory<String>::New(0);
  // A null answer from the service means that nothing was acquired and yields an empty set, so
  // callers need no null test.
  if (acquired) acquired->Each([&](const String& AFullKey) { keys->Add(ShortKey(AFullKey)); });
  return keys;
}

void TKxServerLock::Release(StringView AKey) { fLocks->Unlock(FullKey(AKey)); }

void TKxServerLock::Release(StringView AKey, const TGUID& ALockInfoGUID) {
  fLocks->Unlock(FullKey(AKey), ALockInfoGUID);
}

void TKxServerLock::Release(const Ref<IKxHashSet<String>>& AKeys) { fLocks->Unlock(FullKeys(AKeys)); }

bool TKxServerLock::IsAcquired(StringView AKey) { return fLocks->IsLocked(FullKey(AKey)); }

bool TKxServerLock::IsAcquired(StringView AKey, TKxLockInfo& ALockInfo, TKxParameters* AParameters) {
  return fLocks->IsLocked(FullKey(AKey), ALockInfo, AParameters);
}

bool TKxServerLock::IsAnyAcquired(StringView AKeyPrefix) { return fLocks->IsAnyLocked(FullKey(AKeyPrefix)); }

// Passes no key, so the release is not limited to this object's two identifiers.
void TKxServerLock::ReleaseAll() { fLocks->UnlockAll(); }

void TKxServerLock::ClientAccessToLocalFile(StringView AFileName, const TProcRef<>& AProc) {
  // The identifiers are the same in every process, so all of them compete for the same full key.
  TKxServerLock lock(LocalFileLockID, TGUID{}, -1);
  // The computer name keeps equal file names on different machines apart.
  const String key = KALJclUtils::GetLocalComputerName() + u" " + String(AFileName);
  while (!lock.Acquire(key)) Sleep(10);
  try {
    AProc();
  } catch (...) {
    // The object does not release on destruction, so the key is given back by hand on both ways
    // out.
    lock.Release(key);
    throw;
  }
  lock.Release(key);
}

}  // namespace kx
