/*
 * Tests saving and loading the settings of roll combo edits in a tree of controls. Saving walks
 * the windowed children, joins their names to a backslash path and writes one text entry for an
 * edit whose settings have changed; loading walks the same tree and hands an edit the entry stored
 * under its path. The fixture builds a dialog with edits at several depths, and the fake edit
 * supplies a packed text and notes what is applied to it.
 */
#include "dialogs/uRollComboEditSettingsWalk.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "DialogsTestSupport.h"
#include "dialogs/iKxRollComboEditSettings.h"
#include "persist/uKxParameters.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

namespace kx::test::roll_combo_edit_walk {
namespace {

// A control that answers as a roll combo edit: its settings are one text, changed or not.
class FakeRollEdit : public TWinControl, public IKxRollComboEditSettings {
  KX_DIALOGS_TEST_UNCOUNTED(IKxRollComboEditSettings)
 public:
  FakeRollEdit(TComponent* AOwner, TWinControl* AParent, const String& AName, String APacked, bool AChanged)
      : TWinControl(AOwner), packed(std::move(APacked)), changed(AChanged) {
    SetName(AName);
    SetParent(AParent);
  }
  bool IsExtraPropertiesSet() override { return changed; }
  String GetPackedExtraProperties() override { return packed; }
  // The text goes to applied and not to packed, so loading does not change what the fake would
  // save, and a test can see how often it was called and with what.
  void SetPackedExtraProperties(const String& AText) override { applied.push_back(AText); }
  String packed;
  bool changed;
  std::vector<String> applied;
};

TWinControl* Panel(TWinControl* AParent, const String& AName) {
  // The parent is also the owner, so deleting the dialog frees the panels and, in turn, what they
  // own.
  auto* panel = new TPanel(AParent);
  panel->SetName(AName);
  panel->SetParent(AParent);
  return panel;
}

std::vector<std::pair<String, String>> Entries(const TKxParameters& AList) {
  // The order of the list is kept, so comparing the result with a vector also checks the order of
  // the walk.
  std::vector<std::pair<String, String>> entries;
  for (int i = 0; i < AList.Count(); ++i) {
    TKxParameter* entry = AList.Params(i);
    EXPECT_EQ(entry->DataType(), dtString) << "entry " << i;
    entries.emplace_back(entry->Name(), entry->GetAsString());
  }
  return entries;
}

// A dialog Dlg: an edit directly on it, two panels with an edit of the same name each (each
// panel owns its own), an unchanged edit, an edit two panels deep and an edit that holds an edit.
class SettingsWalkTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    dialog = std::make_unique<TForm>(nullptr);
    dialog->SetName(u"Dlg");
    // The packed texts differ from edit to edit, so a value stored under the wrong path shows up,
    // even between the two edits named Ed.
    direct = new FakeRollEdit(dialog.get(), dialog.get(), u"Top", u"top;1", true);
    TWinControl* p1 = Panel(dialog.get(), u"P1");
    first = new FakeRollEdit(p1, p1, u"Ed", u"first;2", true);
    TWinControl* p2 = Panel(dialog.get(), u"P2");
    second = new FakeRollEdit(p2, p2, u"Ed", u"second;3", true);
    untouched = new FakeRollEdit(p2, p2, u"Plain", u"plain;0", false);
    TWinControl* inner = Panel(Panel(dialog.get(), u"P3"), u"Inner");
    deep = new FakeRollEdit(inner, inner, u"Deep", u"deep;4", true);
    outer = new FakeRollEdit(dialog.get(), dialog.get(), u"Outer", u"outer;5", true);
    nested = new FakeRollEdit(outer, outer, u"Nested", u"nested;6", true);
  }
  void TearDown() override {
    dialog.reset();
    DialogsTest::TearDown();
  }
  std::unique_ptr<TForm> dialog;
  FakeRollEdit* direct = nullptr;
  FakeRollEdit* first = nullptr;
  FakeRollEdit* second = nullptr;
  FakeRollEdit* untouched = nullptr;
  FakeRollEdit* deep = nullptr;
  FakeRollEdit* outer = nullptr;
  FakeRollEdit* nested = nullptr;
};

TEST_F(SettingsWalkTest, SavingNamesEachChangedEditByItsPathOfWindowedParents) {
  TKxParameters list;
  // The starting path is empty, so the dialog's own name becomes the first step. The edit Deep is
  // then stored under its parents from the dialog down, followed by its own name.
  SaveRollComboEdits(&list, dialog.get(), String());
  // Child order; the unchanged edit is left out and an edit's own children are not walked.
  EXPECT_EQ(Entries(list), (std::vector<std::pair<String, String>>{{u"\\Dlg\\Top", u"top;1"},
                                                                   {u"\\Dlg\\P1\\Ed", u"first;2"},
                                                                   {u"\\Dlg\\P2\\Ed", u"second;3"},
                                                                   {u"\\Dlg\\P3\\Inner\\Deep", u"deep;4"},
                                                                   {u"\\Dlg\\Outer", u"outer;5"}}));
}

TEST_F(SettingsWalkTest, TheStartingPathIsJoinedWithOneBackslash) {
  const struct {
    const char* name;
    String path;
    String expected;
  } cases[] = {
      {"empty", String(), u"\\P1\\Ed"},
      {"no trailing backslash", u"\\Dlg", u"\\Dlg\\P1\\Ed"},
      {"trailing backslash", u"\\Dlg\\", u"\\Dlg\\P1\\Ed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TKxParameters list;
    // The walk starts at P1, and the name of that control is added to the path given: \Dlg becomes
    // \Dlg\P1 and the edit's entry \Dlg\P1\Ed. A path that already ends in a backslash gets no
    // second one.
    SaveRollComboEdits(&list, first->Parent(), c.path);
    EXPECT_EQ(Entries(list), (std::vector<std::pair<String, String>>{{c.expected, u"first;2"}}));
  }
}

TEST_F(SettingsWalkTest, LoadingAppliesOwnEntriesOnlyAndAStaleEntryIsNotWrittenAgain) {
  TKxParameters list;
  // Two entries belong to edits the walk reaches, and the path tells the Ed on P2 from the one on
  // P1. The third names a panel the dialog does not have. The fourth names an edit inside another
  // edit, where the walk does not go.
  list.NewFromDataType(dtString, u"\\Dlg\\P2\\Ed")->SetAsString(u"stored second");
  list.NewFromDataType(dtString, u"\\Dlg\\P3\\Inner\\Deep")->SetAsString(u"stored deep");
  list.NewFromDataType(dtString, u"\\Dlg\\Gone\\Ed")->SetAsString(u"stale");
  list.NewFromDataType(dtString, u"\\Dlg\\Outer\\Nested")->SetAsString(u"inside an edit");
  LoadRollComboEdits(&list, dialog.get(), String());
  EXPECT_EQ(second->applied, (std::vector<String>{u"stored second"}));
  EXPECT_EQ(deep->applied, (std::vector<String>{u"stored deep"}));
  for (FakeRollEdit* edit : {direct, first, untouched, outer, nested}) {
    const String name = edit->GetName();
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    EXPECT_TRUE(edit->applied.empty());
  }

  // A fresh list, so what it holds comes from the walk alone; a path without a control behind it
  // cannot get in.
  TKxParameters saved;
  SaveRollComboEdits(&saved, dialog.get(), String());
  for (const auto& entry : Entries(saved)) EXPECT_NE(entry.first, u"\\Dlg\\Gone\\Ed");
}

TEST_F(SettingsWalkTest, ControlsThatAreNoRollComboEditsGiveAnEmptyList) {
  TForm plain(nullptr);
  plain.SetName(u"Plain");
  TWinControl* panel = Panel(&plain, u"Pnl");
  // Named and placed like the edits of the fixture, but without the settings interface: the name
  // alone does not make an entry.
  auto* box = new TEdit(panel);
  box->SetName(u"Ed");
  box->SetParent(panel);
  TKxParameters list;
  SaveRollComboEdits(&list, &plain, String());
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace kx::test::roll_combo_edit_walk
