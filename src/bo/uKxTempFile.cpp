/*
 * Makes temporary files that are deleted with the object that names them, and copies, renames,
 * moves and deletes files and folders. The CFxTempFile calls pass on to the TKxTempFile factories,
 * which hold a path as base folder, sub folder and name. The destructor joins the three to delete
 * the file, then removes the sub folder level by level and leaves the base folder alone. Unnamed
 * temporary files, file deletion and folder removal go through the replaceable FileSystemCalls,
 * while copying, renaming and folder creation call the system directly. System failures are left
 * as the last error, which RaiseLastOSError turns into an exception.
 */
#include "bo/uKxTempFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "app/KxInstalled.h"
#include "core/iKRLBuffers.h"
#include "core/iKRLFileUtils.h"
#include "core/iKRLSystem.h"
#include "core/uCoreFunc.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Format.h"
#include "platform/win/OSError.h"

namespace kx {

namespace {

// The static local is built on the first call, so it is ready even when another unit uses it
// during its own static initialisation.
TKxInstalled<Ref<IKxFileSystemCalls>>& InstalledFileSystemCalls() {
  static TKxInstalled<Ref<IKxFileSystemCalls>> calls;
  return calls;
}

std::string Native(StringView APath) { return StringToUtf8(APath); }

String FileNamePart(StringView APath) { return KRLFile::ExtractFileNameFromWindowsPath(APath); }
// Up to and including the last path delimiter; empty without one.
String FolderPart(StringView APath) {
  const std::size_t delimiter = APath.rfind(u'/');
  return delimiter == StringView::npos ? String() : String(APath.substr(0, delimiter + 1));
}

// APath with the extension of its file name (from its last ".") replaced by AExt.
String ChangeFileExt(StringView APath, StringView AExt) {
  // The last dot counts only inside the file name. In "/tmp/a.b/name" the dot is at 6 and the name
  // starts at 9, so nothing is cut and AExt is appended; "a.tar.gz" loses just ".gz".
  const std::size_t nameStart = FolderPart(APath).size();
  const std::size_t dot = APath.rfind(u'.');
  const std::size_t end = (dot == StringView::npos || dot < nameStart) ? APath.size() : dot;
  return String(APath.substr(0, end)) + String(AExt);
}

// RaiseLastOSError takes no argument, so the code of a std::filesystem call has to be stored as
// the last error first.
[[noreturn]] void RaiseErrorCode(const std::error_code& AError) {
  SetLastError(static_cast<std::uint32_t>(AError.value()));
  RaiseLastOSError();
}

// The first attempt and up to TKxTempFile::MaxAttempts more, until one succeeds.
String AttemptTempName(const std::function<bool(String&)>& AAttempt) {
  String name;
  for (int attempt = 0; attempt <= TKxTempFile::MaxAttempts; ++attempt)
    if (AAttempt(name)) return name;
  throw EKxTempFile(Format(SKxTempFileCreateError, {SKxTempFileMaxAttempts}));
}

// A name whose folder part climbs out with ".." would place the file outside the temporary
// folder: it is refused as an invalid argument before any folder is made.
void CheckStaysInside(StringView AFileName) {
  // Whole segments are compared, split at either slash: "a/../b" and "a\.." are refused, "a..b"
  // passes. After the last segment start becomes size + 1, which ends the loop.
  std::size_t start = 0;
  while (start <= AFileName.size()) {
    std::size_t end = AFileName.find_first_of(u"/\\", start);
    if (end == StringView::npos) end = AFileName.size();
    if (AFileName.substr(start, end - start) == u"..")
      throw EKxTempFile(Format(SKxTempFileCreateNamedError, {String(AFileName), KRLSystem::SysErrorMessage(EINVAL)}));
    start = end + 1;
  }
}

void CheckNotExisting(const String& APath, bool ACanOverwrite) {
  if (!ACanOverwrite && KRLFile::Exists(APath))
    throw EKxTempFile(Format(SKxTempFileCreateNamedError, {APath, SKxTempFileExists}));
}

// O_EXCL makes the call fail when the name is taken, even by a dangling link, so success means
// this call made the file. It stays behind empty, with access for its owner only.
bool CreateExclusive(const String& APath) {
  const int fd = ::open(Native(APath).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return FailWithErrno();
  ::close(fd);
  return true;
}

// lstat does not follow links, so a link to a folder is deleted as a file and the contents of its
// target stay untouched.
bool IsRealFolder(const String& APath) {
  struct stat st {};
  return ::lstat(Native(APath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Deletes what APath holds; false when it cannot be listed.
bool DeleteEntries(StringView APath, bool AIgnoreError) {
  DIR* dir = ::opendir(Native(APath).c_str());
  if (!dir) return false;
  // The names are collected and the folder closed before anything is deleted: deleting while
  // reading could upset the listing, and the recursion would otherwise hold one open folder per
  // level.
  std::vector<String> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(Utf8ToString(name));
  }
  ::closedir(dir);
  const String folder = IncludeBackslash(APath);
  for (const String& name : names) {
    const String path = folder + name;
    if (IsRealFolder(path))
      CFxDirectory::Delete(path, AIgnoreError);
    else
      CFxFile::Delete(path, AIgnoreError);
  }
  return true;
}

}  // namespace

// ---- The operating-system calls

bool TKxFileSystemCalls::CreateTempFileName(String& AFileName) { return kx::CreateTempFileName(AFileName); }

bool TKxFileSystemCalls::DeleteFile(const String& AFileName) {
  return ::unlink(Native(AFileName).c_str()) == 0 || FailWithErrno();
}

bool TKxFileSystemCalls::RemoveDirectory(const String& APath) {
  return ::rmdir(Native(APath).c_str()) == 0 || FailWithErrno();
}

Ref<IKxFileSystemCalls> FileSystemCalls() {
  Ref<IKxFileSystemCalls> calls = InstalledFileSystemCalls().Get();
  return calls ? calls : MakeRef<TKxFileSystemCalls>();
}

// A replacement must set the last error before it returns false, because the callers then raise
// from it.
void SetFileSystemCalls(Ref<IKxFileSystemCalls> ACalls) { InstalledFileSystemCalls().Set(std::move(ACalls)); }

// ---- Temporary files

TKxTempFile::TKxTempFile(String ABaseDir, String ASubDir, String AFileName)
    : fBaseDir(std::move(ABaseDir)), fSubDir(std::move(ASubDir)), fFileName(std::move(AFileName)) {}

Ref<TKxTempFile> TKxTempFile::Create() {
  const Ref<IKxFileSystemCalls> calls = FileSystemCalls();
  const String name = AttemptTempName([&](String& AName) { return calls->CreateTempFileName(AName); });
  // The empty sub folder tells the destructor to delete the file alone and not the folder it lies
  // in.
  return MakeRef<TKxTempFile>(FolderPart(name), String(), FileNamePart(name));
}

Ref<TKxTempFile> TKxTempFile::CreateWithExt(StringView AExt) {
  String ext(AExt);
  if (!ext.empty() && ext[0] != u'.') ext.insert(ext.begin(), u'.');
  const Ref<IKxFileSystemCalls> calls = FileSystemCalls();
  const String name = AttemptTempName([&](String& ATarget) {
    String created;
    if (!calls->CreateTempFileName(created)) return false;
    ATarget = ChangeFileExt(created, ext);
    // The deletion must come before the target is taken: when the new extension leaves the name
    // unchanged, both paths are the same and the exclusive creation would fail.
    calls->DeleteFile(created);
    // The target is taken at once, so that no other process can take its name meanwhile.
    return CreateExclusive(ATarget);
  });
  return MakeRef<TKxTempFile>(FolderPart(name), String(), FileNamePart(name));
}

// Makes no file, only settles its path. A name with a folder is used where it is; a bare name gets
// a new folder of its own below the temporary folder, which the destructor removes. With
// ACanOverwrite a file already at the path is accepted, and it too is deleted at the end.
Ref<TKxTempFile> TKxTempFile::CreateWithFileName(StringView AFileName, bool ACanOverwrite) {
  String base = FolderPart(AFileName);
  String subDir;
  String name;
  if (!base.empty()) {
    name = FileNamePart(AFileName);
  } else {
    base = KRLSystem::GetTempDir();
    subDir = KRLGuid::CreateNewPacked();
    CFxDirectory::Create(JoinPath({base, subDir}));
    name = String(AFileName);
  }
  CheckNotExisting(JoinPath({base, subDir, name}), ACanOverwrite);
  return MakeRef<TKxTempFile>(std::move(base), std::move(subDir), std::move(name));
}

Ref<TKxTempFile> TKxTempFile::CreateWithFileNameWithSubdir(StringView AFileName, bool ACreateSubdir,
                                                           bool ACanOverwrite) {
  CheckStaysInside(AFileName);
  String base = KRLSystem::GetTempDir();
  // For "a/b/c.txt" the sub folder becomes the new packed name followed by "a/b/" when
  // ACreateSubdir is set; otherwise "a/b/" is dropped and the file goes straight into the new
  // folder.
  const String relative = ACreateSubdir ? FolderPart(AFileName) : String();
  String subDir = JoinPath({KRLGuid::CreateNewPacked(), relative});
  CFxDirectory::Create(JoinPath({base, subDir}));
  String name = FileNamePart(AFileName);
  CheckNotExisting(JoinPath({base, subDir, name}), ACanOverwrite);
  return MakeRef<TKxTempFile>(std::move(base), std::move(subDir), std::move(name));
}

TKxTempFile::~TKxTempFile() {
  try {
    const Ref<IKxFileSystemCalls> calls = FileSystemCalls();
    const String path = JoinPath({fBaseDir, fSubDir, fFileName});
    if (KRLFile::Exists(path)) calls->DeleteFile(path);
    // The sub folders made for the file, innermost first, until one cannot be removed.
    String subDir = ExcludeBackslash(fSubDir);
    // A sub folder "x/a/b" is removed as "x/a/b", "x/a", then "x"; after that the folder part is
    // empty and the loop ends. A level that still holds other files cannot be removed, so its
    // parents could not be either.
    while (!IsBlank(subDir)) {
      if (!calls->RemoveDirectory(JoinPath({fBaseDir, subDir}))) break;
      subDir = ExcludeBackslash(FolderPart(subDir));
    }
  } catch (...) {
    // Nothing of the clean-up is reported.
  }
}

String TKxTempFile::Path() { return JoinPath({fBaseDir, fSubDir, fFileName}); }

Ref<IKxTempFile> CFxTempFile::New() { return TKxTempFile::Create(); }
Ref<IKxTempFile> CFxTempFile::NewWithExt(StringView AExt) { return TKxTempFile::CreateWithExt(AExt); }
Ref<IKxTempFile> CFxTempFile::NewWithFileName(StringView AFileName, bool ACanOverwrite) {
  return TKxTempFile::CreateWithFileName(AFileName, ACanOverwrite);
}
Ref<IKxTempFile> CFxTempFile::NewWithFileNameWithSubdir(StringView AFileName, bool ACreateSubdir,
                                                        bool ACanOverwrite) {
  return TKxTempFile::CreateWithFileNameWithSubdir(AFileName, ACreateSubdir, ACanOverwrite);
}

// ---- Files

void CFxFile::Copy(StringView ASourceFile, StringView ATargetFile, bool ACanOverwrite) {
  std::error_code error;
  const auto options =
      ACanOverwrite ? std::filesystem::copy_options::overwrite_existing : std::filesystem::copy_options::none;
  if (!std::filesystem::copy_file(Native(ASourceFile), Native(ATargetFile), options, error) && error)
    RaiseErrorCode(error);
}

void CFxFile::Delete(StringView AFileName, bool AIgnoreError) {
  if (!FileSystemCalls()->DeleteFile(String(AFileName)) && !AIgnoreError) RaiseLastOSError();
}

void CFxFile::Rename(StringView AOldName, StringView ANewName) {
  const std::string oldName = Native(AOldName);
  const std::string newName = Native(ANewName);
  // RENAME_NOREPLACE fails when the new name exists, in one step with the rename, so no separate
  // check is needed.
  if (::renameat2(AT_FDCWD, oldName.c_str(), AT_FDCWD, newName.c_str(), RENAME_NOREPLACE) == 0) return;
  // A file system that cannot rename without replacing: a second link, which never replaces either.
  if (errno == EINVAL && ::link(oldName.c_str(), newName.c_str()) == 0) {
    Delete(AOldName, false);
    return;
  }
  // errno comes from the rename, or from the link if that was tried. Only a crossing of file
  // systems goes on to the copy; an existing target raises here.
  if (errno != EXDEV) {
    FailWithErrno();
    RaiseLastOSError();
  }
  // Another file system: a copy that never overwrites, then the source goes.
  Copy(AOldName, ANewName, false);
  Delete(AOldName, false);
}

void CFxFile::Move(StringView ASrcFileName, StringView ADestFileName) {
  if (KRLFile::Exists(ADestFileName)) {
    const std::string dest = Native(ADestFileName);
    struct stat st {};
    if (::stat(dest.c_str(), &st) != 0) {
      FailWithErrno();
      RaiseLastOSError();
    }
    // Gives a read-only destination its owner write bit, for instance 0444 becomes 0644. The mask
    // 07777 drops the file type bits that st_mode also carries.
    if ((st.st_mode & S_IWUSR) == 0 && ::chmod(dest.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) {
      FailWithErrno();
      RaiseLastOSError();
    }
    // The destination has to go first, because Rename refuses an existing name.
    Delete(ADestFileName, false);
  }
  Rename(ASrcFileName, ADestFileName);
}

String CFxFile::ExtractFileNameWithoutExt(StringView AName) { return ChangeFileExt(FileNamePart(AName), u""); }

// A replacement that itself holds a listed character is replaced again by a later pass: "a:b" with
// "<>" turns into "a<>b", then "a<>>b", then "a<<><>b". An empty replacement just removes the
// characters.
String CFxFile::ReplaceNotAllowedChars(StringView AFileName, StringView AReplacement) {
  // One character after the other, each in the text the previous ones left.
  static constexpr StringView NotAllowed = u"\\/:*?\"<>|";
  String result(AFileName);
  for (char16_t notAllowed : NotAllowed) {
    String replaced;
    for (char16_t c : result) {
      if (c == notAllowed)
        replaced += AReplacement;
      else
        replaced += c;
    }
    result = std::move(replaced);
  }
  return result;
}

// ---- Folders

void CFxDirectory::Create(StringView APath) {
  std::error_code error;
  // Missing parents are made too, and a folder that already exists is no error.
  std::filesystem::create_directories(Native(APath), error);
  if (error) RaiseErrorCode(error);
}

void CFxDirectory::Delete(StringView APath, bool AIgnoreError) {
  // Recurses through DeleteEntries, contents before the folder, since rmdir takes only empty
  // folders. The result can be ignored: entries left behind make the removal below fail. Without
  // AIgnoreError the first failure raises and the remaining entries stay.
  DeleteEntries(APath, AIgnoreError);
  if (!FileSystemCalls()->RemoveDirectory(String(APath)) && !AIgnoreError) RaiseLastOSError();
}

void CFxDirectory::Empty(StringView APath, bool AIgnoreError) { DeleteEntries(APath, AIgnoreError); }

}  // namespace kx
