// The common vocabulary of the business layer's server locks: the record that says who holds a
// lock, the contract of a lock service, and the counted object that carries a lock's record
// together with a private copy of its parameter set. The lock service itself lives elsewhere.
#pragma once

#include <cstdint>
#include <memory>

#include "core/KxCollections.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Interfaces.h"

namespace kx {

struct TKxLockInfo {
  TDateTime CreatedAt = 0;
  std::int32_t TimeOut = 0;
  String UserName;
  String MachineName;
  String TollanLoginUserName;
  std::uint64_t ClientPID = 0;
  // Identifies this piece of lock information, so that exactly this lock can be released.
  TGUID GUID;
  bool IsOwnLock = false;

  // Zeros, empty texts and the null GUID.
  void Init() { *this = TKxLockInfo(); }
};

class IKxServerLockParameters : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{29F31291-B427-406E-9F09-6EC8139E2B05}");
  // A copy of the record.
  virtual TKxLockInfo GetLockInfo() = 0;
  // The carrier's own set, not a copy; it lives as long as the carrier.
  virtual TKxParameters* GetParameters() = 0;
};

// A lock service: named locks taken for a time-out and released by key or by the GUID of the
// lock information.
class IKxComServerLock : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{D3CDE403-4967-11D1-BB67-0020AFF92537}");
  virtual bool Lock(StringView AKey, std::int32_t ATimeOut) = 0;
  virtual bool Lock(StringView AKey, std::int32_t ATimeOut, const TKxLockInfo& ALockInfo,
                    bool AReleaseFromMainListAtDestroy) = 0;
  virtual bool Lock(StringView AKey, std::int32_t ATimeOut, const TKxLockInfo& ALockInfo, TKxParameters* AParameters,
                    bool AReleaseFromMainListAtDestroy) = 0;
  virtual Ref<IKxHashSet<String>> Lock(const Ref<IKxHashSet<String>>& AKeys, std::int32_t ATimeOut) = 0;
  virtual void Unlock(StringView AKey) = 0;
  virtual void Unlock(StringView AKey, const TGUID& ALockInfoGUID) = 0;
  virtual void Unlock(const Ref<IKxHashSet<String>>& AKeys) = 0;
  virtual bool IsAnyLocked(StringView AKeyPrefix) = 0;
  virtual bool IsLocked(StringView AKey) = 0;
  virtual bool IsLocked(StringView AKey, TKxLockInfo& ALockInfo, TKxParameters* AParameters) = 0;
  virtual void UnlockAll() = 0;
};

class TKxServerLockParameters : public TInterfacedObject, public IKxServerLockParameters {
  KX_IMPLEMENTS(TInterfacedObject, IKxServerLockParameters)

 public:
  // Copies the record, and the set into a new one of its own (a nil set leaves that empty).
  TKxServerLockParameters(const TKxLockInfo& ALockInfo, TKxParameters* AParameters);
  String ClassName() const override { return u"TKxServerLockParameters"; }

  TKxLockInfo GetLockInfo() override { return fLockInfo; }
  TKxParameters* GetParameters() override { return fParameters.get(); }
  const TKxLockInfo& LockInfo() const { return fLockInfo; }
  TKxParameters* Parameters() const { return fParameters.get(); }

 private:
  TKxLockInfo fLockInfo;
  std::unique_ptr<TKxParameters> fParameters;
};

}  // namespace kx
