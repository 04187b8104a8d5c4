/*
 * Turns the module-wide grid settings into title height, row height and vertical lines, asking for
 * them on every call rather than storing a copy. Start-up and shutdown share a counter, so the
 * style hook is registered once however many callers there are.
 */
#include "grids/uKxStringGrid.h"

#include "controls/uKCLScrollingStyleHook.h"
#include "grids/uKxMultiGridSettings.h"
#include "platform/gfx/Themes.h"

namespace kx {

namespace {
int gKxStringGridInitCount = 0;
}

const TClassInfo& TKxStringGrid::StaticClassInfo() {
  static const TClassInfo info(u"TKxStringGrid", &TKCLStringGrid::StaticClassInfo());
  return info;
}

std::uint8_t TKxStringGrid::RowHeightMode() const { return GetGridRowHeightMode(); }

int TKxStringGrid::GetStandardHeaderHeight() {
  switch (RowHeightMode()) {
    case 0: return 30;
    case 1: return 25;
    default: return TKCLStringGrid::GetStandardHeaderHeight();
  }
}

int TKxStringGrid::GetStandardRowHeight() {
  switch (RowHeightMode()) {
    case 0: return 25;
    case 1: return 20;
    default: return TKCLStringGrid::GetStandardRowHeight();
  }
}

bool TKxStringGrid::ShowVertLines() { return GetGridUseSystemDrawing(); }

void InitializeKxStringGrid() {
  if (gKxStringGridInitCount++ == 0)
    TStyleEngine::RegisterStyleHook(u"TKxStringGrid", TKCLScrollingStyleHook::Class());
}

void FinalizeKxStringGrid() {
  // The zero test comes first so that a surplus call cannot push the counter below 0. After two
  // initialisations the first call here goes from 2 to 1 and returns; the second reaches 0 and
  // unregisters.
  if (gKxStringGridInitCount == 0 || --gKxStringGridInitCount != 0) return;
  TStyleEngine::UnRegisterStyleHook(u"TKxStringGrid", TKCLScrollingStyleHook::Class());
}

}  // namespace kx
