#include "hbd/uOrvano.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "core/iKRLFileUtils.h"
#include "core/uCoreFunc.h"
#include "hbd/uMixFunc.h"
#include "hbd/uMixFuncHBD.h"
#include "platform/rtl/Format.h"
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

void TKxOrvanoHBDriver::ReportStatementFile(StringView AFileName) {
  const String report = ExtraProperty(u"StatementFileReport");
  if (IsBlank(report)) return;
  const std::string name = StringToUtf8(AFileName);
  const int fd = ::open(StringToUtf8(report).c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0600);
  int error = fd < 0 ? errno : 0;
  for (std::size_t done = 0; error == 0 && done < name.size();) {
    const ssize_t n = ::write(fd, name.data() + done, name.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      error = n < 0 ? errno : EIO;
    else
      done += static_cast<std::size_t>(n);
  }
  if (fd >= 0) ::close(fd);
  // The host then learns nothing of the file and says so; the receive itself goes on.
  if (error != 0) LogError(Format(SOrvanoReportNotWritten, {report, SysErrorMessage(error)}));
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
