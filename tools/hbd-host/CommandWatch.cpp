#include "CommandWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "Files.h"
#include "Output.h"
#include "Signals.h"
#include "hbd/uMixFunc.h"
#include "platform/rtl/Encoding.h"
#include "platform/win/FileMoves.h"

namespace kx::hbdhost {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long a command is seen stopped before the line says so.
constexpr auto PauseTold = std::chrono::seconds(3);
// How often the commands are looked at. The time between two looks that both saw a command
// stopped is its pause, unless the gap is far beyond the machine's pace: then the host itself was
// paused (Ctrl-Z stops the commands with it, and at the first look after SIGCONT a command may not
// yet have been continued), and the command's count starts again. The pace is the gaps' running
// mean, so a loaded machine that wakes the watch late at every look still counts its late gaps
// and says the line a few of its own looks later, rather than never.
constexpr int LookMilliseconds = 250;
constexpr auto HostPaused = std::chrono::seconds(1);
constexpr int PausedPaces = 4;

// The host's child processes: the commands the driver runs, from every thread's list. A record
// that cannot be read is of a thread or process that has gone.
std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  for (const std::string& task : ProcessRecords("self/task")) {
    std::istringstream words(ProcessRecord("self/task/" + task + "/children").value_or(""));
    for (long pid = 0; words >> pid;) children.push_back(static_cast<pid_t>(pid));
  }
  return children;
}

// Whether APid is stopped by a signal ('T'; 't' is a tracer's stop); a process gone is not.
bool Stopped(pid_t APid) {
  const std::string stat = ProcessRecord(std::to_string(APid) + "/stat").value_or("");
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
}

// The command APid runs, its words quoted as a command template writes them; nothing once it is gone.
std::optional<std::string> CommandOf(pid_t APid) {
  const std::optional<std::string> line = ProcessRecord(std::to_string(APid) + "/cmdline");
  if (!line) return std::nullopt;
  std::vector<String> words;
  for (std::size_t at = 0; at < line->size();) {
    const std::size_t end = std::min(line->find('\0', at), line->size());
    words.push_back(kx::Utf8ToString(line->substr(at, end - at)));
    at = end + 1;
  }
  return kx::StringToUtf8(kx::CommandText(words));
}

// The gate's FIFOs ("hbd-host-report-PID-N") that runs killed outright (SIGKILL) left in the
// temporary folder: removed by the next run, whether it runs a command or not. Whether the run that made one lives is
// told by the lock it holds on the FIFO's companion, a leftover beside it (kx::MakeLeftover, kind
// "gate"), made before the FIFO and removed after it: never by the number in the name, which may
// be another process's now or a process's of another PID namespace sharing the folder. The FIFO
// itself is not opened to tell: its opening is what the live run's watch waits for. A FIFO without
// a companion is an earlier run's, whose number alone can tell.
constexpr const char* ReportPrefix = "hbd-host-report-";

void RemoveDeadReports() {
  const std::string folder = TemporaryFolder();
  std::vector<std::string> entries;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
    entries.push_back(entry->path().filename().string());
  std::set<std::string> accompanied;
  for (const std::string& entry : entries) {
    std::string name, kind;
    if (!kx::IsLeftoverName(entry, name, kind) || kind != "gate" || !name.starts_with(ReportPrefix)) continue;
    accompanied.insert(name);
    const std::string path = (fs::path(folder) / entry).string();
    const int claimed = kx::ClaimLeftover(path);
    if (claimed < 0) continue;
    const std::string fifo = (fs::path(folder) / name).string();
    struct stat info {};
    if (::lstat(fifo.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) ::unlink(fifo.c_str());
    ::unlink(path.c_str());
    ::close(claimed);
  }
  for (const std::string& name : entries) {
    const std::size_t dash = name.find('-', std::string_view(ReportPrefix).size());
    if (!name.starts_with(ReportPrefix) || dash == std::string::npos || accompanied.contains(name) ||
        DeadRunOf(name.substr(0, dash), ReportPrefix, "") == 0)
      continue;
    const std::string path = (fs::path(folder) / name).string();
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) ::unlink(path.c_str());
  }
}

// Reads what AFd holds now without waiting; false at the end of the pipe or on an error.
bool ReadAvailable(int AFd, std::string& AInto, std::size_t AMost = std::string::npos) {
  char buffer[4096];
  while (AMost > 0) {
    const ssize_t n = ::read(AFd, buffer, std::min(sizeof buffer, AMost));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 && errno == EAGAIN;
    AInto.append(buffer, static_cast<std::size_t>(n));
    if (AMost != std::string::npos) AMost -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

TCommandWatch::TCommandWatch(bool ACommand) : fCommand(ACommand) { RemoveDeadReports(); }

bool TCommandWatch::Gate(THostModule& AHost, TFolderLock& ALock,
                         std::vector<std::pair<std::string, std::string>> AFolders) {
  if (!fCommand) return false;
  std::random_device random;
  TInterruptsHeld held;
  for (int attempt = 0; attempt < 16 && fFifo.empty(); ++attempt) {
    const std::string base = ReportPrefix + std::to_string(::getpid()) + "-" + std::to_string(random() % 1000000);
    const std::string name = (fs::path(TemporaryFolder()) / base).string();
    std::string companion;
    const int held = kx::MakeLeftover(TemporaryFolder(), base, "gate", 0, 0600, companion);
    if (held < 0) return false;
    const int companionSlot = RemoveOnInterrupt(companion);
    if (::mkfifo(name.c_str(), 0600) == 0) {
      fFifo = name;
      fSlot = RemoveOnInterrupt(fFifo);
      fCompanion = companion;
      fCompanionSlot = companionSlot;
      fCompanionFd = held;
      continue;
    }
    const int error = errno;
    ForgetOnInterrupt(companionSlot);
    ::unlink(companion.c_str());
    ::close(held);
    if (error != EEXIST) return false;
  }
  if (fFifo.empty()) return false;
  // Read and write: opening never waits, and the host's writing keeps the buffer full.
  fPipe = ::open(fFifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fPipe >= 0) ::fcntl(fPipe, F_SETPIPE_SZ, 4096);
  const std::string filler(4096, '\0');
  for (ssize_t n; fPipe >= 0 && (n = ::write(fPipe, filler.data(), filler.size())) > 0;)
    fFiller += static_cast<std::size_t>(n);
  fNotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  fStop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fPipe < 0 || fFiller == 0 || fNotify < 0 || fStop < 0 ||
      ::inotify_add_watch(fNotify, fFifo.c_str(), IN_OPEN | IN_CLOSE_WRITE) < 0) {
    fFiller = 0;
    return false;
  }
  fLock = &ALock;
  fFolders = std::move(AFolders);
  AHost.SetExtra("StatementFileReport", fFifo);
  return true;
}

void TCommandWatch::Start() {
  if (!fCommand) return;
  if (fStop < 0) fStop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fStop < 0) return;
  // The interrupts are the main thread's to handle: the watch's thread takes none.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &before);
  // Nothing the watch meets ends the run by abort: what it could not deal with is the transfer's
  // failure, told once the call is back; the driver's report is not held up meanwhile.
  fThread = std::thread([this] {
    try {
      Run();
    } catch (...) {
      if (!fFailure) fFailure = std::current_exception();
      if (!fOpened && fPipe >= 0) {
        ::close(fPipe);
        fPipe = -1;
      }
    }
  });
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void TCommandWatch::Open() {
  fOpened = true;
  try {
    for (const auto& [folder, what] : fFolders) fLock->Share(folder, what);
  } catch (...) {
    fFailure = std::current_exception();
    // The driver's write fails (no reader), and it reads no statement.
    ::close(fPipe);
    fPipe = -1;
    return;
  }
  // The filler is the host's own, in the pipe already: each look finds some of it, and a pipe that
  // fails to give it, or a watch told to stop, ends the wait.
  std::string filler;
  while (filler.size() < fFiller && !fStopping.load()) {
    pollfd ready{fPipe, POLLIN, 0};
    ::poll(&ready, 1, LookMilliseconds);
    if (!ReadAvailable(fPipe, filler, fFiller - filler.size())) return;
  }
}

void TCommandWatch::Run() {
  // Each stopped command: how long it has been seen stopped, and whether the line has said so.
  std::map<pid_t, std::pair<Clock::duration, bool>> stopped;
  Clock::time_point looked = Clock::now();
  // The gaps' running mean (an eighth of each new one), each taken at most at PauseTold so that
  // one long pause of the host is soon forgotten.
  Clock::duration pace = std::chrono::milliseconds(LookMilliseconds);
  // Woken by fStop, or where that write failed by fStopping, which each look reads.
  while (!fStopping.load()) {
    pollfd ready[3] = {{fStop, POLLIN, 0}, {fNotify, POLLIN, 0}, {fOpened ? fPipe : -1, POLLIN, 0}};
    const int n = ::poll(ready, 3, LookMilliseconds);
    if (n < 0 && errno != EINTR) return;
    if (ready[0].revents != 0) return;
    if (ready[2].revents != 0) ReadAvailable(fPipe, fReported);
    if (ready[1].revents != 0) {
      alignas(inotify_event) char events[4096];
      const ssize_t length = ::read(fNotify, events, sizeof events);
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if ((event->mask & IN_OPEN) != 0 && !fOpened) Open();
        // The driver has written all of the name.
        if ((event->mask & IN_CLOSE_WRITE) != 0 && fPipe >= 0) ReadAvailable(fPipe, fReported);
      }
    }
    // The paused commands.
    const Clock::time_point now = Clock::now();
    const Clock::duration gap = now - looked;
    const bool hostPaused = gap > std::max<Clock::duration>(HostPaused, PausedPaces * pace);
    pace += (std::min<Clock::duration>(gap, PauseTold) - pace) / 8;
    looked = now;
    std::map<pid_t, std::pair<Clock::duration, bool>> still;
    for (const pid_t child : Children()) {
      if (!Stopped(child)) continue;
      const auto seen = stopped.find(child);
      auto [waited, told] = seen != stopped.end() ? seen->second : std::make_pair(Clock::duration::zero(), false);
      if (hostPaused) waited = Clock::duration::zero();
      else if (seen != stopped.end()) waited += gap;
      if (!told && waited >= PauseTold) {
        // A command that ends as it is looked at is no longer paused.
        const std::optional<std::string> command = CommandOf(child);
        if (!command) continue;
        Complain("the command " + *command + " (process " + std::to_string(child) +
                 ") is stopped (SIGSTOP) and waited for: SIGCONT continues it (kill -CONT -" + std::to_string(child) +
                 ", its process group)",
                 true);
        told = true;
      }
      still[child] = {waited, told};
    }
    stopped = std::move(still);
  }
}

int TCommandWatch::Stop() {
  if (!fThread.joinable()) return 0;
  fStopping.store(true);
  const std::uint64_t one = 1;
  const int error = ::write(fStop, &one, sizeof one) == sizeof one ? 0 : errno != 0 ? errno : EIO;
  fThread.join();
  return error;
}

void TCommandWatch::Finish() {
  // A watch that could not be woken ended at its next look all the same; but a run whose wake-up
  // failed is no sound run, and nothing has been delivered yet.
  if (const int error = Stop(); error != 0)
    Fail("nothing was received: the watch of the transfer's command could not be woken (" + Reason(error) +
         "), and the statement stays where it is");
  // What the driver wrote after the filler; before it opened the FIFO, the filler alone is there.
  if (fOpened && fPipe >= 0) ReadAvailable(fPipe, fReported);
  if (fFailure) std::rethrow_exception(std::exchange(fFailure, nullptr));
}

std::optional<std::string> TCommandWatch::Reported() const {
  if (fFiller == 0) return std::nullopt;
  return fReported;
}

TCommandWatch::~TCommandWatch() {
  Stop();
  for (const int fd : {fPipe, fNotify, fStop})
    if (fd >= 0) ::close(fd);
  if (!fFifo.empty()) {
    ForgetOnInterrupt(fSlot);
    ::unlink(fFifo.c_str());
  }
  // The companion last: while the FIFO stands, it tells that its run lives.
  if (!fCompanion.empty()) {
    ForgetOnInterrupt(fCompanionSlot);
    ::unlink(fCompanion.c_str());
    ::close(fCompanionFd);
  }
}

}  // namespace kx::hbdhost
