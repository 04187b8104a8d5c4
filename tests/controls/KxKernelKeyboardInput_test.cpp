#include "controls/KxKernelKeyboardInput.h"

#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "bo/uFrameworkHelpers.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/StdCtrls.h"

namespace kx::test {
namespace {

class KernelKeyboardInput : public ControlsTest {};

// The framework's key-stroke routines type into the focused edit once the controls layer runs.
TEST_F(KernelKeyboardInput, KeyStrokesReachTheFocusedEditAfterTheControlsLayerStarts) {
  auto* form = new TForm(Application());
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  auto* other = new TEdit(form);
  other->SetParent(form);
  other->SetTop(30);
  form->Show();
  edit->SetFocus();

  SendKeyStroke('A', TShiftState{ssShift}, false);
  SendTextKeyStrokes(u"b1.x");
  SendKeyStroke(VK_BACK, TShiftState{}, false);
  EXPECT_EQ(edit->Text(), u"Ab1.");
  EXPECT_EQ(other->Text(), u"");
  EXPECT_GE(GetKeyState(VK_SHIFT), 0) << "the modifier is released again";

  // Ctrl+A is the edit's select-all, no character; Tab moves on without typing.
  SendKeyStroke('A', TShiftState{ssCtrl}, false);
  EXPECT_EQ(edit->SelLength(), 4);
  SendKeyStroke(VK_TAB, TShiftState{}, false);
  EXPECT_TRUE(other->Focused());
  SendTextKeyStrokes(u"z");
  EXPECT_EQ(other->Text(), u"z");
  EXPECT_EQ(edit->Text(), u"Ab1.");
}

}  // namespace
}  // namespace kx::test
