// The host process's command line as the framework reads it: switches that begin with "-", "--"
// or "/" and compare without regard to case, a value after the name with an optional ":" or
// "=", and, once at start-up, the command line, the package folder and the current directory
// written to the system log.
//
// What the Linux build answers: the arguments are those of /proc/self/cmdline (the host's, also
// inside a loaded module), argument 0 being the program; tests put their own list in place.
#pragma once

#include <optional>
#include <vector>

#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SStartParamsCommandLine =
    u"Aplikácia bola spustená z príkazového riadka s týmito parametrami: %s";
inline constexpr StringView SStartParamsFolders = u"%sKRLPackagePath: %sCurrent directory: %s";

// Arguments 1 to the last.
std::vector<String> CommandLineArguments();
// Replaces the process's arguments (1 to the last) until called with nothing.
void SetCommandLineArguments(std::optional<std::vector<String>> AArguments);

// True when an argument is a switch named exactly AName. "-Quiet:1" is no switch named Quiet.
bool CmdLineSwitchExists(StringView AName);
// The rest of the first switch whose name begins with AName, without one leading ":" or "=",
// untrimmed; empty when none matches.
String CmdLineSwitchValue(StringView AName);

// The start-up entries of the system log.
void LogStartParameters();

// Writes the start-up entries. Not in the application layer's own start-up list: the module's
// start-up runs it once the layer has started, so the layer's tests start without these entries.
void InitializeStartParameters();

}  // namespace kx
