#include "StatementFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <string>

#include "CommandLine.h"
#include "Files.h"
#include "Output.h"
#include "core/uCoreFunc.h"
#include "hbd/uMixFuncHBD.h"
#include "platform/win/RecycleBin.h"

namespace kx::hbdhost {
namespace {

namespace fs = std::filesystem;

// Why the after-processing operation left AAction's file where it was: what the host sees in
// the way, else the cause the operation left in AError.
std::string WhyNotDone(const kx::TKxStatementFileAction& AAction, int AError) {
  const std::string folder = kx::StringToUtf8(AAction.StatementMoveFolder);
  const fs::path file(kx::StringToUtf8(AAction.StatementFileName));
  // Taking the file out of its folder needs that folder written as much as the target does.
  const std::string source = file.has_parent_path() ? file.parent_path().string() : std::string(".");
  const std::string cause = AError != 0 ? Reason(AError) : std::string();
  switch (AAction.ActionType) {
    case MoveAction: {
      if (folder.empty()) return "no folder to move it into is set (config --move-to)";
      if (folder.front() != '/') return "the folder to move it into, " + folder + ", is not an absolute path";
      std::error_code error;
      const fs::path target = fs::path(folder) / file.filename();
      if (fs::exists(fs::symlink_status(target, error))) return "a file of its name is in " + folder + " already";
      std::string trouble = FolderTrouble(folder);
      if (trouble.empty()) trouble = FolderTrouble(source);
      if (trouble.empty()) trouble = cause;
      return "it cannot be moved into " + folder + (trouble.empty() ? "" : ": " + trouble);
    }
    case DeleteAction: {
      const fs::path trash(kx::StringToUtf8(kx::RecycleBinFolder()));
      std::string trouble;
      // The first of the trash's folders that stands in the way.
      for (const fs::path& part : {trash.parent_path(), trash, trash / "files", trash / "info"}) {
        struct stat info {};
        if (trash.empty() || (::stat(part.c_str(), &info) != 0 && errno == ENOENT)) continue;
        trouble = FolderTrouble(part.string());
        if (!trouble.empty()) break;
      }
      if (trouble.empty()) trouble = FolderTrouble(source);
      if (trouble.empty()) trouble = cause;
      // Named, since where the trash lies depends on the environment (HOME, XDG_DATA_HOME).
      return "the trash " + trash.string() + " did not take it" + (trouble.empty() ? "" : ": " + trouble);
    }
    default:
      return "the after-processing action " + std::to_string(AAction.ActionType) +
             " is none of 0 keep, 1 move, 2 delete";
  }
}

}  // namespace

String DefaultStatementFile(const kx::TKxParameters& AParams) {
  const String name = kx::Trim(AParams.ParamAsString(u"DefaultImportFileName", u""));
  if (name.empty()) return name;
  return kx::TrimPath(AParams.ParamAsString(u"ImportPath", u"")) + name;
}

void ManageStatementFile(const std::string& AStatement, const kx::TKxParameters& AParams) {
  kx::TKxStatementFileAction action;
  std::string why;
  try {
    action.ActionType = AParams.ParamAsInteger(u"StatementFileAfterProcess", 0);
    if (action.ActionType == 0) return;
    if (AStatement.empty()) {
      Complain("the driver did not say which statement file it read, so no file is moved or deleted");
      return;
    }
    action.ProcessedAll = true;
    action.StatementFileName = kx::Utf8ToString(AStatement);
    action.StatementMoveFolder = AParams.ParamAsString(u"StatementFileMoveToDirectory", u"");
    errno = 0;
    if (kx::CFxHBDUtil::ManageStatementFileAfterProcesing(action, true)) {
      const std::string file = kx::StringToUtf8(action.StatementFileName);
      if (action.ActionType == MoveAction)
        Say("moved " + file + " into " + kx::StringToUtf8(action.StatementMoveFolder));
      else
        Say("moved " + file + " to the trash");
      return;
    }
    const int error = errno;
    why = WhyNotDone(action, error);
  } catch (const std::exception& e) {
    why = e.what();
  }
  struct stat info {};
  if (::lstat(AStatement.c_str(), &info) == 0 || errno != ENOENT) {
    Complain("the statement file " + AStatement + " stays where it is: " + why);
    return;
  }
  // Another run that read the same file (a default file several blobs share) took it meanwhile.
  std::string there;
  if (action.ActionType == MoveAction && !action.StatementMoveFolder.empty()) {
    const std::string folder = kx::StringToUtf8(action.StatementMoveFolder);
    std::error_code error;
    if (fs::exists(fs::symlink_status(fs::path(folder) / fs::path(AStatement).filename(), error)))
      there = "; a file of its name is in " + folder;
  }
  Complain("the statement file " + AStatement +
           " is no longer where it was read: another run moved or removed it meanwhile" + there);
}

}  // namespace kx::hbdhost
