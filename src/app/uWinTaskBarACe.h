// The task-bar service: progress and tabs on the task-bar buttons of the application's windows,
// over the shell's task-bar list, and nothing at all where there is none (always, on Linux).
//
// The "all" operations need the application's task-bar window and the screen's forms, which the
// visual layer knows: it installs them with SetTaskBarWindows. Until then the application has no
// main form and no visible form, so they reach only the null window.
#pragma once

#include <functional>
#include <vector>

#include "app/iWinTaskBarACe.h"
#include "app/uAppContext.h"

namespace kx {

// The application's task-bar window (the main form's when the main form is shown on the task
// bar, 0 without a main form, else the application's own window), then the window of every form
// of the screen, in the screen's order, whose window exists and which is visible.
struct TKxTaskBarWindows {
  HWND Application = 0;
  std::vector<HWND> VisibleForms;
};
using TKxTaskBarWindowsFunc = std::function<TKxTaskBarWindows()>;
void SetTaskBarWindows(TKxTaskBarWindowsFunc AFunc);
TKxTaskBarWindows TaskBarWindows();

class TKxWinTaskBarACe : public TKxApplicationContextExtension, public IKxWinTaskBarACe {
  KX_IMPLEMENTS(TKxApplicationContextExtension, IKxWinTaskBarACe)
 public:
  String ClassName() const override { return u"TKxWinTaskBarACe"; }
  void Lock() override { TKxApplicationContextExtension::Lock(); }
  void Unlock() override { TKxApplicationContextExtension::Unlock(); }

  bool SetProgressState(HWND AHandle, TKxTaskBarProgressState AValue) override;
  void SetProgressStateAll(TKxTaskBarProgressState AValue) override;
  bool SetProgressValue(HWND AHandle, std::uint64_t ACurrent, std::uint64_t AMax) override;
  void SetProgressValueAll(std::uint64_t ACurrent, std::uint64_t AMax) override;
  bool AddTab(HWND AHandle) override;
  bool DeleteTab(HWND AHandle) override;
  bool RegisterTab(HWND ATab, HWND AHandle) override;
  bool UnregisterTab(HWND ATab) override;

  // The flag the shell takes for a state; 0 for a value outside the enumeration.
  static std::uint32_t ProgressFlag(TKxTaskBarProgressState AValue);

 protected:
  void DoInitialize() override;
  void DoFinalize() override;
  // NewTaskBarList initialised; nil when it is missing, its initialisation fails or anything raises.
  virtual Ref<ITaskbarList3> CreateTaskBarList();
  // The shell's object; nil on Linux.
  virtual Ref<ITaskbarList3> NewTaskBarList();

 private:
  Ref<ITaskbarList3> fTaskBarList3;
};

}  // namespace kx
