// The find dialog of the grids is the host's: a service of the root application context's
// service container under a fixed key. Each call looks the service up afresh and forwards the
// arguments unchanged; a missing container or service reaches the caller as the interface-cast
// error, since the grids have no find dialog of their own to fall back on. So the grids offer
// find (the navigator's button, Ctrl+F) only while IsAvailable answers True: no user action
// ends in that error.
#pragma once

#include "bo/iKxCore.h"
#include "dialogs/iKxGridFindDialog.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Objects.h"

namespace kx {

inline constexpr TGUID CLSID_KxGridFindDialog = TGUID::FromLiteral("{D551BB27-A2AB-44E0-BA8F-71C25A1C705A}");

class CFxGridFindDialog {
 public:
  CFxGridFindDialog() = delete;
  // The root context's service container holds a find dialog service that answers its
  // interface; never raises.
  static bool IsAvailable();
  static void ExecuteDBGridFindDialog(const Ref<IKxContext>& AContext, TObject* AGrid, const String& AAddFields);
  static void ExecuteMultiGridFindDialog(TObject* AGrid);
};

}  // namespace kx
