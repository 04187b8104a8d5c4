#include "Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <string_view>
#include <system_error>

#include "Blob.h"
#include "BlobLock.h"
#include "Output.h"
#include "Signals.h"
#include "platform/win/FileMoves.h"

namespace kx::hbdhost {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void TooLarge(const std::string& ALabel, std::size_t ALimit) {
  Fail("cannot read " + ALabel + ": it holds more than " + std::to_string(ALimit / (1024 * 1024)) +
       " MB, which no such file does");
}

// Reads AFd to its end, or ALimit bytes at the most; ALabel names it in the error.
kx::TBytes ReadAll(int AFd, const std::string& ALabel, std::size_t ALimit) {
  struct stat info {};
  int error = ::fstat(AFd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
  if (error == 0 && S_ISREG(info.st_mode) && static_cast<unsigned long long>(info.st_size) > ALimit)
    TooLarge(ALabel, ALimit);
  kx::TBytes bytes(S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) + 1 : 65536);
  std::size_t used = 0;
  while (error == 0) {
    if (used > ALimit) TooLarge(ALabel, ALimit);
    if (used == bytes.size()) bytes.resize(std::min(bytes.size() * 2, ALimit + 1));
    const ssize_t n = ::read(AFd, bytes.data() + used, bytes.size() - used);
    if (n == 0) break;
    if (n < 0) {
      if (errno != EINTR) error = errno;
      continue;
    }
    used += static_cast<std::size_t>(n);
  }
  if (error != 0) Fail("cannot read " + ALabel + ": " + Reason(error));
  bytes.resize(used);
  return bytes;
}

// The descriptor number a name of one stands for ("/dev/fd/3"), or -1.
int DescriptorName(std::string_view AName) {
  if (AName == "/dev/stdin") return 0;
  if (AName == "/dev/stdout") return 1;
  if (AName == "/dev/stderr") return 2;
  const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
  for (const std::string_view folder : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
                                        std::string_view("/proc/thread-self/fd/"), std::string_view(own)}) {
    if (!AName.starts_with(folder)) continue;
    const std::string_view number = AName.substr(folder.size());
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string_view::npos)
      return -1;
    return std::stoi(std::string(number));
  }
  return -1;
}

// The descriptor that writing AName writes through, or -1 for a file of the file system.
int DescriptorOf(const std::string& AName) {
  if (AName == "-") return 1;
  std::string name = AName;
  std::error_code error;
  for (int hop = 0; hop < 40; ++hop) {
    const fs::path absolute = fs::absolute(name, error).lexically_normal();
    if (error) return -1;
    const int fd = DescriptorName(absolute.string());
    if (fd >= 0) return fd;
    const fs::path target = fs::read_symlink(absolute, error);
    if (error) return -1;
    name = target.is_absolute() ? target.string() : (absolute.parent_path() / target).string();
  }
  return -1;
}

fs::path FolderOf(const std::string& AFile) {
  const fs::path file(AFile);
  return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// A file is made, and replaced, through its folder: a folder that refuses this user is named.
std::string BlockingFolder(const std::string& AFile, const std::string& AFolder, int AError) {
  if (AError != EACCES && AError != EPERM) return Reason(AError);
  struct stat info {};
  if (::stat(AFile.c_str(), &info) == 0)
    return "it is replaced through its folder " + AFolder + ", which this user cannot write into: " + Reason(AError);
  return "its folder " + AFolder + " cannot be written into: " + Reason(AError);
}

const char* const StandardNames[] = {"standard input", "standard output", "standard error"};

// Ends the command unless the descriptor AFd, that AName names, can be written.
void CheckWritableDescriptor(int AFd, const std::string& AName) {
  if (StandardClosed(AFd)) Fail("cannot write " + AName + ": " + StandardNames[AFd] + " is closed");
  const int flags = ::fcntl(AFd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) Fail("cannot write " + AName + ": " + Reason(EBADF));
}

// Writes the bytes through a descriptor of the process, as it stands.
void WriteDescriptor(int AFd, const std::string& AName, const kx::TBytes& ABytes) {
  CheckWritableDescriptor(AFd, AName);
  if (WriteAll(AFd, ABytes.data(), ABytes.size())) return;
  if (errno == EPIPE && !BrokenPipeIgnored()) throw THostError(AName + ": " + Reason(EPIPE), EndByBrokenPipe);
  Fail("cannot write " + AName + ": " + Reason(errno));
}

// Copies the extended attributes (an access list among them) of AFrom onto the descriptor ATo;
// false when one cannot be copied.
bool CopyAttributes(const std::string& AFrom, int ATo) {
  ssize_t size = ::listxattr(AFrom.c_str(), nullptr, 0);
  if (size < 0) return errno == ENOTSUP;
  std::string names(static_cast<std::size_t>(size), '\0');
  size = ::listxattr(AFrom.c_str(), names.data(), names.size());
  if (size < 0) return false;
  names.resize(static_cast<std::size_t>(size));
  for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    const char* name = names.c_str() + at;
    if (*name == 0) continue;
    const ssize_t length = ::getxattr(AFrom.c_str(), name, nullptr, 0);
    if (length < 0) return false;
    std::string value(static_cast<std::size_t>(length), '\0');
    if (::getxattr(AFrom.c_str(), name, value.data(), value.size()) != length) return false;
    if (::fsetxattr(ATo, name, value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

// Writes ABytes over the file ATarget (whose state AInfo is) where it stands, for a file that a new
// one could not stand in for: another's, a group's, one with more than one name. The old bytes are
// kept in a copy beside it until the new ones are on the disk, and written back when the write
// fails; the signals wait meanwhile, so the file is never left half-written but by a crash, and
// then the copy is there.
void WriteInPlace(const std::string& ATarget, const std::string& AName, const kx::TBytes& ABytes) {
  const std::string cannot = "cannot write " + AName + ": ";
  TInterruptsHeld held;
  const int fd = ::open(ATarget.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) Fail(cannot + Reason(errno));
  struct TClose {
    int Fd;
    ~TClose() { ::close(Fd); }
  } closing{fd};
  const kx::TBytes old = ReadAll(fd, AName, std::numeric_limits<std::size_t>::max() / 2);
  // The copy is held while the write lasts (kx::HoldLeftover): a later run writes it back only once
  // this one is gone.
  std::string copy;
  const int kept = kx::MakeLeftover(FolderOf(ATarget), fs::path(ATarget).filename().string(), "old", 0, 0600, copy);
  if (kept < 0) Fail(cannot + "no copy of its old contents can be made beside it: " + Reason(errno));
  const TClose keeping{kept};
  const bool copied = WriteAll(kept, old.data(), old.size()) && ::fsync(kept) == 0;
  int error = errno;
  if (!copied) {
    ::unlink(copy.c_str());
    Fail(cannot + "no copy of its old contents can be made beside it: " + Reason(error));
  }
  const auto put = [fd](const kx::TBytes& ABytesToPut) {
    std::size_t done = 0;
    while (done < ABytesToPut.size()) {
      const ssize_t n = ::pwrite(fd, ABytesToPut.data() + done, ABytesToPut.size() - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = EIO;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    return ::ftruncate(fd, static_cast<off_t>(ABytesToPut.size())) == 0 && ::fsync(fd) == 0;
  };
  if (put(ABytes)) {
    ::unlink(copy.c_str());
    return;
  }
  error = errno;
  if (!put(old)) Fail(cannot + Reason(error) + "; its old contents are in " + copy);
  ::unlink(copy.c_str());
  Fail(cannot + Reason(error));
}

// Links the file without a name AFd in as ATarget; never replaces a file (EEXIST). Through the
// process's own descriptor link, which needs no privilege; without /proc, by the descriptor itself,
// which needs it.
bool LinkNameless(int AFd, const std::string& ATarget) {
  const std::string own = "/proc/self/fd/" + std::to_string(AFd);
  if (::linkat(AT_FDCWD, own.c_str(), AT_FDCWD, ATarget.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != ENOENT) return false;
  return ::linkat(AFd, "", AT_FDCWD, ATarget.c_str(), AT_EMPTY_PATH) == 0;
}


// The whole of the plain file APath (its link followed where AFollow) into ABytes; false when it
// cannot be read.
bool ReadWhole(const std::string& APath, kx::TBytes& ABytes, bool AFollow) {
  const int fd = ::open(APath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (AFollow ? 0 : O_NOFOLLOW));
  if (fd < 0) return false;
  struct stat info {};
  bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  try {
    if (read) ABytes = ReadAll(fd, APath, BlobLimit);
  } catch (const THostError&) {
    read = false;
  }
  ::close(fd);
  return read;
}

// Writes the old bytes a run that no longer lives kept in ACopy back over ATarget, which it was
// writing where it stands when it was killed, and removes the copy; where the write back fails, the
// copy stays for the next run.
void WriteBack(const std::string& ACopy, const std::string& ATarget) {
  TInterruptsHeld held;
  const int in = ::open(ACopy.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return;
  kx::TBytes old;
  try {
    old = ReadAll(in, ACopy, std::numeric_limits<std::size_t>::max() / 2);
  } catch (const THostError&) {
    ::close(in);
    return;
  }
  ::close(in);
  const int fd = ::open(ATarget.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Its file gone, the copy stands for nothing.
    if (errno == ENOENT) ::unlink(ACopy.c_str());
    return;
  }
  std::size_t done = 0;
  bool written = true;
  while (written && done < old.size()) {
    const ssize_t n = ::pwrite(fd, old.data() + done, old.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<std::size_t>(n);
  }
  written = written && ::ftruncate(fd, static_cast<off_t>(old.size())) == 0 && ::fsync(fd) == 0;
  ::close(fd);
  if (written) ::unlink(ACopy.c_str());
}

}  // namespace

bool WriteAll(int AFd, const void* AData, std::size_t ASize) {
  const auto* bytes = static_cast<const std::uint8_t*>(AData);
  std::size_t done = 0;
  while (done < ASize) {
    const ssize_t n = ::write(AFd, bytes + done, ASize - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}


bool Lives(long APid) { return ::kill(static_cast<pid_t>(APid), 0) == 0 || errno == EPERM; }

long DeadRunOf(std::string_view AEntry, std::string_view APrefix, std::string_view ASuffix) {
  if (AEntry.size() <= APrefix.size() + ASuffix.size() || !AEntry.starts_with(APrefix) || !AEntry.ends_with(ASuffix))
    return 0;
  const std::string_view number = AEntry.substr(APrefix.size(), AEntry.size() - APrefix.size() - ASuffix.size());
  if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  const long pid = std::stol(std::string(number));
  if (pid <= 0 || pid == ::getpid() || Lives(pid)) return 0;
  return pid;
}

void FinishLeftovers(const std::string& ATarget, const std::function<bool(const kx::TBytes&)>& AWhole) {
  const fs::path target(ATarget);
  const fs::path folderPath = FolderOf(target);
  const std::string folderName = folderPath.string();
  const std::string name = target.filename().string();
  DIR* folder = ::opendir(folderName.c_str());
  if (folder == nullptr) return;
  std::vector<std::string> entries;
  while (const dirent* entry = ::readdir(folder)) entries.push_back(entry->d_name);
  ::closedir(folder);
  for (const std::string& entryName : entries) {
    if (entryName.size() < 6 || entryName.front() != '.') continue;
    const std::string path = (folderPath / entryName).string();
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    std::string of;
    std::string kind;
    if (kx::IsLeftoverName(entryName, of, kind)) {
      // Ours, beside this target or any other file of the folder (a cron job writing a new OUTPUT
      // name each day); acted on only once no run holds it.
      if (kind != "new" && kind != "old") continue;
      // The file whose old bytes a copy holds: named in the copy's name, unless that was cut.
      std::string written = kx::LeftoverNameCut(entryName) ? std::string() : of;
      // A cut one is known as this target's alone: the name this target would give it.
      if (kind == "old" && written.empty()) {
        if (entryName != NameWithin(".", name, entryName.substr(1 + of.size()))) continue;
        written = name;
      }
      const int claimed = kx::ClaimLeftover(path);
      if (claimed < 0) continue;
      if (kind == "new")
        ::unlink(path.c_str());
      else
        WriteBack(path, (folderPath / written).string());
      ::close(claimed);
      continue;
    }
    // The old bytes of a file written where it stands, by a run before the leftovers were marked
    // (".NAME.PID.old"): another program's hidden file may have that shape, so they go back only
    // where they are what the file must hold (AWhole: a blob that loads) and the file is not now,
    // beside the file this run writes. Other unmarked names are left alone.
    if (!AWhole || !entryName.ends_with(".old")) continue;
    const std::string_view entryView = entryName;
    const std::string_view rest = entryView.substr(0, entryView.size() - 4);
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot == 0) continue;
    const std::string number(rest.substr(dot + 1));
    if (DeadRunOf(entryView, rest.substr(0, dot + 1), ".old") == 0 ||
        entryName != NameWithin(".", name, "." + number + ".old"))
      continue;
    kx::TBytes now;
    kx::TBytes old;
    if (!ReadWhole(ATarget, now, true) || AWhole(now) || !ReadWhole(path, old, false) || !AWhole(old)) continue;
    WriteBack(path, ATarget);
  }
}

namespace {

std::string ProcessRoot() {
  const char* root = std::getenv("HBD_HOST_PROC");
  return root != nullptr && root[0] == '/' ? root : "/proc";
}

}  // namespace

std::optional<std::string> ProcessRecord(const std::string& APath) {
  // Plain reads: a stream's read that fails raises, wherever it is read from.
  const int fd = ::open((ProcessRoot() + "/" + APath).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

std::vector<std::string> ProcessRecords(const std::string& APath) {
  std::vector<std::string> names;
  DIR* folder = ::opendir((ProcessRoot() + "/" + APath).c_str());
  if (folder == nullptr) return names;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(folder);
  return names;
}

std::string TemporaryFolder() {
  const char* named = std::getenv("TMPDIR");
  struct stat info {};
  if (named != nullptr && named[0] == '/' && ::stat(named, &info) == 0 && S_ISDIR(info.st_mode) &&
      ::access(named, W_OK | X_OK) == 0)
    return named;
  return "/tmp";
}

void CheckReadable(const std::string& APath) {
  const int fd = APath == "-" ? 0 : DescriptorOf(APath);
  if (StandardClosed(fd)) Fail("cannot read " + APath + ": " + StandardNames[fd] + " is closed");
}

kx::TBytes ReadInput(const std::string& APath, std::size_t ALimit) {
  CheckReadable(APath);
  if (APath == "-") return ReadAll(0, "standard input", ALimit);
  const int fd = ::open(APath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("cannot read " + APath + ": " + Reason(errno));
  try {
    kx::TBytes bytes = ReadAll(fd, APath, ALimit);
    ::close(fd);
    return bytes;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

bool IsDescriptorName(const std::string& AName) { return AName != "-" && DescriptorOf(AName) >= 0; }

bool IsStandardOutput(const std::string& AName) {
  if (DescriptorOf(AName) == 1) return true;
  if (StandardClosed(1)) return false;
  struct stat out {};
  struct stat file {};
  return ::fstat(1, &out) == 0 && ::stat(AName.c_str(), &file) == 0 && out.st_dev == file.st_dev &&
         out.st_ino == file.st_ino;
}

void CheckCurrentFolderFor(const std::string& APath) {
  if (APath.empty() || APath == "-" || APath.front() == '/' || IsDescriptorName(APath)) return;
  struct stat here {};
  // A removed folder has no links left, though a process may still stand in it.
  if (::stat(".", &here) == 0 && here.st_nlink > 0) return;
  Fail("cannot use " + APath +
       ": the current folder was removed, so a relative name finds nothing in it; change "
       "into a folder that exists");
}

std::string FollowLinks(const std::string& AName) {
  std::string name = AName;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return name;
    std::error_code error;
    const fs::path target = fs::read_symlink(name, error);
    if (error) return name;
    name = target.is_absolute() ? target.string() : (FolderOf(name) / target).string();
  }
  return name;
}

TPendingOutput::~TPendingOutput() { Drop(); }

void TPendingOutput::Drop() {
  if (fFd >= 0) ::close(fFd);
  fFd = -1;
  if (!fTemp.empty()) {
    ForgetOnInterrupt(fSlot);
    fSlot = -1;
    ::unlink(fTemp.c_str());
    fTemp.clear();
  }
  fWay = Way::None;
}

void TPendingOutput::Prepare(const std::string& AName, const kx::TBytes& ABytes) {
  Drop();
  fName = AName;
  fBytes = &ABytes;
  const std::string cannot = "cannot write " + AName + ": ";
  fDescriptor = DescriptorOf(AName);
  if (fDescriptor >= 0) {
    CheckWritableDescriptor(fDescriptor, AName);
    fWay = Way::Descriptor;
    return;
  }
  fTarget = FollowLinks(AName);
  struct stat info {};
  const bool exists = ::stat(fTarget.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) Fail(cannot + Reason(errno));
  if (exists && S_ISDIR(info.st_mode)) Fail(cannot + Reason(EISDIR));
  if (exists && !S_ISREG(info.st_mode)) {
    fWay = Way::Device;
    return;
  }
  FinishLeftovers(fTarget);
  if (exists && ::access(fTarget.c_str(), W_OK) != 0) Fail(cannot + Reason(errno));
  // Another name of the file would keep the old bytes.
  if (exists && info.st_nlink > 1) {
    fWay = Way::InPlace;
    return;
  }
  const fs::path folder = FolderOf(fTarget);
  const std::string filename = fs::path(fTarget).filename().string();
  {
    TInterruptsHeld held;
    // A file without a name, which nothing can leave behind; a hidden one beside the target where
    // the file system has none (a later run removes it when a kill left it, RemoveLeftovers).
    fFd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fFd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      const int error = errno;
      Fail(cannot + BlockingFolder(fTarget, folder.string(), error));
    }
    if (fFd < 0) fFd = kx::MakeLeftover(folder, filename, "new", 0, 0666, fTemp);
    if (fFd < 0) {
      const int error = errno;
      fTemp.clear();
      Fail(cannot + BlockingFolder(fTarget, folder.string(), error));
    }
    if (!fTemp.empty()) fSlot = RemoveOnInterrupt(fTemp);
    // Held as a leftover of this run: its hidden name, or the one it is linked in under beside the
    // target (Commit), is removed by a later run only once this one is gone.
    if (fTemp.empty()) kx::HoldLeftover(fFd);
    KeepBlobLocked(fFd, fTarget);
  }
  fWay = Way::Replace;
  bool done = true;
  int error = 0;
  const auto check = [&](bool AOk) {
    if (done && !AOk) {
      done = false;
      error = errno;
    }
  };
  // Whether the new file can stand for the old one: its owner, group and attributes, as a group
  // shares a blob. Where not, the old file is written where it stands.
  bool standsIn = true;
  if (exists) {
    struct stat made {};
    check(::fstat(fFd, &made) == 0);
    if (done && (made.st_uid != info.st_uid || made.st_gid != info.st_gid))
      standsIn = ::fchown(fFd, info.st_uid, info.st_gid) == 0;
    if (done && standsIn) standsIn = CopyAttributes(fTarget, fFd);
    if (done && standsIn) check(::fchmod(fFd, info.st_mode & 07777) == 0);
  }
  if (done && standsIn) check(WriteAll(fFd, ABytes.data(), ABytes.size()));
  if (done && standsIn) check(::fsync(fFd) == 0);
  if (!done || !standsIn) Drop();
  if (!done) Fail(cannot + Reason(error));
  if (!standsIn) fWay = Way::InPlace;
}

bool TPendingOutput::Streams() const { return fWay == Way::Descriptor || fWay == Way::Device; }

bool TPendingOutput::Witness(std::string& APath, unsigned long long& ADevice, unsigned long long& AInode) const {
  struct stat info {};
  // A file written where it stands keeps its own number; a new one has its number unnamed.
  if (fWay == Way::Replace) {
    if (::fstat(fFd, &info) != 0) return false;
  } else if (fWay != Way::InPlace || ::stat(fTarget.c_str(), &info) != 0) {
    return false;
  }
  std::error_code error;
  APath = fs::absolute(fTarget, error).string();
  ADevice = static_cast<unsigned long long>(info.st_dev);
  AInode = static_cast<unsigned long long>(info.st_ino);
  return !error;
}

void TPendingOutput::Commit() {
  const std::string cannot = "cannot write " + fName + ": ";
  const Way way = fWay;
  fWay = Way::None;
  switch (way) {
    case Way::None:
      return;
    case Way::Descriptor:
      return WriteDescriptor(fDescriptor, fName, *fBytes);
    case Way::Device: {
      const int fd = ::open(fTarget.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) Fail(cannot + Reason(errno));
      const bool written = WriteAll(fd, fBytes->data(), fBytes->size());
      const int error = errno;
      ::close(fd);
      if (!written) Fail(cannot + Reason(error));
      return;
    }
    case Way::InPlace:
      return WriteInPlace(fTarget, fName, *fBytes);
    case Way::Replace:
      break;
  }
  TInterruptsHeld held;
  int error = 0;
  if (!fTemp.empty()) {
    ForgetOnInterrupt(fSlot);
    fSlot = -1;
    if (::rename(fTemp.c_str(), fTarget.c_str()) == 0)
      fTemp.clear();
    else
      error = errno;
  } else if (!LinkNameless(fFd, fTarget)) {
    // A file of that name (there before, or made since): the new one is named beside it, and
    // renamed over it, so that the name never stands for no file.
    error = errno;
    if (error == EEXIST) {
      error = 0;
      const fs::path folder = FolderOf(fTarget);
      std::string beside;
      bool linked = false;
      for (unsigned attempt = 0; !linked && attempt < 100; ++attempt) {
        beside = (folder / kx::LeftoverName(fs::path(fTarget).filename().string(), "new", attempt)).string();
        linked = LinkNameless(fFd, beside);
        if (!linked && errno != EEXIST) break;
      }
      if (!linked) {
        error = errno;
      } else if (::rename(beside.c_str(), fTarget.c_str()) != 0) {
        error = errno;
        ::unlink(beside.c_str());
      }
    }
  }
  Drop();
  if (error != 0) Fail(cannot + BlockingFolder(fTarget, FolderOf(fTarget).string(), error));
}

void WriteOutput(const std::string& AName, const kx::TBytes& ABytes) {
  TPendingOutput output;
  output.Prepare(AName, ABytes);
  output.Commit();
}

bool SameFile(const std::string& A, const std::string& B) {
  if (A.empty() || B.empty()) return false;
  const std::string left = A == "-" ? "/dev/stdout" : A;
  const std::string right = B == "-" ? "/dev/stdout" : B;
  struct stat a {};
  struct stat b {};
  const bool hasA = ::stat(left.c_str(), &a) == 0;
  const bool hasB = ::stat(right.c_str(), &b) == 0;
  if (hasA && hasB) return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  if (hasA != hasB) return false;
  std::error_code error;
  const fs::path l = fs::weakly_canonical(fs::absolute(FollowLinks(left), error), error);
  const fs::path r = fs::weakly_canonical(fs::absolute(FollowLinks(right), error), error);
  return !error && l == r;
}

void RefuseSameFile(const std::string& AWritten, const std::string& AWhat, const std::string& ARead,
                    const std::string& AReadWhat) {
  if (SameFile(AWritten, ARead))
    Fail(AWhat + " " + AWritten + " is the " + AReadWhat + " " + ARead +
         ": it would be written over; name another file");
}

void CheckFolderFor(const std::string& AFile) {
  const int descriptor = DescriptorOf(AFile);
  if (descriptor >= 0) return CheckWritableDescriptor(descriptor, AFile);
  const std::string target = FollowLinks(AFile);
  struct stat info {};
  if (::stat(FolderOf(target).c_str(), &info) != 0) Fail("cannot write " + AFile + ": " + Reason(errno));
  if (!S_ISDIR(info.st_mode)) Fail("cannot write " + AFile + ": " + Reason(ENOTDIR));
  if (::stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    Fail("cannot write " + AFile + ": " + Reason(EISDIR));
}

void CheckReplaceable(const std::string& AFile) {
  CheckFolderFor(AFile);
  if (DescriptorOf(AFile) >= 0) return;
  const std::string target = FollowLinks(AFile);
  if (::access(FolderOf(target).c_str(), W_OK | X_OK) != 0)
    Fail("cannot write " + AFile + ": " + BlockingFolder(target, FolderOf(target).string(), errno));
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(target.c_str(), W_OK) != 0)
    Fail("cannot write " + AFile + ": " + Reason(errno));
}

std::string FolderTrouble(const std::string& AFolder, unsigned long long ANeeded) {
  const fs::path folder = fs::path(AFolder).lexically_normal();
  const fs::path named = folder.has_filename() || folder.parent_path().empty() ? folder : folder.parent_path();
  struct stat info {};
  if (::stat(named.c_str(), &info) != 0) {
    const int missing = errno;
    // A file on the way: every folder below it is "Not a directory".
    if (missing == ENOTDIR) {
      for (fs::path up = named.parent_path(); !up.empty() && up != up.root_path(); up = up.parent_path())
        if (::stat(up.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) return up.string() + ": " + Reason(ENOTDIR);
    }
    const fs::path parent = named.parent_path();
    if (::stat(parent.c_str(), &info) != 0) return parent.string() + ": " + Reason(errno);
    if (::access(parent.c_str(), W_OK | X_OK) != 0) return "cannot make " + named.string() + ": " + Reason(errno);
    return named.string() + ": " + Reason(missing);
  }
  if (!S_ISDIR(info.st_mode)) return named.string() + ": " + Reason(ENOTDIR);
  if (::access(named.c_str(), W_OK | X_OK) != 0) return named.string() + ": " + Reason(errno);
  struct statvfs room {};
  if (::statvfs(named.c_str(), &room) == 0 && static_cast<unsigned long long>(room.f_bavail) * room.f_frsize < ANeeded)
    return named.string() + ": " + Reason(ENOSPC);
  return {};
}

TTemporaryFile::~TTemporaryFile() {
  if (fPath.empty()) return;
  ::unlink(fPath.c_str());
  ForgetOnInterrupt(fSlot);
}

int TTemporaryFile::Make(const std::string& ANamePrefix) {
  std::string pattern = (fs::path(TemporaryFolder()) / (ANamePrefix + "-XXXXXX")).string();
  TInterruptsHeld held;
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) {
    fPath = pattern;
    fSlot = RemoveOnInterrupt(fPath);
  }
  return fd;
}

}  // namespace kx::hbdhost
