/*
 * Starts the units of the controls layer one after another and shuts them down in exactly the
 * reverse order. Neither function holds state, counts calls or catches errors, so the caller must
 * pair them. A step that throws ends the run there, with the earlier steps still in force.
 */
#include "controls/KxControlsStartup.h"

#include "controls/KxKernelKeyboardInput.h"
#include "controls/iAntiFlicker.h"
#include "controls/iKCLFunc.h"
#include "controls/iKCLStyles.h"
#include "controls/uImageListACe.h"
#include "controls/uKCLBitmapCodec.h"
#include "controls/uKALSynEdit.h"
#include "controls/uKCLButton.h"
#include "controls/uKCLComboButton.h"
#include "controls/uKCLComboBox.h"
#include "controls/uKCLEdit.h"
#include "controls/uKCLListBox.h"
#include "controls/uKCLToolBar.h"
#include "controls/uKCLPageControl.h"
#include "controls/uKxPageControl.h"
#include "controls/uKCLImage.h"
#include "controls/uTollanStylesACe.h"
#include "controls/uKxButton.h"
#include "controls/uKxToolBar.h"
#include "controls/uKxComboButton.h"
#include "controls/uKCLCheckBox.h"
#include "controls/uKCLMemo.h"
#include "controls/uKCLRadioGroup.h"
#include "controls/uKxCheckBox.h"
#include "controls/uKCLGroupBox.h"
#include "controls/uKALVirtualStringTree.h"
#include "controls/uKCLTreeView.h"

namespace kx {

// Where a control has both a KCL and a Kx unit, the KCL one starts first. A new unit needs its
// finalizer at the mirrored place in FinalizeKxControls().
void InitializeKxControls() {
  InitializeKCLStyles();
  InitializeKCLFunc();
  InstallKxBitmapCodec();
  InstallKernelKeyboardInput();
  InitializeKCLButton();
  InitializeKCLPageControl();
  InitializeKxPageControl();
  InitializeAntiFlicker();
  InitializeKCLEdit();
  InitializeKCLListBox();
  InitializeImageListACe();
  InitializeKCLImage();
  InitializeTollanStylesACe();
  InitializeKxButton();
  InitializeKCLComboBox();
  InitializeKCLToolBar();
  InitializeKxToolBar();
  InitializeKCLComboButton();
  InitializeKxComboButton();
  InitializeKCLCheckBox();
  InitializeKxCheckBox();
  InitializeKCLGroupBox();
  InitializeKALVirtualStringTree();
  InitializeKCLTreeView();
  InitializeKCLRadioGroup();
  InitializeKxRadioGroup();
  InitializeKCLMemo();
  InitializeKALSynEdit();
}

// Units that started last go first, so each one shuts down while those started before it are still
// up.
void FinalizeKxControls() {
  FinalizeKALSynEdit();
  FinalizeKCLMemo();
  FinalizeKxRadioGroup();
  FinalizeKCLRadioGroup();
  FinalizeKCLTreeView();
  FinalizeKALVirtualStringTree();
  FinalizeKCLGroupBox();
  FinalizeKxCheckBox();
  FinalizeKCLCheckBox();
  FinalizeKxComboButton();
  FinalizeKCLComboButton();
  FinalizeKxToolBar();
  FinalizeKCLToolBar();
  FinalizeKCLComboBox();
  FinalizeKxButton();
  FinalizeTollanStylesACe();
  FinalizeKCLImage();
  FinalizeImageListACe();
  FinalizeKCLListBox();
  FinalizeKCLEdit();
  FinalizeAntiFlicker();
  FinalizeKxPageControl();
  FinalizeKCLPageControl();
  FinalizeKCLButton();
  // Removes the keyboard input only while the kernel's own is the current one; another installed
  // since the start stays.
  UninstallKernelKeyboardInput();
  UninstallKxBitmapCodec();
  FinalizeKCLFunc();
  FinalizeKCLStyles();
}

}  // namespace kx
