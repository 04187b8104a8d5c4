// The thread-pool service: per context identification the tasks started through it and at most
// one pool of each type, made on first request with the limits of the thread-pool configuration;
// it counts and cancels tasks by context, task identification and pool type, and at shutdown
// cancels what still waits or runs and frees every pool (outside its lock, since a pool's
// destruction waits for its workers).
#pragma once

#include <mutex>

#include "app/iThreadPoolACe.h"
#include "app/uAppContextExt.h"
#include "core/KxCollections.h"

namespace kx {

inline constexpr StringView SThreadPoolACeUnit = u"uThreadPoolACe";
inline constexpr StringView SThreadPoolTypeNotInitialized = u"ThreadPool type not inicialized";

class TKxThreadPoolACe : public TKxACeWithLogSupport, public IKxThreadPoolACe {
  KX_IMPLEMENTS(TKxACeWithLogSupport, IKxThreadPoolACe)
 public:
  struct TKxThreadData {
    Ref<IKxList<Ref<ITask>>> Tasks;
    Ref<IKxDictionary<TKxThreadPoolType, TThreadPool*>> ThreadPool;
    friend bool operator==(const TKxThreadData& A, const TKxThreadData& B) {
      return A.Tasks == B.Tasks && A.ThreadPool == B.ThreadPool;
    }
  };

  ~TKxThreadPoolACe() override;
  String ClassName() const override { return u"TKxThreadPoolACe"; }
  void Lock() override { TKxACeWithLogSupport::Lock(); }
  void Unlock() override { TKxACeWithLogSupport::Unlock(); }

  void AddAndStart(const Ref<ITask>& ATask) override;
  void Remove(const Ref<ITask>& ATask) override;
  std::int32_t GetNotCanceledTasksCount(const String& AContextIdentification, const String& ATaskIdentification,
                                        TKxThreadPoolTypes ATypes) override;
  void ClearTasks(const String& AContextIdentification, const String& ATaskdentification,
                  TKxThreadPoolTypes ATypes) override;
  TThreadPool* GetThreadPool(const String& AContextIdentification, TKxThreadPoolType AType) override;
  void ShutDown() override;

 protected:
  void DoInitialize() override;
  void DoFinalize() override;

 private:
  // The record of the context, made when missing; false (nothing made) after ShutDown.
  bool EnsureRecord(const String& AContextIdentification, TKxThreadData& AData);
  void ClearContextTasks(const String& AContextIdentification, const String& ATaskIdentification,
                         TKxThreadPoolTypes ATypes);
  static bool TypeFiltered(const Ref<ITask>& ATask, TKxThreadPoolTypes ATypes);
  std::int32_t ConfiguredCount(TKxThreadPoolType AType);

  Ref<IKxDictionary<String, TKxThreadData>> fThreadData;
  std::recursive_mutex fServiceLock;
};

}  // namespace kx
