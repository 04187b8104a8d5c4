#include "platform/rtl/SyncObjs.h"

#include <chrono>

namespace kx {

namespace {
std::chrono::steady_clock::time_point Deadline(std::uint32_t ATimeout) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeout);
}
}  // namespace

void TSyncMonitor::Enter() {
  const std::thread::id me = std::this_thread::get_id();
  if (fOwner.load(std::memory_order_relaxed) == me) {
    ++fCount;
    return;
  }
  fLock.lock();
  fOwner.store(me, std::memory_order_relaxed);
  fCount = 1;
}

bool TSyncMonitor::TryEnter(std::uint32_t ATimeout) {
  const std::thread::id me = std::this_thread::get_id();
  if (fOwner.load(std::memory_order_relaxed) == me) {
    ++fCount;
    return true;
  }
  if (ATimeout == INFINITE) {
    fLock.lock();
  } else if (!fLock.try_lock()) {
    if (ATimeout == 0) return false;
    // Tries again until the time is up rather than a timed lock, which the thread sanitizer of
    // this compiler does not see taken.
    const auto deadline = Deadline(ATimeout);
    do {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    } while (!fLock.try_lock());
  }
  fOwner.store(me, std::memory_order_relaxed);
  fCount = 1;
  return true;
}

void TSyncMonitor::Exit() {
  if (fOwner.load(std::memory_order_relaxed) != std::this_thread::get_id() || fCount == 0) return;
  if (--fCount == 0) {
    fOwner.store(std::thread::id(), std::memory_order_relaxed);
    fLock.unlock();
  }
}

bool TSyncMonitor::Wait(std::uint32_t ATimeout) {
  const std::thread::id me = std::this_thread::get_id();
  if (fOwner.load(std::memory_order_relaxed) != me) return false;
  const std::int32_t entered = fCount;
  TWaiter waiter;
  Append(&waiter);
  fCount = 0;
  fOwner.store(std::thread::id(), std::memory_order_relaxed);
  std::unique_lock<std::mutex> guard(fLock, std::adopt_lock);
  auto pulsed = [&] { return waiter.signalled; };
  if (ATimeout == INFINITE)
    waiter.cv.wait(guard, pulsed);
  else
    waiter.cv.wait_until(guard, Deadline(ATimeout), pulsed);
  if (!waiter.signalled) Unlink(&waiter);
  guard.release();
  fOwner.store(me, std::memory_order_relaxed);
  fCount = entered;
  return waiter.signalled;
}

namespace {

// Pulsing needs the waiter list, which the lock guards: a caller that has not entered the
// monitor takes it for the moment.
template <typename F>
void UnderLock(std::mutex& ALock, bool AOwned, F&& AFunction) {
  if (AOwned) return AFunction();
  std::lock_guard guard(ALock);
  AFunction();
}

}  // namespace

void TSyncMonitor::Append(TWaiter* AWaiter) {
  AWaiter->prev = fLast;
  AWaiter->next = nullptr;
  (fLast != nullptr ? fLast->next : fFirst) = AWaiter;
  fLast = AWaiter;
}

void TSyncMonitor::Unlink(TWaiter* AWaiter) {
  (AWaiter->prev != nullptr ? AWaiter->prev->next : fFirst) = AWaiter->next;
  (AWaiter->next != nullptr ? AWaiter->next->prev : fLast) = AWaiter->prev;
  AWaiter->prev = AWaiter->next = nullptr;
}

void TSyncMonitor::Pulse() {
  UnderLock(fLock, IsOwner(), [&] {
    TWaiter* w = fFirst;
    if (w == nullptr) return;
    Unlink(w);
    w->signalled = true;
    w->cv.notify_one();
  });
}

void TSyncMonitor::PulseAll() {
  UnderLock(fLock, IsOwner(), [&] {
    while (TWaiter* w = fFirst) {
      Unlink(w);
      w->signalled = true;
      w->cv.notify_one();
    }
  });
}

bool TSyncMonitor::IsOwner() const { return fOwner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

void TLightweightEvent::SetEvent() {
  std::lock_guard guard(fMutex);
  fSignaled = true;
  fChanged.notify_all();
}

void TLightweightEvent::ResetEvent() {
  std::lock_guard guard(fMutex);
  fSignaled = false;
}

bool TLightweightEvent::IsSet() const {
  std::lock_guard guard(fMutex);
  return fSignaled;
}

TWaitResult TLightweightEvent::WaitFor(std::uint32_t ATimeout) {
  std::unique_lock guard(fMutex);
  auto set = [this] { return fSignaled; };
  if (ATimeout == INFINITE) {
    fChanged.wait(guard, set);
    return TWaitResult::wrSignaled;
  }
  return fChanged.wait_until(guard, Deadline(ATimeout), set) ? TWaitResult::wrSignaled : TWaitResult::wrTimeout;
}

}  // namespace kx
