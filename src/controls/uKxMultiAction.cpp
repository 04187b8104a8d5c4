/*
 * Wraps the framework's multi action in profiler calls and offers its items in a choice dialog.
 * Execute and ExecuteItem both pass their inherited call to Profiled, together with the
 * component's name and the profiler that Profiler looks up. The menu control made by
 * CreateMultiMenuControl turns the dialog's answer into a click on the item at that index.
 */
#include "controls/uKxMultiAction.h"

#include <type_traits>
#include <vector>

#include "app/iProfilerACe.h"
#include "controls/fChoice.h"
#include "platform/ui/Forms.h"

namespace kx {

namespace {

// EnterProc before the call, ExitProc after it whatever happens.
template <typename F>
auto Profiled(const Ref<IKxProfiler>& AProfiler, const String& AClass, const String& AMethod, F&& ACall) {
  if (AProfiler) AProfiler->EnterProc(AClass, AMethod, nullptr);
  try {
    // A void result cannot be stored in a variable, so the two kinds of call need separate
    // branches; the other one holds the result until ExitProc has run.
    if constexpr (std::is_void_v<decltype(ACall())>) {
      ACall();
      if (AProfiler) AProfiler->ExitProc(AClass, AMethod, nullptr);
    } else {
      auto result = ACall();
      if (AProfiler) AProfiler->ExitProc(AClass, AMethod, nullptr);
      return result;
    }
  } catch (...) {
    if (AProfiler) AProfiler->ExitProc(AClass, AMethod, nullptr);
    throw;
  }
}

}  // namespace

const TClassInfo& TKxMultiAction::StaticClassInfo() {
  static const TClassInfo info(u"TKxMultiAction", &TKCLMultiAction::StaticClassInfo());
  return info;
}

Ref<IKxProfiler> TKxMultiAction::Profiler() {
  // Only a profiler that was found is kept: while the context or the service is absent, each call
  // looks again, and Profiled then makes the plain call.
  if (!fProfiler) {
    Ref<IKxProfilerACe> service;
    const Ref<IKxApplicationContext> context = GetAppContext();
    if (context && Supports<IKxProfilerACe>(context.get(), service)) fProfiler = service->GetALAProfiler();
  }
  return fProfiler;
}

bool TKxMultiAction::Execute() {
  return Profiled(Profiler(), GetName(), u"Execute", [this] { return TKCLMultiAction::Execute(); });
}

void TKxMultiAction::ExecuteItem(int AIndex, bool AWithoutActionListCheck) {
  Profiled(Profiler(), GetName(), u"ExecuteItem",
           [&] { TKCLMultiAction::ExecuteItem(AIndex, AWithoutActionListCheck); });
}

TKCLMultiMenuControl* TKxMultiAction::CreateMultiMenuControl(TComponent* AOwner) {
  return new TKxMultiMenuControl(AOwner);
}

const TClassInfo& TKxMultiMenuControl::StaticClassInfo() {
  static const TClassInfo info(u"TKxMultiMenuControl", &TKCLMultiMenuControl::StaticClassInfo());
  return info;
}

void TKxMultiMenuControl::Choice() {
  std::vector<String> choices;
  for (int i = 0; i < Items().Count(); ++i) choices.push_back(Items().Get(i));
  auto* multi = dynamic_cast<TKCLCustMultiAction*>(Action());
  auto* custom = dynamic_cast<TCustomAction*>(Action());
  const int index = ShowChoiceDialog(GetParentForm(this), Caption(), choices, multi != nullptr ? multi->ChoiceDefault() : 0,
                                     0, custom != nullptr ? custom->Hint() : String());
  // The choices were copied in item order, so the dialog's index is the item's index: picking the
  // second entry clicks item 1. A negative answer clicks nothing.
  if (index >= 0) DoClick(this, index);
}

}  // namespace kx
