#include "app/uThreadPoolACe.h"

#include <exception>
#include <vector>

#include "app/uThreadPoolConfigACe.h"
#include "core/iKRLStrings.h"

namespace kx {

namespace {

String ContextOf(const Ref<ITask>& ATask) { return As<IKxThreadPoolTaskInfo>(ATask)->GetContextIdentification(); }
String TaskIdOf(const Ref<ITask>& ATask) { return As<IKxThreadPoolTaskInfo>(ATask)->GetTaskIdentification(); }

}  // namespace

TKxThreadPoolACe::~TKxThreadPoolACe() {
  try {
    ShutDown();
  } catch (...) {
    // A task that fails its cancel at the very end is of no concern any more.
  }
}

void TKxThreadPoolACe::DoInitialize() {
  TKxACeWithLogSupport::DoInitialize();
  // Under the context's lock, before any caller can reach the service: taking the service's own
  // lock here would order the two locks the other way round from GetThreadPool's.
  fThreadData = CFxDictionaryFactory<String, TKxThreadData>::New();
}

void TKxThreadPoolACe::DoFinalize() {
  ShutDown();
  TKxACeWithLogSupport::DoFinalize();
}

bool TKxThreadPoolACe::EnsureRecord(const String& AContextIdentification, TKxThreadData& AData) {
  if (!fThreadData) return false;
  if (fThreadData->TryGetValue(AContextIdentification, AData)) return true;
  AData.Tasks = CFxCollectionsFactory<Ref<ITask>>::NewList();
  AData.ThreadPool = CFxDictionaryFactory<TKxThreadPoolType, TThreadPool*>::New();
  fThreadData->Add(AContextIdentification, AData);
  return true;
}

bool TKxThreadPoolACe::TypeFiltered(const Ref<ITask>& ATask, TKxThreadPoolTypes ATypes) {
  if (ATypes.Empty()) return false;
  const std::uint8_t type = As<IKxThreadPoolTaskType>(ATask)->GetThreadPoolType();
  return type > 7 || ((ATypes.Bits() >> type) & 1) == 0;
}

void TKxThreadPoolACe::AddAndStart(const Ref<ITask>& ATask) {
  std::lock_guard guard(fServiceLock);
  if (!fThreadData) return;
  TKxThreadData data;
  EnsureRecord(ContextOf(ATask), data);
  data.Tasks->Add(ATask);
  ATask->Start();  // the task it answers is not kept
}

void TKxThreadPoolACe::Remove(const Ref<ITask>& ATask) {
  std::lock_guard guard(fServiceLock);
  if (!fThreadData) return;
  TKxThreadData data;
  if (fThreadData->TryGetValue(ContextOf(ATask), data)) data.Tasks->Remove(ATask);
}

std::int32_t TKxThreadPoolACe::GetNotCanceledTasksCount(const String& AContextIdentification,
                                                        const String& ATaskIdentification, TKxThreadPoolTypes ATypes) {
  std::lock_guard guard(fServiceLock);
  std::int32_t count = 0;
  TKxThreadData data;
  if (!fThreadData || !fThreadData->TryGetValue(AContextIdentification, data)) return 0;
  for (const Ref<ITask>& task : data.Tasks->ToArray()) {
    if (TypeFiltered(task, ATypes)) continue;
    if (TaskIdOf(task) != ATaskIdentification) continue;
    const std::uint8_t status = task->GetStatus();
    if (status != static_cast<std::uint8_t>(TTaskStatus::Exception) &&
        status != static_cast<std::uint8_t>(TTaskStatus::Canceled))
      ++count;
  }
  return count;
}

void TKxThreadPoolACe::ClearTasks(const String& AContextIdentification, const String& ATaskdentification,
                                  TKxThreadPoolTypes ATypes) {
  std::lock_guard guard(fServiceLock);
  if (KRLString::IsBlank(AContextIdentification) && fThreadData) {
    for (const String& context : fThreadData->GetKeys()) ClearContextTasks(context, String(), ATypes);
  } else {
    ClearContextTasks(AContextIdentification, ATaskdentification, ATypes);
  }
}

void TKxThreadPoolACe::ClearContextTasks(const String& AContextIdentification, const String& ATaskIdentification,
                                         TKxThreadPoolTypes ATypes) {
  TKxThreadData data;
  if (!fThreadData || !fThreadData->TryGetValue(AContextIdentification, data)) return;
  const int count = data.Tasks->GetCount();
  for (int i = 0; i < count; ++i) {
    const Ref<ITask> task = data.Tasks->GetItem(i);
    const String taskId = TaskIdOf(task);
    if (TypeFiltered(task, ATypes)) continue;
    if (!ATaskIdentification.empty() && ATaskIdentification != taskId) continue;
    const std::uint8_t status = task->GetStatus();
    if (status == static_cast<std::uint8_t>(TTaskStatus::WaitingToRun) ||
        status == static_cast<std::uint8_t>(TTaskStatus::Running))
      task->Cancel();
  }
}

std::int32_t TKxThreadPoolACe::ConfiguredCount(TKxThreadPoolType AType) {
  Ref<IKxThreadPoolConfigACe> config;
  Ref<IKxApplicationContext> context = AppContext();
  if (!context || !TryGetExtension<IKxThreadPoolConfigACe>(context.get(), config) || !config)
    throw Exception(SThreadPoolConfigNotImplemented);
  return AType == ptMain ? config->GetThreadMainCount() : config->GetThreadExecutingCount();
}

TThreadPool* TKxThreadPoolACe::GetThreadPool(const String& AContextIdentification, TKxThreadPoolType AType) {
  // The counts are read before the service's lock is taken: the lookup takes the context's lock,
  // which the context holds while it disposes the service (and ShutDown takes the service's).
  std::int32_t minCount = 0, maxCount = 0;
  std::exception_ptr failure;
  if (AType == ptMain || AType == ptExecuting) {
    try {
      minCount = ConfiguredCount(AType);
      maxCount = ConfiguredCount(AType);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  std::lock_guard guard(fServiceLock);
  TKxThreadData data;
  if (!EnsureRecord(AContextIdentification, data)) return nullptr;
  TThreadPool* pool = nullptr;
  if (data.ThreadPool->TryGetValue(AType, pool)) return pool;
  pool = new TThreadPool();
  data.ThreadPool->Add(AType, pool);
  if (AType != ptMain && AType != ptExecuting) AssertionFailure(SThreadPoolTypeNotInitialized, SThreadPoolACeUnit, 296);
  if (failure) std::rethrow_exception(failure);
  pool->SetMinWorkerThreads(minCount);
  pool->SetMaxWorkerThreads(maxCount);
  return pool;
}

void TKxThreadPoolACe::ShutDown() {
  std::vector<TThreadPool*> pools;
  {
    std::lock_guard guard(fServiceLock);
    if (!fThreadData) return;
    ClearTasks(String(), String(), TKxThreadPoolTypes());
    for (const String& context : fThreadData->GetKeys()) {
      const TKxThreadData data = fThreadData->GetItem(context);
      std::vector<TKxThreadPoolType> types = {ptMain, ptExecuting};
      // A pool made for an unknown type before its assertion failed goes too, after the others.
      for (TKxThreadPoolType type : data.ThreadPool->GetKeys())
        if (type != ptMain && type != ptExecuting) types.push_back(type);
      for (TKxThreadPoolType type : types) {
        TThreadPool* pool = nullptr;
        if (data.ThreadPool->TryGetValue(type, pool) && pool != nullptr) {
          pools.push_back(pool);
          data.ThreadPool->SetItem(type, nullptr);
        }
      }
    }
    fThreadData = nullptr;
  }
  // Each pool waits for its workers: outside the lock, so that their tasks can still reach us.
  for (TThreadPool* pool : pools) {
    try {
      pool->Destroy();
    } catch (...) {
      // The remaining pools are freed all the same.
    }
    delete pool;
  }
}

}  // namespace kx
