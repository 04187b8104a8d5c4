// An INI file from disk, its encoding found by its byte-order mark, then every section and key
// read back.
#include <cstdio>
#include <filesystem>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "platform/rtl/IniFiles.h"

namespace kx::fuzz {

int FuzzIniFile(const std::uint8_t* AData, std::size_t ASize) {
  static const std::string folder = FreshScratchFolder("ini");
  const std::string name = folder + "/fuzz.ini";
  if (std::FILE* file = std::fopen(name.c_str(), "wb")) {
    if (ASize > 0) std::fwrite(AData, 1, ASize, file);
    std::fclose(file);
  }
  return Guarded([&] {
    TMemIniFile ini(Utf8ToString(name));
    for (const String& section : ini.ReadSections()) {
      for (const String& key : ini.ReadSection(section)) {
        (void)ini.ReadString(section, key, u"");
        (void)ini.ReadInteger(section, key, 0);
      }
    }
  });
}

}  // namespace kx::fuzz
