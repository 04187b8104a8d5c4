/*
 * Checks the input dialog in two ways. Layout tests build TKxInputDialog themselves, call Prepare
 * and measure the form without showing it; the others go through KxInputDialog, queueing a step on
 * fBackend first because that call does not return until the dialog closes. Expected sizes are
 * mostly computed from measurements taken in the test, so font and frame sizes are not fixed in
 * it.
 */
#include "dialogs/fInput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "DialogsTestSupport.h"
#include "app/KxDialogs.h"
#include "dialogs/uKxEdit.h"
#include "controls/uKCLLabel.h"
#include "controls/uKxButton.h"
#include "controls/uKxPanel.h"
#include "platform/ui/Input.h"
#include "platform/ui/ModalResults.h"

namespace kx::test::input_dialog {
namespace {

// The picture goes to the folder named by KX_RENDER_KEEP, or to the test's temporary folder when
// that is unset.
void Render(TCustomForm& AForm, const char* AName) {
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::string file =
      (keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) / AName;
  RenderFormToPng(AForm, String(file.begin(), file.end()));
  EXPECT_TRUE(std::filesystem::exists(file));
}

class InputDialog : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    fInteractive = MakeRef<FakeInteractive>();
    SetApplicationContext(MakeRef<FakeContext>(fInteractive));
  }
  void TearDown() override {
    SetApplicationContext(nullptr);
    DialogsTest::TearDown();
  }
  Ref<FakeInteractive> fInteractive;
};

// The same long text is tried at two widths: at the normal one it wraps, and with 400 more pixels
// it fits on one line, so the wrapping depends on the room and not on the text.
TEST_F(InputDialog, TheEditFollowsTheDescriptionWhichWrapsAtTheFormWidthLess140) {
  struct Case {
    const char* what;
    String description;
    std::int32_t widthAddition;
    bool wraps;
  } cases[] = {
      {"short", u"Označenie súboru:", 0, false},
      {"long", u"Označenie súboru, pod ktorým sa platobný príkaz uloží do výstupnej zložky:", 0, true},
      {"long, widened", u"Označenie súboru, pod ktorým sa platobný príkaz uloží do výstupnej zložky:", 400, false},
  };
  int singleLine = 0;
  {
    // A one-letter description cannot wrap, so this label's height is that of one line, the base
    // for the growth checked below.
    TKxInputDialog probe(Application());
    probe.Prepare(u"", u"X", u"", 0, 0, 0, 0, 0);
    singleLine = probe.lblDescription->Height();
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKxInputDialog dialog(Application());
    // Both measurements must precede Prepare, which changes the form's size; the frame is what the
    // client area leaves of the full width.
    const int frame = dialog.Width() - dialog.ClientWidth();
    const int startHeight = dialog.Height();
    dialog.Prepare(u"Parametre výstupu", c.description, u"PP01", 0, 0, c.widthAddition, 0, 0);
    EXPECT_EQ(u"Parametre výstupu", dialog.Caption());
    // The client area is 312 wide plus the addition, so the widened case has 712 inside the frame.
    EXPECT_EQ(312 + frame + c.widthAddition, dialog.Width());
    EXPECT_EQ(u"PP01", dialog.edInput->Text());
    TKCLLabel& label = *dialog.lblDescription;
    EXPECT_EQ(c.wraps, label.WordWrap());
    if (c.wraps) {
      // The 140 is taken from the full form width: a form with a client width of 312 leaves the
      // label 172 plus the frame.
      EXPECT_LE(label.Width(), dialog.Width() - 140);
      EXPECT_GT(label.Height(), singleLine);
      EXPECT_EQ(startHeight + label.Height() - singleLine, dialog.Height()) << "grows by the label's extra height";
    } else {
      EXPECT_LE(label.Width() + 140, dialog.Width());
      EXPECT_EQ(startHeight, dialog.Height());
    }
    // The designed gap of 9 after the label and right margin of 11 stay.
    EXPECT_EQ(label.Left() + label.Width() + 9, dialog.edInput->Left());
    EXPECT_EQ(dialog.pnInput->Width() - 11, dialog.edInput->Left() + dialog.edInput->Width());
    // Centred on the 1920 x 1080 screen, not on its work area above the task bar.
    EXPECT_EQ((1920 - dialog.Width()) / 2, dialog.Left());
    EXPECT_EQ((1080 - dialog.Height()) / 2, dialog.Top());
    if (c.wraps) Render(dialog, "kx-dialogs-input-wrapped.png");
  }
}

// The screen is 1920 x 1080 with a task bar of 40 pixels at its bottom: centred on the work area
// the dialog would stand 20 pixels higher. It is centred on the whole screen by the size it
// shows with, and the modal loop shows it there.
TEST_F(InputDialog, CentredOnTheScreenByItsScaledSizeAtEveryDensity) {
  int designedWidth = 0;
  int designedHeight = 0;
  // 96 must stay first, because that pass records the designed size against which the other
  // densities are measured.
  for (int ppi : {96, 144, 192}) {
    SCOPED_TRACE(ppi);
    // Set before the dialog is built, so that it is created at this density.
    SetPixelsPerInch(ppi);
    TKxInputDialog dialog(Application());
    dialog.Prepare(u"Parametre výstupu", u"Označenie súboru:", u"PP01", 0, 0, 0, 0, 0);
    if (ppi == 96) {
      designedWidth = dialog.Width();
      designedHeight = dialog.Height();
    }
    // At 144 the size must be one and a half times the designed one, at 192 twice; the margin of 2
    // allows for rounding.
    EXPECT_NEAR(dialog.Width(), designedWidth * ppi / 96, 2);
    EXPECT_NEAR(dialog.Height(), designedHeight * ppi / 96, 2);
    EXPECT_EQ(dialog.Left(), (1920 - dialog.Width()) / 2);
    EXPECT_EQ(dialog.Top(), (1080 - dialog.Height()) / 2);
  }

  for (int ppi : {96, 144}) {
    SCOPED_TRACE(ppi);
    SetPixelsPerInch(ppi);
    TRect shown;
    fBackend.AddModalStep([&](TCustomForm& AForm) {
      // The bounds are copied while the form is still open, before Esc closes it, and Esc is why
      // the call below returns false.
      shown = AForm.BoundsRect();
      TKeyInjector::KeyStroke(VK_ESCAPE);
      Application()->ProcessMessages();
    });
    String value = u"PP01";
    EXPECT_FALSE(KxInputDialog(nullptr, u"Parametre výstupu", u"Označenie súboru:", value));
    EXPECT_NEAR(shown.Width(), designedWidth * ppi / 96, 2);
    EXPECT_EQ(shown.Left, (1920 - shown.Width()) / 2);
    EXPECT_EQ(shown.Top, (1080 - shown.Height()) / 2);
  }
}

TEST_F(InputDialog, HelpOnlyForAPositiveContextAndTheEditLimits) {
  struct Case {
    std::int32_t context;
    bool helpShown;
  } cases[] = {{-1, false}, {0, false}, {1, true}};
  for (const Case& c : cases) {
    TKxInputDialog dialog(Application());
    // The 8 and the asterisk reach the edit as its length limit and password character, the 20 is
    // extra height, and the last argument is the help context.
    dialog.Prepare(u"Heslo", u"Heslo:", u"", 8, u'*', 0, 20, c.context);
    EXPECT_EQ(c.helpShown, dialog.pnHelp->Visible()) << c.context;
    EXPECT_EQ(8, dialog.edInput->MaxLength());
    EXPECT_EQ(u'*', dialog.edInput->PasswordChar());
    // The bar lays itself out: its own height (33), the input panel the rest, and its inner
    // panels in the bar's colour role, so the bar is one colour under every style.
    EXPECT_EQ(33, dialog.pnBottom->Height());
    EXPECT_EQ(TKCLCustPanel::pcFormTitleBackground, dialog.pnButtons->PanelColor());
    EXPECT_EQ(TKCLCustPanel::pcFormTitleBackground, dialog.pnHelp->PanelColor());
    // The extra 20 goes to the input panel alone: 47 + 20 there and an unchanged 33 for the bar
    // make the client height of 100.
    EXPECT_EQ(47 + 20, dialog.pnInput->Height());
    EXPECT_EQ(80 + 20, dialog.ClientHeight());
    if (c.helpShown) {
      // Counted before the click, so the request examined below is known to come from this button;
      // its text must contain the context number 1.
      const std::size_t before = Application()->HelpRequests().size();
      dialog.btnHelp->Click();
      ASSERT_EQ(before + 1, Application()->HelpRequests().size());
      EXPECT_NE(String::npos, Application()->HelpRequests().back().find(u"1"));
    }
  }
  // A positive context makes the help button visible, so the rendered picture shows all three
  // buttons.
  TKxInputDialog plain(Application());
  plain.Prepare(u"Parametre výstupu", u"Označenie súboru:", u"PP01", 0, 0, 0, 0, 5);
  EXPECT_EQ(u"OK", plain.btnOK->Caption());
  EXPECT_EQ(mrOk, plain.btnOK->ModalResult());
  EXPECT_EQ(u"Storno", plain.btnCancel->Caption());
  EXPECT_EQ(mrCancel, plain.btnCancel->ModalResult());
  EXPECT_EQ(u"Nápoveda", plain.btnHelp->Caption());
  Render(plain, "kx-dialogs-input.png");
}

TEST_F(InputDialog, OkGivesTheTextCancelKeepsTheValueAndWithoutInteractionTheValuePassesThrough) {
  struct Case {
    const char* what;
    bool interactive;
    bool pressOk;
    bool result;
    String value;
  } cases[] = {
      {"OK", true, true, true, u"typed"},
      {"Cancel", true, false, false, u"start"},
      {"not interactive", false, false, true, u"start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The application context was built with this same object, so the change reaches the dialog
    // code without installing a new context.
    fInteractive->Interactive = c.interactive;
    const std::size_t loops = fBackend.ModalLoops().size();
    // Without interaction no modal loop may run, so no step is queued, and the loop count below
    // must stay the same.
    if (c.interactive) {
      fBackend.AddModalStep([&](TCustomForm& AForm) {
        auto& dialog = dynamic_cast<TKxInputDialog&>(AForm);
        EXPECT_EQ(u"start", dialog.edInput->Text());
        // Typed over the selected text; Enter presses OK, Esc Storno.
        ASSERT_TRUE(dialog.edInput->Focused());
        dialog.edInput->SelectAll();
        TKeyInjector::TypeText(u"typed");
        TKeyInjector::KeyStroke(c.pressOk ? VK_RETURN : VK_ESCAPE);
        Application()->ProcessMessages();
      });
    }
    String value = u"start";
    // Through the callers' entry, which the dialogs layer answers with this dialog.
    EXPECT_EQ(c.result, KxInputDialog(nullptr, u"Parametre výstupu", u"Označenie súboru:", value));
    // In the Cancel case "typed" was already in the edit when Esc came, so the unchanged "start"
    // shows that the caller's value is written on OK and not while typing.
    EXPECT_EQ(c.value, value);
    EXPECT_EQ(loops + (c.interactive ? 1 : 0), fBackend.ModalLoops().size());
  }
}

}  // namespace
}  // namespace kx::test::input_dialog
