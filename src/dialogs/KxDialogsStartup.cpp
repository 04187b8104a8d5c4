/*
 * Connects the dialogs layer to the rest of the program by filling hooks, class registrations and
 * makers, and disconnects it again at shut-down. Initialization installs the low-level hooks
 * first, then the wait windows, the visual dialogs and the edit controls, and last the modal
 * dialog base and the roll form. Finalization starts from those last two and clears the hooks at
 * the end.
 */
#include "dialogs/KxDialogsStartup.h"

#include <cstdint>
#include <utility>

#include "app/iWaitWinObjectFactory.h"
#include "app/uGUIProject.h"
#include "controls/uTollanStylesACe.h"
#include "dialogs/fCustomModalDialog.h"
#include "dialogs/fOrvano.h"
#include "dialogs/fWaitWin.h"
#include "dialogs/uCtlFunc.h"
#include "dialogs/uDefRollObj.h"
#include "dialogs/fRolForm.h"
#include "dialogs/iKCLDialogs.h"
#include "dialogs/uKCLDirectoryEdit.h"
#include "dialogs/uKCLFormStyleHook.h"
#include "dialogs/uKCLPopupMenu.h"
#include "dialogs/uSiteRequestMessanger.h"
#include "dialogs/uKxDirectoryEdit.h"
#include "dialogs/uKxEdit.h"
#include "dialogs/uKxLabel.h"
#include "dialogs/uKxVisualDialogs.h"
#include "dialogs/uWaitWin.h"
#include "dialogs/uWaitWinObject.h"
#include "hbd/uMixFunc.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Filer.h"

namespace kx {

namespace {

// Sets only the two minimums; other constraints keep their values.
void WriteFormMinSize(TSizeConstraints& AConstraints, std::int32_t AMinWidth, std::int32_t AMinHeight) {
  AConstraints.MinWidth = AMinWidth;
  AConstraints.MinHeight = AMinHeight;
}

}  // namespace

void InitializeKxDialogs() {
  SetFormMinSizeWriter(&WriteFormMinSize);
  // Both lambdas ask for the manager when they are called and capture nothing, so the link can be
  // set before InitializeWaitWin runs.
  SetWaitWinManagerLink(TKxWaitWinManagerLink{
      [](bool AValue) { WaitWinManager()->SetProcessFormsMessages(AValue); },
      [](Ref<IKxWinTaskBarACe> AValue) { WaitWinManager()->SetWinTaskBarACe(std::move(AValue)); }});
  SetKCLFormStyleHookClass(TKCLFormStyleHook::Class());
  // The editor's search panel makes its labels by class name.
  RegisterComponentClass(u"TKxLabel", [](TComponent* AOwner) -> TComponent* { return new TKxLabel(AOwner); });
  InitializeWaitWin();
  InitializeWaitWinForm();
  InitializeKCLPopupMenu();
  InitializeSiteRequestMessanger();
  InitializeDefRollObj();
  SetDialogs(MakeRef<TKxVisualDialogs>());
  InitializeCtlFunc();
  InitializeKCLDirectoryEdit();
  InitializeKxDirectoryEdit();
  InitializeKxEdit();
  InstallPropertiesDialogForms();
  // The manager comes in with each call, so the maker holds no reference to one.
  CFxWaitWinObjectFactory::SetMaker([](TKxWaitWinManager* AManager) -> Ref<IKxWaitWinObject> {
    return MakeRef<TKxWaitWinObject>(AManager);
  });
  InitializeCustomModalDialog();
  InitializeRolForm();
}

// Not an exact mirror of the start: the popup menu and the site request messenger go before the
// visual dialogs are withdrawn, although they were started before them.
void FinalizeKxDialogs() {
  FinalizeRolForm();
  FinalizeCustomModalDialog();
  FinalizeSiteRequestMessanger();
  FinalizeKCLPopupMenu();
  // Removes the maker while the wait-window layer is still up.
  CFxWaitWinObjectFactory::SetMaker(nullptr);
  FinalizeKxEdit();
  FinalizeKxDirectoryEdit();
  FinalizeKCLDirectoryEdit();
  FinalizeCtlFunc();
  UninstallPropertiesDialogForms();
  SetDialogs(nullptr);
  FinalizeKCLDialogs();
  FinalizeWaitWinForm();
  FinalizeWaitWin();
  SetKCLFormStyleHookClass(nullptr);
  UnRegisterComponentClass(u"TKxLabel");
  SetWaitWinManagerLink({});
  // The first hook installed is the last one cleared.
  SetFormMinSizeWriter(nullptr);
}

}  // namespace kx
