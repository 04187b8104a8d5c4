/*
 * Answers questions about files and folders and rewrites path text, turning names into UTF-8 for
 * the system calls and back. The mask and ignore-case lookups walk a folder listing sorted by
 * name, so the winning match does not depend on directory order. Splitting, shortening and
 * relative paths work on the text alone and never touch the disk. No state is kept between calls.
 * A failed file lookup shows as false, -1 or empty text, while an unresolved special folder raises
 * EKRLFile.
 */
#include "core/iKRLFileUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/iKRLStrings.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Masks.h"
#include "platform/win/MachineFacts.h"

namespace kx {

namespace kx_file_utils {
namespace fs = std::filesystem;

fs::path ToPath(StringView AName) { return fs::path(StringToUtf8(AName)); }
String FromPath(const fs::path& APath) { return Utf8ToString(APath.string()); }

bool IsMaskChar(char16_t c) { return c == u'*' || c == u'?'; }

// The names of a folder in name order; empty when it cannot be read.
std::vector<std::string> FolderNames(const fs::path& AFolder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(AFolder.empty() ? fs::path(".") : AFolder, ec), end; !ec && it != end;
       it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  // Directory iteration has no defined order; sorting by UTF-8 bytes makes "first match"
  // repeatable and puts "README" before "Readme".
  std::sort(names.begin(), names.end());
  return names;
}

std::int64_t SizeOf(const std::string& AName) {
  struct stat st {};
  if (::stat(AName.c_str(), &st) != 0) return -1;
  return S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
}

}  // namespace kx_file_utils

bool KRLFile::Exists(StringView AName) {
  if (AName.empty()) return false;
  struct stat st {};
  // stat follows symbolic links, so a link to a folder is no file and a dangling link does not
  // exist.
  return ::stat(StringToUtf8(AName).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::int64_t KRLFile::FileSize(StringView AName) {
  if (AName.empty()) return -1;
  const std::size_t slash = AName.rfind(u'/');
  const StringView last = slash == StringView::npos ? AName : AName.substr(slash + 1);
  if (std::none_of(last.begin(), last.end(), kx_file_utils::IsMaskChar)) {
    return kx_file_utils::SizeOf(StringToUtf8(AName));
  }
  // The folder keeps its final '/', so folder + name below is a complete path; without a slash it
  // stays empty and the current folder is listed.
  const std::string folder = slash == StringView::npos ? std::string() : StringToUtf8(AName.substr(0, slash + 1));
  for (const std::string& name : kx_file_utils::FolderNames(folder)) {
    if (MatchesMask(Utf8ToString(name), last)) return kx_file_utils::SizeOf(folder + name);
  }
  return -1;
}

void KRLFile::FileClose(int Handle) { ::close(Handle); }

String KRLFile::GetFullPath(StringView Path, StringView BasePath) {
  String result(Path);
  if (!BasePath.empty() && (Path.empty() || Path[0] != u'/')) {
    result = String(BasePath);
    if (result.back() != u'/') result += u'/';
    result += Path;
  }
  // Two empty inputs give empty text, not the current folder.
  if (result.empty()) return result;
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(kx_file_utils::ToPath(result), ec);
  if (ec) return result;
  return kx_file_utils::FromPath(absolute.lexically_normal());
}

// "/home/u/a.txt" gives "/", "home/u/" and "a.txt"; joined again, the parts equal the trimmed
// input. AFullPath must not view an output string, since those are cleared before it is read.
void KRLFile::SplitPathToParts(StringView AFullPath, String& ADrive, String& APath, String& AFile) {
  ADrive.clear();
  APath.clear();
  AFile.clear();
  String rest = Trim(AFullPath);
  if (!rest.empty() && rest[0] == u'/') {
    ADrive = u"/";
    rest.erase(0, 1);
  }
  const std::size_t slash = rest.rfind(u'/');
  if (slash == String::npos) {
    AFile = rest;
  } else {
    APath = rest.substr(0, slash + 1);
    AFile = rest.substr(slash + 1);
  }
}

String KRLFile::TrimPathWithEllipsis(StringView APath, int ACount) {
  String drive, folder, file;
  SplitPathToParts(APath, drive, folder, file);
  const int whole = static_cast<int>(drive.size() + folder.size() + file.size());
  if (whole <= ACount) return drive + folder + file;
  // Only the folder part is cut. "/home/user/docs/a.txt" with ACount 15 keeps 15 - 1 - 5 - 3 = 6
  // characters: "/home/u...a.txt". Drive, dots and file name always stay, so a small ACount can be
  // exceeded.
  const int keep = std::max(0, ACount - static_cast<int>(drive.size()) - static_cast<int>(file.size()) - 3);
  return drive + folder.substr(0, static_cast<std::size_t>(keep)) + u"..." + file;
}

String KRLFile::ExtractFileNameFromWindowsPath(StringView FileName) {
  const std::size_t slash = FileName.rfind(u'/');
  return String(slash == StringView::npos ? FileName : FileName.substr(slash + 1));
}

String KRLFile::GetSpecialFolderLocation(int AFolderType) {
  String path;
  if (!GetSpecialFolderPath(AFolderType, path)) throw EKRLFile(SKRLFileSpecialFolderError);
  return path;
}

String KRLFile::GetTollanLocalAppDataDir() {
  const String folder = GetSpecialFolderLocation(28) + u"/" + String(SKRLTollanFolder) + u"/";
  ::mkdir(StringToUtf8(folder).c_str(), 0777);
  return folder;
}

bool KRLFile::MatchesMasks(StringView ASubject, StringView AMasks) {
  String rest(AMasks);
  while (!KRLString::IsBlank(rest)) {
    const String mask = KRLString::TrapStrTrim(rest, u";");
    if (!mask.empty() && MatchesMask(ASubject, mask)) return true;
  }
  return false;
}

String KRLFile::PathRelativePathTo(StringView AbsPath, StringView BasePath) {
  const auto target = kx_file_utils::ToPath(AbsPath).lexically_normal();
  const auto base = kx_file_utils::ToPath(BasePath).lexically_normal();
  if (target.is_absolute() != base.is_absolute()) return String();
  const auto relative = target.lexically_relative(base);
  // No textual answer exists when the base climbs out of the target's start, as with "a" against
  // "..".
  if (relative.empty()) return String();
  String result = kx_file_utils::FromPath(relative);
  if (result == u".") return result;
  if (result.rfind(u"..", 0) != 0) result = u"./" + result;
  return result;
}

String KRLFile::FindFixedFile(StringView AFolder, StringView AFileName) {
  String folder(AFolder);
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  if (Exists(folder + String(AFileName))) return folder + String(AFileName);
  for (const std::string& name : kx_file_utils::FolderNames(kx_file_utils::ToPath(folder))) {
    const String candidate = Utf8ToString(name);
    // Returns the spelling found on disk; a folder of that name is passed over.
    if (AnsiSameText(candidate, AFileName) && Exists(folder + candidate)) return folder + candidate;
  }
  return String();
}

}  // namespace kx
