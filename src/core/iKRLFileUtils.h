// File helpers: existence and size, path resolution, splitting and shortening, special
// folders, file masks and relative paths.
//
// On Linux paths use '/' and there are no drive letters or UNC names: a path starting with '/'
// is absolute and its "drive" part is that '/'; any other path is relative. Special folders
// are the XDG folders that src/platform/win/MachineFacts.h lists.
//
// Choices where the original was unsound or left it open: TrimPathWithEllipsis returns a path
// that already fits unshortened, without "..."; PathRelativePathTo answers "./name" for a path
// inside the base folder, as the original's routine did, and empty text when no relative path
// exists; a file-size mask is matched against the folder's names in name order.
#pragma once

#include <cstdint>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace kx {

KX_EXCEPTION_CLASS(EKRLFile, Exception);

inline constexpr StringView SKRLFileSpecialFolderError = u"Chyba pri volaní winapi funkcie SHGetSpecialFolderLocation";
inline constexpr StringView SKRLTollanFolder = u"TOLLAN Software";

class KRLFile {
 public:
  KRLFile() = delete;

  // True for an existing file, false for a folder, a missing name and the empty name.
  static bool Exists(StringView AName);
  // The size of the first file that matches AName (which may hold the masks "*" and "?" in its
  // last part); a folder counts 0; -1 when nothing matches.
  static std::int64_t FileSize(StringView AName);
  static void FileClose(int Handle);
  // Path itself when it is absolute, else BasePath and Path joined; then made absolute against
  // the current folder with "." and ".." resolved.
  static String GetFullPath(StringView Path, StringView BasePath);
  static void SplitPathToParts(StringView AFullPath, String& ADrive, String& APath, String& AFile);
  static String TrimPathWithEllipsis(StringView APath, int ACount);
  // The part after the last '/'; the whole text without one.
  static String ExtractFileNameFromWindowsPath(StringView FileName);
  // Raises EKRLFile for a folder number this system does not know.
  static String GetSpecialFolderLocation(int AFolderType);
  // The local application-data folder + "/TOLLAN Software/", created (one level) when missing.
  static String GetTollanLocalAppDataDir();
  // AMasks is a ";"-separated list of masks; blanks around each are ignored.
  static bool MatchesMasks(StringView ASubject, StringView AMasks);
  static String PathRelativePathTo(StringView AbsPath, StringView BasePath);

  // A fixed file name in a folder: the exact name when it exists, else the first name in the
  // folder that equals it without regard to case; empty when neither exists.
  static String FindFixedFile(StringView AFolder, StringView AFileName);
};

}  // namespace kx
