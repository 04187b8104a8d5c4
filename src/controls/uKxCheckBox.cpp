/*
 * Links the business check box to its framework parent and registers the style hook under its own
 * class name. A counter pairs the calls: after two initialisations the first finalisation leaves
 * the hook in place and the second removes it.
 */
#include "controls/uKxCheckBox.h"

#include "platform/gfx/Themes.h"
#include "platform/ui/StyleHooks.h"

namespace kx {

namespace {
int gKxCheckBoxInitCount = 0;
}  // namespace

const TClassInfo& TKxCheckBox::StaticClassInfo() {
  static const TClassInfo info(u"TKxCheckBox", &TKCLCheckBox::StaticClassInfo());
  return info;
}

void InitializeKxCheckBox() {
  if (gKxCheckBoxInitCount++ == 0) TStyleEngine::RegisterStyleHook(u"TKxCheckBox", TKCLCustCheckBoxStyleHook::Class());
}

void FinalizeKxCheckBox() {
  if (gKxCheckBoxInitCount == 0 || --gKxCheckBoxInitCount != 0) return;
  TStyleEngine::UnRegisterStyleHook(u"TKxCheckBox", TKCLCustCheckBoxStyleHook::Class());
}

}  // namespace kx
