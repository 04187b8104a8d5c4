#include "platform/ui/PlainDialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "UiTestSupport.h"
#include "platform/gfx/DeviceContext.h"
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

// The icon of the flags is drawn at the box's top left, the text beside it; no icon, no room.
TEST_F(PlainDialogsTest, TheBoxDrawsTheIconOfItsFlags) {
  const struct {
    const char* Name;
    std::uint32_t Flags;
    TColor Disc;  // clNone: no icon
  } cases[] = {
      {"question", MB_YESNO | MB_ICONQUESTION, 0xC06020},
      {"stop", MB_OK | MB_ICONHAND, 0x2020C0},
      {"exclamation", MB_OKCANCEL | MB_ICONEXCLAMATION, 0x00C0F0},
      {"information", MB_OK | MB_ICONASTERISK, 0xC06020},
      {"none", MB_OK, clNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TCustomForm> box(CreatePlainMessageBox(0, u"Uložiť zmeny v príkaze?", u"Príkazy", c.Flags, {}));
    box->HandleNeeded();
    auto context = TDeviceContext::Create(box->Width(), box->Height());
    box->PaintTo(context.get(), 0, 0);
    if (std::getenv("KX_RENDER_KEEP") != nullptr && c.Flags == (MB_YESNO | MB_ICONQUESTION))
      RenderFormToPng(*box, Utf8ToString((std::filesystem::path(std::getenv("KX_RENDER_KEEP")) / "kx-plain-question.png").string()));
    const TPoint client = box->ClientToScreen(Point(0, 0));
    const int dx = client.X - box->Left();
    const int dy = client.Y - box->Top();
    auto color = [&](int X, int Y) { return PixelToColor(context->Surface().RawPixel(dx + X, dy + Y)); };
    // Inside the disc, left of its sign; the sign itself in the middle differs from the disc.
    const TColor disc = color(12 + 5, 12 + 16);
    TLabel* label = nullptr;
    for (int i = 0; i < box->ControlCount(); ++i)
      if (auto* found = dynamic_cast<TLabel*>(box->Controls(i))) label = found;
    ASSERT_NE(label, nullptr);
    if (c.Disc == clNone) {
      EXPECT_EQ(disc, ColorToRGB(box->Color()));
      EXPECT_EQ(label->Left(), 12);
      continue;
    }
    EXPECT_EQ(disc, ColorToRGB(c.Disc));
    int signPixels = 0;
    for (int y = 12 + 8; y < 12 + 24; ++y)
      for (int x = 12 + 12; x < 12 + 20; ++x)
        if (color(x, y) != ColorToRGB(c.Disc)) ++signPixels;
    EXPECT_GT(signPixels, 8);
    EXPECT_GE(label->Left(), 12 + 32 + 8);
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
