/*
 * Retries a clipboard procedure and, when the attempts run out, throws one EClipboard that joins
 * the last error with a diagnosis. Attempt() turns the clipboard exception into a value, so the
 * loop in DoClipboard() can count failures and keep the last message. The diagnosis asks first for
 * the window that has the clipboard open, then for its owner, and names their processes through
 * /proc. The pause between attempts is one static object shared by all callers.
 */
#include "controls/Core.System.h"

#include <unistd.h>

#include <string>

#include "platform/rtl/Format.h"
#include "platform/ui/SystemServices.h"
#include "platform/win/OSError.h"
#include "platform/win/Threads.h"

namespace kx {

namespace {

constexpr int kMaxFailures = 6;
constexpr std::uint32_t kPauseMs = 100;
constexpr StringView kCrLf = u"\r\n";

Utils::TPause& Pause() {
  static Utils::TPause pause;
  return pause;
}

struct TAttempt {
  bool Failed = false;
  String Message;
};

// Catches EClipboardException alone; any other exception leaves DoClipboard() without a retry.
TAttempt Attempt(const TProcRef<>& AProc) {
  try {
    AProc();
    return {};
  } catch (const EClipboardException& e) {
    return {true, e.Message()};
  }
}

String OpenWindowReport() {
  // A zero handle can mean no window or a failed call. Clearing the last error first lets a
  // non-zero code afterwards stand for the failure.
  SetLastError(0);
  const HWND window = GetOpenClipboardWindow();
  const std::uint32_t error = GetLastError();
  if (error != 0) return Format(SClipboardOpenWindowError, {SysErrorMessage(static_cast<int>(error))});
  if (window != 0) {
    String className = GetClassName(window);
    if (className.size() > 200) className.resize(200);
    return Format(SClipboardBlockedByWindow, {className, static_cast<std::int64_t>(window), Utils::WindowProcessName(window)});
  }
  return String(SClipboardNotBlocked);
}

String OwnerReport() {
  SetLastError(0);
  const HWND owner = GetClipboardOwner();
  const std::uint32_t error = GetLastError();
  if (error != 0) return Format(SClipboardOwnerError, {SysErrorMessage(static_cast<int>(error))});
  if (owner != 0) return Format(SClipboardOwnerWindow, {Utils::WindowProcessName(owner), static_cast<std::int64_t>(owner)});
  return String(SClipboardNoOwner);
}

}  // namespace

void Utils::SetPause(TPause APause) { Pause() = std::move(APause); }

// AProc starts from its beginning at each attempt, so it must bear being repeated after a partial
// run.
void Utils::DoClipboard(const TProcRef<>& AProc) {
  int failures = 0;
  TAttempt attempt;
  for (;;) {
    attempt = Attempt(AProc);
    if (!attempt.Failed) return;
    // The sixth failure leaves the loop before the pause, so there are at most five pauses, 500 ms
    // in all.
    if (++failures >= kMaxFailures) break;
    if (Pause())
      Pause()(kPauseMs);
    else
      Sleep(kPauseMs);
  }
  String diagnosis;
  try {
    diagnosis = ClipboardDiagnosis();
  } catch (...) {
    // The diagnosis never hides the clipboard's own error.
    diagnosis.clear();
  }
  throw EClipboard(Format(SClipboardAccessError, {String(kCrLf) + attempt.Message, diagnosis}));
}

String Utils::ClipboardDiagnosis() {
  String text(kCrLf);
  text += OpenWindowReport();
  text += kCrLf;
  text += OwnerReport();
  return text;
}

String Utils::WindowProcessName(HWND AWindow) {
  std::uint32_t processId = 0;
  if (GetWindowThreadProcessId(AWindow, &processId) == 0 || processId == 0) return String();
  const std::string link = "/proc/" + std::to_string(processId) + "/exe";
  std::string target(2001, '\0');
  // readlink writes no terminating zero, so the string is cut to the returned length. A link that
  // cannot be read gives -1 and so an empty name.
  const ssize_t length = readlink(link.c_str(), target.data(), target.size() - 1);
  if (length <= 0) return String();
  target.resize(static_cast<std::size_t>(length));
  return Utf8ToString(target);
}

}  // namespace kx
