#include "BlobLock.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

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

// The process that holds the flock of the file AFd, as the system lists its locks; empty when it
// cannot be told.
std::string Holder(int AFd) {
  struct stat info {};
  if (::fstat(AFd, &info) != 0) return {};
  char file[64];
  std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(info.st_dev), minor(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line starts "1: -> ".
    std::istringstream words(line);
    std::string number, kind, mode, access, pid, where;
    words >> number >> kind >> mode >> access >> pid >> where;
    if (kind == "FLOCK" && access == "WRITE" && where == file &&
        pid.find_first_not_of("0123456789") == std::string::npos)
      return pid;
  }
  return {};
}

// The process of a run above this one (its command's command) that holds the file AFd, or 0.
pid_t HeldAbove(int AFd) {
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
    const std::string holder = Holder(AFd);
    if (process != ::getpid() && (holder.empty() ? ::kill(process, 0) == 0 || errno == EPERM : holder == pid))
      return process;
  }
  return 0;
}

// The user AUid's name, or the number.
std::string UserName(uid_t AUid) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(AUid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) return found->pw_name;
  return "user " + std::to_string(AUid);
}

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

void TBlobLock::Take(const std::string& ABlob, bool AOptional) {
  const fs::path blob(FollowLinks(ABlob));
  const std::string name = NameWithin(".", blob.filename().string(), ".lock");
  const std::string beside = blob.has_parent_path() ? (blob.parent_path() / name).string() : name;
  bool told = false;
  const auto start = std::chrono::steady_clock::now();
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
    if (const pid_t above = HeldAbove(fd); above != 0) {
      ::close(fd);
      Fail(ABlob + " is held by the hbd-host run that started this command (process " + std::to_string(above) +
           "), which waits for the command to end; a command run around a transfer cannot use that run's blob");
    }
    if (!told && std::chrono::steady_clock::now() - start >= Moment) {
      const std::string holder = Holder(fd);
      std::string about;
      if (!holder.empty()) about = "process " + holder;
      if (own) about += (about.empty() ? "" : ", ") + std::string("lock file ") + beside;
      Complain(ABlob + " is in use by another run" + (about.empty() ? "" : " (" + about + ")") +
               "; waiting for it to end");
      told = true;
    }
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(told ? 100 : 20));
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
