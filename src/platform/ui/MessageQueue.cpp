#include "platform/ui/MessageQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/rtl/Clock.h"
#include "platform/rtl/ThreadLocal.h"
#include "platform/win/Threads.h"

namespace kx {

namespace {

struct TTimerEntry {
  HWND Window;
  std::uintptr_t Id;
  std::uint32_t Elapse;
  std::uint64_t Due;
};

struct TThreadQueue {
  std::mutex Lock;
  std::condition_variable Arrived;
  std::deque<TWindowMsg> Posted;
  std::vector<TTimerEntry> Timers;
  bool Woken = false;
};

struct TWindowRecord {
  std::shared_ptr<TWndProc> Proc;
  std::shared_ptr<TThreadQueue> Queue;
  std::thread::id Thread;
  HWND Parent = 0;
  std::vector<HWND> Children;
  bool Invalid = false;
};

struct TSyncCall {
  std::function<void()> Proc;
  // Queued, taken by the main thread, finished (Error set when it raised), or given up.
  enum { scPending, scRunning, scDone, scFailed } State = scPending;
  std::exception_ptr Error;
};

using TSteadyClock = std::chrono::steady_clock;
constexpr int DefaultPumpGraceMs = 1000;

struct TKernel {
  std::recursive_mutex Lock;
  std::map<HWND, TWindowRecord> Windows;
  std::map<std::thread::id, std::shared_ptr<TThreadQueue>> Queues;
  HWND NextHandle = 0x10000;
  std::thread::id MainThread = std::this_thread::get_id();
  // The main thread has ended (without InitializeUI on another thread since): the next thread
  // that adopts it becomes the main thread.
  bool MainThreadEnded = false;

  std::mutex SyncLock;
  std::condition_variable SyncDone;
  std::deque<std::shared_ptr<TSyncCall>> SyncCalls;
  // The loops and passes the main thread is inside now; when it last left the outermost one,
  // plus the grace: until then it still counts as pumping.
  int MainLoopDepth = 0;
  TSteadyClock::time_point PumpingUntil = TSteadyClock::time_point::min();
  std::atomic<int> PumpGraceMs{DefaultPumpGraceMs};
};

TKernel& Kernel() {
  static TNoDestructor<TKernel> kernel;  // lives to the end: worker threads may still post
  return *kernel;
}

thread_local int tLoopDepth = 0;

std::shared_ptr<TThreadQueue> QueueOf(std::thread::id AThread) {
  TKernel& k = Kernel();
  std::lock_guard lock(k.Lock);
  auto& queue = k.Queues[AThread];
  if (!queue) queue = std::make_shared<TThreadQueue>();
  return queue;
}

// A thread's queue goes when the thread ends (its windows keep it while they live): a host that
// calls from thread after thread must not collect their queues, nor hand a dead thread's queue to
// a new thread that gets its id. The kernel lives to the end, so the hook finds it at any time.
struct TQueueThreadEnd {
  ~TQueueThreadEnd() {
    TKernel& k = Kernel();
    std::lock_guard lock(k.Lock);
    k.Queues.erase(std::this_thread::get_id());
  }
};

std::shared_ptr<TThreadQueue> OwnQueue() {
  // Made again when the thread's end took it already (a call from a destructor that runs after).
  thread_local TThreadLocal<TQueueThreadEnd> end;
  (void)end.Get();
  return QueueOf(std::this_thread::get_id());
}

void Wake(TThreadQueue& AQueue, bool AMain) {
  {
    std::lock_guard lock(AQueue.Lock);
    AQueue.Woken = true;
  }
  AQueue.Arrived.notify_all();
  if (AMain && DisplayBackend() != nullptr) DisplayBackend()->WakeUp();
}

std::shared_ptr<TWndProc> ProcOf(HWND AWindow, std::thread::id* AThread = nullptr) {
  TKernel& k = Kernel();
  std::lock_guard lock(k.Lock);
  auto it = k.Windows.find(AWindow);
  if (it == k.Windows.end()) return nullptr;
  if (AThread != nullptr) *AThread = it->second.Thread;
  return it->second.Proc;
}

LRESULT Deliver(HWND AWindow, std::uint32_t AMsg, WPARAM AWParam, LPARAM ALParam) {
  std::shared_ptr<TWndProc> proc = ProcOf(AWindow);
  if (!proc || !*proc) return 0;
  TMessage message = MakeMessage(AMsg, AWParam, ALParam);
  (*proc)(message);
  return message.Result;
}

// The main-thread calls waiting now; each runs once, its outcome handed back to its caller.
bool RunSyncCalls() {
  TKernel& k = Kernel();
  bool any = false;
  for (;;) {
    std::shared_ptr<TSyncCall> call;
    {
      std::lock_guard lock(k.SyncLock);
      if (k.SyncCalls.empty()) break;
      call = k.SyncCalls.front();
      k.SyncCalls.pop_front();
      call->State = TSyncCall::scRunning;
    }
    any = true;
    std::exception_ptr error;
    try {
      call->Proc();
    } catch (...) {
      error = std::current_exception();
    }
    {
      // The caller takes the error over, so the exception ends on the caller's thread.
      std::lock_guard lock(k.SyncLock);
      call->Error = std::move(error);
      call->State = TSyncCall::scDone;
    }
    k.SyncDone.notify_all();
  }
  return any;
}

void EnterLoop() {
  ++tLoopDepth;
  if (IsMainThread()) {
    std::lock_guard lock(Kernel().SyncLock);
    ++Kernel().MainLoopDepth;
  }
}

// When the main thread leaves its outermost loop or pass, the calls still waiting get the grace
// time: the waiting callers look again and give up when it runs out without a next pass.
void LeaveLoop() {
  --tLoopDepth;
  if (!IsMainThread()) return;
  TKernel& k = Kernel();
  {
    std::lock_guard lock(k.SyncLock);
    if (--k.MainLoopDepth > 0) return;
    k.MainLoopDepth = 0;
    k.PumpingUntil = TSteadyClock::now() + std::chrono::milliseconds(k.PumpGraceMs.load());
  }
  k.SyncDone.notify_all();
}

// Whether the main thread pumps now (SyncLock held).
bool MainThreadPumps(TKernel& AKernel) {
  return AKernel.MainLoopDepth > 0 || TSteadyClock::now() < AKernel.PumpingUntil;
}

std::atomic<TMessageFilter> gFilter{nullptr};

bool DeliverOnePosted(TThreadQueue& AQueue) {
  TWindowMsg msg;
  {
    std::lock_guard lock(AQueue.Lock);
    if (AQueue.Posted.empty()) return false;
    msg = AQueue.Posted.front();
    AQueue.Posted.pop_front();
  }
  const TMessageFilter filter = gFilter.load();
  if (filter != nullptr && filter(msg)) return true;
  Deliver(msg.hwnd, msg.message, msg.wParam, msg.lParam);
  return true;
}

// Each due timer fires once per pass: a pinned clock cannot make a pass run for ever.
bool FireDueTimers(TThreadQueue& AQueue) {
  const std::uint64_t now = GetTickCount64();
  std::vector<TTimerEntry> due;
  {
    std::lock_guard lock(AQueue.Lock);
    for (auto& timer : AQueue.Timers) {
      if (now >= timer.Due) {
        due.push_back(timer);
        timer.Due = now + timer.Elapse;
      }
    }
  }
  for (const auto& timer : due) {
    bool still = false;
    {
      std::lock_guard lock(AQueue.Lock);
      still = std::any_of(AQueue.Timers.begin(), AQueue.Timers.end(),
                          [&](const TTimerEntry& t) { return t.Window == timer.Window && t.Id == timer.Id; });
    }
    if (still) Deliver(timer.Window, WM_TIMER, timer.Id, 0);
  }
  return !due.empty();
}

// The top-level windows painted in the running pass, with the union of their dirty areas (nil: no
// pass runs on this thread).
thread_local std::vector<std::pair<HWND, TRect>>* tPendingPresents = nullptr;

// Shows each window the pass painted once it ends, even when a paint handler throws.
class TPresentPass {
 public:
  TPresentPass() : fOuter(std::exchange(tPendingPresents, &fPending)) {}
  ~TPresentPass() {
    tPendingPresents = fOuter;
    for (const auto& [window, dirty] : fPending) PresentWindow(window, dirty);
  }
  TPresentPass(const TPresentPass&) = delete;
  TPresentPass& operator=(const TPresentPass&) = delete;

 private:
  std::vector<std::pair<HWND, TRect>> fPending;
  std::vector<std::pair<HWND, TRect>>* fOuter;
};

bool PaintInvalid() {
  std::vector<HWND> invalid;
  {
    TKernel& k = Kernel();
    std::lock_guard lock(k.Lock);
    const auto self = std::this_thread::get_id();
    for (auto& [handle, record] : k.Windows)
      if (record.Invalid && record.Thread == self) invalid.push_back(handle);
  }
  if (invalid.empty()) return false;
  TPresentPass pass;
  for (HWND window : invalid) UpdateWindow(window);
  return true;
}

}  // namespace

void SetMessageFilter(TMessageFilter AFilter) { gFilter.store(AFilter); }

namespace {

// The main thread's end: the thread that adopts the main thread next takes its place.
struct TMainThreadEnd {
  ~TMainThreadEnd() {
    TKernel& k = Kernel();
    std::lock_guard lock(k.Lock);
    if (k.MainThread == std::this_thread::get_id()) k.MainThreadEnded = true;
  }
};

// The calling thread becomes the main thread (k.Lock held).
void BecomeMainThread(TKernel& AKernel) {
  thread_local TThreadLocal<TMainThreadEnd> end;
  (void)end.Get();
  AKernel.MainThread = std::this_thread::get_id();
  AKernel.MainThreadEnded = false;
  SetMainThreadId(GetCurrentThreadId());
}

}  // namespace

void InitializeUI() {
  TKernel& k = Kernel();
  std::lock_guard lock(k.Lock);
  BecomeMainThread(k);
}

namespace {

// The main thread's windows, with their timers and the messages posted to them, become the calling
// thread's, and the calling thread the main thread (k.Lock held).
void MoveMainThreadHere(TKernel& k, const std::shared_ptr<TThreadQueue>& own) {
  const std::thread::id previous = k.MainThread;
  const std::thread::id self = std::this_thread::get_id();
  for (auto& [handle, record] : k.Windows) {
    if (record.Thread != previous) continue;
    if (record.Queue != own) {
      // Held here: the window may hold the old queue's last reference.
      const std::shared_ptr<TThreadQueue> old = std::exchange(record.Queue, own);
      std::scoped_lock queues(old->Lock, own->Lock);
      const HWND window = handle;
      // What is the window's moves along, in its order.
      const auto take = [window](auto& AFrom, auto& ATo, auto AWindowOf) {
        for (auto it = AFrom.begin(); it != AFrom.end();) {
          if (AWindowOf(*it) != window) {
            ++it;
            continue;
          }
          ATo.push_back(*it);
          it = AFrom.erase(it);
        }
      };
      take(old->Posted, own->Posted, [](const auto& AMessage) { return AMessage.hwnd; });
      take(old->Timers, own->Timers, [](const auto& ATimer) { return ATimer.Window; });
    }
    record.Thread = self;
  }
  BecomeMainThread(k);
}

}  // namespace

void AdoptMainThread() {
  TKernel& k = Kernel();
  {
    std::lock_guard lock(k.Lock);
    if (!k.MainThreadEnded) return;
  }
  const std::shared_ptr<TThreadQueue> own = OwnQueue();
  std::lock_guard lock(k.Lock);
  if (k.MainThreadEnded) MoveMainThreadHere(k, own);
}

bool TakeMainThread() {
  TKernel& k = Kernel();
  const std::thread::id self = std::this_thread::get_id();
  {
    std::lock_guard lock(k.Lock);
    if (k.MainThread == self && !k.MainThreadEnded) return true;
  }
  const std::shared_ptr<TThreadQueue> own = OwnQueue();
  std::lock_guard lock(k.Lock);
  if (!k.MainThreadEnded) {
    // A loop the main thread is inside would leave it uncounted (its end is counted on the main
    // thread), and its pass would be taken from under it.
    std::lock_guard sync(k.SyncLock);
    if (k.MainLoopDepth > 0) return false;
  }
  MoveMainThreadHere(k, own);
  return true;
}

void FinalizeUI() {
  TKernel& k = Kernel();
  {
    std::lock_guard lock(k.Lock);
    k.Windows.clear();
    for (auto& [thread, queue] : k.Queues) {
      std::lock_guard qlock(queue->Lock);
      queue->Posted.clear();
      queue->Timers.clear();
    }
  }
  {
    std::lock_guard lock(k.SyncLock);
    for (auto& call : k.SyncCalls) call->State = TSyncCall::scFailed;
    k.SyncCalls.clear();
    k.PumpingUntil = TSteadyClock::time_point::min();
  }
  k.PumpGraceMs = DefaultPumpGraceMs;
  k.SyncDone.notify_all();
}

HWND CreateWindowHandle(HWND AParent, TWndProc AProc) {
  TKernel& k = Kernel();
  auto queue = OwnQueue();
  std::lock_guard lock(k.Lock);
  const HWND handle = k.NextHandle++;
  TWindowRecord record;
  record.Proc = std::make_shared<TWndProc>(std::move(AProc));
  record.Queue = queue;
  record.Thread = std::this_thread::get_id();
  auto parent = k.Windows.find(AParent);
  if (parent != k.Windows.end()) {
    record.Parent = AParent;
    parent->second.Children.push_back(handle);
  }
  k.Windows.emplace(handle, std::move(record));
  return handle;
}

namespace {
void CollectPreOrder(HWND AWindow, std::vector<HWND>& AOut) {
  AOut.push_back(AWindow);
  for (HWND child : GetChildWindows(AWindow)) CollectPreOrder(child, AOut);
}
}  // namespace

void DestroyWindow(HWND AWindow) {
  if (!IsWindow(AWindow)) return;
  std::vector<HWND> order;
  CollectPreOrder(AWindow, order);
  for (HWND window : order) Deliver(window, WM_DESTROY, 0, 0);
  for (auto it = order.rbegin(); it != order.rend(); ++it) Deliver(*it, WM_NCDESTROY, 0, 0);
  TKernel& k = Kernel();
  std::lock_guard lock(k.Lock);
  auto self = k.Windows.find(AWindow);
  if (self != k.Windows.end()) {
    auto parent = k.Windows.find(self->second.Parent);
    if (parent != k.Windows.end()) std::erase(parent->second.Children, AWindow);
  }
  for (HWND window : order) {
    auto found = k.Windows.find(window);
    if (found == k.Windows.end()) continue;
    {
      std::lock_guard qlock(found->second.Queue->Lock);
      std::erase_if(found->second.Queue->Timers, [&](const TTimerEntry& t) { return t.Window == window; });
    }
    k.Windows.erase(found);
  }
}

bool IsWindow(HWND AWindow) {
  TKernel& k = Kernel();
  std::lock_guard lock(k.Lock);
  return k.Windows.contains(AWindow);
}

HWND GetParent(HWND AWindow) {
  TKernel& k = Kernel();
  std::lock_guard lock(k.Lock);
  auto it = k.Windows.find(AWindow);
  return it == k.Windows.end() ? 0 : it->second.Parent;
}

void SetParent(HWND AWindow, HWND ANewParent) {
  TKernel& k = Kernel();
  std::lock_guard lock(k.Lock);
  auto it = k.Windows.find(AWindow);
  if (it == k.Windows.end()) return;
  auto old = k.Windows.find(it->second.Parent);
  if (old != k.Windows.end()) std::erase(old->second.Children, AWindow);
  auto parent = k.Windows.find(ANewParent);
  it->second.Parent = parent == k.Windows.end() ? 0 : ANewParent;
  if (parent != k.Windows.end()) parent->second.Children.push_back(AWindow);
}

std::vector<HWND> GetChildWindows(HWND AWindow) {
  TKernel& k = Kernel();
  std::lock_guard lock(k.Lock);
  auto it = k.Windows.find(AWindow);
  return it == k.Windows.end() ? std::vector<HWND>{} : it->second.Children;
}

HWND AllocateHWnd(TWndProc AProc) { return CreateWindowHandle(0, std::move(AProc)); }

void DeallocateHWnd(HWND AWindow) { DestroyWindow(AWindow); }

LRESULT SendMessage(HWND AWindow, std::uint32_t AMsg, WPARAM AWParam, LPARAM ALParam) {
  std::thread::id owner;
  if (!ProcOf(AWindow, &owner)) return 0;
  if (owner == std::this_thread::get_id()) return Deliver(AWindow, AMsg, AWParam, ALParam);
  bool onMain = false;
  {
    std::lock_guard lock(Kernel().Lock);
    onMain = owner == Kernel().MainThread;
  }
  if (!onMain) throw EMainThreadCallError(SWindowOfOtherThread);
  LRESULT result = 0;
  Synchronize([&] { result = Deliver(AWindow, AMsg, AWParam, ALParam); });
  return result;
}

bool PostMessage(HWND AWindow, std::uint32_t AMsg, WPARAM AWParam, LPARAM ALParam) {
  std::shared_ptr<TThreadQueue> queue;
  bool main = false;
  {
    TKernel& k = Kernel();
    std::lock_guard lock(k.Lock);
    auto it = k.Windows.find(AWindow);
    if (it == k.Windows.end()) return false;
    queue = it->second.Queue;
    main = it->second.Thread == k.MainThread;
  }
  {
    std::lock_guard lock(queue->Lock);
    queue->Posted.push_back(TWindowMsg{AWindow, AMsg, AWParam, ALParam});
  }
  Wake(*queue, main);
  return true;
}

bool PeekMessage(TWindowMsg& AMsg, HWND AWindow, std::uint32_t AMin, std::uint32_t AMax, bool ARemove) {
  auto queue = OwnQueue();
  std::lock_guard lock(queue->Lock);
  for (auto it = queue->Posted.begin(); it != queue->Posted.end(); ++it) {
    if (AWindow != 0 && it->hwnd != AWindow) continue;
    if ((AMin != 0 || AMax != 0) && (it->message < AMin || it->message > AMax)) continue;
    AMsg = *it;
    if (ARemove) queue->Posted.erase(it);
    return true;
  }
  return false;
}

bool ProcessMessages() {
  TMessageLoopScope scope;
  auto queue = OwnQueue();
  const bool main = IsMainThread();
  if (main && DisplayBackend() != nullptr) DisplayBackend()->ProcessEvents();
  bool any = false;
  bool timersFired = false;
  for (;;) {
    bool step = main && RunSyncCalls();
    while (DeliverOnePosted(*queue)) step = true;
    // Timers come when the queue is empty, once per call: a pinned clock cannot keep a call busy.
    if (!step && !timersFired) {
      timersFired = true;
      step = FireDueTimers(*queue);
    }
    if (!step) step = PaintInvalid();
    if (!step) break;
    any = true;
  }
  return any;
}

void WaitMessage(int ATimeoutMs) {
  auto queue = OwnQueue();
  const bool main = IsMainThread();
  int timeout = ATimeoutMs;
  {
    std::lock_guard lock(queue->Lock);
    if (!queue->Timers.empty()) {
      const std::uint64_t now = GetTickCount64();
      std::uint64_t next = UINT64_MAX;
      for (const auto& t : queue->Timers) next = std::min(next, t.Due);
      const int untilDue = next <= now ? 0 : static_cast<int>(std::min<std::uint64_t>(next - now, 100));
      timeout = timeout < 0 ? untilDue : std::min(timeout, untilDue);
    }
  }
  if (main && DisplayBackend() != nullptr) {
    DisplayBackend()->WaitForEvents(timeout);
    return;
  }
  std::unique_lock lock(queue->Lock);
  auto ready = [&] {
    if (queue->Woken || !queue->Posted.empty()) return true;
    if (main) {
      std::lock_guard sync(Kernel().SyncLock);
      return !Kernel().SyncCalls.empty();
    }
    return false;
  };
  if (timeout < 0)
    queue->Arrived.wait(lock, ready);
  else
    queue->Arrived.wait_for(lock, std::chrono::milliseconds(timeout), ready);
  queue->Woken = false;
}

// A loop run from within a paint pass (a paint handler's error box) shows what the pass painted
// so far at once, and what is painted while it runs as it goes: it may wait for the user.
TMessageLoopScope::TMessageLoopScope() : fDeferred(std::exchange(tPendingPresents, nullptr)) {
  if (fDeferred != nullptr) {
    const std::vector<std::pair<HWND, TRect>> painted = std::exchange(*fDeferred, {});
    for (const auto& [window, dirty] : painted) PresentWindow(window, dirty);
  }
  EnterLoop();
}
TMessageLoopScope::~TMessageLoopScope() {
  LeaveLoop();
  tPendingPresents = fDeferred;
}

void SetMainThreadPumpGrace(int AMilliseconds) { Kernel().PumpGraceMs = std::max(AMilliseconds, 0); }

void RunMessageLoop(const std::function<bool()>& ATerminated) {
  TMessageLoopScope scope;
  while (!ATerminated()) {
    ProcessMessages();
    if (ATerminated()) break;
    WaitMessage(50);
  }
}

int MessageLoopDepth() { return tLoopDepth; }

void WakeMainThread() {
  std::thread::id main;
  {
    std::lock_guard lock(Kernel().Lock);
    main = Kernel().MainThread;
  }
  Wake(*QueueOf(main), true);
}

void Synchronize(const std::function<void()>& AProc) {
  if (IsMainThread()) {
    AProc();
    return;
  }
  TKernel& k = Kernel();
  auto call = std::make_shared<TSyncCall>();
  call->Proc = AProc;
  {
    std::lock_guard lock(k.SyncLock);
    if (!MainThreadPumps(k)) throw EMainThreadCallError(SNoMainThreadLoop);
    k.SyncCalls.push_back(call);
  }
  WakeMainThread();
  std::unique_lock lock(k.SyncLock);
  for (;;) {
    if (call->State == TSyncCall::scDone || call->State == TSyncCall::scFailed) break;
    // A call the main thread has taken finishes; one still queued waits while it pumps.
    if (call->State == TSyncCall::scRunning || k.MainLoopDepth > 0) {
      k.SyncDone.wait(lock);
      continue;
    }
    if (!MainThreadPumps(k)) {
      std::erase(k.SyncCalls, call);
      call->State = TSyncCall::scFailed;
      break;
    }
    k.SyncDone.wait_until(lock, k.PumpingUntil);
  }
  if (call->State == TSyncCall::scFailed) throw EMainThreadCallError(SMainThreadLoopEnded);
  if (call->Error) {
    std::exception_ptr error = std::move(call->Error);
    lock.unlock();
    std::rethrow_exception(error);
  }
}

int PendingMainThreadCalls() {
  std::lock_guard lock(Kernel().SyncLock);
  return static_cast<int>(Kernel().SyncCalls.size());
}

std::uintptr_t SetTimer(HWND AWindow, std::uintptr_t AId, std::uint32_t AElapse) {
  std::shared_ptr<TThreadQueue> queue;
  {
    TKernel& k = Kernel();
    std::lock_guard lock(k.Lock);
    auto it = k.Windows.find(AWindow);
    if (it == k.Windows.end()) return 0;
    queue = it->second.Queue;
  }
  std::lock_guard lock(queue->Lock);
  std::erase_if(queue->Timers, [&](const TTimerEntry& t) { return t.Window == AWindow && t.Id == AId; });
  queue->Timers.push_back(TTimerEntry{AWindow, AId, AElapse, GetTickCount64() + AElapse});
  return AId == 0 ? 1 : AId;
}

bool KillTimer(HWND AWindow, std::uintptr_t AId) {
  std::shared_ptr<TThreadQueue> queue;
  {
    TKernel& k = Kernel();
    std::lock_guard lock(k.Lock);
    auto it = k.Windows.find(AWindow);
    if (it == k.Windows.end()) return false;
    queue = it->second.Queue;
  }
  std::lock_guard lock(queue->Lock);
  return std::erase_if(queue->Timers, [&](const TTimerEntry& t) { return t.Window == AWindow && t.Id == AId; }) > 0;
}

void InvalidateWindow(HWND AWindow) {
  TKernel& k = Kernel();
  std::lock_guard lock(k.Lock);
  auto it = k.Windows.find(AWindow);
  if (it != k.Windows.end()) it->second.Invalid = true;
}

bool ValidateWindow(HWND AWindow) {
  TKernel& k = Kernel();
  std::lock_guard lock(k.Lock);
  auto it = k.Windows.find(AWindow);
  if (it == k.Windows.end()) return false;
  it->second.Invalid = false;
  return true;
}

bool IsWindowInvalid(HWND AWindow) {
  TKernel& k = Kernel();
  std::lock_guard lock(k.Lock);
  auto it = k.Windows.find(AWindow);
  return it != k.Windows.end() && it->second.Invalid;
}

void UpdateWindow(HWND AWindow) {
  if (!IsWindowInvalid(AWindow)) return;
  // The handler validates; a window that does not is validated here so the pump ends.
  Deliver(AWindow, WM_PAINT, 0, 0);
  ValidateWindow(AWindow);
}

namespace {
// Read on any thread (a beep rings from the thread that beeps).
std::atomic<TDisplayBackend*> gBackend{nullptr};
}  // namespace

TDisplayBackend* DisplayBackend() { return gBackend; }

void PresentWindow(HWND ATopLevel, const TRect& ADirty) {
  if (std::vector<std::pair<HWND, TRect>>* pending = tPendingPresents) {
    const auto it =
        std::find_if(pending->begin(), pending->end(), [&](const auto& AEntry) { return AEntry.first == ATopLevel; });
    if (it == pending->end())
      pending->emplace_back(ATopLevel, ADirty);
    else
      it->second = Rect(std::min(it->second.Left, ADirty.Left), std::min(it->second.Top, ADirty.Top),
                        std::max(it->second.Right, ADirty.Right), std::max(it->second.Bottom, ADirty.Bottom));
    return;
  }
  if (TDisplayBackend* backend = gBackend) backend->Present(ATopLevel, ADirty);
}

void SetDisplayBackend(TDisplayBackend* ABackend) { gBackend = ABackend; }

std::vector<TMonitorInfo> DisplayMonitors() {
  if (TDisplayBackend* backend = gBackend) return backend->Monitors();
  TMonitorInfo monitor;
  monitor.Bounds = Rect(0, 0, 1920, 1080);
  monitor.WorkArea = Rect(0, 0, 1920, 1040);
  monitor.Primary = true;
  return {monitor};
}

}  // namespace kx
