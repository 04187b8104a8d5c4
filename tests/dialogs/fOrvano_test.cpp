#include "dialogs/fOrvano.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "DialogsTestSupport.h"
#include "platform/gfx/GfxTestSupport.h"
#include "controls/uImageListACe.h"
#include "platform/gfx/CustomStyles.h"
#include "platform/rtl/Streams.h"
#include "controls/uKCLComboBox.h"
#include "dialogs/uKxDirectoryEdit.h"
#include "platform/ui/Input.h"
#include "dialogs/uKxEdit.h"
#include "controls/uKCLLabel.h"
#include "controls/uKxButton.h"
#include "controls/uKxPageControl.h"
#include "controls/uKxPanel.h"
#include "core/KxCoreStartup.h"
#include "hbd/uHBDPropertiesDialogs.h"
#include "hbd/uOrvano.h"
#include "persist/KxPersistStartup.h"
#include "persist/uKxParameters.h"
#include "platform/ui/ModalResults.h"
#include "platform/ui/FolderTree.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

namespace kx::test::orvano_dialog {
namespace {

// The driver with its properties dialog, shown on the scripted offscreen loop.
class OrvanoPropertiesDialog : public DialogsTest {
 protected:
  void SetUp() override {
    InitializeKxCore();
    InitializeKxPersist();
    DialogsTest::SetUp();
    fInteractive = MakeRef<FakeInteractive>();
    SetApplicationContext(MakeRef<FakeContext>(fInteractive));
  }
  void TearDown() override {
    SetApplicationContext(nullptr);
    DialogsTest::TearDown();
    FinalizeKxPersist();
    FinalizeKxCore();
  }

  void Configure(TKxParameters& AParams) {
    const TBytes bytes = AParams.SaveToBytes();
    fDriver.InitDriverProperties(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  }
  // Settings with the export and import folders every transfer needs, which OK asks for.
  static TKxParameters& WithFolders(TKxParameters& AParams) {
    AParams.GetOrCreateParam(dtString, u"ExportPath")->SetAsString(u"/out/");
    AParams.GetOrCreateParam(dtString, u"ImportPath")->SetAsString(u"/in/");
    return AParams;
  }
  TBytes Blob() {
    TBytes bytes(static_cast<std::size_t>(fDriver.GetPropertiesSize()));
    fDriver.GetPropertiesData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return bytes;
  }
  // The next dialog: AStep acts on it.
  void OnDialog(std::function<void(TKxOrvanoPropertiesDialog&)> AStep) {
    fBackend.AddModalStep([AStep](TCustomForm& AForm) { AStep(dynamic_cast<TKxOrvanoPropertiesDialog&>(AForm)); });
  }

  Ref<FakeInteractive> fInteractive;
  TKxOrvanoHBDriver fDriver;
};

TEST_F(OrvanoPropertiesDialog, OkOnAnEmptyBlobWritesEveryKeyInOrder) {
  TKxParameters empty;
  Configure(empty);
  OnDialog([](TKxOrvanoPropertiesDialog& ADialog) {
    EXPECT_EQ(u"Orvano - nastavenie parametrov", ADialog.Caption());
    // An empty blob: empty edits, the keep action, the folder read-only, the optional parts hidden.
    for (TKCLCustButtonedEdit* edit : std::vector<TKCLCustButtonedEdit*>{ADialog.edExportPath, ADialog.edRunAfterExport, ADialog.edImportPath,
                           ADialog.edRunBeforeImport, ADialog.edStatementFileMoveToDirectory})
      EXPECT_EQ(u"", edit->Text());
    EXPECT_EQ(0, ADialog.cbStatementFileAfterProcess->ItemIndex());
    EXPECT_EQ((std::vector<String>{u"Ponechať v pôvodnej zložke", u"Presunúť do vybranej zložky", u"Zmazať"}),
              ADialog.cbStatementFileAfterProcess->Items());
    EXPECT_EQ(u"0", (*ADialog.cbStatementFileAfterProcess->Values())[0]);
    EXPECT_EQ(u"2", (*ADialog.cbStatementFileAfterProcess->Values())[2]);
    EXPECT_TRUE(ADialog.edStatementFileMoveToDirectory->ReadOnly());
    EXPECT_FALSE(ADialog.cbImportEncoding->Visible());
    EXPECT_FALSE(ADialog.lblExportEncoding->Visible());
    EXPECT_FALSE(ADialog.edDefaultImportFileName->Visible());
    EXPECT_FALSE(ADialog.tabSignature->TabVisible());
    ADialog.edExportPath->SetText(u" /out/ ");
    ADialog.edImportPath->SetText(u"/in/");
    ADialog.edRunBeforeImport->SetText(u"fetch %2");
    ADialog.btnOK->Click();
  });
  fDriver.EditProperties();
  TKxParameters saved;
  fDriver.LoadProperties(saved);
  std::vector<String> names;
  for (int i = 0; i < saved.Count(); ++i) names.push_back(saved.Params(i)->Name());
  EXPECT_EQ((std::vector<String>{u"RollComboEdits", u"SupportEncoding", u"ImportEncoding", u"ExportEncoding",
                                 u"SupportDefaultImportFileName", u"DefaultImportFileName", u"SupportExportSignature",
                                 u"StatementFileAfterProcess", u"StatementFileMoveToDirectory", u"ExportPath",
                                 u"RunAfterExport", u"ImportPath", u"RunBeforeImport"}),
            names);
  EXPECT_EQ(u" /out/ ", saved.ParamAsString(u"ExportPath", u"")) << "not trimmed";
  EXPECT_EQ(u"fetch %2", saved.ParamAsString(u"RunBeforeImport", u""));
  EXPECT_EQ(0, saved.ParamAsInteger(u"StatementFileAfterProcess", -1));
}

TEST_F(OrvanoPropertiesDialog, CancelKeepsTheBlob) {
  TKxParameters params;
  params.GetOrCreateParam(dtString, u"ExportPath")->SetAsString(u"/x/");
  params.GetOrCreateParam(dtString, u"Foreign")->SetAsString(u"kept");
  Configure(params);
  const TBytes before = Blob();
  OnDialog([](TKxOrvanoPropertiesDialog& ADialog) {
    EXPECT_EQ(u"/x/", ADialog.edExportPath->Text());
    ADialog.edExportPath->SetText(u"/changed/");
    ADialog.btnCancel->Click();
  });
  fDriver.EditProperties();
  EXPECT_EQ(before, Blob());
}

// The dialog opens with the focus on its first control in tab order, the page control.
TEST_F(OrvanoPropertiesDialog, OpensWithTheFocusOnItsFirstControlInTabOrder) {
  TWinControl* focused = nullptr;
  TWinControl* pages = nullptr;
  OnDialog([&](TKxOrvanoPropertiesDialog& ADialog) {
    pages = ADialog.pgcMain;
    focused = Screen()->ActiveControl();
    ADialog.btnCancel->Click();
  });
  fDriver.EditProperties();
  EXPECT_EQ(focused, pages);
}

// From there the arrow keys turn the pages (the dialog opens on the page it was left on).
TEST_F(OrvanoPropertiesDialog, TheArrowKeysTurnThePagesOfTheOpenedDialog) {
  int before = -1, afterRight = -1, afterLeft = -1;
  OnDialog([&](TKxOrvanoPropertiesDialog& ADialog) {
    ADialog.pgcMain->SetActivePageIndex(0);
    before = ADialog.pgcMain->ActivePageIndex();
    TKeyInjector::KeyStroke(VK_RIGHT);
    afterRight = ADialog.pgcMain->ActivePageIndex();
    TKeyInjector::KeyStroke(VK_LEFT);
    afterLeft = ADialog.pgcMain->ActivePageIndex();
    ADialog.btnCancel->Click();
  });
  fDriver.EditProperties();
  EXPECT_EQ(before, 0);
  EXPECT_EQ(afterRight, 1);
  EXPECT_EQ(afterLeft, 0);
}

TEST_F(OrvanoPropertiesDialog, MoveWithoutAFolderWarnsAndKeepsTheDialogOpen) {
  TKxParameters folders;
  Configure(WithFolders(folders));
  std::vector<bool> readOnly;
  OnDialog([&](TKxOrvanoPropertiesDialog& ADialog) {
    ADialog.cbStatementFileAfterProcess->SetItemIndex(1);
    ADialog.cbStatementFileAfterProcess->OnChange(ADialog.cbStatementFileAfterProcess);
    readOnly.push_back(ADialog.edStatementFileMoveToDirectory->ReadOnly());
    ADialog.btnOK->Click();
  });
  String warning;
  fBackend.AddModalStep([&](TCustomForm& ABox) {
    warning = ABox.Caption();
    ABox.SetModalResult(mrOk);
  });
  OnDialog([&](TKxOrvanoPropertiesDialog& ADialog) {
    EXPECT_TRUE(ADialog.Visible()) << "still open after the warning";
    EXPECT_EQ(1, ADialog.cbStatementFileAfterProcess->ItemIndex());
    ADialog.edStatementFileMoveToDirectory->SetText(u"/done");
    ADialog.btnOK->Click();
  });
  const std::size_t loops = fBackend.ModalLoops().size();
  fDriver.EditProperties();
  EXPECT_EQ((std::vector<bool>{false}), readOnly);
  EXPECT_EQ(u"Upozornenie", warning);
  EXPECT_EQ(0u, fBackend.PendingModalSteps());
  EXPECT_EQ(loops + 2, fBackend.ModalLoops().size()) << "one loop, and one of the warning box";
  TKxParameters saved;
  fDriver.LoadProperties(saved);
  EXPECT_EQ(1, saved.ParamAsInteger(u"StatementFileAfterProcess", -1));
  EXPECT_EQ(u"/done", saved.ParamAsString(u"StatementFileMoveToDirectory", u""));
}

// The warning of a move without its folder, reached by keys alone: OK by Enter, or by Alt+O as a
// keyboard sends it (the warning comes up between the presses and the releases); the warning
// closed by Enter or by a click on its OK. What is typed next lands in the folder field the dialog
// focused, with nothing of Alt left held.
TEST_F(OrvanoPropertiesDialog, AfterTheMoveWarningTheKeysTypedReachTheFolderField) {
  for (const bool chord : {false, true}) {
    SCOPED_TRACE(chord ? "Alt+O, a click" : "Enter, Enter");
    TKxParameters folders;
    Configure(WithFolders(folders));
    OnDialog([&](TKxOrvanoPropertiesDialog&) {
      for (const std::uint16_t key : {VK_TAB, VK_TAB, VK_TAB, VK_DOWN}) TKeyInjector::KeyStroke(key);
      if (chord) {
        TKeyInjector::KeyDown(VK_MENU);
        TKeyInjector::KeyDown('O');
        TKeyInjector::Char(u'o');
      } else {
        TKeyInjector::KeyStroke(VK_RETURN);
      }
    });
    fBackend.AddModalStep([&](TCustomForm& ABox) {
      EXPECT_EQ(u"Upozornenie", ABox.Caption());
      if (chord) {
        TKeyInjector::KeyUp('O');
        TKeyInjector::KeyUp(VK_MENU);
        auto* ok = dynamic_cast<TWinControl*>(ABox.FindComponent(u"btn0"));
        ASSERT_NE(ok, nullptr);
        TMouseInjector::Click(ok->ClientToScreen(Point(5, 5)));
      } else {
        TKeyInjector::KeyStroke(VK_RETURN);
      }
      EXPECT_EQ(ABox.ModalResult(), mrOk);
    });
    OnDialog([&](TKxOrvanoPropertiesDialog& ADialog) {
      EXPECT_EQ(GetFocus(), ADialog.edStatementFileMoveToDirectory->Handle());
      TKeyInjector::TypeText(u"/done");
      TKeyInjector::KeyStroke(VK_RETURN);
    });
    fDriver.EditProperties();
    EXPECT_EQ(0u, fBackend.PendingModalSteps());
    TKxParameters saved;
    fDriver.LoadProperties(saved);
    EXPECT_EQ(1, saved.ParamAsInteger(u"StatementFileAfterProcess", -1));
    EXPECT_EQ(u"/done", saved.ParamAsString(u"StatementFileMoveToDirectory", u""));
  }
}

// White at 180 of 255 over each channel of ABeneath, give or take the rounding.
bool IsVeiled(std::uint32_t ABeneath, std::uint32_t APixel) {
  for (int shift : {0, 8, 16}) {
    const int expected = (255 * 180 + static_cast<int>((ABeneath >> shift) & 0xFF) * 75 + 127) / 255;
    if (std::abs(static_cast<int>((APixel >> shift) & 0xFF) - expected) > 2) return false;
  }
  return true;
}

// While a box is shown over the dialog, the folder button's glyph lies beneath the veil with the
// rest of the dialog, also when it paints again (as it does when the pointer leaves it); the
// veil goes with the box and the glyph shows as before.
TEST_F(OrvanoPropertiesDialog, TheFolderButtonStaysBeneathTheVeilOfABoxOverTheDialog) {
  TKxParameters folders;
  Configure(WithFolders(folders));
  TSurfaceRef before;
  TRect glyphArea;
  const auto surface = [this](TCustomForm& AForm) { return fBackend.WindowContext(AForm.Handle()); };
  OnDialog([&](TKxOrvanoPropertiesDialog& ADialog) {
    ADialog.pgcMain->SetActivePage(ADialog.tabImport);
    ADialog.cbStatementFileAfterProcess->SetItemIndex(1);
    ADialog.cbStatementFileAfterProcess->OnChange(ADialog.cbStatementFileAfterProcess);
    Application()->ProcessMessages();
    TControl* glyph = ADialog.edStatementFileMoveToDirectory->Button()->Glyph();
    ASSERT_TRUE(glyph->Visible());
    const TPoint at = glyph->ClientOrigin();
    glyphArea = Bounds(at.X - ADialog.Left(), at.Y - ADialog.Top(), glyph->Width(), glyph->Height());
    before = surface(ADialog)->Surface().Clone();
    ADialog.btnOK->Click();
  });
  int veiled = 0, unveiled = 0;
  fBackend.AddModalStep([&](TCustomForm& ABox) {
    TCustomForm* dialog = nullptr;
    for (int i = 0; i < Screen()->FormCount(); ++i)
      if (auto* form = dynamic_cast<TKxOrvanoPropertiesDialog*>(Screen()->Forms(i))) dialog = form;
    ASSERT_NE(dialog, nullptr);
    auto* properties = static_cast<TKxOrvanoPropertiesDialog*>(dialog);
    properties->edStatementFileMoveToDirectory->Button()->Glyph()->Invalidate();
    Application()->ProcessMessages();
    const TSurfaceRef& shown = surface(*dialog)->Surface();
    for (int y = glyphArea.Top; y < glyphArea.Bottom; ++y)
      for (int x = glyphArea.Left; x < glyphArea.Right; ++x)
        ++(IsVeiled(before.RawPixel(x, y), shown.RawPixel(x, y)) ? veiled : unveiled);
    ABox.SetModalResult(mrOk);
  });
  int same = 0, changed = 0;
  OnDialog([&](TKxOrvanoPropertiesDialog& ADialog) {
    Application()->ProcessMessages();
    const TSurfaceRef& shown = surface(ADialog)->Surface();
    for (int y = glyphArea.Top; y < glyphArea.Bottom; ++y)
      for (int x = glyphArea.Left; x < glyphArea.Right; ++x)
        ++(before.RawPixel(x, y) == shown.RawPixel(x, y) ? same : changed);
    ADialog.edStatementFileMoveToDirectory->SetText(u"/done");
    ADialog.btnOK->Click();
  });
  fDriver.EditProperties();
  EXPECT_EQ(0u, fBackend.PendingModalSteps());
  EXPECT_GT(veiled, 0);
  EXPECT_EQ(unveiled, 0) << "pixels of the glyph over the veil";
  EXPECT_GT(same, 0);
  EXPECT_EQ(changed, 0) << "pixels of the glyph changed after the box";
}

TEST_F(OrvanoPropertiesDialog, TheDefaultButtonResetsWithoutClosing) {
  TKxParameters params;
  for (StringView key : {u"ExportPath", u"RunAfterExport", u"ImportPath", u"RunBeforeImport",
                         u"StatementFileMoveToDirectory"})
    params.GetOrCreateParam(dtString, key)->SetAsString(u"/set");
  params.GetOrCreateParam(dtInteger, u"StatementFileAfterProcess")->SetAsInteger(2);
  Configure(params);
  OnDialog([](TKxOrvanoPropertiesDialog& ADialog) {
    EXPECT_EQ(2, ADialog.cbStatementFileAfterProcess->ItemIndex());
    EXPECT_EQ(u"/set", ADialog.edRunAfterExport->Text());
    const char* keep = std::getenv("KX_RENDER_KEEP");
    const std::string file = (keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) /
                             "kx-dialogs-orvano-properties.png";
    RenderFormToPng(ADialog, String(file.begin(), file.end()));
    ADialog.pgcMain->SetActivePage(ADialog.tabExport);
    const std::string file2 = (keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) /
                              "kx-dialogs-orvano-properties-export.png";
    RenderFormToPng(ADialog, String(file2.begin(), file2.end()));
    ADialog.btnDefault->Click();
    EXPECT_EQ(0, ADialog.ModalResult()) << "not closing";
    for (TKCLCustButtonedEdit* edit : std::vector<TKCLCustButtonedEdit*>{ADialog.edExportPath, ADialog.edRunAfterExport, ADialog.edImportPath,
                           ADialog.edRunBeforeImport, ADialog.edStatementFileMoveToDirectory})
      EXPECT_EQ(u"", edit->Text());
    EXPECT_EQ(0, ADialog.cbStatementFileAfterProcess->ItemIndex());
    EXPECT_TRUE(ADialog.edStatementFileMoveToDirectory->ReadOnly());
    ADialog.btnOK->Click();
  });
  // The defaults are saved as they are: an empty folder is a direction not used, which its
  // transfer tells when it runs.
  fDriver.EditProperties();
  EXPECT_EQ(0u, fBackend.PendingModalSteps());
  TKxParameters saved;
  fDriver.LoadProperties(saved);
  EXPECT_EQ(u"", saved.ParamAsString(u"ExportPath", u"x"));
  EXPECT_EQ(u"", saved.ParamAsString(u"ImportPath", u"x"));
  EXPECT_EQ(u"", saved.ParamAsString(u"RunAfterExport", u"x"));
  EXPECT_EQ(0, saved.ParamAsInteger(u"StatementFileAfterProcess", -1));
}

// Cut to a work area lower than it was designed for (560 pixels at 192 pixels per inch), the
// dialog's pages scroll: each field, reached by Tab, shows whole in its page, above the buttons'
// bar and on the screen, and a click on it where it shows gives it the keyboard; the page scrolls
// under the wheel.
TEST_F(OrvanoPropertiesDialog, CutToAShortWorkAreaEachFieldIsReachedAndThePageScrollsUnderTheWheel) {
  fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 1024, 560), Rect(0, 0, 1024, 560), true, 192}});
  TKxParameters params;
  WithFolders(params).GetOrCreateParam(dtInteger, u"StatementFileAfterProcess")->SetAsInteger(1);
  Configure(params);
  int fields = 0;
  OnDialog([&](TKxOrvanoPropertiesDialog& ADialog) {
    EXPECT_LE(ADialog.Top() + ADialog.Height(), 560) << "not cut to the work area";
    // A control's whole box, its frame included, and a control's client area, on the screen.
    const auto boxOf = [](TControl* AControl) {
      const TPoint at = AControl->Parent()->ClientToScreen(Point(AControl->Left(), AControl->Top()));
      return Bounds(at.X, at.Y, AControl->Width(), AControl->Height());
    };
    const auto clientOf = [](TWinControl* AControl) {
      const TPoint at = AControl->ClientToScreen(Point(0, 0));
      return Bounds(at.X, at.Y, AControl->ClientWidth(), AControl->ClientHeight());
    };
    const TRect bar = boxOf(ADialog.pnBottom);
    const struct {
      TKxTabSheet* Page;
      std::vector<TWinControl*> Fields;
    } pages[] = {
        {ADialog.tabExport, {ADialog.edExportPath, ADialog.edRunAfterExport}},
        {ADialog.tabImport,
         {ADialog.edImportPath, ADialog.edRunBeforeImport, ADialog.cbStatementFileAfterProcess,
          ADialog.edStatementFileMoveToDirectory}},
    };
    for (const auto& page : pages) {
      ADialog.pgcMain->SetActivePage(page.Page);
      ADialog.pgcMain->SetFocus();
      for (TWinControl* field : page.Fields) {
        SCOPED_TRACE(StringToUtf8(field->ClassName()) + " at " + std::to_string(field->Top()));
        TKeyInjector::KeyStroke(VK_TAB);
        EXPECT_EQ(ADialog.ActiveControl(), field) << "not reached by Tab";
        // Where it shows: within the page's visible part (the control it scrolls in).
        TWinControl* view = field->Parent()->Parent();
        const TRect shown = clientOf(view);
        const TRect at = boxOf(field);
        EXPECT_GE(at.Top, shown.Top);
        EXPECT_LE(at.Bottom, shown.Bottom) << "below the page's visible part";
        EXPECT_LE(at.Bottom, bar.Top) << "under the buttons' bar";
        EXPECT_LE(at.Bottom, 560);
        // Clicked where it shows, from elsewhere.
        ADialog.pgcMain->SetFocus();
        TMouseInjector::Click(Point((at.Left + at.Right) / 2, (at.Top + at.Bottom) / 2));
        EXPECT_EQ(ADialog.ActiveControl(), field) << "a click did not reach it";
        if (field == ADialog.cbStatementFileAfterProcess) TKeyInjector::KeyStroke(VK_ESCAPE);
        ++fields;
        // Back where the Tabs left it.
        field->SetFocus();
      }
    }
    // The page that scrolls answers the wheel over it and over its bar, three lines a notch, the
    // keyboard staying in its field; each row starts with the page scrolled half way.
    ADialog.pgcMain->SetActivePage(ADialog.tabImport);
    ADialog.edImportPath->SetFocus();
    auto* page = dynamic_cast<TScrollBox*>(ADialog.pnImport->Parent());
    ASSERT_NE(page, nullptr);
    TControlScrollBar& pageBar = page->VertScrollBar();
    ASSERT_TRUE(pageBar.IsScrollBarVisible()) << "the page does not scroll";
    const int last = pageBar.Range() - page->ClientHeight();
    const int middle = page->ClientHeight() / 2;
    const struct {
      const char* Name;
      TPoint At;
      int Delta;
      int Moved;
    } wheels[] = {
        {"down over the page", page->ClientToScreen(Point(5, middle)), -120, 3 * pageBar.Increment},
        {"up over the page", page->ClientToScreen(Point(5, middle)), 120, -3 * pageBar.Increment},
        {"down over its bar", page->ClientToScreen(Point(page->ClientWidth() + 3, middle)), -120, 3 * pageBar.Increment},
        {"up over its bar", page->ClientToScreen(Point(page->ClientWidth() + 3, middle)), 120, -3 * pageBar.Increment},
    };
    for (const auto& wheel : wheels) {
      SCOPED_TRACE(wheel.Name);
      pageBar.SetPosition(last / 2);
      const int before = pageBar.Position();
      TMouseInjector::Wheel(wheel.Delta, wheel.At);
      EXPECT_EQ(pageBar.Position(), std::clamp(before + wheel.Moved, 0, last));
      EXPECT_EQ(ADialog.ActiveControl(), ADialog.edImportPath);
    }
    ADialog.btnCancel->Click();
  });
  fDriver.EditProperties();
  EXPECT_EQ(fields, 6);
  EXPECT_EQ(0u, fBackend.PendingModalSteps());
}

// The pages' fixed layouts were made for the dialog face's widths: at both densities every label
// ends before the control beside it and within its page, and the default button's caption fits.
// Both pages are painted (KX_RENDER_KEEP keeps the pictures).
TEST_F(OrvanoPropertiesDialog, TheLabelsEndBeforeTheirControlsAtBothDensities) {
  for (int ppi : {96, 144}) {
    SCOPED_TRACE(ppi);
    SetPixelsPerInch(ppi);
    Configure(*std::make_unique<TKxParameters>());
    OnDialog([ppi](TKxOrvanoPropertiesDialog& ADialog) {
      for (TKxTabSheet* page : {ADialog.tabImport, ADialog.tabExport}) {
        ADialog.pgcMain->SetActivePage(page);
        TWinControl* panel = page == ADialog.tabImport ? static_cast<TWinControl*>(ADialog.pnImport)
                                                       : static_cast<TWinControl*>(ADialog.pnExport);
        int labels = 0, besides = 0;
        for (int i = 0; i < panel->ControlCount(); ++i) {
          auto* label = dynamic_cast<TKCLLabel*>(panel->Controls(i));
          if (label == nullptr || !label->Visible()) continue;
          ++labels;
          SCOPED_TRACE(StringToUtf8(label->Caption()));
          const TRect text = label->BoundsRect();
          EXPECT_GT(text.Width(), 0);
          EXPECT_LE(text.Right, panel->ClientWidth());
          for (int j = 0; j < panel->ControlCount(); ++j) {
            TControl* control = panel->Controls(j);
            if (control == label || !control->Visible() || dynamic_cast<TKCLLabel*>(control) != nullptr) continue;
            const TRect box = control->BoundsRect();
            const bool beside = box.Left > text.Left && box.Top < text.Bottom && text.Top < box.Bottom;
            if (!beside) continue;
            ++besides;
            EXPECT_LT(text.Right, box.Left) << StringToUtf8(control->GetName());
          }
        }
        // The import page: two labels above their edits, "Súbor výpisu po spracovaní:" beside its
        // combo box, the move folder's label above its edit; the export page: two above theirs.
        EXPECT_EQ(labels, page == ADialog.tabImport ? 4 : 2);
        EXPECT_EQ(besides, page == ADialog.tabImport ? 1 : 0);
        const char* keep = std::getenv("KX_RENDER_KEEP");
        const std::string file =
            (keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) /
            ("kx-dialogs-orvano-labels-" + std::string(page == ADialog.tabImport ? "import-" : "export-") +
             std::to_string(ppi) + ".png");
        RenderFormToPng(ADialog, String(file.begin(), file.end()));
      }
      TBitmap measure(1, 1);
      measure.Canvas().Font().Assign(&ADialog.btnDefault->Font());
      EXPECT_LT(measure.Canvas().TextWidth(u"Východiskové"), ADialog.btnDefault->Width() - 4);
      ADialog.btnCancel->Click();
    });
    fDriver.EditProperties();
  }
}

// The export folder's button opens the folder chooser where the field's folder is; Escape changes
// nothing; a typed folder that does not exist is refused with a message; a folder picked with the
// mouse and taken with Enter goes into the field and, on OK, into the blob.
TEST_F(OrvanoPropertiesDialog, TheFolderButtonPicksAFolderFromWhereTheFieldIs) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kx-orvano-folders-" + std::to_string(getpid()));
  fs::create_directories(dir / "in");
  fs::create_directories(dir / "out");
  const String out = Utf8ToString((dir / "out").string()) + u"/";
  const String in = Utf8ToString((dir / "in").string());
  TKxParameters params;
  params.GetOrCreateParam(dtString, u"ExportPath")->SetAsString(out);
  params.GetOrCreateParam(dtString, u"ImportPath")->SetAsString(u"/in/");
  Configure(params);
  fBackend.SetPlainFileDialogs(true);
  // The chooser speaks the desktop's language: English here.
  const char* all = std::getenv("LC_ALL");
  const std::string savedAll = all != nullptr ? all : "";
  setenv("LC_ALL", "C.UTF-8", 1);
  const auto clickButton = [](TKCLCustButtonedEdit* AEdit) {
    TControl* glyph = AEdit->Button()->Glyph();
    TMouseInjector::Click(glyph->ClientToScreen(Point(glyph->Width() / 2, glyph->Height() / 2)));
  };
  std::vector<String> starts, fields;
  OnDialog([&](TKxOrvanoPropertiesDialog& ADialog) {
    ADialog.pgcMain->SetActivePage(ADialog.tabExport);
    fBackend.AddModalStep([&](TCustomForm& AChooser) {
      starts.push_back(dynamic_cast<TFolderTreeView*>(AChooser.FindComponent(u"Tree"))->SelectedPath());
      TKeyInjector::KeyStroke(VK_UP);
      TKeyInjector::KeyStroke(VK_ESCAPE);
    });
    clickButton(ADialog.edExportPath);
    fields.push_back(ADialog.edExportPath->Text());
    fBackend.AddModalStep([&](TCustomForm& AChooser) {
      auto* tree = dynamic_cast<TFolderTreeView*>(AChooser.FindComponent(u"Tree"));
      auto* edit = dynamic_cast<TEdit*>(AChooser.FindComponent(u"PathEdit"));
      starts.push_back(tree->SelectedPath());
      TMouseInjector::Click(edit->ClientToScreen(Point(5, 5)));
      TKeyInjector::KeyStroke(VK_END);
      TKeyInjector::TypeText(u"-missing");
      TKeyInjector::KeyStroke(VK_RETURN);
      EXPECT_EQ(AChooser.ModalResult(), mrNone);
      TTreeNode* node = tree->Selected()->Parent();
      for (int i = 0; i < node->Count(); ++i)
        if (node->Item(i)->Text() == u"in") node = node->Item(i);
      const TRect row = node->DisplayRect(true);
      TMouseInjector::Click(tree->ClientToScreen(Point(row.Left + 8, (row.Top + row.Bottom) / 2)));
      TKeyInjector::KeyStroke(VK_RETURN);
    });
    clickButton(ADialog.edExportPath);
    fields.push_back(ADialog.edExportPath->Text());
    ADialog.btnOK->Click();
  });
  fDriver.EditProperties();
  fs::remove_all(dir);
  if (all != nullptr)
    setenv("LC_ALL", savedAll.c_str(), 1);
  else
    unsetenv("LC_ALL");
  const String outFolder = out.substr(0, out.size() - 1);
  EXPECT_EQ(starts, (std::vector<String>{outFolder, outFolder}));
  EXPECT_EQ(fields, (std::vector<String>{out, in}));
  ASSERT_EQ(fBackend.MessageBoxCalls().size(), 1u);
  EXPECT_EQ(fBackend.MessageBoxCalls()[0].Text, u"The folder “" + outFolder + u"-missing” does not exist.");
  TKxParameters saved;
  fDriver.LoadProperties(saved);
  EXPECT_EQ(in, saved.ParamAsString(u"ExportPath", u""));
}

// A folder whose name is not UTF-8 text (an old Latin-2 "Výpisy") picked with the export folder's
// button: OK in the chooser is refused with a box that names it, Escape leaves the chooser, and the
// field and, on OK, the blob keep the folder they had.
TEST_F(OrvanoPropertiesDialog, AFolderNameThatIsNotUtf8IsRefusedAndTheEarlierFolderStays) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kx-orvano-latin2-" + std::to_string(getpid()));
  fs::create_directories(dir / "out");
  fs::create_directories(dir / "V\xfdpisy");
  const String out = Utf8ToString((dir / "out").string()) + u"/";
  TKxParameters params;
  params.GetOrCreateParam(dtString, u"ExportPath")->SetAsString(out);
  params.GetOrCreateParam(dtString, u"ImportPath")->SetAsString(u"/in/");
  Configure(params);
  fBackend.SetPlainFileDialogs(true);
  const char* all = std::getenv("LC_ALL");
  const std::string savedAll = all != nullptr ? all : "";
  setenv("LC_ALL", "C.UTF-8", 1);
  String field;
  OnDialog([&](TKxOrvanoPropertiesDialog& ADialog) {
    ADialog.pgcMain->SetActivePage(ADialog.tabExport);
    fBackend.AddModalStep([&](TCustomForm& AChooser) {
      auto* tree = dynamic_cast<TFolderTreeView*>(AChooser.FindComponent(u"Tree"));
      ASSERT_NE(tree, nullptr);
      TTreeNode* parent = tree->Selected()->Parent();
      TTreeNode* node = nullptr;
      for (int i = 0; i < parent->Count() && node == nullptr; ++i)
        if (tree->PathBytes(parent->Item(i)) == (dir / "V\xfdpisy").string()) node = parent->Item(i);
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->Text(), u"V\\xFDpisy");
      const TRect row = node->DisplayRect(true);
      TMouseInjector::Click(tree->ClientToScreen(Point(row.Left + 8, (row.Top + row.Bottom) / 2)));
      TControl* ok = dynamic_cast<TControl*>(AChooser.FindComponent(u"OkButton"));
      TMouseInjector::Click(ok->ClientToScreen(Point(ok->Width() / 2, ok->Height() / 2)));
      EXPECT_EQ(AChooser.ModalResult(), mrNone);
      TKeyInjector::KeyStroke(VK_ESCAPE);
    });
    TControl* glyph = ADialog.edExportPath->Button()->Glyph();
    TMouseInjector::Click(glyph->ClientToScreen(Point(glyph->Width() / 2, glyph->Height() / 2)));
    field = ADialog.edExportPath->Text();
    ADialog.btnOK->Click();
  });
  fDriver.EditProperties();
  fs::remove_all(dir);
  if (all != nullptr)
    setenv("LC_ALL", savedAll.c_str(), 1);
  else
    unsetenv("LC_ALL");
  EXPECT_EQ(0u, fBackend.PendingModalSteps());
  ASSERT_EQ(fBackend.MessageBoxCalls().size(), 1u);
  EXPECT_EQ(fBackend.MessageBoxCalls()[0].Text,
            u"The name of the folder “" + Utf8ToString(dir.string()) +
                u"/V\\xFDpisy” is not valid UTF-8 text, so it cannot be kept.\r\nBytes that are not UTF-8 are shown as \\xNN.");
  EXPECT_EQ(field, out);
  TKxParameters saved;
  fDriver.LoadProperties(saved);
  EXPECT_EQ(out, saved.ParamAsString(u"ExportPath", u""));
}

// The glyphs of the folder buttons and the drop-down arrow come from the module's image lists:
// at densities that have no strip of their own (120, 168, 216), and at 144 and 192 reached while
// the dialog is open after a start at 96, no pixel of the dialog shows the strips' transparent
// colour or a blend of it. Each page is painted ("kx-dialogs-orvano-glyphs-*.png").
TEST_F(OrvanoPropertiesDialog, NoGlyphShowsTheStripsTransparentColourAtAnyDensity) {
  // The maker's style, as the module shows its dialogs.
  auto styles = MakeRef<DialogsStyleManager>();
  static const char kStyle[] = "[Style]\r\nName=Maker test\r\n[SystemColors]\r\nclBtnFace=$00F0F0F0\r\n";
  TCustomStyle style;
  TBytesStream stream(TBytes(kStyle, kStyle + sizeof kStyle - 1));
  style.LoadFromStream(stream);
  TStyleManager::SetStyle(&style);
  const struct {
    int start;
    int shown;
  } cases[] = {{120, 120}, {168, 168}, {216, 216}, {96, 144}, {96, 192}};
  for (const auto& c : cases) {
    const std::string name = std::to_string(c.start) + (c.shown != c.start ? "-to-" + std::to_string(c.shown) : "");
    SCOPED_TRACE(name);
    SetPixelsPerInch(c.start);
    // The lists filled anew, as at a start at that density.
    auto registry = MakeRef<TKxImageListACe>();
    auto context = MakeRef<ImageListContext>(fInteractive, static_cast<IKxImageListACe*>(registry.get()),
                                             static_cast<IKxTollanStyleManagerACe*>(styles.get()));
    SetApplicationContext(context);
    registry->Init(Ref<IKxApplicationContext>(context.get()));
    Configure(*std::make_unique<TKxParameters>());
    int glyphs = 0;
    OnDialog([&](TKxOrvanoPropertiesDialog& ADialog) {
      if (c.shown != c.start) {
        // The first look at the start's density fills the lists as a start there does.
        RenderFormToPng(ADialog, Utf8ToString(::testing::TempDir() + "kx-dialogs-orvano-glyphs-first.png"));
        fBackend.ChangeMonitors({TMonitorInfo{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1040), true, c.shown}});
      }
      EXPECT_EQ(ADialog.PixelsPerInch(), c.shown);
      ADialog.edStatementFileMoveToDirectory->SetReadOnly(false);
      for (TKxTabSheet* page : {ADialog.tabImport, ADialog.tabExport}) {
        ADialog.pgcMain->SetActivePage(page);
        const char* keep = std::getenv("KX_RENDER_KEEP");
        const std::string file =
            (keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir())) /
            ("kx-dialogs-orvano-glyphs-" + name + (page == ADialog.tabImport ? "-import" : "-export") + ".png");
        RenderFormToPng(ADialog, String(file.begin(), file.end()));
        const TSurfaceRef shown(cairo_image_surface_create_from_png(file.c_str()));
        const TFuchsiaFind found = FindFuchsia(shown);
        EXPECT_EQ(found.Count, 0) << "at " << found.Where << "in " << file;
      }
      for (TKCLCustButtonedEdit* edit : std::vector<TKCLCustButtonedEdit*>{ADialog.edExportPath, ADialog.edImportPath,
                                                                          ADialog.edStatementFileMoveToDirectory})
        glyphs += edit->Images() != nullptr ? 1 : 0;
      ADialog.btnCancel->Click();
    });
    fDriver.EditProperties();
    EXPECT_EQ(glyphs, 3) << "the folder buttons show the lists' images";
    registry->Dispose();
  }
  TStyleManager::Reset();
}

// A driver's dialog that offers a default import file name.
class DefaultFileSettings : public TKxCustomHBPropertiesDialogSettings {
 public:
  bool SupportDefaultImportFileName() const override { return true; }
};

TEST_F(OrvanoPropertiesDialog, ADefaultFileWithoutExtensionIsKeptOnlyWhenTheUserSaysYes) {
  struct Case {
    const char* what;
    String name;
    int answer;  // the box's modal result; 0: no box expected
    bool accepted;
  } cases[] = {
      {"with extension", u"vypis.xml", 0, true},
      {"empty", u"  ", 0, true},
      {"no extension, yes", u"vypis", mrYes, true},
      {"no extension, no", u"vypis", mrNo, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DefaultFileSettings settings;
    TKxCustomHBPropertiesDialog dialog(nullptr, settings);
    EXPECT_TRUE(dialog.edDefaultImportFileName->Visible());
    EXPECT_EQ(dialog.lblDefaultImportFileName->Hint(), dialog.edDefaultImportFileName->Hint());
    dialog.edDefaultImportFileName->SetText(c.name);
    std::vector<String> boxes;
    if (c.answer != 0)
      fBackend.AddModalStep([&](TCustomForm& ABox) {
        boxes.push_back(ABox.Caption());
        ABox.SetModalResult(c.answer);
      });
    EXPECT_EQ(c.accepted, dialog.Validate());
    EXPECT_EQ(c.answer != 0 ? std::vector<String>{u"Upozornenie"} : std::vector<String>{}, boxes);
    EXPECT_EQ(c.name, settings.DefaultImportFileName);
  }
}

}  // namespace
}  // namespace kx::test::orvano_dialog

