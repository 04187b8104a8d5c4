/*
 * Builds the table of key paths from four kinds of scene: a settings dialog, a memo dialog, a form
 * of accelerators and an editable grid. Each row holds functions, not forms, so a scene comes to
 * life only when a runner calls Make. The runner then shows the form, calls Shown, focuses Start,
 * sends the strokes and hands the same scene to Check. As each run makes its own scene, no path
 * depends on what another one typed. The libraries must be started before the first scene is made
 * and finished after the last is gone.
 */
#include "KeyPaths.h"

#include <gtest/gtest.h>

#include "bizgrids/MultiGridTestSupport.h"
#include "bizgrids/uKxMultiGrid.h"
#include "bizgrids/uKxMultiGridEditor.h"
#include "controls/KxControlsStartup.h"
#include "controls/uKxButton.h"
#include "controls/uKxPageControl.h"
#include "controls/uVCLSpeedButton.h"
#include "core/KxCoreStartup.h"
#include "dialogs/KxDialogsStartup.h"
#include "dialogs/fOrvano.h"
#include "dialogs/uKxDirectoryEdit.h"
#include "fakes/ArrayDataSet.h"
#include "hbd/uHBDPropertiesDialogs.h"
#include "persist/KxPersistStartup.h"
#include "platform/db/DB.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/ModalResults.h"
#include "platform/ui/StdCtrls.h"

namespace kx::test {

namespace {

// A default-made state is the empty set: no modifier held.
const TShiftState kNone;
const TShiftState kShift{ssShift};
const TShiftState kCtrl{ssCtrl};
const TShiftState kAlt{ssAlt};
const TShiftState kCtrlShift{ssCtrl, ssShift};

// Each path's own kind of scene: made, set up, checked.
template <class TScene>
TKeyPath Path(const char* AName, std::function<void(TScene&)> ASetUp, std::vector<TStroke> AStrokes,
              std::function<void(TScene&)> ACheck) {
  // The table knows only TKeyScene, while a path's set-up and check want their own scene class, so
  // both are wrapped here. The static_cast in the check is unchecked: it holds because Make of the
  // same row creates a TScene, so a scene must never be passed to another row's Check.
  return TKeyPath{AName,
                  [ASetUp] {
                    auto scene = std::make_unique<TScene>();
                    // Paths without a set-up pass nullptr, which makes an empty function that must
                    // not be called. A set-up runs before the form is shown, in time to change
                    // Start or disable a control.
                    if (ASetUp) ASetUp(*scene);
                    return std::unique_ptr<TKeyScene>(std::move(scene));
                  },
                  std::move(AStrokes), [ACheck](TKeyScene& AScene) { ACheck(static_cast<TScene&>(AScene)); }};
}

// The driver's properties dialog, on its import page with the import folder focused.
class TPropertiesScene : public TKeyScene {
 public:
  TPropertiesScene() {
    // The settings are filled before the dialog is made from them and loads its edits; the import
    // path is compared later to prove that an accelerator typed nothing.
    fSettings.ExportPath = u"/srv/prikazy";
    fSettings.ImportPath = u"/srv/vypisy";
    auto* dialog = new TKxOrvanoPropertiesDialog(nullptr, fSettings);
    // Form owns the dialog. Dialog is the same object under its own type, so that checks can reach
    // its pages and edits, and must not be deleted.
    Form.reset(dialog);
    Dialog = dialog;
    dialog->SetBounds(200, 120, dialog->Width(), dialog->Height());
    dialog->LoadFromSettings();
    Start = dialog->edImportPath;
  }
  TKxOrvanoPropertiesDialog* Dialog = nullptr;

 private:
  TKxOrvanoPropertiesDialogSettings fSettings;
};

// A dialog of a memo and its OK and cancel buttons.
class TMemoScene : public TKeyScene {
 public:
  TMemoScene() {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(200, 120, 320, 200);
    // The form is given as owner and, separately, as parent: the first ties the control's life to
    // the form, the second puts it on the form. The scene itself deletes no control.
    Memo = new TMemo(Form.get());
    Memo->SetParent(Form.get());
    Memo->SetBounds(8, 8, 300, 120);
    auto* ok = new TButton(Form.get());
    ok->SetParent(Form.get());
    ok->SetBounds(150, 140, 75, 25);
    ok->SetCaption(u"OK");
    // The default button is the one Enter would press, which gives the memo's Enter path something
    // to prove: the memo has to keep the key from it.
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    auto* cancel = new TButton(Form.get());
    cancel->SetParent(Form.get());
    cancel->SetBounds(230, 140, 75, 25);
    cancel->SetCaption(u"Storno");
    // Esc goes to this button, and its modal result is what the Esc path reads.
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    Start = Memo;
  }
  TMemo* Memo = nullptr;
};

// A form whose captions carry accelerators: a label naming an edit, a check box, a button, a
// speed button and a group box, besides an edit and a button without one.
class TAcceleratorScene : public TKeyScene {
 public:
  TAcceleratorScene() {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(200, 120, 420, 240);
    // The order in which the controls are made matters: the focus paths expect Name to follow Note
    // in the tab order, Active to follow Name, and Close to be the button reached from Save.
    Note = Add<TEdit>(8, 8, 150, 23);
    auto* label = Add<TLabel>(8, 40, 60, 17);
    label->SetCaption(u"&Meno:");
    Name = Add<TEdit>(80, 40, 150, 23);
    // The label's accelerator is to move the focus to this edit.
    label->SetFocusControl(Name);
    Active = Add<TCheckBox>(8, 72, 150, 17);
    Active->SetCaption(u"&Aktívny");
    Save = Add<TButton>(8, 100, 90, 25);
    Save->SetCaption(u"&Uložiť");
    Save->OnClick = TNotifyEvent::Of<&TAcceleratorScene::Saved>(this);
    Close = Add<TButton>(104, 100, 90, 25);
    Close->SetCaption(u"Zavrieť");
    Print = Add<TVCLSpeedButton>(200, 100, 90, 25);
    Print->SetCaption(u"&Tlač");
    Print->OnClick = TNotifyEvent::Of<&TAcceleratorScene::Printed>(this);
    Group = Add<TGroupBox>(8, 132, 300, 90);
    Group->SetCaption(u"&Skupina");
    // Not made through Add, because its parent is the group box; its bounds count from the group's
    // corner, not the form's.
    InGroup = new TEdit(Form.get());
    InGroup->SetParent(Group);
    InGroup->SetBounds(8, 24, 150, 23);
    Start = Note;
  }
  // The handlers only count, so a check can tell one press from none or from two. The parameter is
  // there for the event's signature and isn't used.
  void Saved(void*) { ++Saves; }
  void Printed(void*) { ++Prints; }

  // The form owns the controls these point to; they are valid only as long as the scene.
  TEdit* Note = nullptr;
  TEdit* Name = nullptr;
  TCheckBox* Active = nullptr;
  TButton* Save = nullptr;
  TButton* Close = nullptr;
  TVCLSpeedButton* Print = nullptr;
  TGroupBox* Group = nullptr;
  TEdit* InGroup = nullptr;
  int Saves = 0;
  int Prints = 0;

 private:
  // Makes a control with the form as both owner and parent, so the bounds are in the form's
  // coordinates.
  template <class T>
  T* Add(int ALeft, int ATop, int AWidth, int AHeight) {
    auto* control = new T(Form.get());
    control->SetParent(Form.get());
    control->SetBounds(ALeft, ATop, AWidth, AHeight);
    return control;
  }
};

// A multi-column grid of two records in edit mode, its editor on the first record's name.
class TGridScene : public TKeyScene {
 public:
  TGridScene() {
    // The fields have to be defined before the data set is opened and filled.
    fData.FieldDefs().Add(u"NAME", ftString, 20);
    fData.FieldDefs().Add(u"QTY", ftInteger);
    fData.FieldDefs().Add(u"NOTE", ftString, 20);
    fData.Open();
    fData.AppendRecord({String(u"Apple"), 12, String(u"red")});
    fData.AppendRecord({String(u"Plum"), 7, String(u"blue")});
    // The paths count from the first record: RecNo 1 is Apple and 2 is Plum.
    fData.First();
    fSource.SetDataSet(&fData);
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(200, 120, 420, 200);
    Grid = new TKxMultiGrid(Form.get());
    Grid->SetBounds(0, 0, 400, 160);
    Grid->SetParent(Form.get());
    Grid->SetDataSource(&fSource);
    // Columns 0, 1 and 2 set the order in which Tab visits the cells: Name, Qty, Note.
    Name = &AddMultiGridColumn<TKxMultiGridColumn>(Grid, fColumns, u"NAME", 0, 110);
    Qty = &AddMultiGridColumn<TKxMultiGridColumn>(Grid, fColumns, u"QTY", 1, 90);
    Note = &AddMultiGridColumn<TKxMultiGridColumn>(Grid, fColumns, u"NOTE", 2, 110);
  }
  ~TGridScene() override {
    // The form has to go here, in the destructor's body. Members of this class are destroyed
    // before Form, which belongs to the base, so otherwise the grid would outlive the data source
    // and data set it is bound to.
    HandColumnsToTheirGrid(fColumns);
    Form.reset();
  }
  // The grid takes the focus and its editor the name cell.
  void Shown() override {
    Grid->SetFocus();
    Grid->SetEditMode(true);
    // Start is the cell's editor, which exists only now, so it stays null until Shown has run. A
    // runner must not read it earlier.
    Start = &EditMultiGridCell(Grid, Name);
  }
  // Reads the data set's own position, which shows that the grid really moved to another record.
  int RecNo() { return fData.RecNo(); }

  TKxMultiGrid* Grid = nullptr;
  TKxMultiGridCustomColumn* Name = nullptr;
  TKxMultiGridCustomColumn* Qty = nullptr;
  TKxMultiGridCustomColumn* Note = nullptr;

 private:
  // Members are destroyed in reverse order, so the source goes before the data set it points to.
  test::TArrayDataSet fData;
  TDataSource fSource{nullptr};
  TOwnedColumns fColumns;
};

// The table's rows, grouped by scene. The short aliases keep each row to its name, set-up, strokes
// and check.
std::vector<TKeyPath> MakePaths() {
  using P = TPropertiesScene;
  using M = TMemoScene;
  using A = TAcceleratorScene;
  using G = TGridScene;
  std::vector<TKeyPath> paths;
  // The properties dialog: pages by Ctrl+Tab, by their accelerators and by the arrows on the
  // strip; the defaults button by its accelerator; OK by Enter and Storno by Esc.
  paths.push_back(Path<P>("properties: Ctrl+Tab goes to the next page, round to the first", nullptr,
                          {{VK_TAB, kCtrl}},
                          [](P& s) { EXPECT_EQ(s.Dialog->pgcMain->ActivePage(), s.Dialog->tabExport); }));
  // Starts on the import page like the path above and ends on the same page: going forward wraps
  // round to the export page, going back steps to it.
  paths.push_back(Path<P>("properties: Ctrl+Shift+Tab goes to the page before", nullptr,
                          {{VK_TAB, kCtrlShift}},
                          [](P& s) { EXPECT_EQ(s.Dialog->pgcMain->ActivePage(), s.Dialog->tabExport); }));
  // Letter keys are given as capitals because the virtual-key code of a letter is its capital's
  // character code; no Shift is implied.
  paths.push_back(Path<P>("properties: Alt+P shows the payment orders, Alt+B the statements", nullptr,
                          {{'P', kAlt}}, [](P& s) {
                            EXPECT_EQ(s.Dialog->pgcMain->ActivePage(), s.Dialog->tabExport);
                            EXPECT_EQ(s.Dialog->edImportPath->Text(), u"/srv/vypisy") << "nothing typed";
                          }));
  // The dialog already opens on the statements, so Alt+B alone would prove nothing; Alt+P moves
  // away first.
  paths.push_back(Path<P>("properties: Alt+B comes back to the statements", nullptr, {{'P', kAlt}, {'B', kAlt}},
                          [](P& s) { EXPECT_EQ(s.Dialog->pgcMain->ActivePage(), s.Dialog->tabImport); }));
  // The set-up moves Start from the edit to the page control itself, since in an edit the arrows
  // would move the caret. The focus must still be on the strip after the switch.
  paths.push_back(Path<P>("properties: the arrows on the focused tab strip switch pages",
                          [](P& s) { s.Start = s.Dialog->pgcMain; }, {{VK_LEFT, kNone}}, [](P& s) {
                            EXPECT_EQ(s.Dialog->pgcMain->ActivePage(), s.Dialog->tabExport);
                            EXPECT_TRUE(s.Dialog->pgcMain->Focused());
                          }));
  paths.push_back(Path<P>("properties: Left then Right on the strip comes back",
                          [](P& s) { s.Start = s.Dialog->pgcMain; }, {{VK_LEFT, kNone}, {VK_RIGHT, kNone}},
                          [](P& s) { EXPECT_EQ(s.Dialog->pgcMain->ActivePage(), s.Dialog->tabImport); }));
  // The edit held /srv/vypisy, so an empty text shows the button worked; the modal result shows
  // that it doesn't also close the dialog.
  paths.push_back(Path<P>("properties: Alt+V presses the defaults button", nullptr, {{'V', kAlt}}, [](P& s) {
    EXPECT_EQ(s.Dialog->edImportPath->Text(), u"") << "the defaults were loaded";
    EXPECT_EQ(s.Dialog->ModalResult(), mrNone);
  }));
  paths.push_back(Path<P>("properties: Enter in an edit presses OK", nullptr, {{VK_RETURN, kNone}},
                          [](P& s) { EXPECT_EQ(s.Dialog->ModalResult(), mrOk); }));
  paths.push_back(Path<P>("properties: Esc in an edit presses Storno", nullptr, {{VK_ESCAPE, kNone}},
                          [](P& s) { EXPECT_EQ(s.Dialog->ModalResult(), mrCancel); }));
  // The focus is on the strip this time, so the default button has to be found from a control
  // other than an edit.
  paths.push_back(Path<P>("properties: Enter on the page strip presses OK",
                          [](P& s) { s.Start = s.Dialog->pgcMain; }, {{VK_RETURN, kNone}},
                          [](P& s) { EXPECT_EQ(s.Dialog->ModalResult(), mrOk); }));
  paths.push_back(Path<P>("properties: Alt+O presses OK", nullptr, {{'O', kAlt}},
                          [](P& s) { EXPECT_EQ(s.Dialog->ModalResult(), mrOk); }));

  // The memo keeps Enter (a new line) but not Esc, which cancels its dialog.
  paths.push_back(Path<M>("memo: Esc cancels the dialog", nullptr, {{VK_ESCAPE, kNone}},
                          [](M& s) { EXPECT_EQ(s.Form->ModalResult(), mrCancel); }));
  // Keys without Shift type small letters, so the strokes give a, a line break stored as two
  // characters, and b. OK is the default button but must not be pressed.
  paths.push_back(Path<M>("memo: Enter breaks the line and presses no button", nullptr,
                          {{'A', kNone}, {VK_RETURN, kNone}, {'B', kNone}}, [](M& s) {
                            EXPECT_EQ(s.Memo->Text(), u"a\r\nb");
                            EXPECT_EQ(s.Form->ModalResult(), mrNone);
                          }));
  // An empty text shows that Tab wasn't inserted as a character.
  paths.push_back(Path<M>("memo: Tab leaves the memo for the next control", nullptr, {{VK_TAB, kNone}},
                          [](M& s) {
                            EXPECT_EQ(s.Memo->Text(), u"");
                            EXPECT_FALSE(s.Memo->Focused());
                          }));

  // Accelerators of the form's controls, with Alt; a plain letter only where the focused control
  // takes no characters.
  paths.push_back(Path<A>("accelerators: Alt+U presses the button and types nothing", nullptr, {{'U', kAlt}},
                          [](A& s) {
                            EXPECT_EQ(s.Saves, 1);
                            EXPECT_EQ(s.Note->Text(), u"");
                          }));
  // The same key as in the path above but without Alt: the edit takes the letter and the button
  // must stay unpressed.
  paths.push_back(Path<A>("accelerators: a plain letter in an edit is typed", nullptr, {{'U', kNone}}, [](A& s) {
    EXPECT_EQ(s.Saves, 0);
    EXPECT_EQ(s.Note->Text(), u"u");
  }));
  // Close takes no characters, so the plain letter is free to act as the accelerator of Save.
  paths.push_back(Path<A>("accelerators: a plain letter on a button presses another button",
                          [](A& s) { s.Start = s.Close; }, {{'U', kNone}}, [](A& s) { EXPECT_EQ(s.Saves, 1); }));
  paths.push_back(Path<A>("accelerators: Alt+M focuses the edit the label names", nullptr, {{'M', kAlt}},
                          [](A& s) { EXPECT_TRUE(s.Name->Focused()); }));
  // A check box does two things on its accelerator, and both are checked: it takes the focus and
  // changes its state.
  paths.push_back(Path<A>("accelerators: Alt+A focuses and checks the check box", nullptr, {{'A', kAlt}},
                          [](A& s) {
                            EXPECT_TRUE(s.Active->Checked());
                            EXPECT_TRUE(s.Active->Focused());
                          }));
  paths.push_back(Path<A>("accelerators: Alt+T clicks the speed button", nullptr, {{'T', kAlt}},
                          [](A& s) { EXPECT_EQ(s.Prints, 1); }));
  // Same stroke as the path before; only the set-up differs, so a count of 0 comes from the
  // disabled state.
  paths.push_back(Path<A>("accelerators: a disabled speed button takes no accelerator",
                          [](A& s) { s.Print->SetEnabled(false); }, {{'T', kAlt}},
                          [](A& s) { EXPECT_EQ(s.Prints, 0); }));
  // The focus has to pass through the group box to the edit inside it.
  paths.push_back(Path<A>("accelerators: Alt+S focuses the group's first control", nullptr, {{'S', kAlt}},
                          [](A& s) { EXPECT_TRUE(s.InGroup->Focused()); }));
  // Neither counter ever goes down, so a sum of 0 means that both are 0.
  paths.push_back(Path<A>("accelerators: Alt with a letter no caption has does nothing", nullptr, {{'X', kAlt}},
                          [](A& s) {
                            EXPECT_EQ(s.Saves + s.Prints, 0);
                            EXPECT_EQ(s.Note->Text(), u"");
                            EXPECT_TRUE(s.Note->Focused());
                          }));
  // Goes Note, Name, Active and back to Name. The second Tab is needed: with one Tab alone, Name
  // would be reached without Shift+Tab doing anything.
  paths.push_back(Path<A>("focus: Tab and Shift+Tab move along the tab order", nullptr,
                          {{VK_TAB, kNone}, {VK_TAB, kNone}, {VK_TAB, kShift}},
                          [](A& s) { EXPECT_TRUE(s.Name->Focused()); }));
  paths.push_back(Path<A>("focus: the arrows on a button move to its siblings",
                          [](A& s) { s.Start = s.Save; }, {{VK_RIGHT, kNone}},
                          [](A& s) { EXPECT_TRUE(s.Close->Focused()); }));
  // A letter is typed first so that the caret has somewhere to go when Left is pressed.
  paths.push_back(Path<A>("focus: the arrows stay in an edit", nullptr, {{'A', kNone}, {VK_LEFT, kNone}},
                          [](A& s) { EXPECT_TRUE(s.Note->Focused()); }));

  // The multi-column grid's editor: Tab and Shift+Tab move between the cells and on to the
  // record after or before.
  paths.push_back(Path<G>("grid editor: Tab moves to the next cell", nullptr, {{VK_TAB, kNone}},
                          [](G& s) {
                            EXPECT_EQ(s.Grid->SelectedColumn(), s.Qty);
                            EXPECT_TRUE(s.Grid->InplaceEdit()->Focused());
                          }));
  // Name, Qty, Note, then back to Qty, all within the first record.
  paths.push_back(Path<G>("grid editor: Shift+Tab moves back", nullptr,
                          {{VK_TAB, kNone}, {VK_TAB, kNone}, {VK_TAB, kShift}}, [](G& s) {
                            EXPECT_EQ(s.Grid->SelectedColumn(), s.Qty);
                            EXPECT_EQ(s.RecNo(), 1);
                          }));
  // Two Tabs reach Note, the last cell; the third moves to record 2 and starts again at Name.
  paths.push_back(Path<G>("grid editor: Tab on the last cell goes to the next record's first",
                          nullptr, {{VK_TAB, kNone}, {VK_TAB, kNone}, {VK_TAB, kNone}},
                          [](G& s) {
                            EXPECT_EQ(s.Grid->SelectedColumn(), s.Name);
                            EXPECT_EQ(s.RecNo(), 2);
                          }));
  // The first record has none before it, so three Tabs go to record 2 first. Shift+Tab then lands
  // on the last cell of record 1, not on its first.
  paths.push_back(Path<G>("grid editor: Shift+Tab on the first cell goes to the record before",
                          nullptr,
                          {{VK_TAB, kNone}, {VK_TAB, kNone}, {VK_TAB, kNone}, {VK_TAB, kShift}}, [](G& s) {
                            EXPECT_EQ(s.RecNo(), 1);
                            EXPECT_EQ(s.Grid->SelectedColumn(), s.Note) << "the record before's last cell";
                            EXPECT_TRUE(s.Grid->InplaceEdit()->Focused());
                          }));
  return paths;
}

}  // namespace

const std::vector<TKeyPath>& KeyPaths() {
  // Built on the first call, after the shift-state constants above are set up, and kept for later
  // calls. Callers get a reference to the one table.
  static const std::vector<TKeyPath> paths = MakePaths();
  return paths;
}

// The core comes first and the dialogs last. A scene made before this has run would lack the
// libraries it stands on.
void StartKeyPathLibraries() {
  InitializeKxCore();
  InitializeKxPersist();
  InitializeKxControls();
  InitializeKxDialogs();
}

// Takes the libraries down in the reverse of the starting order. The multi-column grid has no
// start call above, yet is finished here, ahead of the rest. No scene may be alive by now.
void FinishKeyPathLibraries() {
  FinalizeKxMultiGrid();
  FinalizeKxDialogs();
  FinalizeKxControls();
  FinalizeKxPersist();
  FinalizeKxCore();
}

}  // namespace kx::test
