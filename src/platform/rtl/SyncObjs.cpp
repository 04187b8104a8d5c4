#include "platform/rtl/SyncObjs.h"

#include <chrono>
#include <utility>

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
    TWaiter* pulsed = std::exchange(fPulsed, nullptr);
    fOwner.store(std::thread::id(), std::memory_order_relaxed);
    fLock.unlock();
    Release(pulsed);
  }
}

void TSyncMonitor::Release(TWaiter* APulsed) {
  while (APulsed != nullptr) {
    TWaiter* next = APulsed->next;  // read first: once released, the waiter may be gone
    APulsed->cv.notify_one();
    APulsed->released.store(true, std::memory_order_release);
    APulsed = next;
  }
}

bool TSyncMonitor::Wait(std::uint32_t ATimeout) {
  const std::thread::id me = std::this_thread::get_id();
  if (fOwner.load(std::memory_order_relaxed) != me) return false;
  const std::int32_t entered = fCount;
  // Pulses of this hold are sent now: the lock is given up without Exit.
  Release(std::exchange(fPulsed, nullptr));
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
  // A pulsed waiter that woke before the pulsing thread sent the pulse waits for it, so that its
  // condition outlives the notification.
  if (waiter.signalled)
    while (!waiter.released.load(std::memory_order_acquire)) std::this_thread::yield();
  guard.release();
  fOwner.store(me, std::memory_order_relaxed);
  fCount = entered;
  return waiter.signalled;
}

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

// A pulsed waiter leaves the waiter list at once and is woken when the pulsing thread leaves the
// monitor, after it gave up the lock: woken earlier, it would only find the lock taken.
void TSyncMonitor::MarkPulsed(TWaiter* AWaiter) {
  Unlink(AWaiter);
  AWaiter->signalled = true;
  AWaiter->next = fPulsed;
  fPulsed = AWaiter;
}

void TSyncMonitor::Pulse() {
  if (IsOwner()) {
    if (fFirst != nullptr) MarkPulsed(fFirst);
    return;
  }
  // Pulsing needs the waiter list, which the lock guards: a caller that has not entered the
  // monitor takes it for the moment.
  fLock.lock();
  if (fFirst != nullptr) MarkPulsed(fFirst);
  TWaiter* pulsed = std::exchange(fPulsed, nullptr);
  fLock.unlock();
  Release(pulsed);
}

void TSyncMonitor::PulseAll() {
  const bool owned = IsOwner();
  if (!owned) fLock.lock();
  while (fFirst != nullptr) MarkPulsed(fFirst);
  if (owned) return;
  TWaiter* pulsed = std::exchange(fPulsed, nullptr);
  fLock.unlock();
  Release(pulsed);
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
