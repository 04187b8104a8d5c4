#include "platform/ui/PlainDialogs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <cairo.h>

#include "UiTestSupport.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Fonts.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FolderTree.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WindowMetrics.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

// The locale variables as a test sets them, put back afterwards.
class LocaleScope {
 public:
  LocaleScope(const char* AAll, const char* AMessages, const char* ALang) {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      fSaved.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    Set("LC_ALL", AAll);
    Set("LC_MESSAGES", AMessages);
    Set("LANG", ALang);
  }
  ~LocaleScope() {
    for (std::size_t i = 0; i < fSaved.size(); ++i) Set(kNames[i], fSaved[i] ? fSaved[i]->c_str() : nullptr);
  }

 private:
  static void Set(const char* AName, const char* AValue) {
    if (AValue != nullptr)
      setenv(AName, AValue, 1);
    else
      unsetenv(AName);
  }
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::optional<std::string>> fSaved;
};

class PlainDialogsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    SetDisplayBackend(&fBackend);
  }
  LocaleScope fEnglish{nullptr, nullptr, "C.UTF-8"};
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

// The box answers the keyboard from the start: the default button has the focus; Enter presses
// it wherever the focus is, unless another button has the focus; a click on the text or the icon
// (which take no focus) leaves the focus where it was.
TEST_F(PlainDialogsTest, TheKeyboardAnswersTheBoxFromTheStart) {
  enum TAct : std::uint8_t { None, Tab, ClickText, ClickIcon };
  const struct {
    const char* Name;
    std::uint32_t Flags;
    TAct Act;
    std::uint16_t Key;
    const char16_t* Focused;  // the button with the focus before the key
    int Answer;
  } cases[] = {
      {"OK, Enter", MB_OK, None, VK_RETURN, u"OK", IDOK},
      {"a default past the buttons, Enter", MB_YESNO | MB_DEFBUTTON3, None, VK_RETURN, u"Yes", IDYES},
      {"the second default, Enter", MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION, None, VK_RETURN, u"No", IDNO},
      {"Tab to Cancel, Enter", MB_YESNOCANCEL | MB_DEFBUTTON2, Tab, VK_RETURN, u"Cancel", IDCANCEL},
      {"the text clicked, Enter", MB_YESNOCANCEL | MB_DEFBUTTON2, ClickText, VK_RETURN, u"No", IDNO},
      {"the icon clicked, Enter", MB_OKCANCEL | MB_ICONEXCLAMATION, ClickIcon, VK_RETURN, u"OK", IDOK},
      {"the icon clicked, Escape", MB_OKCANCEL | MB_ICONEXCLAMATION, ClickIcon, VK_ESCAPE, u"OK", IDCANCEL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    fBackend.AddModalStep([&](TCustomForm& AForm) {
      TControl* text = nullptr;
      TControl* icon = nullptr;
      for (int i = 0; i < AForm.ControlCount(); ++i) {
        if (dynamic_cast<TLabel*>(AForm.Controls(i)) != nullptr && text == nullptr) text = AForm.Controls(i);
        if (AForm.Controls(i)->GetName() == u"Icon") icon = AForm.Controls(i);
      }
      switch (c.Act) {
        case Tab: TKeyInjector::KeyStroke(VK_TAB); break;
        case ClickText: TMouseInjector::Click(text->ClientToScreen(Point(3, 3))); break;
        case ClickIcon: TMouseInjector::Click(icon->ClientToScreen(Point(16, 16))); break;
        default: break;
      }
      TButton* focused = ButtonCaptioned(AForm, c.Focused);
      ASSERT_NE(focused, nullptr);
      EXPECT_EQ(GetFocus(), focused->Handle());
      TKeyInjector::KeyStroke(c.Key);
    });
    EXPECT_EQ(ShowPlainMessageBox(0, u"The order was changed.", u"Orders", c.Flags, {}), c.Answer);
    EXPECT_EQ(fBackend.PendingModalSteps(), 0u);
  }
}

// A text longer than a line goes on over more lines, broken at blanks, and a word longer than a
// line (a path) where it must, after a "/": at every density the box is no wider than two thirds
// of the work area, every line fits its label, and all of the text shows; a short text stays on
// one line.
TEST_F(PlainDialogsTest, ALongTextIsWrappedNeverCut) {
  const String spaced = Format(PlainDialogTexts().NoSuchFolder,
                               {String(u"/home/jana.novakova/Dokumenty/Uctovnictvo 2026/Bankove vypisy/Tatra banka/"
                                       u"spracovane vypisy za rok 2026/december")});
  const String solid = Format(PlainDialogTexts().NoSuchFolder,
                              {String(u"/home/jana.novakova/Dokumenty/Uctovnictvo_2026/Bankove_vypisy/Tatra_banka/"
                                      u"spracovane_vypisy_za_rok_2026/december/prijate/archiv/2026-12-31")});
  // A path of 1,300 characters: at 192 pixels per inch its lines are more than an area 720 pixels high holds.
  String deep;
  while (deep.size() < 1300) deep += u"/spracovane_vypisy_" + IntToStr(static_cast<int>(deep.size()));
  deep.resize(1300);
  const struct {
    const char* Name;
    String Text;
    int Ppi;
    int WorkWidth;
    int MinLines;
    // The work area's height; a text taller than it scrolls above the buttons.
    int WorkHeight = 984;
  } cases[] = {
      {"a path with blanks", spaced, 96, 1280, 2},   {"a path with blanks at 120", spaced, 120, 1280, 2},
      {"a path with blanks at 192", spaced, 192, 1280, 3}, {"on a small screen", spaced, 96, 640, 3},
      {"a path without blanks", solid, 96, 1280, 2}, {"a path without blanks at 144", solid, 144, 1280, 2},
      {"a short text", u"The order was changed.", 120, 1280, 1},
      {"a text taller than the work area", Format(PlainDialogTexts().NoSuchFolder, {deep}), 192, 1280, 2, 720},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    fBackend.SetMonitors(
        {TMonitorInfo{Rect(0, 0, c.WorkWidth, c.WorkHeight + 40), Rect(0, 0, c.WorkWidth, c.WorkHeight), true, c.Ppi}});
    fBackend.AddModalStep([&](TCustomForm& AForm) {
      EXPECT_EQ(AForm.PixelsPerInch(), c.Ppi);
      EXPECT_LE(AForm.Width(), c.WorkWidth * 2 / 3);
      // The whole box on the work area, its buttons too.
      EXPECT_GE(AForm.Top(), 0);
      EXPECT_LE(AForm.Top() + AForm.Height(), c.WorkHeight);
      std::vector<TLabel*> labels;
      int buttonsTop = AForm.ClientHeight();
      // The labels are the form's, or a scroll box's that ends above the buttons.
      TScrollBox* scroll = nullptr;
      TWinControl* holder = &AForm;
      for (int i = 0; i < AForm.ControlCount(); ++i) {
        if (auto* box = dynamic_cast<TScrollBox*>(AForm.Controls(i))) scroll = box;
        if (auto* button = dynamic_cast<TButton*>(AForm.Controls(i))) {
          buttonsTop = std::min(buttonsTop, button->Top());
          EXPECT_LE(button->Top() + button->Height(), AForm.ClientHeight());
        }
      }
      EXPECT_EQ(scroll != nullptr, c.WorkHeight < 984) << "a scroll box only when the text is taller than the area";
      if (scroll != nullptr) {
        holder = scroll;
        EXPECT_LE(scroll->Top() + scroll->Height(), buttonsTop);
        EXPECT_GT(scroll->VertScrollBar().Range(), scroll->ClientHeight()) << "no scroll bar";
      }
      for (int i = 0; i < holder->ControlCount(); ++i)
        if (auto* label = dynamic_cast<TLabel*>(holder->Controls(i))) labels.push_back(label);
      std::sort(labels.begin(), labels.end(), [](TLabel* A, TLabel* B) { return A->Top() < B->Top(); });
      EXPECT_GE(static_cast<int>(labels.size()), c.MinLines);
      if (c.MinLines == 1) {
        EXPECT_EQ(labels.size(), 1u);
      }
      // Line after line the text, each break at a blank or after a "/".
      std::size_t at = 0;
      for (std::size_t i = 0; i < labels.size(); ++i) {
        const String& line = labels[i]->Caption();
        SCOPED_TRACE(StringToUtf8(line));
        EXPECT_LE(TextMetrics().TextExtent(labels[i]->Font().Data(), line).cx, labels[i]->Width());
        EXPECT_LE(labels[i]->Left() + labels[i]->Width(), holder->ClientWidth());
        if (scroll == nullptr) EXPECT_LE(labels[i]->Top() + labels[i]->Height(), buttonsTop);
        if (i > 0) {
          EXPECT_GE(labels[i]->Top(), labels[i - 1]->Top() + labels[i - 1]->Height());
        }
        ASSERT_EQ(c.Text.substr(at, line.size()), line);
        at += line.size();
        if (i + 1 == labels.size()) continue;
        if (at < c.Text.size() && c.Text[at] == u' ')
          ++at;
        else
          EXPECT_TRUE(line.ends_with(u'/'));
      }
      EXPECT_EQ(at, c.Text.size());
      if (c.Ppi == 120 && c.Text == spaced) RenderFormToPng(AForm, Utf8ToString(Picture("kx-plain-long-path-120.png")));
      AForm.SetModalResult(IDOK);
    });
    EXPECT_EQ(ShowPlainMessageBox(0, c.Text, u"Select Folder", MB_OK | MB_ICONEXCLAMATION, {}), IDOK);
    EXPECT_EQ(fBackend.PendingModalSteps(), 0u);
  }
}

// ---- The choosers ----

class ChooserTest : public PlainDialogsTest {
 protected:
  void SetUp() override {
    PlainDialogsTest::SetUp();
    fRoot = fs::temp_directory_path() / ("kx-choosers-" + std::to_string(getpid()));
    fs::remove_all(fRoot);
    for (const char* folder : {"qa", "qb/qc", "qz", "sub", ".hidden/inner"}) fs::create_directories(fRoot / folder);
    for (const char* file : {"a.xml", "b.txt", "c.XML", "qa/in.xml"}) std::ofstream(fRoot / file) << "x";
  }
  void TearDown() override {
    fs::permissions(fRoot, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(fRoot);
    PlainDialogsTest::TearDown();
  }
  String Path(const char* AName = nullptr) const {
    return Utf8ToString((AName != nullptr ? fRoot / AName : fRoot).string());
  }
  template <typename T>
  static T* Part(TCustomForm& AForm, StringView AName) {
    auto* part = dynamic_cast<T*>(AForm.FindComponent(AName));
    EXPECT_NE(part, nullptr) << StringToUtf8(AName);
    return part;
  }
  static TPoint Middle(TControl& AControl, const TRect& AClientRect) {
    return AControl.ClientToScreen(Point((AClientRect.Left + AClientRect.Right) / 2, (AClientRect.Top + AClientRect.Bottom) / 2));
  }
  static void ClickControl(TControl& AControl) {
    TMouseInjector::Click(Middle(AControl, Rect(0, 0, AControl.Width(), AControl.Height())));
  }
  static TTreeNode* Child(TTreeNode* AParent, StringView AText) {
    for (int i = 0; AParent != nullptr && i < AParent->Count(); ++i)
      if (AParent->Item(i)->Text() == AText) return AParent->Item(i);
    return nullptr;
  }
  // Replaces the field's text as a user does: a click into it, all of it selected, typed over.
  static void TypeInto(TEdit& AEdit, StringView AText) {
    ClickControl(AEdit);
    TKeyInjector::KeyStroke(VK_END);
    TKeyInjector::KeyStroke(VK_HOME, TShiftState{ssShift});
    TKeyInjector::TypeText(AText);
  }
  TFileDialogRequest FolderRequest(const String& AStart) const {
    TFileDialogRequest request;
    request.Kind = TFileDialogKind::Folder;
    request.Title = u"Zvoľte príslušný adresár:";
    request.FileName = AStart;
    request.ValidateDir = true;
    return request;
  }
  fs::path fRoot;
};

// Opened at the start folder with the tree focused; browsed by keys, type-ahead and the mouse, the
// field following; a typed folder that does not exist is refused and the chooser stays; OK takes
// what was typed, Escape nothing.
TEST_F(ChooserTest, TheFolderChooserStartsAtItsFolderAndBrowses) {
  std::vector<String> seen;
  fBackend.AddModalStep([&](TCustomForm& AForm) {
    RenderFormToPng(AForm, Utf8ToString(Picture("kx-plain-folder-chooser.png")));
    auto* tree = Part<TFolderTreeView>(AForm, u"Tree");
    auto* edit = Part<TEdit>(AForm, u"PathEdit");
    ASSERT_TRUE(tree != nullptr && edit != nullptr);
    EXPECT_EQ(Part<TLabel>(AForm, u"Instruction")->Caption(), u"Zvoľte príslušný adresár:");
    EXPECT_EQ(Screen()->ActiveControl(), tree);
    EXPECT_EQ(tree->SelectedPath(), Path("qb"));
    EXPECT_EQ(edit->Text(), Path("qb"));
    const TRect row = tree->Selected()->DisplayRect(false);
    EXPECT_TRUE(row.Top >= 0 && row.Bottom <= tree->ClientHeight()) << "in view";
    TTreeNode* root = tree->Selected()->Parent();
    std::vector<String> names;
    for (int i = 0; i < root->Count(); ++i) names.push_back(root->Item(i)->Text());
    EXPECT_EQ(names, (std::vector<String>{u"qa", u"qb", u"qz", u"sub"})) << "folders only, no hidden ones, sorted";

    const auto key = [&](std::uint16_t AKey) {
      TKeyInjector::KeyStroke(AKey);
      seen.push_back(tree->SelectedPath());
    };
    key(VK_DOWN);   // qz
    key(VK_UP);     // qb
    key(VK_RIGHT);  // opened
    key(VK_DOWN);   // qc
    key(VK_LEFT);   // back to qb (qc is closed)
    key(VK_LEFT);   // qb closed
    EXPECT_FALSE(Child(root, u"qb")->Expanded());
    EXPECT_EQ(edit->Text(), Path("qb"));
    Advance(2000);
    TKeyInjector::TypeText(u"su");
    EXPECT_EQ(tree->SelectedPath(), Path("sub")) << "type-ahead";

    // A click selects; a double click on the row opens the branch.
    TTreeNode* qb = Child(root, u"qb");
    Advance(2000);
    TMouseInjector::Click(Middle(*tree, qb->DisplayRect(true)));
    EXPECT_EQ(edit->Text(), Path("qb"));
    TMouseInjector::Click(Middle(*tree, qb->DisplayRect(true)));
    EXPECT_TRUE(qb->Expanded()) << "double click";
    Advance(2000);
    TMouseInjector::Click(Middle(*tree, Child(qb, u"qc")->DisplayRect(true)));
    EXPECT_EQ(edit->Text(), Path("qb/qc"));

    // A typed folder that does not exist: a message, and the chooser stays.
    TypeInto(*edit, Path("nowhere"));
    TKeyInjector::KeyStroke(VK_RETURN);
    EXPECT_EQ(AForm.ModalResult(), mrNone);
    ASSERT_EQ(fBackend.MessageBoxCalls().size(), 1u);
    EXPECT_EQ(fBackend.MessageBoxCalls()[0].Text, u"The folder “" + Path("nowhere") + u"” does not exist.");
    EXPECT_EQ(fBackend.MessageBoxCalls()[0].Owner, AForm.Handle());
    // One that does, relative to the folder selected, taken by a click on OK.
    TypeInto(*edit, u"../../qa");
    ClickControl(*Part<TButton>(AForm, u"OkButton"));
  });
  std::vector<String> files;
  ASSERT_TRUE(ShowPlainFileDialog(FolderRequest(Path("qb")), files));
  EXPECT_EQ(seen, (std::vector<String>{Path("qz"), Path("qb"), Path("qb"), Path("qb/qc"), Path("qb"), Path("qb")}));
  EXPECT_EQ(files, std::vector<String>{Path("qa")});
  EXPECT_EQ(fBackend.PendingModalSteps(), 0u);

  // Escape: nothing chosen. Enter on the tree: the folder selected. A hidden start folder is
  // reached all the same; a missing one opens at the nearest folder above it.
  fBackend.AddModalStep([](TCustomForm&) { TKeyInjector::KeyStroke(VK_ESCAPE); });
  files.clear();
  EXPECT_FALSE(ShowPlainFileDialog(FolderRequest(Path("qb")), files));
  EXPECT_TRUE(files.empty());
  String hidden;
  fBackend.AddModalStep([&](TCustomForm& AForm) {
    hidden = Part<TFolderTreeView>(AForm, u"Tree")->SelectedPath();
    TKeyInjector::KeyStroke(VK_ESCAPE);
  });
  ShowPlainFileDialog(FolderRequest(Path(".hidden/inner")), files);
  EXPECT_EQ(hidden, Path(".hidden/inner"));
  fBackend.AddModalStep([](TCustomForm&) { TKeyInjector::KeyStroke(VK_RETURN); });
  ASSERT_TRUE(ShowPlainFileDialog(FolderRequest(Path("qz/gone/deeper")), files));
  EXPECT_EQ(files, std::vector<String>{Path("qz")});
  EXPECT_EQ(Screen()->FormCount(), 0);
}

// A folder that cannot be read shows as such, greyed with no branch, and raises nothing; one of
// ten thousand folders opens, scrolls and answers the keys.
TEST_F(ChooserTest, UnreadableAndLargeFolders) {
  fs::create_directories(fRoot / "locked" / "inside");
  fs::create_directories(fRoot / "gone");
  // Root reads every folder: a folder removed after its parent was listed stands for it then.
  const bool root = geteuid() == 0;
  if (!root) fs::permissions(fRoot / "locked", fs::perms::none);
  fBackend.AddModalStep([&](TCustomForm& AForm) {
    auto* tree = Part<TFolderTreeView>(AForm, u"Tree");
    auto* status = Part<TLabel>(AForm, u"Status");
    ASSERT_TRUE(tree != nullptr && status != nullptr);
    EXPECT_EQ(status->Caption(), u"");
    fs::remove(fRoot / "gone");
    TTreeNode* folder = Child(tree->Selected()->Parent(), root ? u"gone" : u"locked");
    ASSERT_NE(folder, nullptr);
    TMouseInjector::Click(Middle(*tree, folder->DisplayRect(true)));
    TKeyInjector::KeyStroke(VK_RIGHT);
    EXPECT_FALSE(folder->Expanded());
    EXPECT_FALSE(folder->HasChildren());
    EXPECT_NE(tree->ReadError(folder), 0);
    EXPECT_EQ(status->Caption(), root ? u"This folder cannot be read." : u"This folder cannot be read: you have no right to open it.");
    RenderFormToPng(AForm, Utf8ToString(Picture("kx-plain-folder-unreadable.png")));
    TKeyInjector::KeyStroke(VK_ESCAPE);
  });
  std::vector<String> files;
  EXPECT_FALSE(ShowPlainFileDialog(FolderRequest(Path("qa")), files));
  if (!root) fs::permissions(fRoot / "locked", fs::perms::owner_all);

  // On a memory file system where there is one: ten thousand folders go from a disk slowly.
  const fs::path big = fs::is_directory("/dev/shm") && access("/dev/shm", W_OK) == 0
                           ? fs::path("/dev/shm") / ("kx-choosers-big-" + std::to_string(getpid()))
                           : fRoot / "big";
  fs::remove_all(big);
  fs::create_directories(big);
  for (int i = 0; i < 10000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "d%05d", 9999 - i);
    fs::create_directory(big / name);
  }
  std::ofstream(big / "file.txt") << "x";
  fBackend.AddModalStep([&](TCustomForm& AForm) {
    auto* tree = Part<TFolderTreeView>(AForm, u"Tree");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->SelectedPath(), Utf8ToString((big / "d05000").string()));
    const TRect row = tree->Selected()->DisplayRect(false);
    EXPECT_TRUE(row.Top >= 0 && row.Bottom <= tree->ClientHeight()) << "in view";
    TTreeNode* folder = tree->Selected()->Parent();
    EXPECT_EQ(folder->Count(), 10000) << "the folders, not the file";
    EXPECT_EQ(folder->Item(0)->Text(), u"d00000");
    EXPECT_TRUE(IsScrollBarVisible(tree->Handle(), SB_VERT));
    TKeyInjector::KeyStroke(VK_END);
    EXPECT_EQ(tree->Selected(), tree->VisibleNodes().back());
    Advance(2000);
    TKeyInjector::TypeText(u"d09999");
    EXPECT_EQ(tree->Selected()->Text(), u"d09999");
    TKeyInjector::KeyStroke(VK_PRIOR);
    EXPECT_EQ(tree->Selected()->Text(), Utf8ToString("d0" + std::to_string(9999 - tree->VisibleRowCount() + 1)));
    TScrollInfo info;
    info.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(tree->Handle(), SB_VERT, info));
    EXPECT_EQ(info.nPos, tree->TopIndex());
    Advance(2000);
    TKeyInjector::TypeText(u"d0123");
    EXPECT_EQ(tree->Selected()->Text(), u"d01230");
    // The wheel scrolls without moving the selection.
    const int top = tree->TopIndex();
    TMouseInjector::Wheel(-120, Middle(*tree, Rect(0, 0, tree->ClientWidth(), tree->ClientHeight())));
    EXPECT_EQ(tree->TopIndex(), top + 3);
    EXPECT_EQ(tree->Selected()->Text(), u"d01230");
    TKeyInjector::KeyStroke(VK_RETURN);
  });
  const bool chosen = ShowPlainFileDialog(FolderRequest(Utf8ToString((big / "d05000").string())), files);
  fs::remove_all(big);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(files, std::vector<String>{Utf8ToString((big / "d01230").string())});
}

// A folder name that is not UTF-8 text (made under Latin-2) shows its stray bytes as \xNN, greyed
// with the reason in the status line; OK on it, on a folder below it or on a path typed into it
// is refused with a box that names it, and the chooser stays, so the caller keeps what it had.
// Valid UTF-8 with diacritics, and a text name that reads like an escaped one, are taken as
// they are; a path typed out of such a folder is text again and taken. A file so named is listed
// and refused the same way by the save and open choosers, rather than answered as a name that
// would make a new file or name none.
TEST_F(ChooserTest, AFolderPathThatIsNotUtf8IsRefusedNeverChanged) {
  for (const char* folder : {"V\xfdpisy/2024", "V\xc3\xbdpisy", "V\\xFDpisy"}) fs::create_directories(fRoot / folder);
  // Files named under Latin-2 and in UTF-8 in a folder of text, and beside a Latin-2 one a file
  // whose name only reads like it.
  for (const char* file : {"V\xc3\xbdpisy/v\xfdpis.xml", "V\xc3\xbdpisy/v\xc3\xbdpis.xml", "V\\xFDpisy/v\xfdpis.xml",
                           "V\\xFDpisy/v\\xFDpis.xml"})
    std::ofstream(fRoot / file) << "x";
  // The user's home folder, made under an 8-bit code page: "~" stands for its bytes.
  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  struct THomeBack {
    const std::string& Was;
    ~THomeBack() {
      if (Was.empty())
        unsetenv("HOME");
      else
        setenv("HOME", Was.c_str(), 1);
    }
  } homeBack{home};
  setenv("HOME", (fRoot / "V\xfdpisy").c_str(), 1);
  const String refused = u"The name of the folder “%s” is not valid UTF-8 text, so it cannot be kept.\r\n"
                         u"Bytes that are not UTF-8 are shown as \\xNN.";
  const String refusedFile = u"The name of the file “%s” is not valid UTF-8 text, so it cannot be kept.\r\n"
                             u"Bytes that are not UTF-8 are shown as \\xNN.";
  const String refusedSlovak = u"Názov priečinka „%s“ nie je platný text UTF-8, preto ho nemožno ponechať.\r\n"
                               u"Bajty, ktoré nie sú UTF-8, sú zobrazené ako \\xNN.";
  const String refusedFileSlovak = u"Názov súboru „%s“ nie je platný text UTF-8, preto ho nemožno ponechať.\r\n"
                                   u"Bajty, ktoré nie sú UTF-8, sú zobrazené ako \\xNN.";
  const struct {
    const char* Chosen;  // below the start folder, as the file system names it
    const char16_t* Typed;
    const char* Answer;        // nullptr: refused
    const char16_t* Shown;     // the folder or file the box names, below the start folder
    TFileDialogKind Kind = TFileDialogKind::Folder;
    int Clicked = -1;          // the row of the file list clicked, before anything is typed
    bool Slovak = false;
  } cases[] = {
      {"V\xc3\xbdpisy", nullptr, "V\xc3\xbdpisy", nullptr},
      {"V\\xFDpisy", nullptr, "V\\xFDpisy", nullptr},
      {"V\xfdpisy", nullptr, nullptr, u"V\\xFDpisy"},
      {"V\xfdpisy/2024", nullptr, nullptr, u"V\\xFDpisy/2024"},
      {"V\xfdpisy", u"2024", nullptr, u"V\\xFDpisy/2024"},
      {"V\xfdpisy", u"../qa", "qa", nullptr},
      {"V\xc3\xbdpisy", u"~/2024", nullptr, u"V\\xFDpisy/2024"},
      {"V\xc3\xbdpisy", u"~/2024", nullptr, u"V\\xFDpisy/2024", TFileDialogKind::Folder, -1, true},
      // The save and open choosers: a file named under Latin-2 (listed second, after "výpis.xml"),
      // clicked or typed as the list shows it, even without its extension, is refused naming it.
      {"V\xc3\xbdpisy", nullptr, nullptr, u"Výpisy/v\\xFDpis.xml", TFileDialogKind::Save, 1},
      {"V\xc3\xbdpisy", nullptr, nullptr, u"Výpisy/v\\xFDpis.xml", TFileDialogKind::Open, 1},
      {"V\xc3\xbdpisy", nullptr, nullptr, u"Výpisy/v\\xFDpis.xml", TFileDialogKind::Save, 1, true},
      {"V\xc3\xbdpisy", u"v\\xFDpis", nullptr, u"Výpisy/v\\xFDpis.xml", TFileDialogKind::Save},
      {"V\xc3\xbdpisy", u"v\\xFDpis.xml", nullptr, u"Výpisy/v\\xFDpis.xml", TFileDialogKind::Open},
      // Names of UTF-8 text with diacritics, clicked or typed, are taken.
      {"V\xc3\xbdpisy", nullptr, "V\xc3\xbdpisy/v\xc3\xbdpis.xml", nullptr, TFileDialogKind::Open, 0},
      {"V\xc3\xbdpisy", u"nový výpis", "V\xc3\xbdpisy/nov\xc3\xbd v\xc3\xbdpis.xml", nullptr, TFileDialogKind::Save},
      // Beside the Latin-2 file, one whose name reads alike (a real backslash, listed first) is
      // taken clicked or typed; the Latin-2 one clicked is still refused.
      {"V\\xFDpisy", nullptr, "V\\xFDpisy/v\\xFDpis.xml", nullptr, TFileDialogKind::Open, 0},
      {"V\\xFDpisy", u"v\\xFDpis.xml", "V\\xFDpisy/v\\xFDpis.xml", nullptr, TFileDialogKind::Open},
      {"V\\xFDpisy", nullptr, nullptr, u"V\\xFDpisy/v\\xFDpis.xml", TFileDialogKind::Open, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Chosen) + (c.Typed != nullptr ? " typed " + StringToUtf8(c.Typed) : "") +
                 (c.Kind == TFileDialogKind::Save ? " save" : c.Kind == TFileDialogKind::Open ? " open" : "") +
                 (c.Clicked >= 0 ? " clicked " + std::to_string(c.Clicked) : "") + (c.Slovak ? " sk" : ""));
    std::optional<LocaleScope> slovak;
    if (c.Slovak) slovak.emplace(nullptr, nullptr, "sk_SK.UTF-8");
    const bool folderKind = c.Kind == TFileDialogKind::Folder;
    TFileDialogRequest request = FolderRequest(Path());
    if (!folderKind) {
      request = TFileDialogRequest();
      request.Kind = c.Kind;
      request.InitialDir = Path();
      request.DefaultExt = u"xml";
      request.OverwritePrompt = true;
      request.FileMustExist = true;
    }
    const std::size_t boxes = fBackend.MessageBoxCalls().size();
    fBackend.AddModalStep([&](TCustomForm& AForm) {
      auto* tree = Part<TFolderTreeView>(AForm, u"Tree");
      auto* edit = Part<TEdit>(AForm, u"PathEdit");
      ASSERT_TRUE(tree != nullptr && edit != nullptr);
      // A file chooser starts in its name field: a click at the start folder's row, at its right
      // end as the narrow tree cuts its name, gives the tree the keys.
      if (!folderKind) {
        const TRect row = tree->Selected()->DisplayRect(false);
        Advance(2000);
        TMouseInjector::Click(tree->ClientToScreen(Point(tree->ClientWidth() - 3, (row.Top + row.Bottom) / 2)));
      }
      // Level by level as a user goes: the branch opened by the arrow key, the folder clicked (in
      // a file chooser's shorter tree, where it may be out of view, reached by the keys).
      std::string chosen = fRoot.string();
      for (const fs::path& level : fs::path(c.Chosen)) {
        TTreeNode* parent = tree->Selected();
        TKeyInjector::KeyStroke(VK_RIGHT);
        chosen += "/" + level.string();
        TTreeNode* node = nullptr;
        for (int i = 0; i < parent->Count() && node == nullptr; ++i)
          if (tree->PathBytes(parent->Item(i)) == chosen) node = parent->Item(i);
        ASSERT_NE(node, nullptr);
        if (folderKind) {
          Advance(2000);
          TMouseInjector::Click(Middle(*tree, node->DisplayRect(true)));
        } else {
          for (int i = 0; i < 10 && tree->Selected() != node; ++i) TKeyInjector::KeyStroke(VK_DOWN);
        }
        ASSERT_EQ(tree->Selected(), node);
      }
      const bool text = fs::path(c.Chosen).string().find('\xfd') == std::string::npos;
      EXPECT_EQ(tree->IsTextPath(tree->Selected()), text);
      EXPECT_EQ(tree->SelectedPath(), Path() + u"/" + ShownFileName(c.Chosen));
      EXPECT_EQ(Part<TLabel>(AForm, u"Status")->Caption(),
                text ? u"" : u"The path of this folder is not valid UTF-8 text: it cannot be chosen.");
      if (c.Clicked >= 0) {
        auto* list = Part<TCustomListBox>(AForm, u"FileList");
        ASSERT_NE(list, nullptr);
        ASSERT_LT(c.Clicked, list->Count());
        Advance(2000);
        TMouseInjector::Click(Middle(*list, list->ItemRect(c.Clicked)));
        const String shown = c.Answer != nullptr ? Utf8ToString(fs::path(c.Answer).filename().string()) : String(c.Shown);
        EXPECT_EQ(list->Items()[static_cast<std::size_t>(c.Clicked)], shown.substr(shown.rfind(u'/') + 1));
        EXPECT_EQ(edit->Text(), list->Items()[static_cast<std::size_t>(c.Clicked)]);
      }
      if (c.Typed != nullptr) TypeInto(*edit, c.Typed);
      TKeyInjector::KeyStroke(VK_RETURN);
      if (c.Answer == nullptr) {
        EXPECT_EQ(AForm.ModalResult(), mrNone) << "the chooser stays";
        TKeyInjector::KeyStroke(VK_ESCAPE);
      }
    });
    std::vector<String> files{u"earlier"};
    const bool taken = ShowPlainFileDialog(request, files);
    EXPECT_EQ(fBackend.PendingModalSteps(), 0u);
    if (c.Answer != nullptr) {
      EXPECT_TRUE(taken);
      EXPECT_EQ(files, std::vector<String>{Utf8ToString((fRoot / c.Answer).string())});
      EXPECT_EQ(fBackend.MessageBoxCalls().size(), boxes);
    } else {
      EXPECT_FALSE(taken);
      EXPECT_EQ(files, std::vector<String>{u"earlier"});
      ASSERT_EQ(fBackend.MessageBoxCalls().size(), boxes + 1);
      const String& box = folderKind ? (c.Slovak ? refusedSlovak : refused) : (c.Slovak ? refusedFileSlovak : refusedFile);
      EXPECT_EQ(fBackend.MessageBoxCalls().back().Text, Format(box, {Path() + u"/" + c.Shown}));
    }
  }

  // The save chooser lists such a folder's files all the same and refuses to save in it, naming
  // the folder.
  std::ofstream(fRoot / "V\xfdpisy" / "old.xml") << "x";
  TFileDialogRequest request;
  request.Kind = TFileDialogKind::Save;
  request.InitialDir = Path();
  request.FileName = u"new.xml";
  std::vector<String> listed;
  fBackend.AddModalStep([&](TCustomForm& AForm) {
    auto* tree = Part<TFolderTreeView>(AForm, u"Tree");
    ASSERT_NE(tree, nullptr);
    // The narrow tree shows the deep start folder's name cut: a click at the row's right end
    // focuses the tree, the keys go down to the folder.
    const TRect row = tree->Selected()->DisplayRect(false);
    Advance(2000);
    TMouseInjector::Click(tree->ClientToScreen(Point(tree->ClientWidth() - 3, (row.Top + row.Bottom) / 2)));
    TKeyInjector::KeyStroke(VK_RIGHT);
    const std::string folder = (fRoot / "V\xfdpisy").string();
    for (int i = 0; i < 10 && tree->PathBytes(tree->Selected()) != folder; ++i) TKeyInjector::KeyStroke(VK_DOWN);
    ASSERT_EQ(tree->PathBytes(tree->Selected()), folder);
    listed = Part<TCustomListBox>(AForm, u"FileList")->Items();
    TypeInto(*Part<TEdit>(AForm, u"PathEdit"), u"new.xml");
    TKeyInjector::KeyStroke(VK_RETURN);
    EXPECT_EQ(AForm.ModalResult(), mrNone);
    TKeyInjector::KeyStroke(VK_ESCAPE);
  });
  std::vector<String> files;
  EXPECT_FALSE(ShowPlainFileDialog(request, files));
  EXPECT_EQ(listed, std::vector<String>{u"old.xml"});
  EXPECT_EQ(fBackend.MessageBoxCalls().back().Text, Format(refused, {Path() + u"/V\\xFDpisy"}));
  EXPECT_FALSE(fs::exists(fRoot / "V\xfdpisy" / "new.xml"));
}

// What a name of the file system reads as: UTF-8 decoded, each byte that is not as \xNN; the
// same path steps on bytes as on text.
TEST(FolderNames, BytesThatAreNotUtf8ShowAsEscapes) {
  const struct {
    const char* Bytes;
    bool Text;
    const char16_t* Shown;
  } cases[] = {
      {"V\xc3\xbdpisy", true, u"Výpisy"},
      {"V\xfdpisy", false, u"V\\xFDpisy"},
      {"\xef\xbf\xbd", true, u"\xFFFD"},                       // U+FFFD itself is text
      {"\xf0\x9f\x98\x80!", true, u"\xD83D\xDE00!"},           // four bytes
      {"a\xc0\xaf", false, u"a\\xC0\\xAF"},                    // overlong "/"
      {"\xed\xa0\x80", false, u"\\xED\\xA0\\x80"},             // a surrogate
      {"\xf4\x90\x80\x80", false, u"\\xF4\\x90\\x80\\x80"},    // past U+10FFFF
      {"Ko\xc5", false, u"Ko\\xC5"},                           // cut at the end
      {"\xe2\x82z", false, u"\\xE2\\x82z"},                    // cut before a letter
      {"\x80\xc3\xa1", false, u"\\x80á"},                      // a stray continuation
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Bytes);
    EXPECT_EQ(IsUtf8Text(c.Bytes), c.Text);
    EXPECT_EQ(ShownFileName(c.Bytes), c.Shown);
  }
  EXPECT_EQ(NormalFolderPath(std::string("V\xfdpisy/./2024/../x"), std::string("/r\xe1")), "/r\xe1/V\xfdpisy/x");
}

// The save chooser lists the folder's files of the chosen filter, gives a name without an
// extension the filter's, opens a folder typed, and asks before it replaces a file.
TEST_F(ChooserTest, TheSaveChooserFiltersExtendsAndAsksBeforeReplacing) {
  TFileDialogRequest request;
  request.Kind = TFileDialogKind::Save;
  request.InitialDir = Path();
  request.FileName = u"payment";
  request.Filter = u"XML formát (xml)|*.xml|Textový súbor (txt)|*.txt|Všetky súbory (*.*)|*.*";
  request.DefaultExt = u"xml";
  request.OverwritePrompt = true;
  std::vector<std::vector<String>> lists;
  const auto list = [&](TCustomForm& AForm) { lists.push_back(Part<TCustomListBox>(AForm, u"FileList")->Items()); };
  fBackend.AddModalStep([&](TCustomForm& AForm) {
    RenderFormToPng(AForm, Utf8ToString(Picture("kx-plain-save-chooser.png")));
    auto* edit = Part<TEdit>(AForm, u"PathEdit");
    auto* filter = Part<TComboBox>(AForm, u"FilterCombo");
    ASSERT_TRUE(edit != nullptr && filter != nullptr);
    EXPECT_EQ(Screen()->ActiveControl(), edit);
    EXPECT_EQ(edit->Text(), u"payment");
    EXPECT_EQ(Part<TFolderTreeView>(AForm, u"Tree")->SelectedPath(), Path());
    list(AForm);
    ClickControl(*filter);
    TKeyInjector::KeyStroke(VK_DOWN);
    TKeyInjector::KeyStroke(VK_RETURN);
    EXPECT_EQ(filter->ItemIndex(), 1);
    list(AForm);
    TypeInto(*edit, u"note");
    TKeyInjector::KeyStroke(VK_RETURN);
  });
  std::vector<String> files;
  int chosenFilter = 1;
  request.ChosenFilterIndex = &chosenFilter;
  ASSERT_TRUE(ShowPlainFileDialog(request, files));
  EXPECT_EQ(lists, (std::vector<std::vector<String>>{{u"a.xml", u"c.XML"}, {u"b.txt"}}));
  EXPECT_EQ(files, std::vector<String>{Path("note.txt")}) << "the chosen filter's extension";
  EXPECT_EQ(chosenFilter, 2);

  // A click on a file that exists takes its name; the question answered No keeps the chooser,
  // Yes takes the file. A folder typed opens it.
  fBackend.AddMessageBoxAnswer(IDNO);
  fBackend.AddMessageBoxAnswer(IDYES);
  String folderOpened;
  fBackend.AddModalStep([&](TCustomForm& AForm) {
    auto* files = Part<TCustomListBox>(AForm, u"FileList");
    auto* edit = Part<TEdit>(AForm, u"PathEdit");
    ASSERT_TRUE(files != nullptr && edit != nullptr);
    TypeInto(*edit, u"sub");
    TKeyInjector::KeyStroke(VK_RETURN);
    folderOpened = Part<TFolderTreeView>(AForm, u"Tree")->SelectedPath();
    EXPECT_EQ(edit->Text(), u"");
    TKeyInjector::KeyStroke(VK_LEFT, TShiftState{ssAlt});
    ClickControl(*Part<TFolderTreeView>(AForm, u"Tree"));
    Part<TFolderTreeView>(AForm, u"Tree")->SelectPath(Path());
    TMouseInjector::Click(Middle(*files, files->ItemRect(0)));
    EXPECT_EQ(edit->Text(), u"a.xml");
    ClickControl(*Part<TButton>(AForm, u"OkButton"));
    EXPECT_EQ(AForm.ModalResult(), mrNone) << "answered No";
    ClickControl(*Part<TButton>(AForm, u"OkButton"));
  });
  files.clear();
  ASSERT_TRUE(ShowPlainFileDialog(request, files));
  EXPECT_EQ(folderOpened, Path("sub"));
  EXPECT_EQ(files, std::vector<String>{Path("a.xml")});
  ASSERT_EQ(fBackend.MessageBoxCalls().size(), 2u);
  EXPECT_EQ(fBackend.MessageBoxCalls()[0].Text, u"“a.xml” already exists.\r\nDo you want to replace it?");
  EXPECT_EQ(fBackend.MessageBoxCalls()[0].Flags & 0xFFF, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2);

  // Without a default extension a name stays as typed; an open of a file that must exist refuses
  // one that does not.
  request.DefaultExt.clear();
  fBackend.AddModalStep([&](TCustomForm& AForm) {
    TypeInto(*Part<TEdit>(AForm, u"PathEdit"), u"plain");
    TKeyInjector::KeyStroke(VK_RETURN);
  });
  ASSERT_TRUE(ShowPlainFileDialog(request, files));
  EXPECT_EQ(files, std::vector<String>{Path("plain")});
  request.Kind = TFileDialogKind::Open;
  request.FileMustExist = true;
  request.FileName.clear();
  fBackend.AddModalStep([&](TCustomForm& AForm) {
    EXPECT_EQ(Part<TButton>(AForm, u"OkButton")->Caption(), u"Open");
    TypeInto(*Part<TEdit>(AForm, u"PathEdit"), u"missing.xml");
    TKeyInjector::KeyStroke(VK_RETURN);
    EXPECT_EQ(AForm.ModalResult(), mrNone);
    TKeyInjector::KeyStroke(VK_ESCAPE);
  });
  EXPECT_FALSE(ShowPlainFileDialog(request, files));
  EXPECT_EQ(fBackend.MessageBoxCalls().back().Text, u"The file “" + Path("missing.xml") + u"” does not exist.");
}

// The platform's save dialog shown as the chooser takes the file and the filter chosen.
TEST_F(ChooserTest, TheSaveDialogTakesTheFilterChosen) {
  fBackend.SetPlainFileDialogs(true);
  TSaveDialog save(nullptr);
  save.Filter = u"XML (xml)|*.xml|Text (txt)|*.txt";
  save.InitialDir = Path();
  save.DefaultExt = u"xml";
  fBackend.AddModalStep([&](TCustomForm& AForm) {
    ClickControl(*Part<TComboBox>(AForm, u"FilterCombo"));
    TKeyInjector::KeyStroke(VK_DOWN);
    TKeyInjector::KeyStroke(VK_RETURN);
    TypeInto(*Part<TEdit>(AForm, u"PathEdit"), u"report");
    TKeyInjector::KeyStroke(VK_RETURN);
  });
  ASSERT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName, Path("report.txt"));
  EXPECT_EQ(save.FilterIndex, 2);
}

// The mounted places a user browses: real file systems on folders, not the root again, not the
// system's own trees, not a file mounted over a file; blanks come escaped in the table.
TEST_F(ChooserTest, TheMountedPlacesAreTheRealFileSystemsOnFolders) {
  fs::create_directories(fRoot / "with space");
  const std::string root = fRoot.string();
  const std::string table = "/dev/vda1 / ext4 rw 0 0\n"
                            "proc /proc proc rw 0 0\n"
                            "tmpfs /dev/shm tmpfs rw 0 0\n"
                            "overlay " + root + "/qa overlay rw 0 0\n"
                            "/dev/sdb1 " + root + "/with\\040space ext4 rw 0 0\n"
                            "/dev/sdb1 " + root + "/with\\040space ext4 rw 0 0\n"
                            "/dev/sdc1 " + root + "/a.xml ext4 rw 0 0\n"
                            "/dev/sdd1 /run/media/stick vfat rw 0 0\n"
                            "server:/share " + root + "/qz nfs4 rw 0 0\n"
                            "broken line\n";
  EXPECT_EQ(BrowsableMounts(table), (std::vector<String>{Path("with space"), Path("qz")}));
  EXPECT_EQ(NormalFolderPath(u"/a//b/./c/../d/"), u"/a/b/d");
  EXPECT_EQ(NormalFolderPath(u"../x", u"/a/b"), u"/a/x");
  EXPECT_EQ(NormalFolderPath(u"/.."), u"/");
}

// The box and the choosers speak the desktop's language: the first of LC_ALL, LC_MESSAGES and
// LANG that is set decides.
TEST_F(ChooserTest, TheTextsFollowTheLocale) {
  const struct {
    const char *All, *Messages, *Lang;
    bool Slovak;
  } cases[] = {
      {nullptr, nullptr, "sk_SK.UTF-8", true},  {nullptr, "en_US.UTF-8", "sk_SK.UTF-8", false},
      {"sk_SK", "C", "en_GB", true},            {nullptr, nullptr, nullptr, false},
      {"", "sk", "en_US", true},                {nullptr, nullptr, "C.UTF-8", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.All ? c.All : "-") + " " + (c.Messages ? c.Messages : "-") + " " + (c.Lang ? c.Lang : "-"));
    LocaleScope locale(c.All, c.Messages, c.Lang);
    std::unique_ptr<TCustomForm> box(CreatePlainMessageBox(0, u"Text", u"Caption", MB_YESNOCANCEL, {}));
    std::vector<String> captions;
    for (TButton* button : Buttons(*box)) captions.push_back(button->Caption());
    EXPECT_EQ(captions, (c.Slovak ? std::vector<String>{u"Áno", u"Nie", u"Zrušiť"} : std::vector<String>{u"Yes", u"No", u"Cancel"}));
    std::unique_ptr<TCustomForm> folder(CreatePlainFileDialog(FolderRequest(Path())));
    EXPECT_EQ(folder->Caption(), c.Slovak ? u"Výber priečinka" : u"Select Folder");
    EXPECT_NE(ButtonCaptioned(*folder, c.Slovak ? u"Zrušiť" : u"Cancel"), nullptr);
    bool label = false;
    for (int i = 0; i < folder->ControlCount(); ++i)
      if (auto* text = dynamic_cast<TLabel*>(folder->Controls(i))) label = label || text->Caption() == (c.Slovak ? u"Priečinok:" : u"Folder:");
    EXPECT_TRUE(label);
    TFileDialogRequest save;
    save.Kind = TFileDialogKind::Save;
    save.InitialDir = Path();
    std::unique_ptr<TCustomForm> saveForm(CreatePlainFileDialog(save));
    EXPECT_EQ(saveForm->Caption(), c.Slovak ? u"Uložiť ako" : u"Save As");
    EXPECT_NE(ButtonCaptioned(*saveForm, c.Slovak ? u"Uložiť" : u"Save"), nullptr);
    if (c.Slovak && c.Lang != nullptr && std::string(c.Lang) == "sk_SK.UTF-8") {
      saveForm.reset();
      folder.reset();
      fBackend.AddModalStep([&](TCustomForm& AForm) {
        RenderFormToPng(AForm, Utf8ToString(Picture("kx-plain-folder-chooser-sk.png")));
        AForm.SetModalResult(mrCancel);
      });
      std::vector<String> files;
      ShowPlainFileDialog(FolderRequest(Path("qb")), files);
    }
  }
  // The home place is named in the language too.
  LocaleScope slovak(nullptr, nullptr, "sk_SK.UTF-8");
  std::unique_ptr<TCustomForm> folder(CreatePlainFileDialog(FolderRequest(Path())));
  auto* tree = Part<TFolderTreeView>(*folder, u"Tree");
  if (std::getenv("HOME") != nullptr && String(Utf8ToString(std::getenv("HOME"))) != u"/") {
    EXPECT_EQ(tree->Items().Item(0)->Text(), u"Domov");
  }
}

// At every density the choosers lay out as at 96, larger: the form and its parts by the ratio,
// each part inside the form, none over another, the tree's rows as high as its text.
TEST_F(ChooserTest, TheChoosersScaleWithTheDensity) {
  struct TFacts {
    TSize client;
    std::vector<TRect> parts;
    int rowHeight = 0;
    int fontHeight = 0;
  };
  for (TFileDialogKind kind : {TFileDialogKind::Folder, TFileDialogKind::Save}) {
    TFacts at96;
    for (int ppi : {96, 120, 144, 192}) {
      SCOPED_TRACE(ppi);
      fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 3840, 2160), Rect(0, 0, 3840, 2120), true, ppi}});
      TFileDialogRequest request = FolderRequest(Path("qb"));
      request.Kind = kind;
      request.Filter = u"XML formát (xml)|*.xml";
      TFacts facts;
      fBackend.AddModalStep([&](TCustomForm& AForm) {
        EXPECT_EQ(AForm.PixelsPerInch(), ppi);
        facts.client = TSize{AForm.ClientWidth(), AForm.ClientHeight()};
        auto* tree = Part<TFolderTreeView>(AForm, u"Tree");
        facts.rowHeight = tree->ItemHeight();
        facts.fontHeight = std::abs(tree->Font().Height());
        for (int i = 0; i < AForm.ControlCount(); ++i) {
          TControl* part = AForm.Controls(i);
          const TRect box = part->BoundsRect();
          facts.parts.push_back(box);
          if (!part->Visible() || box.Width() == 0) continue;
          EXPECT_TRUE(box.Left >= 0 && box.Top >= 0 && box.Right <= AForm.ClientWidth() && box.Bottom <= AForm.ClientHeight())
              << StringToUtf8(part->GetName());
          for (int j = 0; j < i; ++j) {
            const TRect other = AForm.Controls(j)->BoundsRect();
            EXPECT_FALSE(box.Left < other.Right && other.Left < box.Right && box.Top < other.Bottom && other.Top < box.Bottom)
                << StringToUtf8(part->GetName()) << " over " << StringToUtf8(AForm.Controls(j)->GetName());
          }
        }
        if (ppi == 96 || ppi == 120) {
          const std::string name = std::string("kx-plain-") + (kind == TFileDialogKind::Folder ? "folder" : "save") +
                                   "-chooser-" + std::to_string(ppi) + ".png";
          RenderFormToPng(AForm, Utf8ToString(Picture(name.c_str())));
        }
        AForm.SetModalResult(mrCancel);
      });
      std::vector<String> files;
      ShowPlainFileDialog(request, files);
      EXPECT_GE(facts.rowHeight, facts.fontHeight + 2) << "rows as high as their text";
      if (ppi == 96) {
        at96 = facts;
        continue;
      }
      const auto near = [&](int AAt96, int ANow) { EXPECT_NEAR(ANow, AAt96 * ppi / 96.0, 2 + AAt96 * ppi / 96.0 * 0.02); };
      near(at96.client.cx, facts.client.cx);
      near(at96.client.cy, facts.client.cy);
      near(at96.rowHeight, facts.rowHeight);
      ASSERT_EQ(at96.parts.size(), facts.parts.size());
      for (std::size_t i = 0; i < facts.parts.size(); ++i) {
        near(at96.parts[i].Left, facts.parts[i].Left);
        near(at96.parts[i].Width(), facts.parts[i].Width());
      }
    }
  }
}

// The pixels of a control's whole box (its frame and bars too) in a picture of its form.
std::vector<std::uint32_t> BoxPixels(TCustomForm& AForm, TWinControl& AControl, const std::string& AFile) {
  RenderFormToPng(AForm, Utf8ToString(AFile));
  TSurfaceRef picture(cairo_image_surface_create_from_png(AFile.c_str()));
  const TRect frame = AForm.NonClientEdges();
  const TRect edges = AControl.NonClientEdges();
  const TPoint client = AForm.ClientOrigin();
  const TPoint box = AControl.ClientOrigin();
  const int left = frame.Left + box.X - edges.Left - client.X;
  const int top = frame.Top + box.Y - edges.Top - client.Y;
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < AControl.Height(); ++y)
    for (int x = 0; x < AControl.Width(); ++x) pixels.push_back(picture.RawPixel(left + x, top + y) & 0xFFFFFFu);
  return pixels;
}

// The folder tree scrolled to its end with its last folder selected, at 192 pixels per inch: a
// change of the monitor's density while it shows and back leaves it as it was, in every step
// the selected folder in view and as many rows filled as fit; and back at 192 the same picture.
TEST_F(ChooserTest, TheFolderTreeAtItsEndKeepsItsRowsThroughADensityChangeAndBack) {
  for (int i = 0; i < 40; ++i) fs::create_directories(fRoot / "many" / ((i < 10 ? "f0" : "f") + std::to_string(i)));
  fs::create_directories(fRoot / "many" / "f39" / "inner");
  const auto monitor = [&](int APPI) {
    return std::vector<TMonitorInfo>{TMonitorInfo{Rect(0, 0, 3840, 2160), Rect(0, 0, 3840, 2120), true, APPI}};
  };
  fBackend.SetMonitors(monitor(192));
  bool shown = false;
  fBackend.AddModalStep([&](TCustomForm& AForm) {
    shown = true;
    auto* tree = Part<TFolderTreeView>(AForm, u"Tree");
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(tree->Focused());
    TKeyInjector::KeyStroke(VK_END);
    ASSERT_NE(tree->Selected(), nullptr);
    const int rows = static_cast<int>(tree->VisibleNodes().size());
    ASSERT_GT(rows, tree->VisibleRowCount()) << "the tree scrolls";
    ASSERT_EQ(tree->Selected(), tree->VisibleNodes().back());
    ASSERT_EQ(tree->TopIndex(), rows - tree->VisibleRowCount()) << "scrolled to its end";
    const int top = tree->TopIndex();
    TTreeNode* selected = tree->Selected();
    const std::vector<std::uint32_t> before = BoxPixels(AForm, *tree, Picture("kx-plain-tree-end-192.png"));
    const auto inView = [&] {
      const TRect row = selected->DisplayRect(false);
      return row.Top >= 0 && row.Bottom <= tree->ClientHeight();
    };
    for (int ppi : {144, 96, 120}) {
      SCOPED_TRACE(ppi);
      for (int trip = 1; trip <= 2; ++trip) {
        SCOPED_TRACE(trip);
        fBackend.ChangeMonitors(monitor(ppi));
        ASSERT_EQ(AForm.PixelsPerInch(), ppi);
        EXPECT_EQ(tree->Selected(), selected);
        EXPECT_TRUE(inView()) << "the selected folder out of view at " << ppi;
        EXPECT_EQ(tree->TopIndex(), rows - tree->VisibleRowCount()) << "rows left blank or hidden at the end";
        fBackend.ChangeMonitors(monitor(192));
        EXPECT_EQ(tree->TopIndex(), top);
        EXPECT_TRUE(inView());
        EXPECT_EQ(before, BoxPixels(AForm, *tree, Picture("kx-plain-tree-end-back.png")))
            << "the tree back at 192 is not as it was";
      }
    }
    AForm.SetModalResult(mrCancel);
  });
  std::vector<String> files;
  ShowPlainFileDialog(FolderRequest(Path("many/f39")), files);
  EXPECT_TRUE(shown);
}

// An application may give its default font in its screen's pixels (the module does, for the
// density the screen has when it starts). The platform's dialogs are laid out at 96 and scale with
// their form: at every density each part's text is as large as a label of a dialog of the
// application's own (its font given at 96) in the same face, so the density's scale once; the
// tree's glyphs and boxes grow with it, and a path that fits the chooser's field at 96 fits it at
// every density.
TEST_F(ChooserTest, ThePlainDialogsTextScalesOnceAsTheApplicationsOwn) {
  enum TDialog : std::uint8_t { Folder, Save, Open, Box };
  const struct {
    const char* Name;
    TDialog Dialog;
  } dialogs[] = {{"folder chooser", Folder}, {"save chooser", Save}, {"open chooser", Open}, {"message box", Box}};
  const String sample = u"Zvoľte príslušný adresár:";
  const String path = u"/home/jana.novakova/Dokumenty/Banky/vypisy/orvan";
  struct TDefaultFontScope {
    ~TDefaultFontScope() { ResetDefaultFontData(); }
  } restore;
  int sampleAt96 = 0;
  for (int ppi : {96, 120, 144, 192}) {
    SCOPED_TRACE(ppi);
    fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 3840, 2160), Rect(0, 0, 3840, 2120), true, ppi}});
    TFontData screenFont = DefaultFontData();
    screenFont.Height = ScaleForDpi(-11, ppi);
    SetDefaultFontData(screenFont);
    // A label of the application's own dialog: its face given at 96, scaled with its form.
    std::unique_ptr<TForm> own(new TForm(Application()));
    own->Font().SetHeight(-11);
    auto* label = new TLabel(own.get());
    label->SetParent(own.get());
    label->SetCaption(sample);
    own->Show();
    ASSERT_EQ(own->PixelsPerInch(), ppi);
    const auto extent = [](TControl& AControl, StringView AText) {
      return TextMetrics().TextExtent(AControl.Font().Data(), AText);
    };
    const TSize expected = extent(*label, sample);
    if (ppi == 96) sampleAt96 = expected.cx;
    EXPECT_NEAR(expected.cx, sampleAt96 * ppi / 96.0, 1 + sampleAt96 * ppi / 96.0 * 0.05) << "the label scales once";
    own.reset();
    for (const auto& d : dialogs) {
      SCOPED_TRACE(d.Name);
      fBackend.AddModalStep([&](TCustomForm& AForm) {
        EXPECT_EQ(AForm.PixelsPerInch(), ppi);
        // Every part that shows text in its font: the labels, the tree, the file list, the fields
        // and the buttons (the icon's sign is drawn at the icon's size).
        std::string otherSize;
        for (int i = 0; i < AForm.ControlCount(); ++i) {
          TControl* part = AForm.Controls(i);
          if (part->GetName() == u"Icon") continue;
          const TSize shown = extent(*part, sample);
          if (shown.cx != expected.cx || shown.cy != expected.cy)
            otherSize += StringToUtf8(part->GetName() + u" “" + part->Caption() + u"” ") + std::to_string(shown.cx) +
                         "x" + std::to_string(shown.cy) + "; ";
        }
        EXPECT_TRUE(otherSize.empty()) << otherSize << "the label's " << expected.cx << "x" << expected.cy;
        if (d.Dialog != Box) {
          auto* edit = Part<TEdit>(AForm, u"PathEdit");
          edit->SetText(path);
          EXPECT_LE(extent(*edit, path).cx, edit->ClientWidth() - 2 - edit->LeftMargin() - edit->RightMargin())
              << "the path fits its field";
        }
        if (d.Dialog == Folder) {
          // The tree's folder glyphs and +/- boxes grow with the text: 16 and 9 pixels at 96.
          auto* tree = Part<TFolderTreeView>(AForm, u"Tree");
          EXPECT_NEAR(tree->Images()->Width(), 16 * ppi / 96.0, 1.0);
          auto context = TDeviceContext::Create(AForm.Width(), AForm.Height());
          AForm.PaintTo(context.get(), 0, 0);
          const TPoint origin = tree->ClientToScreen(Point(0, 0));
          // The selected folder has one inside: its box stands in the last indent before it.
          const TRect row = tree->Selected()->DisplayRect(false);
          const int column = tree->Selected()->Level() * tree->Indent();
          int left = column + tree->Indent();
          int right = -1;
          for (int y = row.Top; y < row.Bottom; ++y)
            for (int x = column; x < column + tree->Indent(); ++x)
              if (PixelToColor(context->Surface().RawPixel(origin.X - AForm.Left() + x, origin.Y - AForm.Top() + y)) ==
                  ColorToRGB(clBtnShadow)) {
                left = std::min(left, x);
                right = std::max(right, x);
              }
          EXPECT_NEAR(right + 1 - left, 9 * ppi / 96.0, 1.0) << "the selected folder's +/- box";
          if (ppi == 144) RenderFormToPng(AForm, Utf8ToString(Picture("kx-plain-folder-chooser-144.png")));
        }
        AForm.SetModalResult(mrCancel);
      });
      if (d.Dialog == Box) {
        ShowPlainMessageBox(0, sample, u"Select Folder", MB_OKCANCEL | MB_ICONEXCLAMATION, {});
      } else {
        TFileDialogRequest request = FolderRequest(Path("qb"));
        if (d.Dialog != Folder) request.Kind = d.Dialog == Save ? TFileDialogKind::Save : TFileDialogKind::Open;
        std::vector<String> files;
        ShowPlainFileDialog(request, files);
      }
      EXPECT_EQ(fBackend.PendingModalSteps(), 0u);
    }
  }
}

}  // namespace
}  // namespace kx::test
