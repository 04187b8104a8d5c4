// The one safe way to work with the clipboard: DoClipboard runs a procedure that uses it, tries
// again while another window holds the clipboard open, and when it still fails raises EClipboard
// with a message that names the window and the process blocking the clipboard.
//
// Choices of this build: the pauses between attempts go through a replaceable pause (the
// thread's Sleep unless a caller sets another), so the waiting can be counted without waiting.
// A window's process is its id's executable as /proc/<id>/exe names it; empty when that cannot
// be read.
#pragma once

#include <cstdint>
#include <functional>

#include "core/KxFunctional.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/MessageQueue.h"

namespace kx {

inline constexpr StringView SClipboardAccessError = u"Chyba pri prístupe k schránke: %0:s%1:s";
inline constexpr StringView SClipboardOpenWindowError = u"Nepodarilo sa získať handle blokujúci schránku (%0:s)";
inline constexpr StringView SClipboardBlockedByWindow = u"Schránku blokuje okno: %0:s (hwnd $%1:x, proces %2:s)";
inline constexpr StringView SClipboardNotBlocked = u"Schránka nie je blokovaná";
inline constexpr StringView SClipboardOwnerError = u"Nepodarilo sa získať vlastníka schránky (%0:s)";
inline constexpr StringView SClipboardOwnerWindow = u"Vlastník schránky: %0:s (hwnd $%1:x)";
inline constexpr StringView SClipboardNoOwner = u"Schránka nemá vlastníka";

KX_EXCEPTION_CLASS(EClipboard, Exception);

struct Utils {
  Utils() = delete;

  // Runs AProc; a clipboard that cannot be opened is tried again after a pause of 100 ms, at
  // most 6 attempts in all; any other exception passes on at once.
  static void DoClipboard(const TProcRef<>& AProc);

  using TPause = std::function<void(std::uint32_t AMilliseconds)>;
  // The pause between attempts; an empty one restores the thread's Sleep.
  static void SetPause(TPause APause);

  // CR LF, the report of the window holding the clipboard open, CR LF, the owner's report.
  static String ClipboardDiagnosis();
  // The full file name of the executable of the window's process; empty when unknown.
  static String WindowProcessName(HWND AWindow);
};

}  // namespace kx
