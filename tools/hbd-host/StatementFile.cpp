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

// The bytes AFile needs in AFolder: its size where it is copied there from another file system.
unsigned long long Needed(const fs::path& AFile, const std::string& AFolder) {
  struct stat file {};
  struct stat folder {};
  std::string existing = AFolder;
  // A folder still to be made lies where its parent does.
  if (::stat(existing.c_str(), &folder) != 0) existing = fs::path(AFolder).lexically_normal().parent_path().string();
  if (::stat(AFile.c_str(), &file) != 0 || ::stat(existing.c_str(), &folder) != 0 || file.st_dev == folder.st_dev)
    return 1;
  return static_cast<unsigned long long>(file.st_size) + 1;
}

// What the host sees standing in the way of AAction for AFile, before it is tried or after it
// failed; empty when it sees nothing. AFolder: the folder to move into, AImport the import folder.
std::string Obstacle(int AAction, const fs::path& AFile, const std::string& AFolder, const std::string& AImport) {
  // Taking the file out of its folder needs that folder written as much as the target does.
  const std::string source = kx::FolderOf(AFile).string();
  std::string trouble;
  if (AAction == MoveAction) {
    if (AFolder.empty()) return "no folder to move it into is set (config --move-to)";
    if (AFolder.front() != '/') return "the folder to move it into, " + AFolder + ", is not an absolute path";
    if (SameFolder(AFolder, source) || SameFolder(AFolder, AImport))
      return "that is the folder it is read from; name another with 'hbd-host config --move-to DIR'";
    const fs::path folder = fs::path(AFolder).lexically_normal();
    const fs::path named = folder.has_filename() ? folder : folder.parent_path();
    struct stat info {};
    // One level is made when missing: its parent must take it.
    const bool makeable = ::stat(named.c_str(), &info) != 0 && errno == ENOENT &&
                          ::stat(named.parent_path().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    trouble = FolderTrouble(makeable ? named.parent_path().string() : AFolder, Needed(AFile, AFolder));
    if (!trouble.empty() && makeable && trouble.find(": ") != std::string::npos)
      trouble = "cannot make " + named.string() + ": " + trouble.substr(trouble.rfind(": ") + 2);
  } else {
    const fs::path trash(kx::StringToUtf8(kx::RecycleBinFolder()));
    if (trash.empty()) return "there is no trash: no home folder is known (HOME, XDG_DATA_HOME)";
    // The trash's two folders, or the folder they would be made in where they are missing.
    for (const fs::path& part : {trash / "files", trash / "info"}) {
      fs::path there = part;
      struct stat info {};
      while (there.has_relative_path() && ::stat(there.c_str(), &info) != 0 && errno == ENOENT)
        there = there.parent_path();
      trouble = FolderTrouble(there.string(), part.filename() == "files" ? Needed(AFile, there.string()) : 1);
      if (!trouble.empty()) break;
    }
  }
  if (trouble.empty()) trouble = FolderTrouble(source);
  return trouble;
}

// The words for AAction that cannot be done for AFile (ADone: it was tried), and why.
std::string WhyNot(int AAction, const std::string& AFolder, bool ADone, const std::string& AWhy) {
  const std::string why = AWhy.empty() ? "" : ": " + AWhy;
  if (AAction == MoveAction)
    return std::string("it cannot be moved into ") + (AFolder.empty() ? "a folder" : AFolder) + why;
  return "the trash " + kx::StringToUtf8(kx::RecycleBinFolder()) + (ADone ? " did not take it" : " cannot take it") +
         why;
}

// Why AAction could not be done for AFile: what the host sees in the way, else the cause AError.
std::string WhyNotDone(int AAction, const fs::path& AFile, const std::string& AFolder, const std::string& AImport,
                       int AError) {
  std::string trouble = Obstacle(AAction, AFile, AFolder, AImport);
  if (trouble.empty() && AError != 0) trouble = Reason(AError);
  if (AAction == MoveAction && (AFolder.empty() || AFolder.front() != '/')) return trouble;
  return WhyNot(AAction, AFolder, true, trouble);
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

std::string ImportFolder(const kx::TKxParameters& AParams) {
  return kx::StringToUtf8(kx::TrimPath(AParams.ParamAsString(u"ImportPath", u"")));
}

}  // namespace

bool SameFolder(const std::string& A, const std::string& B) {
  if (A.empty() || B.empty()) return false;
  struct stat a {};
  struct stat b {};
  const bool aThere = ::stat(A.c_str(), &a) == 0;
  const bool bThere = ::stat(B.c_str(), &b) == 0;
  if (aThere && bThere) return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  // A folder still to be made is known by its name alone.
  const auto plain = [](const std::string& AName) {
    fs::path path = fs::path(AName).lexically_normal();
    return path.has_filename() ? path : path.parent_path();
  };
  return !aThere && !bThere && plain(A) == plain(B);
}

std::string AfterProcessingTrouble(const std::string& AStatement, const kx::TKxParameters& AParams) {
  const int action = AParams.ParamAsInteger(u"StatementFileAfterProcess", 0);
  if (AStatement.empty() || (action != MoveAction && action != DeleteAction)) return {};
  const std::string folder = kx::StringToUtf8(AParams.ParamAsString(u"StatementFileMoveToDirectory", u""));
  const std::string trouble = Obstacle(action, fs::path(AStatement), folder, ImportFolder(AParams));
  if (trouble.empty()) return {};
  if (action == MoveAction && (folder.empty() || folder.front() != '/')) return trouble;
  return WhyNot(action, folder, false, trouble);
}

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
      kx::TFileIdentity now;
      if (kx::IdentityOf(file, now) && now == *AIdentity) {
        Complain("the statement file " + AStatement +
                 " was written to since it was read (its size or times are others now), so it is not the statement "
                 "received, and stays where it is");
        return;
      }
      Complain("the statement file " + AStatement +
               " is no longer the file that was read: a newer file of that name arrived meanwhile and stays where it "
               "is");
      return;
    }
    why = WhyNotDone(action, file, folder, ImportFolder(AParams), error);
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
