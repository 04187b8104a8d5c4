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
#include "platform/win/RecycleBin.h"

namespace kx::hbdhost {
namespace {

namespace fs = std::filesystem;

// Why AAction could not be done for AFile: what the host sees in the way, else the cause AError.
std::string WhyNotDone(int AAction, const fs::path& AFile, const std::string& AFolder, int AError) {
  // Taking the file out of its folder needs that folder written as much as the target does.
  const std::string source = kx::FolderOf(AFile).string();
  const std::string cause = AError != 0 ? Reason(AError) : std::string();
  if (AAction == MoveAction) {
    if (AFolder.empty()) return "no folder to move it into is set (config --move-to)";
    if (AFolder.front() != '/') return "the folder to move it into, " + AFolder + ", is not an absolute path";
    std::string trouble = FolderTrouble(AFolder);
    if (trouble.empty()) trouble = FolderTrouble(source);
    if (trouble.empty()) trouble = cause;
    return "it cannot be moved into " + AFolder + (trouble.empty() ? "" : ": " + trouble);
  }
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
  return "the trash " + trash.string() + " did not take it" + (trouble.empty() ? "" : ": " + trouble);
}

// Moves AFile (AIdentity) into AFolder under a free name; the name taken, or empty (errno says why).
std::string MoveInto(const fs::path& AFile, const kx::TFileIdentity& AIdentity, const std::string& AFolder) {
  if (AFolder.empty() || AFolder.front() != '/') {
    errno = 0;
    return {};
  }
  // One level only, as the dialog's setting asks: a folder whose parent is missing is not made.
  struct stat info {};
  if (::stat(AFolder.c_str(), &info) != 0) ::mkdir(AFolder.c_str(), 0777);
  kx::TFreeNameMove steps;
  const std::string name = AFile.filename().string();
  steps.NameFor = [&](int ANumber) { return ANumber < 10000 ? kx::NumberedName(name, ANumber) : std::string(); };
  std::string chosen;
  if (kx::MoveFileToFreeName(AFile, AFolder, steps, &AIdentity, chosen)) return chosen;
  return {};
}

}  // namespace

String DefaultStatementFile(const kx::TKxParameters& AParams) {
  const String name = kx::Trim(AParams.ParamAsString(u"DefaultImportFileName", u""));
  if (name.empty()) return name;
  return kx::TrimPath(AParams.ParamAsString(u"ImportPath", u"")) + name;
}

bool AfterProcessTakesTheFile(const kx::TKxParameters& AParams) {
  const int action = AParams.ParamAsInteger(u"StatementFileAfterProcess", 0);
  return action == MoveAction || action == DeleteAction;
}

void ManageStatementFile(const std::string& AStatement, const std::optional<kx::TFileIdentity>& AIdentity,
                         const kx::TKxParameters& AParams) {
  std::string why;
  int action = 0;
  try {
    action = AParams.ParamAsInteger(u"StatementFileAfterProcess", 0);
    if (action == 0) return;
    if (action != MoveAction && action != DeleteAction) {
      Complain("the statement file " + AStatement + " stays where it is: the after-processing action " +
               std::to_string(action) + " is none of 0 keep, 1 move, 2 delete");
      return;
    }
    if (AStatement.empty()) {
      Complain("the driver did not say which statement file it read, so no file is moved or deleted");
      return;
    }
    if (!AIdentity) {
      Complain("the statement file " + AStatement +
               " stays where it is: the driver did not say which file it opened (its device and inode), and a name "
               "alone may stand for another file by now");
      return;
    }
    const fs::path file(AStatement);
    const std::string folder = kx::StringToUtf8(AParams.ParamAsString(u"StatementFileMoveToDirectory", u""));
    errno = 0;
    if (action == MoveAction) {
      const std::string chosen = MoveInto(file, *AIdentity, folder);
      if (!chosen.empty()) {
        Say("moved " + AStatement + " into " + folder +
            (chosen == file.filename().string() ? "" : " as " + chosen + ", a file of its name being there already"));
        return;
      }
    } else {
      std::string chosen;
      if (kx::MoveToRecycleBin(kx::Utf8ToString(AStatement), &*AIdentity, &chosen)) {
        Say("moved " + AStatement + " to the trash " + kx::StringToUtf8(kx::RecycleBinFolder()) +
            (chosen == file.filename().string() ? "" : " as " + chosen));
        return;
      }
    }
    const int error = errno;
    if (error == ESTALE) {
      Complain("the statement file " + AStatement +
               " is no longer the file that was read: a newer file of that name arrived meanwhile and stays where it "
               "is");
      return;
    }
    why = WhyNotDone(action, file, folder, error);
  } catch (const std::exception& e) {
    why = e.what();
  }
  struct stat info {};
  if (::lstat(AStatement.c_str(), &info) == 0 || errno != ENOENT) {
    Complain("the statement file " + AStatement + " stays where it is: " + why);
    return;
  }
  Complain("the statement file " + AStatement + " is no longer where it was read");
}

}  // namespace kx::hbdhost
