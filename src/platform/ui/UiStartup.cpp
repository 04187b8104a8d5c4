/*
 * Ties the framework's subsystems together in one start and one end call; the end undoes the
 * action bar styles first and the kernel last, the reverse of the start.
 */
#include "platform/ui/UiStartup.h"

#include "platform/gfx/Themes.h"
#include "platform/ui/ActionBarPopup.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/SystemServices.h"

namespace kx {

namespace {
void StyleChanged(void*, void*) { NotifyStyleChanged(); }
}  // namespace

void InitializeUILibrary() {
  InitializeUI();
  SetMessageFilter(&KeyMessageFilter);
  TStyleManager::OnStyleChanged = TNotifyEvent(&StyleChanged, nullptr);
  InitializeActionBarStyles();
}

void FinalizeUILibrary() {
  FinalizeActionBarStyles();
  // Cleared only while it still holds this handler, so one installed since then stays in place.
  if (TStyleManager::OnStyleChanged == TNotifyEvent(&StyleChanged, nullptr)) TStyleManager::OnStyleChanged = nullptr;
  FinalizeForms();
  ResetInputState();
  SetFocus(0);
  ResetClipboard();
  ClearRecordedBeeps();
  SetDisplayBackend(nullptr);
  SetMessageFilter(nullptr);
  FinalizeUI();
}

}  // namespace kx
