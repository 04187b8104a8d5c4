#include "app/System.Threading.kx.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/iPerformance.h"
#include "app/uThreadPoolConfigACe.h"
#include "core/KxAppServices.h"
#include "core/KxFinalizers.h"
#include "core/iKRLSystem.h"
#include "platform/rtl/Format.h"
#include "platform/win/MachineFacts.h"
#include "platform/win/Threads.h"

namespace kx {

// ---------------------------------------------------------------------------------------------
// Object cache.

namespace {

constexpr std::uint64_t AddressMask = (std::uint64_t{1} << 48) - 1;

// Every push and pop changes the tag of the root: one more than the root's tag before.
std::uint64_t NextTag(std::uint64_t ACell) { return ((ACell >> 48) + 1) << 48; }

void* TopOf(std::uint64_t ACell) {
  // Sign-extended from bit 47, so that a kernel-half address comes back whole.
  const auto address = static_cast<std::int64_t>(ACell << 16) >> 16;
  return reinterpret_cast<void*>(address);
}

}  // namespace

TObjectCache::~TObjectCache() {
  while (void* instance = Pop()) ::operator delete(instance);
}

bool TObjectCache::Insert(void* AInstance, TClass AClass) {
  if (AInstance == nullptr || FCount.load() > FMaxCount || AClass != FClassType) return false;
  Push(AInstance);
  ++FCount;
  return true;
}

void* TObjectCache::Remove() {
  void* instance = Pop();
  if (instance != nullptr) {
    // Pop is hidden from the thread sanitizer (see there); this load shows it that the instance
    // was handed over by the push it came from. A plain load on this processor.
    (void)FRoot.load(std::memory_order_acquire);
    --FCount;
  }
  return instance;
}

void TObjectCache::Push(void* AInstance) { PushChain(AInstance, AInstance); }

bool TObjectCache::InsertChain(void* AFirst, void* ALast, std::int32_t ACount, TClass AClass) {
  if (AFirst == nullptr || FCount.load() + ACount > FMaxCount + 1 || AClass != FClassType) return false;
  PushChain(AFirst, ALast);
  FCount += ACount;
  return true;
}

void TObjectCache::PushChain(void* AFirst, void* ALast) {
  std::uint64_t cell = FRoot.load();
  std::uint64_t next;
  do {
    // The link to the next free instance lives in the instance's first 8 bytes.
    *static_cast<std::uint64_t*>(ALast) = reinterpret_cast<std::uint64_t>(TopOf(cell));
    next = (reinterpret_cast<std::uint64_t>(AFirst) & AddressMask) | NextTag(cell);
  } while (!FRoot.compare_exchange_weak(cell, next));
}

// The link is read from an instance that another thread may have popped and be using meanwhile;
// the tag makes the swap fail then, so the value read is never used. The sanitizers would report
// that read, which the tag makes harmless.
__attribute__((no_sanitize("address", "thread"))) void* TObjectCache::Pop() {
  std::uint64_t cell = FRoot.load();
  for (;;) {
    void* top = TopOf(cell);
    if (top == nullptr) return nullptr;
    const std::uint64_t link = *static_cast<volatile std::uint64_t*>(top);
    const std::uint64_t next = (link & AddressMask) | NextTag(cell);
    if (FRoot.compare_exchange_weak(cell, next)) return top;
  }
}

std::atomic<TObjectCaches*> TObjectCaches::fInstance{nullptr};

void TObjectCaches::AddObjectCache(TClass AClass, std::int32_t AMaxCount) {
  std::lock_guard guard(fLock);
  for (auto& entry : fCaches)
    if (entry.first == AClass) return;
  fCaches.emplace_back(AClass, std::make_unique<TObjectCache>(AClass, AMaxCount));
  const int count = fFirstCount.load(std::memory_order_relaxed);
  if (count < kLockFree) {
    fFirstCaches[count].store(fCaches.back().second.get(), std::memory_order_relaxed);
    fFirstClasses[count].store(AClass, std::memory_order_relaxed);
    fFirstCount.store(count + 1, std::memory_order_release);
  }
}

TObjectCache* TObjectCaches::Find(TClass AClass) {
  const int count = fFirstCount.load(std::memory_order_acquire);
  for (int i = 0; i < count; ++i)
    if (fFirstClasses[i].load(std::memory_order_relaxed) == AClass) return fFirstCaches[i].load(std::memory_order_relaxed);
  if (count < kLockFree) return nullptr;  // every cache there is stands in the first ones
  std::lock_guard guard(fLock);
  for (auto& entry : fCaches)
    if (entry.first == AClass) return entry.second.get();
  return nullptr;
}

TObjectCaches* TObjectCaches::Instance() {
  TObjectCaches* current = fInstance.load();
  if (current != nullptr) return current;
  auto* made = new TObjectCaches();
  if (fInstance.compare_exchange_strong(current, made)) return made;
  delete made;  // another thread was first
  return current;
}

void TObjectCache::Clear() {
  while (void* instance = Remove()) ::operator delete(instance);
}

void TObjectCaches::FreeObjectCaches() {
  // The caches stay: a worker of a pool that outlives the unit may be between Find and its
  // insert or remove. Only the memory they hold goes back.
  TObjectCaches* caches = fInstance.load();
  if (caches == nullptr) return;
  std::lock_guard guard(caches->fLock);
  for (auto& entry : caches->fCaches) entry.second->Clear();
}

// ---------------------------------------------------------------------------------------------
// Work items.

TThreadPool::TWorkerData::TWorkerData(TObject* ASender, TNotifyEvent AWorkerEvent, std::function<void()> AProc,
                                      Ref<IControlFlag> AControlFlag)
    : FSender(ASender), FWorkerEvent(AWorkerEvent), FProc(std::move(AProc)) {
  FControlFlag = std::move(AControlFlag);
}

Ref<TThreadPool::IThreadPoolWorkItem> TThreadPool::TWorkerData::NewItem(TObject* ASender, TNotifyEvent AWorkerEvent,
                                                                        std::function<void()> AProc,
                                                                        Ref<IControlFlag> AControlFlag) {
  auto* data = new TWorkerData(ASender, AWorkerEvent, std::move(AProc), std::move(AControlFlag));
  // Nobody else knows the item yet: its first reference needs no locked increment.
  data->refCount_.store(1, std::memory_order_relaxed);
  return Ref<IThreadPoolWorkItem>::Adopt(data);
}

TClass TThreadPool::TWorkerData::StaticClass() {
  static const TClassInfo info(u"TThreadPool.TWorkerData", nullptr);
  return &info;
}

void TThreadPool::TWorkerData::ExecuteWork() {
  if (FWorkerEvent)
    FWorkerEvent(FSender);
  else if (FProc)
    FProc();
}

void* TThreadPool::TWorkerData::operator new(std::size_t ASize) {
  if (ASize == sizeof(TWorkerData))
    if (TObjectCaches* caches = TObjectCaches::Current())
      if (TObjectCache* cache = caches->Find(StaticClass()))
        if (void* instance = cache->Remove()) return instance;
  return ::operator new(ASize);
}

void TThreadPool::TWorkerData::operator delete(void* AInstance, std::size_t ASize) { FreeBlock(AInstance, ASize); }

void TThreadPool::TWorkerData::FreeBlock(void* AInstance, std::size_t ASize) {
  if (ASize == sizeof(TWorkerData))
    if (TObjectCaches* caches = TObjectCaches::Current())
      if (TObjectCache* cache = caches->Find(StaticClass()))
        if (cache->Insert(AInstance, StaticClass())) return;
  ::operator delete(AInstance);
}

// ---------------------------------------------------------------------------------------------
// Settings.

namespace {

std::mutex gSettingsLock;
TThreadPoolSettings gSettings;

std::uint64_t NowTick() { return CFxPerformance::GetTickCount64(); }

void NameThread(StringView AText) {
  std::string name = StringToUtf8(AText);
  if (name.size() > 15) name.resize(15);
  pthread_setname_np(pthread_self(), name.c_str());
}

// How often a worker that found no work gives the processor up before it waits.
constexpr int kYieldsBeforeWait = 2;

std::atomic<std::int32_t> gWorkerNumber{0};
std::atomic<std::int32_t> gInitCount{0};
TThreadPool* gDefaultPool = nullptr;

}  // namespace

TThreadPoolSettings ThreadPoolSettings() {
  std::lock_guard guard(gSettingsLock);
  return gSettings;
}

void SetThreadPoolSettings(const TThreadPoolSettings& ASettings) {
  std::lock_guard guard(gSettingsLock);
  gSettings = ASettings;
}

std::uint32_t ThreadMaxAge() {
  Ref<IKxApplicationContext> root = ApplicationContext();
  Ref<IKxThreadPoolConfigACe> config;
  if (!root || !TryGetExtension<IKxThreadPoolConfigACe>(root.get(), config) || !config)
    throw Exception(SThreadPoolConfigNotImplemented);
  return config->GetThreadMaxAge();
}

// ---------------------------------------------------------------------------------------------
// Threads.

class TThreadPool::TQueueWorkerThread {
 public:
  explicit TQueueWorkerThread(TThreadPool* APool) : FThreadPool(APool) {
    KRLSystem::ODSD(u"TThreadPool.TQueueWorkerThread: Create new thread");
    fThread = std::thread([this] { Execute(); });
  }
  ~TQueueWorkerThread() {
    // BeforeDestruction: the body has started (and with it every use of this object).
    FRunningEvent.WaitFor();
    KRLSystem::ODSD(u"TThreadPool.TQueueWorkerThread: Destroy thread %d", {static_cast<std::int64_t>(fThreadID)});
    if (fThread.joinable()) fThread.join();
  }
  bool Finished() const { return fFinished.load(); }
  TThreadPool* Pool() const { return FThreadPool; }
  TWorkStealingQueue<TQueuedItem>& WorkQueue() { return FWorkQueue; }

 private:
  void Execute();
  void ExecuteWorkItem(TQueuedItem& AItem);
  void RequeueLocalWork();
  bool SuspendWork();
  // ASuspended: sent into retirement by a saturated processor, with or without work queued.
  bool TryToRetire(bool ASuspended);
  std::uint32_t MaxAgeMilliseconds();

  TThreadPool* FThreadPool;
  TLightweightEvent FRunningEvent;
  TWorkStealingQueue<TQueuedItem> FWorkQueue;
  std::atomic<bool> fFinished{false};
  std::uint32_t fThreadID = 0;
  std::thread fThread;
};

namespace {
thread_local TThreadPool::TQueueWorkerThread* tCurrentWorker = nullptr;
}

std::uint32_t TThreadPool::TQueueWorkerThread::MaxAgeMilliseconds() {
  std::uint32_t age = ThreadMaxAgeDefault;
  try {
    age = ThreadMaxAge();
  } catch (const std::exception&) {
    // No configuration service: the default age, so that the worker goes on counted.
  }
  return static_cast<std::uint32_t>(age * 1000u);
}

void TThreadPool::TQueueWorkerThread::ExecuteWorkItem(TQueuedItem& AItem) {
  try {
    AItem.ExecuteWork();
  } catch (...) {
    // A failing work item ends neither the worker nor anything else.
  }
  AItem.Clear();
}

// Under the main lock.
void TThreadPool::TQueueWorkerThread::RequeueLocalWork() {
  TQueuedItem item;
  // Counted again by the global queue.
  while (FWorkQueue.LocalPop(item)) {
    --FThreadPool->FLocalQueuedCount;
    if (FThreadPool->EnqueueLocked(std::move(item))) FThreadPool->fWorkQueued.notify_one();
  }
}

bool TThreadPool::TQueueWorkerThread::SuspendWork() {
  const std::int32_t noted = FThreadPool->FCurrentCPUUsage.load();
  Sleep(FThreadPool->fSettings.SuspendPause);
  return !(FThreadPool->FCurrentCPUUsage.load() < noted - 4);
}

bool TThreadPool::TQueueWorkerThread::TryToRetire(bool ASuspended) {
  TThreadPool& pool = *FThreadPool;
  {
    // Counted as retiring before looking, under the lock the global queue is filled under and
    // after the count the own queues are counted in: work queued from now on wakes this worker,
    // work queued before is seen here, so none waits for a busy worker while this one sleeps.
    std::lock_guard guard(pool.fMainLock);
    ++pool.FRetiredWorkerThreadCount;
    if (!ASuspended && pool.Queued() > 0) {
      --pool.FRetiredWorkerThreadCount;
      return false;
    }
  }
  std::uint32_t timeout = pool.fSettings.RetireWait;
  bool result;
  for (;;) {
    if (pool.FRetiredThreadWakeEvent.WaitFor(timeout) == TWaitResult::wrSignaled) {
      // Reset, so that the next idle worker can retire; at shutdown it stays set for all.
      if (!pool.ShuttingDown()) pool.FRetiredThreadWakeEvent.ResetEvent();
      result = false;
      break;
    }
    if (timeout < pool.fSettings.RetireWaitLimit) {
      if (FWorkQueue.IsEmpty()) {
        result = true;
        break;
      }
      timeout = std::min(timeout * 2, pool.fSettings.RetireWaitLimit);
      continue;
    }
    result = false;
    break;
  }
  --pool.FRetiredWorkerThreadCount;
  return result;
}

void TThreadPool::TQueueWorkerThread::Execute() {
  TThreadPool& pool = *FThreadPool;
  TQueuedItem item;
  bool retire = false;
  bool suspended = false;
  bool idleCounted = false;
  bool waitNext = false;
  std::uint64_t lastWork = 0;
  bool workedSinceIdle = false;
  bool woken = false;
  int yields = 0;

  // A.
  tCurrentWorker = this;
  fThreadID = GetCurrentThreadId();
  NameThread(Format(u"Worker Thread - %s #%d ThreadPool - %p",
                    {String(u"TThreadPool.TQueueWorkerThread"), static_cast<std::int64_t>(++gWorkerNumber),
                     static_cast<const void*>(&pool)}));
  FRunningEvent.SetEvent();
  pool.FQueues.Add(&FWorkQueue);
  pool.FLastSuspendTick.store(NowTick());

B:
  // The item is empty here: cleared when it ran or was dropped.
  // Only this worker adds to its queue, so an empty one needs no visit under the queue's lock.
  if (!FWorkQueue.IsEmpty() && FWorkQueue.LocalPop(item)) goto F;
  waitNext = false;

C:
  pool.fMainLock.lock();
  if (pool.ShuttingDown() && pool.Queued() == 0) {
    pool.fMainLock.unlock();
    goto E;
  }
  if (!pool.FQueue.Empty()) {
    pool.FQueue.Pop(item);
    // F's bookkeeping while the lock is still held, rather than leaving and entering it again.
    if (idleCounted) {
      --pool.FIdleWorkerThreadCount;
      idleCounted = false;
    }
    pool.FQueuedRequestCount.store(pool.FQueuedRequestCount.load(std::memory_order_relaxed) - 1,
                                   std::memory_order_release);
    pool.fMainLock.unlock();
    goto F2;
  }
  if (waitNext) {
    if (!idleCounted) {
      ++pool.FIdleWorkerThreadCount;
      idleCounted = true;
    }
    woken = pool.ShuttingDown() ? false : pool.WaitForWork();
    waitNext = false;
    pool.fMainLock.unlock();
    if (woken && !pool.ShuttingDown()) goto C;
    goto E;
  }
  pool.fMainLock.unlock();

  // D.
  pool.FQueues.Lock();
  for (TWorkStealingQueue<TQueuedItem>* queue : pool.FQueues.Current())
    if (queue != nullptr && queue != &FWorkQueue && queue->TrySteal(item, 0)) break;
  pool.FQueues.Unlock();
  if (item) goto F;
  if (workedSinceIdle) {
    // The end of the last work, read once the worker runs out of it rather than after every item.
    lastWork = NowTick();
    workedSinceIdle = false;
  }
  if (yields < kYieldsBeforeWait) {
    // Out of work: the processor goes to others a few times before the worker waits, so that a
    // producer that shares it queues on and finds the worker looking rather than waiting to be
    // woken, which would cost both a system call and a switch for every few items.
    ++yields;
    std::this_thread::yield();
    goto C;
  }
  yields = 0;
  waitNext = true;
  goto C;

E:
  if (pool.ShuttingDown()) {
    retire = true;
    goto H;
  }
  if (CFxPerformance::isLess(lastWork, NowTick(), std::uint64_t{MaxAgeMilliseconds()})) goto C;
  retire = true;
  goto H;

F:
  // The counts are atomic and nothing waits on them under the main lock: no need to enter it.
  if (idleCounted) {
    --pool.FIdleWorkerThreadCount;
    idleCounted = false;
  }
  --pool.FLocalQueuedCount;
F2:
  yields = 0;
  if (item.AlreadyClaimed()) {
    item.Clear();
    goto B;
  }
  ExecuteWorkItem(item);

  // G.
  if (pool.FThreadSuspended.load() == 0 &&
      2 * pool.FMinLimitWorkerThreadCount.load() <
          pool.FWorkerThreadCount.load() - pool.FIdleWorkerThreadCount.load() &&
      pool.FAverageCPUUsage.load() >= 95 && NowTick() > pool.FLastSuspendTick.load() + pool.fSettings.SuspendSpacing) {
    std::int32_t expected = 0;
    if (pool.FThreadSuspended.compare_exchange_strong(expected, 1)) {
      Assert(pool.FThreadSuspended.load() == 1, SThreadingUnit, 3521);
      retire = SuspendWork();
      suspended = retire;
      pool.FLastSuspendTick.store(NowTick());
      pool.FThreadSuspended.store(0);
    }
  }
  if (!retire) {
    workedSinceIdle = true;
    goto B;
  }

H:
  pool.fMainLock.lock();
  if (!idleCounted) {
    ++pool.FIdleWorkerThreadCount;
    idleCounted = true;
  }
  pool.fMainLock.unlock();
  if (!pool.ShuttingDown() && !TryToRetire(std::exchange(suspended, false))) goto B;

  // I.
  pool.fMainLock.lock();
  if (pool.FWorkerThreadCount.load() == 1) {
    if (pool.Queued() != 0) {
      pool.fMainLock.unlock();
      goto B;  // the last worker keeps working while anything is queued
    }
    std::int32_t status = pool.FMonitorThreadStatus.load();
    while (status != 0 && !pool.FMonitorThreadStatus.compare_exchange_weak(status, status | 2)) {
    }
  }

  // J.
  RequeueLocalWork();
  --pool.FWorkerThreadCount;
  if (idleCounted) --pool.FIdleWorkerThreadCount;
  pool.fMainLock.unlock();
  pool.FQueues.Remove(&FWorkQueue);
  tCurrentWorker = nullptr;
  CallFinalizeProcs();
  item.Clear();
  fFinished.store(true);
}

class TThreadPool::TThreadPoolMonitor {
 public:
  static void Execute(TThreadPool* APool);
};

void TThreadPool::TThreadPoolMonitor::Execute(TThreadPool* APool) {
  TThreadPool& pool = *APool;
  const TThreadPoolSettings& settings = pool.fSettings;
  NameThread(Format(u"Thread Pool Monitor Thread - %s ThreadPool - %p",
                    {String(u"TThreadPool.TThreadPoolMonitor"), static_cast<const void*>(&pool)}));
  auto read = [&](TSystemTimes& ATimes) {
    return settings.ReadSystemTimes ? settings.ReadSystemTimes(ATimes) : GetSystemTimes(ATimes);
  };
  // Its waits end as the pool's end begins: the end waits for the monitor, and a pool's owner would
  // otherwise wait out the rest of an interval (half a second) at every end, a process's exit too.
  pool.FMonitorWakeEvent.WaitFor(settings.MonitorInterval);
  TSystemTimes previous;
  bool havePrevious = read(previous);
  std::int32_t samples[10] = {};
  int sampleIndex = 0;
  std::int32_t countdown = settings.MonitorCountdown;
  for (;;) {
    if (pool.ShuttingDown()) {
      countdown = -1;
    } else {
      // Woken by the pool's end: no sample, no thread grown for a pool that is going.
      if (pool.FMonitorWakeEvent.WaitFor(settings.MonitorInterval) == TWaitResult::wrSignaled) continue;
      std::int32_t load = 0;
      TSystemTimes current;
      if (read(current)) {
        if (havePrevious) {
          const std::uint64_t total = (current.Kernel - previous.Kernel) + (current.User - previous.User);
          const std::uint64_t idle = current.Idle - previous.Idle;
          if (idle < total) load = static_cast<std::int32_t>(100 * (total - idle) / total);
        }
        previous = current;
        havePrevious = true;
      }
      pool.FCurrentCPUUsage.store(load);
      samples[sampleIndex] = load;
      sampleIndex = (sampleIndex + 1) % 10;
      std::int32_t sum = 0;
      for (std::int32_t s : samples) sum += s;
      pool.FAverageCPUUsage.store(sum / 10);
      if (pool.FCurrentCPUUsage.load() < 80) pool.GrowIfStarved();
      const std::int32_t status = pool.FMonitorThreadStatus.load();
      if (pool.ShuttingDown())
        countdown = -1;
      else if ((status & 2) != 0)
        countdown = settings.MonitorCountdown;
      else
        --countdown;
      if (countdown > 0) continue;
      if (countdown == 0) {
        std::int32_t expected = status;
        if (pool.FMonitorThreadStatus.compare_exchange_strong(expected, 0)) return;
        countdown = settings.MonitorCountdown;
        continue;
      }
    }
    if (countdown > 0) continue;
    pool.FMonitorThreadStatus.store(0);
    return;
  }
}

// ---------------------------------------------------------------------------------------------
// The pool.

TThreadPool::TThreadPool() : TThreadPool(ThreadPoolSettings()) {}

TThreadPool::TThreadPool(const TThreadPoolSettings& ASettings) : fSettings(ASettings) {
  std::int32_t processors = fSettings.ProcessorCount > 0 ? fSettings.ProcessorCount : GetProcessorCount();
  if (processors < 1) processors = 1;
  FMinLimitWorkerThreadCount.store(std::max(processors / 4, 2));
  FMaxLimitWorkerThreadCount.store(2 * processors);
}

TThreadPool::~TThreadPool() {
  try {
    Destroy();
  } catch (...) {
    // Reported by Destroy's callers; a destructor raises nothing.
  }
}

void TThreadPool::Destroy() {
  if (fDestroyed) return;
  fDestroyed = true;
  FShutdown.store(true);
  {
    std::lock_guard guard(fMainLock);
    fWorkQueued.notify_all();
  }
  FRetiredThreadWakeEvent.SetEvent();
  FMonitorWakeEvent.SetEvent();
  // A worker may start another while it requeues its last items, so until none is left.
  for (;;) {
    std::vector<TQueueWorkerThread*> threads;
    {
      std::lock_guard guard(fThreadsLock);
      threads.swap(FThreads);
    }
    if (threads.empty()) break;
    for (TQueueWorkerThread* thread : threads) delete thread;
  }
  WaitMonitorThread();
  {
    std::lock_guard guard(fMonitorLock);
    if (fMonitorThread.joinable()) fMonitorThread.join();
  }
  Assert(FWorkerThreadCount.load() == 0, SThreadingUnit, 3025);
}

namespace {
// What an item without an event or a procedure runs: nothing, once its control flag is claimed.
void Nothing() {}
}  // namespace

void TThreadPool::QueueWorkItem(TObject* ASender, TNotifyEvent AWorkerEvent, Ref<IControlFlag> AControlFlag) {
  if (AWorkerEvent)
    EnqueueWorkItem(TQueuedItem(nullptr, AWorkerEvent, ASender, std::move(AControlFlag)), true);
  else
    EnqueueWorkItem(TQueuedItem(&Nothing, nullptr, nullptr, std::move(AControlFlag)), true);
}

void TThreadPool::QueueWorkItem(std::function<void()> AWorkerEvent, Ref<IControlFlag> AControlFlag) {
  if (!AWorkerEvent) AWorkerEvent = &Nothing;
  EnqueueWorkItem(TQueuedItem(std::move(AWorkerEvent), nullptr, nullptr, std::move(AControlFlag)), true);
}

Ref<TThreadPool::IControlFlag> TThreadPool::NewControlFlag() { return MakeRef<TControlFlag>(); }

bool TThreadPool::SetMaxWorkerThreads(std::int32_t Value) {
  if (Value <= 0) return false;
  FMaxLimitWorkerThreadCount.exchange(Value);
  return true;
}

bool TThreadPool::SetMinWorkerThreads(std::int32_t Value) {
  if (Value < 0) return false;
  FMinLimitWorkerThreadCount.exchange(Value);
  return true;
}

void TThreadPool::EnqueueWorkItem(TQueuedItem&& AItem, bool UseLocalQueue) {
  TQueueWorkerThread* current = UseLocalQueue ? tCurrentWorker : nullptr;
  if (current != nullptr && current->Pool() == this) {
    // The worker's own queue: the global queue is not touched, so the main lock is needed only to
    // wake a waiting worker, and only idle workers wait. GrowPool takes it when it grows.
    current->WorkQueue().LocalPush(std::move(AItem));
    // Counted before the waiters are read, as a worker counts itself waiting before it reads this
    // count (WaitForWork): of a worker going to sleep and this item, one sees the other.
    ++FLocalQueuedCount;
    if (!(FIdleWorkerThreadCount.load() < Queued() && GrowCondition() && GrowPool()) &&
        (fUnwokenWaiters.load() > 0 || FRetiredWorkerThreadCount.load() > 0)) {
      bool wake;
      {
        std::lock_guard guard(fMainLock);
        wake = WakeIdleLocked();
      }
      if (wake) fWorkQueued.notify_one();
    }
    if (FMonitorThreadStatus.load() == 0) CreateMonitorThread();
    return;
  }
  bool wake;
  {
    std::lock_guard guard(fMainLock);
    wake = EnqueueLocked(std::move(AItem));
  }
  // Notified after the lock is given up, so that the woken worker does not find it taken.
  if (wake) fWorkQueued.notify_one();
  if (FMonitorThreadStatus.load() == 0) CreateMonitorThread();
}

bool TThreadPool::EnqueueLocked(TQueuedItem&& AItem) {
  FQueue.Push(std::move(AItem));
  FQueuedRequestCount.store(FQueuedRequestCount.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  if (FIdleWorkerThreadCount.load() < Queued() && GrowCondition() && GrowPoolLocked()) return false;
  return WakeIdleLocked();
}

bool TThreadPool::WakeIdleLocked() {
  if (TakeWake()) return true;
  // Nobody waits unwoken: a retiring worker comes back when the idle workers that do not retire
  // (woken, or about to look for work) are fewer than the items.
  const std::int32_t retiring = FRetiredWorkerThreadCount.load();
  if (retiring > 0 && FIdleWorkerThreadCount.load() - retiring < Queued()) WakeRetiredThread();
  return false;
}

bool TThreadPool::TakeWake() {
  if (fWaiting <= fWakes) return false;
  ++fWakes;
  fUnwokenWaiters.store(fWaiting - fWakes, std::memory_order_relaxed);
  return true;
}

bool TThreadPool::WaitForWork() {
  std::unique_lock guard(fMainLock, std::adopt_lock);
  ++fWaiting;
  fUnwokenWaiters.store(fWaiting - fWakes);
  // Items on workers' own queues are queued without the main lock: counted waiting first, then
  // looking (as the queueing side counts its item and then looks for waiters), so that an item
  // queued meanwhile is seen here or wakes this worker. Seen: the worker goes stealing instead.
  if (FLocalQueuedCount.load() > 0) {
    --fWaiting;
    fUnwokenWaiters.store(fWaiting - fWakes, std::memory_order_relaxed);
    guard.release();
    return true;
  }
  const bool woken =
      fWorkQueued.wait_for(guard, std::chrono::milliseconds(fSettings.WorkerWait)) == std::cv_status::no_timeout;
  // A worker that timed out may take the count of one that was notified and has not woken yet:
  // that one is then notified again by a later enqueue, which costs only a spare notification.
  --fWaiting;
  if (fWakes > 0) --fWakes;
  fUnwokenWaiters.store(fWaiting - fWakes, std::memory_order_relaxed);
  // Idle for the whole wait: the global queue's memory goes back until work comes again.
  if (!woken) FQueue.Trim();
  guard.release();
  return woken;
}

void TThreadPool::TItemRing::Grow() {
  const std::size_t count = fTail - fHead;
  const std::size_t capacity = fCapacity == 0 ? 256 : 2 * fCapacity;
  auto* items = static_cast<TQueuedItem*>(::operator new(capacity * sizeof(TQueuedItem)));
  for (std::size_t i = 0; i < count; ++i) {
    TQueuedItem& from = fItems[(fHead + i) & (fCapacity - 1)];
    new (&items[i]) TQueuedItem(std::move(from));
    from.~TQueuedItem();
  }
  ::operator delete(fItems);
  fItems = items;
  fCapacity = capacity;
  fHead = 0;
  fTail = count;
}

void TThreadPool::TItemRing::Release() {
  for (; fHead != fTail; ++fHead) fItems[fHead & (fCapacity - 1)].~TQueuedItem();
  ::operator delete(fItems);
  fItems = nullptr;
  fCapacity = 0;
  fHead = fTail = 0;
}

bool TThreadPool::GrowPool() {
  if (!GrowCondition()) return false;
  std::lock_guard guard(fMainLock);
  return GrowPoolLocked();
}

bool TThreadPool::GrowPoolLocked() {
  if (!GrowCondition()) return false;
  if (FRetiredWorkerThreadCount.load() != 0) {
    WakeRetiredThread();
    return true;
  }
  while (FWorkerThreadCount.load() < FMinLimitWorkerThreadCount.load() - 1) CreateWorkerThread();
  CreateWorkerThread();
  return true;
}

void TThreadPool::JoinFinishedWorkers() {
  std::vector<TQueueWorkerThread*> finished;
  {
    std::lock_guard guard(fThreadsLock);
    auto end = std::partition(FThreads.begin(), FThreads.end(), [](TQueueWorkerThread* t) { return !t->Finished(); });
    finished.assign(end, FThreads.end());
    FThreads.erase(end, FThreads.end());
  }
  for (TQueueWorkerThread* thread : finished) delete thread;
}

void TThreadPool::CreateWorkerThread() {
  JoinFinishedWorkers();
  ++FWorkerThreadCount;
  try {
    auto* thread = new TQueueWorkerThread(this);
    std::lock_guard guard(fThreadsLock);
    FThreads.push_back(thread);
  } catch (...) {
    --FWorkerThreadCount;
    throw;
  }
  FLastThreadCreationTick.store(NowTick());
}

void TThreadPool::CreateMonitorThread() {
  std::int32_t status = FMonitorThreadStatus.load();
  for (;;) {
    if (status == 0) {
      std::int32_t expected = 0;
      if (FMonitorThreadStatus.compare_exchange_strong(expected, 1)) {
        try {
          std::lock_guard guard(fMonitorLock);
          // The monitor before this one cleared the status as its last act on the pool.
          if (fMonitorThread.joinable()) fMonitorThread.join();
          fMonitorThread = std::thread([this] { TThreadPoolMonitor::Execute(this); });
        } catch (...) {
          FMonitorThreadStatus.store(0);
          throw;
        }
        status = FMonitorThreadStatus.load();
        continue;
      }
      status = expected;
    }
    if ((status & 2) == 0) return;
    if (FMonitorThreadStatus.compare_exchange_strong(status, status & ~2)) return;
  }
}

void TThreadPool::WaitMonitorThread() {
  if ((FMonitorThreadStatus.load() & 1) == 0) return;
  while (FMonitorThreadStatus.load() != 0) Sleep(fSettings.MonitorPoll);
}

void TThreadPool::GrowIfStarved() {
  const std::int32_t queued = Queued();
  if (queued <= 0 || FWorkerThreadCount.load() >= FMaxLimitWorkerThreadCount.load()) return;
  const std::int32_t previous = FLastQueuedRequestCount;
  FLastQueuedRequestCount = queued;
  if (queued < previous || !IsThrottledDelay(FLastThreadCreationTick.load(), FWorkerThreadCount.load())) return;
  bool wake = false;
  {
    std::lock_guard guard(fMainLock);
    if (Queued() >= previous && FWorkerThreadCount.load() < FMaxLimitWorkerThreadCount.load() &&
        FIdleWorkerThreadCount.load() == FRetiredWorkerThreadCount.load()) {
      if (FRetiredWorkerThreadCount.load() > 0)
        wake = true;
      else
        CreateWorkerThread();
    }
  }
  if (wake) WakeRetiredThread();
}

bool TThreadPool::IsThrottledDelay(std::uint64_t ALastCreationTick, std::int32_t) {
  return NowTick() - ALastCreationTick > 1;
}

TThreadPool* TThreadPool::Default() { return gDefaultPool; }

void InitializeThreadPool() {
  if (gInitCount++ != 0) return;
  TObjectCaches::Instance()->AddObjectCache(TThreadPool::TWorkerData::StaticClass());
  gDefaultPool = new TThreadPool();
}

void FinalizeThreadPool() {
  if (gInitCount.load() == 0 || --gInitCount != 0) return;
  delete std::exchange(gDefaultPool, nullptr);
  TObjectCaches::FreeObjectCaches();
}

}  // namespace kx
