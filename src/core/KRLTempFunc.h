// Temporary files and folders with names no other file takes: a folder named by a new packed
// GUID, a file named "File_<GUID fields>_~KXT". Failures answer false and never raise.
//
// Choice where the original was unsound: CreateTempFileEx creates the file in the folder it is
// given (the original always used the system's temporary folder); an empty folder means the
// system's. The file is created exclusively, so a name another process took meanwhile is
// never reused.
#pragma once

#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SKRLTempFileFormat = u"File_%8x%4x%4x%16x_%s";
inline constexpr StringView SKRLTempFileSuffix = u"~KXT";

class KRLTempFunc {
 public:
  KRLTempFunc() = delete;

  // APath receives the new folder's full name (without a trailing '/').
  static bool CreateTempDir(String& APath);
  static bool CreateTempFile(String& AFilename);
  // AFilename receives the full name, also when the file could not be created.
  static bool CreateTempFileEx(StringView APath, String& AFilename);
};

}  // namespace kx
