#include "platform/win/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>

#include "platform/win/Environment.h"
#include "platform/win/OSError.h"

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

void Reaped(TProcessInformation& AInfo, int status) {
  AInfo.Ended = true;
  AInfo.ExitCode = ExitCodeOf(status);
  AInfo.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// posix_spawn reports its failures as a result, not through errno.
bool Check(int AResult) {
  if (AResult == 0) return true;
  SetLastError(static_cast<std::uint32_t>(AResult));
  return false;
}

class TSpawnActions {
 public:
  TSpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~TSpawnActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  TSpawnActions(const TSpawnActions&) = delete;
  TSpawnActions& operator=(const TSpawnActions&) = delete;

  bool Redirect(const TStartupInfo& AStartup) {
    if (!ok_) {
      SetLastError(ENOMEM);
      return false;
    }
    if (AStartup.NullInput) {
      if (!Check(::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0))) return false;
    } else if (AStartup.StdInput >= 0) {
      if (!Check(::posix_spawn_file_actions_adddup2(&actions_, AStartup.StdInput, STDIN_FILENO))) return false;
    }
    if (AStartup.StdOutput >= 0 &&
        !Check(::posix_spawn_file_actions_adddup2(&actions_, AStartup.StdOutput, STDOUT_FILENO)))
      return false;
    if (AStartup.StdError >= 0 &&
        !Check(::posix_spawn_file_actions_adddup2(&actions_, AStartup.StdError, STDERR_FILENO)))
      return false;
    return true;
  }
  const posix_spawn_file_actions_t* Get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};
// The child's signals as the header says, and its own process group when asked.
class TSpawnAttributes {
 public:
  TSpawnAttributes() { ok_ = ::posix_spawnattr_init(&attributes_) == 0; }
  ~TSpawnAttributes() {
    if (ok_) ::posix_spawnattr_destroy(&attributes_);
  }
  TSpawnAttributes(const TSpawnAttributes&) = delete;
  TSpawnAttributes& operator=(const TSpawnAttributes&) = delete;

  bool Set(const TStartupInfo& AStartup) {
    if (!ok_) {
      SetLastError(ENOMEM);
      return false;
    }
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t none;
    sigset_t defaults;
    ::sigemptyset(&none);
    ::sigemptyset(&defaults);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::sigaddset(&defaults, signal);
    if (!Check(::posix_spawnattr_setsigmask(&attributes_, &none)) ||
        !Check(::posix_spawnattr_setsigdefault(&attributes_, &defaults)))
      return false;
    if (AStartup.NewProcessGroup) {
      flags |= POSIX_SPAWN_SETPGROUP;
      if (!Check(::posix_spawnattr_setpgroup(&attributes_, 0))) return false;
    }
    return Check(::posix_spawnattr_setflags(&attributes_, flags));
  }
  const posix_spawnattr_t* Get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
  bool ok_ = false;
};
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
  std::vector<char*> argv;
  for (std::string& a : utf8) argv.push_back(a.data());
  argv.push_back(nullptr);

  kx_process::TSpawnActions actions;
  if (!actions.Redirect(AStartup)) return false;
  kx_process::TSpawnAttributes attributes;
  if (!attributes.Set(AStartup)) return false;
  pid_t pid = 0;
  {
    // The child takes the environment (and the search path) as they stand: no thread may change
    // them meanwhile.
    const std::unique_lock<std::mutex> environment = LockEnvironment();
    if (!kx_process::Check(::posix_spawnp(&pid, argv[0], actions.Get(), attributes.Get(), argv.data(), environ)))
      return false;
  }
  AInfo.hProcess = pid;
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
    const pid_t r = ::waitpid(AInfo.hProcess, &status, AInfo.OwnGroup ? WUNTRACED : 0);
    if (r < 0 && errno == EINTR) continue;
    if (r != AInfo.hProcess) return FailWithErrno();
    if (!WIFSTOPPED(status)) break;
    // Stopped for the terminal it may not use: it would wait for good, and its starter with it.
    const int signal = WSTOPSIG(status);
    if (signal == SIGTTIN || signal == SIGTTOU) {
      AInfo.TerminalStop = signal;
      ::kill(-AInfo.hProcess, SIGKILL);
    }
  }
  kx_process::Reaped(AInfo, status);
  return true;
}

bool GetExitCodeProcess(TProcessInformation& AInfo, std::uint32_t& AExitCode) {
  if (AInfo.hProcess == 0) return false;
  if (!AInfo.Ended) {
    int status = 0;
    const pid_t r = ::waitpid(AInfo.hProcess, &status, WNOHANG);
    if (r < 0) return FailWithErrno();
    if (r == AInfo.hProcess) kx_process::Reaped(AInfo, status);
  }
  AExitCode = AInfo.Ended ? AInfo.ExitCode : STILL_ACTIVE;
  return true;
}

void CloseProcessHandles(TProcessInformation& AInfo) {
  if (AInfo.hProcess == 0) return;
  std::uint32_t code = 0;
  if (GetExitCodeProcess(AInfo, code) && !AInfo.Ended) {
    std::lock_guard<std::mutex> guard(kx_process::Lock());
    kx_process::Closed().push_back(AInfo.hProcess);
  }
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
