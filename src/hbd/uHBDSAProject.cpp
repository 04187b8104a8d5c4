/*
 * Fills in the library project's hooks: which extensions it registers, which application object it
 * creates, and what its disposal does before the base's own.
 */
#include "hbd/uHBDSAProject.h"

#include "app/iProfilerACe.h"
#include "app/uGUIProject.h"
#include "app/uKestrelProject.h"
#include "app/uMessageBoxWhenErrorProject.h"
#include "app/uWindowsProject.h"

namespace kx {

void TKxHbdSAProject::DoDisposeProject() {
  // Must come before the base's disposal, so that whatever the base releases is still there while
  // the module is finalized.
  FinalizeModule();
  TKxDLLProject::DoDisposeProject();
}

void TKxHbdSAProject::RegisterProjectExtensions(IKxProjectExtensionsInternals* AExtensions) {
  // Whatever the base registers goes in first; the ones below follow it.
  TKxDLLProject::RegisterProjectExtensions(AExtensions);
  AExtensions->RegisterExtension(MakeRef<TKxWindowsProject>());
  AExtensions->RegisterExtension(MakeRef<TKxKestrelProject>());
  AExtensions->RegisterExtension(MakeRef<TKxGUIProject>());
  AExtensions->RegisterExtension(MakeRef<TKxMessageBoxWhenErrorProject>());
  // The profiler library installs its extension at its initialisation; until then a do-nothing one.
  AExtensions->RegisterExtension(NewProfilerProject());
}

Ref<IKxApplication> TKxHbdSAProject::CreateApplication() { return MakeRef<TKxDLLApplication>(); }

}  // namespace kx
