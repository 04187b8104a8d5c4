#include "Signals.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace kx::hbdhost {
namespace {

constexpr int Slots = 16;

struct TSlot {
  std::atomic<bool> Used{false};
  char Path[PATH_MAX];
};

TSlot gSlots[Slots];
std::atomic<int> gHeld{0};
std::atomic<int> gPending{0};

constexpr int Caught[] = {SIGINT, SIGTERM, SIGHUP};

// Removes the host's files and lets ASignal end the process as if it had never been caught.
void EndBy(int ASignal) {
  for (TSlot& slot : gSlots)
    if (slot.Used.load()) ::unlink(slot.Path);
  ::signal(ASignal, SIG_DFL);
  // Inside the handler the signal stays blocked until it returns, then ends the process.
  ::raise(ASignal);
}

extern "C" void OnInterrupt(int ASignal) {
  const int saved = errno;
  if (gHeld.load() > 0) {
    gPending.store(ASignal);
  } else {
    EndBy(ASignal);
  }
  errno = saved;
}

}  // namespace

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (const int signal : Caught) sigaddset(&action.sa_mask, signal);
  for (const int signal : Caught) {
    struct sigaction old {};
    // A signal ignored by whoever started the host (nohup) stays ignored.
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

TInterruptsHeld::TInterruptsHeld() { gHeld.fetch_add(1); }

TInterruptsHeld::~TInterruptsHeld() {
  if (gHeld.fetch_sub(1) == 1) {
    const int pending = gPending.exchange(0);
    if (pending != 0) EndBy(pending);
  }
}

int RemoveOnInterrupt(const std::string& APath) {
  if (APath.size() >= PATH_MAX) return -1;
  for (int i = 0; i < Slots; ++i) {
    TSlot& slot = gSlots[i];
    if (slot.Used.load()) continue;
    std::memcpy(slot.Path, APath.c_str(), APath.size() + 1);
    slot.Used.store(true);
    return i;
  }
  return -1;
}

void ForgetOnInterrupt(int ASlot) {
  if (ASlot >= 0 && ASlot < Slots) gSlots[ASlot].Used.store(false);
}

}  // namespace kx::hbdhost
