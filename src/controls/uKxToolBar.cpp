/*
 * Keeps the two image list names and publishes them as properties, clears the designer's lists
 * when a name is set, and registers the style hook under this class name.
 */
#include "controls/uKxToolBar.h"

namespace kx {

const TClassInfo& TKxToolBar::StaticClassInfo() {
  static const TClassInfo info(
      u"TKxToolBar", &TKCLToolBar::StaticClassInfo(),
      {Published(u"ImageListName", &TKxToolBar::ImageListName, &TKxToolBar::SetImageListName),
       Published(u"DisableImageListName", &TKxToolBar::DisableImageListName, &TKxToolBar::SetDisableImageListName)});
  return info;
}

void TKxToolBar::SetImageListName(const String& AValue) {
  fImageListName = AValue;
  // An empty name, or a name set outside the designer, leaves the assigned images alone.
  if (!AValue.empty() && ComponentState().Contains(csDesigning)) SetImages(nullptr);
}

void TKxToolBar::SetDisableImageListName(const String& AValue) {
  fDisableImageListName = AValue;
  if (!AValue.empty() && ComponentState().Contains(csDesigning)) SetDisabledImages(nullptr);
}

void InitializeKxToolBar() {
  // The count check keeps a repeated call from registering the hook twice.
  if (TStyleEngine::RegistrationCount(u"TKxToolBar", TKCLToolBarStyleHook::Class()) == 0)
    TStyleEngine::RegisterStyleHook(u"TKxToolBar", TKCLToolBarStyleHook::Class());
}

void FinalizeKxToolBar() { TStyleEngine::UnRegisterStyleHook(u"TKxToolBar", TKCLToolBarStyleHook::Class()); }

}  // namespace kx
