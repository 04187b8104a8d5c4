// The business multi action: its executions are reported to the profiler of the action-list
// actions, and its menu control offers all choices in the choice dialog.
#pragma once

#include "app/iProfiler.h"
#include "controls/uKCLMultiAction.h"

namespace kx {

class TKxMultiAction : public TKCLMultiAction {
  KX_PUBLISHED(TKxMultiAction)
 public:
  explicit TKxMultiAction(TComponent* AOwner) : TKCLMultiAction(AOwner) {}
  bool Execute() override;
  void ExecuteItem(int AIndex, bool AWithoutActionListCheck) override;
  TKCLMultiMenuControl* CreateMultiMenuControl(TComponent* AOwner) override;

 private:
  // The profiler of the action context's profiler service, fetched once; nil without the service.
  Ref<IKxProfiler> Profiler();
  Ref<IKxProfiler> fProfiler;
};

class TKxMultiMenuControl : public TKCLMultiMenuControl {
  KX_PUBLISHED(TKxMultiMenuControl)
 public:
  explicit TKxMultiMenuControl(TComponent* AOwner) : TKCLMultiMenuControl(AOwner) {}
  // The choice dialog over the parent form; the chosen index runs as a click.
  void Choice() override;
};

}  // namespace kx
