// config: writes the settings it is given into the blob, through the driver, so that the driver is
// usable without its visual dialog. An existing blob changes only in the settings given; the
// rest, the driver's own marks too, stays.
//
// The folders are stored as the properties dialog saves them (trimmed, the action typed), and
// must be absolute: a relative one would be taken from wherever each run starts. An empty one is
// taken (no folder). A folder that names an existing file is refused, as is a move with no folder
// to move into, whether --after-process move or an empty --move-to makes it so, and a move into the
// import folder itself.
// "--default-import-file ''" switches the default file off.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>

#include "Blob.h"
#include "BlobLock.h"
#include "Commands.h"
#include "Files.h"
#include "Module.h"
#include "Output.h"
#include "StatementFile.h"
#include "core/uCoreFunc.h"
#include "hbd/uMixFuncHBD.h"

namespace kx::hbdhost {
namespace {

// A folder option's value, trimmed: absolute, or empty, and no file.
String FolderOption(const TOptions& AOptions, const char* AOption) {
  const std::string given = AOptions.Value(AOption);
  const String folder = kx::Trim(kx::Utf8ToString(given));
  if (folder.empty()) return folder;
  // The driver's folder rule, which every transfer holds to, and its properties dialog's OK to a
  // filled folder.
  if (kx::HBDFolderFault(folder) == kx::THBDFolderFault::TooLong)
    UsageError(std::string(AOption) + " names a folder of " + std::to_string(kx::HBDFolderBytes(folder)) +
                   " bytes, longer than the system takes for a path (at most " +
                   std::to_string(kx::kHBDFolderMaxBytes) + " bytes)",
               "config");
  if (kx::HBDFolderFault(folder) == kx::THBDFolderFault::Control)
    UsageError(std::string(AOption) + " names a folder with a control character (" +
                   FolderControl(kx::StringToUtf8(folder)) + "), which no transfer takes",
               "config");
  if (kx::HBDFolderFault(folder) == kx::THBDFolderFault::NotAbsolute)
    UsageError(std::string(AOption) + " needs an absolute folder, not '" + given + "'" +
                   (folder.front() == u'~' ? " (the shell expands ~ only at the start of an unquoted word)" : ""),
               "config");
  const std::string named = kx::StringToUtf8(folder);
  struct stat info {};
  if (::stat(named.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
    UsageError(std::string(AOption) + " names " + named + ", which is not a folder", "config");
  // A folder below a file can never be made.
  for (std::filesystem::path up = std::filesystem::path(named).lexically_normal().parent_path();
       !up.empty() && up != up.root_path(); up = up.parent_path()) {
    if (::stat(up.c_str(), &info) != 0) continue;
    if (!S_ISDIR(info.st_mode))
      UsageError(std::string(AOption) + " names " + named + ", below " + up.string() + ": " + Reason(ENOTDIR),
                 "config");
    break;
  }
  return folder;
}

// The settings config hands to the driver: the blob AStored holds with the options given.
kx::TBytes ConfigSettings(const TOptions& AOptions, const kx::TBytes& AStored) {
  kx::TKxParameters params;
  LoadBlob(AStored, AOptions.Value("--blob"), params);
  const bool fresh = AStored.empty();
  const auto set = [&](const char* AOption, const char16_t* AKey, const String& AValue) {
    if (fresh || AOptions.Has(AOption)) params.GetOrCreateParam(kx::dtString, AKey)->SetAsString(AValue);
  };
  set("--export-path", u"ExportPath", FolderOption(AOptions, "--export-path"));
  set("--import-path", u"ImportPath", FolderOption(AOptions, "--import-path"));
  set("--run-after-export", u"RunAfterExport", kx::Utf8ToString(AOptions.Value("--run-after-export")));
  set("--run-before-import", u"RunBeforeImport", kx::Utf8ToString(AOptions.Value("--run-before-import")));
  const String defaultFile = kx::Utf8ToString(AOptions.Value("--default-import-file"));
  set("--default-import-file", u"DefaultImportFileName", defaultFile);
  if (fresh || AOptions.Has("--default-import-file"))
    params.GetOrCreateParam(kx::dtBoolean, u"SupportDefaultImportFileName")->SetAsBoolean(!kx::IsBlank(defaultFile));
  set("--move-to", u"StatementFileMoveToDirectory", FolderOption(AOptions, "--move-to"));
  if (fresh || AOptions.Has("--after-process")) {
    const int action = AOptions.Has("--after-process") ? AfterProcessAction(AOptions.Value("--after-process")) : 0;
    params.GetOrCreateParam(kx::dtInteger, u"StatementFileAfterProcess")->SetAsInteger(action);
  }
  // As the properties dialog refuses a move without its folder.
  if (params.ParamAsInteger(u"StatementFileAfterProcess", 0) == MoveAction &&
      kx::IsBlank(params.ParamAsString(u"StatementFileMoveToDirectory", u""))) {
    if (AOptions.Has("--after-process")) UsageError("--after-process move needs --move-to DIR", "config");
    UsageError(AOptions.Value("--blob") +
                   " moves statements after a receive (--after-process move), which needs a folder: give "
                   "--move-to DIR, or --after-process keep",
               "config");
  }
  // A statement moved into the folder it is read from would be received again by the next run.
  if (params.ParamAsInteger(u"StatementFileAfterProcess", 0) == MoveAction &&
      kx::HBDSameFolder(kx::StringToUtf8(params.ParamAsString(u"StatementFileMoveToDirectory", u"")),
                 kx::StringToUtf8(params.ParamAsString(u"ImportPath", u""))))
    UsageError("--move-to " + kx::StringToUtf8(params.ParamAsString(u"StatementFileMoveToDirectory", u"")) +
                   " is the import folder: a statement moved there would be received again; give another folder",
               "config");
  return params.SaveToBytes();
}

}  // namespace

int RunConfig(const TInvocation& AInvocation) {
  const TOptions& options = AInvocation.Options;
  const std::string blob = options.Value("--blob");
  // The options' own faults come before anything is read or locked.
  for (const char* folder : {"--export-path", "--import-path", "--move-to"})
    if (options.Has(folder)) FolderOption(options, folder);
  CheckReplaceable(blob);
  TBlobLock lock;
  lock.Take(blob, false);
  const kx::TBytes settings = ConfigSettings(options, StoredBlob(blob));
  THostModule host;
  host.Load(AInvocation.Module);
  if (host.Hbd.InitDriverProperties(settings.data(), static_cast<std::int32_t>(settings.size())) != 1)
    Fail("the driver refused the settings");
  WriteOutput(blob, host.Blob());
  return 0;
}

}  // namespace kx::hbdhost
