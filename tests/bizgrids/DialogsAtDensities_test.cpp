// Every dialog a user of the module meets, shown on a screen of 96, 120, 144 and 192 pixels per inch
// with the framework started on that screen (as on a desktop that sets its density before the
// module loads), laid out as at 96, larger: each control inside its parent's client area, no two
// visible siblings over each other, the form, its buttons, its images and its text scaled by the
// ratio of the densities (the message boxes too: their icon, copy button and gaps are made at the
// density). Then, at 96, 120, 144 and 192 under a style of the maker's kind, what a person sees
// of the properties dialog's tab row, the message box's images and the statement chooser's grid
// and navigator. The pictures go to KX_RENDER_KEEP (else the test's temporary folder).
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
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
#include "platform/gfx/CustomStyles.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/rtl/Clock.h"
#include "platform/ui/Input.h"
#include "platform/win/MachineFacts.h"
#include "controls/uKCLImage.h"
#include "controls/uKCLSpeedButton.h"
#include "bizgrids/uKxDBNavigator.h"
#include "controls/uKCLPanel.h"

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
  // A control the design lets reach outside its parent's client area.
  std::function<TReachesOut(TCustomForm&)> reachesOut;
  // A window shown without a modal loop: shows it, lets the check look at it, hides it.
  std::function<void(const std::function<void(TCustomForm&)>&)> modeless;
};

// The framework started on a screen of the density given: the test starts and stops it once for
// each density, so the defaults taken at start-up (the default font) are those of that screen.
class DialogsAtDensities : public BizDialogsTest {
 protected:
  void SetUp() override {}
  void TearDown() override {}
  void Start(int APPI) {
    fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 3840, 2160), Rect(0, 0, 3840, 2120), true, APPI}});
    BizGridTest::SetUp();
    InitializeKxPersist();
    StartDialogs();
  }
  void Stop() {
    StopDialogs();
    FinalizeKxPersist();
    BizGridTest::TearDown();
  }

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

void CompareWith96(const FormFacts& AAt96, const FormFacts& AFacts, int APPI) {
  ExpectScaled(AAt96.client.cx, AFacts.client.cx, APPI, 2, "client width");
  ExpectScaled(AAt96.client.cy, AFacts.client.cy, APPI, 2, "client height");
  ExpectScaled(AAt96.outer.cx, AFacts.outer.cx, APPI, 3, "form width");
  ExpectScaled(AAt96.outer.cy, AFacts.outer.cy, APPI, 3, "form height");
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
    if (at96.pictureWidth > 0)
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
      {"properties export", properties, page(0), nullptr, nullptr},
      {"properties import", properties, page(1), nullptr, nullptr},
      {"input",
       [] {
         String value = u"PP01";
         TKxInputDialog::Execute(nullptr, u"Parametre výstupu", u"Označenie súboru:", value, 0, 0, 0, 0, 0);
       },
       nullptr, nullptr, nullptr},
      {"file selection",
       [&] {
         TKxParameters params;
         TKxFileSelectionDialog::Execute(nullptr, u"Výber súboru", folder, u"*.xml", nullptr, String(), &params);
       },
       nullptr, nullptr, nullptr},
      {"message box information",
       [] {
         KCLMessageBoxForm::Show(u"Orvano", u"Príkaz bol odoslaný.", mdInformation, mdbOk, 0, {}, false, nullptr, 0);
       },
       nullptr, nullptr, nullptr},
      {"message box question",
       [] {
         KCLMessageBoxForm::Show(u"Orvano", u"Súbor už existuje. Prepísať?", mdConfirm, mdbYesNoCancel, 0, {mdpHelp},
                                 false, nullptr, 0);
       },
       nullptr, nullptr, nullptr},
      {"message box error",
       [] {
         KCLMessageBoxForm::Show(u"Orvano", u"Súbor sa nepodarilo otvoriť.\r\nSkontrolujte zložku exportu.", mdError,
                                 mdbOk, 0, {}, false, nullptr, 0);
       },
       nullptr, nullptr, nullptr},
      {"choice",
       [] {
         ShowChoiceDialog(nullptr, u"Kódovanie", {u"UTF-8", u"Windows-1250", u"ISO 8859-2"}, 0, 0,
                          u"Bez zmeny\r\nPre staršie banky\r\nPre iné systémy");
       },
       nullptr,
       // The hint is made a line and 5 pixels high below a 2-pixel margin in a panel of that
       // height: its box reaches below the panel, its text does not.
       [](TCustomForm& AForm) -> TReachesOut {
         const TControl* hint = dynamic_cast<TChoiceDialogForm&>(AForm).lblInfo;
         return [hint](const TControl& AControl) { return &AControl == hint; };
       },
       nullptr},
      {"confirmation",
       [] { ShowConfirmation(nullptr, u"Orvano", u"Odoslať všetky príkazy?", 0, nullptr, TNotifyEvent(), true); },
       nullptr, nullptr, nullptr},
      {"wait window", nullptr, nullptr, nullptr,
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
  for (int ppi : {96, 120, 144, 192}) {
    SCOPED_TRACE(ppi);
    Start(ppi);
    for (const DialogCase& c : cases) {
      SCOPED_TRACE(c.name);
      const FormFacts facts = ShowAndCheck(fBackend, c, ppi);
      if (ppi == 96)
        at96[c.name] = facts;
      else
        CompareWith96(at96[c.name], facts, ppi);
    }
    Stop();
  }
  fs::remove_all(StringToUtf8(folder));
}


// ---- What a person sees at 96, 120, 144 and 192 pixels per inch ----

// AValue for 96 pixels per inch at the density, halves away from zero.
int At(int AValue, int APPI) { return static_cast<int>(std::floor(AValue * APPI / 96.0 + 0.5)); }

template <class T>
T* FindOwned(TComponent& AOwner) {
  for (int i = 0; i < AOwner.ComponentCount(); ++i)
    if (auto* found = dynamic_cast<T*>(AOwner.Components(i))) return found;
  return nullptr;
}

// AInk grown to hold the pixel (X, Y); an ink rectangle starts empty, its corners swapped.
void Grow(TRect& AInk, int X, int Y) {
  AInk = Rect(std::min(AInk.Left, X), std::min(AInk.Top, Y), std::max(AInk.Right, X + 1), std::max(AInk.Bottom, Y + 1));
}

// The form as a person sees it, and the colour at a point of one of its controls' client area.
class TFormPicture {
 public:
  TFormPicture(TCustomForm& AForm, const std::string& AName) : fForm(AForm) {
    const char* keep = std::getenv("KX_RENDER_KEEP");
    const fs::path folder = keep != nullptr ? fs::path(keep) : fs::path(::testing::TempDir());
    const std::string file = (folder / ("kx-density-" + AName + ".png")).string();
    RenderFormToPng(AForm, Utf8ToString(file));
    fImage = TSurfaceRef(cairo_image_surface_create_from_png(file.c_str()));
    fEdges = AForm.NonClientEdges();
  }
  TColor At(const TControl& AControl, int X, int Y) const {
    const TPoint p = fForm.ScreenToClient(AControl.ClientToScreen(Point(X, Y)));
    return PixelToColor(fImage.RawPixel(fEdges.Left + p.X, fEdges.Top + p.Y));
  }
  // Where the control's client area shows another colour than ABack, in its client coordinates.
  TRect Ink(const TControl& AControl, const TRect& AArea, TColor ABack) const {
    TRect ink{AArea.Right, AArea.Bottom, AArea.Left, AArea.Top};
    for (int y = AArea.Top; y < AArea.Bottom; ++y)
      for (int x = AArea.Left; x < AArea.Right; ++x)
        if (At(AControl, x, y) != ABack) Grow(ink, x, y);
    return ink;
  }

 private:
  TCustomForm& fForm;
  TSurfaceRef fImage;
  TRect fEdges;
};

// The strip of a built-in list drawn for 96, 144 or 192 pixels per inch.
std::unique_ptr<TBitmap> DrawnStrip(const String& AName, int APPI) {
  auto strip = std::make_unique<TBitmap>();
  strip->LoadFromResourceName(HInstance(), APPI == 96 ? AName : AName + u"_X" + IntToStr(APPI));
  return strip;
}

// Where the image at AIndex of a strip of ASize-wide images is not the strips' fuchsia.
TRect StripInk(TBitmap& AStrip, int AIndex, int ASize) {
  TRect ink{ASize, AStrip.Height(), 0, 0};
  for (int y = 0; y < AStrip.Height(); ++y)
    for (int x = 0; x < ASize; ++x)
      if (AStrip.Canvas().Pixel(AIndex * ASize + x, y) != clImageStripTransparent) Grow(ink, x, y);
  return ink;
}

TEST_F(DialogsAtDensities, TabsImagesGridRowsAndNavigatorButtonsScaleWithTheDensity) {
  // A style of the maker's kind: the tabs' padding and height its own, its elements without
  // content margins.
  static const char kStyle[] =
      "[Style]\r\nName=Density test\r\n[SystemColors]\r\nclBtnFace=$00F0F0F0\r\nclBtnText=$00302010\r\n"
      "clBtnShadow=$00A0A0A0\r\n";
  TCustomStyle style;
  TBytesStream stream(TBytes(kStyle, kStyle + sizeof kStyle - 1));
  style.LoadFromStream(stream);
  TKxOrvanoHBDriver driver;
  const String folder = Utf8ToString(fs::path(::testing::TempDir()).string()) + u"/kx-densities-table/";
  fs::create_directories(StringToUtf8(folder));
  for (const char* name : {"vypis-01.xml", "vypis-02.xml", "vypis-03.xml"})
    std::ofstream(StringToUtf8(folder) + name) << "x";
  // The move glyphs' widths at 96.
  std::map<TKxNavigateBtn, int> moveGlyphs;
  for (int ppi : {96, 120, 144, 192}) {
    SCOPED_TRACE(ppi);
    Start(ppi);
    TStyleManager::SetStyle(&style);
    NotifyStyleChanged();
    const auto S = [ppi](int AValue) { return At(AValue, ppi); };
    const std::string suffix = "-" + std::to_string(ppi);

    // The properties dialog opens on its second tab with both tabs in sight, each taking a
    // click; made too narrow for them, it shows the row's arrows, which scroll it; wide again,
    // the row starts at its first tab.
    fBackend.AddModalStep([&](TCustomForm& AForm) {
      auto& dialog = dynamic_cast<TKxOrvanoPropertiesDialog&>(AForm);
      TKxPageControl* pages = dialog.pgcMain;
      EXPECT_EQ(pages->ActivePage(), dialog.tabImport);
      EXPECT_EQ(pages->FirstVisibleTab(), 0);
      const TRect first = pages->TabRect(0);
      const TRect second = pages->TabRect(1);
      EXPECT_GE(first.Left, 0);
      EXPECT_LE(second.Right, pages->ClientWidth() - 2);
      const auto middle = [](const TRect& R) { return Point((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2); };
      TMouseInjector::Click(pages->ClientToScreen(middle(first)));
      EXPECT_EQ(pages->ActivePage(), dialog.tabExport);
      PinTickCount(2000000);
      TMouseInjector::Click(pages->ClientToScreen(middle(second)));
      EXPECT_EQ(pages->ActivePage(), dialog.tabImport);

      const int wide = AForm.Width();
      AForm.SetWidth(wide - (pages->ClientWidth() - second.Right * 3 / 4));
      ASSERT_LT(pages->ClientWidth(), second.Right);
      EXPECT_EQ(pages->FirstVisibleTab(), 0);
      const int size = std::min(first.Height(), S(17));
      const int top = first.Top + (first.Height() - size) / 2;
      const TRect right = Rect(pages->ClientWidth() - 2 - size, top, pages->ClientWidth() - 2, top + size);
      const TRect left = Rect(right.Left - size, top, right.Left, top + size);
      {
        const TFormPicture picture(AForm, "tab-arrows" + suffix);
        // The right arrow points on, the left one is greyed: the row starts at its first tab.
        EXPECT_EQ(picture.At(*pages, middle(right).X, middle(right).Y), static_cast<TColor>(0x302010));
        EXPECT_EQ(picture.At(*pages, middle(left).X, middle(left).Y), static_cast<TColor>(0xA0A0A0));
      }
      PinTickCount(3000000);
      TMouseInjector::Click(pages->ClientToScreen(middle(right)));
      EXPECT_EQ(pages->FirstVisibleTab(), 1);
      EXPECT_EQ(pages->ActivePage(), dialog.tabImport);
      {
        const TFormPicture picture(AForm, "tab-arrows-scrolled" + suffix);
        EXPECT_EQ(picture.At(*pages, middle(left).X, middle(left).Y), static_cast<TColor>(0x302010));
      }
      AForm.SetWidth(wide);
      EXPECT_EQ(pages->FirstVisibleTab(), 0);
      EXPECT_EQ(pages->TabRect(0).Left, first.Left);
      AForm.SetModalResult(mrCancel);
    });
    const TBytes bytes = TKxParameters().SaveToBytes();
    driver.InitDriverProperties(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    driver.EditProperties();

    // A warning and an error box: the type's icon S(32) square at S(25), S(25), and where a strip
    // is drawn for the density, that drawing pixel for pixel (at 120 the one for 144, made
    // smaller, whole); the copy glyph in an S(25) button, S(11) from the box's left, whole, its
    // outline there.
    const int boxStrip = ppi == 120 ? 144 : ppi;
    const auto boxIcons = DrawnStrip(u"MessageBoxTypeImages", boxStrip);
    const auto buttonGlyphs = DrawnStrip(u"ButtonImages", boxStrip);
    const struct {
      TMsgDlgType Kind;
      const char* Name;
    } boxes[] = {{mdWarning, "warning"}, {mdError, "error"}};
    for (const auto& c : boxes) {
      const TMsgDlgType kind = c.Kind;
      const std::string name = c.Name;
      SCOPED_TRACE(name);
      fBackend.AddModalStep([&](TCustomForm& AForm) {
        auto& box = dynamic_cast<TKCLMessageBoxForm&>(AForm);
        const TControl* icon = box.IconImage();
        EXPECT_EQ(icon->BoundsRect(), Bounds(S(25), S(25), S(32), S(32)));
        // The icon as the box draws it: made at the screen's density, its transparent colour the
        // strips' fuchsia.
        const auto made = TKCLMessageBoxForm::CreateIcon(kind);
        auto& image = dynamic_cast<TBitmap&>(*made);
        EXPECT_EQ(image.Width(), S(32));
        const int drawn = At(32, boxStrip);
        const TRect strip = StripInk(*boxIcons, kind, drawn);
        TRect ink{image.Width(), image.Height(), 0, 0};
        int different = 0;
        for (int y = 0; y < image.Height(); ++y)
          for (int x = 0; x < image.Width(); ++x) {
            const TColor pixel = image.Canvas().Pixel(x, y);
            if (pixel != clImageStripTransparent) Grow(ink, x, y);
            if (drawn == image.Width() && pixel != boxIcons->Canvas().Pixel(kind * drawn + x, y)) ++different;
          }
        EXPECT_EQ(different, 0) << "pixels unlike the strip drawn for " << boxStrip;
        // Scaled from a denser drawing, a pixel at least a quarter covered is drawn.
        const int slack = boxStrip == ppi ? 0 : 2;
        EXPECT_NEAR(ink.Width(), strip.Width() * ppi / boxStrip, slack);
        EXPECT_NEAR(ink.Height(), strip.Height() * ppi / boxStrip, slack);

        TKCLSpeedButton* copy = box.CopyButton();
        EXPECT_EQ(copy->Width(), S(25));
        EXPECT_EQ(copy->Height(), S(25));
        const TFormPicture picture(AForm, "box-" + name + suffix);
        const TColor bar = picture.At(*box.BottomPanel(), 1, 1);
        const TRect glyph = picture.Ink(*copy, copy->ClientRect(), bar);
        const TPoint origin = AForm.ScreenToClient(copy->ClientToScreen(Point(glyph.Left, glyph.Top)));
        EXPECT_NEAR(origin.X, S(11), 1) << "from the box's left";
        // The glyph's left column of the up look, 20 wide at 96, as drawn for the density.
        const int column = At(20, boxStrip);
        TRect want{column, buttonGlyphs->Height(), 0, 0};
        for (int y = 0; y < buttonGlyphs->Height(); ++y)
          for (int x = 0; x < column; ++x)
            if (buttonGlyphs->Canvas().Pixel(27 * 2 * column + x, y) != clImageStripTransparent) Grow(want, x, y);
        EXPECT_NEAR(glyph.Width(), want.Width() * ppi / boxStrip, slack);
        EXPECT_NEAR(glyph.Height(), want.Height() * ppi / boxStrip, slack);
        if (boxStrip == ppi) {
          int unlike = 0;
          for (int y = 0; y < want.Height(); ++y)
            for (int x = 0; x < want.Width(); ++x) {
              const TColor drawnPixel = buttonGlyphs->Canvas().Pixel(27 * 2 * column + want.Left + x, want.Top + y);
              const TColor shown = picture.At(*copy, glyph.Left + x, glyph.Top + y);
              if (drawnPixel != clImageStripTransparent && shown != drawnPixel) ++unlike;
            }
          EXPECT_EQ(unlike, 0) << "copy glyph pixels unlike the strip drawn for " << ppi;
        }
        AForm.SetModalResult(mrOk);
      });
      KCLMessageBoxForm::Show(u"Orvano", u"Súbor sa nepodarilo otvoriť.", kind, mdbOk, 0, {}, false, nullptr, 0);
    }

    // The statement chooser: rows and the title row at least their 96-PPI heights at the density
    // (the text grows with it), the cells' margin, the move buttons BtnMoveWidth at the density
    // with their glyphs whole and clear of the buttons' edges.
    fBackend.AddModalStep([&](TCustomForm& AForm) {
      auto* grid = FindOwned<TKxDBGrid>(AForm);
      auto* navigator = FindOwned<TKxDBNavigator>(AForm);
      ASSERT_NE(grid, nullptr);
      ASSERT_NE(navigator, nullptr);
      TControlCanvas canvas;
      canvas.SetControl(grid);
      canvas.Font().Assign(&grid->Font());
      const int text = canvas.TextHeight(u"Wg");
      EXPECT_EQ(grid->DefaultRowHeight(), std::max(S(25), text + S(7) + grid->GridLineWidth()));
      EXPECT_EQ(grid->GetRowHeights(0), std::max(S(30), text + S(7) + 1));
      // The cells keep their margin inside the grid's window.
      EXPECT_EQ(grid->CellRect(0, 0).Left, S(5));
      EXPECT_EQ(grid->CellRect(0, 0).Top, S(4));
      const TFormPicture picture(AForm, "chooser" + suffix);
      const TColor back = picture.At(*navigator, navigator->ClientWidth() - 2, 2);
      int x = 0;
      for (TKxNavigateBtn index : {kxnbPrior, kxnbNext, kxnbFirst, kxnbLast, kxnbFind}) {
        SCOPED_TRACE(static_cast<int>(index));
        TKxNavButton* button = navigator->GetButton(index);
        EXPECT_EQ(button->Left(), x);
        EXPECT_EQ(button->Width(), S(24));
        x += button->Width();
        const TRect glyph = picture.Ink(*button, button->ClientRect(), back);
        auto& at96 = moveGlyphs[index];
        if (ppi == 96) at96 = glyph.Width();
        // (Drawn for 96, 144 and 192; at 120 the drawing for 144 made smaller.)
        EXPECT_NEAR(glyph.Width(), at96 * ppi / 96.0, ppi == 120 ? 2 : 1) << "the glyph whole";
        EXPECT_GE(glyph.Left, S(3));
        EXPECT_LE(glyph.Right, button->Width() - S(3));
      }
      AForm.SetModalResult(mrCancel);
    });
    TKxParameters params;
    TKxFileSelectionDialog::Execute(nullptr, u"Výber výpisu", folder, u"*.xml", nullptr, String(), &params);

    TStyleManager::SetStyle(u"Windows");
    NotifyStyleChanged();
    Stop();
  }
  fs::remove_all(StringToUtf8(folder));
}

// The statement list keeps its place and its columns' widths as pixels of the density it closed
// at, and the density with them. Reopened at another, it stands as that list would have stood had
// the density changed while it was open (the list opened at the kept density, then changed live),
// then pulled onto the work area: one that fits stands where the live change put it, one larger
// than the work area as kept and as opened opens maximised, restored to the area, and one that
// fitted as kept but outgrows the area at the new density is cut to it, not maximised; its columns
// as the change scaled them.
// Closed after the live change, it reopens as it was shown. A place kept without its density (by
// an earlier build) is read as pixels of the density the list opens at.
TEST_F(DialogsAtDensities, TheStatementListReopenedAtAnotherDensityStandsAsALiveChangeWouldHaveShownIt) {
  const String folder = Utf8ToString(fs::path(::testing::TempDir()).string()) + u"/kx-densities-reopen/";
  fs::create_directories(StringToUtf8(folder));
  for (const char* name : {"vypis-01.xml", "vypis-02.xml"}) std::ofstream(StringToUtf8(folder) + name) << "x";
  const TRect work = Rect(0, 0, 1920, 1160);
  const auto monitor = [&](int APPI) {
    return std::vector<TMonitorInfo>{TMonitorInfo{Rect(0, 0, 1920, 1200), work, true, APPI}};
  };
  struct TShown {
    TRect Bounds;
    TWindowState State = wsNormal;
    TRect Normal;
    std::vector<int> Widths;
    int PixelsPerInch = 0;
  };
  // The list opened on a monitor of APPI over AParams; AStep acts on it before it is cancelled.
  const auto open = [&](int APPI, TKxParameters& AParams, const std::function<void(TKxFileSelectionDialog&)>& AStep) {
    fBackend.SetMonitors(monitor(APPI));
    TShown shown;
    fBackend.AddModalStep([&](TCustomForm& AForm) {
      auto& dialog = dynamic_cast<TKxFileSelectionDialog&>(AForm);
      if (AStep) AStep(dialog);
      shown = TShown{dialog.BoundsRect(), dialog.WindowState(), dialog.Placement().NormalBounds,
                     {dialog.List()->ColumnWidth(0), dialog.List()->ColumnWidth(1)}, dialog.PixelsPerInch()};
      dialog.SetModalResult(mrCancel);
    });
    TKxFileSelectionDialog::Execute(
        nullptr, u"Výber výpisu", folder, u"*.xml", [](const String&, const TSearchRec&) { return String(u"výpis"); },
        String(), &AParams);
    return shown;
  };
  const auto entry = [](TKxParameters& AParams) {
    return static_cast<TKxParameters*>(AParams.GetOrCreateParam(dtList, u"FileSelDialogForm"));
  };
  Start(96);
  const struct {
    const char* Name;
    TPoint At;
    TSize At96;
  } sizes[] = {
      {"fits", Point(100, 120), TSize{700, 450}},
      {"fits at 96 alone", Point(50, 50), TSize{1200, 800}},
      {"larger than the work area", Point(50, 50), TSize{2400, 1500}},
  };
  for (const int kept : {96, 144, 192}) {
    for (const int opened : {96, 192}) {
      for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(kept) + " -> " + std::to_string(opened) + ", " + size.Name);
        const TRect keptBounds = Bounds(size.At.X, size.At.Y, At(size.At96.cx, kept), At(size.At96.cy, kept));
        const std::vector<int> keptWidths{At(250, kept), At(170, kept)};
        const auto within = [&](int ADensity) {
          return At(size.At96.cx, ADensity) <= work.Width() && At(size.At96.cy, ADensity) <= work.Height();
        };
        const bool fits = within(kept) && within(opened);
        // Closed at the kept density, moved, sized and its columns widened there.
        TKxParameters params;
        open(kept, params, [&](TKxFileSelectionDialog& ADialog) {
          ADialog.SetBoundsRect(keptBounds);
          for (int i = 0; i < 2; ++i) ADialog.List()->SetColumnWidth(i, keptWidths[i]);
        });
        EXPECT_EQ(entry(params)->ParamAsInteger(u"PixelsPerInch", 0), kept);
        EXPECT_EQ(entry(params)->ParamAsInteger(u"Width", 0), keptBounds.Width());

        // The list that fits opened at the kept density and changed live to the opened one.
        TShown live;
        std::unique_ptr<TKxParameters> changed(params.Clone());
        if (fits)
          live = open(kept, *changed, [&](TKxFileSelectionDialog&) { fBackend.ChangeMonitors(monitor(opened)); });

        const TShown reopened = open(opened, params, nullptr);
        EXPECT_EQ(reopened.PixelsPerInch, opened);
        // A column the list lays out from its field keeps its width as whole characters of it.
        for (int i = 0; i < 2; ++i)
          EXPECT_NEAR(reopened.Widths[i], keptWidths[i] * opened / double(kept), At(8, opened)) << "column " << i;
        if (fits) {
          EXPECT_EQ(reopened.State, wsNormal);
          EXPECT_EQ(reopened.Bounds, live.Bounds);
          EXPECT_EQ(reopened.Widths, live.Widths);
          EXPECT_NEAR(reopened.Bounds.Width(), keptBounds.Width() * opened / double(kept), 3);
          EXPECT_NEAR(reopened.Bounds.Height(), keptBounds.Height() * opened / double(kept), 3);
          // Closed as shown after the live change, it reopens so.
          EXPECT_EQ(open(opened, *changed, nullptr).Bounds, live.Bounds);
        } else if (within(opened)) {
          // Larger than the area as kept only: as large as the change makes it.
          EXPECT_EQ(reopened.State, wsNormal);
          EXPECT_NEAR(reopened.Bounds.Width(), At(size.At96.cx, opened), 3);
          EXPECT_NEAR(reopened.Bounds.Height(), At(size.At96.cy, opened), 3);
        } else {
          EXPECT_EQ(reopened.State, within(kept) ? wsNormal : wsMaximized);
          EXPECT_EQ(reopened.Normal, work);
          EXPECT_EQ(reopened.Bounds, work);
        }

        // The same place kept by a build that kept no density: pixels of the density it opens at.
        if (fits && kept == 144) {
          TKxParameters old;
          TKxParameters* place = entry(old);
          place->GetOrCreateParam(dtInteger, u"Top")->SetAsInteger(keptBounds.Top);
          place->GetOrCreateParam(dtInteger, u"Left")->SetAsInteger(keptBounds.Left);
          place->GetOrCreateParam(dtInteger, u"Width")->SetAsInteger(keptBounds.Width());
          place->GetOrCreateParam(dtInteger, u"Height")->SetAsInteger(keptBounds.Height());
          place->GetOrCreateParam(dtInteger, u"State")->SetAsInteger(1);
          place->GetOrCreateParam(dtString, u"GridColumns")
              ->SetAsString(IntToStr(keptWidths[0]) + u";" + IntToStr(keptWidths[1]) + u";");
          const TShown read = open(opened, old, nullptr);
          EXPECT_EQ(read.Bounds, keptBounds);
          EXPECT_EQ(read.Widths, keptWidths);
          EXPECT_EQ(entry(old)->ParamAsInteger(u"PixelsPerInch", 0), opened);
        }
      }
    }
  }
  Stop();
  fs::remove_all(StringToUtf8(folder));
}

}  // namespace
}  // namespace kx::test
