#include "Module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

#include "Output.h"

namespace kx::hbdhost {

void THostModule::Load(const std::string& APath) {
  fModule = dlopen(APath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (fModule == nullptr) Fail(std::string("cannot load the module: ") + dlerror());
  const char* missing = nullptr;
  if (!kx::LoadHBDExports(fModule, Hbd, &missing)) Fail(std::string("the module does not export ") + missing);
}

void THostModule::Start(const std::string& AModule, const kx::TBytes& ABlob, const std::string& APath,
                        const TOptions& AOptions) {
  Load(AModule);
  InitBlob(ABlob, APath);
  SetExtras(AOptions);
}

void THostModule::InitBlob(const kx::TBytes& ABlob, const std::string& APath) {
  if (Hbd.InitDriverProperties(ABlob.data(), static_cast<std::int32_t>(ABlob.size())) != 1)
    Fail("the driver refused the blob in " + APath);
}

kx::TBytes THostModule::Blob() {
  kx::TBytes blob(static_cast<std::size_t>(Hbd.GetPropertiesSize()));
  blob.resize(static_cast<std::size_t>(Hbd.GetPropertiesData(blob.data(), static_cast<std::int32_t>(blob.size()))));
  return blob;
}

void THostModule::SetExtra(const std::string& AName, const std::string& AValue) {
  const String name = kx::Utf8ToString(AName);
  const String value = kx::Utf8ToString(AValue);
  Hbd.SetExtraProperty(name.c_str(), value.c_str());
}

void THostModule::SetExtras(const TOptions& AOptions) {
  SetExtra("RunVisual", AOptions.Visual ? "A" : "N");
  if (AOptions.Has("--naming")) SetExtra("FileNaming", AOptions.Value("--naming"));
  if (AOptions.Has("--import-file")) SetExtra("ImportFile", AOptions.Value("--import-file"));
  for (const auto& [name, value] : AOptions.Extra) SetExtra(name, value);
}

void TDriverReasons::Ask(THostModule& AHost) {
  const int fd = fFile.Make("hbd-host-reasons");
  if (fd < 0) return;
  ::close(fd);
  AHost.SetExtra("ErrorMessagesFile", fFile.Path());
}

bool TDriverReasons::Tell(const std::string& AModule) const {
  if (fFile.Path().empty()) return false;
  std::string speaker = std::filesystem::path(AModule).filename().string();
  if (speaker.empty()) speaker = AModule;
  bool told = false;
  try {
    const kx::TBytes bytes = ReadInput(fFile.Path());
    std::string line;
    for (const unsigned char c : bytes) {
      if (c != '\n') {
        line += static_cast<char>(c);
        continue;
      }
      if (!line.empty()) Relay(speaker, line);
      told = told || !line.empty();
      line.clear();
    }
  } catch (const THostError&) {
  }
  return told;
}

}  // namespace kx::hbdhost
