// The debugger output of the platform (OutputDebugString). Linux has no debugger channel, so
// the sink is silent unless KESTREL_DEBUG_OUTPUT=1 sends each text to stderr as a line; a
// program or test may route it elsewhere.
#pragma once

#include "platform/rtl/Strings.h"

namespace kx {

using TDebugOutputProc = void (*)(StringView AText);

// Never fails: whatever the sink raises is swallowed, debug output must not become an error.
void DebugOutput(StringView AText);
// Nil restores the default sink.
void SetDebugOutputProc(TDebugOutputProc AProc);

}  // namespace kx
