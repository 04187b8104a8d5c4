/*
 * Switches the run-time library's exception tracking and lets exception objects report a stack
 * text while it runs. Hook installs GetLastExceptionStackText once the tracking has started, and
 * Unhook withdraws it before stopping the tracking. The notifier calls pass straight through to
 * the library.
 */
#include "app/uExceptionProvider.h"

#include "platform/rtl/StringList.h"

namespace kx {

bool CFxExceptionProvider::Hook() {
  // One call both decides and starts, so two threads hooking at once never both install.
  bool installed = false;
  if (!StartExceptionTracking(&installed) || !installed) return false;
  SetExceptionStackTextProc(&GetLastExceptionStackText);
  return true;
}

bool CFxExceptionProvider::Unhook() {
  if (!ExceptionTrackingActive()) return false;
  SetExceptionStackTextProc(nullptr);
  StopExceptionTracking();
  return true;
}

bool CFxExceptionProvider::IsHooked() { return ExceptionTrackingActive(); }

bool CFxExceptionProvider::AddNotifier(TExceptNotifyMethod ANotifyMethod) {
  return AddExceptNotifier(ANotifyMethod, npNormal);
}

bool CFxExceptionProvider::RemoveNotifier(TExceptNotifyMethod ANotifyMethod) {
  return RemoveExceptNotifier(ANotifyMethod);
}

String GetLastExceptionStackText(const void*) {
  // The stack is kept per thread, so ask on the thread that raised the exception.
  const TStackInfoList* stack = ThreadExceptionStack();
  if (stack == nullptr) return String();
  TStringList lines;
  stack->AddToStrings(lines, false, false);
  return lines.GetTextStr();
}

}  // namespace kx
