/*
 * Tests the base modal dialog through a small subclass whose validation and keep-open answers are
 * plain flags that each case sets. The first tests follow the help button and F1, then the ways a
 * close is allowed or refused: validation, focus that will not leave an edit, and the keep-open
 * hooks. The last two cover filling combo boxes and the designed layout, which is also rendered to
 * PNG. Dialogs are built afresh for each table row, so no flag, result or focus carries over from
 * one row to the next.
 */
#include "dialogs/fModalDialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <vector>

#include "DialogsTestSupport.h"
#include "controls/uKCLComboBox.h"
#include "controls/uKxButton.h"
#include "controls/uKxPanel.h"
#include "platform/db/DB.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Messages.h"
#include "platform/ui/ModalResults.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/ui/StdCtrls.h"

namespace kx::test::modal_dialog {
namespace {

// The defaults describe a dialog that validates and does not ask to stay open, so a test sets only
// the flags it is about.
class ValidatingDialog : public TModalDialog {
 public:
  using TModalDialog::TModalDialog;
  bool Validate() override {
    // Checked before valid, so a case can throw even while valid is true.
    if (raise) throw Exception(u"broken");
    return valid;
  }
  void KeepOpenOnCancel(bool& AKeepOpen) override { AKeepOpen = keepOnCancel; }
  void KeepOpenOnOK(bool& AKeepOpen) override { AKeepOpen = keepOnOK; }
  bool valid = true;
  bool raise = false;
  bool keepOnCancel = false;
  bool keepOnOK = false;
};

using ModalDialog = DialogsTest;

TEST_F(ModalDialog, HelpOnlyWithAHelpContext) {
  ValidatingDialog dialog(nullptr);
  TApplication& app = *Application();
  EXPECT_EQ(dialog.HelpContext(), NoHelpContext);
  EXPECT_FALSE(dialog.btnHelp->Visible());
  // Requests are counted against this baseline, so the checks do not depend on the list starting
  // empty.
  std::size_t before = app.HelpRequests().size();
  std::uint16_t key = VK_F1;
  dialog.OnKeyUp(&dialog, key, TShiftState{});
  EXPECT_EQ(app.HelpRequests().size(), before);

  dialog.SetHelpContext(120);
  EXPECT_TRUE(dialog.btnHelp->Visible());
  // The handler can change key through the reference, so it is loaded again; the 0 expected below
  // then shows that this call consumed F1.
  key = VK_F1;
  dialog.OnKeyUp(&dialog, key, TShiftState{});
  EXPECT_EQ(key, 0);
  ASSERT_EQ(app.HelpRequests().size(), before + 1);
  EXPECT_NE(app.HelpRequests().back().find(u"120"), String::npos);
  dialog.btnHelp->OnClick(dialog.btnHelp);
  EXPECT_EQ(app.HelpRequests().size(), before + 2);
  dialog.SetHelpContext(NoHelpContext);
  EXPECT_FALSE(dialog.btnHelp->Visible());
}

TEST_F(ModalDialog, OkClosesOnlyWhenValid) {
  struct Case {
    const char* name;
    bool valid, raise;
    TModalResult result;
    bool closes;
  };
  // The raising row keeps valid true, so only the exception can refuse the close. The last row
  // shows that failed validation does not block Cancel.
  const Case cases[] = {
      {"valid OK", true, false, mrOk, true},
      {"invalid OK", false, false, mrOk, false},
      {"raising Validate", true, true, mrOk, false},
      {"invalid Cancel", false, false, mrCancel, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ValidatingDialog dialog(nullptr);
    dialog.valid = c.valid;
    dialog.raise = c.raise;
    dialog.SetModalResult(c.result);
    // CloseQuery is asked directly on a dialog never shown. In the raising row it must return
    // false and not let the exception out, or the test fails.
    EXPECT_EQ(dialog.CloseQuery(), c.closes);
  }
}

TEST_F(ModalDialog, OkClosesOnlyWhenTheFocusCouldMoveToIt) {
  for (const bool refuse : {true, false}) {
    SCOPED_TRACE(refuse ? "the edit keeps the focus" : "the edit lets the focus go");
    ValidatingDialog dialog(nullptr);
    auto* edit = new TEdit(&dialog);
    edit->SetParent(dialog.pnClient);
    edit->SetBounds(10, 10, 120, 21);
    // Stands in for an edit that rejects leaving: its exit handler takes the focus straight back.
    // It holds pointers, so the loop variable and the edit must outlive the hook.
    struct Refuser {
      void Exit(void*) {
        if (*refuse) edit->SetFocus();
      }
      const bool* refuse;
      TEdit* edit;
    } refuser{&refuse, edit};
    edit->OnExit = TNotifyEvent::Of<&Refuser::Exit>(&refuser);
    dialog.Show();
    edit->SetFocus();
    // Without the focus here the click would not make the edit lose it, and the handler under test
    // would not run.
    ASSERT_TRUE(edit->Focused());
    dialog.btnOK->Click();
    EXPECT_EQ(dialog.ModalResult(), refuse ? mrNone : mrOk);
    EXPECT_EQ(dialog.ActiveControl(), refuse ? static_cast<TWinControl*>(edit) : dialog.btnOK);
    // refuser is declared after dialog and so destroyed first; unhooking it keeps the dialog's
    // teardown from calling into a dead object.
    edit->OnExit = TNotifyEvent();
  }
}

TEST_F(ModalDialog, KeepOpenAnswersHoldTheDialogOnlyForTheirOwnResult) {
  struct Case {
    const char* name;
    TModalResult pressed;
    bool keepOnOK, keepOnCancel;
    bool staysOpen;
  };
  // Each result is tried once with its own flag and once with only the other one. For example, OK
  // with just keepOnCancel set must still close.
  const Case cases[] = {
      {"OK kept open", mrOk, true, false, true},
      {"OK, only Cancel keeps open", mrOk, false, true, false},
      {"Cancel kept open", mrCancel, false, true, true},
      {"Cancel, only OK keeps open", mrCancel, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ValidatingDialog dialog(nullptr);
    dialog.keepOnOK = c.keepOnOK;
    dialog.keepOnCancel = c.keepOnCancel;
    dialog.Show();
    dialog.SetModalResult(c.pressed);
    dialog.Close();
    EXPECT_EQ(dialog.Visible(), c.staysOpen);
  }
}

TEST_F(ModalDialog, FillComboBoxReplacesItemsAndGivesABoundFrameworkBoxPositionValues) {
  TDataSource source(nullptr);
  // The framework kinds add one binding step at a time: nothing, a field, then a field and a
  // source. Only the last should have its values replaced.
  enum Box { Plain, FrameworkUnbound, FrameworkFieldOnly, FrameworkBound };
  const struct {
    const char* name;
    Box box;
    std::vector<String> values;
  } cases[] = {
      {"platform combo box", Plain, {}},
      {"framework box without a binding keeps its values", FrameworkUnbound, {u"a", u"b"}},
      {"framework box with a field but no source keeps its values", FrameworkFieldOnly, {u"a", u"b"}},
      {"framework box bound to a field and a source", FrameworkBound, {u"0", u"1", u"2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ValidatingDialog dialog(nullptr);
    TCustomComboBox* combo = nullptr;
    TKCLComboBox* framework = nullptr;
    if (c.box == Plain) {
      combo = new TComboBox(&dialog);
    } else {
      framework = new TKCLComboBox(&dialog);
      combo = framework;
      TStringList old;
      // These seeds differ from the positions "0", "1", "2", so the comparison below tells kept
      // values from rewritten ones.
      old.Add(u"a");
      old.Add(u"b");
      framework->SetValues(&old);
      if (c.box != FrameworkUnbound) framework->SetDataField(u"Kind");
      if (c.box == FrameworkBound) framework->SetDataSource(&source);
    }
    combo->SetParent(dialog.pnClient);
    combo->AddItem(u"old");
    dialog.FillComboBox(combo, {u"Nový", u"Starý", u"Iný"}, 1);
    EXPECT_EQ(combo->Items(), (std::vector<String>{u"Nový", u"Starý", u"Iný"}));
    EXPECT_EQ(combo->ItemIndex(), 1);
    if (framework != nullptr) {
      std::vector<String> values;
      for (int i = 0; i < framework->Values()->Count(); ++i) values.push_back((*framework->Values())[i]);
      EXPECT_EQ(values, c.values);
      // source outlives every round's dialog, so the box lets go of it before being destroyed.
      framework->SetDataSource(nullptr);
    }
  }
  ValidatingDialog dialog(nullptr);
  // A null combo box must be tolerated, even with items to add.
  EXPECT_NO_THROW(dialog.FillComboBox(nullptr, {u"x"}, 0));
}

TEST_F(ModalDialog, DesignedBarAndRender) {
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const auto render = [keep](TCustomForm& AForm, const char* AName) {
    const std::string file =
        (keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) / AName;
    RenderFormToPng(AForm, String(file.begin(), file.end()));
    // Only the file's existence is checked; the picture's contents are not compared.
    EXPECT_TRUE(std::filesystem::exists(file));
  };
  ValidatingDialog dialog(nullptr);
  EXPECT_EQ(dialog.ClientWidth(), 320);
  EXPECT_EQ(dialog.ClientHeight(), 308);
  EXPECT_EQ(dialog.btnCancel->Caption(), u"Storno");
  EXPECT_EQ(dialog.btnCancel->ModalResult(), mrCancel);
  render(dialog, "kx-dialogs-modal-dialog.png");

  // With help and a filled combo box: the bar shows all three buttons.
  ValidatingDialog helped(nullptr);
  helped.SetHelpContext(10);
  auto* combo = new TKCLComboBox(&helped);
  combo->SetParent(helped.pnClient);
  combo->SetBounds(10, 10, 160, 21);
  helped.FillComboBox(combo, {u"Mesačne", u"Štvrťročne", u"Ročne"}, 1);
  EXPECT_TRUE(helped.btnHelp->Visible());
  render(helped, "kx-dialogs-modal-dialog-help.png");
}

}  // namespace
}  // namespace kx::test::modal_dialog
