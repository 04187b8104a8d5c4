// hbd-host: the host's side of the driver module, for the command line. It loads Orvano.hbd with
// dlopen and drives its 13 exports as the ERP host does: identity, the properties blob kept in a
// file between runs, the extra properties of a run, sending an order file and receiving a
// statement into a file. "config" writes a blob with folders and commands, so that the driver is
// usable without its visual dialog. The dialogs of "edit", "send --visual" and "receive --visual"
// show on the X server that DISPLAY names; "--png FILE" paints the dialog that opens into a PNG
// file instead, with no display, and cancels it (the module's offscreen display answers it from a
// script that the host hands over in KESTREL_OFFSCREEN_SCRIPT).
//
// Results go to stdout, diagnostics to stderr, each in one line; the exit status is 0 on success, 1
// when the driver answers failure or a file cannot be read or written, 2 for a usage error.
//
// It is what a user types first, so it is careful with what it is given:
// - A folder, or a file that cannot be read or written, where a file belongs ends the command
//   before anything is written, with the path and the system's reason. Every file it writes (the
//   blob, OUTPUT) is written beside its name and renamed over it, so it is the old or the new file,
//   never half of one; a link is followed and the file it names keeps its mode. What is no plain
//   file (a terminal, a pipe, /dev/null) is written in place. Whatever escapes a command ends it in
//   one such line, status 1.
// - It never writes over what it reads: OUTPUT, or --png's image, naming the blob, the order or the
//   statement file that the receive reads (the same file on disk, whatever the name) is refused,
//   and the statement and the blob stay byte for byte as they were.
// - The driver's reasons for a failed transfer reach stderr, a line each, after the host's own: the
//   host names a file for them in the extra property "ErrorMessagesFile" (see uHBDriver), which
//   nothing else reads.
// - edit, send --visual and receive --visual without a display to show the dialog on (DISPLAY unset,
//   its server not answering, or the display plugin missing beside the module) fail before the
//   module is loaded: the module would paint the dialog offscreen, where it answers as cancelled.
//   KESTREL_DISPLAY=offscreen asks for exactly that, and is let through.
// - config on an existing blob changes only the settings it is given; everything else, the
//   driver's own marks too, stays.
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
//   stderr, with the cause the system gives for it (the operation answers only yes or no, so the
//   host asks the file system what stood in the way); the status stays 0, because the statement
//   was received. "keep" calls nothing.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/KxCoreStartup.h"
#include "core/uCoreFunc.h"
#include "hbd/uHBDExports.h"
#include "hbd/uMixFuncHBD.h"
#include "persist/KxPersistStartup.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/Strings.h"
#include "platform/win/RecycleBin.h"

namespace {

namespace fs = std::filesystem;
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
    {"config",
     "config --blob FILE [--export-path DIR] [--import-path DIR] [--run-after-export CMD]\n"
     "       [--run-before-import CMD] [--default-import-file NAME]\n"
     "       [--after-process keep|move|delete] [--move-to DIR]",
     "Writes the given settings into the properties blob FILE: a new blob gets them (the others\n"
     "empty, and the driver adds its own marks); an existing one keeps every setting it is not\n"
     "given. Commands may use %1 (folder + file name), %2 (folder), %3 (file name), %4 (name without\n"
     "extension) and %5 (extension). --default-import-file switches the default statement file on.\n"
     "--after-process says what receive does with the statement file it read, once the statement\n"
     "is written: keep leaves it in place (the default), move moves it into the folder --move-to\n"
     "names (an absolute path, no file; its last level is made when missing, and a file of the\n"
     "same name there is never replaced), delete moves it to the user's trash. show prints the\n"
     "action as StatementFileAfterProcess (0 keep, 1 move, 2 delete) and the folder as\n"
     "StatementFileMoveToDirectory."},
    {"show", "show --blob FILE", "Prints the settings held in a properties blob, one NAME=VALUE a line."},
    {"edit", "edit --blob FILE [--png IMAGE]",
     "Opens the driver's properties dialog on the X display DISPLAY names and says whether the\n"
     "settings were saved into FILE (after OK, when they changed) or left as they were. Without a\n"
     "display it fails and FILE stays as it was (--png paints the dialog instead).",
     true},
    {"send", "send --blob FILE [--naming DESIGNATION] [--visual] [--png IMAGE] [--set NAME=VALUE]... ORDER.xml",
     "Hands the payment order to the driver, which writes it into the export folder. --naming sets\n"
     "\"FileNaming\", --visual sets \"RunVisual\" to \"A\" (otherwise \"N\"): the driver asks for the\n"
     "file's designation in a dialog. The blob FILE must exist (config or edit makes it).\n"
     "When the driver fails, its reasons follow the host's line on stderr.",
     true},
    {"receive", "receive --blob FILE [--import-file PATH] [--visual] [--png IMAGE] [--set NAME=VALUE]... OUTPUT",
     "Receives a bank statement into OUTPUT (UTF-16LE XML) and writes the blob back, as the host does.\n"
     "--import-file sets \"ImportFile\"; with --visual the driver offers the import folder's\n"
     "statements in a dialog. The blob FILE must exist (config or edit makes it). OUTPUT may be\n"
     "neither the blob nor the statement file read: the receive is refused, nothing written.\n"
     "Once OUTPUT is written, the statement file that was read (the default import file, or the\n"
     "file given or chosen) is kept, moved or sent to the trash as config --after-process set it.\n"
     "When that cannot be done, the file stays where it is, a line on stderr says why, and the\n"
     "exit status is still 0: the statement was received.",
     true},
};

// Ends a command with one line on stderr (after "hbd-host: ") and its exit status.
class THostError : public std::runtime_error {
 public:
  explicit THostError(const std::string& AText, int AStatus = ExitFailure)
      : std::runtime_error(AText), fStatus(AStatus) {}
  int Status() const { return fStatus; }

 private:
  int fStatus;
};

[[noreturn]] void Fail(const std::string& AText) { throw THostError(AText); }

[[noreturn]] void UsageError(const std::string& AText, const std::string& ACommand = {}) {
  throw THostError(AText + " (see 'hbd-host " + (ACommand.empty() ? "" : ACommand + " ") + "--help')", ExitUsage);
}

void PrintUsage(std::ostream& AOut) {
  AOut << "Usage: hbd-host [--module PATH] COMMAND [OPTIONS]\n\n"
          "Loads the home-banking driver module (by default Orvano.hbd beside this program) and drives its\n"
          "exports as a host does.\n\nCommands:\n";
  for (const TCommand& c : Commands) AOut << "  " << c.Usage << "\n";
  AOut << "\n'hbd-host COMMAND --help' describes a command.\n";
}

std::string ModuleBesideProgram() {
  std::error_code error;
  const auto self = fs::read_symlink("/proc/self/exe", error);
  if (error) return "Orvano.hbd";
  return (self.parent_path() / "Orvano.hbd").string();
}

std::string Reason(int AError) { return std::strerror(AError); }

bool WriteAll(int AFd, const kx::TBytes& ABytes) {
  std::size_t done = 0;
  while (done < ABytes.size()) {
    const ssize_t n = ::write(AFd, ABytes.data() + done, ABytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The whole of a file; a folder, or a file that cannot be read, ends the command.
kx::TBytes ReadFile(const std::string& APath) {
  const int fd = ::open(APath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("cannot read " + APath + ": " + Reason(errno));
  struct stat info {};
  int error = ::fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
  kx::TBytes bytes(S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) + 1 : 65536);
  std::size_t used = 0;
  while (error == 0) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n == 0) break;
    if (n < 0) {
      if (errno != EINTR) error = errno;
      continue;
    }
    used += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (error != 0) Fail("cannot read " + APath + ": " + Reason(error));
  bytes.resize(used);
  return bytes;
}

// A name beside AFile for the new bytes, made exclusively (the mode as the umask says).
int OpenBeside(const fs::path& AFile, std::string& ATemp) {
  const fs::path folder = AFile.has_parent_path() ? AFile.parent_path() : fs::path(".");
  for (unsigned attempt = 0;; ++attempt) {
    ATemp = (folder / ("." + AFile.filename().string() + "." + std::to_string(::getpid()) + "-" +
                       std::to_string(attempt) + ".new"))
                .string();
    const int fd = ::open(ATemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST || attempt == 100) return fd;
  }
}

// Writes a whole file: the old bytes or the new ones, never half (see the header).
void WriteFile(const std::string& APath, const kx::TBytes& ABytes) {
  const std::string cannot = "cannot write " + APath + ": ";
  struct stat info {};
  const bool exists = ::stat(APath.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) Fail(cannot + Reason(errno));
  if (exists && S_ISDIR(info.st_mode)) Fail(cannot + Reason(EISDIR));
  if (exists && !S_ISREG(info.st_mode)) {
    const int fd = ::open(APath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) Fail(cannot + Reason(errno));
    const bool written = WriteAll(fd, ABytes);
    const int error = errno;
    ::close(fd);
    if (!written) Fail(cannot + Reason(error));
    return;
  }
  std::error_code resolved;
  const fs::path target = exists ? fs::canonical(APath, resolved) : fs::path(APath);
  if (resolved) Fail(cannot + resolved.message());
  std::string temp;
  const int fd = OpenBeside(target, temp);
  if (fd < 0) Fail(cannot + Reason(errno));
  bool done = (!exists || ::fchmod(fd, info.st_mode & 07777) == 0) && WriteAll(fd, ABytes) && ::fsync(fd) == 0;
  int error = errno;
  if (::close(fd) != 0 && done) {
    done = false;
    error = errno;
  }
  if (done && ::rename(temp.c_str(), target.c_str()) != 0) {
    done = false;
    error = errno;
  }
  if (!done) {
    ::unlink(temp.c_str());
    Fail(cannot + Reason(error));
  }
}

// Whether two names reach one file: the same file on disk when both exist, else the same absolute
// name once links are resolved.
bool SameFile(const std::string& A, const std::string& B) {
  if (A.empty() || B.empty()) return false;
  struct stat a {};
  struct stat b {};
  const bool hasA = ::stat(A.c_str(), &a) == 0;
  const bool hasB = ::stat(B.c_str(), &b) == 0;
  if (hasA && hasB) return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  if (hasA != hasB) return false;
  std::error_code error;
  const fs::path left = fs::weakly_canonical(fs::absolute(A, error), error);
  const fs::path right = fs::weakly_canonical(fs::absolute(B, error), error);
  return !error && left == right;
}

// Refuses a file the command writes that names one it reads.
void RefuseSameFile(const std::string& AWritten, const std::string& AWhat, const std::string& ARead,
                    const std::string& AReadWhat) {
  if (SameFile(AWritten, ARead))
    Fail(AWhat + " " + AWritten + " is the " + AReadWhat + " " + ARead +
         ": it would be written over; name another file");
}

// A folder that does not exist, or is no folder, for a file to be written into it.
void CheckFolderFor(const std::string& AFile) {
  const fs::path folder = fs::path(AFile).has_parent_path() ? fs::path(AFile).parent_path() : fs::path(".");
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) Fail("cannot write " + AFile + ": " + Reason(errno));
  if (!S_ISDIR(info.st_mode)) Fail("cannot write " + AFile + ": " + Reason(ENOTDIR));
  struct stat file {};
  if (::stat(AFile.c_str(), &file) == 0 && S_ISDIR(file.st_mode)) Fail("cannot write " + AFile + ": " + Reason(EISDIR));
}

struct TOptions {
  std::map<std::string, std::string> Values;
  std::vector<std::pair<std::string, std::string>> Extra;
  std::vector<std::string> Positional;
  bool Visual = false;

  bool Has(const char* AName) const { return Values.count(AName) != 0; }
  std::string Value(const char* AName) const {
    const auto found = Values.find(AName);
    return found == Values.end() ? std::string() : found->second;
  }
};

// Options that take a value, per command.
bool TakesValue(const std::string& AOption) {
  static const char* names[] = {"--blob",
                                "--export-path",
                                "--import-path",
                                "--run-after-export",
                                "--run-before-import",
                                "--default-import-file",
                                "--naming",
                                "--import-file",
                                "--set",
                                "--png",
                                "--after-process",
                                "--move-to"};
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

// The settings of a blob file's bytes (none are empty settings, as the driver takes them).
void LoadBlob(const kx::TBytes& ABytes, const std::string& APath, kx::TKxParameters& AParams) {
  AParams.Clear();
  if (ABytes.empty()) return;
  try {
    AParams.LoadFromBytes(ABytes);
  } catch (const std::exception& e) {
    Fail(APath + " is not a properties blob: " + e.what());
  }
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

  // Hands the stored blob to the driver (none is an empty blob, as on a first run).
  void InitBlob(const kx::TBytes& ABlob, const std::string& APath) {
    if (Hbd.InitDriverProperties(ABlob.data(), static_cast<std::int32_t>(ABlob.size())) != 1)
      Fail("the driver refused the blob in " + APath);
  }

  // The blob as the driver holds it now.
  kx::TBytes Blob() {
    kx::TBytes blob(static_cast<std::size_t>(Hbd.GetPropertiesSize()));
    blob.resize(static_cast<std::size_t>(Hbd.GetPropertiesData(blob.data(), static_cast<std::int32_t>(blob.size()))));
    return blob;
  }

  void SetExtra(const std::string& AName, const std::string& AValue) {
    const String name = kx::Utf8ToString(AName);
    const String value = kx::Utf8ToString(AValue);
    Hbd.SetExtraProperty(name.c_str(), value.c_str());
  }

 private:
  void* fModule = nullptr;
};

// A file of this run in the temporary folder, made empty and removed when the run ends.
class TTemporaryFile {
 public:
  TTemporaryFile() = default;
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;
  ~TTemporaryFile() {
    if (!fPath.empty()) ::unlink(fPath.c_str());
  }

  // Its descriptor, open for writing, or -1 (errno says why).
  int Make(const std::string& ANamePrefix) {
    std::string pattern = (fs::temp_directory_path() / (ANamePrefix + "-XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd >= 0) fPath = pattern;
    return fd;
  }
  const std::string& Path() const { return fPath; }

 private:
  std::string fPath;
};

// The file the driver writes a failed transfer's reasons into, a line each (see the header).
class TDriverReasons {
 public:
  // Without a file the transfer runs all the same: only its reasons are not told.
  void Ask(THost& AHost) {
    const int fd = fFile.Make("hbd-host-reasons");
    if (fd < 0) return;
    ::close(fd);
    AHost.SetExtra("ErrorMessagesFile", fFile.Path());
  }

  // Prints them, each after ASpeaker's name; whether there was any.
  bool Tell(const std::string& ASpeaker) const {
    if (fFile.Path().empty()) return false;
    bool told = false;
    try {
      const kx::TBytes bytes = ReadFile(fFile.Path());
      std::string line;
      for (const unsigned char c : bytes) {
        if (c != '\n') {
          line += static_cast<char>(c);
          continue;
        }
        if (!line.empty()) std::cerr << ASpeaker << ": " << line << "\n";
        told = told || !line.empty();
        line.clear();
      }
    } catch (const THostError&) {
    }
    return told;
  }

 private:
  TTemporaryFile fFile;
};

std::string GuidText(const TKxHBDGuid& AGuid) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", AGuid.D1, AGuid.D2, AGuid.D3,
                AGuid.D4[0], AGuid.D4[1], AGuid.D4[2], AGuid.D4[3], AGuid.D4[4], AGuid.D4[5], AGuid.D4[6], AGuid.D4[7]);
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

// What a blob file holds now: its bytes, or none when AMissingIsEmpty and there is no such file.
kx::TBytes StoredBlob(const std::string& APath, bool AMissingIsEmpty) {
  struct stat info {};
  if (AMissingIsEmpty && ::lstat(APath.c_str(), &info) != 0 && errno == ENOENT) return {};
  return ReadFile(APath);
}

// config's folder to move statements into, as the properties dialog saves it (trimmed): absolute,
// and no file. A folder that is missing yet is made by the first move.
String MoveFolderOption(const std::string& AValue) {
  const String folder = kx::Trim(kx::Utf8ToString(AValue));
  if (folder.empty()) return folder;
  if (folder.front() != u'/')
    UsageError("--move-to needs an absolute folder, not '" + AValue + "'" +
                   (folder.front() == u'~' ? " (the shell expands ~ only at the start of an unquoted word)" : ""),
               "config");
  struct stat info {};
  if (::stat(kx::StringToUtf8(folder).c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
    UsageError("--move-to names " + kx::StringToUtf8(folder) + ", which is not a folder", "config");
  return folder;
}

// The settings config hands to the driver: the blob AStored holds with the options given. Made
// before the module is loaded, so that every refusal comes first.
kx::TBytes ConfigSettings(const TOptions& AOptions, const kx::TBytes& AStored) {
  kx::TKxParameters params;
  LoadBlob(AStored, AOptions.Value("--blob"), params);
  const bool fresh = AStored.empty();
  const std::pair<const char*, const char16_t*> keys[] = {{"--export-path", u"ExportPath"},
                                                          {"--import-path", u"ImportPath"},
                                                          {"--run-after-export", u"RunAfterExport"},
                                                          {"--run-before-import", u"RunBeforeImport"},
                                                          {"--default-import-file", u"DefaultImportFileName"}};
  for (const auto& [option, key] : keys)
    if (fresh || AOptions.Has(option))
      params.GetOrCreateParam(kx::dtString, key)->SetAsString(kx::Utf8ToString(AOptions.Value(option)));
  if (fresh || AOptions.Has("--default-import-file"))
    params.GetOrCreateParam(kx::dtBoolean, u"SupportDefaultImportFileName")
        ->SetAsBoolean(AOptions.Has("--default-import-file"));
  // Typed and trimmed as the properties dialog saves them, so the dialog shows what config set.
  if (fresh || AOptions.Has("--move-to"))
    params.GetOrCreateParam(kx::dtString, u"StatementFileMoveToDirectory")
        ->SetAsString(MoveFolderOption(AOptions.Value("--move-to")));
  if (fresh || AOptions.Has("--after-process")) {
    const int action = AOptions.Has("--after-process") ? AfterProcessAction(AOptions.Value("--after-process")) : 0;
    // As the properties dialog refuses a move without its folder.
    if (action == MoveAction && kx::IsBlank(params.ParamAsString(u"StatementFileMoveToDirectory", u"")))
      UsageError("--after-process move needs --move-to DIR", "config");
    params.GetOrCreateParam(kx::dtInteger, u"StatementFileAfterProcess")->SetAsInteger(action);
  }
  return params.SaveToBytes();
}

int Config(THost& AHost, const std::string& APath, const kx::TBytes& ASettings) {
  if (AHost.Hbd.InitDriverProperties(ASettings.data(), static_cast<std::int32_t>(ASettings.size())) != 1)
    Fail("the driver refused the settings");
  WriteFile(APath, AHost.Blob());
  return 0;
}

int Show(const TOptions& AOptions) {
  const std::string path = AOptions.Value("--blob");
  const kx::TBytes blob = ReadFile(path);
  if (blob.empty()) Fail(path + " is not a properties blob: it is empty");
  kx::TKxParameters params;
  LoadBlob(blob, path, params);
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

// Why a folder cannot be written into (made, entered, written), as the system says; empty when it can.
std::string FolderTrouble(const fs::path& AFolder) {
  struct stat info {};
  if (::stat(AFolder.c_str(), &info) != 0) {
    const int missing = errno;
    const fs::path parent = AFolder.parent_path();
    if (::stat(parent.c_str(), &info) != 0) return parent.string() + ": " + Reason(errno);
    if (::access(parent.c_str(), W_OK | X_OK) != 0) return "cannot make " + AFolder.string() + ": " + Reason(errno);
    return AFolder.string() + ": " + Reason(missing);
  }
  if (!S_ISDIR(info.st_mode)) return AFolder.string() + ": " + Reason(ENOTDIR);
  if (::access(AFolder.c_str(), W_OK | X_OK) != 0) return AFolder.string() + ": " + Reason(errno);
  return {};
}

// Why the after-processing operation left AAction's file where it was, as far as the host can see.
std::string WhyNotDone(const kx::TKxStatementFileAction& AAction) {
  const std::string folder = kx::StringToUtf8(AAction.StatementMoveFolder);
  const fs::path file(kx::StringToUtf8(AAction.StatementFileName));
  // Taking the file out of its folder needs that folder written as much as the target does.
  const fs::path source = file.has_parent_path() ? file.parent_path() : fs::path(".");
  switch (AAction.ActionType) {
    case MoveAction: {
      if (folder.empty()) return "no folder to move it into is set (config --move-to)";
      if (folder.front() != '/') return "the folder to move it into, " + folder + ", is not an absolute path";
      std::error_code error;
      const fs::path target = fs::path(folder) / file.filename();
      if (fs::exists(fs::symlink_status(target, error))) return "a file of its name is in " + folder + " already";
      std::string trouble = FolderTrouble(fs::path(folder).lexically_normal());
      if (trouble.empty()) trouble = FolderTrouble(source);
      return "it cannot be moved into " + folder + (trouble.empty() ? "" : ": " + trouble);
    }
    case DeleteAction: {
      const fs::path trash(kx::StringToUtf8(kx::RecycleBinFolder()));
      std::string trouble;
      // The first of the trash's folders that stands in the way.
      for (const fs::path& folder : {trash.parent_path(), trash, trash / "files", trash / "info"}) {
        struct stat info {};
        if (trash.empty() || (::stat(folder.c_str(), &info) != 0 && errno == ENOENT)) continue;
        trouble = FolderTrouble(folder);
        if (!trouble.empty()) break;
      }
      if (trouble.empty()) trouble = FolderTrouble(source);
      return "the trash did not take it" + (trouble.empty() ? "" : ": " + trouble);
    }
    default:
      return "the after-processing action " + std::to_string(AAction.ActionType) +
             " is none of 0 keep, 1 move, 2 delete";
  }
}

// Keeps, moves or deletes AStatement, the file the receive read, as the blob's settings AParams say.
void ManageStatementFile(const String& AStatement, const kx::TKxParameters& AParams) {
  kx::TKxStatementFileAction action;
  try {
    action.ActionType = AParams.ParamAsInteger(u"StatementFileAfterProcess", 0);
    if (action.ActionType == 0) return;
    action.ProcessedAll = true;
    action.StatementFileName = AStatement;
    action.StatementMoveFolder = AParams.ParamAsString(u"StatementFileMoveToDirectory", u"");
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

// The name the driver's own lines go under: the module's file name.
std::string ModuleName(const std::string& AModule) {
  const std::string name = fs::path(AModule).filename().string();
  return name.empty() ? AModule : name;
}

// What the host can add to a failed transfer that the driver gave no reason for, or one whose
// reason names no cause: the settings it depends on, as they stand.
void TellWhatStoodInTheWay(const std::string& ACommand, const kx::TBytes& ABlob, const TOptions& AOptions) {
  kx::TKxParameters params;
  try {
    params.LoadFromBytes(ABlob);
  } catch (const std::exception&) {
    return;
  }
  if (ACommand == "send") {
    const std::string folder = kx::StringToUtf8(kx::Trim(params.ParamAsString(u"ExportPath", u"")));
    struct stat info {};
    if (!folder.empty() && (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)))
      std::cerr << "hbd-host: the export folder " << folder
                << " does not exist: make it, or name another with 'hbd-host config --export-path DIR'\n";
    return;
  }
  String file;
  if (!AOptions.Visual && !AOptions.Has("--import-file") && !AOptions.Has("--set") &&
      !kx::CFxHBDUtil::ExistsDefaultImportFileName(params, u"ImportPath", file))
    std::cerr << "hbd-host: no statement file was named: give --import-file PATH, or switch a default file on "
                 "with 'hbd-host config --default-import-file NAME'\n";
}

int Transfer(THost& AHost, const std::string& ACommand, const TOptions& AOptions, const kx::TBytes& AOrder,
             const std::string& AModule) {
  const std::string& blob = AOptions.Values.at("--blob");
  const bool png = AOptions.Has("--png");
  TDriverReasons reasons;
  reasons.Ask(AHost);
  if (ACommand == "send") {
    const std::int32_t sent = AHost.Hbd.SendPaymentOrder(AOrder.data(), static_cast<std::int32_t>(AOrder.size()));
    // With --png the dialog is painted and cancelled: the driver's answer tells nothing then.
    if (png) return 0;
    if (sent != 1) {
      std::cerr << "hbd-host: the driver did not write the payment order\n";
      reasons.Tell(ModuleName(AModule));
      TellWhatStoodInTheWay(ACommand, AHost.Blob(), AOptions);
      return ExitFailure;
    }
    std::cout << "sent " << AOrder.size() << " bytes\n";
    return 0;
  }
  const std::string& output = AOptions.Positional[0];
  const kx::TBytes before = AHost.Blob();
  const std::int32_t size = AHost.Hbd.ReceiveBankStatement();
  if (png) return 0;
  const kx::TBytes after = AHost.Blob();
  if (size <= 0) {
    std::cerr << "hbd-host: no statement was received\n";
    if (!reasons.Tell(ModuleName(AModule))) TellWhatStoodInTheWay(ACommand, after, AOptions);
    // The driver records which file it was to read even then, as the host stores it.
    if (after != before) WriteFile(blob, after);
    return ExitFailure;
  }
  // Only now is it known which file was read: the before-import command may have brought it.
  kx::TKxParameters params;
  LoadBlob(after, blob, params);
  const String read = ReceivedStatementFile(before, after, params);
  RefuseSameFile(output, "OUTPUT", kx::StringToUtf8(read), "statement file");
  kx::TBytes statement(static_cast<std::size_t>(size));
  statement.resize(static_cast<std::size_t>(AHost.Hbd.GetReceivedData(statement.data(), size)));
  WriteFile(output, statement);
  std::cout << "received " << statement.size() << " bytes into " << output << "\n";
  int result = 0;
  try {
    WriteFile(blob, after);
  } catch (const THostError& e) {
    std::cerr << "hbd-host: " << e.what() << "\n";
    result = ExitFailure;
  }
  ManageStatementFile(read, params);
  return result;
}

int Edit(THost& AHost, const TOptions& AOptions) {
  const std::string& blob = AOptions.Values.at("--blob");
  const kx::TBytes before = AHost.Blob();
  if (AHost.Hbd.EditProperties(0) != 1) Fail("the properties dialog failed");
  if (AOptions.Has("--png")) return 0;
  const kx::TBytes after = AHost.Blob();
  if (after == before) {
    std::cout << "the settings were left as they were; " << blob << " is unchanged\n";
    return 0;
  }
  WriteFile(blob, after);
  std::cout << "the settings were saved into " << blob << "\n";
  return 0;
}

// Why a dialog cannot be shown on a display, or empty when it can: without one the module paints
// it offscreen, where it answers as cancelled.
std::string NoDisplay(const std::string& AModule) {
  const char* wanted = std::getenv("KESTREL_DISPLAY");
  const std::string backend = wanted == nullptr ? std::string() : wanted;
  if (backend == "offscreen") return {};
  if (!backend.empty() && backend != "x11") return "KESTREL_DISPLAY is '" + backend + "', neither x11 nor offscreen";
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == 0) return "DISPLAY is not set";
  const fs::path plugin = fs::path(AModule).parent_path() / "kx-display-x11.so";
  std::error_code error;
  if (!fs::exists(plugin, error)) return "the display plugin " + plugin.string() + " is missing";
  void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (xcb == nullptr) return "libxcb.so.1 cannot be loaded";
  using TConnect = void* (*)(const char*, int*);
  using THasError = int (*)(void*);
  using TDisconnect = void (*)(void*);
  const auto connect = reinterpret_cast<TConnect>(dlsym(xcb, "xcb_connect"));
  const auto hasError = reinterpret_cast<THasError>(dlsym(xcb, "xcb_connection_has_error"));
  const auto disconnect = reinterpret_cast<TDisconnect>(dlsym(xcb, "xcb_disconnect"));
  bool answers = false;
  if (connect != nullptr && hasError != nullptr && disconnect != nullptr) {
    void* connection = connect(display, nullptr);
    answers = hasError(connection) == 0;
    disconnect(connection);
  }
  dlclose(xcb);
  if (!answers) return "the X server DISPLAY=" + std::string(display) + " does not answer";
  return {};
}

// The script the module's offscreen display runs on the first dialog that opens: paint it into the
// image, then nothing more, so the dialog is cancelled. The display is the offscreen one whatever
// DISPLAY says; both are set before the module starts, which reads them then.
class TPngScript {
 public:
  void Prepare(const std::string& AImage) {
    std::error_code error;
    fImage = fs::absolute(AImage, error);
    if (error || fImage.filename().empty()) Fail("not a file name: " + AImage);
    CheckFolderFor(AImage);
    // An image of an earlier run must not pass for this one's.
    if (fs::is_regular_file(fImage, error) && !fs::remove(fImage, error))
      Fail("cannot write " + AImage + ": " + error.message());
    const int fd = fScript.Make("hbd-host-script");
    if (fd < 0) Fail("cannot make a script file in " + fs::temp_directory_path().string() + ": " + Reason(errno));
    const std::string text = "png " + fImage.string() + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written) Fail("cannot write " + fScript.Path());
    ::setenv("KESTREL_DISPLAY", "offscreen", 1);
    ::setenv("KESTREL_OFFSCREEN_SCRIPT", fScript.Path().c_str(), 1);
  }
  bool Active() const { return !fScript.Path().empty(); }
  // Says where the image is, or that no dialog opened.
  bool Written() const {
    if (fs::exists(fImage)) {
      std::cout << "dialog rendered to " << fImage.string() << "\n";
      return true;
    }
    std::cerr << "hbd-host: no dialog opened, " << fImage.string() << " was not written\n";
    return false;
  }

 private:
  fs::path fImage;
  TTemporaryFile fScript;
};

// Parses the line and checks every path before the module is loaded; then runs the command.
int Main(const std::vector<std::string>& AArgs) {
  const bool help =
      std::any_of(AArgs.begin(), AArgs.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
  std::string module = ModuleBesideProgram();
  std::size_t i = 0;
  if (i < AArgs.size() && AArgs[i] == "--module") {
    if (i + 1 >= AArgs.size()) UsageError("--module needs a path");
    module = AArgs[i + 1];
    i += 2;
  }
  if (i >= AArgs.size() || AArgs[i].starts_with("-")) {
    if (help) {
      PrintUsage(std::cout);
      return 0;
    }
    if (i >= AArgs.size()) UsageError("no command given");
    UsageError(AArgs[i] == "--module" ? "--module comes before the command" : "unknown command '" + AArgs[i] + "'");
  }
  const std::string command = AArgs[i++];
  const TCommand* known = nullptr;
  for (const TCommand& c : Commands)
    if (command == c.Name) known = &c;
  if (known == nullptr) UsageError("unknown command '" + command + "'");
  if (help) {
    std::cout << "Usage: hbd-host [--module PATH] " << known->Usage << "\n\n" << known->Help << "\n";
    if (known->Png) std::cout << PngHelp << "\n";
    return 0;
  }

  TOptions options;
  for (; i < AArgs.size(); ++i) {
    const std::string& arg = AArgs[i];
    if (arg == "--visual") {
      options.Visual = true;
    } else if (TakesValue(arg)) {
      if (i + 1 >= AArgs.size()) UsageError(arg + " needs a value", command);
      const std::string value = AArgs[++i];
      if (arg == "--set") {
        const auto eq = value.find('=');
        if (eq == std::string::npos || eq == 0) UsageError("--set needs NAME=VALUE", command);
        options.Extra.emplace_back(value.substr(0, eq), value.substr(eq + 1));
      } else {
        options.Values[arg] = value;
      }
    } else if (arg.starts_with("--")) {
      UsageError("unknown option '" + arg + "'", command);
    } else {
      options.Positional.push_back(arg);
    }
  }
  const bool png = options.Has("--png");
  if (png) {
    if (!known->Png) UsageError("--png is for edit, send and receive", command);
    options.Visual = true;
  }
  const bool needsBlob = command != "info";
  const bool needsFile = command == "send" || command == "receive";
  if (needsBlob && !options.Has("--blob")) UsageError(command + " needs --blob FILE", command);
  if (options.Positional.size() != (needsFile ? 1u : 0u))
    UsageError(needsFile ? command + " needs one file" : command + " takes no file", command);
  if (options.Has("--after-process") && AfterProcessAction(options.Value("--after-process")) < 0)
    UsageError("--after-process takes keep, move or delete, not '" + options.Value("--after-process") + "'", command);
  if (options.Has("--move-to")) MoveFolderOption(options.Value("--move-to"));

  const std::string blob = options.Value("--blob");
  // The blob file's bytes; for config, the settings it hands to the driver.
  kx::TBytes stored;
  kx::TBytes order;
  if (needsFile) {
    // Checked before anything is written: with a mistyped name the driver would get empty settings.
    struct stat info {};
    if (::stat(blob.c_str(), &info) != 0 && errno == ENOENT)
      Fail("the blob file " + blob + " does not exist; make it with 'hbd-host config --blob " + blob +
           " ...' (see 'hbd-host config --help')");
    stored = ReadFile(blob);
    if (command == "send") {
      order = ReadFile(options.Positional[0]);
    } else {
      const std::string& output = options.Positional[0];
      CheckFolderFor(output);
      RefuseSameFile(output, "OUTPUT", blob, "blob file");
      RefuseSameFile(output, "OUTPUT", options.Value("--import-file"), "statement file");
      // The default file as the blob names it, whether or not it is there before the command runs.
      kx::TKxParameters params;
      LoadBlob(stored, blob, params);
      if (params.ParamAsBoolean(u"SupportDefaultImportFileName", false))
        RefuseSameFile(output, "OUTPUT",
                       kx::StringToUtf8(kx::TrimPath(params.ParamAsString(u"ImportPath", u"")) +
                                        kx::Trim(params.ParamAsString(u"DefaultImportFileName", u""))),
                       "default statement file");
    }
  } else if (command == "edit") {
    stored = StoredBlob(blob, true);
  } else if (command == "config") {
    CheckFolderFor(blob);
    stored = ConfigSettings(options, StoredBlob(blob, true));
  }
  if (png) {
    const std::string& image = options.Value("--png");
    RefuseSameFile(image, "--png", blob, "blob file");
    if (needsFile)
      RefuseSameFile(image, "--png", options.Positional[0], command == "send" ? "order file" : "OUTPUT file");
    RefuseSameFile(image, "--png", options.Value("--import-file"), "statement file");
  } else if (command == "edit" || (needsFile && options.Visual)) {
    const std::string why = NoDisplay(module);
    if (!why.empty())
      Fail("no display to show the dialog on (" + why +
           "): run it on an X desktop, or paint the dialog into a file with --png IMAGE");
  }

  TPngScript script;
  if (png) script.Prepare(options.Value("--png"));
  if (command == "show") return Show(options);
  THost host;
  if (!host.Load(module)) return ExitFailure;
  if (command == "info") return Info(host);
  if (command == "config") return Config(host, blob, stored);
  host.InitBlob(stored, blob);
  host.SetExtra("RunVisual", options.Visual ? "A" : "N");
  if (options.Has("--naming")) host.SetExtra("FileNaming", options.Value("--naming"));
  if (options.Has("--import-file")) host.SetExtra("ImportFile", options.Value("--import-file"));
  for (const auto& [name, value] : options.Extra) host.SetExtra(name, value);
  const int result = command == "edit" ? Edit(host, options) : Transfer(host, command, options, order, module);
  if (result == 0 && script.Active()) return script.Written() ? 0 : ExitFailure;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  // The host's own framework: it reads and writes parameter sets (the module has its own).
  kx::InitializeKxCore();
  kx::InitializeKxPersist();
  int result = ExitFailure;
  try {
    result = Main(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const THostError& e) {
    std::cerr << "hbd-host: " << e.what() << "\n";
    result = e.Status();
  } catch (const std::exception& e) {
    std::cerr << "hbd-host: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "hbd-host: an unknown error ended the command\n";
  }
  std::cout.flush();
  kx::FinalizeKxPersist();
  kx::FinalizeKxCore();
  return result;
}
