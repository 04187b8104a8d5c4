#include "core/KRLTempFunc.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/iKRLSystem.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Interfaces.h"

namespace kx {

namespace kx_temp_func {
// A new random (version 4) GUID. KRLGuid.CreateNew takes this over once the GUID helpers are in
// the tree.
TGUID NewGuid() {
  std::uint8_t b[16] = {};
  std::size_t got = 0;
  while (got < sizeof b) {
    const ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  b[7] = static_cast<std::uint8_t>((b[7] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  TGUID g;
  std::memcpy(&g.D1, b, 4);
  std::memcpy(&g.D2, b + 4, 2);
  std::memcpy(&g.D3, b + 6, 2);
  std::memcpy(g.D4, b + 8, 8);
  return g;
}

// The packed text of a new GUID. KRLGuid.CreateNewPacked takes this over once the GUID helpers
// are in the tree.
String NewPackedGuid() {
  const TGUID g = NewGuid();
  std::uint8_t b[16];
  std::memcpy(b, &g.D1, 4);
  std::memcpy(b + 4, &g.D2, 2);
  std::memcpy(b + 6, &g.D3, 2);
  std::memcpy(b + 8, g.D4, 8);
  String text;
  for (int bit = 0; bit < 130; bit += 5) {
    int value = 0;
    for (int k = 0; k < 5; ++k) {
      const int i = bit + k;
      const int v = i < 128 ? (b[i / 8] >> (7 - i % 8)) & 1 : 0;
      value = (value << 1) | v;
    }
    text += value < 6 ? static_cast<char16_t>(u'0' + value) : static_cast<char16_t>(u'A' + value - 6);
  }
  return text;
}

String TempFileName(StringView AFolder) {
  const TGUID g = NewGuid();
  std::uint64_t last = 0;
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
  const String folder = base + kx_temp_func::NewPackedGuid();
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
    const int fd = ::open(StringToUtf8(AFilename).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    if (errno != EEXIST) return false;
  }
}

}  // namespace kx
