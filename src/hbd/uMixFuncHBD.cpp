#include "hbd/uMixFuncHBD.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/iKRLFileUtils.h"
#include "core/uCoreFunc.h"
#include "hbd/iZipFileFactory.h"
#include "platform/win/FileMoves.h"
#include "platform/win/MachineFacts.h"
#include "platform/win/RecycleBin.h"

namespace kx {

bool CFxHBDUtil::ExistsDefaultImportFileName(const TKxParameters& AHBDParams, StringView AImportPathParamName,
                                             String& ADefaultImportFileName) {
  if (!AHBDParams.ParamExist(u"SupportDefaultImportFileName") || !AHBDParams.ParamExist(u"DefaultImportFileName") ||
      !AHBDParams.ParamExist(AImportPathParamName))
    return false;
  if (!AHBDParams.ParamAsBoolean(u"SupportDefaultImportFileName", false)) return false;
  const String name = Trim(AHBDParams.ParamAsString(u"DefaultImportFileName", u""));
  // No name is no file: the folder alone is not the default file.
  ADefaultImportFileName = name.empty() ? String() : TrimPath(AHBDParams.ParamAsString(AImportPathParamName, u"")) + name;
  // Whatever takes the name counts, a folder or a link that leads nowhere as well: passed over, it
  // would let a receive read another file than the one the settings name, where it is to fail
  // with the reason what the name holds gives.
  struct stat status {};
  const bool exists = !ADefaultImportFileName.empty() && ::lstat(StringToUtf8(ADefaultImportFileName).c_str(), &status) == 0;
  if (!exists) ADefaultImportFileName.clear();
  return exists;
}

bool CFxHBDUtil::BankAccountIsEmpty(StringView ABankAccount) {
  const String account = Trim(ABankAccount);
  return account.empty() || account == u"/";
}

String CFxHBDUtil::CorrectSpecSymbol(StringView AValue) {
  String symbol = Copy(AValue, 1, 10);
  if (symbol.find_first_not_of(u'0') == String::npos) symbol.clear();
  return symbol;
}

namespace {

namespace fs = std::filesystem;

fs::path NativePath(StringView APath) { return fs::path(StringToUtf8(APath)); }

// Moves AFile into AFolder unless a file of its name is there, all or nothing (see FileMoves.h);
// errno tells why not.
bool MoveIntoFolder(StringView AFile, const String& AFolder) {
  const fs::path source = NativePath(AFile);
  const fs::path target = NativePath(AFolder) / source.filename();
  std::error_code error;
  if (fs::exists(fs::symlink_status(target, error))) {
    errno = EEXIST;
    return false;
  }
  return MoveFileNoReplace(source, target);
}

bool ArchiveGoesWithStatement(const TKxStatementFileAction& AFileAct, bool AAuto) {
  if (!AFileAct.Zipped || IsBlank(AFileAct.ZippedFileName) || AAuto || !KRLFile::Exists(AFileAct.ZippedFileName))
    return false;
  Ref<IKxZipFile> zip = CfxZipFileFactory::NewZipFile();
  zip->Open(AFileAct.ZippedFileName, 0);
  const bool single = zip->FileCount() == 1;
  zip->Close();
  return single;
}

}  // namespace

bool CFxHBDUtil::ManageStatementFileAfterProcesing(const TKxStatementFileAction& AFileAct, bool AAuto) {
  if (AFileAct.ActionType < 0 || AFileAct.ActionType > 2 || !AFileAct.ProcessedAll) return false;
  const bool withArchive = ArchiveGoesWithStatement(AFileAct, AAuto);
  const String& statement = AFileAct.StatementFileName;
  switch (AFileAct.ActionType) {
    case 2: {
      if (!KRLFile::Exists(statement)) return false;
      const bool statementGone = MoveToRecycleBin(statement);
      if (!withArchive) return statementGone;
      const bool archiveGone =
          !KRLFile::Exists(AFileAct.ZippedFileName) || MoveToRecycleBin(AFileAct.ZippedFileName);
      return statementGone && archiveGone;
    }
    case 1: {
      const String& folder = AFileAct.StatementMoveFolder;
      // Used as given: a blank before the "/" would make it relative.
      if (!KRLFile::Exists(statement)) return false;
      const THBDFolderFault fault = HBDFolderFault(folder);
      if (fault != THBDFolderFault::None || folder.front() != u'/') {
        if (fault == THBDFolderFault::TooLong) errno = ENAMETOOLONG;
        return false;
      }
      // One level only, as asked: a folder whose parent is missing is not made.
      if (!fs::is_directory(NativePath(folder))) ::mkdir(StringToUtf8(folder).c_str(), 0777);
      if (!MoveIntoFolder(statement, folder)) return false;
      return !withArchive || MoveIntoFolder(AFileAct.ZippedFileName, folder);
    }
    default:
      return false;
  }
}

bool HBDFolderControl(char16_t AChar) { return AChar < 0x20 || (AChar >= 0x7F && AChar <= 0x9F); }

std::size_t HBDFolderBytes(StringView AFolder) {
  std::size_t bytes = 0;
  // Each half of a surrogate pair counts 2, the pair's 4; half of one alone is no name the system
  // is given.
  for (const char16_t c : TrimmedView(AFolder)) bytes += c < 0x80 ? 1 : c < 0x800 || (c >= 0xD800 && c <= 0xDFFF) ? 2 : 3;
  return bytes;
}

THBDFolderFault HBDFolderFault(StringView AFolder) {
  const StringView folder = TrimmedView(AFolder);
  if (folder.empty()) return THBDFolderFault::Empty;
  if (HBDFolderBytes(folder) > kHBDFolderMaxBytes) return THBDFolderFault::TooLong;
  if (std::any_of(AFolder.begin(), AFolder.end(), HBDFolderControl)) return THBDFolderFault::Control;
  return folder.front() == u'/' ? THBDFolderFault::None : THBDFolderFault::NotAbsolute;
}

String QuotedInput(StringView AValue) {
  constexpr char16_t hex[] = u"0123456789abcdef";
  String quoted;
  quoted.reserve(AValue.size());
  for (const char16_t c : AValue) {
    if (!HBDFolderControl(c)) {
      quoted += c;
      continue;
    }
    quoted += u"\\x";
    quoted += hex[c >> 4];
    quoted += hex[c & 15];
  }
  return quoted;
}

bool HBDSameFolder(const std::string& A, const std::string& B) {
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

String HBDTypedFolder(StringView AFolder) {
  const String text = Trim(AFolder);
  if (text != u"~" && !text.starts_with(u"~/")) return String(AFolder);
  const std::string home = HomeFolderPath();
  String folder = Utf8ToString(home);
  // A name that is not text would come back as another folder.
  if (home.empty() || home.front() != '/' || StringToUtf8(folder) != home) return String(AFolder);
  if (text.size() > 1) {
    // "~/x" under the home folder "/": one slash between them.
    if (folder.back() == u'/') folder.pop_back();
    folder += text.substr(1);
  }
  return folder;
}

void AppendParamText(TKxParameters* AParams, StringView AText, StringView AParamName) {
  if (AParams == nullptr) return;
  String text = AParams->ParamAsString(AParamName, u"");
  if (!IsBlank(text)) text += u"\r\n";
  text += AText;
  AParams->GetOrCreateParam(dtString, AParamName)->SetAsString(text);
}

void AddErrorMessageNV(TKxParameters* AParams, StringView AText) { AppendParamText(AParams, AText, SErrorMessageNV); }

}  // namespace kx
