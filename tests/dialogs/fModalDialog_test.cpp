#include "dialogs/fModalDialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "controls/uKxButton.h"
#include "controls/uKxPanel.h"
#include "platform/ui/Messages.h"
#include "platform/ui/ModalResults.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test::modal_dialog {
namespace {

class ValidatingDialog : public TModalDialog {
 public:
  using TModalDialog::TModalDialog;
  bool Validate() override {
    if (raise) throw Exception(u"broken");
    return valid;
  }
  void KeepOpenOnCancel(bool& AKeepOpen) override { AKeepOpen = keepOnCancel; }
  bool valid = true;
  bool raise = false;
  bool keepOnCancel = false;
};

TEST(ModalDialog, HelpOnlyWithAHelpContext) {
  ValidatingDialog dialog(nullptr);
  TApplication& app = *Application();
  EXPECT_EQ(dialog.HelpContext(), NoHelpContext);
  EXPECT_FALSE(dialog.btnHelp->Visible());
  std::size_t before = app.HelpRequests().size();
  std::uint16_t key = VK_F1;
  dialog.OnKeyUp(&dialog, key, TShiftState{});
  EXPECT_EQ(app.HelpRequests().size(), before);

  dialog.SetHelpContext(120);
  EXPECT_TRUE(dialog.btnHelp->Visible());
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

TEST(ModalDialog, OkClosesOnlyWhenValid) {
  struct Case {
    const char* name;
    bool valid, raise;
    TModalResult result;
    bool closes;
  };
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
    EXPECT_EQ(dialog.CloseQuery(), c.closes);
  }
}

TEST(ModalDialog, DesignedBarAndRender) {
  ValidatingDialog dialog(nullptr);
  EXPECT_EQ(dialog.ClientWidth(), 320);
  EXPECT_EQ(dialog.ClientHeight(), 308);
  EXPECT_EQ(dialog.btnCancel->Caption(), u"Storno");
  EXPECT_EQ(dialog.btnCancel->ModalResult(), mrCancel);
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::string file =
      (keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) /
      "kx-dialogs-modal-dialog.png";
  RenderFormToPng(dialog, String(file.begin(), file.end()));
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace kx::test::modal_dialog
