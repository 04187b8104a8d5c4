/*
 * Drives a modal dialog from a text script instead of a user. Each test writes a script into a
 * temporary folder, has it loaded into an offscreen backend as a queue of steps, then calls
 * ShowModal, which consumes them. Results are read from the modal result, the edit's text and
 * files the steps wrote. Bad scripts and loading through the environment are covered too.
 */
#include "platform/ui/OffscreenScript.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

// A dialog with an edit, OK as the default button and Cancel as the cancel one, answered by a
// script file on the offscreen backend.
class OffscreenScriptTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    SetDisplayBackend(&fBackend);
    // The process id keeps test processes running at the same time out of each other's folder.
    fDir = fs::temp_directory_path() / ("kx_OffscreenScript_" + std::to_string(::getpid()));
    fs::create_directories(fDir);
    fDialog = new TForm(Application());
    fDialog->SetBounds(0, 0, 300, 120);
    fDialog->SetCaption(u"Dialóg");
    fEdit = new TEdit(fDialog);
    fEdit->SetParent(fDialog);
    fEdit->SetBounds(10, 10, 200, 21);
    // First in the tab order, so the edit has the focus when the dialog opens and typed text lands
    // in it.
    fEdit->SetTabOrder(0);
    auto button = [this](int ALeft, TModalResult AResult, const char16_t* ACaption) {
      auto* b = new TButton(fDialog);
      b->SetParent(fDialog);
      b->SetBounds(ALeft, 60, 75, 25);
      b->SetModalResult(AResult);
      b->SetCaption(ACaption);
      return b;
    };
    button(10, mrOk, u"OK")->SetDefault(true);
    button(100, mrCancel, u"Storno")->SetCancel(true);
  }
  void TearDown() override {
    fs::remove_all(fDir);
    UiTest::TearDown();
  }
  // Each call overwrites the same file. The temporary stream closes at the end of its statement,
  // so the text is on disk before the path is returned.
  String Script(const std::string& AText) {
    std::ofstream(fDir / "script", std::ios::binary) << AText;
    return Utf8ToString((fDir / "script").string());
  }
  std::string Path(const char* AName) const { return (fDir / AName).string(); }

  TOffscreenBackend fBackend;
  fs::path fDir;
  TForm* fDialog = nullptr;
  TEdit* fEdit = nullptr;
};

TEST_F(OffscreenScriptTest, StepsTypeIntoTheFocusedControlPressKeysAndLookAtTheForm) {
  // Shift+Home selects what was typed and Delete clears it, so only "x1" remains. The texts step
  // runs before any typing, which is why its dump shows an empty edit, with the star on the
  // focused control.
  LoadOffscreenScript(fBackend, Script("# the designation\r\n\n  texts " + Path("texts") + "\ntype Abc 7/\nkey Shift+Home\n"
                                       "key Delete\ntype x1\npng " + Path("form.png") + "\nkey Enter\n"));
  EXPECT_EQ(7u, fBackend.PendingModalSteps()) << "one step a line; comments and empty lines skipped";
  EXPECT_EQ(mrOk, fDialog->ShowModal()) << "Enter pressed the default button";
  EXPECT_EQ(u"x1", fEdit->Text());
  std::ifstream texts(Path("texts"));
  EXPECT_EQ("TForm: Dialóg\n  *TEdit: \n  TButton: OK\n  TButton: Storno\n",
            std::string(std::istreambuf_iterator<char>(texts), {}));
  std::ifstream png(Path("form.png"), std::ios::binary);
  char signature[4] = {};
  png.read(signature, 4);
  EXPECT_EQ("\x89PNG", std::string(signature, 4));

  // The steps run across loops; a loop with none left answers as cancelled.
  LoadOffscreenScript(fBackend, Script("key Escape\n"));
  // Escape presses the cancel button; the second call finds the queue empty.
  EXPECT_EQ(mrCancel, fDialog->ShowModal());
  EXPECT_EQ(mrCancel, fDialog->ShowModal());
  EXPECT_EQ(0u, fBackend.PendingModalSteps());
}

TEST_F(OffscreenScriptTest, ABadLineOrAMissingFileAddsNoStep) {
  struct {
    const char* Text;
    const char16_t* Why;
  } cases[] = {
      {"key Enter\nclick OK\n", u"line 2: unknown step 'click'"},
      {"key Hyper+X\n", u"line 1: unknown key 'Hyper+X'"},
      {"key F13\n", u"line 1: unknown key 'F13'"},
      {"\n\npng\n", u"line 3: a file name is missing"},
  };
  for (const auto& c : cases) {
    const String file = Script(c.Text);
    try {
      LoadOffscreenScript(fBackend, file);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << c.Text;
    } catch (const EConvertError& E) {
      EXPECT_EQ(u"Offscreen script '" + file + u"', " + c.Why, E.Message());
    }
    EXPECT_EQ(0u, fBackend.PendingModalSteps()) << c.Text;
  }
  EXPECT_THROW(LoadOffscreenScript(fBackend, Utf8ToString(Path("none"))), EInOutError);
}

// The application's own offscreen backend takes the script that KESTREL_OFFSCREEN_SCRIPT names.
TEST_F(OffscreenScriptTest, TheApplicationsOffscreenBackendReadsTheScriptTheEnvironmentNames) {
  // Lets go of the fixture's backend so that the application sets up its own. The variables must
  // be set before Initialize, which reads the script; the path is already unset when the dialog
  // runs.
  SetDisplayBackend(nullptr);
  ::setenv("KESTREL_DISPLAY", "offscreen", 1);
  Script("type 42\nkey Enter\n");
  ::setenv("KESTREL_OFFSCREEN_SCRIPT", Path("script").c_str(), 1);
  Application()->Initialize();
  ::unsetenv("KESTREL_OFFSCREEN_SCRIPT");
  EXPECT_EQ(mrOk, fDialog->ShowModal());
  EXPECT_EQ(u"42", fEdit->Text());
}

}  // namespace
}  // namespace kx::test
