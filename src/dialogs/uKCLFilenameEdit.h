// The file-name edit: the buttoned edit whose button opens a dialog that fills the edit with a
// path. The base decides where the dialog starts, lets the owner veto or change the name before
// and after the dialog, and writes the result into the edit and its field; descendants supply
// the dialog (the directory edits open the folder browser).
//
// Choices of this build: the user's documents folder is the special folder that the platform
// stand-in answers for the documents (the home folder's "Documents"). The owner's handlers run
// before anything changes, so an exception of theirs leaves text and data set as they were. The
// edit registers no component class of its own.
#pragma once

#include <functional>

#include "controls/uKCLEdit.h"
#include "platform/ui/Forms.h"

namespace kx {

using TKCLFileEditDialogEvent = std::function<void(TObject* Sender, String& Name, bool& Action)>;

inline constexpr int CSIDL_PERSONAL = 5;

class TKCLCustFileNameEdit : public TKCLCustButtonedEdit {
  KX_PUBLISHED(TKCLCustFileNameEdit)
 public:
  explicit TKCLCustFileNameEdit(TComponent* AOwner);

  const String& InitialDir() const { return fInitialDir; }
  void SetInitialDir(const String& AValue) { fInitialDir = AValue; }
  TKCLFileEditDialogEvent OnBeforeDialog;
  TKCLFileEditDialogEvent OnAfterDialog;

  // Opens the dialog for AName: true (with AName changed) when the name should be taken.
  virtual bool ExecuteFileDialog(String& AName) {
    (void)AName;
    return true;
  }
  void DropDown(bool ADisableEdit) override;
  void SetDefaultButtonImages() override;
  void UpdateStyleColors() override;

 protected:
  // The outermost form the edit lies on; nil when it lies on none.
  TCustomForm* TopParentForm() const;

 private:
  String fInitialDir;
};

}  // namespace kx
