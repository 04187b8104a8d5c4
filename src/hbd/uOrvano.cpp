#include "hbd/uOrvano.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "core/iKRLFileUtils.h"
#include "core/uCoreFunc.h"
#include "hbd/uMixFunc.h"
#include "hbd/uMixFuncHBD.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Streams.h"
#include "platform/win/OSError.h"

namespace kx {

namespace {

bool FolderExists(StringView AFolder) {
  if (AFolder.empty()) return false;
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::path(StringToUtf8(AFolder)), error);
}

}  // namespace

String TKxOrvanoHBDriver::PaymentOrderFileName(StringView ADesignation, TDateTime ADate) {
  return PadL(Trim(ADesignation), 4, u'0') + PadL(IntToStr(MonthOfDate(ADate)), 2, u'0') +
         PadL(IntToStr(DayOfDate(ADate)), 2, u'0') + u".XML";
}

bool TKxOrvanoHBDriver::IsValidDesignation(StringView ADesignation) {
  // The file name is made from the trimmed designation, so only what is left after trimming counts.
  for (char16_t c : Trim(ADesignation))
    if (c == u'/' || c == u'\\' || c < u' ' || c == 0x7F) return false;
  return true;
}

void TKxOrvanoHBDriver::ReportFailure(TKxParameters& AParams, StringView ACaption, StringView AText, TMsgDlgType AType,
                                      StringView ANonVisualText) {
  if (IsRunVisual()) {
    ShowMessageEx(String(ACaption), String(AText), AType, nullptr, false, 0);
    return;
  }
  AddErrorMessageNV(&AParams, ANonVisualText);
  AParams.GetOrCreateParam(dtString, u"Result_State")->SetAsString(u"N");
  LogError(ANonVisualText);
  PassErrorToHost(ANonVisualText);
}

void TKxOrvanoHBDriver::RunExternalCommand(StringView ACommandTemplate, StringView AFolder, StringView AFileName) {
  const String warning = kx::RunExternalCommand(ACommandTemplate, AFolder, AFileName);
  if (warning.empty()) return;
  LogError(warning);
  PassErrorToHost(warning);
}

int TKxOrvanoHBDriver::WriteHostReport(StringView AReportFile, std::string_view AText) {
  const int fd = ::open(StringToUtf8(AReportFile).c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0600);
  int error = fd < 0 ? errno : 0;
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

void TKxOrvanoHBDriver::ReportStatementFile(StringView AFileName) {
  const String report = ExtraProperty(u"StatementFileReport");
  if (IsBlank(report)) return;
  const int error = WriteHostReport(report, StringToUtf8(AFileName));
  // The host then learns nothing of the file and says so; the receive itself goes on.
  if (error != 0) LogError(Format(SOrvanoReportNotWritten, {report, SysErrorMessage(error)}));
}

bool TKxOrvanoHBDriver::ReportStatementIdentity(TKxParameters& AParams, const struct stat& AStatus) {
  const String report = ExtraProperty(u"StatementFileIdentityReport");
  if (IsBlank(report)) return true;
  const std::string identity = std::to_string(static_cast<unsigned long long>(AStatus.st_dev)) + ":" +
                               std::to_string(static_cast<unsigned long long>(AStatus.st_ino));
  const int error = WriteHostReport(report, identity);
  if (error == 0) return true;
  // A host that after-processes by the identity would otherwise act on another receive's file.
  const String text = Format(SOrvanoIdentityNotWritten, {report});
  ReportFailure(AParams, SOrvanoDriverName, text, mdWarning, text + u": " + SysErrorMessage(error));
  return false;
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
  try {
    ADocument.SaveToFile(folder + fileName, 65001);
  } catch (...) {
    const String text = Format(SOrvanoFileCannotBeCreated, {folder + fileName});
    ReportFailure(params, SOrvanoDriverName, text, mdWarning, text);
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
  if (!FolderExists(folder)) {
    const String text = Format(SOrvanoFolderMissing, {folder});
    ReportFailure(params, SOrvanoErrorCaption, text, mdError, text);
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
  ReportStatementFile(fileName);
  // The file is read through the descriptor it was checked on, so that the identity the host is
  // told is that of the bytes handed over, whatever replaces the name meanwhile.
  const int fd = ::open(StringToUtf8(fileName).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat status {};
  if (fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    struct TCloser {
      int Fd;
      ~TCloser() { ::close(Fd); }
    } closer{fd};
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!ReportStatementIdentity(params, status)) return false;
    THandleStream stream(fd);
    if (!ADocument.LoadFromStream(stream, true)) throw Exception(ADocument.GetLastErrors());
    return true;
  }
  if (fd >= 0) ::close(fd);
  if (KRLFile::Exists(fileName)) {
    if (!ADocument.LoadFromFile(fileName, true)) throw Exception(ADocument.GetLastErrors());
    return true;
  }
  const String text = Format(SOrvanoFileMissing, {fileName});
  ReportFailure(params, SOrvanoDriverName, text, mdWarning, String(SOrvanoDriverName) + u": " + text);
  return false;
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
