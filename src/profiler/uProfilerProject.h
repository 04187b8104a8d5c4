// The profiler's project extension, registered fifth by the module's project: it registers the
// profiler service into the top application context, registers the area helpers, creates the
// data store, starts recording when the process was started with "ProfilingAutoStart", and hooks
// Ctrl+Shift+Alt+F12, which opens the profiler window.
//
// Linux answers: the shortcut is seen through a filter that the window layer installs (any GUI
// hook that sees shortcut keys before the focused control serves); without one no key opens the
// window. The key is never consumed.
#pragma once

#include <functional>

#include "app/iProfilerACe.h"
#include "app/uProjectExtension.h"
#include "platform/rtl/ShiftState.h"
#include "platform/ui/Messages.h"
#include "profiler/uProfilerDataStore.h"

namespace kx {

inline constexpr StringView SProfilingAutoStartSwitch = u"ProfilingAutoStart";

// Sees a shortcut key with the modifiers held; AHandled is the GUI's flag.
using TKxProfilerShortcutHandler = std::function<void(std::uint16_t AKey, TShiftState AShift, bool& AHandled)>;
// Installs the handler and answers what takes it back.
using TKxProfilerShortcutFilter = std::function<std::function<void()>(TKxProfilerShortcutHandler)>;
void SetProfilerShortcutFilter(TKxProfilerShortcutFilter AFilter);

// Ctrl+Shift+Alt+F12, whatever else is held.
bool IsProfilerShortcut(std::uint16_t AKey, TShiftState AShift);

class TKxProfilerProject : public TKxProjectExtension {
 public:
  String ClassName() const override { return u"TKxProfilerProject"; }

  // The shortcut handler: opens the profiler window on Ctrl+Shift+Alt+F12; AHandled stays as it is.
  void ShortCut(std::uint16_t AKey, TShiftState AShift, bool& AHandled);
  Ref<IKxProfilerDataStore> ProfilerDataStore() const { return fProfilerDataStore; }

 protected:
  void DoDispose() override;
  void DoRegisterAplicationContextExtensions(IKxProject* AProject, IKxApplicationContext* ATopAppContext) override;
  void DoInitializeAplicationContextExtensions(IKxProject* AProject, IKxApplicationContext* ATopAppContext) override;

 private:
  void InitStore(IKxProject* AProject, const Ref<IKxProfilerACe>& AService);

  Ref<IKxProfilerDataStore> fProfilerDataStore;
  std::function<void()> fAppEvents;  // takes the shortcut handler back
};

}  // namespace kx
