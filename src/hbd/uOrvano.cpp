#include "hbd/uOrvano.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/uCoreFunc.h"
#include "hbd/uMixFunc.h"
#include "hbd/uMixFuncHBD.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/win/FileMoves.h"
#include "platform/win/OSError.h"

namespace kx {

namespace {

// 0 when AFolder is a folder (or a link to one), else the system's cause: ENOTDIR for a file of
// another kind.
int FolderError(StringView AFolder) {
  if (AFolder.empty()) return ENOENT;
  struct stat status {};
  if (::stat(StringToUtf8(AFolder).c_str(), &status) != 0) return errno;
  return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

// What a file that is no plain file is, for the reason.
StringView FileKind(mode_t AMode) {
  if (S_ISDIR(AMode)) return SOrvanoKindFolder;
  if (S_ISFIFO(AMode)) return SOrvanoKindFifo;
  if (S_ISCHR(AMode)) return SOrvanoKindCharDevice;
  if (S_ISBLK(AMode)) return SOrvanoKindBlockDevice;
  if (S_ISSOCK(AMode)) return SOrvanoKindSocket;
  return SOrvanoKindOther;
}

// The largest statement the interface carries: its size is a signed 32-bit answer.
constexpr std::int64_t kMaxStatementBytes = INT32_MAX;

// Where a name leads, to tell whether two names are one file: the identity of the file it names,
// links followed; for a name of no file (yet), the path an opening that makes the file would make
// it at, with a dangling link followed and the links of its folders resolved.
struct TNameTarget {
  bool Exists = false;
  TFileIdentity Identity;
  std::filesystem::path Path;
};

TNameTarget TargetOf(StringView AName) {
  TNameTarget target;
  std::filesystem::path path(StringToUtf8(AName));
  if (IdentityOf(path, target.Identity)) {
    target.Exists = true;
    return target;
  }
  std::error_code error;
  // As many links as the system follows in one name.
  for (int hops = 0; hops < 40; ++hops) {
    path = std::filesystem::absolute(path, error);
    if (error || !std::filesystem::is_symlink(path, error)) break;
    const std::filesystem::path to = std::filesystem::read_symlink(path, error);
    if (error) break;
    path = to.is_absolute() ? to : path.parent_path() / to;
  }
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  target.Path = error ? path.lexically_normal() : resolved;
  return target;
}

bool SameFile(const TNameTarget& A, const TNameTarget& B) {
  if (A.Exists || B.Exists) return A.Exists && B.Exists && A.Identity == B.Identity;
  return A.Path == B.Path;
}

}  // namespace

String TKxOrvanoHBDriver::PaymentOrderFileName(StringView ADesignation, TDateTime ADate) {
  const String designation = Trim(ADesignation);
  // Cut to 4 code units, but a pair of surrogates at the cut stays whole: half of one has no
  // UTF-8 form and would become U+FFFD in the file's name.
  const bool pairAtCut = designation.size() > 4 && designation[3] >= 0xD800 && designation[3] <= 0xDBFF &&
                         designation[4] >= 0xDC00 && designation[4] <= 0xDFFF;
  return (pairAtCut ? designation.substr(0, 5) : PadL(designation, 4, u'0')) + PadL(IntToStr(MonthOfDate(ADate)), 2, u'0') +
         PadL(IntToStr(DayOfDate(ADate)), 2, u'0') + u".XML";
}

bool TKxOrvanoHBDriver::IsValidDesignation(StringView ADesignation) {
  // The file name is made from the trimmed designation, so only what is left after trimming counts.
  const String designation = Trim(ADesignation);
  for (char16_t c : designation)
    if (c == u'/' || c == u'\\' || c < u' ' || c == 0x7F) return false;
  return !HasLoneSurrogate(designation);
}

void TKxOrvanoHBDriver::ReportFailure(TKxParameters& AParams, StringView ACaption, StringView AText, TMsgDlgType AType,
                                      StringView ANonVisualText, int ASystemError) {
  if (IsRunVisual()) {
    ShowMessageEx(String(ACaption), String(AText), AType, nullptr, false, 0);
    return;
  }
  // The system's cause follows the driver's text, so that the host can tell "Permission denied"
  // from "No such file or directory"; the box keeps the driver's text alone.
  // A text that ends a sentence gives up its full stop to the cause ("…sa nedá vytvoriť: No space
  // left on device").
  StringView sentence = ANonVisualText;
  if (ASystemError != 0 && sentence.ends_with(u'.')) sentence.remove_suffix(1);
  const String text = ASystemError != 0 ? String(sentence) + u": " + SysErrorMessage(ASystemError)
                                        : String(ANonVisualText);
  AddErrorMessageNV(&AParams, text);
  AParams.GetOrCreateParam(dtString, u"Result_State")->SetAsString(u"N");
  LogError(text);
  PassErrorToHost(text);
}

bool TKxOrvanoHBDriver::CheckPath(TKxParameters& AParams, StringView APath) {
  if (!HasLoneSurrogate(APath)) return true;
  const String text = Format(SOrvanoBadPath, {String(APath)});
  ReportFailure(AParams, SOrvanoDriverName, text, mdWarning, String(SOrvanoDriverName) + u": " + text);
  return false;
}

void TKxOrvanoHBDriver::RunExternalCommand(StringView ACommandTemplate, StringView AFolder, StringView AFileName) {
  const String warning = kx::RunExternalCommand(ACommandTemplate, AFolder, AFileName);
  if (warning.empty()) return;
  LogError(warning);
  PassErrorToHost(warning);
}

int TKxOrvanoHBDriver::WriteHostReport(StringView AReportFile, std::string_view AText) {
  // Opened without waiting: a FIFO no one reads fails at once (ENXIO) instead of holding the call.
  const int fd =
      ::open(StringToUtf8(AReportFile).c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
  int error = fd < 0 ? errno : 0;
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  for (std::size_t done = 0; error == 0 && done < AText.size();) {
    const ssize_t n = ::write(fd, AText.data() + done, AText.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      error = n < 0 ? errno : EIO;
    else
      done += static_cast<std::size_t>(n);
  }
  if (fd >= 0 && ::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  return error;
}

bool TKxOrvanoHBDriver::CheckReportsApart(TKxParameters& AParams, StringView AFileName) {
  struct TReport {
    StringView Property;
    StringView What;
    String Name;
  };
  TReport reports[] = {{u"StatementFileReport", u"name", {}},
                       {u"StatementFileIdentityReport", u"identity", {}},
                       {u"StatementFileStateReport", u"state", {}}};
  std::vector<std::pair<const TReport*, TNameTarget>> asked;
  for (TReport& report : reports) {
    report.Name = ExtraProperty(report.Property);
    if (IsBlank(report.Name)) continue;
    // A name with half of a surrogate pair is refused as such, before it is taken for another file.
    if (!CheckPath(AParams, report.Name)) return false;
    asked.emplace_back(&report, TargetOf(report.Name));
  }
  if (asked.empty()) return true;
  // Opening a report empties what it names: written over the statement, it would destroy the bank
  // statement before it is read, and two reports in one file would leave neither whole.
  const TNameTarget statement = TargetOf(AFileName);
  String text;
  for (const auto& [report, target] : asked)
    if (text.empty() && SameFile(target, statement))
      text = Format(SOrvanoReportIsStatement, {report->What, report->Name});
  for (std::size_t i = 0; text.empty() && i < asked.size(); ++i)
    for (std::size_t j = i + 1; text.empty() && j < asked.size(); ++j)
      if (SameFile(asked[i].second, asked[j].second))
        text = Format(SOrvanoReportsOneFile, {asked[i].first->What, asked[j].first->What, asked[i].first->Name});
  if (text.empty()) return true;
  ReportFailure(AParams, SOrvanoDriverName, text, mdWarning, text);
  return false;
}

bool TKxOrvanoHBDriver::ReportStatementFile(TKxParameters& AParams, StringView AFileName) {
  const String report = ExtraProperty(u"StatementFileReport");
  if (IsBlank(report)) return true;
  if (!CheckPath(AParams, report)) return false;
  const int error = WriteHostReport(report, StringToUtf8(AFileName));
  if (error == 0) return true;
  // The file would still name an earlier receive's statement, which a host that after-processes
  // by it would move or delete.
  const String text = Format(SOrvanoReportNotWritten, {report});
  ReportFailure(AParams, SOrvanoDriverName, text, mdWarning, text, error);
  return false;
}

bool TKxOrvanoHBDriver::ReportStatementIdentity(TKxParameters& AParams, const struct stat& AStatus) {
  const auto report = [&](StringView AProperty, const std::string& AText, StringView AFailure) {
    const String file = ExtraProperty(AProperty);
    if (IsBlank(file)) return true;
    if (!CheckPath(AParams, file)) return false;
    const int error = WriteHostReport(file, AText);
    if (error == 0) return true;
    // A host that after-processes by it would otherwise act on another receive's file.
    const String text = Format(AFailure, {file});
    ReportFailure(AParams, SOrvanoDriverName, text, mdWarning, text, error);
    return false;
  };
  const auto time = [](const struct timespec& ATime) {
    std::string nanoseconds = std::to_string(ATime.tv_nsec);
    return std::to_string(static_cast<long long>(ATime.tv_sec)) + "." + std::string(9 - nanoseconds.size(), '0') +
           nanoseconds;
  };
  const std::string identity = std::to_string(static_cast<unsigned long long>(AStatus.st_dev)) + ":" +
                               std::to_string(static_cast<unsigned long long>(AStatus.st_ino));
  const std::string state = std::to_string(static_cast<long long>(AStatus.st_size)) + " " + time(AStatus.st_mtim) +
                            " " + time(AStatus.st_ctim);
  return report(u"StatementFileIdentityReport", identity, SOrvanoIdentityNotWritten) &&
         report(u"StatementFileStateReport", state, SOrvanoStateNotWritten);
}

void TKxOrvanoHBDriver::DoInitDriverProperties(const void* AData, std::int32_t ASize) {
  TKxCustomHBDriver::DoInitDriverProperties(AData, ASize);
  TKxParameters params;
  LoadProperties(params);
  params.GetOrCreateParam(dtInteger, u"SupportNonVisualExecution")->SetAsInteger(11);
  SaveProperties(params);
}

bool TKxOrvanoHBDriver::DoSendPaymentOrder(IKxXMLDOMDocument& ADocument) {
  TKxParameters params;
  LoadProperties(params);
  // Without an export folder the name would be taken in whatever folder the host's process is in.
  const String folder = TrimPath(params.ParamAsString(u"ExportPath", u""));
  if (IsBlank(folder)) {
    ReportFailure(params, SOrvanoErrorCaption, SOrvanoNoExportFolder, mdError, SOrvanoNoExportFolder);
    return false;
  }
  if (!CheckPath(params, folder)) return false;
  String designation;
  if (IsRunVisual()) {
    if (!KxInputDialog(nullptr, String(SOrvanoOutputCaption), String(SOrvanoOutputPrompt), designation)) return false;
  } else {
    designation = ExtraProperty(u"FileNaming");
  }
  if (!IsValidDesignation(designation)) {
    const String text = Format(SOrvanoBadDesignation, {designation});
    ReportFailure(params, SOrvanoDriverName, text, mdWarning, text);
    return false;
  }
  const String fileName = PaymentOrderFileName(designation, Date());
  errno = 0;
  try {
    ADocument.SaveToFile(folder + fileName, 65001);
  } catch (...) {
    // The file's own failures leave the system's cause in errno (the stream's exception is made
    // from it); a failure of the document itself is none.
    int error = errno;
    try {
      throw;
    } catch (const EStreamError&) {
    } catch (...) {
      error = 0;
    }
    const String text = Format(SOrvanoFileCannotBeCreated, {folder + fileName});
    ReportFailure(params, SOrvanoDriverName, text, mdWarning, text, error);
    return false;
  }
  RunExternalCommand(params.ParamAsString(u"RunAfterExport", u""), folder, fileName);
  return true;
}

bool TKxOrvanoHBDriver::DoReceiveBankStatement(IKxXMLDOMDocument& ADocument) {
  TKxParameters params;
  LoadProperties(params);
  const String folder = TrimPath(params.ParamAsString(u"ImportPath", u""));
  RunExternalCommand(params.ParamAsString(u"RunBeforeImport", u""), folder, u"");
  if (!CheckPath(params, folder)) return false;
  if (const int error = FolderError(folder); error != 0) {
    const String text = Format(SOrvanoFolderMissing, {folder});
    ReportFailure(params, SOrvanoErrorCaption, text, mdError, text, error);
    return false;
  }
  String fileName;
  if (!CFxHBDUtil::ExistsDefaultImportFileName(params, u"ImportPath", fileName)) {
    if (IsRunVisual())
      fileName = KxSelectFile(nullptr, String(SOrvanoSelectStatement), folder, String(SOrvanoStatementMask),
                              StatementFileDescription, String(), &params);
    else
      fileName = ExtraProperty(u"ImportFile");
    params.GetOrCreateParam(dtString, u"StatementFileName")->SetAsString(fileName);
    SaveProperties(params);
  }
  if (IsBlank(fileName)) {
    // A person who cancelled the chooser knows; a host that named no file is told.
    if (!IsRunVisual()) ReportFailure(params, SOrvanoDriverName, u"", mdWarning, SOrvanoNoStatementNamed);
    return false;
  }
  KeepReasonsOutOf(fileName);
  if (!CheckPath(params, fileName)) return false;
  if (!CheckReportsApart(params, fileName)) return false;
  if (!ReportStatementFile(params, fileName)) return false;
  // A statement failure's line in the reasons file names the driver first.
  const auto fail = [&](StringView AText, int AError) {
    ReportFailure(params, SOrvanoDriverName, AText, mdWarning, String(SOrvanoDriverName) + u": " + String(AText), AError);
    return false;
  };
  const auto failOpening = [&](int AError) {
    const bool missing = AError == ENOENT || AError == ENOTDIR;
    return fail(Format(missing ? SOrvanoFileMissing : SOrvanoFileCannotBeOpened, {fileName}), AError);
  };
  const auto failKind = [&](mode_t AMode) { return fail(Format(SOrvanoNotAPlainFile, {fileName, String(FileKind(AMode))}), 0); };
  // What is no plain file is refused before it is opened: opening a FIFO waits for a writer, and a
  // device may act on being opened. The opening itself never waits (O_NONBLOCK), and the
  // descriptor is checked again, for the name may lead elsewhere by then.
  const std::string path = StringToUtf8(fileName);
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return failOpening(errno);
  if (!S_ISREG(status.st_mode)) return failKind(status.st_mode);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return failOpening(errno);
  struct TCloser {
    int Fd;
    ~TCloser() { ::close(Fd); }
  } closer{fd};
  if (::fstat(fd, &status) != 0) return failOpening(errno);
  if (!S_ISREG(status.st_mode)) return failKind(status.st_mode);
  // The statement's UTF-16 form is at least as long as a file of UTF-16 and grows from most others:
  // a file beyond the interface's 32-bit size is refused before anything of it is read.
  if (status.st_size > kMaxStatementBytes) return fail(Format(SOrvanoStatementTooLarge, {fileName}), 0);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The file is read through the descriptor it was checked on, so that the identity the host is
  // told is that of the bytes handed over, whatever replaces the name meanwhile.
  if (!ReportStatementIdentity(params, status)) return false;
  THandleStream stream(fd);
  if (!ADocument.LoadFromStream(stream, true)) throw Exception(ADocument.GetLastErrors());
  return true;
}

std::unique_ptr<TKxCustomModalDialogSettings> TKxOrvanoHBDriver::CreatePropertiesDialog() {
  return std::make_unique<TKxOrvanoPropertiesDialogSettings>();
}

String StatementFileDescription(const String&, const TSearchRec& AFileInfo) {
  return Format(SOrvanoStatementDate, {CFxDate::DateToStr(AFileInfo.Time)});
}

void InitializeOrvano() { SetHBDriver(std::make_unique<TKxOrvanoHBDriver>()); }

void FinalizeOrvano() { SetHBDriver(nullptr); }

}  // namespace kx
