// The framework's own thread pool: worker threads that run work items from one global queue and
// from a work-stealing queue per worker, started on demand between two limits, grown by a monitor
// thread when queued work starves, and retired after staying idle for the configured age; with the
// containers it stands on (the work-stealing queue, the sparse array of local queues and the
// lock-free cache that recycles work-item objects).
//
// Choices where the original leaves things open or relies on its platform:
// - The GUIDs of IControlFlag, IThreadPoolWorkItem and ITask are the build's own. ITask declares
//   only what the thread-pool service calls; the rest belongs to the task implementations.
// - No thread is ever terminated: every worker and monitor thread is joined, by the pool's
//   destructor or (for a worker that retired earlier) when the pool next creates a worker. The
//   library-unloading path therefore shuts the pool down like any other destruction, and the
//   monitor-handle dictionary that only served forcible termination is not kept.
// - The processor count, every wait and the load sample are injectable (SetThreadPoolSettings);
//   the load comes from /proc/stat. Threads are named for debuggers with the first 15 bytes of
//   the pool's text (the kernel's limit); the debug-only output writes nothing in this build.
// - The hand-off of a work item is another design than the original's. There, each item is a
//   counted object taken from the object cache, queued as a reference under the re-entrant monitor
//   and released through virtual calls: about twice the instructions of a plain std::thread pool (a
//   mutex, a condition variable and a deque of std::function), which the pool must keep up with.
//   Here the queues hold each item by value (its procedure or event, sender and control flag: what
//   a TWorkerData holds, without the counted object around it), the global queue in a ring under a
//   plain mutex with one condition variable. Queueing an item allocates nothing beyond what its
//   procedure needs and counts no reference; a worker takes it, claims it through its control flag
//   and runs it as a TWorkerData would. TWorkerData and its cache stay as the classes of the work
//   items, but the pool does not queue them. The main lock is not re-entrant: the paths that held
//   it and took it again (growing, requeueing a retiring worker's own items) have variants that run
//   under the held lock. A worker that finds no work gives the processor up twice before it waits
//   on the condition variable: a producer on the same processor then goes on queueing rather than
//   waking the worker (a system call and two switches) every few items. An enqueue wakes a waiting
//   worker only when one waits that no earlier enqueue woke, so that a producer that queues faster
//   than the workers wake does not signal on every item. The ring keeps its length while work comes
//   and is given back when a worker's idle wait times out. The queued count is two atomic counts:
//   the global queue's, changed under the main lock only, and the workers' own queues', so that
//   queueing on and taking from a worker's own queue (step F) take no lock unless a waiting worker
//   is to be woken; the owner pushes and pops its queue without the queue's lock unless it grows or
//   a thief is after the same last entry. An item queued again from a retiring worker's own queue
//   is counted once (it was counted twice, which kept the count above zero for good).
// - The object caches live for the process: the unit's finalisation only frees the memory they
//   hold. A worker of a pool that outlives the unit's default one (or any thread ending a work
//   item) may be between finding its class's cache and using it, so the cache may never go.
// Sound where the original was not:
// - Work queued that no new worker takes, also at the worker limit, wakes a worker that waits and
//   that no earlier item woke, or else a retiring one while the idle workers that do not retire
//   are fewer than the items (the original only grew the pool, which does nothing at its limit,
//   so a busy worker's own items waited for it while idle ones slept out their wait). Items on a
//   worker's own queue are counted without the main lock, so a worker about to wait counts itself
//   waiting and then reads that count, and the queueing side counts the item and then reads the
//   waiters: of the two, one sees the other. A worker that sees such items goes stealing instead
//   of waiting; one about to retire that sees any work goes back to it (unless a saturated
//   processor sent it). This keeps the hand-off above: waking costs only when a worker sleeps.
// - A retired worker woken by the wake event resets it, so that later idle workers can still
//   retire (a set event would end every later retire wait at once, for ever).
// - A worker that cannot read the maximum thread age (no configuration service) uses the default
//   300 s instead of ending with the counters unbalanced.
// - At shutdown a worker that finds nothing in the global queue does not wait out the idle wait,
//   and the destructor sets the wake event and joins until no worker is left (even one started
//   while the last items were requeued), so destruction never hangs for the idle time-outs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "platform/rtl/Events.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/SyncObjs.h"
#include "platform/rtl/TypInfo.h"
#include "platform/win/SystemTimes.h"

namespace kx {

inline constexpr StringView SThreadingUnit = u"System.Threading.kx";
inline constexpr StringView SThreadPoolConfigNotImplemented =
    u"Aplikačný kontext neimplementuje interface IKxThreadPoolConfigACe";
// The maximum thread age a worker uses when the configuration cannot be read.
inline constexpr std::uint32_t ThreadMaxAgeDefault = 300;

// ---------------------------------------------------------------------------------------------
// Lock-free cache of free instances of one class.

class TObjectCache {
 public:
  static constexpr std::int32_t MaxCount = 50;

  // AMaxCount: how many instances beyond the first the cache holds (MaxCount unless the class
  // asks for more).
  explicit TObjectCache(TClass AClass, std::int32_t AMaxCount = MaxCount) : FClassType(AClass), FMaxCount(AMaxCount) {}
  TObjectCache(const TObjectCache&) = delete;
  TObjectCache& operator=(const TObjectCache&) = delete;
  // Frees the memory of every cached instance.
  ~TObjectCache();

  // Takes the memory of a finished instance of AClass; false (and the caller frees it) when more
  // than the cache's maximum are held or the class is another.
  bool Insert(void* AInstance, TClass AClass);
  // The most recently inserted instance's memory, or nil.
  void* Remove();
  // Takes ACount instances at once, linked from AFirst to ALast through their first 8 bytes; false
  // (and the caller frees them) when the cache would hold more than its maximum.
  bool InsertChain(void* AFirst, void* ALast, std::int32_t ACount, TClass AClass);
  std::int32_t Count() const { return FCount.load(); }
  TClass ClassType() const { return FClassType; }
  // Frees the memory of every cached instance; others may insert and remove meanwhile.
  void Clear();

 private:
  void Push(void* AInstance);
  void PushChain(void* AFirst, void* ALast);
  void* Pop();

  // Low 48 bits: the top instance's address; high 16 bits: the tag of the last change.
  std::atomic<std::uint64_t> FRoot{0};
  std::atomic<std::int32_t> FCount{0};
  TClass FClassType;
  std::int32_t FMaxCount;
};

// The process-wide caches, one per class; made on first use.
class TObjectCaches {
 public:
  TObjectCaches() = default;
  TObjectCaches(const TObjectCaches&) = delete;
  TObjectCaches& operator=(const TObjectCaches&) = delete;

  // Adds a cache for AClass when it has none.
  void AddObjectCache(TClass AClass, std::int32_t AMaxCount = TObjectCache::MaxCount);
  // Nil when AClass has no cache.
  TObjectCache* Find(TClass AClass);

  // The process-wide instance: created by the first caller, it lives for the process; Current is
  // nil until then.
  static TObjectCaches* Instance();
  static TObjectCaches* Current() { return fInstance.load(); }
  // Frees the memory the caches hold; the caches stay for whoever still finds them.
  static void FreeObjectCaches();

 private:
  std::mutex fLock;
  std::vector<std::pair<TClass, std::unique_ptr<TObjectCache>>> fCaches;
  // The first caches again, for Find without the lock: every work item asks for its cache twice.
  static constexpr int kLockFree = 8;
  std::atomic<TClass> fFirstClasses[kLockFree]{};
  std::atomic<TObjectCache*> fFirstCaches[kLockFree]{};
  std::atomic<int> fFirstCount{0};
  static std::atomic<TObjectCaches*> fInstance;
};

// ---------------------------------------------------------------------------------------------
// Work-stealing queue: the owner pushes and pops at the tail, thieves take from the head.

template <typename T>
class TWorkStealingQueue {
 public:
  TWorkStealingQueue() : FArray(32), FMask(31) {}
  TWorkStealingQueue(const TWorkStealingQueue&) = delete;
  TWorkStealingQueue& operator=(const TWorkStealingQueue&) = delete;

  // The owner's operations (LocalPush, LocalPop, LocalFindAndRemove) run on the owning thread
  // only. Push and pop take the queue's lock only when the queue must grow or when a thief may be
  // after the same last entry: the owner moves the tail and thieves the head, each exchanging its
  // index before it reads the other's, so that of two racing for one entry at most one goes on
  // without the lock.
  template <typename U>
  void LocalPush(U&& AItem) {
    const std::int32_t tail = FTailIndex.load();
    if (tail < FHeadIndex.load() + FMask && tail < kRebaseAt) {
      FArray[tail & FMask] = std::forward<U>(AItem);
      FTailIndex.store(tail + 1, std::memory_order_release);  // publishes the entry to thieves
      return;
    }
    TMonitorGuard guard(fLock);
    PushLocked(T(std::forward<U>(AItem)));
  }

  bool LocalPop(T& AItem) {
    for (;;) {
      std::int32_t tail = FTailIndex.load();
      if (FHeadIndex.load() >= tail) return false;
      --tail;
      FTailIndex.exchange(tail);
      if (FHeadIndex.load() <= tail) {
        T& entry = FArray[tail & FMask];
        if (!entry) continue;
        AItem = std::move(entry);
        Free(entry);
        return true;
      }
      // A thief may be taking the same entry: decide under the lock, which it holds meanwhile.
      TMonitorGuard guard(fLock);
      if (FHeadIndex.load() <= tail) {
        T& entry = FArray[tail & FMask];
        if (!entry) continue;
        AItem = std::move(entry);
        Free(entry);
        return true;
      }
      FTailIndex.store(tail + 1);
      return false;
    }
  }

  // Gives up when the queue's lock is not free within ATimeout ms (0: at once).
  bool TrySteal(T& AItem, std::uint32_t ATimeout) {
    if (!fLock.TryEnter(ATimeout)) return false;
    TMonitorGuard guard(fLock, std::adopt_lock);
    for (;;) {
      const std::int32_t head = FHeadIndex.load();
      FHeadIndex.exchange(head + 1);
      if (head >= FTailIndex.load()) {
        FHeadIndex.store(head);
        return false;
      }
      T& entry = FArray[head & FMask];
      if (!entry) continue;
      AItem = std::move(entry);
      Free(entry);
      return true;
    }
  }

  bool LocalFindAndRemove(const T& AItem) {
    TMonitorGuard guard(fLock);
    const std::int32_t head = FHeadIndex.load();
    const std::int32_t tail = FTailIndex.load();
    for (std::int32_t i = tail - 1; i >= head; --i) {
      T& entry = FArray[i & FMask];
      if (!entry || !(entry == AItem)) continue;
      Free(entry);
      if (i == tail - 1)
        FTailIndex.store(tail - 1);
      else if (i == head)
        FHeadIndex.store(head + 1);
      return true;
    }
    return false;
  }
  bool Remove(const T& AItem) { return LocalFindAndRemove(AItem); }

  std::int32_t Count() const { return FTailIndex.load() - FHeadIndex.load(); }
  bool IsEmpty() const { return FHeadIndex.load() >= FTailIndex.load(); }

  // What tests look at: the array's length and the two indices.
  std::int32_t Capacity() {
    TMonitorGuard guard(fLock);
    return static_cast<std::int32_t>(FArray.size());
  }
  std::int32_t HeadIndex() const { return FHeadIndex.load(); }
  std::int32_t TailIndex() const { return FTailIndex.load(); }
  // The queue's own lock, which a thief must get within its time-out.
  TSyncMonitor& QueueLock() { return fLock; }

 private:
  // Clears an entry to the free value: by the entry's own Clear where it has one (cheaper than
  // assigning a new empty value to an item of several parts).
  static void Free(T& AEntry) {
    if constexpr (requires(T& AValue) { AValue.Clear(); })
      AEntry.Clear();
    else
      AEntry = T();
  }

  // Below this the tail moves on freely; at it, both indices go back by a multiple of the length
  // (the entries keep their places), so that they never overflow.
  static constexpr std::int32_t kRebaseAt = 0x40000000;

  void PushLocked(T&& AItem) {
    std::int32_t tail = FTailIndex.load();
    std::int32_t head = FHeadIndex.load();
    if (tail - head >= FMask) {
      // Full: twice the length, the live entries at the start in order.
      std::vector<T> grown(FArray.size() * 2);
      const std::int32_t count = tail - head;
      for (std::int32_t i = 0; i < count; ++i) grown[i] = std::move(FArray[(head + i) & FMask]);
      FArray = std::move(grown);
      FHeadIndex.store(0);
      FTailIndex.store(count);
      tail = count;
      FMask = FMask * 2 + 1;
    } else if (tail >= kRebaseAt) {
      const std::int32_t shift = head & ~FMask;
      FHeadIndex.store(head - shift);
      FTailIndex.store(tail - shift);
      tail -= shift;
    }
    FArray[tail & FMask] = std::move(AItem);
    FTailIndex.store(tail + 1);
  }

  TSyncMonitor fLock;
  std::vector<T> FArray;
  std::int32_t FMask;
  std::atomic<std::int32_t> FHeadIndex{0};
  std::atomic<std::int32_t> FTailIndex{0};
};

// ---------------------------------------------------------------------------------------------
// An array with free (nil) entries, guarded by its lock; readers that walk it hold the lock.

template <typename T>
class TSparseArray {
 public:
  explicit TSparseArray(std::int32_t AInitialSize) : FArray(AInitialSize < 1 ? 1 : AInitialSize, nullptr) {}

  // The index of the entry that now holds AItem: the first free one, else the first of a new
  // array of twice the length.
  std::int32_t Add(T* AItem) {
    std::lock_guard guard(FLock);
    for (std::size_t i = 0; i < FArray.size(); ++i)
      if (FArray[i] == nullptr) {
        FArray[i] = AItem;
        return static_cast<std::int32_t>(i);
      }
    const std::size_t index = FArray.size();
    FArray.resize(index * 2, nullptr);
    FArray[index] = AItem;
    return static_cast<std::int32_t>(index);
  }
  // Clears the first entry that holds AItem.
  void Remove(T* AItem) {
    std::lock_guard guard(FLock);
    for (T*& entry : FArray)
      if (entry == AItem) {
        entry = nullptr;
        return;
      }
  }
  void Lock() { FLock.lock(); }
  void Unlock() { FLock.unlock(); }
  // Only under Lock.
  const std::vector<T*>& Current() const { return FArray; }
  std::int32_t Length() {
    std::lock_guard guard(FLock);
    return static_cast<std::int32_t>(FArray.size());
  }

 private:
  std::recursive_mutex FLock;
  std::vector<T*> FArray;
};

// ---------------------------------------------------------------------------------------------
// The pool.

// Processor count, waits (ms) and the load sample of the pools made from now on; tests shorten the
// waits. A processor count of 0 means the machine's; a nil load source means the system's times.
struct TThreadPoolSettings {
  std::int32_t ProcessorCount = 0;
  std::uint32_t WorkerWait = 40000;
  std::uint32_t RetireWait = 5000;
  std::uint32_t RetireWaitLimit = 300000;
  std::uint32_t MonitorInterval = 500;
  std::int32_t MonitorCountdown = 60;
  std::uint32_t MonitorPoll = 250;
  std::uint32_t SuspendPause = 600;
  std::uint32_t SuspendSpacing = 5500;
  std::function<bool(TSystemTimes&)> ReadSystemTimes;
};
TThreadPoolSettings ThreadPoolSettings();
void SetThreadPoolSettings(const TThreadPoolSettings& ASettings);

class TThreadPool : public TObject {
 public:
  class IControlFlag : public IInterface {
   public:
    KX_INTERFACE(IInterface, "{6B0A8E0C-3F54-4E0B-9D32-1D0C5A7E4B11}");
    virtual std::int32_t Increment() = 0;
    virtual std::int32_t Value() = 0;
  };

  class TControlFlag : public TInterfacedObject, public IControlFlag {
    KX_IMPLEMENTS(TInterfacedObject, IControlFlag)
   public:
    String ClassName() const override { return u"TThreadPool.TControlFlag"; }
    std::int32_t Increment() override { return ++FControlFlag; }
    std::int32_t Value() override { return FControlFlag.load(); }

   private:
    std::atomic<std::int32_t> FControlFlag{-1};
  };

  class IThreadPoolWorkItem : public IInterface {
   public:
    KX_INTERFACE(IInterface, "{0E8C5B7A-2D41-4F6E-8A19-5C3B7D9E1F20}");
    // True when the work was claimed before: the worker drops the item without running it.
    virtual bool AlreadyClaimed() = 0;
    virtual void ExecuteWork() = 0;
  };

  // Instances are recycled through the object cache of their class. A work item is never handed
  // to scripts or variants, so it is not registered as a live instance (Objects.h).
  class TAbstractWorkerData : public TInterfacedObject {
   public:
    TAbstractWorkerData() : TInterfacedObject(TUnregisteredObject{}) {}
    String ClassName() const override { return u"TThreadPool.TAbstractWorkerData"; }

   protected:
    Ref<IControlFlag> FControlFlag;
  };

  class TWorkerData : public TAbstractWorkerData, public IThreadPoolWorkItem {
    KX_IMPLEMENTS(TAbstractWorkerData, IThreadPoolWorkItem)
   public:
    TWorkerData(TObject* ASender, TNotifyEvent AWorkerEvent, std::function<void()> AProc,
                Ref<IControlFlag> AControlFlag);
    String ClassName() const override { return u"TThreadPool.TWorkerData"; }
    static TClass StaticClass();
    // A new item and its first reference.
    static Ref<IThreadPoolWorkItem> NewItem(TObject* ASender, TNotifyEvent AWorkerEvent, std::function<void()> AProc,
                                            Ref<IControlFlag> AControlFlag);

    // An item queued without a control flag counts on a flag of its own held inline: nobody else
    // can reach that flag, and a separate counted object for every item cost more than the item.
    // Only the worker that took the item from its queue asks, so the own flag needs no locked
    // increment.
    bool AlreadyClaimed() override {
      if (FControlFlag) return FControlFlag->Increment() > 0;
      const std::int32_t value = FOwnFlag.load(std::memory_order_relaxed) + 1;
      FOwnFlag.store(value, std::memory_order_relaxed);
      return value > 0;
    }
    void ExecuteWork() override;

    // NewInstance and FreeInstance: memory comes from and goes back to the class's cache.
    static void* operator new(std::size_t ASize);
    static void operator delete(void* AInstance, std::size_t ASize);

    // Gives an item's memory to the class's cache, or back to the heap.
    static void FreeBlock(void* AInstance, std::size_t ASize);

   private:
    TObject* FSender;
    TNotifyEvent FWorkerEvent;
    std::function<void()> FProc;
    std::atomic<std::int32_t> FOwnFlag{-1};
  };

  class TQueueWorkerThread;
  class TThreadPoolMonitor;

  TThreadPool();
  explicit TThreadPool(const TThreadPoolSettings& ASettings);
  // Runs Destroy; a failure there is dropped, since a destructor raises nothing.
  ~TThreadPool() override;
  String ClassName() const override { return u"TThreadPool"; }

  // Shuts the pool down: lets the workers drain what is queued and joins every thread. Fails the
  // assertion when a worker is still counted afterwards. Once only; later calls do nothing.
  void Destroy();

  void QueueWorkItem(TObject* ASender, TNotifyEvent AWorkerEvent, Ref<IControlFlag> AControlFlag = nullptr);
  void QueueWorkItem(std::function<void()> AWorkerEvent, Ref<IControlFlag> AControlFlag = nullptr);
  static Ref<IControlFlag> NewControlFlag();

  bool SetMaxWorkerThreads(std::int32_t Value);
  bool SetMinWorkerThreads(std::int32_t Value);
  std::int32_t MaxWorkerThreads() const { return FMaxLimitWorkerThreadCount.load(); }
  std::int32_t MinWorkerThreads() const { return FMinLimitWorkerThreadCount.load(); }

  // What tests and diagnostics read.
  std::int32_t WorkerThreadCount() const { return FWorkerThreadCount.load(); }
  std::int32_t IdleWorkerThreadCount() const { return FIdleWorkerThreadCount.load(); }
  std::int32_t QueuedRequestCount() const { return Queued(); }
  std::int32_t RetiredWorkerThreadCount() const { return FRetiredWorkerThreadCount.load(); }
  std::int32_t MonitorThreadStatus() const { return FMonitorThreadStatus.load(); }
  std::int32_t CurrentCPUUsage() const { return FCurrentCPUUsage.load(); }
  std::int32_t AverageCPUUsage() const { return FAverageCPUUsage.load(); }
  bool RetiredThreadWakeEventSet() const { return FRetiredThreadWakeEvent.IsSet(); }

  // The pool that the unit makes at its initialisation; nil outside it.
  static TThreadPool* Default();

 private:
  friend class TQueueWorkerThread;
  friend class TThreadPoolMonitor;

  // A queued work item by value: what a TWorkerData holds. The queues' free entry is the empty
  // item; a queued one always has an event or a procedure (QueueWorkItem gives one that does
  // nothing to an item without either, which still claims its control flag).
  struct TQueuedItem {
    std::function<void()> Proc;
    TNotifyEvent WorkerEvent;
    TObject* Sender = nullptr;
    Ref<IControlFlag> ControlFlag;

    TQueuedItem() = default;
    TQueuedItem(std::function<void()>&& AProc, TNotifyEvent AWorkerEvent, TObject* ASender,
                Ref<IControlFlag>&& AControlFlag)
        : Proc(std::move(AProc)), WorkerEvent(AWorkerEvent), Sender(ASender), ControlFlag(std::move(AControlFlag)) {}
    TQueuedItem(TQueuedItem&&) noexcept = default;
    // Swaps: the queues move items only into free entries and clear what they moved from, so
    // the source's old parts are the free entry's, and a swap costs less than a release.
    TQueuedItem& operator=(TQueuedItem&& AItem) noexcept {
      Proc.swap(AItem.Proc);
      std::swap(WorkerEvent, AItem.WorkerEvent);
      std::swap(Sender, AItem.Sender);
      ControlFlag.swap(AItem.ControlFlag);
      return *this;
    }

    explicit operator bool() const { return static_cast<bool>(WorkerEvent) || static_cast<bool>(Proc); }
    // An item without a control flag has one of its own that nobody else increments: never
    // claimed before.
    bool AlreadyClaimed() const { return ControlFlag && ControlFlag->Increment() > 0; }
    void ExecuteWork() const {
      if (WorkerEvent)
        WorkerEvent(Sender);
      else if (Proc)
        Proc();
    }
    void Clear() {
      Proc = nullptr;
      WorkerEvent = nullptr;
      Sender = nullptr;
      ControlFlag = nullptr;
    }
  };

  // The global first-in-first-out queue: a ring of items by value whose length is a power of two,
  // doubled when full. Under the main lock.
  class TItemRing {
   public:
    TItemRing() = default;
    TItemRing(const TItemRing&) = delete;
    TItemRing& operator=(const TItemRing&) = delete;
    ~TItemRing() { Release(); }

    bool Empty() const { return fHead == fTail; }
    void Push(TQueuedItem&& AItem) {
      if (fTail - fHead == fCapacity) Grow();
      new (&fItems[fTail & (fCapacity - 1)]) TQueuedItem(std::move(AItem));
      ++fTail;
    }
    // The oldest item into AItem, which is empty; only when the ring is not empty.
    void Pop(TQueuedItem& AItem) {
      TQueuedItem& slot = fItems[fHead & (fCapacity - 1)];
      AItem = std::move(slot);
      slot.~TQueuedItem();
      ++fHead;
    }
    // Gives the memory back when the ring is empty.
    void Trim() {
      if (Empty()) Release();
    }

   private:
    void Grow();
    void Release();

    TQueuedItem* fItems = nullptr;
    std::size_t fCapacity = 0;
    std::size_t fHead = 0;  // counts taken items; the slot is the count modulo the length
    std::size_t fTail = 0;
  };

  void EnqueueWorkItem(TQueuedItem&& AItem, bool UseLocalQueue);
  // Under the main lock: queues AItem globally and grows the pool when it must; true when a
  // worker waits that nobody woke yet, which the caller then notifies.
  bool EnqueueLocked(TQueuedItem&& AItem);
  // Under the main lock, for an item queued that no new worker takes (also at the limit): true
  // when a waiting worker is to be notified; else wakes a retiring worker when the idle ones that
  // do not retire are fewer than the items.
  bool WakeIdleLocked();
  // Under the main lock: whether to notify one waiting worker, counted as woken from now on.
  bool TakeWake();
  // Under the main lock: waits for work up to the worker wait; true when woken before the time.
  bool WaitForWork();
  bool GrowCondition() const {
    const std::int32_t workers = FWorkerThreadCount.load();
    return workers < FMinLimitWorkerThreadCount.load() ||
           (FIdleWorkerThreadCount.load() < Queued() && workers < FMaxLimitWorkerThreadCount.load());
  }
  // True when a worker was created or a retiring one woken.
  bool GrowPool();
  bool GrowPoolLocked();
  void CreateWorkerThread();
  void CreateMonitorThread();
  void WaitMonitorThread();
  void WakeRetiredThread() { FRetiredThreadWakeEvent.SetEvent(); }
  void JoinFinishedWorkers();
  // The monitor's check: one more worker when queued work did not shrink and nobody is idle.
  void GrowIfStarved();
  bool IsThrottledDelay(std::uint64_t ALastCreationTick, std::int32_t AThreadCount);
  bool ShuttingDown() const { return FShutdown.load(); }
  std::int32_t Queued() const { return FQueuedRequestCount.load() + FLocalQueuedCount.load(); }

  TThreadPoolSettings fSettings;
  TItemRing FQueue;
  std::mutex fMainLock;  // the lock of FQueue
  std::condition_variable fWorkQueued;  // what waiting workers wait on
  // Under the main lock: workers waiting on fWorkQueued, and how many of them were notified and
  // have not woken yet; fUnwokenWaiters is the difference, read without the lock.
  std::int32_t fWaiting = 0;
  std::int32_t fWakes = 0;
  std::atomic<std::int32_t> fUnwokenWaiters{0};
  TSparseArray<TWorkStealingQueue<TQueuedItem>> FQueues{16};
  std::mutex fThreadsLock;
  std::vector<TQueueWorkerThread*> FThreads;
  std::atomic<std::int32_t> FWorkerThreadCount{0};
  std::atomic<std::int32_t> FMinLimitWorkerThreadCount{0};
  std::atomic<std::int32_t> FMaxLimitWorkerThreadCount{0};
  std::atomic<std::int32_t> FIdleWorkerThreadCount{0};
  // Work queued and not yet taken: in the global queue (changed under the main lock only, so
  // without a locked increment) and in the workers' own queues.
  std::atomic<std::int32_t> FQueuedRequestCount{0};
  std::atomic<std::int32_t> FLocalQueuedCount{0};
  std::atomic<std::int32_t> FRetiredWorkerThreadCount{0};
  std::atomic<std::int32_t> FMonitorThreadStatus{0};
  std::atomic<std::int32_t> FAverageCPUUsage{0};
  std::atomic<std::int32_t> FCurrentCPUUsage{0};
  std::atomic<std::int32_t> FThreadSuspended{0};
  std::atomic<std::uint64_t> FLastSuspendTick{0};
  TLightweightEvent FRetiredThreadWakeEvent;
  TLightweightEvent FMonitorWakeEvent;  // set once, as the pool's end begins
  std::atomic<std::uint64_t> FLastThreadCreationTick{0};
  std::int32_t FLastQueuedRequestCount = 0;  // the monitor's alone
  std::atomic<bool> FShutdown{false};
  bool fDestroyed = false;
  std::mutex fMonitorLock;
  std::thread fMonitorThread;
};

// The task the thread-pool service starts, counts and cancels; implemented outside the module.
enum class TTaskStatus : std::uint8_t { Created, WaitingToRun, Running, Completed, WaitingForChildren, Exception, Canceled };

class ITask : public TThreadPool::IThreadPoolWorkItem {
 public:
  KX_INTERFACE(TThreadPool::IThreadPoolWorkItem, "{4D7E9A21-8C36-4B5F-A0E2-3F6B1C8D9E47}");
  virtual Ref<ITask> Start() = 0;
  virtual void Cancel() = 0;
  // One byte as the task keeps it; values beyond Canceled are possible.
  virtual std::uint8_t GetStatus() = 0;
};

// The maximum thread age (s) from the root context's thread-pool configuration; raises
// Exception(SThreadPoolConfigNotImplemented) when the root context has none.
std::uint32_t ThreadMaxAge();

// Creates the default pool and the work-item class's cache; the last finalisation frees both.
void InitializeThreadPool();
void FinalizeThreadPool();

}  // namespace kx
