// The built module loaded with dlopen, as the host loads it, and its 13 exports called in an
// order and with arguments the input chooses. No exception may leave an export.
//
// The properties name folders the driver writes to, reads from, moves files into and commands it
// runs. So that a run touches nothing but its own scratch folder, sending and receiving happen
// only under properties this harness made (folders in the scratch folder, no commands); after a
// blob taken raw from the input, and under the module's defaults (whose export folder is the
// working folder), only the calls that touch no file are made until the harness's own properties
// are back.
//
// The scratch folder is made once a process and emptied after each input: making and removing a
// folder tree for every input cost more than most inputs take. The properties dialog (built,
// painted and cancelled, as a dialog is with nobody to answer it) costs as much as dozens of the
// other calls together and changes nothing: an input opens it once at most (a run of them passed
// the input's time limit), and a process opens it once for each set of properties it is shown
// over (it reads nothing else), so that the inputs the fuzzer makes from one kept input do not
// build the same dialog again and again. An input that fails in the dialog fails alone too.
#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <unordered_set>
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

// A receive reads the same statement file again; past a few in one input it finds nothing new,
// while the fuzzer, which counts how often each branch runs, kept inputs of thirty receives.
constexpr int kMaxReceives = 4;

std::int32_t Size(TFuzzInput& AInput) { return static_cast<std::int32_t>(AInput.Byte()) * 4 - 8; }

// Whether the properties dialog has not yet been shown over the driver's present properties in
// this process. The dialog reads nothing but those properties and, cancelled, changes nothing.
bool FirstDialogOf(const THBDExports& AHbd) {
  static std::unordered_set<std::size_t> shown;
  const std::int32_t size = AHbd.GetPropertiesSize();
  std::string properties(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size > 0) AHbd.GetPropertiesData(properties.data(), size);
  if (shown.size() >= (std::size_t{1} << 20)) shown.clear();
  return shown.insert(std::hash<std::string>{}(properties)).second;
}

const std::filesystem::path& ScratchFolder() {
  static const std::filesystem::path folder = FreshScratchFolder("hbd");
  return folder;
}

// Removes everything in AFolder but the folders named in AKept, which are emptied instead.
void EmptyFolder(const std::filesystem::path& AFolder, std::initializer_list<const char*> AKept) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  std::vector<fs::path> entries;
  for (auto it = fs::directory_iterator(AFolder, ignored); it != fs::directory_iterator(); it.increment(ignored))
    entries.push_back(it->path());
  for (const fs::path& entry : entries) {
    bool kept = false;
    for (const char* name : AKept) kept = kept || entry.filename() == name;
    if (kept && fs::is_directory(fs::symlink_status(entry, ignored)))
      EmptyFolder(entry, {});
    else
      fs::remove_all(entry, ignored);
  }
}

}  // namespace

void StartHbdExports() {
  StartFramework();
  const THBDExports& hbd = Module();
  hbd.InitDriverProperties(nullptr, 0);
  if (FirstDialogOf(hbd)) hbd.EditProperties(0);
}

int FuzzHbdExports(const std::uint8_t* AData, std::size_t ASize) {
  StartFramework();
  const THBDExports& hbd = Module();
  namespace fs = std::filesystem;
  const fs::path& folder = ScratchFolder();
  fs::create_directories(folder / "out");
  fs::create_directories(folder / "in");

  TFuzzInput input(AData, ASize);
  // Each input starts from the module's defaults.
  hbd.InitDriverProperties(nullptr, 0);
  hbd.SetExtraProperty(u"RunVisual", u"N");
  hbd.SetExtraProperty(u"FileNaming", u"");
  hbd.SetExtraProperty(u"ImportFile", u"");
  bool ownProperties = false;
  bool dialogShown = false;
  int receives = 0;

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
        ownProperties = !blob.empty();
        break;
      }
      case 4: {
        const std::uint32_t parent = input.UInt32();
        if (!dialogShown && FirstDialogOf(hbd)) hbd.EditProperties(static_cast<std::int32_t>(parent));
        dialogShown = true;
        break;
      }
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
        if (ownProperties && receives < kMaxReceives) hbd.ReceiveBankStatement();
        ++receives;
        break;
      case 9: {
        const std::int32_t size = Size(input);
        std::vector<std::uint8_t> buffer(size > 0 ? static_cast<std::size_t>(size) : 0);
        hbd.GetReceivedData(size > 0 ? buffer.data() : nullptr, size);
        break;
      }
      case 10: {
        // Any property but the import file, which names a file the driver moves after reading; the
        // file for the driver's reasons, which it appends to, stays in the scratch folder.
        String name = input.ShortText();
        String upper = name;
        for (char16_t& c : upper)
          if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        if (upper.find(u"IMPORT") != String::npos) name = u"FileNaming";
        String value = input.ShortText();
        if (upper == u"ERRORMESSAGESFILE") value = Text(folder / "reasons");
        const std::uint8_t nulls = input.Byte();
        hbd.SetExtraProperty((nulls & 1) ? nullptr : name.c_str(), (nulls & 2) ? nullptr : value.c_str());
        break;
      }
      default:
        hbd.SetExtraProperty(u"FileNaming", input.ShortText().c_str());
        break;
    }
  }
  EmptyFolder(folder, {"out", "in"});
  return 0;
}

}  // namespace kx::fuzz
