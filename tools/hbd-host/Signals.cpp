#include "Signals.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/win/FileMoves.h"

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
bool gPipeIgnored = false;

constexpr int Caught[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Removes the host's files and lets ASignal end the process as if it had never been caught.
void EndBy(int ASignal) {
  for (TSlot& slot : gSlots)
    if (slot.Used.load()) ::unlink(slot.Path);
  ::signal(ASignal, SIG_DFL);
  // Inside the handler the signal stays blocked until it returns, then ends the process.
  ::raise(ASignal);
}

extern "C" void OnInterrupt(int ASignal, siginfo_t* AInfo, void*) {
  // A write of this process's own into a pipe or socket whose reader is gone: the write answers
  // EPIPE, and whoever made it decides (standard output ends the host by SIGPIPE after all; a
  // display connection lost is told as such). Another process's kill -PIPE ends it as any signal.
  if (ASignal == SIGPIPE && AInfo != nullptr && AInfo->si_code == SI_USER && AInfo->si_pid == ::getpid()) return;
  const int saved = errno;
  if (gHeld.load() > 0) {
    gPending.store(ASignal);
  } else {
    EndBy(ASignal);
  }
  errno = saved;
}

void Hold() { gHeld.fetch_add(1); }

void Release() {
  if (gHeld.fetch_sub(1) == 1) {
    const int pending = gPending.exchange(0);
    if (pending != 0) EndBy(pending);
  }
}

// The framework's moves across file systems, done by the host's own copy of it.
class THostMoveGuard : public kx::TMoveGuard {
 public:
  void Hold() override { hbdhost::Hold(); }
  void Release() override { hbdhost::Release(); }
  int Made(const std::string& APath) override { return RemoveOnInterrupt(APath); }
  void Gone(int AToken) override { ForgetOnInterrupt(AToken); }
};

THostMoveGuard gMoveGuard;

}  // namespace

TInterruptsHeld::TInterruptsHeld() { Hold(); }

TInterruptsHeld::~TInterruptsHeld() { Release(); }

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_sigaction = OnInterrupt;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (const int signal : Caught) sigaddset(&action.sa_mask, signal);
  for (const int signal : Caught) {
    struct sigaction old {};
    // A signal ignored by whoever started the host (nohup) stays ignored.
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
      if (signal == SIGPIPE) gPipeIgnored = true;
      continue;
    }
    ::sigaction(signal, &action, nullptr);
  }
  kx::SetMoveGuard(&gMoveGuard);
}

bool BrokenPipeIgnored() { return gPipeIgnored; }

void EndByPipe() {
  ::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  ::pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
  ::raise(SIGPIPE);
  ::_exit(128 + SIGPIPE);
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
