// Named locks held on the application server and shared by all clients. A key is scoped by a
// lock identifier and a connection identifier, so that different users of the lock service do
// not collide; the lock service itself comes from the application context's object factory.
// Choice: a root context without an object factory, or a factory without a lock service, fails
// the creation with the interface cast error, as a service that is not a lock service does.
#pragma once

#include <cstdint>

#include "core/KxCollections.h"
#include "core/KxFunctional.h"
#include "persist/uKxServerLock.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/Strings.h"

namespace kx {

class TKxServerLock : public TObject {
 public:
  // The lock of a local file: scoped by this identifier and the null connection.
  static constexpr TGUID LocalFileLockID = TGUID::FromLiteral("{C8D83020-198C-413A-99D0-B804D5A84202}");

  TKxServerLock(const TGUID& ALockID, const TGUID& AConnectionID, std::int32_t ATimeOut);
  String ClassName() const override { return u"TKxServerLock"; }

  bool Acquire(StringView AKey);
  bool Acquire(StringView AKey, const TKxLockInfo& ALockInfo);
  bool Acquire(StringView AKey, const TKxLockInfo& ALockInfo, TKxParameters* AParameters);
  // Without release from the service's main list when the service's holder goes.
  bool AcquireWA(StringView AKey, const TKxLockInfo& ALockInfo);
  // The keys of the set that were acquired.
  Ref<IKxHashSet<String>> Acquire(const Ref<IKxHashSet<String>>& AKeys);
  void Release(StringView AKey);
  void Release(StringView AKey, const TGUID& ALockInfoGUID);
  void Release(const Ref<IKxHashSet<String>>& AKeys);
  bool IsAcquired(StringView AKey);
  bool IsAcquired(StringView AKey, TKxLockInfo& ALockInfo, TKxParameters* AParameters);
  // Whether any key of this lock and connection that starts with AKeyPrefix is held.
  bool IsAnyAcquired(StringView AKeyPrefix);
  // Every lock the service holds for its caller.
  void ReleaseAll();

  // Runs AProc while no other process of this machine works on AFileName through here: waits
  // for the file's key without a limit, polling every 10 ms, and releases it afterwards, also
  // when AProc raises.
  static void ClientAccessToLocalFile(StringView AFileName, const TProcRef<>& AProc);

  // The two packed identifiers and the key, without separators.
  String FullKey(StringView AKey) const;
  // The key of a full key: what follows the two packed identifiers.
  static String ShortKey(StringView AFullKey);

 private:
  Ref<IKxHashSet<String>> FullKeys(const Ref<IKxHashSet<String>>& AKeys) const;

  Ref<IKxComServerLock> fLocks;
  String fLockID;
  String fConnectionID;
  std::int32_t fTimeOut;
};

}  // namespace kx
