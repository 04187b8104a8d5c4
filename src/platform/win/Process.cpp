#include "platform/win/Process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <new>
#include <string>

#include "platform/rtl/ThreadLocal.h"
#include "platform/win/Environment.h"
#include "platform/win/OSError.h"
#include "platform/win/WriteWithoutWaiting.h"

extern char** environ;

namespace kx {

namespace kx_process {
std::mutex& Lock() {
  static std::mutex m;
  return m;
}
// Closed handles of processes that had not ended, and the members of the kill-on-close job.
std::vector<pid_t>& Closed() {
  static std::vector<pid_t> pids;
  return pids;
}
std::vector<pid_t>& Job() {
  static std::vector<pid_t> pids;
  return pids;
}

void ReapClosed() {
  std::lock_guard<std::mutex> guard(Lock());
  auto& closed = Closed();
  closed.erase(std::remove_if(closed.begin(), closed.end(),
                              [](pid_t pid) {
                                const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
                                return r == pid || (r < 0 && errno == ECHILD);
                              }),
               closed.end());
}

std::uint32_t ExitCodeOf(int status) {
  if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
  return 0;
}

void Reaped(TProcessInformation& AInfo, int status);

// The kernel's record of a pidfd's process (its first published form, which every later kernel
// takes); only the exit status is read.
struct TPidfdInfo {
  std::uint64_t Mask;
  std::uint64_t CgroupId;
  std::uint32_t Ids[11];
  std::int32_t ExitCode;
  std::uint32_t CoredumpMask;
  std::uint32_t Spare;
};
constexpr unsigned long PidfdGetInfo = _IOWR(0xFF, 11, TPidfdInfo);
constexpr std::uint64_t PidfdInfoExit = 1u << 3;

// A child reaped elsewhere (see the header): its status from its pidfd, once it has ended. False,
// with ECHILD, when the pidfd does not know it.
bool ReapedElsewhere(TProcessInformation& AInfo) {
  if (AInfo.ExitReport >= 0) {
    pollfd ended{AInfo.ExitReport, POLLIN, 0};
    while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
    }
    TPidfdInfo info{};
    info.Mask = PidfdInfoExit;
    if (::ioctl(AInfo.ExitReport, PidfdGetInfo, &info) == 0 && (info.Mask & PidfdInfoExit) != 0) {
      Reaped(AInfo, info.ExitCode);
      return true;
    }
  }
  errno = ECHILD;
  return false;
}

void Reaped(TProcessInformation& AInfo, int status) {
  AInfo.Ended = true;
  AInfo.ExitCode = ExitCodeOf(status);
  AInfo.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// What the child of a fork does until its program runs, all made ready before the fork: it makes
// system calls and nothing else (another thread may have held any lock of the process's at the
// fork), directly rather than through libc, so that no sanitizer's wrapper of a libc call (which
// keeps tables of its own, under locks of its own) runs in the child either.
struct TChildPlan {
  std::vector<std::string> Candidates;  // the paths to try, in PATH's order
  std::vector<char*> Arguments;
  // The same as plain pointers, which the child reads without calling any function of the
  // library (a sanitizer's build instruments those).
  std::vector<const char*> CandidateNames;
  const char* const* CandidateList = nullptr;
  std::size_t CandidateCount = 0;
  char* const* ArgumentList = nullptr;
  char** Environment = nullptr;
  TStartupInfo Startup;
  pid_t Parent = 0;
  int ErrorPipe = -1;     // the write end, on which the child says why its program did not run
  int FirstRealTime = 0;  // signals from 32 up to this one are the C library's own
  long MostDescriptors = 65536;
};

constexpr int DefaultSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// The files execvp would try for AName: the name itself when it holds a "/", else the name in
// each folder of PATH (an empty entry is the current folder; no PATH searches the system's).
std::vector<std::string> Candidates(const std::string& AName) {
  if (AName.find('/') != std::string::npos) return {AName};
  const char* variable = ::getenv("PATH");
  const std::string path = variable != nullptr ? variable : "/bin:/usr/bin";
  std::vector<std::string> candidates;
  std::size_t from = 0;
  for (;;) {
    const std::size_t colon = path.find(':', from);
    const std::string folder = path.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
    candidates.push_back(folder.empty() ? AName : folder + "/" + AName);
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  return candidates;
}

// The kernel's form of a signal's action, as rt_sigaction takes it.
struct TKernelAction {
  void (*Handler)(int);
  unsigned long Flags;
  void (*Restorer)();
  std::uint64_t Mask;
};

#define KX_CHILD_CODE __attribute__((no_sanitize("thread")))

[[noreturn]] KX_CHILD_CODE void Fail(const TChildPlan& APlan, int AError) noexcept {
  while (::syscall(SYS_write, APlan.ErrorPipe, &AError, sizeof AError) < 0 && errno == EINTR) {
  }
  ::syscall(SYS_exit_group, 127);
  __builtin_unreachable();
}

// Places AFrom as the child's descriptor ATo, open across its program's start.
KX_CHILD_CODE void Place(const TChildPlan& APlan, int AFrom, int ATo) noexcept {
  if (AFrom == ATo) {
    if (::syscall(SYS_fcntl, ATo, F_SETFD, 0) < 0) Fail(APlan, errno);
  } else if (::syscall(SYS_dup3, AFrom, ATo, 0) < 0) {
    Fail(APlan, errno);
  }
}

[[noreturn]] KX_CHILD_CODE void RunChild(const TChildPlan& APlan) noexcept {
  const TStartupInfo& startup = APlan.Startup;
  if (startup.EndWithStarter) {
    if (::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) Fail(APlan, errno);
    // The starter ended before the request was made: no death signal will come.
    if (::syscall(SYS_getppid) != APlan.Parent) ::syscall(SYS_exit_group, 127);
  }
  if (startup.NewProcessGroup && ::syscall(SYS_setpgid, 0, 0) != 0) Fail(APlan, errno);
  // Every signal the starter handles goes back to its default before the mask opens (the
  // starter's handlers must never run in the child), and those a signal passed on must end.
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal == SIGKILL || signal == SIGSTOP || (signal >= 32 && signal < APlan.FirstRealTime)) continue;
    TKernelAction old{};
    if (::syscall(SYS_rt_sigaction, signal, nullptr, &old, sizeof old.Mask) != 0) continue;
    bool reset = old.Handler != SIG_DFL && old.Handler != SIG_IGN;
    for (const int d : DefaultSignals) reset = reset || signal == d;
    if (!reset) continue;
    TKernelAction standard{};
    standard.Handler = SIG_DFL;
    ::syscall(SYS_rt_sigaction, signal, &standard, nullptr, sizeof standard.Mask);
  }
  if (startup.NullInput) {
    const long null = ::syscall(SYS_openat, AT_FDCWD, "/dev/null", O_RDONLY | O_CLOEXEC);
    if (null < 0) Fail(APlan, errno);
    Place(APlan, static_cast<int>(null), STDIN_FILENO);
  } else if (startup.StdInput >= 0) {
    Place(APlan, startup.StdInput, STDIN_FILENO);
  }
  if (startup.StdOutput >= 0) Place(APlan, startup.StdOutput, STDOUT_FILENO);
  if (startup.StdError >= 0) Place(APlan, startup.StdError, STDERR_FILENO);
  // Nothing above the standard streams reaches the program; the error pipe stays until it runs.
  if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
    for (long fd = 3; fd < APlan.MostDescriptors; ++fd)
      if (fd != APlan.ErrorPipe) ::syscall(SYS_close, fd);
  const std::uint64_t none = 0;
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none);
  // As execvp: a folder where the program is missing or may not be searched is passed over; a
  // file found but not allowed to run is said when no later folder has the program.
  int error = ENOENT;
  bool denied = false;
  for (std::size_t i = 0; i < APlan.CandidateCount; ++i) {
    ::syscall(SYS_execve, APlan.CandidateList[i], APlan.ArgumentList, APlan.Environment);
    error = errno;
    if (error == EACCES) {
      denied = true;
      continue;
    }
    if (error == ENOENT || error == ENOTDIR || error == ESTALE || error == ENODEV || error == ETIMEDOUT) continue;
    Fail(APlan, error);
  }
  Fail(APlan, denied ? EACCES : error);
}

// The children the starter's end ends (see the header): each from its start (a start that asks
// for it) or from its relaying wait's start, to that wait's end or its handles' closing. One lock
// covers the list, the mark that the end has begun, a watched child's creation and a wait's reaping
// of it: the end finds every child that exists, whatever its starting thread is doing (between the
// fork and the wait, say), a start after the end is refused, and the end never signals a pid that
// its wait has reaped already (which the system may have given to another process). Never
// destroyed: the end at the process's exit comes after static destructors may have run.
struct TEndWatched {
  std::uint64_t Id = 0;
  pid_t Pid = 0;
  bool OwnGroup = false;
  bool End = false;     // the starter's end signalled it
  bool Reaped = false;  // its wait reaped it
  pid_t Thread = 0;     // the thread that started it or waits for it
};
struct TEndWatch {
  std::mutex Lock;
  std::vector<TEndWatched> Children;
  std::uint64_t LastId = 0;
  bool Ending = false;
  pid_t EndingBut = 0;  // the end of every thread's children but this one's
};
TEndWatch& EndWatch() {
  static auto* watch = new TEndWatch();
  return *watch;
}

// With the lock held: whether the end has come for the children of AThread.
bool EndingFor(const TEndWatch& AWatch, pid_t AThread) {
  return AWatch.Ending || (AWatch.EndingBut != 0 && AThread != AWatch.EndingBut);
}

// With the lock held: the starter's end for one child, its group SIGTERM (and SIGCONT, for a
// stopped one); its wait sends SIGKILL after EndGrace.
void EndWatched(TEndWatched& AChild) {
  AChild.End = true;
  const pid_t to = AChild.OwnGroup ? -AChild.Pid : AChild.Pid;
  ::kill(to, SIGTERM);
  ::kill(to, SIGCONT);
}

// With the lock held: the child joins the list (and is ended at once once the end has begun); its
// entry's id, 0 when the list cannot take it (no memory).
std::uint64_t Watch(pid_t APid, bool AOwnGroup) {
  TEndWatch& watch = EndWatch();
  try {
    TEndWatched child;
    child.Id = ++watch.LastId;
    child.Pid = APid;
    child.OwnGroup = AOwnGroup;
    child.Thread = ::gettid();
    watch.Children.push_back(child);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (EndingFor(watch, watch.Children.back().Thread)) EndWatched(watch.Children.back());
  return watch.Children.back().Id;
}

TEndWatched* Watched(std::uint64_t AId) {
  for (TEndWatched& child : EndWatch().Children)
    if (child.Id == AId) return &child;
  return nullptr;
}

void Unwatch(std::uint64_t& AId) {
  if (AId == 0) return;
  TEndWatch& watch = EndWatch();
  std::lock_guard<std::mutex> guard(watch.Lock);
  auto& children = watch.Children;
  children.erase(std::remove_if(children.begin(), children.end(), [&](const TEndWatched& c) { return c.Id == AId; }),
                 children.end());
  AId = 0;
}

// waitpid for the child, which, for a watched one, reaps it under the list's lock and marks it
// reaped in the same step; errno as waitpid left it.
pid_t WaitWatched(const TProcessInformation& AInfo, int& AStatus, int AOptions) {
  if (AInfo.EndWatch == 0 || (AOptions & WNOHANG) == 0) {
    const pid_t r = ::waitpid(AInfo.hProcess, &AStatus, AOptions);
    const int error = errno;
    if (AInfo.EndWatch != 0 && r == AInfo.hProcess && !WIFSTOPPED(AStatus)) {
      std::lock_guard<std::mutex> guard(EndWatch().Lock);
      if (TEndWatched* child = Watched(AInfo.EndWatch)) child->Reaped = true;
    }
    errno = error;
    return r;
  }
  std::lock_guard<std::mutex> guard(EndWatch().Lock);
  const pid_t r = ::waitpid(AInfo.hProcess, &AStatus, AOptions);
  const int error = errno;
  if (r == AInfo.hProcess && !WIFSTOPPED(AStatus))
    if (TEndWatched* child = Watched(AInfo.EndWatch)) child->Reaped = true;
  errno = error;
  return r;
}

// Whether the starter's end has signalled the watched child.
bool EndAsked(std::uint64_t AId) {
  if (AId == 0) return false;
  std::lock_guard<std::mutex> guard(EndWatch().Lock);
  const TEndWatched* child = Watched(AId);
  return child != nullptr && child->End;
}

// Writes the bytes to ATo as far as it takes them, never blocking on it (see WriteWithoutWaiting:
// no SIGPIPE, no SIGXFSZ). A descriptor that is full is given a second to take them, once for the
// wait: a reader that is merely slow loses nothing of a burst, and one that reads nothing holds the
// call up a second at most, after which what it does not take at once is dropped.
void Relay(int ATo, const char* ABytes, std::size_t ASize, bool& AGaveUp) {
  while (ASize > 0) {
    std::size_t written = 0;
    const int error = WriteWithoutWaiting(ATo, std::string_view(ABytes, ASize), TWriteExtent::AsFarAsItGoes, written);
    ABytes += written;
    ASize -= written;
    if (error == 0) {
      AGaveUp = false;
      break;
    }
    if (written > 0) AGaveUp = false;
    if (error != EAGAIN || AGaveUp) break;
    pollfd ready{ATo, POLLOUT, 0};
    int polled;
    do {
      polled = ::poll(&ready, 1, 1000);
    } while (polled < 0 && errno == EINTR);
    if (polled <= 0) {
      AGaveUp = true;
      break;
    }
  }
}

// A child's group, or the child alone when it leads none.
void SignalChild(const TProcessInformation& AInfo, int ASignal) {
  ::kill(AInfo.OwnGroup ? -static_cast<pid_t>(AInfo.dwProcessId) : static_cast<pid_t>(AInfo.dwProcessId), ASignal);
}

// What a stop of a child of its own group means (see the header): true when the wait ended it.
bool EndedForItsStop(TProcessInformation& AInfo, int AStopSignal) {
  if (AStopSignal == SIGTTIN || AStopSignal == SIGTTOU)
    AInfo.TerminalStop = AStopSignal;
  else if (AStopSignal == SIGTSTP)
    AInfo.SelfStop = AStopSignal;
  else
    return false;
  ::kill(-static_cast<pid_t>(AInfo.dwProcessId), SIGKILL);
  return true;
}
}  // namespace kx_process

std::vector<TCommandWord> SplitCommandWords(StringView ACommandLine) {
  std::vector<TCommandWord> words;
  TCommandWord current;
  bool inArgument = false;
  bool quoted = false;
  std::size_t i = 0;
  const std::size_t n = ACommandLine.size();
  while (i < n) {
    const char16_t c = ACommandLine[i];
    if (c == u'\\') {
      std::size_t slashes = 0;
      while (i < n && ACommandLine[i] == u'\\') {
        ++slashes;
        ++i;
      }
      inArgument = true;
      if (i < n && ACommandLine[i] == u'"') {
        current.Text.append(slashes / 2, u'\\');
        if (slashes % 2 == 1) {
          current.Text += u'"';
          current.Quoted = true;
          ++i;
        }
        // An even run leaves the quote to the next round, where it groups.
      } else {
        current.Text.append(slashes, u'\\');
      }
      continue;
    }
    if (c == u'"') {
      quoted = !quoted;
      inArgument = true;
      current.Quoted = true;
    } else if ((c == u' ' || c == u'\t') && !quoted) {
      if (inArgument) words.push_back(std::move(current));
      current = TCommandWord();
      inArgument = false;
    } else {
      current.Text += c;
      inArgument = true;
    }
    ++i;
  }
  if (inArgument) words.push_back(std::move(current));
  return words;
}

std::vector<String> SplitCommandLine(StringView ACommandLine) {
  std::vector<String> args;
  for (TCommandWord& word : SplitCommandWords(ACommandLine)) args.push_back(std::move(word.Text));
  return args;
}

bool CreateProcess(StringView ACommandLine, const TStartupInfo& AStartup, TProcessInformation& AInfo) {
  return CreateProcess(SplitCommandLine(ACommandLine), AStartup, AInfo);
}

bool CreateProcess(const std::vector<String>& AArguments, const TStartupInfo& AStartup, TProcessInformation& AInfo) {
  AInfo = TProcessInformation();
  kx_process::ReapClosed();
  if (AArguments.empty() || AArguments.front().empty()) {
    SetLastError(ENOENT);
    return false;
  }
  std::vector<std::string> utf8;
  utf8.reserve(AArguments.size());
  for (const String& a : AArguments) utf8.push_back(StringToUtf8(a));
  kx_process::TChildPlan plan;
  for (std::string& a : utf8) plan.Arguments.push_back(a.data());
  plan.Arguments.push_back(nullptr);
  plan.Startup = AStartup;
  plan.Parent = ::getpid();
  plan.FirstRealTime = SIGRTMIN;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    plan.MostDescriptors = static_cast<long>(std::min<rlim_t>(limit.rlim_cur, 1u << 20));
  int errorPipe[2];
  if (::pipe2(errorPipe, O_CLOEXEC) != 0) return FailWithErrno();
  plan.ErrorPipe = errorPipe[1];
  pid_t pid = 0;
  int exitReport = -1;
  int forkError = 0;
  std::uint64_t endWatch = 0;
  {
    // The child takes the environment (and the search path) as they stand: no thread may change
    // them meanwhile.
    const std::unique_lock<std::mutex> environment = LockEnvironment();
    // A child the starter's end ends joins its list in the same step as it is made (see EndWatch).
    std::unique_lock<std::mutex> watched;
    if (AStartup.EndAtStarterEnd) {
      watched = std::unique_lock<std::mutex>(kx_process::EndWatch().Lock);
      if (kx_process::EndingFor(kx_process::EndWatch(), ::gettid())) {
        ::close(errorPipe[0]);
        ::close(errorPipe[1]);
        SetLastError(ECANCELED);
        return false;
      }
      // Room for it before it exists: once it does, joining the list cannot fail.
      try {
        kx_process::EndWatch().Children.reserve(kx_process::EndWatch().Children.size() + 1);
      } catch (const std::bad_alloc&) {
        ::close(errorPipe[0]);
        ::close(errorPipe[1]);
        SetLastError(ENOMEM);
        return false;
      }
    }
    plan.Candidates = kx_process::Candidates(utf8.front());
    for (const std::string& candidate : plan.Candidates) plan.CandidateNames.push_back(candidate.c_str());
    plan.CandidateList = plan.CandidateNames.data();
    plan.CandidateCount = plan.CandidateNames.size();
    plan.ArgumentList = plan.Arguments.data();
    plan.Environment = environ;
    // No handler of the process's runs in the child before it has put the handlers back.
    sigset_t all;
    sigset_t old;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    // Started with its pidfd (see the header); a system without CLONE_PIDFD forks as before.
    // The child makes system calls only, so the C library's own work at a fork is not needed.
    pid = static_cast<pid_t>(::syscall(SYS_clone, CLONE_PIDFD | SIGCHLD, nullptr, &exitReport, nullptr, 0));
    if (pid < 0 && errno == EINVAL) {
      exitReport = -1;
      pid = ::_Fork();
    }
    if (pid == 0) kx_process::RunChild(plan);
    forkError = errno;
    if (pid > 0) {
      // Its group exists before anyone may signal it, whichever of the two comes first (once its
      // program runs the child has made it itself, and this fails).
      if (AStartup.NewProcessGroup) ::setpgid(pid, pid);
      if (watched.owns_lock()) endWatch = kx_process::Watch(pid, AStartup.NewProcessGroup);
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  ::close(errorPipe[1]);
  if (pid < 0) {
    ::close(errorPipe[0]);
    SetLastError(static_cast<std::uint32_t>(forkError));
    return false;
  }
  // The pipe ends when the program runs (close on exec) or says why it did not.
  int childError = 0;
  ssize_t n;
  do {
    n = ::read(errorPipe[0], &childError, sizeof childError);
  } while (n < 0 && errno == EINTR);
  ::close(errorPipe[0]);
  if (n == static_cast<ssize_t>(sizeof childError)) {
    kx_process::Unwatch(endWatch);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (exitReport >= 0) ::close(exitReport);
    SetLastError(static_cast<std::uint32_t>(childError));
    return false;
  }
  AInfo.hProcess = pid;
  AInfo.ExitReport = exitReport;
  AInfo.EndWatch = endWatch;
  AInfo.OwnGroup = AStartup.NewProcessGroup;
  AInfo.dwProcessId = static_cast<std::uint32_t>(pid);
  AInfo.dwThreadId = static_cast<std::uint32_t>(pid);
  return true;
}

bool WaitForProcess(TProcessInformation& AInfo) {
  if (AInfo.hProcess == 0) return false;
  if (AInfo.Ended) return true;
  int status = 0;
  for (;;) {
    const pid_t r = kx_process::WaitWatched(AInfo, status, AInfo.OwnGroup ? WUNTRACED : 0);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno == ECHILD) return kx_process::ReapedElsewhere(AInfo) || FailWithErrno();
    if (r != AInfo.hProcess) return FailWithErrno();
    if (!WIFSTOPPED(status)) break;
    kx_process::EndedForItsStop(AInfo, WSTOPSIG(status));
  }
  kx_process::Reaped(AInfo, status);
  return true;
}

bool WaitForProcessRelaying(TProcessInformation& AInfo, int& ARelayFrom, int ARelayTo, const TRelayCheck& AMayRelay) {
  using Clock = std::chrono::steady_clock;
  if (AInfo.hProcess == 0) {
    CloseDescriptor(ARelayFrom);
    return false;
  }
  // A child started without the watch is watched from here on.
  if (AInfo.EndWatch == 0) {
    std::lock_guard<std::mutex> guard(kx_process::EndWatch().Lock);
    AInfo.EndWatch = kx_process::Watch(AInfo.hProcess, AInfo.OwnGroup);
  }
  const pid_t pid = AInfo.hProcess;
  // Readable once the child has ended; without it (an older system) the wait looks more often.
  const int ended = AInfo.ExitReport >= 0 ? ::fcntl(AInfo.ExitReport, F_DUPFD_CLOEXEC, 0)
                                          : static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  const int look = ended >= 0 ? 100 : 10;
  std::vector<char> buffer(65536);
  bool relayGaveUp = false;
  const auto readSome = [&] {
    ssize_t n;
    do {
      n = ::read(ARelayFrom, buffer.data(), buffer.size());
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
      if (!AMayRelay || AMayRelay(ARelayTo)) kx_process::Relay(ARelayTo, buffer.data(), static_cast<std::size_t>(n), relayGaveUp);
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      CloseDescriptor(ARelayFrom);
    }
  };
  bool waited = true;
  int error = 0;
  bool ending = false;
  Clock::time_point killAt = Clock::time_point::max();
  Clock::time_point readUntil{};
  for (;;) {
    if (!AInfo.Ended) {
      int status = 0;
      const pid_t r = kx_process::WaitWatched(AInfo, status, WNOHANG | (AInfo.OwnGroup ? WUNTRACED : 0));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && errno == ECHILD && kx_process::ReapedElsewhere(AInfo)) {
        // Reaped by the kernel or the host's own handler: the status came from the pidfd.
        if (ending && AInfo.OwnGroup) ::kill(-pid, SIGKILL);
        readUntil = Clock::now() + RelayAfterEnd;
      } else if (r < 0) {
        // Reaped elsewhere and its status lost (a system whose pidfd keeps none): what it wrote is
        // still passed on, as far as it is there.
        waited = false;
        error = errno;
        readUntil = Clock::now();
        break;
      }
      if (r == pid && WIFSTOPPED(status)) {
        kx_process::EndedForItsStop(AInfo, WSTOPSIG(status));
        continue;
      }
      if (r == pid) {
        kx_process::Reaped(AInfo, status);
        // Its group goes with it when the starter ends, whatever of it ignored SIGTERM.
        if (ending && AInfo.OwnGroup) ::kill(-pid, SIGKILL);
        readUntil = Clock::now() + RelayAfterEnd;
      }
    }
    const Clock::time_point now = Clock::now();
    // The end signalled the child before it was reaped here (see EndWatch): it was ended.
    if (!ending && kx_process::EndAsked(AInfo.EndWatch)) {
      ending = true;
      AInfo.EndedByStarter = true;
      if (!AInfo.Ended)
        killAt = now + EndGrace;
      else if (AInfo.OwnGroup)
        ::kill(-pid, SIGKILL);
    }
    if (!AInfo.Ended && now >= killAt) {
      kx_process::SignalChild(AInfo, SIGKILL);
      killAt = Clock::time_point::max();
    }
    if (AInfo.Ended && (ARelayFrom < 0 || now >= readUntil)) break;
    int timeout = look;
    if (AInfo.Ended)
      timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(readUntil - now).count());
    else if (killAt != Clock::time_point::max())
      timeout =
          std::min<int>(timeout, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(killAt - now).count()));
    pollfd fds[2] = {{ARelayFrom, POLLIN, 0}, {AInfo.Ended ? -1 : ended, POLLIN, 0}};
    const int ready = ::poll(fds, 2, std::max(timeout, 0));
    if (ready < 0 && errno != EINTR) {
      waited = false;
      error = errno;
      break;
    }
    if (ready > 0 && ARelayFrom >= 0 && fds[0].revents != 0) readSome();
  }
  // What is in the pipe already is passed on, a descendant's steady stream aside.
  for (int round = 0; ARelayFrom >= 0 && round < 16; ++round) {
    pollfd ready{ARelayFrom, POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0) break;
    readSome();
  }
  CloseDescriptor(ARelayFrom);
  if (ended >= 0) ::close(ended);
  kx_process::Unwatch(AInfo.EndWatch);
  if (!waited) {
    SetLastError(static_cast<std::uint32_t>(error));
    return false;
  }
  return true;
}

void EndProcessWaits() {
  kx_process::TEndWatch& watch = kx_process::EndWatch();
  std::lock_guard<std::mutex> guard(watch.Lock);
  watch.Ending = true;
  for (kx_process::TEndWatched& child : watch.Children)
    if (!child.End && !child.Reaped) kx_process::EndWatched(child);
}

void EndOtherThreadsProcessWaits() {
  kx_process::TEndWatch& watch = kx_process::EndWatch();
  std::lock_guard<std::mutex> guard(watch.Lock);
  watch.EndingBut = ::gettid();
  for (kx_process::TEndWatched& child : watch.Children)
    if (!child.End && !child.Reaped && child.Thread != watch.EndingBut) kx_process::EndWatched(child);
}

bool GetExitCodeProcess(TProcessInformation& AInfo, std::uint32_t& AExitCode) {
  if (AInfo.hProcess == 0) return false;
  if (!AInfo.Ended) {
    int status = 0;
    const pid_t r = kx_process::WaitWatched(AInfo, status, WNOHANG);
    if (r < 0 && !(errno == ECHILD && kx_process::ReapedElsewhere(AInfo))) return FailWithErrno();
    if (r == AInfo.hProcess) kx_process::Reaped(AInfo, status);
  }
  AExitCode = AInfo.Ended ? AInfo.ExitCode : STILL_ACTIVE;
  return true;
}

void CloseProcessHandles(TProcessInformation& AInfo) {
  kx_process::Unwatch(AInfo.EndWatch);
  if (AInfo.hProcess == 0) {
    CloseDescriptor(AInfo.ExitReport);
    return;
  }
  std::uint32_t code = 0;
  if (GetExitCodeProcess(AInfo, code) && !AInfo.Ended) {
    std::lock_guard<std::mutex> guard(kx_process::Lock());
    kx_process::Closed().push_back(AInfo.hProcess);
  }
  CloseDescriptor(AInfo.ExitReport);
  AInfo.hProcess = 0;
}

void AssignProcessToKillOnCloseJob(const TProcessInformation& AInfo) {
  if (AInfo.dwProcessId == 0) return;
  std::lock_guard<std::mutex> guard(kx_process::Lock());
  kx_process::Job().push_back(static_cast<pid_t>(AInfo.dwProcessId));
}

void FinalizeProcesses() {
  std::vector<pid_t> job;
  {
    std::lock_guard<std::mutex> guard(kx_process::Lock());
    job.swap(kx_process::Job());
  }
  for (pid_t pid : job) {
    // Only a child still running (not yet reaped, so its pid is still its own) is ended.
    if (::waitpid(pid, nullptr, WNOHANG) != 0) continue;
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  kx_process::ReapClosed();
}

THeldSignal::THeldSignal(int ASignal) noexcept : fSignal(ASignal) {
  sigset_t held;
  ::sigemptyset(&held);
  ::sigaddset(&held, ASignal);
  ::sigemptyset(&fOld);
  ::pthread_sigmask(SIG_BLOCK, &held, &fOld);
  sigset_t pending;
  ::sigemptyset(&pending);
  ::sigpending(&pending);
  fTake = !::sigismember(&fOld, ASignal) && !::sigismember(&pending, ASignal);
}

THeldSignal::~THeldSignal() {
  if (fTake) {
    sigset_t pending;
    ::sigemptyset(&pending);
    if (::sigpending(&pending) == 0 && ::sigismember(&pending, fSignal)) {
      sigset_t held;
      ::sigemptyset(&held);
      ::sigaddset(&held, fSignal);
      const timespec now{0, 0};
      while (::sigtimedwait(&held, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &fOld, nullptr);
}

bool CreatePipe(int& AReadEnd, int& AWriteEnd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return FailWithErrno();
  AReadEnd = fds[0];
  AWriteEnd = fds[1];
  return true;
}

void CloseDescriptor(int& ADescriptor) {
  if (ADescriptor >= 0) ::close(ADescriptor);
  ADescriptor = -1;
}

long ReadPipe(int AReadEnd, void* ABuffer, std::size_t ASize, int ATimeoutMs) {
  pollfd p{AReadEnd, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&p, 1, ATimeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) {
    FailWithErrno();
    return -2;
  }
  if (ready == 0) return -1;
  ssize_t n;
  do {
    n = ::read(AReadEnd, ABuffer, ASize);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    FailWithErrno();
    return -2;
  }
  return static_cast<long>(n);
}

}  // namespace kx
