#include "platform/win/FileMoves.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/rtl/ThreadLocal.h"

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

// Whether the moves act as on a file system without renames that never replace and without files
// without names (ForceFallbacks).
bool gForced = false;

// A rename of AFrom to ATo that never replaces a file (EEXIST): renameat2's RENAME_NOREPLACE, or
// where the file system has none (EINVAL: a FUSE mount, NFS, CIFS) a link under the new name and
// then the old name's removal. A kill between the two leaves both names of the one file, which
// whoever finishes the move knows by its device and inode (see the header). Where AExpected is
// given the new name is checked before the old one goes: another file that slipped in under the
// old name meanwhile is not taken (ESTALE), its new name removed.
bool RenameNoReplace(const char* AFrom, const char* ATo, const TFileIdentity* AExpected = nullptr);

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

TFileState StateOf(const struct stat& AInfo) {
  return {static_cast<long long>(AInfo.st_size), static_cast<long long>(AInfo.st_mtim.tv_sec), AInfo.st_mtim.tv_nsec,
          static_cast<long long>(AInfo.st_ctim.tv_sec), AInfo.st_ctim.tv_nsec};
}

// Whether AInfo is the file AIdentity, in the state it knows, if it knows one; once it was renamed
// (ARenamed) its change time is not compared, since the rename moved it.
bool Same(const struct stat& AInfo, const TFileIdentity& AIdentity, bool ARenamed = false) {
  if (static_cast<unsigned long long>(AInfo.st_dev) != AIdentity.Device ||
      static_cast<unsigned long long>(AInfo.st_ino) != AIdentity.Inode)
    return false;
  // Content proves it where known, at the copy: the times, mode and links then prove nothing.
  if (!AIdentity.State || AIdentity.Content) return true;
  TFileState now = StateOf(AInfo);
  if (ARenamed) {
    now.ChangedSeconds = AIdentity.State->ChangedSeconds;
    now.ChangedNanoseconds = AIdentity.State->ChangedNanoseconds;
  }
  return now == *AIdentity.State;
}

// Whether APath (its links followed) is AExpected as it knows it; always without one. False with
// ESTALE when it is another file or changed, with the system's cause when it names none.
bool Names(const fs::path& APath, const TFileIdentity* AExpected, bool ARenamed = false) {
  if (AExpected == nullptr) return true;
  struct stat info {};
  if (::stat(APath.c_str(), &info) != 0) return false;
  if (Same(info, *AExpected, ARenamed)) return true;
  errno = ESTALE;
  return false;
}

bool IsLink(const fs::path& APath) {
  struct stat info {};
  return ::lstat(APath.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The source of a move open for reading (AFlags): the descriptor its caller holds where it gave one
// (read from its start), whatever the file's mode says now; else opened by its name. Whether that is
// still the file under the name the rename after the copy tells (TAside).
int OpenSource(const fs::path& ASource, const TFileIdentity* AExpected, int AFlags) {
  if (AExpected == nullptr || AExpected->Fd < 0) return ::open(ASource.c_str(), AFlags);
  const int fd = ::fcntl(AExpected->Fd, F_DUPFD_CLOEXEC, 0);
  if (fd >= 0 && ::lseek(fd, 0, SEEK_SET) != 0) {
    TSavedError keep;
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether the file open as AFd holds the content AExpected knows, where it knows one, read from its
// start: a file rewritten in place keeps its number, and only its bytes tell.
bool HoldsContent(int AFd, const TFileIdentity* AExpected) {
  if (AExpected == nullptr || !AExpected->Content) return true;
  const int fd = AFd >= 0 ? ::fcntl(AFd, F_DUPFD_CLOEXEC, 0) : -1;
  if (fd < 0) return false;
  const bool same = ::lseek(fd, 0, SEEK_SET) == 0 && AExpected->Content(fd);
  ::close(fd);
  return same;
}

// A copy of a source in the target's folder that has no name yet: a file without a name, else a
// hidden one (which the guard removes on an interrupt), or for a symbolic link the link's text.
class TCopy {
 public:
  TCopy() = default;
  TCopy(const TCopy&) = delete;
  TCopy& operator=(const TCopy&) = delete;
  ~TCopy() { Drop(); }

  // Copies ASource into AFolder (AHint names the hidden file where one is needed).
  bool Make(const fs::path& ASource, const fs::path& AFolder, const std::string& AHint,
            const TFileIdentity* AExpected) {
    if (IsLink(ASource)) {
      if (!Names(ASource, AExpected)) return false;
      std::error_code error;
      fLink = fs::read_symlink(ASource, error).string();
      if (error) errno = error.value();
      return fIsLink = !error;
    }
    const int in = OpenSource(ASource, AExpected, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return false;
    struct stat info {};
    int error = ::fstat(in, &info) != 0               ? errno
                : !S_ISREG(info.st_mode)               ? EXDEV
                : AExpected && !Same(info, *AExpected) ? ESTALE
                                                       : 0;
    if (error == 0) {
      fOut = OpenNameless(AFolder, O_WRONLY | O_CLOEXEC, 0600);
      if (fOut < 0 && !NoNamelessFiles(errno)) error = errno;
      if (fOut < 0 && error == 0) {
        std::string temp;
        THeld held;
        fOut = MakeLeftover(AFolder, AHint, "copy", 0, 0600, temp);
        if (fOut < 0) error = errno;
        if (fOut >= 0) {
          fTemp = temp;
          if (gGuard != nullptr) fToken = gGuard->Made(fTemp);
        }
      }
    }
    // The first failure's cause is the one told.
    const auto step = [&](bool AOk) {
      if (error == 0 && !AOk) error = errno;
    };
    if (fOut >= 0) {
      const timespec times[2] = {info.st_atim, info.st_mtim};
      step(CopyBytes(in, fOut));
      // Written to during the copy: the copy is of no one state of it. Where the content known
      // proves the file, the copy's own bytes are compared with it, whatever the times did.
      struct stat after {};
      if (error == 0 && AExpected != nullptr && AExpected->Content) {
        const int copy = ::open(("/proc/self/fd/" + std::to_string(fOut)).c_str(), O_RDONLY | O_CLOEXEC);
        if (copy < 0 || !AExpected->Content(copy)) error = copy < 0 ? errno : ESTALE;
        if (copy >= 0) ::close(copy);
      } else if (error == 0 && AExpected != nullptr && (::fstat(in, &after) != 0 || !Same(after, *AExpected))) {
        error = ESTALE;
      }
      step(::fchmod(fOut, info.st_mode & 07777) == 0);
      // Its access list too, as mv keeps it: the users it names may act on the file moved (a
      // target without access lists keeps the mode alone).
      char list[4 + 8 * 512];
      const ssize_t listed = ::fgetxattr(in, "system.posix_acl_access", list, sizeof list);
      if (listed > 0) ::fsetxattr(fOut, "system.posix_acl_access", list, static_cast<std::size_t>(listed), 0);
      step(::geteuid() != 0 || ::fchown(fOut, info.st_uid, info.st_gid) == 0);
      step(::futimens(fOut, times) == 0);
      step(::fsync(fOut) == 0);
    }
    ::close(in);
    if (error != 0) Drop();
    errno = error;
    return error == 0;
  }

  // Names the copy ATarget; never replaces a file (EEXIST).
  bool Link(const fs::path& ATarget) {
    if (fIsLink) return ::symlink(fLink.c_str(), ATarget.c_str()) == 0;
    if (fTemp.empty()) return LinkNameless(fOut, ATarget);
    return ::link(fTemp.c_str(), ATarget.c_str()) == 0;
  }

  void Drop() {
    TSavedError keep;
    if (fOut >= 0) ::close(fOut);
    fOut = -1;
    if (fTemp.empty()) return;
    if (gGuard != nullptr) gGuard->Gone(fToken);
    ::unlink(fTemp.c_str());
    fTemp.clear();
  }

 private:
  int fOut = -1;
  std::string fTemp;
  int fToken = -1;
  bool fIsLink = false;
  std::string fLink;
};

// The name the last file that slipped into a move's source was kept under (see the header).
thread_local TThreadLocal<std::string> gDisplaced;

// A file that took a source's name during a move and was taken with it (AFrom), whose name is
// taken again by yet another meanwhile: kept in the source's folder under the first free numbered
// name beside ASource's, never as a leftover (which would be finished as a statement moved) and
// never where the move was going.
void KeepBeside(const fs::path& AFrom, const fs::path& ASource) {
  TSavedError keep;
  const std::string name = ASource.filename().string();
  for (int number = 2; number < 1000; ++number) {
    const fs::path free = FolderOf(ASource) / NumberedName(name, number, 0);
    if (RenameNoReplace(AFrom.c_str(), free.c_str())) {
      gDisplaced.Get() = free.string();
      return;
    }
    if (errno != EEXIST) return;
  }
}

// The source of a move across file systems taken aside (see the header): renamed to its hidden
// leftover name and held there by this process, checked to be the file expected.
class TAside {
 public:
  TAside() = default;
  TAside(const TAside&) = delete;
  TAside& operator=(const TAside&) = delete;
  ~TAside() {
    PutBack();
    if (fFd >= 0) ::close(fFd);
  }

  bool Taken() const { return !fPath.empty(); }

  bool Take(const fs::path& ASource, const TFileIdentity* AExpected) {
    fSource = ASource;
    const bool link = IsLink(ASource);
    // A link cannot be locked: it goes aside unheld.
    if (!link) {
      fFd = OpenSource(ASource, AExpected, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fFd < 0) return false;
      if (!HoldLeftover(fFd)) {
        errno = EBUSY;
        return false;
      }
    }
    for (unsigned attempt = 0; attempt < 100 && fPath.empty(); ++attempt) {
      const fs::path aside = FolderOf(ASource) / LeftoverName(ASource.filename().string(), "gone", attempt);
      if (RenameNoReplace(ASource.c_str(), aside.c_str()))
        fPath = aside.string();
      else if (errno != EEXIST)
        return false;
    }
    if (fPath.empty()) return false;
    // The name may have stood for another file by the rename: it goes back.
    struct stat held {};
    struct stat named {};
    const bool ours = link || (::fstat(fFd, &held) == 0 && ::lstat(fPath.c_str(), &named) == 0 &&
                               held.st_dev == named.st_dev && held.st_ino == named.st_ino);
    if (ours && (Names(fPath, AExpected, true) || link)) return fOurs = true;
    PutBack();
    errno = ESTALE;
    return false;
  }

  // The source back under its name; where another file took it meanwhile, the source stays aside,
  // for the next run to finish the move. A file taken aside that was not the source is never left
  // so: it goes beside its name when that is taken again (KeepBeside).
  void PutBack() {
    TSavedError keep;
    if (fPath.empty()) return;
    if (RenameNoReplace(fPath.c_str(), fSource.c_str())) {
      fPath.clear();
      return;
    }
    if (fOurs) return;
    KeepBeside(fPath, fSource);
    fPath.clear();
  }

  // Removes the file aside where its bytes are still those the move was bound to; one rewritten in
  // place since (its copy holds the bytes read) is not the source any more, and goes back to its
  // name, or beside it (true all the same: the source's copy is named).
  bool Remove(const TFileIdentity* AExpected) {
    if (fFd >= 0 && !HoldsContent(fFd, AExpected)) {
      fOurs = false;
      PutBack();
      return true;
    }
    if (::unlink(fPath.c_str()) != 0) return false;
    fPath.clear();
    return true;
  }

 private:
  fs::path fSource;
  std::string fPath;
  int fFd = -1;
  // The file aside is the one the move is bound to.
  bool fOurs = false;
};

// After a rename of ASource (a link when ALink) to ATarget: true when it was AExpected; otherwise
// the file that slipped in goes back to its name, ESTALE.
bool Settled(const fs::path& ASource, const fs::path& ATarget, bool ALink, const TFileIdentity* AExpected) {
  if (AExpected == nullptr || ALink) return true;
  struct stat info {};
  // The content known is read through the caller's descriptor, whatever the file's mode says;
  // without one, a file this process cannot open is taken as the one renamed.
  const int own = AExpected->Content && AExpected->Fd < 0 ? ::open(ATarget.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
  const bool content = !AExpected->Content || (AExpected->Fd < 0 && own < 0) ||
                       HoldsContent(AExpected->Fd >= 0 ? AExpected->Fd : own, AExpected);
  if (own >= 0) ::close(own);
  if (::lstat(ATarget.c_str(), &info) == 0 && Same(info, *AExpected, true) && content) return true;
  if (!RenameNoReplace(ATarget.c_str(), ASource.c_str()) && errno == EEXIST) KeepBeside(ATarget, ASource);
  errno = ESTALE;
  return false;
}

}  // namespace

void SetMoveGuard(TMoveGuard* AGuard) { gGuard = AGuard; }

void ForceFallbacks(bool AForced) { gForced = AForced; }

int OpenNameless(const fs::path& AFolder, int AFlags, unsigned AMode) {
  if (gForced) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return ::open(AFolder.c_str(), O_TMPFILE | AFlags, AMode);
}

// EOPNOTSUPP: the file system has no files without names; EISDIR: the kernel does not know them.
bool NoNamelessFiles(int AError) { return AError == EOPNOTSUPP || AError == EISDIR || AError == EINVAL; }

namespace {

// The file systems (by device) that answered a rename that never replaces with EINVAL.
std::mutex gByLinkLock;
std::set<dev_t> gByLink;

bool RenameNoReplace(const char* AFrom, const char* ATo, const TFileIdentity* AExpected) {
  if (!gForced) {
    if (::renameat2(AT_FDCWD, AFrom, AT_FDCWD, ATo, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL) return false;
    struct stat from {};
    if (::lstat(AFrom, &from) == 0) {
      const std::lock_guard<std::mutex> locked(gByLinkLock);
      gByLink.insert(from.st_dev);
    }
    errno = EINVAL;
  }
  if (::link(AFrom, ATo) != 0) return false;
  struct stat info {};
  if (AExpected != nullptr && (::lstat(ATo, &info) != 0 || !Same(info, *AExpected, true))) {
    ::unlink(ATo);
    errno = ESTALE;
    return false;
  }
  if (::unlink(AFrom) == 0) return true;
  TSavedError keep;
  ::unlink(ATo);
  return false;
}

}  // namespace

std::string TakeDisplaced() {
  std::string* displaced = gDisplaced.Find();
  return displaced != nullptr ? std::exchange(*displaced, std::string()) : std::string();
}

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

namespace {

// The byte a leftover's lock is held on: far beyond any content, so that no lock of a program on a
// file's bytes meets it.
constexpr off_t LeftoverByte = off_t{1} << 62;

bool LockLeftover(int AFd, short AType, int ACommand, struct flock& ALock) {
  ALock = {};
  ALock.l_type = AType;
  ALock.l_whence = SEEK_SET;
  ALock.l_start = LeftoverByte;
  ALock.l_len = 1;
  return ::fcntl(AFd, ACommand, &ALock) == 0;
}

}  // namespace

std::string LeftoverName(const std::string& AName, const std::string& AKind, unsigned AAttempt) {
  const std::string token = std::to_string(::getpid()) + (AAttempt == 0 ? "" : "-" + std::to_string(AAttempt));
  return NameWithin(".", AName, "." + token + ".kx-" + AKind);
}

bool IsLeftoverName(std::string_view AEntry, std::string& AName, std::string& AKind) {
  const std::size_t mark = AEntry.rfind(".kx-");
  if (AEntry.size() < 2 || AEntry.front() != '.' || mark == std::string_view::npos || mark == 0) return false;
  const std::string_view kind = AEntry.substr(mark + 4);
  if (kind.empty() || kind.find('.') != std::string_view::npos) return false;
  const std::string_view rest = AEntry.substr(0, mark);
  const std::size_t dot = rest.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view token = rest.substr(dot + 1);
  const std::size_t dash = token.find('-');
  const std::string_view pid = token.substr(0, dash);
  const std::string_view attempt = dash == std::string_view::npos ? std::string_view("0") : token.substr(dash + 1);
  for (const std::string_view digits : {pid, attempt})
    if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
  AName = std::string(rest.substr(1, dot - 1));
  AKind = std::string(kind);
  return true;
}

// NameWithin cuts so that the whole fits, a UTF-8 character of up to four bytes dropped whole.
bool LeftoverNameCut(std::string_view AEntry) { return AEntry.size() + 5 > NAME_MAX; }

bool HoldLeftover(int AFd) {
  const int flags = ::fcntl(AFd, F_GETFL);
  if (flags < 0) return false;
  struct flock lock {};
  return LockLeftover(AFd, (flags & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK, F_OFD_SETLK, lock);
}

int ClaimLeftover(const std::string& APath) {
  int fd = ::open(APath.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct flock lock {};
  if (fd >= 0) {
    if (LockLeftover(fd, F_WRLCK, F_OFD_SETLK, lock)) return fd;
    ::close(fd);
    return -1;
  }
  if (errno != EACCES && errno != EPERM && errno != EROFS && errno != ETXTBSY) return -1;
  // Not writable by this user: the lock is looked at rather than taken.
  fd = ::open(APath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) fd = ::open(APath.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (LockLeftover(fd, F_WRLCK, F_OFD_GETLK, lock) && lock.l_type == F_UNLCK) return fd;
  ::close(fd);
  return -1;
}

namespace {

// Whether the system's lock table lists a lock on the file AInfo (any process's, of any PID
// namespace); nothing where the table cannot be read.
std::optional<bool> LockListed(const struct stat& AInfo) {
  FILE* table = std::fopen("/proc/locks", "re");
  if (table == nullptr) return std::nullopt;
  char key[64];
  std::snprintf(key, sizeof key, " %02x:%02x:%llu ", major(AInfo.st_dev), minor(AInfo.st_dev),
                static_cast<unsigned long long>(AInfo.st_ino));
  char line[512];
  bool listed = false;
  while (!listed && std::fgets(line, sizeof line, table) != nullptr) listed = std::strstr(line, key) != nullptr;
  std::fclose(table);
  return listed;
}

}  // namespace

int ClaimLeftoverToRemove(const std::string& APath) {
  const int claimed = ClaimLeftover(APath);
  if (claimed >= 0 || (errno != EACCES && errno != EPERM)) return claimed;
  const int fd = ::open(APath.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  struct stat info {};
  if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && LockListed(info) == false) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

bool LeftoverHeld(const std::string& APath) {
  const int fd = ::open(APath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock lock {};
  const bool held = !LockLeftover(fd, F_WRLCK, F_OFD_GETLK, lock) || lock.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

int MakeLeftover(const fs::path& AFolder, const std::string& AName, const std::string& AKind, int AFlags,
                 unsigned AMode, std::string& APath) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string path = (AFolder / LeftoverName(AName, AKind, attempt)).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | AFlags, AMode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // Between its making and its lock a finisher may have taken it for a dead process's: held and
    // still under its name, it is this process's.
    struct stat made {};
    struct stat named {};
    if (HoldLeftover(fd) && ::fstat(fd, &made) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        made.st_dev == named.st_dev && made.st_ino == named.st_ino) {
      APath = path;
      return fd;
    }
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

int MakeWholeLeftover(const fs::path& AFolder, const std::string& AName, const std::string& AKind,
                      const std::function<bool(int AFd)>& AFill, std::string& APath) {
  std::string part;
  int fd = OpenNameless(AFolder, O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0 && !HoldLeftover(fd)) {
    ::close(fd);
    errno = EBUSY;
    return -1;
  }
  if (fd < 0 && NoNamelessFiles(errno)) fd = MakeLeftover(AFolder, AName, AKind + "part", 0, 0600, part);
  if (fd < 0) return -1;
  const auto drop = [&] {
    TSavedError keep;
    if (!part.empty()) ::unlink(part.c_str());
    ::close(fd);
    return -1;
  };
  if (!AFill(fd)) return drop();
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string path = (AFolder / LeftoverName(AName, AKind, attempt)).string();
    if (part.empty() ? LinkNameless(fd, path) : RenameNoReplace(part.c_str(), path.c_str())) {
      APath = path;
      if (part.empty()) return fd;
      // Written and held from now on through its name: a FUSE mount may know the one file under
      // two names as two, each with its own cached size and locks.
      const int named = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
      struct stat before {};
      struct stat after {};
      if (named >= 0 && ::fstat(fd, &before) == 0 && ::fstat(named, &after) == 0 && before.st_ino == after.st_ino &&
          before.st_dev == after.st_dev && HoldLeftover(named)) {
        ::close(fd);
        return named;
      }
      if (named >= 0) ::close(named);
      return fd;
    }
    if (errno != EEXIST) break;
  }
  return drop();
}

namespace {

// Whether the file system of APath renames by a link and an unlink (see the header).
bool RenamesByLink(const fs::path& APath) {
  if (gForced) return true;
  struct stat info {};
  if (::lstat(APath.c_str(), &info) != 0) return false;
  {
    const std::lock_guard<std::mutex> locked(gByLinkLock);
    if (gByLink.count(info.st_dev) != 0) return true;
  }
  // Those known to have no rename that never replaces; another answers at its first rename.
  struct statfs system {};
  if (::statfs(APath.c_str(), &system) != 0) return false;
  constexpr unsigned long Fuse = 0x65735546;
  constexpr unsigned long Cifs = 0xFF534D42;
  constexpr unsigned long Smb2 = 0xFE534D42;
  const auto type = static_cast<unsigned long>(system.f_type);
  return type == Fuse || type == NFS_SUPER_MAGIC || type == SMB_SUPER_MAGIC || type == Cifs || type == Smb2;
}

}  // namespace

bool LinkRefused(const fs::path& APath) {
  struct stat info {};
  if (::lstat(APath.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid == ::geteuid()) return false;
  // The kernel's rule for protected links: a plain file this user may read and write, neither
  // set-user-ID nor set-group-ID and executable by its group (root may read and write any).
  const bool linkable = (info.st_mode & S_ISUID) == 0 && (info.st_mode & (S_ISGID | S_IXGRP)) != (S_ISGID | S_IXGRP) &&
                        ::faccessat(AT_FDCWD, APath.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
  if (linkable || !RenamesByLink(APath)) return false;
  const int fd = ::open("/proc/sys/fs/protected_hardlinks", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char value = '0';
  const bool read = ::read(fd, &value, 1) == 1;
  ::close(fd);
  return read && value != '0';
}

fs::path FolderOf(const fs::path& APath) { return APath.has_parent_path() ? APath.parent_path() : fs::path("."); }

bool IdentityOf(const fs::path& APath, TFileIdentity& AIdentity) {
  struct stat info {};
  if (::stat(APath.c_str(), &info) != 0) return false;
  AIdentity = {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino),
               StateOf(info), {}};
  return true;
}

std::string NumberedName(const std::string& AName, int ANumber, std::size_t AReserve) {
  const std::size_t dot = AName.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot > 0;
  std::string stem = hasExtension ? AName.substr(0, dot) : AName;
  std::string extension = hasExtension ? AName.substr(dot) : std::string();
  const std::string number = ANumber > 1 ? "." + std::to_string(ANumber) : std::string();
  const std::size_t limit = NAME_MAX > AReserve ? NAME_MAX - AReserve : 0;
  const auto cut = [](std::string& AText, std::size_t ASize) {
    if (AText.size() <= ASize) return;
    // Not in the middle of a UTF-8 character: a cut that falls in one drops it whole.
    std::size_t end = ASize;
    while (end > 0 && (static_cast<unsigned char>(AText[end]) & 0xC0) == 0x80) --end;
    AText.resize(end);
  };
  // A long extension is no extension worth keeping whole.
  if (number.size() + extension.size() + 1 > limit) cut(extension, limit > number.size() + 1 ? limit - number.size() - 1 : 0);
  cut(stem, limit > number.size() + extension.size() ? limit - number.size() - extension.size() : 0);
  return stem + number + extension;
}

bool MoveFileNoReplace(const fs::path& ASource, const fs::path& ATarget, const TFileIdentity* AExpected) {
  if (!Names(ASource, AExpected)) return false;
  const bool link = IsLink(ASource);
  if (RenameNoReplace(ASource.c_str(), ATarget.c_str(), link ? nullptr : AExpected))
    return Settled(ASource, ATarget, link, AExpected);
  if (errno != EXDEV) return false;
  TCopy copy;
  if (!copy.Make(ASource, FolderOf(ATarget), ATarget.filename().string(), AExpected)) return false;
  // From the source taken aside to its removal an interrupt waits, so that it never leaves the file
  // in both folders; a kill leaves the aside file, which the next run finishes.
  THeld held;
  TAside aside;
  if (!aside.Take(ASource, AExpected)) return false;
  if (!copy.Link(ATarget)) {
    aside.PutBack();
    return false;
  }
  copy.Drop();
  if (aside.Remove(AExpected)) return true;
  // Half a move is no move: the source stays, and so must nothing else.
  TSavedError keep;
  ::unlink(ATarget.c_str());
  aside.PutBack();
  return false;
}

bool MoveFileToFreeName(const fs::path& ASource, const fs::path& AFolder, const TFreeNameMove& ASteps,
                        const TFileIdentity* AExpected, std::string& AChosen) {
  struct stat source {};
  struct stat folder {};
  if (::lstat(ASource.c_str(), &source) != 0) return false;
  if (!Names(ASource, AExpected)) return false;
  if (::stat(AFolder.c_str(), &folder) != 0) return false;
  bool across = folder.st_dev != source.st_dev;
  TCopy copy;
  // Declared after the copy, so that a failure puts the source back before the copy goes.
  TAside aside;
  bool copied = false;
  for (int number = 1;; ++number) {
    const std::string name = ASteps.NameFor(number);
    if (name.empty()) {
      errno = EEXIST;
      return false;
    }
    const fs::path target = AFolder / name;
    if (across && !copied) {
      // The copy first, before anything is reserved: a kill during it leaves nothing behind.
      if (!copy.Make(ASource, AFolder, name, AExpected)) return false;
      copied = true;
    }
    THeld held;
    const int reserved = ASteps.Reserve(name);
    if (reserved == EEXIST) continue;
    if (reserved != 0) {
      errno = reserved;
      return false;
    }
    if (!across) {
      const bool link = S_ISLNK(source.st_mode);
      if (RenameNoReplace(ASource.c_str(), target.c_str(), link ? nullptr : AExpected) &&
          Settled(ASource, target, link, AExpected)) {
        AChosen = name;
        return true;
      }
      const int error = errno;
      ASteps.Release(name);
      if (error == EEXIST) continue;
      errno = error;
      if (error != EXDEV) return false;
      // One file system mounted twice: a copy after all.
      across = true;
      --number;
      continue;
    }
    if (!aside.Taken() && !aside.Take(ASource, AExpected)) {
      TSavedError keep;
      ASteps.Release(name);
      return false;
    }
    if (!copy.Link(target)) {
      const int error = errno;
      ASteps.Release(name);
      if (error == EEXIST) continue;
      aside.PutBack();
      errno = error;
      return false;
    }
    copy.Drop();
    if (aside.Remove(AExpected)) {
      AChosen = name;
      return true;
    }
    TSavedError keep;
    ::unlink(target.c_str());
    ASteps.Release(name);
    aside.PutBack();
    return false;
  }
}

}  // namespace kx
