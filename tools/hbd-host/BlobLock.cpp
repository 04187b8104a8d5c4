#include "BlobLock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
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

// Whether AFd is still the file named APath: the holder before may have removed it.
bool StillNamed(int AFd, const std::string& APath) {
  struct stat held {};
  struct stat named {};
  return ::fstat(AFd, &held) == 0 && ::stat(APath.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// The holder's process as its lock file says, or empty.
std::string Holder(int AFd) {
  char text[32] = {};
  const ssize_t n = ::pread(AFd, text, sizeof text - 1, 0);
  if (n <= 0) return {};
  std::string pid(text, static_cast<std::size_t>(n));
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) return {};
  return pid;
}

// The user AUid's name, or the number.
std::string UserName(uid_t AUid) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(AUid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) return found->pw_name;
  return "user " + std::to_string(AUid);
}

// Opens the lock file APath, made (when it is not there) with the permission bits and group of the
// blob ABlob, so that every user who may write the blob can take it whatever their umask; a lock
// file that cannot be written is taken through a read-only descriptor (a lock needs no writing).
int OpenLock(const std::string& APath, const std::string& ABlob) {
  struct stat blob {};
  const bool hasBlob = ::stat(ABlob.c_str(), &blob) == 0 && S_ISREG(blob.st_mode);
  int fd = ::open(APath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd >= 0) {
    if (hasBlob) {
      struct stat made {};
      // Only a group this user belongs to can be given; otherwise the folder's stays.
      if (::fstat(fd, &made) == 0 && made.st_gid != blob.st_gid)
        (void)::fchown(fd, static_cast<uid_t>(-1), blob.st_gid);
      (void)::fchmod(fd, blob.st_mode & 0666);
    }
    return fd;
  }
  if (errno != EEXIST) return -1;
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
  const std::string path = blob.has_parent_path() ? (blob.parent_path() / name).string() : name;
  bool told = false;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int fd = -1;
    int error = 0;
    {
      TInterruptsHeld held;
      fd = OpenLock(path, blob.string());
      if (fd < 0) {
        if (AOptional) return;
        Fail(CannotOpen(path, errno));
      }
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        if (StillNamed(fd, path)) {
          fPath = path;
          fFd = fd;
          fSlot = RemoveOnInterrupt(path);
          const std::string pid = std::to_string(::getpid()) + "\n";
          // Without it only the waiting runs' line misses the holder.
          const bool recorded =
              ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
          (void)recorded;
          return;
        }
        ::close(fd);
        continue;
      }
      error = errno;
    }
    if (error != EWOULDBLOCK && error != EINTR) {
      ::close(fd);
      if (AOptional) return;
      Fail("cannot lock the lock file " + path + " of " + ABlob + ": " + Reason(error));
    }
    if (!told && std::chrono::steady_clock::now() - start >= Moment) {
      const std::string holder = Holder(fd);
      Complain(ABlob + " is in use by another run (" + (holder.empty() ? "" : "process " + holder + ", ") +
               "lock file " + path + "); waiting for it to end");
      told = true;
    }
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(told ? 100 : 20));
  }
}

TBlobLock::~TBlobLock() {
  if (fFd < 0) return;
  // Dropped before the file goes: a run that makes the name anew owns it then.
  ForgetOnInterrupt(fSlot);
  ::unlink(fPath.c_str());
  ::close(fFd);
}

}  // namespace kx::hbdhost
