#include "BlobLock.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Files.h"
#include "Output.h"
#include "Signals.h"
#include "platform/win/FileMoves.h"

namespace kx::hbdhost {
namespace {

namespace fs = std::filesystem;

// How long a run waits before it says that it waits.
constexpr auto Moment = std::chrono::milliseconds(400);

constexpr const char* HeldNames = "HBD_HOST_HELD";

// The lock this run holds, for the saves that put a new file under the blob's name.
TBlobLock* gHeldLock = nullptr;

// Whether AFd is still the file named APath: the holder before may have replaced or removed it.
bool StillNamed(int AFd, const std::string& APath) {
  struct stat held {};
  struct stat named {};
  return ::fstat(AFd, &held) == 0 && ::stat(APath.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// "DEVICE:INODE", the words of HBD_HOST_HELD name files by.
std::string FileKey(int AFd) {
  struct stat info {};
  if (::fstat(AFd, &info) != 0) return {};
  return std::to_string(static_cast<unsigned long long>(info.st_dev)) + ":" +
         std::to_string(static_cast<unsigned long long>(info.st_ino));
}

// A process that holds the flock of a file, as the system lists its locks.
struct THolder {
  pid_t Pid = 0;
  bool Shared = false;
};

// The holders of the flock of the file AFd (a shared lock may have several); none when they
// cannot be told (no /proc, another namespace's process).
std::vector<THolder> Holders(int AFd) {
  std::vector<THolder> holders;
  struct stat info {};
  if (::fstat(AFd, &info) != 0) return holders;
  char file[64];
  std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(info.st_dev), minor(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  std::istringstream locks(ProcessRecord("locks").value_or(""));
  std::string line;
  while (std::getline(locks, line)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line starts "1: -> ".
    std::istringstream words(line);
    std::string number, kind, mode, access, pid, where;
    words >> number >> kind >> mode >> access >> pid >> where;
    if (kind != "FLOCK" || where != file || pid.empty() || pid.size() > 9 ||
        pid.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const auto process = static_cast<pid_t>(std::stol(pid));
    if (process > 0 && process != ::getpid()) holders.push_back({process, access == "READ"});
  }
  return holders;
}

// The first line of /proc/PID/NAME.
std::string ProcessFile(pid_t APid, const char* AName) {
  std::istringstream in(ProcessRecord(std::to_string(APid) + "/" + AName).value_or(""));
  std::string line;
  std::getline(in, line);
  return line;
}

// The parent of APid, or 0.
pid_t ParentOf(pid_t APid) {
  // "PID (COMM) STATE PPID …": the program's name may hold blanks and parentheses.
  const std::string stat = ProcessFile(APid, "stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream words(stat.substr(close + 1));
  std::string state;
  long parent = 0;
  words >> state >> parent;
  return parent > 0 ? static_cast<pid_t>(parent) : 0;
}

// Whether this run runs under APid (its parent, or its parent's, up to the first process).
bool RunsUnder(pid_t APid) {
  int hops = 0;
  for (pid_t up = ::getppid(); up > 0 && hops < 4096; up = ParentOf(up), ++hops)
    if (up == APid) return true;
  return false;
}

// "process N (PROGRAM, user NAME)", as the system tells of it.
std::string Describe(pid_t APid) {
  std::string program = ProcessFile(APid, "comm");
  std::string user;
  std::istringstream status(ProcessRecord(std::to_string(APid) + "/status").value_or(""));
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("Uid:")) continue;
    std::istringstream words(line.substr(4));
    unsigned long uid = 0;
    if (words >> uid) user = UserText(static_cast<uid_t>(uid));
    break;
  }
  std::string about = Printable(program);
  if (!user.empty()) about += (about.empty() ? "" : ", ") + user;
  return "process " + std::to_string(APid) + (about.empty() ? "" : " (" + about + ")");
}

// Who holds the lock of AFd, for a message: "process N (flock, user bob)", "a shared lock of …".
std::string HolderText(int AFd) {
  const std::vector<THolder> holders = Holders(AFd);
  if (holders.empty()) return {};
  std::string text;
  for (const THolder& holder : holders) {
    if (!text.empty()) text += " and ";
    text += Describe(holder.Pid);
  }
  return (holders.front().Shared ? "a shared lock of " : "") + text;
}

// The process of a run above this one (its command's command) that holds the file AFd, or 0: one
// that this run runs under and that the system lists as a holder, or one that HBD_HOST_HELD names
// (a command that left the run's process tree) while it is the holder.
pid_t HeldAbove(int AFd) {
  const std::vector<THolder> holders = Holders(AFd);
  for (const THolder& holder : holders)
    if (RunsUnder(holder.Pid)) return holder.Pid;
  const char* held = std::getenv(HeldNames);
  if (held == nullptr) return 0;
  const std::string key = FileKey(AFd) + ":";
  std::istringstream words(held);
  std::string word;
  while (words >> word) {
    if (!word.starts_with(key)) continue;
    const std::string pid = word.substr(key.size());
    if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t process = static_cast<pid_t>(std::stol(pid));
    // A run that has ended holds nothing, though its number may have gone to another process since:
    // the holder the system lists, where it lists one, is that run.
    const bool listed = std::any_of(holders.begin(), holders.end(), [&](const THolder& h) { return h.Pid == process; });
    if (process != ::getpid() && (holders.empty() ? ::kill(process, 0) == 0 || errno == EPERM : listed))
      return process;
  }
  return 0;
}

// How long a run waits for a lock: for good, or the seconds --wait gives (0: --no-wait).
std::optional<double> gWaitLimit;

// One wait for a lock another holds (see the header): refused at once when this run runs under its
// holder, ended when --wait's time is over, said once after a moment.
class TWait {
 public:
  // AFolder: the lock is a statement folder's, not a blob's.
  explicit TWait(std::string AWhat, bool AFolder = false) : fWhat(std::move(AWhat)), fFolder(AFolder) {}

  // After a lock of AFd was refused: ends the command, or waits a little; AAbout: what the
  // message adds (the lock file).
  void Step(int AFd, const std::string& AAbout = {}) {
    if (const pid_t above = HeldAbove(AFd); above != 0) {
      if (ProcessFile(above, "comm") == "hbd-host")
        Fail(fWhat + " is held by the hbd-host run that started this command (process " + std::to_string(above) +
             "), which waits for the command to end; a command run around a transfer cannot use " +
             (fFolder ? "a folder that run holds" : "that run's blob"));
      Fail(fWhat + " is held by " + Describe(above) +
           ", which this run runs under: waiting for it would never end; run hbd-host outside it");
    }
    const auto waited = std::chrono::steady_clock::now() - fStart;
    if (gWaitLimit && waited >= std::chrono::duration<double>(*gWaitLimit)) {
      const std::string holder = Who(AFd, AAbout);
      if (*gWaitLimit == 0) Fail(fWhat + " is locked" + holder + "; not waiting (--no-wait)");
      Fail(fWhat + " is still locked" + holder + " after " + Seconds(*gWaitLimit) + " (--wait); giving up");
    }
    if (!fTold && waited >= Moment) {
      // A wait that ends is a normal outcome: -q leaves the line out.
      Note(fWhat + " is " + (HeldByRun(AFd) ? "in use by another run" : "locked") + Who(AFd, AAbout) +
           "; waiting for it to end");
      fTold = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(fTold ? 100 : 20));
  }

 private:
  static std::string Seconds(double ASeconds) {
    std::ostringstream text;
    text << ASeconds;
    return text.str() + (ASeconds == 1 ? " second" : " seconds");
  }
  static bool HeldByRun(int AFd) {
    const std::vector<THolder> holders = Holders(AFd);
    return !holders.empty() && std::all_of(holders.begin(), holders.end(), [](const THolder& h) {
      return ProcessFile(h.Pid, "comm") == "hbd-host";
    });
  }
  static std::string Who(int AFd, const std::string& AAbout) {
    std::string about = HolderText(AFd);
    if (about.empty()) about = "by a process this system does not name";
    if (!AAbout.empty()) about += ", " + AAbout;
    return " (" + about + ")";
  }

  std::string fWhat;
  bool fFolder = false;
  std::chrono::steady_clock::time_point fStart = std::chrono::steady_clock::now();
  bool fTold = false;
};

// Opens the lock file APath beside a blob not made yet; a lock file that cannot be written is
// taken through a read-only descriptor (a lock needs no writing).
int OpenLock(const std::string& APath) {
  int fd = ::open(APath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd >= 0 || errno != EEXIST) return fd;
  fd = ::open(APath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 && errno == EACCES) fd = ::open(APath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  return fd;
}

// Why the lock file APath cannot be opened (AError), naming it and, where it is another's, its owner.
std::string CannotOpen(const std::string& APath, int AError) {
  struct stat info {};
  if (AError == ELOOP && ::lstat(APath.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
    return "the lock file " + APath + " is a symbolic link, which is never followed; remove it";
  std::string owner;
  if (::lstat(APath.c_str(), &info) == 0 && info.st_uid != ::geteuid())
    owner = ", which " + UserName(info.st_uid) + " owns";
  return "cannot open the lock file " + APath + owner + ": " + Reason(AError);
}

}  // namespace

bool TBlobLock::TryTake(const std::string& ABlob) {
  const std::string blob = FollowLinks(ABlob);
  int fd = -1;
  {
    TInterruptsHeld held;
    fd = ::open(blob.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        !StillNamed(fd, blob)) {
      ::close(fd);
      return false;
    }
    fBlob = blob;
    Held(fd);
    gHeldLock = this;
  }
  FinishLeftovers(fBlob);
  return true;
}

void TBlobLock::Take(const std::string& ABlob, bool AOptional) {
  const fs::path blob(FollowLinks(ABlob));
  const std::string name = NameWithin(".", blob.filename().string(), ".lock");
  const std::string beside = blob.has_parent_path() ? (blob.parent_path() / name).string() : name;
  TWait wait(ABlob);
  for (;;) {
    int fd = -1;
    int error = 0;
    bool own = false;
    {
      TInterruptsHeld held;
      struct stat info {};
      own = ::stat(blob.c_str(), &info) != 0 && errno == ENOENT;
      fd = own ? OpenLock(beside) : ::open(blob.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        if (AOptional) return;
        if (own) Fail(CannotOpen(beside, errno));
        Fail("cannot read " + ABlob + ": " + Reason(errno));
      }
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Taken on what the name no longer stands for: the run before replaced the blob, made
        // it, or removed the lock file. A lock file whose blob another program made is stale.
        const bool named = StillNamed(fd, own ? beside : blob.string());
        if (named && (!own || (::stat(blob.c_str(), &info) != 0 && errno == ENOENT))) {
          fBlob = blob.string();
          if (own) {
            fLockFile = beside;
            fSlot = RemoveOnInterrupt(beside);
          }
          Held(fd);
          gHeldLock = this;
          // What a run killed while it wrote the blob left, resolved by its copy's record, before
          // anything reads it.
          if (!own) FinishLeftovers(fBlob);
          return;
        }
        if (own && named) ::unlink(beside.c_str());
        ::close(fd);
        continue;
      }
      error = errno;
    }
    if (error != EWOULDBLOCK && error != EINTR) {
      ::close(fd);
      if (AOptional) return;
      Fail("cannot lock " + (own ? "the lock file " + beside + " of " : std::string()) + ABlob + ": " + Reason(error));
    }
    try {
      wait.Step(fd, own ? "lock file " + beside : std::string());
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
  }
}

// Keeps AFd, locked, and names it to the commands this run starts. Only the file locked first is
// named: the module's threads may read the environment once it is loaded, and a run saves its
// blob only after the commands of its transfer have ended.
void TBlobLock::Held(int AFd) {
  fFds.push_back(AFd);
  if (fFds.size() > 1) return;
  const std::string key = FileKey(AFd);
  if (key.empty()) return;
  const char* before = std::getenv(HeldNames);
  std::string held = before != nullptr ? before : "";
  held += (held.empty() ? "" : " ") + key + ":" + std::to_string(::getpid());
  ::setenv(HeldNames, held.c_str(), 1);
}

void KeepBlobLocked(int AFd, const std::string& ATarget) {
  if (gHeldLock == nullptr || ATarget != gHeldLock->fBlob) return;
  const int fd = ::fcntl(AFd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return;
  // Nobody else can hold a file that has no name yet but its hidden one.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return;
  }
  gHeldLock->Held(fd);
}

void SetLockWait(std::optional<double> ASeconds) { gWaitLimit = ASeconds; }

int TFolderLock::Held(int AFd) const {
  struct stat info {};
  if (::fstat(AFd, &info) != 0) return -1;
  for (const int held : fFds) {
    struct stat other {};
    if (::fstat(held, &other) == 0 && info.st_dev == other.st_dev && info.st_ino == other.st_ino) return held;
  }
  return -1;
}

void TFolderLock::Share(const std::string& AFolder, const std::string& AWhat) {
  const int fd = ::open(AFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that is not there yet is the driver's to say; the take locks it anew.
  if (fd < 0) return;
  if (Held(fd) >= 0) {
    ::close(fd);
    return;
  }
  TWait wait(AWhat, true);
  for (;;) {
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
      fFds.push_back(fd);
      return;
    }
    const int error = errno;
    if (error != EWOULDBLOCK && error != EINTR) {
      ::close(fd);
      Fail("cannot lock " + AWhat + ": " + Reason(error));
    }
    try {
      wait.Step(fd);
    } catch (...) {
      ::close(fd);
      throw;
    }
  }
}

bool TFolderLock::Take(const std::string& AFolder, const std::string& AWhat, std::string& AHolder) {
  int fd = ::open(AFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Fail("cannot open " + AWhat + ": " + Reason(errno));
  const int held = Held(fd);
  const bool shared = held >= 0;
  if (shared) {
    ::close(fd);
    fd = held;
  } else {
    fFds.push_back(fd);
  }
  // Held shared since before the read and now alone: no run took a file of it meanwhile. A refused
  // change of the lock lets the shared one go (flock(2)), after which anything may happen.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return shared;
  TWait wait(AWhat, true);
  for (;;) {
    const int error = errno;
    if (error != EWOULDBLOCK && error != EINTR) Fail("cannot lock " + AWhat + ": " + Reason(error));
    if (AHolder.empty())
      for (const THolder& holder : Holders(fd)) AHolder += (AHolder.empty() ? "" : ", ") + Describe(holder.Pid);
    wait.Step(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return false;
  }
}

TFolderLock::~TFolderLock() {
  for (const int fd : fFds) ::close(fd);
}

TBlobLock::~TBlobLock() {
  if (gHeldLock == this) gHeldLock = nullptr;
  if (!fLockFile.empty()) {
    // Dropped before the file goes: a run that makes the name anew owns it then.
    ForgetOnInterrupt(fSlot);
    ::unlink(fLockFile.c_str());
  }
  for (const int fd : fFds) ::close(fd);
}

}  // namespace kx::hbdhost
