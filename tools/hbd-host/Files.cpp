#include "Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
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
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "BlobLock.h"
#include "Output.h"
#include "Signals.h"
#include "core/iKRLBuffers.h"
#include "core/uCoreFunc.h"
#include "platform/crypto/Digest.h"
#include "platform/win/FileMoves.h"

namespace kx::hbdhost {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void TooLarge(const std::string& ALabel, std::size_t ALimit) {
  Fail("cannot read " + ALabel + ": it holds more than " + std::to_string(ALimit / (1024 * 1024)) +
       " MB, which no such file does");
}

// The error of a read that found more than ALimit bytes.
constexpr int TooMuch = EFBIG;

// Ends the command for the error AError (TooMuch among them) of reading ALabel.
[[noreturn]] void ReadFailed(const std::string& ALabel, int AError, std::size_t ALimit) {
  if (AError == TooMuch) TooLarge(ALabel, ALimit);
  Fail("cannot read " + ALabel + ": " + Reason(AError));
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

// An access list as the system keeps it in "system.posix_acl_access": a version, then entries of
// a tag, the rights (4 read, 2 write, 1 search) and the user or group they name.
constexpr const char* AccessListName = "system.posix_acl_access";
constexpr std::uint32_t AccessListVersion = 2;
enum : std::uint16_t { AclOwner = 0x01, AclUser = 0x02, AclOwningGroup = 0x04, AclGroup = 0x08, AclMask = 0x10, AclOthers = 0x20 };
constexpr std::uint32_t AclNoId = 0xffffffff;

struct TAclEntry {
  std::uint16_t Tag;
  std::uint16_t Rights;
  std::uint32_t Id;
};

// The access list of the file APath, its mask applied to the entries it narrows; none where it has
// none (its mode says it all) or it cannot be read.
std::optional<std::vector<TAclEntry>> AccessListOf(const std::string& APath) {
  std::string raw(4 + 8 * 512, '\0');
  const ssize_t size = ::getxattr(APath.c_str(), AccessListName, raw.data(), raw.size());
  if (size < 4 || (size - 4) % 8 != 0) return std::nullopt;
  const auto number = [&](std::size_t AAt, int ABytes) {
    std::uint32_t value = 0;
    for (int i = ABytes - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(raw[AAt + i]);
    return value;
  };
  if (number(0, 4) != AccessListVersion) return std::nullopt;
  std::vector<TAclEntry> entries;
  std::uint16_t mask = 7;
  for (std::size_t at = 4; at + 8 <= static_cast<std::size_t>(size); at += 8) {
    const TAclEntry entry{static_cast<std::uint16_t>(number(at, 2)), static_cast<std::uint16_t>(number(at + 2, 2) & 7),
                          number(at + 4, 4)};
    if (entry.Tag == AclMask) mask = entry.Rights;
    entries.push_back(entry);
  }
  for (TAclEntry& entry : entries)
    if (entry.Tag == AclUser || entry.Tag == AclGroup || entry.Tag == AclOwningGroup) entry.Rights &= mask;
  return entries;
}

// Whether the system takes the access list AEntries for the open file AFd.
bool PutAccessList(int AFd, const std::vector<TAclEntry>& AEntries) {
  std::string raw;
  const auto number = [&](std::uint32_t AValue, int ABytes) {
    for (int i = 0; i < ABytes; ++i) raw.push_back(static_cast<char>((AValue >> (8 * i)) & 0xff));
  };
  number(AccessListVersion, 4);
  for (const TAclEntry& entry : AEntries) {
    number(entry.Tag, 2);
    number(entry.Rights, 2);
    number(entry.Id, 4);
  }
  return ::fsetxattr(AFd, AccessListName, raw.data(), raw.size(), 0) == 0;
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

// The copies of old bytes (".NAME.PID.kx-old") kept beside a file written where it stands: a
// journal of that one write. A copy holds its record, then the old bytes, then the new ones:
//
//   hbd-host old bytes 1\n
//   file DEVICE INODE\n          the file written, as the system numbers it
//   old SIZE SHA-256\n           what it held before
//   new SIZE SHA-256\n           what was being written
//   record SHA-256\n             of the four lines above
//
// A copy is only ever named once it is whole and on the disk, so a name marks a whole copy; yet a
// marked file is trusted only when its record proves itself (its own digest, both digests, and a
// length of exactly the record and the two contents): anything else is another program's, a
// hand-made file, or a copy that a disk lost part of, and it is left alone, never written back
// nor removed. A copy is resolved against the file now named as it was (its device and inode
// compared with the record's; another file under the name, or none, leaves the copy alone):
// - the file holds the new bytes or the old ones: the write ended or never began; the copy goes;
// - the file is a torn write: its length between the old and the new one and each of its bytes
//   the old or the new byte at its place, the only states the write (or its undoing) can leave;
//   the old bytes go back, and then the copy;
// - anything else is a change made since by something else (another program, a person): the file
//   is left as it stands and the copy kept, said on stderr, since only a person can tell.
// The new bytes are kept for this criterion: their digest alone cannot tell a torn write from a
// later change.
// The copy lets read it whoever the file lets read or write it, and write it whoever may write the
// file (ShareRecord), so that every user who may write the file (its owner among them) resolves a
// copy another left, and a reader who cannot reads the old bytes from it (ReadFinished). A copy
// done with that its finisher may not remove (another's in a sticky folder) is emptied instead,
// down to a mark that it was resolved: nothing to resolve is left in it, no later change of the
// file is taken for one after a torn write, and it goes with the next run that may remove it.
constexpr std::string_view CopyMagic = "hbd-host old bytes 1";
constexpr const char* CopyKind = "old";
// What a copy done with holds where its finisher may not remove it.
constexpr std::string_view ResolvedMark = "hbd-host old bytes 1\nresolved\n";
// A copy being made where the file system has no files without names (kx::MakeWholeLeftover); a
// kill leaves it, and the next run removes it once no run holds it (it never names a whole copy).
constexpr const char* PartKind = "oldpart";

std::string CopyRecord(const struct stat& AFile, const kx::TBytes& AOld, const kx::TBytes& ANew) {
  std::string lines = std::string(CopyMagic) + "\nfile " + std::to_string(static_cast<unsigned long long>(AFile.st_dev)) +
                      " " + std::to_string(static_cast<unsigned long long>(AFile.st_ino)) + "\nold " +
                      std::to_string(AOld.size()) + " " + Sha256Hex(AOld.data(), AOld.size()) + "\nnew " +
                      std::to_string(ANew.size()) + " " + Sha256Hex(ANew.data(), ANew.size()) + "\n";
  return lines + "record " + Sha256Hex(lines.data(), lines.size()) + "\n";
}

// What the record of a copy that proves itself says.
struct TRecord {
  unsigned long long Device = 0;
  unsigned long long Inode = 0;
  unsigned long long OldSize = 0;
  unsigned long long NewSize = 0;
  std::string_view OldDigest;
  std::string_view NewDigest;
  // The record's own length, where the old bytes start.
  std::size_t Size = 0;
};

// The longest record: its five lines of at most 200 characters. A marked file is read this far
// before anything of it is trusted, so that one that is no copy (any size, a sparse one of a
// terabyte) is never read whole.
constexpr std::size_t RecordLimit = 5 * 201;
// The most either contents of a copy may hold.
constexpr unsigned long long ContentsLimit = 1ULL << 40;

// A decimal number of up to 19 digits.
bool NumberIn(std::string_view AText, unsigned long long& AValue) {
  if (AText.empty() || AText.size() > 19 || AText.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  AValue = std::stoull(std::string(AText));
  return true;
}

// The record at the head of a copy, AHead, when it proves itself (see above); the digests point
// into AHead.
std::optional<TRecord> ProvenRecord(std::string_view AHead) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (lines.size() < 5) {
    const std::size_t end = AHead.find('\n', at);
    if (end == std::string_view::npos || end - at > 200) return std::nullopt;
    lines.push_back(AHead.substr(at, end - at));
    at = end + 1;
  }
  const std::size_t signedSize = at - lines[4].size() - 1;
  if (lines[0] != CopyMagic ||
      lines[4] != "record " + Sha256Hex(AHead.data(), signedSize))
    return std::nullopt;
  // "WORD A B" of a line.
  const auto words = [&](std::size_t ALine, std::string_view AWord, std::string_view& A, std::string_view& B) {
    const std::string_view line = lines[ALine];
    if (!line.starts_with(AWord) || line.size() <= AWord.size() + 1 || line[AWord.size()] != ' ') return false;
    const std::string_view rest = line.substr(AWord.size() + 1);
    const std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) return false;
    A = rest.substr(0, blank);
    B = rest.substr(blank + 1);
    return true;
  };
  TRecord record;
  record.Size = at;
  std::string_view a, b, oldSize, newSize;
  if (!words(1, "file", a, b) || !NumberIn(a, record.Device) || !NumberIn(b, record.Inode) ||
      !words(2, "old", oldSize, record.OldDigest) || !NumberIn(oldSize, record.OldSize) ||
      !words(3, "new", newSize, record.NewDigest) || !NumberIn(newSize, record.NewSize) ||
      record.OldSize > ContentsLimit || record.NewSize > ContentsLimit)
    return std::nullopt;
  return record;
}

// Reads up to ASize bytes of AFd from AAt into AData: how many there were, or -1 (errno).
ssize_t ReadAt(int AFd, std::uint8_t* AData, std::size_t ASize, off_t AAt) {
  std::size_t done = 0;
  while (done < ASize) {
    const ssize_t n = ::pread(AFd, AData + done, ASize - done, AAt + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// What a copy that proves itself says.
struct TCopy {
  unsigned long long Device = 0;
  unsigned long long Inode = 0;
  kx::TBytes Old;
  kx::TBytes New;
};

// The copy the open marked file AFd (of AInfo) holds, when it proves itself whole (see above): its
// record read first, and the rest only where the record proves itself and gives the file's size.
std::optional<TCopy> ProvenCopy(int AFd, const struct stat& AInfo) {
  kx::TBytes head(RecordLimit);
  const ssize_t got = ReadAt(AFd, head.data(), head.size(), 0);
  if (got < 0) return std::nullopt;
  const std::optional<TRecord> record =
      ProvenRecord(std::string_view(reinterpret_cast<const char*>(head.data()), static_cast<std::size_t>(got)));
  if (!record || static_cast<unsigned long long>(AInfo.st_size) != record->Size + record->OldSize + record->NewSize)
    return std::nullopt;
  TCopy copy;
  copy.Device = record->Device;
  copy.Inode = record->Inode;
  copy.Old.resize(static_cast<std::size_t>(record->OldSize));
  copy.New.resize(static_cast<std::size_t>(record->NewSize));
  const off_t oldAt = static_cast<off_t>(record->Size);
  const off_t newAt = oldAt + static_cast<off_t>(copy.Old.size());
  if (ReadAt(AFd, copy.Old.data(), copy.Old.size(), oldAt) != static_cast<ssize_t>(copy.Old.size()) ||
      ReadAt(AFd, copy.New.data(), copy.New.size(), newAt) != static_cast<ssize_t>(copy.New.size()) ||
      Sha256Hex(copy.Old.data(), copy.Old.size()) != record->OldDigest ||
      Sha256Hex(copy.New.data(), copy.New.size()) != record->NewDigest)
    return std::nullopt;
  return copy;
}

// Whether ANow is what a torn write of ANew over AOld (or the undoing of one) can leave.
bool TornWrite(const kx::TBytes& ANow, const kx::TBytes& AOld, const kx::TBytes& ANew) {
  if (ANow.size() < std::min(AOld.size(), ANew.size()) || ANow.size() > std::max(AOld.size(), ANew.size()))
    return false;
  for (std::size_t i = 0; i < ANow.size(); ++i)
    if (!(i < AOld.size() && ANow[i] == AOld[i]) && !(i < ANew.size() && ANow[i] == ANew[i])) return false;
  return true;
}

// Writes ABytes over the whole of the open file AFd; false (errno) when a step fails.
bool PutWhole(int AFd, const kx::TBytes& ABytes) {
  std::size_t done = 0;
  while (done < ABytes.size()) {
    const ssize_t n = ::pwrite(AFd, ABytes.data() + done, ABytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return ::ftruncate(AFd, static_cast<off_t>(ABytes.size())) == 0 && ::fsync(AFd) == 0;
}

// Puts the folder's names on the disk (a copy's name before its file is written, the copy's
// removal after).
void SyncFolder(const fs::path& AFolder) {
  const int fd = ::open(AFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Makes the whole copy of the write of ANew over AOld into the file AFile (in AFolder, named
// AName), on the disk and named, held by this run: its descriptor and its path in APath, or -1
// (errno) with nothing left behind.
int MakeCopy(const struct stat& AFile, const fs::path& AFolder, const std::string& AName, const kx::TBytes& AOld,
             const kx::TBytes& ANew, std::string& APath) {
  const std::string record = CopyRecord(AFile, AOld, ANew);
  // Read by whoever may read the file (a reader who cannot resolve it reads the old bytes from it),
  // written by whoever may write it (a finisher who may not remove it empties it).
  const int fd = kx::MakeWholeLeftover(
      AFolder, AName, CopyKind,
      [&](int AFd) {
        return ShareRecord(AFd, (AFolder / AName).string(), AFile, true) &&
               WriteAll(AFd, record.data(), record.size()) && WriteAll(AFd, AOld.data(), AOld.size()) &&
               WriteAll(AFd, ANew.data(), ANew.size()) && ::fsync(AFd) == 0;
      },
      APath);
  if (fd >= 0) SyncFolder(AFolder);
  return fd;
}

// A copy done with goes; where this user may not remove it (another's, in a sticky folder) it is
// emptied through its claim AClaimed, so that no later run takes the file's later changes for
// changes after a torn write.
void Retire(const std::string& ACopy, int AClaimed) {
  if (::unlink(ACopy.c_str()) == 0 || errno == ENOENT) return;
  if ((::fcntl(AClaimed, F_GETFL) & O_ACCMODE) == O_RDONLY || ::ftruncate(AClaimed, 0) != 0) return;
  if (::pwrite(AClaimed, ResolvedMark.data(), ResolvedMark.size(), 0) == static_cast<ssize_t>(ResolvedMark.size()))
    ::fsync(AClaimed);
}

// Whether the marked file APath (of AInfo) is a copy that was done with and emptied (Retire).
bool Retired(const std::string& APath, const struct stat& AInfo) {
  kx::TBytes bytes;
  return static_cast<std::size_t>(AInfo.st_size) == ResolvedMark.size() &&
         ReadPlainFile(APath, bytes, ResolvedMark.size(), false) &&
         std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()) == ResolvedMark;
}

// What became of a copy.
enum class Resolution { Held, Unproven, Foreign, Replaced, Finished, WrittenBack, Changed, Stuck };

// Resolves the copy ACopy of a write of the file ATarget (see above), unless a live run holds it.
Resolution ResolveCopy(const std::string& ACopy, const std::string& ATarget) {
  TInterruptsHeld held;
  const int claimed = kx::ClaimLeftover(ACopy);
  if (claimed < 0) return Resolution::Held;
  struct TClose {
    int Fd;
    ~TClose() {
      if (Fd >= 0) ::close(Fd);
    }
  } claim{claimed};
  struct stat info {};
  if (::fstat(claimed, &info) != 0 || !S_ISREG(info.st_mode)) return Resolution::Unproven;
  const std::optional<TCopy> copy = ProvenCopy(claimed, info);
  if (!copy) return Resolution::Unproven;
  int fd = ::open(ATarget.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // A file this user may read but not write: what it holds still tells whether the copy is done with.
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
    fd = ::open(ATarget.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Resolution::Foreign;
  const TClose target{fd};
  kx::TBytes now;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return Resolution::Foreign;
  // The name stands for another file since (saved anew): the file written may still be torn under
  // another name, so the copy is not known to be done with.
  if (static_cast<unsigned long long>(info.st_dev) != copy->Device ||
      static_cast<unsigned long long>(info.st_ino) != copy->Inode)
    return Resolution::Replaced;
  if (ReadToEnd(fd, now, std::size_t{1} << 40) != 0) return Resolution::Stuck;
  if (now == copy->New || now == copy->Old) {
    Retire(ACopy, claimed);
    return Resolution::Finished;
  }
  if (!TornWrite(now, copy->Old, copy->New)) return Resolution::Changed;
  if ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY || !PutWhole(fd, copy->Old)) return Resolution::Stuck;
  Retire(ACopy, claimed);
  return Resolution::WrittenBack;
}

// The name of the file the marked copy AEntry (its file's name AOf, as the copy's name gives it)
// belongs to: named in the copy's name, unless that was cut; a cut one is known as the file AName's
// alone, the name that file would give it. Empty where it cannot be told. Its record decides.
std::string CopiedFile(const std::string& AEntry, const std::string& AOf, const std::string& AName) {
  if (!kx::LeftoverNameCut(AEntry)) return AOf;
  return AEntry == NameWithin(".", AName, AEntry.substr(1 + AOf.size())) ? AName : std::string();
}

// Writes ABytes over the file ATarget where it stands, for a file that a new one could not stand
// in for: another's, a group's, one with more than one name. The whole copy of the write is made
// first (above); the signals wait meanwhile, so the file is never left half-written but by a kill
// or a crash, and then the copy is there for the next run.
void WriteInPlace(const std::string& ATarget, const std::string& AName, const kx::TBytes& ABytes) {
  const std::string cannot = "cannot write " + AName + ": ";
  TInterruptsHeld held;
  const int fd = ::open(ATarget.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) Fail(cannot + Reason(errno));
  struct TClose {
    int Fd;
    ~TClose() { ::close(Fd); }
  } closing{fd};
  kx::TBytes old;
  struct stat info {};
  if (::fstat(fd, &info) != 0) Fail(cannot + Reason(errno));
  if (const int error = ReadToEnd(fd, old, std::numeric_limits<std::size_t>::max() / 2); error != 0)
    ReadFailed(AName, error, std::numeric_limits<std::size_t>::max() / 2);
  std::string copy;
  const int kept =
      MakeCopy(info, FolderOf(ATarget), fs::path(ATarget).filename().string(), old, ABytes, copy);
  if (kept < 0) Fail(cannot + "no copy of its old contents can be made beside it: " + Reason(errno));
  const TClose keeping{kept};
  if (PutWhole(fd, ABytes)) {
    ::unlink(copy.c_str());
    return;
  }
  const int error = errno;
  if (!PutWhole(fd, old)) Fail(cannot + Reason(error) + "; its old contents are kept in " + copy + " for the next run");
  ::unlink(copy.c_str());
  Fail(cannot + Reason(error));
}

}  // namespace

bool ShareRecord(int AFd, const std::string& AFile, const struct stat& AInfo, bool AWritable) {
  // Reading for whoever may read or write the file, writing where asked for whoever may write it.
  const auto rights = [&](unsigned AOf) {
    return static_cast<std::uint16_t>(((AOf & 6) != 0 ? 4 : 0) | (AWritable && (AOf & 2) != 0 ? 2 : 0));
  };
  struct stat made {};
  if (::fstat(AFd, &made) != 0) return false;
  // The file's group where this user may give it (a member, root); otherwise that group is named in
  // the list, and the group the record has gets nothing.
  const bool grouped = made.st_gid == AInfo.st_gid || ::fchown(AFd, static_cast<uid_t>(-1), AInfo.st_gid) == 0;
  std::uint16_t owner = rights((AInfo.st_mode >> 6) & 7);
  std::uint16_t group = rights((AInfo.st_mode >> 3) & 7);
  std::uint16_t others = rights(AInfo.st_mode & 7);
  std::map<std::uint32_t, std::uint16_t> users;
  std::map<std::uint32_t, std::uint16_t> groups;
  if (const auto list = AccessListOf(AFile)) {
    for (const TAclEntry& entry : *list) {
      if (entry.Tag == AclOwner) owner = rights(entry.Rights);
      if (entry.Tag == AclOwningGroup) group = rights(entry.Rights);
      if (entry.Tag == AclOthers) others = rights(entry.Rights);
      if (entry.Tag == AclUser) users[entry.Id] |= rights(entry.Rights);
      if (entry.Tag == AclGroup) groups[entry.Id] |= rights(entry.Rights);
    }
  }
  // The file's owner is named when the record is another's: "user::" of a record means its maker.
  users[AInfo.st_uid] |= owner;
  users.erase(made.st_uid);
  if (!grouped) {
    groups[AInfo.st_gid] |= group;
    group = 0;
  }
  std::erase_if(users, [](const auto& AEntry) { return AEntry.second == 0; });
  std::erase_if(groups, [](const auto& AEntry) { return AEntry.second == 0; });
  const mode_t plain = 0600 | static_cast<mode_t>(group) << 3 | others;
  if (users.empty() && groups.empty()) {
    // A list the folder gave it by default would name users the file does not.
    ::fremovexattr(AFd, AccessListName);
    return ::fchmod(AFd, plain) == 0;
  }
  std::uint16_t mask = group;
  std::vector<TAclEntry> entries{{AclOwner, 6, AclNoId}};
  for (const auto& [id, granted] : users) {
    entries.push_back({AclUser, granted, id});
    mask |= granted;
  }
  entries.push_back({AclOwningGroup, group, AclNoId});
  for (const auto& [id, granted] : groups) {
    entries.push_back({AclGroup, granted, id});
    mask |= granted;
  }
  entries.push_back({AclMask, mask, AclNoId});
  entries.push_back({AclOthers, others, AclNoId});
  if (::fchmod(AFd, 0600 | static_cast<mode_t>(mask) << 3 | others) != 0) return false;
  if (PutAccessList(AFd, entries)) return true;
  // A file system without access lists: the mode alone, which serves the owner through the group.
  ::fremovexattr(AFd, AccessListName);
  return ::fchmod(AFd, plain) == 0;
}

std::string DigestHex(const kx::TBytes& ADigest) { return kx::StringToUtf8(kx::KRLBuffer::BinToHex(ADigest)); }

std::string Sha256Hex(const void* AData, std::size_t ASize) {
  return DigestHex(kx::TDigest::Of(kx::TDigestAlgorithm::SHA256, static_cast<const std::uint8_t*>(AData), ASize));
}

int ReadToEnd(int AFd, kx::TBytes& ABytes, std::size_t ALimit) {
  struct stat info {};
  if (::fstat(AFd, &info) != 0) return errno;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  const bool plain = S_ISREG(info.st_mode);
  if (plain && static_cast<unsigned long long>(info.st_size) > ALimit) return TooMuch;
  ABytes.assign(plain ? std::min(static_cast<std::size_t>(info.st_size), ALimit) + 1 : 65536, 0);
  std::size_t used = 0;
  for (;;) {
    if (used > ALimit) return TooMuch;
    if (used == ABytes.size()) ABytes.resize(std::min(ABytes.size() * 2, ALimit + 1));
    const ssize_t n = ::read(AFd, ABytes.data() + used, ABytes.size() - used);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    used += static_cast<std::size_t>(n);
  }
  ABytes.resize(used);
  return 0;
}

bool ReadPlainFile(const std::string& APath, kx::TBytes& ABytes, std::size_t ALimit, bool AFollow) {
  const int fd = ::open(APath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (AFollow ? 0 : O_NOFOLLOW));
  if (fd < 0) return false;
  struct stat info {};
  const bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ReadToEnd(fd, ABytes, ALimit) == 0;
  ::close(fd);
  return read;
}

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

void RemoveLeftoverUnread(const std::string& APath) {
  const int claimed = kx::ClaimLeftoverToRemove(APath);
  if (claimed < 0) return;
  struct stat info {};
  const bool known = ::fstat(claimed, &info) == 0;
  const bool removed = ::unlink(APath.c_str()) == 0 || errno == ENOENT;
  const int error = errno;
  ::close(claimed);
  if (removed || !known) return;
  static std::set<std::pair<dev_t, ino_t>> told;
  if (!told.emplace(info.st_dev, info.st_ino).second) return;
  const std::string folder = kx::FolderOf(APath).string();
  // Its own user told to wait for a run of his own would wait for ever.
  const std::string act = info.st_uid == ::geteuid()
                              ? "give this user write access to " + folder + " or remove it by hand"
                              : "it goes with the next run of " + UserText(info.st_uid) +
                                    " or of another user who may remove files from " + folder +
                                    ", or remove it by hand";
  Complain(APath + " was left by a run of " + UserText(info.st_uid) + " that ended, and this user may not remove it (" +
           Reason(error) + "): " + act + "; it holds nothing that is still wanted");
}

void FinishLeftovers(const std::string& ATarget) {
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
    // Unmarked names (".NAME.PID.old" of runs before the leftovers were marked among them) prove
    // nothing: another program's hidden file may be so named, and old bytes written back would roll
    // a file back. They are left alone.
    if (!kx::IsLeftoverName(entryName, of, kind)) continue;
    // Ours, beside this target or any other file of the folder (a cron job writing a new OUTPUT
    // name each day); acted on only once no run holds it.
    if (kind == "new" || kind == PartKind) {
      RemoveLeftoverUnread(path);
      continue;
    }
    if (kind != CopyKind) continue;
    // A copy done with that its finisher could not remove (Retire): nothing to resolve.
    if (Retired(path, info)) {
      const int claimed = kx::ClaimLeftover(path);
      if (claimed < 0) continue;
      ::unlink(path.c_str());
      ::close(claimed);
      continue;
    }
    const std::string written = CopiedFile(entryName, of, name);
    if (written.empty()) continue;
    const std::string file = (folderPath / written).string();
    const Resolution resolution = ResolveCopy(path, file);
    // A copy left alone is found again each time the run writes or reads that folder's files (the
    // blob at its lock and at its save): said once a run.
    static std::set<std::pair<dev_t, ino_t>> told;
    if ((resolution != Resolution::Changed && resolution != Resolution::Stuck && resolution != Resolution::Replaced) ||
        !told.emplace(info.st_dev, info.st_ino).second)
      continue;
    if (resolution == Resolution::Replaced)
      Complain(path + " keeps the old contents of a write of " + file + " that a run of " + UserText(info.st_uid) +
               " left unfinished, but " + file + " is another file since, which no run writes them back over: " +
               "remove " + path + ", which no run removes, once nothing is wanted of those old contents");
    else if (resolution == Resolution::Changed)
      Complain(file + " changed after a run that was writing it ended; its old contents are kept in " + path +
               ", not written back over it: once " + file + " holds what it should, remove " + path +
               ", which no run removes");
    else
      Complain(file + " was left half-written by a run that ended; its old contents are in " + path +
               ", which this user cannot write back");
  }
}

kx::TBytes ReadFinished(const std::string& APath, std::size_t ALimit) {
  const kx::TBytes bytes = ReadInput(APath, ALimit);
  if (APath == "-" || IsDescriptorName(APath)) return bytes;
  const fs::path target(FollowLinks(APath));
  struct stat file {};
  if (::stat(target.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return bytes;
  const fs::path folder = FolderOf(target);
  const std::string name = target.filename().string();
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return bytes;
  std::vector<std::string> entries;
  while (const dirent* entry = ::readdir(listing)) entries.push_back(entry->d_name);
  ::closedir(listing);
  for (const std::string& entryName : entries) {
    std::string of;
    std::string kind;
    if (!kx::IsLeftoverName(entryName, of, kind) || kind != CopyKind || CopiedFile(entryName, of, name) != name) continue;
    const std::string path = (folder / entryName).string();
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || Retired(path, info)) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) continue;
    // A write that may have torn the file, whose record cannot tell: nothing of the file is trusted.
    if (fd < 0) {
      const int error = errno;
      Fail("cannot read " + APath + ": a run of " + UserText(info.st_uid) +
           " that wrote it where it stands left a copy of its old contents, " + path +
           ", which this user cannot read (" + Reason(error) +
           "), so whether that write was finished cannot be told; " +
           (info.st_uid == ::geteuid() ? "give this user read access to the copy again, and the next run puts it right"
                                       : "a run of " + UserText(info.st_uid) + " puts it right") +
           ", or remove the copy once the file is known to be whole");
    }
    std::optional<TCopy> copy;
    if (::fstat(fd, &info) == 0) copy = ProvenCopy(fd, info);
    ::close(fd);
    if (!copy || copy->Device != static_cast<unsigned long long>(file.st_dev) ||
        copy->Inode != static_cast<unsigned long long>(file.st_ino) || bytes == copy->New || bytes == copy->Old)
      continue;
    // Torn, and not put right by this user (who may not write the file) or not yet (a run that
    // writes it now, show not waiting): what the last finished write left is the old bytes.
    if (TornWrite(bytes, copy->Old, copy->New)) return copy->Old;
  }
  return bytes;
}

std::optional<std::string> NameOfUser(uid_t AUid) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(AUid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) return found->pw_name;
  return std::nullopt;
}

std::string UserName(uid_t AUid) { return NameOfUser(AUid).value_or("user " + std::to_string(AUid)); }

std::string UserText(uid_t AUid) { return "user " + NameOfUser(AUid).value_or(std::to_string(AUid)); }

namespace {

std::string ProcessRoot() {
  const char* root = std::getenv("HBD_HOST_PROC");
  return root != nullptr && root[0] == '/' ? root : "/proc";
}

}  // namespace

std::optional<std::string> ProcessRecord(const std::string& APath) {
  const int fd = ::open((ProcessRoot() + "/" + APath).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  kx::TBytes bytes;
  const int error = ReadToEnd(fd, bytes, std::size_t{1} << 30);
  ::close(fd);
  if (error != 0) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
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
  const std::string label = APath == "-" ? "standard input" : APath;
  const int fd = APath == "-" ? 0 : ::open(APath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("cannot read " + APath + ": " + Reason(errno));
  kx::TBytes bytes;
  const int error = ReadToEnd(fd, bytes, ALimit);
  if (fd != 0) ::close(fd);
  if (error != 0) ReadFailed(label, error, ALimit);
  return bytes;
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
    fFd = kx::OpenNameless(folder, O_WRONLY | O_CLOEXEC, 0666);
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
