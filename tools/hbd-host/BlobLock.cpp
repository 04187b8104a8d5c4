#include "BlobLock.h"

#include <fcntl.h>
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

}  // namespace

void TBlobLock::Take(const std::string& ABlob, bool AOptional) {
  const fs::path blob(FollowLinks(ABlob));
  const fs::path folder = blob.has_parent_path() ? blob.parent_path() : fs::path(".");
  const std::string path = (folder / NameWithin(".", blob.filename().string(), ".lock")).string();
  bool told = false;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int fd = -1;
    int error = 0;
    {
      TInterruptsHeld held;
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
      // A lock file another user left: a lock needs no writing.
      if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0) {
        if (AOptional) return;
        Fail("cannot write " + ABlob + ": " + Reason(errno));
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
      Fail("cannot lock " + ABlob + ": " + Reason(error));
    }
    if (!told && std::chrono::steady_clock::now() - start >= Moment) {
      const std::string holder = Holder(fd);
      Complain(ABlob + " is in use by another run" + (holder.empty() ? "" : " (process " + holder + ")") +
               "; waiting for it to end");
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
