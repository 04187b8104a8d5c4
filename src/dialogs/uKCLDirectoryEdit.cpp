/*
 * Puts the folder browser behind the button of a file-name edit and keeps one style hook
 * registered while at least one initialisation is open.
 */
#include "dialogs/uKCLDirectoryEdit.h"

#include "dialogs/uKCLFileDialogs.h"
#include "platform/ui/StyleHooks.h"

namespace kx {

namespace {
int gKCLDirectoryEditInitCount = 0;
}  // namespace

const TClassInfo& TKCLDirectoryEdit::StaticClassInfo() {
  static const TClassInfo info(u"TKCLDirectoryEdit", &TKCLCustFileNameEdit::StaticClassInfo());
  return info;
}

// The base step must succeed first. The browser works on a copy, so cancelling it leaves AName as
// the base step left it.
bool TKCLDirectoryEdit::ExecuteFileDialog(String& AName) {
  if (!TKCLCustFileNameEdit::ExecuteFileDialog(AName)) return false;
  String folder = AName;
  if (!SelectDirectoryDialog(String(SSelectDirectoryCaption), folder, TopParentForm())) return false;
  AName = folder;
  return true;
}

void InitializeKCLDirectoryEdit() {
  if (gKCLDirectoryEditInitCount++ == 0)
    TStyleEngine::RegisterStyleHook(u"TKCLDirectoryEdit", TKCLCustEditStyleHook::Class());
}

// After two initialisations the count goes 2, 1, 0 and the hook goes with the second call; a call
// at 0 does nothing.
void FinalizeKCLDirectoryEdit() {
  if (gKCLDirectoryEditInitCount == 0 || --gKCLDirectoryEditInitCount != 0) return;
  TStyleEngine::UnRegisterStyleHook(u"TKCLDirectoryEdit", TKCLCustEditStyleHook::Class());
}

}  // namespace kx
