// Every dialog a user of the module meets, shown on a screen of 96, 144 and 192 pixels per inch
// with the framework started on that screen (as on a desktop that sets its density before the
// module loads), laid out as at 96, larger: each control inside its parent's client area, no two
// visible siblings over each other, the form, its buttons and its text scaled by the ratio of the
// densities. The pictures go to KX_RENDER_KEEP (else the test's temporary folder).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "BizGridsTestSupport.h"
#include "bizgrids/KxBizGridsStartup.h"
#include "controls/StyledControlsTest.h"
#include "controls/fChoice.h"
#include "controls/uImageListACe.h"
#include "controls/uKCLButton.h"
#include "controls/uKCLEdit.h"
#include "controls/uVclPageControl.h"
#include "controls/uKxPageControl.h"
#include "core/KxInterfacedObjects.h"
#include "dialogs/KxDialogsStartup.h"
#include "dialogs/fConfirm.h"
#include "dialogs/fFileSelectionDialog.h"
#include "dialogs/fInput.h"
#include "dialogs/fOrvano.h"
#include "dialogs/fWaitWin.h"
#include "dialogs/uKCLMessageBoxForm.h"
#include "dialogs/uWaitWin.h"
#include "hbd/uOrvano.h"
#include "persist/KxPersistStartup.h"
#include "persist/uKxParameters.h"
#include "platform/gfx/ImgList.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ModalResults.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/ui/StdCtrls.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

// What the checker knows of one control, found again at another density by its place in the tree.
struct ControlFacts {
  String name;
  String className;
  TRect bounds;
  int fontHeight = 0;
  bool button = false;
  // A page control's tab strip (its pages' top) and an edit's image button: text and glyphs.
  int tabStrip = 0;
  bool glyph = false;
  // An image control's picture.
  int pictureWidth = 0;
};

struct FormFacts {
  TSize client;
  TSize outer;
  int captionHeight = 0;
  std::map<std::string, ControlFacts> controls;
};

// Whether a control's box reaches outside its parent's client area by the dialog's design.
using TReachesOut = std::function<bool(const TControl&)>;

std::string TreePath(const std::string& AParent, int AIndex) { return AParent + "/" + std::to_string(AIndex); }

// Walks the visible tree: each control inside its parent's client area, no two visible siblings
// over each other; collects the facts the densities are compared by.
void CheckTree(TWinControl& AParent, const std::string& APath, FormFacts& AFacts, const TReachesOut& AReachesOut) {
  const TRect client = Rect(0, 0, AParent.ClientWidth(), AParent.ClientHeight());
  std::vector<TControl*> shown;
  for (int i = 0; i < AParent.ControlCount(); ++i) {
    TControl* control = AParent.Controls(i);
    if (!control->Visible()) continue;
    const std::string path = TreePath(APath, i);
    const TRect box = control->BoundsRect();
    SCOPED_TRACE(path + " " + StringToUtf8(control->ClassName()) + " " + StringToUtf8(control->GetName()));
    if (box.Width() > 0 && box.Height() > 0) {
      if (!AReachesOut || !AReachesOut(*control)) {
        EXPECT_GE(box.Left, client.Left) << "outside its parent " << StringToUtf8(AParent.GetName());
        EXPECT_GE(box.Top, client.Top) << "outside its parent " << StringToUtf8(AParent.GetName());
        EXPECT_LE(box.Right, client.Right) << "outside its parent " << StringToUtf8(AParent.GetName());
        EXPECT_LE(box.Bottom, client.Bottom) << "outside its parent " << StringToUtf8(AParent.GetName());
      }
      for (TControl* other : shown) {
        const TRect o = other->BoundsRect();
        const bool overlap = box.Left < o.Right && o.Left < box.Right && box.Top < o.Bottom && o.Top < box.Bottom;
        if (overlap)
          ADD_FAILURE() << "over its sibling " << StringToUtf8(other->ClassName()) << " "
                        << StringToUtf8(other->GetName());
      }
      shown.push_back(control);
    }
    ControlFacts facts;
    facts.name = control->GetName();
    facts.className = control->ClassName();
    facts.bounds = box;
    facts.fontHeight = control->Font().Height();
    facts.button = dynamic_cast<TButtonControl*>(control) != nullptr &&
                   dynamic_cast<TCustomCheckBox*>(control) == nullptr &&
                   dynamic_cast<TRadioButton*>(control) == nullptr;
    if (auto* tabs = dynamic_cast<TKVclCustomTabControl*>(control)) facts.tabStrip = tabs->DisplayRect().Top;
    facts.glyph = dynamic_cast<TKCLCustButtonedEdit*>(control->Parent()) != nullptr;
    if (auto* image = dynamic_cast<TImage*>(control)) facts.pictureWidth = image->Picture().Width();
    AFacts.controls[path] = facts;
    if (auto* windowed = dynamic_cast<TWinControl*>(control)) CheckTree(*windowed, path, AFacts, AReachesOut);
  }
}

struct DialogCase {
  const char* name;
  // Opens the dialog, which the test's step then finds shown.
  std::function<void()> open;
  // Makes the shown dialog ready to be looked at (a page chosen).
  std::function<void(TCustomForm&)> prepare;
  // Parts of the layout fixed in pixels at every density (the message box's icon and copy
  // button, its gaps): the form grows by less than the ratio, never by more.
  bool pixelParts = false;
  // A control the design lets reach outside its parent's client area.
  std::function<TReachesOut(TCustomForm&)> reachesOut;
  // A window shown without a modal loop: shows it, lets the check look at it, hides it.
  std::function<void(const std::function<void(TCustomForm&)>&)> modeless;
};

// The framework started on a screen of the density given: the test starts and stops it once for
// each density, so the defaults taken at start-up (the default font) are those of that screen.
class DialogsAtDensities : public BizGridTest {
 protected:
  void SetUp() override {}
  void TearDown() override {}
  void Start(int APPI) {
    fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 3840, 2160), Rect(0, 0, 3840, 2120), true, APPI}});
    BizGridTest::SetUp();
    InitializeKxPersist();
    fRegistry = MakeRef<TKxImageListACe>();
    InstallImageListsAndStyles(fRegistry, fManager.get());
    InitializeKxDialogs();
    InitializeKxBizGrids();
  }
  void Stop() {
    FinalizeKxBizGrids();
    FinalizeKxDialogs();
    fRegistry->Dispose();
    fRegistry = nullptr;
    FinalizeKxPersist();
    BizGridTest::TearDown();
  }

  Ref<TKxImageListACe> fRegistry;
  Ref<TFakeStyleManager> fManager = MakeRef<TFakeStyleManager>();
};

// The facts of the dialog shown by ACase, its picture kept under the case's name and density.
FormFacts ShowAndCheck(TOffscreenBackend& ABackend, const DialogCase& ACase, int APPI) {
  FormFacts facts;
  bool shown = false;
  const auto check = [&](TCustomForm& AForm) {
    shown = true;
    if (ACase.prepare) ACase.prepare(AForm);
    facts.client = TSize{AForm.ClientWidth(), AForm.ClientHeight()};
    facts.outer = TSize{AForm.Width(), AForm.Height()};
    facts.captionHeight = AForm.CaptionHeight();
    EXPECT_EQ(AForm.PixelsPerInch(), APPI);
    CheckTree(AForm, "", facts, ACase.reachesOut ? ACase.reachesOut(AForm) : TReachesOut());
    const char* keep = std::getenv("KX_RENDER_KEEP");
    std::string file = std::string("kx-density-") + ACase.name + "-" + std::to_string(APPI) + ".png";
    for (char& c : file)
      if (c == ' ' || c == ',') c = '-';
    const std::string path = (keep != nullptr ? fs::path(keep) : fs::path(::testing::TempDir())) / file;
    RenderFormToPng(AForm, String(path.begin(), path.end()));
  };
  if (ACase.modeless) {
    ACase.modeless(check);
  } else {
    ABackend.AddModalStep([&](TCustomForm& AForm) {
      check(AForm);
      AForm.SetModalResult(mrCancel);
    });
    ACase.open();
  }
  EXPECT_TRUE(shown) << "the dialog was not shown";
  return facts;
}

// Within a pixel or two of the 96-PPI value times the ratio: each size is rounded once per step.
void ExpectScaled(int AAt96, int AValue, int APPI, int ASlack, const std::string& AWhat) {
  const double want = AAt96 * APPI / 96.0;
  EXPECT_NEAR(AValue, want, ASlack + want * 0.02) << AWhat << " (" << AAt96 << " at 96)";
}

void CompareWith96(const FormFacts& AAt96, const FormFacts& AFacts, int APPI, bool APixelParts) {
  if (APixelParts) {
    for (const auto& [at96, now, what] : {std::tuple{AAt96.outer.cx, AFacts.outer.cx, "form width"},
                                          std::tuple{AAt96.outer.cy, AFacts.outer.cy, "form height"}}) {
      EXPECT_GT(now, at96) << what;
      EXPECT_LE(now, at96 * APPI / 96 + 3) << what;
    }
  } else {
    ExpectScaled(AAt96.client.cx, AFacts.client.cx, APPI, 2, "client width");
    ExpectScaled(AAt96.client.cy, AFacts.client.cy, APPI, 2, "client height");
    ExpectScaled(AAt96.outer.cx, AFacts.outer.cx, APPI, 3, "form width");
    ExpectScaled(AAt96.outer.cy, AFacts.outer.cy, APPI, 3, "form height");
  }
  ExpectScaled(AAt96.captionHeight, AFacts.captionHeight, APPI, 1, "title bar");
  for (const auto& [path, at96] : AAt96.controls) {
    auto found = AFacts.controls.find(path);
    if (found == AFacts.controls.end()) {
      ADD_FAILURE() << path << " " << StringToUtf8(at96.name) << " is not shown at " << APPI;
      continue;
    }
    const ControlFacts& now = found->second;
    const std::string what = path + " " + StringToUtf8(at96.className) + " " + StringToUtf8(at96.name);
    if (at96.tabStrip > 0) {
      // The strip is a text line and padding: it grows as the face's line does, a little less than
      // the ratio at 192 (the hinted face's line is 12 pixels at 96 and 22 at 192).
      EXPECT_GE(now.tabStrip, at96.tabStrip * APPI * 8 / (96 * 10)) << what << " tab strip";
      EXPECT_LE(now.tabStrip, at96.tabStrip * APPI / 96 + 3) << what << " tab strip";
    }
    // An edit's image button is as wide as its image at the density, as high as the edit's inside.
    if (at96.glyph) ExpectScaled(at96.bounds.Width(), now.bounds.Width(), APPI, 1, what + " width");
    if (at96.pictureWidth > 0 && !APixelParts)
      ExpectScaled(at96.pictureWidth, now.pictureWidth, APPI, 1, what + " picture width");
    if (at96.button) {
      ExpectScaled(at96.bounds.Width(), now.bounds.Width(), APPI, 2, what + " width");
      ExpectScaled(at96.bounds.Height(), now.bounds.Height(), APPI, 2, what + " height");
    }
    ExpectScaled(at96.fontHeight, now.fontHeight, APPI, 1, what + " font height");
  }
}

TEST_F(DialogsAtDensities, EveryDialogLooksLikeItsSelfAt96Larger) {
  TKxOrvanoHBDriver driver;
  TKxParameters blob;
  const String folder = Utf8ToString(fs::path(::testing::TempDir()).string()) + u"/kx-densities/";
  fs::create_directories(StringToUtf8(folder));
  for (const char* name : {"platba-01.xml", "platba-02.xml", "vypis-2026-12.xml"})
    std::ofstream(StringToUtf8(folder) + name) << "x";
  auto page = [](int AIndex) {
    return [AIndex](TCustomForm& AForm) {
      auto& dialog = dynamic_cast<TKxOrvanoPropertiesDialog&>(AForm);
      dialog.pgcMain->SetActivePage(AIndex == 0 ? dialog.tabExport : dialog.tabImport);
    };
  };
  auto properties = [&] {
    const TBytes bytes = TKxParameters().SaveToBytes();
    driver.InitDriverProperties(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    driver.EditProperties();
  };
  const DialogCase cases[] = {
      {"properties export", properties, page(0), false, nullptr, nullptr},
      {"properties import", properties, page(1), false, nullptr, nullptr},
      {"input",
       [] {
         String value = u"PP01";
         TKxInputDialog::Execute(nullptr, u"Parametre výstupu", u"Označenie súboru:", value, 0, 0, 0, 0, 0);
       },
       nullptr, false, nullptr, nullptr},
      {"file selection",
       [&] {
         TKxParameters params;
         TKxFileSelectionDialog::Execute(nullptr, u"Výber súboru", folder, u"*.xml", nullptr, String(), &params);
       },
       nullptr, false, nullptr, nullptr},
      {"message box information",
       [] {
         KCLMessageBoxForm::Show(u"Orvano", u"Príkaz bol odoslaný.", mdInformation, mdbOk, 0, {}, false, nullptr, 0);
       },
       nullptr, true, nullptr, nullptr},
      {"message box question",
       [] {
         KCLMessageBoxForm::Show(u"Orvano", u"Súbor už existuje. Prepísať?", mdConfirm, mdbYesNoCancel, 0, {mdpHelp},
                                 false, nullptr, 0);
       },
       nullptr, true, nullptr, nullptr},
      {"message box error",
       [] {
         KCLMessageBoxForm::Show(u"Orvano", u"Súbor sa nepodarilo otvoriť.\r\nSkontrolujte zložku exportu.", mdError,
                                 mdbOk, 0, {}, false, nullptr, 0);
       },
       nullptr, true, nullptr, nullptr},
      {"choice",
       [] {
         ShowChoiceDialog(nullptr, u"Kódovanie", {u"UTF-8", u"Windows-1250", u"ISO 8859-2"}, 0, 0,
                          u"Bez zmeny\r\nPre staršie banky\r\nPre iné systémy");
       },
       nullptr, false,
       // The hint is made a line and 5 pixels high below a 2-pixel margin in a panel of that
       // height: its box reaches below the panel, its text does not.
       [](TCustomForm& AForm) -> TReachesOut {
         const TControl* hint = dynamic_cast<TChoiceDialogForm&>(AForm).lblInfo;
         return [hint](const TControl& AControl) { return &AControl == hint; };
       },
       nullptr},
      {"confirmation",
       [] { ShowConfirmation(nullptr, u"Orvano", u"Odoslať všetky príkazy?", 0, nullptr, TNotifyEvent(), true); },
       nullptr, true, nullptr, nullptr},
      {"wait window", nullptr, nullptr, false, nullptr,
       [](const std::function<void(TCustomForm&)>& ACheck) {
         Ref<IKxWaitWinBoard> board = MakeRef<TKxFormWaitWinBoard>();
         TKxWaitWinItem item;
         item.Caption = u"Export";
         item.Text = u"Zapisujem platobné príkazy";
         board->Show(&item);
         ACheck(*static_cast<TKxFormWaitWinBoard*>(board.get())->Form());
         board->Hide();
         Dispose<IKxWaitWinBoard>::Now(board);
       }},
  };
  std::map<std::string, FormFacts> at96;
  for (int ppi : {96, 144, 192}) {
    SCOPED_TRACE(ppi);
    Start(ppi);
    for (const DialogCase& c : cases) {
      SCOPED_TRACE(c.name);
      const FormFacts facts = ShowAndCheck(fBackend, c, ppi);
      if (ppi == 96)
        at96[c.name] = facts;
      else
        CompareWith96(at96[c.name], facts, ppi, c.pixelParts);
    }
    Stop();
  }
  fs::remove_all(StringToUtf8(folder));
}

}  // namespace
}  // namespace kx::test
