// The task-bar service's interface: progress state and value on the task-bar button of one window
// or of all visible forms, and task-bar tabs.
#pragma once

#include <cstdint>

#include "core/KxAppServices.h"
#include "platform/win/TaskBar.h"

namespace kx {

enum TKxTaskBarProgressState : std::uint8_t { tbpsNone, tbpsIndeterminate, tbpsNormal, tbpsError, tbpsPaused };

class IKxWinTaskBarACe : public IKxApplicationContextExtension {
 public:
  KX_INTERFACE(IKxApplicationContextExtension, "{DD1DA14A-2BBC-4FCD-AAEA-73530431AD23}");
  virtual bool SetProgressState(HWND AHandle, TKxTaskBarProgressState AValue) = 0;
  virtual void SetProgressStateAll(TKxTaskBarProgressState AValue) = 0;
  virtual bool SetProgressValue(HWND AHandle, std::uint64_t ACurrent, std::uint64_t AMax) = 0;
  virtual void SetProgressValueAll(std::uint64_t ACurrent, std::uint64_t AMax) = 0;
  virtual bool AddTab(HWND AHandle) = 0;
  virtual bool DeleteTab(HWND AHandle) = 0;
  virtual bool RegisterTab(HWND ATab, HWND AHandle) = 0;
  virtual bool UnregisterTab(HWND ATab) = 0;
};

}  // namespace kx
