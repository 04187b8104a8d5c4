/*
 * Builds, runs and reports on external commands made from templates, picks the encodings for
 * payment orders and bank statements, and expands names in texts. A command template is split into
 * words, each word has the file's parts put in, and the resulting arguments serve twice: to start
 * the process and, quoted again, to name the command in a warning. The conversions turn settings
 * into an encoding value, then into a code page, with UTF-16 content passed through untouched. The
 * one piece of lasting state is the installed form size writer, which has to be set before a known
 * kind of form gets its minimum size.
 */
#include "hbd/uMixFunc.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "app/KxDialogs.h"
#include "core/iKRLEncodings.h"
#include "core/iKRLProperties.h"
#include "core/iKRLStrings.h"
#include "core/uCoreFunc.h"
#include "hbd/uMixFuncHBD.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/win/OSError.h"
#include "platform/win/Process.h"

namespace kx {

namespace {

// Names this unit in the assertion raised by FillList.
constexpr StringView SMixFuncUnit = u"uMixFunc";
// Kept in the order of the encoding values, because a caller of FillList sees only positions: the
// entry at index 1 stands for hbdUTF_8.
constexpr std::array<StringView, 6> HBDEncodingNames = {u"hbdWINDOWS_1250", u"hbdUTF_8",  u"hbdISO_8859_2",
                                                        u"hbdCP_852",       u"hbdCP_895", u"hbdUTF_16"};

// The name without its last extension, and that extension without its dot.
void SplitExtension(StringView AFileName, StringView& ABase, StringView& AExtension) {
  // Searching from the end keeps the earlier dots in the base: "a.tar.gz" gives "a.tar" and "gz".
  // A leading dot counts too, so ".cfg" gives an empty base and "cfg".
  const std::size_t dot = AFileName.rfind(u'.');
  if (dot == StringView::npos) {
    ABase = AFileName;
    AExtension = StringView();
  } else {
    ABase = AFileName.substr(0, dot);
    AExtension = AFileName.substr(dot + 1);
  }
}

// One pass of the replacement: every name found in the text replaced by its value.
template <typename TEntries>
String ReplaceNames(StringView AText, const TEntries& AEntries, bool AUpperCase) {
  // Entries are applied one after another to the same text, so a later entry already sees the
  // values put in by earlier ones. With A=B and B=C, "A" becomes "C" in the first pass, and the
  // second pass finds nothing and ends the loop. Listed the other way round, it takes one pass
  // more.
  String text(AText);
  for (int pass = 0; pass < ReplaceNamesMaxPasses; ++pass) {
    bool found = false;
    AEntries([&](const String& AName, String AValue) {
      // An empty name is found in every text, which would keep the loop going up to its limit.
      if (AName.empty()) return;
      // Looked up before the replacement, since afterwards the name is normally gone and the pass
      // would seem to have found nothing.
      if (text.find(AName) != String::npos) found = true;
      if (AUpperCase) AValue = AnsiUpperCase(AValue);
      text = KRLString::SearchReplace(text, AName, AValue, {srAll});
    });
    if (!found) break;
  }
  return text;
}

}  // namespace

// Copies the template character by character and puts in the parts at the placeholders. Folder and
// file name are joined with nothing between them, so the folder has to bring its closing slash:
// "/in/" and "a.txt" make "/in/a.txt" for %1.
String ReplaceFileParams(StringView ATemplate, StringView AFolder, StringView AFileName) {
  StringView base;
  StringView extension;
  SplitExtension(AFileName, base, extension);
  String result;
  result.reserve(ATemplate.size());
  for (std::size_t i = 0; i < ATemplate.size(); ++i) {
    const char16_t c = ATemplate[i];
    // The bound is checked before the next character is read, so a "%" at the very end is copied
    // as it is. The same goes for "%6" or "%x", while "%%1" gives a "%" followed by the value of
    // %1.
    if (c == u'%' && i + 1 < ATemplate.size() && ATemplate[i + 1] >= u'1' && ATemplate[i + 1] <= u'5') {
      // The increment steps over the digit, which would otherwise be copied after the value.
      switch (ATemplate[++i]) {
        case u'1':
          result.append(AFolder).append(AFileName);
          break;
        case u'2':
          result.append(AFolder);
          break;
        case u'3':
          result.append(AFileName);
          break;
        case u'4':
          result.append(base);
          break;
        default:
          result.append(extension);
          break;
      }
    } else {
      result.push_back(c);
    }
  }
  return result;
}

std::vector<String> CommandTemplateArguments(StringView ATemplate, StringView AFolder, StringView AFileName) {
  std::vector<String> arguments;
  for (const TCommandWord& word : SplitCommandWords(ATemplate)) {
    // With the folder "/in/" and the file "a b.txt", the template "cp %1 /out/" gives three
    // arguments, the second being "/in/a b.txt", even without quotes around %1.
    String value = ReplaceFileParams(word.Text, AFolder, AFileName);
    if (!value.empty() || word.Quoted) arguments.push_back(std::move(value));
  }
  return arguments;
}

String CommandText(const std::vector<String>& AArguments) {
  String text;
  for (const String& argument : AArguments) {
    // Testing the text instead of an index works because each word leaves at least one character:
    // an empty one is written as a pair of quotes.
    if (!text.empty()) text += u' ';
    // Written as a template groups words, so that the line can be pasted back as the command.
    if (!argument.empty() && argument.find_first_of(u" \t\"") == String::npos) {
      text += argument;
      continue;
    }
    text += u'"';
    std::size_t slashes = 0;
    for (const char16_t c : argument) {
      if (c == u'\\') {
        // Backslashes are only counted here and written once the next character is known, as their
        // number depends on whether a quote follows.
        ++slashes;
        continue;
      }
      // Backslashes before a quote are doubled, and the quote itself escaped.
      if (c == u'"') text.append(slashes + 1, u'\\');
      // Before an ordinary character the held backslashes come out unchanged. Before a quote they
      // add to those just written: one backslash and a quote become three backslashes and the
      // quote.
      text.append(slashes, u'\\');
      slashes = 0;
      text += c;
    }
    // Before the closing quote as well.
    text.append(2 * slashes, u'\\');
    text += u'"';
  }
  return text;
}

String RunExternalCommand(StringView ACommandTemplate, StringView AFolder, StringView AFileName,
                          const TRelayCheck& AMayRelay) {
  if (IsBlank(ACommandTemplate)) return String();
  const std::vector<String> arguments = CommandTemplateArguments(ACommandTemplate, AFolder, AFileName);
  // As the reasons quote it: a file's name in it may hold a control character.
  const String command = QuotedInput(CommandText(arguments));
  // The command's output comes back through a pipe and is passed on to standard error here.
  int output = -1;
  int outputEnd = -1;
  if (!CreatePipe(output, outputEnd))
    return Format(SCommandNotStarted, {command, SysErrorMessage(static_cast<int>(GetLastError()))});
  TStartupInfo startup;
  startup.NullInput = true;
  // Both streams share one pipe end, so output and error text arrive in the order in which the
  // command wrote them.
  startup.StdOutput = outputEnd;
  startup.StdError = outputEnd;
  startup.NewProcessGroup = true;
  startup.EndWithStarter = true;
  // The process's end (the module's at the exit) ends it from its first moment on, and none starts
  // after it.
  startup.EndAtStarterEnd = true;
  TProcessInformation info;
  const bool started = CreateProcess(arguments, startup, info);
  // Read before the descriptors are closed, since a later system call may overwrite the error.
  const int startError = static_cast<int>(GetLastError());
  // While this process held its copy of the write end, reading the pipe would never reach the end
  // of the output.
  CloseDescriptor(outputEnd);
  if (!started) {
    CloseDescriptor(output);
    // A start refused because this process is ending gets its own text instead of a system error
    // message.
    if (startError == ECANCELED) return Format(SCommandNotStartedAtTheEnd, {command});
    return Format(SCommandNotStarted, {command, SysErrorMessage(startError)});
  }
  const bool waited = WaitForProcessRelaying(info, output, STDERR_FILENO, AMayRelay);
  const int error = static_cast<int>(GetLastError());
  CloseProcessHandles(info);
  if (!waited) return Format(SCommandNotWaited, {command, SysErrorMessage(error)});
  const auto nameOf = [](int ASignal, StringView AOpen, StringView AClose) {
    // The abbreviation comes without its "SIG" and is null for an unknown number. Signal 9 thus
    // adds " (SIGKILL)" to the kill warning, and an unknown one adds nothing after its number.
    const char* abbreviation = ::sigabbrev_np(ASignal);
    return abbreviation == nullptr ? String() : String(AOpen) + u"SIG" + Utf8ToString(abbreviation) + String(AClose);
  };
  // The specific reasons are asked before the plain signal and exit status, so that a command
  // ended on account of a stop is reported with that cause.
  if (info.EndedByStarter) return Format(SCommandEndedWithTheProcess, {command});
  if (info.TerminalStop != 0)
    return Format(SCommandUsedTheTerminal, {command, info.TerminalStop, nameOf(info.TerminalStop, u", ", u"")});
  if (info.SelfStop != 0)
    return Format(SCommandStoppedItself, {command, info.SelfStop, nameOf(info.SelfStop, u", ", u"")});
  if (info.Signal != 0) return Format(SCommandKilled, {command, info.Signal, nameOf(info.Signal, u" (", u")")});
  if (info.ExitCode != 0) return Format(SCommandExitStatus, {command, static_cast<int>(info.ExitCode)});
  return String();
}

// ---------------------------------------------------------------------------------------------

void CFxHBDEncoding::FillList(TStrings& AList) {
  for (StringView name : HBDEncodingNames) {
    Assert(name.starts_with(u"hbd"), SAssertionFailed, SMixFuncUnit, __LINE__);
    AList.Add(name.substr(3));
  }
}

int CFxHBDEncoding::CodePage(TKxHBDEncoding AEncoding) {
  const auto index = static_cast<std::size_t>(AEncoding);
  // Encodings cast straight from settings integers arrive here unchecked. A negative one becomes a
  // huge index, so this single comparison refuses both ends of the range.
  if (index >= HBDEncodingCodePages().size()) throw EArgumentOutOfRangeException(SArgumentOutOfRange);
  if (AEncoding == hbdWINDOWS_1250) return 0;
  return static_cast<int>(HBDEncodingCodePages()[index]);
}

TBytes CFxHBDEncoding::ConvertCharSet(const TBytes& ABytes, TKxHBDEncoding ASource, TKxHBDEncoding ADestination) {
  return KRLEncoding::Convert(ABytes, CodePage(ASource), CodePage(ADestination));
}

TBytes CFxHBDEncoding::PaymentOrderConvertCharSet(const TBytes& AContentUTF16, const TKxParameters& AHBDParams) {
  // Later settings outrank this default. The mere presence of SEPACheckEncoding makes it UTF-8,
  // and SEPAOrderEncoding beside it is final. Without that one, ExportEncoding still replaces
  // either default, provided SupportEncoding is true.
  auto target = hbdWINDOWS_1250;
  bool decided = false;
  if (AHBDParams.ParamExist(u"SEPACheckEncoding")) {
    target = hbdUTF_8;
    if (AHBDParams.ParamExist(u"SEPAOrderEncoding")) {
      target = static_cast<TKxHBDEncoding>(AHBDParams.ParamAsInteger(u"SEPAOrderEncoding", 0));
      decided = true;
    }
  }
  if (!decided && AHBDParams.ParamExist(u"SupportEncoding") && AHBDParams.ParamAsBoolean(u"SupportEncoding", false) &&
      AHBDParams.ParamExist(u"ExportEncoding"))
    target = static_cast<TKxHBDEncoding>(AHBDParams.ParamAsInteger(u"ExportEncoding", 0));
  if (target == hbdUTF_16) return AContentUTF16;
  return ConvertCharSet(AContentUTF16, hbdUTF_16, target);
}

TBytes CFxHBDEncoding::BankStatementConvertCharSet(const TBytes& AContent, const TKxParameters& AHBDParams,
                                                   TKxHBDEncoding AHBDEncoding) {
  // The caller's encoding holds unless SupportEncoding is true and ImportEncoding is present.
  auto source = AHBDEncoding;
  if (AHBDParams.ParamExist(u"SupportEncoding") && AHBDParams.ParamExist(u"ImportEncoding") &&
      AHBDParams.ParamAsBoolean(u"SupportEncoding", false))
    source = static_cast<TKxHBDEncoding>(AHBDParams.ParamAsInteger(u"ImportEncoding", 0));
  if (source == hbdUTF_16) return AContent;
  return ConvertCharSet(AContent, source, hbdUTF_16);
}

// ---------------------------------------------------------------------------------------------

String ReplaceNamesByValues(StringView AText, const TStrings* AList, bool AUpperCase) {
  if (AList == nullptr) return String(AText);
  return ReplaceNames(
      AText,
      [AList](const auto& AVisit) {
        for (int i = 0; i < AList->Count(); ++i) AVisit(AList->GetName(i), AList->GetValueFromIndex(i));
      },
      AUpperCase);
}

String ReplaceParamNamesByValues(StringView AText, const TKxParameters* AParams, bool AUpperCase) {
  if (AParams == nullptr) return String(AText);
  return ReplaceNames(
      AText,
      [AParams](const auto& AVisit) {
        for (int i = 0; i < AParams->Count(); ++i) {
          const TKxParameter* param = AParams->Params(i);
          AVisit(param->Name(), param->GetAsString());
        }
      },
      AUpperCase);
}

// ---------------------------------------------------------------------------------------------

bool HasProperty(const TObject* AObject, StringView APropertyName) {
  return KRLProperty::HasProperty(AObject, APropertyName);
}
std::int32_t GetOrdProp(const TObject* AObject, StringView APropertyName) {
  return KRLProperty::GetOrdProp(AObject, APropertyName);
}
TObject* GetObjectProp(const TObject* AObject, StringView APropertyName) {
  return KRLProperty::GetObjectProp(AObject, APropertyName);
}
void SetOrdProp(TObject* AObject, StringView APropertyName, std::int32_t AValue) {
  KRLProperty::SetOrdProp(AObject, APropertyName, AValue);
}
void SetObjectProp(TObject* AObject, StringView APropertyName, TObject* AValue) {
  KRLProperty::SetObjectProp(AObject, APropertyName, AValue);
}
String GetStrProp(const TObject* AObject, StringView APropertyName) {
  return KRLProperty::GetStrProp(AObject, APropertyName);
}
void SetStrProp(TObject* AObject, StringView APropertyName, StringView AValue) {
  KRLProperty::SetStrProp(AObject, APropertyName, AValue);
}
void SetBooleanProp(TObject* AObject, StringView APropertyName, bool AValue) {
  KRLProperty::SetBooleanProp(AObject, APropertyName, AValue);
}

// ---------------------------------------------------------------------------------------------

String DeletedRecordsText(std::int32_t ACount) {
  // Slovak needs three forms: one for 1, one for 2 to 4 and one for the rest, so 22 takes the last
  // form like 5. Zero has a sentence of its own.
  if (ACount == 0) return u"Neboli vymazané žiadne záznamy.";
  if (ACount == 1) return u"Bol vymazaný 1 záznam.";
  if (ACount >= 2 && ACount <= 4) return Format(u"Boli vymazané %d záznamy.", {ACount});
  return Format(u"Bolo vymazaných %d záznamov.", {ACount});
}

namespace {

std::atomic<TKxFormMinSizeWriter>& FormMinSizeWriter() {
  static std::atomic<TKxFormMinSizeWriter> writer{nullptr};
  return writer;
}

}  // namespace

// A null writer uninstalls the current one; from then on SetFormMinSize throws for the kinds it
// knows.
void SetFormMinSizeWriter(TKxFormMinSizeWriter AWriter) { FormMinSizeWriter().store(AWriter); }

void SetFormMinSize(TSizeConstraints* AConstraints, std::uint8_t AKind) {
  if (AConstraints == nullptr) return;
  std::int32_t width = 0;
  std::int32_t height = 0;
  switch (AKind) {
    case 1:
      width = 400;
      height = 300;
      break;
    case 0:
    case 2:
    case 3:
      width = 900;
      height = 550;
      break;
    default:
      return;
  }
  // Loaded once, so the pointer tested is the one called even if the writer is exchanged
  // meanwhile. Null constraints and unknown kinds have returned by now and never raise the error.
  const TKxFormMinSizeWriter writer = FormMinSizeWriter().load();
  if (writer == nullptr) throw Exception(SFormMinSizeWriterMissing);
  writer(*AConstraints, width, height);
}

void ShowDeletedRecordsMessage(std::int32_t ACount, TCustomForm* AParentForm) {
  ShowMessageEx(String(u"Informačný oznam"), DeletedRecordsText(ACount), mdInformation, AParentForm, false, 0);
}

String ConfirmDeleteRecordsText(std::int32_t ACount) {
  // Zero has no sentence of its own here and takes the last form, as 5 does.
  if (ACount == 1) return u"Naozaj chcete vymazať 1 označený záznam?";
  if (ACount >= 2 && ACount <= 4) return Format(u"Naozaj chcete vymazať %d označené záznamy?", {ACount});
  return Format(u"Naozaj chcete vymazať %d označených záznamov?", {ACount});
}

}  // namespace kx
