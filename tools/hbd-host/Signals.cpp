#include "Signals.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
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

constexpr int Caught[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// The commands the driver started, which the host's end takes with it: its child processes, each
// the leader of a process group of its own (else signalled alone). Found in the system's list of
// each thread's children, with calls a signal handler may make.
struct TChild {
  pid_t Pid;
  bool Group;
  bool Reaped;
};

constexpr int MostChildren = 64;
// How long the commands have, once told, before they are killed.
constexpr int GraceTicks = 150;
constexpr long TickNanoseconds = 10'000'000;

TChild gChildren[MostChildren];
int gChildCount = 0;

// Calls AVisit with each process number in the list APath holds (a thread's children, separated by
// blanks), with calls a signal handler may make.
template <typename TVisit>
void ForEachPidInFile(const char* APath, TVisit AVisit) {
  const int fd = ::open(APath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char text[4096];
  ssize_t length = 0;
  for (ssize_t n; length < static_cast<ssize_t>(sizeof text) &&
                  (n = ::read(fd, text + length, sizeof text - static_cast<std::size_t>(length))) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    length += n;
  }
  ::close(fd);
  long pid = 0;
  for (ssize_t i = 0; i <= length; ++i) {
    if (i < length && text[i] >= '0' && text[i] <= '9') {
      pid = pid * 10 + (text[i] - '0');
      continue;
    }
    if (pid > 0) AVisit(static_cast<pid_t>(pid));
    pid = 0;
  }
}

// Tells each child not told yet of ASignal: its group where it leads one.
void TellChildrenOfFile(const char* APath, int ASignal) {
  ForEachPidInFile(APath, [ASignal](pid_t AChild) {
    bool known = false;
    for (int k = 0; k < gChildCount; ++k) known = known || gChildren[k].Pid == AChild;
    if (known || gChildCount >= MostChildren) return;
    const bool group = ::kill(-AChild, ASignal) == 0;
    if (!group) ::kill(AChild, ASignal);
    gChildren[gChildCount++] = {AChild, group, false};
  });
}

// Calls AVisit with the path of each thread's list of children, with calls a signal handler may
// make.
template <typename TVisit>
void ForEachChildrenFile(TVisit AVisit) {
  const int tasks = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (tasks < 0) return;
  alignas(8) char entries[4096];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, tasks, entries, sizeof entries);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      unsigned short size = 0;
      std::memcpy(&size, entries + at + offsetof(struct dirent64, d_reclen), sizeof size);
      const char* name = entries + at + offsetof(struct dirent64, d_name);
      at += size;
      if (size == 0) break;
      if (name[0] < '0' || name[0] > '9') continue;
      char path[64] = "/proc/self/task/";
      char* end = path + std::strlen(path);
      for (const char* c = name; *c != 0 && end < path + 40; ++c) *end++ = *c;
      std::memcpy(end, "/children", sizeof "/children");
      AVisit(path);
    }
  }
  ::close(tasks);
}

void TellChildren(int ASignal) {
  ForEachChildrenFile([ASignal](const char* APath) { TellChildrenOfFile(APath, ASignal); });
}

// Whether a child told, or one of its group, still runs; the ended ones are reaped.
bool ChildrenRun() {
  bool running = false;
  for (int k = 0; k < gChildCount; ++k) {
    TChild& child = gChildren[k];
    if (!child.Reaped) {
      int status = 0;
      const pid_t reaped = ::waitpid(child.Pid, &status, WNOHANG);
      // Reaped here, or by the thread of the driver that waits for it.
      child.Reaped = reaped == child.Pid || (reaped < 0 && errno == ECHILD);
    }
    if (!child.Reaped || (child.Group && ::kill(-child.Pid, 0) == 0)) running = true;
  }
  return running;
}

// Removes the host's files and lets ASignal end the process as if it had never been caught. The
// commands running are told first (SIGTERM for a SIGPIPE, which means nothing to them) and given a
// moment to end as they choose, then killed: none outlives the host. Another thread that comes here
// meanwhile leaves it to the first.
void EndBy(int ASignal) {
  static std::atomic<bool> ending{false};
  if (ending.exchange(true)) return;
  const int passed = ASignal == SIGPIPE ? SIGTERM : ASignal;
  TellChildren(passed);
  for (TSlot& slot : gSlots)
    if (slot.Used.load()) ::unlink(slot.Path);
  for (int tick = 0; tick < GraceTicks && ChildrenRun(); ++tick) {
    const timespec pause{0, TickNanoseconds};
    ::nanosleep(&pause, nullptr);
    // A command the driver started meanwhile.
    TellChildren(passed);
  }
  // A child reaped may have given its number to another process; its group keeps the number taken
  // while any of it lives.
  for (int k = 0; k < gChildCount; ++k) {
    const TChild& child = gChildren[k];
    if (child.Group)
      ::kill(-child.Pid, SIGKILL);
    else if (!child.Reaped)
      ::kill(child.Pid, SIGKILL);
  }
  ::signal(ASignal, SIG_DFL);
  // Inside the handler the signal stays blocked until it returns, then ends the process.
  ::raise(ASignal);
}

// Sends ASignal to every child's group (the child alone where it leads none), with calls a
// signal handler may make; nothing is recorded.
void SignalChildrenOfFile(const char* APath, int ASignal) {
  ForEachPidInFile(APath, [ASignal](pid_t AChild) {
    if (::kill(-AChild, ASignal) != 0) ::kill(AChild, ASignal);
  });
}

// Ctrl-Z (SIGTSTP): the commands running are stopped with the host, by SIGSTOP, which the driver's
// wait tells from a command's own stop (a SIGTSTP of its own ends it), and the host then stops as
// SIGTSTP stops any program. Its SIGCONT (fg, bg, kill -CONT) continues them. A host whose stop
// the system does not carry out (its process group is orphaned) continues them at once.
extern "C" void OnStop(int) {
  const int saved = errno;
  ForEachChildrenFile([](const char* APath) { SignalChildrenOfFile(APath, SIGSTOP); });
  struct sigaction standard {};
  struct sigaction ours {};
  standard.sa_handler = SIG_DFL;
  ::sigaction(SIGTSTP, &standard, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);
  ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
  ForEachChildrenFile([](const char* APath) { SignalChildrenOfFile(APath, SIGCONT); });
  errno = saved;
}

extern "C" void OnContinue(int) {
  const int saved = errno;
  ForEachChildrenFile([](const char* APath) { SignalChildrenOfFile(APath, SIGCONT); });
  errno = saved;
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
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  stop.sa_flags = SA_RESTART;
  sigemptyset(&stop.sa_mask);
  for (const int signal : Caught) sigaddset(&stop.sa_mask, signal);
  struct sigaction old {};
  // A host whose starter ignores SIGTSTP (no job control) keeps ignoring it.
  if (::sigaction(SIGTSTP, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) ::sigaction(SIGTSTP, &stop, nullptr);
  struct sigaction resume {};
  resume.sa_handler = OnContinue;
  resume.sa_flags = SA_RESTART;
  sigemptyset(&resume.sa_mask);
  ::sigaction(SIGCONT, &resume, nullptr);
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

namespace {

// The files removed, or marked by a line, as the run's last act, in plain storage: they are read once
// every static object of the program is destroyed.
constexpr int LastRemovals = 4;
constexpr int LastLine = 16;
char gLastRemovals[LastRemovals][PATH_MAX];
// The line appended to each instead of its removal; empty for a removal.
char gLastLines[LastRemovals][LastLine];
int gLastRemovalCount = 0;
bool gRemoveLast = false;

// The run's last act (see the header), handed to the exit object (hbd-host-exit.so), whose end is
// the process's last: after every exit handler, the leak check, this program's end and the module's
// (its object's end, after the program's). From here a signal ends nothing: the exit is 0. One that
// came before ends the run as it would have, the files left. Nothing the run's outcome needs is left
// (standard output is closed, the module has ended): the libraries' own ends would only widen the
// window between the removal and the exit.
void RemoveTheKeptFiles() {
  Hold();
  if (const int pending = gPending.exchange(0); pending != 0) EndBy(pending);
  for (int i = 0; i < gLastRemovalCount; ++i) {
    if (gLastLines[i][0] == '\0') {
      ::unlink(gLastRemovals[i]);
      continue;
    }
    const int fd = ::open(gLastRemovals[i], O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    const ssize_t written = ::write(fd, gLastLines[i], std::strlen(gLastLines[i]));
    static_cast<void>(written);
    ::close(fd);
  }
}

void LastAct() {
  RemoveTheKeptFiles();
  ::_exit(0);
}

bool gActHandedOver = false;

// A copy of the program without its exit object beside it: the program's own end removes the files,
// before the module's end (a wider window), rather than leave a record for a run that ended well,
// whose OUTPUT the next run would then hand its caller a second time.
__attribute__((destructor(101))) void LastActOfTheProgram() {
  if (gRemoveLast && !gActHandedOver) RemoveTheKeptFiles();
}

// Loads the exit object last of all, so that its end comes after every other object's, and hands it
// the last act.
bool HandOverLastAct() {
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return false;
  std::string path(self, static_cast<std::size_t>(length));
  path = path.substr(0, path.rfind('/') + 1) + "hbd-host-exit.so";
  void* object = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (object == nullptr) return false;
  using THandOver = void (*)(void (*)());
  const auto handOver = reinterpret_cast<THandOver>(::dlsym(object, "kx_hbd_host_exit_act"));
  if (handOver == nullptr) return false;
  handOver(&LastAct);
  return true;
}

}  // namespace

void RemoveLastOnSuccess(const std::string& APath, int AFd) { MarkLastOnSuccess(APath, AFd, ""); }

void MarkLastOnSuccess(const std::string& APath, int AFd, const char* ALine) {
  // The descriptor, and with it the lock that says the file is this run's, goes with the process.
  static_cast<void>(AFd);
  if (gLastRemovalCount == LastRemovals || APath.size() >= PATH_MAX || std::strlen(ALine) >= LastLine) return;
  std::memcpy(gLastLines[gLastRemovalCount], ALine, std::strlen(ALine) + 1);
  std::memcpy(gLastRemovals[gLastRemovalCount++], APath.c_str(), APath.size() + 1);
}

int EndRun(int AStatus) {
  gRemoveLast = AStatus == 0 && gLastRemovalCount > 0;
  if (gRemoveLast) gActHandedOver = HandOverLastAct();
  return AStatus;
}

}  // namespace kx::hbdhost
