/*
 * Runs the dialog behind the button of a file-name edit. DropDown chooses a starting name, asks
 * OnBeforeDialog, calls ExecuteFileDialog, which descendants override, asks OnAfterDialog and only
 * then writes the name into the edit. The button's images and the edit's colours are set here too.
 */
#include "dialogs/uKCLFilenameEdit.h"

#include "app/iTollanStyleManagerACe.h"
#include "core/KxAppServices.h"
#include "core/iKRLFileUtils.h"
#include "platform/ui/Forms.h"

namespace kx {

const TClassInfo& TKCLCustFileNameEdit::StaticClassInfo() {
  static const TClassInfo info(u"TKCLCustFileNameEdit", &TKCLCustButtonedEdit::StaticClassInfo(),
                               {Published(u"InitialDir", &TKCLCustFileNameEdit::InitialDir,
                                          &TKCLCustFileNameEdit::SetInitialDir)});
  return info;
}

TKCLCustFileNameEdit::TKCLCustFileNameEdit(TComponent* AOwner) : TKCLCustButtonedEdit(AOwner) {
  Button()->SetVisible(true);
  Button()->SetEnabled(true);
  // The base chose its colours before this class's rule could run.
  UpdateStyleColors();
}

void TKCLCustFileNameEdit::SetDefaultButtonImages() {
  TKCLCustButtonedEdit::SetDefaultButtonImages();
  Button()->SetImageIndex(32);
  Button()->SetDisabledImageIndex(30);
  Button()->SetHotImageIndex(34);
  Button()->SetPressedImageIndex(32);
}

// Without a custom style the manager is optional and only supplies the hot colour, with clFuchsia
// in its place when missing. With a custom style all four colours come from it.
void TKCLCustFileNameEdit::UpdateStyleColors() {
  Ref<IKxTollanStyleManagerACe> manager;
  const Ref<IKxApplicationContext> context = ApplicationContext();
  if (context) Supports<IKxTollanStyleManagerACe>(context.get(), manager);
  if (!KCLCustomStyleActive()) {
    SetEditButtonColors(clFuchsia, clFuchsia, manager ? manager->GetTOLLANColor(u"acl_EditButtonHot") : clFuchsia,
                        clFuchsia);
    return;
  }
  if (!manager) manager = As<IKxTollanStyleManagerACe>(static_cast<IInterface*>(context.get()));
  SetEditButtonColors(manager->GetTOLLANColor(u"acl_EditBackEnabled"), manager->GetTOLLANColor(u"acl_EditBackDisabled"),
                      manager->GetTOLLANColor(u"acl_EditBackEnabled"), manager->GetTOLLANColor(u"acl_EditBackFocused"));
}

// Climbs past the first form found, so a form docked in another yields the outer one; null when no
// parent is a form.
TCustomForm* TKCLCustFileNameEdit::TopParentForm() const {
  TCustomForm* top = nullptr;
  for (TWinControl* control = Parent(); control != nullptr; control = control->Parent())
    if (auto* form = dynamic_cast<TCustomForm*>(control)) top = form;
  return top;
}

void TKCLCustFileNameEdit::DropDown(bool ADisableEdit) {
  TKCLCustButtonedEdit::DropDown(ADisableEdit);
  // Tested after the base has run, so a popup that is open by then keeps the dialog away.
  if (ReadOnly() || !Enabled() || IsPopupVisible()) return;
  String name = Text();
  if (name.empty()) name = fInitialDir;
  if (name.empty()) name = KRLFile::GetSpecialFolderLocation(CSIDL_PERSONAL);
  bool action = true;
  if (OnBeforeDialog) OnBeforeDialog(this, name, action);
  if (!action) return;
  if (!ExecuteFileDialog(name)) return;
  if (OnAfterDialog) OnAfterDialog(this, name, action);
  if (!action) return;
  // A data-bound edit asks its link for edit mode before the text changes.
  if (IsDBAware()) (void)DataLink()->Edit();
  SetText(name);
  // Set last, so nothing SetText does to the flag can undo it.
  SetModified(true);
}

}  // namespace kx
