// What the home-banking drivers share around a transfer: the default statement file in the import
// folder, what becomes of a statement file once it is processed (kept, moved, or deleted with
// undo, together with the zip archive it came from), account and symbol checks, and the error
// texts that a non-visual run collects in its working parameter set instead of showing them.
//
// Sound behaviour where the plain reading would not be:
// - The delete action answers true only when what it deletes is gone: the statement, and the
//   archive too when the archive goes with it (an archive already gone counts as gone). A delete
//   that the trash refused answers false.
// - A move never replaces a file in the target folder, not even one that appears while it runs.
// Choices: "delete" moves the file to the user's trash (the Linux recycle bin); an absolute move
// folder is one that starts with '/'; the move folder is used as given, not trimmed.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include "persist/uKxParameters.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SErrorMessageNV = u"ErrorMessage_NV";

// What to do with a statement file after processing. Shared with the business layer, which
// compares two of them field by field, texts exactly.
struct TKxStatementFileAction {
  bool ProcessedAll = false;
  String StatementFileName;
  String StatementMoveFolder;
  // 0 keep, 1 move, 2 delete: the values of the setting "StatementFileAfterProcess".
  std::int32_t ActionType = 0;
  String ZipExt;
  bool Zipped = false;
  String ZippedFileName;

  friend bool operator==(const TKxStatementFileAction&, const TKxStatementFileAction&) = default;
};

class CFxHBDUtil {
 public:
  CFxHBDUtil() = delete;

  // True for an account that is blank or only "/".
  static bool BankAccountIsEmpty(StringView ABankAccount);
  // The first 10 characters, or empty when they are empty or all "0".
  static String CorrectSpecSymbol(StringView AValue);
  // Keeps, moves or deletes the processed statement file, and with it the archive it came from
  // when that archive holds nothing else (never in an automatic run). Obstacles answer false; an
  // archive that cannot be opened raises the archive helper's error. A move is done all or
  // nothing, across file systems too; after a false answer errno holds the system's cause where
  // one stood in the way, for a host to tell.
  static bool ManageStatementFileAfterProcesing(const TKxStatementFileAction& AFileAct, bool AAuto);

  // When the settings switch the default import file on, ADefaultImportFileName becomes the
  // folder named by AImportPathParamName joined with the trimmed default name, and the answer is
  // whether anything is there under that name, of any kind (a folder, a link that leads nowhere),
  // for the caller to refuse what is no plain file (the name is emptied when nothing is there).
  // Without the three settings,
  // or with the switch off, false and ADefaultImportFileName as it was.
  static bool ExistsDefaultImportFileName(const TKxParameters& AHBDParams, StringView AImportPathParamName,
                                          String& ADefaultImportFileName);
};

// Why a folder setting the transfers read from or write into (the export, import and move
// folders), given as it is saved, is none they accept: none named, longer than the system takes
// for a path, a control character in it, or one that is not absolute, which would be taken from
// wherever each run starts; blanks at its ends are the transfers' to trim, as they do. Each
// transfer says so when it runs. The properties dialog's OK and the host's config hold a folder
// that is filled to the same rule, so that neither saves a folder no transfer accepts; an empty
// one is a direction not used, and saved.
// Too long: more than kHBDFolderMaxBytes bytes of UTF-8 once trimmed (the system's PATH_MAX holds
// the terminating zero too). It is judged first and by counting alone, so that a text pasted by
// mistake, of any length, is refused at once.
// A control character (C0, DEL, or C1 as U+0085) is refused anywhere in the text, also at its
// ends: the transfers trim C0 controls there but not DEL or C1, so such a folder would be another
// than the one on the disk the user meant, or one saved differently from what is used; none can be
// seen in a field, and no folder a person means holds one.
enum class THBDFolderFault : std::uint8_t { None, Empty, NotAbsolute, Control, TooLong };
inline constexpr std::size_t kHBDFolderMaxBytes = PATH_MAX - 1;
THBDFolderFault HBDFolderFault(StringView AFolder);
// The bytes of UTF-8 the folder AFolder names once trimmed, as the rule above counts them.
std::size_t HBDFolderBytes(StringView AFolder);
// Whether AChar is a control character of the folder rule above; a refusal names the first one.
bool HBDFolderControl(char16_t AChar);
// Whether two folder names (native, as the transfers hand them to the system) reach one folder:
// the same device and inode, through symbolic links, when both are there; the same name with its
// trailing slashes and "." steps dropped when neither is yet. A folder to move statements into
// that is the import folder is refused by the dialog's OK, by config and by every receive alike.
bool HBDSameFolder(const std::string& A, const std::string& B);
// A folder as a person types it, taken as the folder chooser takes a typed one: a leading "~" or
// "~/" is the user's home folder (trimmed then); any other text is returned as it is. A home folder
// whose name is not text is not put in: the text is then returned as typed.
String HBDTypedFolder(StringView AFolder);

// A value that came in (a designation, a file's or a folder's name, a command made of them) as a
// reason or a box quotes it: each control character (C0, DEL and C1, tabs and line breaks
// included) as "\x" and its two hexadecimal digits in lower case ("7\r" as 7\x0d), so that the
// reason shows what was given and not a blank, or a line break of its own; the rest as it is.
String QuotedInput(StringView AValue);

// Appends AText, on a new line unless the parameter's text is blank, to the string parameter
// AParamName of AParams (made when missing); nothing for a null set.
void AppendParamText(TKxParameters* AParams, StringView AText, StringView AParamName);
// AppendParamText under "ErrorMessage_NV".
void AddErrorMessageNV(TKxParameters* AParams, StringView AText);

}  // namespace kx
