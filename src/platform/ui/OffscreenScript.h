// The offscreen backend's script read from a text file, so that a process that cannot reach the
// backend's functions (a host that only loads the module and calls its exports) can still answer
// its modal dialogs: the application reads the file that KESTREL_OFFSCREEN_SCRIPT names when it
// makes its offscreen backend. Each line is one step of the modal loops to come and acts on the
// modal form of its loop, in the order of the lines, across loops; a loop with no step left
// answers as cancelled, as the backend does without a script. Input goes through the kernel's
// key injector to the focused control, as a person's typing would.
//
//   # a comment; empty lines are skipped
//   png FILE      paints the form into a PNG file
//   texts FILE    appends the form's class and caption, then each visible control's class and
//                 text (depth first, indented by its depth; controls without text left out
//                 unless focused; the focused one marked with "*" before its class)
//   type TEXT     types the rest of the line into the focused control
//   key KEY       one key stroke: a letter, a digit, Enter, Escape, Tab, Space, Backspace,
//                 Delete, Insert, Home, End, Left, Right, Up, Down, PageUp, PageDown or F1..F12,
//                 after any of "Shift+", "Ctrl+" and "Alt+"
//
// What it is not: a test language. It has no checks and no waits; a step that fails is handled
// as the loop handles a handler's exception.
#pragma once

#include "platform/rtl/Strings.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx {

inline constexpr const char* KESTREL_OFFSCREEN_SCRIPT = "KESTREL_OFFSCREEN_SCRIPT";
inline constexpr StringView SOffscreenScriptUnreadable = u"Cannot read the offscreen script '%s'";
inline constexpr StringView SOffscreenScriptBadLine = u"Offscreen script '%s', line %d: %s";

// Adds the file's steps to the backend's script. Raises EInOutError when the file cannot be read
// and EConvertError naming the line when a line is no step; no step is added then.
void LoadOffscreenScript(TOffscreenBackend& ABackend, const String& AFileName);

}  // namespace kx
