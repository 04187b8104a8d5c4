/*
 * Exercises the control helpers: the read-only switch, the search by name, grid column fitting,
 * form placement, text measuring, label panels and combo box filling. Most tests build controls on
 * a hidden form through CtlFuncTest::Make and compare their state after one helper call. The
 * read-only switch decides by class, so small fakes carry the class names and the published
 * ReadOnly property it looks for. The grid tests need no form and use plain structs with the few
 * members the helper calls.
 */
#include "dialogs/uCtlFunc.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DialogsTestSupport.h"
#include "controls/uKCLComboBox.h"
#include "controls/uKxPanel.h"
#include "data/uKxCustomObjectDataSet.h"
#include "persist/uKxParameters.h"
#include "platform/gfx/Fonts.h"
#include "platform/ui/DateTimePickers.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/TreeViews.h"
#include "platform/ui/UpDowns.h"

// Stand-ins for classes of libraries above the dialogs, known to SetReadOnly only by name.
namespace kx::test::ctlfunc_fakes {

// Builds a class whose class info carries the stringised name and a link to the parent's info. It
// publishes nothing of its own, so a ReadOnly property is found through the parent chain. The
// parent has to be defined before the macro is used.
#define KX_FAKE_CLASS(Name, Parent)                                           \
  class Name : public Parent {                                                \
    KX_PUBLISHED(Name)                                                        \
   public:                                                                    \
    explicit Name(TComponent* AOwner) : Parent(AOwner) {}                     \
  };                                                                          \
  inline const TClassInfo& Name::StaticClassInfo() {                          \
    static const TClassInfo info(u## #Name, &Parent::StaticClassInfo());      \
    return info;                                                              \
  }

// A read-only notion published by a class of its own.
class TReadOnlyWindow : public TWinControl {
  KX_PUBLISHED(TReadOnlyWindow)
 public:
  explicit TReadOnlyWindow(TComponent* AOwner) : TWinControl(AOwner) {}
  bool ReadOnly() const { return readOnly; }
  void SetReadOnly(bool AValue) { readOnly = AValue; }
  bool readOnly = false;
};
inline const TClassInfo& TReadOnlyWindow::StaticClassInfo() {
  // The property is published under the name "ReadOnly", the same name ReadOnlyOf looks up below.
  // Without this entry the plain C++ accessors would be invisible to a lookup by name.
  static const TClassInfo info(u"TReadOnlyWindow", &TWinControl::StaticClassInfo(),
                               {Published(u"ReadOnly", &TReadOnlyWindow::ReadOnly, &TReadOnlyWindow::SetReadOnly)});
  return info;
}

// Differs from TListBox in the published ReadOnly alone, so the class table can show what that one
// property changes: the plain list box gets disabled, this one stays enabled.
class TReadOnlyListBox : public TListBox {
  KX_PUBLISHED(TReadOnlyListBox)
 public:
  explicit TReadOnlyListBox(TComponent* AOwner) : TListBox(AOwner) {}
  bool ReadOnly() const { return readOnly; }
  void SetReadOnly(bool AValue) { readOnly = AValue; }
  bool readOnly = false;
};
inline const TClassInfo& TReadOnlyListBox::StaticClassInfo() {
  static const TClassInfo info(u"TReadOnlyListBox", &TListBox::StaticClassInfo(),
                               {Published(u"ReadOnly", &TReadOnlyListBox::ReadOnly, &TReadOnlyListBox::SetReadOnly)});
  return info;
}

// A control without a window, hence not a TWinControl and without a tab stop to compare.
class TReadOnlyGraphic : public TGraphicControl {
  KX_PUBLISHED(TReadOnlyGraphic)
 public:
  explicit TReadOnlyGraphic(TComponent* AOwner) : TGraphicControl(AOwner) {}
  bool ReadOnly() const { return readOnly; }
  void SetReadOnly(bool AValue) { readOnly = AValue; }
  bool readOnly = false;
};
inline const TClassInfo& TReadOnlyGraphic::StaticClassInfo() {
  static const TClassInfo info(u"TReadOnlyGraphic", &TGraphicControl::StaticClassInfo(),
                               {Published(u"ReadOnly", &TReadOnlyGraphic::ReadOnly, &TReadOnlyGraphic::SetReadOnly)});
  return info;
}

// The first three share one base and the same members, so any difference in how they are treated
// comes from the class name. TKxDBHistoryEditButton derives from TKxSpeedButton and must follow
// it.
KX_FAKE_CLASS(TKVclCustomGrid, TReadOnlyWindow)
KX_FAKE_CLASS(TCustomSynEdit, TReadOnlyWindow)
KX_FAKE_CLASS(TKxComponentTreeView, TReadOnlyWindow)
KX_FAKE_CLASS(TKxSpeedButton, TReadOnlyGraphic)
KX_FAKE_CLASS(TKxDBHistoryEditButton, TKxSpeedButton)
KX_FAKE_CLASS(TKCLCustGroupBox, TCustomGroupBox)

// A windowed control that handles the read-only message itself.
class THandlingWindow : public TWinControl {
 public:
  explicit THandlingWindow(TComponent* AOwner) : TWinControl(AOwner) {}
  std::vector<WPARAM> asked;

 protected:
  // Records the requested state from WParam and sets Result to 1, which marks the message as
  // handled. It returns without calling the base for this message; others go on to TWinControl.
  void Dispatch(TMessage& AMessage) override {
    if (AMessage.Msg == KM_SETREADONLY) {
      asked.push_back(AMessage.WParam);
      AMessage.Result = 1;
      return;
    }
    TWinControl::Dispatch(AMessage);
  }
};

#undef KX_FAKE_CLASS

}  // namespace kx::test::ctlfunc_fakes

namespace kx::test::ctlfunc {
namespace {

using namespace ctlfunc_fakes;

// Gives each test a fresh 400 x 300 form that is not shown unless the test does so.
class CtlFuncTest : public DialogsTest {
 public:
  void SetUp() override {
    DialogsTest::SetUp();
    fForm = std::make_unique<TForm>(nullptr);
    fForm->SetBounds(0, 0, 400, 300);
  }
  void TearDown() override {
    // The form goes before the base fixture is torn down, so its controls are not destroyed after
    // the environment they were created in.
    fForm.reset();
    DialogsTest::TearDown();
  }
  // The form becomes both owner and parent of the new control. T needs a constructor that takes
  // the owner.
  template <class T>
  T* Make() {
    auto* control = new T(fForm.get());
    control->SetParent(fForm.get());
    return control;
  }
  std::unique_ptr<TForm> fForm;
};

// Untouched means that the test skips the comparison, not that it proves the value unchanged.
enum class Flag { Untouched, True, False };

// Reads the property through its published info, so it works for controls of unrelated classes. A
// control without the property reads as false, which lets the check after switching back run for
// buttons and panels too.
bool ReadOnlyOf(TControl* AControl) {
  PPropInfo prop = GetPropInfo(AControl, u"ReadOnly");
  return prop != nullptr && GetOrdProp(AControl, prop) != 0;
}

// One row of the class table: how to make the control and what it should look like once read-only.
// `result` is the return value of SetReadOnly and does not tell whether the control changed: a
// plain list box is disabled and still gives false.
struct ReadOnlyCase {
  const char* name;
  std::function<TControl*(CtlFuncTest&)> make;
  bool result;
  Flag readOnly;
  bool enabled;
  Flag tabStop;
  TColor color;  // clNone: the colour is not the switch's business
};

// Every control starts enabled, with a tab stop and coloured clWindow; then it is switched to
// read-only and compared, then switched back.
TEST_F(CtlFuncTest, SetReadOnlyFollowsTheClassTable) {
  const TColor untouched = clNone;
  // Neighbouring rows pin the exceptions. The code editor and the grid share a fake base, but the
  // editor alone loses its tab stop. The speed button has ReadOnly, yet it is disabled and the
  // property stays false, while the history button derived from it takes ReadOnly and stays
  // enabled. TGroupBox stays enabled where TRadioGroup does not.
  const std::vector<ReadOnlyCase> cases = {
      {"edit", [](CtlFuncTest& t) { return t.Make<TEdit>(); }, true, Flag::True, true, Flag::False, cl3DLight},
      {"memo", [](CtlFuncTest& t) { return t.Make<TMemo>(); }, true, Flag::True, true, Flag::False, cl3DLight},
      {"list box without ReadOnly is disabled", [](CtlFuncTest& t) { return t.Make<TListBox>(); }, false,
       Flag::Untouched, false, Flag::True, cl3DLight},
      {"list box with ReadOnly keeps its tab stop", [](CtlFuncTest& t) { return t.Make<TReadOnlyListBox>(); }, true,
       Flag::True, true, Flag::True, cl3DLight},
      {"grid", [](CtlFuncTest& t) { return t.Make<TKVclCustomGrid>(); }, true, Flag::True, true, Flag::True, cl3DLight},
      {"list view", [](CtlFuncTest& t) { return t.Make<TListView>(); }, true, Flag::True, true, Flag::True, cl3DLight},
      {"tree view", [](CtlFuncTest& t) { return t.Make<TTreeView>(); }, true, Flag::True, true, Flag::True, cl3DLight},
      {"code editor loses its tab stop", [](CtlFuncTest& t) { return t.Make<TCustomSynEdit>(); }, true, Flag::True,
       true, Flag::False, cl3DLight},
      {"button", [](CtlFuncTest& t) { return t.Make<TButton>(); }, true, Flag::Untouched, false, Flag::True, untouched},
      {"check box", [](CtlFuncTest& t) { return t.Make<TCheckBox>(); }, true, Flag::Untouched, false, Flag::True,
       untouched},
      {"plain group box stays enabled", [](CtlFuncTest& t) { return t.Make<TGroupBox>(); }, true, Flag::Untouched, true,
       Flag::Untouched, untouched},
      {"framework group box stays enabled", [](CtlFuncTest& t) { return t.Make<TKCLCustGroupBox>(); }, true,
       Flag::Untouched, true, Flag::Untouched, untouched},
      {"other group box is disabled", [](CtlFuncTest& t) { return t.Make<TRadioGroup>(); }, true, Flag::Untouched,
       false, Flag::Untouched, untouched},
      {"up-down", [](CtlFuncTest& t) { return t.Make<TUpDown>(); }, true, Flag::Untouched, false, Flag::Untouched,
       untouched},
      {"speed button", [](CtlFuncTest& t) { return t.Make<TKxSpeedButton>(); }, true, Flag::False, false,
       Flag::Untouched, untouched},
      {"history button takes ReadOnly", [](CtlFuncTest& t) { return t.Make<TKxDBHistoryEditButton>(); }, true,
       Flag::True, true, Flag::Untouched, untouched},
      {"date-time picker", [](CtlFuncTest& t) { return t.Make<TDateTimePicker>(); }, false, Flag::Untouched, false,
       Flag::False, cl3DLight},
      {"component tree view", [](CtlFuncTest& t) { return t.Make<TKxComponentTreeView>(); }, true, Flag::True, true,
       Flag::True, untouched},
      {"other window with ReadOnly", [](CtlFuncTest& t) { return t.Make<TReadOnlyWindow>(); }, true, Flag::True, true,
       Flag::False, cl3DLight},
      {"graphic control with ReadOnly", [](CtlFuncTest& t) { return t.Make<TReadOnlyGraphic>(); }, true, Flag::True,
       true, Flag::Untouched, cl3DLight},
      {"panel has no notion of it", [](CtlFuncTest& t) { return t.Make<TPanel>(); }, false, Flag::Untouched, true,
       Flag::True, untouched},
  };
  for (const ReadOnlyCase& c : cases) {
    SCOPED_TRACE(c.name);
    TControl* control = c.make(*this);
    control->SetColor(clWindow);
    // Null for graphic controls, which then skip the tab stop steps.
    auto* windowed = dynamic_cast<TWinControl*>(control);
    if (windowed != nullptr) windowed->SetTabStop(true);
    EXPECT_EQ(CFxCtrls::SetReadOnly(control, true), c.result);
    if (c.readOnly != Flag::Untouched) {
      EXPECT_EQ(ReadOnlyOf(control), c.readOnly == Flag::True);
    }
    EXPECT_EQ(control->Enabled(), c.enabled);
    if (windowed != nullptr && c.tabStop != Flag::Untouched) {
      EXPECT_EQ(windowed->TabStop(), c.tabStop == Flag::True);
    }
    // clNone in a row stands for "still clWindow", the colour given above.
    EXPECT_EQ(control->Color(), c.color == untouched ? clWindow : c.color);

    // Switching back must restore the enabled state, tab stop and colour for every row, including
    // those where the first call returned false.
    CFxCtrls::SetReadOnly(control, false);
    EXPECT_TRUE(control->Enabled());
    EXPECT_FALSE(ReadOnlyOf(control));
    if (windowed != nullptr && c.tabStop != Flag::Untouched) {
      EXPECT_TRUE(windowed->TabStop());
    }
    EXPECT_EQ(control->Color(), clWindow);
    delete control;
  }
}

// The combo box does become read-only although the call returns false. The handling window must
// receive exactly one message per call, with 1 for on and 0 for off, and its Result makes the call
// return true. A null control gives false.
TEST_F(CtlFuncTest, SetReadOnlyHandsTheComboBoxAndHandlingWindowsTheirOwnWay) {
  auto* combo = Make<TKCLComboBox>();
  EXPECT_FALSE(CFxCtrls::SetReadOnly(combo, true));
  EXPECT_TRUE(combo->ReadOnly());
  CFxCtrls::SetReadOnly(combo, false);
  EXPECT_FALSE(combo->ReadOnly());

  auto* handling = Make<THandlingWindow>();
  EXPECT_TRUE(CFxCtrls::SetReadOnly(handling, true));
  EXPECT_TRUE(CFxCtrls::SetReadOnly(handling, false));
  EXPECT_EQ(handling->asked, (std::vector<WPARAM>{1, 0}));
  EXPECT_FALSE(CFxCtrls::SetReadOnly(nullptr, true));
}

// The data layer's read-only walk reaches the class table once the dialogs are up, and falls
// back to the plain ReadOnly property when they are down.
TEST_F(CtlFuncTest, TheDataLayersSwitchIsTheClassTable) {
  auto* list = Make<TListBox>();
  auto* edit = Make<TEdit>();
  SetControlsReadOnly(list, true);
  // A plain list box has no ReadOnly property, so being disabled proves that the class table was
  // used.
  EXPECT_FALSE(list->Enabled());
  SetControlsReadOnly({static_cast<TControl*>(list), edit}, false);
  EXPECT_TRUE(list->Enabled());
  // With the dialogs down, the list box has nothing to set and stays enabled, while the edit still
  // takes its own property.
  FinalizeCtlFunc();
  SetControlsReadOnly(list, true);
  EXPECT_TRUE(list->Enabled());
  SetControlsReadOnly(edit, true);
  EXPECT_TRUE(edit->ReadOnly());
  // Puts the switch back, so that code running after this test finds the class table in place.
  InitializeCtlFunc();
}

TEST_F(CtlFuncTest, FindControlByNameSearchesDepthFirstAndExactClass) {
  auto* first = Make<TKxPanel>();
  first->SetName(u"pnlFirst");
  auto* nestedMemo = new TMemo(fForm.get());
  nestedMemo->SetParent(first);
  nestedMemo->SetName(u"edName");
  auto* later = Make<TEdit>();
  later->SetName(u"edname2");
  // Created without an owner, so the test has to delete it itself.
  auto* laterSameName = new TEdit(nullptr);
  laterSameName->SetParent(fForm.get());
  laterSameName->SetName(u"EDNAME");
  // The earlier branch wins over a later sibling of the same name, without regard to case.
  EXPECT_EQ(FindControlByName(fForm.get(), u"edname"), nestedMemo);
  // With a class, the memo (a descendant of the edit's base) is passed over.
  EXPECT_EQ(FindControlByName(fForm.get(), u"edName", &TEdit::StaticClassInfo()), laterSameName);
  // The class must match exactly. Asking for the common ancestor finds neither the memo nor the
  // edit.
  EXPECT_EQ(FindControlByName(fForm.get(), u"edName", &TCustomEdit::StaticClassInfo()), nullptr);
  EXPECT_EQ(FindControlByName(fForm.get(), u"nothing"), nullptr);
  delete laterSameName;
}

// The new width is the given width plus the free space less one pixel, where the total counts the
// given width in place of the column's own. First case: 50 + 60 + 70 = 180, so 70 + 300 - 180 - 1
// = 189. If the total exceeds the client, as 150 + 160 + 40 = 350 does, the given width is
// returned as it is. A total of 299 or 300 gives -1, meaning that the column is to be left alone.
TEST(FitGridColumnWidth, FillsTheClientAreaOrTakesTheWidth) {
  struct Case {
    const char* name;
    std::vector<int> widths;
    int index, width;
    bool indicator, colLines;
    int client, expected;
  };
  const std::vector<Case> cases = {
      {"stretched to fill", {50, 60, 70}, 2, 70, false, false, 300, 70 + 300 - 180 - 1},
      {"indicator and lines counted", {50, 60, 70}, 2, 70, true, true, 300, 70 + 300 - (180 + 10 + 3) - 1},
      {"wider than the client: the width", {150, 160, 70}, 2, 40, false, false, 300, 40},
      {"exactly one short of filling: unchanged", {100, 100, 99}, 2, 99, false, false, 300, -1},
      {"filling exactly: unchanged", {100, 100, 100}, 2, 100, false, false, 300, -1},
      {"the given width replaces the column's", {50, 500}, 1, 20, false, false, 300, 20 + 300 - 70 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FitGridColumnWidth(c.widths, c.index, c.width, c.indicator, c.colLines, c.client), c.expected);
  }
}

// The least a grid shows FitGridColumn: its columns, options and client width.
struct FakeColumn {
  int width = 64;
  int defaultWidth = 64;
  int Width() const { return width; }
  void SetWidth(int AValue) { width = AValue; }
  int DefaultWidth() const { return defaultWidth; }
};
struct FakeColumns {
  std::vector<FakeColumn> items;
  int Count() const { return static_cast<int>(items.size()); }
  // Indexes the vector unchecked, so the caller has to bring the index into range first and must
  // not ask an empty grid for a column.
  FakeColumn* Items(int AIndex) { return &items[static_cast<std::size_t>(AIndex)]; }
};
struct FakeOptions {
  std::uint32_t bits = 0;
  std::uint32_t Bits() const { return bits; }
};
struct FakeGrid {
  FakeColumns columns;
  FakeOptions options;
  int clientWidth = 300;
  FakeColumns& Columns() { return columns; }
  FakeOptions Options() const { return options; }
  int ClientWidth() const { return clientWidth; }
};

// Index 7 is beyond the three columns and falls on the last one. Width -1 selects that column's
// default of 40 in place of its present 70. The result is 40 + 300 - 163 - 1 = 176, where 163 is
// made up of 10 + 3 for indicator and lines and 50 + 60 + 40 for the columns.
TEST(FitGridColumn, AnIndexBeyondTheLastStretchesTheLastFromItsDefaultWidth) {
  FakeGrid grid;
  grid.columns.items = {{50, 64}, {60, 64}, {70, 40}};
  grid.options.bits = (1u << 3) | (1u << 5);  // indicator, column lines
  FitGridColumn(grid, 7, -1);
  EXPECT_EQ(grid.columns.items[2].width, 40 + 300 - (10 + 3 + 50 + 60 + 40) - 1);
  EXPECT_EQ(grid.columns.items[0].width, 50);
  // With no columns there is no last one to fall back on, so the call must return without touching
  // any.
  FakeGrid empty;
  FitGridColumn(empty, 0, -1);
}

// Placement is stored as five integers, with State 1 for a normal window. Loading turns position
// and size back into edges: left 100 plus width 400 gives right 500, top 50 plus height 300 gives
// bottom 350.
TEST_F(CtlFuncTest, PlacementIsSavedUnderItsKeysAndLoadedBack) {
  SetPixelsPerInch(96);  // screen 1920 x 1080, work area 1920 x 1040
  fForm->SetBounds(100, 50, 400, 300);
  TKxParameters params;
  SaveFormPlacement(fForm.get(), &params);
  EXPECT_EQ(params.ParamAsInteger(u"Top", -1), 50);
  EXPECT_EQ(params.ParamAsInteger(u"Left", -1), 100);
  EXPECT_EQ(params.ParamAsInteger(u"Width", -1), 400);
  EXPECT_EQ(params.ParamAsInteger(u"Height", -1), 300);
  EXPECT_EQ(params.ParamAsInteger(u"State", -1), 1);
  ASSERT_EQ(params.Count(), 5);
  for (int i = 0; i < params.Count(); ++i) EXPECT_EQ(params.GetParam(i)->DataType(), dtInteger);

  // Moves the form away first, so that the match below can come only from the loaded values.
  fForm->SetBounds(0, 0, 200, 100);
  LoadFormPlacement(fForm.get(), &params);
  EXPECT_EQ(fForm->BoundsRect(), Rect(100, 50, 500, 350));
  EXPECT_EQ(fForm->WindowState(), wsNormal);
}

// Missing keys default to the form's present placement. Loading must neither show the form nor
// recreate its window.
TEST_F(CtlFuncTest, LoadingWithoutKeysKeepsTheRectangle) {
  SetPixelsPerInch(96);
  fForm->SetBounds(120, 80, 300, 200);
  TKxParameters params;
  LoadFormPlacement(fForm.get(), &params);
  EXPECT_EQ(fForm->BoundsRect(), Rect(120, 80, 420, 280));
  EXPECT_EQ(fForm->WindowState(), wsNormal);
  EXPECT_FALSE(fForm->Visible());
  EXPECT_FALSE(fForm->ControlState().Contains(csRecreating));
}

// The arguments come as top, left, while Rect takes left first. A rectangle that overshoots is
// shifted, not cut: 1800 + 300 exceeds 1920, so left becomes 1620, and 1000 + 200 exceeds 1040, so
// top becomes 840. A width of 2500 cannot fit by shifting, so it is cut to 1920 and the form opens
// maximised even though show is 1.
TEST_F(CtlFuncTest, SetFormPlacementPullsTheRectangleOntoTheScreen) {
  SetPixelsPerInch(96);  // work area (0, 0, 1920, 1040)
  struct Case {
    const char* name;
    int top, left, width, height, show;
    TRect normal;
    TWindowState state;
  };
  const std::vector<Case> cases = {
      {"inside stays", 10, 20, 300, 200, 1, Rect(20, 10, 320, 210), wsNormal},
      {"above and left are raised", -50, -30, 300, 200, 1, Rect(0, 0, 300, 200), wsNormal},
      {"below and right are lowered", 1000, 1800, 300, 200, 1, Rect(1620, 840, 1920, 1040), wsNormal},
      {"maximised on request", 10, 20, 300, 200, 3, Rect(20, 10, 320, 210), wsMaximized},
      {"wider than the screen opens maximised, restored to its width", 0, 0, 2500, 200, 1, Rect(0, 0, 1920, 200),
       wsMaximized},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new form for each case keeps a maximised state from carrying over into the next one.
    TForm form(nullptr);
    SetFormPlacement(&form, c.top, c.left, c.width, c.height, c.show);
    // The normal bounds are compared because they hold the restore rectangle even when the form is
    // maximised.
    EXPECT_EQ(form.Placement().NormalBounds, c.normal);
    EXPECT_EQ(form.WindowState(), c.state);
  }
}

// The form's Position decides which half of the saved rectangle is used. From bounds (5, 6, 100,
// 50), poDefaultPosOnly takes just the new size and poDefaultSizeOnly just the new corner.
// Centring uses the full screen height of 1080, not the work area: left 810, top 440.
TEST_F(CtlFuncTest, SetFormPlacementFollowsThePositionRule) {
  SetPixelsPerInch(96);
  struct Case {
    const char* name;
    TPosition position;
    TRect normal;
  };
  const std::vector<Case> cases = {
      {"designed", poDesigned, Rect(20, 10, 320, 210)},
      {"default position keeps the corner", poDefaultPosOnly, Rect(5, 6, 305, 206)},
      {"default size keeps the size", poDefaultSizeOnly, Rect(20, 10, 120, 60)},
      {"screen centre", poScreenCenter, Rect((1920 - 300) / 2, (1080 - 200) / 2, (1920 - 300) / 2 + 300,
                                             (1080 - 200) / 2 + 200)},
      {"other rules keep the rectangle", poDesktopCenter, Rect(5, 6, 105, 56)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TForm form(nullptr);
    form.SetBounds(5, 6, 100, 50);
    form.SetPosition(c.position);
    SetFormPlacement(&form, 10, 20, 300, 200, 1);
    EXPECT_EQ(form.Placement().NormalBounds, c.normal);
  }
}

TEST_F(CtlFuncTest, SetFormPlacementOnAVisibleForm) {
  SetPixelsPerInch(96);
  fForm->Show();
  SetFormPlacement(fForm.get(), 10, 20, 300, 200, 2);
  EXPECT_EQ(fForm->WindowState(), wsNormal) << "a visible form is shown normal unless maximised";
  EXPECT_EQ(fForm->BoundsRect(), Rect(20, 10, 320, 210));
  fForm->SetWindowState(wsMaximized);
  // Show value 1 does not bring a maximised form back to normal; just its restore rectangle
  // changes.
  SetFormPlacement(fForm.get(), 30, 40, 300, 200, 1);
  EXPECT_EQ(fForm->WindowState(), wsMaximized);
  EXPECT_EQ(fForm->Placement().NormalBounds, Rect(40, 30, 340, 230));
  int top = 0, left = 0, width = 0, height = 0, show = 0;
  // Reports the normal bounds rather than the maximised ones, with 3 as the maximised state, so
  // the values can be handed back to SetFormPlacement.
  GetFormPlacement(fForm.get(), top, left, width, height, show);
  EXPECT_EQ(std::vector<int>({top, left, width, height, show}), std::vector<int>({30, 40, 300, 200, 3}));
}

// Average and maximum character widths that differ, so each term of the sum shows.
class WideMaxMetrics : public TFixedTextMetrics {
 public:
  WideMaxMetrics() : TFixedTextMetrics(6, 13) {}
  TTextMetric GetTextMetrics(const TFontData& AFont) override {
    TTextMetric metrics = TFixedTextMetrics::GetTextMetrics(AFont);
    // Overrides just this field of the base's metrics. At 11 against an average of 6, a sum that
    // used the wrong width would show.
    metrics.tmMaxCharWidth = 11;
    return metrics;
  }
};

// Text takes its measured width plus one pixel: 4 * 6 + 1 = 25. A character count takes the
// average width even for dtMin and dtMax, so 25 characters give 150. The last argument adds two
// maximum widths, 150 + 22 = 172. A null control measures 0.
TEST_F(CtlFuncTest, TextAndCharactersInPixels) {
  SetTextMetricProvider(std::make_shared<WideMaxMetrics>());
  // The provider is shared beyond this test, so a destructor resets it even if the test is left
  // early.
  struct Restore {
    ~Restore() { SetTextMetricProvider(nullptr); }
  } restore;
  auto* edit = Make<TEdit>();
  EXPECT_EQ(CFxCtrls::TextToPixels(edit, u"abcd", false), 4 * 6 + 1);
  EXPECT_EQ(ControlTextToPixels(edit, u"abcd"), 4 * 6 + 1);
  EXPECT_EQ(CFxCtrls::TextToPixels(nullptr, u"abcd", false), 0);
  EXPECT_EQ(CFxCtrls::CharsToPixels(edit, 25, dtMin, false), 25 * 6);
  EXPECT_EQ(CFxCtrls::CharsToPixels(edit, 25, dtAverage, true), 25 * 6 + 2 * 11);
  EXPECT_EQ(CFxCtrls::CharsToPixels(edit, 25, dtMax, false), 25 * 6);
  EXPECT_EQ(CFxCtrls::CharsToPixels(nullptr, 25, dtMax, false), 0);
}

// The minimum width is the right edge of the furthest visible child, not the sum of widths: b ends
// at 100 + 60 = 160, and with b hidden a's 40 remains. An empty bar gives 0 and a null one throws.
TEST_F(CtlFuncTest, ToolbarWidthAndDisplayedControls) {
  auto* bar = Make<TKxPanel>();
  EXPECT_EQ(CFxCtrls::GetToolbarMinWidth(bar), 0);
  auto* a = new TButton(fForm.get());
  a->SetParent(bar);
  a->SetBounds(0, 0, 40, 20);
  auto* b = new TButton(fForm.get());
  b->SetParent(bar);
  b->SetBounds(100, 0, 60, 20);
  EXPECT_EQ(CFxCtrls::GetToolbarMinWidth(bar), 160);
  b->SetVisible(false);
  EXPECT_EQ(CFxCtrls::GetToolbarMinWidth(bar), 40);
  EXPECT_THROW(CFxCtrls::GetToolbarMinWidth(nullptr), Exception);

  // A control counts as displayed while its parent is enabled and visible. The form is not shown
  // here, and that does not count against the button; having no parent at all does.
  EXPECT_TRUE(CFxCtrls::IsDisplayed(a));
  bar->SetEnabled(false);
  EXPECT_FALSE(CFxCtrls::IsDisplayed(a));
  bar->SetEnabled(true);
  bar->SetVisible(false);
  EXPECT_FALSE(CFxCtrls::IsDisplayed(a));
  TButton orphan(nullptr);
  EXPECT_FALSE(CFxCtrls::IsDisplayed(&orphan));
}

TEST_F(CtlFuncTest, PanelsForLabelsAndBorders) {
  EXPECT_THROW(CFxCtrls::CreateBorderedPanel(nullptr, fForm.get(), u"pnl", 4, alClient), Exception);
  TKxPanel* panel = CFxCtrls::CreateBorderedPanel(fForm.get(), fForm.get(), u"pnlBorder", 4, alTop);
  EXPECT_EQ(panel->Owner(), fForm.get());
  EXPECT_EQ(panel->Parent(), fForm.get());
  EXPECT_EQ(panel->GetName(), u"pnlBorder");
  // Naming the panel must not leave the name behind as its caption.
  EXPECT_EQ(panel->Caption(), u"");
  EXPECT_EQ(panel->BorderWidth(), 4);
  EXPECT_EQ(panel->Align(), alTop);

  auto* label = Make<TLabel>();
  label->SetBounds(30, 40, 50, 15);
  // The new panel takes over the label's position and becomes its parent, while the label's own
  // Left stays at 30.
  TKxPanel* under = CFxCtrls::CreateLabelPanel(fForm.get(), fForm.get(), label);
  EXPECT_EQ(label->Parent(), under);
  EXPECT_EQ(under->Left(), 30);
  EXPECT_EQ(under->Top(), 40);
  EXPECT_EQ(label->Left(), 30);
  EXPECT_THROW(CFxCtrls::CreateLabelPanel(fForm.get(), fForm.get(), nullptr), Exception);
}

// Two labels are needed because moving the first one changes the host's child list, and the second
// must still be found. The edit shows that other controls stay where they are. The panels belong
// to the host, although the labels are owned by the form.
TEST_F(CtlFuncTest, EveryDirectLabelGetsAPanelOfItsOwn) {
  auto* host = Make<TKxPanel>();
  host->SetBounds(0, 0, 300, 200);
  auto* first = new TLabel(fForm.get());
  first->SetParent(host);
  first->SetBounds(10, 20, 60, 15);
  auto* second = new TLabel(fForm.get());
  second->SetParent(host);
  second->SetBounds(10, 50, 60, 15);
  auto* edit = new TEdit(fForm.get());
  edit->SetParent(host);
  CFxCtrls::PassPanelUnderAllLabels(host);
  for (TLabel* label : {first, second}) {
    auto* panel = dynamic_cast<TKxPanel*>(label->Parent());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Parent(), host);
    EXPECT_EQ(panel->Owner(), host);
    EXPECT_EQ(panel->Top(), label->Top());
  }
  EXPECT_NE(first->Parent(), second->Parent());
  EXPECT_EQ(edit->Parent(), host);
  EXPECT_THROW(CFxCtrls::PassPanelUnderAllLabels(nullptr), Exception);
}

// The second fill replaces the earlier items instead of adding to them. With the last argument
// true, each item's value is its index as text, so the third item gets "2"; with false no values
// are stored.
TEST_F(CtlFuncTest, ComboBoxItemsAndTheirValues) {
  auto* combo = Make<TKCLComboBox>();
  FillComboBoxItems(combo, {u"jeden", u"dva"}, false);
  EXPECT_EQ(combo->Items(), (std::vector<String>{u"jeden", u"dva"}));
  EXPECT_EQ(combo->Values()->Count(), 0);
  FillComboBoxItems(combo, {u"a", u"b", u"c"}, true);
  EXPECT_EQ(combo->Items(), (std::vector<String>{u"a", u"b", u"c"}));
  ASSERT_EQ(combo->Values()->Count(), 3);
  EXPECT_EQ(combo->Values()->Get(2), u"2");
}

}  // namespace
}  // namespace kx::test::ctlfunc
