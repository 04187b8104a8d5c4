/*
 * Column visibility is switched directly in the header's column options, and a counter lets
 * several users share one registration of the scrolling style hook.
 */
#include "controls/uKALVirtualStringTree.h"

#include "platform/gfx/Themes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/StyleHooks.h"

namespace kx {

namespace {
int gKALVirtualStringTreeInitCount = 0;
}  // namespace

const TClassInfo& TKALVirtualStringTree::StaticClassInfo() {
  static const TClassInfo info(u"TKALVirtualStringTree", &TKALCustVirtualStringTree::StaticClassInfo());
  return info;
}

// With three columns, 0 to 2 pass the assertions. The option set is changed through a reference
// into the header, so the repaint is requested here explicitly.
void TKALVirtualStringTree::SetColumnVisible(int Index, bool AVisible) {
  Assert(Index >= 0, SKALVirtualStringTreeUnit, __LINE__);
  Assert(Index <= Header().ColumnCount() - 1, SKALVirtualStringTreeUnit, __LINE__);
  TColumnOptions& options = Header().Column(Index).Options;
  if (AVisible)
    options.Include(coVisible);
  else
    options.Exclude(coVisible);
  Invalidate();
}

void InitializeKALVirtualStringTree() {
  if (gKALVirtualStringTreeInitCount++ == 0)
    TStyleEngine::RegisterStyleHook(u"TKALVirtualStringTree", TScrollingStyleHook::Class());
}

// Only the call that brings the count from 1 to 0 unregisters the hook; surplus calls at 0 are
// ignored and do not make the count negative.
void FinalizeKALVirtualStringTree() {
  if (gKALVirtualStringTreeInitCount == 0 || --gKALVirtualStringTreeInitCount != 0) return;
  TStyleEngine::UnRegisterStyleHook(u"TKALVirtualStringTree", TScrollingStyleHook::Class());
}

}  // namespace kx
