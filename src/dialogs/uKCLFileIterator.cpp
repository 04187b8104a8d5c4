/*
 * Walks a folder tree depth first, offering each entry that is not a folder to the query event and
 * then, unless refused, to the add event. Iterate takes the status from idle to active and back,
 * and until it is idle again a second walk is refused, as are changed settings unless the
 * component is loading. Handlers run inside the walk, so one may call Cancel, which every open
 * folder level sees before its next read.
 */
#include "dialogs/uKCLFileIterator.h"

#include <dirent.h>
#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <string>

#include "platform/rtl/Strings.h"
#include "platform/ui/FolderTree.h"

namespace kx {

namespace {

// Closes the folder on every way out of SearchFolder, also when a handler raises.
struct DirCloser {
  void operator()(DIR* ADir) const { closedir(ADir); }
};

TKCLFileInfo FileInfoOf(const struct stat& AStat, const String& AName) {
  TKCLFileInfo info;
  // A file of 5368709120 bytes (5 GiB) gives 1073741824; one of 3 GiB comes out negative.
  info.Size = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(AStat.st_size)));
  std::tm local{};
  const std::time_t mtime = AStat.st_mtime;
  if (localtime_r(&mtime, &local) != nullptr)
    info.Time = PackDosFileTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                local.tm_sec);
  if ((AStat.st_mode & S_IWUSR) == 0) info.Attr |= faFileIteratorReadOnly;
  if (!AName.empty() && AName.front() == u'.') info.Attr |= faFileIteratorHidden;
  return info;
}

}  // namespace

// For 2024-03-15 10:30:44 the date word is 44*512 + 3*32 + 15 = 22639 and the time word 10*2048 +
// 30*32 + 22 = 21462. Second 45 packs the same as 44.
std::int32_t PackDosFileTime(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond) {
  // Years before 1980 cannot be packed: the earliest packable day stands for them.
  if (AYear < 1980) return (1 << 21) | (1 << 16);
  const std::uint32_t date = (static_cast<std::uint32_t>(AYear - 1980) << 9) | (static_cast<std::uint32_t>(AMonth) << 5) |
                             static_cast<std::uint32_t>(ADay);
  const std::uint32_t time = (static_cast<std::uint32_t>(AHour) << 11) | (static_cast<std::uint32_t>(AMinute) << 5) |
                             static_cast<std::uint32_t>(ASecond / 2);
  return static_cast<std::int32_t>((date << 16) | time);
}

TKCLCustFileIterator::TKCLCustFileIterator(TComponent* AOwner) : TComponent(AOwner) {}

void TKCLCustFileIterator::CheckCanChange() const {
  if (!IsIdle() && !ComponentState().Contains(csLoading)) throw EKCLFileIteratorError(SFileIteratorCannotChange);
}

void TKCLCustFileIterator::SetOptions(TKCLFileIteratorOptions AValue) {
  CheckCanChange();
  FOptions = AValue;
}

void TKCLCustFileIterator::SetRootFolder(const String& AValue) {
  CheckCanChange();
  FRootFolder = AValue;
}

void TKCLCustFileIterator::Iterate() {
  if (!IsIdle()) throw EKCLFileIteratorError(SFileIteratorBusy);
  // With nobody to report to, the walk is skipped, OnActivate and OnTerminate included.
  if (!OnAddFile && !OnAddFileQuery) return;
  FStatus = fsActive;
  FWalked.clear();
  try {
    // Inside the try, so OnTerminate follows even when OnActivate raises.
    DoActivate();
    SearchFolder(FRootFolder);
  } catch (...) {
    FWalked.clear();
    FinishWalk();
    throw;
  }
  FWalked.clear();
  FinishWalk();
}

void TKCLCustFileIterator::FinishWalk() {
  try {
    DoTerminate();
  } catch (...) {
    FStatus = fsIdle;
    throw;
  }
  FStatus = fsIdle;
}

void TKCLCustFileIterator::Cancel() {
  // Terminated is not idle: settings stay locked until FinishWalk.
  if (FStatus == fsActive) FStatus = fsTerminated;
}

void TKCLCustFileIterator::SearchFolder(const String& AFolder) {
  String folder = AFolder;
  // Joining adds the delimiter itself. A root of "/" becomes empty here, and opendir is given "/"
  // instead.
  if (!folder.empty() && folder.back() == u'/') folder.pop_back();
  const std::string folderUtf8 = StringToUtf8(folder);
  std::unique_ptr<DIR, DirCloser> dir(opendir(folderUtf8.empty() ? "/" : folderUtf8.c_str()));
  // A folder that cannot be opened is passed over silently, the root too.
  if (!dir) return;
  struct stat self {};
  if (fstat(dirfd(dir.get()), &self) == 0 &&
      !FWalked.emplace(static_cast<std::uint64_t>(self.st_dev), static_cast<std::uint64_t>(self.st_ino)).second)
    return;
  while (FStatus != fsTerminated) {
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) break;
    const std::string nameUtf8 = entry->d_name;
    const std::string pathUtf8 = folderUtf8 + "/" + nameUtf8;
    struct stat st {};
    // A link whose target is gone falls back to lstat and is reported as an entry of its own.
    if (stat(pathUtf8.c_str(), &st) != 0 && lstat(pathUtf8.c_str(), &st) != 0) continue;
    const String name = ShownFileName(nameUtf8);
    if (S_ISDIR(st.st_mode)) {
      if (name.front() != u'.' && FOptions.Contains(fiRecurseFolders)) SearchFolder(folder + u"/" + name);
      continue;
    }
    TKCLFileInfo info = FOptions.Contains(fiDetails) ? FileInfoOf(st, name) : TKCLFileInfo{};
    // Filled even without fiDetails, when the other fields stay 0.
    info.Path = pathUtf8;
    const String reported = FOptions.Contains(fiPath) ? folder + u"/" + name : name;
    bool canAdd = true;
    DoAddFileQuery(reported, info, canAdd);
    if (canAdd) DoAddFile(reported, info);
  }
}

void TKCLCustFileIterator::DoAddFile(const String& AFileName, const TKCLFileInfo& AFileInfo) {
  if (OnAddFile) OnAddFile(this, AFileName, AFileInfo);
}

void TKCLCustFileIterator::DoAddFileQuery(const String& AFileName, const TKCLFileInfo& AFileInfo, bool& ACanAdd) {
  if (OnAddFileQuery) OnAddFileQuery(this, AFileName, AFileInfo, ACanAdd);
}

void TKCLCustFileIterator::DoActivate() {
  if (OnActivate) OnActivate(this);
}

void TKCLCustFileIterator::DoTerminate() {
  if (OnTerminate) OnTerminate(this);
}

}  // namespace kx
