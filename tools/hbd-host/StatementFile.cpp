#include "StatementFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Blob.h"
#include "CommandLine.h"
#include "Files.h"
#include "Output.h"
#include "Signals.h"
#include "core/uCoreFunc.h"
#include "hbd/uMixFuncHBD.h"
#include "platform/crypto/Digest.h"
#include "platform/win/RecycleBin.h"

namespace kx::hbdhost {
namespace {

namespace fs = std::filesystem;

// The bytes AFile needs in AFolder: its size where it is copied there from another file system.
unsigned long long Needed(const fs::path& AFile, const std::string& AFolder) {
  struct stat file {};
  struct stat folder {};
  std::string existing = AFolder;
  // A folder still to be made lies where its parent does.
  if (::stat(existing.c_str(), &folder) != 0) existing = fs::path(AFolder).lexically_normal().parent_path().string();
  if (::stat(AFile.c_str(), &file) != 0 || ::stat(existing.c_str(), &folder) != 0 || file.st_dev == folder.st_dev)
    return 1;
  return static_cast<unsigned long long>(file.st_size) + 1;
}

// The inode flags of APath (FS_IOC_GETFLAGS: FS_IMMUTABLE_FL, FS_APPEND_FL), not following a last
// link; none where the file system keeps none, or the file cannot be opened to ask.
unsigned Flags(const std::string& APath) {
  const int fd = ::open(APath.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return 0;
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = 0;
  ::close(fd);
  return static_cast<unsigned>(flags);
}

// Whether this process may rename or remove files of others in a sticky folder (CAP_FOWNER).
bool OwnsAnyFile() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

// What keeps AFile from being taken out of its folder, beyond the folder's write permission: the
// file immutable or append-only, the folder append-only (an immutable one is not writable), or the
// folder sticky (as /tmp) with neither it nor the file this user's. Folders a statement is moved
// into need none of this: a file is put in under a free name, never in place of one, and a folder
// that is append-only takes new names.
std::string TakeOutTrouble(const fs::path& AFile) {
  const std::string folder = kx::FolderOf(AFile).string();
  struct stat file {};
  struct stat parent {};
  if (::lstat(AFile.c_str(), &file) != 0 || ::stat(folder.c_str(), &parent) != 0) return {};
  const unsigned flags = S_ISLNK(file.st_mode) ? 0 : Flags(AFile.string());
  if ((flags & FS_IMMUTABLE_FL) != 0)
    return AFile.string() + ": it is immutable (chattr +i): nobody may rename or remove it";
  if ((flags & FS_APPEND_FL) != 0)
    return AFile.string() + ": it is append-only (chattr +a): nobody may rename or remove it";
  if ((Flags(folder) & FS_APPEND_FL) != 0)
    return folder + ": it is append-only (chattr +a): no file may be renamed out of it or removed";
  const uid_t user = ::geteuid();
  if ((parent.st_mode & S_ISVTX) != 0 && file.st_uid != user && parent.st_uid != user && !OwnsAnyFile())
    return folder + ": it is sticky (chmod +t, as /tmp) and neither it nor " + AFile.filename().string() +
           " is this user's: only their owners may rename or remove the file";
  if (kx::LinkRefused(AFile))
    return AFile.string() + ": it is " + UserText(file.st_uid) +
           "'s, and this user may not write it; a move on this file system is a link and an unlink, and the "
           "system refuses this user a link of such a file (fs.protected_hardlinks)";
  return {};
}

// What the host sees standing in the way of AAction for AFile, before it is tried or after it
// failed; empty when it sees nothing. AFolder: the folder to move into, AImport the import folder.
std::string Obstacle(int AAction, const fs::path& AFile, const std::string& AFolder, const std::string& AImport) {
  // Taking the file out of its folder needs that folder written as much as the target does.
  const std::string source = kx::FolderOf(AFile).string();
  std::string trouble;
  if (AAction == MoveAction) {
    if (AFolder.empty()) return "no folder to move it into is set (config --move-to)";
    if (AFolder.front() != '/') return "the folder to move it into, " + AFolder + ", is not an absolute path";
    if (kx::HBDFolderFault(kx::Utf8ToString(AFolder)) == kx::THBDFolderFault::Control)
      return "the folder to move it into, " + AFolder + ", holds a control character (" + FolderControl(AFolder) +
             "), which no transfer takes";
    if (kx::HBDSameFolder(AFolder, source) || kx::HBDSameFolder(AFolder, AImport))
      return "that is the folder it is read from; name another with 'hbd-host config --move-to DIR'";
    const fs::path folder = fs::path(AFolder).lexically_normal();
    const fs::path named = folder.has_filename() ? folder : folder.parent_path();
    struct stat info {};
    // One level is made when missing: its parent must take it.
    const bool makeable = ::stat(named.c_str(), &info) != 0 && errno == ENOENT &&
                          ::stat(named.parent_path().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    trouble = FolderTrouble(makeable ? named.parent_path().string() : AFolder, Needed(AFile, AFolder));
    if (!trouble.empty() && makeable && trouble.find(": ") != std::string::npos)
      trouble = "cannot make " + named.string() + ": " + trouble.substr(trouble.rfind(": ") + 2);
  } else {
    const fs::path trash(kx::RecycleBinFolder());
    if (trash.empty())
      return "no home folder is known to hold one (HOME is not set, the user database names none for this user, "
             "and XDG_DATA_HOME is not an absolute path)";
    // The trash is made only inside a folder that is there, never a home folder that is not.
    const std::string root = kx::RecycleBinRoot();
    struct stat rootInfo {};
    if (::stat(root.c_str(), &rootInfo) != 0 || !S_ISDIR(rootInfo.st_mode))
      return "it would be made in " + root + " (" +
             (root + "/.local/share/Trash" == trash.string() ? "HOME" : "the folder XDG_DATA_HOME lies in") +
             "), which is not there; that folder is the system's to make";
    // The trash's two folders, or the folder they would be made in where they are missing.
    for (const fs::path& part : {trash / "files", trash / "info"}) {
      fs::path there = part;
      struct stat info {};
      while (there.has_relative_path() && ::stat(there.c_str(), &info) != 0 && errno == ENOENT)
        there = there.parent_path();
      trouble = FolderTrouble(there.string(), part.filename() == "files" ? Needed(AFile, there.string()) : 1);
      if (!trouble.empty()) break;
    }
  }
  if (trouble.empty()) trouble = FolderTrouble(source);
  if (trouble.empty()) trouble = TakeOutTrouble(AFile);
  return trouble;
}

// The words for AAction that cannot be done for AFile (ADone: it was tried), and why.
std::string WhyNot(int AAction, const std::string& AFolder, bool ADone, const std::string& AWhy) {
  const std::string why = AWhy.empty() ? "" : ": " + AWhy;
  if (AAction == MoveAction)
    return std::string("it cannot be moved into ") + (AFolder.empty() ? "a folder" : AFolder) + why;
  const std::string trash = kx::RecycleBinFolder();
  // Without a home folder there is no trash to name: the line says what is missing instead.
  if (trash.empty()) return std::string(ADone ? "it did not go" : "it cannot go") + " to the trash" + why;
  return "the trash " + trash + (ADone ? " did not take it" : " cannot take it") + why;
}

// Why AAction could not be done for AFile: what the host sees in the way, else the cause AError.
std::string WhyNotDone(int AAction, const fs::path& AFile, const std::string& AFolder, const std::string& AImport,
                       int AError) {
  std::string trouble = Obstacle(AAction, AFile, AFolder, AImport);
  if (trouble.empty() && AError != 0) trouble = Reason(AError);
  if (AAction == MoveAction && (AFolder.empty() || AFolder.front() != '/')) return trouble;
  return WhyNot(AAction, AFolder, true, trouble);
}

// Moves AFile (AIdentity) into AFolder under a free name; the name taken, or empty (errno says why).
// AName: the name it goes in under, its own by default.
std::string MoveInto(const fs::path& AFile, const kx::TFileIdentity& AIdentity, const std::string& AFolder,
                     const std::string& AName = {}) {
  if (AFolder.empty() || AFolder.front() != '/') {
    errno = 0;
    return {};
  }
  // One level only, as the dialog's setting asks: a folder whose parent is missing is not made.
  struct stat info {};
  if (::stat(AFolder.c_str(), &info) != 0) ::mkdir(AFolder.c_str(), 0777);
  kx::TFreeNameMove steps;
  const std::string name = AName.empty() ? AFile.filename().string() : AName;
  // The numbers go on as far as names are taken: a default file moved every few minutes takes its
  // name ten thousand times within weeks.
  steps.NameFor = [&](int ANumber) {
    return ANumber < std::numeric_limits<int>::max() ? kx::NumberedName(name, ANumber) : std::string();
  };
  std::string chosen;
  if (kx::MoveFileToFreeName(AFile, AFolder, steps, &AIdentity, chosen)) return chosen;
  return {};
}

std::string ImportFolder(const kx::TKxParameters& AParams) {
  return kx::StringToUtf8(kx::TrimPath(AParams.ParamAsString(u"ImportPath", u"")));
}

// The whole of what AFd holds now, read from its start; false when it cannot be read, or changed
// while it was (its state AInfo before the reading).
bool ReadWhole(int AFd, kx::TBytes& ABytes, struct stat& AInfo) {
  if (::fstat(AFd, &AInfo) != 0 || !S_ISREG(AInfo.st_mode)) return false;
  if (::lseek(AFd, 0, SEEK_SET) != 0 || ReadToEnd(AFd, ABytes, std::size_t{1} << 40) != 0) return false;
  struct stat after {};
  return ::fstat(AFd, &after) == 0 && after.st_size == AInfo.st_size && after.st_mtim.tv_sec == AInfo.st_mtim.tv_sec &&
         after.st_mtim.tv_nsec == AInfo.st_mtim.tv_nsec && after.st_ctim.tv_sec == AInfo.st_ctim.tv_sec &&
         after.st_ctim.tv_nsec == AInfo.st_ctim.tv_nsec;
}

kx::TFileIdentity IdentityOfInfo(const struct stat& AInfo) {
  return {static_cast<unsigned long long>(AInfo.st_dev), static_cast<unsigned long long>(AInfo.st_ino),
          kx::TFileState{static_cast<long long>(AInfo.st_size), static_cast<long long>(AInfo.st_mtim.tv_sec),
                         AInfo.st_mtim.tv_nsec, static_cast<long long>(AInfo.st_ctim.tv_sec), AInfo.st_ctim.tv_nsec},
          {}};
}

// The entries of AFolder ("." and ".." left out); none when it cannot be listed.
std::vector<std::string> Entries(const std::string& AFolder, int* AError = nullptr) {
  std::vector<std::string> names;
  DIR* folder = ::opendir(AFolder.c_str());
  if (AError != nullptr) *AError = folder == nullptr ? errno : 0;
  if (folder == nullptr) return names;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(folder);
  return names;
}

// The whole of the plain file APath, for a comparison with bytes or a digest known; false when it
// cannot be read. Bytes that match are the bytes, whatever the file's times or links did while
// they were read (a chmod, an ln, a FUSE mount that tells its attributes late): only a match
// proves, and nothing but the bytes is asked.
bool ContentOf(const std::string& APath, kx::TBytes& ABytes) {
  return ReadPlainFile(APath, ABytes, std::size_t{1} << 40, false);
}

// Whether AFolder holds a plain file of AInfo's size whose bytes are ABytes; nothing where it cannot
// be told (a file of that size this user may not read: another user's copy; a folder this user may
// put files into but not list, mode 300).
std::optional<bool> HoldsCopy(const std::string& AFolder, const struct stat& AInfo, const kx::TBytes& ABytes) {
  int error = 0;
  const std::vector<std::string> names = Entries(AFolder, &error);
  bool unread = error != 0 && error != ENOENT;
  for (const std::string& name : names) {
    const std::string path = (fs::path(AFolder) / name).string();
    struct stat info {};
    kx::TBytes bytes;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != AInfo.st_size ||
        (info.st_dev == AInfo.st_dev && info.st_ino == AInfo.st_ino))
      continue;
    if (ContentOf(path, bytes)) {
      if (bytes == ABytes) return true;
    } else if (errno == EACCES || errno == EPERM) {
      unread = true;
    }
  }
  return unread ? std::nullopt : std::optional<bool>(false);
}

// Why a copy in AFolder that HoldsCopy could not tell may be there: for the line of a statement
// moved there again under a free name.
std::string UntoldCopyIn(const std::string& AFolder) {
  int error = 0;
  Entries(AFolder, &error);
  return error != 0 ? AFolder + " cannot be listed by this user (" + Reason(error) + "), and may hold its copy"
                    : AFolder + " holds a file of its size that this user cannot read, which may be its copy";
}

// A trash record is reserved just before its file goes in, and held by its maker meanwhile: one
// without its file that no process holds was left by a run killed in between, or is another
// program's that is putting its file in (which does not hold it): one older than this is left.
constexpr std::time_t RecordLeft = 10;


// A delivery's record (see the header): "KEY=VALUE" lines, a value's backslashes and line breaks
// escaped, "end" once whole, "delivered" once OUTPUT is named.
constexpr const char* DeliveryKind = "deliver";
// A record of another user's delivery that this user's run finished (or found finished), renamed so
// (".NAME.PID.kx-delivered"), its owner's and its lines kept: its owner's next run tells which OUTPUT
// holds the statement (its caller never learnt of it; the same OUTPUT ends that run with status 0)
// and removes it; the runs of other users leave it, as nothing of it is left to do.
constexpr const char* FinishedKind = "delivered";
constexpr const char* UnmovedMark = "unmoved";
// Appended as the last act of a run that ends with status 0 with its move or delete still to do:
// its caller was told of OUTPUT, so no later run tells it again (a record without it is untold).
constexpr const char* ToldMark = "told";

std::string Escaped(const std::string& AText) {
  std::string text;
  for (const char c : AText) {
    if (c == '\\')
      text += "\\\\";
    else if (c == '\n')
      text += "\\n";
    else
      text += c;
  }
  return text;
}

std::string Unescaped(const std::string& AText) {
  std::string text;
  for (std::size_t i = 0; i < AText.size(); ++i) {
    if (AText[i] != '\\' || i + 1 == AText.size()) {
      text += AText[i];
      continue;
    }
    text += AText[++i] == 'n' ? '\n' : AText[i];
  }
  return text;
}

// The size and SHA-256 of ABytes, as a record holds them.
std::string ContentMark(const kx::TBytes& ABytes) { return std::to_string(ABytes.size()) + ":" + Sha256Hex(ABytes.data(), ABytes.size()); }

std::string FileMark(unsigned long long ADevice, unsigned long long AInode) {
  return std::to_string(ADevice) + ":" + std::to_string(AInode);
}

// The blob a record names its run by: its path, absolute, with its links resolved. Not its device
// and inode: every save of a blob replaces the file, and with it its number.
std::string BlobMark(const std::string& ABlob) {
  std::error_code error;
  const fs::path path = fs::weakly_canonical(fs::absolute(ABlob, error), error);
  return error ? ABlob : path.string();
}

// The size and modification time of a state, for a statement the run could not hold.
std::string StateMark(const kx::TFileState& AState) {
  return std::to_string(AState.Size) + ":" + std::to_string(AState.ModifiedSeconds) + ":" +
         std::to_string(AState.ModifiedNanoseconds);
}

struct TRecord {
  bool Whole = false;
  bool Delivered = false;
  // Its run tried the move or delete and it failed: the run did not end early.
  bool Unmoved = false;
  // Its caller was told of OUTPUT (see ToldMark).
  bool Told = false;
  std::map<std::string, std::string> Values;
  std::string Value(const std::string& AKey) const {
    const auto found = Values.find(AKey);
    return found == Values.end() ? std::string() : found->second;
  }
};

TRecord ParseRecord(const kx::TBytes& ABytes) {
  TRecord record;
  std::string line;
  for (const std::uint8_t b : ABytes) {
    if (b != '\n') {
      line += static_cast<char>(b);
      continue;
    }
    if (line == "end") {
      record.Whole = true;
    } else if (line == "delivered") {
      record.Delivered = record.Whole;
    } else if (line == UnmovedMark) {
      record.Unmoved = record.Delivered;
    } else if (line == ToldMark) {
      record.Told = record.Delivered;
    } else if (!record.Whole) {
      const std::size_t equals = line.find('=');
      if (equals != std::string::npos) record.Values[line.substr(0, equals)] = Unescaped(line.substr(equals + 1));
    }
    line.clear();
  }
  return record;
}

// Whether ARecord was made by a run of the blob ABlob, which alone tells its caller of it and
// removes it; one that names no blob (an older run's) is any blob's of its user.
bool Mine(const TRecord& ARecord, const std::string& ABlob) {
  const std::string blob = ARecord.Value("blob");
  return blob.empty() || blob == BlobMark(ABlob);
}

// Marks compare without regard to case: records of earlier runs hold their digests in capitals.
bool SameMark(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(A[i])) != std::tolower(static_cast<unsigned char>(B[i]))) return false;
  return true;
}

// Whether the OUTPUT a record names still holds what its run wrote there, as that run named it;
// nothing where this user cannot tell (another user's OUTPUT, which it may not read: a umask 077).
// AOwn: the record is this user's, whose write in place a kill cut is put back first (its bytes
// are not those written); another user's OUTPUT is only looked at, never changed.
std::optional<bool> OutputAsRecorded(const TRecord& ARecord, bool AOwn) {
  const std::string output = ARecord.Value("output");
  const std::string file = ARecord.Value("output-file");
  if (output.empty() || file.empty()) return false;
  if (AOwn) FinishLeftovers(output);
  struct stat info {};
  if (::stat(output.c_str(), &info) != 0)
    return errno == EACCES || errno == EPERM ? std::nullopt : std::optional<bool>(false);
  if (FileMark(info.st_dev, info.st_ino) != file) return false;
  if (::faccessat(AT_FDCWD, output.c_str(), R_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM))
    return std::nullopt;
  kx::TBytes bytes;
  return ContentOf(output, bytes) && SameMark(ContentMark(bytes), ARecord.Value("output-content"));
}

// What proves a file by its content (kx::TFileIdentity::Content): the SHA-256 of all that it holds
// is ADigest (hex).
std::function<bool(int)> ContentProof(const std::string& ADigest) {
  return [ADigest](int AFd) {
    kx::TBytes bytes;
    return ReadToEnd(AFd, bytes, std::size_t{1} << 40) == 0 && SameMark(Sha256Hex(bytes.data(), bytes.size()), ADigest);
  };
}

// Whether the bytes ABytes are those ARecord recorded of its statement (its SHA-256, or its size
// and SHA-256); nothing where it recorded only a state.
std::optional<bool> RecordedContent(const TRecord& ARecord, const kx::TBytes& ABytes) {
  const std::string recordedDigest = ARecord.Value("statement-digest");
  const std::string recordedContent = ARecord.Value("statement-content");
  if (!recordedDigest.empty()) return SameMark(Sha256Hex(ABytes.data(), ABytes.size()), recordedDigest);
  if (!recordedContent.empty()) return SameMark(ContentMark(ABytes), recordedContent);
  return std::nullopt;
}

// Whether APath is the statement ARecord names: its device and inode, and the content it recorded
// (the state where it could record no content); its identity now in ANow. Its change time and its
// links are not asked: a chmod, an ln, or a file system that refreshes them late changes them, and
// none of that makes it another statement. Nothing where it is that file but its bytes cannot be
// read (a sync's chmod 000 for a moment, another user's umask): what cannot be read proves nothing,
// neither that it is the statement nor that it is not.
std::optional<bool> IsRecordedStatement(const std::string& APath, const TRecord& ARecord, kx::TFileIdentity& ANow) {
  if (!kx::IdentityOf(APath, ANow) || !ANow.State || FileMark(ANow.Device, ANow.Inode) != ARecord.Value("statement-file"))
    return false;
  kx::TBytes content;
  if (ARecord.Value("statement-digest").empty() && ARecord.Value("statement-content").empty())
    return StateMark(*ANow.State) == ARecord.Value("statement-state");
  if (!ContentOf(APath, content)) return std::nullopt;
  const bool proved = *RecordedContent(ARecord, content);
  // The move that finishes it is bound to that content, not to the times it has now.
  if (proved && !ARecord.Value("statement-digest").empty())
    ANow.Content = ContentProof(ARecord.Value("statement-digest"));
  return proved;
}

// The folder AAction puts statements into: AMoveTo, or the trash's files; empty when none.
std::string TargetOf(int AAction, const std::string& AMoveTo) {
  if (AAction == MoveAction) return AMoveTo;
  const std::string trash = kx::RecycleBinFolder();
  return AAction != DeleteAction || trash.empty() ? std::string() : trash + "/files";
}

// A copy not named yet where a killed run moved a statement (a file system without files that have
// no name): the move did not take place.
void DropCopies(const std::string& ATarget) {
  if (ATarget.empty()) return;
  for (const std::string& name : Entries(ATarget)) {
    std::string of;
    std::string kind;
    if (!kx::IsLeftoverName(name, of, kind) || kind != "copy") continue;
    RemoveLeftoverUnread((fs::path(ATarget) / name).string());
  }
}

// A record in the trash without its file whose maker is gone: removed before a statement goes into
// the trash, so that the statement finds its name free. Once a run.
void DropTrashRecordsLeft() {
  static bool done = false;
  const std::string trash = kx::RecycleBinFolder();
  if (done || trash.empty()) return;
  done = true;
  const std::string suffix = ".trashinfo";
  const std::time_t now = std::time(nullptr);
  for (const std::string& name : Entries(trash + "/info")) {
    if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
    const std::string record = trash + "/info/" + name;
    const std::string file = trash + "/files/" + name.substr(0, name.size() - suffix.size());
    struct stat info {};
    if (::lstat(record.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || now - info.st_mtim.tv_sec < RecordLeft ||
        kx::LeftoverHeld(record))
      continue;
    if (::lstat(file.c_str(), &info) != 0 && errno == ENOENT) ::unlink(record.c_str());
  }
}

// The statement a record speaks for, where it is still the file and content recorded: under its
// name, or taken aside by a move to another file system (AsideOf).
struct TProof {
  std::string Path;
  kx::TFileIdentity Now;
  bool Aside = false;
};

// What a record's statement is found to be: the file and content recorded (Proved), that file
// whose bytes this user cannot read now (Unreadable), another file or other content under its
// name (Other), or nothing under its name nor aside (Absent).
enum class TFound { Proved, Unreadable, Other, Absent };

std::string AsideOf(const std::string& AFolder, const TRecord& ARecord);

// The one proof of a record's statement (see the header), into AProof (the path looked at).
TFound Prove(const std::string& AFolder, const TRecord& ARecord, TProof& AProof) {
  const std::string name = ARecord.Value("statement");
  const std::string named = (fs::path(AFolder) / name).string();
  for (const std::string& path : {named, AsideOf(AFolder, ARecord)}) {
    if (path.empty() || (path == named && name.empty())) continue;
    AProof = {path, {}, path != named};
    const std::optional<bool> proved = IsRecordedStatement(path, ARecord, AProof.Now);
    if (!proved) return TFound::Unreadable;
    if (*proved) return TFound::Proved;
  }
  AProof = {named, {}, false};
  struct stat info {};
  return !name.empty() && ::lstat(named.c_str(), &info) == 0 ? TFound::Other : TFound::Absent;
}

// Whether ATarget holds the statement ARecord names, moved there by its run (which ended before it
// could say so), or by anyone: the file itself, or a file with the content recorded; nothing where
// a file there that may be it cannot be read by this user. A record that holds no content (a state
// alone) cannot prove the contrary, and counts as moved.
std::optional<bool> MovedInto(const std::string& ATarget, const TRecord& ARecord) {
  if (ARecord.Value("statement-digest").empty() && ARecord.Value("statement-content").empty()) return true;
  long long size = -1;
  const std::string sized = !ARecord.Value("statement-size").empty() ? ARecord.Value("statement-size")
                                                                      : ARecord.Value("statement-content");
  try {
    if (!sized.empty()) size = std::stoll(sized.substr(0, sized.find(':')));
  } catch (const std::exception&) {
  }
  bool unread = false;
  for (const std::string& name : Entries(ATarget)) {
    const std::string path = (fs::path(ATarget) / name).string();
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (FileMark(info.st_dev, info.st_ino) == ARecord.Value("statement-file")) return true;
    if (size >= 0 && info.st_size != size) continue;
    kx::TBytes bytes;
    if (!ContentOf(path, bytes))
      unread = unread || errno == EACCES || errno == EPERM;
    else if (RecordedContent(ARecord, bytes) == true)
      return true;
  }
  return unread ? std::nullopt : std::optional<bool>(false);
}

// The name under which AFolder holds the file AFile already (a link and unlink that a kill cut
// between the two: the move is done but for the old name's removal); empty when it holds none.
std::string LinkIn(const std::string& AFolder, const kx::TFileIdentity& AFile) {
  if (AFolder.empty()) return {};
  for (const std::string& name : Entries(AFolder)) {
    struct stat info {};
    if (::lstat((fs::path(AFolder) / name).c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<unsigned long long>(info.st_dev) == AFile.Device &&
        static_cast<unsigned long long>(info.st_ino) == AFile.Inode)
      return name;
  }
  return {};
}

// Removes the name APath where it still stands for the file AFile.
bool UnlinkNameOf(const std::string& APath, const kx::TFileIdentity& AFile) {
  struct stat info {};
  if (::lstat(APath.c_str(), &info) != 0) return false;
  if (static_cast<unsigned long long>(info.st_dev) != AFile.Device ||
      static_cast<unsigned long long>(info.st_ino) != AFile.Inode) {
    errno = ESTALE;
    return false;
  }
  return ::unlink(APath.c_str()) == 0;
}

// The aside names (".NAME.PID.kx-gone") of AFolder that stand for the file AFile while it is under
// its own name too: a rename into the aside name done as a link and unlink that a kill cut. They are
// only names, and go, so that no later run takes one for a statement taken aside.
void DropAsideNames(const std::string& AFolder, const kx::TFileIdentity& AFile) {
  for (const std::string& name : Entries(AFolder)) {
    std::string of;
    std::string kind;
    if (!kx::IsLeftoverName(name, of, kind) || kind != "gone") continue;
    const std::string path = (fs::path(AFolder) / name).string();
    const int claimed = kx::ClaimLeftover(path);
    if (claimed < 0) continue;
    UnlinkNameOf(path, AFile);
    ::close(claimed);
  }
}

// Whether the leftover AEntry names the file AName, its name cut or not (as NameWithin cuts it).
bool LeftoverOf(const std::string& AEntry, const std::string& AOf, const std::string& AName) {
  if (!kx::LeftoverNameCut(AEntry)) return AOf == AName;
  return AEntry == kx::NameWithin(".", AName, AEntry.substr(1 + AOf.size()));
}

// Whether the record APath cannot be read by this user (another's, made by a run under a narrow
// umask before records were shared): a delivery it cannot rule out.
bool Unreadable(const std::string& APath) {
  // An empty one tells all the same: its run named no OUTPUT (FinishDeliveries).
  struct stat info {};
  if (::lstat(APath.c_str(), &info) == 0 && info.st_size == 0) return false;
  const int fd = ::open(APath.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  return fd < 0 && (errno == EACCES || errno == EPERM);
}

// The whole records of deliveries in AFolder, by the statement file each names ("DEVICE:INODE");
// in AUnread, the records this user cannot read.
std::vector<std::string> RecordedStatements(const std::string& AFolder, std::vector<std::string>& AUnread) {
  std::vector<std::string> files;
  for (const std::string& name : Entries(AFolder)) {
    std::string of;
    std::string kind;
    if (!kx::IsLeftoverName(name, of, kind) || kind != DeliveryKind) continue;
    const std::string path = (fs::path(AFolder) / name).string();
    kx::TBytes bytes;
    if (!ContentOf(path, bytes)) {
      if (Unreadable(path)) AUnread.push_back(name);
      continue;
    }
    const TRecord record = ParseRecord(bytes);
    if (record.Whole) files.push_back(record.Value("statement-file"));
  }
  return files;
}

// The statement ARecord names taken aside in AFolder by a move to another file system that a kill
// cut (".NAME.PID.kx-gone"): its path, or empty.
std::string AsideOf(const std::string& AFolder, const TRecord& ARecord) {
  for (const std::string& name : Entries(AFolder)) {
    std::string of;
    std::string kind;
    if (!kx::IsLeftoverName(name, of, kind) || kind != "gone") continue;
    const std::string path = (fs::path(AFolder) / name).string();
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        FileMark(info.st_dev, info.st_ino) == ARecord.Value("statement-file"))
      return path;
  }
  return {};
}

// Moves or deletes the statement AProof proves as a record says (AAction, AMoveTo, into ATarget;
// AName its name, AStatement its path in its folder); the name it took in AChosen. False, errno
// set, where it is not done (ESTALE: the file is not as proved). A statement taken aside whose
// whole copy cannot be proved in ATarget (a file of its size there that this user cannot read:
// another user's copy, or one made of a file moved at mode 000) is moved again under a free name
// (AAgain), rather than left to stall the folder: an extra copy in the archive delivers nothing.
bool FinishMove(const TProof& AProof, int AAction, const std::string& AMoveTo, const std::string& ATarget,
                const std::string& AName, const std::string& AStatement, std::string& AChosen, bool& AAgain) {
  AAgain = false;
  const std::string folder = kx::FolderOf(AProof.Path).string();
  if (!AProof.Aside) {
    DropAsideNames(folder, AProof.Now);
    // The target holds it already: the move was done as a link and an unlink, and a kill came
    // between the two; the old name's removal finishes it.
    const std::string linked = LinkIn(ATarget, AProof.Now);
    if (!linked.empty()) {
      AChosen = linked;
      return UnlinkNameOf(AProof.Path, AProof.Now);
    }
    if (AAction == MoveAction) return !(AChosen = MoveInto(AProof.Path, AProof.Now, AMoveTo)).empty();
    return kx::MoveToRecycleBin(kx::Utf8ToString(AProof.Path), &AProof.Now, &AChosen);
  }
  // Its copy may be named already: the move is finished by the aside file's removal.
  struct stat info {};
  kx::TBytes content;
  const std::optional<bool> copied =
      !ATarget.empty() && ::lstat(AProof.Path.c_str(), &info) == 0 && ContentOf(AProof.Path, content)
          ? HoldsCopy(ATarget, info, content)
          : false;
  if (copied == true) return ::unlink(AProof.Path.c_str()) == 0;
  AAgain = !copied;
  if (AAction == MoveAction) return !(AChosen = MoveInto(AProof.Path, AProof.Now, AMoveTo, AName)).empty();
  return kx::MoveToRecycleBin(kx::Utf8ToString(AProof.Path), &AProof.Now, &AChosen, &AStatement);
}

// The record files whose statement this run could not move or delete, or another user's it does not
// follow, with that statement's file: told once, and not delivered again.
std::vector<std::pair<std::string, kx::TFileIdentity>> gKept;

// The records this user could not tell, told once a run.
std::vector<std::string> gUnreadTold;

// A record of another user's delivery, ARecord (named AName, for the statement file AOf as its name
// gives it, of AInfo) in AFolder, that this user cannot tell (AWhy: "cannot be read by this user
// (…)", or what of it cannot be looked at): it may prove the delivery of the statement under that
// name, which is not received again while it stands (into AKept).
void KeepUnread(const std::string& AFolder, const std::string& AName, const std::string& AOf, const std::string& ARecord,
                const struct stat& AInfo, const std::string& AWhy, std::vector<kx::TFileIdentity>& AKept) {
  std::string statements;
  for (const std::string& entry : Entries(AFolder)) {
    if (entry.front() == '.' || !LeftoverOf(AName, AOf, entry)) continue;
    const std::string statement = (fs::path(AFolder) / entry).string();
    kx::TFileIdentity identity;
    if (!kx::IdentityOf(statement, identity)) continue;
    AKept.push_back(identity);
    statements += (statements.empty() ? "" : ", ") + statement;
  }
  const std::string recordFile = FileMark(AInfo.st_dev, AInfo.st_ino);
  if (std::find(gUnreadTold.begin(), gUnreadTold.end(), recordFile) != gUnreadTold.end()) return;
  gUnreadTold.push_back(recordFile);
  Complain("the record " + ARecord + " of a delivery by a run of " + UserText(AInfo.st_uid) +
           ", which ended before it was done, " + AWhy + ": " +
           (statements.empty() ? std::string("the statement it names") : "the statement file " + statements) +
           " may have been received by it, and is not received until " +
           (AInfo.st_uid == ::geteuid() ? std::string("this user may read what it names again")
                                        : "a run of " + UserText(AInfo.st_uid) + " finishes it") +
           ", or the record is removed once that delivery is known to be imported");
}

}  // namespace

TLeftDeliveries FinishTakenStatements(const std::vector<std::string>& AFolders, const kx::TKxParameters& AParams,
                                      const std::string& ABlob) {
  TLeftDeliveries left;
  const int action = AParams.ParamAsInteger(u"StatementFileAfterProcess", 0);
  const bool takes = action == MoveAction || action == DeleteAction;
  const std::string moveTo = kx::StringToUtf8(AParams.ParamAsString(u"StatementFileMoveToDirectory", u""));
  const std::string target = takes ? TargetOf(action, moveTo) : std::string();
  if (action == DeleteAction) DropTrashRecordsLeft();
  // The records of deliveries, in each folder this run gets alone at once: one that another run
  // reads is finished by that run when it holds the folder alone.
  for (const std::string& folder : AFolders) {
    if (folder.empty()) continue;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) FinishDeliveries(folder, AParams, ABlob, left);
    ::close(fd);
  }
  DropCopies(target);
  // A statement taken aside by a killed run that no record speaks for (the record is what tells
  // where it was going, and is finished above): it was delivered, so its move is finished into
  // this run's folder, the aside file removed where its copy is whole there. One of an earlier
  // run (".NAME.gone.PID"), whose number alone tells whether it lives, is removed where its copy
  // is whole, and else left. A run that keeps statements has no folder to finish one into.
  if (!takes) return left;
  for (const std::string& folder : AFolders) {
    if (folder.empty()) continue;
    std::vector<std::string> unread;
    const std::vector<std::string> recorded = RecordedStatements(folder, unread);
    for (const std::string& name : Entries(folder)) {
      const std::string path = (fs::path(folder) / name).string();
      std::string of;
      std::string kind;
      const bool marked = kx::IsLeftoverName(name, of, kind);
      if (marked && kind != "gone") continue;
      const std::size_t gone = name.rfind(".gone.");
      if (!marked && (name.size() < 8 || name.front() != '.' || gone == std::string::npos || gone == 0 ||
                      DeadRunOf(name, name.substr(0, gone + 6), "") == 0))
        continue;
      struct stat info {};
      if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
      if (std::find(recorded.begin(), recorded.end(), FileMark(info.st_dev, info.st_ino)) != recorded.end())
        continue;
      // A record this user cannot read may be the one that speaks for it (said by FinishDeliveries).
      if (marked && std::any_of(unread.begin(), unread.end(), [&](const std::string& ARecord) {
            std::string recordOf;
            std::string recordKind;
            return kx::IsLeftoverName(ARecord, recordOf, recordKind) &&
                   (recordOf == of || (kx::LeftoverNameCut(ARecord) && of.starts_with(recordOf)) ||
                    (kx::LeftoverNameCut(name) && recordOf.starts_with(of)));
          }))
        continue;
      const int claimed = marked ? kx::ClaimLeftover(path) : -1;
      if (marked && claimed < 0) continue;
      // A second name of the file still under its own name (a rename done as a link and an unlink
      // that a kill cut): nothing was taken aside.
      struct stat named {};
      if (marked && ::lstat((fs::path(folder) / of).c_str(), &named) == 0 && named.st_dev == info.st_dev &&
          named.st_ino == info.st_ino) {
        ::unlink(path.c_str());
        ::close(claimed);
        continue;
      }
      kx::TBytes bytes;
      const std::optional<bool> whole = ContentOf(path, bytes) ? HoldsCopy(target, info, bytes) : false;
      if (whole == true) ::unlink(path.c_str());
      if (claimed >= 0) ::close(claimed);
      if (whole == true || !marked) continue;
      // A copy this user cannot read may be the one, or not: moved again under a free name, as a
      // record's is (FinishMove), so that the folder never stalls.
      if (!whole)
        Complain("the statement file " + (fs::path(folder) / of).string() + ", taken aside as " + path +
                 " by a run that ended before it moved it, goes into " + target +
                 " again under a free name: " + UntoldCopyIn(target) + "; an extra copy there delivers nothing twice");
      // Not there yet: moved on, under the name it had, bound to the file found here.
      kx::TFileIdentity identity;
      if (!kx::IdentityOf(path, identity)) continue;
      const std::string original = (fs::path(folder) / of).string();
      if (action == MoveAction)
        MoveInto(path, identity, moveTo, of);
      else
        kx::MoveToRecycleBin(kx::Utf8ToString(path), &identity, nullptr, &original);
    }
  }
  return left;
}

bool FinishDeliveries(const std::string& AFolder, const kx::TKxParameters& AParams, const std::string& ABlob,
                      TLeftDeliveries& ALeft) {
  const std::string ownAction = std::to_string(AParams.ParamAsInteger(u"StatementFileAfterProcess", 0));
  const std::string ownFolder = kx::StringToUtf8(AParams.ParamAsString(u"StatementFileMoveToDirectory", u""));
  bool acted = false;
  for (const std::string& name : Entries(AFolder)) {
    std::string of;
    std::string kind;
    if (!kx::IsLeftoverName(name, of, kind)) continue;
    const std::string path = (fs::path(AFolder) / name).string();
    // A record not named yet (kx::MakeWholeLeftover): its run delivered nothing, which it names
    // only once the record is.
    if (kind == std::string(DeliveryKind) + "part") {
      RemoveLeftoverUnread(path);
      continue;
    }
    if (kind == FinishedKind) {
      TLeftDeliveries::FoundFinished(path, ABlob, ALeft);
      continue;
    }
    if (kind != DeliveryKind) continue;
    struct stat recordInfo {};
    if (::lstat(path.c_str(), &recordInfo) != 0 || !S_ISREG(recordInfo.st_mode)) continue;
    const std::string recordFile = FileMark(recordInfo.st_dev, recordInfo.st_ino);
    bool tried = false;
    for (const auto& [kept, identity] : gKept)
      if (kept == recordFile) {
        ALeft.Kept.push_back(identity);
        tried = true;
      }
    if (tried) {
      acted = true;
      continue;
    }
    const bool own = recordInfo.st_uid == ::geteuid();
    // An empty record (one an older run named before it wrote it) proves that its run named no
    // OUTPUT: the folder is held alone here, so no run that lives is writing it.
    if (!own && recordInfo.st_size == 0) {
      ::unlink(path.c_str());
      continue;
    }
    if (!own && Unreadable(path)) {
      KeepUnread(AFolder, name, of, path, recordInfo, "cannot be read by this user (" + Reason(EACCES) + ")",
                 ALeft.Kept);
      acted = true;
      continue;
    }
    const int claimed = kx::ClaimLeftover(path);
    if (claimed < 0) continue;
    kx::TBytes bytes;
    const TRecord record = ContentOf(path, bytes) ? ParseRecord(bytes) : TRecord{};
    const auto drop = [&] {
      ::unlink(path.c_str());
      ::close(claimed);
    };
    // Cut before its end: the run ended before it delivered anything. Another user's such record
    // proves nothing, and is theirs to remove.
    if (!record.Whole) {
      if (own)
        drop();
      else
        ::close(claimed);
      continue;
    }
    // Nothing was delivered: the run ended before OUTPUT was named, or with a stream not written.
    // Another user's OUTPUT that this user may not read cannot tell.
    const std::optional<bool> outputHolds = OutputAsRecorded(record, own);
    if (!record.Delivered && !outputHolds) {
      ::close(claimed);
      KeepUnread(AFolder, name, of, path, recordInfo,
                 "names its OUTPUT " + record.Value("output") + ", which this user cannot read (" + Reason(EACCES) + ")",
                 ALeft.Kept);
      acted = true;
      continue;
    }
    if (!record.Delivered && !*outputHolds) {
      drop();
      continue;
    }
    // Delivered: the statement is moved or deleted as that run would have, where its name still
    // stands for the file it read with the content it read, or where that run took it aside for a
    // move to another file system; the record's action and folder, not this run's settings, say
    // where it goes, so that a run of any blob that finds it finishes it as its run began it.
    const std::string statement = (fs::path(AFolder) / record.Value("statement")).string();
    TProof proof;
    TFound found = Prove(AFolder, record, proof);
    int action = 0;
    try {
      action = std::stoi(record.Value("action"));
    } catch (const std::exception&) {
    }
    const bool takes = action == MoveAction || action == DeleteAction;
    const std::string moveTo = record.Value("move-to");
    const std::string target = TargetOf(action, moveTo);
    const std::string verb = action == MoveAction ? "move" : "delete";
    // Only the blob's own runs tell its caller and remove its record (see the header).
    const bool mine = own && Mine(record, ABlob);
    // The delivery as a run that tells it sees it: its statement finished (AGone: it had left its
    // name already) or not yet (APending).
    const auto finished = [&](bool AGone, bool APending) {
      return TLeftDeliveries::TFinished{statement,  record.Value("output"), record.Value("output-file"), outputHolds,
                                        record.Unmoved, verb, recordInfo.st_uid, AGone, path, record.Told, APending,
                                        mine};
    };
    // What cannot be read proves nothing: a statement that left its name and that no folder it goes
    // into is known to hold, or one this user cannot read now, may be the statement still (a sync's
    // chmod for a moment, a rename away and back). Its record stays, and nothing of it is received.
    std::optional<bool> moved = true;
    if (takes && found == TFound::Absent) moved = MovedInto(target, record);
    if (takes && (found == TFound::Unreadable || moved != true)) {
      ::close(claimed);
      gKept.emplace_back(recordFile, proof.Now);
      ALeft.Kept.push_back(proof.Now);
      acted = true;
      // Its caller has still to learn of OUTPUT: this run tells it, and the record stays, told.
      if (mine && !record.Told && outputHolds != false && !record.Value("output").empty())
        ALeft.Finished.push_back(finished(false, true));
      const std::string why =
          found == TFound::Unreadable
              ? "cannot be read by this user now (" + Reason(EACCES) +
                    "), so nothing proves that it is still the statement received; give this user read access to it "
                    "again, and the next run " + verb + "s it"
              : std::string("is no longer in its folder, and ") + (target.empty() ? "no folder" : target) +
                    (moved ? " holds no copy of it" : " holds a file that may be it and that this user cannot read") +
                    ", so where it went cannot be told; if it is back, the next run " + verb +
                    "s it, and if it was taken away on purpose, remove the record once its OUTPUT " +
                    record.Value("output") + " is imported";
      Complain("the statement file " + statement + " was received by an earlier run (its record " + path + "), and " +
               why + "; nothing of it is received meanwhile");
      continue;
    }
    if (found != TFound::Proved || !takes) {
      // Its statement left its name (that run moved it and ended before it could say so, or another
      // took it): OUTPUT holds a statement its caller never learnt of.
      if (takes && outputHolds != false && !record.Value("output").empty()) {
        ALeft.Finished.push_back(finished(true, false));
        ALeft.Keep(path, claimed, mine);
        continue;
      }
      drop();
      continue;
    }
    // Another user's record is followed only where it does what this run's settings do: one put
    // into a shared folder by hand must not send statements elsewhere. Its statement was delivered
    // all the same, and is not delivered again while the record stands.
    if (!own && (record.Value("action") != ownAction || (action == MoveAction && !kx::HBDSameFolder(moveTo, ownFolder)))) {
      ::close(claimed);
      // Said once a run, as a move that failed is.
      gKept.emplace_back(recordFile, proof.Now);
      ALeft.Kept.push_back(proof.Now);
      acted = true;
      Complain("the statement file " + statement + " was received by a run of another user, whose record " + path +
               " says to " + (action == MoveAction ? "move it into " + moveTo : std::string("delete it")) +
               ", which this run's settings do not: it stays until a run of a blob with those settings finishes it, "
               "or until a person " +
               (action == MoveAction ? "moves it into " + moveTo : std::string("deletes it")) +
               " by hand and removes the record once what it delivered is imported");
      continue;
    }
    // A move taken aside is held by its own lock while its run lives.
    if (proof.Aside) {
      const int asideClaimed = kx::ClaimLeftover(proof.Path);
      if (asideClaimed < 0) {
        ::close(claimed);
        continue;
      }
      ::close(asideClaimed);
    }
    acted = true;
    DropCopies(target);
    if (action == DeleteAction) DropTrashRecordsLeft();
    std::string chosen;
    bool done = false;
    bool again = false;
    int error = 0;
    // A file whose attributes alone changed since it was proved (a chmod, an ln, a FUSE mount that
    // tells them late) is the statement still: proved again, and the move bound to it as it is now.
    // Only a proof that fails (the file gone, another, other content) makes it no longer the one.
    for (int attempt = 0; attempt < 8 && found == TFound::Proved && !done; ++attempt) {
      if (attempt > 0) found = Prove(AFolder, record, proof);
      if (found != TFound::Proved) break;
      errno = 0;
      done = FinishMove(proof, action, moveTo, target, record.Value("statement"), statement, chosen, again);
      error = errno;
      if (error != ESTALE) break;
    }
    const std::string earlier = record.Unmoved
                                    ? " (received by an earlier run, which could not " + verb + " it then)"
                                    : " (received by an earlier run, which ended before it could " + verb + " it)";
    if (done) {
      Say("moved " + statement +
          (action == MoveAction ? " into " + moveTo : " to the trash " + kx::RecycleBinFolder()) +
          (chosen.empty() || chosen == fs::path(statement).filename().string() ? "" : " as " + chosen) + earlier);
      if (again)
        Complain("the statement file " + statement + " was moved into " + target + " again as " + chosen + ": " +
                 UntoldCopyIn(target) + ", made by its earlier run; an extra copy there delivers nothing twice");
      ALeft.Finished.push_back(finished(false, false));
      ALeft.Keep(path, claimed, mine);
      continue;
    }
    // No longer the statement delivered (another file or other content: none that may be it).
    if (found == TFound::Other || found == TFound::Absent) {
      drop();
      continue;
    }
    Complain("the statement file " + statement + " was received by an earlier run, which " +
             (record.Unmoved ? "could not " + verb + " it then" : "ended before it could " + verb + " it") +
             ", and stays where it is: " +
             (error == ESTALE
                  ? std::string("it kept changing while it was to be ") + (action == MoveAction ? "moved" : "deleted")
                  : found == TFound::Unreadable ? "this user cannot read it now (" + Reason(EACCES) + ")"
                                                : WhyNotDone(action, fs::path(proof.Path), moveTo, "", error)) +
             "; it is not received again until it is " + (action == MoveAction ? "moved" : "deleted"));
    gKept.emplace_back(recordFile, proof.Now);
    ALeft.Kept.push_back(proof.Now);
    ::close(claimed);
  }
  return acted;
}

void TLeftDeliveries::Keep(const std::string& APath, int AClaimed, bool AOwn) {
  // Another user's record goes to its owner's next run: only that run's caller imports its OUTPUT.
  // Where it cannot be renamed (a sticky folder), it goes once said, as this user's own.
  if (!AOwn && ::rename(APath.c_str(), (APath + "ed").c_str()) == 0) {
    ::close(AClaimed);
    return;
  }
  fRecords.emplace_back(APath, AClaimed);
}

void TLeftDeliveries::FoundFinished(const std::string& APath, const std::string& ABlob, TLeftDeliveries& ALeft) {
  struct stat info {};
  if (::lstat(APath.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return;
  const int claimed = kx::ClaimLeftover(APath);
  if (claimed < 0) return;
  kx::TBytes bytes;
  const TRecord record = ContentOf(APath, bytes) ? ParseRecord(bytes) : TRecord{};
  // Another blob's: left for that blob's next run.
  if (!Mine(record, ABlob)) {
    ::close(claimed);
    return;
  }
  const std::string action = record.Value("action");
  const std::string statement = (kx::FolderOf(APath) / record.Value("statement")).string();
  if (record.Whole && !record.Value("output").empty())
    ALeft.Finished.push_back({statement, record.Value("output"), record.Value("output-file"),
                              OutputAsRecorded(record, true), record.Unmoved,
                              action == std::to_string(MoveAction) ? "move" : "delete", info.st_uid, false, APath,
                              record.Told, false, true});
  ALeft.fRecords.emplace_back(APath, claimed);
}

std::optional<TLeftDeliveries::TFinished> TLeftDeliveries::Into(const std::string& AOutput) const {
  struct stat info {};
  if (AOutput.empty() || ::stat(AOutput.c_str(), &info) != 0) return std::nullopt;
  for (const TFinished& finished : Finished)
    if (finished.Mine && !finished.Told && finished.Holds == true &&
        finished.OutputFile == FileMark(info.st_dev, info.st_ino))
      return finished;
  return std::nullopt;
}

void TLeftDeliveries::Told(const TFinished& AFinished, bool AAtTheEnd) {
  if (AFinished.Pending) {
    // Its statement is still to be moved: the record stays, told, so that no later run tells it again.
    if (AAtTheEnd) {
      MarkLastOnSuccess(AFinished.Record, -1, "told\n");
      return;
    }
    const int fd = ::open(AFinished.Record.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    const std::string mark = std::string(ToldMark) + "\n";
    WriteAll(fd, mark.data(), mark.size());
    ::close(fd);
    return;
  }
  if (!AAtTheEnd) return;
  for (auto record = fRecords.begin(); record != fRecords.end(); ++record)
    if (record->first == AFinished.Record) {
      RemoveLastOnSuccess(record->first, record->second);
      fRecords.erase(record);
      return;
    }
}

TLeftDeliveries::TLeftDeliveries(TLeftDeliveries&& AOther) noexcept
    : Kept(std::move(AOther.Kept)), Finished(std::move(AOther.Finished)), fRecords(std::move(AOther.fRecords)) {
  AOther.fRecords.clear();
}

TLeftDeliveries& TLeftDeliveries::operator=(TLeftDeliveries&& AOther) noexcept {
  if (this == &AOther) return *this;
  Drop();
  Kept = std::move(AOther.Kept);
  Finished = std::move(AOther.Finished);
  fRecords = std::move(AOther.fRecords);
  AOther.fRecords.clear();
  return *this;
}

TLeftDeliveries::~TLeftDeliveries() { Drop(); }

void TLeftDeliveries::Drop() {
  for (const auto& [path, fd] : fRecords) {
    ::unlink(path.c_str());
    ::close(fd);
  }
  fRecords.clear();
}

TDeliveryRecord::~TDeliveryRecord() {
  if (fPath.empty()) return;
  if (!fDelivered) Remove();
  if (fFd >= 0) ::close(fFd);
}

void TDeliveryRecord::Make(const std::string& AStatement, const kx::TFileIdentity& AIdentity,
                           const TStatementHeld& AHeld, const TPendingOutput& AOutput, const kx::TBytes& ABytes,
                           const kx::TKxParameters& AParams, const std::string& ABlob) {
  std::string text = "statement=" + Escaped(fs::path(AStatement).filename().string()) + "\n";
  text += "statement-file=" + FileMark(AIdentity.Device, AIdentity.Inode) + "\n";
  text += "blob=" + Escaped(BlobMark(ABlob)) + "\n";
  if (AHeld.Digest() != nullptr && AIdentity.State)
    text += "statement-size=" + std::to_string(AIdentity.State->Size) + "\n";
  if (AHeld.Digest() != nullptr)
    text += "statement-digest=" + DigestHex(*AHeld.Digest()) + "\n";
  else if (AHeld.Bytes() != nullptr)
    text += "statement-content=" + ContentMark(*AHeld.Bytes()) + "\n";
  else if (AIdentity.State)
    text += "statement-state=" + StateMark(*AIdentity.State) + "\n";
  std::string output;
  unsigned long long device = 0;
  unsigned long long inode = 0;
  if (AOutput.Witness(output, device, inode)) {
    text += "output=" + Escaped(output) + "\n";
    text += "output-file=" + FileMark(device, inode) + "\n";
    text += "output-content=" + ContentMark(ABytes) + "\n";
  }
  text += "action=" + std::to_string(AParams.ParamAsInteger(u"StatementFileAfterProcess", 0)) + "\n";
  text += "move-to=" + Escaped(kx::StringToUtf8(AParams.ParamAsString(u"StatementFileMoveToDirectory", u""))) + "\n";
  text += "end\n";
  const std::string folder = kx::FolderOf(AStatement).string();
  TInterruptsHeld held;
  // Whole, and read by every user who may read the statement whatever this user's umask, before it
  // has its name: a run of any of them that finds it must be able to tell the delivery.
  struct stat statement {};
  const bool known = ::stat(AStatement.c_str(), &statement) == 0;
  // A statement that lets nobody but its owner at it now (a sync's chmod 000 for a moment) would
  // leave a record the folder's other users cannot read, whose statement their runs would refuse
  // until its maker's next run: it is read by the folder's group then, where that group may list and
  // enter the folder.
  struct stat folderInfo {};
  if (known && (statement.st_mode & 066) == 0 && ::stat(folder.c_str(), &folderInfo) == 0 &&
      (folderInfo.st_mode & (S_IRGRP | S_IXGRP)) == (S_IRGRP | S_IXGRP)) {
    statement.st_gid = folderInfo.st_gid;
    statement.st_mode |= S_IRGRP;
  }
  fFd = kx::MakeWholeLeftover(
      folder, fs::path(AStatement).filename().string(), DeliveryKind,
      [&](int AFd) {
        if (known) ShareRecord(AFd, AStatement, statement, false);
        return WriteAll(AFd, text.data(), text.size());
      },
      fPath);
  if (fFd < 0) {
    const int error = errno;
    fPath.clear();
    Fail("nothing was received, and the statement file " + AStatement +
         " stays where it is: the record of its delivery cannot be made in " + folder + ": " + Reason(error));
  }
  fSlot = RemoveOnInterrupt(fPath);
}

void TDeliveryRecord::Delivered() {
  if (fPath.empty()) return;
  TInterruptsHeld held;
  fDelivered = true;
  ForgetOnInterrupt(fSlot);
  fSlot = -1;
  // Where this mark cannot be written, OUTPUT as recorded tells (a stream nothing).
  const std::string mark = "delivered\n";
  WriteAll(fFd, mark.data(), mark.size());
}

void TDeliveryRecord::Unmoved() {
  if (fPath.empty() || !fDelivered) return;
  TInterruptsHeld held;
  const std::string mark = std::string(UnmovedMark) + "\n";
  WriteAll(fFd, mark.data(), mark.size());
  // The run ends with status 0 all the same, its caller told of OUTPUT: the record says so then.
  MarkLastOnSuccess(fPath, fFd, "told\n");
}

void TDeliveryRecord::RemoveLast() {
  if (fPath.empty()) return;
  if (!fDelivered) return Remove();
  RemoveLastOnSuccess(fPath, fFd);
  fPath.clear();
  fFd = -1;
}

void TDeliveryRecord::Remove() {
  if (fPath.empty()) return;
  TInterruptsHeld held;
  ForgetOnInterrupt(fSlot);
  fSlot = -1;
  ::unlink(fPath.c_str());
  fPath.clear();
  if (fFd >= 0) ::close(fFd);
  fFd = -1;
}

TStatementHeld::~TStatementHeld() {
  if (fFd >= 0) ::close(fFd);
  for (const int fd : fExpected) ::close(fd);
}

void TStatementHeld::Expect(const std::string& AFile) {
  if (AFile.empty()) return;
  const int fd = ::open(AFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info {};
  if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    fExpected.push_back(fd);
  else if (fd >= 0)
    ::close(fd);
}

void TStatementHeld::Take(const std::string& AFile, const kx::TFileIdentity& AIdentity,
                          const std::optional<kx::TBytes>& ADigest) {
  if (fFd >= 0) return;
  fDigest = ADigest;
  // The file opened before the driver read it, where it is the one it read: its name may be
  // unreadable by now (a chmod after the read changes no byte).
  int fd = -1;
  struct stat info {};
  for (const int expected : fExpected) {
    if (fd < 0 && ::fstat(expected, &info) == 0 && IdentityOfInfo(info) == AIdentity)
      fd = expected;
    else
      ::close(expected);
  }
  fExpected.clear();
  if (fd < 0) fd = ::open(AFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  if (fDigest) {
    // What the driver read is known by its digest: the content decides whenever the file is looked
    // at, whatever its times say by then. Held is the file itself, so that its number goes to no
    // other file while the run lives.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && IdentityOfInfo(info) == AIdentity) {
      fFd = fd;
      return;
    }
    ::close(fd);
    return;
  }
  kx::TBytes bytes;
  // Without a digest only the state the driver saw tells the content read; a state it does not
  // know proves nothing. A write moves the modification time, a change of mode, owner or links
  // (chmod, a hard-link backup) only the change time: with the size and modification time the
  // driver saw, the file holds what it read, whenever such a change came after its read.
  const auto asRead = [&AIdentity](const struct stat& AInfo) {
    const kx::TFileIdentity now = IdentityOfInfo(AInfo);
    return now == AIdentity && now.State && now.State->Size == AIdentity.State->Size &&
           now.State->ModifiedSeconds == AIdentity.State->ModifiedSeconds &&
           now.State->ModifiedNanoseconds == AIdentity.State->ModifiedNanoseconds;
  };
  if (!AIdentity.State || !ReadWhole(fd, bytes, info) || !asRead(info)) {
    ::close(fd);
    return;
  }
  fFd = fd;
  fBytes = std::move(bytes);
}

void TStatementHeld::Compare(int AFd, const kx::TFileIdentity& AIdentity, TLook& ALook) const {
  kx::TBytes now;
  struct stat info {};
  ALook.Found = TFound::Rewritten;
  const bool steady = ReadWhole(AFd, now, info);
  // Bytes that are those read are the statement read, also where the file's times moved while they
  // were read (a touch meanwhile); the move is bound to those bytes too (a copy across file systems
  // must hold them), never to the times, which may move again during it.
  if (fDigest && kx::TDigest::Of(kx::TDigestAlgorithm::SHA256, now.data(), now.size()) == *fDigest &&
      ::fstat(AFd, &info) == 0) {
    ALook.Now = IdentityOfInfo(info);
    ALook.Now.Content = ContentProof(DigestHex(*fDigest));
    ALook.Found = TFound::Same;
    return;
  }
  if (!steady) {
    ALook.Change = "it is being written to";
    return;
  }
  ALook.Now = IdentityOfInfo(info);
  if (!fDigest && now == fBytes) {
    ALook.Found = TFound::Same;
    return;
  }
  // The size read: the bytes held, or the size the driver saw where only their digest is known.
  const long long read = !fDigest ? static_cast<long long>(fBytes.size()) : AIdentity.State ? AIdentity.State->Size : -1;
  const auto size = static_cast<long long>(now.size());
  if (read >= 0 && size != read)
    ALook.Change = "its size is " + std::to_string(size) + " bytes now, " + std::to_string(read) + " when read";
  else
    ALook.Change = read >= 0 ? "its content is other, its size the same" : "its content is other";
}

TStatementHeld::TLook TStatementHeld::Look(const std::string& AFile, const kx::TFileIdentity& AIdentity) const {
  TLook look;
  struct stat named {};
  if (::stat(AFile.c_str(), &named) != 0) return look;
  look.Now = IdentityOfInfo(named);
  look.Found = TFound::Other;
  if (look.Now != AIdentity) return look;
  if (fFd >= 0) {
    // The descriptor keeps the number of the file read: the name stands for that file or another.
    struct stat held {};
    if (::fstat(fFd, &held) != 0 || held.st_dev != named.st_dev || held.st_ino != named.st_ino) return look;
    Compare(fFd, AIdentity, look);
    // A copy across file systems reads it through the descriptor held, whatever its mode says now.
    if (look.Found == TFound::Same) look.Now.Fd = fFd;
    return look;
  }
  if (fDigest) {
    // Not held (it could not be opened when the driver was back): the file under the name now, where
    // it opens as the one read.
    const int fd = ::open(AFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    const bool same = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == named.st_dev &&
                      info.st_ino == named.st_ino;
    if (same) Compare(fd, AIdentity, look);
    if (fd >= 0) ::close(fd);
    if (same) return look;
  }
  // Neither held nor readable: the state read decides.
  if (!AIdentity.State || look.Now.State == AIdentity.State) {
    look.Found = TFound::Same;
    return look;
  }
  look.Found = TFound::Rewritten;
  look.Change = look.Now.State->Size != AIdentity.State->Size
                    ? "its size is " + std::to_string(look.Now.State->Size) + " bytes now, " +
                          std::to_string(AIdentity.State->Size) + " when read"
                    : "its times are others now";
  return look;
}

std::string AfterProcessingTrouble(const std::string& AStatement, const kx::TKxParameters& AParams) {
  const int action = AParams.ParamAsInteger(u"StatementFileAfterProcess", 0);
  if (AStatement.empty() || (action != MoveAction && action != DeleteAction)) return {};
  const std::string folder = kx::StringToUtf8(AParams.ParamAsString(u"StatementFileMoveToDirectory", u""));
  const std::string trouble = Obstacle(action, fs::path(AStatement), folder, ImportFolder(AParams));
  if (trouble.empty()) return {};
  if (action == MoveAction && (folder.empty() || folder.front() != '/')) return trouble;
  return WhyNot(action, folder, false, trouble);
}

String DefaultStatementFile(const kx::TKxParameters& AParams) {
  const String name = kx::Trim(AParams.ParamAsString(u"DefaultImportFileName", u""));
  if (name.empty()) return name;
  return kx::TrimPath(AParams.ParamAsString(u"ImportPath", u"")) + name;
}

bool AfterProcessTakesTheFile(const kx::TKxParameters& AParams) {
  const int action = AParams.ParamAsInteger(u"StatementFileAfterProcess", 0);
  return action == MoveAction || action == DeleteAction;
}

TAfterProcess ManageStatementFile(const std::string& AStatement, const std::optional<kx::TFileIdentity>& AIdentity,
                         const kx::TKxParameters& AParams, const TStatementHeld* AHeld) {
  std::string why;
  int action = 0;
  try {
    action = AParams.ParamAsInteger(u"StatementFileAfterProcess", 0);
    if (action == 0) return TAfterProcess::Done;
    if (action != MoveAction && action != DeleteAction) {
      Complain("the statement file " + AStatement + " stays where it is: the after-processing action " +
               std::to_string(action) + " is none of 0 keep, 1 move, 2 delete");
      return TAfterProcess::Failed;
    }
    if (AStatement.empty()) {
      Complain("the driver did not say which statement file it read, so no file is moved or deleted");
      return TAfterProcess::Failed;
    }
    if (!AIdentity) {
      Complain("the statement file " + AStatement +
               " stays where it is: the driver did not say which file it opened (its device and inode), and a name "
               "alone may stand for another file by now");
      return TAfterProcess::Failed;
    }
    const fs::path file(AStatement);
    const std::string folder = kx::StringToUtf8(AParams.ParamAsString(u"StatementFileMoveToDirectory", u""));
    // The move is bound to the file as it is now where that is the file read with its content:
    // its attributes may have changed since (and may again during the move, which then tries anew).
    TStatementHeld::TLook look;
    kx::TFileIdentity bound = *AIdentity;
    int error = 0;
    kx::TakeDisplaced();
    for (int attempt = 0; attempt < 8; ++attempt) {
      if (AHeld != nullptr) {
        look = AHeld->Look(AStatement, *AIdentity);
        if (look.Found == TStatementHeld::TFound::Same) bound = look.Now;
        // Other content is not the statement received, however alike its times (a rewrite within
        // their granularity keeps them): no move is tried.
        if (look.Found == TStatementHeld::TFound::Rewritten) {
          error = ESTALE;
          break;
        }
      }
      errno = 0;
      if (action == MoveAction) {
        const std::string chosen = MoveInto(file, bound, folder);
        if (!chosen.empty()) {
          Say("moved " + AStatement + " into " + folder +
              (chosen == file.filename().string() ? "" : " as " + chosen + ", a file of its name being there already"));
          return TAfterProcess::Done;
        }
      } else {
        std::string chosen;
        if (kx::MoveToRecycleBin(kx::Utf8ToString(AStatement), &bound, &chosen)) {
          Say("moved " + AStatement + " to the trash " + kx::RecycleBinFolder() +
              (chosen == file.filename().string() ? "" : " as " + chosen));
          return TAfterProcess::Done;
        }
      }
      error = errno;
      if (error != ESTALE || AHeld == nullptr || look.Found != TStatementHeld::TFound::Same) break;
    }
    if (error == ESTALE) {
      if (AHeld != nullptr && look.Found != TStatementHeld::TFound::Rewritten) look = AHeld->Look(AStatement, *AIdentity);
      kx::TFileIdentity now;
      const bool rewritten = AHeld != nullptr ? look.Found == TStatementHeld::TFound::Rewritten ||
                                                    look.Found == TStatementHeld::TFound::Same
                                              : kx::IdentityOf(file, now) && now == *AIdentity;
      if (rewritten) {
        Complain("the statement file " + AStatement + " was written to since it was read (" +
                 (look.Change.empty() ? "its size or times are others now" : look.Change) +
                 "), so it is not the statement received, and stays where it is");
        return TAfterProcess::NotTheFile;
      }
      if (AHeld != nullptr && look.Found == TStatementHeld::TFound::Gone) {
        Complain("the statement file " + AStatement + " is no longer where it was read");
        return TAfterProcess::NotTheFile;
      }
      const std::string displaced = kx::TakeDisplaced();
      Complain("the statement file " + AStatement +
               (displaced.empty()
                    ? " is no longer the file that was read: a newer file of that name arrived meanwhile and stays where it is"
                    : " is no longer the file that was read: a newer file of that name arrived meanwhile, and since yet "
                      "another took the name it stays beside it as " +
                          displaced));
      return TAfterProcess::NotTheFile;
    }
    why = WhyNotDone(action, file, folder, ImportFolder(AParams), error);
  } catch (const std::exception& e) {
    why = e.what();
  }
  struct stat info {};
  if (::lstat(AStatement.c_str(), &info) == 0 || errno != ENOENT) {
    Complain("the statement file " + AStatement + " stays where it is: " + why);
    return TAfterProcess::Failed;
  }
  Complain("the statement file " + AStatement + " is no longer where it was read");
  return TAfterProcess::NotTheFile;
}

}  // namespace kx::hbdhost
