// The built module loaded with dlopen, as the host loads it, and its 13 exports called in an
// order and with arguments the input chooses. No exception may leave an export.
//
// The properties name folders the driver writes to, reads from, moves files into and commands it
// runs. So that a run touches nothing but its own scratch folder, sending and receiving happen
// only under properties this harness made (folders in the scratch folder, no commands); after a
// blob taken raw from the input, only the calls that touch no file are made until the harness's
// own properties are back.
#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "hbd/uHBDExports.h"
#include "persist/uKxParameters.h"

namespace kx::fuzz {

namespace {

THBDExports gExports;

const THBDExports& Module() {
  static const bool loaded = [] {
    // Whatever the module keeps per user (settings, trash, logs) goes into the scratch folder.
    const std::string home = FreshScratchFolder("home");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    const char* path = std::getenv("KX_FUZZ_MODULE");
    void* module = dlopen(path != nullptr ? path : KX_FUZZ_DEFAULT_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      std::fprintf(stderr, "cannot load the module: %s\n", dlerror());
      std::abort();
    }
    const char* missing = nullptr;
    if (!LoadHBDExports(module, gExports, &missing)) {
      std::fprintf(stderr, "the module lacks %s\n", missing);
      std::abort();
    }
    return true;
  }();
  (void)loaded;
  return gExports;
}

// A file name of letters and digits only, never empty.
String PlainName(TFuzzInput& AInput) {
  String name;
  for (char16_t c : AInput.ShortText())
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) name.push_back(c);
  return name.empty() ? String(u"x") : name;
}

String Text(const std::filesystem::path& APath) { return Utf8ToString(APath.string()); }

TBytes SafeProperties(TFuzzInput& AInput, const std::filesystem::path& AFolder) {
  TBytes bytes;
  Guarded([&] {
    TKxParameters params;
    const auto set = [&](const char16_t* AName, const String& AValue) {
      params.GetOrCreateParam(dtString, AName)->SetAsString(AValue);
    };
    set(u"ExportPath", Text(AFolder / "out") + u"/");
    set(u"ImportPath", Text(AFolder / "in") + u"/");
    set(u"StatementFileMoveToDirectory", Text(AFolder / PlainName(AInput)));
    params.GetOrCreateParam(dtInteger, u"StatementFileAfterProcess")->SetAsInteger(AInput.Byte() % 4);
    const std::uint8_t flags = AInput.Byte();
    params.GetOrCreateParam(dtBoolean, u"SupportDefaultImportFileName")->SetAsBoolean((flags & 1) != 0);
    set(u"DefaultImportFileName", Text(AFolder / "in" / PlainName(AInput)) + u".xml");
    if (flags & 2) set(u"Bank", AInput.ShortText());
    bytes = (flags & 4) ? TBytes() : params.SaveToBytes();
  });
  return bytes;
}

std::int32_t Size(TFuzzInput& AInput) { return static_cast<std::int32_t>(AInput.Byte()) * 4 - 8; }

}  // namespace

int FuzzHbdExports(const std::uint8_t* AData, std::size_t ASize) {
  StartFramework();
  const THBDExports& hbd = Module();
  namespace fs = std::filesystem;
  const fs::path folder = FreshScratchFolder("hbd");
  fs::create_directories(folder / "out");
  fs::create_directories(folder / "in");

  TFuzzInput input(AData, ASize);
  // Each input starts from the module's defaults.
  hbd.InitDriverProperties(nullptr, 0);
  hbd.SetExtraProperty(u"RunVisual", u"N");
  hbd.SetExtraProperty(u"FileNaming", u"");
  hbd.SetExtraProperty(u"ImportFile", u"");
  bool ownProperties = true;

  for (int step = 0; step < 32 && input.Left() > 0; ++step) {
    switch (input.Byte() % 12) {
      case 0: {
        const std::int32_t size = Size(input);
        std::vector<char16_t> buffer(size > 0 ? static_cast<std::size_t>(size) : 0);
        hbd.GetDriverName(size > 0 ? buffer.data() : nullptr, size);
        break;
      }
      case 1:
        (void)hbd.GetDriverID();
        hbd.GetBankInfo();
        hbd.GetSupportedStructureID();
        hbd.GetWhoIsWho();
        break;
      case 2: {
        const std::uint32_t length = input.Byte() | (input.Byte() << 8);
        const TBytes blob = input.Bytes(length);
        hbd.InitDriverProperties(blob.empty() ? nullptr : blob.data(), static_cast<std::int32_t>(blob.size()));
        ownProperties = false;
        break;
      }
      case 3: {
        const TBytes blob = SafeProperties(input, folder);
        hbd.InitDriverProperties(blob.empty() ? nullptr : blob.data(), static_cast<std::int32_t>(blob.size()));
        ownProperties = true;
        break;
      }
      case 4:
        hbd.EditProperties(static_cast<std::int32_t>(input.UInt32()));
        break;
      case 5: {
        const std::int32_t size = (input.Byte() & 1) ? hbd.GetPropertiesSize() : Size(input);
        std::vector<std::uint8_t> buffer(size > 0 ? static_cast<std::size_t>(size) : 0);
        hbd.GetPropertiesData(size > 0 ? buffer.data() : nullptr, size);
        break;
      }
      case 6: {
        const std::uint32_t length = input.Byte() | (input.Byte() << 8);
        const TBytes order = input.Bytes(length);
        if (ownProperties)
          hbd.SendPaymentOrder(order.empty() ? nullptr : order.data(), static_cast<std::int32_t>(order.size()));
        break;
      }
      case 7: {
        // A statement file in the import folder, named for the import file or the default name.
        const String name = PlainName(input);
        const std::uint32_t length = input.Byte() | (input.Byte() << 8);
        const TBytes content = input.Bytes(length);
        const fs::path file = folder / "in" / (StringToUtf8(name) + ".xml");
        if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
          if (!content.empty()) std::fwrite(content.data(), 1, content.size(), f);
          std::fclose(f);
        }
        hbd.SetExtraProperty(u"ImportFile", Text(file).c_str());
        break;
      }
      case 8:
        if (ownProperties) hbd.ReceiveBankStatement();
        break;
      case 9: {
        const std::int32_t size = Size(input);
        std::vector<std::uint8_t> buffer(size > 0 ? static_cast<std::size_t>(size) : 0);
        hbd.GetReceivedData(size > 0 ? buffer.data() : nullptr, size);
        break;
      }
      case 10: {
        // Any property but the import file, which names a file the driver moves after reading.
        String name = input.ShortText();
        String upper = name;
        for (char16_t& c : upper)
          if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        if (upper.find(u"IMPORT") != String::npos) name = u"FileNaming";
        const String value = input.ShortText();
        const std::uint8_t nulls = input.Byte();
        hbd.SetExtraProperty((nulls & 1) ? nullptr : name.c_str(), (nulls & 2) ? nullptr : value.c_str());
        break;
      }
      default:
        hbd.SetExtraProperty(u"FileNaming", input.ShortText().c_str());
        break;
    }
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return 0;
}

}  // namespace kx::fuzz
