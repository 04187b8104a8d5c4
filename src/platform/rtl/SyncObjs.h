// Synchronisation objects of the run-time library: the object monitor (a re-entrant lock that is
// also a condition to wait on) and the lightweight manual-reset event.
//
// What the Linux build answers: a wait on the monitor releases the lock however often the calling
// thread entered it, and takes it back as often before it returns; a condition variable over a
// recursive mutex entered twice would keep the lock and deadlock the thread that pulses.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace kx {

// Timeouts in milliseconds; INFINITE waits for ever.
inline constexpr std::uint32_t INFINITE = 0xFFFFFFFFu;

// Named apart from the screen monitor of the window kernel: both live in one namespace, and two
// classes of one name in one program break the one-definition rule.
class TSyncMonitor {
 public:
  TSyncMonitor() = default;
  TSyncMonitor(const TSyncMonitor&) = delete;
  TSyncMonitor& operator=(const TSyncMonitor&) = delete;

  void Enter();
  // False when the lock was not taken within ATimeout ms; 0 only tries.
  bool TryEnter(std::uint32_t ATimeout = 0);
  void Exit();
  // The caller must hold the lock. Releases it fully, waits for a pulse at most ATimeout ms and
  // takes the lock back; true when a pulse ended the wait.
  bool Wait(std::uint32_t ATimeout = INFINITE);
  // Wake one waiting thread, the longest waiting first, or all of them. A thread that holds the
  // monitor pulses as it leaves it (its last Exit, or a Wait), so that the woken thread does not
  // find the lock still taken.
  void Pulse();
  void PulseAll();

  // Whether the calling thread holds the lock.
  bool IsOwner() const;

 private:
  // A waiting thread's entry, on its own stack, in a list linked through the entries (a wait makes
  // no allocation); each waiter has a condition of its own, so that a pulse wakes the one it picks.
  struct TWaiter {
    bool signalled = false;             // under fLock
    std::atomic<bool> released{false};  // the pulse was sent
    std::condition_variable cv;
    TWaiter* prev = nullptr;
    TWaiter* next = nullptr;
  };
  void Append(TWaiter* AWaiter);
  void Unlink(TWaiter* AWaiter);
  void MarkPulsed(TWaiter* AWaiter);
  // Wakes the pulsed waiters of a list taken from fPulsed.
  static void Release(TWaiter* APulsed);

  // The lock itself is held for as long as the monitor is entered, so that entering and leaving a
  // free monitor costs one lock and one unlock (the pools take it twice for every work item). A
  // plain mutex: timed entries try again until the time is up.
  std::mutex fLock;
  std::atomic<std::thread::id> fOwner{};
  std::int32_t fCount = 0;    // entries of the owner
  TWaiter* fFirst = nullptr;  // the waiters, longest waiting first; under fLock
  TWaiter* fLast = nullptr;
  TWaiter* fPulsed = nullptr;  // pulsed in this hold, woken when the lock is given up
};

// Scoped Enter/Exit.
class TMonitorGuard {
 public:
  explicit TMonitorGuard(TSyncMonitor& AMonitor) : fMonitor(AMonitor) { fMonitor.Enter(); }
  // Takes over an entry the caller already made.
  TMonitorGuard(TSyncMonitor& AMonitor, std::adopt_lock_t) : fMonitor(AMonitor) {}
  ~TMonitorGuard() { fMonitor.Exit(); }
  TMonitorGuard(const TMonitorGuard&) = delete;
  TMonitorGuard& operator=(const TMonitorGuard&) = delete;

 private:
  TSyncMonitor& fMonitor;
};

enum class TWaitResult : std::uint8_t { wrSignaled, wrTimeout };

// A manual-reset event: once set, every wait ends at once until it is reset.
class TLightweightEvent {
 public:
  explicit TLightweightEvent(bool AInitialState = false) : fSignaled(AInitialState) {}
  TLightweightEvent(const TLightweightEvent&) = delete;
  TLightweightEvent& operator=(const TLightweightEvent&) = delete;

  void SetEvent();
  void ResetEvent();
  bool IsSet() const;
  TWaitResult WaitFor(std::uint32_t ATimeout = INFINITE);

 private:
  mutable std::mutex fMutex;
  std::condition_variable fChanged;
  bool fSignaled;
};

}  // namespace kx
