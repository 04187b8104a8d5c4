/*
 * Accepts a typed character only when both the base directory edit and the field's data set allow
 * it, and registers the edit's style hook under a use count.
 */
#include "dialogs/uKxDirectoryEdit.h"

#include "dialogs/uKxEdit.h"
#include "platform/ui/StyleHooks.h"

namespace kx {

namespace {
int gKxDirectoryEditInitCount = 0;
}  // namespace

const TClassInfo& TKxDirectoryEdit::StaticClassInfo() {
  static const TClassInfo info(u"TKxDirectoryEdit", &TKCLDirectoryEdit::StaticClassInfo());
  return info;
}

bool TKxDirectoryEdit::IsValidChar(char16_t AKey) {
  return TKCLDirectoryEdit::IsValidChar(AKey) && FieldAcceptsChar(*this, AKey);
}

void InitializeKxDirectoryEdit() {
  if (gKxDirectoryEditInitCount++ == 0)
    TStyleEngine::RegisterStyleHook(u"TKxDirectoryEdit", TKCLCustEditStyleHook::Class());
}

void FinalizeKxDirectoryEdit() {
  // Testing for zero first keeps an unmatched finalize from driving the count negative.
  if (gKxDirectoryEditInitCount == 0 || --gKxDirectoryEditInitCount != 0) return;
  TStyleEngine::UnRegisterStyleHook(u"TKxDirectoryEdit", TKCLCustEditStyleHook::Class());
}

}  // namespace kx
