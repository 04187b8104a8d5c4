// hbd-host: the host's side of the driver module, for the command line. It loads Orvano.hbd with
// dlopen and drives its 13 exports as the ERP host does: identity, the properties blob kept in a
// file between runs, the extra properties of a run, sending an order file and receiving a
// statement into a file. "config" writes a blob with folders and commands, so that the driver is
// usable without its visual dialog. The dialogs of "edit", "send --visual" and "receive --visual"
// show on the X server that DISPLAY names; "--png FILE" paints the dialog that opens into a PNG
// file instead, with no display, and cancels it (the module's offscreen display answers it from a
// script that the host hands over in KESTREL_OFFSCREEN_SCRIPT).
//
// Results go to stdout, diagnostics to stderr; the exit status is 0 on success, 1 when the driver
// answers failure, 2 for a usage error.
//
// This is the only host the Linux build has, so it does what the ERP host does around a transfer:
// - send and receive refuse a blob file that does not exist: a mistyped name would otherwise give
//   the driver empty settings, and the order would go into the current folder. Only edit starts
//   from a missing blob file (with empty settings); config makes one from its options.
// - After a receive has handed the statement over (OUTPUT written), the statement file it read is
//   kept, moved or sent to the trash as the blob's "StatementFileAfterProcess" says, through the
//   framework's after-processing operation, with the statement counted as processed whole.
//   Which file was read is known only after the receive, since the before-import command may put
//   the default import file in place. The driver takes the default file without touching the blob
//   and never removes it; any other file it records in "StatementFileName" and saves the blob. So
//   a blob that the receive changed names the file read; an unchanged blob means the default file
//   when it exists now, else the file of that name again. A name left from an earlier receive is
//   thus never taken, and a default file that appears while another file is read is not either.
// - The operation is called as an automatic run (AAuto): a run of hbd-host is unattended, and the
//   archive logic, which takes along the zip archive a statement came from only in a run that a
//   person does, must reach nothing beyond the one file read. The driver reads plain files, so
//   the statement is never marked as zipped and no archive is named anyway.
// - An action that cannot be done leaves the file where it was and says why in one line on
//   stderr; the status stays 0, because the statement was received. "keep" calls nothing.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "core/KxCoreStartup.h"
#include "hbd/uHBDExports.h"
#include "hbd/uMixFuncHBD.h"
#include "persist/KxPersistStartup.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/Strings.h"

namespace {

using kx::String;

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

constexpr const char* PngHelp =
    "--png IMAGE paints the dialog that opens into the PNG file IMAGE, without any display, and\n"
    "cancels it (it implies --visual); the exit status is 0 when the image was written.";

struct TCommand {
  const char* Name;
  const char* Usage;
  const char* Help;
  // Whether the command takes --png.
  bool Png = false;
};

const TCommand Commands[] = {
    {"info", "info", "Prints the driver's name, GUID, bank info, structure ID and identification answer."},
    {"config", "config --blob FILE [--export-path DIR] [--import-path DIR] [--run-after-export CMD]\n"
               "       [--run-before-import CMD] [--default-import-file NAME]\n"
               "       [--after-process keep|move|delete] [--move-to DIR]",
     "Writes a properties blob with the given settings into FILE (the driver adds its own marks).\n"
     "Commands may use %1 (folder + file name), %2 (folder), %3 (file name), %4 (name without\n"
     "extension) and %5 (extension). --default-import-file switches the default statement file on.\n"
     "--after-process says what receive does with the statement file it read, once the statement\n"
     "is written: keep leaves it in place (the default), move moves it into the folder --move-to\n"
     "names (an absolute path; its last level is made when missing, and a file of the same name\n"
     "there is never replaced), delete moves it to the user's trash. show prints the action as\n"
     "StatementFileAfterProcess (0 keep, 1 move, 2 delete) and the folder as\n"
     "StatementFileMoveToDirectory."},
    {"show", "show --blob FILE", "Prints the settings held in a properties blob, one NAME=VALUE a line."},
    {"edit", "edit --blob FILE [--png IMAGE]",
     "Opens the driver's properties dialog on the display DISPLAY names and writes the blob back after\n"
     "OK (without a display the dialog answers as cancelled and the blob stays as it was).",
     true},
    {"send", "send --blob FILE [--naming DESIGNATION] [--visual] [--png IMAGE] [--set NAME=VALUE]... ORDER.xml",
     "Hands the payment order to the driver, which writes it into the export folder. --naming sets\n"
     "\"FileNaming\", --visual sets \"RunVisual\" to \"A\" (otherwise \"N\"): the driver asks for the\n"
     "file's designation in a dialog. The blob FILE must exist (config or edit makes it).",
     true},
    {"receive", "receive --blob FILE [--import-file PATH] [--visual] [--png IMAGE] [--set NAME=VALUE]... OUTPUT",
     "Receives a bank statement into OUTPUT (UTF-16LE XML) and writes the blob back, as the host does.\n"
     "--import-file sets \"ImportFile\"; with --visual the driver offers the import folder's\n"
     "statements in a dialog. The blob FILE must exist (config or edit makes it).\n"
     "Once OUTPUT is written, the statement file that was read (the default import file, or the\n"
     "file given or chosen) is kept, moved or sent to the trash as config --after-process set it.\n"
     "When that cannot be done, the file stays where it is, a line on stderr says why, and the\n"
     "exit status is still 0: the statement was received.",
     true},
};

void PrintUsage(std::ostream& AOut) {
  AOut << "Usage: hbd-host [--module PATH] COMMAND [OPTIONS]\n\n"
          "Loads the home-banking driver module (by default Orvano.hbd beside this program) and drives its\n"
          "exports as a host does.\n\nCommands:\n";
  for (const TCommand& c : Commands) AOut << "  " << c.Usage << "\n";
  AOut << "\n'hbd-host COMMAND --help' describes a command.\n";
}

int Usage(const std::string& AText) {
  std::cerr << "hbd-host: " << AText << "\n";
  PrintUsage(std::cerr);
  return ExitUsage;
}

std::string ModuleBesideProgram() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "Orvano.hbd";
  return (self.parent_path() / "Orvano.hbd").string();
}

kx::TBytes ReadFile(const std::string& APath, bool& AOk) {
  std::ifstream file(APath, std::ios::binary);
  AOk = static_cast<bool>(file);
  return kx::TBytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& APath, const kx::TBytes& ABytes) {
  std::ofstream file(APath, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(ABytes.data()), static_cast<std::streamsize>(ABytes.size()));
  return static_cast<bool>(file);
}

struct TOptions {
  std::map<std::string, std::string> Values;
  std::vector<std::pair<std::string, std::string>> Extra;
  std::vector<std::string> Positional;
  bool Visual = false;
  bool Help = false;
};

// Options that take a value, per command.
bool TakesValue(const std::string& AOption) {
  static const char* names[] = {"--blob",        "--export-path", "--import-path", "--run-after-export",
                                "--run-before-import", "--default-import-file", "--naming", "--import-file", "--set",
                                "--png",       "--after-process", "--move-to"};
  for (const char* name : names)
    if (AOption == name) return true;
  return false;
}

// The words of --after-process, at the values of "StatementFileAfterProcess".
constexpr const char* AfterProcessWords[] = {"keep", "move", "delete"};
constexpr int MoveAction = 1;
constexpr int DeleteAction = 2;

// The value of AWord, or -1 when it is none of the words.
int AfterProcessAction(const std::string& AWord) {
  for (int i = 0; i < static_cast<int>(std::size(AfterProcessWords)); ++i)
    if (AWord == AfterProcessWords[i]) return i;
  return -1;
}

class THost {
 public:
  kx::THBDExports Hbd;

  bool Load(const std::string& APath) {
    fModule = dlopen(APath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (fModule == nullptr) {
      std::cerr << "hbd-host: cannot load the module: " << dlerror() << "\n";
      return false;
    }
    const char* missing = nullptr;
    if (!kx::LoadHBDExports(fModule, Hbd, &missing)) {
      std::cerr << "hbd-host: the module does not export " << missing << "\n";
      return false;
    }
    return true;
  }

  // Hands the stored blob to the driver (an absent file is an empty blob, as on a first run).
  bool InitBlob(const std::string& APath) {
    bool ok = false;
    kx::TBytes blob;
    if (std::filesystem::exists(APath)) {
      blob = ReadFile(APath, ok);
      if (!ok) {
        std::cerr << "hbd-host: cannot read " << APath << "\n";
        return false;
      }
    }
    if (Hbd.InitDriverProperties(blob.data(), static_cast<std::int32_t>(blob.size())) != 1) {
      std::cerr << "hbd-host: the driver refused the blob in " << APath << "\n";
      return false;
    }
    return true;
  }

  // The blob as the driver holds it now.
  kx::TBytes Blob() {
    kx::TBytes blob(static_cast<std::size_t>(Hbd.GetPropertiesSize()));
    blob.resize(static_cast<std::size_t>(Hbd.GetPropertiesData(blob.data(), static_cast<std::int32_t>(blob.size()))));
    return blob;
  }

  bool SaveBlob(const std::string& APath) { return SaveBlob(APath, Blob()); }
  bool SaveBlob(const std::string& APath, const kx::TBytes& ABlob) {
    if (!WriteFile(APath, ABlob)) {
      std::cerr << "hbd-host: cannot write " << APath << "\n";
      return false;
    }
    return true;
  }

  void SetExtra(const std::string& AName, const std::string& AValue) {
    const String name = kx::Utf8ToString(AName);
    const String value = kx::Utf8ToString(AValue);
    Hbd.SetExtraProperty(name.c_str(), value.c_str());
  }

 private:
  void* fModule = nullptr;
};

std::string GuidText(const TKxHBDGuid& AGuid) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", AGuid.D1, AGuid.D2, AGuid.D3,
                AGuid.D4[0], AGuid.D4[1], AGuid.D4[2], AGuid.D4[3], AGuid.D4[4], AGuid.D4[5], AGuid.D4[6],
                AGuid.D4[7]);
  return text;
}

int Info(THost& AHost) {
  char16_t name[256] = {};
  const std::int32_t length = AHost.Hbd.GetDriverName(name, static_cast<std::int32_t>(sizeof name - 2));
  std::cout << "Name: " << kx::StringToUtf8(kx::StringView(name, static_cast<std::size_t>(length))) << "\n"
            << "GUID: " << GuidText(AHost.Hbd.GetDriverID()) << "\n"
            << "BankInfo: " << AHost.Hbd.GetBankInfo() << "\n"
            << "SupportedStructureID: " << AHost.Hbd.GetSupportedStructureID() << "\n"
            << "WhoIsWho: " << AHost.Hbd.GetWhoIsWho() << "\n";
  return length > 0 ? 0 : ExitFailure;
}

int Config(THost& AHost, const TOptions& AOptions) {
  kx::TKxParameters params;
  const std::pair<const char*, const char16_t*> keys[] = {{"--export-path", u"ExportPath"},
                                                          {"--import-path", u"ImportPath"},
                                                          {"--run-after-export", u"RunAfterExport"},
                                                          {"--run-before-import", u"RunBeforeImport"},
                                                          {"--default-import-file", u"DefaultImportFileName"}};
  for (const auto& [option, key] : keys) {
    auto found = AOptions.Values.find(option);
    params.GetOrCreateParam(kx::dtString, key)
        ->SetAsString(found == AOptions.Values.end() ? String() : kx::Utf8ToString(found->second));
  }
  params.GetOrCreateParam(kx::dtBoolean, u"SupportDefaultImportFileName")
      ->SetAsBoolean(AOptions.Values.count("--default-import-file") != 0);
  // Typed and trimmed as the properties dialog saves them, so the dialog shows what config set.
  const auto action = AOptions.Values.find("--after-process");
  params.GetOrCreateParam(kx::dtInteger, u"StatementFileAfterProcess")
      ->SetAsInteger(action == AOptions.Values.end() ? 0 : AfterProcessAction(action->second));
  const auto moveTo = AOptions.Values.find("--move-to");
  params.GetOrCreateParam(kx::dtString, u"StatementFileMoveToDirectory")
      ->SetAsString(moveTo == AOptions.Values.end() ? String() : kx::Trim(kx::Utf8ToString(moveTo->second)));
  const kx::TBytes bytes = params.SaveToBytes();
  if (AHost.Hbd.InitDriverProperties(bytes.data(), static_cast<std::int32_t>(bytes.size())) != 1) {
    std::cerr << "hbd-host: the driver refused the settings\n";
    return ExitFailure;
  }
  return AHost.SaveBlob(AOptions.Values.at("--blob")) ? 0 : ExitFailure;
}

int Show(const TOptions& AOptions) {
  bool ok = false;
  const kx::TBytes blob = ReadFile(AOptions.Values.at("--blob"), ok);
  if (!ok) {
    std::cerr << "hbd-host: cannot read " << AOptions.Values.at("--blob") << "\n";
    return ExitFailure;
  }
  kx::TKxParameters params;
  try {
    params.LoadFromBytes(blob);
  } catch (const kx::Exception& e) {
    std::cerr << "hbd-host: not a properties blob: " << e.what() << "\n";
    return ExitFailure;
  }
  for (int i = 0; i < params.Count(); ++i) {
    const kx::TKxParameter* param = params.Params(i);
    std::string value;
    try {
      value = kx::StringToUtf8(param->GetAsString());
    } catch (const kx::Exception&) {
      value = "(list)";
    }
    std::cout << kx::StringToUtf8(param->Name()) << "=" << value << "\n";
  }
  return 0;
}

// The statement file that the receive which turned the blob ABefore into AAfter read (see the
// header for why the blob tells it).
String ReceivedStatementFile(const kx::TBytes& ABefore, const kx::TBytes& AAfter, const kx::TKxParameters& AParams) {
  String file;
  if (ABefore == AAfter && kx::CFxHBDUtil::ExistsDefaultImportFileName(AParams, u"ImportPath", file)) return file;
  return AParams.ParamAsString(u"StatementFileName", u"");
}

// Why the after-processing operation left AAction's file where it was, as far as the host can see.
std::string WhyNotDone(const kx::TKxStatementFileAction& AAction) {
  const std::string folder = kx::StringToUtf8(AAction.StatementMoveFolder);
  switch (AAction.ActionType) {
    case MoveAction: {
      if (folder.empty()) return "no folder to move it into is set (config --move-to)";
      if (folder.front() != '/') return "the folder to move it into, " + folder + ", is not an absolute path";
      std::error_code error;
      const std::filesystem::path file(kx::StringToUtf8(AAction.StatementFileName));
      const std::filesystem::path target = std::filesystem::path(folder) / file.filename();
      if (std::filesystem::exists(std::filesystem::symlink_status(target, error)))
        return "a file of its name is in " + folder + " already";
      return "it cannot be moved into " + folder;
    }
    case DeleteAction:
      return "the trash did not take it";
    default:
      return "the after-processing action " + std::to_string(AAction.ActionType) +
             " is none of 0 keep, 1 move, 2 delete";
  }
}

// Keeps, moves or deletes the statement file the receive read, as the blob AAfter says.
void ManageStatementFile(const kx::TBytes& ABefore, const kx::TBytes& AAfter) {
  kx::TKxParameters params;
  kx::TKxStatementFileAction action;
  try {
    params.LoadFromBytes(AAfter);
    action.ActionType = params.ParamAsInteger(u"StatementFileAfterProcess", 0);
    if (action.ActionType == 0) return;
    action.ProcessedAll = true;
    action.StatementFileName = ReceivedStatementFile(ABefore, AAfter, params);
    action.StatementMoveFolder = params.ParamAsString(u"StatementFileMoveToDirectory", u"");
    if (kx::CFxHBDUtil::ManageStatementFileAfterProcesing(action, true)) {
      const std::string file = kx::StringToUtf8(action.StatementFileName);
      if (action.ActionType == MoveAction)
        std::cout << "moved " << file << " into " << kx::StringToUtf8(action.StatementMoveFolder) << "\n";
      else
        std::cout << "moved " << file << " to the trash\n";
      return;
    }
  } catch (const std::exception& e) {
    std::cerr << "hbd-host: the statement file " << kx::StringToUtf8(action.StatementFileName)
              << " stays where it is: " << e.what() << "\n";
    return;
  }
  std::cerr << "hbd-host: the statement file " << kx::StringToUtf8(action.StatementFileName)
            << " stays where it is: " << WhyNotDone(action) << "\n";
}

int Run(THost& AHost, const std::string& ACommand, const TOptions& AOptions) {
  if (ACommand == "info") return Info(AHost);
  if (ACommand == "config") return Config(AHost, AOptions);
  const std::string& blob = AOptions.Values.at("--blob");
  if (!AHost.InitBlob(blob)) return ExitFailure;
  AHost.SetExtra("RunVisual", AOptions.Visual ? "A" : "N");
  if (auto found = AOptions.Values.find("--naming"); found != AOptions.Values.end())
    AHost.SetExtra("FileNaming", found->second);
  if (auto found = AOptions.Values.find("--import-file"); found != AOptions.Values.end())
    AHost.SetExtra("ImportFile", found->second);
  for (const auto& [name, value] : AOptions.Extra) AHost.SetExtra(name, value);

  // With --png the dialog is painted and cancelled: the driver's answer tells nothing then.
  const bool png = AOptions.Values.count("--png") != 0;
  if (ACommand == "edit") {
    if (AHost.Hbd.EditProperties(0) != 1) {
      std::cerr << "hbd-host: the properties dialog failed\n";
      return ExitFailure;
    }
    if (png) return 0;
    return AHost.SaveBlob(blob) ? 0 : ExitFailure;
  }
  if (ACommand == "send") {
    bool ok = false;
    const kx::TBytes order = ReadFile(AOptions.Positional[0], ok);
    if (!ok) {
      std::cerr << "hbd-host: cannot read " << AOptions.Positional[0] << "\n";
      return ExitFailure;
    }
    const std::int32_t sent = AHost.Hbd.SendPaymentOrder(order.data(), static_cast<std::int32_t>(order.size()));
    if (png) return 0;
    if (sent != 1) {
      std::cerr << "hbd-host: the driver did not write the payment order\n";
      return ExitFailure;
    }
    std::cout << "sent " << order.size() << " bytes\n";
    return 0;
  }
  // receive
  const kx::TBytes before = AHost.Blob();
  const std::int32_t size = AHost.Hbd.ReceiveBankStatement();
  if (png) return 0;
  const kx::TBytes after = AHost.Blob();
  const bool saved = AHost.SaveBlob(blob, after);
  if (size <= 0) {
    std::cerr << "hbd-host: no statement was received\n";
    return ExitFailure;
  }
  kx::TBytes statement(static_cast<std::size_t>(size));
  statement.resize(static_cast<std::size_t>(AHost.Hbd.GetReceivedData(statement.data(), size)));
  if (!WriteFile(AOptions.Positional[0], statement)) {
    std::cerr << "hbd-host: cannot write " << AOptions.Positional[0] << "\n";
    return ExitFailure;
  }
  std::cout << "received " << statement.size() << " bytes into " << AOptions.Positional[0] << "\n";
  ManageStatementFile(before, after);
  return saved ? 0 : ExitFailure;
}

// The script the module's offscreen display runs on the first dialog that opens: paint it into the
// image, then nothing more, so the dialog is cancelled. The display is the offscreen one whatever
// DISPLAY says; both are set before the module starts, which reads them then.
class TPngScript {
 public:
  TPngScript() = default;
  TPngScript(const TPngScript&) = delete;
  TPngScript& operator=(const TPngScript&) = delete;
  ~TPngScript() {
    if (!fScript.empty()) std::filesystem::remove(fScript);
  }

  bool Prepare(const std::string& AImage) {
    std::error_code error;
    fImage = std::filesystem::absolute(AImage, error);
    if (error || fImage.filename().empty()) {
      std::cerr << "hbd-host: not a file name: " << AImage << "\n";
      return false;
    }
    std::filesystem::remove(fImage, error);
    std::string pattern = (std::filesystem::temp_directory_path() / "hbd-host-script-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
      std::cerr << "hbd-host: cannot make a script file in " << std::filesystem::temp_directory_path() << "\n";
      return false;
    }
    fScript = pattern;
    const std::string text = "png " + fImage.string() + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written) {
      std::cerr << "hbd-host: cannot write " << fScript << "\n";
      return false;
    }
    ::setenv("KESTREL_DISPLAY", "offscreen", 1);
    ::setenv("KESTREL_OFFSCREEN_SCRIPT", fScript.c_str(), 1);
    return true;
  }
  bool Active() const { return !fScript.empty(); }
  // Says where the image is, or that no dialog opened.
  bool Written() const {
    if (std::filesystem::exists(fImage)) {
      std::cout << "dialog rendered to " << fImage.string() << "\n";
      return true;
    }
    std::cerr << "hbd-host: no dialog opened, " << fImage.string() << " was not written\n";
    return false;
  }

 private:
  std::filesystem::path fImage;
  std::string fScript;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string module = ModuleBesideProgram();
  std::size_t i = 0;
  if (i < args.size() && (args[i] == "--help" || args[i] == "-h")) {
    PrintUsage(std::cout);
    return 0;
  }
  if (i < args.size() && args[i] == "--module") {
    if (i + 1 >= args.size()) return Usage("--module needs a path");
    module = args[i + 1];
    i += 2;
  }
  if (i >= args.size()) return Usage("no command given");
  const std::string command = args[i++];
  const TCommand* known = nullptr;
  for (const TCommand& c : Commands)
    if (command == c.Name) known = &c;
  if (known == nullptr) return Usage("unknown command '" + command + "'");

  TOptions options;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.Help = true;
    } else if (arg == "--visual") {
      options.Visual = true;
    } else if (TakesValue(arg)) {
      if (i + 1 >= args.size()) return Usage(arg + " needs a value");
      const std::string value = args[++i];
      if (arg == "--set") {
        const auto eq = value.find('=');
        if (eq == std::string::npos || eq == 0) return Usage("--set needs NAME=VALUE");
        options.Extra.emplace_back(value.substr(0, eq), value.substr(eq + 1));
      } else {
        options.Values[arg] = value;
      }
    } else if (arg.starts_with("--")) {
      return Usage("unknown option '" + arg + "'");
    } else {
      options.Positional.push_back(arg);
    }
  }
  if (options.Values.count("--png") != 0) {
    if (!known->Png) return Usage("--png is for edit, send and receive");
    options.Visual = true;
  }
  if (options.Help) {
    std::cout << "Usage: hbd-host [--module PATH] " << known->Usage << "\n\n" << known->Help << "\n";
    if (known->Png) std::cout << PngHelp << "\n";
    return 0;
  }
  const bool needsBlob = command != "info";
  const bool needsFile = command == "send" || command == "receive";
  if (needsBlob && options.Values.count("--blob") == 0) return Usage(command + " needs --blob FILE");
  if (options.Positional.size() != (needsFile ? 1u : 0u))
    return Usage(needsFile ? command + " needs one file" : command + " takes no file");
  if (auto found = options.Values.find("--after-process"); found != options.Values.end()) {
    const int action = AfterProcessAction(found->second);
    if (action < 0) return Usage("--after-process takes keep, move or delete, not '" + found->second + "'");
    // As the properties dialog refuses a move without its folder.
    const auto moveTo = options.Values.find("--move-to");
    if (action == MoveAction && (moveTo == options.Values.end() || kx::Trim(kx::Utf8ToString(moveTo->second)).empty()))
      return Usage("--after-process move needs --move-to DIR");
  }
  if (needsFile) {
    // Checked before anything is written: with a mistyped name the driver would get empty settings.
    const std::string& blob = options.Values.at("--blob");
    std::error_code error;
    const bool exists = std::filesystem::exists(blob, error);
    if (error) {
      std::cerr << "hbd-host: cannot read " << blob << ": " << error.message() << "\n";
      return ExitFailure;
    }
    if (!exists) {
      std::cerr << "hbd-host: the blob file " << blob << " does not exist; make it with 'hbd-host config --blob "
                << blob << " ...' (see 'hbd-host config --help')\n";
      return ExitFailure;
    }
  }

  // The host's own framework: it reads and writes parameter sets (the module has its own).
  kx::InitializeKxCore();
  kx::InitializeKxPersist();
  int result = ExitFailure;
  TPngScript png;
  if (auto found = options.Values.find("--png"); found != options.Values.end() && !png.Prepare(found->second)) {
    result = ExitFailure;
  } else if (command == "show") {
    result = Show(options);
  } else {
    THost host;
    if (host.Load(module)) result = Run(host, command, options);
    if (result == 0 && png.Active()) result = png.Written() ? 0 : ExitFailure;
  }
  kx::FinalizeKxPersist();
  kx::FinalizeKxCore();
  return result;
}
