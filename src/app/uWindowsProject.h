// The project extension that installs the exception hook when the project prepares its run and
// removes it when the extension is disposed; the module registers it as its first extension.
//
// Choice: the lines that report the run-time library's exception system read "RTL exception
// system hooked", "RTL exception system NOT hooked" and "RTL exception system unhooked".
#pragma once

#include "app/uProjectExtension.h"

namespace kx {

inline constexpr StringView SRTLExceptionSystemHooked = u"RTL exception system hooked";
inline constexpr StringView SRTLExceptionSystemNotHooked = u"RTL exception system NOT hooked";
inline constexpr StringView SRTLExceptionSystemUnhooked = u"RTL exception system unhooked";
inline constexpr StringView SExceptionNotifierInstalled = u"Exception notifier installed";
inline constexpr StringView SExceptionNotifierNotInstalled = u"Exception notifier NOT installed";
inline constexpr StringView SExceptionHookLogActivated = u"ExceptionHookLog activated";
inline constexpr StringView SExceptionHookLogNotActivated = u"ExceptionHookLog NOT activated";
inline constexpr StringView SExceptionNotifierUninstalled = u"Exception notifier uninstalled";

class TKxWindowsProject : public TKxProjectExtension {
 public:
  String ClassName() const override { return u"TKxWindowsProject"; }

 protected:
  // Hooks the exception system and connects the "ExceptionHook" log's notifier; a failed hook is
  // written to the project's log at llDebug, everything else to the log "ExceptionHooked".
  void DoRunPreparation(IKxProject* AProject) override;
  // Unhooks, and disconnects the notifier when the unhook succeeded.
  void DoDispose() override;
};

}  // namespace kx
