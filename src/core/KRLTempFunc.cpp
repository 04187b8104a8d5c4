/*
 * Creates temporary files and folders under GUID-based names and reports failure by returning
 * false. The system call that creates the entry also checks that the name is free, so no separate
 * test can be overtaken by another process.
 */
#include "core/KRLTempFunc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/iKRLBuffers.h"
#include "core/iKRLSystem.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Interfaces.h"

namespace kx {

namespace kx_temp_func {
String TempFileName(StringView AFolder) {
  const TGUID g = KRLGuid::CreateNew();
  std::uint64_t last = 0;
  // Packs D4 with its first byte lowest: 01 followed by seven zero bytes gives 1.
  for (int i = 7; i >= 0; --i) last = (last << 8) | g.D4[i];
  return String(AFolder) + Format(SKRLTempFileFormat, {static_cast<unsigned>(g.D1), static_cast<unsigned>(g.D2),
                                                       static_cast<unsigned>(g.D3),
                                                       static_cast<unsigned long long>(last), SKRLTempFileSuffix});
}

bool IsFolder(StringView APath) {
  struct stat st {};
  return ::stat(StringToUtf8(APath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace kx_temp_func

bool KRLTempFunc::CreateTempDir(String& APath) {
  const String base = KRLSystem::GetTempDir();
  if (!kx_temp_func::IsFolder(base)) return false;
  // The name is appended directly, so the base must end with '/'.
  const String folder = base + KRLGuid::CreateNewPacked();
  // mkdir fails on an existing name; APath is then left unchanged.
  if (::mkdir(StringToUtf8(folder).c_str(), 0777) != 0) return false;
  APath = folder;
  return true;
}

bool KRLTempFunc::CreateTempFile(String& AFilename) { return CreateTempFileEx(KRLSystem::GetTempDir(), AFilename); }

bool KRLTempFunc::CreateTempFileEx(StringView APath, String& AFilename) {
  String folder = APath.empty() ? KRLSystem::GetTempDir() : String(APath);
  if (folder.back() != u'/') folder += u'/';
  for (;;) {
    AFilename = kx_temp_func::TempFileName(folder);
    // O_EXCL makes open fail when the name exists, instead of opening that file.
    const int fd = ::open(StringToUtf8(AFilename).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    // A taken name is retried with a new GUID; other errors, such as a missing folder, would
    // repeat forever.
    if (errno != EEXIST) return false;
  }
}

}  // namespace kx
