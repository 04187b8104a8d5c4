// The shell's task-bar list: progress and tabs on a window's task-bar button.
//
// What the Linux build answers: there is no shell task bar, so CreateTaskBarListObject answers nil
// and every user of it works without one. A test hands in its own implementation of the interface.
#pragma once

#include <cstdint>

#include "platform/rtl/Interfaces.h"

namespace kx {

// A window handle; 0 is no window.
using HWND = std::uintptr_t;

// Progress flags of the task-bar button.
inline constexpr std::uint32_t TBPF_NOPROGRESS = 0;
inline constexpr std::uint32_t TBPF_INDETERMINATE = 1;
inline constexpr std::uint32_t TBPF_NORMAL = 2;
inline constexpr std::uint32_t TBPF_ERROR = 4;
inline constexpr std::uint32_t TBPF_PAUSED = 8;

inline constexpr TGUID CLSID_TaskbarList = TGUID::FromLiteral("{56FDF344-FD6D-11D0-958A-006097C9A090}");

// Every operation answers S_OK (0) on success.
class ITaskbarList3 : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{EA1AFB91-9E28-4B86-90E9-9E9F8A5EEFAF}");
  virtual HRESULT HrInit() = 0;
  virtual HRESULT AddTab(HWND hwnd) = 0;
  virtual HRESULT DeleteTab(HWND hwnd) = 0;
  virtual HRESULT SetProgressValue(HWND hwnd, std::uint64_t ullCompleted, std::uint64_t ullTotal) = 0;
  virtual HRESULT SetProgressState(HWND hwnd, std::uint32_t tbpFlags) = 0;
  virtual HRESULT RegisterTab(HWND hwndTab, HWND hwndMDI) = 0;
  virtual HRESULT UnregisterTab(HWND hwndTab) = 0;
};

// The shell's task-bar list object; nil on Linux.
inline Ref<ITaskbarList3> CreateTaskBarListObject() { return nullptr; }

}  // namespace kx
