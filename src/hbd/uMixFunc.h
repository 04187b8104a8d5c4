// General helpers of the drivers and their neighbours: the command a transfer runs around its
// file (a template with placeholders for the file's parts), the encodings a driver offers for its
// files with the conversions between them, name-by-value replacement in texts, shortcuts to
// published properties, the minimum sizes of forms by kind and the Slovak texts about deleted
// records.
//
// Where the plain reading would be unsound, this unit does the sound thing:
// - A command template is expanded in one pass from left to right, so a "%n" that comes in with a
//   substituted folder or file name stays as it is. The command runs without a shell (see
//   platform/win/Process.h), so a file name can never start a second command.
// - A command is split into words before the folder and file name are put in, so a name's blanks
//   and quotes stay in its word: "cp "%1" /archive/" hands cp the whole name whatever it holds. An
//   unquoted word that is left empty (an import's %3) is dropped, as it was when the expanded
//   line was split; a quoted one stays an empty argument.
// - The command reads /dev/null, and leads a process group of its own: it never takes the host's
//   input, and a host that is told to stop can pass the signal on to it. Its output (standard
//   output and error alike) goes into a pipe that the wait passes on to the caller's standard
//   error: it never mixes into the host's data output, a terminal's `stty tostop` never stops it,
//   and a host's standard error that is closed or read-only never fails its writes. It has no
//   other descriptor of the host's, and it dies with the thread that waits for it, so with a
//   process killed outright; the module's end at the process's exit ends its group (see
//   platform/win/Process.h for stops and for what its descendants get).
// - How a command went wrong (not started, killed, an exit status other than 0) is answered as
//   one line of text, for the driver to pass on; the transfer's result never depends on it.
// - Name-by-value replacement stops after ReplaceNamesMaxPasses passes, so a value that brings its
//   own name back (directly or through other names) cannot make it run forever.
// The driver includes none of the visual layer's headers, so the minimum form sizes reach a form's
// size constraints through the writer that the dialogs layer installs at its start; SetFormMinSize
// without one (the visual layer not started) raises a clear error rather than leaving a form
// smaller than the rule says.
#pragma once

#include <cstdint>
#include <vector>

#include "core/aConsts.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Process.h"

namespace kx {

class TCustomForm;
class TSizeConstraints;

inline constexpr StringView SFormMinSizeWriterMissing =
    u"The form layer is not started: the minimum size of a form cannot be set.";

// The most passes ReplaceNamesByValues and ReplaceParamNamesByValues make over their list.
inline constexpr int ReplaceNamesMaxPasses = 64;

// The template with "%1" (folder + file name), "%2" (folder), "%3" (file name), "%4" (file name
// without its last extension) and "%5" (that extension without its dot) put in.
String ReplaceFileParams(StringView ATemplate, StringView AFolder, StringView AFileName);
// The template's words with the values of ReplaceFileParams put into each (see the header).
std::vector<String> CommandTemplateArguments(StringView ATemplate, StringView AFolder, StringView AFileName);
// A command's words as a template writes them, to be pasted back as one: a word that is empty or
// holds a blank, a tab or a double quote is put in double quotes (a quote in it as \", the
// backslashes before a quote doubled), as SplitCommandWords reads them.
String CommandText(const std::vector<String>& AArguments);
// Expands a non-blank template and runs it, waiting until the program ends (or its stop or the
// process's end has ended it; see Process.h). The answer is empty
// when the command ended with status 0 (or the template is blank), else one line that names the
// command (as QuotedInput shows it) and says how it went wrong. What the command writes is passed on to standard error,
// each piece that AMayRelay lets through (see WaitForProcessRelaying).
String RunExternalCommand(StringView ACommandTemplate, StringView AFolder, StringView AFileName,
                          const TRelayCheck& AMayRelay = nullptr);

inline constexpr StringView SCommandNotStarted = u"warning: the command %s could not be started: %s";
inline constexpr StringView SCommandNotWaited = u"warning: the command %s could not be waited for: %s";
inline constexpr StringView SCommandExitStatus = u"warning: the command %s ended with exit status %d";
inline constexpr StringView SCommandKilled = u"warning: the command %s was killed by signal %d%s";
inline constexpr StringView SCommandUsedTheTerminal =
    u"warning: the command %s was ended: it stopped to use the terminal (signal %d%s), which a command may not";
inline constexpr StringView SCommandStoppedItself =
    u"warning: the command %s was ended: it stopped itself (signal %d%s), and no one would continue it";
inline constexpr StringView SCommandEndedWithTheProcess =
    u"warning: the command %s was ended: the process that runs the driver is ending";
inline constexpr StringView SCommandNotStartedAtTheEnd =
    u"warning: the command %s was not started: the process that runs the driver is ending";

class CFxHBDEncoding {
 public:
  CFxHBDEncoding() = delete;

  // The encodings' names without "hbd", in the order of their values.
  static void FillList(TStrings& AList);
  // UTF-16LE content converted to the encoding the settings ask for payment orders.
  static TBytes PaymentOrderConvertCharSet(const TBytes& AContentUTF16, const TKxParameters& AHBDParams);
  // A statement's bytes converted to UTF-16LE from AHBDEncoding or from the encoding the settings ask.
  static TBytes BankStatementConvertCharSet(const TBytes& AContent, const TKxParameters& AHBDParams,
                                            TKxHBDEncoding AHBDEncoding);
  static TBytes ConvertCharSet(const TBytes& ABytes, TKxHBDEncoding ASource, TKxHBDEncoding ADestination);
  static int CodePage(TKxHBDEncoding AEncoding);
};

// Every name of the name=value list replaced by its value (upper-cased when asked), pass after
// pass while a pass still finds a name (case-sensitive), at most ReplaceNamesMaxPasses passes.
String ReplaceNamesByValues(StringView AText, const TStrings* AList, bool AUpperCase);
// The same with the members of a parameter set, their values as text.
String ReplaceParamNamesByValues(StringView AText, const TKxParameters* AParams, bool AUpperCase);

// Shortcuts to the published properties of an object (KRLProperty).
bool HasProperty(const TObject* AObject, StringView APropertyName);
std::int32_t GetOrdProp(const TObject* AObject, StringView APropertyName);
TObject* GetObjectProp(const TObject* AObject, StringView APropertyName);
void SetOrdProp(TObject* AObject, StringView APropertyName, std::int32_t AValue);
void SetObjectProp(TObject* AObject, StringView APropertyName, TObject* AValue);
String GetStrProp(const TObject* AObject, StringView APropertyName);
void SetStrProp(TObject* AObject, StringView APropertyName, StringView AValue);
void SetBooleanProp(TObject* AObject, StringView APropertyName, bool AValue);

// Writes a form's minimum width and height into its size constraints; the window kernel owns them.
using TKxFormMinSizeWriter = void (*)(TSizeConstraints& AConstraints, std::int32_t AMinWidth, std::int32_t AMinHeight);
// The dialogs layer installs its writer at its start and takes it back (nil) at its end.
void SetFormMinSizeWriter(TKxFormMinSizeWriter AWriter);
// Kind 1: 400 x 300; kinds 0, 2 and 3: 900 x 550; any other kind or no constraints: no change.
void SetFormMinSize(TSizeConstraints* AConstraints, std::uint8_t AKind);

String DeletedRecordsText(std::int32_t ACount);
void ShowDeletedRecordsMessage(std::int32_t ACount, TCustomForm* AParentForm);
String ConfirmDeleteRecordsText(std::int32_t ACount);

}  // namespace kx
