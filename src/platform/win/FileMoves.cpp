#include "platform/win/FileMoves.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace kx {
namespace {

namespace fs = std::filesystem;

// Keeps errno across the clean-up calls that follow a failure.
class TSavedError {
 public:
  TSavedError() : fError(errno) {}
  ~TSavedError() { errno = fError; }

 private:
  int fError;
};

TMoveGuard* gGuard = nullptr;

// The guard's signals held back from Start (or from its making, AStart) until it goes.
class THeld {
 public:
  explicit THeld(bool AStart = true) {
    if (AStart) Start();
  }
  ~THeld() {
    if (fGuard != nullptr) fGuard->Release();
  }
  THeld(const THeld&) = delete;
  THeld& operator=(const THeld&) = delete;
  void Start() {
    if (fGuard != nullptr || gGuard == nullptr) return;
    fGuard = gGuard;
    fGuard->Hold();
  }

 private:
  TMoveGuard* fGuard = nullptr;
};

bool CopyBytes(int AIn, int AOut) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(AIn, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t written = ::write(AOut, buffer + done, static_cast<std::size_t>(n - done));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        if (written == 0) errno = EIO;
        return false;
      }
      done += written;
    }
  }
}

// Links the nameless file AFd in as ATarget; never replaces a file (EEXIST).
bool LinkNameless(int AFd, const fs::path& ATarget) {
  // Through the process's own descriptor link, which needs no privilege; without /proc, by the
  // descriptor itself, which needs it.
  const std::string own = "/proc/self/fd/" + std::to_string(AFd);
  if (::linkat(AT_FDCWD, own.c_str(), AT_FDCWD, ATarget.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != ENOENT) return false;
  return ::linkat(AFd, "", AT_FDCWD, ATarget.c_str(), AT_EMPTY_PATH) == 0;
}

// Copies ASource to ATarget through a file without a name in the target's folder, linked in once
// whole, so that a process killed during the copy leaves nothing there; where the file system has
// no such files, through a hidden one, the copy interruptible (the guard removes the hidden file).
// AFromLink holds the signals back from the link on, until the caller has removed the source.
bool CopyAcross(const fs::path& ASource, const fs::path& ATarget, THeld& AFromLink) {
  const int in = ::open(ASource.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return false;
  struct stat info {};
  int error = ::fstat(in, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : EXDEV;
  std::string temp;
  int out = -1;
  int token = -1;
  if (error == 0) {
    const fs::path folder = ATarget.has_parent_path() ? ATarget.parent_path() : fs::path(".");
    out = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    // EOPNOTSUPP: the file system has no files without names; EISDIR: the kernel does not know them.
    if (out < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) error = errno;
    if (out < 0 && error == 0) {
      temp = (folder / NameWithin(".", ATarget.filename().string(), ".XXXXXX")).string();
      THeld held;
      out = ::mkostemp(temp.data(), O_CLOEXEC);
      if (out < 0) error = errno;
      if (out >= 0 && gGuard != nullptr) token = gGuard->Made(temp);
    }
  }
  // The first failure's cause is the one told.
  const auto step = [&](bool AOk) {
    if (error == 0 && !AOk) error = errno;
  };
  if (out >= 0) {
    const timespec times[2] = {info.st_atim, info.st_mtim};
    step(CopyBytes(in, out));
    step(::fchmod(out, info.st_mode & 07777) == 0);
    step(::geteuid() != 0 || ::fchown(out, info.st_uid, info.st_gid) == 0);
    step(::futimens(out, times) == 0);
    step(::fsync(out) == 0);
    AFromLink.Start();
    if (temp.empty()) {
      if (error == 0) step(LinkNameless(out, ATarget));
      step(::close(out) == 0);
    } else {
      step(::close(out) == 0);
      if (gGuard != nullptr) gGuard->Gone(token);
      // A link never replaces a file that appeared meanwhile.
      if (error == 0) step(::link(temp.c_str(), ATarget.c_str()) == 0);
      ::unlink(temp.c_str());
    }
  }
  ::close(in);
  errno = error;
  return error == 0;
}

}  // namespace

void SetMoveGuard(TMoveGuard* AGuard) { gGuard = AGuard; }

std::string NameWithin(const std::string& APrefix, const std::string& AName, const std::string& ASuffix) {
  constexpr std::size_t limit = NAME_MAX;
  std::string name = AName;
  if (APrefix.size() + name.size() + ASuffix.size() > limit) {
    name.resize(limit > APrefix.size() + ASuffix.size() ? limit - APrefix.size() - ASuffix.size() : 0);
    // Not in the middle of a UTF-8 character.
    while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.pop_back();
    if (!name.empty() && (static_cast<unsigned char>(name.back()) & 0x80) != 0) name.pop_back();
  }
  return APrefix + name + ASuffix;
}

bool MoveFileNoReplace(const fs::path& ASource, const fs::path& ATarget) {
  if (::renameat2(AT_FDCWD, ASource.c_str(), AT_FDCWD, ATarget.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EINVAL) {
    // A file system that cannot rename without replacing: a link, then the old name removed.
    if (::link(ASource.c_str(), ATarget.c_str()) != 0) return false;
    if (::unlink(ASource.c_str()) == 0) return true;
    TSavedError keep;
    ::unlink(ATarget.c_str());
    return false;
  }
  if (errno != EXDEV) return false;
  // From the hidden copy's end to the source's removal: an interrupt waits, so that it never
  // leaves the file in both folders.
  THeld fromLink(false);
  if (!CopyAcross(ASource, ATarget, fromLink)) return false;
  if (::unlink(ASource.c_str()) == 0) return true;
  // Half a move is no move: the source stays, and so must nothing else.
  TSavedError keep;
  ::unlink(ATarget.c_str());
  return false;
}

}  // namespace kx
