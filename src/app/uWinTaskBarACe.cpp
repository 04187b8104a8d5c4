/*
 * Forwards progress and tab calls to a shell task-bar list held from initialisation to
 * finalisation; without one the calls do nothing, and those with a result answer false. The calls
 * for all windows take their targets from an installed function, kept in a global under its own
 * lock.
 */
#include "app/uWinTaskBarACe.h"

#include <mutex>

namespace kx {

namespace {
std::mutex gWindowsLock;
TKxTaskBarWindowsFunc gWindows;
}  // namespace

void SetTaskBarWindows(TKxTaskBarWindowsFunc AFunc) {
  std::lock_guard guard(gWindowsLock);
  gWindows = std::move(AFunc);
}

TKxTaskBarWindows TaskBarWindows() {
  TKxTaskBarWindowsFunc windows;
  {
    std::lock_guard guard(gWindowsLock);
    // Copied so that the function runs outside the lock: the mutex is not recursive, and a
    // function that itself called SetTaskBarWindows would lock it twice.
    windows = gWindows;
  }
  return windows ? windows() : TKxTaskBarWindows();
}

std::uint32_t TKxWinTaskBarACe::ProgressFlag(TKxTaskBarProgressState AValue) {
  switch (AValue) {
    case tbpsIndeterminate: return TBPF_INDETERMINATE;
    case tbpsNormal: return TBPF_NORMAL;
    case tbpsError: return TBPF_ERROR;
    case tbpsPaused: return TBPF_PAUSED;
    default: return TBPF_NOPROGRESS;
  }
}

void TKxWinTaskBarACe::DoInitialize() {
  TKxApplicationContextExtension::DoInitialize();
  // May be null: initialisation goes on all the same, and the methods test the field before using
  // it.
  fTaskBarList3 = CreateTaskBarList();
}

void TKxWinTaskBarACe::DoFinalize() {
  fTaskBarList3 = nullptr;
  TKxApplicationContextExtension::DoFinalize();
}

Ref<ITaskbarList3> TKxWinTaskBarACe::CreateTaskBarList() {
  try {
    Ref<ITaskbarList3> list = NewTaskBarList();
    // A list whose HrInit fails is dropped here, so callers get either an initialised list or
    // null.
    if (list && list->HrInit() == S_OK) return list;
  } catch (...) {
    // Without a task bar the service does nothing.
  }
  return nullptr;
}

Ref<ITaskbarList3> TKxWinTaskBarACe::NewTaskBarList() { return CreateTaskBarListObject(); }

bool TKxWinTaskBarACe::SetProgressState(HWND AHandle, TKxTaskBarProgressState AValue) {
  return fTaskBarList3 && fTaskBarList3->SetProgressState(AHandle, ProgressFlag(AValue)) == S_OK;
}

bool TKxWinTaskBarACe::SetProgressValue(HWND AHandle, std::uint64_t ACurrent, std::uint64_t AMax) {
  return fTaskBarList3 && fTaskBarList3->SetProgressValue(AHandle, ACurrent, AMax) == S_OK;
}

void TKxWinTaskBarACe::SetProgressStateAll(TKxTaskBarProgressState AValue) {
  if (!fTaskBarList3) return;
  // Asked for at each call, so forms shown or closed since the last one are taken into account.
  const TKxTaskBarWindows windows = TaskBarWindows();
  // The results are ignored, so a window that refuses does not keep the rest from being updated;
  // with two visible forms this makes three calls.
  SetProgressState(windows.Application, AValue);
  for (HWND form : windows.VisibleForms) SetProgressState(form, AValue);
}

void TKxWinTaskBarACe::SetProgressValueAll(std::uint64_t ACurrent, std::uint64_t AMax) {
  if (!fTaskBarList3) return;
  const TKxTaskBarWindows windows = TaskBarWindows();
  SetProgressValue(windows.Application, ACurrent, AMax);
  for (HWND form : windows.VisibleForms) SetProgressValue(form, ACurrent, AMax);
}

bool TKxWinTaskBarACe::AddTab(HWND AHandle) { return fTaskBarList3 && fTaskBarList3->AddTab(AHandle) == S_OK; }

bool TKxWinTaskBarACe::DeleteTab(HWND AHandle) { return fTaskBarList3 && fTaskBarList3->DeleteTab(AHandle) == S_OK; }

bool TKxWinTaskBarACe::RegisterTab(HWND ATab, HWND AHandle) {
  return fTaskBarList3 && fTaskBarList3->RegisterTab(ATab, AHandle) == S_OK;
}

bool TKxWinTaskBarACe::UnregisterTab(HWND ATab) {
  return fTaskBarList3 && fTaskBarList3->UnregisterTab(ATab) == S_OK;
}

}  // namespace kx
