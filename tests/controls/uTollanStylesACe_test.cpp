/*
 * Checks the maker's look from the colour file up to painted pixels. The first fixture writes
 * small style and colour files into a temporary folder, starts a manager on them and compares its
 * colour table, selected style, log lines, registry values and calls to the image lists. A second
 * fixture loads a style from memory and records what it passes on to the engine it derives from,
 * which separates the texts and elements the style paints itself. Later tests point the manager at
 * the shipped styles, paint whole forms and compare single pixels with named colours. The last
 * fixture runs the module's start without a styles folder. A manager is made at its first use, so
 * files, hooks and the folder have to be set before that.
 */
#include "controls/uTollanStylesACe.h"
#include "controls/uKCLRadioButton.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ConfigFixture.h"
#include "app/KxScriptedDialogs.h"
#include "app/iKestrelEnvACe.h"
#include "app/uAppContext.h"
#include "app/uDLLProject.h"
#include "app/uProjectExtensions.h"
#include "controls/KxControlsStartup.h"
#include "controls/iKCLStyles.h"
#include "controls/uKCLBevel.h"
#include "controls/uKCLButton.h"
#include "controls/uKCLCheckBox.h"
#include "controls/uKCLComboBox.h"
#include "controls/uKCLLabel.h"
#include "controls/uKCLMemo.h"
#include "controls/uKCLPanel.h"
#include "controls/uKCLRadioGroup.h"
#include "controls/uKCLSplitter.h"
#include "controls/uKxBevel.h"
#include "controls/uKxCheckBox.h"
#include "controls/uKxPageControl.h"
#include "core/iKRLKestrelEnv.h"
#include "hbd/uHBDSAProject.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/GfxTestSupport.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/Themes.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/ui/UiStartup.h"
#include "platform/win/Registry.h"

namespace kx {
namespace {

using TTable = std::map<String, TColor>;

// A manager that looks for its files in the test's "Styles" folder.
class TTestStyleManager : public TKxTollanStyleManagerACe {
 public:
  // The path is copied in here and stays fixed. A test that wants another folder has to change
  // fStyles before its first call of Manager().
  explicit TTestStyleManager(String AStylesPath) : fStylesPath(std::move(AStylesPath)) {}

 protected:
  String GetStylesPath() override { return fStylesPath; }

 private:
  String fStylesPath;
};

// Stands in for the image lists in the root context and writes down, in order, the two calls the
// tests compare: the reload of the images and the colour variant. The remaining methods answer
// with empty results and leave no trace in Calls, so a comparison with the whole vector also shows
// that neither recorded call came once too often.
class TRecordingImageLists : public TKxApplicationContextExtension, public IKxImageListACe {
  KX_IMPLEMENTS(TKxApplicationContextExtension, IKxImageListACe)
 public:
  // The base has to be named in the call: a plain Lock() here would call this same override
  // without end.
  void Lock() override { TKxApplicationContextExtension::Lock(); }
  void Unlock() override { TKxApplicationContextExtension::Unlock(); }
  void RegisterImageList(StringView, TKCLImageList*, int, TColor) override {}
  int ImageListCount() override { return 0; }
  bool ImageListExists(StringView) override { return false; }
  TKCLImageList* GetImageList(StringView) override { return nullptr; }
  void DeleteImageList(StringView) override {}
  void ReLoadComponentImages() override { Calls.push_back("ReLoadComponentImages"); }
  int GetGlyphCount(StringView) override { return 1; }
  void FillImageListWithImages(TKCLImageList*, StringView, const std::vector<std::uint8_t>&) override {}
  void SetColorForACL(int AValue) override { Calls.push_back("SetColorForACL " + std::to_string(AValue)); }
  std::vector<std::string> Calls;
};

// An environment in which only the developer flag has an effect. It decides whether the forced
// maker's style is granted: SelectionsAndWhatTheySelect sets it for each of its rows.
class TDeveloperEnvironment : public TKxApplicationContextExtension, public IKxKestrelEnvACe {
  KX_IMPLEMENTS(TKxApplicationContextExtension, IKxKestrelEnvACe)
 public:
  void Lock() override { TKxApplicationContextExtension::Lock(); }
  void Unlock() override { TKxApplicationContextExtension::Unlock(); }
  String GetExePath() override { return {}; }
  String GetLocalDir() override { return {}; }
  String GetDevtoolsDir() override { return {}; }
  String GetDefsDir_Export() override { return {}; }
  String GetDefsDir_Report() override { return {}; }
  String GetDefsDir_B2BExport() override { return {}; }
  String GetDefsDir_UserForms() override { return {}; }
  String GetDatabaseDir() override { return {}; }
  bool Exists(StringView) override { return false; }
  bool IsFromLocalDir(StringView) override { return false; }
  bool GetIsSystemUser() override { return false; }
  void SetIsSystemUser(bool) override {}
  bool GetIsDeveloper() override { return Developer; }
  void SetIsDeveloper(bool Value) override { Developer = Value; }
  bool GetIsWageDeveloper() override { return false; }
  bool GetIsSecretOle() override { return false; }
  void SetIsSecretOle(bool) override {}
  bool Developer = false;
};

// The smallest style the manager accepts in these tests. The panel colour and the combo box fills
// all differ, so a value read back names its source: 0x112233 comes back as acl_EditButtonNormal
// and 0x778899 as acl_EditButtonDisabled. Values written with $ are already in TColor order, so
// $00ABCDEF is read back as 0xABCDEF, while the # values of the colour files have their bytes
// turned round.
constexpr char kStyleFile[] =
    "[Style]\r\nName=TOLLAN Desk\r\n"
    "[StyleColors]\r\nPanel=$00ABCDEF\r\n"
    "[Element.ComboBox.0.2]\r\nFillColor=$00112233\r\n"
    "[Element.ComboBox.0.3]\r\nFillColor=$00445566\r\n"
    "[Element.ComboBox.0.5]\r\nFillColor=$00778899\r\n";

// The application layer with the log "Styles" in memory, the window kernel and the controls
// layer, a registry in memory, scripted dialogs, image lists and an environment in the root
// context, and a styles folder in the test's folder.
class TollanStyles : public ConfigFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    Configure("Target=memory\r\nLineFormat=#\r\nCanFormatText=0\r\n[Log.Styles]\r\nEnabled=1\r\nLevel=6\r\n"
              "MemoryMaxLogCount=200\r\n");
    Start();
    InitializeUILibrary();
    PinTickCount(1000000);
    SetDisplayBackend(&fBackend);
    InitializeKxControls();
    fRegistry = std::make_shared<TMemoryRegistryStore>();
    SetRegistryStore(fRegistry);
    fDialogs = MakeRef<TKxScriptedDialogs>();
    // The dialogs in force are kept so that TearDown can put them back. Without that, a later test
    // would still talk to this test's script.
    fPreviousDialogs = Dialogs();
    SetDialogs(fDialogs);
    std::filesystem::create_directories(dir_ / "Styles");
    // The slash belongs to the path: the expected messages put the file name directly behind
    // fStyles.
    fStyles = PathOf("Styles") + u"/";
    fImages = MakeRef<TRecordingImageLists>();
    fEnvironment = MakeRef<TDeveloperEnvironment>();
    Ref<IKxApplicationContext> root = ApplicationContext();
    // The object has two bases, so the cast picks the interface's own part of it before it is
    // wrapped. The pointer stored under an IID thus belongs to that same interface. The
    // environment below is registered in the same way.
    As<IKxApplicationContextInternals>(root)->Register(IKxImageListACe::IID,
                                                       Ref<IInterface>(static_cast<IKxImageListACe*>(fImages.get())));
    As<IKxApplicationContextInternals>(root)->Register(
        IKxKestrelEnvACe::IID, Ref<IInterface>(static_cast<IKxKestrelEnvACe*>(fEnvironment.get())));
    // Every test begins with a complete set of files. Both colour files have a section and no
    // entries, so what a test finds in its table comes from its own text or from the sampled
    // button colours.
    Style(kStyleFile);
    Acl("default.acl", "[colors]\r\n");
    Acl("TOLLAN_Desk.acl", "[colors]\r\n");
  }
  // Takes things down in the reverse direction. The manager goes first, while the style manager
  // and the engine still stand, because its Dispose removes its hooks, its engine class and its
  // style from them. The check is needed for tests that never asked for a manager.
  void TearDown() override {
    if (fManager) fManager->Dispose();
    fManager = nullptr;
    SetKCLFormStyleHookClass(nullptr);
    SetDialogs(fPreviousDialogs);
    SetRegistryStore(nullptr);
    FinalizeKxControls();
    FinalizeUILibrary();
    TStyleManager::Reset();
    TStyleEngine::Reset();
    UnpinTickCount();
    fImages = nullptr;
    fEnvironment = nullptr;
    ConfigFixture::TearDown();
  }

  // Writes plain text without a byte order mark. An existing file of that name is replaced, which
  // is how the tests override the files of SetUp. Style() uses it for the style file too, since
  // only the name differs.
  void Acl(const char* AName, const std::string& AText) { WriteStyles(AName, TBytes(AText.begin(), AText.end())); }
  void Style(const std::string& AText) { Acl("TOLLAN_Desk.vsf", AText); }
  // Takes raw bytes, so the encoding test can put a byte order mark in front. The name is relative
  // to the styles folder.
  void WriteStyles(const char* AName, const TBytes& ABytes) {
    WriteFile((std::string("Styles/") + AName).c_str(), ABytes);
  }
  // A manager started by the root context, as the context starts its extensions.
  TTestStyleManager& Manager() {
    // After a test sets fManager to nullptr, the next call makes a fresh manager, with no table,
    // selection or variant left from the one before.
    if (!fManager) {
      fManager = MakeRef<TTestStyleManager>(fStyles);
      fManager->Init(ApplicationContext());
    }
    return *fManager;
  }
  // The table without the three sampled colours.
  TTable Table() {
    TTable table;
    // A search that starts at position 0 can match only at the front, so this is a test for the
    // prefix, and it minds the case.
    for (const auto& [name, color] : Manager().ColorTable())
      if (name.rfind(u"acl_EditButton", 0) != 0) table[name] = color;
    return table;
  }
  // Two ways to a table. For variant 0 the one file is loaded directly: no style is selected and
  // default.acl plays no part, so the table holds just what the text defines. Another variant
  // needs the maker's style first, because a reload under a different selection does nothing, as
  // ColourVariantsReloadOnlyUnderTheMakersStyleAndOnAChange shows. The text is then read twice,
  // under variant 0 and under the wanted one.
  void LoadColors(std::int32_t AVariant = 0) {
    Manager();
    if (AVariant != 0) {
      // The variant is switched the way callers switch it: under the maker's style.
      Manager().SetTollanStyle();
      Manager().ReloadColorForTollanStyle(AVariant);
    } else {
      Manager().LoadColorsFromACLFile(fStyles + u"TOLLAN_Desk.acl");
    }
  }

  TOffscreenBackend fBackend;
  // Kept beside the registered store so that tests can read back what the manager wrote, or put a
  // value there before it looks.
  std::shared_ptr<TMemoryRegistryStore> fRegistry;
  Ref<TKxScriptedDialogs> fDialogs;
  Ref<IKxDialogs> fPreviousDialogs;
  Ref<TRecordingImageLists> fImages;
  Ref<TDeveloperEnvironment> fEnvironment;
  // Empty until Manager() is called. Holding the reference keeps the object usable after Dispose,
  // which the test of the hooks relies on.
  Ref<TTestStyleManager> fManager;
  String fStyles;
};

// Each row is a whole colour file with the complete table it must give. Comparing whole tables
// also catches an entry that should have been ignored.
TEST_F(TollanStyles, ColourFileLines) {
  struct TCase {
    const char* Name;
    std::string Text;
    std::int32_t Variant;
    TTable Expected;
  };
  // The table keeps a system colour as its constant, not as the colour it stands for at the
  // moment, so the expected value is clWindow itself and is not passed through ColorToRGB.
  const TColor clWindowValue = clWindow;
  // Red is the low byte: #0A0B0C becomes 0x0C0B0A. In a list of numbers a word is skipped and the
  // next number takes its place, so "10, x, 20" gives 10 + 20 * 256 = 5130, while an empty piece
  // ends the list, so "5,,7" gives 5. Numbers are not cut to a byte: 300 stays 300. In the row of
  // large numbers 16777216 is 2 to the 24th; times 256 and times 65536 it wraps to 0 in 32 bits,
  // which leaves the first number alone.
  const TCase cases[] = {
      {"an entry, lower-cased", "[colors]\r\nACL_GridLineColor=#FF0000\r\n", 0, {{u"acl_gridlinecolor", 0x0000FF}}},
      {"lines before the section are ignored", "acl_x=1\r\n[Colors]\r\nacl_y = 2\r\n", 0, {{u"acl_y", 2}}},
      {"nothing ends the section", "[colors]\r\nacl_a=1\r\n[other]\r\nacl_b=2\r\n[COLORS]\r\nacl_c=3\r\n", 0,
       {{u"acl_a", 1}, {u"acl_b", 2}, {u"acl_c", 3}}},
      {"comments and blank lines", "// [colors]\r\n[colors] // here\r\n// acl_a=1\r\nacl_b = 2 // two // more\r\n \t \r\n",
       0, {{u"acl_b", 2}}},
      {"variants of variant 0", "[colors]\r\n1|acl_a=0,0,0\r\n0|acl_a=255,255,255\r\nacl_b=5\r\n", 0,
       {{u"acl_a", 0xFFFFFF}, {u"acl_b", 5}}},
      {"variants of variant 1", "[colors]\r\n1|acl_a=0,0,1\r\n0|acl_a=255,255,255\r\nacl_b=5\r\n", 1,
       {{u"acl_a", 0x010000}, {u"acl_b", 5}}},
      {"a header of variant 1 under variant 0", "1|[colors]\r\nacl_a=1\r\n", 0, {}},
      {"a header of variant 1 under variant 1", "1|[colors]\r\nacl_a=1\r\n", 1, {{u"acl_a", 1}}},
      {"no name or no '='", "[colors]\r\n=5\r\nacl_a\r\nacl_b==3\r\n", 0, {{u"acl_b", 0}}},
      {"hexadecimal values", "[colors]\r\nacl_a=#FF00\r\nacl_b=#00FF00xyz\r\nacl_c=#GG0000\r\nacl_d=#0A0B0C\r\n", 0,
       {{u"acl_a", 0}, {u"acl_b", 0x00FF00}, {u"acl_c", 0}, {u"acl_d", 0x0C0B0A}}},
      {"numbers", "[colors]\r\nacl_a=10, x, 20\r\nacl_b=300,0,0\r\nacl_c=1,2,3,4\r\nacl_d=5,,7\r\nacl_e=,5\r\nacl_f=\r\n", 0,
       {{u"acl_a", 10 + 20 * 256}, {u"acl_b", 300}, {u"acl_c", 1 + 2 * 256 + 3 * 65536}, {u"acl_d", 5}, {u"acl_e", 0},
        {u"acl_f", 0}}},
      // Sums beyond 32 bits wrap as the platform's integers do.
      {"large numbers", "[colors]\r\nacl_a=16777216,16777216,16777216\r\nacl_b=-1\r\n", 0,
       {{u"acl_a", 16777216}, {u"acl_b", -1}}},
      {"references", "[colors]\r\nacl_a=1,2,3\r\nacl_b=@@acl_A other words // note\r\nacl_c=@ acl_b\r\n", 0,
       {{u"acl_a", 0x030201}, {u"acl_b", 0x030201}, {u"acl_c", 0x030201}}},
      {"an undefined reference before the first selection is white", "[colors]\r\nacl_x=@acl_y\r\n", 0,
       {{u"acl_x", 0xFFFFFF}}},
      {"system colours", "[colors]\r\nacl_a=systemcolor:clRed\r\nacl_b=SystemColor: clWindow\r\nacl_c=systemcolor:$0000FF\r\n", 0,
       {{u"acl_a", 0x0000FF}, {u"acl_b", clWindowValue}, {u"acl_c", 0x0000FF}}},
      {"style colours", "[colors]\r\nacl_a=stylecolor:panel\r\nacl_b=stylecolor: nonsense\r\n", 0,
       {{u"acl_a", TStyleManager::SystemStyle().GetStyleColor(scPanel)},
        {u"acl_b", TStyleManager::SystemStyle().GetStyleColor(scEdit)}}},
      {"the same name twice: the later wins", "[colors]\r\nacl_a=1\r\nACL_A=2\r\n", 0, {{u"acl_a", 2}}},
  };
  for (const TCase& c : cases) {
    // The file has to be in place before LoadColors, which reads it at once.
    Acl("TOLLAN_Desk.acl", c.Text);
    LoadColors(c.Variant);
    EXPECT_EQ(Table(), c.Expected) << c.Name;
    // A new manager for each row. Otherwise a variant of 1 would still be set when a later row
    // expects variant 0, and after a selection an undefined reference raises instead of giving
    // white.
    if (fManager) fManager->Dispose();
    fManager = nullptr;
  }
}

// Lines take effect one by one and nothing is rolled back: acl_a is in the table when acl_b
// raises, and acl_c is never reached.
TEST_F(TollanStyles, AnUnconvertibleSystemColourFailsTheLoading) {
  Acl("TOLLAN_Desk.acl", "[colors]\r\nacl_a=1\r\nacl_b=systemcolor:clNoSuchColour\r\nacl_c=3\r\n");
  EXPECT_THROW(LoadColors(), EConvertError);
  EXPECT_EQ(Table(), (TTable{{u"acl_a", 1}}));
}

// The same text goes through four encodings and has to give the same table. The letters outside
// ASCII are in a name, where a wrong decoding changes the key, and in a comment, where it must do
// no harm. A file without a byte order mark is read in code page 1250.
TEST_F(TollanStyles, AColourFileReadsTheSameInEveryEncoding) {
  const std::u16string text = u"// Farby\r\n[colors]\r\nacl_žltá = 1, 2, 3\r\nacl_b = #102030 // čierna\r\n";
  const TTable expected{{u"acl_žltá", 0x030201}, {u"acl_b", 0x302010}};
  const TBytes utf8 = TEncoding::UTF8().GetBytes(text);
  const TBytes utf16 = TEncoding::Unicode().GetBytes(text);
  const TBytes utf16be = TEncoding::BigEndianUnicode().GetBytes(text);
  const TBytes cp1250 = TEncoding::Shared(1250).GetBytes(text);
  struct TCase {
    const char* Name;
    TBytes Bom;
    TBytes Body;
  };
  const TCase cases[] = {
      {"UTF-8 with BOM", {0xEF, 0xBB, 0xBF}, utf8},
      {"UTF-16LE with BOM", {0xFF, 0xFE}, utf16},
      {"UTF-16BE with BOM", {0xFE, 0xFF}, utf16be},
      {"code page 1250 without BOM", {}, cp1250},
  };
  for (const TCase& c : cases) {
    // The encoders return the text alone, so the mark is put in front by hand.
    TBytes bytes = c.Bom;
    bytes.insert(bytes.end(), c.Body.begin(), c.Body.end());
    WriteStyles("TOLLAN_Desk.acl", bytes);
    LoadColors();
    EXPECT_EQ(Table(), expected) << c.Name;
  }
}

// Three layers, each over the one before. The sampled button colours come first, since acl_c can
// refer to acl_EditButtonNormal and get 0x112233. Then default.acl replaces the sampled hot colour
// with #000001, which is 0x010000, and sets acl_b to 2. The style's own file comes last and makes
// acl_b 3, while acl_a keeps its 1 from default.acl.
TEST_F(TollanStyles, TheStyleFileOverDefaultOverTheSampledColours) {
  Acl("default.acl", "[colors]\r\nacl_a=1\r\nacl_b=2\r\nacl_EditButtonHot=#000001\r\n");
  Acl("TOLLAN_Desk.acl", "[colors]\r\nacl_b=3\r\nacl_c=@acl_EditButtonNormal\r\n");
  Manager().SetTollanStyle();
  EXPECT_EQ(Manager().GetTOLLANColor(u"acl_a"), 1);
  EXPECT_EQ(Manager().GetTOLLANColor(u"acl_b"), 3);
  // The maker's style draws the drop-down buttons, which the manager samples.
  EXPECT_EQ(Manager().GetTOLLANColor(u"acl_EditButtonNormal"), 0x112233);
  EXPECT_EQ(Manager().GetTOLLANColor(u"acl_EditButtonDisabled"), 0x778899);
  EXPECT_EQ(Manager().GetTOLLANColor(u"acl_EditButtonHot"), 0x010000);
  EXPECT_EQ(Manager().GetTOLLANColor(u"acl_c"), 0x112233);
}

// Before the first selection each name asked for is white, even one the file defines, since
// nothing has been read. The first selection also turns an undefined reference into white, because
// the manager does not count as loaded until the selection is complete. From then on an unknown
// name raises, and so does the same undefined reference when the file is read by a later
// selection.
TEST_F(TollanStyles, ColoursBeforeAndAfterTheFirstSelection) {
  Acl("TOLLAN_Desk.acl", "[colors]\r\nACL_GridLineColor=#FF0000\r\nacl_x=@acl_undefined\r\n");
  EXPECT_EQ(Manager().GetTOLLANColor(u"acl_GridLineColor"), 0xFFFFFF);
  EXPECT_FALSE(Manager().StyleLoaded());
  Manager().SetStyleFromRegistry(ssTollan);
  EXPECT_TRUE(Manager().StyleLoaded());
  EXPECT_EQ(Manager().GetTOLLANColor(u"acl_GridLineColor"), 0x0000FF);
  EXPECT_EQ(Manager().GetTOLLANColor(u"acl_x"), 0xFFFFFF);
  // A try block rather than EXPECT_THROW, because the message is checked as well. ADD_FAILURE
  // covers the case in which nothing is thrown.
  try {
    Manager().GetTOLLANColor(u"acl_Unknown");
    ADD_FAILURE() << "no exception";
  } catch (const EKxTOLLANColorNotDefined& e) {
    EXPECT_EQ(e.Message(), u"Nebola nájdená žiadna definícia farby acl_Unknown v štýlovom ACL súbore ani v súbore "
                           u"východiskových farieb (default.acl).");
  }
  // A later selection raises for the undefined reference.
  EXPECT_THROW(Manager().SetTollanStyle(), EKxTOLLANColorNotDefined);
}

// What was asked for and what is granted can differ. The system look with its styles switched off
// turns into the forced maker's style; the forced style is granted to a developer, while a user
// gets the system look. A value out of range gives way to the default, and if that is out of range
// too, to the maker's style.
TEST_F(TollanStyles, SelectionsAndWhatTheySelect) {
  struct TCase {
    const char* Name;
    TSelectedStyle Selected;
    TSelectedStyle Default;
    bool Developer;
    bool SystemEnabled;
    TSelectedStyle Expected;
    bool MakersStyleActive;
  };
  // Matches none of the three selections, as a damaged stored number might.
  const auto invalid = static_cast<TSelectedStyle>(7);
  const TCase cases[] = {
      {"the system look", ssSystem, ssTollan, false, true, ssSystem, false},
      {"the system look with its styles off", ssSystem, ssTollan, false, false, ssSystemForcedTollan, true},
      {"forced for a developer", ssSystemForcedTollan, ssTollan, true, true, ssSystemForcedTollan, true},
      {"forced for a user", ssSystemForcedTollan, ssTollan, false, true, ssSystem, false},
      {"the maker's", ssTollan, ssSystem, false, true, ssTollan, true},
      {"out of range: the default", invalid, ssSystem, false, true, ssSystem, false},
      {"out of range twice: the maker's", invalid, invalid, false, true, ssTollan, true},
  };
  // One name in each file tells which files were read: acl_base has to be there after every
  // selection, acl_own only while the maker's style is active.
  Acl("default.acl", "[colors]\r\nacl_base=1\r\n");
  Acl("TOLLAN_Desk.acl", "[colors]\r\nacl_own=2\r\n");
  // A window that counts the framework's look messages: the manager sends none of them.
  class TListening : public TWinControl {
   public:
    using TWinControl::TWinControl;
    int Notices = 0;
    void Dispatch(TMessage& AMessage) override {
      if (AMessage.Msg == WM_KX_STYLECOLORSCHANGED || AMessage.Msg == WM_KX_FORMACTIVE) ++Notices;
      TWinControl::Dispatch(AMessage);
    }
  };
  TListening window(nullptr);
  // The window needs a handle, or no message could reach it and the count of 0 would prove
  // nothing.
  window.HandleNeeded();
  // One manager goes through all the rows, so each selection starts from the state the row before
  // left behind. That is why the recorded calls are cleared each time.
  for (const TCase& c : cases) {
    fEnvironment->Developer = c.Developer;
    TStyleManager::SystemStyle().SetEnabled(c.SystemEnabled);
    fImages->Calls.clear();
    Manager().SetSelectedStyle(c.Selected, c.Default);
    EXPECT_EQ(Manager().GetSelectedStyle(), c.Expected) << c.Name;
    EXPECT_EQ(&TStyleManager::ActiveStyle() == Manager().TollanStyle(), c.MakersStyleActive) << c.Name;
    EXPECT_EQ(TStyleManager::ActiveStyle().IsSystemStyle(), !c.MakersStyleActive) << c.Name;
    EXPECT_EQ(Manager().GetTOLLANColor(u"acl_base"), 1) << c.Name;
    if (c.MakersStyleActive) {
      EXPECT_EQ(Manager().GetTOLLANColor(u"acl_own"), 2) << c.Name;
    } else {
      // Under the system look the table is built without the style's own file, so its names are
      // undefined again and do not linger from an earlier row.
      EXPECT_THROW(Manager().GetTOLLANColor(u"acl_own"), EKxTOLLANColorNotDefined) << c.Name;
      EXPECT_EQ(TStyleManager::SystemHooks().Bits, 0) << c.Name;
    }
    // Exactly one reload of the images for each selection, also when the granted style is not the
    // one asked for, and no call that sets a variant.
    EXPECT_EQ(fImages->Calls, std::vector<std::string>{"ReLoadComponentImages"}) << c.Name;
  }
  // Posted messages arrive only when the queue is emptied. Without this a notice still waiting
  // would not be counted.
  ProcessMessages();
  EXPECT_EQ(window.Notices, 0);
}

// Both the argument and the stored value ask for the system look, 0 being the ordinal that
// TheChoiceIsWrittenToTheRegistryAsItsOrdinal finds for it. The maker's style is selected all the
// same.
TEST_F(TollanStyles, TheStartUpSelectionIgnoresItsArgumentAndTheRegistry) {
  SetRegistryStore(fRegistry);
  fRegistry->CreateKey(u"Software\\TOLLAN Software\\Kestrel\\SelectedStyle");
  fRegistry->WriteValue(u"Software\\TOLLAN Software\\Kestrel\\SelectedStyle", u"SelectedStyleIndex", u"0");
  Manager().SetStyleFromRegistry(ssSystem);
  EXPECT_EQ(Manager().GetSelectedStyle(), ssTollan);
  EXPECT_EQ(&TStyleManager::ActiveStyle(), Manager().TollanStyle());
  EXPECT_EQ(TStyleManager::ActiveStyle().Name(), u"TOLLAN Desk");
  EXPECT_EQ(Manager().TollanStyle()->GetStyleColor(scPanel), 0xABCDEF);
}

TEST_F(TollanStyles, TheLogSaysWhatIsSelected) {
  Manager();
  // Lines() hands over what was logged since the last call, so this throws away the lines of the
  // start and the comparison below sees the selection alone.
  Lines();
  Manager().SetTollanStyle();
  EXPECT_EQ(Lines(), (std::vector<String>{u"Setting the TOLLAN style.", u"Setting the TOLLAN_Desk style.",
                                          u"Loading the file " + fStyles + u"TOLLAN_Desk.vsf."}));
  Manager().SetSystemStyle(false);
  EXPECT_EQ(Lines(), (std::vector<String>{u"Setting System Style, Forcing Tollan style: False.",
                                          u"Styles are enabled: True.",
                                          u"Setting style using graphics from API Windows."}));
  // With the system styles off the same call takes the other branch: after the first two lines it
  // goes on to load the maker's style file, although the caller passed false for forcing it.
  TStyleManager::SystemStyle().SetEnabled(false);
  Manager().SetSystemStyle(false);
  EXPECT_EQ(Lines(), (std::vector<String>{u"Setting System Style, Forcing Tollan style: False.",
                                          u"Styles are enabled: False.", u"Setting style Tollan.",
                                          u"Loading the file " + fStyles + u"TOLLAN_Desk.vsf."}));
  // A reload is carried out only under the maker's style, so that is selected again first, and its
  // lines are dropped.
  Manager().SetTollanStyle();
  Lines();
  Manager().ReloadColorForTollanStyle(1);
  EXPECT_EQ(Lines(), std::vector<String>{u"Reloading colors for current TOLLAN style."});
  Manager().ReloadColorAndBitmapsForTollanStyle(2);
  EXPECT_EQ(Lines(), std::vector<String>{u"Reloading colors and bitmaps for current TOLLAN style."});
}

// The module's start selects the maker's style twice; the second selection reads no file that is
// unchanged, yet says and does what every selection does.
TEST_F(TollanStyles, SelectingTheMakersStyleAgainReadsWhatChanged) {
  // The value is changed below to #000002, which keeps the length of the file. A check of the size
  // alone would miss the change.
  Acl("TOLLAN_Desk.acl", "[colors]\r\nacl_a=#000001\r\n");
  Manager().SetTollanStyle();
  Lines();
  fImages->Calls.clear();
  Manager().SetTollanStyle();
  // The lines are the same three as in a first selection, so the log does not show whether the
  // file was read again.
  EXPECT_EQ(Lines(), (std::vector<String>{u"Setting the TOLLAN style.", u"Setting the TOLLAN_Desk style.",
                                          u"Loading the file " + fStyles + u"TOLLAN_Desk.vsf."}));
  EXPECT_EQ(fImages->Calls, std::vector<std::string>{"ReLoadComponentImages"});
  EXPECT_EQ(Manager().GetTOLLANColor(u"acl_a"), 0x010000);

  // Rewritten at once with as many bytes: read again.
  Acl("TOLLAN_Desk.acl", "[colors]\r\nacl_a=#000002\r\n");
  Manager().SetTollanStyle();
  EXPECT_EQ(Manager().GetTOLLANColor(u"acl_a"), 0x020000);

  // A table loaded from elsewhere since: the selection makes its own again.
  Acl("other.acl", "[colors]\r\nacl_other=5\r\n");
  // Loading a file replaces the table and does not add to it, so acl_a is gone afterwards. The
  // next selection has to notice that the table is no longer its own, even though none of its
  // files has changed.
  Manager().LoadColorsFromACLFile(fStyles + u"other.acl");
  EXPECT_THROW(Manager().GetTOLLANColor(u"acl_a"), EKxTOLLANColorNotDefined);
  Manager().SetTollanStyle();
  EXPECT_EQ(Manager().GetTOLLANColor(u"acl_a"), 0x020000);
  EXPECT_THROW(Manager().GetTOLLANColor(u"acl_other"), EKxTOLLANColorNotDefined);

  // A style file gone: the selection fails as the first one would.
  std::remove((StringToUtf8(fStyles) + "TOLLAN_Desk.vsf").c_str());
  EXPECT_THROW(Manager().SetTollanStyle(), ECannotLoadVSF);
}

// A line without a number serves as the base, and a numbered line for the current variant
// overrides it: acl_a is 1, then 2, then 3.
TEST_F(TollanStyles, ColourVariantsReloadOnlyUnderTheMakersStyleAndOnAChange) {
  Acl("TOLLAN_Desk.acl", "[colors]\r\nacl_a=1\r\n2|acl_a=2\r\n3|acl_a=3\r\n");
  Manager().SetTollanStyle();
  fImages->Calls.clear();

  // Variant 0 is already in force, so the call ends before it tells the image lists anything.
  Manager().ReloadColorForTollanStyle(0);
  EXPECT_TRUE(fImages->Calls.empty()) << "the same variant";
  Manager().ReloadColorForTollanStyle(2);
  EXPECT_EQ(Manager().ColorForACL(), 2);
  EXPECT_EQ(Manager().GetTOLLANColor(u"acl_a"), 2);
  // This call passes the variant on but does not load the images again. That is the difference
  // from ReloadColorAndBitmapsForTollanStyle below.
  EXPECT_EQ(fImages->Calls, std::vector<std::string>{"SetColorForACL 2"});

  fImages->Calls.clear();
  Manager().ReloadColorAndBitmapsForTollanStyle(3);
  EXPECT_EQ(Manager().GetTOLLANColor(u"acl_a"), 3);
  // The order matters: the image lists have to know the variant before they load images for it.
  EXPECT_EQ(fImages->Calls, (std::vector<std::string>{"SetColorForACL 3", "ReLoadComponentImages"}));

  // Two ways to be outside the maker's own selection: the real system look, and the forced style
  // that replaces it when the system styles are off. The second still draws with the maker's
  // style, yet neither accepts a new variant, so the number stays 3.
  for (bool systemEnabled : {true, false}) {
    TStyleManager::SystemStyle().SetEnabled(systemEnabled);
    Manager().SetSystemStyle(false);
    fImages->Calls.clear();
    Manager().ReloadColorForTollanStyle(1);
    Manager().ReloadColorAndBitmapsForTollanStyle(1);
    EXPECT_EQ(Manager().ColorForACL(), 3) << systemEnabled;
    EXPECT_TRUE(fImages->Calls.empty()) << systemEnabled;
  }
}

// The style file is looked for before the colours are touched, so a failure there leaves the old
// table in use. Both errors are caught as their common base, and the class name tells them apart.
TEST_F(TollanStyles, MissingFilesRaiseWithTheirNames) {
  Acl("TOLLAN_Desk.acl", "[colors]\r\nacl_a=1\r\n");
  Manager().SetTollanStyle();
  std::filesystem::remove(dir_ / "Styles" / "TOLLAN_Desk.vsf");
  try {
    Manager().SetTollanStyle();
    ADD_FAILURE() << "no exception";
  } catch (const ETollanStyles& e) {
    EXPECT_EQ(e.ClassName(), u"ECannotLoadVSF");
    EXPECT_EQ(e.Message(), u"Nemôžem nahrať VSF súbor " + fStyles + u"TOLLAN_Desk.vsf");
  }
  EXPECT_EQ(Manager().GetTOLLANColor(u"acl_a"), 1) << "the colours stay";

  // The style file is put back so that the second failure can come only from the missing
  // default.acl.
  Style(kStyleFile);
  std::filesystem::remove(dir_ / "Styles" / "default.acl");
  try {
    Manager().SetTollanStyle();
    ADD_FAILURE() << "no exception";
  } catch (const ETollanStyles& e) {
    EXPECT_EQ(e.ClassName(), u"ECannotLoadACL");
    EXPECT_EQ(e.Message(), u"Nemôžem nahrať ACL súbor " + fStyles + u"default.acl");
  }
}

// Here the file exists but its content is no style. The user sees the reason in a dialog and the
// caller gets EAbort, which by convention is not reported again. The selection is recorded before
// the file is read, so it already says ssTollan while nothing counts as loaded and the table is
// empty.
TEST_F(TollanStyles, AStyleFileThatCannotBeReadShowsAMessageAndAbortsSilently) {
  Acl("TOLLAN_Desk.acl", "[colors]\r\nacl_a=1\r\n");
  Style("[NotAStyle]\r\n");
  EXPECT_THROW(Manager().SetTollanStyle(), EAbort);
  EXPECT_EQ(Manager().GetSelectedStyle(), ssTollan);
  EXPECT_FALSE(Manager().StyleLoaded());
  EXPECT_TRUE(Manager().ColorTable().empty());
  const std::vector<TKxDialogCall> calls = fDialogs->Calls();
  // ASSERT and not EXPECT, because the lines below read the first element.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Kind, TKxDialogKind::SimpleMessage);
  EXPECT_EQ(calls[0].ParentForm, nullptr);
  EXPECT_EQ(calls[0].Text, u"Pri načítaní štýlu " + fStyles + u"TOLLAN_Desk.vsf došlo k chybe.\r\n" +
                               String(SStyleFileInvalid));
}

// The first call writes the value it is given, whatever is selected at the time: the forced style
// is stored as 1. The second writes the current selection, the system look, as 0 over it.
TEST_F(TollanStyles, TheChoiceIsWrittenToTheRegistryAsItsOrdinal) {
  Manager().SaveStyleToRegistry(ssSystemForcedTollan);
  String value;
  ASSERT_TRUE(fRegistry->ReadValue(u"Software\\TOLLAN Software\\Kestrel\\SelectedStyle", u"SelectedStyleIndex", value));
  EXPECT_EQ(value, u"1");
  Manager().SetSystemStyle(false);
  Manager().SaveSelectedStyleToRegistry();
  ASSERT_TRUE(fRegistry->ReadValue(u"Software\\TOLLAN Software\\Kestrel\\SelectedStyle", u"SelectedStyleIndex", value));
  EXPECT_EQ(value, u"0");
}

// The hook is never meant to be made. Only its registration is counted, so the factory can return
// nothing.
TStyleHook* NoHook(TWinControl*) { return nullptr; }
// The tests count registrations by this object's address, so it has to live as long as the engine
// may hold the pointer. At namespace scope it does.
const TStyleHookClassInfo kFormHook{u"TKCLFormStyleHook", &NoHook};

TEST_F(TollanStyles, HooksAndTheEngineFromTheStartToTheEnd) {
  // Has to come before Manager(): the manager registers the form hook during its start, for
  // TCustomForm and for TForm. Set later, it would be missed.
  SetKCLFormStyleHookClass(&kFormHook);
  Manager();
  EXPECT_EQ(TStyleEngine::RegistrationCount(u"TCustomForm", &kFormHook), 1);
  EXPECT_EQ(TStyleEngine::RegistrationCount(u"TForm", &kFormHook), 1);
  // The radio buttons' hook is registered once, by this step only.
  EXPECT_EQ(TStyleEngine::RegistrationCount(u"TRadioButton", TKCLCustRadioButtonStyleHook::Class()), 1);
  EXPECT_EQ(TStyleManager::EngineClass(), TStyleEngine::ClassType());
  // Nothing is read or activated at the start.
  EXPECT_TRUE(TStyleManager::ActiveStyle().IsSystemStyle());
  EXPECT_FALSE(Manager().StyleLoaded());

  Manager().SetTollanStyle();
  // The system look is made active before Dispose, so that the style is freed while it is not the
  // active one, the case in which it could stay behind in the platform's list.
  Manager().SetSystemStyle(false);
  // The reference is kept, so the object can still be asked afterwards. TearDown calls Dispose on
  // it once more, so a second call has to do no harm.
  fManager->Dispose();
  EXPECT_EQ(TStyleEngine::RegistrationCount(u"TCustomForm", &kFormHook), 0);
  EXPECT_EQ(TStyleEngine::RegistrationCount(u"TForm", &kFormHook), 0);
  EXPECT_EQ(TStyleEngine::RegistrationCount(u"TRadioButton", TKCLCustRadioButtonStyleHook::Class()), 0);
  EXPECT_EQ(TStyleManager::EngineClass(), nullptr);
  // The freed style is no longer known to the platform, even though the system look was active.
  EXPECT_EQ(TStyleManager::StyleNames(), std::vector<String>{u"Windows"});
  EXPECT_EQ(fManager->TollanStyle(), nullptr);
}

// SetUp sets no form hook and TearDown clears the one of an earlier test, so the manager's start
// has nothing to register for the forms.
TEST_F(TollanStyles, WithoutAFormHookNoneIsRegistered) {
  Manager();
  EXPECT_EQ(TStyleEngine::FindStyleHook(u"TForm"), nullptr);
  EXPECT_EQ(TStyleEngine::FindStyleHook(u"TCustomForm"), nullptr);
}

// The six digits are red, green and blue, and red goes into the low byte: #123456 gives 0x563412.
// Five digits are too few and give 0. In a list, blanks around a number do not count, and a word
// is passed over, so in "x,1" the 1 becomes the first number.
TEST_F(TollanStyles, ThePlainColourParsers) {
  EXPECT_EQ(ParseHexColor(u"#123456"), 0x563412);
  EXPECT_EQ(ParseHexColor(u"#12345"), 0);
  EXPECT_EQ(ParseRGBColor(u" 1 , 2 , 3 "), 0x030201);
  EXPECT_EQ(ParseRGBColor(u"x,1"), 1);
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

// The maker's style over an engine that records what reaches it and fails on request.
class TSpyStyle : public TKxTollanStyle {
 public:
  // What the engine was asked to draw. The text is kept as a String of its own, because the view
  // that comes in may not outlive the call.
  struct TTextCall {
    TThemedElementDetails Details;
    String Text;
    int DPI;
    TStyleTextOptions Options;
  };
  std::vector<TTextCall> TextCalls;
  std::vector<TThemedElementDetails> ElementCalls;
  // Makes each element fail, after it has been recorded, with the exception the engine itself
  // would use.
  bool FailElements = false;

 protected:
  // The public drawing methods end here when the style leaves the work to the engine. An element
  // or text the style paints itself never arrives, so an empty list of calls is the proof that the
  // engine was passed by.
  bool DrawStyleElement(HDC ADC, const TThemedElementDetails& ADetails, const TRect& ARect, const TRect* AClipRect,
                        int ADPI) override {
    ElementCalls.push_back(ADetails);
    if (FailElements) throw ECustomStyleException(u"no such object");
    return TKxTollanStyle::DrawStyleElement(ADC, ADetails, ARect, AClipRect, ADPI);
  }
  bool DrawStyleText(HDC ADC, const TThemedElementDetails& ADetails, StringView AText, TRect& ARect, TTextFormat AFormat,
                     const TStyleTextOptions& AOptions, int ADPI) override {
    TextCalls.push_back({ADetails, String(AText), ADPI, AOptions});
    return TKxTollanStyle::DrawStyleText(ADC, ADetails, AText, ARect, AFormat, AOptions, ADPI);
  }
};

// Three colours that differ from each other and from white, so a painted pixel or a recorded
// option shows which entry of the style file was taken. In TColor order the two toolbar colours
// are yellow and green.
constexpr TColor kHeaderText = 0x0000C0;
constexpr TColor kToolNormal = 0x00FFFF;
constexpr TColor kToolSelected = 0x00FF00;

// Works on a style alone, without a manager, files or the application layer. SetUp loads one that
// has a button object; a test that needs other contents calls Load again on the same style.
class TollanStyle : public ::testing::Test {
 protected:
  void SetUp() override { Load(0, true); }
  // The button object holds the alignment of the captions. Without any object the style cannot
  // draw its own texts, which is what WithoutStyleObjectsTheOwnTextsDrawNothing is about. The
  // content margins 2, 3, 4, 5 all differ, so mixed-up sides would show.
  void Load(int AButtonAlignment, bool AWithObjects) {
    std::string text =
        "[Style]\r\nName=Spy\r\n"
        "[StyleFonts]\r\nHeaderSectionTextNormal=$" + Hex(kHeaderText) + "\r\nToolItemTextNormal=$" + Hex(kToolNormal) +
        "\r\nToolItemTextSelected=$" + Hex(kToolSelected) + "\r\nCaptionTextNormal=$00000000\r\n"
        "[Element.Button.0]\r\nContentMargins=2,3,4,5\r\n";
    if (AWithObjects) text += "[Object.Button]\r\nKind=Text\r\nTextAlignment=" + std::to_string(AButtonAlignment) + "\r\n";
    TBytesStream stream(TBytes(text.begin(), text.end()));
    style.LoadFromStream(stream);
  }
  static std::string Hex(TColor AColor) {
    char buffer[16];
    // Eight digits, so 0x0000C0 is written as 000000C0. The buffer of 16 holds them with the
    // closing zero.
    std::snprintf(buffer, sizeof buffer, "%08X", static_cast<unsigned>(AColor));
    return buffer;
  }
  // A white context of 100 x 40.
  std::shared_ptr<TDeviceContext> White(int AWidth = 100, int AHeight = 40) {
    auto context = TDeviceContext::Create(AWidth, AHeight);
    TCanvas canvas(context);
    canvas.Brush().SetColor(clWhite);
    canvas.FillRect(Rect(0, 0, AWidth, AHeight));
    return context;
  }
  static TColor At(const std::shared_ptr<TDeviceContext>& AContext, int X, int Y) {
    return PixelToColor(AContext->Surface().RawPixel(X, Y));
  }
  // The smallest rectangle around every pixel that is not white; empty when there is none.
  static TRect Ink(const std::shared_ptr<TDeviceContext>& AContext) {
    // The rectangle starts inside out, with the left and top edges at the far ends, so the first
    // inked pixel sets all four sides. Right and bottom lie one past the last pixel: a single
    // pixel at 5, 7 gives 5, 7, 6, 8. If Right is still 0, no pixel was found.
    TRect ink{AContext->Width(), AContext->Height(), 0, 0};
    for (int y = 0; y < AContext->Height(); ++y)
      for (int x = 0; x < AContext->Width(); ++x)
        if (At(AContext, x, y) != clWhite) {
          ink.Left = std::min(ink.Left, x);
          ink.Top = std::min(ink.Top, y);
          ink.Right = std::max(ink.Right, x + 1);
          ink.Bottom = std::max(ink.Bottom, y + 1);
        }
    return ink.Right == 0 ? TRect{} : ink;
  }

  TSpyStyle style;
};

// The style renumbers the plain and the defaulted push button, while a check box keeps the
// engine's details. The whole explorer bar falls back to a normal button and the whole start panel
// to a plain panel, whichever detail is asked for.
TEST_F(TollanStyle, ThreeElementMappings) {
  EXPECT_EQ(style.GetElementDetails(tbPushButtonDefaulted), (TThemedElementDetails{teButton, 1, 2}));
  EXPECT_EQ(style.GetElementDetails(tbPushButtonNormal), (TThemedElementDetails{teButton, 1, 0}));
  EXPECT_EQ(style.GetElementDetails(tbCheckBoxCheckedNormal), EngineDetails(teButton, tbCheckBoxCheckedNormal));
  for (TThemedExplorerBar detail : {tebExplorerBarRoot, tebHeaderPinHot, tebNormalGroupHead})
    EXPECT_EQ(style.GetElementDetails(detail), (TThemedElementDetails{teButton, 1, 0})) << int(detail);
  for (TThemedStartPanel detail : {tspUserPane, tspLogOffButtonsPressed})
    EXPECT_EQ(style.GetElementDetails(detail), (TThemedElementDetails{tePanel, 0, 0})) << int(detail);
  // The other families keep the engine's numbering.
  EXPECT_EQ(style.GetElementDetails(tcDropDownButtonHot), EngineDetails(teComboBox, tcDropDownButtonHot));
}

// The arrow is a triangle five rows high. In state 0 the tip is at 8, 7 and each row below is one
// pixel wider on both sides, so row 10 runs from 5 to 11 and row 11 from 4 to 12. That makes 6, 10
// inked and 5, 8 clear. State 1 is the same shape upside down. State 2 paints nothing and still
// reports success.
TEST_F(TollanStyle, HeaderSortArrowsArePaintedByTheStyleInTheHeaderTextColour) {
  const TColor text = kHeaderText;
  struct TCase {
    int State;
    std::vector<TPoint> Inked;
    std::vector<TPoint> Clear;
  };
  // Relative to the rectangle's top left.
  const TCase cases[] = {
      {0, {{8, 7}, {4, 11}, {12, 11}, {8, 9}, {6, 10}}, {{8, 6}, {3, 11}, {13, 11}, {8, 12}, {5, 8}}},
      {1, {{8, 11}, {4, 7}, {12, 7}, {8, 8}, {6, 8}}, {{8, 12}, {3, 7}, {13, 7}, {8, 6}, {5, 10}}},
      {2, {}, {{8, 7}, {8, 9}, {8, 11}}},
  };
  for (const TCase& c : cases) {
    auto context = White();
    EXPECT_TRUE(style.DrawElement(context.get(), {teHeader, 16, c.State}, Rect(20, 10, 60, 30))) << c.State;
    for (TPoint p : c.Inked) EXPECT_EQ(At(context, 20 + p.X, 10 + p.Y), text) << c.State << ": " << p.X << "," << p.Y;
    for (TPoint p : c.Clear) EXPECT_EQ(At(context, 20 + p.X, 10 + p.Y), clWhite) << c.State << ": " << p.X << "," << p.Y;
  }
  EXPECT_TRUE(style.ElementCalls.empty()) << "the engine never draws a sort arrow";
  // The counterpart: an ordinary header part does reach the engine, so the empty list above is not
  // due to a recorder that never records.
  style.DrawElement(White().get(), {teHeader, 1, 0}, Rect(0, 0, 40, 20));
  EXPECT_EQ(style.ElementCalls.size(), 1u);
}

// The style has no margins for an edit, and the engine's empty answer is replaced by the bounds.
// For the button the margins of Load apply: 5 + 2, 5 + 3, 50 - 4 and 30 - 5 give 7, 8, 46, 25.
TEST_F(TollanStyle, AZeroContentRectangleBecomesTheBoundingRectangle) {
  auto context = White();
  TRect content;
  EXPECT_TRUE(style.GetElementContentRect(context.get(), {teEdit, 0, 0}, Rect(5, 5, 50, 30), content));
  EXPECT_EQ(content, Rect(5, 5, 50, 30));
  EXPECT_TRUE(style.GetElementContentRect(context.get(), {teButton, 0, 3}, Rect(5, 5, 50, 30), content));
  EXPECT_EQ(content, Rect(7, 8, 46, 25)) << "the engine's rectangle stands";
}

// Both elements fail in the same way. For a window frame the style turns the exception into a
// result of false, so painting a frame cannot fail its caller; for a button the caller has to see
// it.
TEST_F(TollanStyle, TheEnginesWindowFrameErrorsAreSwallowedOthersPropagate) {
  style.FailElements = true;
  auto context = White();
  EXPECT_FALSE(style.DrawElement(context.get(), style.GetElementDetails(twFrameLeftActive), Rect(0, 0, 8, 40)));
  EXPECT_THROW(style.DrawElement(context.get(), style.GetElementDetails(tbPushButtonNormal), Rect(0, 0, 80, 25)),
               ECustomStyleException);
}

// Each row says whether the text reaches the engine. The style draws labels with a colour of their
// own, word-broken button captions, normal and hot menu items and window captions. Measuring goes
// to the engine even for those, and so does an empty caption. The DPI of 144 given by the caller
// must not get through: the engine is called with 0.
TEST_F(TollanStyle, WhichTextsTheEngineDrawsAlwaysAtItsOwnDPI) {
  struct TCase {
    const char* Name;
    TThemedElementDetails Details;
    const char16_t* Text;
    TTextFormat Format;
    TColor Color;
    bool Engine;
  };
  const TThemedElementDetails label{teTextLabel, 0, ttlTextLabelNormal};
  const TThemedElementDetails button = EngineDetails(teButton, tbPushButtonNormal);
  const TThemedElementDetails item{teMenu, 0, tmPopupItemNormal};
  const TThemedElementDetails hotItem{teMenu, 0, tmPopupItemHot};
  const TTextFormat caption{tfCenter, tfWordBreak};
  const TCase cases[] = {
      {"a label in red", label, u"Name", {}, clRed, false},
      {"a label in the window text colour", label, u"Name", {}, clWindowText, true},
      {"a label in no colour of its own", label, u"Name", {}, clNone, true},
      {"a push-button caption", button, u"OK", caption, clNone, false},
      {"a push-button caption measured", button, u"OK", {tfCenter, tfWordBreak, tfCalcRect}, clNone, true},
      {"a push-button caption without word break", button, u"OK", {tfCenter}, clNone, true},
      {"an empty push-button caption", button, u"", caption, clNone, true},
      {"a popup-menu item", item, u"&Open\tCtrl+O", {}, clNone, false},
      {"a hot popup-menu item", hotItem, u"&Open", {}, clNone, false},
      {"a popup-menu item measured", item, u"&Open", {tfCalcRect}, clNone, true},
      {"a disabled popup-menu item", {teMenu, 0, tmPopupItemDisabled}, u"&Open", {}, clNone, true},
      {"a window caption", style.GetElementDetails(twCaptionActive), u"Form", {}, clNone, false},
      {"a toolbar caption", EngineDetails(teToolBar, ttbButtonNormal), u"&File", {}, clNone, true},
      {"an edit's text", EngineDetails(teEdit, teEditTextNormal), u"text", {}, clNone, true},
  };
  for (const TCase& c : cases) {
    style.TextCalls.clear();
    auto context = White();
    TRect r = Rect(10, 5, 90, 35);
    style.DrawText(context.get(), c.Details, c.Text, r, c.Format, c.Color, 144);
    // ASSERT, since the next check reads the first recorded call.
    ASSERT_EQ(style.TextCalls.size(), c.Engine ? 1u : 0u) << c.Name;
    if (c.Engine) {
      EXPECT_EQ(style.TextCalls[0].DPI, 0) << c.Name;
    }
  }
}

// Smoothed letters have blended edges, so the test looks for at least one pixel in pure red and
// does not ask it of all of them.
TEST_F(TollanStyle, ALabelInItsOwnColourIsPaintedByTheStyle) {
  FixedMetricsScope metrics;
  auto context = White();
  TRect r = Rect(0, 0, 100, 40);
  EXPECT_TRUE(style.DrawText(context.get(), {teTextLabel, 0, ttlTextLabelNormal}, u"Red", r, {}, clRed));
  const TRect ink = Ink(context);
  ASSERT_FALSE(ink.IsEmpty());
  bool red = false;
  for (int y = ink.Top; y < ink.Bottom; ++y)
    for (int x = ink.Left; x < ink.Right; ++x) red = red || At(context, x, y) == clRed;
  EXPECT_TRUE(red);
}

// The face is judged by the mean of its three channels: up to 139 the normal colour is used, from
// 140 on the selected one. The row with 100, 140 and 180 has a mean of exactly 140 and shows that
// it is the mean that counts, not one channel. Captions without an accelerator, and hot buttons,
// keep the caller's options.
TEST_F(TollanStyle, AToolbarAcceleratorCaptionTakesTheColourThatReadsOnItsFace) {
  struct TCase {
    const char* Name;
    TColor Face;
    const char16_t* Text;
    int State;
    TColor Expected;  // clNone: the caller's options go through unchanged
  };
  const TCase cases[] = {
      {"a dark face", 0x303030, u"&File", ttbButtonNormal, kToolNormal},
      {"mean 139", RGB(139, 139, 139), u"&File", ttbButtonNormal, kToolNormal},
      {"mean 140", RGB(100, 140, 180), u"&File", ttbButtonNormal, kToolSelected},
      {"a light face", 0xF0F0F0, u"&File", ttbButtonNormal, kToolSelected},
      {"no accelerator", 0x303030, u"File", ttbButtonNormal, clNone},
      {"a hot button", 0x303030, u"&File", ttbButtonHot, clNone},
  };
  for (const TCase& c : cases) {
    style.TextCalls.clear();
    auto context = White();
    TCanvas canvas(context);
    canvas.Brush().SetColor(c.Face);
    // The face is painted first because the call below does not say what it is: the style can
    // learn it only from the context.
    canvas.FillRect(Rect(10, 5, 60, 27));
    TRect r = Rect(10, 5, 60, 27);
    style.DrawText(context.get(), EngineDetails(teToolBar, c.State), c.Text, r, {}, clNone);
    ASSERT_EQ(style.TextCalls.size(), 1u) << c.Name;
    const TStyleTextOptions& options = style.TextCalls[0].Options;
    if (c.Expected == clNone) {
      EXPECT_FALSE(options.Has(stfTextColor)) << c.Name;
    } else {
      EXPECT_TRUE(options.Has(stfTextColor)) << c.Name;
      EXPECT_EQ(options.TextColor, c.Expected) << c.Name;
    }
  }
}

// The nine values run row by row through a grid of three by three. With bounds of 100 x 40 at 10,
// 20 and a text of 20 x 10 the columns start at 10, 50 and 90 and the rows at 20, 35 and 50, so
// value 5 gives 90, 35. Reading from right to left swaps the outer columns and leaves the rows
// alone.
TEST_F(TollanStyle, ButtonCaptionAlignmentByTheStyleFile) {
  struct TCase {
    int Alignment;
    TPoint TopLeft;
    TPoint RightToLeft;
  };
  const TCase cases[] = {
      {0, {10, 20}, {90, 20}}, {1, {50, 20}, {50, 20}}, {2, {90, 20}, {10, 20}},
      {3, {10, 35}, {90, 35}}, {4, {50, 35}, {50, 35}}, {5, {90, 35}, {10, 35}},
      {6, {10, 50}, {90, 50}}, {7, {50, 50}, {50, 50}}, {8, {90, 50}, {10, 50}},
  };
  const TRect bounds = Rect(10, 20, 110, 60);
  for (const TCase& c : cases) {
    EXPECT_EQ(TKxTollanStyle::AlignedTextRect(bounds, TSize{20, 10}, c.Alignment, false),
              Bounds(c.TopLeft.X, c.TopLeft.Y, 20, 10)) << c.Alignment;
    EXPECT_EQ(TKxTollanStyle::AlignedTextRect(bounds, TSize{20, 10}, c.Alignment, true),
              Bounds(c.RightToLeft.X, c.RightToLeft.Y, 20, 10)) << c.Alignment << " right to left";
  }

  // Drawn: the caption's ink lies in the corner the style names.
  FixedMetricsScope metrics;
  // The two opposite corners are enough here, as the nine positions are checked above. The limits
  // mirror each other in the 100 x 40 context: 84 is 100 - 16 and 25 is 40 - 15.
  for (int alignment : {0, 8}) {
    Load(alignment, true);
    auto context = White();
    TRect r = Rect(0, 0, 100, 40);
    EXPECT_TRUE(style.DrawText(context.get(), EngineDetails(teButton, tbPushButtonNormal), u"Hi", r, {tfCenter, tfWordBreak},
                               clBlack));
    const TRect ink = Ink(context);
    ASSERT_FALSE(ink.IsEmpty()) << alignment;
    if (alignment == 0) {
      EXPECT_LE(ink.Right, 16) << alignment;
      EXPECT_LE(ink.Bottom, 15) << alignment;
    } else {
      EXPECT_GE(ink.Left, 84) << alignment;
      EXPECT_GE(ink.Top, 25) << alignment;
    }
  }
}

// Such a text is not passed on to the engine instead: the call returns false, the context stays
// white and the engine records nothing.
TEST_F(TollanStyle, WithoutStyleObjectsTheOwnTextsDrawNothing) {
  Load(0, false);
  auto context = White();
  TRect r = Rect(0, 0, 100, 40);
  EXPECT_FALSE(style.DrawText(context.get(), EngineDetails(teButton, tbPushButtonNormal), u"OK", r, {tfCenter, tfWordBreak}));
  EXPECT_FALSE(style.DrawText(context.get(), {teMenu, 0, tmPopupItemNormal}, u"Open", r, {}));
  EXPECT_FALSE(style.DrawText(context.get(), style.GetElementDetails(twCaptionActive), u"Form", r, {}));
  EXPECT_TRUE(Ink(context).IsEmpty());
  EXPECT_TRUE(style.TextCalls.empty());
}

TEST_F(TollanStyle, MenuItemsAndCaptionsAreDrawnByTheStyle) {
  FixedMetricsScope metrics;
  auto context = White(200, 40);
  // The item starts at 1, 1 and not at the corner, since one at the origin is not drawn, as the
  // second part shows. The tab in the text separates the caption from the shortcut, which goes to
  // the far right.
  TRect r = Rect(1, 1, 200, 21);
  EXPECT_TRUE(style.DrawText(context.get(), {teMenu, 0, tmPopupItemNormal}, u"Open\tCtrl+O", r, {}, clBlack));
  const TRect item = Ink(context);
  ASSERT_FALSE(item.IsEmpty());
  EXPECT_LT(item.Left, 10) << "the caption at the left";
  EXPECT_GT(item.Right, 190) << "the shortcut at the right";

  // An item at the origin draws nothing.
  context = White(200, 40);
  r = Rect(0, 0, 200, 20);
  EXPECT_TRUE(style.DrawText(context.get(), {teMenu, 0, tmPopupItemHot}, u"Open", r, {}, clBlack));
  EXPECT_TRUE(Ink(context).IsEmpty());

  // A caption's rectangle grows with the caller's DPI, so the text sits lower.
  int tops[2];
  for (int i : {0, 1}) {
    context = White(200, 60);
    r = Rect(0, 0, 200, 20);
    // Both passes use the same rectangle of 20 rows and differ only in the DPI, so a lower text
    // can come only from the caller's value.
    style.DrawText(context.get(), style.GetElementDetails(twCaptionActive), u"Form", r, {}, clNone, i == 0 ? 96 : 192);
    ASSERT_FALSE(Ink(context).IsEmpty()) << i;
    tops[i] = Ink(context).Top;
  }
  EXPECT_GT(tops[1], tops[0] + 5);
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

// The 72 names the controls ask for.
const std::vector<String>& ColourNames() {
  // Built once, at the first call, and handed out by reference. The capitals do not matter for the
  // lookup: the colour files' names are stored in lower case and are still found.
  static const std::vector<String> names{
    u"acl_ActiveRecordHavingFocusBack", u"acl_ActiveRecordHavingFocusFont", u"acl_ActiveRecordWithoutFocusBack",
    u"acl_ActiveRecordWithoutFocusFont", u"acl_ActiveSelectedRecordHavingFocusBack",
    u"acl_ActiveSelectedRecordHavingFocusFont", u"acl_ActiveSelectedRecordWithoutFocusBack",
    u"acl_ActiveSelectedRecordWithoutFocusFont", u"acl_InactiveRecordHavingFocusBack",
    u"acl_InactiveRecordHavingFocusFont", u"acl_InactiveRecordWithoutFocusBack",
    u"acl_InactiveRecordWithoutFocusFont", u"acl_InactiveSelectedRecordHavingFocusBack",
    u"acl_InactiveSelectedRecordHavingFocusFont", u"acl_InactiveSelectedRecordWithoutFocusBack",
    u"acl_InactiveSelectedRecordWithoutFocusFont", u"acl_ActiveRecordEditReadOnlyHavingFocusBack",
    u"acl_ActiveRecordEditReadOnlyHavingFocusFont", u"acl_ActiveRecordEditReadOnlyWithoutFocusBack",
    u"acl_ActiveRecordEditReadOnlyWithoutFocusFont", u"acl_ActiveFrameAroundRecordHavingFocus",
    u"acl_InactiveFrameAroundRecordHavingFocus", u"acl_GridBackgroundColor", u"acl_GridFixedColor",
    u"acl_GridFixedBorderColor", u"acl_GridLineColor", u"acl_GridGroupingColor", u"acl_GridDynamicGroupingColor",
    u"acl_SortingColumnTitleBack", u"acl_SortingColumnTitleFont", u"acl_MultiGridExtLineColor",
    u"acl_MultigridHotHeaderFont", u"acl_MultigridStandardHeaderFont", u"acl_EditBackEnabled",
    u"acl_EditBackDisabled", u"acl_EditBackFocused", u"acl_EditFrameUnfocused", u"acl_EditFrameDisabled",
    u"acl_EditFocusFrame", u"acl_EditButtonNormal", u"acl_EditButtonDisabled", u"acl_EditButtonHot",
    u"acl_BlankColor", u"acl_ControlBasicColorFull", u"acl_ControlSecondaryColorFull",
    u"acl_ControlSecondaryColorLight", u"acl_GlyphFaceEnabled", u"acl_StyleFontColor",
    u"acl_UnfocusedControlHighlightLight", u"acl_LabelLink", u"acl_LabelLinkDisabled", u"acl_PageControlFocusDark",
    u"acl_PageControlFocusLight", u"acl_PageControlMarker", u"acl_TabControlFontColorNormal",
    u"acl_ScrollBarBetweenColor", u"acl_PanelColorDefault", u"acl_PanelColorWizardWhite",
    u"acl_PanelTabSheetGrayColor", u"acl_PanelBottomInModalDialog", u"acl_BevelPosColorRaised",
    u"acl_BevelPosColorLowered", u"acl_SplitterBackColor", u"acl_SplitterLineColor", u"acl_SplitterLineColorOver",
    u"acl_SplitterPaperBackColor", u"acl_SplitterPaperLineColor", u"acl_SplitterPaperLineColorOver",
    u"acl_SignalColor_Green", u"acl_SignalColor_Yellow", u"acl_SignalColor_Red",
    u"acl_ActiveEditedComponentBackgroundColor"};
  return names;
}

// The styles folder beside the built module: both colour files define every name the controls
// ask for and nothing else, under the maker's style, its warm variant and the system look.
TEST_F(TollanStyles, TheShippedStylesDefineEveryColourName) {
  // Has to be set before the first call of Manager(), which copies the path. From here on the real
  // files are read and those of SetUp are not used.
  fStyles = Utf8ToString(KX_STYLES_DIR);
  ASSERT_EQ(ColourNames().size(), 72u);
  // With the system styles off, SetSystemStyle at the end would select the forced maker's style,
  // and the system look would not be checked at all.
  TStyleManager::SystemStyle().SetEnabled(true);
  // The two checks work together: if the table has 72 entries and each of the 72 names is found,
  // there is no room for a name nobody asks for. A name missing from a file is reported with the
  // step it was missing in.
  const auto check = [&](const char* AWhen) {
    EXPECT_EQ(Manager().ColorTable().size(), 72u) << AWhen;
    for (const String& name : ColourNames())
      EXPECT_NO_THROW(Manager().GetTOLLANColor(name)) << AWhen << ": " << StringToUtf8(name);
  };
  Manager().SetStyleFromRegistry(ssTollan);
  EXPECT_EQ(TStyleManager::ActiveStyle().Name(), u"TOLLAN Desk");
  check("the maker's style");
  const TColor accent = Manager().GetTOLLANColor(u"acl_ActiveRecordHavingFocusBack");
  Manager().ReloadColorForTollanStyle(1);
  check("the warm variant");
  // Shows that the variant really was loaded. Without it the second check would also pass on an
  // unchanged table.
  EXPECT_NE(Manager().GetTOLLANColor(u"acl_ActiveRecordHavingFocusBack"), accent);
  Manager().SetSystemStyle(false);
  check("the system look");
}

}  // namespace
}  // namespace kx


namespace kx {
namespace {

// A form under the shipped maker's style, written as a PNG file for a person to look at: panels,
// labels and buttons of the framework with a splitter between two panes, a second splitter under
// the mouse and bevels of every kind. The pixels checked are the named colours of the styles.
TEST_F(TollanStyles, AFormUnderTheMakersStyle) {
  fStyles = Utf8ToString(KX_STYLES_DIR);
  Manager().SetStyleFromRegistry(ssTollan);
  // The manager of this test is not yet in the root context, since Manager() only starts it. The
  // controls get their colours through the context, so it has to be registered before the form is
  // made.
  As<IKxApplicationContextInternals>(ApplicationContext())
      ->Register(IKxTollanStyleManagerACe::IID, Ref<IInterface>(static_cast<IKxTollanStyleManagerACe*>(fManager.get())));
  // The manager sends no look messages of its own, so the change is announced separately, after
  // the registration, when a control that asks again can reach it.
  NotifyStyleChanged();

  // The form belongs to this pointer. The controls below are made with plain new and never deleted
  // here: each is given an owner, which frees it.
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(40, 40, 460, 300);
  form->SetCaption(u"Výpis z účtu");
  auto* left = new TKCLPanel(form.get());
  left->SetParent(form.get());
  left->SetAlign(alLeft);
  left->SetWidth(150);
  left->SetPanelColor(TKCLCustPanel::pcWizardWhite);
  auto* navigator = new TKCLLabel(left);
  navigator->SetParent(left);
  navigator->SetBounds(10, 10, 120, 16);
  navigator->SetCaption(u"Účty");
  auto* splitter = new TKCLSplitter(form.get());
  splitter->SetParent(form.get());
  // The left panel is 150 wide, so this puts the splitter directly to the right of it.
  splitter->SetLeft(150);
  splitter->SetSplitterColor(TKCLCustSplitter::scDivider);
  auto* right = new TKCLPanel(form.get());
  right->SetParent(form.get());
  right->SetAlign(alClient);
  auto* top = new TKCLPanel(right);
  top->SetParent(right);
  top->SetAlign(alTop);
  top->SetHeight(120);
  auto* across = new TKCLSplitter(right);
  across->SetParent(right);
  across->SetAlign(alTop);
  across->SetHeight(5);
  // A position below the 120 rows of the upper panel places the splitter under it when the
  // controls aligned to the top are laid out.
  across->SetTop(130);
  across->SetSplitterColor(TKCLCustSplitter::scInvisible);
  auto* caption = new TKCLLabel(top);
  caption->SetParent(top);
  caption->SetBounds(12, 10, 200, 16);
  caption->SetCaption(u"Bevels: box, frame, lines");
  const auto addBevel = [&](TWinControl* AParent, TRect ABounds, TBevelShape AShape, TBevelStyle AStyle,
                            TKxBevelVisualStyle AVisual) {
    auto* bevel = new TKxBevel(AParent);
    bevel->SetParent(AParent);
    bevel->SetBoundsRect(ABounds);
    bevel->SetShape(AShape);
    bevel->SetStyle(AStyle);
    bevel->SetVisualStyle(AVisual);
    return bevel;
  };
  TKxBevel* box = addBevel(top, Rect(12, 34, 92, 94), bsBox, bsLowered, bvsDefault);
  addBevel(top, Rect(104, 34, 184, 94), bsFrame, bsRaised, bvsDefault);
  addBevel(top, Rect(196, 34, 276, 94), bsBox, bsLowered, bvsVisibleInAllStyles);
  addBevel(top, Rect(12, 104, 276, 106), bsTopLine, bsLowered, bvsVisibleInAllStyles);
  auto* ok = new TKCLButton(right);
  ok->SetParent(right);
  ok->SetBounds(104, 180, 80, 25);
  ok->SetCaption(u"OK");
  ok->SetDefault(true);
  auto* cancel = new TKCLButton(right);
  cancel->SetParent(right);
  cancel->SetBounds(196, 180, 80, 25);
  cancel->SetCaption(u"Zrušiť");
  form->Show();
  ProcessMessages();
  // The splitter is 5 pixels high, so row 2 is its middle. The mouse stays there while the form is
  // painted, which is why the colour checked later is the one for a splitter under the mouse.
  TMouseInjector::Move(across->ClientToScreen(Point(60, 2)));
  ASSERT_TRUE(across->MouseOn());

  const std::string file = (std::filesystem::path(::testing::TempDir()) / "kx-tollan-style-form.png").string();
  // The picture is written and then read back, so the pixels checked are those of the file a
  // person would open. The file is left in place for that.
  RenderFormToPng(*form, Utf8ToString(file));
  TSurfaceRef image(cairo_image_surface_create_from_png(file.c_str()));
  ASSERT_TRUE(static_cast<bool>(image));
  const TRect edges = form->NonClientEdges();
  // The picture includes the frame of the form, while controls are placed inside it. A point
  // therefore goes from the control to the screen, from there into the form's client area, and is
  // then shifted by the widths of the frame. The top byte is filled in because a picture without
  // transparency does not define it.
  const auto pixel = [&](TControl* AControl, int X, int Y) {
    const TPoint at = form->ScreenToClient(AControl->ClientToScreen(Point(0, 0)));
    return PixelToColor(image.RawPixel(edges.Left + at.X + X, edges.Top + at.Y + Y) | 0xFF000000u);
  };
  // A named colour may be a system colour constant, and a pixel never is, so it is resolved before
  // the comparison.
  const auto named = [&](StringView AName) { return ColorToRGB(Manager().GetTOLLANColor(AName)); };
  EXPECT_EQ(pixel(splitter, 2, 100), named(u"acl_SplitterLineColor"));
  EXPECT_EQ(pixel(splitter, 0, 100), named(u"acl_SplitterBackColor"));
  EXPECT_EQ(pixel(across, 60, 1), named(u"acl_SplitterPaperLineColorOver"));
  EXPECT_EQ(pixel(across, 60, 0), named(u"acl_SplitterPaperBackColor"));
  EXPECT_EQ(pixel(left, 75, 150), named(u"acl_PanelColorWizardWhite"));
  // The lowered box takes the style's normal button colour.
  EXPECT_EQ(pixel(box, 0, 30), ColorToRGB(TStyleManager::ActiveStyle().GetStyleColor(scButtonNormal)));
  // A box is only an outline, so its middle has to show the panel behind it. The comparison point,
  // column 40 and row 90 of the panel, belongs to the panel itself.
  EXPECT_EQ(pixel(box, 40, 30), pixel(top, 40, 120 - 30));
}


// The input controls under the shipped maker's style, written as a PNG file for a person to look
// at: check boxes, a radio group, a memo and a combo box with its list dropped down and scrolled
// by the hook's own scroll bar, the list painted at its place below the box. KX_RENDER_KEEP_INPUT
// names a file to keep the picture in.
TEST_F(TollanStyles, TheInputControlsUnderTheMakersStyle) {
  fStyles = Utf8ToString(KX_STYLES_DIR);
  Manager().SetStyleFromRegistry(ssTollan);
  As<IKxApplicationContextInternals>(ApplicationContext())
      ->Register(IKxTollanStyleManagerACe::IID, Ref<IInterface>(static_cast<IKxTollanStyleManagerACe*>(fManager.get())));
  NotifyStyleChanged();

  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(40, 40, 420, 330);
  form->SetCaption(u"Nastavenie exportu");
  auto* panel = new TKCLPanel(form.get());
  panel->SetParent(form.get());
  panel->SetAlign(alClient);
  auto* send = new TKxCheckBox(panel);
  send->SetParent(panel);
  send->SetBounds(12, 12, 180, 20);
  send->SetCaption(u"Odoslať ihneď");
  send->SetChecked(true);
  auto* log = new TKxCheckBox(panel);
  log->SetParent(panel);
  log->SetBounds(12, 36, 180, 20);
  log->SetCaption(u"Zapisovať protokol");
  auto* locked = new TKxCheckBox(panel);
  locked->SetParent(panel);
  locked->SetBounds(12, 60, 180, 20);
  locked->SetCaption(u"Uzamknuté");
  locked->SetEnabled(false);
  auto* group = new TKxRadioGroup(panel);
  group->SetParent(panel);
  group->SetBounds(12, 90, 180, 100);
  group->SetCaption(u"Kódovanie");
  group->SetGroupItems({u"UTF-8", u"Windows-1250", u"ISO 8859-2"});
  group->SetItemIndex(1);
  auto* memo = new TKxMemo(panel);
  memo->SetParent(panel);
  memo->SetBounds(12, 200, 180, 80);
  memo->SetText(u"Prvý riadok\r\nDruhý riadok");
  auto* combo = new TKxComboBox(panel);
  combo->SetParent(panel);
  combo->SetBounds(204, 12, 190, 21);
  combo->SetStyle(csDropDownList);
  for (int i = 1; i <= 40; ++i) combo->Items().push_back(u"Účet " + IntToStr(i));
  combo->SetItemIndex(4);
  form->Show();
  ProcessMessages();
  // Each control has to have the hook of the style. If one were missing, the control would be
  // painted some other way and the picture would not show what this test is for.
  ASSERT_NE(dynamic_cast<TKCLCustCheckBoxStyleHook*>(send->StyleHook()), nullptr);
  ASSERT_NE(dynamic_cast<TKxRadioGrouptStyleHook*>(group->StyleHook()), nullptr);
  ASSERT_NE(dynamic_cast<TKCLCustRadioButtonStyleHook*>(group->Buttons(0)->StyleHook()), nullptr);
  ASSERT_NE(dynamic_cast<TKCLCustMemoStyleHook*>(memo->StyleHook()), nullptr);
  // The focus is what makes the fill of the box acl_EditBackFocused in the check at the end.
  combo->SetFocus();
  combo->SetDroppedDown(true);
  TComboBoxList* list = combo->ListWindow();
  ASSERT_TRUE(list->Visible());
  // The 40 entries are more than the list shows at once, so a vertical scroll bar has to be there
  // before the list is scrolled.
  ASSERT_TRUE(IsScrollBarVisible(list->Handle(), SB_VERT));
  list->Perform(LB_SETTOPINDEX, 3);

  const TPoint offset = Point(list->Left() - form->Left(), list->Top() - form->Top());
  // The list is a window of its own and may reach beyond the form, so the context is made large
  // enough for both. An offset is measured from the form's outer corner, the point painted at 0,
  // 0.
  auto context = TDeviceContext::Create(std::max(form->Width(), offset.X + list->Width()),
                                        std::max(form->Height(), offset.Y + list->Height()));
  form->PaintTo(context.get(), 0, 0);
  // Painted after the form, because the list lies over it.
  list->PaintTo(context.get(), offset.X, offset.Y);
  const char* keep = std::getenv("KX_RENDER_KEEP_INPUT");
  const std::string file = keep != nullptr ? std::string(keep)
                                           : (std::filesystem::path(::testing::TempDir()) / "kx-input-maker.png").string();
  // Drawing may still be pending in cairo. The surface is flushed before the file is written and
  // before the pixels are read directly from the context below.
  cairo_surface_flush(context->Surface().get());
  ASSERT_EQ(cairo_surface_write_to_png(context->Surface().get(), file.c_str()), CAIRO_STATUS_SUCCESS);
  const TRect edges = form->NonClientEdges();
  const auto pixel = [&](TControl* AControl, int X, int Y) {
    const TPoint at = form->ScreenToClient(AControl->ClientToScreen(Point(0, 0)));
    return PixelToColor(context->Surface().RawPixel(edges.Left + at.X + X, edges.Top + at.Y + Y) | 0xFF000000u);
  };
  const auto named = [&](StringView AName) { return ColorToRGB(Manager().GetTOLLANColor(AName)); };
  // The memo's frame in the unfocused edit colour, the combo's fill in the focused one.
  const TRect memoEdges = memo->NonClientEdges();
  // pixel() counts from the client area, but the frame lies outside it. Taking off the memo's own
  // edges leads back to column 60 and row 1 of the whole control.
  EXPECT_EQ(pixel(memo, 60 - memoEdges.Left, 1 - memoEdges.Top), named(u"acl_EditFrameUnfocused"));
  EXPECT_EQ(pixel(combo, 60, 4), named(u"acl_EditBackFocused"));
  // A picture the user asked for is kept; the one in the temporary folder is removed again.
  if (keep == nullptr) std::filesystem::remove(file);
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

// The relative luminance contrast of two colours (1 to 21), as readability guidelines measure it.
double Contrast(TColor A, TColor B) {
  // Red is in the low byte of a TColor and so gets the first weight. The three weights add up to
  // 1, so white has a luminance of 1 and black of 0.
  const auto luminance = [](TColor AColor) {
    const std::uint32_t rgb = static_cast<std::uint32_t>(ColorToRGB(AColor));
    const auto channel = [](std::uint32_t AValue) {
      const double c = AValue / 255.0;
      return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(rgb & 0xFF) + 0.7152 * channel((rgb >> 8) & 0xFF) + 0.0722 * channel((rgb >> 16) & 0xFF);
  };
  const double a = luminance(A), b = luminance(B);
  // The lighter colour is put on top, so the order of the arguments does not matter. The 0.05
  // keeps black from dividing by zero: white on black gives 1.05 / 0.05 = 21, and equal colours
  // give 1.
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The properties dialog's tabs under the shipped maker's style, the page control focused by a
// click on its selected tab: the caption reads on the focus highlight (at least the contrast
// guidelines ask of text, 4.5 to 1). KX_RENDER_KEEP_TABS names a file to keep the picture in.
TEST_F(TollanStyles, TheFocusedSelectedTabsCaptionReadsOnItsHighlight) {
  fStyles = Utf8ToString(KX_STYLES_DIR);
  Manager().SetStyleFromRegistry(ssTollan);
  As<IKxApplicationContextInternals>(ApplicationContext())
      ->Register(IKxTollanStyleManagerACe::IID, Ref<IInterface>(static_cast<IKxTollanStyleManagerACe*>(fManager.get())));
  NotifyStyleChanged();

  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(40, 40, 420, 200);
  form->SetCaption(u"Orvano - nastavenie parametrov");
  auto* pages = new TKxPageControl(form.get());
  pages->SetParent(form.get());
  pages->SetAlign(alClient);
  for (const char16_t* caption : {u"&Platobné príkazy", u"&Bankové výpisy"}) {
    auto* sheet = new TKxTabSheet(form.get());
    sheet->SetCaption(caption);
    sheet->SetPageControl(pages);
  }
  // The second tab is selected in advance, so the click below changes no page and serves only to
  // give the control the focus.
  pages->SetActivePageIndex(1);
  form->Show();
  ProcessMessages();
  const TRect tab = pages->TabRect(1);
  // The middle of the tab is hit, whatever width the caption gives it.
  TMouseInjector::Click(pages->ClientToScreen(Point((tab.Left + tab.Right) / 2, (tab.Top + tab.Bottom) / 2)));
  ASSERT_TRUE(pages->Focused());
  ASSERT_EQ(pages->ActivePageIndex(), 1);

  const char* keep = std::getenv("KX_RENDER_KEEP_TABS");
  const std::string file = keep != nullptr ? std::string(keep)
                                           : (std::filesystem::path(::testing::TempDir()) / "kx-tabs-maker.png").string();
  RenderFormToPng(*form, Utf8ToString(file));
  TSurfaceRef image(cairo_image_surface_create_from_png(file.c_str()));
  ASSERT_TRUE(static_cast<bool>(image));
  const TRect edges = form->NonClientEdges();
  const auto pixel = [&](int X, int Y) {
    const TPoint at = form->ScreenToClient(pages->ClientToScreen(Point(X, Y)));
    return PixelToColor(image.RawPixel(edges.Left + at.X, edges.Top + at.Y) | 0xFF000000u);
  };
  const TColor highlight = ColorToRGB(Manager().GetTOLLANColor(u"acl_PageControlFocusDark"));
  // The caption's strokes are the pixels of the tab's middle that are not the highlight: the one
  // that stands out most is the caption's own colour.
  double best = 0;
  int strokes = 0;
  const int middle = (tab.Left + tab.Right) / 2;
  // The search stops 13 rows above the lower edge, which leaves out the marker 11 rows above it;
  // its pixels would otherwise count as strokes. It covers 60 columns around the middle, where the
  // caption stands.
  for (int y = tab.Top; y < tab.Bottom - 13; ++y)
    for (int x = middle - 30; x < middle + 30; ++x) {
      if (pixel(x, y) == highlight) continue;
      ++strokes;
      // Smoothed edges are mixtures with the highlight and contrast less than the letters
      // themselves, so the highest value is kept, not an average.
      best = std::max(best, Contrast(pixel(x, y), highlight));
    }
  EXPECT_GT(strokes, 0);
  EXPECT_GE(best, 4.5);
  // The marker under the caption stands out from the highlight above it.
  const TColor marker = ColorToRGB(Manager().GetTOLLANColor(u"acl_PageControlMarker"));
  EXPECT_NE(marker, highlight);
  int run = 0;
  // A comparison counts as 1 or 0, so this adds up the marker's pixels along one row. More than
  // half of the width is asked for, as the marker need not reach both ends of the tab.
  for (int x = tab.Left; x < tab.Right; ++x) run += pixel(x, tab.Bottom - 11) == marker;
  EXPECT_GT(run, (tab.Right - tab.Left) / 2);
  if (keep == nullptr) std::filesystem::remove(file);
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

// The module's project with the controls layer started: the GUI extension's style step reaches
// the real style manager, which finds no styles folder beside this test program.
class StylesAtStartUp : public LogFixture {
 protected:
  // No manager is made here and no styles are written: the start of the project has to bring up
  // its own manager, as it does in the module.
  void SetUp() override {
    LogFixture::SetUp();
    Configure("[Log.SA HBD Driver]\r\nEnabled=1\r\nLevel=6\r\n");
    Start();
    InitializeUILibrary();
    PinTickCount(1000000);
    SetDisplayBackend(&fBackend);
    InitializeKxControls();
    ResetProcessName();
  }
  void TearDown() override {
    // Detaches the project first, while the controls and the window kernel it was started on are
    // still there. The order after that is the one of SetUp backwards.
    TKxDLLProject::ProcessDetach();
    FinalizeKxControls();
    FinalizeUILibrary();
    TStyleManager::Reset();
    TStyleEngine::Reset();
    UnpinTickCount();
    ResetProcessName();
    LogFixture::TearDown();
  }
  TOffscreenBackend fBackend;
  TKxDLLProcHandler fHandler = nullptr;
};

TEST_F(StylesAtStartUp, WithoutAStylesFolderTheAttachLogsTheMissingStyleFile) {
  // The premise of the test. With a styles folder beside the program the start would succeed or
  // fail for another reason, so the test stops here.
  ASSERT_FALSE(std::filesystem::exists(StringToUtf8(KRLKestrelEnv::KRLPackagePath() + u"Styles")));
  // The failure has to do both things: leave RunApp as an exception and appear in the log. The
  // project is made by the function passed in, so it comes into being inside the start.
  EXPECT_THROW(TKxDLLProject::RunApp([] { return Ref<TKxDLLProject>(MakeRef<TKxHbdSAProject>()); }, fHandler),
               ECannotLoadVSF);
  const std::string log = LogFile();
  // The class of the error comes first and its message follows on the next line, indented. The
  // path in it shows that the folder was looked for beside the program. The log is searched for
  // this text and not compared as a whole, since the start writes other lines too.
  const std::string expected = "Nastala chyba (ECannotLoadVSF)\r\n  Nemôžem nahrať VSF súbor " +
                               StringToUtf8(KRLKestrelEnv::KRLPackagePath()) + "Styles/TOLLAN_Desk.vsf";
  EXPECT_NE(log.find(expected), std::string::npos) << log;
}

}  // namespace
}  // namespace kx
