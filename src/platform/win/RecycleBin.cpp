/*
 * Moves a file, link or folder into the user's trash and leaves beside it a record of where it
 * came from and when. The record is made before the file goes in, because making it exclusively is
 * what claims the name. The callbacks in steps pick a numbered name, reserve it and give it back;
 * MoveFileToFreeName is handed them for a rename, and the loop for a folder on another file system
 * calls the same ones itself. Failure is answered by false, with the cause left in errno where one
 * is known.
 */
#include "platform/win/RecycleBin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/rtl/Clock.h"
#include "platform/rtl/DateTime.h"
#include "platform/win/FileMoves.h"
#include "platform/win/MachineFacts.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// Works on the bytes of the UTF-8 text, so a space becomes "%20" and U+010D, the bytes C4 8D,
// becomes "%C4%8D". A line break in a file name becomes "%0A", which keeps the record's Path on
// one line. The bytes must be unsigned here: a negative char would index outside hex.
std::string PercentEncoded(const std::string& APath) {
  static const char* const hex = "0123456789ABCDEF";
  std::string text;
  for (unsigned char c : APath) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      text += static_cast<char>(c);
    } else {
      text += '%';
      text += hex[c >> 4];
      text += hex[c & 15];
    }
  }
  return text;
}

std::string DeletionDate() {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
  DecodeDateTime(Now(), year, month, day, hour, minute, second, millisecond);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
  return text;
}

bool WriteAll(int AFd, const std::string& AText) {
  std::size_t done = 0;
  while (done < AText.size()) {
    // A write may take only part of the text, so the rest is offered again from done; an
    // interrupted call is simply repeated.
    const ssize_t n = ::write(AFd, AText.data() + done, AText.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string RecycleBinFolder() {
  const std::string dataHome = DataFolderPath();
  return dataHome.empty() ? std::string() : dataHome + "/Trash";
}

std::string RecycleBinRoot() {
  const std::string dataHome = DataFolderPath();
  if (dataHome.empty()) return {};
  // The data folder by default lies in the home folder, and is made there.
  const std::string home = HomeFolderPath();
  // The parent alone would be ~/.local, which a new home folder may not have yet; answering the
  // home folder lets both levels be made.
  if (!home.empty() && dataHome == home + "/.local/share") return home;
  return fs::path(dataHome).lexically_normal().parent_path().string();
}

bool MoveToRecycleBin(StringView AFileName) { return MoveToRecycleBin(AFileName, nullptr, nullptr); }

bool MoveToRecycleBin(StringView AFileName, const TFileIdentity* AExpected, std::string* AName,
                      const std::string* AOriginal) {
  std::error_code error;
  const fs::path file = fs::absolute(fs::path(StringToUtf8(AFileName)), error).lexically_normal();
  const fs::path original =
      AOriginal == nullptr ? file : fs::absolute(fs::path(*AOriginal), error).lexically_normal();
  // The link itself is examined, not its target, so a dangling link can be deleted too. A path
  // ending in a slash has no file name and is refused.
  if (error || AFileName.empty() || !fs::exists(fs::symlink_status(file, error)) || !file.has_filename()) return false;
  const std::string folder = RecycleBinFolder();
  if (folder.empty()) return false;
  const fs::path trash(folder);
  // Nothing is made outside a folder that is there (see the header).
  if (!fs::is_directory(RecycleBinRoot(), error)) {
    errno = ENOENT;
    return false;
  }
  fs::create_directories(trash / "files", error);
  if (error) return false;
  fs::create_directories(trash / "info", error);
  if (error) return false;
  // Replaces the mode with 0700 on every call; a failure here does not stop the delete.
  fs::permissions(trash, fs::perms::owner_all, error);

  constexpr std::string_view suffix = ".trashinfo";
  const std::string record = "[Trash Info]\nPath=" + PercentEncoded(original.string()) + "\nDeletionDate=" + DeletionDate() + "\n";
  const auto infoOf = [&](const std::string& AName) { return trash / "info" / (AName + std::string(suffix)); };
  // The record reserved, held until its file is in (see the header).
  struct THeldRecord {
    int Fd = -1;
    // Takes over AFd and closes the one held before, so at most one record is held; Keep(-1) only
    // closes.
    void Keep(int AFd) {
      if (Fd >= 0) ::close(Fd);
      Fd = AFd;
    }
    ~THeldRecord() { Keep(-1); }
  } held;
  TFreeNameMove steps;
  // A long name is cut so that its record's name fits too. The numbers go on as far as names are
  // taken: a trash that holds a name ten thousand times takes it once more.
  steps.NameFor = [&](int ANumber) {
    // The empty name ends the search before the counter could overflow. The suffix's 10 bytes are
    // passed on so that the cut name leaves room for them.
    return ANumber < std::numeric_limits<int>::max()
               ? NumberedName(original.filename().string(), ANumber, suffix.size())
               : std::string();
  };
  // The record is made first and exclusively: it reserves the name against other programs.
  steps.Reserve = [&](const std::string& AName) {
    // A file that has no record still occupies its name; without this check a new record would be
    // paired with that older file.
    if (fs::exists(fs::symlink_status(trash / "files" / AName, error))) return EEXIST;
    const fs::path info = infoOf(AName);
    const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    HoldLeftover(fd);
    const bool written = WriteAll(fd, record);
    // Saved before close and unlink can change errno.
    const int cause = written ? 0 : errno;
    if (written) {
      held.Keep(fd);
      return 0;
    }
    ::close(fd);
    ::unlink(info.c_str());
    return cause != 0 ? cause : EIO;
  };
  steps.Release = [&](const std::string& AName) {
    ::unlink(infoOf(AName).c_str());
    // Closed only after the unlink, so the record is never seen standing without a holder.
    held.Keep(-1);
  };
  std::string chosen;
  if (MoveFileToFreeName(file, trash / "files", steps, AExpected, chosen)) {
    if (AName != nullptr) *AName = chosen;
    return true;
  }
  // A folder on another file system: copied whole, then removed.
  if (errno != EXDEV || !fs::is_directory(fs::symlink_status(file, error))) return false;
  // Reached only for a folder whose rename answered EXDEV. A taken name leads to the next number;
  // any other failure to reserve ends the attempt.
  for (int number = 1;; ++number) {
    const std::string name = steps.NameFor(number);
    if (name.empty()) break;
    const fs::path target = trash / "files" / name;
    const int reserved = steps.Reserve(name);
    if (reserved == EEXIST) continue;
    if (reserved != 0) {
      errno = reserved;
      return false;
    }
    // Links inside the folder are copied as links; otherwise their targets' content would be
    // copied in their place.
    fs::copy(file, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (!error && fs::remove_all(file, error) != static_cast<std::uintmax_t>(-1) && !error) {
      if (AName != nullptr) *AName = name;
      return true;
    }
    fs::remove_all(target, error);
    const int cause = error ? error.value() : EXDEV;
    steps.Release(name);
    // Set last, since the calls in Release may change errno.
    errno = cause;
    return false;
  }
  return false;
}

}  // namespace kx
