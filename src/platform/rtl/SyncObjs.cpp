#include "platform/rtl/SyncObjs.h"

#include <chrono>

namespace kx {

namespace {
std::chrono::steady_clock::time_point Deadline(std::uint32_t ATimeout) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeout);
}
}  // namespace

bool TMonitor::AcquireUntil(std::unique_lock<std::mutex>& AGuard, std::uint32_t ATimeout) {
  auto free = [this] { return fCount == 0; };
  if (ATimeout == INFINITE)
    fReleased.wait(AGuard, free);
  else if (!fReleased.wait_until(AGuard, Deadline(ATimeout), free))
    return false;
  fOwner = std::this_thread::get_id();
  fCount = 1;
  return true;
}

void TMonitor::Enter() { TryEnter(INFINITE); }

bool TMonitor::TryEnter(std::uint32_t ATimeout) {
  std::unique_lock guard(fMutex);
  if (fCount > 0 && fOwner == std::this_thread::get_id()) {
    ++fCount;
    return true;
  }
  return AcquireUntil(guard, ATimeout);
}

void TMonitor::Exit() {
  std::lock_guard guard(fMutex);
  if (fCount == 0 || fOwner != std::this_thread::get_id()) return;
  if (--fCount == 0) {
    fOwner = std::thread::id();
    fReleased.notify_one();
  }
}

bool TMonitor::Wait(std::uint32_t ATimeout) {
  std::unique_lock guard(fMutex);
  const std::int32_t entered = fCount;
  TWaiter waiter;
  fWaiters.push_back(&waiter);
  fCount = 0;
  fOwner = std::thread::id();
  fReleased.notify_one();
  auto pulsed = [&] { return waiter.signalled; };
  if (ATimeout == INFINITE)
    waiter.cv.wait(guard, pulsed);
  else
    waiter.cv.wait_until(guard, Deadline(ATimeout), pulsed);
  if (!waiter.signalled) fWaiters.remove(&waiter);
  AcquireUntil(guard, INFINITE);
  fCount = entered;
  return waiter.signalled;
}

void TMonitor::Pulse() {
  std::lock_guard guard(fMutex);
  if (fWaiters.empty()) return;
  TWaiter* w = fWaiters.front();
  fWaiters.pop_front();
  w->signalled = true;
  w->cv.notify_one();
}

void TMonitor::PulseAll() {
  std::lock_guard guard(fMutex);
  for (TWaiter* w : fWaiters) {
    w->signalled = true;
    w->cv.notify_one();
  }
  fWaiters.clear();
}

bool TMonitor::IsOwner() const {
  std::lock_guard guard(fMutex);
  return fCount > 0 && fOwner == std::this_thread::get_id();
}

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
