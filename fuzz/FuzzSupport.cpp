#include "FuzzSupport.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

#include "core/KxCoreStartup.h"
#include "persist/KxPersistStartup.h"

namespace kx::fuzz {

namespace {
bool gStarted = false;
}

void StartFramework() {
  if (gStarted) return;
  // The parsers the framework loads at run time stay loaded for the whole process: a tree or
  // document loads and frees its parser each time, and loading costs more than most inputs take.
  for (const char* library : {"libexpatw.so.1", "libxml2.so.2"}) dlopen(library, RTLD_NOW | RTLD_NODELETE);
  InitializeKxCore();
  InitializeKxPersist();
  gStarted = true;
}

namespace {
std::filesystem::path ScratchRoot() {
  return std::filesystem::temp_directory_path() / ("kx-fuzz-" + std::to_string(getpid()));
}
}  // namespace

void StopFramework() {
  std::error_code ignored;
  std::filesystem::remove_all(ScratchRoot(), ignored);
  if (!gStarted) return;
  FinalizeKxPersist();
  FinalizeKxCore();
  gStarted = false;
}

std::uint8_t TFuzzInput::Byte() { return fPosition < fSize ? fData[fPosition++] : 0; }

std::uint32_t TFuzzInput::UInt32() {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= std::uint32_t(Byte()) << (8 * i);
  return value;
}

TBytes TFuzzInput::Bytes(std::size_t ACount) {
  const std::size_t count = ACount < Left() ? ACount : Left();
  TBytes bytes(fData + fPosition, fData + fPosition + count);
  fPosition += count;
  return bytes;
}

String TFuzzInput::ShortText() {
  const std::size_t units = Byte();
  String text;
  for (std::size_t i = 0; i < units && Left() > 0; ++i) {
    const std::uint8_t low = Byte();
    text.push_back(static_cast<char16_t>(low | (Byte() << 8)));
  }
  return text;
}

TBytes TFuzzInput::Rest() { return Bytes(Left()); }

String Utf16Of(const std::uint8_t* AData, std::size_t ASize) {
  String text;
  text.reserve(ASize / 2);
  for (std::size_t i = 0; i + 1 < ASize; i += 2) text.push_back(static_cast<char16_t>(AData[i] | (AData[i + 1] << 8)));
  return text;
}

std::string FreshScratchFolder(const char* AName) {
  namespace fs = std::filesystem;
  const fs::path folder = ScratchRoot() / AName;
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(folder);
  return folder.string();
}

}  // namespace kx::fuzz
