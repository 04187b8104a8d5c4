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
#include "platform/crypto/Digest.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/win/FileMoves.h"
#include "platform/win/OSError.h"
#include "platform/win/WriteWithoutWaiting.h"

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

// The whole of what AFd holds from where it stands, up to one byte beyond kMaxStatementBytes (a
// file that grew past it while it was read). A failed read ends it, as the stream's reading does.
TBytes ReadStatement(int AFd, std::int64_t AExpected) {
  TBytes bytes;
  bytes.reserve(static_cast<std::size_t>(AExpected));
  unsigned char buffer[1 << 16];
  while (static_cast<std::int64_t>(bytes.size()) <= kMaxStatementBytes) {
    const ssize_t n = ::read(AFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

// The SHA-256 digest of ABytes in lower-case hexadecimal digits, as sha256sum prints it.
std::string DigestText(const TBytes& ABytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t b : TDigest::Of(TDigestAlgorithm::SHA256, ABytes.data(), ABytes.size())) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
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
  // Judged as the file name takes it, trimmed of every character up to U+0020 at its ends: what is
  // left names the file, and a control character in it would be one that no one sees.
  const String designation = Trim(ADesignation);
  for (char16_t c : designation)
    if (c == u'/' || c == u'\\' || HBDFolderControl(c)) return false;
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
  if (IsSystemFileName(APath)) return true;
  const bool nul = APath.find(u'\0') != StringView::npos;
  const String text = Format(nul ? SOrvanoNulInPath : SOrvanoBadPath, {QuotedInput(APath)});
  ReportFailure(AParams, SOrvanoDriverName, text, mdWarning, String(SOrvanoDriverName) + u": " + text);
  return false;
}

bool TKxOrvanoHBDriver::CheckFolderLength(TKxParameters& AParams, StringView AKey) {
  const String saved = AParams.ParamAsString(AKey, u"");
  if (HBDFolderFault(saved) != THBDFolderFault::TooLong) return true;
  // The folder itself is not quoted: a text pasted by mistake would fill the reason.
  const String text = Format(SOrvanoFolderTooLong, {IntToStr(static_cast<std::int64_t>(HBDFolderBytes(saved))),
                                                    IntToStr(static_cast<std::int64_t>(kHBDFolderMaxBytes))});
  ReportFailure(AParams, SOrvanoErrorCaption, text, mdError, text);
  return false;
}

void TKxOrvanoHBDriver::RunExternalCommand(StringView ACommandTemplate, StringView AFolder, StringView AFileName) {
  // The command's output reaches the host's standard error under the rule of the module's own
  // texts: never a data file (a host that closed its descriptor 2 and then opened a statement or an
  // order gets it there), where it is dropped. Judged for each file descriptor 2 leads to, when it
  // first leads there, rather than for every piece: the judgement reads the data folders.
  struct {
    bool Known = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    bool Allowed = true;
  } judged;
  const TRelayCheck mayRelay = [&](int ADescriptor) {
    struct stat status {};
    // Nothing open there: the write fails by itself.
    if (::fstat(ADescriptor, &status) != 0) return true;
    if (judged.Known && judged.Device == status.st_dev && judged.Inode == status.st_ino) return judged.Allowed;
    try {
      judged.Allowed = DataFileRole(u"", ADescriptor).empty();
    } catch (...) {
      judged.Allowed = false;
    }
    judged.Known = true;
    judged.Device = status.st_dev;
    judged.Inode = status.st_ino;
    return judged.Allowed;
  };
  const String warning = kx::RunExternalCommand(ACommandTemplate, AFolder, AFileName, mayRelay);
  if (warning.empty()) return;
  LogError(warning);
  PassErrorToHost(warning);
}

int TKxOrvanoHBDriver::WriteHostReport(StringView AReportFile, std::string_view AText, StringView& ARole) {
  const int fd = OpenOwnFile(AReportFile, false, ARole);
  int error = fd < 0 ? errno : 0;
  if (!ARole.empty()) return 0;
  // A report is whole or empty: one cut short would name another file. Its write waits where the
  // host makes it wait (a FIFO the host keeps full until it has locked the statement's folder).
  if (error == 0) error = WriteWhole(fd, AText);
  if (fd >= 0 && ::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  return error;
}

bool TKxOrvanoHBDriver::WriteReport(TKxParameters& AParams, StringView AProperty, std::string_view AText) {
  const TReportKind* kind = nullptr;
  for (const TReportKind& k : ReportKinds)
    if (k.Property == AProperty) kind = &k;
  const String file = ExtraProperty(AProperty);
  if (IsBlank(file)) return true;
  if (!CheckPath(AParams, file)) return false;
  StringView role;
  const int error = WriteHostReport(file, AText, role);
  if (role.empty() && error == 0) return true;
  // A report not written leaves an earlier receive's in the file, which a host that after-processes
  // by it would act on; one over a data file would destroy the data.
  const String text = !role.empty() ? Format(SOrvanoReportIsDataFile, {kind->What, QuotedInput(file), role})
                                    : Format(kind->NotWritten, {QuotedInput(file)});
  ReportFailure(AParams, SOrvanoDriverName, text, mdWarning, text, role.empty() ? error : 0);
  return false;
}

bool TKxOrvanoHBDriver::CheckReportsApart(TKxParameters& AParams) {
  std::vector<std::pair<const TReportKind*, String>> asked;
  for (const TReportKind& kind : ReportKinds) {
    String name = ExtraProperty(kind.Property);
    if (IsBlank(name)) continue;
    // A name with half of a surrogate pair is refused as such, before it is taken for another file.
    if (!CheckPath(AParams, name)) return false;
    asked.emplace_back(&kind, std::move(name));
  }
  if (asked.empty()) return true;
  // Opening a report empties what it names: written over a data file it would destroy the data
  // (the bank statement before it is read), and two reports in one file would leave neither whole.
  // Checked for all of them before any is opened; each write checks again at its moment.
  String text;
  for (const auto& [kind, name] : asked)
    if (const StringView role = DataFileRole(name); text.empty() && !role.empty())
      text = Format(SOrvanoReportIsDataFile, {kind->What, QuotedInput(name), role});
  for (std::size_t i = 0; text.empty() && i < asked.size(); ++i)
    for (std::size_t j = i + 1; text.empty() && j < asked.size(); ++j)
      if (NamesOneFile(asked[i].second, asked[j].second))
        text = Format(SOrvanoReportsOneFile, {asked[i].first->What, asked[j].first->What, QuotedInput(asked[i].second)});
  if (text.empty()) return true;
  ReportFailure(AParams, SOrvanoDriverName, text, mdWarning, text);
  return false;
}

bool TKxOrvanoHBDriver::ReportStatementIdentity(TKxParameters& AParams, const struct stat& AStatus,
                                                const TBytes& AContent) {
  const auto time = [](const struct timespec& ATime) {
    std::string nanoseconds = std::to_string(ATime.tv_nsec);
    return std::to_string(static_cast<long long>(ATime.tv_sec)) + "." + std::string(9 - nanoseconds.size(), '0') +
           nanoseconds;
  };
  const std::string identity = std::to_string(static_cast<unsigned long long>(AStatus.st_dev)) + ":" +
                               std::to_string(static_cast<unsigned long long>(AStatus.st_ino));
  const std::string state = std::to_string(static_cast<long long>(AStatus.st_size)) + " " + time(AStatus.st_mtim) +
                            " " + time(AStatus.st_ctim);
  return WriteReport(AParams, u"StatementFileIdentityReport", identity) &&
         WriteReport(AParams, u"StatementFileStateReport", state) &&
         (IsBlank(ExtraProperty(u"StatementFileDigestReport")) ||
          WriteReport(AParams, u"StatementFileDigestReport", DigestText(AContent)));
}

String TKxOrvanoHBDriver::DefaultStatementFile() {
  TKxParameters params;
  try {
    LoadProperties(params);
  } catch (const Exception&) {
    return String();
  }
  if (!params.ParamExist(u"ImportPath") || !params.ParamAsBoolean(u"SupportDefaultImportFileName", false))
    return String();
  const String name = Trim(params.ParamAsString(u"DefaultImportFileName", u""));
  return name.empty() ? String() : TrimPath(params.ParamAsString(u"ImportPath", u"")) + name;
}

String TKxOrvanoHBDriver::NextOrderFile() {
  TKxParameters params;
  try {
    LoadProperties(params);
  } catch (const Exception&) {
    return String();
  }
  const String folder = TrimPath(params.ParamAsString(u"ExportPath", u""));
  const String designation = ExtraProperty(u"FileNaming");
  if (IsBlank(folder) || !IsValidDesignation(designation)) return String();
  return folder + PaymentOrderFileName(designation, Date());
}

std::vector<TKxCustomHBDriver::TDataFolder> TKxOrvanoHBDriver::DataFolders() {
  TKxParameters params;
  try {
    LoadProperties(params);
  } catch (const Exception&) {
    return {};
  }
  return {{TrimPath(params.ParamAsString(u"ImportPath", u"")), String(SOrvanoStatementMask), SHBDDataFileImportFolder},
          {TrimPath(params.ParamAsString(u"ExportPath", u"")), String(SOrvanoOrderMask), SHBDDataFileExportFolder}};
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
  if (!CheckFolderLength(params, u"ExportPath")) return false;
  if (!CheckPath(params, folder)) return false;
  String designation;
  if (IsRunVisual()) {
    if (!KxInputDialog(nullptr, String(SOrvanoOutputCaption), String(SOrvanoOutputPrompt), designation)) return false;
  } else {
    designation = ExtraProperty(u"FileNaming");
  }
  if (!IsValidDesignation(designation)) {
    const String text = Format(SOrvanoBadDesignation, {QuotedInput(designation)});
    ReportFailure(params, SOrvanoDriverName, text, mdWarning, text);
    return false;
  }
  const String fileName = PaymentOrderFileName(designation, Date());
  // The order this send writes is a data file until the send is over (see uHBDriver).
  struct TOrderEnd {
    TKxOrvanoHBDriver& Driver;
    ~TOrderEnd() { Driver.SetOrderFile(u""); }
  } orderEnd{*this};
  SetOrderFile(folder + fileName);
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
    const String text = Format(SOrvanoFileCannotBeCreated, {QuotedInput(folder + fileName)});
    ReportFailure(params, SOrvanoDriverName, text, mdWarning, text, error);
    return false;
  }
  SetLastOrderFile(folder + fileName);
  RunExternalCommand(params.ParamAsString(u"RunAfterExport", u""), folder, fileName);
  return true;
}

bool TKxOrvanoHBDriver::DoReceiveBankStatement(IKxXMLDOMDocument& ADocument) {
  // The statement this receive reads is a data file until the receive is over (see uHBDriver).
  struct TStatementEnd {
    TKxOrvanoHBDriver& Driver;
    ~TStatementEnd() { Driver.SetStatementFile(u""); }
  } statementEnd{*this};
  TKxParameters params;
  LoadProperties(params);
  const String folder = TrimPath(params.ParamAsString(u"ImportPath", u""));
  RunExternalCommand(params.ParamAsString(u"RunBeforeImport", u""), folder, u"");
  if (!CheckPath(params, folder)) return false;
  // An empty name is no folder the host could create: it is told that none is set.
  if (IsBlank(folder)) {
    ReportFailure(params, SOrvanoErrorCaption, SOrvanoNoImportFolder, mdError, SOrvanoNoImportFolder);
    return false;
  }
  if (!CheckFolderLength(params, u"ImportPath")) return false;
  // A statement that could not be moved after it was received would be received again by every
  // later receive: a move folder no system call takes is refused before anything is read.
  if (params.ParamAsInteger(u"StatementFileAfterProcess", 0) == 1 &&
      !CheckFolderLength(params, u"StatementFileMoveToDirectory"))
    return false;
  if (const int error = FolderError(folder); error != 0) {
    const String text = Format(SOrvanoFolderMissing, {QuotedInput(folder)});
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
  SetStatementFile(fileName);
  if (!CheckPath(params, fileName)) return false;
  if (!CheckReportsApart(params)) return false;
  if (!WriteReport(params, u"StatementFileReport", StringToUtf8(fileName))) return false;
  // A statement failure's line in the reasons file names the driver first.
  const auto fail = [&](StringView AText, int AError) {
    ReportFailure(params, SOrvanoDriverName, AText, mdWarning, String(SOrvanoDriverName) + u": " + String(AText), AError);
    return false;
  };
  const auto failOpening = [&](int AError) {
    const bool missing = AError == ENOENT || AError == ENOTDIR;
    return fail(Format(missing ? SOrvanoFileMissing : SOrvanoFileCannotBeOpened, {QuotedInput(fileName)}), AError);
  };
  const auto failKind = [&](mode_t AMode) { return fail(Format(SOrvanoNotAPlainFile, {QuotedInput(fileName), String(FileKind(AMode))}), 0); };
  // What is no plain file is refused before it is opened: opening a FIFO waits for a writer, and a
  // device may act on being opened. The opening itself never waits (O_NONBLOCK), and the
  // descriptor is checked again, for the name may lead elsewhere by then.
  const std::string path = StringToUtf8(fileName);
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return failOpening(errno);
  if (!S_ISREG(status.st_mode)) return failKind(status.st_mode);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return failOpening(errno);
  SetLastStatementFile(fileName, fd);
  struct TCloser {
    int Fd;
    ~TCloser() { ::close(Fd); }
  } closer{fd};
  if (::fstat(fd, &status) != 0) return failOpening(errno);
  if (!S_ISREG(status.st_mode)) return failKind(status.st_mode);
  // The statement's UTF-16 form is at least as long as a file of UTF-16 and grows from most others:
  // a file beyond the interface's 32-bit size is refused before anything of it is read.
  if (status.st_size > kMaxStatementBytes) return fail(Format(SOrvanoStatementTooLarge, {QuotedInput(fileName)}), 0);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The file is read whole through the descriptor it was checked on before any of it is parsed, so
  // that the identity, the state and the digest the host is told are those of the bytes handed
  // over, whatever replaces the name or changes the file meanwhile.
  TBytes content = ReadStatement(fd, status.st_size);
  if (static_cast<std::int64_t>(content.size()) > kMaxStatementBytes)
    return fail(Format(SOrvanoStatementTooLarge, {QuotedInput(fileName)}), 0);
  if (!ReportStatementIdentity(params, status, content)) return false;
  TBytesStream stream(std::move(content));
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
