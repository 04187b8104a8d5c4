#include "platform/ui/PlainDialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "UiTestSupport.h"
#include "platform/ui/Forms.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/ui/StdCtrls.h"

namespace kx::test {
namespace {

class PlainDialogsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    SetDisplayBackend(&fBackend);
  }
  static std::vector<TButton*> Buttons(TCustomForm& AForm) {
    std::vector<TButton*> buttons;
    for (int i = 0; i < AForm.ControlCount(); ++i)
      if (auto* button = dynamic_cast<TButton*>(AForm.Controls(i))) buttons.push_back(button);
    return buttons;
  }
  static TButton* ButtonCaptioned(TCustomForm& AForm, StringView ACaption) {
    for (TButton* button : Buttons(AForm))
      if (button->Caption() == ACaption) return button;
    return nullptr;
  }
  static std::string Picture(const char* AName) {
    return (std::filesystem::temp_directory_path() / AName).string();
  }
  TOffscreenBackend fBackend;
};

TEST_F(PlainDialogsTest, TheBoxHasTheButtonsOfItsFlagsInOrder) {
  const struct {
    std::uint32_t Flags;
    std::vector<String> Captions;
    std::vector<TModalResult> Results;
    int Default;
    int Cancel;
  } cases[] = {
      {MB_OK, {u"OK"}, {IDOK}, 0, 0},
      {MB_OKCANCEL | MB_DEFBUTTON2, {u"OK", u"Cancel"}, {IDOK, IDCANCEL}, 1, 1},
      {MB_YESNO, {u"Yes", u"No"}, {IDYES, IDNO}, 0, -1},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, {u"Yes", u"No", u"Cancel"}, {IDYES, IDNO, IDCANCEL}, 2, 2},
      {MB_ABORTRETRYIGNORE, {u"Abort", u"Retry", u"Ignore"}, {IDABORT, IDRETRY, IDIGNORE}, 0, -1},
      {MB_RETRYCANCEL, {u"Retry", u"Cancel"}, {IDRETRY, IDCANCEL}, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Flags);
    std::unique_ptr<TCustomForm> box(CreatePlainMessageBox(0, u"Text", u"Caption", c.Flags, {}));
    const std::vector<TButton*> buttons = Buttons(*box);
    ASSERT_EQ(buttons.size(), c.Captions.size());
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      EXPECT_EQ(buttons[i]->Caption(), c.Captions[i]);
      EXPECT_EQ(buttons[i]->ModalResult(), c.Results[i]);
      EXPECT_EQ(buttons[i]->Default(), static_cast<int>(i) == c.Default);
      EXPECT_EQ(buttons[i]->Cancel(), static_cast<int>(i) == c.Cancel);
      // Left to right, within the box.
      if (i > 0) {
        EXPECT_GT(buttons[i]->Left(), buttons[i - 1]->Left());
      }
      EXPECT_LE(buttons[i]->Left() + buttons[i]->Width(), box->ClientWidth());
    }
  }
}

TEST_F(PlainDialogsTest, TheBoxAnswersTheButtonChosenWithItsOwnLabels) {
  fBackend.AddModalStep([](TCustomForm& AForm) {
    RenderFormToPng(AForm, Utf8ToString(Picture("kx-plain-message-box.png")));
    // The default button (the second) has the focus.
    EXPECT_EQ(AForm.ActiveControl(), ButtonCaptioned(AForm, u"Keep"));
    ASSERT_NE(ButtonCaptioned(AForm, u"Keep"), nullptr);
    ButtonCaptioned(AForm, u"Keep")->Click();
  });
  EXPECT_EQ(ShowPlainMessageBox(0, u"The order was changed.\r\nSave the changes?", u"Orders",
                                MB_YESNOCANCEL | MB_DEFBUTTON2, {u"Save", u"Keep", u""}),
            IDNO);
  EXPECT_EQ(fBackend.PendingModalSteps(), 0u);
  // Nobody answers: cancelled; the forms are gone either way.
  EXPECT_EQ(ShowPlainMessageBox(0, u"Text", u"Caption", MB_OK, {}), IDCANCEL);
  EXPECT_EQ(Screen()->FormCount(), 0);
}

TEST_F(PlainDialogsTest, TheFileDialogAnswersThePathTyped) {
  TFileDialogRequest request;
  request.Kind = TFileDialogKind::Save;
  request.InitialDir = u"/home/user/orders";
  request.FileName = u"payment";
  request.DefaultExt = u"xml";
  String shown;
  fBackend.AddModalStep([&](TCustomForm& AForm) {
    RenderFormToPng(AForm, Utf8ToString(Picture("kx-plain-file-dialog.png")));
    auto* edit = dynamic_cast<TEdit*>(AForm.FindComponent(u"PathEdit"));
    ASSERT_NE(edit, nullptr);
    shown = edit->Text();
    ButtonCaptioned(AForm, u"OK")->Click();
  });
  std::vector<String> files;
  ASSERT_TRUE(ShowPlainFileDialog(request, files));
  EXPECT_EQ(shown, u"/home/user/orders/payment");
  EXPECT_EQ(files, std::vector<String>{u"/home/user/orders/payment.xml"});

  // A name with an extension keeps it; Cancel (or nobody) answers nothing.
  request.FileName = u"/tmp/statement.txt";
  fBackend.AddModalStep([](TCustomForm& AForm) { ButtonCaptioned(AForm, u"OK")->Click(); });
  ASSERT_TRUE(ShowPlainFileDialog(request, files));
  EXPECT_EQ(files, std::vector<String>{u"/tmp/statement.txt"});
  fBackend.AddModalStep([](TCustomForm& AForm) { ButtonCaptioned(AForm, u"Cancel")->Click(); });
  files.clear();
  EXPECT_FALSE(ShowPlainFileDialog(request, files));
  EXPECT_FALSE(ShowPlainFileDialog(request, files));
  EXPECT_TRUE(files.empty());
}

}  // namespace
}  // namespace kx::test
